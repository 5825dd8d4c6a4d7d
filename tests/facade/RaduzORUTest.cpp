// The facade's file-to-file encryption: known answers for the Encrypt
// dictionary cross-checked by qpdf, the error codes, progress and the
// protection of the source.
#include "pdflib/facade/RaduzORU.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "pdflib/crypto/Hex.h"
#include "pdflib/crypto/Random.h"
#include "pdflib/facade/RaduzORUFactory.h"
#include "pdflib/structure/RaduzORUStructure.h"
#include "platform/ComponentSystem.h"
#include "platform/Unicode.h"
#include "tests/support/TestPdf.h"

namespace lq {
namespace {

namespace fs = std::filesystem;
using test::ShellQuote;

// Each test gets a fresh temporary folder, removed with all outputs in TearDown.
class RaduzORUTest : public ::testing::Test {
 protected:
  void SetUp() override { m_dir = test::MakeTempDir("facade"); }
  void TearDown() override { fs::remove_all(m_dir); }

  std::string Path(const std::string& name) const { return m_dir + "/" + name; }

  // Wraps EncryptFileToFile so the tests can pass UTF-8 paths. The facade's return value is passed
  // through unchanged.
  std::int32_t Encrypt(TRaduzORU& facade, const std::string& in, const std::string& out,
                       const std::u16string& owner, const std::u16string& user, std::int32_t strength,
                       std::int32_t permissions) {
    return facade.EncryptFileToFile(Utf8ToUtf16(in), Utf8ToUtf16(out), owner, user, strength, permissions);
  }

  std::string m_dir;
};

// Uppercases hex text byte by byte, so the dictionary's hex can be compared with the uppercase
// known answers.
std::string Upper(std::string hex) {
  for (char& c : hex)
    c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return hex;
}

// qpdf's QDF form of a file, decrypted, without the header line and the
// trailer's ID, which every output changes.
std::string QdfWithoutIdentity(const std::string& file, const std::string& password) {
  const std::string qdf = file + ".qdf";
  const test::TCommandResult r =
      test::RunCommand("qpdf --qdf --object-streams=disable --decrypt --password=" + ShellQuote(password) +
                       " " + ShellQuote(file) + " " + ShellQuote(qdf));
  // On failure, qpdf's message is returned as the text, so an equality check fails and shows why.
  if (r.exitCode != 0) return "qpdf failed: " + r.output;
  std::string text;
  std::istringstream in(test::ReadFile(qdf));
  std::string line;
  while (std::getline(in, line)) {
    // The header line and the ID line are dropped because they differ between the source and any
    // output even when the content matches.
    if (line.rfind("%PDF-", 0) == 0 || line.find("/ID [") != std::string::npos) continue;
    text += line + "\n";
  }
  return text;
}

// The Encrypt dictionary of one of our outputs: it is the last object.
struct TEncryptView {
  // The dictionary's objects belong to this structure, so the view must outlive any use of
  // dictionary.
  TPDFStructure pool;
  TPDFDictionary* dictionary = nullptr;
  std::vector<std::string> keys;

  explicit TEncryptView(const std::string& file) {
    // The last " 0 obj\n" in the file is taken as the start of the Encrypt dictionary. Adding 7
    // skips exactly those seven characters to reach the dictionary itself.
    const std::size_t obj = file.rfind(" 0 obj\n");
    if (obj == std::string::npos) return;
    dictionary = PDFCast<TPDFDictionary>(pool.ParseText(ByteView(file).substr(obj + 7)));
    // dictionary stays null when the text after that header is no dictionary, and the tests check
    // for null before using it.
    if (dictionary == nullptr) return;
    // Keys are kept in the order written, so a test can check both which entries appear and their
    // order.
    for (int i = 0; i < dictionary->EntryCount(); ++i)
      keys.push_back(dictionary->GetEntry(i).key->Value());
  }
  std::string Hex(const char* key) const {
    const auto* s = PDFCast<TPDFString>(dictionary->GetValue(key, false));
    return s != nullptr ? Upper(HexLower(s->Value())) : "<none>";
  }
  double Number(const char* key) const {
    const auto* n = PDFCast<TPDFNumeric>(dictionary->GetValue(key, false));
    // -1e9 marks a missing or non-numeric entry. It is a value no P in this table takes, so it is
    // distinguishable from any real result.
    return n != nullptr ? n->Value() : -1e9;
  }
};

// Known answers computed apart from this code base from the standard's
// algorithms (Python hashlib, a textbook RC4, openssl enc -aes-256-cbc
// -nopad) for the user password "user", the sample's identifier
// 00112233445566778899AABBCCDDEEFF and, under AES-256, random bytes 0, 1,
// 2, ...: the identifier of the facade's blank first document takes the
// first 16, the new half of the ID the next 16, then the file key (20..3F),
// the user salts (40..4F), the owner salts (50..5F) and the Perms filler
// (60..63).
TEST_F(RaduzORUTest, EncryptDictionaryKnownAnswersAndQpdfDecryptsThem) {
  // Skipped without qpdf because each row ends with qpdf decrypting the output.
  if (!test::HaveProgram("qpdf")) GTEST_SKIP() << "qpdf is not installed";
  const std::string source = Path("sample.pdf");
  test::WriteFile(source, test::MakeSamplePdf());

  struct Case {
    const char* name;
    std::int32_t strength;
    const char16_t* owner;
    std::int32_t permissions;
    std::vector<std::string> keys;
    double p;
    const char* o;
    const char* u;
    const char* oe;
    const char* ue;
    const char* perms;
  };
  // Each row fixes strength, owner, permissions, the expected key order, P and the hex of each
  // string entry. OE, UE and Perms are set only for AES 256-bit, and their absence elsewhere is
  // checked through the key list.
  const std::vector<Case> cases = {
      {"RC4 40-bit, nothing allowed",
       0,
       u"owner",
       EncodePermissionFlags(0, 0, 0, 0, 0, 0, 0, 0),
       {"Filter", "V", "R", "O", "U", "P"},
       65472,
       "94E8094419662A774442FB072E3D9F19E9D130EC09A4D0061E78FE920F7AB62F",
       "B0F066FED55A3D6BB22BB3DAFF1AA243399E0E689D66F98D416AD598A7985822",
       nullptr,
       nullptr,
       nullptr},
      {"RC4 128-bit, everything allowed",
       1,
       u"owner",
       EncodePermissionFlags(1, 1, 1, 1, 1, 1, 1, 1),
       {"Filter", "V", "R", "Length", "O", "U", "P"},
       65532,
       "0BA3835F88F90388E74E54584125CE142BE0DE24C6B0D37746E075B891756671",
       "BF9E271B57289C2A5CDB6BFCB4ADF54200000000000000000000000000000000",
       nullptr,
       nullptr,
       nullptr},
      {"AES 128-bit, print in high quality and copy, no owner password",
       2,
       u"",
       EncodePermissionFlags(1, 1, 0, 0, 0, 0, 0, 1),
       {"Filter", "V", "R", "Length", "StrF", "StmF", "CF", "O", "U", "P"},
       63700,
       "CE69E44FD4717582076B810914829E577152C3110EE581D65E53C64A4E8F578D",
       "722B029BB9AFDFCFA14E1ECD45A62CC200000000000000000000000000000000",
       nullptr,
       nullptr,
       nullptr},
      {"AES 256-bit, nothing allowed",
       3,
       u"owner",
       EncodePermissionFlags(0, 0, 0, 0, 0, 0, 0, 0),
       {"Filter", "V", "R", "Length", "StrF", "StmF", "CF", "O", "U", "OE", "UE", "Perms", "P"},
       -3904,
       "98E9C3DC104128C2003962574F1668D1E3109BB9D3E99D7966EB48336F05C605505152535455565758595A5B5C5D5E5F",
       "3C96FB3F67462B534F93C1F922C3F167EB6934AE0FFC3107795586378A8BC1D1404142434445464748494A4B4C4D4E4F",
       "A004ACD99ECE06637B1393C364D64D4C2C0091DD636FFEF25D44B28ED2847D78",
       "5E493D9EA6CC1940CD106C476D3011D784C06910E98C03DAC8F555B0C16BAD79",
       "C8A15C0CFF4F493BA928E8F8926212EE"},
  };

  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Every row writes the same output name, and each later row replaces it.
    const std::string output = Path("out.pdf");
    {
      // The counting random source is in force only inside this block. The facade is built here
      // too, so its blank document takes the first 16 counted bytes, as the known answers assume.
      TScopedRandomSourceForTesting fixed(CountingRandomSourceForTesting(0));
      TRaduzORU0816 facade;
      ASSERT_EQ(Encrypt(facade, source, output, c.owner, u"user", c.strength, c.permissions), 1)
          << facade.ErrorCode();
    }
    // The output is parsed only after the block ends, once the facade is destroyed and the test
    // random source is restored.
    const TEncryptView encrypt(test::ReadFile(output));
    ASSERT_NE(encrypt.dictionary, nullptr);
    EXPECT_EQ(encrypt.keys, c.keys);
    EXPECT_EQ(encrypt.Number("P"), c.p);
    EXPECT_EQ(encrypt.Hex("O"), c.o);
    EXPECT_EQ(encrypt.Hex("U"), c.u);
    // RC4 and AES 128-bit rows carry null here, so OE, UE and Perms are compared only for AES
    // 256-bit.
    if (c.oe != nullptr) {
      EXPECT_EQ(encrypt.Hex("OE"), c.oe);
      EXPECT_EQ(encrypt.Hex("UE"), c.ue);
      EXPECT_EQ(encrypt.Hex("Perms"), c.perms);
    }

    // qpdf decrypts what we wrote back to the source, every string and
    // stream: both files' QDF forms are equal but for the header and the
    // new second half of the ID.
    EXPECT_EQ(QdfWithoutIdentity(output, "user"), QdfWithoutIdentity(source, ""));
  }
}

TEST_F(RaduzORUTest, EmptyOwnerPasswordUnderAes256NeverOpensWithoutThePassword) {
  if (!test::HaveProgram("qpdf")) GTEST_SKIP() << "qpdf is not installed";
  const std::string source = Path("sample.pdf");
  const std::string output = Path("out.pdf");
  test::WriteFile(source, test::MakeSamplePdf());
  TRaduzORU0816 facade;
  // Strength 3 with an empty owner and user "secret".
  ASSERT_EQ(Encrypt(facade, source, output, u"", u"secret", 3, EncodePermissionFlags(1, 1, 1, 1, 1, 1, 1, 1)),
            1);

  // An empty --password tries the empty string. It must fail, so an empty owner password does not
  // leave the file open to anyone.
  EXPECT_NE(test::RunCommand("qpdf --show-npages --password= " + ShellQuote(output)).exitCode, 0)
      << "the empty password must not open the file, as owner or as user";
  const test::TCommandResult user =
      test::RunCommand("qpdf --show-encryption --password=secret " + ShellQuote(output));
  EXPECT_EQ(user.exitCode, 0) << user.output;
  // The owner password stands in for the user password.
  EXPECT_NE(user.output.find("Supplied password is owner password"), std::string::npos) << user.output;
}

// An encrypted source is protected anew only with a password that opens it
// as owner, in both paths; the verifier reads its page tree from encrypted
// object streams with that password.
TEST_F(RaduzORUTest, EncryptedSourcesAreProtectedAnewOnlyAsOwner) {
  // Skipped without qpdf because qpdf builds the encrypted source.
  if (!test::HaveProgram("qpdf")) GTEST_SKIP() << "qpdf is not installed";
  test::TSamplePdfOptions options;
  options.xrefStream = true;
  const std::string plain = Path("plain.pdf");
  test::WriteFile(plain, test::MakeSamplePdf(options));
  const std::string source = Path("source.pdf");
  // qpdf protects the sample with user password "su" and owner password "so" at 256 bits, and puts
  // objects into object streams, so the page tree can only be read after decryption.
  const test::TCommandResult made =
      test::RunCommand("qpdf --object-streams=generate --encrypt su so 256 -- " + ShellQuote(plain) + " " +
                       ShellQuote(source));
  ASSERT_EQ(made.exitCode, 0) << made.output;
  const std::int32_t all = EncodePermissionFlags(1, 1, 1, 1, 1, 1, 1, 1);

  struct Case {
    const char* name;
    std::optional<std::u16string> password;
    std::int32_t advanceCode;
    std::int32_t documentCode;  // of LoadDocumentFile, else of EncryptDocument
  };
  // advanceCode is the file-to-file result. documentCode is the load's code when loading fails and
  // the EncryptDocument code otherwise. With no password or a wrong one the document path fails at
  // load, with kErrorPassword.
  const Case cases[] = {
      {"no source password", std::nullopt, kErrorSourceEncrypted, kErrorPassword},
      {"the owner password", u"so", kErrorNone, kErrorNone},
      {"the user password", u"su", kErrorSourceUserOnly, kErrorSourceUserOnly},
      {"a wrong password", u"sx", kErrorSourcePasswordWrong, kErrorPassword},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string advanced = Path("advance.pdf");
    const std::string whole = Path("document.pdf");
    fs::remove(advanced);
    fs::remove(whole);
    {
      TRaduzORU0816 facade;
      // SetSourcePassword is used only when the row has a password. Otherwise the facade is left
      // with no source password at all.
      if (c.password) facade.SetSourcePassword(*c.password);
      EXPECT_EQ(Encrypt(facade, source, advanced, u"no", u"nu", kStrengthAes256R6, all),
                c.advanceCode == kErrorNone ? 1 : 0);
      EXPECT_EQ(facade.ErrorCode(), c.advanceCode);
      // An output file exists exactly when the file-to-file call reported success.
      EXPECT_EQ(fs::exists(advanced), c.advanceCode == kErrorNone);
    }
    {
      TRaduzORU0816 facade;
      if (c.password) facade.SetSourcePassword(*c.password);
      // Loading is also passed the row's password, or the empty string when there is none.
      const std::int32_t loaded = facade.LoadDocumentFile(Utf8ToUtf16(source), c.password.value_or(u""));
      std::int32_t code = facade.ErrorCode();
      // EncryptDocument and SaveDocumentFile are tried only after a successful load. Opening as
      // user is accepted by the load but refused by EncryptDocument with kErrorSourceUserOnly.
      if (loaded == 1) {
        facade.EncryptDocument(u"no", u"nu", kStrengthAes128, all);
        code = facade.ErrorCode();
        if (code == kErrorNone) {
          EXPECT_EQ(facade.SaveDocumentFile(Utf8ToUtf16(whole)), 1);
        }
      }
      EXPECT_EQ(code, c.documentCode);
      EXPECT_EQ(fs::exists(whole), c.documentCode == kErrorNone);
    }
    // Rows that produced nothing have no outputs to verify.
    if (c.advanceCode != kErrorNone) continue;
    for (const auto& [output, strength] :
         {std::pair(advanced, kStrengthAes256R6), std::pair(whole, kStrengthAes128)}) {
      SCOPED_TRACE(output);
      const test::TCommandResult check = test::RunCommand("qpdf --check --password=nu " + ShellQuote(output));
      EXPECT_EQ(check.exitCode, 0) << check.output;
      EXPECT_EQ(QdfWithoutIdentity(output, "nu").empty(), false);
      // The source's pages are in encrypted object streams: only its password lets them be counted.
      TRaduzORU0816 verifier;
      // A fresh verifier has no source password. Opening the encrypted source fails, so
      // verification must return 0 with one of the two codes below, depending on where the failure
      // is noticed.
      EXPECT_EQ(
          verifier.VerifyOutputFile(Utf8ToUtf16(source), Utf8ToUtf16(output), u"no", u"nu", strength, all),
          0);
      // Without it they cannot be read, and the output cannot be shown to match.
      EXPECT_TRUE(verifier.ErrorCode() == kErrorVerifySource || verifier.ErrorCode() == kErrorVerifyPageCount)
          << verifier.ErrorCode();
      // With the source owner password the verifier can read the source's pages and shows that the
      // output matches it.
      verifier.SetSourcePassword(u"so");
      EXPECT_EQ(
          verifier.VerifyOutputFile(Utf8ToUtf16(source), Utf8ToUtf16(output), u"no", u"nu", strength, all), 1)
          << verifier.ErrorCode();
    }
    const test::TCommandResult encryption =
        test::RunCommand("qpdf --show-encryption --password=no " + ShellQuote(advanced));
    // The file-to-file output was asked for kStrengthAes256R6, and qpdf's "R = 6" line confirms
    // that revision.
    EXPECT_NE(encryption.output.find("R = 6"), std::string::npos) << encryption.output;
  }
}

TEST_F(RaduzORUTest, PasswordsAreWindows1252) {
  if (!test::HaveProgram("qpdf")) GTEST_SKIP() << "qpdf is not installed";
  const std::string source = Path("sample.pdf");
  const std::string output = Path("out.pdf");
  test::WriteFile(source, test::MakeSamplePdf());
  // Strengths 1 and 3 cover one RC4 and one AES case.
  for (std::int32_t strength : {1, 3}) {
    SCOPED_TRACE(strength);
    TRaduzORU0816 facade;
    // The user password is e-acute followed by the euro sign.
    ASSERT_EQ(Encrypt(facade, source, output, u"owner", u"\u00e9\u20ac", strength,
                      EncodePermissionFlags(1, 0, 0, 0, 0, 0, 0, 0)),
              1);
    // E9 is e-acute and 80 the euro sign in Windows-1252.
    EXPECT_EQ(test::RunCommand("qpdf --check --password-mode=bytes --password=$(printf '\\351\\200') " +
                               ShellQuote(output))
                  .exitCode,
              0);
    // The two UTF-8 bytes of e-acute must fail, so the password is not keyed from UTF-8.
    EXPECT_NE(test::RunCommand("qpdf --check --password-mode=bytes --password=$(printf '\\303\\251') " +
                               ShellQuote(output))
                  .exitCode,
              0)
        << "the UTF-8 bytes are not the password";
  }
}

TEST_F(RaduzORUTest, FailuresSetTheirCodes) {
  const std::string sample = Path("sample.pdf");
  test::WriteFile(sample, test::MakeSamplePdf());
  const std::string notPdf = Path("text.pdf");
  // The text is long enough that a failure cannot come from a file too short to hold a header.
  test::WriteFile(notPdf, "just some text, long enough to be read as a header window\n");
  const std::string encrypted = Path("encrypted.pdf");
  {
    TRaduzORU0816 facade;
    // An AES 128-bit copy made here so the "already encrypted" row has an input this facade
    // produced.
    ASSERT_EQ(
        Encrypt(facade, sample, encrypted, u"o", u"u", 2, EncodePermissionFlags(0, 0, 0, 0, 0, 0, 0, 0)), 1);
  }
  const std::string noCatalog = Path("no-catalog.pdf");
  // The "<" opens no dictionary, so Root resolves to something that is not a dictionary and the
  // file is refused with 409.
  test::WriteFile(
      noCatalog,
      "%PDF-1.4\n1 0 obj <\n/Type /Catalog\n>>\nxref\n0 2\n0000000000 65535 f \n0000000009 00000 n \n"
      "trailer << /Root 1 0 R /Size 2 >>\nstartxref\n37\n%%EOF\n");
  const std::int32_t good = EncodePermissionFlags(1, 0, 0, 0, 0, 0, 0, 0);

  struct Case {
    const char* name;
    std::string input;
    std::string output;
    std::int32_t strength;
    std::int32_t permissions;
    std::int32_t code;
  };
  // Whatever fails, no output (nor a temporary) is left behind, and the
  // system's reason names the cause.
  const std::vector<Case> cases = {
      {"strength 5", Path("missing.pdf"), Path("o1.pdf"), 5, good, 407},
      {"strength -1", sample, Path("o2.pdf"), -1, good, 407},
      {"bad check byte", sample, Path("o3.pdf"), 0, 0xFF | (0x33 << 16), 408},
      {"missing input", Path("missing.pdf"), Path("o4.pdf"), 0, good, kErrorSourceNotFound},
      {"input is a folder", m_dir, Path("o4.pdf"), 0, good, kErrorSourceNotRegular},
      {"output folder missing", sample, Path("none/o5.pdf"), 0, good, kErrorOutputFolderMissing},
      {"output is a folder", sample, m_dir, 0, good, kErrorOutputNotRegular},
      {"already encrypted", encrypted, Path("o6.pdf"), 0, good, 406},
      {"not a PDF", notPdf, Path("o7.pdf"), 0, good, 409},
      {"Root is no dictionary", noCatalog, Path("o9.pdf"), 0, good, 409},
  };
  // Counts the entries in the folder. A count that is unchanged after every row shows no output or
  // temporary file was left.
  const auto entries = [this] {
    return std::distance(fs::directory_iterator(m_dir), fs::directory_iterator());
  };
  // Taken after the sample, the text file, the encrypted copy and the no-catalog file exist, so
  // only files left by the rows change it.
  const auto before = entries();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TRaduzORU0816 facade;
    EXPECT_EQ(Encrypt(facade, c.input, c.output, u"", u"", c.strength, c.permissions), 0);
    EXPECT_EQ(facade.ErrorCode(), c.code);
    EXPECT_EQ(entries(), before);
  }

  // Junk in bits 8-15 and 24-31 is not looked at.
  TRaduzORU0816 facade;
  // The junk bits fall only in bits 8 to 15 and 24 to 31, so the permissions stay valid and the
  // call succeeds.
  EXPECT_EQ(Encrypt(facade, sample, Path("o8.pdf"), u"", u"", 0, good | 0x7F00 | 0x5A000000), 1);
  EXPECT_EQ(facade.ErrorCode(), 0);
}

// The output is written beside its name and renamed into place when
// complete: a failure leaves the file that was there, a success replaces it.
TEST_F(RaduzORUTest, AFailureKeepsTheExistingOutput) {
  const std::string notPdf = Path("not.pdf");
  const std::string sample = Path("sample.pdf");
  test::WriteFile(notPdf, "no PDF at all");
  test::WriteFile(sample, test::MakeSamplePdf());
  test::WriteFile(Path("out.pdf"), "last good output");
  const std::int32_t none = EncodePermissionFlags(0, 0, 0, 0, 0, 0, 0, 0);
  {
    TRaduzORU0816 facade;
    // Reading not.pdf fails, and out.pdf must keep its earlier bytes.
    EXPECT_EQ(Encrypt(facade, notPdf, Path("out.pdf"), u"", u"", 1, none), 0);
    EXPECT_EQ(test::ReadFile(Path("out.pdf")), "last good output");
  }
  {
    TRaduzORU0816 facade;
    // A good source replaces out.pdf with a new PDF.
    EXPECT_EQ(Encrypt(facade, sample, Path("out.pdf"), u"", u"", 1, none), 1);
    EXPECT_EQ(test::ReadFile(Path("out.pdf")).rfind("%PDF-1.4", 0), 0u);
  }
  // Exactly three entries remain: not.pdf, sample.pdf and out.pdf. Neither call left a temporary
  // file.
  EXPECT_EQ(std::distance(fs::directory_iterator(m_dir), fs::directory_iterator()), 3);
}

TEST_F(RaduzORUTest, DamagedSourcesAreRecoveredInBothPathsAndSaySo) {
  const std::int32_t permissions = EncodePermissionFlags(1, 1, 0, 0, 0, 0, 0, 0);
  // Each damaged case carries its bytes, whether the reader must rebuild it and its page count.
  for (const test::TDamagedPdfCase& c : test::MakeDamagedPdfs()) {
    SCOPED_TRACE(c.name);
    const std::string source = Path(c.name + ".pdf");
    test::WriteFile(source, c.bytes);
    TRaduzORU0816 facade;
    const std::string direct = Path(c.name + "-direct.pdf");
    ASSERT_EQ(Encrypt(facade, source, direct, u"owner", u"", 2, permissions), 1);
    // LastSourceRecovered reports whether the last source read had to be rebuilt. Both paths must
    // report it the same way for the same bytes.
    EXPECT_EQ(facade.LastSourceRecovered(), c.rebuilt);
    ASSERT_EQ(facade.LoadDocumentFile(Utf8ToUtf16(source), u""), 1);
    EXPECT_EQ(facade.LastSourceRecovered(), c.rebuilt);
    ASSERT_EQ(facade.EncryptDocument(u"owner", u"", 2, permissions), 1);
    const std::string whole = Path(c.name + "-whole.pdf");
    ASSERT_EQ(facade.SaveDocumentFile(Utf8ToUtf16(whole)), 1);
    // The source's cross-reference streams are its structure, not its document: neither output
    // carries one (names are never encrypted, so the raw bytes show any).
    for (const std::string& output : {direct, whole}) {
      const std::string bytes = test::ReadFile(output);
      EXPECT_EQ(bytes.find("/XRef"), std::string::npos) << output;
      // One table of one subsection over every number below Size: numbers the source
      // left without an object are listed free, not left out.
      const std::size_t table = bytes.rfind("\nxref\n");
      // The last "\nxref\n" is the output's own table. Its first subsection header follows the six
      // characters of that marker.
      ASSERT_NE(table, std::string::npos) << output;
      const std::size_t size = bytes.find("/Size ", table);
      ASSERT_NE(size, std::string::npos) << output;
      // The header must read "0 N", where N is the trailer's Size. For example, /Size 7 requires
      // "0 7", one subsection covering numbers 0 to 6.
      EXPECT_EQ(bytes.substr(table + 6, bytes.find('\n', table + 6) - table - 6),
                "0 " + std::to_string(std::stoi(bytes.substr(size + 6))))
          << output;
    }
    // The qpdf checks are optional here, unlike the structure checks above, which always run.
    if (test::HaveProgram("qpdf")) {
      for (const std::string& output : {direct, whole}) {
        const test::TCommandResult check = test::RunCommand("qpdf --check " + ShellQuote(output) + " 2>&1");
        EXPECT_EQ(check.exitCode, 0) << output << "\n" << check.output;
        const test::TCommandResult pages = test::RunCommand("qpdf --show-npages " + ShellQuote(output));
        EXPECT_EQ(pages.output, std::to_string(c.pages) + "\n") << output;
      }
    }
    // The next source that is not recovered clears the flag, even when it fails.
    EXPECT_EQ(Encrypt(facade, Path("missing.pdf"), Path("none.pdf"), u"", u"", 2, permissions), 0);
    // A missing source is not rebuilt, so the flag is cleared even though the call fails.
    EXPECT_FALSE(facade.LastSourceRecovered());
  }
}

TEST_F(RaduzORUTest, AnEncryptedSourceWithDamagedDataIsStillRefused) {
  const std::string sample = Path("sample.pdf");
  test::WriteFile(sample, test::MakeSamplePdf());
  const std::string encrypted = Path("encrypted.pdf");
  {
    TRaduzORU0816 facade;
    // An AES 128-bit copy with an owner password and no user password, used as the base for both
    // damaged variants.
    ASSERT_EQ(Encrypt(facade, sample, encrypted, u"o", u"", 2, EncodePermissionFlags(0, 0, 0, 0, 0, 0, 0, 0)),
              1);
  }
  // No "startxref": only a scan finds the objects and the trailer naming the Encrypt dictionary.
  std::string bytes = test::ReadFile(encrypted);
  // Everything from "startxref" on is replaced by a bare end marker, so the objects and trailer
  // can only be found by a scan.
  bytes = bytes.substr(0, bytes.rfind("startxref")) + "%%EOF\n";
  // The same with no page tree left either: a rebuilt file without one is refused, but an
  // encrypted one still as encrypted, as the whole-document path refuses it.
  std::string withoutPages = bytes;
  // "/Pagez" has the same six characters as "/Pages", so no object's length changes. Every
  // occurrence is renamed, so no page tree can be found.
  for (std::size_t at = withoutPages.find("/Pages"); at != std::string::npos;
       at = withoutPages.find("/Pages"))
    withoutPages.replace(at, 6, "/Pagez");
  for (const auto& [name, damagedBytes] :
       {std::pair{"no startxref", bytes}, {"no page tree", withoutPages}}) {
    SCOPED_TRACE(name);
    const std::string damaged = Path("damaged.pdf");
    test::WriteFile(damaged, damagedBytes);
    TRaduzORU0816 facade;
    EXPECT_EQ(
        Encrypt(facade, damaged, Path("out.pdf"), u"", u"", 2, EncodePermissionFlags(0, 0, 0, 0, 0, 0, 0, 0)),
        0);
    // Both variants must still be refused as encrypted sources, not as broken or page-less ones,
    // and no output may be left.
    EXPECT_EQ(facade.ErrorCode(), kErrorSourceEncrypted);
    EXPECT_FALSE(fs::exists(Path("out.pdf")));
  }
}

TEST_F(RaduzORUTest, AnOutputThatNamesTheSourceIsRefusedAndTheSourceKept) {
  const std::string sample = Path("sample.pdf");
  const std::string bytes = test::MakeSamplePdf();
  test::WriteFile(sample, bytes);
  // A symbolic link to the source is a third way the output can name the same file.
  fs::create_symlink(sample, Path("link.pdf"));
  for (const std::string& output : {sample, Path("./sample.pdf"), Path("link.pdf")}) {
    SCOPED_TRACE(output);
    TRaduzORU0816 facade;
    EXPECT_EQ(Encrypt(facade, sample, output, u"", u"", 1, EncodePermissionFlags(0, 0, 0, 0, 0, 0, 0, 0)), 0);
    // 402 comes for the plain path, a path with "./" in it and the link alike, and the source
    // bytes stay untouched each time.
    EXPECT_EQ(facade.ErrorCode(), 402);
    EXPECT_EQ(test::ReadFile(sample), bytes);
  }
}

TEST_F(RaduzORUTest, FreeNumbersAreLeftOutOfTheTable) {
  if (!test::HaveProgram("qpdf")) GTEST_SKIP() << "qpdf is not installed";
  // An update deleted object 4 and raised its generation to 1, while the
  // page still names "4 0 R".
  std::string pdf = "%PDF-1.4\n";
  // The byte offsets of each object as written, used to build the first xref table.
  std::vector<std::size_t> at;
  auto object = [&](const std::string& text) {
    at.push_back(pdf.size());
    pdf += text;
  };
  object("1 0 obj\n<< /Type /Catalog /Pages 2 0 R >>\nendobj\n");
  object("2 0 obj\n<< /Type /Pages /Count 1 /Kids [3 0 R] >>\nendobj\n");
  object("3 0 obj\n<< /Type /Page /Parent 2 0 R /MediaBox [0 0 100 100] /Contents 4 0 R >>\nendobj\n");
  object("4 0 obj\n<< /Length 0 >>\nstream\n\nendstream\nendobj\n");
  auto entry = [](std::size_t offset, int generation, char kind) {
    char line[32];
    // Each entry is 10 offset digits, a space, 5 generation digits, a space, the kind letter, a
    // space and a newline. That makes 20 characters, well inside the 32-byte buffer.
    std::snprintf(line, sizeof line, "%010zu %05d %c \n", offset, generation, kind);
    return std::string(line);
  };
  const std::size_t first = pdf.size();
  // The first section lists objects 1 to 4 as in use, after the usual free entry for number 0.
  pdf += "xref\n0 5\n" + entry(0, 65535, 'f');
  for (std::size_t offset : at)
    pdf += entry(offset, 0, 'n');
  pdf += "trailer\n<< /Size 5 /Root 1 0 R >>\nstartxref\n" + std::to_string(first) + "\n%%EOF\n";
  const std::size_t update = pdf.size();
  // The update points the free list's head at 4 and marks object 4 free with generation 1. The
  // catalog's page still refers to "4 0 R".
  pdf += "xref\n0 1\n" + entry(4, 65535, 'f') + "4 1\n" + entry(0, 1, 'f') +
         "trailer\n<< /Size 5 /Root 1 0 R /Prev " + std::to_string(first) + " >>\nstartxref\n" +
         std::to_string(update) + "\n%%EOF\n";
  const std::string source = Path("deleted.pdf");
  const std::string output = Path("deleted-out.pdf");
  test::WriteFile(source, pdf);

  TRaduzORU0816 facade;
  ASSERT_EQ(Encrypt(facade, source, output, u"o", u"", 1, EncodePermissionFlags(0, 0, 0, 0, 0, 0, 0, 0)), 1);
  const std::string written = test::ReadFile(output);
  // A freed number must not be written, in either generation.
  EXPECT_EQ(written.find("\n4 1 obj"), std::string::npos);
  EXPECT_EQ(written.find("\n4 0 obj"), std::string::npos);
  // Size is 5, so the Encrypt dictionary takes number 5.
  EXPECT_NE(written.find("\n5 0 obj"), std::string::npos) << "the Encrypt dictionary keeps its number";
  const test::TCommandResult check = test::RunCommand("qpdf --check " + ShellQuote(output));
  EXPECT_EQ(check.exitCode, 0) << check.output;
}

TEST_F(RaduzORUTest, ProgressIsReportedOncePerValue) {
  test::TTestPdfBuilder builder;
  builder.AddObject(1, "<< /Type /Catalog /Pages 2 0 R >>");
  builder.AddObject(2, "<< /Type /Pages /Count 1 /Kids [3 0 R] >>");
  builder.AddObject(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 100 100] >>");
  const std::string three = Path("three.pdf");
  // Three objects, so three progress steps are expected.
  test::WriteFile(three, builder.Build());
  const std::string empty = Path("empty.pdf");
  test::WriteFile(empty,
                  "%PDF-1.4\nxref\n0 1\n0000000000 65535 f \ntrailer\n<< /Size 1 >>\nstartxref\n9\n%%EOF\n");

  TRaduzORU0816 facade;
  std::vector<std::int32_t> reported;
  facade.SetOnProgress([&](std::int32_t percent) { reported.push_back(percent); });
  ASSERT_EQ(Encrypt(facade, three, Path("o.pdf"), u"", u"", 1, EncodePermissionFlags(0, 0, 0, 0, 0, 0, 0, 0)),
            1);
  // The percentages are integer shares of three objects: 100 × 1 / 3 = 33, 100 × 2 / 3 = 66 and
  // 100 × 3 / 3 = 100. Each value is reported once.
  EXPECT_EQ(reported, (std::vector<std::int32_t>{33, 66, 100}));

  // No objects means no catalog: the copy could not be opened, so the
  // source is refused before any object is reported.
  TRaduzORU0816 fresh;
  reported.clear();
  // A new facade with its own callback, so nothing reported by the first run is counted.
  fresh.SetOnProgress([&](std::int32_t percent) { reported.push_back(percent); });
  EXPECT_EQ(Encrypt(fresh, empty, Path("e.pdf"), u"", u"", 0, EncodePermissionFlags(0, 0, 0, 0, 0, 0, 0, 0)),
            0);
  // The file has Size 1 and only the free entry, so there is no catalog and the source is refused
  // with 409 before any object is processed.
  EXPECT_EQ(fresh.ErrorCode(), 409);
  EXPECT_TRUE(reported.empty());
}

TEST_F(RaduzORUTest, ManyObjectsSpanSeveralPoolRenewals) {
  if (!test::HaveProgram("qpdf")) GTEST_SKIP() << "qpdf is not installed";
  test::TSamplePdfOptions options;
  options.pages = 80;  // 240 page objects: the working pool is renewed several times
  // Both xref forms are run, so object streams and plain tables each cross the renewals.
  for (bool xrefStream : {false, true}) {
    SCOPED_TRACE(xrefStream);
    options.xrefStream = xrefStream;
    const std::string source = Path("big.pdf");
    const std::string output = Path("big-out.pdf");
    test::WriteFile(source, test::MakeSamplePdf(options));
    TRaduzORU0816 facade;
    ASSERT_EQ(Encrypt(facade, source, output, u"o", u"u", 2, EncodePermissionFlags(1, 1, 1, 1, 1, 1, 1, 1)),
              1);
    const test::TCommandResult check = test::RunCommand("qpdf --check --password=u " + ShellQuote(output));
    EXPECT_EQ(check.exitCode, 0) << check.output;
    // All 80 pages must survive, as counted by qpdf with the user password.
    EXPECT_EQ(test::RunCommand("qpdf --show-npages --password=u " + ShellQuote(output)).output, "80\n");
  }
}

TEST(RaduzORUObjectTest, CreateAndFreeAreBalanced) {
  // The component system's depth before any facade exists. It must return to exactly this value.
  const int before = ComponentSystemDepthForTesting();
  {
    std::unique_ptr<TFacadeInterface> facade = MakeRaduzORUFacade();
    // Creating the facade through the factory raises the depth by one for as long as the facade
    // lives.
    EXPECT_EQ(ComponentSystemDepthForTesting(), before + 1);
    EXPECT_EQ(facade->ErrorCode(), 0);
    auto* raduz = dynamic_cast<TRaduzORU*>(facade.get());
    ASSERT_NE(raduz, nullptr);
    ASSERT_FALSE(raduz->TempFolder().empty());
    // A non-empty temporary folder ending in "/" lets file names be appended directly.
    EXPECT_EQ(raduz->TempFolder().back(), u'/');
  }
  // Destroying the facade at the end of the block must take the depth back down by one.
  EXPECT_EQ(ComponentSystemDepthForTesting(), before);
}

}  // namespace
}  // namespace lq
