// Reading cross-reference sections for the document model.
#include "pdflib/document/PDFXRefReader.h"

#include "pdflib/structure/RaduzORUStructure.h"
#include "pdflib/structure/StartXRef.h"
#include "pdflib/structure/XRefDecode.h"

namespace lq {

ByteString TPDFXRefReader::ReadRange(std::int64_t position, std::int64_t count) const {
  if (position < 0) position = 0;
  if (count <= 0) return {};
  return lq::ReadRange(m_image, position, count);
}

std::int64_t TPDFXRefReader::FindStartXRef() {
  return lq::FindStartXRef(m_image);
}

// Each read uses a pool and table of its own that are dropped on return, so only the callbacks
// carry what was found.
bool TPDFXRefReader::ReadSection(std::int64_t offset) {
  TPDFStructure pool;
  TXRefTable table(m_image, pool);
  const bool ok = table.LoadChain(offset, 0);
  Report(table, ok);
  return ok;
}

bool TPDFXRefReader::ReadFile(bool rebuild, bool headerless) {
  TPDFStructure pool;
  TXRefTable table(m_image, pool);
  // Headerless takes precedence over rebuild; only the full Load and Open paths can set Rebuilt,
  // and ReadSection never changes it.
  const bool ok = headerless ? table.OpenWithoutHeader() : rebuild ? table.Open(0) : table.Load(0);
  m_rebuilt = table.Rebuilt();
  Report(table, ok);
  return ok;
}

// Sections are reported even after a failure, ending with the negated offset of the last one;
// entries and trailers only after success.
void TPDFXRefReader::Report(const TXRefTable& table, bool ok) {
  const auto& sections = table.Sections();
  if (m_onSection) {
    for (const std::int64_t section : sections)
      m_onSection(section);
    // The section that failed is the last one read.
    if (!ok && !sections.empty()) m_onSection(-sections.back());
  }
  if (!ok) return;
  if (m_onEntry) {
    const auto& entries = table.Entries();
    // Index 0 is skipped, so object 0 is never reported; an entry kind of 0 is passed on as a
    // space.
    for (std::size_t n = 1; n < entries.size(); ++n) {
      const TXRefEntry& entry = entries[n];
      if (!entry.Filled) continue;
      m_onEntry(static_cast<std::int32_t>(n), entry.Field2, entry.Kind == 0 ? ' ' : entry.Kind, entry.Field3);
    }
  }
  if (m_onTrailer)
    for (const TPDFDictionary* trailer : table.Trailers())
      if (trailer != nullptr) m_onTrailer(trailer->ToText());
}

}  // namespace lq
