// The direct reader's opening: header check and cross-reference sections.
#include "pdflib/smartaccess/SmartPDFReader.h"

#include "pdflib/structure/PdfSyntax.h"
#include "pdflib/structure/StartXRef.h"
#include "pdflib/structure/XRefScan.h"

namespace lq {

TSmartPDFReader::TSmartPDFReader(TRaduzORUStream& stream) : m_stream(stream), m_table(stream, m_pool) {
  Open();
}

TSmartPDFReader::~TSmartPDFReader() = default;

void TSmartPDFReader::Open() {
  m_fileSize = m_stream.Size();
  std::int64_t headerOffset = 0;
  const TSourceStart start = CheckSourceStart(ReadRange(m_stream, 0, kHeaderWindow), m_version, headerOffset);
  if (start == TSourceStart::kNotPdf) {
    m_errorState = 1;
    return;
  }
  if (!(start == TSourceStart::kHeader ? m_table.Open(headerOffset) : m_table.OpenWithoutHeader())) {
    m_errorState = 2;
    return;
  }
  m_trailer = m_table.Trailers().front();
  m_encrypted = m_trailer->IndexOfKey("Encrypt") >= 0;
  // Installed only now: while the table was incomplete no reference could be resolved soundly.
  m_pool.SetResolveReference(
      [this](TPDFIndRef&, std::int32_t objectNumber, std::int32_t) { return ResolveForPool(objectNumber); });
  // A rebuilt file counts only with a page tree: a scan of bytes that merely look like objects
  // must not pass for a document. Whether its trailer named an Encrypt dictionary is kept, so
  // that an encrypted source is still refused as encrypted.
  if (m_table.Rebuilt()) {
    TPDFDictionary* root = TrailerDictionary("Root");
    if (root == nullptr || PDFCast<TPDFDictionary>(root->GetValue("Pages", true)) == nullptr) {
      m_errorState = 2;
      m_trailer = nullptr;
    }
  }
}

std::int32_t TSmartPDFReader::ObjectCount() const {
  const auto& entries = m_table.Entries();
  return entries.empty() ? 0 : static_cast<std::int32_t>(entries.size() - 1);
}

const TXRefEntry* TSmartPDFReader::Entry(std::int32_t objectNumber) const {
  const auto& entries = m_table.Entries();
  if (objectNumber < 0 || static_cast<std::size_t>(objectNumber) >= entries.size()) return nullptr;
  return &entries[static_cast<std::size_t>(objectNumber)];
}

std::int32_t TSmartPDFReader::Generation(std::int32_t objectNumber) const {
  if (objectNumber < 1) return 0;
  const TXRefEntry* entry = Entry(objectNumber);
  return entry == nullptr || entry->Kind == 'c' ? 0 : entry->Field3;
}

}  // namespace lq
