// Loading whole documents: cross-reference forms, repairs and damaged input.
#include <filesystem>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "tests/document/DocumentTestSupport.h"
#include "tests/support/TestPdf.h"

namespace lq::test {
namespace {

// Returns the decoded data of object n, or the text "<not a stream>" when the number has no holder
// or its object is not a stream. The find() checks that use it then fail with a readable value and
// never dereference null.
std::string DecodedStream(TPDFDocument& document, int n) {
  TPDFIndObj* holder = document.ObjectByNumber(n);
  auto* stream = holder == nullptr ? nullptr : PDFCast<TPDFStream>(holder->GetObject());
  return stream == nullptr ? "<not a stream>" : stream->GetDecodedData();
}

// Loads the same three-page sample twice: once with a classic table and header 1.4, once with a
// cross-reference stream and header 1.5. Both must give the header's version, three pages with the
// first selected, the catalog, the font in object 3, page 2's content in object 14, the Info
// producer and the file size.
TEST(DocumentLoadTest, SamplesWithTablesAndObjectStreams) {
  for (bool xrefStream : {false, true}) {
    SCOPED_TRACE(xrefStream ? "stream" : "table");
    TSamplePdfOptions options;
    options.pages = 3;
    options.xrefStream = xrefStream;
    // Cross-reference streams are a PDF 1.5 feature, so the stream variant declares that version
    // and the table variant declares 1.4.
    options.version = xrefStream ? "1.5" : "1.4";
    TPDFDocument document;
    ASSERT_EQ(LoadBytes(document, MakeSamplePdf(options)), kLoadOk);
    EXPECT_EQ(document.Version(), options.version);
    EXPECT_EQ(document.PageTree().PageCount(), 3);
    // Counting starts at 1 here, so after a load the first page is the selected one.
    EXPECT_EQ(document.PageTree().SelectedPage(), 1);
    EXPECT_EQ(document.CatalogDictionary()->GetTypeName(), "Catalog");
    // Object 3 lies inside the object stream in the stream variant.
    auto* font = PDFCast<TPDFDictionary>(document.ObjectByNumber(3)->GetObject());
    ASSERT_NE(font, nullptr);
    EXPECT_EQ(font->GetValue("BaseFont", false)->ToText(), "/Helvetica");
    EXPECT_NE(DecodedStream(document, 14).find("(Page 2 of 3)"), std::string::npos);
    EXPECT_EQ(document.InfoDictionary()->GetValue("Producer", false)->ToText(), "(Lockquill tests)");
    // A second call to MakeSamplePdf with the same options is taken as the reference length, so
    // the sample generator must give the same bytes each time.
    EXPECT_EQ(document.FileSize(), static_cast<std::int64_t>(MakeSamplePdf(options).size()));
  }
}

TEST(DocumentLoadTest, JunkBeforeHeaderLoadsWithOffsetsFromHeader) {
  // The offsets in the file count from "%PDF-", as when junk was put in front later. A source
  // read on demand is searched for the header in large reads: one junk length puts "%PDF-"
  // across the boundary of two of them.
  for (std::size_t junk : {200u, 5000u, (1u << 20) - 3}) {
    SCOPED_TRACE(junk);
    TSamplePdfOptions options;
    // junk > 1000 picks the table form for 200 and the stream form for 5000 and 1048573, so both
    // section kinds are read with shifted offsets.
    options.xrefStream = junk > 1000;
    const std::string pdf = MakeSamplePdf(options);
    // The newline ends the junk, so the header begins a line of its own.
    const std::string bytes = std::string(junk, 'J') + "\n" + pdf;
    TPDFDocument document;
    ASSERT_EQ(LoadBytes(document, bytes), kLoadOk);
    // The kept image starts at "%PDF-": the junk and its newline are dropped, so offsets in the
    // file line up with positions in the image.
    EXPECT_EQ(document.FileImage(), pdf);
    EXPECT_EQ(document.PageTree().PageCount(), 2);
    EXPECT_NE(DecodedStream(document, 11).find("(Page 1 of 2)"), std::string::npos);
    TPDFDocument onDemand;
    // The same bytes go through the on-demand path, which searches for the header itself instead
    // of using the in-memory image. The empty string is the password.
    ASSERT_EQ(onDemand.LoadFromSource(std::make_unique<TMemoryStream>(bytes), u""), kLoadOk);
    EXPECT_EQ(onDemand.PageTree().PageCount(), 2);
  }
  // Without "%PDF-" anywhere, and with no object header near the start, nothing is loaded.
  TPDFDocument refused;
  // 3 MiB of junk and then "%PDF" with no dash: there is neither a header nor an object header for
  // a body scan to start from.
  EXPECT_EQ(refused.LoadFromSource(std::make_unique<TMemoryStream>(std::string(3u << 20, 'J') + "%PDF"), u""),
            kLoadNotPdf);
}

TEST(DocumentLoadTest, IncrementalUpdates) {
  TRawPdf pdf;
  AddMinimalPages(pdf);
  pdf.Add(5, "(old five)");
  pdf.Add(7, "(old seven)");
  // The first section lists objects 1 to 7, with 5 and 7 holding their old text.
  const std::size_t firstTable = pdf.AddClassicTable(8, "/Root 1 0 R");
  // The update replaces 5 and frees 7: the newest section decides, so 7 stays deleted.
  const std::size_t newFive = pdf.Add(5, "(new five)");
  // The update has three one-entry subsections: the free head 0, object 5 at its new offset, and
  // object 7 marked free with generation 1.
  const std::size_t update =
      pdf.Append("xref\n0 1\n" + XRefEntry(0, 65535, 'f') + "5 1\n" +
                 XRefEntry(static_cast<long long>(newFive), 0, 'n') + "7 1\n" + XRefEntry(0, 1, 'f'));
  // Prev links the update back to the first table, so both sections are read, newest first.
  pdf.AddTrailer(update, "/Size 8 /Root 1 0 R /Prev " + std::to_string(firstTable));

  TPDFDocument document;
  ASSERT_EQ(LoadBytes(document, pdf.Text()), kLoadOk);
  EXPECT_EQ(ObjectTextOf(document, 5), "(new five)");
  EXPECT_EQ(ObjectTextOf(document, 7), "<none>");
  // Both sections are recorded, though the newer one wins for objects 5 and 7.
  EXPECT_EQ(document.SectionOffsets().size(), 2u);
  // The document's trailer keeps no Prev once the chain has been read.
  EXPECT_EQ(document.Trailer()->IndexOfKey("Prev"), -1);
}

TEST(DocumentLoadTest, HybridFileReadsItsCrossReferenceStream) {
  TRawPdf pdf;
  AddMinimalPages(pdf);
  // Object 4 is listed only in the stream section, so it is found only if the XRefStm of the
  // classic trailer is followed.
  const std::size_t four = pdf.Add(4, "(only in the stream)");
  // An object stream holding one object. The header "6 0 " is four bytes, which matches First 4.
  // "6 0 (packed six)" is 16 bytes, which matches Length 16.
  const std::size_t five =
      pdf.Add(5, "<< /Type /ObjStm /N 1 /First 4 /Length 16 >>\nstream\n6 0 (packed six)\nendstream");
  // With Index [4 3], the rows cover objects 4, 5 and 6. Objects 4 and 5 are type 1 rows at their
  // byte offsets. Object 6 is a type 2 row: slot 0 of object stream 5.
  const std::string rows = XRefStreamRow(1, four, 0) + XRefStreamRow(1, five, 0) + XRefStreamRow(2, 5, 0);
  const std::size_t xrefStm = pdf.Add(8, XRefStreamBody("/Size 9 /Index [4 3]", rows));
  // The classic table lists only objects 0 to 3; every later object must come from the stream
  // named by XRefStm.
  const std::size_t table = pdf.Append("xref\n0 4\n" + XRefEntry(0, 65535, 'f') +
                                       XRefEntry(static_cast<long long>(pdf.Offset(1)), 0, 'n') +
                                       XRefEntry(static_cast<long long>(pdf.Offset(2)), 0, 'n') +
                                       XRefEntry(static_cast<long long>(pdf.Offset(3)), 0, 'n'));
  pdf.AddTrailer(table, "/Size 9 /Root 1 0 R /XRefStm " + std::to_string(xrefStm));

  TPDFDocument document;
  ASSERT_EQ(LoadBytes(document, pdf.Text()), kLoadOk);
  EXPECT_EQ(ObjectTextOf(document, 4), "(only in the stream)");
  EXPECT_EQ(ObjectTextOf(document, 6), "(packed six)");
  // The classic trailer is the document's trailer.
  EXPECT_NE(document.Trailer()->IndexOfKey("XRefStm"), -1);
  // W belongs to the stream section's dictionary, and its absence shows the stream's keys were not
  // merged into the trailer.
  EXPECT_EQ(document.Trailer()->IndexOfKey("W"), -1);
}

TEST(DocumentLoadTest, ObjectTextMustMatchItsEntry) {
  TRawPdf pdf;
  AddMinimalPages(pdf);
  pdf.Add(5, "(five)");
  const std::size_t six = pdf.Add(6, "(six)");
  const std::size_t eight = pdf.Add(8, "(generation one)", 1);
  const std::size_t nine = pdf.Add(9, "(generation one kept)", 1);
  // Builds an in-use entry; the generation defaults to 0.
  auto entry = [](std::size_t offset, int generation = 0) {
    return XRefEntry(static_cast<long long>(offset), generation, 'n');
  };
  const std::size_t table =
      pdf.Append("xref\n0 4\n" + XRefEntry(0, 65535, 'f') + entry(pdf.Offset(1)) + entry(pdf.Offset(2)) +
                 entry(pdf.Offset(3)) + "5 5\n" +
                 // two entries at one offset: the one its header names gets the object
                 entry(six) + entry(six) +
                 // 7 is free (an entry at bytes that name no number of that offset is
                 // damage, which rebuilds the table); 8 names generation 0 for a generation 1 object
                 XRefEntry(0, 1, 'f') + entry(eight) + entry(nine, 1) +
                 // a third entry at the offset of 6: the number the object names wins over the highest
                 "10 1\n" + entry(six));
  pdf.AddTrailer(table, "/Size 11 /Root 1 0 R");
  TPDFDocument document;
  ASSERT_EQ(LoadBytes(document, pdf.Text()), kLoadOk);
  EXPECT_EQ(ObjectTextOf(document, 5), "null");
  EXPECT_EQ(ObjectTextOf(document, 6), "(six)");
  // The entry names generation 0 but the object text says generation 1, so the object reads as
  // null.
  EXPECT_EQ(ObjectTextOf(document, 8), "null");
  EXPECT_EQ(ObjectTextOf(document, 9), "(generation one kept)");
  // A matching generation is kept on the holder as 1.
  EXPECT_EQ(document.ObjectByNumber(9)->Generation(), 1);
  // Object 10 is the third entry at object 6's offset. Only 6 gets that text, because its header
  // names 6.
  EXPECT_EQ(ObjectTextOf(document, 10), "null");
}

TEST(DocumentLoadTest, ObjKeywordFollowedDirectlyByDelimiter) {
  struct TCase {
    const char* object;
    const char* expected;
  };
  // Each body is appended raw at the offset of entry 4, so the "obj" keyword touches whatever
  // follows it. The expected strings are the ToText forms, such as "[ 1 2 ]" for an array.
  const TCase cases[] = {
      {"4 0 obj<</A 1>>", "<<\n/A 1\n>>\n"},
      {"4 0 obj[1 2]", "[ 1 2 ]"},
      {"4 0 obj(text)", "(text)"},
      {"4 0 obj/Name", "/Name"},
      // An entry at bytes that are no header of its object is damage: the table is rebuilt,
      // and the scan finds no object 4.
      {"4 0 objx 5", "<none>"},
      {"4 0 obj 12", "12"},
      {"\r\n4 0 obj\r<<>>", "<<\n>>\n"},
      {"4 0 xobj 1", "<none>"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.object);
    TRawPdf pdf;
    AddMinimalPages(pdf);
    // Append returns the offset where the appended text begins, which is used as object 4's entry.
    const std::size_t four = pdf.Append(std::string(c.object) + "\nendobj\n");
    const std::size_t table = pdf.Append("xref\n0 5\n" + XRefEntry(0, 65535, 'f') +
                                         XRefEntry(static_cast<long long>(pdf.Offset(1)), 0, 'n') +
                                         XRefEntry(static_cast<long long>(pdf.Offset(2)), 0, 'n') +
                                         XRefEntry(static_cast<long long>(pdf.Offset(3)), 0, 'n') +
                                         XRefEntry(static_cast<long long>(four), 0, 'n'));
    pdf.AddTrailer(table, "/Size 5 /Root 1 0 R");
    TPDFDocument document;
    ASSERT_EQ(LoadBytes(document, pdf.Text()), kLoadOk);
    EXPECT_EQ(ObjectTextOf(document, 4), c.expected);
  }
}

TEST(DocumentLoadTest, ClassicTableLineEndForms) {
  // 20-byte entries with either two-byte end, 19-byte ones and bare 18-byte
  // ones, across two subsections.
  for (const std::string eol : {" \n", "\r\n", " \r", "\n", "\r", ""}) {
    SCOPED_TRACE(testing::PrintToString(eol));
    TRawPdf pdf;
    AddMinimalPages(pdf);
    pdf.Add(4, "(four)");
    pdf.Add(5, "(five)");
    // The first subsection covers objects 0 to 2: the free head and objects 1 and 2.
    std::string table = "xref\n0 3\n" + XRefEntry(0, 65535, 'f', eol);
    for (int n = 1; n <= 2; ++n)
      table += XRefEntry(static_cast<long long>(pdf.Offset(n)), 0, 'n', eol);
    // The newline starts the second subsection's header on a new line even when entries carry no
    // line end of their own.
    table += "\n3 3\n";
    for (int n = 3; n <= 5; ++n)
      table += XRefEntry(static_cast<long long>(pdf.Offset(n)), 0, 'n', eol);
    const std::size_t at = pdf.Append(table);
    pdf.AddTrailer(at, "/Size 6 /Root 1 0 R");
    TPDFDocument document;
    ASSERT_EQ(LoadBytes(document, pdf.Text()), kLoadOk);
    EXPECT_EQ(ObjectTextOf(document, 4), "(four)");
    EXPECT_EQ(ObjectTextOf(document, 5), "(five)");
    // Five objects, 1 to 5; the free entry 0 is not counted.
    EXPECT_EQ(document.ObjectCount(), 5);
  }
}

TEST(DocumentLoadTest, TableNumberedOneTooHighIsRepaired) {
  TRawPdf pdf;
  AddMinimalPages(pdf);
  // The subsection says it starts at 1 although its first entry is the free head of object 0. Read
  // literally, that would shift objects 1 to 3 to numbers 2 to 4.
  const std::size_t table = pdf.Append("xref\n1 4\n" + XRefEntry(0, 65535, 'f') +
                                       XRefEntry(static_cast<long long>(pdf.Offset(1)), 0, 'n') +
                                       XRefEntry(static_cast<long long>(pdf.Offset(2)), 0, 'n') +
                                       XRefEntry(static_cast<long long>(pdf.Offset(3)), 0, 'n'));
  pdf.AddTrailer(table, "/Size 4 /Root 1 0 R");
  TPDFDocument document;
  ASSERT_EQ(LoadBytes(document, pdf.Text()), kLoadOk);
  EXPECT_EQ(document.PageTree().PageCount(), 1);
  // After the repair the entries are numbered from 0, so no object 4 exists and object 1 is the
  // catalog again.
  EXPECT_EQ(document.ObjectByNumber(4), nullptr);
}

TEST(DocumentLoadTest, LinearizationDictionaryIsEmptied) {
  TRawPdf pdf;
  // The linearization dictionary is added as object 4 before the pages, so it comes first in the
  // file.
  pdf.Add(4, "<< /Linearized 1 /L 999 /O 3 /E 500 /N 1 /T 900 /H [100 50] >>");
  AddMinimalPages(pdf);
  const std::size_t table = pdf.AddClassicTable(5, "/Root 1 0 R");
  (void)table;
  TPDFDocument document;
  ASSERT_EQ(LoadBytes(document, pdf.Text()), kLoadOk);
  EXPECT_TRUE(document.Linearized());
  // The document is reported as linearized, but object 4's dictionary is emptied, so its stale
  // hints and lengths do not survive into a save.
  EXPECT_EQ(ObjectTextOf(document, 4), "<<\n>>\n");

  TPDFDocument plain;
  ASSERT_EQ(LoadBytes(plain, MakeSamplePdf()), kLoadOk);
  // A file with no linearization dictionary is not reported as linearized.
  EXPECT_FALSE(plain.Linearized());
}

TEST(DocumentLoadTest, LinearizedFileMadeByQpdf) {
  // The test is skipped rather than failed where the external linearizing program is missing.
  if (!HaveProgram("qpdf")) GTEST_SKIP() << "qpdf is not installed";
  const std::string folder = MakeTempDir("doc-lin");
  TSamplePdfOptions options;
  options.pages = 4;
  WriteFile(folder + "/in.pdf", MakeSamplePdf(options));
  // A nonzero exit from the linearizer fails the test before any load is tried.
  ASSERT_EQ(
      RunCommand("qpdf --linearize " + ShellQuote(folder + "/in.pdf") + " " + ShellQuote(folder + "/lin.pdf"))
          .exitCode,
      0);
  TPDFDocument document;
  ASSERT_EQ(LoadBytes(document, ReadFile(folder + "/lin.pdf")), kLoadOk);
  EXPECT_TRUE(document.Linearized());
  EXPECT_EQ(document.PageTree().PageCount(), 4);
}

TEST(DocumentLoadTest, StreamLengths) {
  struct TCase {
    const char* name;
    std::string dictionary;
    std::string data;
    std::string expected;
  };
  // In every case the stream data is "hello" followed by a newline and "endstream". The dictionary
  // is followed by a comment before the stream keyword. Any Length that does not end exactly where
  // the data ends falls back to a scan up to "endstream", which keeps the newline and gives six
  // bytes.
  const TCase cases[] = {
      {"exact", "/Length 5", "hello", "hello"},
      {"three too few: up to endstream, line end included", "/Length 2", "hello", "hello\n"},
      {"past the object: up to its endstream", "/Length 5000", "hello", "hello\n"},
      {"by reference", "/Length 6 0 R", "hello", "hello"},
      {"negative", "/Length -4", "hello", "hello\n"},
      {"absent: up to endstream", "/Filter /None", "hello", "hello\n"},
      // start + Length is the "n" of the keyword: the "e" before it is not data, the line end
      // in front of the keyword is.
      {"one too long", "/Length 7", "hello", "hello\n"},
      {"two too long", "/Length 8", "hello", "hello\n"},
      {"the line end counted", "/Length 6", "hello", "hello\n"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    TRawPdf pdf;
    AddMinimalPages(pdf);
    pdf.Add(4,
            "<< " + c.dictionary + " >> % a comment before the keyword\nstream\n" + c.data + "\nendstream");
    // Object 6 supplies the Length used by the "by reference" case.
    pdf.Add(6, "5");
    pdf.AddClassicTable(7, "/Root 1 0 R");
    TPDFDocument document;
    ASSERT_EQ(LoadBytes(document, pdf.Text()), kLoadOk);
    auto* stream = PDFCast<TPDFStream>(document.ObjectByNumber(4)->GetObject());
    ASSERT_NE(stream, nullptr);
    EXPECT_EQ(stream->Data(), c.expected);
    // After loading, Length is rewritten to the data actually taken: 5 for the exact cases and 6
    // for every fallback.
    EXPECT_EQ(stream->Dictionary()->GetInteger("Length", -1), static_cast<int>(c.expected.size()));
  }
  // A Length that names its own object is unusable: the data still runs to "endstream".
  TRawPdf pdf;
  AddMinimalPages(pdf);
  pdf.Add(4, "<< /Length 4 0 R >>\nstream\nhello\nendstream");
  pdf.AddClassicTable(5, "/Root 1 0 R");
  TPDFDocument document;
  ASSERT_EQ(LoadBytes(document, pdf.Text()), kLoadOk);
  auto* stream = PDFCast<TPDFStream>(document.ObjectByNumber(4)->GetObject());
  ASSERT_NE(stream, nullptr);
  EXPECT_EQ(stream->Data(), "hello\n");
}

TEST(DocumentLoadTest, ChainsThatReturnStop) {
  TRawPdf pdf;
  AddMinimalPages(pdf);
  // Size() before the table is appended is the offset the table will start at.
  const std::size_t at = pdf.Size();
  // The table's own Prev, and its XRefStm, point back at it.
  pdf.AddClassicTable(4, "/Root 1 0 R /Prev " + std::to_string(at) + " /XRefStm " + std::to_string(at));
  TPDFDocument document;
  ASSERT_EQ(LoadBytes(document, pdf.Text()), kLoadOk);
  // The loader must stop on meeting the same section again, and still use the table once.
  EXPECT_EQ(document.PageTree().PageCount(), 1);

  // Two stream sections naming each other.
  TRawPdf streams;
  AddMinimalPages(streams);
  const std::string rows = XRefStreamRow(0, 0, 65535) + XRefStreamRow(1, streams.Offset(1), 0) +
                           XRefStreamRow(1, streams.Offset(2), 0) + XRefStreamRow(1, streams.Offset(3), 0);
  // The first stream section starts at this offset, which the second section's Prev points back
  // to.
  const std::size_t first = streams.Size();
  // The ten zeros hold the place of the second section's offset, which is not known until that
  // section is added. Patching the same number of bytes keeps every offset already taken valid.
  const std::string firstBody = XRefStreamBody("/Size 4 /Root 1 0 R /Prev 0000000000", rows);
  streams.Add(4, firstBody);
  const std::size_t second =
      streams.Add(5, XRefStreamBody("/Size 4 /Root 1 0 R /Prev " + std::to_string(first), rows));
  std::string text = streams.Text();
  const std::string target = std::to_string(second);
  // The +6 skips "/Prev " to the first zero. The +10 - size right-aligns the offset in the
  // ten-digit field. For example, second = 1234 gives "/Prev 0000001234", which still reads as
  // 1234.
  text.replace(text.find("/Prev 0000000000") + 6 + 10 - target.size(), target.size(), target);
  // startxref names the second section, which leads to the first, which leads back to the second.
  text += "startxref\n" + std::to_string(second) + "\n%%EOF\n";
  TPDFDocument looped;
  ASSERT_EQ(LoadBytes(looped, text), kLoadOk);
  EXPECT_EQ(looped.PageTree().PageCount(), 1);
}

TEST(DocumentLoadTest, UnreadableInputGivesNotPdfAndAnEmptyDocument) {
  TRawPdf noPages;
  // A catalog without Pages, so there is no page tree to open.
  noPages.Add(1, "<< /Type /Catalog >>");
  noPages.AddClassicTable(2, "/Root 1 0 R");

  struct TCase {
    const char* name;
    std::string bytes;
  };
  const TCase cases[] = {
      {"empty", ""},
      {"no header", "hello world, this is not a PDF\n%%EOF\n"},
      // Not a header, and no object header near the start for a scan to go by.
      {"bad version", "%PDF-1.2.3\n" + std::string(1100, ' ') + MakeSamplePdf().substr(9)},
      {"no startxref", "%PDF-1.4\n1 0 obj << >> endobj\n%%EOF\n"},
      {"startxref past the end", "%PDF-1.4\nstartxref\n999999\n%%EOF\n"},
      {"no Pages", noPages.Text()},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    TPDFDocument document;
    EXPECT_EQ(LoadBytes(document, c.bytes), kLoadNotPdf);
    // A failed load leaves the document empty: no objects, no file image and a trailer with no
    // entries.
    EXPECT_EQ(document.ObjectCount(), 0);
    EXPECT_TRUE(document.FileImage().empty());
    EXPECT_EQ(document.Trailer()->EntryCount(), 0);
  }
}

TEST(DocumentLoadTest, SectionsThatCannotBeReadAreRebuiltFromTheBody) {
  TRawPdf badPrev;
  AddMinimalPages(badPrev);
  // Prev 20 points inside the body, where no section starts.
  badPrev.AddClassicTable(4, "/Root 1 0 R /Prev 20");

  TRawPdf noTrailer;
  AddMinimalPages(noTrailer);
  // A table whose trailer keyword is missing; startxref still points at it.
  const std::size_t table = noTrailer.Append("xref\n0 1\n" + XRefEntry(0, 65535, 'f'));
  noTrailer.Append("startxref\n" + std::to_string(table) + "\n%%EOF\n");

  TRawPdf notXRef;
  AddMinimalPages(notXRef);
  // startxref points at a stream whose Type is Other, not XRef.
  const std::size_t stream = notXRef.Add(4, "<< /Type /Other /Size 4 /Length 0 >>\nstream\n\nendstream");
  notXRef.Append("startxref\n" + std::to_string(stream) + "\n%%EOF\n");

  struct TCase {
    const char* name;
    std::string bytes;
  };
  const TCase cases[] = {
      {"broken Prev", badPrev.Text()},
      {"table without trailer", noTrailer.Text()},
      {"stream section not XRef", notXRef.Text()},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    TPDFDocument document;
    ASSERT_EQ(LoadBytes(document, c.bytes), kLoadOk);
    // Each case loads through a rebuild from the body, and Recovered() reports it.
    EXPECT_TRUE(document.Recovered());
    EXPECT_EQ(document.PageTree().PageCount(), 1);
  }
}

TEST(DocumentLoadTest, EncryptedFileWithWrongPasswordIsRefused) {
  TRawPdf pdf;
  AddMinimalPages(pdf);
  // The trailer names the standard security handler with fixed O and U strings, which the supplied
  // password does not open.
  pdf.AddClassicTable(4,
                      "/Root 1 0 R /Encrypt << /Filter /Standard /V 2 /R 3 /Length 128 /P -4 "
                      "/O <00112233445566778899AABBCCDDEEFF00112233445566778899AABBCCDDEEFF> "
                      "/U <00112233445566778899AABBCCDDEEFF00112233445566778899AABBCCDDEEFF> >> "
                      "/ID [<0011> <0011>]");
  TPDFDocument document;
  EXPECT_EQ(LoadBytes(document, pdf.Text(), u"not the password"), kLoadWrongPassword);
  // A refused password leaves no objects loaded, and neither user nor owner access is reported.
  EXPECT_EQ(document.ObjectCount(), 0);
  EXPECT_FALSE(document.OpenedAsUser());
  EXPECT_FALSE(document.OpenedAsOwner());
}

TEST(DocumentLoadTest, HostileSizesNeitherCrashNorAllocateWildly) {
  TRawPdf base;
  AddMinimalPages(base);
  // Each case copies the three-page base and appends its own table and trailer, so the cases never
  // see each other's text.
  auto withTable = [&](const std::string& table, const std::string& trailer = "/Size 4 /Root 1 0 R") {
    TRawPdf pdf = base;
    const std::size_t at = pdf.Append(table);
    pdf.AddTrailer(at, trailer);
    return pdf.Text();
  };
  // Puts a cross-reference stream as object 9 and points startxref at it, with no classic table.
  auto withStream = [&](const std::string& entries, const std::string& rows) {
    TRawPdf pdf = base;
    const std::size_t at = pdf.Add(9, XRefStreamBody(entries, rows));
    pdf.Append("startxref\n" + std::to_string(at) + "\n%%EOF\n");
    return pdf.Text();
  };
  const std::string good = XRefEntry(0, 65535, 'f') +
                           XRefEntry(static_cast<long long>(base.Offset(1)), 0, 'n') +
                           XRefEntry(static_cast<long long>(base.Offset(2)), 0, 'n') +
                           XRefEntry(static_cast<long long>(base.Offset(3)), 0, 'n');
  const std::string goodRows = XRefStreamRow(0, 0, 65535) + XRefStreamRow(1, base.Offset(1), 0) +
                               XRefStreamRow(1, base.Offset(2), 0) + XRefStreamRow(1, base.Offset(3), 0);
  struct TCase {
    const char* name;
    std::string bytes;
  };
  const TCase cases[] = {
      {"huge count", withTable("xref\n0 999999999999\n" + good)},
      {"start near the int32 limit", withTable("xref\n0 4\n" + good + "2147483646 5\n" + good)},
      {"start past the int32 limit", withTable("xref\n0 4\n" + good + "9999999999 2\n" + good.substr(0, 40))},
      {"huge Size", withTable("xref\n0 4\n" + good, "/Size 2147483647 /Root 1 0 R")},
      {"wide W", withStream("/Size 4 /Root 1 0 R /W [1 9 1]", goodRows)},
      {"huge Index",
       withStream("/Size 4 /Root 1 0 R /Index [0 2147483647 4000000000 99999999999]", goodRows)},
      {"number past the limit", withStream("/Size 4 /Root 1 0 R /Index [0 4 99999999 1]",
                                           goodRows + XRefStreamRow(1, base.Offset(1), 0))},
      {"generation past the limit", withTable("xref\n0 4\n" + good + "5 1\n" + XRefEntry(10, 99999, 'n'))},
      {"huge Prev", withTable("xref\n0 4\n" + good, "/Size 4 /Root 1 0 R /Prev 99999999999999999999")},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    TPDFDocument document;
    const int result = LoadBytes(document, c.bytes);
    // Either result is accepted; what matters is that the load returns and stays within bounds.
    EXPECT_TRUE(result == kLoadOk || result == kLoadNotPdf) << result;
    if (result == kLoadOk) {
      // The base has three objects, so a bound of eight allows a few section or repair objects.
      // Any holder made for the declared counts would break it.
      EXPECT_LE(document.ObjectCount(), 8);
      EXPECT_EQ(document.PageTree().PageCount(), 1);
      for (int i = 0; i < document.ObjectCount(); ++i) {
        // Every holder the load made must keep its number and generation within the limits, even
        // when the file states larger ones.
        EXPECT_LE(document.ObjectAt(i)->ObjectNumber(), kMaxObjectNumber);
        EXPECT_LE(document.ObjectAt(i)->Generation(), 65535);
      }
      bool saved = false;
      // A document loaded from these sections must still save.
      SaveBytes(document, &saved);
      EXPECT_TRUE(saved);
    }
  }
}

TEST(DocumentLoadTest, SelfReferencesResolveToNothing) {
  // A Length naming its own object, and an object stream that holds itself.
  TRawPdf pdf;
  AddMinimalPages(pdf);
  // The stream's Length names object 4 itself.
  const std::size_t four = pdf.Add(4, "<< /Length 4 0 R >>\nstream\nabc\nendstream");
  // With the default Index for Size 8, the rows cover objects 0 to 7. Object 5 is placed in object
  // stream 5, which holds itself. Objects 6 and 7 are each placed in the other, so they name each
  // other.
  const std::string rows = XRefStreamRow(0, 0, 65535) + XRefStreamRow(1, pdf.Offset(1), 0) +
                           XRefStreamRow(1, pdf.Offset(2), 0) + XRefStreamRow(1, pdf.Offset(3), 0) +
                           XRefStreamRow(1, four, 0) + XRefStreamRow(2, 5, 0) + XRefStreamRow(2, 7, 0) +
                           XRefStreamRow(2, 6, 0);
  const std::size_t at = pdf.Add(8, XRefStreamBody("/Size 8 /Root 1 0 R", rows));
  pdf.Append("startxref\n" + std::to_string(at) + "\n%%EOF\n");
  TPDFDocument document;
  ASSERT_EQ(LoadBytes(document, pdf.Text()), kLoadOk);
  // The Length resolves to nothing; the data is found by its "endstream".
  auto* stream = PDFCast<TPDFStream>(document.ObjectByNumber(4)->GetObject());
  ASSERT_NE(stream, nullptr);
  EXPECT_EQ(stream->Data(), "abc\n");
  // None of the three packed objects can be taken from its named stream, so each reads as null.
  EXPECT_EQ(ObjectTextOf(document, 5), "null");
  EXPECT_EQ(ObjectTextOf(document, 6), "null");
  EXPECT_EQ(ObjectTextOf(document, 7), "null");
}

TEST(DocumentLoadTest, ObjectStreamSlotsAreFoundByNumber) {
  // The cross-reference index names the wrong slot for 4 and 5; 6 is not in the stream at all.
  TRawPdf pdf;
  AddMinimalPages(pdf);
  // The header pairs are (4, 0) and (5, 7). "4 0 5 7 " is eight bytes, which matches First 8, and
  // "(five)" starts seven bytes after "(four)".
  const std::string data = "4 0 5 7 (four) (five)";
  const std::size_t stream =
      pdf.Add(8, "<< /Type /ObjStm /N 2 /First 8 /Length " + std::to_string(data.size()) + " >>\nstream\n" +
                     data + "\nendstream");
  // Object 4 is listed at slot 1 and object 5 at slot 0, the reverse of the header. Object 6 is
  // listed in the stream although the header never names it. Object 7 is free, and object 8 is the
  // stream itself.
  const std::string rows = XRefStreamRow(0, 0, 65535) + XRefStreamRow(1, pdf.Offset(1), 0) +
                           XRefStreamRow(1, pdf.Offset(2), 0) + XRefStreamRow(1, pdf.Offset(3), 0) +
                           XRefStreamRow(2, 8, 1) + XRefStreamRow(2, 8, 0) + XRefStreamRow(2, 8, 0) +
                           XRefStreamRow(0, 0, 0) + XRefStreamRow(1, stream, 0);
  const std::size_t at = pdf.Add(9, XRefStreamBody("/Size 9 /Root 1 0 R", rows));
  pdf.Append("startxref\n" + std::to_string(at) + "\n%%EOF\n");
  TPDFDocument document;
  ASSERT_EQ(LoadBytes(document, pdf.Text()), kLoadOk);
  EXPECT_EQ(ObjectTextOf(document, 4), "(four)");
  EXPECT_EQ(ObjectTextOf(document, 5), "(five)");
  EXPECT_EQ(ObjectTextOf(document, 6), "null");
  // The stream referenced by three rows is counted once.
  EXPECT_EQ(document.ObjectStreams().Count(), 1u);
}

TEST(DocumentLoadTest, AddedObjectsAndCreatedDictionaries) {
  TRawPdf pdf;
  AddMinimalPages(pdf);
  pdf.AddClassicTable(4, "/Root 1 0 R");
  TPDFDocument document;
  ASSERT_EQ(LoadBytes(document, pdf.Text()), kLoadOk);
  // The trailer has no Info, so this call creates one as the next object, 4, and raises Size from
  // 4 to 5.
  TPDFDictionary* info = document.InfoDictionary();
  EXPECT_EQ(document.Trailer()->GetValue("Info", false)->ToText(), "4 0 R");
  EXPECT_EQ(document.Trailer()->GetInteger("Size", 0), 5);
  EXPECT_EQ(document.ObjectByNumber(4)->GetObject(), info);
  // A second call returns the same dictionary instead of creating another.
  EXPECT_EQ(document.InfoDictionary(), info);
  EXPECT_EQ(document.CatalogDictionary(), document.ObjectByNumber(1)->GetObject());

  // A reference to a new indirect object resolves through the pool.
  TPDFIndObj* added = document.AddObject(document.Pool().NewString("added"));
  EXPECT_EQ(added->ObjectNumber(), 5);
  EXPECT_EQ(document.Pool().NewReference(5, 0)->Resolve()->ToText(), "(added)");
  EXPECT_EQ(document.Trailer()->GetInteger("Size", 0), 6);

  // Reset clears objects and trailer, so numbering starts again at 1.
  document.Reset();
  EXPECT_EQ(document.ObjectCount(), 0);
  EXPECT_EQ(document.Trailer()->EntryCount(), 0);
  EXPECT_EQ(document.AddObject(document.Pool().NewNull())->ObjectNumber(), 1);
}

TEST(DocumentLoadTest, PostScriptHeaderInTheFirstKilobyteLoads) {
  // A PostScript comment line precedes the PDF header; the header is still within the first
  // kilobyte.
  TRawPdf pdf("%!PS-Adobe-3.0\n%PDF-1.4\n");
  AddMinimalPages(pdf);
  pdf.AddClassicTable(4, "/Root 1 0 R");
  TPDFDocument document;
  ASSERT_EQ(LoadBytes(document, pdf.Text()), kLoadOk);
  EXPECT_NE(document.PagesDictionary(), nullptr);
}

TEST(DocumentLoadTest, LongXRefStmChainsLoadWithoutRecursion) {
  // 20,000 tables, each naming the one before it as its "XRefStm": reading them by recursion
  // exhausted the stack.
  TRawPdf pdf;
  AddMinimalPages(pdf);
  // An offset of 0 means no predecessor, so the first table written has no XRefStm and ends the
  // chain.
  std::size_t previous = 0;
  for (int i = 0; i < 20000; ++i) {
    const std::size_t at =
        pdf.Append("xref\n0 1\n" + XRefEntry(0, 65535, 'f') + "trailer\n<< /Size 4" +
                   (previous != 0 ? " /XRefStm " + std::to_string(previous) : "") + " >>\n");
    previous = at;
  }
  std::string table = "xref\n0 4\n" + XRefEntry(0, 65535, 'f');
  for (int n = 1; n <= 3; ++n)
    table += XRefEntry(static_cast<long long>(pdf.Offset(n)), 0, 'n');
  const std::size_t at = pdf.Append(table);
  // The final table lists objects 1 to 3 and starts the chain at the last of the 20,000 sections.
  pdf.AddTrailer(at, "/Size 4 /Root 1 0 R /XRefStm " + std::to_string(previous));
  TPDFDocument document;
  ASSERT_EQ(LoadBytes(document, pdf.Text()), kLoadOk);
  EXPECT_NE(document.PagesDictionary(), nullptr);
}

}  // namespace
}  // namespace lq::test

namespace lq::test {
namespace {

// A document that reads its file on demand reads every object as one that
// holds the whole file: objects across the read window's edges, a stream
// longer than the window, a Length stored far from its stream (read while
// the window holds the stream's text), and junk before the header.
TEST(DocumentLoadTest, SourceReadOnDemandReadsAsTheWholeImage) {
  const std::string dir = MakeTempDir("ondemand");
  for (const bool junk : {false, true}) {
    SCOPED_TRACE(junk ? "junk before the header" : "plain");
    // The header is followed by a comment line of high bytes; in the junk variant, "junk\n" comes
    // before it.
    TRawPdf pdf(std::string(junk ? "junk\n" : "") + "%PDF-1.4\n%\xE2\xE3\xCF\xD3\n");
    pdf.Add(1, "<< /Type /Catalog /Pages 2 0 R >>");
    pdf.Add(2, "<< /Type /Pages /Count 1 /Kids [3 0 R] >>");
    pdf.Add(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R >>");
    // A stream of 1572864 bytes, so the stream is longer than the read window.
    const std::string big(1536 * 1024, 'b');
    pdf.Add(4, "<< /Length " + std::to_string(big.size()) + " >>\nstream\n" + big + "\nendstream");
    const std::string filler(700, 'f');
    // There are 2994 objects of over 700 bytes each, which push objects 3000 and 3001 more than
    // two megabytes past the large stream.
    for (int n = 6; n < 3000; ++n)
      pdf.Add(n, "<< /N " + std::to_string(n) + " /S (" + filler + ") >>");
    // The Length is stored in object 3001, and 10 is the length of "far-length".
    pdf.Add(3000, "<< /Length 3001 0 R >>\nstream\nfar-length\nendstream");
    pdf.Add(3001, "10");
    pdf.AddClassicTable(3002, "/Root 1 0 R");
    const std::string bytes = pdf.Text();
    const std::string path = dir + "/source.pdf";
    WriteFile(path, bytes);

    TPDFDocument whole;
    ASSERT_EQ(LoadBytes(whole, bytes), kLoadOk);
    TPDFDocument onDemand;
    ASSERT_EQ(onDemand.LoadFromSource(
                  std::make_unique<TRaduzORUWideFileStream>(path, TFileStreamMode::OpenRead), u""),
              kLoadOk);
    // With a plain file, the on-demand document holds no whole image; with junk before the header,
    // it holds one.
    EXPECT_EQ(onDemand.FileImage().empty(), !junk);
    ASSERT_EQ(onDemand.ObjectCount(), whole.ObjectCount());
    // From the far end first, so the window moves back and forth.
    for (int n : {3001, 3000, 4, 1, 1500, 2999, 6})
      EXPECT_EQ(ObjectTextOf(onDemand, n), ObjectTextOf(whole, n)) << n;
    EXPECT_EQ(DecodedStream(onDemand, 3000), "far-length");
    bool ok = false;
    const std::string saved = SaveBytes(onDemand, &ok);
    ASSERT_TRUE(ok);
    // Both documents save to the same bytes, so no object was read differently through the window.
    EXPECT_EQ(saved, SaveBytes(whole));
  }
  std::filesystem::remove_all(dir);
}

// A source that shrinks after loading fails the save instead of writing
// objects cut short.
TEST(DocumentLoadTest, SourceThatShrinksAfterLoadingFailsTheSave) {
  const std::string dir = MakeTempDir("shrink");
  TRawPdf pdf;
  AddMinimalPages(pdf);
  // There are 396 objects of about 5 KB each, so half the file holds only part of them.
  for (int n = 4; n < 400; ++n)
    pdf.Add(n, "(" + std::string(5000, 's') + ")");
  pdf.AddClassicTable(400, "/Root 1 0 R");
  const std::string path = dir + "/source.pdf";
  WriteFile(path, pdf.Text());
  TPDFDocument document;
  ASSERT_EQ(document.LoadFromSource(
                std::make_unique<TRaduzORUWideFileStream>(path, TFileStreamMode::OpenRead), u""),
            kLoadOk);
  // Cutting the file to half its size after the load leaves later objects beyond its end.
  std::filesystem::resize_file(path, pdf.Text().size() / 2);
  // The flag starts true, so a false value can only come from the save.
  bool ok = true;
  SaveBytes(document, &ok);
  EXPECT_FALSE(ok);
  std::filesystem::remove_all(dir);
}

TEST(DocumentRecoveryTest, DamagedCrossReferenceDataIsRebuilt) {
  for (const TDamagedPdfCase& c : MakeDamagedPdfs()) {
    SCOPED_TRACE(c.name);
    TPDFDocument document;
    ASSERT_EQ(LoadBytes(document, c.bytes), kLoadOk);
    // Each damaged case states whether a rebuild is expected, how many pages it has and whether
    // its Info survives.
    EXPECT_EQ(document.Recovered(), c.rebuilt);
    EXPECT_EQ(document.CatalogDictionary()->GetTypeName(), "Catalog");
    EXPECT_EQ(document.PageTree().PageCount(), c.pages);
    EXPECT_NE(DecodedStream(document, 11).find("(Page 1 of " + std::to_string(c.pages) + ")"),
              std::string::npos);
    if (c.info) {
      EXPECT_EQ(document.InfoDictionary()->GetValue("Producer", false)->ToText(), "(Lockquill tests)");
    }
    // The rebuilt document saves into a file that reads back without a rebuild.
    bool saved = false;
    const std::string bytes = SaveBytes(document, &saved);
    ASSERT_TRUE(saved);
    // A source without a header has no version: the output still gets one.
    EXPECT_EQ(bytes.substr(0, 7), "%PDF-1.");
    TPDFDocument again;
    ASSERT_EQ(LoadBytes(again, bytes), kLoadOk);
    // The saved copy must load from its own cross-reference data with no rebuild.
    EXPECT_FALSE(again.Recovered());
    EXPECT_EQ(again.PageTree().PageCount(), c.pages);
  }
}

TEST(DocumentRecoveryTest, NothingUsableKeepsTheFailure) {
  // Garbage, an object but no catalog, and a trailer naming a catalog without a page tree;
  // the last two also without a header, which lets them be scanned.
  for (const std::string& bytes :
       {std::string("%PDF-1.4\ngarbage\n%%EOF\n"),
        std::string("%PDF-1.4\n1 0 obj\n<< /Type /Catalog >>\nendobj\ntrailer\n<< /Root 1 0 R >>\n"),
        std::string("%PDF-1.4\n1 0 obj\n(no catalog)\nendobj\nstartxref\n9\n%%EOF\n"),
        std::string("1 0 obj\n<< /Type /Catalog >>\nendobj\ntrailer\n<< /Root 1 0 R >>\n"),
        std::string("%PDX-1.4\n1 0 obj\n(no catalog)\nendobj\nstartxref\n9\n%%EOF\n")}) {
    TPDFDocument document;
    EXPECT_EQ(LoadBytes(document, bytes), kLoadNotPdf);
    // A rebuild that finds nothing usable is not reported as a recovery.
    EXPECT_FALSE(document.Recovered());
  }
}

}  // namespace
}  // namespace lq::test

namespace lq::test {
namespace {

// Counting pages without holding them gives what the page tree gives, leaves
// the pages it loaded unloaded, and leaves the tree and the saved file as
// they were.
TEST(DocumentPageCountTest, CountingWithoutHoldingMatchesThePageTree) {
  struct Case {
    const char* name;
    // Each pair is an object number and its text; object 1 is always the catalog pointing at 2.
    std::vector<std::pair<int, std::string>> objects;  // besides catalog 1
    int pages;
  };
  // The page names only its parent and has no Count, so the counting cannot rely on stored counts.
  const std::string page = "<< /Type /Page /Parent 2 0 R >>";
  const std::vector<Case> cases = {
      {"flat", {{2, "<< /Type /Pages /Kids [3 0 R 4 0 R 5 0 R] >>"}, {3, page}, {4, page}, {5, page}}, 3},
      {"nested",
       {{2, "<< /Type /Pages /Kids [6 0 R 5 0 R] >>"},
        {6, "<< /Type /Pages /Kids [3 0 R 4 0 R] >>"},
        {3, page},
        {4, page},
        {5, page}},
       3},
      {"kid named twice", {{2, "<< /Type /Pages /Kids [3 0 R 3 0 R 4 0 R] >>"}, {3, page}, {4, page}}, 2},
      {"loop",
       {{2, "<< /Type /Pages /Kids [3 0 R 6 0 R] >>"},
        {6, "<< /Type /Pages /Kids [2 0 R 4 0 R 6 0 R] >>"},
        {3, page},
        {4, page}},
       2},
      {"direct kid",
       {{2, "<< /Type /Pages /Kids [3 0 R << /Type /Page >> 4 0 R] >>"}, {3, page}, {4, page}},
       3},
      {"kids that are no nodes",
       {{2, "<< /Type /Pages /Kids [3 0 R 99 0 R 7 0 R 12] >>"}, {3, page}, {7, "42"}},
       1},
      {"page with kids",
       {{2, "<< /Type /Pages /Kids [3 0 R] >>"}, {3, "<< /Type /Page /Kids [4 0 R] >>"}, {4, page}},
       1},
      {"indirect kids array",
       {{2, "<< /Type /Pages /Kids 8 0 R >>"}, {8, "[3 0 R 4 0 R]"}, {3, page}, {4, page}},
       2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TRawPdf pdf;
    pdf.Add(1, "<< /Type /Catalog /Pages 2 0 R >>");
    for (const auto& [number, body] : c.objects)
      pdf.Add(number, body);
    pdf.AddClassicTable(10, "/Root 1 0 R");
    // The same bytes are loaded twice: held builds the page tree, and counted only counts, so the
    // two can be compared.
    TPDFDocument held;
    ASSERT_EQ(LoadBytes(held, pdf.Text()), kLoadOk);
    TPDFDocument counted;
    ASSERT_EQ(LoadBytes(counted, pdf.Text()), kLoadOk);
    // Records which holders were loaded before counting, so only the pages the count itself loaded
    // must be unloaded afterwards.
    std::vector<bool> loadedBefore;
    for (int i = 0; i < counted.ObjectCount(); ++i)
      loadedBefore.push_back(counted.ObjectAt(i)->Loaded());

    EXPECT_EQ(counted.CountPages(), c.pages);
    // A second count gives the same number, so the first count left nothing behind that would
    // change it.
    EXPECT_EQ(counted.CountPages(), c.pages);
    EXPECT_EQ(held.PageTree().PageCount(), c.pages);
    // Pages the count loaded are freed again; the selected first page stays.
    for (int i = 0; i < counted.ObjectCount(); ++i) {
      const TPDFIndObj* holder = counted.ObjectAt(i);
      // The type is read from held rather than from counted, whose Loaded state is under test.
      const auto* node = PDFCast<TPDFDictionary>(held.ObjectByNumber(holder->ObjectNumber())->GetObject());
      if (node != nullptr && node->GetTypeName() == "Page" && !loadedBefore[static_cast<std::size_t>(i)]) {
        EXPECT_FALSE(holder->Loaded()) << holder->ObjectNumber();
      }
    }
    EXPECT_EQ(counted.PageTree().PageCount(), c.pages);
    // Counting first and building the tree afterwards saves the same bytes as building the tree
    // alone.
    EXPECT_EQ(SaveBytes(counted), SaveBytes(held));
  }
}

}  // namespace
}  // namespace lq::test

namespace lq::test {
namespace {

// Objects found in another order than their numbers are still found by
// number, whether the numbers are dense or sparse.
TEST(DocumentLoadTest, ObjectsOutOfNumberOrderAreFoundByNumber) {
  // Step 1 gives the dense numbers 4 to 9, and step 1000 gives the sparse numbers 4000 to 9000.
  for (int step : {1, 1000}) {
    SCOPED_TRACE(step);
    TRawPdf pdf;
    AddMinimalPages(pdf);
    // The numbers are added out of order, so the objects lie in the file in that order too.
    const std::vector<int> numbers = {9, 4, 7, 5, 8, 6};
    for (int n : numbers)
      pdf.Add(n * step, "(object " + std::to_string(n * step) + ")");
    // The argument is 9 * step + 1, which is 10 for the dense case and 9001 for the sparse one;
    // the check below shows no object has that number.
    pdf.AddClassicTable(9 * step + 1, "/Root 1 0 R");
    TPDFDocument document;
    ASSERT_EQ(LoadBytes(document, pdf.Text()), kLoadOk);
    for (int n : numbers)
      EXPECT_EQ(ObjectTextOf(document, n * step), "(object " + std::to_string(n * step) + ")");
    EXPECT_EQ(document.ObjectByNumber(9 * step + 1), nullptr);
    EXPECT_EQ(document.PageTree().PageCount(), 1);
  }
}

}  // namespace
}  // namespace lq::test
