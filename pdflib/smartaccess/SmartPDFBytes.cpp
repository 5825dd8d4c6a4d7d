// Byte tests, number conversion and forward search shared by the direct reader's files.
#include "pdflib/smartaccess/SmartPDFBytes.h"

#include <algorithm>
#include <cmath>

#include "pdflib/smartaccess/StartXRef.h"

namespace lq {

namespace {

constexpr std::int64_t kForwardWindow = 64 * 1024;
// Bytes read per window, so a search holds at most this much in memory however far it runs.
constexpr double kLargestNumber = 4611686018427387904.0;  // 2^62

}  // namespace

std::int64_t NumberValue(const TPDFObject* object, std::int64_t def) {
  const auto* number = PDFCast<TPDFNumeric>(object);
  if (number == nullptr || !std::isfinite(number->Value())) return def;
  // Clamping before rounding keeps llround inside the 64-bit range: 1e30, for instance, gives
  // 2^62.
  return static_cast<std::int64_t>(
      std::llround(std::clamp(number->Value(), -kLargestNumber, kLargestNumber)));
}

std::int64_t FindInStream(TRaduzORUStream& stream, ByteView needle, std::int64_t from, std::int64_t end) {
  from = std::max<std::int64_t>(from, 0);
  end = std::min(end, stream.Size());
  const auto length = static_cast<std::int64_t>(needle.size());
  while (length > 0 && end - from >= length) {
    const std::int64_t count = std::min(kForwardWindow, end - from);
    const ByteString window = ReadRange(stream, from, count);
    if (const auto found = window.find(needle); found != ByteString::npos)
      return from + static_cast<std::int64_t>(found);
    if (from + count >= end) break;
    // Steps back length - 1 bytes so a needle split across two windows is still found whole: with
    // a 6-byte needle, a 65536-byte window at 0 is followed by one at 65531.
    from += count - length + 1;
  }
  return -1;
}

}  // namespace lq
