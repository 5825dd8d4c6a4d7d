// Random bytes, the test seam, unique tokens, secret buffers and hex text.
#include <gtest/gtest.h>

#include <set>
#include <string_view>

#include "pdflib/crypto/Hex.h"
#include "pdflib/crypto/Random.h"
#include "pdflib/crypto/SecretBytes.h"
#include "pdflib/crypto/UniqueToken.h"

namespace lq {
namespace {

TEST(RandomTest, DrawsAreFreshAndOfTheAskedLength) {
  const ByteString a = RandomBytes(32);
  const ByteString b = RandomBytes(32);
  EXPECT_EQ(a.size(), 32u);
  EXPECT_NE(a, b);
  EXPECT_EQ(RandomBytes(0), "");
}

TEST(RandomTest, TestSourceIsUsedUntilRestored) {
  {
    TScopedRandomSourceForTesting counting(CountingRandomSourceForTesting(0xFE));
    EXPECT_EQ(HexLower(RandomBytes(3)), "feff00");
    EXPECT_EQ(HexLower(RandomBytes(2)), "0102");
  }
  // Back on the real generator: 16 counting bytes would be "00" to "0f" again.
  EXPECT_NE(HexLower(RandomBytes(16)), "000102030405060708090a0b0c0d0e0f");
}

// Draws from a block never repeat bytes already handed out, also across the
// refill of a block, and a test source is followed draw by draw.
TEST(RandomTest, BlockDrawsAreFreshAndFollowTheTestSource) {
  TRandomBlock block;
  std::set<ByteString> seen;
  const std::size_t draws = 2 * TRandomBlock::kBlockSize / 16 + 3;
  for (std::size_t i = 0; i < draws; ++i) {
    ByteString iv(16, '\0');
    block.Fill(reinterpret_cast<std::uint8_t*>(iv.data()), iv.size());
    EXPECT_TRUE(seen.insert(iv).second) << "draw " << i;
  }
  TScopedRandomSourceForTesting counting(CountingRandomSourceForTesting(0x10));
  ByteString bytes(3, '\0');
  block.Fill(reinterpret_cast<std::uint8_t*>(bytes.data()), bytes.size());
  EXPECT_EQ(HexLower(bytes), "101112");
  EXPECT_EQ(HexLower(RandomBytes(2)), "1314");
}

TEST(UniqueTokenTest, EightLowercaseHexDigitsThatDiffer) {
  const std::string a = NewUniqueToken();
  const std::string b = NewUniqueToken();
  ASSERT_EQ(a.size(), 8u);
  EXPECT_EQ(a.find_first_not_of("0123456789abcdef"), std::string::npos);
  EXPECT_NE(a, b);
}

TEST(SecretBytesTest, CopiesMovesAndSelfAssignment) {
  SecretBytes key(ByteView("k\0ey", 4));
  EXPECT_EQ(key.View(), ByteView("k\0ey", 4));
  SecretBytes copy = key;
  EXPECT_EQ(copy, key);
  SecretBytes moved = std::move(copy);
  EXPECT_EQ(moved.View(), key.View());
  EXPECT_TRUE(copy.empty());  // NOLINT(bugprone-use-after-move): moved-from state is part of the contract
  // Assigning from a view of its own bytes must not read freed memory.
  moved.Assign(moved.View().substr(1));
  EXPECT_EQ(moved.View(), ByteView("\0ey", 3));
  moved.Clear();
  EXPECT_TRUE(moved.empty());
  EXPECT_EQ(moved.View(), "");
}

TEST(HexTest, EncodeAndDecode) {
  EXPECT_EQ(HexLower(ByteView("\x00\xab\xff", 3)), "00abff");
  EXPECT_EQ(HexDecode("00ABff"), ByteString("\x00\xab\xff", 3));
  EXPECT_EQ(HexDecode(""), ByteString());
  EXPECT_FALSE(HexDecode("abc").has_value());
  EXPECT_FALSE(HexDecode("0g").has_value());
}

}  // namespace
}  // namespace lq
