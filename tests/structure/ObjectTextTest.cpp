// The exact PDF text that each kind of object writes for itself.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string_view>

#include "pdflib/structure/RaduzORUStructure.h"

namespace lq {
namespace {

using namespace std::string_literals;

// Each value goes through NewNumber and then ToText on one pool. Integral values print with no
// point, negative zero prints as 0, a fraction keeps every digit it holds, and NaN and infinity
// both print as 0.
TEST(ObjectTextTest, Numbers) {
  struct Case {
    double value;
    std::string_view text;
  };
  // -1e16 - 0.5 has no exact double: doubles near 1e16 are 2 apart, so it becomes -1e16 and prints
  // with no fraction. 9223372036854775807.0 becomes the double 2^63, one past the int64 maximum,
  // so that case already passes through the clamp.
  const Case cases[] = {
      {0.0, "0"},
      {-0.0, "0"},
      {1.0, "1"},
      {612.0, "612"},
      {100000.0, "100000"},
      {-42.0, "-42"},
      {0.5, "0.5"},
      {-0.25, "-0.25"},
      // Every digit a number was read with is kept: a Type 3 font matrix of
      // 0.00048828125 rounded to 0.0005 would draw its glyphs 2% too large.
      {-3.14159, "-3.14159"},
      {1.23456, "1.23456"},
      {1.00004, "1.00004"},
      {0.00048828125, "0.00048828125"},
      {-0.00001, "-0.00001"},
      {0.1, "0.1"},
      {0.0001, "0.0001"},
      {123456789012.75, "123456789012.75"},
      {1e15, "1000000000000000"},
      {-1e16 - 0.5, "-10000000000000000"},
      // Past the 64-bit range a number would read back as 0: it is written at the range's end.
      {9223372036854775807.0, "9223372036854775807"},
      {1e300, "9223372036854775807"},
      {-1e300, "-9223372036854775808"},
      {std::numeric_limits<double>::quiet_NaN(), "0"},
      {std::numeric_limits<double>::infinity(), "0"},
  };
  TPDFStructure pool;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    // SCOPED_TRACE tags any failure with the expected text, so the failing case can be found.
    EXPECT_EQ(pool.NewNumber(c.value)->ToText(), c.text);
  }
}

TEST(ObjectTextTest, NumbersWithFixedDecimalsRound) {
  struct Case {
    double value;
    std::string_view text;
  };
  const Case cases[] = {
      {-3.14159, "-3.1416"}, {1.23456, "1.2346"}, {1.00004, "1"},
      {0.99996, "1"},        {0.00001, "0"},      {-0.00001, "0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    ByteString out;
    // AppendPDFNumber appends rather than returning text, so out is declared empty inside the loop
    // for each case.
    AppendPDFNumber(out, c.value, 4);
    EXPECT_EQ(out, c.text);
  }
}

// Space, '#', delimiters and bytes outside '!'..'~' are written as '#' and two upper-case hex
// digits. 0x7F is escaped, while 0x21 and 0x7E stay as they are. The "a\0b"s case needs the s
// suffix, or the ByteString would stop at the NUL.
TEST(ObjectTextTest, NamesEscapeDelimitersAndNonPrintables) {
  struct Case {
    ByteString value;
    std::string_view text;
  };
  const Case cases[] = {
      {"Type", "/Type"},
      {"", "/"},
      {"A B#", "/A#20B#23"},
      {"\xE9", "/#E9"},
      {"\x7F\x21\x7E", "/#7F!~"},
      {"a\0b"s, "/a#00b"},
      {"()<>[]{}/%", "/#28#29#3C#3E#5B#5D#7B#7D#2F#25"},
      {"a.b-c_d+e*f'g\"h;", "/a.b-c_d+e*f'g\"h;"},
  };
  TPDFStructure pool;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(pool.NewName(c.value)->ToText(), c.text);
  }
}

TEST(ObjectTextTest, LiteralStringsEscapeOnlyEightBytes) {
  struct Case {
    ByteString value;
    ByteString text;
  };
  // The s suffix on both sides keeps the embedded NUL, so both strings hold all five bytes.
  const Case cases[] = {
      {"", "()"},
      {"a(b)\\c\r\n", "(a\\(b\\)\\\\c\\r\\n)"},
      {"\b\t\f", "(\\b\\t\\f)"},
      {"\x0B\xFF\x00\x1B\x80"s, "(\x0B\xFF\x00\x1B\x80)"s},
      {"plain text", "(plain text)"},
  };
  TPDFStructure pool;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(pool.NewString(c.value)->ToText(), c.text);
  }
}

// Hex mode writes two upper-case digits per byte, whatever case the input used.
TEST(ObjectTextTest, HexStringsAreUpperCase) {
  TPDFStructure pool;
  EXPECT_EQ(pool.NewString("\x00\xAB\x7f"s, TStringMode::Hex)->ToText(), "<00AB7F>");
  EXPECT_EQ(pool.NewString("", TStringMode::Hex)->ToText(), "<>");
  TPDFString* s = pool.NewString("A", TStringMode::Hex);
  // SetValue replaces only the bytes; the string's mode is kept.
  s->SetValue("\xfe\xff");
  EXPECT_EQ(s->ToText(), "<FEFF>");  // setting the value keeps the mode
}

TEST(ObjectTextTest, Scalars) {
  TPDFStructure pool;
  EXPECT_EQ(pool.NewBoolean(true)->ToText(), "true");
  EXPECT_EQ(pool.NewBoolean(false)->ToText(), "false");
  EXPECT_EQ(pool.NewNull()->ToText(), "null");
  // A reference prints as object number, generation and R. Generation 65535 is written as it is.
  EXPECT_EQ(pool.NewReference(12, 0)->ToText(), "12 0 R");
  EXPECT_EQ(pool.NewReference(7, 65535)->ToText(), "7 65535 R");
  TPDFNumeric* n = pool.NewNumber(5);
  n->MakeIndirect(3, 1);
  EXPECT_EQ(n->ToText(), "5");  // being indirect never shows in the text
}

// Items go between "[ " and " ]", one space apart. A dictionary item ends with its own newline, so
// the close bracket follows it with no space in front.
TEST(ObjectTextTest, Arrays) {
  TPDFStructure pool;
  EXPECT_EQ(pool.NewArray()->ToText(), "[ ]");
  const std::int32_t ints[] = {1, 2, 3};
  EXPECT_EQ(pool.NewIntegerArray(ints)->ToText(), "[ 1 2 3 ]");
  const double reals[] = {0, 0, 612, 791.999};
  EXPECT_EQ(pool.NewRealArray(reals)->ToText(), "[ 0 0 612 791.999 ]");

  TPDFDictionary* d = pool.NewDictionary();
  d->SetValue("A", pool.NewNumber(1));
  TPDFObject* withDictionary[] = {d};
  EXPECT_EQ(pool.NewArrayOf(withDictionary)->ToText(), "[ <<\n/A 1\n>>\n]");

  TPDFArray* inner = pool.NewArray();
  inner->AddItem(pool.NewNumber(1));
  // The nullptr item writes nothing but keeps its separator, which is why two spaces stand between
  // "[ 1 ]" and "/X".
  TPDFObject* nested[] = {inner, nullptr, pool.NewName("X")};
  EXPECT_EQ(pool.NewArrayOf(nested)->ToText(), "[ [ 1 ]  /X ]");
}

// A line break follows the first item that takes the line past 80 bytes. "[ " is 2 bytes, items 1
// to 9 are 6 bytes each (56 so far) and 10 to 13 are 7 bytes each. After 12 0 R the line is at 77,
// and after 13 0 R it is at 84, so the break comes there. The second line breaks after 25 0 R for
// the same reason.
TEST(ObjectTextTest, LongArraysBreakAfterEightyBytes) {
  TPDFStructure pool;
  TPDFArray* kids = pool.NewArray();
  for (int i = 1; i <= 30; ++i)
    kids->AddItem(pool.NewReference(i, 0));
  EXPECT_EQ(kids->ToText(),
            "[ 1 0 R 2 0 R 3 0 R 4 0 R 5 0 R 6 0 R 7 0 R 8 0 R 9 0 R 10 0 R 11 0 R 12 0 R 13 0 R \n"
            "14 0 R 15 0 R 16 0 R 17 0 R 18 0 R 19 0 R 20 0 R 21 0 R 22 0 R 23 0 R 24 0 R 25 0 R \n"
            "26 0 R 27 0 R 28 0 R 29 0 R 30 0 R ]");

  // Line lengths count within the array's own text, whatever precedes it in the buffer.
  ByteString out(500, 'x');
  // If length were counted from the buffer's start, the 500 x bytes would break the first line at
  // once. The expected tail is the same text an empty buffer gets.
  kids->ToText(out);
  EXPECT_EQ(out.substr(500), kids->ToText());
}

// By default every dictionary puts each entry on its own line and closes with ">>\n". After
// SetMultiLineDictionaries(false), the one-entry and empty dictionaries go on one line, but the
// two-entry catalog stays multi-line.
TEST(ObjectTextTest, DictionaryLayouts) {
  TPDFStructure pool;
  TPDFDictionary* catalog = pool.NewDictionary();
  catalog->SetValue("Type", pool.NewName("Catalog"));
  catalog->SetValue("Pages", pool.NewReference(2, 0));
  TPDFDictionary* one = pool.NewDictionary();
  one->SetValue("Length", pool.NewNumber(5));
  TPDFDictionary* empty = pool.NewDictionary();
  TPDFDictionary* outer = pool.NewDictionary();
  TPDFDictionary* inner = pool.NewDictionary();
  inner->SetValue("B", pool.NewNumber(1));
  outer->SetValue("A", inner);

  EXPECT_EQ(catalog->ToText(), "<<\n/Type /Catalog\n/Pages 2 0 R\n>>\n");
  EXPECT_EQ(one->ToText(), "<<\n/Length 5\n>>\n");
  EXPECT_EQ(empty->ToText(), "<<\n>>\n");
  EXPECT_EQ(outer->ToText(), "<<\n/A <<\n/B 1\n>>\n>>\n");

  // The setting belongs to the pool and changes the text of dictionaries made before it.
  pool.SetMultiLineDictionaries(false);
  EXPECT_EQ(catalog->ToText(), "<<\n/Type /Catalog\n/Pages 2 0 R\n>>\n");
  EXPECT_EQ(one->ToText(), "<< /Length 5 >>\n");
  EXPECT_EQ(empty->ToText(), "<< >>\n");
  // The inner dictionary's text ends in a newline, so the outer one's " >>" starts on the next
  // line.
  EXPECT_EQ(outer->ToText(), "<< /A << /B 1 >>\n >>\n");
}

TEST(ObjectTextTest, Streams) {
  TPDFStructure pool;
  // NewStream builds a dictionary whose Length is the data size. It writes "stream\n", the bytes
  // and "\nendstream", with no newline after.
  EXPECT_EQ(pool.NewStream("abc")->ToText(), "<<\n/Length 3\n>>\nstream\nabc\nendstream");
  EXPECT_EQ(pool.NewStream("")->ToText(), "<<\n/Length 0\n>>\nstream\n\nendstream");

  // Stored bytes and dictionary are written as they are; Length is not recomputed.
  TPDFDictionary* d = pool.NewDictionary();
  d->SetValue("Length", pool.NewNumber(99));
  d->SetValue("Filter", pool.NewName("FlateDecode"));
  EXPECT_EQ(pool.NewStreamFromParts("x\0\ny"s, d)->ToText(),
            "<<\n/Length 99\n/Filter /FlateDecode\n>>\nstream\nx\0\ny\nendstream"s);
}

// ToText(out) appends right after what is already in the buffer, with no separator.
TEST(ObjectTextTest, ToTextAppendsToTheBuffer) {
  TPDFStructure pool;
  ByteString out = "1 0 obj\n";
  pool.NewReference(4, 0)->ToText(out);
  EXPECT_EQ(out, "1 0 obj\n4 0 R");
}

}  // namespace
}  // namespace lq
