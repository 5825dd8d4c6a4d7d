// LZWDecode: known answers, round trips through a plain LZW encoder, the
// early-change width switch, truncation, predictors and the output ceiling.
#include <gtest/gtest.h>

#include <random>

#include "pdflib/structure/LZWDecode.h"
#include "tests/structure/FilterTestSupport.h"

namespace lq {
namespace {

using filtertest::FromHex;
using filtertest::TLzwTestEncoder;

ByteString Decode(ByteView data, bool earlyChange, const TPDFLZWParms& parms = {},
                  std::size_t maxOutput = kMaxDecodedStreamBytes) {
  TPDFLZWDecompressor lzw;
  lzw.SetEarlyChange(earlyChange);
  return lzw.Decompress(data, parms, maxOutput);
}

TEST(FilterLZWTest, KnownAnswer) {
  // The classic example of the PDF reference: codes 256 45 258 258 65 259 66 257.
  EXPECT_EQ(Decode(FromHex("800B6050220C0C8501"), true), "-----A---B");
  EXPECT_EQ(Decode(FromHex("800B6050220C0C8501"), false), "-----A---B");
  EXPECT_EQ(Decode("", true), "");
}

TEST(FilterLZWTest, RoundTripThroughEveryCodeWidth) {
  std::mt19937 rng(5);
  const ByteString inputs[] = {
      "a", "abababababababababab",
      filtertest::SampleText(60000),        // widths 9 to 12 and several clears
      filtertest::RandomBytes(rng, 20000),  // fills the table fast
  };
  for (bool earlyChange : {true, false}) {
    for (const ByteString& plain : inputs) {
      SCOPED_TRACE(testing::Message() << "early " << earlyChange << " size " << plain.size());
      const ByteString encoded = TLzwTestEncoder(earlyChange).Encode(plain);
      EXPECT_EQ(Decode(encoded, earlyChange), plain);
    }
  }
}

TEST(FilterLZWTest, EarlyChangeSwitchesWidthOneCodeSooner) {
  // Enough distinct pairs to pass table entry 511: the two settings read the
  // codes around the switch with different widths, so only the matching one
  // gives the content back.
  const ByteString plain = filtertest::SampleText(3000);
  const ByteString late = TLzwTestEncoder(false).Encode(plain);
  const ByteString early = TLzwTestEncoder(true).Encode(plain);
  EXPECT_EQ(Decode(late, false), plain);
  EXPECT_EQ(Decode(early, true), plain);
  const ByteString mismatched = Decode(late, true);
  EXPECT_NE(mismatched, plain);
  // Everything before the switch decodes alike.
  EXPECT_GT(mismatched.size(), 500u);
  EXPECT_EQ(mismatched.substr(0, 500), plain.substr(0, 500));
  EXPECT_NE(Decode(early, false), plain);
}

TEST(FilterLZWTest, TruncatedDataGivesAPrefixOnly) {
  const ByteString plain = filtertest::SampleText(2000);
  const ByteString encoded = TLzwTestEncoder(true).Encode(plain);
  std::size_t previous = 0;
  for (std::size_t keep = 0; keep <= encoded.size(); ++keep) {
    const ByteString out = Decode(ByteView(encoded).substr(0, keep), true);
    ASSERT_EQ(out, plain.substr(0, out.size())) << "kept " << keep;
    ASSERT_GE(out.size(), previous);
    previous = out.size();
  }
  EXPECT_EQ(previous, plain.size());
}

TEST(FilterLZWTest, Predictors) {
  // TIFF: byte differences Colors apart over rows of Columns x Colors bytes;
  // bytes after the last full row stay as they are.
  const ByteString diffs("\x01\x02\x01\x01\x05\x05\x01\x01\x09", 9);
  EXPECT_EQ(Decode(TLzwTestEncoder(true).Encode(diffs), true, TPDFLZWParms{2, 2, 8, 2}),
            ByteString("\x01\x02\x02\x03\x05\x05\x06\x06\x09", 9));
  // PNG rows (type byte + 3) are decoded as after FlateDecode.
  const ByteString png("\x02\x01\x02\x03\x02\x01\x01\x01", 8);
  EXPECT_EQ(Decode(TLzwTestEncoder(true).Encode(png), true, TPDFLZWParms{12, 1, 8, 3}),
            ByteString("\x01\x02\x03\x02\x03\x04", 6));
}

TEST(FilterLZWTest, OutputStopsAtTheCeiling) {
  const ByteString plain = filtertest::SampleText(100000);
  const ByteString encoded = TLzwTestEncoder(true).Encode(plain);
  for (std::size_t limit : {std::size_t{0}, std::size_t{1}, std::size_t{5000}, plain.size() - 1}) {
    SCOPED_TRACE(limit);
    EXPECT_EQ(Decode(encoded, true, {}, limit), plain.substr(0, limit));
  }
  // A table that keeps replacing its last entry, never cleared, produces
  // strings of ever-growing length from little input; the ceiling holds.
  ByteString repeat;
  {
    // Codes: clear, 'a', then 258, 259, ... each one the string just defined,
    // so every code is one byte longer than the last.
    std::uint32_t buffer = 0;
    int bits = 0, width = 9;
    auto put = [&](std::uint32_t code) {
      buffer = (buffer << width) | code;
      bits += width;
      while (bits >= 8) {
        repeat.push_back(static_cast<char>((buffer >> (bits - 8)) & 0xFF));
        bits -= 8;
      }
      buffer &= (1u << bits) - 1;
    };
    put(256);
    put('a');
    for (std::uint32_t code = 258; code < 4095; ++code) {
      put(code);
      if (code + 1 == 511 || code + 1 == 1023 || code + 1 == 2047) ++width;
    }
  }
  const ByteString out = Decode(repeat, true, {}, 1000000);
  EXPECT_EQ(out, ByteString(1000000, 'a'));
}

}  // namespace
}  // namespace lq
