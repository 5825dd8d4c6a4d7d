// FlateDecode: inflating real zlib output, damaged and truncated streams, and
// the output ceiling.
#include <gtest/gtest.h>

#include "pdflib/structure/FlateDecode.h"
#include "tests/structure/FilterTestSupport.h"

namespace lq {
namespace {

using filtertest::SampleText;
using filtertest::ZlibCompress;

TEST(FilterFlateTest, InflatesWhatZlibCompressed) {
  struct Case {
    const char* name;
    ByteString plain;
    int level;
  };
  const Case cases[] = {
      {"one byte", "x", Z_DEFAULT_COMPRESSION},
      {"zero bytes inside", ByteString("a\0b\0\0c", 6), Z_DEFAULT_COMPRESSION},
      {"stored blocks", SampleText(70000), Z_NO_COMPRESSION},
      // 4 MiB of one byte: the output is thousands of times the input, so the
      // buffer has to grow many times.
      {"high ratio", ByteString(4u << 20, 'A'), Z_BEST_COMPRESSION},
      {"text", SampleText(300000), Z_BEST_COMPRESSION},
      // Around the sizes where decoding in one call gives way to the growing buffer: more
      // than the first guess, exactly the working buffer, one byte beyond it.
      {"past the first guess", ByteString(1u << 20, 'B'), Z_BEST_COMPRESSION},
      {"the whole working buffer", ByteString(4u << 20, 'C'), Z_BEST_COMPRESSION},
      {"one byte past the working buffer", ByteString((4u << 20) + 1, 'C'), Z_BEST_COMPRESSION},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(InflateData(ZlibCompress(c.plain, c.level)), c.plain);
  }
}

TEST(FilterFlateTest, EmptyAndNonZlibInput) {
  EXPECT_EQ(InflateData(""), "");
  EXPECT_EQ(InflateData("plain text, not a zlib stream"), "");
  EXPECT_EQ(InflateData(ByteString(1, '\x78')), "");
}

TEST(FilterFlateTest, TruncatedStreamKeepsWhatWasInflated) {
  const ByteString plain = SampleText(200000);
  const ByteString packed = ZlibCompress(plain);
  for (std::size_t keep : {packed.size() * 3 / 4, packed.size() / 2, packed.size() / 10}) {
    SCOPED_TRACE(keep);
    const ByteString out = InflateData(ByteView(packed).substr(0, keep));
    ASSERT_LT(out.size(), plain.size());
    EXPECT_GT(out.size(), 0u);
    EXPECT_EQ(out, plain.substr(0, out.size()));
  }
  // Without its checksum the data itself is complete.
  EXPECT_EQ(InflateData(ByteView(packed).substr(0, packed.size() - 4)), plain);
}

TEST(FilterFlateTest, DataErrorKeepsTheOutputBeforeIt) {
  const ByteString plain = SampleText(100000);
  ByteString packed = ZlibCompress(plain);
  // A wrong checksum is found after all data was produced.
  packed.back() = static_cast<char>(packed.back() ^ 0x55);
  EXPECT_EQ(InflateData(packed), plain);

  // Stored blocks make the damage point exact: a broken second block header
  // stops decoding after the first block. A stored block is a header byte,
  // LEN and its complement, then LEN bytes.
  ByteString stored = ZlibCompress(plain, Z_NO_COMPRESSION);
  const std::size_t firstLength = static_cast<std::uint8_t>(stored[3]) | static_cast<std::uint8_t>(stored[4])
                                                                             << 8;
  ASSERT_LT(firstLength, plain.size());
  stored[2 + 5 + firstLength] = '\x06';  // block type 3 does not exist
  EXPECT_EQ(InflateData(stored), plain.substr(0, firstLength));
}

TEST(FilterFlateTest, DataAfterTheStreamEndIsIgnored) {
  EXPECT_EQ(InflateData(ZlibCompress("content") + "\r\nendstream"), "content");
}

TEST(FilterFlateTest, PresetDictionaryEndsDecoding) {
  z_stream zs{};
  ASSERT_EQ(deflateInit(&zs, Z_DEFAULT_COMPRESSION), Z_OK);
  const Bytef dictionary[] = "dictionary words";
  ASSERT_EQ(deflateSetDictionary(&zs, dictionary, sizeof dictionary), Z_OK);
  ByteString input = "dictionary words in the data";
  ByteString out(256, '\0');
  zs.next_in = reinterpret_cast<Bytef*>(input.data());
  zs.avail_in = static_cast<uInt>(input.size());
  zs.next_out = reinterpret_cast<Bytef*>(out.data());
  zs.avail_out = static_cast<uInt>(out.size());
  ASSERT_EQ(deflate(&zs, Z_FINISH), Z_STREAM_END);
  out.resize(zs.total_out);
  deflateEnd(&zs);
  EXPECT_EQ(InflateData(out), "");
}

TEST(FilterFlateTest, OutputStopsAtTheCeiling) {
  // Decoding stops at the limit with exactly the first bytes of the content.
  const ByteString plain = SampleText(1u << 20);
  const ByteString packed = ZlibCompress(plain, Z_BEST_COMPRESSION);
  for (std::size_t limit : {std::size_t{0}, std::size_t{1}, std::size_t{1000}, std::size_t{4096},
                            std::size_t{777777}, plain.size() - 1}) {
    SCOPED_TRACE(limit);
    EXPECT_EQ(InflateData(packed, limit), plain.substr(0, limit));
  }
  EXPECT_EQ(InflateData(packed, plain.size()), plain);
}

}  // namespace
}  // namespace lq
