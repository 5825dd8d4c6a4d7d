// End-to-end tests of the object-by-object copy through the direct reader and writer: every
// copy must read back object for object and pass qpdf's check with the source's page count.
#include "pdflib/smartaccess/SmartPDFCopy.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "pdflib/smartaccess/SmartPDFReader.h"
#include "pdflib/structure/PdfSyntax.h"
#include "tests/smartaccess/RawPdf.h"
#include "tests/support/TestPdf.h"

namespace lq::test {
namespace {

std::int64_t LastStartXRef(const std::string& bytes) {
  const auto at = bytes.rfind("startxref\n");
  return std::stoll(bytes.substr(at + 10));
}

// The sample with an incremental update that replaces page 1's contents (object 11).
std::string IncrementalUpdate() {
  std::string bytes = MakeSamplePdf();
  const std::int64_t previous = LastStartXRef(bytes);
  const std::string text = "BT /F1 24 Tf 72 700 Td (Updated page one) Tj ET\n";
  const auto object = static_cast<std::int64_t>(bytes.size());
  bytes +=
      "11 0 obj\n<< /Length " + std::to_string(text.size()) + " >>\nstream\n" + text + "endstream\nendobj\n";
  const auto xref = static_cast<std::int64_t>(bytes.size());
  bytes += "xref\n0 1\n" + TRawPdf::Entry(0, 65535, 'f') + "11 1\n" + TRawPdf::Entry(object, 0, 'n') +
           "trailer\n<< /Size 16 /Root 1 0 R /Prev " + std::to_string(previous) + " >>\nstartxref\n" +
           std::to_string(xref) + "\n%%EOF\n";
  return bytes;
}

// A hybrid file whose page annotation (object 5) is listed only by the stream that "XRefStm" names.
std::string Hybrid() {
  TRawPdf pdf;
  pdf.Obj(1, "<< /Type /Catalog /Pages 2 0 R >>");
  pdf.Obj(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
  pdf.Obj(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Contents 4 0 R /Annots [5 0 R] >>");
  pdf.Obj(4, "<< /Length 10 >>\nstream\nBT 1 0 Td\n\nendstream");
  const std::string packed =
      "5 0 << /Type /Annot /Subtype /Text /Rect [0 0 9 9] /Contents (packed annotation) >>";
  pdf.Obj(6, "<< /Type /ObjStm /N 1 /First 4 /Length " + std::to_string(packed.size()) + " >>\nstream\n" +
                 packed + "\nendstream");
  const std::string rows = BigEndian(2, 1) + BigEndian(6, 2) + BigEndian(0, 1);
  pdf.Obj(7, "<< /Type /XRef /Size 8 /Index [5 1] /W [1 2 1] /Length " + std::to_string(rows.size()) +
                 " >>\nstream\n" + rows + "\nendstream");
  pdf.End(pdf.Table(8, "/Root 1 0 R /XRefStm " + std::to_string(pdf.At(7))));
  return pdf.Bytes();
}

// Object 4 deleted (free, generation raised to 1) and number 5 never listed.
std::string FreeNumbers() {
  TRawPdf pdf;
  pdf.Obj(1, "<< /Type /Catalog /Pages 2 0 R >>");
  pdf.Obj(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
  pdf.Obj(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Annots [4 0 R] >>");
  pdf.Obj(6, "(kept)");
  const std::int64_t xref = pdf.Raw(
      "xref\n0 5\n" + TRawPdf::Entry(0, 65535, 'f') + TRawPdf::Entry(pdf.At(1), 0, 'n') +
      TRawPdf::Entry(pdf.At(2), 0, 'n') + TRawPdf::Entry(pdf.At(3), 0, 'n') + TRawPdf::Entry(0, 1, 'f') +
      "6 1\n" + TRawPdf::Entry(pdf.At(6), 0, 'n') + "trailer\n<< /Size 7 /Root 1 0 R >>\n");
  pdf.End(xref);
  return pdf.Bytes();
}

struct TFixture {
  std::string name;
  std::string bytes;
};

std::vector<TFixture> Fixtures() {
  TSamplePdfOptions stream;
  stream.xrefStream = true;
  TSamplePdfOptions many;
  many.pages = 150;  // 450 objects: the copy's pool is renewed several times
  TSamplePdfOptions bare;
  bare.withId = false;
  bare.withInfo = false;
  bare.compress = false;
  return {
      {"classic", MakeSamplePdf()},
      {"xref-stream", MakeSamplePdf(stream)},
      {"many-pages", MakeSamplePdf(many)},
      {"no-id-no-info", MakeSamplePdf(bare)},
      {"incremental", IncrementalUpdate()},
      {"junk-and-tail", std::string(300, '#') + "\n" + MakeSamplePdf() + std::string(50, '\n')},
      {"hybrid", Hybrid()},
      {"free-numbers", FreeNumbers()},
  };
}

// The object's text, with a stream's Length left out (the copy writes the data's true size).
std::string Comparable(TPDFObject* object) {
  if (object == nullptr) return "null";  // the copy writes absent objects as null
  if (auto* stream = PDFCast<TPDFStream>(object)) {
    stream->Dictionary()->DeleteEntry("Length");
    return stream->Dictionary()->ToText() + "data:" + stream->Data();
  }
  return object->ToText();
}

TEST(SmartPDFCopyTest, CopiesReadBackObjectForObject) {
  const TScopedTempDir temp("pdfcopy");
  const std::string& dir = temp.Path();
  for (const TFixture& f : Fixtures()) {
    SCOPED_TRACE(f.name);
    const std::string sourcePath = dir + "/" + f.name + ".pdf";
    const std::string copyPath = dir + "/" + f.name + "-copy.pdf";
    WriteFile(sourcePath, f.bytes);
    {
      TRaduzORUWideFileStream source(sourcePath, TFileStreamMode::OpenRead);
      TRaduzORUWideFileStream target(copyPath, TFileStreamMode::CreateReadWrite);
      const TPdfCopyResult result = CopyPdfObjectByObject(source, target);
      target.Close();
      ASSERT_TRUE(result.Ok) << result.Message;
    }
    TMemoryStream sourceStream(f.bytes);
    TMemoryStream copyStream(ReadFile(copyPath));
    TSmartPDFReader source(sourceStream);
    TSmartPDFReader copy(copyStream);
    ASSERT_EQ(copy.ErrorState(), 0);
    ASSERT_LE(copy.ObjectCount(), source.ObjectCount());
    for (int n = 1; n <= source.ObjectCount(); ++n) {
      TPDFStructure pool;
      TPDFObject* original = source.GetObject(n, &pool);
      // The source's cross-reference streams are not copied: their numbers hold no object.
      if (IsCrossReferenceStream(original)) {
        EXPECT_EQ(copy.GetObject(n, &pool), nullptr) << "object " << n;
        continue;
      }
      EXPECT_EQ(Comparable(copy.GetObject(n, &pool)), Comparable(original)) << "object " << n;
    }
    // The copy's trailer: a new second identifier, no link back into the source, and a Size
    // of one more than the highest number written.
    EXPECT_EQ(copy.Trailer()->IndexOfKey("Prev"), -1);
    EXPECT_EQ(NumberValueOf(copy.Trailer(), "Size"), copy.ObjectCount() + 1);
    auto* id = PDFCast<TPDFArray>(copy.Trailer()->GetValue("ID", false));
    ASSERT_NE(id, nullptr);
    ASSERT_EQ(id->ItemCount(), 2);
    EXPECT_EQ(PDFCast<TPDFString>(id->GetItem(1))->Value().size(), 16u);
  }
}

// Uppercases every string the object holds (a stand-in for encryption that a test can read).
void UppercaseStrings(TPDFObject* object) {
  if (auto* string = PDFCast<TPDFString>(object)) {
    ByteString value = string->Value();
    for (char& c : value)
      if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    string->SetValue(value);
  } else if (auto* array = PDFCast<TPDFArray>(object)) {
    for (int i = 0; i < array->ItemCount(); ++i)
      UppercaseStrings(array->GetItem(i));
  } else if (auto* dictionary = PDFCast<TPDFDictionary>(object)) {
    for (int i = 0; i < dictionary->EntryCount(); ++i)
      UppercaseStrings(dictionary->GetEntry(i).value);
  } else if (auto* stream = PDFCast<TPDFStream>(object)) {
    UppercaseStrings(stream->Dictionary());
  }
}

// Copies bytes with CopyObjects, the step uppercasing strings; with text copy (when given)
// doing the same to the objects it takes. Counts the objects each way took.
std::string CopyUppercased(const std::string& bytes, bool textCopy, int& stepped, int& asText) {
  TMemoryStream sourceStream(bytes);
  TMemoryStream target;
  TSmartPDFReader reader(sourceStream);
  reader.PrepareTrailer();
  TSmartPDFWriter writer(target);
  writer.WriteHeader("1.7");
  TTextCopy text;
  text.Applies = [](std::int32_t) { return true; };
  text.String = [](ByteView value, std::int32_t, std::int32_t, ByteString& result) {
    TPDFStructure pool;
    TPDFString* string = pool.NewString(ByteString(value));
    UppercaseStrings(string);
    result = string->Value();
  };
  text.Outline = [&](TPDFDictionary&, std::int32_t) { ++asText; };
  CopyObjects(
      reader, writer,
      [&](TPDFObject* object, std::int32_t, std::int32_t) {
        ++stepped;
        UppercaseStrings(object);
      },
      {}, textCopy ? &text : nullptr);
  writer.WriteXRefAndTrailer(*reader.Trailer(), 0, false);
  return target.Data();
}

// Copying an object as its text must give what the step would have made of it: every
// fixture read back object for object equal both ways, with strings rewritten both ways.
TEST(SmartPDFCopyTest, TextCopyReadsBackAsTheStepsCopy) {
  int textCopied = 0;
  for (const TFixture& f : Fixtures()) {
    SCOPED_TRACE(f.name);
    int stepped = 0;
    int asText = 0;
    const std::string viaStep = CopyUppercased(f.bytes, false, stepped, asText);
    const int all = stepped;
    stepped = 0;
    const std::string viaText = CopyUppercased(f.bytes, true, stepped, asText);
    EXPECT_EQ(stepped + asText, all);
    textCopied += asText;
    TMemoryStream stepStream(viaStep);
    TMemoryStream textStream(viaText);
    TSmartPDFReader step(stepStream);
    TSmartPDFReader text(textStream);
    ASSERT_EQ(text.ErrorState(), 0);
    ASSERT_EQ(text.ObjectCount(), step.ObjectCount());
    for (int n = 1; n <= step.ObjectCount(); ++n) {
      TPDFStructure pool;
      EXPECT_EQ(Comparable(text.GetObject(n, &pool)), Comparable(step.GetObject(n, &pool))) << "object " << n;
    }
  }
  EXPECT_GT(textCopied, 0);
}

TEST(SmartPDFCopyTest, QpdfAcceptsEveryCopy) {
  if (!HaveProgram("qpdf")) GTEST_SKIP() << "qpdf is not installed";
  const TScopedTempDir temp("pdfcopy-qpdf");
  const std::string& dir = temp.Path();
  for (const TFixture& f : Fixtures()) {
    SCOPED_TRACE(f.name);
    const std::string sourcePath = dir + "/" + f.name + ".pdf";
    const std::string copyPath = dir + "/" + f.name + "-copy.pdf";
    WriteFile(sourcePath, f.bytes);
    {
      TRaduzORUWideFileStream source(sourcePath, TFileStreamMode::OpenRead);
      TRaduzORUWideFileStream target(copyPath, TFileStreamMode::CreateReadWrite);
      ASSERT_TRUE(CopyPdfObjectByObject(source, target).Ok);
      target.Close();
    }
    const TCommandResult check = RunCommand("qpdf --check " + ShellQuote(copyPath));
    EXPECT_EQ(check.exitCode, 0) << check.output;
    const TCommandResult sourcePages = RunCommand("qpdf --show-npages " + ShellQuote(sourcePath));
    const TCommandResult copyPages = RunCommand("qpdf --show-npages " + ShellQuote(copyPath));
    EXPECT_EQ(copyPages.exitCode, 0);
    EXPECT_EQ(copyPages.output, sourcePages.output);
  }
  // What qpdf sees through the update and the hybrid stream is what the copies hold.
  EXPECT_NE(
      RunCommand("qpdf --qdf --object-streams=disable " + ShellQuote(dir + "/incremental-copy.pdf") + " -")
          .output.find("Updated page one"),
      std::string::npos);
  EXPECT_NE(RunCommand("qpdf --qdf --object-streams=disable " + ShellQuote(dir + "/hybrid-copy.pdf") + " -")
                .output.find("packed annotation"),
            std::string::npos);
}

// A deleted object's number (free, generation raised to 1) and a number the
// table never lists: written as "null" they would turn into objects that the
// references still naming the old generation miss; the copy leaves them out.
TEST(SmartPDFCopyTest, LeavesFreeNumbersOut) {
  TMemoryStream source(FreeNumbers());
  TMemoryStream target;
  const TPdfCopyResult result = CopyPdfObjectByObject(source, target);
  ASSERT_TRUE(result.Ok) << result.Message;
  const std::string copied = target.Data();
  EXPECT_EQ(copied.find("\n4 0 obj"), std::string::npos) << copied;
  EXPECT_EQ(copied.find("\n4 1 obj"), std::string::npos) << copied;
  EXPECT_EQ(copied.find("\n5 0 obj"), std::string::npos) << copied;
  EXPECT_NE(copied.find("\n6 0 obj\n(kept)"), std::string::npos) << copied;

  TMemoryStream copyStream(copied);
  TSmartPDFReader copy(copyStream);
  ASSERT_EQ(copy.ErrorState(), 0);
  for (int n : {4, 5}) {
    SCOPED_TRACE(n);
    const TXRefEntry* entry = copy.Entry(n);
    EXPECT_TRUE(entry == nullptr || (entry->Kind != 'n' && entry->Kind != 'c'));
    EXPECT_EQ(copy.GetObject(n), nullptr);
  }
  EXPECT_NE(copy.GetObject(6), nullptr);
}

TEST(SmartPDFCopyTest, RefusesUnreadableAndEncryptedSources) {
  struct Case {
    std::string name;
    std::string bytes;
  };
  std::string encrypted = MakeSamplePdf();
  encrypted.replace(encrypted.rfind("/Root 1 0 R"), 11, "/Root 1 0 R /Encrypt 3 0 R");
  // The trailer grew after the table: "startxref" still names the table.
  const Case cases[] = {
      {"encrypted", encrypted},
      {"no header", "no pdf here"},
      {"no cross-reference data", "%PDF-1.4\n1 0 obj\nnull\nendobj\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TMemoryStream source(c.bytes);
    TMemoryStream target;
    const TPdfCopyResult result = CopyPdfObjectByObject(source, target);
    EXPECT_FALSE(result.Ok);
    EXPECT_FALSE(result.Message.empty());
    EXPECT_EQ(target.Size(), 0);
  }
}

}  // namespace
}  // namespace lq::test
