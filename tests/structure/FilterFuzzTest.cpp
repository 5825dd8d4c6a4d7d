// Random, damaged and truncated input for every filter: decoding must end,
// stay within its ceiling and never touch memory it does not own (run under
// the sanitizer build too).
#include <gtest/gtest.h>

#include <climits>
#include <random>

#include "pdflib/structure/ASCII85Decode.h"
#include "pdflib/structure/ASCIIHexDecode.h"
#include "pdflib/structure/Filters.h"
#include "pdflib/structure/FlateDecode.h"
#include "pdflib/structure/LZWDecode.h"
#include "pdflib/structure/Predictor.h"
#include "tests/structure/FilterTestSupport.h"

namespace lq {
namespace {

using filtertest::RandomBytes;

// Picks one element of a fixed array, with the array length N deduced from the argument; rng() % N
// keeps the index inside the array.
template <class T, std::size_t N>
T Pick(std::mt19937& rng, const T (&values)[N]) {
  return values[rng() % N];
}

// Each field mixes ordinary values with zero, negative and extreme ones such as INT_MIN and
// INT_MAX, so the decoders also see parameters whose sizes can overflow. The fifth field is rng()
// % 3, so it is always 0, 1 or 2.
TPDFDecodeParms RandomParms(std::mt19937& rng) {
  static constexpr std::int32_t kPredictors[] = {-1, 0, 1, 2, 3, 9, 10, 11, 12, 13, 14, 15, 255, INT_MAX};
  static constexpr std::int32_t kColors[] = {INT_MIN, -1, 0, 1, 2, 3, 4, 5, 32, INT_MAX};
  static constexpr std::int32_t kBits[] = {-8, 0, 1, 2, 3, 4, 8, 16, 1000, INT_MAX};
  static constexpr std::int32_t kColumns[] = {-1, 0, 1, 2, 5, 7, 100, 65536, INT_MAX};
  return TPDFDecodeParms{Pick(rng, kPredictors), Pick(rng, kColors), Pick(rng, kBits), Pick(rng, kColumns),
                         static_cast<std::int32_t>(rng() % 3)};
}

// Damages data: truncates it, flips bytes, or both.
ByteString Damage(std::mt19937& rng, ByteString data) {
  if (data.empty()) return data;
  // Mode 0 only truncates, mode 1 only flips bytes, and mode 2 does both. Truncating to rng() %
  // size always leaves fewer bytes than before, possibly none, so the flip step checks for empty
  // data first.
  const unsigned mode = rng() % 3;
  if (mode != 1) data.resize(rng() % data.size());
  if (mode != 0 && !data.empty()) {
    // Overwrites one to four random positions with random bytes; a position can be hit twice, and
    // a new byte can equal the old one.
    for (int i = 0, flips = 1 + static_cast<int>(rng() % 4); i < flips; ++i)
      data[rng() % data.size()] = static_cast<char>(rng() & 0xFF);
  }
  return data;
}

// Builds a chain of zero to three filters from full names, short names and names such as
// DCTDecode, each with a random flag and random parameters. The caller drops the result, so the
// only requirement is that decoding returns.
ByteString RunAll(std::mt19937& rng, ByteView data, std::size_t maxOutput) {
  static const char* const kNames[] = {"FlateDecode",    "Fl",  "LZWDecode", "ASCII85Decode",
                                       "ASCIIHexDecode", "A85", "DCTDecode", "RunLengthDecode"};
  TPDFFilterList filters;
  for (unsigned i = 0, n = rng() % 4; i < n; ++i)
    filters.push_back(TPDFFilterItem{Pick(rng, kNames), (rng() & 1) != 0, RandomParms(rng)});
  return DecodeFilterChain(data, filters, maxOutput);
}

TEST(FilterFuzzTest, RandomAndDamagedInputEverywhere) {
  // The fixed seed makes every round repeatable, so the round number from SCOPED_TRACE is enough
  // to replay a failure.
  std::mt19937 rng(20240917);
  const ByteString plain = filtertest::SampleText(20000);
  const ByteString packed = filtertest::ZlibCompress(plain);
  const ByteString lzw = filtertest::TLzwTestEncoder(true).Encode(plain);
  const ByteString a85 = filtertest::ASCII85Encode(packed);

  for (int round = 0; round < 4000; ++round) {
    SCOPED_TRACE(round);
    // One round in four uses a ceiling below 5000 bytes, which can be zero; the other rounds allow
    // 1 MiB.
    const std::size_t maxOutput = (rng() & 3) == 0 ? rng() % 5000 : 1u << 20;
    ByteString input;
    switch (rng() % 5) {
      case 0:
        input = RandomBytes(rng, rng() % 700);
        break;
      case 1:
        input = Damage(rng, packed);
        break;
      case 2:
        input = Damage(rng, lzw);
        break;
      case 3:
        input = Damage(rng, a85);
        break;
      default:
        input = "\x78\x9c" + RandomBytes(rng, rng() % 300);
        break;
    }

    const ByteString inflated = InflateData(input, maxOutput);
    ASSERT_LE(inflated.size(), maxOutput);
    // A stream that was only cut short gives a prefix of its content.
    if (input.size() <= packed.size() && packed.compare(0, input.size(), input) == 0) {
      ASSERT_EQ(inflated, plain.substr(0, inflated.size()));
    }

    // The same random parameters drive both the predictor and the LZW call below; for these calls
    // only the ceiling is checked.
    const TPDFDecodeParms p = RandomParms(rng);
    ASSERT_LE(
        ApplyPredictor(input, TPDFFlateParms{p.Predictor, p.Colors, p.BitsPerComponent, p.Columns}, maxOutput)
            .size(),
        maxOutput);

    TPDFLZWDecompressor decompressor;
    decompressor.SetEarlyChange((rng() & 1) != 0);
    const ByteString unpacked = decompressor.Decompress(
        input, TPDFLZWParms{p.Predictor, p.Colors, p.BitsPerComponent, p.Columns}, maxOutput);
    ASSERT_LE(unpacked.size(), maxOutput);

    ASSERT_LE(DecodeASCII85(input, maxOutput).size(), maxOutput);
    ASSERT_LE(DecodeASCIIHex(input, maxOutput).size(), maxOutput);
    RunAll(rng, input, maxOutput);
  }
}

TEST(FilterFuzzTest, LzwTableFullWithoutClearCodes) {
  // Valid codes only, never a clear: the table fills to 4095 and then keeps
  // replacing its last entry, including codes that refer to that entry.
  std::mt19937 rng(99);
  for (int round = 0; round < 20; ++round) {
    const bool earlyChange = (round & 1) != 0;
    ByteString data;
    std::uint32_t buffer = 0;
    int bits = 0, width = 9;
    // Packs each code most significant bit first and flushes whole bytes, then masks the buffer
    // down to the bits not yet written.
    auto put = [&](std::uint32_t code) {
      buffer = (buffer << width) | code;
      bits += width;
      while (bits >= 8) {
        data.push_back(static_cast<char>((buffer >> (bits - 8)) & 0xFF));
        bits -= 8;
      }
      buffer &= (1u << bits) - 1;
    };
    put(256);
    put(rng() % 256);
    // tableCount follows the decoder's next entry, so drawing from 0 to tableCount includes the
    // code that is defined by its own use.
    std::uint32_t tableCount = 258;
    for (int i = 0; i < 6000; ++i) {
      std::uint32_t code = rng() % (tableCount + 1);
      // In rounds 0 and 1 of every four, once the table is nearly full, every code is 4095, the
      // entry that keeps being replaced.
      if (round % 4 < 2 && tableCount >= 4000) code = 4095;
      if (code == 256 || code == 257) code = 'x';
      put(code);
      const std::uint32_t entry = std::min<std::uint32_t>(tableCount, 4095);
      if (tableCount < 4096) ++tableCount;
      // The width grows after entry 2^width - 1, or 2^width - 2 with early change, and stops at
      // 12. For example, without early change entry 511 switches to 10 bits.
      if (entry == (1u << width) - (earlyChange ? 2 : 1) && width < 12) ++width;
    }
    TPDFLZWDecompressor decompressor;
    decompressor.SetEarlyChange(earlyChange);
    const ByteString out = decompressor.Decompress(data, {}, 4u << 20);
    EXPECT_LE(out.size(), 4u << 20);
    // Each of the 6000 codes yields at least one byte, so the output must exceed 6000 bytes.
    EXPECT_GT(out.size(), 6000u);
  }
}

}  // namespace
}  // namespace lq
