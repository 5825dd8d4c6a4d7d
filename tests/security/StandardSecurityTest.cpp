// The standard security handler's algorithms on byte strings: the
// revision 6 hash against files of an independent tool, and the order in
// which new AES-256 values draw from the random source.
#include "pdflib/security/StandardSecurity.h"

#include <gtest/gtest.h>

#include <string_view>

#include "pdflib/crypto/Aes.h"
#include "pdflib/crypto/Random.h"
#include "pdflib/security/Permissions.h"
#include "tests/security/QpdfEncryptFixtures.h"

namespace lq {
namespace {

using test::Fixture;
using test::kContent;
using test::QpdfFixture;
using test::Unhex;

TEST(StandardSecurityTest, Revision6HashOpensFilesOfAnIndependentTool) {
  for (std::string_view name : {"r6", "r6 owner"}) {
    SCOPED_TRACE(name);
    const QpdfFixture& f = Fixture(name);
    const ByteString o = Unhex(f.o);
    const ByteString u = Unhex(f.u);
    const ByteString oe = Unhex(f.oe);
    const ByteString ue = Unhex(f.ue);
    const auto userKey = security::Aes256UserFileKey("user", u, ue, 6);
    ASSERT_TRUE(userKey.has_value());
    EXPECT_EQ(HexLower(*userKey), f.fileKey);
    const auto ownerKey = security::Aes256OwnerFileKey("owner", o, u, oe, 6);
    ASSERT_TRUE(ownerKey.has_value());
    EXPECT_EQ(HexLower(*ownerKey), f.fileKey);
    EXPECT_EQ(AesDecryptString(*userKey, Unhex(f.stream4)), kContent);
    EXPECT_EQ(security::PermissionValueFromPerms(*userKey, Unhex(f.perms)), 0xFFFFFFFCu);

    EXPECT_FALSE(security::Aes256UserFileKey("owner", u, ue, 6).has_value());
    EXPECT_FALSE(security::Aes256OwnerFileKey("user", o, u, oe, 6).has_value());
    // The revision 5 hash does not open a revision 6 file.
    EXPECT_FALSE(security::Aes256UserFileKey("user", u, ue, 5).has_value());
  }
  const QpdfFixture& r5 = Fixture("r5");
  EXPECT_FALSE(security::Aes256UserFileKey("user", Unhex(r5.u), Unhex(r5.ue), 6).has_value());
  EXPECT_EQ(security::Aes256UserFileKey("user", Unhex(r5.u), Unhex(r5.ue), 5).value_or(""),
            Unhex(r5.fileKey));
}

TEST(StandardSecurityTest, NewAes256ValuesDrawTheRandomSourceInOrder) {
  TScopedRandomSourceForTesting counting(CountingRandomSourceForTesting(0));
  const security::NewEncryptionValues computed =
      security::ComputeNewEncryptionValues("owner", "user", 0xFFFFFFF8u, kStrengthAes256, "");
  // File key, then user salts, owner salts and the Perms filler, as drawn.
  EXPECT_EQ(HexLower(computed.fileKey.View()),
            "000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f");
  ASSERT_EQ(computed.values.u.size(), 48u);
  ASSERT_EQ(computed.values.o.size(), 48u);
  EXPECT_EQ(HexLower(computed.values.u.substr(32)), "202122232425262728292a2b2c2d2e2f");
  EXPECT_EQ(HexLower(computed.values.o.substr(32)), "303132333435363738393a3b3c3d3e3f");
  EXPECT_EQ(computed.values.ue.size(), 32u);
  EXPECT_EQ(computed.values.oe.size(), 32u);
  const ByteString block =
      AesCbcDecryptRaw(computed.fileKey.View(), ByteString(16, '\0'), computed.values.perms);
  EXPECT_EQ(HexLower(block), "f8ffffffffffffff5461646240414243");
}

// The RC4 values of a new dictionary are those the independent tool wrote
// for the same passwords, P and file identifier.
TEST(StandardSecurityTest, NewRc4AndAes128ValuesMatchAnIndependentTool) {
  struct Case {
    std::string_view fixture;
    std::int32_t code;
  };
  const Case cases[] = {{"r2", kStrengthRc4_40},  {"r2 both empty", kStrengthRc4_40},
                        {"r3", kStrengthRc4_128}, {"r3 restricted", kStrengthRc4_128},
                        {"r4", kStrengthAes128},  {"r4 empty user", kStrengthAes128}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fixture);
    const QpdfFixture& f = Fixture(c.fixture);
    const security::NewEncryptionValues computed = security::ComputeNewEncryptionValues(
        f.owner, f.user, static_cast<std::uint32_t>(f.p), c.code, Unhex(test::kFileId));
    EXPECT_EQ(HexLower(computed.values.o), f.o);
    // Only the first 16 bytes of a revision 3 or 4 U are defined.
    EXPECT_EQ(HexLower(computed.values.u).substr(0, f.r == 2 ? 64 : 32), f.u.substr(0, f.r == 2 ? 64 : 32));
    EXPECT_EQ(HexLower(computed.fileKey.View()), f.fileKey);
    EXPECT_TRUE(computed.values.oe.empty() && computed.values.ue.empty() && computed.values.perms.empty());
  }
}

}  // namespace
}  // namespace lq
