// Reading outputs back before they are reported: real outputs of both paths
// pass, and each kind of damage fails the check that looks for it.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <tuple>

#include "pdflib/facade/FacadeErrors.h"
#include "pdflib/facade/FacadePermissions.h"
#include "pdflib/facade/RaduzORU.h"
#include "platform/Unicode.h"
#include "tests/support/TestPdf.h"

namespace lq {
namespace {

namespace fs = std::filesystem;

const std::int32_t kAllAllowed = EncodePermissionFlags(1, 1, 1, 1, 1, 1, 1, 1);
const std::int32_t kPrintAndCopy = EncodePermissionFlags(1, 1, 0, 0, 0, 0, 0, 0);

enum class TPath { kDocument, kFileToFile };

class VerifyOutputTest : public ::testing::Test {
 protected:
  void SetUp() override { m_dir = test::MakeTempDir("verify"); }
  void TearDown() override { fs::remove_all(m_dir); }

  std::string Path(const std::string& name) const { return m_dir + "/" + name; }

  std::string WriteSource(const std::string& name, const std::string& bytes) {
    test::WriteFile(Path(name), bytes);
    return Path(name);
  }

  // Encrypts source into output by one path; the result of the facade call.
  static std::int32_t Encrypt(TPath path, const std::string& source, const std::string& output,
                              const std::u16string& owner, const std::u16string& user, std::int32_t strength,
                              std::int32_t permissions) {
    TRaduzORU0816 facade;
    if (path == TPath::kFileToFile)
      return facade.EncryptFileToFile(Utf8ToUtf16(source), Utf8ToUtf16(output), owner, user, strength,
                                      permissions);
    if (facade.LoadDocumentFile(Utf8ToUtf16(source), u"") != 1) return 0;
    if (facade.EncryptDocument(owner, user, strength, permissions) != 1) return 0;
    return facade.SaveDocumentFile(Utf8ToUtf16(output));
  }

  // The ErrorCode of VerifyOutputFile (0 when it passed); the result and the
  // code must agree.
  static std::int32_t Verify(const std::string& source, const std::string& output,
                             const std::u16string& owner, const std::u16string& user, std::int32_t strength,
                             std::int32_t permissions) {
    TRaduzORU0816 facade;
    const std::int32_t result =
        facade.VerifyOutputFile(Utf8ToUtf16(source), Utf8ToUtf16(output), owner, user, strength, permissions);
    EXPECT_EQ(result == 1, facade.ErrorCode() == kErrorNone) << "code " << facade.ErrorCode();
    return facade.ErrorCode();
  }

  std::string m_dir;
};

std::string PathName(TPath path) {
  return path == TPath::kFileToFile ? "file-to-file" : "document";
}

TEST_F(VerifyOutputTest, RealOutputsOfBothPathsInEveryStrengthPass) {
  test::TSamplePdfOptions options;
  options.pages = 3;
  const std::string source = WriteSource("source.pdf", test::MakeSamplePdf(options));
  options.xrefStream = true;
  options.withId = false;
  const std::string packed = WriteSource("packed.pdf", test::MakeSamplePdf(options));
  struct TPasswords {
    std::u16string owner;
    std::u16string user;
  };
  const TPasswords passwords[] = {{u"owner", u"user"}, {u"", u"user"}, {u"owner", u""}, {u"", u""}};
  for (const TPath path : {TPath::kDocument, TPath::kFileToFile}) {
    for (std::int32_t strength = 0; strength <= 3; ++strength) {
      for (const std::string& input : {source, packed}) {
        for (const TPasswords& p : passwords) {
          for (const std::int32_t permissions : {kAllAllowed, kPrintAndCopy}) {
            SCOPED_TRACE(PathName(path) + " strength " + std::to_string(strength) + " " + input + " owner " +
                         Utf16ToUtf8(p.owner) + " user " + Utf16ToUtf8(p.user) + " permissions " +
                         std::to_string(permissions));
            const std::string output = Path("out.pdf");
            ASSERT_EQ(Encrypt(path, input, output, p.owner, p.user, strength, permissions), 1);
            EXPECT_EQ(Verify(input, output, p.owner, p.user, strength, permissions), kErrorNone);
            fs::remove(output);
          }
        }
      }
    }
  }
}

// Replaces the first occurrence of from (after the position of after, when
// given) with to, which must be as long, so every offset stays right.
void ReplaceSameLength(std::string& bytes, const std::string& from, const std::string& to,
                       const std::string& after = "") {
  ASSERT_EQ(from.size(), to.size());
  const std::size_t start = after.empty() ? 0 : bytes.rfind(after);
  ASSERT_NE(start, std::string::npos) << after;
  const std::size_t at = bytes.find(from, start);
  ASSERT_NE(at, std::string::npos) << from;
  bytes.replace(at, from.size(), to);
}

// The text of the first "key value" entry, e.g. "/P -3904".
std::string EntryText(const std::string& bytes, const std::string& key) {
  const std::size_t at = bytes.rfind(key + " ");
  if (at == std::string::npos) return "";
  std::size_t end = at + key.size() + 1;
  while (end < bytes.size() && bytes[end] != '\n' && bytes[end] != ' ' && bytes[end] != '/' &&
         bytes[end] != '>')
    ++end;
  return bytes.substr(at, end - at);
}

TEST_F(VerifyOutputTest, EachKindOfDamageFailsItsCheck) {
  test::TSamplePdfOptions options;
  options.pages = 3;
  const std::string source = WriteSource("source.pdf", test::MakeSamplePdf(options));
  options.pages = 2;
  const std::string twoPages = WriteSource("two-pages.pdf", test::MakeSamplePdf(options));

  struct TCase {
    std::string name;
    TPath path;
    std::int32_t strength;
    std::function<void(std::string&)> tamper;
    std::u16string verifyOwner = u"owner";
    std::string verifySource;  // empty: the source encrypted
    std::int32_t expected;
  };
  const TCase cases[] = {
      {"R of RC4 128-bit lowered to 2", TPath::kFileToFile, 1,
       [](std::string& b) { ReplaceSameLength(b, "/R 3", "/R 2"); }, u"owner", "",
       kErrorVerifyEncryptDictionary},
      {"V of AES-128 changed to 2", TPath::kDocument, 2,
       [](std::string& b) { ReplaceSameLength(b, "/V 4", "/V 2"); }, u"owner", "",
       kErrorVerifyEncryptDictionary},
      {"crypt filter AESV3 renamed", TPath::kFileToFile, 3,
       [](std::string& b) { ReplaceSameLength(b, "/AESV3", "/AESV2"); }, u"owner", "",
       kErrorVerifyEncryptDictionary},
      {"Encrypt entry renamed in the trailer", TPath::kDocument, 1,
       [](std::string& b) { ReplaceSameLength(b, "/Encrypt", "/Encrypu", "trailer"); }, u"owner", "",
       kErrorVerifyEncryptDictionary},
      {"P grants copying", TPath::kFileToFile, 1,
       [](std::string& b) {
         const std::string p = EntryText(b, "/P");
         ReplaceSameLength(b, p, p.substr(0, p.size() - 2) + (p.substr(p.size() - 2) == "00" ? "16" : "00"));
       },
       u"owner", "", kErrorVerifyPermissions},
      {"U changed", TPath::kDocument, 0,
       [](std::string& b) {
         const std::string u = EntryText(b, "/U");
         std::string changed = u;
         changed[5] = changed[5] == '0' ? '1' : '0';
         ReplaceSameLength(b, u, changed);
       },
       u"owner", "", kErrorVerifyUserPassword},
      {"U of AES-256 changed", TPath::kFileToFile, 3,
       [](std::string& b) {
         const std::string u = EntryText(b, "/U");
         std::string changed = u;
         changed[5] = changed[5] == '0' ? '1' : '0';
         ReplaceSameLength(b, u, changed);
       },
       u"owner", "", kErrorVerifyUserPassword},
      {"ID cut to one element", TPath::kFileToFile, 2,
       [](std::string& b) {
         const std::size_t id = b.rfind("/ID [ <");
         const std::size_t second = b.find("> <", id) + 2;
         const std::size_t close = b.find(']', second);
         b.replace(second, close - second, std::string(close - second, ' '));
       },
       u"owner", "", kErrorVerifyFileIdentifier},
      {"ID of AES-256 made null", TPath::kDocument, 3,
       [](std::string& b) {
         const std::size_t id = b.rfind("/ID [ <");
         const std::size_t close = b.find(']', id);
         b.replace(id + 4, close + 1 - (id + 4), "null" + std::string(close + 1 - (id + 8), ' '));
       },
       u"owner", "", kErrorVerifyFileIdentifier},
      {"owner password another one", TPath::kDocument, 1, [](std::string&) {}, u"stranger", "",
       kErrorVerifyOwnerPassword},
      {"owner password another one under AES-256", TPath::kFileToFile, 3, [](std::string&) {}, u"stranger",
       "", kErrorVerifyOwnerPassword},
      {"a page dropped from Kids", TPath::kFileToFile, 2,
       [](std::string& b) {
         const std::size_t kids = b.find("/Kids [");
         const std::size_t close = b.find(']', kids);
         const std::size_t end = b.rfind(" 0 R", close) + 4;
         const std::size_t from = b.rfind(" 0 R", end - 5) + 4;  // the end of the reference before
         b.replace(from, end - from, std::string(end - from, ' '));
       },
       u"owner", "", kErrorVerifyPageCount},
      {"another source with fewer pages", TPath::kDocument, 0, [](std::string&) {}, u"owner", twoPages,
       kErrorVerifyPageCount},
      {"an object's offset in the table off by one", TPath::kFileToFile, 1,
       [](std::string& b) {
         const std::size_t table = b.rfind("\nxref\n");
         const std::size_t entry = b.find(" n \n", table) - 16;  // first in-use entry: 10-digit offset
         b[entry + 9] = b[entry + 9] == '9' ? '8' : static_cast<char>(b[entry + 9] + 1);
       },
       u"owner", "", kErrorVerifyStructure},
      // Entries that a lenient reader accepts but that our writers never make.
      {"an entry's generation not its object's", TPath::kDocument, 1,
       [](std::string& b) { b[b.find(" n \n", b.rfind("\nxref\n")) - 1] = '1'; }, u"owner", "",
       kErrorVerifyStructure},
      {"two entries at one object", TPath::kFileToFile, 2,
       [](std::string& b) {
         const std::size_t first = b.find(" n \n", b.rfind("\nxref\n")) - 16;
         const std::size_t second = b.find(" n \n", first + 20) - 16;
         b.replace(second, 10, b.substr(first, 10));
       },
       u"owner", "", kErrorVerifyStructure},
      {"an offset at the line end before its object", TPath::kDocument, 3,
       [](std::string& b) {
         const std::size_t entry = b.find(" n \n", b.rfind("\nxref\n")) - 16;
         std::string earlier = std::to_string(std::stoll(b.substr(entry, 10)) - 1);
         earlier.insert(0, 10 - earlier.size(), '0');
         b.replace(entry, 10, earlier);
       },
       u"owner", "", kErrorVerifyStructure},
      {"startxref one byte early", TPath::kDocument, 2,
       [](std::string& b) {
         const std::size_t at = b.rfind("startxref\n") + 10;
         const std::size_t end = b.find('\n', at);
         const std::string number = b.substr(at, end - at);
         std::string earlier = std::to_string(std::stoll(number) - 1);
         earlier.insert(0, number.size() - earlier.size(), '0');
         b.replace(at, number.size(), earlier);
       },
       u"owner", "", kErrorVerifyStructure},
      {"header damaged", TPath::kFileToFile, 0,
       [](std::string& b) { ReplaceSameLength(b, "%PDF-", "%PDX-"); }, u"owner", "", kErrorVerifyStructure},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string output = Path("out.pdf");
    ASSERT_EQ(Encrypt(c.path, source, output, u"owner", u"user", c.strength, kPrintAndCopy), 1);
    ASSERT_EQ(Verify(source, output, u"owner", u"user", c.strength, kPrintAndCopy), kErrorNone);
    std::string bytes = test::ReadFile(output);
    c.tamper(bytes);
    if (testing::Test::HasFatalFailure()) return;
    test::WriteFile(output, bytes);
    const std::string verifySource = c.verifySource.empty() ? source : c.verifySource;
    EXPECT_EQ(Verify(verifySource, output, c.verifyOwner, u"user", c.strength, kPrintAndCopy), c.expected);
    fs::remove(output);
  }
}

TEST_F(VerifyOutputTest, AskingForOtherSettingsThanWrittenFails) {
  const std::string source = WriteSource("source.pdf", test::MakeSamplePdf());
  const std::string output = Path("out.pdf");
  ASSERT_EQ(Encrypt(TPath::kFileToFile, source, output, u"owner", u"user", 1, kPrintAndCopy), 1);
  EXPECT_EQ(Verify(source, output, u"owner", u"user", 2, kPrintAndCopy), kErrorVerifyEncryptDictionary);
  EXPECT_EQ(Verify(source, output, u"owner", u"user", 1, kAllAllowed), kErrorVerifyPermissions);
  EXPECT_EQ(Verify(source, output, u"owner", u"other", 1, kPrintAndCopy), kErrorVerifyUserPassword);
  // A file with a user password must not open with none.
  ASSERT_EQ(Encrypt(TPath::kDocument, source, output, u"owner", u"", 2, kPrintAndCopy), 1);
  EXPECT_EQ(Verify(source, output, u"owner", u"user", 2, kPrintAndCopy), kErrorVerifyUserPassword);
  // Arguments no encryptor takes, and files that are not there.
  EXPECT_EQ(Verify(source, output, u"owner", u"", 5, kPrintAndCopy), kErrorVerifyOutput);
  EXPECT_EQ(Verify(source, output, u"owner", u"", 2, 0xFF), kErrorVerifyOutput);
  EXPECT_EQ(Verify(source, Path("missing.pdf"), u"owner", u"", 2, kPrintAndCopy), kErrorVerifyOutput);
}

// A document whose page tree holds nothing.
std::string NoPagesPdf() {
  test::TTestPdfBuilder builder;
  builder.AddObject(1, "<< /Type /Catalog /Pages 2 0 R >>");
  builder.AddObject(2, "<< /Type /Pages /Kids [ ] /Count 0 >>");
  return builder.Build();
}

// A page tree whose Kids lead to nothing real but claim pages through /Count.
std::string CountOnlyPdf() {
  test::TTestPdfBuilder builder;
  builder.AddObject(1, "<< /Type /Catalog /Pages 2 0 R >>");
  builder.AddObject(2, "<< /Type /Pages /Kids [ 9 0 R 2 0 R ] /Count 5 >>");
  return builder.Build();
}

// An identifier of one element: the keys are made from it, but readers
// that want the standard's two strings find no identifier and no password
// opens the file.
std::string OneElementIdPdf() {
  test::TTestPdfBuilder builder;
  builder.AddObject(1, "<< /Type /Catalog /Pages 2 0 R >>");
  builder.AddObject(2, "<< /Type /Pages /Kids [ 3 0 R ] /Count 1 >>");
  builder.AddObject(3, "<< /Type /Page /Parent 2 0 R /MediaBox [ 0 0 200 200 ] >>");
  builder.SetTrailerExtra("/ID [ <0123456789ABCDEF0123456789ABCDEF> ]");
  return builder.Build();
}

// A page tree that claims pages nobody can find fails; a document that is
// empty by its own account (some producers write such files) passes.
TEST_F(VerifyOutputTest, OutputsWithoutThePagesTheyClaimFail) {
  for (const auto& [name, bytes, expected] :
       {std::tuple{"no-pages.pdf", NoPagesPdf(), kErrorNone},
        std::tuple{"count-only.pdf", CountOnlyPdf(), kErrorVerifyNoPages}}) {
    const std::string source = WriteSource(name, bytes);
    for (const TPath path : {TPath::kDocument, TPath::kFileToFile}) {
      SCOPED_TRACE(std::string(name) + " " + PathName(path));
      const std::string output = Path("out.pdf");
      ASSERT_EQ(Encrypt(path, source, output, u"owner", u"user", 2, kAllAllowed), 1);
      EXPECT_EQ(Verify(source, output, u"owner", u"user", 2, kAllAllowed), expected);
      fs::remove(output);
    }
  }
}

// The end-to-end safety net: whatever the encryptors make of a malformed
// identifier, an output that passes the check opens in an independent reader
// with the user password, and one that does not open is never passed.
TEST_F(VerifyOutputTest, AMalformedSourceIdentifierNeverPassesAnOutputQpdfCannotOpen) {
  if (!test::HaveProgram("qpdf")) GTEST_SKIP() << "qpdf is not installed";
  const std::string source = WriteSource("one-id.pdf", OneElementIdPdf());
  for (const TPath path : {TPath::kDocument, TPath::kFileToFile}) {
    for (std::int32_t strength = 0; strength <= 3; ++strength) {
      SCOPED_TRACE(PathName(path) + " strength " + std::to_string(strength));
      const std::string output = Path("out.pdf");
      ASSERT_EQ(Encrypt(path, source, output, u"owner", u"user", strength, kAllAllowed), 1);
      // qpdf exits 0, or 3 after warnings, when it read the whole file.
      const int qpdfExit =
          test::RunCommand("qpdf --check --password=user " + test::ShellQuote(output)).exitCode;
      const bool qpdfOpens = qpdfExit == 0 || qpdfExit == 3;
      const std::int32_t code = Verify(source, output, u"owner", u"user", strength, kAllAllowed);
      EXPECT_TRUE(code != kErrorNone || qpdfOpens) << "passed an output qpdf cannot open";
      EXPECT_TRUE(qpdfOpens || code == kErrorVerifyFileIdentifier) << "code " << code;
      fs::remove(output);
    }
  }
}

// After the whole-document path the facade still holds the source as its
// loader read it; where the direct reader reads the source otherwise (a
// damaged file the loader rebuilt, here a file replaced since), the loader's
// page count is the one the output must match.
TEST_F(VerifyOutputTest, TheWholeDocumentLoadersPageCountIsAcceptedOnItsOwnFacade) {
  test::TSamplePdfOptions options;
  options.pages = 3;
  const std::string source = WriteSource("source.pdf", test::MakeSamplePdf(options));
  const std::string output = Path("out.pdf");
  TRaduzORU0816 facade;
  ASSERT_EQ(facade.LoadDocumentFile(Utf8ToUtf16(source), u""), 1);
  ASSERT_EQ(facade.EncryptDocument(u"owner", u"user", 1, kAllAllowed), 1);
  ASSERT_EQ(facade.SaveDocumentFile(Utf8ToUtf16(output)), 1);
  options.pages = 2;
  WriteSource("source.pdf", test::MakeSamplePdf(options));
  EXPECT_EQ(
      facade.VerifyOutputFile(Utf8ToUtf16(source), Utf8ToUtf16(output), u"owner", u"user", 1, kAllAllowed),
      1);
  EXPECT_EQ(Verify(source, output, u"owner", u"user", 1, kAllAllowed), kErrorVerifyPageCount);
  // Unreadable to the direct reader: the loader's count alone decides.
  WriteSource("source.pdf", "%PDF-1.4\nno cross-reference data\n");
  EXPECT_EQ(
      facade.VerifyOutputFile(Utf8ToUtf16(source), Utf8ToUtf16(output), u"owner", u"user", 1, kAllAllowed),
      1);
  EXPECT_EQ(Verify(source, output, u"owner", u"user", 1, kAllAllowed), kErrorVerifySource);
}

}  // namespace
}  // namespace lq
