// Hexadecimal text of byte strings.
#include "pdflib/crypto/Hex.h"

namespace lq {

namespace {

// The value 0 to 15 of a digit in either case, or -1, which HexDecode takes as a refusal.
int DigitValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

std::string HexLower(ByteView bytes) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string text;
  text.reserve(bytes.size() * 2);
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    // High four bits first, so a byte 0xA7 gives "a7".
    text.push_back(kDigits[ByteAt(bytes, i) >> 4]);
    text.push_back(kDigits[ByteAt(bytes, i) & 0x0F]);
  }
  return text;
}

std::optional<ByteString> HexDecode(std::string_view text) {
  if (text.size() % 2 != 0) return std::nullopt;
  ByteString bytes;
  bytes.reserve(text.size() / 2);
  for (std::size_t i = 0; i < text.size(); i += 2) {
    const int high = DigitValue(text[i]);
    const int low = DigitValue(text[i + 1]);
    if (high < 0 || low < 0) return std::nullopt;
    // A pair "4f" gives 4 * 16 + 15 = 79. An empty text yields an empty string, not nothing.
    bytes.push_back(static_cast<char>(high * 16 + low));
  }
  return bytes;
}

}  // namespace lq
