// Counting pages through the page tree as the read-back check does: every
// leaf once, whatever /Count claims, through loops, shared nodes and deep trees.
#include "pdflib/smartaccess/SmartPDFVerify.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "tests/support/TestPdf.h"

namespace lq {
namespace {

// A page dictionary whose Parent is object 2; every case that needs a leaf reuses it, so only the
// Kids arrays decide the count.
const std::string kPage = "<< /Type /Page /Parent 2 0 R /MediaBox [ 0 0 100 100 ] >>";

// The direct count: the reader walks the tree itself, and a file it cannot read gives
// std::nullopt, as AnUnreadableFileHasNoCount expects.
std::optional<std::int64_t> PagesOf(const std::string& bytes) {
  TMemoryStream stream(bytes);
  TSmartPDFReader reader(stream);
  return CountPages(reader);
}

// The count a copy's record of every object gives for the same file.
std::optional<std::int64_t> RecordedPagesOf(const std::string& bytes) {
  TMemoryStream stream(bytes);
  TSmartPDFReader reader(stream);
  // A failed reader gives no count here, so both recorded counts agree with PagesOf on unreadable
  // input instead of looping over objects of a broken file.
  if (reader.ErrorState() != 0) return std::nullopt;
  TPageTreeRecord record;
  TPDFStructure pool;
  // Numbers run from 1 to ObjectCount inclusive, so object 0 is never recorded; every object is
  // recorded before counting, because a kid may come after its parent.
  for (std::int32_t n = 1; n <= reader.ObjectCount(); ++n)
    record.Record(n, reader.GetObject(n, &pool));
  TPDFDictionary* root = reader.TrailerDictionary("Root");
  // Without a catalog Pages entry a null root is passed, which yields std::nullopt, as in the "no
  // Pages in the catalog" case.
  return record.CountPages(root != nullptr ? root->GetValue("Pages", false) : nullptr);
}

// The same with every object in the strict form recorded from its Type and Kids texts, as a
// copy that takes such objects as text records them.
std::optional<std::int64_t> RecordedAsTextPagesOf(const std::string& bytes) {
  TMemoryStream stream(bytes);
  TSmartPDFReader reader(stream);
  if (reader.ErrorState() != 0) return std::nullopt;
  TPageTreeRecord record;
  TPDFStructure pool;
  for (std::int32_t n = 1; n <= reader.ObjectCount(); ++n) {
    const ByteString text = reader.ReadObjectText(n);
    ByteView typeText;
    ByteView kidsText;
    // Objects whose text PageNodeTexts can split into Type and Kids are recorded from those texts;
    // any other object falls back to the parsed form, so both paths meet in one record.
    if (PageNodeTexts(text, typeText, kidsText))
      record.RecordText(n, typeText, kidsText, pool);
    else
      record.Record(n, reader.GetObject(n, &pool));
  }
  TPDFDictionary* root = reader.TrailerDictionary("Root");
  return record.CountPages(root != nullptr ? root->GetValue("Pages", false) : nullptr);
}

// A chain of `levels` Pages nodes (objects 2, 3, ...) with one page at the bottom.
std::string DeepTree(int levels) {
  test::TTestPdfBuilder b;
  b.AddObject(1, "<< /Type /Catalog /Pages 2 0 R >>");
  for (int i = 0; i < levels; ++i)
    b.AddObject(2 + i, "<< /Type /Pages /Kids [ " + std::to_string(3 + i) + " 0 R ] /Count 1 >>");
  b.AddObject(2 + levels, kPage);
  return b.Build();
}

TEST(CountPagesTest, CountsEachReachableLeafOnce) {
  struct TCase {
    std::string name;
    std::function<void(test::TTestPdfBuilder&)> build;
    std::optional<std::int64_t> expected;
    test::TTestPdfBuilder::XRefKind kind = test::TTestPdfBuilder::XRefKind::kClassic;
    // A numbered node holding a kid directly is not recorded: the record then gives nothing.
    bool recorded = true;
  };
  // Each case adds objects from 2 up; object 1, the catalog, is added by the loop below.
  const TCase cases[] = {
      {"three pages, Count lying",
       [](test::TTestPdfBuilder& b) {
         // Count claims 10 but only three leaves exist, and 3 is expected: the stated Count is
         // never trusted.
         b.AddObject(2, "<< /Type /Pages /Kids [ 3 0 R 4 0 R 5 0 R ] /Count 10 >>");
         for (int n = 3; n <= 5; ++n)
           b.AddObject(n, kPage);
       },
       3},
      {"nested nodes",
       [](test::TTestPdfBuilder& b) {
         b.AddObject(2, "<< /Type /Pages /Kids [ 3 0 R 6 0 R ] /Count 3 >>");
         b.AddObject(3, "<< /Type /Pages /Kids [ 4 0 R 5 0 R ] /Count 2 >>");
         for (int n = 4; n <= 6; ++n)
           b.AddObject(n, kPage);
       },
       3},
      {"a node that lists its parent and itself",
       [](test::TTestPdfBuilder& b) {
         // Object 2 lists itself and 3, and 3 lists 2, itself and 4; only the page 4 is a leaf, so
         // the walk must keep visited nodes or it would not stop.
         b.AddObject(2, "<< /Type /Pages /Kids [ 3 0 R 2 0 R ] /Count 1 >>");
         b.AddObject(3, "<< /Type /Pages /Kids [ 2 0 R 3 0 R 4 0 R ] /Count 1 >>");
         b.AddObject(4, kPage);
       },
       1},
      {"a page listed twice",
       [](test::TTestPdfBuilder& b) {
         // The same reference twice still gives 1: leaves are counted by object, not by mention.
         b.AddObject(2, "<< /Type /Pages /Kids [ 3 0 R 3 0 R ] /Count 2 >>");
         b.AddObject(3, kPage);
       },
       1},
      {"Kids given by reference, and a kid without Type",
       [](test::TTestPdfBuilder& b) {
         b.AddObject(2, "<< /Type /Pages /Kids 5 0 R /Count 2 >>");
         b.AddObject(3, kPage);
         // Object 4 has no Type yet counts as a page, since 2 is expected with Kids taken from the
         // array object 5.
         b.AddObject(4, "<< /Parent 2 0 R >>");
         b.AddObject(5, "[ 3 0 R 4 0 R ]");
       },
       2},
      {"a direct page dictionary among the kids",
       [](test::TTestPdfBuilder& b) {
         // The direct count takes the inline dictionary as a second page, but the recorded counts
         // give std::nullopt, marked by recorded false.
         b.AddObject(2, "<< /Type /Pages /Kids [ 3 0 R << /Type /Page >> ] /Count 2 >>");
         b.AddObject(3, kPage);
       },
       2, test::TTestPdfBuilder::XRefKind::kClassic, false},
      {"kids that are missing or not dictionaries",
       [](test::TTestPdfBuilder& b) {
         // Object 9 is absent, object 4 is a string, and null and 7 are not references, so only
         // object 3 counts.
         b.AddObject(2, "<< /Type /Pages /Kids [ 3 0 R 9 0 R 4 0 R null 7 ] /Count 5 >>");
         b.AddObject(3, kPage);
         b.AddObject(4, "(not a page)");
       },
       1},
      {"kids whose Type is not a name, or another name",
       [](test::TTestPdfBuilder& b) {
         // Of the six kids only two are taken as leaves: a Type that is a string, null or another
         // name does not count, and a Pages node with no Kids adds nothing.
         b.AddObject(2, "<< /Type /Pages /Kids [ 3 0 R 4 0 R 5 0 R 6 0 R 7 0 R 8 0 R ] /Count 6 >>");
         b.AddObject(3, "<< /Type (Page) >>");
         b.AddObject(4, "<< /Type null >>");
         b.AddObject(5, "<< /Type /PageX >>");
         b.AddObject(6, "<< /Type /Pages >>");
         b.AddObject(7, "<< /Type /Page>>");
         b.AddObject(8, "<</Type/Page/Kids[]>>");
       },
       2},
      {"an empty tree",
       [](test::TTestPdfBuilder& b) { b.AddObject(2, "<< /Type /Pages /Kids [ ] /Count 0 >>"); }, 0},
      {"a Pages root without Kids",
       [](test::TTestPdfBuilder& b) { b.AddObject(2, "<< /Type /Pages /Count 4 >>"); }, 0},
      {"a page as the root", [](test::TTestPdfBuilder& b) { b.AddObject(2, kPage); }, 1},
      {"no Pages in the catalog", [](test::TTestPdfBuilder& b) { b.AddObject(2, kPage); }, std::nullopt},
      {"pages inside an object stream",
       [](test::TTestPdfBuilder& b) {
         b.AddObject(2, "<< /Type /Pages /Kids [ 3 0 R 4 0 R ] /Count 2 >>");
         b.AddObject(3, kPage);
         b.AddObject(4, kPage);
         // The three tree objects are moved into object stream 10, which needs the stream
         // cross-reference kind given with this case.
         b.PackIntoObjectStream(10, {2, 3, 4});
       },
       2, test::TTestPdfBuilder::XRefKind::kStream},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    test::TTestPdfBuilder builder;
    // Only this case gets a catalog with no Pages entry; its build still adds a page at 2, so that
    // page must not be found.
    builder.AddObject(1, c.name == "no Pages in the catalog" ? "<< /Type /Catalog >>"
                                                             : "<< /Type /Catalog /Pages 2 0 R >>");
    c.build(builder);
    const std::string bytes = builder.Build(c.kind);
    EXPECT_EQ(PagesOf(bytes), c.expected);
    // With recorded false both recorded counts must give std::nullopt while the direct count still
    // gives the expected number.
    EXPECT_EQ(RecordedPagesOf(bytes), c.recorded ? c.expected : std::nullopt);
    EXPECT_EQ(RecordedAsTextPagesOf(bytes), c.recorded ? c.expected : std::nullopt);
  }
}

TEST(CountPagesTest, DeepTreesStopAtTheDepthBound) {
  EXPECT_EQ(PagesOf(DeepTree(100)), 1);
  EXPECT_EQ(PagesOf(DeepTree(kMaxPageTreeDepth)), 1);
  // One level past kMaxPageTreeDepth yields 0, not std::nullopt: the too-deep branch is dropped
  // while the file still has a count.
  EXPECT_EQ(PagesOf(DeepTree(kMaxPageTreeDepth + 1)), 0);
  EXPECT_EQ(RecordedPagesOf(DeepTree(kMaxPageTreeDepth)), 1);
  EXPECT_EQ(RecordedPagesOf(DeepTree(kMaxPageTreeDepth + 1)), 0);
}

TEST(CountPagesTest, ManyPagesSpanSeveralPoolRenewals) {
  test::TTestPdfBuilder b;
  b.AddObject(1, "<< /Type /Catalog /Pages 2 0 R >>");
  std::string kids;
  // 2500 pages in one Kids array under a root claiming Count 1; both counts must reach all 2500.
  constexpr int kPages = 2500;
  for (int i = 0; i < kPages; ++i) {
    kids += std::to_string(3 + i) + " 0 R ";
    b.AddObject(3 + i, kPage);
  }
  b.AddObject(2, "<< /Type /Pages /Kids [ " + kids + "] /Count 1 >>");
  EXPECT_EQ(PagesOf(b.Build()), kPages);
  EXPECT_EQ(RecordedPagesOf(b.Build()), kPages);
}

TEST(CountPagesTest, AnUnreadableFileHasNoCount) {
  // A header with no objects and a file with no header both give std::nullopt, not 0.
  EXPECT_EQ(PagesOf("%PDF-1.4\nnothing else"), std::nullopt);
  EXPECT_EQ(PagesOf("not a pdf"), std::nullopt);
}

}  // namespace
}  // namespace lq
