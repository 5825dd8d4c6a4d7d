// LZWDecode: the variable-width LZW decoder with its optional TIFF predictor.
#include "pdflib/structure/LZWDecode.h"

#include <algorithm>

#include "pdflib/structure/Predictor.h"

namespace lq {

namespace {

// TIFF 6.0, section 14: each byte is stored as its difference from the byte
// one pixel (Colors bytes) to its left. Bytes after the last full row stay.
void UndoLzwTiffPredictor(ByteString& data, std::int32_t colors, std::int32_t columns) {
  if (colors <= 0 || columns <= 0) return;
  const std::uint64_t rowLength = static_cast<std::uint64_t>(colors) * static_cast<std::uint64_t>(columns);
  if (rowLength > data.size()) return;
  const std::size_t length = static_cast<std::size_t>(rowLength);
  const std::size_t distance = static_cast<std::size_t>(colors);
  auto* bytes = reinterpret_cast<std::uint8_t*>(data.data());
  const std::size_t rows = data.size() / length;
  for (std::size_t r = 0; r < rows; ++r) {
    std::uint8_t* row = bytes + r * length;
    for (std::size_t i = distance; i < length; ++i)
      row[i] = static_cast<std::uint8_t>(row[i] + row[i - distance]);
  }
}

}  // namespace

void TPDFLZWDecompressor::ResetTable() {
  m_codeWidth = kInitialCodeWidth;
  m_switchPoint = (1u << m_codeWidth) - (m_earlyChange ? 2 : 1);
  m_tableCount = kFirstFreeCode;
}

std::uint32_t TPDFLZWDecompressor::ReadCode() {
  // A code that does not fit in the remaining bits ends the data: truncated
  // input must not turn into made-up codes.
  const std::size_t width = static_cast<std::size_t>(m_codeWidth);
  if (m_bitPosition + width > m_input.size() * 8) return kEndOfDataCode;
  const std::size_t index = m_bitPosition / 8;
  const std::size_t offset = m_bitPosition % 8;
  std::uint32_t window = 0;
  for (std::size_t i = 0; i < 3; ++i) {
    window <<= 8;
    if (index + i < m_input.size()) window |= ByteAt(m_input, index + i);
  }
  m_bitPosition += width;
  return (window >> (24 - offset - width)) & ((1u << width) - 1);
}

std::uint32_t TPDFLZWDecompressor::AddEntry(std::uint32_t prefixCode, char lastByte) {
  const std::uint32_t entry = std::min(m_tableCount, kTableSize - 1);
  if (entry != prefixCode) m_table[entry].assign(m_table[prefixCode]);
  m_table[entry].push_back(lastByte);
  if (m_tableCount < kTableSize) ++m_tableCount;
  if (entry == m_switchPoint && m_codeWidth < kMaxCodeWidth) {
    ++m_codeWidth;
    m_switchPoint = (1u << m_codeWidth) - (m_earlyChange ? 2 : 1);
  }
  return entry;
}

ByteString TPDFLZWDecompressor::Decompress(ByteView data, const TPDFLZWParms& parms, std::size_t maxOutput) {
  ByteString out;
  if (maxOutput == 0) return out;
  if (m_table.empty()) {
    m_table.resize(kTableSize);
    for (std::uint32_t c = 0; c < 256; ++c)
      m_table[c].assign(1, static_cast<char>(c));
  }
  m_input = data;
  m_bitPosition = 0;
  ResetTable();

  // Appends a table string; false once the ceiling is reached.
  auto emit = [&out, maxOutput](const ByteString& s) {
    const std::size_t room = maxOutput - out.size();
    out.append(s, 0, std::min(room, s.size()));
    return out.size() < maxOutput;
  };

  bool havePrevious = false;
  std::uint32_t previous = 0;
  for (;;) {
    const std::uint32_t code = ReadCode();
    if (code == kEndOfDataCode) break;
    if (code == kClearCode) {
      ResetTable();
      havePrevious = false;
      continue;
    }
    if (!havePrevious) {
      // Right after a clear only single bytes are defined; anything else has
      // no string to output or extend, so it is passed over.
      if (code >= m_tableCount) continue;
      havePrevious = true;
      previous = code;
      if (!emit(m_table[code])) break;
      continue;
    }
    if (code < m_tableCount) {
      if (!emit(m_table[code])) break;
      AddEntry(previous, m_table[code][0]);
      previous = code;
    } else {
      // The code the encoder has just defined: previous string + its own first byte.
      previous = AddEntry(previous, m_table[previous][0]);
      if (!emit(m_table[previous])) break;
    }
  }
  m_input = {};

  if (parms.Predictor == 2) {
    UndoLzwTiffPredictor(out, parms.Colors, parms.Columns);
  } else if (parms.Predictor >= 10) {
    const TPDFFlateParms png{parms.Predictor, parms.Colors, parms.BitsPerComponent, parms.Columns};
    out = ApplyPredictor(out, png, maxOutput);
  }
  return out;
}

}  // namespace lq
