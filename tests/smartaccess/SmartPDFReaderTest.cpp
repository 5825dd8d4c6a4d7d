// Tests of the direct reader's opening: header, "startxref", classic tables, cross-reference
// streams, the "Prev" chain and hostile sizes.
#include "pdflib/smartaccess/SmartPDFReader.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <string>

#include "pdflib/structure/PdfSyntax.h"
#include "pdflib/structure/StartXRef.h"
#include "tests/smartaccess/RawPdf.h"
#include "tests/support/TestPdf.h"

namespace lq::test {
namespace {

// A minimal valid document: catalog 1, pages 2, page 3, contents 4.
TRawPdf MinimalBody(std::string start = "%PDF-1.4\n") {
  TRawPdf pdf(std::move(start));
  pdf.Obj(1, "<< /Type /Catalog /Pages 2 0 R >>");
  pdf.Obj(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
  pdf.Obj(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Contents 4 0 R >>");
  pdf.Obj(4, "<< /Length 9 >>\nstream\nBT 1 0 Td\nendstream");
  return pdf;
}

std::string MinimalPdf() {
  TRawPdf pdf = MinimalBody();
  pdf.End(pdf.Table(5, "/Root 1 0 R"));
  return pdf.Bytes();
}

TEST(SmartPDFReaderTest, HeaderCheck) {
  struct Case {
    std::string name;
    std::string start;
    int errorState;
    std::string version;
    // No header, but an object header in the first KiB: read by a scan, so recovered.
    bool recovered = false;
  };
  const std::string junk(500, 'j');
  const Case cases[] = {
      {"plain", "%PDF-1.4\n", 0, "1.4"},
      {"junk before the header", junk + "%PDF-1.7\n", 0, "1.7"},
      {"no version digits", "%PDF-x\n", 0, ""},
      {"two dots", "%PDF-1.4.2\n", 0, "", true},
      {"postscript wrapper", "%!PS-Adobe-3.0 PDF-1.6\n", 0, "1.6"},
      {"no marker", "%FDP-1.4\n", 0, "", true},
      {"no marker, no object header in the first 1024 bytes", "%FDP-1.4\n" + std::string(1100, ' '), 1, ""},
      {"header beyond the first 1024 bytes", std::string(1100, ' ') + "%PDF-1.4\n", 1, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TRawPdf pdf = MinimalBody(c.start);
    pdf.End(pdf.Table(5, "/Root 1 0 R"));
    TOpenedPdf opened(pdf.Bytes());
    EXPECT_EQ(opened.reader.ErrorState(), c.errorState);
    if (c.errorState == 0) {
      EXPECT_EQ(opened.reader.Version(), c.version);
      EXPECT_EQ(opened.reader.Recovered(), c.recovered);
    }
  }
}

TEST(SmartPDFReaderTest, FindStartXRef) {
  struct Case {
    std::string name;
    std::string tail;
    std::int64_t expected;
  };
  const Case cases[] = {
      {"plain", "startxref\n1234\n%%EOF\n", 1234},
      {"bytes after %%EOF", "startxref\n1234\n%%EOF\n" + std::string(3000, 'x'), 1234},
      {"comment and blanks", "startxref\r\n  77 % where\r\n%%EOF", 77},
      {"last positive line wins", "startxref\n12\n0\n345\nabc\n%%EOF", 345},
      {"offset beyond 4 GiB", "startxref\n5000000000\n%%EOF", 5000000000},
      {"last of two", "startxref\n1\n%%EOF\nstartxref\n2\n%%EOF\n", 2},
      {"no number", "startxref\nabc\n%%EOF", 0},
      {"negative", "startxref\n-5\n%%EOF", 0},
      {"no %%EOF", "startxref\n1234\n", 0},
      {"no startxref", "1234\n%%EOF", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TMemoryStream stream(std::string(5000, ' ') + c.tail);
    EXPECT_EQ(FindStartXRef(stream), c.expected);
  }
}

TEST(SmartPDFReaderTest, ReadsSampleFilesWithClassicAndStreamXRef) {
  for (const bool xrefStream : {false, true}) {
    SCOPED_TRACE(xrefStream ? "xref stream" : "classic");
    TSamplePdfOptions options;
    options.xrefStream = xrefStream;
    TOpenedPdf opened(MakeSamplePdf(options));
    TSmartPDFReader& reader = opened.reader;
    ASSERT_EQ(reader.ErrorState(), 0);
    EXPECT_FALSE(reader.Encrypted());
    ASSERT_NE(reader.Trailer(), nullptr);
    EXPECT_NE(reader.Trailer()->GetValue("Root", false), nullptr);
    // Objects 1-4 and the annotations are packed in the object stream of the xref-stream sample.
    TPDFStructure pool;
    auto* catalog = PDFCast<TPDFDictionary>(reader.GetObject(1, &pool));
    ASSERT_NE(catalog, nullptr);
    EXPECT_EQ(catalog->GetTypeName(), "Catalog");
    auto* annotation = PDFCast<TPDFDictionary>(reader.GetObject(15, &pool));
    ASSERT_NE(annotation, nullptr);
    EXPECT_EQ(annotation->GetTypeName(), "Annot");
    auto* contents = PDFCast<TPDFStream>(reader.GetObject(11, &pool));
    ASSERT_NE(contents, nullptr);
    EXPECT_NE(contents->GetDecodedData().find("(Page 1 of 2)"), std::string::npos);
    EXPECT_EQ(reader.Generation(1), 0);
    EXPECT_EQ(reader.Entry(1)->Kind, xrefStream ? 'c' : 'n');
  }
}

TEST(SmartPDFReaderTest, ClassicEntryLineEndsAcrossSubsections) {
  // The last two are damaged tables that readers still take: text after the kind letter, and
  // blank lines between entries.
  for (const std::string eol : {" \n", "\r\n", " \r", "\n", "\r", " not ours \n", " \n\n\r\n"}) {
    SCOPED_TRACE(testing::PrintToString(eol));
    TRawPdf pdf = MinimalBody();
    // Three subsections: 0-1, 2-2 and 3-4.
    const auto xref = pdf.Raw("xref\n0 2\n" + pdf.Entries(0, 2, eol) + "2 1\n" + pdf.Entries(2, 1, eol) +
                              "3 2\n" + pdf.Entries(3, 2, eol) + "trailer\n<< /Size 5 /Root 1 0 R >>\n");
    pdf.End(xref);
    TOpenedPdf opened(pdf.Bytes());
    ASSERT_EQ(opened.reader.ErrorState(), 0);
    EXPECT_EQ(opened.reader.ObjectCount(), 4);
    for (int n = 1; n <= 4; ++n) {
      ASSERT_EQ(opened.reader.Entry(n)->Kind, 'n') << n;
      EXPECT_EQ(opened.reader.Entry(n)->Field2, pdf.At(n)) << n;
    }
  }
}

TEST(SmartPDFReaderTest, EmptySectionLeadsToTheOlderTable) {
  TRawPdf pdf = MinimalBody();
  const auto older = pdf.Table(5, "/Root 1 0 R");
  const auto newer =
      pdf.Raw("xref\n0 0\ntrailer\n<< /Size 5 /Root 1 0 R /Prev " + std::to_string(older) + " >>\n");
  pdf.End(newer);
  TOpenedPdf opened(pdf.Bytes());
  ASSERT_EQ(opened.reader.ErrorState(), 0);
  EXPECT_EQ(opened.reader.Trailers().size(), 2u);
  EXPECT_EQ(opened.reader.ObjectCount(), 4);
  EXPECT_EQ(opened.reader.Entry(3)->Field2, pdf.At(3));
}

TEST(SmartPDFReaderTest, IncrementalUpdateNewestEntryWins) {
  TRawPdf pdf = MinimalBody();
  pdf.Obj(5, "(old five)");
  const auto older = pdf.Table(6, "/Root 1 0 R /Info 5 0 R");
  pdf.End(older);
  pdf.Obj(5, "(new five)");
  const auto newer = pdf.Raw("xref\n0 1\n" + TRawPdf::Entry(0, 65535, 'f') + "5 1\n" + pdf.Entries(5, 1) +
                             "trailer\n<< /Size 6 /Prev " + std::to_string(older) + " >>\n");
  pdf.End(newer);
  TOpenedPdf opened(pdf.Bytes());
  ASSERT_EQ(opened.reader.ErrorState(), 0);
  EXPECT_EQ(ObjectText(opened.reader, 5), "(new five)");
  EXPECT_EQ(opened.reader.Entry(1)->Field2, pdf.At(1));
  // Root and Info live only in the older trailer.
  ASSERT_NE(opened.reader.TrailerReference("Root"), nullptr);
  EXPECT_EQ(opened.reader.TrailerReference("Root")->ObjectNumber(), 1);
  ASSERT_NE(opened.reader.TrailerDictionary("Root"), nullptr);
  EXPECT_EQ(opened.reader.TrailerDictionary("Root")->GetTypeName(), "Catalog");
  EXPECT_EQ(opened.reader.TrailerDictionary("Info"), nullptr);  // a string, not a dictionary
}

TEST(SmartPDFReaderTest, TableNumberedOneTooHighIsRepaired) {
  TRawPdf pdf = MinimalBody();
  const auto xref = pdf.Raw("xref\n1 5\n" + pdf.Entries(0, 5) + "trailer\n<< /Size 5 /Root 1 0 R >>\n");
  pdf.End(xref);
  TOpenedPdf opened(pdf.Bytes());
  ASSERT_EQ(opened.reader.ErrorState(), 0);
  EXPECT_EQ(opened.reader.ObjectCount(), 4);
  EXPECT_EQ(opened.reader.Entry(1)->Field2, pdf.At(1));
  EXPECT_EQ(opened.reader.Entry(4)->Field2, pdf.At(4));
  EXPECT_NE(ObjectText(opened.reader, 1).find("/Catalog"), std::string::npos);
}

TEST(SmartPDFReaderTest, OffsetsCountedFromAHeaderAfterJunk) {
  // Some producers put bytes before "%PDF-" and count every offset from the header.
  const std::string junk = "# print job 42\n";
  TRawPdf body = MinimalBody();
  body.End(body.Table(5, "/Root 1 0 R"));
  TOpenedPdf opened(junk + body.Bytes());
  ASSERT_EQ(opened.reader.ErrorState(), 0);
  EXPECT_EQ(opened.reader.Entry(3)->Field2, body.At(3) + static_cast<std::int64_t>(junk.size()));
  EXPECT_NE(ObjectText(opened.reader, 3).find("/Page"), std::string::npos);
}

TEST(SmartPDFReaderTest, TrailingBytesAfterEndMark) {
  TOpenedPdf opened(MinimalPdf() + std::string(40, '\0') + "garbage");
  ASSERT_EQ(opened.reader.ErrorState(), 0);
  EXPECT_EQ(opened.reader.ObjectCount(), 4);
}

TEST(SmartPDFReaderTest, SectionOffsetInFrontOfBlankPadding) {
  TRawPdf pdf = MinimalBody();
  const auto padding = pdf.Raw(std::string(60, ' ') + "\r\n");
  pdf.Table(5, "/Root 1 0 R");
  pdf.End(padding);
  TOpenedPdf opened(pdf.Bytes());
  ASSERT_EQ(opened.reader.ErrorState(), 0);
  EXPECT_EQ(opened.reader.Entry(4)->Field2, pdf.At(4));
}

TEST(SmartPDFReaderTest, PrevChainThatComesBackIsRebuilt) {
  TRawPdf pdf = MinimalBody();
  // Section B names A as Prev and A names B: the chain is read once around and, as a chain
  // that loops is damage, the table is rebuilt. B writes A's offset with leading zeros so that
  // its own length is known before A's offset is.
  const auto b = pdf.Size();
  const std::string head = "xref\n3 2\n" + pdf.Entries(3, 2) + "trailer\n<< /Size 5 /Prev ";
  const std::string tail = " >>\n";
  char padded[16];
  std::snprintf(padded, sizeof padded, "%010lld",
                static_cast<long long>(b + static_cast<std::int64_t>(head.size() + 10 + tail.size())));
  pdf.Raw(head + padded + tail);
  const auto a = pdf.Size();
  ASSERT_EQ(a, std::stoll(padded));
  pdf.Raw("xref\n0 3\n" + pdf.Entries(0, 3) + "trailer\n<< /Size 5 /Root 1 0 R /Prev " + std::to_string(b) +
          " >>\n");
  pdf.End(a);
  TOpenedPdf opened(pdf.Bytes());
  ASSERT_EQ(opened.reader.ErrorState(), 0);
  EXPECT_TRUE(opened.reader.Recovered());
  EXPECT_EQ(opened.reader.Entry(1)->Field2, pdf.At(1));
  EXPECT_EQ(opened.reader.Entry(4)->Field2, pdf.At(4));
}

TEST(SmartPDFReaderTest, HybridFileReadsObjectsOnlyItsStreamLists) {
  TRawPdf pdf = MinimalBody();
  // Object 5 lives only in object stream 6, which only the cross-reference stream 7 lists.
  const std::string packed = "5 0 (packed five)";
  pdf.Obj(6, "<< /Type /ObjStm /N 1 /First 4 /Length " + std::to_string(packed.size()) + " >>\nstream\n" +
                 packed + "\nendstream");
  const std::string rows = BigEndian(2, 1) + BigEndian(6, 2) + BigEndian(0, 1);
  pdf.Obj(7, "<< /Type /XRef /Size 8 /Index [5 1] /W [1 2 1] /Length " + std::to_string(rows.size()) +
                 " >>\nstream\n" + rows + "\nendstream");
  const auto xref = pdf.Table(8, "/Root 1 0 R /XRefStm " + std::to_string(pdf.At(7)));
  pdf.End(xref);
  TOpenedPdf opened(pdf.Bytes());
  ASSERT_EQ(opened.reader.ErrorState(), 0);
  EXPECT_EQ(opened.reader.Entry(5)->Kind, 'c');
  EXPECT_EQ(ObjectText(opened.reader, 5), "(packed five)");
  // The table itself stays the newest: its entries win, and its trailer is the only one kept.
  EXPECT_EQ(opened.reader.Trailers().size(), 1u);
  EXPECT_EQ(opened.reader.Entry(6)->Field2, pdf.At(6));
}

TEST(SmartPDFReaderTest, CrossReferenceStreamWidthsAndPredictor) {
  // W [0 2 0]: every entry in use with generation 0; PNG Up predictor over 2-byte rows.
  TRawPdf pdf = MinimalBody();
  std::string rows;
  std::string previous(2, '\0');
  for (int n = 1; n <= 4; ++n) {
    const std::string row = BigEndian(static_cast<std::uint64_t>(pdf.At(n)), 2);
    rows += '\2';
    for (int i = 0; i < 2; ++i)
      rows += static_cast<char>(row[static_cast<std::size_t>(i)] - previous[static_cast<std::size_t>(i)]);
    previous = row;
  }
  const std::string data = Deflate(rows);
  const auto xref = pdf.Obj(5,
                            "<< /Type /XRef /Size 5 /Index [1 4] /W [0 2 0] /Root 1 0 R /Filter /FlateDecode "
                            "/DecodeParms << /Predictor 12 /Columns 2 >> /Length " +
                                std::to_string(data.size()) + " >>\nstream\n" + data + "\nendstream");
  pdf.End(xref);
  TOpenedPdf opened(pdf.Bytes());
  ASSERT_EQ(opened.reader.ErrorState(), 0);
  EXPECT_EQ(opened.reader.ObjectCount(), 4);
  for (int n = 1; n <= 4; ++n) {
    EXPECT_EQ(opened.reader.Entry(n)->Kind, 'n');
    EXPECT_EQ(opened.reader.Entry(n)->Field2, pdf.At(n));
    EXPECT_EQ(opened.reader.Generation(n), 0);
  }
}

// One hostile or broken structure per row. None may crash, hang or allocate a table beyond
// what the file could describe; each either reads the damaged part as absent or, when the table
// cannot be used, is rebuilt from the four objects of the body.
TEST(SmartPDFReaderTest, HostileSizes) {
  struct Case {
    std::string name;
    std::string bytes;
    bool rebuilt;
    std::int32_t maxObjectCount;
  };
  const auto classic = [](const std::string& section) {
    TRawPdf pdf = MinimalBody();
    pdf.End(pdf.Raw(section));
    return pdf.Bytes();
  };
  const auto xrefStream = [](const std::string& entries, const std::string& rows, std::string length = "") {
    if (length.empty()) length = std::to_string(rows.size());
    TRawPdf pdf = MinimalBody();
    pdf.End(pdf.Obj(9, "<< /Type /XRef /Root 1 0 R " + entries + " /Length " + length + " >>\nstream\n" +
                           rows + "\nendstream"));
    return pdf.Bytes();
  };
  const std::string goodRow = BigEndian(1, 1) + BigEndian(9, 4) + BigEndian(0, 1);
  const auto prevLoop = [] {
    TRawPdf pdf = MinimalBody();
    const auto at = pdf.Size();
    pdf.Raw("xref\n0 5\n" + pdf.Entries(0, 5) + "trailer\n<< /Size 5 /Root 1 0 R /Prev " +
            std::to_string(at) + " >>\n");
    pdf.End(at);
    return pdf.Bytes();
  };
  const Case cases[] = {
      {"subsection count beyond the file",
       classic("xref\n0 2000000000\n" + TRawPdf::Entry(0, 65535, 'f') +
               "trailer\n<< /Size 5 /Root 1 0 R >>\n"),
       true, 0},
      {"subsection start beyond any object number",
       classic("xref\n2147483640 2\n" + TRawPdf::Entry(9, 0, 'n') + TRawPdf::Entry(9, 0, 'n') +
               "trailer\n<< /Size 5 /Root 1 0 R >>\n"),
       true, 0},
      {"subsection digits beyond 64 bits",
       classic("xref\n0 99999999999999999999999\ntrailer\n<< /Root 1 0 R >>\n"), true, 0},
      {"no trailer", classic("xref\n0 1\n" + TRawPdf::Entry(0, 65535, 'f')), true, 0},
      {"Prev to itself", prevLoop(), true, 4},
      {"Prev beyond the file",
       classic("xref\n0 1\n" + TRawPdf::Entry(0, 65535, 'f') +
               "trailer\n<< /Root 1 0 R /Prev 99999999999999 >>\n"),
       true, 0},
      {"startxref beyond the file", MinimalBody().Bytes() + "startxref\n99999999999999\n%%EOF\n", true, 0},
      {"xref stream W wider than 8 bytes", xrefStream("/Size 2 /W [1 9 1]", goodRow), true, 0},
      {"xref stream negative W", xrefStream("/Size 2 /W [-1 4 1]", goodRow), true, 0},
      {"xref stream W of no width", xrefStream("/Size 2000000000 /W [0 0 0] /Index [0 2000000000]", ""), true,
       0},
      {"xref stream Size far beyond its data", xrefStream("/Size 2000000000 /W [1 4 1]", goodRow + goodRow),
       false, 1},
      {"xref stream Index beyond any object number",
       xrefStream("/Size 5 /W [1 4 1] /Index [2147483000 2]", goodRow + goodRow), true, 0},
      {"xref stream Index count negative", xrefStream("/Size 5 /W [1 4 1] /Index [0 -7]", goodRow), true, 0},
      {"xref stream Length beyond the file",
       xrefStream("/Size 2 /W [1 4 1]", goodRow + goodRow, "99999999999"), false, 1},
      {"xref stream without Size", xrefStream("/W [1 4 1]", goodRow), true, 0},
      {"xref stream type 1 offset beyond 64 bits",
       xrefStream("/Size 2 /W [1 8 1]",
                  BigEndian(0, 10) + BigEndian(1, 1) + std::string(8, '\xFF') + BigEndian(0, 1)),
       true, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TOpenedPdf opened(c.bytes);
    ASSERT_EQ(opened.reader.ErrorState(), 0);
    EXPECT_EQ(opened.reader.Recovered(), c.rebuilt);
    EXPECT_LE(opened.reader.ObjectCount(), c.rebuilt ? 4 : c.maxObjectCount);
    for (int n = 0; n <= opened.reader.ObjectCount() && opened.reader.ErrorState() == 0; ++n)
      ObjectText(opened.reader, n);
  }
}

TEST(SmartPDFReaderTest, OffsetsBeyondFourGibibytes) {
  // A sparse file: a small document whose objects lie past 4 GiB, so every offset needs
  // more than 32 bits. Holes take no disk space.
  const TScopedTempDir dir("reader-sparse");
  const std::string path = dir.Path() + "/big.pdf";
  const std::int64_t far = (std::int64_t{1} << 32) + 1000;
  std::string tail;
  std::map<int, std::int64_t> at;
  {
    TRaduzORUWideFileStream file(path, TFileStreamMode::CreateReadWrite);
    file.Write(ByteView("%PDF-1.4\n"));
    file.Seek(far);
    TRawPdf objects("");
    objects.Obj(1, "<< /Type /Catalog /Pages 2 0 R >>");
    objects.Obj(2, "<< /Type /Pages /Kids [] /Count 0 >>");
    objects.Obj(3, "(far away)");
    std::string table = "xref\n0 4\n" + TRawPdf::Entry(0, 65535, 'f');
    for (int n = 1; n <= 3; ++n)
      table += TRawPdf::Entry(far + objects.At(n), 0, 'n');
    const std::int64_t xref = far + objects.Size();
    tail = objects.Bytes() + table + "trailer\n<< /Size 4 /Root 1 0 R >>\nstartxref\n" +
           std::to_string(xref) + "\n%%EOF\n";
    try {
      file.Write(ByteView(tail));
      file.Close();
    } catch (const EStreamError& e) {
      GTEST_SKIP() << "no sparse file here: " << e.what();
    }
  }
  TRaduzORUWideFileStream file(path, TFileStreamMode::OpenRead);
  TSmartPDFReader reader(file);
  ASSERT_EQ(reader.ErrorState(), 0);
  EXPECT_GT(reader.Entry(3)->Field2, std::int64_t{1} << 32);
  EXPECT_EQ(ObjectText(reader, 3), "(far away)");
}

}  // namespace
}  // namespace lq::test

namespace lq::test {
namespace {

TEST(SmartPDFReaderRecoveryTest, DamagedCrossReferenceDataIsRebuilt) {
  for (const TDamagedPdfCase& c : MakeDamagedPdfs()) {
    SCOPED_TRACE(c.name);
    TOpenedPdf opened(c.bytes);
    TSmartPDFReader& reader = opened.reader;
    ASSERT_EQ(reader.ErrorState(), 0);
    EXPECT_EQ(reader.Recovered(), c.rebuilt);
    EXPECT_FALSE(reader.Encrypted());
    TPDFDictionary* catalog = reader.TrailerDictionary("Root");
    ASSERT_NE(catalog, nullptr);
    EXPECT_EQ(catalog->GetTypeName(), "Catalog");
    auto* pages = PDFCast<TPDFDictionary>(catalog->GetValue("Pages", true));
    ASSERT_NE(pages, nullptr);
    EXPECT_EQ(NumberValue(pages->GetValue("Count", false), 0), c.pages);
    // The first page's contents, a stream found by its "endstream" when line ends moved.
    TPDFStructure pool;
    auto* contents = PDFCast<TPDFStream>(reader.GetObject(11, &pool));
    ASSERT_NE(contents, nullptr);
    EXPECT_NE(contents->GetDecodedData().find("(Page 1 of " + std::to_string(c.pages) + ")"),
              std::string::npos);
    // The Info dictionary comes along with the root.
    TPDFDictionary* info = reader.TrailerDictionary("Info");
    ASSERT_EQ(info != nullptr, c.info);
    if (info != nullptr) {
      EXPECT_EQ(info->GetValue("Producer", false)->ToText(), "(Lockquill tests)");
    }
  }
}

TEST(SmartPDFReaderRecoveryTest, NothingUsableKeepsTheFailure) {
  // Garbage, an object but no catalog, and a trailer naming a catalog without a page tree;
  // the last two also without a header, which lets them be scanned.
  for (const std::string& bytes :
       {std::string("%PDF-1.4\ngarbage\n%%EOF\n"),
        std::string("%PDF-1.4\n1 0 obj\n<< /Type /Catalog >>\nendobj\ntrailer\n<< /Root 1 0 R >>\n"),
        std::string("%PDF-1.4\n1 0 obj\n(no catalog)\nendobj\nstartxref\n9\n%%EOF\n"),
        std::string("1 0 obj\n<< /Type /Catalog >>\nendobj\ntrailer\n<< /Root 1 0 R >>\n"),
        std::string("%PDX-1.4\n1 0 obj\n(no catalog)\nendobj\nstartxref\n9\n%%EOF\n")}) {
    TOpenedPdf opened(bytes);
    EXPECT_EQ(opened.reader.ErrorState(), 2);
    EXPECT_FALSE(opened.reader.Recovered());
  }
}

}  // namespace
}  // namespace lq::test

namespace lq::test {
namespace {

TEST(SmartPDFReaderRecoveryTest, ObjectTextsEndSoonAfterTheirObjects) {
  // After the page tree: 200000 headers that each replace object 3 (none of them an entry),
  // or a hole of zero bytes up to the end. Either way the page tree's text must end soon
  // after it instead of running to the file's end.
  const std::string body =
      "%PDF-1.4\n1 0 obj\n<< /Type /Catalog /Pages 2 0 R >>\nendobj\n"
      "2 0 obj\n<< /Type /Pages /Count 0 /Kids [] >>\nendobj\n";
  std::string replaced = body;
  for (int i = 0; i < 200000; ++i)
    replaced += "3 0 obj\n";
  for (const std::string& file : {replaced, body + std::string(1600000, '\0')}) {
    TOpenedPdf opened(file);
    ASSERT_EQ(opened.reader.ErrorState(), 0);
    EXPECT_TRUE(opened.reader.Recovered());
    EXPECT_LE(opened.reader.ReadObjectText(2).size(), 70u * 1024);
    EXPECT_EQ(ObjectText(opened.reader, 2), "<<\n/Type /Pages\n/Count 0\n/Kids [ ]\n>>\n");
  }
}

}  // namespace
}  // namespace lq::test
