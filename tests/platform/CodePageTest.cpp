// Windows-1252 and UTF-8/UTF-16 conversion.
#include <gtest/gtest.h>

#include <string_view>

#include "platform/CodePage.h"
#include "platform/Unicode.h"

namespace lq {
namespace {

TEST(CodePageTest, WideToAnsiTable) {
  struct Case {
    std::string_view name;
    std::u16string text;
    ByteString expected;
  };
  // U+0080 becomes "?" because 1252 spends byte 0x80 on the euro sign, while U+0081 and U+009D
  // pass through since those bytes have no other 1252 meaning; an embedded zero is kept, not
  // treated as an end.
  const Case cases[] = {
      {"ascii", u"Pass word 123", "Pass word 123"},
      {"empty", u"", ""},
      {"latin-1 range", u"\u00E9\u00FF\u00A0", "\xE9\xFF\xA0"},
      {"euro sign", u"\u20AC5",
       "\x80"
       "5"},
      {"typographic quotes and dashes", u"\u201Cx\u201D\u2013\u2014", "\x93x\x94\x96\x97"},
      {"trade mark and ellipsis", u"\u2122\u2026", "\x99\x85"},
      {"S caron and Y diaeresis", u"\u0160\u0178", "\x8A\x9F"},
      {"undefined slot passes through", u"\u0081\u009D", "\x81\x9D"},
      {"C1 control that 1252 reuses", u"\u0080", "?"},
      {"unmappable latin", u"a\u0100b", "a?b"},
      {"unmappable CJK", u"\u4E2D\u6587", "??"},
      {"surrogate pair is one character", u"x\U0001F600y", "x?y"},
      {"lone high surrogate", std::u16string{u'a', 0xD800, u'b'}, "a?b"},
      {"lone low surrogate", std::u16string{0xDC00}, "?"},
      {"zero is kept", std::u16string{u'a', 0, u'b'}, ByteString("a\0b", 3)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(WideToAnsi(c.text), c.expected);
  }
}

// All 256 bytes must survive AnsiToWide followed by WideToAnsi, which holds only because the
// undefined slots pass through unchanged.
TEST(CodePageTest, EveryByteRoundTrips) {
  ByteString all;
  for (int b = 0; b < 256; ++b)
    all.push_back(static_cast<char>(b));
  const WideString wide = AnsiToWide(all);
  // Each byte yields exactly one UTF-16 unit.
  ASSERT_EQ(wide.size(), 256u);
  EXPECT_EQ(wide[0x80], u'\u20AC');
  EXPECT_EQ(wide[0x9F], u'\u0178');
  EXPECT_EQ(wide[0x41], u'A');
  EXPECT_EQ(wide[0xE9], u'\u00E9');
  EXPECT_EQ(WideToAnsi(wide), all);
}

TEST(UnicodeTest, Utf8ToUtf16Table) {
  struct Case {
    std::string_view name;
    std::string utf8;
    std::u16string expected;
  };
  // Overlong forms, encoded surrogates and values past U+10FFFF all count as malformed byte by
  // byte; "\xE2\x82z" gives two escaped units and then z, so a truncated sequence never swallows
  // the next ASCII byte.
  const Case cases[] = {
      {"ascii", "abc", u"abc"},
      {"two bytes", "\xC3\xA9", u"\u00E9"},
      {"three bytes", "\xE2\x82\xAC", u"\u20AC"},
      {"four bytes become a pair", "\xF0\x9F\x98\x80", u"\U0001F600"},
      // Each byte of a malformed sequence is kept as U+DC00 + byte.
      {"stray continuation",
       "a\x80"
       "b",
       u"a\xDC80"
       u"b"},
      {"truncated sequence", "\xE2\x82", u"\xDCE2\xDC82"},
      {"truncated then ascii", "\xE2\x82z", u"\xDCE2\xDC82z"},
      {"overlong slash", "\xC0\xAF", u"\xDCC0\xDCAF"},
      {"encoded surrogate", "\xED\xA0\x80", u"\xDCED\xDCA0\xDC80"},
      {"past U+10FFFF", "\xF4\x90\x80\x80", u"\xDCF4\xDC90\xDC80\xDC80"},
      {"invalid lead byte", "\xFF", u"\xDCFF"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Utf8ToUtf16(c.utf8), c.expected);
  }
}

TEST(UnicodeTest, Utf16ToUtf8Table) {
  struct Case {
    std::string_view name;
    std::u16string utf16;
    std::string expected;
  };
  // A lone surrogate of either kind becomes U+FFFD, written as EF BF BD.
  const Case cases[] = {
      {"ascii", u"abc", "abc"},
      {"two bytes", u"\u00E9", "\xC3\xA9"},
      {"three bytes", u"\u20AC", "\xE2\x82\xAC"},
      {"pair", u"\U0001F600", "\xF0\x9F\x98\x80"},
      {"lone high surrogate", std::u16string{0xD83D, u'x'}, "\xEF\xBF\xBDx"},
      {"lone low surrogate", std::u16string{0xDE00}, "\xEF\xBF\xBD"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Utf16ToUtf8(c.utf16), c.expected);
    // The round trip is checked only where no U+FFFD was written, since the replacement loses the
    // original unit.
    if (c.expected.find("\xEF\xBF\xBD") == std::string::npos) {
      EXPECT_EQ(Utf8ToUtf16(c.expected), c.utf16);
    }
  }
}

}  // namespace
}  // namespace lq
