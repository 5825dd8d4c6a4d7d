// The PNG and TIFF predictors, undone row by row.
#include "pdflib/structure/Predictor.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace lq {

namespace {

enum PngFilterType : std::uint8_t { kPngNone = 0, kPngSub = 1, kPngUp = 2, kPngAverage = 3, kPngPaeth = 4 };

// PNG 1.2, 6.6: the nearest of left, up and up-left to left + up - up-left;
// ties go to left, then up.
std::uint8_t Paeth(int left, int up, int upLeft) {
  const int p = left + up - upLeft;
  const int pa = std::abs(p - left);
  const int pb = std::abs(p - up);
  const int pc = std::abs(p - upLeft);
  if (pa <= pb && pa <= pc) return static_cast<std::uint8_t>(left);
  if (pb <= pc) return static_cast<std::uint8_t>(up);
  return static_cast<std::uint8_t>(upLeft);
}

// Decodes one PNG row of `length` bytes from in to out; prev is the previous
// decoded row (all zeros for the first row).
void DecodePngRow(std::uint8_t type, const std::uint8_t* in, const std::uint8_t* prev, std::uint8_t* out,
                  std::size_t length, std::size_t distance) {
  switch (type) {
    case kPngSub:
      for (std::size_t i = 0; i < length; ++i)
        out[i] = static_cast<std::uint8_t>(in[i] + (i >= distance ? out[i - distance] : 0));
      break;
    case kPngUp:
      for (std::size_t i = 0; i < length; ++i)
        out[i] = static_cast<std::uint8_t>(in[i] + prev[i]);
      break;
    case kPngAverage:
      for (std::size_t i = 0; i < length; ++i) {
        const int left = i >= distance ? out[i - distance] : 0;
        out[i] = static_cast<std::uint8_t>(in[i] + (left + prev[i]) / 2);
      }
      break;
    case kPngPaeth:
      for (std::size_t i = 0; i < length; ++i) {
        const int left = i >= distance ? out[i - distance] : 0;
        const int upLeft = i >= distance ? prev[i - distance] : 0;
        out[i] = static_cast<std::uint8_t>(in[i] + Paeth(left, prev[i], upLeft));
      }
      break;
    default:  // kPngNone and unknown types leave the row as it is
      std::memcpy(out, in, length);
      break;
  }
}

}  // namespace

ByteString ApplyPredictor(ByteView data, const TPDFFlateParms& parms, std::size_t maxOutput) {
  const std::int32_t predictor = parms.Predictor;
  if (predictor < 2) return ByteString(data.substr(0, std::min(data.size(), maxOutput)));
  if (parms.Colors <= 0 || parms.BitsPerComponent <= 0 || parms.Columns <= 0) return {};

  // Widths come from the file, so the row size is checked against the data
  // before it is multiplied out: a row longer than the data gives no rows.
  const std::uint64_t bitsPerPixel =
      static_cast<std::uint64_t>(parms.BitsPerComponent) * static_cast<std::uint64_t>(parms.Colors);
  const std::uint64_t columns = static_cast<std::uint64_t>(parms.Columns);
  const std::uint64_t dataBits = static_cast<std::uint64_t>(data.size()) * 8;
  if (bitsPerPixel > dataBits / columns) return {};
  const std::size_t rowLength = static_cast<std::size_t>((bitsPerPixel * columns + 7) / 8);

  const bool png = predictor >= 10;
  // PNG measures its left neighbour in whole pixels rounded up to a byte
  // (a 12-bit pixel is 2 bytes); TIFF rows here are differenced byte-wise.
  const std::size_t distance =
      static_cast<std::size_t>(std::max<std::uint64_t>(1, png ? (bitsPerPixel + 7) / 8 : bitsPerPixel / 8));
  const std::size_t storedRowLength = rowLength + (png ? 1 : 0);
  const std::size_t rows = std::min(data.size() / storedRowLength, maxOutput / rowLength);
  if (rows == 0) return {};

  ByteString out(rows * rowLength, '\0');
  const auto* in = reinterpret_cast<const std::uint8_t*>(data.data());
  auto* dst = reinterpret_cast<std::uint8_t*>(out.data());

  if (png) {
    const std::vector<std::uint8_t> zeroRow(rowLength, 0);
    for (std::size_t r = 0; r < rows; ++r) {
      const std::uint8_t* src = in + r * storedRowLength;
      std::uint8_t* row = dst + r * rowLength;
      const std::uint8_t* prev = r == 0 ? zeroRow.data() : row - rowLength;
      DecodePngRow(src[0], src + 1, prev, row, rowLength, distance);
    }
    return out;
  }

  std::memcpy(dst, in, rows * rowLength);
  if (predictor == 2) {
    for (std::size_t r = 0; r < rows; ++r) {
      std::uint8_t* row = dst + r * rowLength;
      for (std::size_t i = distance; i < rowLength; ++i)
        row[i] = static_cast<std::uint8_t>(row[i] + row[i - distance]);
    }
  }
  return out;
}

}  // namespace lq
