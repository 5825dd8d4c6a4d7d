// The object parser: text to objects to text, the lenient cases, nesting limits and hostile input.
#include <gtest/gtest.h>

#include <random>
#include <string_view>
#include <utility>
#include <vector>

#include "pdflib/structure/RaduzORUStructure.h"

namespace lq {
namespace {

using namespace std::literals;

// One parse: input text, the canonical ToText of the result, and how many input bytes the parse
// claims.
struct ParseCase {
  std::string_view name;
  ByteString input;
  ByteString text;  // ToText of the result
  std::size_t consumed;
};

// Each case gets a fresh pool. consumed starts at 99, so a parse that never writes it cannot pass
// any case here.
void CheckParses(std::span<const ParseCase> cases) {
  for (const ParseCase& c : cases) {
    SCOPED_TRACE(c.name);
    TPDFStructure pool;
    std::size_t consumed = 99;
    // consumed counts leading whitespace and comments but not what follows the object. For
    // example, "  5 0 R  " claims 7 bytes: two spaces and "5 0 R".
    TPDFObject* object = pool.ParseTextAt(c.input, consumed);
    ASSERT_NE(object, nullptr);
    EXPECT_EQ(object->ToText(), c.text);
    EXPECT_EQ(consumed, c.consumed);
  }
}

// Input that starts no value gives a null object with 0 consumed, as with ")", "endobj" and
// "truex". A lone sign or point reads as 0 and claims its one byte. Integers past 64 bits read as
// 0 but claim all their digits. "10 0 obj" and "5 R" read only the first number, since a reference
// needs two integers and R.
TEST(ParserTest, ScalarsAndReferences) {
  const ParseCase cases[] = {
      {"empty text", "", "null", 0},
      {"integer", "42", "42", 2},
      {"negative", "-17 ", "-17", 3},
      {"real", "3.25", "3.25", 4},
      {"real keeps every decimal", "3.14159265358979", "3.14159265358979", 16},
      {"real of ten decimals", "419.5199890137", "419.5199890137", 14},
      {"negative real of many decimals", "-.12345678901", "-0.12345678901", 13},
      {"leading point", ".5", "0.5", 2},
      {"minus point", "-.5", "-0.5", 3},
      {"trailing point", "5.", "5", 2},
      {"lone minus", "-", "0", 1},
      {"lone point", ".", "0", 1},
      {"second point ends the number", "1.2.3", "1.2", 3},
      {"plus integer", "+17 ", "17", 3},
      {"plus point", "+.5", "0.5", 3},
      {"plus real", "+3.25", "3.25", 5},
      {"lone plus", "+ 1", "0", 1},
      {"plus integer as a dictionary value", "<</Height +1/Width 2>>", "<<\n/Height 1\n/Width 2\n>>\n", 22},
      {"long integer", "123456789012", "123456789012", 12},
      {"integer past 64 bits", "99999999999999999999", "0", 20},
      {"object header is a number", "10 0 obj", "10", 2},
      {"reference", "  5 0 R  ", "5 0 R", 7},
      {"reference across a comment", "5 %c\n0\nR", "5 0 R", 8},
      {"reference needs both numbers", "5 R", "5", 1},
      {"true", "true", "true", 4},
      {"true before a delimiter", "true/", "true", 4},
      {"truex is no keyword", "truex", "null", 0},
      {"false", "false ", "false", 5},
      {"null", "null]", "null", 4},
      {"comment first", "% comment\n42", "42", 12},
      {"only a comment", "%abc", "null", 3},
      {"unreadable byte", ")", "null", 0},
      {"keyword", "endobj", "null", 0},
  };
  CheckParses(cases);
}

// A key without a value is dropped, though its bytes are claimed up to ">>". A repeated key keeps
// its first place and takes the last value. An unterminated container ends with the text. "<<>"
// gives null with nothing claimed. In "[1 ) 2]" the unreadable ")" ends the array after 3 bytes.
TEST(ParserTest, Containers) {
  const ParseCase cases[] = {
      {"empty dictionary", "<<>>", "<<\n>>\n", 4},
      {"key without value", "<< /A >>", "<<\n>>\n", 8},
      {"repeated key keeps its place", "<< /A 1 /B 2 /A 3 >>", "<<\n/A 3\n/B 2\n>>\n", 20},
      {"catalog", "<</Type/Catalog/Pages 2 0 R>>", "<<\n/Type /Catalog\n/Pages 2 0 R\n>>\n", 29},
      {"comments between entries", "<< /A % note\n 1 >>", "<<\n/A 1\n>>\n", 18},
      {"values without keys are dropped", "<< 1 2 >>", "<<\n>>\n", 9},
      {"unterminated dictionary", "<< /A 1", "<<\n/A 1\n>>\n", 7},
      {"short text is no dictionary", "<<>", "null", 0},
      {"reference then number", "[1 2 R 3]", "[ 1 2 R 3 ]", 9},
      {"two numbers", "[1 2]", "[ 1 2 ]", 5},
      {"empty array", "[ ]", "[ ]", 3},
      {"unreadable item ends the array", "[1 ) 2]", "[ 1 ]", 3},
      {"unterminated array", "[1 2", "[ 1 2 ]", 4},
      {"nested arrays", "[[1] [2 [3]]]", "[ [ 1 ] [ 2 [ 3 ] ] ]", 13},
      {"nested reference arrays", "[1 0 R [2 0 R [3 0 R]] 4 0 R 5 0 R]",
       "[ 1 0 R [ 2 0 R [ 3 0 R ] ] 4 0 R 5 0 R ]", 35},
      {"dictionary in array", "[<</A 1>>]", "[ <<\n/A 1\n>>\n]", 10},
  };
  CheckParses(cases);
}

// A stray "R" and values without names are passed over; any other token that is no value
// still ends the container, and so does whatever ends the object.
TEST(ParserTest, DamagedContainersReadOn) {
  // consumed stops before the token that ended the container, but counts the whitespace in front
  // of it. "<< /A 1 Rx /B 2 >>" claims 8 bytes, up to and including the space before Rx. "<<
  // /Count 0\n\n1 0 obj" claims 13 bytes: both newlines, but not "1 0".
  const ParseCase cases[] = {
      {"R without two integers", "<< /X 1 0 R 0 R /Pages 2 0 R >>", "<<\n/X 1 0 R\n/Pages 2 0 R\n>>\n", 31},
      {"R alone in an array", "[1 0 R R 2 0 R]", "[ 1 0 R 2 0 R ]", 15},
      {"R as a value drops its key", "<< /A R /B 2 >>", "<<\n/B 2\n>>\n", 15},
      {"R before a delimiter", "[R]", "[ ]", 3},
      {"R at the end of the text", "<< /A 1 R", "<<\n/A 1\n>>\n", 9},
      {"a word starting with R ends the dictionary", "<< /A 1 Rx /B 2 >>", "<<\n/A 1\n>>\n", 8},
      {"unknown word ends the dictionary", "<< /A 1 junk /B 2 >>", "<<\n/A 1\n>>\n", 8},
      {"stray array close ends the dictionary", "<< /Kids 3 0 R] /Count 1 >>", "<<\n/Kids 3 0 R\n>>\n", 14},
      {"direct stream ends the dictionary", "<< /C << /Length 3 >> stream\nBT endstream /P 1 >>",
       "<<\n/C <<\n/Length 3\n>>\n>>\n", 22},
      {"endobj ends an unterminated dictionary", "<< /A 1 endobj 2 0 obj << /B 2 >>", "<<\n/A 1\n>>\n", 8},
      {"value without a name before endobj", "<< /A 1 2 endobj", "<<\n/A 1\n>>\n", 10},
      // The scan of a damaged file goes on where the object ends: "1 0" must not be taken in.
      {"next object's header ends an unterminated dictionary", "<< /Count 0\n\n1 0 obj\n<< /B 2 >>",
       "<<\n/Count 0\n>>\n", 13},
      {"next object's header ends an unterminated array", "[1 2\n3 0 obj", "[ 1 2 ]", 5},
      {"header inside nested containers", "<< /K [1 0 R\n4 0 obj", "<<\n/K [ 1 0 R ]\n>>\n", 13},
  };
  CheckParses(cases);
}

// Each case checks the decoded bytes, the mode that ToText will use, and the bytes claimed.
TEST(ParserTest, StringsAndNames) {
  struct Case {
    std::string_view name;
    ByteString input;
    ByteString value;
    TStringMode mode;
    std::size_t consumed;
  };
  // Digits 8 and 9 count in octal escapes: \9 is 9, giving 0x09, and \999 is 9·64+9·8+9 = 657,
  // kept as its low byte 0x91. \0053 takes three digits and leaves "3". The literal is split after
  // \x05 because a C++ hex escape would otherwise swallow that 3.
  const Case cases[] = {
      {"escaped parenthesis", "(a\\)b)", "a)b", TStringMode::Literal, 6},
      {"balanced parentheses", "(a(b)c)", "a(b)c", TStringMode::Literal, 7},
      {"line continuation", "(x\\\ny)", "xy", TStringMode::Literal, 6},
      {"continuation after CR LF", "(x\\\r\ny)", "xy", TStringMode::Literal, 7},
      {"octal escapes", "(\\0053\\101\\7\\9\\999)",
       "\x05"s
       "3A\x07\x09\x91",
       TStringMode::Literal, 19},
      {"letter escapes", "(\\n\\r\\t\\b\\f\\(\\)\\\\\\q)", "\n\r\t\b\f()\\q", TStringMode::Literal, 20},
      // Readers drop a backslash before any other byte, so the value must too.
      {"backslash before a space", "(a\\ b)", "a b", TStringMode::Literal, 6},
      {"raw CR becomes LF", "(a\r\nb\rc)", "a\nb\nc", TStringMode::Literal, 8},
      {"backslash before the close", "(a\\)", "a\\", TStringMode::Literal, 4},
      {"plain runs between escapes and line ends", "(ab\\101cd\r\nef\\)gh\rij\\\\)", "abAcd\nef)gh\nij\\",
       TStringMode::Literal, 23},
      {"hex", "<48 65 6c6C6f>", "Hello", TStringMode::Hex, 14},
      {"odd hex", "<ABC>", "\xAB\xC0", TStringMode::Hex, 5},
      {"single digit", "<4>", "\x40", TStringMode::Hex, 3},
      {"empty hex", "<>", "", TStringMode::Hex, 2},
      {"stray hex bytes vanish", "<4 1 zz>", "\x41", TStringMode::Hex, 8},
      {"unterminated hex", "<41", "\x40", TStringMode::Hex, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TPDFStructure pool;
    std::size_t consumed = 0;
    // PDFCast gives nullptr when the result is not a TPDFString, and the ASSERT stops the case
    // there.
    auto* s = PDFCast<TPDFString>(pool.ParseTextAt(c.input, consumed));
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->Value(), c.value);
    EXPECT_EQ(s->Mode(), c.mode);
    EXPECT_EQ(consumed, c.consumed);
  }

  TPDFStructure pool;
  std::size_t consumed = 7;
  // An unclosed literal string gives a null object and sets consumed back to 0. It starts at 7 to
  // show that it is written.
  EXPECT_EQ(pool.ParseTextAt("(abc", consumed)->Kind(), TPDFNull::kKind);
  EXPECT_EQ(consumed, 0u);

  // '#' is decoded only when two hex digits follow, and is kept as it is otherwise. A name ends at
  // a delimiter or at whitespace, so "/ 1" is the empty name. Names read by the parser are never
  // shared.
  const std::pair<ByteString, ByteString> names[] = {
      {"/A#42", "AB"}, {"/A#4", "A#4"}, {"/A#G1", "A#G1"}, {"/#20x", " x"}, {"/A/B", "A"}, {"/ 1", ""},
  };
  for (const auto& [input, value] : names) {
    SCOPED_TRACE(input);
    auto* name = PDFCast<TPDFName>(pool.ParseText(input));
    ASSERT_NE(name, nullptr);
    EXPECT_EQ(name->Value(), value);
    EXPECT_FALSE(name->IsShared());
  }
  // A bare "/" at the end of the text gives null, although "/ 1" and "/G /\n" read the empty name.
  EXPECT_EQ(pool.ParseText("/")->Kind(), TPDFNull::kKind);
}

// StrToReal reads a whole token. A token that is not just an optional minus, digits and at most
// one point gives 0. That includes "+1", though the parser accepts a plus. A value past 64 bits
// also gives 0.
TEST(ParserTest, StrToReal) {
  const std::pair<std::string_view, double> cases[] = {
      {"12", 12},
      {"-12", -12},
      {"-0.5", -0.5},
      {".5", 0.5},
      {"-.5", -0.5},
      {"5.", 5},
      {"3.14159265358979", 3.14159265358979},
      {"0.1234567890123", 0.1234567890123},
      {"123456789012", 123456789012.0},
      {"99999999999999999999", 0},
      {"", 0},
      {"-", 0},
      {"1a", 0},
      {"--1", 0},
      {"1-", 0},
      {"1.2.3", 0},
      {"+1", 0},
  };
  for (const auto& [token, value] : cases) {
    SCOPED_TRACE(token);
    EXPECT_DOUBLE_EQ(StrToReal(token), value);
  }
}

// A number read from a file is written back with the digits it was read with.
TEST(ParserTest, RealNumbersPrintAsRead) {
  // 0.1, 2.675 and similar values have no exact double, so the printed text has to match the
  // digits that were read.
  const std::string_view cases[] = {"-1.473", "0.1", "2.675", "-72.954", "12.345678901", "0.000000001",
                                    "8388607.123456789",
                                    // The ends of the 64-bit range, where the nearest double lies outside it.
                                    "9223372036854775807", "-9223372036854775808"};
  TPDFStructure pool;
  for (const std::string_view text : cases) {
    SCOPED_TRACE(text);
    EXPECT_EQ(pool.ParseText(text)->ToText(), text);
  }
}

// The 40 keys K0 to K39 are followed by repeats of K5, K30 and K0. Each repeat replaces its value
// in place, and the count stays at 40.
TEST(ParserTest, LargeDictionaryKeepsFirstPlaceOfRepeatedKeys) {
  ByteString text = "<<";
  for (int i = 0; i < 40; ++i)
    text += " /K" + std::to_string(i) + " " + std::to_string(i);
  text += " /K5 99 /K30 (x) /K0 /N >>";
  TPDFStructure pool;
  auto* d = PDFCast<TPDFDictionary>(pool.ParseText(text));
  ASSERT_NE(d, nullptr);
  ASSERT_EQ(d->EntryCount(), 40);
  EXPECT_EQ(d->GetEntry(0).key->Value(), "K0");
  EXPECT_EQ(d->GetEntry(0).value->ToText(), "/N");
  EXPECT_EQ(d->GetEntry(5).value->ToText(), "99");
  EXPECT_EQ(d->GetEntry(30).value->ToText(), "(x)");
  EXPECT_EQ(d->GetEntry(39).key->Value(), "K39");
  EXPECT_EQ(d->IndexOfKey("K30"), 30);
}

// Four R bytes follow the first reference. Two close the later references and two are strays,
// which leaves two reserved slots unfilled. When the first item is a plain integer, nothing is
// reserved.
TEST(ParserTest, ReferenceArraysReserveTheirSlots) {
  TPDFStructure pool;
  // Four "R" bytes follow the first reference: two more references and two strays.
  auto* array = PDFCast<TPDFArray>(pool.ParseText("[1 0 R 2 0 R 3 0 R R R]"));
  ASSERT_NE(array, nullptr);
  EXPECT_EQ(array->ItemCount(), 3);
  EXPECT_EQ(array->SpareCount(), 2);
  array = PDFCast<TPDFArray>(pool.ParseText("[1 2 3 R R]"));  // the first item is no reference
  ASSERT_NE(array, nullptr);
  EXPECT_EQ(array->SpareCount(), 0);
}

// How many containers deep the first-item chain of a value goes.
int NestingDepth(const TPDFObject* object) {
  int depth = 0;
  // GetItem(0) and GetEntry(0) give nullptr on an empty container, which ends the walk through the
  // loop condition.
  while (object != nullptr) {
    if (const auto* array = PDFCast<TPDFArray>(object)) {
      ++depth;
      object = array->GetItem(0);
    } else if (const auto* dictionary = PDFCast<TPDFDictionary>(object)) {
      ++depth;
      object = dictionary->GetEntry(0).value;
    } else {
      break;
    }
  }
  return depth;
}

// levels of "[1 0 R " each: every array starts with a reference and looks ahead for more.
ByteString NestedReferenceArrays(int levels) {
  // Each level adds 7 bytes, so 400 levels are 2800 bytes; the reference-array case below expects
  // exactly that count claimed.
  ByteString text;
  for (int i = 0; i < levels; ++i)
    text += "[1 0 R ";
  return text;
}

// With a million '[' bytes, reading stops at kMaxNesting levels. The result is still a printable
// object, with depth and bytes claimed both equal to the limit.
TEST(ParserTest, DeepNestingStopsAtTheLimit) {
  constexpr std::size_t kMillion = 1000000;
  struct Case {
    std::string_view name;
    ByteString input;
    std::size_t consumed;
    int depth;  // of the first-item chain
  };
  const Case cases[] = {
      {"brackets", ByteString(kMillion, '['), kMaxNesting, kMaxNesting},
      {"closed brackets", ByteString(kMillion, '[') + ByteString(kMillion, ']'), kMaxNesting, kMaxNesting},
      {"double angles", ByteString(2 * kMillion, '<'), 2 * kMaxNesting, 1},
      {"unterminated string in every level", ByteString(400, '[') + "(" + ByteString(kMillion, 'x'), 400,
       400},
      {"reference arrays in every level", NestedReferenceArrays(400) + ByteString(kMillion, 'R') + "]", 2800,
       1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TPDFStructure pool;
    std::size_t consumed = 0;
    TPDFObject* object = pool.ParseTextAt(c.input, consumed);
    EXPECT_EQ(consumed, c.consumed);
    EXPECT_EQ(NestingDepth(object), c.depth);
    // Even a result cut short by the limit must write some text.
    EXPECT_FALSE(object->ToText().empty());
  }

  // Keys nested in values: every open dictionary ends with what it has read.
  ByteString keyed;
  // Each "<</K" opens a dictionary whose key K takes the next dictionary as its value. The
  // first-entry chain follows these values down to the cap.
  for (int i = 0; i < 100000; ++i)
    keyed += "<</K";
  TPDFStructure pool;
  TPDFObject* object = pool.ParseText(keyed);
  EXPECT_EQ(NestingDepth(object), kMaxNesting);

  // Up to the limit, nesting is read in full and written back the same.
  ByteString deep = ByteString(kMaxNesting, '[') + ByteString(kMaxNesting, ']');
  std::size_t consumed = 0;
  object = pool.ParseTextAt(deep, consumed);
  EXPECT_EQ(consumed, deep.size());
  EXPECT_EQ(NestingDepth(object), kMaxNesting);
}

// A value that exercises every rule of the parser, for truncation.
const ByteString kSample =
    "<< /Type /Page /Parent 3 0 R /MediaBox [0 0 612.5 -792] % comment\r\n"
    "/Kids [4 0 R 5 0 R 6 0 R] /Name#20X (lit\\(er\\)al\\n\\101\\\ncont) /H <48 65 6c>\n"
    "/Nested << /A [true false null [1 2.5 .5 -.5]] /B <<>> >> /E () /F <> /G /\n"
    "/Dup 1 /Dup 2 >>";

// The first ToText normalizes the sample. "\101" becomes A, the line continuation goes, hex loses
// its spaces and turns upper-case, and /Dup keeps the value 2. Parsing that text again must give
// the same text.
TEST(ParserTest, RoundTripIsStable) {
  TPDFStructure pool;
  const ByteString once = pool.ParseText(kSample)->ToText();
  EXPECT_NE(once.find("/Name#20X (lit\\(er\\)al\\nAcont)\n/H <48656C>\n"), ByteString::npos);
  EXPECT_NE(once.find("/G /\n/Dup 2\n>>\n"), ByteString::npos);
  EXPECT_EQ(pool.ParseText(once)->ToText(), once);
}

// Parses text, checks the result is usable, and that its text, as written into a
// file, reads back to itself.
void CheckSurvives(TPDFStructure& pool, ByteView text) {
  std::size_t consumed = 0;
  TPDFObject* object = pool.ParseTextAt(text, consumed);
  ASSERT_NE(object, nullptr);
  ASSERT_LE(consumed, text.size());
  const ByteString once = object->ToText();
  // The appended endobj stands where a file would go on after the object. The reparse must stop
  // before it and give back the same text.
  ASSERT_EQ(pool.ParseText(once + "\nendobj")->ToText(), once)
      << "input: " << testing::PrintToString(ByteString(text));
}

// Every prefix and every suffix of the sample is parsed. The pool is cleared once it holds more
// than 20000 objects, because parsed objects are never released one by one.
TEST(ParserTest, TruncatedTextNeverFails) {
  TPDFStructure pool;
  for (std::size_t n = 0; n <= kSample.size(); ++n) {
    CheckSurvives(pool, ByteView(kSample).substr(0, n));
    CheckSurvives(pool, ByteView(kSample).substr(n));
    if (pool.ObjectCount() > 20000) pool.ClearPool();
  }
}

// 20000 rounds of 0 to 300 bytes, from a fixed seed so that a failure repeats. Every fourth round
// draws any byte 0 to 255.
TEST(ParserTest, RandomBytesNeverFail) {
  // Mostly PDF syntax so that the random text reaches deep into the parser.
  const ByteView alphabet = "<<>>[]()/\\%#.-+0123456789 \n\rRtruefalsn0A9fF\t\f\x00\xff"sv;
  std::mt19937 random(20240611);
  std::uniform_int_distribution<std::size_t> pick(0, alphabet.size() - 1);
  std::uniform_int_distribution<std::size_t> length(0, 300);
  std::uniform_int_distribution<int> anyByte(0, 255);
  TPDFStructure pool;
  for (int round = 0; round < 20000; ++round) {
    ByteString text(length(random), '\0');
    const bool binary = round % 4 == 0;
    for (char& c : text)
      c = binary ? static_cast<char>(anyByte(random)) : alphabet[pick(random)];
    CheckSurvives(pool, text);
    // An ASSERT in CheckSurvives returns only from that helper, so HasFatalFailure ends the test
    // at the first failure.
    if (HasFatalFailure()) return;
    if (pool.ObjectCount() > 20000) pool.ClearPool();
  }
}

// Strings are marked so that the test sees each replaced, and where.
void MarkString(ByteView bytes, ByteString& result) {
  // The x in front of every string makes each rewritten string visible in the expected output.
  result += "x";
  result += bytes;
}

// The dictionary is copied byte for byte, except that each string's decoded bytes go through the
// String rule. The result is written back in the string's own form: literal stays literal and hex
// stays hex. Leading whitespace and a trailing endobj are left out of the copy. Escapes are
// decoded first, so \101 becomes A and \051 comes back as \). Odd hex is padded: "<68 6>" gives 68
// 60, marked as <786860>.
TEST(StringRewriteTest, CopiesStrictDictionariesWithStringsReplaced) {
  struct Case {
    std::string_view name;
    ByteString input;
    ByteString output;  // the copy; consumed ends where its dictionary ends in the input
  };
  const Case cases[] = {
      {"plain entries", " \n<</Type/Page/Parent 3 0 R/MediaBox[0 0 612 792]>>\nendobj",
       "<</Type/Page/Parent 3 0 R/MediaBox[0 0 612 792]>>"},
      {"literal and hex strings", "<< /A (hi) /B [1 2 0 R <6869>] >>",
       "<< /A (xhi) /B [1 2 0 R <786869>] >>"},
      {"escapes decoded, written again", "<< /A (a\\)b\\101) >>", "<< /A (xa\\)bA) >>"},
      {"hex with whitespace and an odd digit", "<< /A <68 6>>>", "<< /A <786860>>>"},
      {"numbers, keywords, integers that are no reference",
       "<< /N -1.5 /M .5 /K 5. /T true /F false /Z null /L [1 2 3] >>",
       "<< /N -1.5 /M .5 /K 5. /T true /F false /Z null /L [1 2 3] >>"},
      {"nested containers", "<</D<</E[[(s)]]>>>>", "<</D<</E[[(xs)]]>>>>"},
      {"the same key in two dictionaries", "<< /A << /A 1 >> >>", "<< /A << /A 1 >> >>"},
      {"keys alike in length and ends", "<< /AxB 1 /AyB 2 /AzB 3 >>", "<< /AxB 1 /AyB 2 /AzB 3 >>"},
      {"a long string, then a short one", "<< /A (a long string\\051) /B (s) /C <>>>",
       "<< /A (xa long string\\)) /B (xs) /C <78>>>"},
  };
  // Working space shared by every case, as a copy of many objects shares it: what one case
  // leaves there must not reach the next.
  TStringRewrite::TBuffers shared;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TStringRewrite rewrite;
    rewrite.String = MarkString;
    ByteString out;
    std::size_t consumed = 0;
    // The first run has no shared buffers. The second repeats the case with Buffers pointing at
    // the shared set.
    ASSERT_TRUE(RewriteDictionaryStrings(c.input, rewrite, out, consumed));
    EXPECT_EQ(out, c.output);
    // consumed must end on the closing ">>" of the dictionary.
    EXPECT_EQ(ByteView(c.input).substr(0, consumed).ends_with(">>"), true);
    rewrite.Buffers = &shared;
    ByteString sharedOut;
    ASSERT_TRUE(RewriteDictionaryStrings(c.input, rewrite, sharedOut, consumed));
    EXPECT_EQ(sharedOut, c.output);
    // With strings kept, the parser must read the copy exactly as it reads the source.
    TStringRewrite identity;
    // The identity rule copies each string's decoded bytes unchanged.
    identity.String = [](ByteView bytes, ByteString& result) { result += bytes; };
    ByteString same;
    ASSERT_TRUE(RewriteDictionaryStrings(c.input, identity, same, consumed));
    TPDFStructure pool;
    // Both texts go through the parser, so this checks that the copy reads back to the same
    // objects as the source.
    EXPECT_EQ(pool.ParseText(same)->ToText(), pool.ParseText(c.input)->ToText());
  }
}

// Anything outside a strict form is refused, and false is returned. That covers names with '#' or
// 8-bit bytes, repeated keys, comments, plus signs, exponents, 17 integer digits, 10 decimals,
// malformed strings, odd references, a /Type /Sig dictionary, and nesting past kMaxRewriteNesting.
TEST(StringRewriteTest, RefusesWhatReadersMightReadOtherwise) {
  ByteString deep;
  // This builds kMaxRewriteNesting + 1 nested dictionaries, one level past the limit.
  for (int i = 0; i <= kMaxRewriteNesting; ++i)
    deep += "<</A";
  deep += " 1";
  for (int i = 0; i <= kMaxRewriteNesting; ++i)
    deep += ">>";
  const std::pair<std::string_view, ByteString> cases[] = {
      {"not a dictionary", "[1 2]"},
      {"escaped name", "<< /A#20B 1 >>"},
      {"8-bit name", "<< /A\xE9 1 >>"},
      {"repeated key", "<< /A 1 /A 2 >>"},
      {"repeated key among keys alike", "<< /AxB 1 /AyB 2 /AxB 3 >>"},
      {"comment", "<< /A 1 % c\n >>"},
      {"plus sign", "<< /A +5 >>"},
      {"exponent", "<< /A 1e5 >>"},
      {"too many digits", "<< /A 12345678901234567 >>"},
      {"too many decimals", "<< /A 0.1234567891 >>"},
      {"two points", "<< /A 1.2.3 >>"},
      {"unclosed literal", "<< /A (open >>"},
      {"unclosed hex", "<< /A <1234"},
      {"hex with other bytes", "<< /A <12zz> >>"},
      {"R not ending its token", "<< /A 1 0 Rx >>"},
      {"negative reference", "<< /A -1 0 R >>"},
      {"real generation", "<< /A 1 2.5 R >>"},
      {"signature", "<< /Type /Sig /ByteRange [0 1 2 3] /Contents <00> >>"},
      {"unterminated", "<< /A 1"},
      {"missing value", "<< /A >>"},
      {"number as key", "<< 1 2 >>"},
      {"braces", "<< /A { } >>"},
      {"keyword run on", "<< /A true1 >>"},
      {"unknown keyword", "<< /A nil >>"},
      {"too deep", deep},
  };
  for (const auto& [name, input] : cases) {
    SCOPED_TRACE(name);
    TStringRewrite rewrite;
    rewrite.String = MarkString;
    ByteString out;
    std::size_t consumed = 0;
    EXPECT_FALSE(RewriteDictionaryStrings(input, rewrite, out, consumed));
  }
}

TEST(StringRewriteTest, ReportsTopLevelEntriesOnly) {
  std::vector<std::pair<ByteString, ByteString>> entries;
  TStringRewrite rewrite;
  rewrite.String = MarkString;
  // TopEntry is called once for each top-level key, with the value's source text. The nested /Type
  // inside /X is not reported, and "(t)" is reported as it stands in the input, without the mark.
  rewrite.TopEntry = [&](ByteView key, ByteView value) { entries.emplace_back(key, value); };
  ByteString out;
  std::size_t consumed = 0;
  ASSERT_TRUE(RewriteDictionaryStrings("<< /Type /Page /Kids [1 0 R 2 0 R] /X << /Type /Y >> /S (t) >>",
                                       rewrite, out, consumed));
  const std::vector<std::pair<ByteString, ByteString>> expected = {
      {"Type", "/Page"}, {"Kids", "[1 0 R 2 0 R]"}, {"X", "<< /Type /Y >>"}, {"S", "(t)"}};
  EXPECT_EQ(entries, expected);

  // Without a String rule the strings are checked but copied as they are.
  const ByteString input = "<< /A (a\\)b) /B <6869> /C [(x)] >>";
  TStringRewrite scan;
  out.clear();
  ASSERT_TRUE(RewriteDictionaryStrings(input, scan, out, consumed));
  EXPECT_EQ(out, input);
  // Even with no String rule, malformed hex still makes the call fail.
  EXPECT_FALSE(RewriteDictionaryStrings("<< /A <6z> >>", scan, out, consumed));
}

}  // namespace
}  // namespace lq
