// The facade object: creation and freeing, progress reports and the
// document operations that wait for the document model.
#include "pdflib/facade/RaduzORU.h"

#include <cmath>

#include "platform/ComponentSystem.h"
#include "platform/TempFolder.h"

namespace lq {

TRaduzORU::TRaduzORU() : m_tempFolder(lq::TempFolder()) {
  if (m_tempFolder.empty() || m_tempFolder.back() != u'/') m_tempFolder += u'/';
  m_comReady = InitializeComponentSystem();
}

TRaduzORU::~TRaduzORU() {
  if (m_comReady) UninitializeComponentSystem();
}

void TRaduzORU::ReportProgress(std::int32_t percent) {
  const ProgressEvent& onProgress = OnProgress();
  if (!onProgress) return;
  const auto scaled = static_cast<std::int32_t>(std::nearbyint(percent * m_progressScale + m_progressOffset));
  const std::int32_t value = scaled / m_progressParts + (m_progressPart - 1) * 100 / m_progressParts;
  if (value == m_lastProgress) return;
  m_lastProgress = value;
  onProgress(value);
}

std::int32_t TRaduzORU::SelectDocument(DocumentHandle /*handle*/) {
  return 0;
}

std::int32_t TRaduzORU::LoadDocumentFile(const WideString& /*fileName*/, const WideString& /*password*/) {
  m_errorCode = kErrorOpenSource;
  return 0;
}

std::int32_t TRaduzORU::EncryptDocument(const WideString& /*ownerPassword*/,
                                        const WideString& /*userPassword*/, std::int32_t /*strength*/,
                                        std::int32_t /*permissions*/) {
  m_errorCode = kErrorNone;
  return 0;
}

std::int32_t TRaduzORU::SaveDocumentFile(const WideString& /*fileName*/) {
  m_errorCode = kErrorNone;
  return 0;
}

}  // namespace lq
