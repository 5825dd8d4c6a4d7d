// The whole-document path's progress through the facade: load, encrypt and
// save as one 0-100 range, and a report that raises abandons the file in
// hand at once, with no output left.
#include <gtest/gtest.h>

#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "pdflib/facade/FacadePermissions.h"
#include "pdflib/facade/RaduzORU.h"
#include "platform/Unicode.h"
#include "tests/support/TestPdf.h"

namespace lq {
namespace {

namespace fs = std::filesystem;

// All eight permission inputs are zero.
const std::int32_t kNothingAllowed = EncodePermissionFlags(0, 0, 0, 0, 0, 0, 0, 0);
// 3000 objects of about 1.5 KB each give a source that takes several load chunks and many save
// reports.
constexpr int kObjects = 3000;

// A distinct exception that the progress callbacks throw to break off an operation.
class EStop : public std::runtime_error {
 public:
  EStop() : std::runtime_error("stop") {}
};

class DocumentProgressFacadeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    m_dir = test::MakeTempDir("facade-progress");
    // Several load chunks and thousands of objects to write.
    test::TTestPdfBuilder builder;
    builder.AddObject(1, "<< /Type /Catalog /Pages 2 0 R >>");
    builder.AddObject(2, "<< /Type /Pages /Kids [ 3 0 R ] /Count 1 >>");
    builder.AddObject(3, "<< /Type /Page /Parent 2 0 R /MediaBox [ 0 0 100 100 ] >>");
    const std::string filler(1500, 'x');
    for (int n = 4; n <= kObjects; ++n)
      builder.AddObject(n, "<< /Note (" + filler + ") >>");
    m_source = m_dir + "/source.pdf";
    test::WriteFile(m_source, builder.Build());
    m_output = m_dir + "/out.pdf";
  }
  void TearDown() override { fs::remove_all(m_dir); }

  // Unsorted; each comparison is against a single name, so the order does not matter.
  std::vector<std::string> Listing() const {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(m_dir))
      names.push_back(entry.path().filename().string());
    return names;
  }

  std::string m_dir;
  std::string m_source;
  std::string m_output;
};

TEST_F(DocumentProgressFacadeTest, LoadEncryptAndSaveReportOneRisingRange) {
  TRaduzORU0816 facade;
  std::vector<std::int32_t> values;
  facade.SetOnProgress([&values](std::int32_t percent) { values.push_back(percent); });
  ASSERT_EQ(facade.LoadDocumentFile(Utf8ToUtf16(m_source), u""), 1);
  const std::size_t afterLoad = values.size();
  ASSERT_EQ(facade.EncryptDocument(u"owner", u"user", 2, kNothingAllowed), 1);
  const std::size_t afterEncrypt = values.size();
  ASSERT_EQ(facade.SaveDocumentFile(Utf8ToUtf16(m_output)), 1);

  // The load range ends at 30, the encryption adds exactly one report at 35, and the save fills
  // the rest up to 100.
  ASSERT_GE(afterLoad, 3u);
  EXPECT_EQ(values[afterLoad - 1], 30);
  EXPECT_EQ(afterEncrypt, afterLoad + 1);
  EXPECT_EQ(values[afterEncrypt - 1], 35);
  EXPECT_GE(values.size() - afterEncrypt, 60u) << "the save reports as it writes";
  EXPECT_EQ(values.back(), 100);
  // The reports must rise strictly across all three operations, with no repeat and no step back.
  for (std::size_t i = 1; i < values.size(); ++i)
    EXPECT_LT(values[i - 1], values[i]) << "at report " << i;
}

TEST_F(DocumentProgressFacadeTest, ARaisingReportAbandonsTheLoad) {
  TRaduzORU0816 facade;
  int calls = 0;
  facade.SetOnProgress([&calls](std::int32_t) {
    // A throw on the second report must end the load with a result of 0.
    if (++calls == 2) throw EStop();
  });
  EXPECT_EQ(facade.LoadDocumentFile(Utf8ToUtf16(m_source), u""), 0);
  EXPECT_EQ(calls, 2);
  // The abandoned file is not kept as a document.
  EXPECT_EQ(facade.DocumentCount(), 1) << "only the blank document";
}

TEST_F(DocumentProgressFacadeTest, ARaisingReportAbandonsTheSaveWithinAFewObjectsAndLeavesNoFile) {
  TRaduzORU0816 facade;
  ASSERT_EQ(facade.LoadDocumentFile(Utf8ToUtf16(m_source), u""), 1);
  ASSERT_EQ(facade.EncryptDocument(u"owner", u"user", 1, kNothingAllowed), 1);
  int calls = 0;
  facade.SetOnProgress([&calls](std::int32_t) {
    // The third save report raises.
    if (++calls == 3) throw EStop();
  });
  EXPECT_EQ(facade.SaveDocumentFile(Utf8ToUtf16(m_output)), 0);
  EXPECT_EQ(calls, 3);
  // Neither out.pdf nor any temporary file is left; only the source remains.
  EXPECT_EQ(Listing(), std::vector<std::string>{"source.pdf"});
  // Each report stands for under 2% of the objects: the save stopped long before the end.
  TPDFDocument* document = facade.SelectedDocument();
  int loaded = 0;
  for (int i = 0; i < document->ObjectCount(); ++i)
    loaded += document->ObjectAt(i)->Loaded() ? 1 : 0;
  // Fewer than 300 of the 3000 objects were loaded, so the save stopped early.
  EXPECT_LT(loaded, kObjects / 10);

  // The document is intact: saved again without interruption, it verifies.
  facade.SetOnProgress(nullptr);
  ASSERT_EQ(facade.SaveDocumentFile(Utf8ToUtf16(m_output)), 1);
  EXPECT_EQ(facade.VerifyOutputFile(Utf8ToUtf16(m_source), Utf8ToUtf16(m_output), u"owner", u"user", 1,
                                    kNothingAllowed),
            1);
}

}  // namespace
}  // namespace lq
