// Strength codes, the packed permissions value (packing, check byte,
// nibbles) and the P that the Encrypt dictionary carries.
#include "pdflib/security/Permissions.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string_view>

namespace lq {
namespace {

// Each argument sets one bit of the low byte only when it equals exactly 1, and bits 16-23 hold
// 0xCD XOR that byte: "print only" gives 0x01 and 0xCD ^ 0x01 = 0xCC, so 0xCC0001.
TEST(PermissionsTest, EncodePermissionFlags) {
  struct Case {
    std::string_view name;
    std::int32_t args[8];
    std::int32_t expected;
  };
  const Case cases[] = {
      {"none", {0, 0, 0, 0, 0, 0, 0, 0}, 0xCD0000},
      {"all", {1, 1, 1, 1, 1, 1, 1, 1}, 0x3200FF},
      {"print only", {1, 0, 0, 0, 0, 0, 0, 0}, 0xCC0001},
      {"high-quality print is bit 7", {0, 0, 0, 0, 0, 0, 0, 1}, 0x4D0080},
      {"each argument keeps its bit", {1, 0, 1, 0, 1, 0, 1, 0}, 0x980055},
      {"2 and -1 count as no", {2, -1, 2, -1, 2, -1, 2, -1}, 0xCD0000},
      {"only exactly 1 counts", {1, 2, 1, -1, 0, 1, 256, 1}, 0x6800A5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto* a = c.args;
    // Arguments fill bits 0 to 7 in order; in the last case arguments 0, 2, 5 and 7 are 1, giving
    // 0xA5 and check byte 0xCD ^ 0xA5 = 0x68.
    EXPECT_EQ(EncodePermissionFlags(a[0], a[1], a[2], a[3], a[4], a[5], a[6], a[7]), c.expected);
  }
}

// A value passes when bits 16-23 equal 0xCD XOR bits 0-7; bits 8-15 and 24-31 are ignored.
// 0x3300FF fails because 0xFF needs 0x32.
TEST(PermissionsTest, CheckByte) {
  struct Case {
    std::string_view name;
    std::uint32_t value;
    bool accepted;
  };
  const Case cases[] = {
      {"none", 0xCD0000, true},
      {"all", 0x3200FF, true},
      {"junk in bits 8-15", 0xCDAB00, true},
      {"junk in bits 24-31", 0xFFCD0000, true},
      {"junk in both", 0x7E32FFFF, true},
      {"0xFF with check 0x33", 0x3300FF, false},
      {"no check byte", 0x000000, false},
      {"check byte of another value", 0xCD0001, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(PermissionsCheckByteMatches(static_cast<std::int32_t>(c.value)), c.accepted);
  }
  // Every value the packer makes is accepted.
  for (std::int32_t bits = 0; bits < 256; ++bits) {
    // b(i) is bit i of the counter, so the 256 passes cover every combination of the eight
    // arguments.
    auto b = [&](int i) { return (bits >> i) & 1; };
    EXPECT_TRUE(
        PermissionsCheckByteMatches(EncodePermissionFlags(b(0), b(1), b(2), b(3), b(4), b(5), b(6), b(7))));
  }
}

// Low holds bits 0-3 of the permissions byte and High bits 4-7; arguments 1,0,0,1,1,0,0,1 set bits
// 0, 3, 4 and 7 (0x99), so both nibbles are 9.
TEST(PermissionsTest, SplitIntoNibbles) {
  const PermissionNibbles all = SplitPermissions(0x3200FF);
  EXPECT_EQ(all.Low, 0x0F);
  EXPECT_EQ(all.High, 0x0F);
  // print and annotate low; fill forms and high-quality print high
  const PermissionNibbles mixed = SplitPermissions(EncodePermissionFlags(1, 0, 0, 1, 1, 0, 0, 1));
  EXPECT_EQ(mixed.Low, 0x09);
  EXPECT_EQ(mixed.High, 0x09);
  // Junk outside bits 0-7 does not leak into the nibbles.
  const PermissionNibbles junk = SplitPermissions(static_cast<std::int32_t>(0xFFCDFF00u));
  EXPECT_EQ(junk.Low, 0);
  EXPECT_EQ(junk.High, 0);
}

TEST(PermissionsTest, Strength) {
  EXPECT_FALSE(IsValidStrength(-1));
  EXPECT_TRUE(IsValidStrength(kStrengthRc4_40));
  EXPECT_TRUE(IsValidStrength(kStrengthAes256));
  EXPECT_TRUE(IsValidStrength(kStrengthAes256R6));
  EXPECT_FALSE(IsValidStrength(5));
  // The code the handler keeps for RC4 keys read from sources is never one to write with.
  EXPECT_FALSE(IsValidStrength(kStrengthRc4Other));
  EXPECT_TRUE(IsAes256Strength(kStrengthAes256R6));
  EXPECT_FALSE(IsAes256Strength(kStrengthAes128));
}

// Bits 0 and 1 are always clear. Clear lower-nibble bits 0-3 clear P's bits valued 4, 16, 8 and
// 32; clear upper-nibble bits clear 256, 512, 1024 and 2048. Code 0 ignores the upper nibble, so
// "nothing, 40-bit" clears only 0x3C.
TEST(PermissionsTest, BuildPermissionValueTable) {
  struct Case {
    std::string_view name;
    std::uint8_t upper;
    std::uint8_t lower;
    std::int32_t code;
    std::uint32_t expected;
  };
  const Case cases[] = {
      {"everything, 40-bit", 0xF, 0xF, 0, 0xFFFFFFFC},
      {"nothing, 40-bit keeps the upper bits", 0x0, 0x0, 0, 0xFFFFFFFC & ~0x3Cu},
      {"nothing, 128-bit", 0x0, 0x0, 1, 0xFFFFFFFC & ~0xF3Cu},
      {"no printing, AES-128", 0xF, 0xE, 2, 0xFFFFFFFC & ~4u},
      {"print but not high quality, AES-128", 0x7, 0xF, 2, 0xFFFFFFFC & ~2048u},
      {"no copy", 0xF, 0xD, 3, 0xFFFFFFFC & ~16u},
      {"no modify", 0xF, 0xB, 3, 0xFFFFFFFC & ~8u},
      {"no annotate", 0xF, 0x7, 3, 0xFFFFFFFC & ~32u},
      {"no forms", 0xE, 0xF, 1, 0xFFFFFFFC & ~256u},
      {"no accessibility", 0xD, 0xF, 1, 0xFFFFFFFC & ~512u},
      {"no assembly", 0xB, 0xF, 1, 0xFFFFFFFC & ~1024u},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // For "no printing, AES-128", lower 0xE lacks bit 0, so p is 0xFFFFFFFC & ~4 = 0xFFFFFFF8.
    const std::uint32_t p = BuildPermissionValue(c.upper, c.lower, c.code);
    EXPECT_EQ(p, c.expected);
    // The nibbles come back (under code 0 the upper bits all read as allowed).
    const PermissionNibbles nibbles = NibblesOfPermissionValue(p);
    EXPECT_EQ(nibbles.Low, c.lower);
    // Under code 0 the bits 256 to 2048 stay set, so reading them back gives 0xF, not the upper
    // nibble passed in.
    EXPECT_EQ(nibbles.High, c.code == 0 ? 0xF : c.upper);
  }
}

}  // namespace
}  // namespace lq
