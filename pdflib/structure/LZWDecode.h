// LZWDecode: the variable-width LZW decoder with its optional TIFF predictor.
#pragma once

#include <cstddef>
#include <cstdint>

#include <vector>
#include "pdflib/structure/Filters.h"

#include "platform/ByteString.h"

namespace lq {

// Predictor parameters of an LZWDecode parameter dictionary; all zero when
// the stream gives no dictionary.
struct TPDFLZWParms {
  std::int32_t Predictor = 0;
  std::int32_t Colors = 0;
  std::int32_t BitsPerComponent = 0;
  std::int32_t Columns = 0;
};

// Decodes LZW data: codes read most significant bit first from 9 to 12 bits,
// 256 clears the table, 257 ends the data. With early change on, the code
// width grows one code sooner (the EarlyChange 1 of a parameter dictionary).
class TPDFLZWDecompressor {
 public:
  TPDFLZWDecompressor() = default;

  void SetEarlyChange(bool earlyChange) { m_earlyChange = earlyChange; }
  bool EarlyChange() const { return m_earlyChange; }

  // Decodes data and undoes the predictor of parms: 2 is TIFF byte
  // differences over rows of Columns x Colors bytes, 10 and above are the PNG
  // predictors. Damaged or truncated data yields what was decoded before the
  // damage; output stops at maxOutput bytes.
  ByteString Decompress(ByteView data, const TPDFLZWParms& parms,
                        std::size_t maxOutput = kMaxDecodedStreamBytes);

 private:
  static constexpr int kInitialCodeWidth = 9;
  static constexpr int kMaxCodeWidth = 12;
  static constexpr std::uint32_t kClearCode = 256;
  static constexpr std::uint32_t kEndOfDataCode = 257;
  static constexpr std::uint32_t kFirstFreeCode = 258;
  static constexpr std::uint32_t kTableSize = 4096;

  void ResetTable();
  std::uint32_t ReadCode();
  std::uint32_t AddEntry(std::uint32_t prefixCode, char lastByte);

  bool m_earlyChange = false;
  int m_codeWidth = kInitialCodeWidth;
  std::uint32_t m_switchPoint = 0;
  // Codes below m_tableCount are defined; it stops at kTableSize, after which
  // each new string replaces the last entry until the next clear code.
  std::uint32_t m_tableCount = kFirstFreeCode;
  ByteView m_input;
  std::size_t m_bitPosition = 0;
  std::vector<ByteString> m_table;
};

}  // namespace lq
