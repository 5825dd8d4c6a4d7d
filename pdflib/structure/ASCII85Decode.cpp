// ASCII85Decode: base-85 text back to bytes.
#include "pdflib/structure/ASCII85Decode.h"

#include <algorithm>
#include <cstdint>

namespace lq {

namespace {

constexpr std::uint64_t kMaxGroupValue = 0xFFFFFFFFu;
constexpr int kGroupLength = 5;
constexpr std::uint32_t kPadDigit = 'u' - '!';

// Horner's rule over five base-85 digits; all digits 84 give 85^5 - 1 = 4437053124, which
// overflows 32 bits, hence the 64-bit sum and the range check.
void AppendGroup(ByteString& out, const std::uint32_t (&digits)[kGroupLength], int bytes) {
  std::uint64_t value = 0;
  for (std::uint32_t d : digits)
    value = value * 85 + d;
  if (value > kMaxGroupValue) value = 0;
  // Bytes come out most significant first (shifts 24, 16, 8, 0), so a partial group keeps its
  // leading bytes.
  for (int i = 0; i < bytes; ++i)
    out.push_back(static_cast<char>((value >> (24 - 8 * i)) & 0xFF));
}

}  // namespace

ByteString DecodeASCII85(ByteView data, std::size_t maxOutput) {
  ByteString out;
  out.reserve(std::min(data.size() / kGroupLength * 4 + 4, maxOutput));

  std::uint32_t digits[kGroupLength] = {};
  int count = 0;
  auto feed = [&](std::uint32_t digit) {
    digits[count++] = digit;
    if (count == kGroupLength) {
      AppendGroup(out, digits, 4);
      count = 0;
    }
  };

  // The ceiling is checked only between characters, so a full group can overshoot by up to three
  // bytes.
  for (std::size_t i = 0; i < data.size() && out.size() < maxOutput; ++i) {
    const char c = data[i];
    if (c == '~') break;
    if (c == 'z') {
      for (int k = 0; k < kGroupLength; ++k)
        feed(0);
    } else if (c >= '!' && c <= 'u') {
      feed(static_cast<std::uint32_t>(c - '!'));
    }
  }
  // A lone trailing digit carries no byte and is dropped; three digits give two bytes.
  if (count >= 2 && out.size() < maxOutput) {
    const int bytes = count - 1;
    // Padding with the highest digit ("u") makes the kept leading bytes come out as the encoder
    // wrote them.
    while (count < kGroupLength)
      digits[count++] = kPadDigit;
    AppendGroup(out, digits, bytes);
  }
  // Trims the overshoot of the last four-byte group.
  if (out.size() > maxOutput) out.resize(maxOutput);
  return out;
}

}  // namespace lq
