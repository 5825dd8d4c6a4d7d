// Tests of the direct writer: the exact bytes of the header, objects, table and trailer.
#include "pdflib/smartaccess/SmartPDFWriter.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "pdflib/smartaccess/SmartPDFReader.h"

namespace lq {
namespace {

// A stream that keeps what is written but starts at a chosen position, so that offsets
// beyond 32 bits can be written without a large file.
class TOffsetSink : public TRaduzORUStream {
 public:
  // Positions start at start instead of 0, so object offsets can pass 10 digits after only a few
  // bytes are written.
  explicit TOffsetSink(std::int64_t start) : m_start(start) {}
  std::size_t Read(void*, std::size_t) override { return 0; }
  void Write(const void* buffer, std::size_t count) override {
    m_data.append(static_cast<const char*>(buffer), count);
  }
  using TRaduzORUStream::Write;
  // Seek throws, so any test using this sink also checks that the writer never seeks back.
  void Seek(std::int64_t) override { throw EStreamError("the sink only appends"); }
  // Position is the start plus the bytes kept so far, and Size equals it, so the sink always
  // appears to be at its end.
  std::int64_t Position() const override { return m_start + static_cast<std::int64_t>(m_data.size()); }
  std::int64_t Size() const override { return Position(); }
  const std::string& Data() const { return m_data; }

 private:
  std::int64_t m_start;
  std::string m_data;
};

TEST(SmartPDFWriterTest, HeaderAndObjects) {
  TMemoryStream out;
  TSmartPDFWriter writer(out);
  writer.WriteHeader("1.4");
  EXPECT_EQ(out.Data(), "%PDF-1.4\n%\xE2\xE3\xCF\xD3\n");
  out.Data().clear();
  // The kept bytes are cleared and the stream rewound, so the next comparison sees only the three
  // objects.
  out.Seek(0);
  writer.WriteObject(12, 0, "null");
  // Text already ending in LF still gets its own LF before endobj, and empty text leaves an empty
  // line.
  writer.WriteObject(3, 2, "(ends in LF)\n");
  writer.WriteObject(4, 0, "");
  EXPECT_EQ(out.Data(),
            "12 0 obj\nnull\nendobj\n"
            "3 2 obj\n(ends in LF)\nendobj\n"
            "4 0 obj\n\nendobj\n");
}

// A stream written from where it holds its data gives the bytes of its text written whole.
TEST(SmartPDFWriterTest, StreamObjectsAsTheirText) {
  struct Case {
    const char* name;
    std::string data;
    const char* dictionary;
  };
  const Case cases[] = {
      {"binary data", std::string("\0\xFF\r\nendstream", 14), "<< /Length 14 /Filter /X >>"},
      {"data ending in LF", "line\n", "<< /Length 5 >>"},
      {"no data", "", "<< >>"},
      {"a large block", std::string(3 * 1024 * 1024, 'd'), "<< /Length 3145728 >>"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TPDFStructure pool;
    TPDFStream* stream =
        pool.NewStreamFromParts(c.data, PDFCast<TPDFDictionary>(pool.ParseText(c.dictionary)));
    TMemoryStream whole;
    // The expected bytes: the stream's whole text written as one object.
    TSmartPDFWriter(whole).WriteObject(7, 1, stream->ToText());
    TMemoryStream parts;
    TSmartPDFWriter writer(parts);
    // The scratch buffer starts with other bytes; none of them may reach the output.
    ByteString scratch = "left over";
    writer.WriteStreamObject(7, 1, *stream, scratch);
    EXPECT_EQ(parts.Data(), whole.Data());
    // Writing the stream in parts still counts as one object written.
    EXPECT_EQ(writer.WrittenCount(), 1u);
  }
}

// Writes objects with the given numbers (text "null"), then the table and a trailer.
std::string WriteNullObjects(const std::vector<std::int32_t>& numbers, std::int64_t base, bool single,
                             std::string* trailerText = nullptr) {
  TMemoryStream out;
  TSmartPDFWriter writer(out);
  writer.WriteHeader("1.4");
  for (const std::int32_t n : numbers)
    writer.WriteObject(n, 0, "null");
  TPDFStructure pool;
  TPDFDictionary* trailer = pool.NewDictionary();
  trailer->SetValue("Size", pool.NewNumber(99));
  // In single mode the table is written whole with a free list, and the trailer's Size is changed,
  // which the caller reads back through trailerText.
  writer.WriteXRefAndTrailer(*trailer, base, single);
  if (trailerText != nullptr) *trailerText = trailer->ToText();
  return out.Data();
}

// An in-use entry at position with generation 0.
std::string InUse(std::int64_t position) {
  char line[32];
  // Each entry is 20 bytes: a 10-digit position padded with zeros, generation 00000 and "n" with
  // space and LF; a position above 10 digits widens the field instead of being cut.
  std::snprintf(line, sizeof line, "%010lld 00000 n \n", static_cast<long long>(position));
  return line;
}

TEST(SmartPDFWriterTest, TableSubsectionsAndEntries) {
  struct Case {
    std::string name;
    std::vector<std::int32_t> numbers;
    std::int64_t base;
    bool single;
    std::string table;  // from "xref" up to "trailer"
    std::int64_t size;  // the trailer's Size afterwards
  };
  // Objects of text "null" with one-digit numbers take 20 bytes each, after 15 header bytes.
  const Case cases[] = {
      {"consecutive",
       {1, 2, 3, 4, 5},
       0,
       false,
       "xref\n0 6\n0000000000 65535 f \n" + InUse(15) + InUse(35) + InUse(55) + InUse(75) + InUse(95),
       99},
      {"a gap makes a second subsection",
       {1, 2, 5},
       0,
       false,
       "xref\n0 3\n0000000000 65535 f \n" + InUse(15) + InUse(35) + "5 1\n" + InUse(55),
       99},
      {"no object 1", {2, 3}, 0, false, "xref\n0 1\n0000000000 65535 f \n2 2\n" + InUse(15) + InUse(35), 99},
      {"object 0 written keeps the free head",
       {0, 1},
       0,
       false,
       "xref\n0 2\n0000000000 65535 f \n" + InUse(35),
       99},
      {"a number written twice uses the first",
       {1, 2, 1},
       0,
       false,
       "xref\n0 3\n0000000000 65535 f \n" + InUse(15) + InUse(35),
       99},
      {"base offset", {1}, 100, false, "xref\n0 2\n0000000000 65535 f \n" + InUse(115), 99},
      {"nothing written", {}, 0, false, "xref\n0 1\n0000000000 65535 f \n", 99},
      {"single with a free list",
       {1, 4},
       0,
       true,
       "xref\n0 5\n0000000002 65535 f \n" + InUse(15) + "0000000003 00001 f \n0000000000 00001 f \n" +
           InUse(35),
       5},
      {"single, nothing written", {}, 0, true, "xref\n0 1\n0000000000 65535 f \n", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string trailer;
    const std::string file = WriteNullObjects(c.numbers, c.base, c.single, &trailer);
    const auto xref = file.find("xref\n");
    ASSERT_NE(xref, std::string::npos);
    const auto trailerAt = file.find("trailer\n", xref);
    ASSERT_NE(trailerAt, std::string::npos);
    EXPECT_EQ(file.substr(xref, trailerAt - xref), c.table);
    EXPECT_EQ(file.substr(trailerAt),
              "trailer\n" + trailer + "startxref\n" + std::to_string(xref + c.base) + "\n%%EOF\n");
    EXPECT_NE(trailer.find("/Size " + std::to_string(c.size)), std::string::npos) << trailer;
  }
}

TEST(SmartPDFWriterTest, PositionsBeyondTenDigits) {
  // Positions above 2^32 and above 10^10 are written in full, and so is "startxref".
  const std::int64_t start = 10'000'000'000 - 20;
  TOffsetSink out(start);
  TSmartPDFWriter writer(out);
  writer.WriteObject(1, 0, "null");
  writer.WriteObject(2, 0, "null");
  TPDFStructure pool;
  // No header is written, so the first object starts right at the sink's start.
  writer.WriteXRefAndTrailer(*pool.NewDictionary(), 0, false);
  const std::string expected = "xref\n0 3\n0000000000 65535 f \n" + InUse(start) + "10000000000 00000 n \n";
  const auto xref = out.Data().find("xref\n");
  EXPECT_EQ(out.Data().substr(xref, expected.size()), expected);
  EXPECT_NE(out.Data().find("startxref\n10000000020\n%%EOF\n"), std::string::npos);
}

TEST(SmartPDFWriterTest, OutputReadsBackThroughTheReader) {
  TMemoryStream out;
  TSmartPDFWriter writer(out);
  writer.WriteHeader("1.7");
  writer.WriteObject(1, 0, "<< /Type /Catalog /Pages 2 0 R >>");
  writer.WriteObject(2, 0, "<< /Type /Pages /Kids [] /Count 0 >>");
  writer.WriteObject(4, 7, "(four)");
  TPDFStructure pool;
  TPDFDictionary* trailer = pool.NewDictionary();
  trailer->SetValue("Size", pool.NewNumber(5));
  trailer->SetValue("Root", pool.NewReference(1, 0));
  writer.WriteXRefAndTrailer(*trailer, 0, false);

  TMemoryStream in(out.Data());
  TSmartPDFReader reader(in);
  ASSERT_EQ(reader.ErrorState(), 0);
  EXPECT_EQ(reader.Version(), "1.7");
  // Objects 1, 2 and 4 were written, so the count is the highest number, 4, and the skipped object
  // 3 reads back as null.
  EXPECT_EQ(reader.ObjectCount(), 4);
  EXPECT_EQ(reader.Generation(4), 7);
  TPDFStructure readPool;
  ASSERT_NE(reader.GetObject(4, &readPool), nullptr);
  EXPECT_EQ(reader.GetObject(4, &readPool)->ToText(), "(four)");
  EXPECT_EQ(reader.GetObject(3, &readPool), nullptr);
}

}  // namespace
}  // namespace lq
