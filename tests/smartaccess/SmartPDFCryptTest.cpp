// The standard security handler: password checks and key computation
// against files encrypted by an independent tool, the revision 5 and 6
// values, the permission value, and our values opened by qpdf.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "pdflib/crypto/Aes.h"
#include "pdflib/crypto/Hex.h"
#include "pdflib/crypto/Random.h"
#include "pdflib/crypto/Rc4.h"
#include "pdflib/smartaccess/SmartPDFCrypt.h"
#include "tests/support/TestPdf.h"

namespace lq {
namespace {

ByteString Unhex(std::string_view text) {
  const auto bytes = HexDecode(text);
  EXPECT_TRUE(bytes.has_value()) << text;
  return bytes.value_or(ByteString());
}

// The content stream of the fixtures' page (object 4), unfiltered.
constexpr std::string_view kContent = "BT /F1 12 Tf 20 100 Td (Lockquill) Tj ET";
constexpr std::string_view kFileId = "00112233445566778899aabbccddeeff";

// Encrypt dictionaries written by qpdf 11.3.0. Made once from a hand-written
// one-page PDF whose trailer ID is <00112233445566778899aabbccddeeff>, with
//   qpdf --compress-streams=n --object-streams=disable [--allow-weak-crypto]
//        --encrypt USER OWNER 40|128|256 [--use-aes=y|n] [--force-R5]
//        [--print=none --modify=none] -- in.pdf out.pdf
// O, U, OE, UE, Perms and P read with `qpdf --json=2 --json-key=qpdf`, the
// file key with `qpdf --show-encryption-key --show-encryption --password=USER`,
// and object 4's stream data (encrypted by qpdf) copied from the file.
struct QpdfFixture {
  std::string_view name;
  int r;
  int v;
  int length;  // as the reader records it: bits, or the crypt filter's bytes for AES
  bool aes;
  std::int32_t p;
  std::string_view user;
  std::string_view owner;
  std::string_view o;
  std::string_view u;
  std::string_view oe;
  std::string_view ue;
  std::string_view perms;
  std::string_view fileKey;
  std::string_view stream4;
};

const QpdfFixture kFixtures[] = {
    {"r2", 2, 1, 40, false, -4, "user", "owner",
     "94e8094419662a774442fb072e3d9f19e9d130ec09a4d0061e78fe920f7ab62f",
     "b1f625689bca1356d125453c43cfa750c0296b5c271c03f1cc359fa658a4fa21", "", "", "", "77867d7fae",
     "7b563e77df154ffa39c9873650365662ca24a47ae5d4eb1976776837a08e8b1f98e7eca76a3f941f"},
    {"r2 both empty", 2, 1, 40, false, -4, "", "",
     "2055c756c72e1ad702608e8196acad447ad32d17cff583235f6dd15fed7dab67",
     "e6f8e044f4f9dc0158c31560c11e2dbda4fe3487341bc7a11c77e297701a83cc", "", "", "", "85fe7c5d51",
     "7bf5436ae689446c27350d65bf63644b18f726e8826eb7ed2bcb7b719124eee713719ed35bf740a0"},
    {"r3", 3, 2, 128, false, -4, "user", "owner",
     "0ba3835f88f90388e74e54584125ce142be0de24c6b0d37746e075b891756671",
     "d798239dd347dc3afe3dd10515bb58430122456a91bae5134273a6db134c87c4", "", "", "",
     "2e76247e4b9d5c6aa46d224a2e740d27",
     "49b440561e497913e3fae1a709a0bc36f827451a1c6cf2cf264a02ca1aa902f738a781e48def98df"},
    {"r3 restricted", 3, 2, 128, false, -3376, "user", "owner",
     "0ba3835f88f90388e74e54584125ce142be0de24c6b0d37746e075b891756671",
     "33d59f65c1b9d91b461610e84d067c440122456a91bae5134273a6db134c87c4", "", "", "",
     "797291e49ba7f3838b58e240d286a6e7",
     "13f2604c52818d8cfe26f78e7bae6dbe0d530f1b983827e1fd34f094762ac7fbaf773f4c41a06376"},
    {"r4", 4, 4, 16, true, -4, "user", "owner",
     "0ba3835f88f90388e74e54584125ce142be0de24c6b0d37746e075b891756671",
     "d798239dd347dc3afe3dd10515bb58430122456a91bae5134273a6db134c87c4", "", "", "",
     "2e76247e4b9d5c6aa46d224a2e740d27",
     "45d84fed611ddd2b6f0162d86250aaa798095386cfc07ee1704eedeb912f5127c70716ebc446a30710fa0efd408db733"
     "02e068933fd7a9f0beea759282d81377"},
    {"r4 empty user", 4, 4, 16, true, -4, "", "owner",
     "566fa873ee33c797cd3b904fdadf814afa34df9a38f6ed41b984e2c6da2aa6f5",
     "60cb14e897d58381f951427876a780410122456a91bae5134273a6db134c87c4", "", "", "",
     "8307780609c4a1fb1c5420a245859290",
     "da05e1933099b4690a19424c499b9169846d3c40596446f2ff819e689e8db499b1a15ef48cc614d3bbe90ef88dc3f8bd"
     "520ccef62de925c134ea9b87c5192532"},
    {"r5", 5, 5, 32, true, -4, "user", "owner",
     "9987096d389eef030e183ee733679bcaad25cc1059d0e6aaa73f877a1f64512c54ee31d49751d2ae1b0edc4374b60ca5",
     "32c9bb627e9f0979f56391900347552caf468e709d52ae826287da1a5a6773f49d630d60e659c7a597615d852af8dd24",
     "ec4c6d4de6086dcfd90f33cc77c52001d6facaea7cc59aa887ddcc99c3d0e85e",
     "8ef8e9de31bf8fd5531dd993ffbd895ca0f9f343eb8e6a1954e0c4da3f40b212", "c063008b85323fa09928e2dc45db4c7e",
     "aa262ed05d39ec1cd421d4333c3694cc401c953426ef1e3e3bd58d59cbb170df",
     "af629eb14380b98afb41fe45ecc1093abc1611e05305bd81a4441bcd2d569814108642920ba70e3e27d59c1cbc659bc4"
     "32abcba179794784d1648db60707fe1d"},
    // Two revision 6 files, kept because the hash loop's end differs between
    // the two readings of ISO 32000-2 for them: for the user password in the
    // first, for the owner password in the second.
    {"r6", 6, 5, 32, true, -4, "user", "owner",
     "2392b89db6548d1f82a037b70d0f02ec8972d524ca2c76925abd6e63d92f6e45328dd0ac5d25fdd84cc98fe456c83716",
     "e3f91581b4d8d285df783ba1c8c64a7b83f921b97bfb06c39634763301deba18866f1e0000c739a8109eb69c73ed0381",
     "1d421b900729c86857b4d39e72a70f1d6306ee8c7e1ebc4dd907443eaefc0ae6",
     "ce1396ee532473efebabfa0198a7c99f41dbb43ed6d51330e15eab0d4e70a2fe", "df5626d7d69d480b1972de0bb4dbd2c4",
     "03697ae305f8f35d2f687c363a236f01dab96219014925f72a2ede0d69d398ab",
     "388e30d49d4acf713c7fa2feb32b1971a763544e88f6729b2a28ffbd43a1a3e22d54ec389aff428c0986e80d7a7ce761"
     "de040cbbf6289919a0ebbb6445d42d89"},
    {"r6 owner", 6, 5, 32, true, -4, "user", "owner",
     "f309843a3be31cb4c9c15f1b1431ba7efdac94d5c4a75d2bf7e1a61c3d937879936b73ffa3091d7c6b3a2c729a6309f6",
     "3e317c0e10a9076aca54f4ebd021366be63a6d26641b65b3db6da5cee3371d213411ec2f4db9b263d35c76fe0a584df5",
     "ec473437805623fd1f89984a811ee2b9f67a86f274711f60a99c7200afcd592c",
     "55737d14ce495777e860605e9db97048688839b9185601408d5ecf8e0cc2c563", "b5244dc3f81b7f614fe01464e27dd6d5",
     "7535142c829b2a25c84fb1093d19d832495ea8d5db61895ccbdb87a2fa5a544d",
     "732c736d41ad5133d4c06ebefd6e285dfbf35db7d7c966ca527c9fd418d11095ff3900897e608e916cb4c3c26a5195d2"
     "adbae96f822fe710ddb26126ad297ffa"},
};

const QpdfFixture& Fixture(std::string_view name) {
  for (const QpdfFixture& f : kFixtures) {
    if (f.name == name) return f;
  }
  ADD_FAILURE() << "no fixture " << name;
  return kFixtures[0];
}

SmartEncryptionParams ParamsOf(const QpdfFixture& f) {
  SmartEncryptionParams params;
  params.length = f.length;
  params.r = f.r;
  params.v = f.v;
  params.o = Unhex(f.o);
  params.u = Unhex(f.u);
  params.p = f.p;
  params.aes = f.aes ? 1 : 0;
  params.oe = Unhex(f.oe);
  params.ue = Unhex(f.ue);
  params.perms = Unhex(f.perms);
  return params;
}

// Decrypts stream data as the object walk would.
ByteString DecryptData(ByteView key, bool aes, ByteView data) {
  return aes ? AesDecryptString(key, data) : Rc4Crypt(key, data);
}

enum class Method { kUser, kOwner, kAuthenticate };

TEST(SmartPDFCryptTest, ChecksPasswordsOfQpdfFiles) {
  struct Case {
    std::string_view fixture;
    Method method;
    std::string_view password;
    bool accepted;
  };
  const Case cases[] = {
      {"r2", Method::kUser, "user", true},
      {"r2", Method::kOwner, "owner", true},
      {"r2", Method::kUser, "owner", false},
      {"r2", Method::kOwner, "user", false},
      {"r2", Method::kUser, "", false},
      {"r2", Method::kAuthenticate, "owner", true},
      {"r2", Method::kAuthenticate, "wrong", false},
      {"r2 both empty", Method::kUser, "", true},
      {"r2 both empty", Method::kOwner, "", true},
      {"r2 both empty", Method::kUser, "x", false},
      {"r3", Method::kUser, "user", true},
      {"r3", Method::kOwner, "owner", true},
      {"r3", Method::kOwner, "user", false},
      {"r3", Method::kAuthenticate, "user", true},
      {"r3 restricted", Method::kUser, "user", true},
      {"r3 restricted", Method::kOwner, "owner", true},
      {"r4", Method::kUser, "user", true},
      {"r4", Method::kOwner, "owner", true},
      {"r4", Method::kUser, "wrong", false},
      {"r4", Method::kAuthenticate, "owner", true},
      {"r4 empty user", Method::kUser, "", true},
      {"r4 empty user", Method::kOwner, "owner", true},
      {"r4 empty user", Method::kOwner, "", false},
      {"r4 empty user", Method::kAuthenticate, "", true},
      {"r5", Method::kUser, "user", true},
      {"r5", Method::kOwner, "owner", true},
      {"r5", Method::kUser, "owner", false},
      {"r5", Method::kOwner, "user", false},
      {"r5", Method::kAuthenticate, "user", true},
      {"r5", Method::kAuthenticate, "", false},
  };
  for (const Case& c : cases) {
    const QpdfFixture& f = Fixture(c.fixture);
    SCOPED_TRACE(std::string(c.fixture) + " / method " + std::to_string(static_cast<int>(c.method)) +
                 " / \"" + std::string(c.password) + "\"");
    TSmartPDFCrypt crypt(ParamsOf(f), Unhex(kFileId), kSourceEncrypted);
    bool accepted = false;
    switch (c.method) {
      case Method::kUser:
        accepted = crypt.CheckUserPassword(c.password);
        break;
      case Method::kOwner:
        accepted = crypt.CheckOwnerPassword(c.password);
        break;
      case Method::kAuthenticate:
        accepted = crypt.Authenticate(c.password);
        EXPECT_EQ(crypt.AcceptedPassword(), accepted ? c.password : "");
        break;
    }
    ASSERT_EQ(accepted, c.accepted);
    if (!accepted) {
      EXPECT_EQ(crypt.FileKey(), "");
      continue;
    }
    EXPECT_EQ(HexLower(crypt.FileKey()), f.fileKey);
    // The key that qpdf used for object 4 is the one we derive from the file key.
    const ByteString objectKey =
        c.method == Method::kAuthenticate
            ? crypt.ObjectKey(4, 0)
            : (f.r >= 5 ? ByteString(crypt.FileKey()) : security::ObjectKeyFor(crypt.FileKey(), 4, 0, f.aes));
    EXPECT_EQ(DecryptData(objectKey, f.aes, Unhex(f.stream4)), kContent);
  }
}

// qpdf writes P with every bit above the permission bits set, so a handler
// created with that P (short-P off) must reproduce its O, U and key exactly.
TEST(SmartPDFCryptTest, ReproducesQpdfValuesForRc4AndAes128) {
  struct Case {
    std::string_view fixture;
    std::uint8_t strengthCode;
    std::uint8_t upperNibble;
    std::uint8_t lowerNibble;
  };
  const Case cases[] = {
      {"r2", kStrengthRc4_40, 0xF, 0xF},
      {"r2 both empty", kStrengthRc4_40, 0xF, 0xF},
      {"r3", kStrengthRc4_128, 0xF, 0xF},
      // --print=none --modify=none leaves copying (2) and accessibility (upper 2).
      {"r3 restricted", kStrengthRc4_128, 0x2, 0x2},
      {"r4", kStrengthAes128, 0xF, 0xF},
      {"r4 empty user", kStrengthAes128, 0xF, 0xF},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fixture);
    const QpdfFixture& f = Fixture(c.fixture);
    SmartEncryptionParams source;
    source.p = f.p;
    TSmartPDFCrypt crypt(source, Unhex(kFileId), kSourceNotEncrypted);
    ASSERT_TRUE(crypt.Authenticate(""));
    crypt.SetupEncryption(f.owner, f.user, c.upperNibble, c.lowerNibble, c.strengthCode);
    EXPECT_EQ(static_cast<std::int32_t>(crypt.P()), f.p);
    EXPECT_EQ(HexLower(crypt.OValue()), f.o);
    if (f.r == 2) {
      EXPECT_EQ(HexLower(crypt.UValue()), f.u);
    } else {
      // Only the first 16 bytes of a revision 3 or 4 U are defined.
      EXPECT_EQ(HexLower(crypt.UValue()).substr(0, 32), f.u.substr(0, 32));
    }
    EXPECT_EQ(HexLower(crypt.FileKey()), f.fileKey);
    EXPECT_EQ(crypt.IsAes(), f.aes);
    EXPECT_EQ(DecryptData(crypt.ObjectKey(4, 0), f.aes, Unhex(f.stream4)), kContent);
  }
}

// A new dictionary for a source without encryption: P = 0 sets the short-P
// flag, so P is written in 16 bits, and the values must open again.
TEST(SmartPDFCryptTest, NewRc4AndAes128DictionariesOpenAgain) {
  struct Case {
    std::string_view name;
    std::uint8_t strengthCode;
    std::string_view owner;
    std::string_view user;
    std::uint8_t upperNibble;
    std::uint8_t lowerNibble;
    std::uint32_t expectedP;
    std::size_t objectKeyLength;
  };
  const Case cases[] = {
      {"40-bit, no passwords", kStrengthRc4_40, "", "", 0xF, 0xF, 65532, 10},
      {"40-bit, upper nibble ignored", kStrengthRc4_40, "own", "usr", 0x0, 0xF, 65532, 10},
      {"128-bit, no passwords", kStrengthRc4_128, "", "", 0xF, 0xF, 65532, 16},
      {"128-bit, both passwords", kStrengthRc4_128, "owner pw", "user pw", 0xF, 0xF, 65532, 16},
      {"AES-128, no printing", kStrengthAes128, "owner", "user", 0xF, 0xE, 65532 - 4, 16},
      {"AES-128, low-quality printing", kStrengthAes128, "owner", "", 0x7, 0xF, 65532 - 2048, 16},
      {"AES-128, only an owner password", kStrengthAes128, "owner", "", 0xF, 0xF, 65532, 16},
  };
  const ByteString fileId = Unhex("0f1e2d3c4b5a69788796a5b4c3d2e1f0");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TSmartPDFCrypt writer(SmartEncryptionParams{}, fileId, kSourceNotEncrypted);
    ASSERT_TRUE(writer.Authenticate(""));
    writer.SetupEncryption(c.owner, c.user, c.upperNibble, c.lowerNibble, c.strengthCode);
    EXPECT_EQ(writer.P(), c.expectedP);
    ASSERT_EQ(writer.OValue().size(), 32u);
    ASSERT_EQ(writer.UValue().size(), 32u);
    if (c.strengthCode != kStrengthRc4_40) {
      EXPECT_EQ(writer.UValue().substr(16), ByteString(16, '\0'));
    }
    EXPECT_EQ(writer.ObjectKey(12, 0).size(), c.objectKeyLength);
    EXPECT_EQ(writer.IsAes(), c.strengthCode == kStrengthAes128);

    SmartEncryptionParams written;
    written.length = c.strengthCode == kStrengthRc4_40 ? 40 : c.strengthCode == kStrengthRc4_128 ? 128 : 16;
    written.r = c.strengthCode + 2;
    written.v = c.strengthCode == kStrengthAes128 ? 4 : c.strengthCode + 1;
    written.o = writer.OValue();
    written.u = writer.UValue();
    written.p = static_cast<std::int32_t>(writer.P());
    written.aes = writer.IsAes() ? 1 : 0;
    const std::string_view effectiveOwner = c.owner.empty() ? c.user : c.owner;
    TSmartPDFCrypt reader(written, fileId, kSourceEncrypted);
    EXPECT_TRUE(reader.CheckUserPassword(c.user));
    EXPECT_EQ(reader.FileKey(), writer.FileKey());
    EXPECT_TRUE(reader.CheckOwnerPassword(effectiveOwner));
    EXPECT_EQ(reader.FileKey(), writer.FileKey());
    EXPECT_FALSE(reader.CheckUserPassword("not it"));
    ASSERT_TRUE(reader.Authenticate(c.user));
    EXPECT_EQ(reader.ObjectKey(7, 1), writer.ObjectKey(7, 1));
  }
}

SmartEncryptionParams Aes256ParamsOf(const TSmartPDFCrypt& writer) {
  SmartEncryptionParams written;
  written.length = 32;
  written.r = 5;
  written.v = 5;
  written.o = writer.OValue();
  written.u = writer.UValue();
  written.oe = writer.OEValue();
  written.ue = writer.UEValue();
  written.perms = writer.PermsValue();
  written.p = static_cast<std::int32_t>(writer.P());
  written.aes = 1;
  return written;
}

TEST(SmartPDFCryptTest, Aes256ValuesUseTheRandomSourceInOrder) {
  TScopedRandomSourceForTesting counting(CountingRandomSourceForTesting(0));
  TSmartPDFCrypt writer(SmartEncryptionParams{}, "", kSourceNotEncrypted);
  writer.SetupEncryption("owner", "user", 0xF, 0xE, kStrengthAes256);
  // File key, then user salts, owner salts and the Perms filler, as drawn.
  EXPECT_EQ(HexLower(writer.FileKey()), "000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f");
  ASSERT_EQ(writer.UValue().size(), 48u);
  ASSERT_EQ(writer.OValue().size(), 48u);
  EXPECT_EQ(HexLower(writer.UValue().substr(32)), "202122232425262728292a2b2c2d2e2f");
  EXPECT_EQ(HexLower(writer.OValue().substr(32)), "303132333435363738393a3b3c3d3e3f");
  EXPECT_EQ(writer.UEValue().size(), 32u);
  EXPECT_EQ(writer.OEValue().size(), 32u);
  ASSERT_EQ(writer.PermsValue().size(), 16u);
  // P keeps all 32 bits under AES-256: no short-P rule.
  EXPECT_EQ(writer.P(), 0xFFFFFFF8u);
  const ByteString block = AesCbcDecryptRaw(writer.FileKey(), ByteString(16, '\0'), writer.PermsValue());
  EXPECT_EQ(HexLower(block), "f8ffffffffffffff5461646240414243");
  EXPECT_EQ(writer.ObjectKey(3, 0), writer.FileKey());
  EXPECT_TRUE(writer.IsAes());

  // U starts with SHA-256 of "user" and the validation salt, computed apart with
  // printf 'user\x20\x21\x22\x23\x24\x25\x26\x27' | sha256sum
  EXPECT_EQ(HexLower(writer.UValue().substr(0, 32)),
            "7904e9f90d45d64d9d7496d05319a1df971a10191d4eb8e2b9f1a76fa3a341dc");
}

TEST(SmartPDFCryptTest, Aes256PasswordCases) {
  struct Case {
    std::string_view name;
    std::string_view owner;
    std::string_view user;
    Method method;
    std::string_view password;
    bool accepted;
  };
  const Case cases[] = {
      {"user password", "owner", "user", Method::kUser, "user", true},
      {"owner password", "owner", "user", Method::kOwner, "owner", true},
      {"owner password is not a user password", "owner", "user", Method::kUser, "owner", false},
      {"user password is not an owner password", "owner", "user", Method::kOwner, "user", false},
      {"authenticate as owner", "owner", "user", Method::kAuthenticate, "owner", true},
      {"wrong password", "owner", "user", Method::kAuthenticate, "wrong", false},
      // An empty owner password stands for the user password: the empty
      // password must not open a file that has a user password.
      {"empty owner: empty password refused as owner", "", "user", Method::kOwner, "", false},
      {"empty owner: empty password refused overall", "", "user", Method::kAuthenticate, "", false},
      {"empty owner: user password opens as owner", "", "user", Method::kOwner, "user", true},
      {"no passwords: empty user password", "", "", Method::kUser, "", true},
      {"no passwords: empty owner password", "", "", Method::kOwner, "", true},
      {"only an owner password: empty user password", "owner", "", Method::kUser, "", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TSmartPDFCrypt writer(SmartEncryptionParams{}, "", kSourceNotEncrypted);
    writer.SetupEncryption(c.owner, c.user, 0xF, 0xF, kStrengthAes256);
    TSmartPDFCrypt reader(Aes256ParamsOf(writer), "", kSourceEncrypted);
    bool accepted = false;
    switch (c.method) {
      case Method::kUser:
        accepted = reader.CheckUserPassword(c.password);
        break;
      case Method::kOwner:
        accepted = reader.CheckOwnerPassword(c.password);
        break;
      case Method::kAuthenticate:
        accepted = reader.Authenticate(c.password);
        break;
    }
    EXPECT_EQ(accepted, c.accepted);
    EXPECT_EQ(reader.FileKey(), accepted ? writer.FileKey() : "");
    if (accepted) {
      EXPECT_EQ(reader.Params().p, -4);
    }
  }

  const std::string longPassword(200, 'p');
  TSmartPDFCrypt writer(SmartEncryptionParams{}, "", kSourceNotEncrypted);
  writer.SetupEncryption("", longPassword, 0xF, 0xF, kStrengthAes256);
  TSmartPDFCrypt reader(Aes256ParamsOf(writer), "", kSourceEncrypted);
  EXPECT_TRUE(reader.CheckUserPassword(longPassword.substr(0, 127) + "anything after"));
  EXPECT_FALSE(reader.CheckUserPassword(longPassword.substr(0, 126)));
}

TEST(SmartPDFCryptTest, PermsRestoresTheReadP) {
  TSmartPDFCrypt writer(SmartEncryptionParams{}, "", kSourceNotEncrypted);
  writer.SetupEncryption("owner", "user", 0x0, 0x0, kStrengthAes256);
  SmartEncryptionParams written = Aes256ParamsOf(writer);
  written.p = -4;  // tampered: Perms still holds the real value
  TSmartPDFCrypt reader(written, "", kSourceEncrypted);
  ASSERT_TRUE(reader.CheckUserPassword("user"));
  EXPECT_EQ(static_cast<std::uint32_t>(reader.Params().p), writer.P());
  EXPECT_EQ(writer.P(), 0xFFFFF0C0u);
}

TEST(SmartPDFCryptTest, Revision6HashOpensQpdfFiles) {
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

TEST(SmartPDFCryptTest, BuildPermissionValueTable) {
  struct Case {
    std::string_view name;
    std::uint8_t upper;
    std::uint8_t lower;
    std::uint8_t code;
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
    const std::uint32_t p = TSmartPDFCrypt::BuildPermissionValue(c.upper, c.lower, c.code);
    EXPECT_EQ(p, c.expected);
    // Decoding gives the nibbles back (under code 0 the upper bits all read as allowed).
    TSmartPDFCrypt crypt(SmartEncryptionParams{}, "", kSourceNotEncrypted);
    crypt.DecodePermissionValue(p);
    EXPECT_EQ(crypt.LowerNibble(), c.lower);
    EXPECT_EQ(crypt.UpperNibble(), c.code == 0 ? 0xF : c.upper);
    EXPECT_FALSE(crypt.ShortP());
  }
  TSmartPDFCrypt crypt(SmartEncryptionParams{}, "", kSourceNotEncrypted);
  EXPECT_TRUE(crypt.ShortP());
  crypt.DecodePermissionValue(65532);
  EXPECT_TRUE(crypt.ShortP());
  EXPECT_EQ(crypt.LowerNibble(), 0xF);
}

TEST(SmartPDFCryptTest, UnencryptedSourceAcceptsOnlyTheEmptyPassword) {
  TSmartPDFCrypt crypt(SmartEncryptionParams{}, "", kSourceNotEncrypted);
  EXPECT_TRUE(crypt.CheckUserPassword(""));
  EXPECT_TRUE(crypt.CheckOwnerPassword(""));
  EXPECT_FALSE(crypt.CheckUserPassword("x"));
  EXPECT_FALSE(crypt.Authenticate("x"));
  EXPECT_TRUE(crypt.Authenticate(""));
  // No key yet: nothing to encrypt with.
  EXPECT_EQ(crypt.ObjectKey(1, 0), "");
}

// Our values, written into a small PDF whose content stream and Info title
// are encrypted with our object keys, must open in qpdf with each password.
TEST(SmartPDFCryptTest, QpdfOpensOurEncryption) {
  if (!test::HaveProgram("qpdf")) GTEST_SKIP() << "qpdf is not installed";
  const std::string dir = test::MakeTempDir("smartcrypt");
  const ByteString fileId = Unhex("a1b2c3d4e5f60718293a4b5c6d7e8f90");
  const std::string title = "Lockquill title";
  struct Case {
    std::string_view name;
    std::uint8_t code;
    std::string owner;
    std::string user;
  };
  const Case cases[] = {
      {"rc4-40", kStrengthRc4_40, "owner", "user"},  {"rc4-128", kStrengthRc4_128, "owner", "user"},
      {"aes-128", kStrengthAes128, "owner", "user"}, {"aes-128-no-user", kStrengthAes128, "owner", ""},
      {"aes-256", kStrengthAes256, "owner", "user"}, {"aes-256-empty-owner", kStrengthAes256, "", "user"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TSmartPDFCrypt crypt(SmartEncryptionParams{}, fileId, kSourceNotEncrypted);
    ASSERT_TRUE(crypt.Authenticate(""));
    crypt.SetupEncryption(c.owner, c.user, 0xF, 0xF, c.code);
    auto seal = [&](int number, ByteView data) {
      const ByteString key = crypt.ObjectKey(number, 0);
      return crypt.IsAes() ? AesEncryptString(key, data) : Rc4Crypt(key, data);
    };
    std::string encrypt = "<< /Filter /Standard ";
    switch (c.code) {
      case kStrengthRc4_40:
        encrypt += "/V 1 /R 2 ";
        break;
      case kStrengthRc4_128:
        encrypt += "/V 2 /R 3 /Length 128 ";
        break;
      case kStrengthAes128:
        encrypt +=
            "/V 4 /R 4 /Length 128 /StrF /StdCF /StmF /StdCF "
            "/CF << /StdCF << /AuthEvent /DocOpen /Length 16 /CFM /AESV2 >> >> ";
        break;
      default:
        encrypt +=
            "/V 5 /R 5 /Length 256 /StrF /StdCF /StmF /StdCF "
            "/CF << /StdCF << /AuthEvent /DocOpen /Length 32 /CFM /AESV3 >> >> ";
        break;
    }
    encrypt += "/O <" + HexLower(crypt.OValue()) + "> /U <" + HexLower(crypt.UValue()) + "> ";
    if (c.code == kStrengthAes256) {
      encrypt += "/OE <" + HexLower(crypt.OEValue()) + "> /UE <" + HexLower(crypt.UEValue()) + "> /Perms <" +
                 HexLower(crypt.PermsValue()) + "> ";
    }
    encrypt += "/P " + std::to_string(static_cast<std::int32_t>(crypt.P())) + " >>";

    test::TTestPdfBuilder builder(c.code == kStrengthAes256 ? "1.7" : "1.6");
    builder.AddObject(1, "<< /Type /Catalog /Pages 2 0 R >>");
    builder.AddObject(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
    builder.AddObject(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Contents 4 0 R >>");
    builder.AddStream(4, "", seal(4, kContent));
    builder.AddObject(5, "<< /Title <" + HexLower(seal(5, title)) + "> >>");
    builder.AddObject(6, encrypt);
    builder.SetTrailerExtra("/Info 5 0 R /Encrypt 6 0 R /ID [<" + HexLower(fileId) + "> <" +
                            HexLower(fileId) + ">]");
    const std::string path = dir + "/" + std::string(c.name) + ".pdf";
    test::WriteFile(path, builder.Build());

    const std::string owner = c.owner.empty() ? c.user : c.owner;
    struct Open {
      std::string password;
      std::string role;
    };
    const std::vector<Open> opens = {{c.user, "user"}, {owner, owner == c.user ? "user" : "owner"}};
    for (const Open& open : opens) {
      SCOPED_TRACE("password \"" + open.password + "\"");
      const auto stream =
          test::RunCommand("qpdf --password=" + test::ShellQuote(open.password) +
                           " --show-object=4 --filtered-stream-data " + test::ShellQuote(path));
      EXPECT_EQ(stream.exitCode, 0) << stream.output;
      EXPECT_EQ(stream.output, kContent);
      const auto info = test::RunCommand("qpdf --password=" + test::ShellQuote(open.password) +
                                         " --show-object=5 " + test::ShellQuote(path));
      EXPECT_NE(info.output.find(title), std::string::npos) << info.output;
      const auto shown = test::RunCommand("qpdf --password=" + test::ShellQuote(open.password) +
                                          " --show-encryption " + test::ShellQuote(path));
      EXPECT_NE(shown.output.find("Supplied password is " + open.role + " password"), std::string::npos)
          << shown.output;
    }
    const auto wrong = test::RunCommand("qpdf --password=wrong --check " + test::ShellQuote(path));
    EXPECT_NE(wrong.exitCode, 0) << wrong.output;
    if (!c.user.empty()) {
      // With a user password, the empty password opens nothing.
      const auto empty = test::RunCommand("qpdf --password= --check " + test::ShellQuote(path));
      EXPECT_NE(empty.exitCode, 0) << empty.output;
    }
  }
}

}  // namespace
}  // namespace lq
