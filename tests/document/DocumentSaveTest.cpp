// Saving whole documents: the exact file layout, dissolved object streams,
// independent checks with qpdf, and saves that fail.
#include <signal.h>
#include <sys/resource.h>

#include <filesystem>

#include <gtest/gtest.h>

#include "platform/Unicode.h"
#include "tests/document/DocumentTestSupport.h"
#include "tests/support/TestPdf.h"

namespace lq::test {
namespace {

namespace fs = std::filesystem;

// The offsets that a saved file's single cross-reference table gives, by object number.
struct TSavedTable {
  // Stays -1 when no "startxref" line is found; otherwise it holds the offset that startxref
  // names, whether or not "xref" really starts there.
  std::int64_t position = -1;  // of "xref"
  // The 20-byte entries of the first subsection in file order, so index n is object n only when
  // that subsection starts at 0, as it does in each saved file checked here.
  std::vector<std::string> lines;
};

TSavedTable ReadSavedTable(const std::string& file) {
  TSavedTable table;
  // rfind takes the last startxref, the one a reader follows first.
  const std::size_t start = file.rfind("startxref\n");
  if (start == std::string::npos) return table;
  // The 10 skips "startxref\n"; stoll reads the digits and stops at the newline after them.
  table.position = std::stoll(file.substr(start + 10));
  std::size_t at = static_cast<std::size_t>(table.position);
  // When the offset does not land on "xref\n", position is set but lines stays empty, so the
  // callers' size assertions fail instead of reading garbage.
  if (file.compare(at, 5, "xref\n") != 0) return table;
  at += 5;
  const std::size_t eol = file.find('\n', at);
  const std::string header = file.substr(at, eol - at);
  // The count is the number after the first space of the subsection header: "0 7" gives 7.
  const int count = std::stoi(header.substr(header.find(' ') + 1));
  at = eol + 1;
  // Each entry is exactly 20 bytes (10-digit offset, space, 5-digit generation, space, kind,
  // two-byte line end), so entry i starts 20 * i bytes after the header line.
  for (int i = 0; i < count; ++i, at += 20)
    table.lines.push_back(file.substr(at, 20));
  return table;
}

// Checks that every in-use entry points at its own "n g obj".
void ExpectEntriesPointAtObjects(const std::string& file, const TSavedTable& table) {
  for (std::size_t n = 0; n < table.lines.size(); ++n) {
    const std::string& line = table.lines[n];
    // Column 17 holds the kind; free entries point at nothing and are skipped.
    if (line[17] != 'n') continue;
    // The generation is read from columns 11 to 15, so an entry "… 00002 n" for object 6 must
    // point at "6 2 obj\n".
    const std::string header =
        std::to_string(n) + " " + std::to_string(std::stoi(line.substr(11, 5))) + " obj\n";
    EXPECT_EQ(file.compare(static_cast<std::size_t>(std::stoll(line.substr(0, 10))), header.size(), header),
              0)
        << "object " << n;
  }
}

// The source's Size (9) says more than its table holds; the saved Size matches the saved table.
TEST(DocumentSaveTest, ExactLayoutWithGapsAndGenerations) {
  TRawPdf pdf;
  AddMinimalPages(pdf);
  // Generation 2 checks that a nonzero generation survives the save.
  pdf.Add(6, "[1 (two) /Three]", 2);
  // Two subsections: "0 4" for objects 0 to 3 and "6 1" for object 6, which leaves objects 4 and 5
  // with no entry at all.
  const std::size_t table = pdf.Append("xref\n0 4\n" + XRefEntry(0, 65535, 'f') +
                                       XRefEntry(static_cast<long long>(pdf.Offset(1)), 0, 'n') +
                                       XRefEntry(static_cast<long long>(pdf.Offset(2)), 0, 'n') +
                                       XRefEntry(static_cast<long long>(pdf.Offset(3)), 0, 'n') + "6 1\n" +
                                       XRefEntry(static_cast<long long>(pdf.Offset(6)), 2, 'n'));
  pdf.AddTrailer(table, "/Size 9 /Root 1 0 R");
  TPDFDocument document;
  ASSERT_EQ(LoadBytes(document, pdf.Text()), kLoadOk);

  bool ok = false;
  const std::string saved = SaveBytes(document, &ok);
  ASSERT_TRUE(ok);
  // The saved file opens with the version line and a comment line of four bytes above 127.
  const std::string header = "%PDF-1.4\n%\xE2\xE3\xCF\xD3\n";
  EXPECT_EQ(saved.substr(0, header.size()), header);
  // The catalog is written first, straight after the header, with each dictionary entry on its own
  // line.
  const std::string catalog = "1 0 obj\n<<\n/Type /Catalog\n/Pages 2 0 R\n>>\nendobj\n";
  EXPECT_EQ(saved.substr(header.size(), catalog.size()), catalog);
  // Arrays are written with a space inside each bracket, and object 6 keeps its generation 2.
  EXPECT_NE(saved.find("6 2 obj\n[ 1 (two) /Three ]\nendobj\n"), std::string::npos);

  const TSavedTable savedTable = ReadSavedTable(saved);
  // Highest object 6 plus one gives 7 entries, not the 9 that the source's Size claimed.
  ASSERT_EQ(savedTable.lines.size(), 7u);
  EXPECT_EQ(saved.substr(static_cast<std::size_t>(savedTable.position), 9), "xref\n0 7\n");
  EXPECT_EQ(savedTable.lines[0], "0000000000 65535 f \n");
  // Objects 4 and 5, absent from the source table, are written as free with generation 0.
  EXPECT_EQ(savedTable.lines[4], "0000000000 00000 f \n");
  EXPECT_EQ(savedTable.lines[5], "0000000000 00000 f \n");
  // substr(10) drops the offset, which depends on the layout, and keeps the generation and the
  // kind.
  EXPECT_EQ(savedTable.lines[6].substr(10), " 00002 n \n");
  ExpectEntriesPointAtObjects(saved, savedTable);
  // Only Size and Root are kept in the trailer, one per line, and startxref must name the table
  // just read.
  const std::string tail = "trailer\n<<\n/Size 7\n/Root 1 0 R\n>>\nstartxref\n" +
                           std::to_string(savedTable.position) + "\n%%EOF\n";
  EXPECT_EQ(saved.substr(saved.size() - tail.size()), tail);
  // After a save the document reports the number of bytes written as its file size.
  EXPECT_EQ(document.FileSize(), static_cast<std::int64_t>(saved.size()));
}

TEST(DocumentSaveTest, ObjectStreamsAreDissolved) {
  TSamplePdfOptions options;
  options.xrefStream = true;
  options.version = "1.5";
  TPDFDocument document;
  ASSERT_EQ(LoadBytes(document, MakeSamplePdf(options)), kLoadOk);
  const std::string saved = SaveBytes(document);
  // Objects that sat in an object stream are written as plain objects, and no cross-reference
  // stream is written.
  EXPECT_EQ(saved.find("/ObjStm"), std::string::npos);
  EXPECT_EQ(saved.find("/XRef"), std::string::npos);

  const TSavedTable table = ReadSavedTable(saved);
  // Entries 0 to 16 make 17.
  ASSERT_EQ(table.lines.size(),
            17u);  // objects 1 to 15, the object stream 9 and the cross-reference stream 16
  // Object 9, the dissolved object stream, is written as a free entry.
  EXPECT_EQ(table.lines[9], "0000000000 00000 f \n");
  for (int n : {1, 2, 3, 4, 12, 15})
    EXPECT_EQ(table.lines[static_cast<std::size_t>(n)][17], 'n') << n;
  ExpectEntriesPointAtObjects(saved, table);

  // Every object reads back the same from the saved file.
  TPDFDocument reloaded;
  ASSERT_EQ(LoadBytes(reloaded, saved), kLoadOk);
  // Each listed object's text must be the same in the reloaded file as in the model that was
  // saved.
  for (int n : {1, 2, 3, 4, 10, 11, 12, 13, 14, 15})
    EXPECT_EQ(ObjectTextOf(reloaded, n), ObjectTextOf(document, n));
  // The object stream itself does not come back as an object.
  EXPECT_EQ(reloaded.ObjectByNumber(9), nullptr);
}

// Streams whose Length is an object of its own: loading replaces the
// reference by the number, and nothing of the old entry is left behind in
// the pool once a save has freed the streams again.
TEST(DocumentSaveTest, SavingStreamsWithIndirectLengthsLeavesNothingBehind) {
  TRawPdf pdf;
  AddMinimalPages(pdf);
  // 100 streams at even numbers 4 to 202, each with a Length pointing at the next odd object,
  // which holds 6, the length of "abcdef".
  for (int n = 4; n < 204; n += 2) {
    pdf.Add(n, "<< /Length " + std::to_string(n + 1) + " 0 R >>\nstream\nabcdef\nendstream");
    pdf.Add(n + 1, "6");
  }
  // A table of 204 entries covers objects 0 to 203.
  pdf.AddClassicTable(204, "/Root 1 0 R");
  TPDFDocument document;
  ASSERT_EQ(LoadBytes(document, pdf.Text()), kLoadOk);
  const int poolBefore = document.Pool().ObjectCount();
  bool ok = false;
  const std::string saved = SaveBytes(document, &ok);
  ASSERT_TRUE(ok);
  // The lengths are loaded to read the streams and stay, one number each.
  EXPECT_LE(document.Pool().ObjectCount(), poolBefore + 100 + 8);
  // The saved stream carries a direct Length 6 instead of "5 0 R".
  EXPECT_NE(saved.find("4 0 obj\n<<\n/Length 6\n>>\nstream\nabcdef\nendstream\nendobj\n"), std::string::npos);
  // The model itself now holds the direct number, not only the saved bytes.
  EXPECT_EQ(ObjectTextOf(document, 202), "<<\n/Length 6\n>>\nstream\nabcdef\nendstream");
}

TEST(DocumentSaveTest, TrailerLosesXRefStmAndSavingRepeats) {
  TRawPdf pdf;
  AddMinimalPages(pdf);
  const std::size_t four = pdf.Add(4, "(four)");
  // A cross-reference stream holding one type-1 row that gives object 4's offset; object 4 is
  // found only through this stream.
  const std::size_t stream = pdf.Add(5, XRefStreamBody("/Size 6 /Index [4 1]", XRefStreamRow(1, four, 0)));
  // The classic table lists only objects 0 to 3, so loading object 4 needs the /XRefStm entry
  // below.
  const std::size_t table = pdf.Append("xref\n0 4\n" + XRefEntry(0, 65535, 'f') +
                                       XRefEntry(static_cast<long long>(pdf.Offset(1)), 0, 'n') +
                                       XRefEntry(static_cast<long long>(pdf.Offset(2)), 0, 'n') +
                                       XRefEntry(static_cast<long long>(pdf.Offset(3)), 0, 'n'));
  pdf.AddTrailer(table, "/Size 6 /Root 1 0 R /XRefStm " + std::to_string(stream));
  TPDFDocument document;
  ASSERT_EQ(LoadBytes(document, pdf.Text()), kLoadOk);
  ASSERT_TRUE(document.PageTree().Page(1) != nullptr);
  const std::string first = SaveBytes(document);
  // The hybrid-file key is dropped, since the saved file has a single classic table.
  EXPECT_EQ(first.find("XRefStm"), std::string::npos);
  // Object 4 is written as an ordinary object.
  EXPECT_NE(first.find("4 0 obj\n(four)\nendobj\n"), std::string::npos);
  // A second save of the same document gives identical bytes.
  EXPECT_EQ(SaveBytes(document), first);
  // Saving leaves the page selection where it was.
  EXPECT_EQ(document.PageTree().SelectedPage(), 1);
}

// A sink that takes `limit` bytes and then fails, as a full disk does.
class TFailingStream : public TMemoryStream {
 public:
  explicit TFailingStream(std::size_t limit) : m_limit(limit) {}
  void Write(const void* buffer, std::size_t count) override {
    // The check is on the total after this write: with a limit of 0, any nonempty write throws,
    // and writes already taken stay in Data().
    if (Data().size() + count > m_limit) throw EStreamError("no space left");
    TMemoryStream::Write(buffer, count);
  }
  using TMemoryStream::Write;

 private:
  std::size_t m_limit;
};

// A sink that starts at a given position without holding the bytes before it,
// so that offsets past 2 GiB can be written cheaply.
class TFarStream : public TRaduzORUStream {
 public:
  explicit TFarStream(std::int64_t base) : m_base(base) {}
  // Reads return nothing; the save only writes to this sink.
  std::size_t Read(void*, std::size_t) override { return 0; }
  void Write(const void* buffer, std::size_t count) override {
    m_data.append(static_cast<const char*>(buffer), count);
  }
  using TRaduzORUStream::Write;
  // A save that tried to seek back would fail here, so a success shows that the writer works
  // strictly forward.
  void Seek(std::int64_t) override { throw EStreamError("not seekable"); }
  // Position counts the base plus the bytes held: base 3,000,000,000 after 100 bytes gives
  // 3,000,000,100.
  std::int64_t Position() const override { return m_base + static_cast<std::int64_t>(m_data.size()); }
  std::int64_t Size() const override { return Position(); }
  const std::string& Data() const { return m_data; }

 private:
  std::int64_t m_base;
  std::string m_data;
};

TEST(DocumentSaveTest, OffsetsPastTwoGibibytes) {
  TPDFDocument document;
  ASSERT_EQ(LoadBytes(document, MakeSamplePdf()), kLoadOk);
  // 3,000,000,000 is past 2,147,483,648, so every offset overflows a signed 32-bit integer.
  const std::int64_t base = 3'000'000'000;
  TFarStream far(base);
  ASSERT_TRUE(document.SaveToStream(far));
  const std::string& text = far.Data();
  // The last "xref\n0 " is the saved table; its local offset plus the base is what startxref must
  // give.
  const std::size_t xref = text.rfind("xref\n0 ");
  ASSERT_NE(xref, std::string::npos);
  EXPECT_NE(text.find("startxref\n" + std::to_string(base + static_cast<std::int64_t>(xref)) + "\n"),
            std::string::npos);
  const std::size_t catalog = text.find("1 0 obj\n");
  // The catalog's entry must carry its full offset, base plus local position, in 10 digits; the
  // search starts at the table.
  EXPECT_NE(text.find(std::to_string(base + static_cast<std::int64_t>(catalog)) + " 00000 n \n", xref),
            std::string::npos);
  EXPECT_EQ(document.FileSize(), far.Size());

  // Past ten digits an offset no longer fits the table: the save fails rather than writing a wrong one.
  TFarStream tooFar(9'999'999'990);
  // The header checked in ExactLayoutWithGapsAndGenerations is 15 bytes, so from a base of
  // 9,999,999,990 every object offset is already past 9,999,999,999.
  EXPECT_FALSE(document.SaveToStream(tooFar));
}

// The names in a folder.
std::vector<std::string> FolderNames(const std::string& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder))
    names.push_back(entry.path().filename().string());
  // Sorting makes the comparisons independent of the order in which the directory is iterated.
  std::sort(names.begin(), names.end());
  return names;
}

TEST(DocumentSaveTest, FailedSavesLeaveNoFileAndKeepAnExistingOne) {
  TSamplePdfOptions options;
  options.pages = 30;
  // The assertions at 5000 bytes and at the 4096-byte file limit rely on the uncompressed 30-page
  // output being larger than both.
  options.compress = false;
  TPDFDocument document;
  ASSERT_EQ(LoadBytes(document, MakeSamplePdf(options)), kLoadOk);

  // A limit of 0 fails on the first write, 100 early in the output, and 5000 partway through the
  // objects.
  for (std::size_t limit : {0u, 100u, 5000u}) {
    TFailingStream sink(limit);
    EXPECT_FALSE(document.SaveToStream(sink)) << limit;
  }

  const std::string folder = MakeTempDir("doc-save");
  // A missing parent folder makes the save fail without creating that folder.
  EXPECT_FALSE(document.SaveToFile(Utf8ToUtf16(folder + "/missing/out.pdf")));
  EXPECT_FALSE(fs::exists(folder + "/missing"));
  // A directory that holds the output name must make the save fail and stay a directory.
  fs::create_directory(folder + "/taken.pdf");
  EXPECT_FALSE(document.SaveToFile(Utf8ToUtf16(folder + "/taken.pdf")));
  EXPECT_TRUE(fs::is_directory(folder + "/taken.pdf"));
  // No temporary or partial file is left beside it.
  EXPECT_EQ(FolderNames(folder), std::vector<std::string>{"taken.pdf"});
  fs::remove(folder + "/taken.pdf");

  // A write that fails midway (the file size limit stands in for a full disk).
  const std::string output = folder + "/\xC3\xA9t\xC3\xA9.pdf";  // UTF-8 "été.pdf"
  // Known content, to show that a failed save does not touch an existing file.
  WriteFile(output, "previous content");
  rlimit old{};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
  // SIGXFSZ is ignored so that passing the size limit makes the write fail with an error instead
  // of ending the process.
  const auto oldHandler = signal(SIGXFSZ, SIG_IGN);
  rlimit small = old;
  small.rlim_cur = 4096;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  const bool saved = document.SaveToFile(Utf8ToUtf16(output));
  // The limit and the handler are restored before any assertion, so that an early return cannot
  // leave them set for the rest of the run.
  setrlimit(RLIMIT_FSIZE, &old);
  signal(SIGXFSZ, oldHandler);
  EXPECT_FALSE(saved);
  EXPECT_EQ(ReadFile(output), "previous content");
  EXPECT_EQ(FolderNames(folder), std::vector<std::string>{"\xC3\xA9t\xC3\xA9.pdf"});

  // A save that succeeds replaces the file whole.
  ASSERT_TRUE(document.SaveToFile(Utf8ToUtf16(output)));
  // A file save writes the same bytes as a stream save.
  EXPECT_EQ(ReadFile(output), SaveBytes(document));
  EXPECT_EQ(FolderNames(folder), std::vector<std::string>{"\xC3\xA9t\xC3\xA9.pdf"});
  fs::remove_all(folder);
}

// Fixtures for the independent check: each is loaded, saved and judged by qpdf.
struct TFixture {
  std::string name;
  std::string bytes;
};

std::vector<TFixture> EndToEndFixtures(const std::string& folder) {
  std::vector<TFixture> fixtures;
  TSamplePdfOptions options;
  options.pages = 3;
  fixtures.push_back({"classic", MakeSamplePdf(options)});
  options.xrefStream = true;
  options.version = "1.5";
  fixtures.push_back({"object streams", MakeSamplePdf(options)});
  // 300 '#' and a newline put 301 bytes before the header, so a reader must find the header
  // instead of expecting it at offset 0.
  fixtures.push_back({"junk before the header", std::string(300, '#') + "\n" + MakeSamplePdf(options)});

  TSamplePdfOptions plain;
  plain.pages = 5;
  WriteFile(folder + "/plain.pdf", MakeSamplePdf(plain));
  // These two fixtures come from qpdf itself, from a 5-page plain file.
  RunCommand("qpdf --linearize " + ShellQuote(folder + "/plain.pdf") + " " + ShellQuote(folder + "/lin.pdf"));
  fixtures.push_back({"linearized by qpdf", ReadFile(folder + "/lin.pdf")});
  RunCommand("qpdf --object-streams=generate " + ShellQuote(folder + "/plain.pdf") + " " +
             ShellQuote(folder + "/objstm.pdf"));
  fixtures.push_back({"object streams by qpdf", ReadFile(folder + "/objstm.pdf")});

  // An incremental update that changes the first page's annotation text.
  std::string updated = MakeSamplePdf(plain);
  // The 10 skips "startxref\n"; oldTable is the previous table's offset as text, which becomes
  // /Prev.
  const std::size_t oldStart = updated.rfind("startxref\n") + 10;
  const std::string oldTable = updated.substr(oldStart, updated.find('\n', oldStart) - oldStart);
  const std::size_t twelve = updated.size();
  // The appended section redefines object 12 as a text annotation with new contents.
  updated += "12 0 obj\n<< /Type /Annot /Subtype /Text /Rect [0 0 10 10] /Contents (Updated) >>\nendobj\n";
  const std::size_t table = updated.size();
  // A one-entry subsection for object 12, chained to the original table through /Prev.
  updated += "xref\n12 1\n" + XRefEntry(static_cast<long long>(twelve), 0, 'n') +
             "trailer\n<< /Size 25 /Root 1 0 R /Prev " + oldTable + " >>\nstartxref\n" +
             std::to_string(table) + "\n%%EOF\n";
  fixtures.push_back({"incremental update", updated});
  return fixtures;
}

TEST(DocumentSaveTest, SavedFilesPassQpdfCheck) {
  // The check needs the qpdf program; without it the test is skipped, not failed.
  if (!HaveProgram("qpdf")) GTEST_SKIP() << "qpdf is not installed";
  const std::string folder = MakeTempDir("doc-qpdf");
  for (const TFixture& fixture : EndToEndFixtures(folder)) {
    // Failures name the fixture that produced them.
    SCOPED_TRACE(fixture.name);
    ASSERT_FALSE(fixture.bytes.empty());
    const std::string source = folder + "/source.pdf";
    const std::string output = folder + "/saved.pdf";
    WriteFile(source, fixture.bytes);
    TPDFDocument document;
    ASSERT_EQ(LoadBytes(document, fixture.bytes), kLoadOk);
    ASSERT_TRUE(document.SaveToFile(Utf8ToUtf16(output)));

    // A pass needs exit code 0, qpdf's success line and no warning at all.
    const TCommandResult check = RunCommand("qpdf --check " + ShellQuote(output));
    EXPECT_EQ(check.exitCode, 0) << check.output;
    EXPECT_NE(check.output.find("No syntax or stream encoding errors found"), std::string::npos)
        << check.output;
    EXPECT_EQ(check.output.find("WARNING"), std::string::npos) << check.output;
    // The page count qpdf reads from the output must match the source's and the document's own.
    const TCommandResult pagesIn = RunCommand("qpdf --show-npages " + ShellQuote(source));
    const TCommandResult pagesOut = RunCommand("qpdf --show-npages " + ShellQuote(output));
    EXPECT_EQ(pagesOut.output, pagesIn.output);
    EXPECT_EQ(std::to_string(document.PageTree().PageCount()) + "\n", pagesOut.output);
  }
  fs::remove_all(folder);
}

TEST(DocumentSaveTest, EncryptedSaveHidesADirectInfoAndReplacesAMalformedId) {
  // The trailer is never encrypted: a direct Info would keep "Potato" readable. A one-element
  // ID gave an output that no reader opened with the right password.
  TRawPdf pdf;
  AddMinimalPages(pdf);
  // A direct Info dictionary and an ID with a single element, the two cases this test covers.
  pdf.AddClassicTable(4, "/Root 1 0 R /Info << /Title (Potato) >> /ID [<0102>]");
  TPDFDocument document;
  ASSERT_EQ(LoadBytes(document, pdf.Text()), kLoadOk);
  ASSERT_TRUE(document.EncryptDocumentModel("owner", "user", 0x0F, 0x0F, 1));
  bool ok = false;
  const std::string saved = SaveBytes(document, &ok);
  ASSERT_TRUE(ok);
  // "Potato" must not appear anywhere in plain text, so Info has been moved out of the trailer
  // into an object that gets encrypted.
  EXPECT_EQ(saved.find("Potato"), std::string::npos);
  // The trailer names the Info dictionary by reference: "/Info N 0 R".
  const std::size_t infoKey = saved.rfind("/Info ");
  ASSERT_NE(infoKey, std::string::npos);
  const std::size_t digits = saved.find_first_not_of("0123456789", infoKey + 6);
  // At least one digit must follow "/Info ".
  EXPECT_GT(digits, infoKey + 6);
  EXPECT_EQ(saved.compare(digits, 4, " 0 R"), 0) << saved.substr(infoKey, 20);

  // The malformed ID is replaced by two elements, the first a 16-byte string.
  const auto* id = PDFCast<TPDFArray>(document.Trailer()->GetValue("ID", false));
  ASSERT_NE(id, nullptr);
  ASSERT_EQ(id->ItemCount(), 2);
  ASSERT_NE(PDFCast<TPDFString>(id->GetItem(0)), nullptr);
  EXPECT_EQ(PDFCast<TPDFString>(id->GetItem(0))->Value().size(), 16u);

  TPDFDocument reopened;
  // Opened with the user password, the Info object decrypts back to the original title.
  ASSERT_EQ(LoadBytes(reopened, saved, u"user"), kLoadOk);
  const TPDFDictionary* info = reopened.InfoDictionary();
  ASSERT_NE(info, nullptr);
  EXPECT_EQ(info->ToText().find("(Potato)") != std::string::npos, true) << info->ToText();
  // The check with qpdf is optional, run only when the program is present.
  if (HaveProgram("qpdf")) {
    const std::string folder = MakeTempDir("info");
    WriteFile(folder + "/out.pdf", saved);
    const TCommandResult check =
        RunCommand("qpdf --password=user --check " + ShellQuote(folder + "/out.pdf"));
    EXPECT_EQ(check.exitCode, 0) << check.output;
    fs::remove_all(folder);
  }
}

}  // namespace
}  // namespace lq::test
