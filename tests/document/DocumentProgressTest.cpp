// Progress of loading and saving, and abandoning either from the progress
// report: the step stops at once, a save leaves no file and no object behind
// encrypted in memory.
#include <gtest/gtest.h>

#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/Unicode.h"
#include "tests/document/DocumentTestSupport.h"
#include "tests/support/TestPdf.h"

namespace lq {
namespace {

namespace fs = std::filesystem;

class EStop : public std::runtime_error {
 public:
  EStop() : std::runtime_error("stop") {}
};

// A document of about `objects` objects, each carrying `padding` bytes of
// string, so that it holds several load chunks.
std::string ManyObjectsPdf(int objects, std::size_t padding) {
  test::TRawPdf pdf;
  test::AddMinimalPages(pdf);
  const std::string filler(padding, 'x');
  for (int n = 4; n < objects; ++n)
    pdf.Add(n, "<< /Note (" + filler + ") /N " + std::to_string(n) + " >>");
  pdf.AddClassicTable(objects, "/Root 1 0 R");
  return pdf.Text();
}

// A memory stream that counts the bytes read from it.
class TCountingStream : public TMemoryStream {
 public:
  using TMemoryStream::TMemoryStream;
  std::size_t Read(void* buffer, std::size_t count) override {
    const std::size_t read = TMemoryStream::Read(buffer, count);
    m_bytesRead += read;
    return read;
  }
  std::size_t BytesRead() const { return m_bytesRead; }

 private:
  std::size_t m_bytesRead = 0;
};

// Every report of one step: done never falls, total stays, and the last report is total.
struct TReports {
  std::vector<std::int64_t> done;
  std::int64_t total = -1;
  bool consistent = true;

  void Add(std::int64_t d, std::int64_t t) {
    if (total >= 0 && t != total) consistent = false;
    if (!done.empty() && d < done.back()) consistent = false;
    total = t;
    done.push_back(d);
  }
};

TEST(DocumentProgressTest, LoadingReportsBytesAndStopsWhenAReportRaises) {
  const std::string bytes = ManyObjectsPdf(3000, 1500);
  ASSERT_GT(bytes.size(), 4 * TPDFDocument::kLoadChunkBytes);

  TPDFDocument document;
  TReports reports;
  document.SetOnProgress([&reports](std::int64_t done, std::int64_t total) { reports.Add(done, total); });
  TMemoryStream whole(bytes);
  ASSERT_EQ(document.LoadFromStream(whole, u""), kLoadOk);
  EXPECT_TRUE(reports.consistent);
  EXPECT_EQ(reports.total, static_cast<std::int64_t>(bytes.size()));
  ASSERT_GE(reports.done.size(), 4u);
  EXPECT_EQ(reports.done.back(), reports.total);

  int calls = 0;
  TPDFDocument abandoned;
  abandoned.SetOnProgress([&calls](std::int64_t, std::int64_t) {
    if (++calls == 2) throw EStop();
  });
  TCountingStream counted(bytes);
  EXPECT_EQ(abandoned.LoadFromStream(counted, u""), kLoadNotPdf);
  EXPECT_EQ(calls, 2);
  EXPECT_LE(counted.BytesRead(), 2 * TPDFDocument::kLoadChunkBytes);
  EXPECT_EQ(abandoned.ObjectCount(), 0);
}

TEST(DocumentProgressTest, SavingReportsEachObjectAndStopsWhenAReportRaises) {
  constexpr int kObjects = 3000;
  TPDFDocument document;
  ASSERT_EQ(test::LoadBytes(document, ManyObjectsPdf(kObjects, 10)), kLoadOk);
  ASSERT_TRUE(document.EncryptDocumentModel("owner", "user", 15, 15, 1));
  const std::string plain = test::ObjectTextOf(document, 100);

  TReports reports;
  document.SetOnProgress([&reports](std::int64_t done, std::int64_t total) { reports.Add(done, total); });
  bool ok = false;
  const std::string full = test::SaveBytes(document, &ok);
  ASSERT_TRUE(ok);
  EXPECT_TRUE(reports.consistent);
  EXPECT_EQ(reports.total, document.ObjectCount());
  EXPECT_EQ(reports.done.back(), reports.total);

  for (const int stopAt : {1, 100, 2500}) {
    SCOPED_TRACE(stopAt);
    int calls = 0;
    document.SetOnProgress([&calls, stopAt](std::int64_t, std::int64_t) {
      if (++calls == stopAt) throw EStop();
    });
    const std::string partial = test::SaveBytes(document, &ok);
    EXPECT_FALSE(ok);
    EXPECT_EQ(calls, stopAt);
    // Nothing was written after the report that raised.
    std::size_t written = 0;
    for (std::size_t at = partial.find(" obj\n"); at != std::string::npos;
         at = partial.find(" obj\n", at + 1))
      ++written;
    EXPECT_LE(written, static_cast<std::size_t>(stopAt));
    // No object was left encrypted in memory.
    EXPECT_EQ(test::ObjectTextOf(document, 100), plain);
  }
  document.SetOnProgress(nullptr);
  // Under RC4 a save is repeatable byte for byte: the abandoned saves changed nothing.
  EXPECT_EQ(test::SaveBytes(document, &ok), full);
  EXPECT_TRUE(ok);
}

TEST(DocumentProgressTest, AnAbandonedSaveToFileLeavesNoFile) {
  const std::string dir = test::MakeTempDir("document-progress");
  const std::string path = dir + "/out.pdf";
  TPDFDocument document;
  ASSERT_EQ(test::LoadBytes(document, ManyObjectsPdf(2000, 10)), kLoadOk);
  int calls = 0;
  document.SetOnProgress([&calls](std::int64_t, std::int64_t) {
    if (++calls == 50) throw EStop();
  });
  EXPECT_FALSE(document.SaveToFile(Utf8ToUtf16(path)));
  EXPECT_EQ(calls, 50);
  EXPECT_TRUE(fs::is_empty(dir)) << "a file or temporary file stayed behind";
  fs::remove_all(dir);
}

}  // namespace
}  // namespace lq
