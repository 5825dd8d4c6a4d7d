// Tests of rebuilding cross-reference data by scanning, and of when a table is rebuilt.
#include <gtest/gtest.h>

#include <string>

#include "pdflib/structure/PdfSyntax.h"
#include "pdflib/structure/StartXRef.h"
#include "pdflib/structure/XRefDecode.h"
#include "pdflib/structure/XRefScan.h"
#include "platform/Streams.h"
#include "tests/support/TestPdf.h"

namespace lq {
namespace {

// 65536 is the default bound on object numbers for Scan.
constexpr std::int64_t kManyEntries = 1 << 16;

// Runs the scan over an in-memory copy of the text.
TXRefScanResult Scan(const std::string& file, std::int64_t maxEntries = kManyEntries) {
  TMemoryStream stream(file);
  return ScanForObjects(stream, maxEntries);
}

// Numbers past the result give a default entry with kind 0, so a test can check an absent object
// without a bounds check.
const TXRefEntry& EntryOf(const TXRefScanResult& result, std::size_t number) {
  static const TXRefEntry kNone;
  return number < result.Entries.size() ? result.Entries[number] : kNone;
}

// Tokens may be separated by any blank, CR and LF included, and "obj" may be followed by a
// delimiter. The number must be 1 to 2147483647, the generation at most 65535, and "obj" must
// stand alone as a word.
TEST(XRefScanTest, ObjectHeaders) {
  struct Case {
    const char* text;
    bool matches;
    std::int32_t number;
    std::int32_t generation;
  };
  const Case cases[] = {
      {"1 0 obj", true, 1, 0},
      {"12 3 obj<<", true, 12, 3},
      {"7\r\n0\tobj\n", true, 7, 0},
      {"2147483647 65535 obj ", true, 2147483647, 65535},
      {"2147483648 0 obj", false, 0, 0},  // beyond a 32-bit number
      {"5 65536 obj", false, 0, 0},       // generation beyond the highest
      {"0 0 obj", false, 0, 0},           // 0 is the free-list head
      {"1 0 objx", false, 0, 0},
      {"1 0 R", false, 0, 0},
      {"1 obj", false, 0, 0},
      {"10000000000 0 obj", false, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    TObjectHeader header;
    ASSERT_EQ(MatchObjectHeader(c.text, header), c.matches);
    if (!c.matches) continue;
    EXPECT_EQ(header.Number, c.number);
    EXPECT_EQ(header.Generation, c.generation);
  }
}

// A later definition replaces an earlier one. Object 3 becomes slot 0 of stream 5, with Field2
// holding the stream's number and Field3 its slot. The plain "4 1 obj" after the stream wins over
// the stream's slot, and Field3 then holds the generation, 1.
TEST(XRefScanTest, LaterDefinitionsWinAndObjectStreamsAddCompressedEntries) {
  // Object 3 is defined, then replaced by the object stream 5, which also holds 4; then 4 is
  // defined again in plain text after the stream.
  const std::string header = "3 0 4 4 ";
  const std::string data = header + "(three)(four)";
  std::string file = "%PDF-1.5\n1 0 obj\n<< /Type /Catalog /Pages 2 0 R >>\nendobj\n";
  file += "3 0 obj\n(old three)\nendobj\n";
  file += "5 0 obj\n<< /Type /ObjStm /N 2 /First " + std::to_string(header.size()) +
          " /Filter /FlateDecode /Length 1 0 R >>\nstream\n" + test::Deflate(data) + "\nendstream\nendobj\n";
  const std::size_t four = file.size();
  file += "4 1 obj\n(plain four)\nendobj\n";
  file += "trailer\n<< /Root 1 0 R /Size 6 >>\n";
  const TXRefScanResult result = Scan(file);
  EXPECT_EQ(EntryOf(result, 3).Kind, 'c');
  EXPECT_EQ(EntryOf(result, 3).Field2, 5);
  EXPECT_EQ(EntryOf(result, 3).Field3, 0);
  EXPECT_EQ(EntryOf(result, 4).Kind, 'n');
  EXPECT_EQ(EntryOf(result, 4).Field2, static_cast<std::int64_t>(four));
  EXPECT_EQ(EntryOf(result, 4).Field3, 1);
  EXPECT_EQ(EntryOf(result, 5).Kind, 'n');
  // The rebuilt trailer keeps only /Root; /Size is dropped.
  EXPECT_EQ(result.Trailer, "<</Root 1 0 R>>");
}

TEST(XRefScanTest, HeadersInsideStreamDataAreNotObjects) {
  // The fake headers sit in stream data whose Length is right, too short, missing and
  // indirect: none may be taken, and the object after each stream must be.
  const std::string fake = "\n9 0 obj\n<< /Type /Catalog /Pages 5 0 R >>\nendobj\n";
  // The Length is given as right, as too short, as missing, or as an indirect reference.
  for (const std::string length : {"/Length 49", "/Length 3", "", "/Length 8 0 R"}) {
    SCOPED_TRACE(length);
    std::string file = "%PDF-1.4\n1 0 obj\n<< /Type /Catalog /Pages 5 0 R >>\nendobj\n";
    file += "2 0 obj\n<< " + length + " >>\nstream" + fake + "endstream\nendobj\n";
    file += "3 0 obj\n(after)\nendobj\n";
    const TXRefScanResult result = Scan(file);
    // Object 9 exists only inside stream data, so it gets no entry, and the trailer names 1, not
    // the fake catalog.
    EXPECT_EQ(EntryOf(result, 9).Kind, 0);
    EXPECT_EQ(EntryOf(result, 3).Kind, 'n');
    EXPECT_EQ(result.Trailer, "<</Root 1 0 R>>");
  }
}

// The scan must not take the Length of 100000 or wait for a missing "endstream" before reading on.
TEST(XRefScanTest, AStreamWithoutEndHidesNoLaterObject) {
  // A Length running far past the data and no "endstream" at all: the objects after the
  // stream are still found.
  std::string file = "%PDF-1.4\n1 0 obj\n<< /Length 100000 >>\nstream\nabc\nendobj\n";
  file += "2 0 obj\n<< /Type /Catalog /Pages 5 0 R >>\nendobj\n3 0 obj\n<< /Length 5 >>\nstream\nxyz\n";
  const TXRefScanResult result = Scan(file);
  EXPECT_EQ(EntryOf(result, 2).Kind, 'n');
  EXPECT_EQ(result.Trailer, "<</Root 2 0 R>>");
}

// The row bytes and the 300 blanks are followed directly by object 14. The root named in the
// stream's dictionary is taken as the trailer's root.
TEST(XRefScanTest, ACrossReferenceStreamWithoutLengthHidesNoLaterObject) {
  // A cross-reference stream (its filter name damaged, no Length) names the root, which
  // follows its data without "endstream" or "endobj" in between; the next "endstream" is far on.
  std::string file = "5 0 obj <</Filter/Fl /Root 14 0 R /Size 6 /Type/XRef /W [1 2 1]>>stream\r\n";
  file += std::string("\x68\xde\x62\x00\x01", 5) + std::string(300, ' ');
  file += "14 0 obj << /Pages 11 0 R >>\n15 0 obj\n<< /Length 3 >>\nstream\nabc\nendstream\nendobj\n";
  const TXRefScanResult result = Scan(file);
  EXPECT_EQ(EntryOf(result, 14).Kind, 'n');
  EXPECT_EQ(EntryOf(result, 15).Kind, 'n');
  EXPECT_EQ(result.Trailer, "<</Root 14 0 R>>");
}

// A trailer's /Root counts only when the scan found that object and it has a page tree. Otherwise
// the last catalog seen is used. Info and Encrypt come from the newest trailer naming them, and an
// unfound Info is left out. An encryption dictionary that no trailer names is added when it looks
// like a /Standard handler.
TEST(XRefScanTest, TheRootComesFromTheLastTrailerNamingOne) {
  struct Case {
    const char* name;
    std::string tail;
    std::string trailer;
  };
  const std::string objects =
      "%PDF-1.4\n1 0 obj\n<< /Type /Catalog /Pages 5 0 R >>\nendobj\n2 0 obj\n<< /Type /Catalog /Pages 5 0 R "
      ">>\nendobj\n"
      "3 0 obj\n<< /Title (t) >>\nendobj\n";
  const Case cases[] = {
      {"last with a root",
       "trailer\n<< /Root 1 0 R >>\ntrailer\n<< /Root 2 0 R /Info 3 0 R /ID [<01><02>] >>\n",
       "<</Root 2 0 R/Info 3 0 R/ID [ <01> <02> ]>>"},
      {"a newer one without a root lends its Info",
       "trailer\n<< /Root 1 0 R >>\ntrailer\n<< /Info 3 0 R /Encrypt 3 0 R >>\n",
       "<</Root 1 0 R/Info 3 0 R/Encrypt 3 0 R>>"},
      {"none: the last catalog", "", "<</Root 2 0 R>>"},
      {"a root without a page tree: the last catalog", "trailer<</Root 3 0 R>>", "<</Root 2 0 R>>"},
      {"a root the scan did not find: the last catalog", "trailer<</Root 7 0 R>>", "<</Root 2 0 R>>"},
      {"an Info the scan did not find is left out", "trailer\n<< /Root 1 0 R /Info 9 0 R /ID [<01><02>] >>\n",
       "<</Root 1 0 R/ID [ <01> <02> ]>>"},
      {"a cross-reference stream",
       "4 0 obj\n<< /Type /XRef /Root 1 0 R /W [1 1 1] /Length 0 >>\nstream\n\nendstream", "<</Root 1 0 R>>"},
      // Every trailer naming the security handler's dictionary lost: the file is still encrypted.
      {"an encryption dictionary no trailer names",
       "6 0 obj\n<< /Filter /Standard /V 2 /R 3 /O <00> /U <00> /P -4 >>\nendobj\n",
       "<</Root 2 0 R/Encrypt 6 0 R>>"},
      {"one a trailer names",
       "6 0 obj\n<< /Filter /Standard /O <00> /U <00> /P -4 >>\nendobj\n7 0 obj\n<< "
       "/Filter /Standard /O <00> /U <00> /P -4 >>\nendobj\ntrailer\n<< /Root 1 0 R /Encrypt 7 0 R >>\n",
       "<</Root 1 0 R/Encrypt 7 0 R>>"},
      {"a dictionary that only looks a little like one",
       "6 0 obj\n<< /Filter /FlateDecode /O <00> /P -4 >>\nendobj\n", "<</Root 2 0 R>>"},
  };
  // Each case appends its tail to three objects. Objects 1 and 2 are catalogs, object 3 has no
  // page tree.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const TXRefScanResult result = Scan(objects + c.tail);
    EXPECT_EQ(result.Trailer, c.trailer);
    // A cross-reference stream is data about the file, not one of its objects.
    EXPECT_EQ(EntryOf(result, 4).Kind, 0);
  }
  // With no catalog at all the trailer stays empty.
  EXPECT_EQ(Scan("%PDF-1.4\n1 0 obj\n<< /Title (no catalog) >>\nendobj\n").Trailer, "");
}

TEST(XRefScanTest, AnUnterminatedValueDoesNotHideTheNextObject) {
  // Object 3's dictionary or array never closes: the scan must still see "2 0 obj" after it.
  for (const std::string broken : {"<< /Count 0", "<< /Kids [4 0 R", "[1 2"}) {
    SCOPED_TRACE(broken);
    const std::string file = "%PDF-1.4\n1 0 obj\n<< /Type /Catalog /Pages 2 0 R >>\nendobj\n3 0 obj\n" +
                             broken + "\n2 0 obj\n<< /Type /Pages /Kids [] /Count 0 >>\nendobj\n";
    const TXRefScanResult result = Scan(file);
    EXPECT_EQ(EntryOf(result, 2).Kind, 'n');
    // Object 2 must be placed at its own header, not swallowed by the open value before it.
    EXPECT_EQ(EntryOf(result, 2).Field2, static_cast<std::int64_t>(file.find("2 0 obj")));
    EXPECT_EQ(EntryOf(result, 3).Kind, 'n');
  }
}

// With a bound of 100, object 99999 is not kept and the entries stay within the bound, while
// object 1 is kept.
TEST(XRefScanTest, NumbersBeyondTheBoundAreNotKept) {
  const std::string file =
      "%PDF-1.4\n1 0 obj\n<< /Type /Catalog /Pages 5 0 R >>\nendobj\n99999 0 obj\n1\nendobj\n";
  const TXRefScanResult result = Scan(file, 100);
  EXPECT_LE(result.Entries.size(), 100u);
  EXPECT_EQ(EntryOf(result, 1).Kind, 'n');
}

// kHeaderless needs an object header, standing alone after a delimiter or blanks, inside the first
// 1024 bytes. "12 0 obj" after 1020 blanks ends at byte 1028 and is not taken.
TEST(XRefScanTest, OnlyAnObjectHeaderNearTheStartLetsAFileWithoutHeaderBeScanned) {
  struct Case {
    const char* name;
    std::string start;
    TSourceStart expected;
  };
  const std::string png("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16);
  const Case cases[] = {
      {"header", "%PDF-1.4\n1 0 obj\n", TSourceStart::kHeader},
      {"header after junk", "junk %PDF-1.7\n", TSourceStart::kHeader},
      {"marker byte changed", "$PDF-1.5\n%\xBF\xF7\xA2\xFE\n1 0 obj\n<<", TSourceStart::kHeaderless},
      {"marker without percent", "\nPDF-1.5\n%\xE2\xE3\xCF\xD3\n1 0 obj <<", TSourceStart::kHeaderless},
      {"text inside the marker", "%/OCPropertiesPDF-1.4\r%\xE2\xE3\r\n154 0 obj\r<<",
       TSourceStart::kHeaderless},
      {"two-dot version", "%PDF-1.4.2\n1 0 obj\n", TSourceStart::kHeaderless},
      {"object first", "1 0 obj\n<< /Type /Catalog >>", TSourceStart::kHeaderless},
      {"object after a delimiter", "R/6 0 obj/ /PageMode", TSourceStart::kHeaderless},
      {"object after blanks", std::string(117, ' ') + "5 0 obj <<", TSourceStart::kHeaderless},
      {"object header glued to a word", "abc1 0 obj\n", TSourceStart::kNotPdf},
      {"obj glued to a word", "1 0 object\n", TSourceStart::kNotPdf},
      {"object number 0", "0 0 obj\n", TSourceStart::kNotPdf},
      {"object beyond the first 1024 bytes", std::string(1020, ' ') + "12 0 obj\n", TSourceStart::kNotPdf},
      {"text", "hello world, 12 apples, 0 obj", TSourceStart::kNotPdf},
      {"image", png, TSourceStart::kNotPdf},
      {"empty", "", TSourceStart::kNotPdf},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Start from a stale version and -1 to show both are reset when no header is found.
    ByteString version = "stale";
    std::int64_t headerOffset = -1;
    EXPECT_EQ(CheckSourceStart(c.start, version, headerOffset), c.expected);
    if (c.expected != TSourceStart::kHeader) {
      EXPECT_EQ(version, "");
      EXPECT_EQ(headerOffset, 0);
    }
  }
}

TEST(XRefScanTest, TablesAreRebuiltOnlyWhenTheyCannotBeUsed) {
  // Each damaged sample states whether its table must be rebuilt.
  for (const test::TDamagedPdfCase& c : test::MakeDamagedPdfs()) {
    SCOPED_TRACE(c.name);
    TMemoryStream stream(c.bytes);
    TPDFStructure pool;
    TXRefTable table(stream, pool);
    // As the readers open it: a file without a header is always rebuilt by scanning.
    ByteString version;
    std::int64_t headerOffset = 0;
    // kHeaderWindow bytes from the start decide between a header, no header and not a PDF.
    const TSourceStart start = CheckSourceStart(ReadRange(stream, 0, kHeaderWindow), version, headerOffset);
    ASSERT_NE(start, TSourceStart::kNotPdf);
    // A file without a header is always opened through the scan.
    ASSERT_TRUE(start == TSourceStart::kHeader ? table.Open(headerOffset) : table.OpenWithoutHeader());
    EXPECT_EQ(table.Rebuilt(), c.rebuilt);
    const auto* root = PDFCast<TPDFIndRef>(table.Trailers().front()->GetValue("Root", false));
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(root->ObjectNumber(), 1);
    // Every in-use entry now points at its own object.
    for (std::size_t n = 1; n < table.Entries().size(); ++n) {
      if (table.Entries()[n].Kind == 'n') {
        EXPECT_TRUE(ObjectHeaderAt(stream, table.Entries()[n].Field2, static_cast<std::int32_t>(n))) << n;
      }
    }
    // And no object of the file is lost (a cross-reference stream is no object of the document).
    for (std::size_t at = c.bytes.find(" 0 obj\n"); at != std::string::npos;
         at = c.bytes.find(" 0 obj\n", at + 1)) {
      if (c.bytes.substr(at, 80).find("/XRef") != std::string::npos) continue;
      // The number starts at the line start. When no newline precedes it, npos + 1 wraps to 0, the
      // file start.
      const std::size_t line = c.bytes.rfind('\n', at) + 1;
      const auto number = static_cast<std::size_t>(std::stol(c.bytes.substr(line, at - line)));
      ASSERT_LT(number, table.Entries().size());
      EXPECT_NE(table.Entries()[number].Kind, 0) << number;
    }
  }
}

// An entry at offset 0, or at another object's header, leaves the table in use. Offset 1, which
// hits no header, or an offset past the end forces a rebuild.
TEST(XRefScanTest, EveryInUseEntryIsCheckedButHarmlessOddEntriesAreNoDamage) {
  // Sound files from some producers list an object at offset 0 or two numbers at one object;
  // any other entry that does not point at its own object means the table is damaged.
  const std::string sound = test::MakeSamplePdf();
  // Finds the start of the subsection line after "xref". entryAt skips that line and counts 20
  // bytes per entry, which holds only for one subsection.
  const std::size_t first = sound.find('\n', sound.find("\nxref\n") + 1) + 1;
  const auto entryAt = [&](int number) {
    return sound.find('\n', first) + 1 + static_cast<std::size_t>(number) * 20;
  };
  struct Case {
    const char* name;
    int number;
    std::string offset;
    bool rebuilt;
  };
  const Case cases[] = {
      {"at offset 0", 3, "0000000000", false},
      {"at another object", 3, sound.substr(entryAt(2), 10), false},
      {"at no object", 3, "0000000001", true},
      {"past the end", 3, "0000999999", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string file = sound;
    // Only the 10-digit offset of entry 3 is changed.
    file.replace(entryAt(c.number), 10, c.offset);
    TMemoryStream stream(file);
    TPDFStructure pool;
    TXRefTable table(stream, pool);
    ASSERT_TRUE(table.Open(0));
    EXPECT_EQ(table.Rebuilt(), c.rebuilt);
  }
}

// Blanks, a comment or an empty subsection may stand between the last entry and "trailer". A
// subsection header whose start does not fit in 32 bits, or any other junk, forces a rebuild.
TEST(XRefScanTest, WhatMayStandBetweenATableAndItsTrailer) {
  const std::string sound = test::MakeSamplePdf();
  const std::size_t trailer = sound.rfind("trailer");
  struct Case {
    const char* name;
    std::string between;
    bool rebuilt;
  };
  const Case cases[] = {
      {"blanks", "\r\n  \n", false},
      {"a comment", "% written by hand\n", false},
      {"an empty subsection", "0 0\n", false},
      {"a subsection header that cannot be read", "4294967296 3\n0000000009 00000 n \n", true},
      {"junk", "x\n", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TMemoryStream stream(sound.substr(0, trailer) + c.between + sound.substr(trailer));
    TPDFStructure pool;
    TXRefTable table(stream, pool);
    ASSERT_TRUE(table.Open(0));
    EXPECT_EQ(table.Rebuilt(), c.rebuilt);
  }
}

// startxref 9 points at "1 0 obj" rather than a table, so the scan runs and finds no catalog. Open
// fails, and the failed scan does not count as a rebuild.
TEST(XRefScanTest, AScanThatFindsNoCatalogKeepsTheFailure) {
  TMemoryStream stream(std::string("%PDF-1.4\n1 0 obj\n(no catalog)\nendobj\nstartxref\n9\n%%EOF\n"));
  TPDFStructure pool;
  TXRefTable table(stream, pool);
  EXPECT_FALSE(table.Open(0));
  EXPECT_FALSE(table.Rebuilt());
}

}  // namespace
}  // namespace lq
