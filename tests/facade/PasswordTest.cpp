// Password preparation: PDFDocEncoding and SASLprep, the refusals, the
// facade's codes for them, and opening files that other producers protected
// with Unicode passwords.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "pdflib/facade/RaduzORU.h"
#include "pdflib/security/Password.h"
#include "platform/Unicode.h"
#include "tests/support/TestPdf.h"

namespace lq {
namespace {

namespace fs = std::filesystem;

// Strength codes as the facade takes them. Other tests pass the same integers 0 to 3 as plain
// literals, and values outside 0 to 3 are refused as a strength, not as a password.
constexpr std::int32_t kRc4_40 = 0;
constexpr std::int32_t kRc4_128 = 1;
constexpr std::int32_t kAes128 = 2;
constexpr std::int32_t kAes256 = 3;

// One row of a table. The expected bytes are compared only when the row expects no refusal.
// Refused rows leave the field empty because a refused result must carry no bytes.
struct Case {
  const char* name;
  std::u16string password;
  std::int32_t strength;
  TPasswordRefusal refusal;
  std::string bytes;  // when accepted
};

// Runs each row through PreparePassword and checks three things together: the refusal reason, that
// Ok() agrees with "no refusal", and the prepared bytes. SCOPED_TRACE puts the row's name on any
// failure so one loop can hold many cases.
void CheckCases(const std::vector<Case>& cases) {
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const TPreparedPassword prepared = PreparePassword(c.password, c.strength);
    EXPECT_EQ(prepared.Refusal(), c.refusal);
    EXPECT_EQ(prepared.Ok(), c.refusal == TPasswordRefusal::None);
    // A refusal must expose an empty byte string, not a partial conversion, so a caller can never
    // key a file with half a password. An accepted password is compared byte for byte.
    EXPECT_EQ(std::string(prepared.Bytes()), c.refusal == TPasswordRefusal::None ? c.bytes : std::string());
  }
}

TEST(PasswordTest, PdfDocEncodingTableDiffersFromLatin1AndWindows1252) {
  struct Byte {
    std::uint8_t byte;
    char32_t character;
  };
  // ISO 32000-1, Annex D, Table D.2.
  const Byte table[] = {
      {0x09, 0x09},   {0x0A, 0x0A},   {0x0D, 0x0D},   {0x00, 0},      {0x01, 0},      {0x17, 0},
      {0x18, 0x02D8}, {0x1F, 0x02DC}, {0x20, 0x20},   {0x7E, 0x7E},   {0x7F, 0},      {0x80, 0x2022},
      {0x84, 0x2014}, {0x8A, 0x2212}, {0x92, 0x2122}, {0x93, 0xFB01}, {0x9E, 0x017E}, {0x9F, 0},
      {0xA0, 0x20AC}, {0xA1, 0xA1},   {0xAC, 0xAC},   {0xAD, 0},      {0xAE, 0xAE},   {0xFF, 0xFF},
  };
  // The table entries are checked one by one against the decoder. A result of 0 is how the decoder
  // reports a byte with no character.
  for (const Byte& b : table) {
    SCOPED_TRACE(static_cast<int>(b.byte));
    EXPECT_EQ(PdfDocEncodingToUnicode(b.byte), b.character);
  }
  // Every defined byte is what its character prepares to, and nothing else is.
  int defined = 0;
  // Walks all 256 byte values. Every byte the decoder defines must prepare back to exactly itself
  // when its character is typed under an RC4 strength, so encoding and decoding agree on the whole
  // code page and not only on the sampled rows.
  for (int byte = 0; byte < 256; ++byte) {
    const char32_t c = PdfDocEncodingToUnicode(static_cast<std::uint8_t>(byte));
    if (c == 0) continue;
    ++defined;
    SCOPED_TRACE(byte);
    // A one-unit UTF-16 string is built from the decoded character, and RC4 128-bit selects the
    // PDFDocEncoding rule, so the expected output is the single original byte.
    const TPreparedPassword prepared = PreparePassword(std::u16string(1, static_cast<char16_t>(c)), kRc4_128);
    ASSERT_TRUE(prepared.Ok());
    EXPECT_EQ(std::string(prepared.Bytes()), std::string(1, static_cast<char>(byte)));
  }
  // 256 - 21 - 3 = 232 defined bytes. Any drift in the decoder's undefined set changes this count
  // even if the sampled table still matches.
  EXPECT_EQ(defined, 256 - 21 - 3);  // 21 of the 24 C0 controls, and 0x7F, 0x9F, 0xAD
}

TEST(PasswordTest, Rc4AndAes128TakePdfDocEncodingOnly) {
  // 32 characters of "x" is the largest accepted length under these strengths. Appending "y" makes
  // 33 and must give a Length refusal rather than a silent cut.
  const std::u16string thirtyTwo(32, u'x');
  // The Groesse row splits its expected bytes into two literals because a C++ hex escape takes
  // every following hex digit, so "\xDFe" would be read as one escape and the trailing "e" would
  // be lost.
  CheckCases({
      {"empty", u"", kRc4_40, TPasswordRefusal::None, ""},
      {"ascii", u"owner1", kRc4_128, TPasswordRefusal::None, "owner1"},
      {"e acute", u"é", kAes128, TPasswordRefusal::None, "\xE9"},
      {"Groesse", u"Größe", kRc4_40, TPasswordRefusal::None,
       "Gr\xF6\xDF"
       "e"},
      // Windows-1252 puts the euro at 0x80; PDFDocEncoding at 0xA0.
      {"euro", u"€", kRc4_128, TPasswordRefusal::None, "\xA0"},
      {"bullet and fi", u"•ﬁ", kAes128, TPasswordRefusal::None, "\x80\x93"},
      {"cyrillic", u"пароль", kRc4_128, TPasswordRefusal::Character, ""},
      {"cjk", u"日本", kAes128, TPasswordRefusal::Character, ""},
      {"emoji", u"😀", kRc4_40, TPasswordRefusal::Character, ""},
      // Never the "?" of a code-page conversion.
      {"one bad among good", u"abcж", kAes128, TPasswordRefusal::Character, ""},
      {"control", u"a\u0001b", kRc4_128, TPasswordRefusal::Character, ""},
      {"decomposed e acute", u"e\u0301", kRc4_128, TPasswordRefusal::Character, ""},
      {"32 bytes", thirtyTwo, kRc4_128, TPasswordRefusal::None, std::string(32, 'x')},
      {"33 bytes", thirtyTwo + u"y", kAes128, TPasswordRefusal::Length, ""},
      {"lone surrogate", u"a\xD800", kRc4_128, TPasswordRefusal::Text, ""},
  });
}

// Under AES 256-bit the same inputs that RC4 and AES 128-bit refuse as Character are accepted,
// because this rule emits UTF-8 after SASLprep instead of mapping to a one-byte table.
TEST(PasswordTest, Aes256TakesSaslprepUtf8) {
  CheckCases({
      {"empty", u"", kAes256, TPasswordRefusal::None, ""},
      {"cyrillic", u"пароль", kAes256, TPasswordRefusal::None, "пароль"},
      {"cjk", u"日本", kAes256, TPasswordRefusal::None, "日本"},
      // Unassigned in Unicode 3.2, taken as it is, as readers typing it send it.
      {"emoji", u"😀", kAes256, TPasswordRefusal::None, "\xF0\x9F\x98\x80"},
      {"latin", u"Größe", kAes256, TPasswordRefusal::None, "Größe"},
      // RFC 4013: other spaces map to U+0020, soft hyphen maps to nothing, NFKC.
      {"no-break space", u"a\u00A0b", kAes256, TPasswordRefusal::None, "a b"},
      {"soft hyphen", u"a\u00ADb", kAes256, TPasswordRefusal::None, "ab"},
      {"decomposed e acute", u"e\u0301", kAes256, TPasswordRefusal::None, "é"},
      {"roman numeral nine", u"\u2168", kAes256, TPasswordRefusal::None, "IX"},
      {"compatibility ideograph", u"Password\U0002F874!", kAes256, TPasswordRefusal::None, "Password\u5F33!"},
      // Refused: what would open without a password, prohibited output,
      // mixed directions, malformed text.
      {"only soft hyphens", u"\u00AD\u00AD", kAes256, TPasswordRefusal::Text, ""},
      {"tab", u"a\tb", kAes256, TPasswordRefusal::Text, ""},
      {"nul", std::u16string(u"a\0b", 3), kAes256, TPasswordRefusal::Text, ""},
      {"private use", u"a\uE000", kAes256, TPasswordRefusal::Text, ""},
      {"hebrew and latin", u"\u05D0a\u05D1", kAes256, TPasswordRefusal::Text, ""},
      {"lone surrogate", u"\xDC00", kAes256, TPasswordRefusal::Text, ""},
  });
}

// The 127 limit applies to the UTF-8 bytes after preparation, not to the UTF-16 units typed. So a
// short Cyrillic password or a string that NFKC expands can cross it.
TEST(PasswordTest, Aes256KeepsAtMost127Bytes) {
  // Two bytes per character: the limit is on the prepared bytes.
  const std::u16string cyrillic63(63, u'ж');
  // Each "ж" is two UTF-8 bytes: 63 of them make 126 bytes and pass, and 64 make 128 and are
  // refused. Each U+2168 prepares to the two letters "IX", so 64 of them also reach 128 bytes
  // although the input has only 64 units.
  CheckCases({
      {"127 ascii", std::u16string(127, u'a'), kAes256, TPasswordRefusal::None, std::string(127, 'a')},
      {"128 ascii", std::u16string(128, u'a'), kAes256, TPasswordRefusal::Length, ""},
      {"126 bytes", cyrillic63, kAes256, TPasswordRefusal::None, Utf16ToUtf8(cyrillic63)},
      {"128 bytes", cyrillic63 + u"ж", kAes256, TPasswordRefusal::Length, ""},
      // 127 characters that SASLprep grows past 127 bytes.
      {"grows", std::u16string(64, u'\u2168'), kAes256, TPasswordRefusal::Length, ""},
  });
}

// The UTF-8 entry point decodes before any preparation, and every malformed sequence is refused as
// Text rather than replaced. A replacement character would silently yield a different key than the
// one the user meant.
TEST(PasswordTest, Utf8InputIsDecodedStrictly) {
  struct Utf8Case {
    const char* name;
    std::string password;
    TPasswordRefusal refusal;
  };
  // Each row is one kind of malformed input: a lone Latin-1 byte, an overlong form, an encoded
  // surrogate, a truncated sequence, a code point past the Unicode range, and a stray continuation
  // byte. The first row checks that valid multi-byte input, including a four-byte emoji, passes.
  const Utf8Case cases[] = {
      {"valid", "日本😀", TPasswordRefusal::None},
      {"latin-1 byte", "caf\xE9", TPasswordRefusal::Text},
      {"overlong slash", "\xC0\xAF", TPasswordRefusal::Text},
      {"encoded surrogate", "\xED\xA0\x80", TPasswordRefusal::Text},
      {"truncated", "\xE6\x97", TPasswordRefusal::Text},
      {"past U+10FFFF", "\xF4\x90\x80\x80", TPasswordRefusal::Text},
      {"stray continuation", "a\x80", TPasswordRefusal::Text},
  };
  for (const Utf8Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(PreparePasswordUtf8(c.password, kAes256).Refusal(), c.refusal);
  }
  // Decoded UTF-8 is then prepared by the strength's own rule. "Größe" becomes single
  // PDFDocEncoding bytes under RC4 40-bit, and the expected literal is split for the same
  // hex-escape reason as above.
  EXPECT_EQ(std::string(PreparePasswordUtf8("Größe", kRc4_40).Bytes()),
            "Gr\xF6\xDF"
            "e");
  // Valid UTF-8 whose characters PDFDocEncoding lacks is still a Character refusal, distinct from
  // the Text refusal for bad UTF-8.
  EXPECT_EQ(PreparePasswordUtf8("日本", kRc4_40).Refusal(), TPasswordRefusal::Character);
}

// PasswordForOpening is the reading counterpart of PreparePassword. It always returns bytes to try
// and leaves cutting to the key algorithms. The 200-character AES-256 case shows no 127-byte check
// is applied here.
TEST(PasswordTest, OpeningNeverRefuses) {
  // No length limit: the key algorithms cut as the standard says.
  EXPECT_EQ(std::string(PasswordForOpening(std::u16string(200, u'a'), kAes256).View()),
            std::string(200, 'a'));
  // 40 units exceed the 32-byte RC4 limit that PreparePassword enforces, yet all 40 bytes are
  // handed on.
  EXPECT_EQ(std::string(PasswordForOpening(std::u16string(40, u'a'), kRc4_128).View()), std::string(40, 'a'));
  EXPECT_EQ(std::string(PasswordForOpening(u"é", kRc4_128).View()), "\xE9");
  // The decomposed "e" plus combining acute is composed by SASLprep's NFKC, so opening uses the
  // same bytes an AES-256 file made from "é" was keyed with.
  EXPECT_EQ(std::string(PasswordForOpening(u"e\u0301", kAes256).View()), "é");
  // What no rule can prepare is tried as its UTF-8 bytes.
  EXPECT_EQ(std::string(PasswordForOpening(u"日本", kRc4_128).View()), "日本");
  // The tab that PreparePassword refuses as Text under AES 256-bit is not refused here. The raw
  // UTF-8 is tried instead, so a file keyed by another producer with such text can still open.
  EXPECT_EQ(std::string(PasswordForOpening(u"a\tb", kAes256).View()), "a\tb");
}

// The facade refuses a password before it touches any file, and a password
// it takes opens the result through our own reader.
class PasswordFacadeTest : public ::testing::Test {
 protected:
  // Each test gets a fresh temporary folder holding an unprotected sample named in.pdf. Both the
  // file-to-file and the document paths read it.
  void SetUp() override {
    m_dir = test::MakeTempDir("password");
    test::WriteFile(Path("in.pdf"), test::MakeSamplePdf());
  }
  // remove_all also deletes any out.pdf or old.pdf the tests leave, so runs do not see each
  // other's outputs.
  void TearDown() override { fs::remove_all(m_dir); }
  std::string Path(const std::string& name) const { return m_dir + "/" + name; }
  // The facade takes UTF-16 paths, so the UTF-8 temporary path is converted once here.
  WideString WidePath(const std::string& name) const { return Utf8ToUtf16(Path(name)); }

  std::string m_dir;
  // One fixed permission value shared by every case, so a failure can only come from the password
  // or strength under test.
  const std::int32_t m_permissions = EncodePermissionFlags(1, 0, 0, 0, 0, 0, 0, 0);
};

TEST_F(PasswordFacadeTest, RefusedPasswordsWriteNothing) {
  struct Refusal {
    const char* name;
    std::u16string owner;
    std::u16string user;
    std::int32_t strength;
    std::int32_t code;
  };
  const Refusal cases[] = {
      {"cyrillic user, RC4 128", u"owner", u"пароль", kRc4_128, kErrorPasswordCharacters},
      {"cjk owner, AES 128", u"日本", u"", kAes128, kErrorPasswordCharacters},
      {"emoji user, RC4 40", u"", u"😀", kRc4_40, kErrorPasswordCharacters},
      {"33 characters, RC4 40", std::u16string(33, u'o'), u"u", kRc4_40, kErrorPasswordLength},
      {"128 characters, AES 256", u"o", std::u16string(128, u'u'), kAes256, kErrorPasswordLength},
      {"control, AES 256", u"a\u0007", u"u", kAes256, kErrorPasswordText},
  };
  // Old.pdf is rewritten before each row, so a file that an earlier row wrongly replaced would not
  // hide a later one.
  for (const Refusal& c : cases) {
    SCOPED_TRACE(c.name);
    // An output left by an earlier run stays as it was.
    test::WriteFile(Path("old.pdf"), "earlier output");

    TRaduzORU0816 fileToFile;
    // The file-to-file path must report failure (0) with the row's code and leave old.pdf
    // byte-identical. That shows the password is judged before the output is opened.
    EXPECT_EQ(fileToFile.EncryptFileToFile(WidePath("in.pdf"), WidePath("old.pdf"), c.owner, c.user,
                                           c.strength, m_permissions),
              0);
    EXPECT_EQ(fileToFile.ErrorCode(), c.code);
    EXPECT_EQ(test::ReadFile(Path("old.pdf")), "earlier output");

    // The same refusal must come from the document path. A separate facade is used so the
    // file-to-file call's ErrorCode cannot leak into this check.
    TRaduzORU0816 documents;
    ASSERT_EQ(documents.LoadDocumentFile(WidePath("in.pdf"), u""), 1);
    EXPECT_EQ(documents.EncryptDocument(c.owner, c.user, c.strength, m_permissions), 0);
    EXPECT_EQ(documents.ErrorCode(), c.code);
    EXPECT_FALSE(ErrorCodeReason(c.code).empty());
    // Each refusal code must have non-empty reason text that differs from what ErrorCodeReason
    // gives for -1.
    EXPECT_NE(ErrorCodeReason(c.code), ErrorCodeReason(-1));
  }
  // The Character reason must name AES 256-bit, the strength under which such characters are
  // accepted.
  EXPECT_NE(ErrorCodeReason(kErrorPasswordCharacters).find("AES 256-bit"), std::string_view::npos);
}

TEST_F(PasswordFacadeTest, AcceptedPasswordsOpenWithTheTypedText) {
  struct Accepted {
    const char* name;
    std::u16string user;
    std::int32_t strength;
  };
  // Every row uses text that its strength accepts. The owner is always "owner", so only the user
  // password varies.
  const Accepted cases[] = {
      {"cyrillic, AES 256", u"пароль", kAes256},    {"emoji, AES 256", u"😀", kAes256},
      {"decomposed, AES 256", u"e\u0301", kAes256}, {"e acute, RC4 40", u"é", kRc4_40},
      {"Groesse, RC4 128", u"Größe", kRc4_128},     {"euro, AES 128", u"€uro", kAes128},
  };
  for (const Accepted& c : cases) {
    SCOPED_TRACE(c.name);
    // Each row is run through both paths: advance=true uses EncryptFileToFile, and false loads,
    // marks and saves the document.
    for (const bool advance : {true, false}) {
      SCOPED_TRACE(advance ? "file to file" : "document");
      // The output is deleted first so the reader below can only open what this pass wrote.
      fs::remove(Path("out.pdf"));
      TRaduzORU0816 facade;
      if (advance) {
        ASSERT_EQ(facade.EncryptFileToFile(WidePath("in.pdf"), WidePath("out.pdf"), u"owner", c.user,
                                           c.strength, m_permissions),
                  1);
      } else {
        ASSERT_EQ(facade.LoadDocumentFile(WidePath("in.pdf"), u""), 1);
        ASSERT_EQ(facade.EncryptDocument(u"owner", c.user, c.strength, m_permissions), 1);
        ASSERT_EQ(facade.SaveDocumentFile(WidePath("out.pdf")), 1);
      }
      TRaduzORU0816 reader;
      // The same typed UTF-16 text that protected the file must open it through this library's own
      // reader, which prepares it by the file's strength.
      EXPECT_EQ(reader.LoadDocumentFile(WidePath("out.pdf"), c.user), 1);
      // A wrong password must fail with kErrorPassword. The same reader object is reused, so this
      // also checks that a failed load after a successful one sets the code.
      EXPECT_EQ(reader.LoadDocumentFile(WidePath("out.pdf"), u"??????"), 0);
      EXPECT_EQ(reader.ErrorCode(), kErrorPassword);
    }
  }
}

// Files protected by another producer with AES-256 (revision 6): a password
// typed as the user types it must open exactly the files SASLprep says.
TEST(PasswordCorpusTest, UnicodePasswordsOfOtherProducers) {
  // The corpus lives outside this test tree. Without it the test is skipped rather than failed.
  const fs::path folder = fs::path(LQ_SOURCE_DIR) / ".." / "shared" / "corpus" / "unicode-passwords";
  if (!fs::is_directory(folder)) GTEST_SKIP() << "no shared corpus at " << folder;
  struct Row {
    const char* file;
    std::u16string typed;
    bool opens;
  };
  // Each row pairs a file with the text a user would type and whether it must open. A false row
  // must fail specifically as a wrong password, not as unreadable.
  const Row rows[] = {
      {"unicode-test-U2F874-correct.pdf", u"Password\U0002F874!", true},
      {"unicode-test-U2F874-correct.pdf", u"Password\u5F33!", true},
      {"unicode-test-U2F874-wrong.pdf", u"Password\U0002F874!", false},
      {"unicode-test-U2F874-wrong.pdf", u"Password\u5F53!", true},
      {"unicode-corrigendum5-unicode32-twice.pdf", u"\uAC00\u0300\u0323", true},
      {"unicode-corrigendum5-unicode32-twice.pdf", u"\uAC00\u0323\u0300", true},
      {"unicode-corrigendum5-unicode32-twice.pdf", u"\u1100\u0300\u1161\u0323", false},
      {"unicode-corrigendum5-unicode32-once.pdf", u"\uAC00\u0300\u0323", false},
      {"unicode-test.pdf", u"", true},
  };
  // A new facade per row keeps one row's loaded document or ErrorCode from affecting the next.
  for (const Row& row : rows) {
    SCOPED_TRACE(std::string(row.file) + " with " + Utf16ToUtf8(row.typed));
    TRaduzORU0816 facade;
    EXPECT_EQ(facade.LoadDocumentFile(Utf8ToUtf16((folder / row.file).string()), row.typed),
              row.opens ? 1 : 0);
    // Only refused opens are checked for their code. A successful load's code is not part of this
    // table.
    if (!row.opens) {
      EXPECT_EQ(facade.ErrorCode(), kErrorPassword);
    }
  }
}

}  // namespace
}  // namespace lq
