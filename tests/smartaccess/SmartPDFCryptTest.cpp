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
#include "tests/security/QpdfEncryptFixtures.h"
#include "tests/support/TestPdf.h"

namespace lq {
namespace {

using test::Fixture;
using test::kContent;
using test::kFileId;
using test::QpdfFixture;
using test::Unhex;

// Builds the handler's input from a qpdf fixture: the O, U, OE, UE and Perms hex strings become
// raw bytes, and the fixture's boolean AES flag becomes the 0/1 that the params' aes field holds.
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
  // RC4 is its own inverse, so one Rc4Crypt call serves for decryption; the AES branch uses the
  // string form, which takes the IV from the data's front.
  return aes ? AesDecryptString(key, data) : Rc4Crypt(key, data);
}

// Chooses which entry point a case calls: only the user check, only the owner check, or
// Authenticate, which accepts either and records the accepted password.
enum class Method { kUser, kOwner, kAuthenticate };

// Each case opens a qpdf fixture as an encrypted source and checks one password through one entry
// point; an accepted password must yield qpdf's file key and a key that decrypts the fixture's
// object 4 to kContent.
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
      // Revision 6 (ISO 32000-2) is checked with its own hash in both roles.
      {"r6", Method::kUser, "user", true},
      {"r6", Method::kOwner, "owner", true},
      {"r6", Method::kUser, "owner", false},
      {"r6 owner", Method::kAuthenticate, "owner", true},
  };
  for (const Case& c : cases) {
    const QpdfFixture& f = Fixture(c.fixture);
    SCOPED_TRACE(std::string(c.fixture) + " / method " + std::to_string(static_cast<int>(c.method)) +
                 " / \"" + std::string(c.password) + "\"");
    // kSourceEncrypted makes the handler check passwords against the fixture's O and U rather than
    // treat the source as plain.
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
        // AcceptedPassword holds the password that opened the file, and stays empty when
        // Authenticate refuses.
        EXPECT_EQ(crypt.AcceptedPassword(), accepted ? c.password : "");
        break;
    }
    ASSERT_EQ(accepted, c.accepted);
    if (!accepted) {
      // A refused password must leave no key behind, so a failed check cannot be followed by
      // decryption with a stale or partial key.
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
  // The handler is created over a source without encryption, carrying only the fixture's P, and
  // SetupEncryption must then produce qpdf's O, U and file key from the same passwords and the
  // shared file identifier.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fixture);
    const QpdfFixture& f = Fixture(c.fixture);
    SmartEncryptionParams source;
    source.p = f.p;
    TSmartPDFCrypt crypt(source, Unhex(kFileId), kSourceNotEncrypted);
    // An unencrypted source accepts the empty password, as
    // UnencryptedSourceAcceptsOnlyTheEmptyPassword shows.
    ASSERT_TRUE(crypt.Authenticate(""));
    crypt.SetupEncryption(f.owner, f.user, c.upperNibble, c.lowerNibble, c.strengthCode);
    // P comes back as the fixture's signed value, so the nibbles passed in must match the
    // permission bits the fixture's P already holds.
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
  // Each case writes a dictionary from an empty source, then reopens the values with a second
  // handler as an encrypted source and checks both passwords, a wrong one, and that both sides
  // derive the same keys.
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
  // With the short-P flag, P starts from 65532 (0xFFFC). A lower nibble of 0xE clears its lowest
  // bit, which removes 4 (printing); an upper nibble of 0x7 clears its top bit, which removes
  // 2048. Under 40-bit RC4 the upper nibble has no effect.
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
      // At revisions 3 and 4 the writer fills the undefined second half of U with zero bytes.
      EXPECT_EQ(writer.UValue().substr(16), ByteString(16, '\0'));
    }
    // Per-object keys are 10 bytes for the 5-byte RC4 key (file key plus 5) and 16 bytes
    // otherwise.
    EXPECT_EQ(writer.ObjectKey(12, 0).size(), c.objectKeyLength);
    EXPECT_EQ(writer.IsAes(), c.strengthCode == kStrengthAes128);

    SmartEncryptionParams written;
    // Length is in bits for RC4 and 16 for AES-128, as a crypt filter gives it in bytes. r = code
    // + 2 and this V reproduce the revision and version pairs of the dictionaries written in
    // QpdfOpensOurEncryption.
    written.length = c.strengthCode == kStrengthRc4_40 ? 40 : c.strengthCode == kStrengthRc4_128 ? 128 : 16;
    written.r = c.strengthCode + 2;
    written.v = c.strengthCode == kStrengthAes128 ? 4 : c.strengthCode + 1;
    written.o = writer.OValue();
    written.u = writer.UValue();
    written.p = static_cast<std::int32_t>(writer.P());
    written.aes = writer.IsAes() ? 1 : 0;
    // When no owner password was given, the user password stands in for it, so that is what must
    // pass the owner check.
    const std::string_view effectiveOwner = c.owner.empty() ? c.user : c.owner;
    TSmartPDFCrypt reader(written, fileId, kSourceEncrypted);
    EXPECT_TRUE(reader.CheckUserPassword(c.user));
    EXPECT_EQ(reader.FileKey(), writer.FileKey());
    EXPECT_TRUE(reader.CheckOwnerPassword(effectiveOwner));
    EXPECT_EQ(reader.FileKey(), writer.FileKey());
    EXPECT_FALSE(reader.CheckUserPassword("not it"));
    ASSERT_TRUE(reader.Authenticate(c.user));
    // The object key for a non-zero generation must also match between writer and reader.
    EXPECT_EQ(reader.ObjectKey(7, 1), writer.ObjectKey(7, 1));
  }
}

// Collects an AES-256 writer's values into the params a reader is created with: revision and
// version 5, a 32-byte key, and P converted to its signed form.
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
  // The counting source replaces the random source for this test's scope, starting at 0, so each
  // random byte the handler draws is predictable and the order of the draws can be read from the
  // output.
  TScopedRandomSourceForTesting counting(CountingRandomSourceForTesting(0));
  TSmartPDFCrypt writer(SmartEncryptionParams{}, "", kSourceNotEncrypted);
  // No Authenticate call precedes SetupEncryption here; the AES-256 path draws a fresh file key of
  // its own.
  writer.SetupEncryption("owner", "user", 0xF, 0xE, kStrengthAes256);
  // File key, then user salts, owner salts and the Perms filler, as drawn.
  EXPECT_EQ(HexLower(writer.FileKey()), "000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f");
  ASSERT_EQ(writer.UValue().size(), 48u);
  ASSERT_EQ(writer.OValue().size(), 48u);
  // Bytes 32 to 47 of U and of O hold the salts drawn for each password; the first 32 bytes are
  // the hash.
  EXPECT_EQ(HexLower(writer.UValue().substr(32)), "202122232425262728292a2b2c2d2e2f");
  EXPECT_EQ(HexLower(writer.OValue().substr(32)), "303132333435363738393a3b3c3d3e3f");
  EXPECT_EQ(writer.UEValue().size(), 32u);
  EXPECT_EQ(writer.OEValue().size(), 32u);
  ASSERT_EQ(writer.PermsValue().size(), 16u);
  // P keeps all 32 bits under AES-256: no short-P rule.
  EXPECT_EQ(writer.P(), 0xFFFFFFF8u);
  // Perms is one 16-byte block, so raw CBC with a zero IV and no padding decrypts it the same way
  // as single-block ECB.
  const ByteString block = AesCbcDecryptRaw(writer.FileKey(), ByteString(16, '\0'), writer.PermsValue());
  EXPECT_EQ(HexLower(block), "f8ffffffffffffff5461646240414243");
  // At AES-256 there is no per-object derivation: every object uses the file key.
  EXPECT_EQ(writer.ObjectKey(3, 0), writer.FileKey());
  EXPECT_TRUE(writer.IsAes());

  // U starts with SHA-256 of "user" and the validation salt, computed apart with
  // printf 'user\x20\x21\x22\x23\x24\x25\x26\x27' | sha256sum
  EXPECT_EQ(HexLower(writer.UValue().substr(0, 32)),
            "7904e9f90d45d64d9d7496d05319a1df971a10191d4eb8e2b9f1a76fa3a341dc");
}

// Each case writes an AES-256 dictionary from a given owner and user password, opens it with a
// reader, and checks one password. An accepted password must give the writer's file key, and a
// refused one no key.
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
      // After acceptance P comes from the decrypted Perms block; with both nibbles 0xF that is
      // 0xFFFFFFFC, read as -4.
      EXPECT_EQ(reader.Params().p, -4);
    }
  }

  // Passwords of revision 5 and later count only their first 127 bytes, so a 200-byte password
  // opens with any text after byte 127, but not when cut to 126.
  const std::string longPassword(200, 'p');
  TSmartPDFCrypt writer(SmartEncryptionParams{}, "", kSourceNotEncrypted);
  writer.SetupEncryption("", longPassword, 0xF, 0xF, kStrengthAes256);
  TSmartPDFCrypt reader(Aes256ParamsOf(writer), "", kSourceEncrypted);
  EXPECT_TRUE(reader.CheckUserPassword(longPassword.substr(0, 127) + "anything after"));
  EXPECT_FALSE(reader.CheckUserPassword(longPassword.substr(0, 126)));
}

// The P in the dictionary is overwritten after writing, and the reader must take P from Perms
// instead once the user password is accepted.
TEST(SmartPDFCryptTest, PermsRestoresTheReadP) {
  TSmartPDFCrypt writer(SmartEncryptionParams{}, "", kSourceNotEncrypted);
  writer.SetupEncryption("owner", "user", 0x0, 0x0, kStrengthAes256);
  SmartEncryptionParams written = Aes256ParamsOf(writer);
  written.p = -4;  // tampered: Perms still holds the real value
  TSmartPDFCrypt reader(written, "", kSourceEncrypted);
  ASSERT_TRUE(reader.CheckUserPassword("user"));
  EXPECT_EQ(static_cast<std::uint32_t>(reader.Params().p), writer.P());
  // Both nibbles 0 clear bits 4 to 32 and 256 to 2048 from 0xFFFFFFFC: 0xFFFFFFFC − 0x3C − 0xF00 =
  // 0xFFFFF0C0.
  EXPECT_EQ(writer.P(), 0xFFFFF0C0u);
}

// The handler keeps the nibbles of the P it was created with, and whether
// that P is short (no bits above 16), under which new RC4 keys use 16 bits.
TEST(SmartPDFCryptTest, DecodesPermissionValueAndShortP) {
  struct Case {
    std::string_view name;
    std::uint32_t p;
    std::uint8_t lower;
    std::uint8_t upper;
    bool shortP;
  };
  const Case cases[] = {
      {"no source P", 0, 0x0, 0x0, true},
      {"everything, 16 bits", 65532, 0xF, 0xF, true},
      {"everything, 32 bits", 0xFFFFFFFC, 0xF, 0xF, false},
      {"no printing, no forms", 0xFFFFFFFC & ~(4u | 256u), 0xE, 0xE, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SmartEncryptionParams params;
    params.p = static_cast<std::int32_t>(c.p);
    TSmartPDFCrypt crypt(params, "", kSourceNotEncrypted);
    EXPECT_EQ(crypt.P(), c.p);
    EXPECT_EQ(crypt.LowerNibble(), c.lower);
    EXPECT_EQ(crypt.UpperNibble(), c.upper);
    EXPECT_EQ(crypt.ShortP(), c.shortP);
  }
}

// Without source encryption only the empty password passes, and it passes both checks.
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
  // The test needs the qpdf program on the PATH and is skipped without it.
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
    // Encrypts one object's data with that object's key, under AES or RC4 as the handler was set
    // up, just as the object walk would.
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

    // The AES-256 dictionary is written in a version 1.7 header; the others use 1.6.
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

    // An empty owner password is replaced by the user password, matching what the handler stores.
    const std::string owner = c.owner.empty() ? c.user : c.owner;
    struct Open {
      std::string password;
      std::string role;
    };
    // Each file is opened once with the user password and once with the owner password; when the
    // two are the same, qpdf must still report the user role.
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
    // qpdf must refuse a wrong password with a non-zero exit code.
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
