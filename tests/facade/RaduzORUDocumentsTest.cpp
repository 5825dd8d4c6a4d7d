// The facade's documents: handles and the selection, the blank first
// document, loading, encrypting and saving whole documents with their error
// codes, and the normal encryption path judged by qpdf.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "pdflib/document/RaduzORUDocument.h"
#include "pdflib/facade/RaduzORU.h"
#include "platform/Streams.h"
#include "platform/Unicode.h"
#include "tests/support/TestPdf.h"

namespace lq {
namespace {

namespace fs = std::filesystem;
using test::ShellQuote;

// Two permission values shared by the tests below: one with all eight flags set, one with only the
// first.
const std::int32_t kAllAllowed = EncodePermissionFlags(1, 1, 1, 1, 1, 1, 1, 1);
const std::int32_t kPrintOnly = EncodePermissionFlags(1, 0, 0, 0, 0, 0, 0, 0);

// Each test gets its own temporary folder, which TearDown removes with everything written there.
class RaduzORUDocumentsTest : public ::testing::Test {
 protected:
  void SetUp() override { m_dir = test::MakeTempDir("facade-docs"); }
  void TearDown() override { fs::remove_all(m_dir); }

  std::string Path(const std::string& name) const { return m_dir + "/" + name; }
  // Writes a generated sample under the given name and returns its full path. Options choose, for
  // example, the page count, xref form and header version.
  std::string Sample(const std::string& name, const test::TSamplePdfOptions& options = {}) const {
    test::WriteFile(Path(name), test::MakeSamplePdf(options));
    return Path(name);
  }
  // A copy of a sample protected by the file-to-file path.
  std::string Protected(const std::string& name, const std::u16string& owner, const std::u16string& user) {
    // The source is written beside the result as "<name>.src.pdf". It is protected at strength 2
    // with print-only permissions, and the EXPECT fails the calling test if that encryption does
    // not succeed.
    const std::string source = Sample(name + ".src.pdf");
    TRaduzORU0816 facade;
    EXPECT_EQ(
        facade.EncryptFileToFile(Utf8ToUtf16(source), Utf8ToUtf16(Path(name)), owner, user, 2, kPrintOnly),
        1);
    return Path(name);
  }

  std::string m_dir;
};

// Runs qpdf on one file. The file name is shell-quoted, and arguments are pasted in as given.
test::TCommandResult Qpdf(const std::string& arguments, const std::string& file) {
  return test::RunCommand("qpdf " + arguments + " " + ShellQuote(file));
}

// "D:" and 14 digits, then "Z" or the zone as +hh'mm' or -hh'mm'.
bool IsPdfDate(const std::string& text) {
  // True only when text has at least from+count characters and every one in that range is an ASCII
  // digit, so a short string fails instead of reading past its end.
  auto digits = [&text](std::size_t from, std::size_t count) {
    return text.size() >= from + count &&
           std::all_of(text.begin() + static_cast<std::ptrdiff_t>(from),
                       text.begin() + static_cast<std::ptrdiff_t>(from + count),
                       [](char c) { return c >= '0' && c <= '9'; });
  };
  // After "D:" come 14 digits at positions 2 to 15, so the zone begins at position 16.
  if (text.rfind("D:", 0) != 0 || !digits(2, 14)) return false;
  const std::string zone = text.substr(16);
  if (zone == "Z") return true;
  // A seven-character zone is the sign at 16, two digits at 17 to 18, a quote at 19, two digits at
  // 20 to 21 and a quote at 22. The digits calls use whole-string positions, so zone[3] and
  // zone[6] are the same places as 19 and 22.
  return zone.size() == 7 && (zone[0] == '+' || zone[0] == '-') && digits(17, 2) && zone[3] == '\'' &&
         digits(20, 2) && zone[6] == '\'';
}

// The hexadecimal strings of the array that follows key, e.g. "/ID [<01> <02>]".
std::vector<std::string> HexStringsAfter(const std::string& text, const std::string& key) {
  // An empty result means the key is absent. The scan stops at the first "]" after the key, so
  // strings of later arrays are not collected.
  std::vector<std::string> strings;
  std::size_t at = text.find(key);
  if (at == std::string::npos) return strings;
  const std::size_t end = text.find(']', at);
  // Each "<" before that "]" opens a string that runs to the next ">". Scanning resumes from the
  // ">", so "<01> <02>" gives "01" and "02".
  while ((at = text.find('<', at)) != std::string::npos && at < end) {
    const std::size_t close = text.find('>', at);
    strings.push_back(text.substr(at + 1, close - at - 1));
    at = close;
  }
  return strings;
}

// Sorted so that two listings of the same folder compare equal whatever order the directory
// iterator returns.
std::vector<std::string> Listing(const std::string& dir) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir))
    names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

TEST_F(RaduzORUDocumentsTest, HandlesNameDocumentsAndObjectsAndOnlyOwnDocumentsAreSelected) {
  // A new facade already holds one blank document, selected, at index 0.
  TRaduzORU0816 facade;
  ASSERT_EQ(facade.DocumentCount(), 1);
  TPDFDocument* blank = facade.SelectedDocument();
  ASSERT_EQ(blank, facade.DocumentAt(0));
  // Handles are 0x58000000 plus a number given out in the order objects are first asked for. The
  // blank document asked first gets number 0, and asking again must not issue a new one.
  EXPECT_EQ(facade.ObjectHandle(blank), 0x58000000u);
  EXPECT_EQ(facade.ObjectHandle(blank), 0x58000000u) << "the same object keeps its handle";
  EXPECT_EQ(facade.ObjectHandle(THandleObject()), 0u);
  EXPECT_EQ(facade.ObjectHandle(static_cast<TPDFDocument*>(nullptr)), 0u);

  // Bits 29 and 31 are not looked at; bits 27, 28 and 30 must be set and the
  // index must be in range.
  for (DocumentHandle handle : {0x58000000u, 0xD8000000u, 0x78000000u, 0xF8000000u})
    EXPECT_EQ(facade.DocumentFromHandle(handle), blank) << std::hex << handle;
  // Each rejected value fails one rule: 0 and 0x50000000 lack bit 27, 0x48000000 lacks bit 28, and
  // 0x18000000 lacks bit 30. 0x58000001 is not yet issued, and 0x5FFFFFFF carries an index far
  // past any issued one.
  for (DocumentHandle handle : {0u, 0x58000001u, 0x50000000u, 0x48000000u, 0x18000000u, 0x5FFFFFFFu}) {
    EXPECT_EQ(facade.DocumentFromHandle(handle), nullptr) << std::hex << handle;
    EXPECT_TRUE(std::holds_alternative<std::monostate>(facade.ObjectFromHandle(handle)))
        << std::hex << handle;
    EXPECT_EQ(facade.SelectDocument(handle), 0) << std::hex << handle;
  }

  // An object that is no document has a handle but cannot be selected.
  TPDFObject* catalog = blank->CatalogDictionary();
  // The catalog is the second object asked for, so it gets number 1. ObjectFromHandle finds it,
  // but DocumentFromHandle and SelectDocument refuse it because it is no document.
  const DocumentHandle objectHandle = facade.ObjectHandle(catalog);
  EXPECT_EQ(objectHandle, 0x58000001u);
  EXPECT_EQ(facade.ObjectFromHandle(objectHandle), THandleObject(catalog));
  EXPECT_EQ(facade.DocumentFromHandle(objectHandle), nullptr);
  EXPECT_EQ(facade.SelectDocument(objectHandle), 0);
  // So can no document of another facade.
  TRaduzORU0816 other;
  // The other facade's document is the third object handled here, so it takes number 2. It
  // resolves to a pointer, but SelectDocument refuses a document this facade does not hold, and
  // the selection stays on the blank one.
  const DocumentHandle foreign = facade.ObjectHandle(other.SelectedDocument());
  EXPECT_EQ(facade.DocumentFromHandle(foreign), other.SelectedDocument());
  EXPECT_EQ(facade.SelectDocument(foreign), 0);
  EXPECT_EQ(facade.SelectedDocument(), blank);

  // A loaded document is added, handed the next handle and selected; the
  // blank one stays and can be selected again.
  const std::string sample = Sample("sample.pdf");
  // Loading appends the new document after the blank one and selects it.
  ASSERT_EQ(facade.LoadDocumentFile(Utf8ToUtf16(sample), u""), 1);
  ASSERT_EQ(facade.DocumentCount(), 2);
  TPDFDocument* loaded = facade.SelectedDocument();
  EXPECT_EQ(loaded, facade.DocumentAt(1));
  // Numbers 1 and 2 went to the catalog and the foreign document, so the loaded document gets 3.
  EXPECT_EQ(facade.ObjectHandle(loaded), 0x58000003u);
  EXPECT_EQ(facade.DocumentFileName(loaded), Utf8ToUtf16(sample));
  EXPECT_EQ(facade.DocumentFileName(blank), u"");
  EXPECT_EQ(facade.SelectDocument(0x58000000), 1);
  EXPECT_EQ(facade.SelectedDocument(), blank);
  // Bit 31 is ignored, so 0x58000003 with the top bit set still selects the loaded document.
  EXPECT_EQ(facade.SelectDocument(0x58000003 | 0x80000000), 1);
  EXPECT_EQ(facade.SelectedDocument(), loaded);
}

TEST_F(RaduzORUDocumentsTest, TheBlankFirstDocumentSavesAsAValidOnePagePdf) {
  // Without qpdf the output cannot be judged, so the test is skipped rather than failed.
  if (!test::HaveProgram("qpdf")) GTEST_SKIP() << "qpdf is not installed";
  const std::string output = Path("blank.pdf");
  TRaduzORU0816 facade;
  // The blank document can be saved without any load or encryption, and a successful save leaves
  // ErrorCode at 0.
  ASSERT_EQ(facade.SaveDocumentFile(Utf8ToUtf16(output)), 1);
  EXPECT_EQ(facade.ErrorCode(), 0);

  const test::TCommandResult check = Qpdf("--check", output);
  EXPECT_EQ(check.exitCode, 0) << check.output;
  EXPECT_EQ(Qpdf("--show-npages", output).output, "1\n");
  EXPECT_EQ(test::ReadFile(output).substr(0, 9), "%PDF-1.4\n");
  // qpdf's QDF form writes one array element per line. That is why the expected arrays below
  // contain line breaks and indentation.
  const test::TCommandResult qdf = test::RunCommand("qpdf --qdf " + ShellQuote(output) + " -");
  ASSERT_EQ(qdf.exitCode, 0) << qdf.output;
  const std::string& text = qdf.output;
  for (const std::string& expected : std::vector<std::string>{
           "/MediaBox [\n    0\n    0\n    612\n    792\n  ]",
           "/CropBox [\n    0\n    0\n    612\n    792\n  ]",
           "/ProcSet [\n      /PDF\n      /Text\n      /ImageB\n      /ImageC\n      /ImageI\n    ]",
           std::string("/Producer (") + kLibraryIdentification + ")",
           std::string("/Creator (") + kLibraryIdentification + ")"}) {
    EXPECT_NE(text.find(expected), std::string::npos) << expected << "\n" << text;
  }
  // Both date values are taken up to their closing parenthesis and must match the pattern
  // IsPdfDate accepts.
  for (const char* key : {"/CreationDate (", "/ModDate ("}) {
    const std::size_t at = text.find(key);
    ASSERT_NE(at, std::string::npos) << key;
    const std::size_t start = at + std::string(key).size();
    EXPECT_TRUE(IsPdfDate(text.substr(start, text.find(')', start) - start))) << text.substr(at, 40);
  }
  // Both halves of the ID are the same 16 bytes (qpdf would renew the second).
  const std::string written = test::ReadFile(output);
  // The raw written file is read, not qpdf's rewrite, so the ID's two halves are exactly what this
  // library produced.
  const std::vector<std::string> id = HexStringsAfter(written, "/ID");
  ASSERT_EQ(id.size(), 2u) << written;
  // 32 hex digits are 16 bytes. The two halves must be equal for a file written fresh.
  EXPECT_EQ(id[0].size(), 32u);
  EXPECT_EQ(id[0], id[1]);
}

TEST_F(RaduzORUDocumentsTest, LoadingReportsUnreadableAndLockedFilesAndLeavesTheSelection) {
  const std::string notPdf = Path("text.pdf");
  // The text is long enough that a failure cannot be blamed on a file too short to hold a header.
  test::WriteFile(notPdf, "just some text, long enough to be read as a header window\n");
  // A password-protected copy made by the file-to-file path, so the loader's password handling is
  // tested on this library's own output.
  const std::string locked = Protected("locked.pdf", u"owner", u"user");

  TRaduzORU0816 facade;
  TPDFDocument* blank = facade.SelectedDocument();
  struct Case {
    const char* name;
    std::string file;
    std::u16string password;
    std::int32_t code;
  };
  // 401 is the code for a file that cannot be read as a PDF, and 404 for a missing or wrong
  // password. Each failure must add no document and keep the blank one selected.
  const std::vector<Case> failures = {
      {"not a PDF", notPdf, u"", 401},
      {"encrypted, no password", locked, u"", 404},
      {"encrypted, wrong password", locked, u"wrong", 404},
  };
  for (const Case& c : failures) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(facade.LoadDocumentFile(Utf8ToUtf16(c.file), c.password), 0);
    EXPECT_EQ(facade.ErrorCode(), c.code);
    EXPECT_EQ(facade.DocumentCount(), 1) << "a failed load keeps no document";
    EXPECT_EQ(facade.SelectedDocument(), blank);
  }

  // A missing file, or a folder, is no loading failure: ErrorCode keeps the
  // 404 of the last attempt.
  for (const std::string& missing : {Path("missing.pdf"), m_dir}) {
    SCOPED_TRACE(missing);
    // A path that is not an openable file returns 0 without writing a code, so the 404 left by the
    // last wrong-password row is still visible.
    EXPECT_EQ(facade.LoadDocumentFile(Utf8ToUtf16(missing), u""), 0);
    EXPECT_EQ(facade.ErrorCode(), 404);
    EXPECT_EQ(facade.DocumentCount(), 1);
  }

  // The right password, as user or owner, opens it; ErrorCode is reset.
  for (const std::u16string password : {u"user", u"owner"}) {
    // Both the user and the owner password open the protected copy, and each success resets
    // ErrorCode to 0.
    EXPECT_EQ(facade.LoadDocumentFile(Utf8ToUtf16(locked), password), 1);
    EXPECT_EQ(facade.ErrorCode(), 0);
  }
  // Blank plus the two successful loads of the protected copy make three documents.
  EXPECT_EQ(facade.DocumentCount(), 3);

  // The stream form reports the same codes.
  TMemoryStream garbage(ByteString("%PDF-1.4\nnothing else"));
  // A stream with a header and nothing after it fails like the unreadable file (401). The
  // following good stream load resets the code to 0 and adds a fourth document.
  EXPECT_EQ(facade.LoadDocumentStream(garbage, u""), 0);
  EXPECT_EQ(facade.ErrorCode(), 401);
  TMemoryStream sample(test::MakeSamplePdf());
  EXPECT_EQ(facade.LoadDocumentStream(sample, u""), 1);
  EXPECT_EQ(facade.ErrorCode(), 0);
  EXPECT_EQ(facade.DocumentCount(), 4);
}

TEST_F(RaduzORUDocumentsTest, EncryptDocumentChecksEncryptedThenStrengthThenPermissions) {
  const std::string locked = Protected("locked.pdf", u"owner", u"user");
  // Bits 8 to 15 and 24 to 31 are ignored, so 0x33 in bits 16 to 23 is what the facade judges, and
  // it is rejected as a check byte.
  const std::int32_t badCheck = 0xFF | (0x33 << 16);

  // An encrypted document is refused first, whatever else is wrong.
  TRaduzORU0816 facade;
  ASSERT_EQ(facade.LoadDocumentFile(Utf8ToUtf16(locked), u"user"), 1);
  // Strength 7 is out of range and the check byte is bad too, yet the encrypted document gives
  // 103. That shows the encrypted check runs first.
  for (const std::int32_t strength : {7, 1}) {
    EXPECT_EQ(facade.EncryptDocument(u"o", u"u", strength, badCheck), 0);
    EXPECT_EQ(facade.ErrorCode(), 103);
  }

  struct Case {
    const char* name;
    std::int32_t strength;
    std::int32_t permissions;
    std::int32_t code;
  };
  // Strength is checked before permissions, so strength 5 with a bad check byte gives 101. 0xFF
  // alone leaves bits 16 to 23 zero, which is refused like a wrong check byte.
  const std::vector<Case> cases = {
      {"strength 5 and a bad check byte", 5, badCheck, 101},
      {"strength -1", -1, kPrintOnly, 101},
      {"bad check byte", 0, badCheck, 102},
      {"no check byte", 3, 0xFF, 102},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh facade per row encrypts its own blank document, and a refusal must leave it unmarked
    // for encryption.
    TRaduzORU0816 fresh;
    EXPECT_EQ(fresh.EncryptDocument(u"o", u"u", c.strength, c.permissions), 0);
    EXPECT_EQ(fresh.ErrorCode(), c.code);
    EXPECT_EQ(fresh.SelectedDocument()->EncryptionState(), kDocumentNotEncrypted)
        << "a refusal changes nothing";
  }

  // Junk in bits 8-15 and 24-31 is not looked at; a marked document is
  // refused a second time, and ErrorCode is reset by each call.
  TRaduzORU0816 fresh;
  // The junk bits sit only in the ignored ranges, so the call succeeds and the blank document is
  // now marked.
  EXPECT_EQ(fresh.EncryptDocument(u"o", u"u", 1, kPrintOnly | 0x7F00 | 0x5A000000), 1);
  EXPECT_EQ(fresh.ErrorCode(), 0);
  // A marked document is refused as if it were encrypted (103) until it is saved.
  EXPECT_EQ(fresh.EncryptDocument(u"o", u"u", 1, kPrintOnly), 0);
  EXPECT_EQ(fresh.ErrorCode(), 103);
  EXPECT_EQ(fresh.SelectDocument(0x58000000), 1);
  EXPECT_EQ(fresh.ErrorCode(), 103) << "SelectDocument does not touch ErrorCode";
}

// SaveDocumentFile is expected to return 0 on failure without setting any code. Each row first
// leaves 101 in ErrorCode so that a reset to 0 can be seen.
TEST_F(RaduzORUDocumentsTest, AFailedSaveReturnsZeroWithoutCodeAndLeavesNoFile) {
  test::WriteFile(Path("plain-file"), "not a folder");
  TRaduzORU0816 facade;
  for (const std::string& output :
       {Path("missing-folder/out.pdf"), Path("plain-file/out.pdf"), m_dir, Path("ends-in-slash/")}) {
    SCOPED_TRACE(output);
    // Strength 9 is out of range, so this call only sets ErrorCode to 101 and never marks the
    // document.
    ASSERT_EQ(facade.EncryptDocument(u"o", u"u", 9, kPrintOnly), 0);  // leaves ErrorCode 101
    const std::vector<std::string> before = Listing(m_dir);
    EXPECT_EQ(facade.SaveDocumentFile(Utf8ToUtf16(output)), 0);
    EXPECT_EQ(facade.ErrorCode(), 0);
    // The listing before and after must match, so neither the output nor any temporary file may
    // remain on failure.
    EXPECT_EQ(Listing(m_dir), before) << "no file, temporary or not, is left";
  }

  // A save replaces an existing file.
  const std::string existing = Path("existing.pdf");
  test::WriteFile(existing, "old bytes");
  // The document was never marked, so a plain PDF replaces the old bytes.
  EXPECT_EQ(facade.SaveDocumentFile(Utf8ToUtf16(existing)), 1);
  EXPECT_EQ(test::ReadFile(existing).substr(0, 5), "%PDF-");
}

// The normal path as the batch run drives it: load, mark, save; qpdf opens
// every output with its passwords, refuses a wrong one and finds the pages.
TEST_F(RaduzORUDocumentsTest, NormalPathOutputsOpenInQpdfInEveryStrength) {
  if (!test::HaveProgram("qpdf")) GTEST_SKIP() << "qpdf is not installed";
  struct Case {
    const char* name;
    std::int32_t strength;
    bool xrefStream;
    const char* sourceVersion;
    const char* version;  // the output's
    std::int32_t permissions;
    const char* encryption;  // a line qpdf shows
  };
  // The output version depends on strength and source: AES 128-bit lifts a 1.3 source to 1.6, and
  // AES 256-bit lifts a 1.4 or 1.5 source to 1.7. RC4 and newer sources keep their version.
  const std::vector<Case> cases = {
      {"RC4 40-bit", 0, false, "1.3", "1.3", kAllAllowed, "R = 2"},
      {"RC4 128-bit, object stream", 1, true, "1.5", "1.5", kPrintOnly, "R = 3"},
      {"AES 128-bit", 2, false, "1.3", "1.6", kAllAllowed, "stream encryption method: AESv2"},
      {"AES 128-bit, newer source", 2, true, "1.7", "1.7", kPrintOnly, "stream encryption method: AESv2"},
      {"AES 256-bit", 3, false, "1.4", "1.7", kPrintOnly, "stream encryption method: AESv3"},
      {"AES 256-bit, object stream", 3, true, "1.5", "1.7", kAllAllowed, "stream encryption method: AESv3"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The sample is rewritten per row with three pages, the row's xref form and the row's header
    // version.
    const std::string source =
        Sample("source.pdf", {.pages = 3, .xrefStream = c.xrefStream, .version = c.sourceVersion});
    TRaduzORU0816 facade;
    ASSERT_EQ(facade.LoadDocumentFile(Utf8ToUtf16(source), u""), 1) << facade.ErrorCode();
    ASSERT_EQ(facade.EncryptDocument(u"owner-\u00e9", u"user", c.strength, c.permissions), 1)
        << facade.ErrorCode();
    // Saving twice: the document is plain again after each save.
    const std::string outputs[] = {Path("out1.pdf"), Path("out2.pdf")};
    // The same marked document is saved twice. Both outputs are then held to the same checks, so
    // the second save must match the first.
    for (const std::string& output : outputs) {
      ASSERT_EQ(facade.SaveDocumentFile(Utf8ToUtf16(output)), 1);
      EXPECT_EQ(facade.ErrorCode(), 0);
    }

    for (const std::string& output : outputs) {
      SCOPED_TRACE(output);
      // The first eight bytes are "%PDF-" plus the three-character version, for example
      // "%PDF-1.7".
      EXPECT_EQ(test::ReadFile(output).substr(0, 8), std::string("%PDF-") + c.version);
      // qpdf exits 0 here only when the file needs a password.
      EXPECT_EQ(Qpdf("--requires-password", output).exitCode, 0);
      const test::TCommandResult check = Qpdf("--check --password=user", output);
      EXPECT_EQ(check.exitCode, 0) << check.output;
      EXPECT_EQ(check.output.find("WARNING"), std::string::npos) << check.output;
      const test::TCommandResult wrong = Qpdf("--check --password=wrong", output);
      EXPECT_NE(wrong.exitCode, 0);
      // A wrong password must fail specifically as an invalid password, not on some other error.
      EXPECT_NE(wrong.output.find("invalid password"), std::string::npos) << wrong.output;

      const test::TCommandResult user = Qpdf("--show-encryption --password=user", output);
      EXPECT_NE(user.output.find("Supplied password is user password"), std::string::npos) << user.output;
      // A trailing newline is appended so "R = 2" cannot match a longer line that starts with the
      // same text.
      EXPECT_NE(user.output.find(std::string(c.encryption) + "\n"), std::string::npos) << user.output;
      // Everything permitted is P = -4 in the whole-document path.
      if (c.permissions == kAllAllowed && c.strength < 3) {
        // Only RC4 and AES 128-bit rows are checked for P = -4.
        EXPECT_NE(user.output.find("P = -4\n"), std::string::npos) << user.output;
      }
      // E9 is e-acute in Windows-1252.
      const test::TCommandResult owner = test::RunCommand(
          "qpdf --show-encryption --password-mode=bytes --password=owner-$(printf '\\351') " +
          ShellQuote(output));
      EXPECT_NE(owner.output.find("Supplied password is owner password"), std::string::npos) << owner.output;

      // Opened with the user password and written without object streams, so page content and the
      // Info title appear as plain text to search.
      const test::TCommandResult plain = test::RunCommand(
          "qpdf --qdf --object-streams=disable --password=user " + ShellQuote(output) + " -");
      ASSERT_EQ(plain.exitCode, 0) << plain.output;
      EXPECT_NE(plain.output.find("(Page 3 of 3) Tj"), std::string::npos);
      // The title's parentheses and backslash come back escaped, which shows string values are
      // decrypted intact.
      EXPECT_NE(plain.output.find("/Title (Sample \\(with parentheses\\) \\\\ and backslash)"),
                std::string::npos)
          << plain.output;
      EXPECT_EQ(Qpdf("--show-npages --password=user", output).output, "3\n");
    }
  }
}

}  // namespace
}  // namespace lq
