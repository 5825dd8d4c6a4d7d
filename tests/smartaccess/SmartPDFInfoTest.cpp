// TSmartPDFInfo: reading a source's Encrypt dictionary, building the new
// one, the file identifier, and the object-by-object encryption walk.
#include "pdflib/smartaccess/SmartPDFInfo.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "pdflib/crypto/Aes.h"
#include "pdflib/crypto/Rc4.h"
#include "pdflib/security/ObjectCrypt.h"
#include "platform/Streams.h"
#include "tests/support/TestPdf.h"

namespace lq {
namespace {

// A usable reader over a small document, whose trailer gets `trailerExtra`
// and which may hold an extra object 5.
struct TOpenedPdf {
  // Holds the built document bytes; the reader is created over it, so the stream must outlive the
  // reader, which the member order ensures.
  TMemoryStream stream;
  std::unique_ptr<TSmartPDFReader> reader;

  // Object 7 is listed twice in the AcroForm's Fields, so the field count is 2 although only one
  // field object exists. Objects 5 and 6 are added only when their text is given.
  explicit TOpenedPdf(const std::string& trailerExtra, const std::string& object5 = "",
                      const std::string& object6 = "") {
    test::TTestPdfBuilder builder;
    builder.AddObject(1, "<< /Type /Catalog /Pages 2 0 R /AcroForm << /Fields [7 0 R 7 0 R] >> >>");
    builder.AddObject(2, "<< /Type /Pages /Count 1 /Kids [3 0 R] >>");
    builder.AddObject(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 100 100] >>");
    if (!object5.empty()) builder.AddObject(5, object5);
    if (!object6.empty()) builder.AddObject(6, object6);
    builder.AddObject(7, "<< /T (field) >>");
    builder.SetTrailerExtra(trailerExtra);
    stream.Data() = builder.Build();
    reader = std::make_unique<TSmartPDFReader>(stream);
  }
};

// Each case puts an Encrypt entry, or none, in the trailer and checks the source state and the
// parameters read. States: 0 for no usable Encrypt, 1 for a readable dictionary, 2 for encrypted
// data whose dictionary is unusable or has V 0 or no V. O and U are taken only when the handler
// can be used.
TEST(SmartPDFInfoTest, SourceStatesAndParameters) {
  const std::string o(32, 'O');
  const std::string u(32, 'U');
  const std::string ou = "/O (" + o + ") /U (" + u + ")";
  struct Case {
    const char* name;
    std::string trailer;
    std::string object5;
    std::uint8_t state;
    std::int32_t v, r, length, p;
    std::uint8_t aes;
    bool encryptMetadata;
    bool takesValues;
  };
  const std::vector<Case> cases = {
      {"no Encrypt", "", "", 0, 0, 0, 0, 0, 0, true, false},
      {"Encrypt not a dictionary", "/Encrypt 7", "", 0, 0, 0, 0, 0, 0, true, false},
      // The data is encrypted even when the dictionary cannot be read: refused like V 0.
      {"Encrypt refers to no dictionary", "/Encrypt 5 0 R", "E< /Filter /Standard /V 2 >>", 2, 0, 0, 0, 0, 0,
       true, false},
      {"Encrypt refers to a missing object", "/Encrypt 6 0 R", "", 2, 0, 0, 0, 0, 0, true, false},
      {"RC4 40-bit", "/Encrypt 5 0 R", "<< /Filter /Standard /V 1 /R 2 /P -44 " + ou + " >>", 1, 1, 2, 40,
       -44, 0, true, true},
      {"RC4 128-bit, direct, P unsigned",
       "/Encrypt << /Filter /Standard /V 2 /R 3 /Length 128 /P 4294967292 " + ou + " >>", "", 1, 2, 3, 128,
       -4, 0, true, true},
      {"AESV2", "/Encrypt 5 0 R",
       "<< /Filter /Standard /V 4 /R 4 /P -4 /StrF /StdCF /StmF /StdCF /EncryptMetadata false"
       " /CF << /StdCF << /CFM /AESV2 /Length 16 >> >> " +
           ou + " >>",
       1, 4, 4, 16, -4, 1, false, true},
      {"V2 crypt filter without Length", "/Encrypt 5 0 R",
       "<< /Filter /Standard /V 4 /R 4 /P -4 /StrF /StdCF /StmF /StdCF /CF << /StdCF << /CFM /V2 >> >> " +
           ou + " >>",
       1, 4, 4, 40, -4, 0, true, true},
      // A crypt filter's Length counts bytes: 5 is a 40-bit key.
      {"V2 crypt filter Length in bytes", "/Encrypt 5 0 R",
       "<< /Filter /Standard /V 4 /R 4 /P -4 /StrF /StdCF /StmF /StdCF /CF << /StdCF << /CFM /V2 /Length 5 "
       ">> >> " +
           ou + " >>",
       1, 4, 4, 40, -4, 0, true, true},
      // AESV2 stays AES-128 whatever its Length says.
      {"AESV2 with Length 32", "/Encrypt 5 0 R",
       "<< /Filter /Standard /V 4 /R 4 /P -4 /StrF /StdCF /StmF /StdCF"
       " /CF << /StdCF << /CFM /AESV2 /Length 32 >> >> " +
           ou + " >>",
       1, 4, 4, 16, -4, 1, true, true},
      {"AESV3 with Length 256", "/Encrypt 5 0 R",
       "<< /Filter /Standard /V 5 /R 5 /P -4 /StrF /StdCF /StmF /StdCF /CF << /StdCF << /CFM /AESV3 /Length "
       "256 >> >> "
       "/OE (oe) /UE (ue) /Perms (perms) " +
           ou + " >>",
       1, 5, 5, 32, -4, 1, true, true},
      // Strings left plain; streams still AES-128.
      {"identity string filter", "/Encrypt 5 0 R",
       "<< /Filter /Standard /V 4 /R 4 /P -4 /StrF /Identity /StmF /StdCF /CF << /StdCF << /CFM /AESV2 >> "
       ">> " +
           ou + " >>",
       1, 4, 4, 16, -4, 1, true, true},
      {"two crypt methods", "/Encrypt 5 0 R",
       "<< /Filter /Standard /V 4 /R 4 /StrF /A /StmF /B /CF << /A << /CFM /V2 >> /B << /CFM /AESV2 >> >> >>",
       1, 0, 0, 0, 0, 0, true, false},
      {"another handler", "/Encrypt 5 0 R", "<< /Filter /Other /V 2 /R 3 >>", 1, 0, 0, 0, 0, 0, true, false},
      {"V 0", "/Encrypt 5 0 R", "<< /Filter /Standard /V 0 /R 2 >>", 2, 0, 0, 0, 0, 0, true, false},
      {"V missing", "/Encrypt 5 0 R", "<< /Filter /Standard >>", 2, 0, 0, 0, 0, 0, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TOpenedPdf pdf(c.trailer, c.object5);
    // The reader must have opened the document without error, so any difference below comes from
    // the Encrypt handling alone.
    ASSERT_EQ(pdf.reader->ErrorState(), 0);
    // Passing false skips the analysis, so the page count stays 0.
    TSmartPDFInfo info(*pdf.reader, false, ByteView());
    EXPECT_EQ(info.SourceState(), c.state);
    const SmartEncryptionParams& params = info.Params();
    EXPECT_EQ(params.v, c.v);
    EXPECT_EQ(params.r, c.r);
    EXPECT_EQ(params.length, c.length);
    EXPECT_EQ(params.p, c.p);
    EXPECT_EQ(params.aes, c.aes);
    EXPECT_EQ(params.encryptMetadata, c.encryptMetadata);
    EXPECT_EQ(params.o, c.takesValues ? o : "");
    EXPECT_EQ(params.u, c.takesValues ? u : "");
    // OE, UE and Perms are checked only for V 5, where they are read as stored.
    if (c.v == 5) {
      EXPECT_EQ(params.oe, "oe");
      EXPECT_EQ(params.ue, "ue");
      EXPECT_EQ(params.perms, "perms");
    }
    EXPECT_EQ(info.PageCount(), 0) << "only analysis reads the outline";
  }
}

// With analysis on, the reader's catalog gives one page, the two Fields entries, and the root at
// object 1.
TEST(SmartPDFInfoTest, AnalysisReadsPagesAndFields) {
  TOpenedPdf pdf("");
  TSmartPDFInfo info(*pdf.reader, true, ByteView());
  EXPECT_EQ(info.PageCount(), 1);
  EXPECT_EQ(info.FormFieldCount(), 2);
  ASSERT_NE(info.RootReference(), nullptr);
  EXPECT_EQ(info.RootReference()->ObjectNumber(), 1);
  EXPECT_NE(info.Pages(), nullptr);
  EXPECT_NE(info.AcroForm(), nullptr);
}

// An existing ID gives its first element, before and after PrepareTrailer. Without one, the
// identifier is empty until PrepareTrailer creates a 16-byte first element, which the handler then
// uses.
TEST(SmartPDFInfoTest, FileIdentifierIsTheFirstElementOfTheOutputsId) {
  {
    TOpenedPdf pdf("/ID [<0102> <0304>]");
    TSmartPDFInfo info(*pdf.reader, false, ByteView());
    EXPECT_EQ(info.Crypt().FileIdentifier(), "\x01\x02");
    pdf.reader->PrepareTrailer();
    EXPECT_EQ(info.Crypt().FileIdentifier(), "\x01\x02");
  }
  {
    TOpenedPdf pdf("");
    TSmartPDFInfo info(*pdf.reader, false, ByteView());
    EXPECT_EQ(info.Crypt().FileIdentifier(), "");
    pdf.reader->PrepareTrailer();
    const auto* id = PDFCast<TPDFArray>(pdf.reader->Trailer()->GetValue("ID", false));
    ASSERT_NE(id, nullptr);
    const auto* first = PDFCast<TPDFString>(id->GetItem(0));
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->Value().size(), 16u);
    EXPECT_EQ(info.Crypt().FileIdentifier(), first->Value());
  }
}

TEST(SmartPDFInfoTest, BuildLinksTheDictionaryFromTheTrailer) {
  TOpenedPdf pdf("/ID [<0102> <0304>]");
  TSmartPDFInfo info(*pdf.reader, false, ByteView());
  pdf.reader->PrepareTrailer();
  const auto* size = PDFCast<TPDFNumeric>(pdf.reader->Trailer()->GetValue("Size", false));
  ASSERT_NE(size, nullptr);
  const double before = size->Value();
  // The arguments are the passwords, object number 42 for the new dictionary, the upper and lower
  // nibbles, and strength 1.
  TPDFDictionary* encrypt = info.BuildEncryptDictionary("owner", "user", 42, 0xF, 0xF, 1);
  ASSERT_NE(encrypt, nullptr);
  EXPECT_EQ(info.EncryptDictionary(), encrypt);
  // Adding the dictionary as object 42 raises the trailer's Size by one.
  EXPECT_EQ(size->Value(), before + 1);
  const auto* link = PDFCast<TPDFIndRef>(pdf.reader->Trailer()->GetValue("Encrypt", false));
  ASSERT_NE(link, nullptr);
  EXPECT_EQ(link->ObjectNumber(), 42);
  EXPECT_EQ(link->Generation(), 0);
  // Strings of the handler go in as hexadecimal, unencrypted.
  const auto* o = PDFCast<TPDFString>(encrypt->GetValue("O", false));
  ASSERT_NE(o, nullptr);
  EXPECT_EQ(o->Mode(), TStringMode::Hex);
  EXPECT_EQ(o->Value(), info.Crypt().OValue());
}

// The walk over one object: every string and stream under the object's key,
// Length made direct, names and numbers untouched; decryption restores it.
TEST(SmartPDFInfoTest, EncryptObjectWalksEveryStringAndStream) {
  // The body mixes strings at several depths with a number, a name, an empty hex string and a
  // reference; only the strings may change. Object 6 has an indirect Length and a string inside
  // the stream dictionary.
  const std::string body =
      "<< /Type /Thing /Name (plain) /Arr [ (one) 12 /N <> [ (deep) ] ] /Sub << /S (sub) >> /Ref 3 0 R >>";
  const std::string stream6 =
      "<< /Length 9 0 R /Filter /FlateDecode /Extra (in dict) >>\nstream\nraw bytes\nendstream";
  // Strength 1 is RC4 and strength 2 is AES, as the aes flag below shows.
  for (std::uint8_t strength : {1, 2}) {
    SCOPED_TRACE(static_cast<int>(strength));
    TOpenedPdf pdf("/ID [<0102> <0304>]", body, stream6 + "\n");
    TSmartPDFInfo info(*pdf.reader, false, ByteView());
    pdf.reader->PrepareTrailer();
    // The new dictionary must exist before ObjectKey is asked for any key.
    info.BuildEncryptDictionary("o", "u", 10, 0, 0, strength);
    const ByteString key5 = info.Crypt().ObjectKey(5, 0);
    const ByteString key6 = info.Crypt().ObjectKey(6, 0);
    // Different object numbers must give different keys, or a mix-up between objects 5 and 6 could
    // go unnoticed.
    ASSERT_NE(key5, key6);
    const bool aes = strength == 2;
    auto decrypt = [&](const ByteString& key, const ByteString& data) {
      return aes ? AesDecryptString(key, data) : Rc4Crypt(key, data);
    };

    TPDFStructure pool;
    auto* dictionary = PDFCast<TPDFDictionary>(pdf.reader->GetObject(5, &pool));
    ASSERT_NE(dictionary, nullptr);
    info.EncryptObject(dictionary, 5, 0);
    const auto* name = PDFCast<TPDFString>(dictionary->GetValue("Name", false));
    EXPECT_EQ(decrypt(key5, name->Value()), "plain");
    const auto* array = PDFCast<TPDFArray>(dictionary->GetValue("Arr", false));
    EXPECT_EQ(decrypt(key5, PDFCast<TPDFString>(array->GetItem(0))->Value()), "one");
    EXPECT_EQ(PDFCast<TPDFNumeric>(array->GetItem(1))->Value(), 12);
    const ByteString empty = PDFCast<TPDFString>(array->GetItem(3))->Value();
    // An empty string under AES becomes 32 bytes, a 16-byte IV and one padding block, while RC4
    // leaves it empty.
    EXPECT_EQ(empty.size(), aes ? 32u : 0u) << "an empty string under AES is an IV and one block";
    EXPECT_EQ(PDFCast<TPDFString>(array->GetItem(3))->Mode(), TStringMode::Hex) << "the written form is kept";
    const auto* deep = PDFCast<TPDFArray>(array->GetItem(4));
    EXPECT_EQ(decrypt(key5, PDFCast<TPDFString>(deep->GetItem(0))->Value()), "deep");
    const auto* sub = PDFCast<TPDFDictionary>(dictionary->GetValue("Sub", false));
    EXPECT_EQ(decrypt(key5, PDFCast<TPDFString>(sub->GetValue("S", false))->Value()), "sub");
    EXPECT_EQ(dictionary->GetTypeName(), "Thing");
    EXPECT_NE(PDFCast<TPDFIndRef>(dictionary->GetValue("Ref", false)), nullptr);
    if (aes) {
      // AES output is always a whole number of 16-byte blocks, the IV included.
      EXPECT_EQ(name->Value().size() % 16, 0u);
    }

    // DecryptObject walks the same tree with key 5 and must restore each string.
    info.DecryptObject(key5, dictionary);
    EXPECT_EQ(PDFCast<TPDFString>(dictionary->GetValue("Name", false))->Value(), "plain");
    EXPECT_EQ(PDFCast<TPDFString>(sub->GetValue("S", false))->Value(), "sub");

    auto* stream = PDFCast<TPDFStream>(pdf.reader->GetObject(6, &pool));
    ASSERT_NE(stream, nullptr);
    const ByteString stored = stream->Data();
    info.EncryptObject(stream, 6, 0);
    // The stream's data is encrypted as stored, without undoing the FlateDecode filter, which
    // stays named in the dictionary.
    EXPECT_EQ(decrypt(key6, stream->Data()), stored);
    const auto* length = PDFCast<TPDFNumeric>(stream->Dictionary()->GetValue("Length", false));
    ASSERT_NE(length, nullptr) << "an indirect Length becomes a direct number";
    // Length must match the encrypted size, which under AES is larger than the original.
    EXPECT_EQ(length->Value(), static_cast<double>(stream->Data().size()));
    EXPECT_EQ(decrypt(key6, PDFCast<TPDFString>(stream->Dictionary()->GetValue("Extra", false))->Value()),
              "in dict");
    EXPECT_EQ(PDFCast<TPDFName>(stream->Dictionary()->GetValue("Filter", false))->Value(), "FlateDecode");
  }
}

// With metadata set to false, decryption leaves XRef and Metadata streams untouched, strings in
// their dictionaries included, while encryption still processes both.
TEST(SmartPDFInfoTest, DecryptionLeavesCrossReferenceAndPlainMetadataStreamsAlone) {
  TPDFStructure pool;
  const ByteString key = "0123456789abcdef";
  for (const char* type : {"XRef", "Metadata"}) {
    SCOPED_TRACE(type);
    TPDFStream* stream = pool.NewStream("data");
    stream->Dictionary()->SetValue("Type", pool.NewName(type));
    stream->Dictionary()->SetValue("S", pool.NewString("text"));
    DecryptPDFObject(stream, key, false, {.metadata = false});
    EXPECT_EQ(stream->Data(), "data");
    EXPECT_EQ(PDFCast<TPDFString>(stream->Dictionary()->GetValue("S", false))->Value(), "text");
    // Encryption skips nothing.
    EncryptPDFObject(stream, key, false);
    EXPECT_EQ(stream->Data(), Rc4Crypt(key, "data"));
  }
  // Metadata is decrypted when EncryptMetadata holds.
  TPDFStream* metadata = pool.NewStream(Rc4Crypt(key, "xmp"));
  metadata->Dictionary()->SetValue("Type", pool.NewName("Metadata"));
  // Default options decrypt a Metadata stream.
  DecryptPDFObject(metadata, key, false, {});
  EXPECT_EQ(metadata->Data(), "xmp");
}

TEST(SmartPDFInfoTest, EncryptionRefusesToWriteWithoutAKey) {
  TPDFStructure pool;
  TPDFString* string = pool.NewString("secret");
  // An empty key throws before anything is written, so the string keeps its value.
  EXPECT_THROW(EncryptPDFObject(string, ByteString(), false), EObjectCryptError);
  EXPECT_EQ(string->Value(), "secret");
  // A string held twice in one object is encrypted once.
  TPDFArray* array = pool.NewArray();
  array->AddItem(string);
  array->AddItem(string);
  // Encrypting the same RC4 string twice with one key would restore the plain text, so this result
  // shows that the shared string is visited only once.
  EncryptPDFObject(array, "key", false);
  EXPECT_EQ(string->Value(), Rc4Crypt("key", "secret"));
}

// A Sig dictionary with a ByteRange keeps Contents plain in both directions, while its other
// strings such as Reason are encrypted.
TEST(SmartPDFInfoTest, SignatureContentsStayPlain) {
  TPDFStructure pool;
  const std::string text = "<< /Type /Sig /ByteRange [0 10 20 30] /Contents <3082> /Reason (why) >>";
  auto* signature = PDFCast<TPDFDictionary>(pool.ParseText(text));
  ASSERT_NE(signature, nullptr);
  EncryptPDFObject(signature, "key", false);
  EXPECT_EQ(PDFCast<TPDFString>(signature->GetValue("Contents", false))->Value(), "\x30\x82");
  EXPECT_EQ(PDFCast<TPDFString>(signature->GetValue("Reason", false))->Value(), Rc4Crypt("key", "why"));
  DecryptPDFObject(signature, "key", false, {});
  EXPECT_EQ(PDFCast<TPDFString>(signature->GetValue("Contents", false))->Value(), "\x30\x82");
  // Without a ByteRange it is an ordinary dictionary.
  auto* other = PDFCast<TPDFDictionary>(pool.ParseText("<< /Type /Sig /Contents (c) >>"));
  // Without a ByteRange, Contents is encrypted like any other string.
  EncryptPDFObject(other, "key", false);
  EXPECT_EQ(PDFCast<TPDFString>(other->GetValue("Contents", false))->Value(), Rc4Crypt("key", "c"));
}

}  // namespace
}  // namespace lq
