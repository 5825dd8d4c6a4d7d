// ASCII85Decode and ASCIIHexDecode: encoder output, the "z" group, partial
// groups, end markers, whitespace and stray characters, and the ceiling.
#include <gtest/gtest.h>

#include "pdflib/structure/ASCII85Decode.h"
#include "pdflib/structure/ASCIIHexDecode.h"
#include "tests/structure/FilterTestSupport.h"

namespace lq {
namespace {

using filtertest::FromHex;

// One decoder case: the encoded input and the bytes it must give.
struct Case {
  const char* name;
  ByteString input;
  ByteString expected;
};

TEST(FilterASCII85Test, Decodes) {
  // The encoded texts come from Python's base64.a85encode (Adobe framing,
  // wrapped at 12 columns), minus the leading "<~".
  const Case cases[] = {
      {"z group", "z~>", ByteString(4, '\0')},
      {"all ones", "s8W-!~>", FromHex("FFFFFFFF")},
      {"partial of two", "!!~>", ByteString(1, '\0')},
      {"single leftover character", "!~>", ""},
      {"empty", "~>", ""},
      {"line breaks", "87cURD_*#T\nDfTZ)+T~>", "Hello, world!"},
      {"z then partial", "z@:E^~>", FromHex("00000000616263")},
      {"high bytes", "qYU3hrr2r\n~>", FromHex("FAFBFCFDFEFF00")},
      {"multi line", "9jqo^BlbD-\nBleB1DJ+*+F(\nf,q~>", "Man is distinguished"},
      {"whitespace and controls", " 8 7c\tUR\r\nD\x0c]~>", "Hello"},
      {"marker split by whitespace", "87cURD]j7BEbo7~ \n>", "Hello world"},
      {"text after the marker", "87cURD]~>junk", "Hello"},
      {"no end marker", "87cURD]j7BEbo7", "Hello world"},
      {"group too large", "uuuuu!!!!!~>", ByteString(8, '\0')},
      {"partial group too large", "uuu~>", ByteString(2, '\0')},
      {"bytes outside the alphabet", "87c\x80URD]{}~>", "Hello"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(DecodeASCII85(c.input), c.expected);
  }
}

TEST(FilterASCII85Test, OutputStopsAtTheCeiling) {
  const ByteString zeros(4000, 'z');
  // 4000 "z" groups give 16000 zero bytes with no limit; a limit of 1001 cuts inside a group.
  EXPECT_EQ(DecodeASCII85(zeros + "~>").size(), 16000u);
  EXPECT_EQ(DecodeASCII85(zeros + "~>", 1001), ByteString(1001, '\0'));
  // A limit of 6 keeps "Hello," out of the 13 bytes the input holds.
  EXPECT_EQ(DecodeASCII85("87cURD_*#T~>", 6), "Hello,");
}

TEST(FilterASCIIHexTest, Decodes) {
  const Case cases[] = {
      {"plain", "48656C6C6F>", "Hello"},
      {"lower case", "48656c6c6f>", "Hello"},
      {"odd digit", "4>", "\x40"},
      {"spaced odd digit", "4 1 >", "\x41"},
      {"whitespace",
       " 48\r\n65\t6C 6C\x0c"
       "6F >",
       "Hello"},
      {"no end marker", "414243", "ABC"},
      {"empty", ">", ""},
      {"letters beyond F", "4G G1 41>", FromHex("000041")},
      // Digits after the end marker are read like the rest.
      {"after the end marker", "41>42", "AB"},
      {"zero bytes", "00 00", ByteString(2, '\0')},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(DecodeASCIIHex(c.input), c.expected);
  }
  // The second argument caps the output: six bytes are encoded, four come out.
  EXPECT_EQ(DecodeASCIIHex("414243444546", 4), "ABCD");
}

}  // namespace
}  // namespace lq
