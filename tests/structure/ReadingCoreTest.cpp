// The reading core both readers share: the header check, stream data, cross-reference entries
// and rows, the chain walk and decoded object streams.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "pdflib/structure/ObjectStreams.h"
#include "pdflib/structure/PdfSyntax.h"
#include "pdflib/structure/StreamData.h"
#include "pdflib/structure/XRefDecode.h"
#include "platform/Streams.h"

namespace lq {
namespace {

// CheckPdfHeader reports the offset for rejected cases too: 0 when no usable marker is found, and
// 3 when the marker sits at the very end with no version behind it. The version is compared only
// for accepted cases.
TEST(ReadingCoreTest, HeaderCheck) {
  struct Case {
    std::string name;
    std::string head;
    bool accepted;
    std::string version;
    std::int64_t headerOffset;
  };
  // In the wrapper case the version comes from the wrapper line, "%!PS-Adobe-3.0 PDF-1.3\n" (23
  // bytes). The offset is where the "%PDF-1.5" line after it starts. Text more than a kilobyte in
  // is not searched, so 1100 blanks hide the marker.
  const Case cases[] = {
      {"plain", "%PDF-1.7\n", true, "1.7", 0},
      {"junk in front", std::string(500, 'x') + "%PDF-1.4\n", true, "1.4", 500},
      {"PostScript wrapper naming PDF", "%!PS-Adobe-3.0 PDF-1.3\n%PDF-1.5\n", true, "1.3", 23},
      // The wrapper names no PDF version: the "%PDF-" header beside it still counts.
      {"PostScript wrapper without PDF", "%!PS-Adobe-3.0\n%PDF-1.6\n", true, "1.6", 15},
      {"two points", "%PDF-1.2.3\n", false, "", 0},
      {"marker at the very end", "abc%PDF-", false, "", 3},
      {"beyond the first kilobyte", std::string(1100, ' ') + "%PDF-1.4\n", false, "", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ByteString version;
    // Starting at -1 shows that every case, rejected ones included, has an offset written to it.
    std::int64_t offset = -1;
    EXPECT_EQ(CheckPdfHeader(c.head, version, offset), c.accepted);
    if (c.accepted) {
      EXPECT_EQ(version, c.version);
    }
    EXPECT_EQ(offset, c.headerOffset);
  }
}

// FindStreamData gives a span of Start and Length, or nothing. A Length that makes the data end
// right before "endstream", with or without a line end, is taken as given. Any other Length gives
// way to the data up to "endstream" (or "endobj"), line end included. Example: "ABCDEF\n" with
// Length 3 yields all seven bytes.
TEST(ReadingCoreTest, StreamDataWithRightAndWrongLengths) {
  struct Case {
    std::string name;
    std::string tail;  // what follows the dictionary
    // nullopt stands for a dictionary with no Length at all.
    std::optional<std::int64_t> length;
    std::string expected;  // the data, or "(none)"
  };
  // The last cases need a line end right after "stream", and "stream" must be the next keyword
  // after the dictionary. Otherwise nothing is found, even when "endstream" follows later.
  const Case cases[] = {
      {"exact", "\nstream\nABC\nendstream", 3, "ABC"},
      {"exact without a line end before endstream", "\nstream\nABCendstream", 3, "ABC"},
      {"Length takes the line end too", "\nstream\nABC\nendstream", 4, "ABC\n"},
      {"too short: up to endstream", "\nstream\nABCDEF\nendstream", 3, "ABCDEF\n"},
      // The byte at start + Length is the "n" of the keyword: its "e" is not data. With a wrong
      // Length the line end in front of "endstream" is kept as data.
      {"one too long", "\nstream\nQ\nendstream", 3, "Q\n"},
      {"one too long, no line end", "\nstream\nQendstream", 2, "Q"},
      {"two too long", "\nstream\nABC\nendstream", 6, "ABC\n"},
      {"ends inside the keyword", "\nstream\nABC\nendstream\nendobj", 10, "ABC\n"},
      {"far too long", "\nstream\nABC\nendstream\nendobj\n", 20, "ABC\n"},
      {"beyond the text", "\nstream\nABC\r\nendstream", 500, "ABC\r\n"},
      {"absent", "\nstream\nXY\nendstream", std::nullopt, "XY\n"},
      {"negative", "\nstream\nXY\r\nendstream", -4, "XY\r\n"},
      {"endstream inside the data with the right Length", "\nstream\nendstreamX\nendstream", 10,
       "endstreamX"},
      {"comment before the keyword", " % note\nstream\nABC\nendstream", 3, "ABC"},
      {"CR LF after the keyword", "\nstream\r\nABC\r\nendstream", 3, "ABC"},
      {"no endstream", "\nstream\nABC\n", 3, "(none)"},
      {"endstream lost, endobj ends the data", "\nstream\nABC\nendobj\n", std::nullopt, "ABC\n"},
      {"endstream lost, Length right", "\nstream\nABC\nendobj\n", 3, "ABC"},
      {"endstream damaged, Length too long", "\nstream\nABCundstream\nendobj\n", 500, "ABCundstream\n"},
      {"endstream damaged, Length right", "\nstream\nABC\nundstream\nendobj\n9 0 obj", 3, "ABC\nundstream\n"},
      {"no line end after stream", "\nstreamABC\nendstream", 3, "(none)"},
      {"data on the keyword's line", "\nstream (P) Tj\nendstream", 7, "(P) Tj\n"},
      {"comment on the keyword's line", "\nstream%c\nendstream", 3, "%c\n"},
      {"another keyword first", "\nendobj\n9 0 obj\n<< >>\nstream\nX\nendstream", 1, "(none)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The dictionary is exactly 10 bytes, so the search below starts right after its ">>".
    const std::string text = "<< /A 1 >>" + c.tail;
    const auto span = FindStreamData(text, 10, c.length);
    // Comparing through "(none)" lets a missing span and a found one share a single expectation.
    EXPECT_EQ(span ? text.substr(span->Start, span->Length) : "(none)", c.expected);
  }
}

// A classic entry is 18 bytes of fields followed by one of six line-end forms, including none.
// ClassicEntryEnd must step over exactly that form. With "\r\n" the second entry starts at 20.
TEST(ReadingCoreTest, ClassicEntriesOfEveryLineEndForm) {
  for (const std::string eol : {" \n", "\r\n", " \r", "\n", "\r", ""}) {
    SCOPED_TRACE(testing::PrintToString(eol));
    const std::string text = "0000000010 00000 n" + eol + "0000000020 00003 f" + eol + "trailer";
    const std::size_t next = ClassicEntryEnd(text, 0);
    EXPECT_EQ(next, 18 + eol.size());
    const TXRefEntry second = ParseClassicEntry(ByteView(text).substr(next));
    EXPECT_EQ(second.Field2, 20);
    EXPECT_EQ(second.Field3, 3);
    EXPECT_EQ(second.Kind, 'f');
    // The end found after the second entry must land on "trailer" itself. This holds even with an
    // empty line end, where "trailer" follows the "f" directly.
    EXPECT_EQ(text.substr(ClassicEntryEnd(text, next)), "trailer");
  }
}

// Builds one row for the widths [1 4 3]: a type byte, then field2 in 4 bytes and field3 in 3
// bytes, each highest byte first. Example: Row(1, 100, 0) gives the bytes 01 00 00 00 64 00 00 00.
// Bits above those widths are dropped.
std::string Row(int type, std::uint64_t field2, std::uint64_t field3) {
  std::string out(1, static_cast<char>(type));
  for (int shift = 24; shift >= 0; shift -= 8)
    out += static_cast<char>((field2 >> shift) & 0xFF);
  for (int shift = 16; shift >= 0; shift -= 8)
    out += static_cast<char>((field3 >> shift) & 0xFF);
  return out;
}

// /Index [3 2 10 2] numbers the four rows 3, 4, 10 and 11. Types 1, 2 and 0 become the kinds 'n',
// 'c' and 'f'. The unknown type 9 leaves kind 0 with both fields zero.
TEST(ReadingCoreTest, CrossReferenceStreamRows) {
  TPDFStructure pool;
  auto* dictionary = PDFCast<TPDFDictionary>(pool.ParseText("<< /W [1 4 3] /Index [3 2 10 2] >>"));
  ASSERT_NE(dictionary, nullptr);
  const TXRefStreamLayout layout = ReadXRefStreamLayout(*dictionary, 12);
  ASSERT_TRUE(layout.Usable);
  const std::string data = Row(1, 100, 0) + Row(2, 7, 4) + Row(0, 0, 2) + Row(9, 5, 5);
  std::string seen;
  DecodeXRefStreamRows(data, layout, [&](std::int64_t number, const TXRefEntry& entry) {
    // Kind 0 is printed as '-' so the expected string stays readable.
    seen += std::to_string(number) + ":" + (entry.Kind == 0 ? '-' : entry.Kind) +
            std::to_string(entry.Field2) + "/" + std::to_string(entry.Field3) + " ";
  });
  EXPECT_EQ(seen, "3:n100/0 4:c7/4 10:f0/2 11:-0/0 ");

  // Each of these /W arrays is refused: a nine-byte field, a negative width, widths that are all
  // zero, or only two widths.
  for (const char* widths : {"[1 9 1]", "[-1 2 1]", "[0 0 0]", "[1 2]"}) {
    SCOPED_TRACE(widths);
    auto* bad = PDFCast<TPDFDictionary>(pool.ParseText(std::string("<< /W ") + widths + " >>"));
    EXPECT_FALSE(ReadXRefStreamLayout(*bad, 5).Usable);
  }
}

// A file whose only section is a cross-reference stream with one row per object.
std::string XRefStreamFile(const std::string& rows, int size, const std::string& objects) {
  // Objects come right after the 9-byte header. The stream's Length is the rows' byte count, and
  // the line end after the rows sits outside it.
  std::string file = "%PDF-1.5\n" + objects;
  // The offset of "9 0 obj" becomes the startxref value, so loading starts at the stream.
  const std::size_t at = file.size();
  file += "9 0 obj\n<< /Type /XRef /Size " + std::to_string(size) + " /W [1 4 3] /Length " +
          std::to_string(rows.size()) + " >>\nstream\n" + rows + "\nendstream\nendobj\n";
  file += "startxref\n" + std::to_string(at) + "\n%%EOF\n";
  return file;
}

// Object 1 is at offset 9, where "1 0 obj" follows "%PDF-1.5\n". Its generation 123456 and the
// free entry's 1000000 fit in three bytes but exceed kHighestGeneration, so both are cut down to
// it.
TEST(ReadingCoreTest, GenerationsBeyondTheHighestAreClamped) {
  const std::string objects = "1 0 obj\n<< >>\nendobj\n";
  const std::string rows = Row(0, 0, 65535) + Row(1, 9, 123456) + Row(0, 0, 1000000);
  TMemoryStream stream(XRefStreamFile(rows, 3, objects));
  TPDFStructure pool;
  TXRefTable table(stream, pool);
  ASSERT_TRUE(table.Load(0));
  // Index 2 is read below, so at least three entries must exist.
  ASSERT_GE(table.Entries().size(), 3u);
  EXPECT_EQ(table.Entries()[1].Kind, 'n');
  EXPECT_EQ(table.Entries()[1].Field3, kHighestGeneration);
  EXPECT_EQ(table.Entries()[2].Field3, kHighestGeneration);
}

// The second table is the one startxref names, and its /Prev leads to the first. It marks object 1
// free with generation 1. That overrides the older in-use entry, while both trailers are still
// kept.
TEST(ReadingCoreTest, NewestSectionDecidesEvenWhenItFrees) {
  std::string file = "%PDF-1.4\n";
  const std::size_t one = file.size();
  file += "1 0 obj\n(old)\nendobj\n";
  const std::size_t first = file.size();
  // Pads the offset to the 10 digits a classic entry needs.
  file += "xref\n0 2\n0000000000 65535 f \n" + std::string(10 - std::to_string(one).size(), '0') +
          std::to_string(one) + " 00000 n \ntrailer\n<< /Size 2 >>\n";
  const std::size_t second = file.size();
  file += "xref\n1 1\n0000000000 00001 f \ntrailer\n<< /Size 2 /Prev " + std::to_string(first) + " >>\n";
  file += "startxref\n" + std::to_string(second) + "\n%%EOF\n";
  TMemoryStream stream(file);
  TPDFStructure pool;
  TXRefTable table(stream, pool);
  ASSERT_TRUE(table.Load(0));
  EXPECT_EQ(table.Entries()[1].Kind, 'f');
  EXPECT_EQ(table.Trailers().size(), 2u);
}

// kSections tables, each naming the one before it under key ("XRefStm" or "Prev").
std::string ChainedTables(int sections, const std::string& key) {
  std::string file = "%PDF-1.4\n1 0 obj\n<< >>\nendobj\n";
  std::size_t previous = 0;
  for (int i = 0; i < sections; ++i) {
    const std::size_t at = file.size();
    file += "xref\n0 1\n0000000000 65535 f \ntrailer\n<< /Size 2";
    if (previous != 0) file += " /" + key + " " + std::to_string(previous);
    file += " >>\n";
    previous = at;
  }
  return file + "startxref\n" + std::to_string(previous) + "\n%%EOF\n";
}

// Produces a full 20-byte in-use entry of generation 0 for offsets of up to 10 digits.
std::string Entry10(std::size_t offset) {
  const std::string digits = std::to_string(offset);
  return std::string(10 - digits.size(), '0') + digits + " 00000 n \n";
}

// The old table's subsection starts at 1 but begins with the free-list head, so each entry sits
// one number too high. On its own the table is renumbered and objects 1 and 2 get their offsets.
// Once an update lists object 2, no renumbering happens, and entry 2 comes from the update.
TEST(ReadingCoreTest, OffByOneTablesAreRenumberedOnlyWithoutUpdates) {
  // An old table whose only subsection starts at 1 with the free-list head; objects 1 and 2.
  std::string file = "%PDF-1.4\n";
  const std::size_t one = file.size();
  file += "1 0 obj\n(one)\nendobj\n";
  const std::size_t two = file.size();
  file += "2 0 obj\n(two)\nendobj\n";
  const std::size_t old = file.size();
  file += "xref\n1 3\n0000000000 65535 f \n" + Entry10(one) + Entry10(two) + "trailer\n<< /Size 3 >>\n";
  // The unupdated file ends right after the old table.
  const std::string single = file + "startxref\n" + std::to_string(old) + "\n%%EOF\n";
  // An update that lists object 2 again, correctly numbered.
  const std::size_t update = file.size();
  file += "xref\n2 1\n" + Entry10(two) + "trailer\n<< /Size 3 /Prev " + std::to_string(old) + " >>\n";
  const std::string updated = file + "startxref\n" + std::to_string(update) + "\n%%EOF\n";
  {
    TMemoryStream stream(single);
    TPDFStructure pool;
    TXRefTable table(stream, pool);
    ASSERT_TRUE(table.Load(0));
    EXPECT_EQ(table.Entries()[1].Field2, static_cast<std::int64_t>(one));
    EXPECT_EQ(table.Entries()[2].Field2, static_cast<std::int64_t>(two));
  }
  {
    TMemoryStream stream(updated);
    TPDFStructure pool;
    TXRefTable table(stream, pool);
    ASSERT_TRUE(table.Load(0));
    EXPECT_EQ(table.Entries()[2].Field2, static_cast<std::int64_t>(two));
  }
}

// Objects are written from 600 down to 1, so offsets fall as numbers rise. Trading two entries
// points each at the wrong object, and Open must rebuild. Listing number 250 at object 1's offset
// is not damage.
TEST(ReadingCoreTest, TablesOutOfFileOrderAreCheckedHeaderByHeader) {
  // Enough objects, written last number first, that the entries are sorted by offset the way
  // large tables are; each case then damages the table or leaves it sound.
  constexpr int kObjects = 600;
  struct Case {
    std::string name;
    int swapA;  // two numbers whose offsets trade places (0: none)
    int swapB;
    int shareWith;  // a number listed at object 1's offset besides object 1 (0: none)
    bool rebuilt;
  };
  const Case cases[] = {
      {"sound", 0, 0, 0, false},
      {"two entries traded", 17, 400, 0, true},
      {"neighbours traded", 299, 300, 0, true},
      {"a second number at an object, the object's own among them", 0, 0, 250, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string file = "%PDF-1.4\n";
    std::vector<std::size_t> offsets(kObjects + 1);
    for (int n = kObjects; n >= 1; --n) {
      offsets[static_cast<std::size_t>(n)] = file.size();
      file += std::to_string(n) + " 0 obj\n";
      file += n == 1 ? "<< /Type /Catalog >>" : "(object)";
      file += "\nendobj\n";
    }
    if (c.swapA != 0)
      std::swap(offsets[static_cast<std::size_t>(c.swapA)], offsets[static_cast<std::size_t>(c.swapB)]);
    // Number 250 now shares object 1's offset, while object 1's own entry stays right.
    if (c.shareWith != 0) offsets[static_cast<std::size_t>(c.shareWith)] = offsets[1];
    const std::size_t table = file.size();
    // One subsection from 0 holds the free-list head plus 600 entries.
    file += "xref\n0 " + std::to_string(kObjects + 1) + "\n0000000000 65535 f \n";
    for (int n = 1; n <= kObjects; ++n)
      file += Entry10(offsets[static_cast<std::size_t>(n)]);
    file += "trailer\n<< /Size " + std::to_string(kObjects + 1) + " /Root 1 0 R >>\nstartxref\n" +
            std::to_string(table) + "\n%%EOF\n";
    TMemoryStream stream(file);
    TPDFStructure pool;
    TXRefTable xref(stream, pool);
    // Open, unlike Load, also decides whether the table must be rebuilt.
    ASSERT_TRUE(xref.Open(0));
    EXPECT_EQ(xref.Rebuilt(), c.rebuilt);
  }
}

// Each of the 20000 sections names the one before it.
TEST(ReadingCoreTest, LongChainsAreWalkedWithoutRecursion) {
  constexpr int kSections = 20000;
  {
    // A hybrid file's "XRefStm" section adds entries; its own "XRefStm" is not followed.
    TMemoryStream stream(ChainedTables(kSections, "XRefStm"));
    // Only the newest section and the one its XRefStm names are taken: two sections.
    TPDFStructure pool;
    TXRefTable table(stream, pool);
    EXPECT_TRUE(table.Load(0));
    EXPECT_EQ(table.Sections().size(), 2u);
  }
  {
    // With Prev the whole chain is walked, so there is one trailer per section.
    TMemoryStream stream(ChainedTables(kSections, "Prev"));
    TPDFStructure pool;
    TXRefTable table(stream, pool);
    EXPECT_TRUE(table.Load(0));
    EXPECT_EQ(table.Trailers().size(), static_cast<std::size_t>(kSections));
  }
}

// The arguments are the stream's number, its data, First and N. Only two number/offset pairs fit
// before First (8), so only two slots exist. An object's text runs from its offset to the next
// offset, which is why "(a) " keeps its blank. Object 4 sits in slot 1 yet is found when asked
// with 0.
TEST(ReadingCoreTest, ObjectStreamHeadersAreCappedByTheirBytes) {
  const std::string bodies = "(a) (b)";
  // N claims far more objects than the header's bytes could name.
  TPDFObjectStream objectStream(6, "3 0 4 4 " + bodies, 8, 1'000'000'000);
  ASSERT_TRUE(objectStream.Valid());
  EXPECT_EQ(objectStream.SlotCount(), 2u);
  EXPECT_EQ(objectStream.ObjectText(3, 0).value_or("(none)"), "(a) ");
  EXPECT_EQ(objectStream.ObjectText(4, 0).value_or("(none)"), "(b)");
  EXPECT_FALSE(objectStream.ObjectText(5, 2).has_value());
  // A long header costs a small multiple of its bytes, not an object per number.
  std::string header;
  std::string texts;
  // Object i + 1 gets offset 2 * i, so each one lands on its own two-byte "0 ".
  for (int i = 0; i < 100000; ++i) {
    header += std::to_string(i + 1) + " " + std::to_string(2 * i) + " ";
    texts += "0 ";
  }
  const std::size_t size = header.size() + texts.size();
  TPDFObjectStream large(7, header + texts, static_cast<std::int64_t>(header.size()), 100000);
  EXPECT_EQ(large.SlotCount(), 100000u);
  EXPECT_EQ(large.ObjectText(99999, 99998).value_or("(none)"), "0 ");
  // The decoded stream must cost less than twice its data.
  EXPECT_LT(large.Bytes(), size * 2);
  // A header with no object texts behind it names at most one.
  TPDFObjectStream bomb(8, header, static_cast<std::int64_t>(header.size()), 100000);
  EXPECT_LE(bomb.SlotCount(), 1u);
}

// Each stream holds about 1004 bytes of data. The budget fits two streams but not three, so adding
// the third must evict one.
TEST(ReadingCoreTest, ObjectStreamCacheDropsTheLeastRecentlyUsed) {
  const std::string data(1000, ' ');
  TObjectStreamCache cache(2500 + 3 * sizeof(TPDFObjectStream));
  for (int n = 1; n <= 2; ++n)
    cache.Add(std::make_unique<TPDFObjectStream>(n, "1 0 " + data, 4, 1));
  // Finding 1 marks it as used, which leaves 2 the least recently used and the one dropped.
  ASSERT_NE(cache.Find(1), nullptr);  // 1 is now the most recently used
  cache.Add(std::make_unique<TPDFObjectStream>(3, "1 0 " + data, 4, 1));
  EXPECT_NE(cache.Find(1), nullptr);
  EXPECT_EQ(cache.Find(2), nullptr);
  EXPECT_NE(cache.Find(3), nullptr);
  EXPECT_LE(cache.Bytes(), 2500 + 3 * sizeof(TPDFObjectStream));
}

}  // namespace
}  // namespace lq

namespace lq {
namespace {

// An ID must be an array of exactly two strings, hex or literal, whose first string is not empty.
TEST(ReadingCoreTest, FileIdentifiersAreTwoStrings) {
  struct Case {
    const char* text;
    bool wellFormed;
  };
  const Case cases[] = {
      {"[<01> <02>]", true}, {"[(a) ()]", true},
      {"[<> <02>]", false},                                     // an empty first string gives no key material
      {"[<01>]", false},     {"[<01> <02> <03> <04>]", false},  // readers refuse every password with it
      {"[<01> 2]", false},   {"<01>", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    TPDFStructure pool;
    // "<01>" alone is a string, not an array.
    EXPECT_EQ(IsWellFormedFileId(pool.ParseText(c.text)), c.wellFormed);
  }
}

}  // namespace
}  // namespace lq
