// The facade object: creation and freeing, and progress reports.
#include "pdflib/facade/RaduzORU.h"

#include <cmath>

#include "platform/ComponentSystem.h"
#include "platform/TempFolder.h"

namespace lq {

TRaduzORU::TRaduzORU() : m_tempFolder(lq::TempFolder()) {
  if (m_tempFolder.empty() || m_tempFolder.back() != u'/') m_tempFolder += u'/';
  m_comReady = InitializeComponentSystem();
  try {
    CreateBlankDocument();
  } catch (...) {
    // The destructor does not run for a facade that was never made.
    if (m_comReady) UninitializeComponentSystem();
    throw;
  }
}

TRaduzORU::~TRaduzORU() {
  m_selected = nullptr;
  m_documents.clear();
  m_handles.clear();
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

}  // namespace lq
