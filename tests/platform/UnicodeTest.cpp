// UTF-8 and UTF-16 conversion: file names keep every byte, and names shown
// as text cannot break a line.
#include "platform/Unicode.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

namespace lq {
namespace {

TEST(UnicodeTest, EveryByteStringSurvivesTheRoundTrip) {
  struct Case {
    const char* name;
    std::string bytes;
  };
  const Case cases[] = {
      {"ASCII", "report.pdf"},
      {"UTF-8 of every length", "\xC3\xA9\xE2\x82\xAC\xF0\x9D\x84\x9E"},
      {"Latin-1 byte", "caf\xE9.pdf"},
      {"stray continuation byte", "a\x80z"},
      {"truncated sequence before ASCII", "\xE2\x82z"},
      {"truncated sequence at the end", "z\xF0\x9D\x84"},
      {"overlong slash", "\xC0\xAF"},
      {"encoded surrogate", "\xED\xA0\x80"},
      {"past U+10FFFF", "\xF4\x90\x80\x80"},
      {"bytes that never begin a sequence", "\xF8\xFE\xFF"},
      {"the replacement character itself", "\xEF\xBF\xBD"},
      {"zero byte", std::string("a\0b", 3)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Utf16ToUtf8(Utf8ToUtf16(c.bytes)), c.bytes);
  }
  // Every single byte, and every pair.
  for (int a = 0; a < 256; ++a) {
    for (int b = 0; b < 256; ++b) {
      const std::string bytes{static_cast<char>(a), static_cast<char>(b)};
      ASSERT_EQ(Utf16ToUtf8(Utf8ToUtf16(bytes)), bytes) << a << " " << b;
    }
  }
}

TEST(UnicodeTest, BadBytesBecomeLoneSurrogatesAndNamesStayDistinct) {
  EXPECT_EQ(Utf8ToUtf16("caf\xE9"), u"caf\xDCE9");
  EXPECT_EQ(Utf8ToUtf16("\xC3\xA9"), u"\x00E9");
  // A bad byte does not swallow the good sequence after it.
  EXPECT_EQ(Utf8ToUtf16("\xE2\xC3\xA9"), u"\xDCE2\x00E9");
  // The Latin-1 name and its "repaired" UTF-8 look-alike are different names.
  EXPECT_NE(Utf8ToUtf16("caf\xE9"), Utf8ToUtf16("caf\xEF\xBF\xBD"));
  // Surrogates that stand for no byte still become U+FFFD.
  EXPECT_EQ(Utf16ToUtf8(u"\xD800x"), "\xEF\xBF\xBDx");
  EXPECT_EQ(Utf16ToUtf8(u"\xDC41"), "\xEF\xBF\xBD");
}

TEST(UnicodeTest, EscapeForDisplay) {
  struct Case {
    std::string bytes;
    std::string shown;
  };
  const Case cases[] = {
      {"plain name.pdf", "plain name.pdf"},
      {"caf\xC3\xA9.pdf", "caf\xC3\xA9.pdf"},
      {"two\nlines.pdf: Succeed.", "two\\nlines.pdf: Succeed."},
      {"tab\there\rcr", "tab\\there\\rcr"},
      {"esc\x1B[2K", "esc\\x1B[2K"},
      {"del\x7F", "del\\x7F"},
      {"back\\slash", "back\\\\slash"},
      {"caf\xE9", "caf\\xE9"},
      {"c1 \xC2\x9B control", "c1 \\xC2\\x9B control"},
      {std::string("nul\0", 4), "nul\\x00"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.shown);
    EXPECT_EQ(EscapeForDisplay(c.bytes), c.shown);
  }
}

}  // namespace
TEST(UnicodeTest, WellFormedUtf8) {
  EXPECT_TRUE(IsWellFormedUtf8(""));
  EXPECT_TRUE(IsWellFormedUtf8("caf\xC3\xA9 \xF0\x9F\x98\x80"));
  EXPECT_FALSE(IsWellFormedUtf8("caf\xE9"));       // Latin-1
  EXPECT_FALSE(IsWellFormedUtf8("\xC0\xAF"));      // overlong "/"
  EXPECT_FALSE(IsWellFormedUtf8("\xED\xA0\x80"));  // an encoded surrogate
  EXPECT_FALSE(IsWellFormedUtf8("\xE2\x82"));      // cut short
}

}  // namespace lq
