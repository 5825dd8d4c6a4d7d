// Looking objects up in a decoded object stream by their number.
#include "pdflib/document/PDFObjectStream.h"

#include "pdflib/document/PDFXRefReader.h"
#include "pdflib/structure/RaduzORUStructure.h"

namespace lq {

std::int64_t TPDFObjectStream::FindSlot(std::int32_t objectNumber) {
  if (!m_slotsBuilt) {
    m_slotsBuilt = true;
    if (m_offsets != nullptr) {
      const std::int64_t slots = std::min<std::int64_t>(m_count, m_offsets->ItemCount() / 2);
      for (std::int64_t k = 0; k < slots; ++k) {
        std::int64_t number = 0;
        if (PDFNumberAsInt64(m_offsets->GetItem(static_cast<int>(2 * k)), number) && number >= 0 &&
            number <= 0x7FFFFFFF)
          m_slots.emplace(static_cast<std::int32_t>(number), k);  // the first slot of a number counts
      }
    }
  }
  const auto it = m_slots.find(objectNumber);
  return it == m_slots.end() ? -1 : it->second;
}

}  // namespace lq
