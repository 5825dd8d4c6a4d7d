// ASCIIHexDecode: hexadecimal text back to bytes.
#include "pdflib/structure/ASCIIHexDecode.h"

#include <algorithm>

namespace lq {

namespace {

constexpr int kNotHexDigit = 16;
constexpr int kSkipped = -1;

// The value of a letter or digit (kNotHexDigit for "G" to "Z"); kSkipped for
// every other byte.
int DigitValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'G' && c <= 'Z') return kNotHexDigit;
  return kSkipped;
}

char PairValue(int high, int low) {
  if (high == kNotHexDigit || low == kNotHexDigit) return 0;
  return static_cast<char>(high * 16 + low);
}

}  // namespace

ByteString DecodeASCIIHex(ByteView data, std::size_t maxOutput) {
  ByteString out;
  out.reserve(std::min(data.size() / 2 + 1, maxOutput));
  int high = kSkipped;
  for (std::size_t i = 0; i < data.size() && out.size() < maxOutput; ++i) {
    const int digit = DigitValue(data[i]);
    if (digit == kSkipped) continue;
    if (high == kSkipped) {
      high = digit;
    } else {
      out.push_back(PairValue(high, digit));
      high = kSkipped;
    }
  }
  if (high != kSkipped && out.size() < maxOutput) out.push_back(PairValue(high, 0));
  return out;
}

}  // namespace lq
