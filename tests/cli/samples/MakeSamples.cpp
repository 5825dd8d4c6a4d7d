// lq-make-samples: writes small sample PDFs of the shapes Lockquill reads
// (classic table, cross-reference stream with object streams, no ID, no
// Info) into a folder, for run.sh and the interop test, and into its
// "damaged" subfolder the same samples with damaged cross-reference data;
// with --crypt-filters protected sources whose crypt filters leave strings
// or streams plain.
#include <filesystem>
#include <iostream>
#include <string>

#include "pdflib/security/EncryptDictionary.h"
#include "pdflib/security/ObjectCrypt.h"
#include "pdflib/security/Permissions.h"
#include "pdflib/security/StandardSecurity.h"
#include "tests/support/TestPdf.h"

namespace {

// One protected page whose strings (the Info title, an annotation) or whose
// streams (the page content) are left plain by the crypt filters named.
struct TCryptFilterSample {
  const char* name;
  std::uint8_t strength;
  const char* strF;
  const char* stmF;
  lq::TCryptCoverage coverage;
};

// Builds the whole sample in memory. It derives the encryption values from the two passwords, the
// permission value and a fixed file identifier, then adds the Encrypt dictionary with the sample's
// StrF and StmF. It encrypts the page (3), its content stream (4) and the Info dictionary (6) as
// their own objects, and returns the file's bytes.
std::string MakeCryptFilterSample(const TCryptFilterSample& sample, const std::string& owner,
                                  const std::string& user) {
  using namespace lq;
  // The same identifier feeds the key computation and, as hex, both entries of the trailer's /ID,
  // so a reader derives the same key from the file.
  const ByteString fileId = "\x5a\x11\x2c\x90\x0e\x77\xd4\x31\x62\x08\xbb\x4f\x19\xe3\x85\xc6";
  const std::uint32_t p = BuildPermissionValue(0xF, 0xF, sample.strength);
  const security::NewEncryptionValues computed =
      security::ComputeNewEncryptionValues(owner, user, p, sample.strength, fileId);
  TPDFStructure pool;
  TPDFDictionary* encrypt = BuildEncryptDictionary(pool, sample.strength, computed.values, p);
  encrypt->SetValue("StrF", pool.NewName(sample.strF));
  encrypt->SetValue("StmF", pool.NewName(sample.stmF));
  // The "Plain" filter is added only when the Encrypt dictionary has a CF dictionary. Its /CFM
  // /None lets a sample that names /Plain for StmF resolve to a filter that leaves data
  // unencrypted.
  if (auto* filters = PDFCast<TPDFDictionary>(encrypt->GetValue("CF", false)))
    filters->SetValue("Plain", pool.ParseText("<< /CFM /None >>"));

  // With AES-256 every object uses the file key itself. Otherwise ObjectKeyFor derives a key from
  // the file key, the object number and generation 0, so each call to crypt must pass the number
  // the object is written under.
  const bool aes256 = IsAes256Strength(sample.strength);
  auto crypt = [&](TPDFObject* object, int number) {
    const ByteString key = aes256 ? ByteString(computed.fileKey.View())
                                  : security::ObjectKeyFor(computed.fileKey.View(), number, 0, true);
    // The coverage flags decide which of strings and streams are encrypted in place, so the parts
    // the named filters call plain stay readable.
    EncryptPDFObject(object, key, true, sample.coverage);
    return std::string(object->ToText());
  };
  test::TTestPdfBuilder pdf("1.7");
  pdf.AddObject(1, "<< /Type /Catalog /Pages 2 0 R >>");
  pdf.AddObject(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
  // The annotation's /Contents string sits inside the page object, so it is encrypted with object
  // 3's key.
  pdf.AddObject(3, crypt(pool.ParseText("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 400 200] "
                                        "/Resources << /Font << /F1 5 0 R >> >> /Contents 4 0 R "
                                        "/Annots [<< /Type /Annot /Subtype /Text /Rect [10 10 30 30] "
                                        "/Contents (A note on the page) >>] >>"),
                         3));
  TPDFStream* content = pool.NewStream("BT /F1 20 Tf 30 100 Td (Crypt filter sample text) Tj ET");
  // Only the stream's encrypted data is used; the text that crypt returns is dropped.
  crypt(content, 4);
  pdf.AddStream(4, "", std::string(content->Data()));
  pdf.AddObject(5, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>");
  pdf.AddObject(6, crypt(pool.ParseText("<< /Title (Crypt filter sample title) >>"), 6));
  // The Encrypt dictionary is written without encryption.
  pdf.AddObject(7, std::string(encrypt->ToText()));
  const ByteString hexId = pool.NewString(fileId, TStringMode::Hex)->ToText();
  pdf.SetTrailerExtra("/Info 6 0 R /Encrypt 7 0 R /ID [" + std::string(hexId) + " " + std::string(hexId) +
                      "]");
  return pdf.Build();
}

// Writes each sample as DIR/name.pdf and prints its path. Exceptions pass up to main, which turns
// them into exit code 1.
int WriteCryptFilterSamples(const std::string& dir, const std::string& owner, const std::string& user) {
  using lq::TCryptCoverage;
  // In each entry the coverage flag set to false is the side whose filter is Identity or Plain.
  // For example, "cf-aes128-both-identity" names Identity for both and so turns off both strings
  // and streams.
  const TCryptFilterSample samples[] = {
      {"cf-aes128-stmf-identity", lq::kStrengthAes128, "StdCF", "Identity", {.streams = false}},
      {"cf-aes128-strf-identity", lq::kStrengthAes128, "Identity", "StdCF", {.strings = false}},
      {"cf-aes128-both-identity",
       lq::kStrengthAes128,
       "Identity",
       "Identity",
       {.strings = false, .streams = false}},
      {"cf-aes128-stmf-cfm-none", lq::kStrengthAes128, "StdCF", "Plain", {.streams = false}},
      {"cf-aes256-stmf-identity", lq::kStrengthAes256R6, "StdCF", "Identity", {.streams = false}},
      {"cf-aes256-strf-identity", lq::kStrengthAes256R6, "Identity", "StdCF", {.strings = false}},
  };
  for (const TCryptFilterSample& sample : samples) {
    const std::string path = dir + "/" + sample.name + ".pdf";
    lq::test::WriteFile(path, MakeCryptFilterSample(sample, owner, user));
    std::cout << path << '\n';
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  // The crypt-filter mode needs exactly five arguments. Any other count other than two falls
  // through to the usage message and exit code 2.
  if (argc == 5 && std::string(argv[1]) == "--crypt-filters") {
    std::error_code ec;
    // The error_code overload keeps a failure to create the folder from throwing here.
    std::filesystem::create_directories(argv[2], ec);
    try {
      return WriteCryptFilterSamples(argv[2], argv[3], argv[4]);
    } catch (const std::exception& error) {
      std::cerr << "lq-make-samples: " << error.what() << '\n';
      return 1;
    }
  }
  if (argc != 2) {
    std::cerr << "usage: lq-make-samples DIR | --crypt-filters DIR OWNER USER\n";
    return 2;
  }
  const std::string dir = argv[1];
  std::error_code ec;
  std::filesystem::create_directories(dir, ec);

  struct Sample {
    const char* name;
    lq::test::TSamplePdfOptions options;
  };
  // The classic sample keeps every default option; each other sample changes only the fields set
  // below.
  lq::test::TSamplePdfOptions classic;
  lq::test::TSamplePdfOptions xrefStream;
  xrefStream.xrefStream = true;
  xrefStream.version = "1.5";
  xrefStream.pages = 3;
  lq::test::TSamplePdfOptions noId;
  noId.withId = false;
  noId.compress = false;
  lq::test::TSamplePdfOptions noInfo;
  noInfo.withInfo = false;
  noInfo.pages = 1;
  const Sample samples[] = {{"classic.pdf", classic},
                            {"xref-stream.pdf", xrefStream},
                            {"no-id.pdf", noId},
                            {"no-info.pdf", noInfo}};
  try {
    for (const Sample& sample : samples) {
      const std::string path = dir + "/" + sample.name;
      lq::test::WriteFile(path, lq::test::MakeSamplePdf(sample.options));
      std::cout << path << '\n';
    }
    std::filesystem::create_directories(dir + "/damaged", ec);
    // Each damaged case is written under "damaged". An empty ".not-rebuilt" marker is added when
    // the case needs no rebuild, and a ".reference" copy is added when the case carries reference
    // bytes.
    for (const lq::test::TDamagedPdfCase& c : lq::test::MakeDamagedPdfs()) {
      const std::string path = dir + "/damaged/" + c.name + ".pdf";
      lq::test::WriteFile(path, c.bytes);
      std::cout << path << '\n';
      // A marker for damage that needs no rebuild (the sound control, a wrong object stream type).
      if (!c.rebuilt) lq::test::WriteFile(dir + "/damaged/" + c.name + ".not-rebuilt", "");
      // Beside it, the sound file for readers that cannot rebuild this damage themselves.
      if (!c.reference.empty()) lq::test::WriteFile(dir + "/damaged/" + c.name + ".reference", c.reference);
    }
  } catch (const std::exception& error) {
    std::cerr << "lq-make-samples: " << error.what() << '\n';
    return 1;
  }
  return 0;
}
