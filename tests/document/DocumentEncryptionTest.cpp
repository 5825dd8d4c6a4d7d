// Encrypting documents as they are saved and decrypting encrypted sources as
// they are read, judged by qpdf: our outputs must open in it with the right
// passwords only, and files it encrypts must read here as it decrypts them.
#include <filesystem>
#include <optional>

#include <gtest/gtest.h>

#include "pdflib/facade/FacadePermissions.h"
#include "tests/document/DocumentTestSupport.h"
#include "tests/support/TestPdf.h"

namespace lq::test {
namespace {

namespace fs = std::filesystem;

// QpdfEncryptArguments spells these two passwords literally, so they must stay in step with it.
constexpr char kUser[] = "user-pw";
constexpr char kOwner[] = "owner-pw";

// Empty text does not count as digits.
bool IsDigits(const std::string& text) {
  return !text.empty() && text.find_first_not_of("0123456789") == std::string::npos;
}

// "D:" and 14 digits, then "Z" or a zone such as "+01'00'".
bool IsPdfDate(const std::string& text) {
  // 17 characters is the minimum: "D:" plus 14 digits plus at least one zone character, which
  // starts at index 16.
  if (text.size() < 17 || text.compare(0, 2, "D:") != 0 || !IsDigits(text.substr(2, 14))) return false;
  const std::string zone = text.substr(16);
  // For example, "+01'00'" is 7 characters: a sign, two digits, an apostrophe, two digits and an
  // apostrophe.
  return zone == "Z" ||
         (zone.size() == 7 && (zone[0] == '+' || zone[0] == '-') && IsDigits(zone.substr(1, 2)) &&
          zone[3] == '\'' && IsDigits(zone.substr(4, 2)) && zone[6] == '\'');
}

// The two hexadecimal strings of a saved trailer's "/ID [ <a> <b> ]", or nothing.
std::optional<std::pair<std::string, std::string>> SavedId(const std::string& saved) {
  // rfind takes the last trailer in the text. Without one, at stays npos and the function returns
  // nothing.
  const std::size_t trailer = saved.rfind("trailer\n");
  const std::size_t at = trailer == std::string::npos ? trailer : saved.find("/ID [ <", trailer);
  if (at == std::string::npos) return std::nullopt;
  // at + 7 skips the seven characters of "/ID [ <".
  const std::size_t firstEnd = saved.find('>', at + 7);
  // The separator must be exactly "> <"; any other spacing gives nothing.
  if (firstEnd == std::string::npos || saved.compare(firstEnd, 3, "> <") != 0) return std::nullopt;
  const std::size_t secondEnd = saved.find('>', firstEnd + 3);
  if (secondEnd == std::string::npos || saved.compare(secondEnd, 3, "> ]") != 0) return std::nullopt;
  // Returns the hex digits alone, without their angle brackets.
  return std::make_pair(saved.substr(at + 7, firstEnd - at - 7),
                        saved.substr(firstEnd + 3, secondEnd - firstEnd - 3));
}

// What a reader sees of a sample document: Info strings, and per page the
// decoded content stream and the annotation's strings.
std::vector<std::string> PlainView(TPDFDocument& document) {
  // A value that is not a string becomes a marker text, so a changed type shows in the comparison
  // instead of crashing.
  auto text = [](const TPDFObject* object) {
    const auto* string = PDFCast<TPDFString>(object);
    return string != nullptr ? string->Value() : std::string("<not a string>");
  };
  std::vector<std::string> view;
  // A document without an Info dictionary contributes no Info lines.
  if (const auto* info = PDFCast<TPDFDictionary>(document.Trailer()->GetValue("Info", true))) {
    for (const char* key : {"Title", "Author", "Subject", "CreationDate"})
      view.push_back(key + std::string("=") + text(info->GetValue(key, true)));
  }
  // Pages are numbered from 1.
  const int pages = document.PageTree().PageCount();
  for (int p = 1; p <= pages; ++p) {
    const TPDFDictionary* page = document.PageTree().Page(p);
    const auto* contents = PDFCast<TPDFStream>(page->GetValue("Contents", true));
    view.push_back(contents != nullptr ? contents->GetDecodedData() : "<no contents>");
    if (const auto* annots = PDFCast<TPDFArray>(page->GetValue("Annots", true))) {
      for (int i = 0; i < annots->ItemCount(); ++i) {
        TPDFObject* item = annots->GetItem(i);
        // Annotations may be direct or indirect; references are resolved before the cast.
        if (const auto* reference = PDFCast<TPDFIndRef>(item)) item = reference->Resolve();
        if (const auto* annot = PDFCast<TPDFDictionary>(item))
          view.push_back(text(annot->GetValue("Contents", true)) + "|" + text(annot->GetValue("T", true)));
      }
    }
  }
  return view;
}

// Every object's text as the model holds it, by number.
std::map<int, std::string> ObjectTexts(TPDFDocument& document) {
  std::map<int, std::string> texts;
  // Keyed by object number, so two documents compare equal whatever order they hold their objects
  // in.
  for (int i = 0; i < document.ObjectCount(); ++i) {
    const int n = document.ObjectAt(i)->ObjectNumber();
    texts[n] = ObjectTextOf(document, n);
  }
  return texts;
}

// Marks a document for encryption the way the facade does: the version is
// raised first for the AES codes.
void Encrypt(TPDFDocument& document, std::uint8_t code, const std::string& owner = kOwner,
             const std::string& user = kUser, std::uint8_t upper = 0x0F, std::uint8_t lower = 0x0F) {
  // AES-128 needs at least 1.6 and AES-256 at least 1.7. RaiseVersion never lowers a version, and
  // the RC4 codes leave it as loaded.
  if (code == kStrengthAes128) document.RaiseVersion("1.6");
  if (code == kStrengthAes256) document.RaiseVersion("1.7");
  // ASSERT in a void helper only returns from the helper; the calling test continues after a
  // failure here.
  ASSERT_TRUE(document.EncryptDocumentModel(owner, user, upper, lower, code));
}

class DocumentEncryptionTest : public ::testing::Test {
 protected:
  // Each test works in its own temporary directory.
  void SetUp() override { m_dir = MakeTempDir("docenc"); }
  void TearDown() override {
    std::error_code ignored;
    // Errors from removal are ignored, so a cleanup problem cannot fail a test that passed.
    fs::remove_all(m_dir, ignored);
  }

  std::string Path(const std::string& name) const { return m_dir + "/" + name; }
  std::string Write(const std::string& name, const std::string& bytes) const {
    WriteFile(Path(name), bytes);
    return Path(name);
  }
  // The arguments form one command line, so every path and password passed in goes through
  // ShellQuote.
  static TCommandResult Qpdf(const std::string& arguments) { return RunCommand("qpdf " + arguments); }
  // The whole option is quoted as one word, so an empty password still forms its own argument.
  static std::string PasswordArg(const std::string& password) { return ShellQuote("--password=" + password); }

  // qpdf's decryption of file with password, as our loader reads it.
  std::vector<std::string> QpdfPlainView(const std::string& file, const std::string& password) {
    // The decrypted copy is written beside its source, inside the test directory.
    const std::string out = file + ".qpdf-plain.pdf";
    const TCommandResult r =
        Qpdf("--decrypt " + PasswordArg(password) + " " + ShellQuote(file) + " " + ShellQuote(out));
    // qpdf exits with 3 when it succeeds with warnings, so that code is accepted along with 0.
    EXPECT_TRUE(r.exitCode == 0 || r.exitCode == 3) << r.output;
    TPDFDocument plain;
    EXPECT_EQ(LoadBytes(plain, ReadFile(out)), kLoadOk);
    // The decrypted copy must load as plain, so the view below comes from qpdf's decryption and
    // not from ours.
    EXPECT_EQ(plain.EncryptionState(), kDocumentNotEncrypted);
    return PlainView(plain);
  }

  std::string m_dir;
};

// Revision 2 is 40-bit RC4, revision 3 is 128-bit RC4, revision 4 is 128-bit AES, revision 5
// forces the older 256-bit form, and any other value gives qpdf's default 256-bit form. The RC4
// forms need --allow-weak-crypto. The trailing "--" ends qpdf's encryption options.
std::string QpdfEncryptArguments(int revision) {
  switch (revision) {
    case 2:
      return "--allow-weak-crypto --encrypt user-pw owner-pw 40 --";
    case 3:
      return "--allow-weak-crypto --encrypt user-pw owner-pw 128 --use-aes=n --";
    case 4:
      return "--encrypt user-pw owner-pw 128 --use-aes=y --";
    case 5:
      return "--encrypt user-pw owner-pw 256 --force-R5 --";
    default:
      return "--encrypt user-pw owner-pw 256 --";
  }
}

TEST_F(DocumentEncryptionTest, EncryptedSavesOpenInQpdfWithTheirPasswordsOnly) {
  // Every check in this test runs qpdf.
  if (!HaveProgram("qpdf")) GTEST_SKIP() << "qpdf is not installed";
  struct TCase {
    std::uint8_t code;
    std::uint8_t upper;
    std::uint8_t lower;
    const char* revision;
    const char* method;  // in qpdf's --show-encryption, which names only crypt filter methods
    const char* version;
    // The expected text of the P entry, newline included, as the writer prints it.
    const char* p;
  };
  // Copy and annotate allowed; printing and changing denied; under codes 1 to
  // 3 high-quality printing denied too. Codes 0 to 2 keep P's upper bits set.
  const TCase cases[] = {
      {kStrengthRc4_40, 0x07, 0x0A, "R = 2", nullptr, "1.4", "/P -16\n"},
      {kStrengthRc4_128, 0x07, 0x0A, "R = 3", nullptr, "1.4", "/P -2064\n"},
      {kStrengthAes128, 0x07, 0x0A, "R = 4", "AESv2", "1.6", "/P -2064\n"},
      {kStrengthAes256, 0x07, 0x0A, "R = 5", "AESv3", "1.7", "/P -2064\n"},
      {kStrengthRc4_128, 0x0F, 0x0F, "R = 3", nullptr, "1.4", "/P -4\n"},
  };
  const std::string source = MakeSamplePdf();
  for (const TCase& c : cases) {
    SCOPED_TRACE("strength code " + std::to_string(c.code) + " " + c.p);
    TPDFDocument document;
    ASSERT_EQ(LoadBytes(document, source), kLoadOk);
    const std::vector<std::string> plainBefore = PlainView(document);
    const std::map<int, std::string> textsBefore = ObjectTexts(document);
    // The map is ordered, so rbegin is the highest object number; marking must place the Encrypt
    // dictionary one past it.
    const int encryptNumber = textsBefore.rbegin()->first + 1;
    Encrypt(document, c.code, kOwner, kUser, c.upper, c.lower);
    EXPECT_EQ(document.EncryptionState(), kDocumentEncrypted);
    EXPECT_EQ(document.EncryptObjectNumber(), encryptNumber);

    bool ok = false;
    const std::string saved = SaveBytes(document, &ok);
    ASSERT_TRUE(ok);
    // Nine characters: "%PDF-", the three-character version and the newline.
    EXPECT_EQ(saved.substr(0, 9), std::string("%PDF-") + c.version + "\n");
    // The Encrypt dictionary is the last object, written plain, with P as a signed number.
    const std::size_t encryptAt =
        saved.find(std::to_string(encryptNumber) + " 0 obj\n<<\n/Filter /Standard\n");
    ASSERT_NE(encryptAt, std::string::npos);
    // The search starts at the Encrypt dictionary, so P must appear there or after it.
    EXPECT_NE(saved.find(c.p, encryptAt), std::string::npos);
    // The title word would show only if Info strings were written unencrypted.
    EXPECT_EQ(saved.find("parentheses"), std::string::npos);  // the Info title
    // Memory holds every object plain again.
    std::map<int, std::string> expectedTexts = textsBefore;
    // The Encrypt dictionary is the only new object, and its text comes from the document itself.
    expectedTexts[encryptNumber] = ObjectTextOf(document, encryptNumber);
    // After saving, memory must hold every other object exactly as it was before, unencrypted.
    EXPECT_EQ(ObjectTexts(document), expectedTexts);

    const std::string file = Write("out-" + std::to_string(c.code) + ".pdf", saved);
    // qpdf must find no damage when opened with the user password.
    const TCommandResult check = Qpdf("--check " + PasswordArg(kUser) + " " + ShellQuote(file));
    EXPECT_EQ(check.exitCode, 0) << check.output;
    const TCommandResult shown = Qpdf("--show-encryption " + PasswordArg(kUser) + " " + ShellQuote(file));
    EXPECT_NE(shown.output.find(c.revision), std::string::npos) << shown.output;
    if (c.method != nullptr) {
      EXPECT_NE(shown.output.find(std::string("string encryption method: ") + c.method), std::string::npos)
          << shown.output;
    }
    // Only the rows with lower 0x0A expect low-resolution printing to be denied; the all-0x0F row
    // is skipped here.
    if (c.lower != 0x0F) {
      EXPECT_NE(shown.output.find("print low resolution: not allowed"), std::string::npos) << shown.output;
    }
    const TCommandResult asOwner = Qpdf("--show-encryption " + PasswordArg(kOwner) + " " + ShellQuote(file));
    EXPECT_NE(asOwner.output.find("Supplied password is owner password"), std::string::npos)
        << asOwner.output;
    // qpdf exits with 2 on errors, and a wrong password is one.
    const TCommandResult wrong = Qpdf("--check " + PasswordArg("not-it") + " " + ShellQuote(file));
    EXPECT_EQ(wrong.exitCode, 2);
    EXPECT_NE(wrong.output.find("invalid password"), std::string::npos) << wrong.output;
    // qpdf's decryption must read exactly as the document did before it was marked.
    EXPECT_EQ(QpdfPlainView(file, kUser), plainBefore);

    // Our own loader opens it in both roles and reads the same.
    for (const char16_t* password : {u"user-pw", u"owner-pw"}) {
      TPDFDocument reopened;
      ASSERT_EQ(LoadBytes(reopened, saved, password), kLoadOk);
      // Each password must open the file in its own role.
      EXPECT_EQ(reopened.OpenedAsOwner(), password == std::u16string(u"owner-pw"));
      EXPECT_EQ(PlainView(reopened), plainBefore);
    }
    TPDFDocument refused;
    EXPECT_EQ(LoadBytes(refused, saved, u"not-it"), kLoadWrongPassword);
  }
}

// Objects the model never loaded are written from their own text with only
// their strings encrypted; they must read back as the source's objects, and
// anything outside the form that copy takes goes the model's way.
TEST_F(DocumentEncryptionTest, UnloadedDictionariesAreCopiedWithTheirStringsEncrypted) {
  struct Case {
    int number;
    const char* body;
    bool copied;  // written in the source's own layout
  };
  // Rows 4 to 6 are dictionaries the copy keeps in the source's layout, including row 6 with its
  // stray trailing reference. A signature dictionary, an escaped name, an array, a bare string and
  // a comment are left to the model's writer.
  const std::vector<Case> cases = {
      {4, "<< /Kind /Plain /S (a \\(b\\) \\n \\101) /H <41 42 4> /N 12.5 /R 3 0 R >>", true},
      {5, "<< /Kind /Nested /A [ (one) [ <74776F> (three) ] << /D (four) >> ] /E () >>", true},
      {6, "<< /Kind /Junk /S (x) >> 7 0 R", true},
      {7, "<< /Type /Sig /ByteRange [ 0 10 20 30 ] /Contents <00FF> /Name (signer) >>", false},
      {8, "<< /Kind /Escaped#20Name /S (y) >>", false},
      {9, "[ (an) (array) ]", false},
      {10, "(a string)", false},
      {11, "<< /Kind /Comment % note\n /S (z) >>", false},
  };
  TRawPdf pdf;
  AddMinimalPages(pdf);
  for (const Case& c : cases)
    pdf.Add(c.number, c.body);
  pdf.AddClassicTable(12, "/Root 1 0 R");
  TPDFDocument source;
  ASSERT_EQ(LoadBytes(source, pdf.Text()), kLoadOk);
  // The texts from a plain load are the reference every strength code must read back.
  const std::map<int, std::string> plain = ObjectTexts(source);
  // The loop walks every strength code from RC4-40 to AES-256 R6, so it relies on the codes being
  // consecutive.
  for (std::uint8_t code = kStrengthRc4_40; code <= kStrengthAes256R6; ++code) {
    SCOPED_TRACE("strength code " + std::to_string(code));
    TPDFDocument document;
    ASSERT_EQ(LoadBytes(document, pdf.Text()), kLoadOk);
    Encrypt(document, code);
    bool ok = false;
    const std::string saved = SaveBytes(document, &ok);
    ASSERT_TRUE(ok);
    TPDFDocument reopened;
    ASSERT_EQ(LoadBytes(reopened, saved, u"user-pw"), kLoadOk);
    for (const Case& c : cases) {
      SCOPED_TRACE(c.body);
      EXPECT_EQ(ObjectTextOf(reopened, c.number), plain.at(c.number));
      const std::string header = std::to_string(c.number) + " 0 obj\n";
      // The first eight characters of the body, right after the object header, appear only if the
      // source's layout was kept.
      EXPECT_EQ(saved.find(header + std::string(c.body).substr(0, 8)) != std::string::npos, c.copied);
    }
    // Strings never appear in the clear.
    for (const char* secret : {"three", "four", "signer"})
      EXPECT_EQ(saved.find(secret), std::string::npos) << secret;
    // Each code overwrites the same file name.
    EXPECT_EQ(Qpdf("--check " + PasswordArg(kUser) + " " + ShellQuote(Write("copied.pdf", saved))).exitCode,
              0);
  }
}

TEST_F(DocumentEncryptionTest, SecondSaveRepeatsRc4AndRenewsAesInitialisationVectors) {
  TSamplePdfOptions options;
  options.xrefStream = true;  // objects from an object stream are encrypted too
  const std::string source = MakeSamplePdf(options);
  // Stream data is encrypted on the way out, on a worker thread or inline: both must leave
  // the held objects as they were.
  for (int run = 0; run < 2 * (kStrengthAes256 + 1); ++run) {
    const auto code = static_cast<std::uint8_t>(run / 2);
    const bool worker = run % 2 == 1;
    SCOPED_TRACE("strength code " + std::to_string(code) + (worker ? " with output worker" : ""));
    TPDFDocument document;
    // The output worker is chosen before loading.
    document.SetOutputWorker(worker);
    ASSERT_EQ(LoadBytes(document, source), kLoadOk);
    const std::vector<std::string> plain = PlainView(document);
    Encrypt(document, code);
    // Every object held, so that both saves print them from the model (one
    // never loaded is copied from its text, in the source's layout).
    const std::map<int, std::string> textsBefore = ObjectTexts(document);
    bool ok = false;
    const std::string first = SaveBytes(document, &ok);
    ASSERT_TRUE(ok);
    // Saving must not leave held objects encrypted, with or without the worker.
    EXPECT_EQ(ObjectTexts(document), textsBefore);
    const std::string second = SaveBytes(document, &ok);
    ASSERT_TRUE(ok);
    EXPECT_EQ(ObjectTexts(document), textsBefore);
    EXPECT_EQ(PlainView(document), plain);
    // The RC4 codes must give byte-identical saves, and the AES codes must differ between saves.
    if (code == kStrengthRc4_40 || code == kStrengthRc4_128) {
      EXPECT_EQ(first, second);
    } else {
      EXPECT_NE(first, second);
    }
    // Both saves must open with the user password and read as the plain document.
    for (const std::string* saved : {&first, &second}) {
      TPDFDocument reopened;
      ASSERT_EQ(LoadBytes(reopened, *saved, u"user-pw"), kLoadOk);
      EXPECT_EQ(PlainView(reopened), plain);
    }
  }
}

TEST_F(DocumentEncryptionTest, EveryEncryptedSaveCarriesAFileIdentifier) {
  for (const bool withId : {true, false}) {
    TSamplePdfOptions options;
    options.withId = withId;
    const std::string source = MakeSamplePdf(options);
    // kStrengthRc4_40 through kStrengthAes256 inclusive.
    for (std::uint8_t code = kStrengthRc4_40; code <= kStrengthAes256; ++code) {
      SCOPED_TRACE("strength code " + std::to_string(code) + (withId ? " with ID" : " without ID"));
      TPDFDocument document;
      ASSERT_EQ(LoadBytes(document, source), kLoadOk);
      Encrypt(document, code);
      const std::string saved = SaveBytes(document);
      const auto id = SavedId(saved);
      ASSERT_TRUE(id.has_value()) << saved.substr(saved.rfind("trailer"));
      // 32 hex digits, which is a 16-byte identifier.
      EXPECT_EQ(id->first.size(), 32u);
      EXPECT_EQ(id->first, id->second);
      if (withId) {
        // A source identifier is written unchanged; without one, a new identifier is made that
        // differs from the sample's.
        EXPECT_EQ(id->first, "00112233445566778899AABBCCDDEEFF");
      } else {
        EXPECT_NE(id->first, "00112233445566778899AABBCCDDEEFF");
      }
      // The keys under RC4 and AES-128 depend on the identifier written.
      TPDFDocument reopened;
      EXPECT_EQ(LoadBytes(reopened, saved, u"user-pw"), kLoadOk);
    }
  }
  // Two documents encrypted at once still get different identifiers.
  TSamplePdfOptions options;
  options.withId = false;
  TPDFDocument a;
  TPDFDocument b;
  ASSERT_EQ(LoadBytes(a, MakeSamplePdf(options)), kLoadOk);
  ASSERT_EQ(LoadBytes(b, MakeSamplePdf(options)), kLoadOk);
  Encrypt(a, kStrengthRc4_128);
  Encrypt(b, kStrengthRc4_128);
  // RC4 draws no IVs, so these two saves can differ only through something else the save
  // generates, such as the identifiers.
  EXPECT_NE(SaveBytes(a), SaveBytes(b));
}

TEST_F(DocumentEncryptionTest, AnEncryptedSourceWhosePageTreeCannotBeFoundIsRefusedAsEncrypted) {
  // The empty password opens the source as user (as a crypt filter with a wrong length lets it
  // in some files, whose page tree then decrypts to nothing), but no page tree is found: the
  // source is refused as encrypted, not as "not a PDF". The same damage to a plain file stays
  // "not a PDF".
  auto withoutPageTree = [](std::string bytes) {
    // The replacement is also 12 characters, so every byte offset, and with it the cross-reference
    // table, stays valid.
    const std::size_t at = bytes.find("/Pages 2 0 R");
    if (at != std::string::npos) bytes.replace(at, 12, "/Pages 0 0 R");
    return bytes;
  };
  for (std::uint8_t code : {kStrengthRc4_128, kStrengthAes128}) {
    SCOPED_TRACE("strength code " + std::to_string(code));
    TPDFDocument document;
    ASSERT_EQ(LoadBytes(document, MakeSamplePdf()), kLoadOk);
    // An empty user password lets the save open without any password.
    Encrypt(document, code, kOwner, "");
    const std::string saved = SaveBytes(document);
    // The catalog's reference appears as plain text in the encrypted save, so the damage can be
    // made the same way as in the plain file.
    ASSERT_NE(saved.find("/Pages 2 0 R"), std::string::npos);
    TPDFDocument sound;
    // Without damage the encrypted file opens with no password.
    ASSERT_EQ(LoadBytes(sound, saved), kLoadOk);
    TPDFDocument damaged;
    EXPECT_EQ(LoadBytes(damaged, withoutPageTree(saved)), kLoadWrongPassword);
  }
  const std::string plain = MakeSamplePdf();
  ASSERT_NE(plain.find("/Pages 2 0 R"), std::string::npos);
  TPDFDocument damaged;
  EXPECT_EQ(LoadBytes(damaged, withoutPageTree(plain)), kLoadNotPdf);
}

TEST_F(DocumentEncryptionTest, EmptyOwnerPasswordStandsForTheUserPassword) {
  const bool haveQpdf = HaveProgram("qpdf");
  for (std::uint8_t code = kStrengthRc4_40; code <= kStrengthAes256; ++code) {
    SCOPED_TRACE("strength code " + std::to_string(code));
    TPDFDocument document;
    ASSERT_EQ(LoadBytes(document, MakeSamplePdf()), kLoadOk);
    // The owner password is empty and the user password is "secret".
    Encrypt(document, code, "", "secret");
    const std::string saved = SaveBytes(document);

    TPDFDocument empty;
    // The empty password must not open the file, even though the owner password was given as
    // empty.
    EXPECT_EQ(LoadBytes(empty, saved, u""), kLoadWrongPassword);
    TPDFDocument owner;
    ASSERT_EQ(LoadBytes(owner, saved, u"secret"), kLoadOk);
    // "secret" opens the file; our loader reports the user role here, while qpdf below reports it
    // as the owner password.
    EXPECT_TRUE(owner.OpenedAsUser());
    EXPECT_FALSE(owner.UserPasswordEmpty());
    if (haveQpdf) {
      const std::string file = Write("empty-owner.pdf", saved);
      // qpdf's error exit: the empty password is wrong for it too.
      EXPECT_EQ(Qpdf("--check " + PasswordArg("") + " " + ShellQuote(file)).exitCode, 2);
      const TCommandResult asOwner =
          Qpdf("--show-encryption " + PasswordArg("secret") + " " + ShellQuote(file));
      EXPECT_NE(asOwner.output.find("Supplied password is owner password"), std::string::npos)
          << asOwner.output;
    }
  }
  // With both passwords empty the file opens with the empty password.
  TPDFDocument document;
  ASSERT_EQ(LoadBytes(document, MakeSamplePdf()), kLoadOk);
  Encrypt(document, kStrengthAes256, "", "");
  TPDFDocument reopened;
  // With both passwords empty, the empty password opens the file as user.
  ASSERT_EQ(LoadBytes(reopened, SaveBytes(document), u""), kLoadOk);
  EXPECT_TRUE(reopened.UserPasswordEmpty());
}

TEST_F(DocumentEncryptionTest, FilesQpdfEncryptsReadAsQpdfDecryptsThem) {
  if (!HaveProgram("qpdf")) GTEST_SKIP() << "qpdf is not installed";
  struct TCase {
    int revision;
    bool objectStreams;
  };
  // Revisions 3, 4 and 6 are also tried with object streams, whose contained objects are decrypted
  // through their stream.
  const TCase cases[] = {{2, false}, {3, false}, {3, true},  {4, false},
                         {4, true},  {5, false}, {6, false}, {6, true}};
  for (const TCase& c : cases) {
    SCOPED_TRACE("revision " + std::to_string(c.revision) + (c.objectStreams ? " with object streams" : ""));
    TSamplePdfOptions options;
    options.xrefStream = c.objectStreams;
    const std::string source = Write("source.pdf", MakeSamplePdf(options));
    const std::string encrypted = Path("qpdf-r" + std::to_string(c.revision) + ".pdf");
    const TCommandResult made =
        Qpdf(ShellQuote(source) + " " + ShellQuote(encrypted) + " " + QpdfEncryptArguments(c.revision));
    ASSERT_EQ(made.exitCode, 0) << made.output;
    // qpdf's own decryption, read by our loader, is the expected view.
    const std::vector<std::string> expected = QpdfPlainView(encrypted, kUser);
    ASSERT_FALSE(expected.empty());
    const std::string bytes = ReadFile(encrypted);

    for (const char16_t* password : {u"user-pw", u"owner-pw"}) {
      const bool asOwner = password == std::u16string(u"owner-pw");
      SCOPED_TRACE(asOwner ? "owner password" : "user password");
      TPDFDocument document;
      ASSERT_EQ(LoadBytes(document, bytes, password), kLoadOk);
      EXPECT_EQ(document.EncryptionState(), kDocumentEncrypted);
      EXPECT_EQ(document.OpenedAsUser(), !asOwner);
      EXPECT_EQ(document.OpenedAsOwner(), asOwner);
      EXPECT_FALSE(document.UserPasswordEmpty());
      // The recorded revision must match the one qpdf was asked for.
      EXPECT_EQ(document.EncryptionRecord().r, c.revision);
      EXPECT_EQ(PlainView(document), expected);
      // Opened as user only, it refuses to be marked anew (its owner's
      // restrictions would be lost); opened as owner it may be (see below).
      if (!asOwner) {
        EXPECT_FALSE(document.EncryptDocumentModel("a", "b", 0x0F, 0x0F, kStrengthRc4_128));
      }

      // Saved again, it is encrypted with the source's keys and dictionary.
      bool ok = false;
      const std::string saved = SaveBytes(document, &ok);
      ASSERT_TRUE(ok);
      EXPECT_EQ(PlainView(document), expected);
      const std::string resaved = Write("resaved.pdf", saved);
      const TCommandResult check = Qpdf("--check " + PasswordArg(kUser) + " " + ShellQuote(resaved));
      EXPECT_EQ(check.exitCode, 0) << check.output;
      // Decrypting with the owner password checks that the resave kept the owner password working
      // alongside the user check above.
      EXPECT_EQ(QpdfPlainView(resaved, kOwner), expected);
    }
    TPDFDocument refused;
    // The trailing space makes the password wrong, and a refused load leaves the document with no
    // objects.
    EXPECT_EQ(LoadBytes(refused, bytes, u"owner-pw "), kLoadWrongPassword);
    EXPECT_EQ(refused.ObjectCount(), 0);
    TPDFDocument noPassword;
    // Loading without a password fails as a wrong password, because the user password is not
    // empty.
    EXPECT_EQ(LoadBytes(noPassword, bytes), kLoadWrongPassword);
  }
}

// Saving frees each object it had to load once it is written, so a document
// never holds all of itself; what is read afterwards is the same as before,
// plain, whether the source was encrypted or is being encrypted.
TEST_F(DocumentEncryptionTest, SavingFreesWhatItLoadedAndReadsTheSameAfterwards) {
  if (!HaveProgram("qpdf")) GTEST_SKIP() << "qpdf is not installed";
  struct TCase {
    int qpdfRevision;  // 0: a plain source
    bool objectStreams;
    int code;  // strength code to mark with, -1: saved as loaded
  };
  const TCase cases[] = {
      {0, false, kStrengthAes256}, {0, true, kStrengthRc4_128}, {0, true, -1}, {4, true, -1}, {6, false, -1},
      {6, true, kStrengthAes128}};
  // The index names each encrypted file and, after the increment below, picks the worker for every
  // second case.
  int index = 0;
  for (const TCase& c : cases) {
    SCOPED_TRACE("revision " + std::to_string(c.qpdfRevision) + (c.objectStreams ? " object streams" : "") +
                 " code " + std::to_string(c.code));
    TSamplePdfOptions options;
    options.xrefStream = c.objectStreams;
    std::string bytes = MakeSamplePdf(options);
    if (c.qpdfRevision != 0) {
      const std::string source = Write("free-source.pdf", bytes);
      const std::string encrypted = Path("free-" + std::to_string(index) + ".pdf");
      const TCommandResult made =
          Qpdf(ShellQuote(source) + " " + ShellQuote(encrypted) + " " + QpdfEncryptArguments(c.qpdfRevision));
      ASSERT_EQ(made.exitCode, 0) << made.output;
      bytes = ReadFile(encrypted);
    }
    ++index;
    // qpdf-encrypted sources open as owner, so marking them anew is allowed; plain sources open
    // with the empty password.
    const char16_t* password = c.qpdfRevision != 0 ? u"owner-pw" : u"";
    auto open = [&](TPDFDocument& document) {
      ASSERT_EQ(LoadBytes(document, bytes, password), kLoadOk);
      // An ASSERT inside the lambda only returns from the lambda.
      if (c.code >= 0) Encrypt(document, static_cast<std::uint8_t>(c.code));
    };
    // The reference is opened the same way but never saved, so it gives the expected texts and
    // view.
    TPDFDocument reference;
    open(reference);
    // The Encrypt dictionary made by marking has salts of its own in each document.
    auto texts = [](TPDFDocument& d) {
      std::map<int, std::string> all = ObjectTexts(d);
      all.erase(d.EncryptObjectNumber());
      return all;
    };
    const std::map<int, std::string> expected = texts(reference);
    const std::vector<std::string> plain = PlainView(reference);

    TPDFDocument document;
    open(document);
    // Every other case saves through the output worker, to which objects freed after writing
    // hand their data over rather than copy it.
    document.SetOutputWorker(index % 2 == 0);
    auto loadedCount = [&document] {
      int loaded = 0;
      for (int i = 0; i < document.ObjectCount(); ++i)
        loaded += document.ObjectAt(i)->Loaded() ? 1 : 0;
      return loaded;
    };
    // Counted before saving, so the check after the save sees only what the save itself loaded and
    // kept.
    const int loadedBefore = loadedCount();
    const int poolBefore = document.Pool().ObjectCount();
    bool ok = false;
    const std::string saved = SaveBytes(document, &ok);
    ASSERT_TRUE(ok);
    // Only the information dictionary may join (it becomes an object of its own).
    EXPECT_LE(loadedCount(), loadedBefore + 1);
    EXPECT_LE(document.Pool().ObjectCount(), poolBefore + 8);
    // Objects loaded, freed and loaded again must read as before, apart from the Encrypt
    // dictionary.
    EXPECT_EQ(texts(document), expected);

    const std::string file = Write("free-out.pdf", saved);
    const TCommandResult check = Qpdf("--check " + PasswordArg(kUser) + " " + ShellQuote(file));
    EXPECT_EQ(check.exitCode, 0) << check.output;
    TPDFDocument reopened;
    // The user password applies whenever the output is encrypted, whether marked here or taken
    // from qpdf; otherwise the empty password is used.
    ASSERT_EQ(LoadBytes(reopened, saved, c.code >= 0 || c.qpdfRevision != 0 ? u"user-pw" : u""), kLoadOk);
    EXPECT_EQ(PlainView(reopened), plain);
  }
}

TEST_F(DocumentEncryptionTest, UnencryptedMetadataStaysPlainWhenSavedAgain) {
  if (!HaveProgram("qpdf")) GTEST_SKIP() << "qpdf is not installed";
  const std::string xmp =
      "<?xpacket begin='' id='W5M0MpCehiHzreSzNTczkc9d'?><x:xmpmeta xmlns:x='adobe:ns:meta/'/>";
  TTestPdfBuilder builder;
  builder.AddObject(1, "<< /Type /Catalog /Pages 2 0 R /Metadata 4 0 R >>");
  builder.AddObject(2, "<< /Type /Pages /Count 1 /Kids [3 0 R] >>");
  builder.AddObject(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] >>");
  builder.AddStream(4, "/Type /Metadata /Subtype /XML", xmp);
  builder.AddObject(5, "<< /Title (Plain title) >>");
  builder.SetTrailerExtra(
      "/Info 5 0 R /ID [<0102030405060708090A0B0C0D0E0F10> <0102030405060708090A0B0C0D0E0F10>]");
  const std::string source = Write("metadata.pdf", builder.Build());
  const std::string encrypted = Path("metadata-aes.pdf");
  // --cleartext-metadata leaves the metadata stream unencrypted, which the record shows as
  // encryptMetadata false.
  const TCommandResult made = Qpdf(ShellQuote(source) + " " + ShellQuote(encrypted) +
                                   " --encrypt user-pw owner-pw 128 --use-aes=y --cleartext-metadata --");
  ASSERT_EQ(made.exitCode, 0) << made.output;

  TPDFDocument document;
  ASSERT_EQ(LoadBytes(document, ReadFile(encrypted), u"user-pw"), kLoadOk);
  EXPECT_FALSE(document.EncryptionRecord().encryptMetadata);
  const auto metadataText = [&](TPDFDocument& d) {
    const auto* catalog = PDFCast<TPDFDictionary>(d.Trailer()->GetValue("Root", true));
    const auto* stream = PDFCast<TPDFStream>(catalog->GetValue("Metadata", true));
    return stream != nullptr ? stream->GetDecodedData() : std::string("<none>");
  };
  EXPECT_EQ(metadataText(document), xmp);
  const std::string saved = SaveBytes(document);
  // The XMP text appearing verbatim in the saved bytes shows that the save kept the stream
  // unencrypted.
  EXPECT_NE(saved.find(xmp), std::string::npos);
  EXPECT_EQ(metadataText(document), xmp);
  const std::string resaved = Write("metadata-resaved.pdf", saved);
  EXPECT_EQ(Qpdf("--check " + PasswordArg(kUser) + " " + ShellQuote(resaved)).exitCode, 0);
  TPDFDocument reopened;
  // Opened with the owner password, the metadata stays unencrypted and the Info string still
  // decrypts.
  ASSERT_EQ(LoadBytes(reopened, saved, u"owner-pw"), kLoadOk);
  EXPECT_EQ(metadataText(reopened), xmp);
  const auto* info = PDFCast<TPDFDictionary>(reopened.Trailer()->GetValue("Info", true));
  EXPECT_EQ(PDFCast<TPDFString>(info->GetValue("Title", true))->Value(), "Plain title");
}

TEST_F(DocumentEncryptionTest, MarkingIsRefusedForBadCodesAndMarkedDocuments) {
  TPDFDocument document;
  ASSERT_EQ(LoadBytes(document, MakeSamplePdf()), kLoadOk);
  const std::string plain = SaveBytes(document);
  // Code 5 is refused, leaving the document unmarked, so its save is byte-identical to the plain
  // one.
  EXPECT_FALSE(document.EncryptDocumentModel(kOwner, kUser, 0x0F, 0x0F, 5));
  EXPECT_EQ(document.EncryptionState(), kDocumentNotEncrypted);
  EXPECT_EQ(SaveBytes(document), plain);
  ASSERT_TRUE(document.EncryptDocumentModel(kOwner, kUser, 0x0F, 0x0F, kStrengthRc4_40));
  EXPECT_TRUE(document.OpenedAsOwner());
  // A second marking is refused, and the first strength and its 40-bit length remain.
  EXPECT_FALSE(document.EncryptDocumentModel(kOwner, kUser, 0x0F, 0x0F, kStrengthAes256));
  EXPECT_EQ(document.StrengthCode(), kStrengthRc4_40);
  EXPECT_EQ(document.EncryptionRecord().length, 40);
}

TEST(DocumentEncryptionVersionTest, RaiseVersionOnlyRaises) {
  struct TCase {
    const char* loaded;
    const char* raisedTo;
    const char* expected;
  };
  // A lower or equal target leaves the version as loaded, and an empty loaded version takes the
  // target.
  const TCase cases[] = {
      {"1.4", "1.6", "1.6"}, {"1.3", "1.7", "1.7"}, {"1.7", "1.6", "1.7"},
      {"1.6", "1.6", "1.6"}, {"2.0", "1.7", "2.0"}, {"", "1.7", "1.7"},
  };
  for (const TCase& c : cases) {
    TPDFDocument document;
    document.SetVersion(c.loaded);
    document.RaiseVersion(c.raisedTo);
    EXPECT_EQ(document.Version(), c.expected) << c.loaded << " raised to " << c.raisedTo;
  }
}

TEST_F(DocumentEncryptionTest, NewDocumentIsAValidOnePageFile) {
  TPDFDocument document;
  document.MakeNewDocument();
  EXPECT_EQ(document.Version(), "1.4");
  EXPECT_EQ(document.PageTree().PageCount(), 1);
  EXPECT_EQ(document.PageTree().SelectedPage(), 1);
  const auto* info = PDFCast<TPDFDictionary>(document.Trailer()->GetValue("Info", true));
  ASSERT_NE(info, nullptr);
  EXPECT_EQ(PDFCast<TPDFString>(info->GetValue("Producer", true))->Value(), kLibraryIdentification);
  EXPECT_EQ(PDFCast<TPDFString>(info->GetValue("Creator", true))->Value(), kLibraryIdentification);
  const std::string created = PDFCast<TPDFString>(info->GetValue("CreationDate", true))->Value();
  EXPECT_TRUE(IsPdfDate(created)) << created;
  const auto* id = PDFCast<TPDFArray>(document.Trailer()->GetValue("ID", true));
  ASSERT_NE(id, nullptr);
  ASSERT_EQ(id->ItemCount(), 2);
  // The identifier is 16 raw bytes, and both entries are equal.
  EXPECT_EQ(PDFCast<TPDFString>(id->GetItem(0))->Value().size(), 16u);
  EXPECT_EQ(PDFCast<TPDFString>(id->GetItem(0))->Value(), PDFCast<TPDFString>(id->GetItem(1))->Value());

  document.SetInfoText("ModDate", "D:19990101000000Z");
  document.SetModificationDate();
  const std::string modified = PDFCast<TPDFString>(info->GetValue("ModDate", true))->Value();
  EXPECT_TRUE(IsPdfDate(modified)) << modified;

  // The plain save is taken before marking, so one document yields both files checked below.
  const std::string plain = SaveBytes(document);
  TPDFDocument reloaded;
  ASSERT_EQ(LoadBytes(reloaded, plain), kLoadOk);
  EXPECT_EQ(reloaded.PageTree().PageCount(), 1);
  Encrypt(document, kStrengthAes256);
  const std::string encrypted = SaveBytes(document);
  // The skip comes after both saves, so the checks on our own loader run even without qpdf.
  if (!HaveProgram("qpdf")) GTEST_SKIP() << "qpdf is not installed";
  for (const auto& [name, bytes, password] : {std::tuple{"new.pdf", plain, std::string()},
                                              std::tuple{"new-aes.pdf", encrypted, std::string(kUser)}}) {
    const std::string file = Write(name, bytes);
    const TCommandResult check = Qpdf("--check " + PasswordArg(password) + " " + ShellQuote(file));
    EXPECT_EQ(check.exitCode, 0) << check.output;
    const TCommandResult pages = Qpdf("--show-npages " + PasswordArg(password) + " " + ShellQuote(file));
    // --show-npages prints the page count followed by a newline.
    EXPECT_EQ(pages.output, "1\n");
  }
}

}  // namespace
}  // namespace lq::test
