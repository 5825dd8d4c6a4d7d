// The Encrypt dictionary: reading it (states, parameters, the file
// identifier), checking passwords in both roles against dictionaries of an
// independent tool, and building new ones that read back and open.
#include "pdflib/security/EncryptDictionary.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "pdflib/crypto/Aes.h"
#include "pdflib/crypto/Rc4.h"
#include "pdflib/security/Permissions.h"
#include "pdflib/security/StandardSecurity.h"
#include "tests/security/QpdfEncryptFixtures.h"

namespace lq {
namespace {

using test::Fixture;
using test::kContent;
using test::kFileId;
using test::QpdfFixture;
using test::Unhex;

// A pool that resolves "n 0 R" to the objects given as text.
struct TObjects {
  // Every text given to the fixture is parsed in this pool, so the dictionaries a test reads and
  // the objects that references resolve to come from it.
  TPDFStructure pool;
  // Maps an object number to its parsed object; the resolve callback looks references up here by
  // number alone.
  std::map<std::int32_t, TPDFObject*> numbered;

  // With the default empty map, any "n 0 R" in a parsed dictionary resolves to nullptr, which lets
  // a test see how the reader treats a reference that leads nowhere.
  explicit TObjects(const std::map<std::int32_t, std::string>& objects = {}) {
    for (const auto& [number, text] : objects)
      numbered[number] = pool.ParseText(text);
    // The callback ignores the generation number and returns nullptr for numbers not in the map.
    // So "8 0 R" finds object 8 whatever its generation, and "9 0 R" without an object 9 finds
    // nothing. The lambda captures this, so it reads numbered from the TObjects that built it.
    pool.SetResolveReference([this](TPDFIndRef&, std::int32_t number, std::int32_t) -> TPDFObject* {
      const auto found = numbered.find(number);
      return found != numbered.end() ? found->second : nullptr;
    });
  }
  // Parses one object from text and casts it to a dictionary; callers pass dictionary text such as
  // an Encrypt dictionary, a trailer or a catalog.
  TPDFDictionary* Dictionary(const std::string& text) {
    return PDFCast<TPDFDictionary>(pool.ParseText(text));
  }
};

// Each row reads one Encrypt dictionary and checks the state, the V value as read, every parsed
// parameter and the strength code derived from them. Refused dictionaries are expected to leave
// all parameters zero and the cipher name empty.
TEST(EncryptDictionaryTest, ReadsStatesAndParameters) {
  const std::string ou = "/O (" + std::string(32, 'O') + ") /U (" + std::string(32, 'U') + ")";
  // StrF and StmF both name the same crypt filter, StdCF, so strings and streams share one cipher
  // in these rows.
  const std::string stdcf = "/StrF /StdCF /StmF /StdCF ";
  struct Case {
    std::string name;
    std::string dictionary;  // empty: no dictionary at all
    std::uint8_t state;
    std::int32_t versionRead, v, r, length, p;
    std::uint8_t aes;
    std::string cfm;
    std::uint8_t strength;
  };
  // The length column is in bits for RC4 rows (40, 56, 128) and in bytes for AES rows (16, 32). It
  // stays 40 for V 1 even when the dictionary says /Length 128.
  const std::vector<Case> cases = {
      {"none", "", kEncryptNone, 0, 0, 0, 0, 0, 0, "", kStrengthRc4_128},
      {"RC4 40-bit", "<< /Filter /Standard /V 1 /R 2 /P -44 " + ou + " >>", kEncryptStandard, 1, 1, 2, 40,
       -44, 0, "", kStrengthRc4_40},
      {"RC4 40-bit ignores a V 1 R 2 Length",
       "<< /Filter /Standard /V 1 /R 2 /Length 128 /P -4 " + ou + " >>", kEncryptStandard, 1, 1, 2, 40, -4, 0,
       "", kStrengthRc4_40},
      {"RC4 128-bit, P unsigned", "<< /Filter /Standard /V 2 /R 3 /Length 128 /P 4294967292 " + ou + " >>",
       kEncryptStandard, 2, 2, 3, 128, -4, 0, "", kStrengthRc4_128},
      {"RC4 56-bit", "<< /Filter /Standard /V 2 /R 3 /Length 56 /P -4 " + ou + " >>", kEncryptStandard, 2, 2,
       3, 56, -4, 0, "", kStrengthRc4Other},
      {"V2 crypt filter without Length",
       "<< /Filter /Standard /V 4 /R 4 /P -4 " + stdcf + "/CF << /StdCF << /CFM /V2 >> >> " + ou + " >>",
       kEncryptStandard, 4, 4, 4, 40, -4, 0, "V2", kStrengthRc4_40},
      // The crypt filter's Length counts bytes: 5 is a 40-bit key, not a 5-bit one.
      {"V2 crypt filter Length in bytes",
       "<< /Filter /Standard /V 4 /R 4 /P -4 " + stdcf + "/CF << /StdCF << /CFM /V2 /Length 5 >> >> " + ou +
           " >>",
       kEncryptStandard, 4, 4, 4, 40, -4, 0, "V2", kStrengthRc4_40},
      {"V2 crypt filter Length in bits",
       "<< /Filter /Standard /V 4 /R 4 /P -4 " + stdcf + "/CF << /StdCF << /CFM /V2 /Length 128 >> >> " + ou +
           " >>",
       kEncryptStandard, 4, 4, 4, 128, -4, 0, "V2", kStrengthRc4_128},
      {"AESV2, crypt filter by reference",
       "<< /Filter /Standard /V 4 /R 4 /P -4 " + stdcf + "/CF << /StdCF 9 0 R >> " + ou + " >>",
       kEncryptStandard, 4, 4, 4, 16, -4, 1, "AESV2", kStrengthAes128},
      // AESV2 is AES-128 whatever Length says; read as 32 it passed for AES-256.
      {"AESV2 with Length 32",
       "<< /Filter /Standard /V 4 /R 4 /P -4 " + stdcf + "/CF << /StdCF << /CFM /AESV2 /Length 32 >> >> " +
           ou + " >>",
       kEncryptStandard, 4, 4, 4, 16, -4, 1, "AESV2", kStrengthAes128},
      {"AESV3 with Length 256",
       "<< /Filter /Standard /V 5 /R 5 /P -4 " + stdcf + "/CF << /StdCF << /CFM /AESV3 /Length 256 >> >> " +
           ou + " /OE (oe) /UE (ue) /Perms (perms) >>",
       kEncryptStandard, 5, 5, 5, 32, -4, 1, "AESV3", kStrengthAes256},
      {"AESV3 revision 6",
       "<< /Filter /Standard /V 5 /R 6 /P -4 " + stdcf + "/CF << /StdCF << /CFM /AESV3 >> >> " + ou + " >>",
       kEncryptStandard, 5, 5, 6, 32, -4, 1, "AESV3", kStrengthAes256},
      {"AESV3 under V 4", "<< /Filter /Standard /V 4 /R 4 " + stdcf + "/CF << /StdCF << /CFM /AESV3 >> >> >>",
       kEncryptUnsupported, 4, 0, 0, 0, 0, 0, "", kStrengthRc4_128},
      {"revision 7", "<< /Filter /Standard /V 5 /R 7 " + stdcf + "/CF << /StdCF << /CFM /AESV3 >> >> >>",
       kEncryptUnsupported, 5, 0, 0, 0, 0, 0, "", kStrengthRc4_128},
      {"another handler", "<< /Filter /Other /V 2 /R 3 >>", kEncryptUnsupported, 2, 0, 0, 0, 0, 0, "",
       kStrengthRc4_128},
      {"V missing", "<< /Filter /Standard >>", kEncryptUnsupported, 0, 0, 0, 0, 0, 0, "", kStrengthRc4_128},
  };
  // Rows share no objects: each iteration parses into a fresh TObjects.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Object 9 is an AESV2 crypt filter, so the row whose CF names its filter as "9 0 R" resolves
    // the reference and reads AESV2 with 16-byte keys.
    TObjects objects({{9, "<< /CFM /AESV2 >>"}});
    // The "none" row passes nullptr, and the reader must report kEncryptNone with zeroed
    // parameters.
    const TEncryptReading reading =
        ReadEncryptDictionary(c.dictionary.empty() ? nullptr : objects.Dictionary(c.dictionary));
    EXPECT_EQ(reading.state, c.state);
    // versionRead keeps the V found even when the dictionary is refused. The "AESV3 under V 4" row
    // expects 4 here, while params.v stays 0.
    EXPECT_EQ(reading.versionRead, c.versionRead);
    const TEncryptParams& params = reading.params;
    EXPECT_EQ(params.v, c.v);
    EXPECT_EQ(params.r, c.r);
    // Shows how a crypt filter Length is taken. /Length 5 under CFM V2 counts bytes, giving 40
    // bits, while /Length 128 is already bits. AESV2 gives 16 whatever Length says, including 32.
    EXPECT_EQ(params.length, c.length);
    // P is stored as a signed 32-bit value. 4294967292 is 2^32 - 4, so it reads as -4, the same as
    // the rows that write -4 directly.
    EXPECT_EQ(params.p, c.p);
    EXPECT_EQ(params.aes, c.aes);
    EXPECT_EQ(params.cfm, c.cfm);
    // O is expected only when the state is standard; refused or absent dictionaries leave it
    // empty.
    EXPECT_EQ(params.o, c.state == kEncryptStandard ? std::string(32, 'O') : "");
    // The 56-bit RC4 key maps to kStrengthRc4Other. Rows with zeroed parameters (none,
    // unsupported) give kStrengthRc4_128.
    EXPECT_EQ(StrengthCodeOf(params), c.strength);
  }
}

// StrF and StmF may leave strings or streams as they are: Identity, or a
// crypt filter of method None. The other kind keeps its cipher.
TEST(EncryptDictionaryTest, ReadsCryptFiltersThatLeaveStringsOrStreamsPlain) {
  // Both crypt filter snippets state their Length in bytes: 16 for AES-128, 32 for AES-256.
  const std::string aesv2 = "/StdCF << /CFM /AESV2 /Length 16 >>";
  const std::string aesv3 = "/StdCF << /CFM /AESV3 /Length 32 >>";
  // Shared V 4 and V 5 prefixes, left open so each row appends StrF, StmF and CF before closing
  // the dictionary.
  const std::string v4 = "<< /Filter /Standard /V 4 /R 4 /P -4 /O (o) /U (u) ";
  const std::string v5 = "<< /Filter /Standard /V 5 /R 6 /P -4 /O (o) /U (u) /OE (oe) /UE (ue) /Perms (p) ";
  // strings, streams and metadata are the expected coverage; aes, length and cfm are the cipher
  // the reader settles on.
  struct Case {
    std::string name;
    std::string dictionary;
    bool strings, streams, metadata;
    std::uint8_t aes;
    std::int32_t length;
    std::string cfm;
  };
  // When only one kind uses a crypt filter, that filter supplies the cipher. With both Identity
  // under V 4, the length comes from the dictionary's /Length, or 128 when it is absent. Under V 5
  // with both Identity it stays AES with 32 bytes, even though cfm is None.
  const std::vector<Case> cases = {
      {"StmF Identity", v4 + "/StrF /StdCF /StmF /Identity /CF << " + aesv2 + " >> >>", true, false, true, 1,
       16, "AESV2"},
      {"StrF Identity", v4 + "/StrF /Identity /StmF /StdCF /CF << " + aesv2 + " >> >>", false, true, true, 1,
       16, "AESV2"},
      {"StrF Identity, RC4 filter",
       v4 + "/StrF /Identity /StmF /StdCF /CF << /StdCF << /CFM /V2 /Length 16 >> >> >>", false, true, true,
       0, 128, "V2"},
      {"both Identity", v4 + "/Length 128 /StrF /Identity /StmF /Identity >>", false, false, true, 0, 128,
       "None"},
      {"both Identity, 40-bit Length", v4 + "/Length 40 /StrF /Identity /StmF /Identity >>", false, false,
       true, 0, 40, "None"},
      {"both Identity, no Length", v4 + "/StrF /Identity /StmF /Identity >>", false, false, true, 0, 128,
       "None"},
      {"CFM None for streams",
       v4 + "/StrF /StdCF /StmF /Plain /CF << " + aesv2 + " /Plain << /CFM /None >> >> >>", true, false, true,
       1, 16, "AESV2"},
      {"CFM None for both", v4 + "/StrF /StdCF /StmF /StdCF /CF << /StdCF << /CFM /None >> >> >>", false,
       false, true, 0, 128, "None"},
      {"two names, one method",
       v4 + "/StrF /A /StmF /B /CF << /A << /CFM /AESV2 >> /B << /CFM /AESV2 >> >> >>", true, true, true, 1,
       16, "AESV2"},
      {"StmF Identity, metadata plain",
       v4 + "/StrF /StdCF /StmF /Identity /EncryptMetadata false /CF << " + aesv2 + " >> >>", true, false,
       false, 1, 16, "AESV2"},
      {"AES-256 StmF Identity", v5 + "/StrF /StdCF /StmF /Identity /CF << " + aesv3 + " >> >>", true, false,
       true, 1, 32, "AESV3"},
      {"AES-256 both Identity", v5 + "/StrF /Identity /StmF /Identity >>", false, false, true, 1, 32, "None"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TObjects objects;
    const TEncryptReading reading = ReadEncryptDictionary(objects.Dictionary(c.dictionary));
    // Coverage is only meaningful for an accepted dictionary, so a refused read stops the row
    // here.
    ASSERT_EQ(reading.state, kEncryptStandard);
    const TEncryptParams& params = reading.params;
    // CoverageOf derives from the parameters which kinds of data are encrypted. The metadata flag
    // follows /EncryptMetadata, and it stays true even when streams are left plain.
    const TCryptCoverage coverage = CoverageOf(params);
    EXPECT_EQ(coverage.strings, c.strings);
    EXPECT_EQ(coverage.streams, c.streams);
    EXPECT_EQ(coverage.metadata, c.metadata);
    EXPECT_EQ(params.aes, c.aes);
    EXPECT_EQ(params.length, c.length);
    EXPECT_EQ(params.cfm, c.cfm);
  }
  // Refused: a cipher that is not one, or two that differ.
  const std::pair<std::string, std::string> refused[] = {
      {"two methods", v4 + "/StrF /A /StmF /B /CF << /A << /CFM /V2 >> /B << /CFM /AESV2 >> >> >>"},
      {"two key lengths",
       v4 + "/StrF /A /StmF /B /CF << /A << /CFM /V2 /Length 5 >> /B << /CFM /V2 /Length 16 >> >> >>"},
      {"filter not in CF", v4 + "/StrF /Missing /StmF /Identity /CF << " + aesv2 + " >> >>"},
      {"StrF missing", v4 + "/StmF /Identity /CF << " + aesv2 + " >> >>"},
      {"AESV2 under V 5", v5 + "/StrF /StdCF /StmF /Identity /CF << " + aesv2 + " >> >>"},
      {"V 4, Length not whole bytes", v4 + "/Length 44 /StrF /Identity /StmF /Identity >>"},
  };
  // Each refused dictionary must be rejected as a whole: two different methods, two key lengths, a
  // filter name missing from CF, a missing StrF, AESV2 under V 5, or a V 4 Length that is not a
  // multiple of 8 bits.
  for (const auto& [name, dictionary] : refused) {
    SCOPED_TRACE(name);
    TObjects objects;
    // A refused dictionary is reported as unsupported, not as standard with a partial cipher.
    EXPECT_EQ(ReadEncryptDictionary(objects.Dictionary(dictionary)).state, kEncryptUnsupported);
  }
}

// The walk leaves out what the coverage does, in both directions, and
// still decrypts the strings of a stream whose data is left alone.
TEST(EncryptDictionaryTest, ObjectWalkFollowsTheCoverage) {
  // The 16-byte key serves both RC4 and AES-128. The walk applies it as given, with no per-object
  // key.
  const ByteString key = "0123456789abcdef";
  struct Case {
    std::string name;
    // Fields left out of a designated initializer keep their defaults. The "everything" row, with
    // {}, expects both strings and streams to be encrypted.
    TCryptCoverage coverage;
  };
  const Case cases[] = {
      {"everything", {}},
      {"strings plain", {.strings = false}},
      {"streams plain", {.streams = false}},
      {"both plain", {.strings = false, .streams = false}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Every coverage is run with RC4 and with AES, so neither cipher skips the coverage checks.
    for (const bool aes : {false, true}) {
      SCOPED_TRACE(aes ? "AES" : "RC4");
      // A fresh pool per run keeps the previous run's encrypted values from leaking into this one.
      TPDFStructure pool;
      // The holder reaches strings at three depths: directly in the array, inside a nested
      // dictionary, and, once the stream is added, inside a stream dictionary.
      auto* holder = PDFCast<TPDFArray>(pool.ParseText("[(text) << /S (inner) >>]"));
      ASSERT_NE(holder, nullptr);
      TPDFStream* stream = pool.NewStream("stream data");
      // The Note string lives in the stream's dictionary, so it follows the strings coverage even
      // in the "streams plain" row, where the stream data is left alone.
      stream->Dictionary()->SetValue("Note", pool.NewString("in dictionary"));
      holder->AddItem(stream);
      // These lambdas re-read the current values after each pass, rather than keeping copies from
      // before encryption.
      auto text = [&](int index) { return PDFCast<TPDFString>(holder->GetItem(index))->Value(); };
      auto inner = [&] {
        return PDFCast<TPDFString>(PDFCast<TPDFDictionary>(holder->GetItem(1))->GetValue("S", false))
            ->Value();
      };
      auto note = [&] { return PDFCast<TPDFString>(stream->Dictionary()->GetValue("Note", false))->Value(); };

      // Encrypts in place. A string changes exactly when strings are covered, and the stream data
      // exactly when streams are covered.
      EncryptPDFObject(holder, key, aes, c.coverage);
      EXPECT_EQ(text(0) == "text", !c.coverage.strings);
      EXPECT_EQ(inner() == "inner", !c.coverage.strings);
      EXPECT_EQ(note() == "in dictionary", !c.coverage.strings);
      EXPECT_EQ(stream->Data() == "stream data", !c.coverage.streams);
      if (c.coverage.streams) {
        // The stream data must be the plain text under this exact key. RC4 is symmetric, so
        // Rc4Crypt undoes it; AES goes through AesDecryptString.
        EXPECT_EQ(aes ? AesDecryptString(key, stream->Data()) : Rc4Crypt(key, stream->Data()), "stream data");
      }

      // Decrypting with the same coverage restores every value, so the walk skips the same objects
      // in both directions.
      DecryptPDFObject(holder, key, aes, c.coverage);
      EXPECT_EQ(text(0), "text");
      EXPECT_EQ(inner(), "inner");
      EXPECT_EQ(note(), "in dictionary");
      EXPECT_EQ(stream->Data(), "stream data");
    }
  }
}

TEST(EncryptDictionaryTest, FileIdentifierIsTheFirstStringOfId) {
  struct Case {
    std::string name;
    std::string trailer;
    std::string expected;
  };
  // A hex string <0102> yields the two bytes 01 02, and a reference to object 8 yields its first
  // string. Every other shape gives an empty identifier, not an error.
  const Case cases[] = {
      {"two strings", "<< /ID [<0102> <0304>] >>", "\x01\x02"},
      {"by reference", "<< /ID 8 0 R >>", "first"},
      {"no ID", "<< /Size 3 >>", ""},
      {"ID not an array", "<< /ID (x) >>", ""},
      {"empty array", "<< /ID [] >>", ""},
      {"first element not a string", "<< /ID [1 (x)] >>", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TObjects objects({{8, "[(first) (second)]"}});
    EXPECT_EQ(FileIdentifierOf(objects.Dictionary(c.trailer)), c.expected);
  }
  // A missing trailer also yields the empty identifier.
  EXPECT_EQ(FileIdentifierOf(nullptr), "");
}

// The dictionary an independent tool wrote for a fixture, as text.
std::string DictionaryText(const QpdfFixture& f) {
  // O and U are written as hex strings straight from the fixture, so their bytes reach the reader
  // unchanged.
  std::string text = "<< /Filter /Standard /V " + std::to_string(f.v) + " /R " + std::to_string(f.r) +
                     " /P " + std::to_string(f.p) + " /O <" + std::string(f.o) + "> /U <" + std::string(f.u) +
                     "> ";
  // V 2 carries a 128-bit Length; V 1 has none, and 40 bits is expected from the reader.
  if (f.v == 2) text += "/Length 128 ";
  // V 4 and V 5 use a single StdCF for strings and streams. The dictionary Length is in bits (128,
  // 256), while the crypt filter's Length is in bytes (16, 32).
  if (f.v >= 4) {
    text += "/Length " + std::to_string(f.v == 4 ? 128 : 256) +
            " /StrF /StdCF /StmF /StdCF /CF << /StdCF << " + "/AuthEvent /DocOpen /CFM /" +
            (f.v == 4 ? "AESV2 /Length 16" : "AESV3 /Length 32") + " >> >> ";
  }
  // Only V 5 gets the OE, UE and Perms entries that the AES-256 checks need.
  if (f.v == 5) {
    text += "/OE <" + std::string(f.oe) + "> /UE <" + std::string(f.ue) + "> /Perms <" +
            std::string(f.perms) + "> ";
  }
  return text + ">>";
}

TEST(EncryptDictionaryTest, ChecksPasswordsOfAnIndependentTool) {
  struct Case {
    std::string_view fixture;
    bool owner;
    std::string_view password;
    bool passes;
  };
  // Each fixture is tried with the right password in each role and with a swapped or wrong one. An
  // owner password must not pass as the user password, and the reverse holds too. The exception is
  // an empty user password, which passes the user check with "".
  const Case cases[] = {
      {"r2", false, "user", true},
      {"r2", true, "owner", true},
      {"r2", false, "owner", false},
      {"r2", true, "user", false},
      {"r2 both empty", false, "", true},
      {"r2 both empty", true, "", true},
      {"r3", false, "user", true},
      {"r3", true, "owner", true},
      {"r3", true, "user", false},
      {"r3 restricted", false, "user", true},
      {"r3 restricted", true, "owner", true},
      {"r4", false, "user", true},
      {"r4", true, "owner", true},
      {"r4", false, "wrong", false},
      {"r4 empty user", false, "", true},
      {"r4 empty user", true, "owner", true},
      {"r4 empty user", true, "", false},
      {"r5", false, "user", true},
      {"r5", true, "owner", true},
      {"r5", false, "owner", false},
      {"r5", true, "user", false},
      {"r6", false, "user", true},
      {"r6", true, "owner", true},
      {"r6", false, "owner", false},
      {"r6 owner", false, "user", true},
      {"r6 owner", true, "owner", true},
      {"r6 owner", true, "user", false},
  };
  for (const Case& c : cases) {
    // Looks the fixture up by name; its file key and encrypted object 4 were produced by the
    // independent tool.
    const QpdfFixture& f = Fixture(c.fixture);
    SCOPED_TRACE(std::string(c.fixture) + (c.owner ? " as owner" : " as user") + " with \"" +
                 std::string(c.password) + "\"");
    TObjects objects;
    const TEncryptReading reading = ReadEncryptDictionary(objects.Dictionary(DictionaryText(f)));
    ASSERT_EQ(reading.state, kEncryptStandard);
    // Both checks use the same file identifier, kFileId, that the fixtures were encrypted under.
    const TPasswordCheck check = c.owner ? CheckOwnerPassword(reading.params, Unhex(kFileId), c.password)
                                         : CheckUserPassword(reading.params, Unhex(kFileId), c.password);
    // ASSERT rather than EXPECT: a wrong verdict would make the key comparisons below meaningless.
    ASSERT_EQ(check.passed, c.passes);
    // A failed check must leave fileKey empty, so a caller cannot use a key from a wrong password
    // by mistake.
    if (!check.passed) {
      EXPECT_TRUE(check.fileKey.empty());
      continue;
    }
    // The key is compared as lowercase hex, the form the fixture stores it in.
    EXPECT_EQ(HexLower(check.fileKey.View()), f.fileKey);
    // The key decrypts the stream the tool encrypted as object 4.
    const ByteString objectKey = f.r >= 5 ? ByteString(check.fileKey.View())
                                          : security::ObjectKeyFor(check.fileKey.View(), 4, 0, f.aes);
    // Revisions 5 and up use the file key directly for each object. Earlier ones derive a key from
    // it for object 4, generation 0, and the derivation also depends on whether AES is used.
    const ByteString data = Unhex(f.stream4);
    EXPECT_EQ(f.aes ? AesDecryptString(objectKey, data) : Rc4Crypt(objectKey, data), kContent);
    // For AES-256 the check also returns the P recovered from Perms, which must equal the
    // dictionary's P as an unsigned value.
    if (f.r >= 5) {
      EXPECT_EQ(check.permsP, static_cast<std::uint32_t>(f.p));
    }
  }
}

// A wrong or damaged value in the dictionary is a failed check, never a key.
TEST(EncryptDictionaryTest, DamagedValuesFailTheChecks) {
  const QpdfFixture& r4 = Fixture("r4");
  const QpdfFixture& r5 = Fixture("r5");
  struct Case {
    std::string name;
    std::string dictionary;
    std::string_view password;
  };
  // Each row damages a dictionary that would otherwise open. "U cut short" removes 40 hex digits,
  // which is 20 bytes of U. "O of another file" overwrites the first O byte with ff. "UE missing"
  // renames the key so UE is absent.
  const Case cases[] = {
      {"U cut short", DictionaryText(r4).replace(DictionaryText(r4).find("/U <") + 4, 40, ""), "user"},
      {"O of another file", DictionaryText(r4).replace(DictionaryText(r4).find("/O <") + 4, 2, "ff"),
       "owner"},
      {"UE missing", DictionaryText(r5).replace(DictionaryText(r5).find("/UE"), 3, "/XX"), "user"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TObjects objects;
    const TEncryptReading reading = ReadEncryptDictionary(objects.Dictionary(c.dictionary));
    // The damage must still read as a standard dictionary, so the failure below comes from the
    // password checks, not from the reader.
    ASSERT_EQ(reading.state, kEncryptStandard);
    const TPasswordCheck user = CheckUserPassword(reading.params, Unhex(kFileId), c.password);
    const TPasswordCheck owner = CheckOwnerPassword(reading.params, Unhex(kFileId), c.password);
    // The password is tried in both roles, and neither may pass.
    EXPECT_FALSE(user.passed || owner.passed);
    EXPECT_TRUE(user.fileKey.empty());
    EXPECT_TRUE(owner.fileKey.empty());
  }
}

// One row per method and password set: build, write as text, read back with
// the one reader, and open with each password.
TEST(EncryptDictionaryTest, NewDictionariesReadBackAndOpen) {
  // upper and lower are the permission nibbles given to BuildPermissionValue. keys is the exact
  // order in which the built dictionary must list its entries.
  struct Case {
    std::string name;
    std::int32_t code;
    std::string owner;
    std::string user;
    std::uint8_t upper, lower;
    std::int32_t v, r, length;
    std::string cfm;
    std::vector<std::string> keys;
  };
  // RC4 40-bit dictionaries have no Length, while 128-bit ones do. AES adds the crypt filter
  // entries, and AES-256 adds OE, UE and Perms before P.
  const std::vector<std::string> rc4 = {"Filter", "V", "R", "O", "U", "P"};
  const std::vector<std::string> rc4Long = {"Filter", "V", "R", "Length", "O", "U", "P"};
  const std::vector<std::string> aes128 = {"Filter", "V", "R", "Length", "StrF", "StmF", "CF", "O", "U", "P"};
  const std::vector<std::string> aes256 = {"Filter", "V", "R",  "Length", "StrF",  "StmF", "CF",
                                           "O",      "U", "OE", "UE",     "Perms", "P"};
  const Case cases[] = {
      {"RC4 40-bit, both passwords", kStrengthRc4_40, "owner", "user", 0xF, 0xF, 1, 2, 40, "", rc4},
      {"RC4 40-bit, no passwords", kStrengthRc4_40, "", "", 0x0, 0xE, 1, 2, 40, "", rc4},
      {"RC4 128-bit, owner only", kStrengthRc4_128, "owner", "", 0x7, 0xF, 2, 3, 128, "", rc4Long},
      {"RC4 128-bit, empty owner", kStrengthRc4_128, "", "user", 0xF, 0xF, 2, 3, 128, "", rc4Long},
      {"AES-128, both passwords", kStrengthAes128, "owner", "user", 0xF, 0x0, 4, 4, 16, "AESV2", aes128},
      {"AES-128, no passwords", kStrengthAes128, "", "", 0xF, 0xF, 4, 4, 16, "AESV2", aes128},
      {"AES-256, both passwords", kStrengthAes256, "owner", "user", 0x0, 0x0, 5, 5, 32, "AESV3", aes256},
      {"AES-256, empty owner", kStrengthAes256, "", "user", 0xF, 0xF, 5, 5, 32, "AESV3", aes256},
      {"AES-256 revision 6, both passwords", kStrengthAes256R6, "owner", "user", 0x0, 0x3, 5, 6, 32, "AESV3",
       aes256},
      {"AES-256 revision 6, no passwords", kStrengthAes256R6, "", "", 0xF, 0xF, 5, 6, 32, "AESV3", aes256},
  };
  // A fixed 16-byte identifier keeps the computed values repeatable from run to run.
  const ByteString fileId = Unhex("0f1e2d3c4b5a69788796a5b4c3d2e1f0");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // P is built from the two permission nibbles and the strength code, and is then compared to
    // the value read back from text.
    const std::uint32_t p = BuildPermissionValue(c.upper, c.lower, c.code);
    // Returns both the dictionary values and the file key, and that key is what the password
    // checks must recover.
    const security::NewEncryptionValues computed =
        security::ComputeNewEncryptionValues(c.owner, c.user, p, c.code, fileId);
    TPDFStructure pool;
    TPDFDictionary* built = BuildEncryptDictionary(pool, c.code, computed.values, p);
    std::vector<std::string> keys;
    // Entry order is checked by walking the built dictionary by index.
    for (int i = 0; i < built->EntryCount(); ++i)
      keys.push_back(built->GetEntry(i).key->Value());
    EXPECT_EQ(keys, c.keys);

    TObjects objects;
    // Writing to text and parsing again makes the check go through the same reader used for files
    // on disk.
    const TEncryptReading reading = ReadEncryptDictionary(objects.Dictionary(built->ToText()));
    ASSERT_EQ(reading.state, kEncryptStandard);
    const TEncryptParams& params = reading.params;
    EXPECT_EQ(params.v, c.v);
    EXPECT_EQ(params.r, c.r);
    EXPECT_EQ(params.length, c.length);
    EXPECT_EQ(params.cfm, c.cfm);
    // The reader stores P as signed, so it is cast back before comparing with the unsigned value
    // that was built.
    EXPECT_EQ(static_cast<std::uint32_t>(params.p), p);
    // Reading knows one AES-256 code; the revision tells the hash.
    EXPECT_EQ(StrengthCodeOf(params), IsAes256Strength(c.code) ? kStrengthAes256 : c.code);

    // With an empty owner password, the user password stands in as the owner one. In "RC4 128-bit,
    // empty owner", the owner check passes with "user".
    const std::string owner = c.owner.empty() ? c.user : c.owner;
    const TPasswordCheck user = CheckUserPassword(params, fileId, c.user);
    ASSERT_TRUE(user.passed);
    EXPECT_EQ(user.fileKey, computed.fileKey);
    const TPasswordCheck asOwner = CheckOwnerPassword(params, fileId, owner);
    ASSERT_TRUE(asOwner.passed);
    EXPECT_EQ(asOwner.fileKey, computed.fileKey);
    // Only AES-256 returns P from Perms, and only there does the revision select the password
    // hash.
    if (IsAes256Strength(c.code)) {
      EXPECT_EQ(user.permsP, p);
      // Values made with one revision's hash do not open under the other's.
      TEncryptParams other = params;
      // Swaps revision 5 and 6 on otherwise identical parameters, so only the hash changes.
      other.r = c.code == kStrengthAes256 ? 6 : 5;
      EXPECT_FALSE(CheckUserPassword(other, fileId, c.user).passed);
      EXPECT_FALSE(CheckOwnerPassword(other, fileId, owner).passed);
    }
    EXPECT_FALSE(CheckUserPassword(params, fileId, "wrong").passed);
    EXPECT_FALSE(CheckOwnerPassword(params, fileId, "wrong").passed);
    // A file with a user password never opens with the empty one, in either role.
    if (!c.user.empty()) {
      // The empty password is refused in both roles whenever a user password was set.
      EXPECT_FALSE(CheckUserPassword(params, fileId, "").passed);
      EXPECT_FALSE(CheckOwnerPassword(params, fileId, "").passed);
    }
    // The RC4 and AES-128 keys depend on the file identifier.
    if (!IsAes256Strength(c.code)) {
      // For RC4 and AES-128 the file key mixes in the identifier, so the same password fails under
      // a different one.
      EXPECT_FALSE(CheckUserPassword(params, "other id", c.user).passed);
    }
  }
}

}  // namespace
TEST(EncryptDictionaryTest, Revision6MarksTheCatalogBelowPdf20) {
  struct Case {
    const char* name;
    const char* catalog;
    std::int32_t code;
    const char* version;
    const char* expected;
  };
  // Revision 6 below PDF 2.0 must add or raise the ADBE extension to level 8. Higher levels and
  // other extensions stay. PDF 2.0, revision 5 and an indirect Extensions object leave the catalog
  // unchanged.
  const Case cases[] = {
      {"no Extensions", "<</Type/Catalog>>", kStrengthAes256R6, "1.7",
       "<</Type/Catalog/Extensions<</ADBE<</BaseVersion/1.7/ExtensionLevel 8>>>>>>"},
      {"a lower ADBE level is raised, others stay",
       "<</Extensions<</ADBE<</BaseVersion/1.7/ExtensionLevel 3>>/XYZ 1>>>>", kStrengthAes256R6, "1.4",
       "<</Extensions<</ADBE<</BaseVersion/1.7/ExtensionLevel 8>>/XYZ 1>>>>"},
      {"a higher ADBE level stays", "<</Extensions<</ADBE<</BaseVersion/1.7/ExtensionLevel 11>>>>>>",
       kStrengthAes256R6, "1.7", "<</Extensions<</ADBE<</BaseVersion/1.7/ExtensionLevel 11>>>>>>"},
      {"PDF 2.0 has revision 6 natively", "<</Type/Catalog>>", kStrengthAes256R6, "2.0", "<</Type/Catalog>>"},
      {"revision 5 is not marked", "<</Type/Catalog>>", kStrengthAes256, "1.7", "<</Type/Catalog>>"},
      {"an Extensions object of its own stays", "<</Extensions 9 0 R>>", kStrengthAes256R6, "1.7",
       "<</Extensions 9 0 R>>"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TObjects objects;
    TPDFDictionary* catalog = objects.Dictionary(c.catalog);
    ASSERT_NE(catalog, nullptr);
    // Modifies the catalog in place; the version string decides whether PDF 2.0 already covers
    // revision 6.
    MarkRevision6Extension(*catalog, c.code, c.version);
    // The expected text is parsed in its own pool and written out again, so both sides use the
    // same text form.
    TObjects expected;
    EXPECT_EQ(catalog->ToText(), expected.Dictionary(c.expected)->ToText());
  }
}

TEST(ObjectCryptTest, StringsEncryptedIntoAUsedBufferDecryptBack) {
  struct Case {
    std::string name;
    bool aes;
    std::size_t keyBytes;
    bool cipher;  // through a kept cipher, or without one
  };
  // RC4 always runs without a kept cipher. AES-128 and AES-256 run through one, and AES-256 runs
  // once more without.
  const Case cases[] = {
      {"RC4 40-bit", false, 5, false},         {"RC4 128-bit", false, 16, false},
      {"AES-128 kept cipher", true, 16, true}, {"AES-256 kept cipher", true, 32, true},
      {"AES-256 own cipher", true, 32, false},
  };
  // A single kept cipher serves every row, first with a 16-byte key and then with 32-byte keys, so
  // it must take each call's key.
  TAesStringCipher cipher;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The key length alone selects RC4 40-bit (5 bytes), RC4 or AES 128-bit (16) and AES-256 (32).
    const ByteString key(c.keyBytes, 'k');
    // Longer first, then shorter and empty: the buffer keeps what the one before left.
    ByteString out = "left over from before, longer than any string below";
    // Lengths 48, 5 and 0 are encrypted into the same buffer, one after the other.
    for (const ByteView plain :
         {ByteView("a string longer than two blocks of sixteen bytes"), ByteView("short"), ByteView()}) {
      // out is overwritten, so no bytes left from the longer text before may survive into the
      // result.
      EncryptPDFBytesInto(plain, key, c.aes, out, c.cipher ? &cipher : nullptr);
      EXPECT_EQ(c.aes ? AesDecryptString(key, out) : Rc4Crypt(key, out), plain);
      // RC4 output has the input's length. AES output adds a full 16-byte block to the padded
      // length: 48 bytes become (3+2)*16 = 80, while 5 bytes and 0 bytes both become 32.
      EXPECT_EQ(out.size(), c.aes ? (plain.size() / 16 + 2) * 16 : plain.size());
    }
  }
}

}  // namespace lq
