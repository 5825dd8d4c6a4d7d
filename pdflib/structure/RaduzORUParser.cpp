// The lexer and object parser: one PDF value from text into a pool, read leniently.
#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <unordered_map>

#include "pdflib/structure/RaduzORUStructure.h"

namespace lq {

namespace {

enum TCharClass : std::uint8_t { kOther = 0, kWhite = 1, kDelimiter = 2, kDigit = 4, kHex = 8 };

constexpr std::array<std::uint8_t, 256> MakeCharClasses() {
  std::array<std::uint8_t, 256> table{};
  for (unsigned char c : ByteView("\0\t\n\f\r ", 6))
    table[c] |= kWhite;
  for (unsigned char c : ByteView("()<>[]{}/%"))
    table[c] |= kDelimiter;
  for (int c = '0'; c <= '9'; ++c)
    table[static_cast<std::size_t>(c)] |= kDigit | kHex;
  for (int c = 'a'; c <= 'f'; ++c)
    table[static_cast<std::size_t>(c)] |= kHex;
  for (int c = 'A'; c <= 'F'; ++c)
    table[static_cast<std::size_t>(c)] |= kHex;
  return table;
}
constexpr std::array<std::uint8_t, 256> kCharClasses = MakeCharClasses();

inline bool Is(char c, std::uint8_t cls) {
  return (kCharClasses[static_cast<unsigned char>(c)] & cls) != 0;
}

inline int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return c - 'A' + 10;
}

// Decimal digits with an optional leading "-" as a signed 64-bit value; false
// when there are no digits or the value does not fit.
bool ToInt64(ByteView text, std::int64_t& value) {
  bool negative = false;
  std::size_t i = 0;
  if (!text.empty() && text[0] == '-') {
    negative = true;
    i = 1;
  }
  if (i == text.size()) return false;
  std::uint64_t magnitude = 0;
  const std::uint64_t limit = negative ? std::uint64_t{1} << 63
                                       : static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
  for (; i < text.size(); ++i) {
    if (!Is(text[i], kDigit)) return false;
    const auto digit = static_cast<std::uint64_t>(text[i] - '0');
    if (magnitude > (limit - digit) / 10) return false;
    magnitude = magnitude * 10 + digit;
  }
  value = negative ? static_cast<std::int64_t>(0 - magnitude) : static_cast<std::int64_t>(magnitude);
  return true;
}

std::int32_t RoundToInt32(double value) {
  if (std::isnan(value)) return 0;
  const double rounded = std::nearbyint(value);
  if (rounded <= static_cast<double>(std::numeric_limits<std::int32_t>::min()))
    return std::numeric_limits<std::int32_t>::min();
  if (rounded >= static_cast<double>(std::numeric_limits<std::int32_t>::max()))
    return std::numeric_limits<std::int32_t>::max();
  return static_cast<std::int32_t>(rounded);
}

// The position of the ")" that closes the literal string opening at open, or npos
// when it is not closed.
std::size_t LiteralStringEnd(ByteView text, std::size_t open) {
  const std::size_t size = text.size();
  std::size_t i = open + 1;
  int depth = 1;
  for (; i < size; ++i) {
    const char c = text[i];
    if (c == '(') {
      ++depth;
    } else if (c == ')') {
      if (--depth == 0) break;
    } else if (c == '\\' && i + 2 < size) {
      const char next = text[i + 1];
      if (next == '(' || next == ')' || next == '\\') ++i;
    }
  }
  return depth == 0 ? i : ByteView::npos;
}

// The bytes of a literal string's content (between its parentheses), written over out, whose
// memory is kept: the rewriter unescapes every string of a file into one buffer.
void UnescapeLiteralInto(ByteView raw, ByteString& out) {
  out.clear();
  out.reserve(raw.size());
  const std::size_t n = raw.size();
  for (std::size_t i = 0; i < n; ++i) {
    // The bytes up to the next backslash or CR stand for themselves: appended in one piece.
    std::size_t run = i;
    while (run < n && raw[run] != '\\' && raw[run] != '\r')
      ++run;
    if (run > i) {
      out.append(raw.substr(i, run - i));
      i = run;
      if (i == n) break;
    }
    const char c = raw[i];
    if (c == '\r') {
      out += '\n';
      if (i + 1 < n && raw[i + 1] == '\n') ++i;
      continue;
    }
    if (c != '\\' || i + 1 == n) {
      out += c;
      continue;
    }
    const char e = raw[++i];
    if (Is(e, kDigit)) {
      unsigned value = static_cast<unsigned>(e - '0');
      for (int more = 0; more < 2 && i + 1 < n && Is(raw[i + 1], kDigit); ++more) {
        value = value * 8 + static_cast<unsigned>(raw[++i] - '0');
      }
      out += static_cast<char>(value & 0xFF);
      continue;
    }
    switch (e) {
      case '\n':
        break;
      case '\r':
        if (i + 1 < n && raw[i + 1] == '\n') ++i;
        break;
      case 'n':
        out += '\n';
        break;
      case 'r':
        out += '\r';
        break;
      case 't':
        out += '\t';
        break;
      case 'b':
        out += '\b';
        break;
      case 'f':
        out += '\f';
        break;
      case '(':
      case ')':
      case '\\':
        out += e;
        break;
      default:
        // Readers ignore a backslash before any other byte; keeping it would
        // write a string that reads differently from the source.
        out += e;
        break;
    }
  }
}

ByteString UnescapeLiteral(ByteView raw) {
  ByteString out;
  UnescapeLiteralInto(raw, out);
  return out;
}

// The bytes of a hexadecimal string's content, written over bytes (its memory kept): other
// bytes are skipped, an odd last digit counts as followed by 0.
void DecodeHexStringInto(ByteView content, ByteString& bytes) {
  bytes.clear();
  bytes.reserve(content.size() / 2 + 1);
  int pending = -1;
  for (const char c : content) {
    if (!Is(c, kHex)) continue;
    const int digit = HexValue(c);
    if (pending < 0) {
      pending = digit;
    } else {
      bytes += static_cast<char>(pending * 16 + digit);
      pending = -1;
    }
  }
  if (pending >= 0) bytes += static_cast<char>(pending * 16);
}

ByteString DecodeHexString(ByteView content) {
  ByteString bytes;
  DecodeHexStringInto(content, bytes);
  return bytes;
}

// Dictionaries with more entries than this find repeated keys through a hash
// index while they are parsed, so a huge dictionary is still read in linear time.
constexpr int kIndexedDictionary = 16;

}  // namespace

double StrToReal(ByteView token) {
  std::size_t dot = ByteView::npos;
  for (std::size_t i = 0; i < token.size(); ++i) {
    const char c = token[i];
    if (Is(c, kDigit)) continue;
    if (c == '.' && dot == ByteView::npos) {
      dot = i;
      continue;
    }
    if (c == '-' && i == 0) continue;
    return 0;
  }
  std::int64_t whole = 0;
  if (dot == ByteView::npos) return ToInt64(token, whole) ? static_cast<double>(whole) : 0.0;
  const ByteView wholeText = token.substr(0, dot);
  const bool wholeRead = wholeText.empty() || wholeText == "-" || ToInt64(wholeText, whole);
  if (!wholeRead) whole = 0;
  double result = std::fabs(static_cast<double>(whole));
  // Past nine decimals the digits no longer make one exact integer: the library's
  // conversion gives the double nearest the whole text, so that a copy writes back the
  // number it read ("419.5199890137", not "419.519989013").
  if (wholeRead && token.size() - dot - 1 > 9) {
    double exact = 0;
    const char* end = token.data() + token.size();
    const auto [ptr, error] = std::from_chars(token.data(), end, exact, std::chars_format::fixed);
    if (error == std::errc() && ptr == end) return exact;
  }
  const ByteView fraction = token.substr(dot + 1, 9);
  std::int64_t f = 0;
  if (ToInt64(fraction, f)) {
    double scale = 1;
    for (std::size_t k = 0; k < fraction.size(); ++k)
      scale *= 10;
    // All digits as one exact integer and a single, correctly rounded division give
    // the double nearest the text, which prints back as the same digits ("1.473",
    // not "1.4729999999999999" as 1 + 0.473 would).
    const double digits = result * scale + static_cast<double>(f);
    result = digits < 9007199254740992.0 ? digits / scale : result + static_cast<double>(f) / scale;
  }
  return !token.empty() && token[0] == '-' ? -result : result;
}

// The state of one ParseTextAt call. Positions are 0-based here.
class TPDFParser {
 public:
  TPDFParser(TPDFStructure& pool, ByteView text)
      : m_pool(pool), m_text(text), m_size(text.size()), m_reserveBudget(text.size() / 2) {}

  TPDFObject* Parse(std::size_t& consumed) {
    m_pos = 0;
    SkipWhitespaceAndComments();
    TPDFObject* value = ParseValue();
    consumed = m_pos;
    return value;
  }

 private:
  bool At(std::size_t pos, ByteView word) const {
    return pos + word.size() <= m_size && m_text.compare(pos, word.size(), word) == 0;
  }

  // The last byte of the text is never skipped.
  void SkipWhitespaceAndComments() {
    while (m_pos + 1 < m_size) {
      while (m_pos + 1 < m_size && Is(m_text[m_pos], kWhite))
        ++m_pos;
      while (m_pos + 1 < m_size && m_text[m_pos] == '%') {
        while (m_pos + 1 < m_size && m_text[m_pos] != '\n' && m_text[m_pos] != '\r')
          ++m_pos;
      }
      if (!Is(m_text[m_pos], kWhite) && m_text[m_pos] != '%') break;
    }
  }

  TPDFObject* ParseValue() {
    if (m_pos >= m_size || m_tooDeep || m_nextObject) return nullptr;
    const char c = m_text[m_pos];
    const std::size_t left = m_size - m_pos;  // bytes from the current one on
    if (c == '<' && left >= 4 && m_text[m_pos + 1] == '<') return ParseDictionary();
    if (c == '[' && left >= 2) return ParseArray();
    if (c == 't' && IsKeyword("true")) return m_pool.NewBoolean(true);
    if (c == 'f' && IsKeyword("false")) return m_pool.NewBoolean(false);
    if (c == 'n' && IsKeyword("null")) return m_pool.NewNull();
    if (c == '-' || c == '+' || c == '.' || Is(c, kDigit)) return ParseNumber();
    if (c == '(' && left >= 2) return ParseLiteralString();
    if (c == '<' && left >= 2 && m_text[m_pos + 1] != '<') return ParseHexString();
    if (c == '/' && left >= 2) return ParseName();
    return nullptr;
  }

  // A keyword ends the text or is followed by whitespace or a delimiter; the position moves past it.
  bool IsKeyword(ByteView word) {
    if (!At(m_pos, word)) return false;
    const std::size_t end = m_pos + word.size();
    if (end < m_size && !Is(m_text[end], kWhite | kDelimiter)) return false;
    m_pos = end;
    return true;
  }

  // Containers past kMaxNesting stop the whole parse: every open container ends
  // with what it has read, as if the text ended there.
  bool EnterContainer() {
    if (m_depth >= kMaxNesting) {
      m_tooDeep = true;
      return false;
    }
    ++m_depth;
    return true;
  }

  TPDFObject* ParseDictionary() {
    if (!EnterContainer()) return nullptr;
    m_pos += 2;
    TPDFDictionary* dictionary = m_pool.NewDictionary();
    std::unordered_map<ByteView, std::size_t> index;
    // A damaged dictionary is read on past what cannot be an entry: a value with no name
    // before it is dropped, and so is a name whose value is a stray "R". Well-formed text
    // never comes here.
    for (;;) {
      SkipWhitespaceAndComments();
      TPDFObject* key = ParseValue();
      if (key == nullptr) {
        if (!SkipStrayReference()) break;
        continue;
      }
      auto* name = PDFCast<TPDFName>(key);
      if (name == nullptr) continue;
      SkipWhitespaceAndComments();
      TPDFObject* value = ParseValue();
      if (value == nullptr) {
        if (!SkipStrayReference()) break;
        continue;
      }
      SetEntry(*dictionary, index, name, value);
    }
    if (At(m_pos, ">>")) m_pos += 2;
    --m_depth;
    return dictionary;
  }

  // Inside a container, moves past an "R" without two integers before it ("1 0 R 0 R" after a
  // damaged edit): the leftover of a reference, which is nothing. Any other token that is no
  // value still ends the container: the text around it is garbled, and readers disagree about
  // what follows it, so a file that needs it read on stays refused. True moves one byte.
  bool SkipStrayReference() {
    if (m_tooDeep || m_nextObject || m_pos >= m_size || m_text[m_pos] != 'R') return false;
    if (m_pos + 1 < m_size && !Is(m_text[m_pos + 1], kWhite | kDelimiter)) return false;
    ++m_pos;
    return true;
  }

  // SetEntry without a linear key search per entry once the dictionary is large.
  static void SetEntry(TPDFDictionary& dictionary, std::unordered_map<ByteView, std::size_t>& index,
                       TPDFName* key, TPDFObject* value) {
    auto& entries = dictionary.m_entries;
    if (entries.size() < kIndexedDictionary) {
      dictionary.SetEntry(key, value);
      if (entries.size() == kIndexedDictionary) {
        for (std::size_t i = 0; i < entries.size(); ++i)
          index.emplace(entries[i].key->Value(), i);
      }
      return;
    }
    // The views point into name objects of the pool, which stay put while we parse.
    const auto [it, added] = index.emplace(key->Value(), entries.size());
    if (added) {
      entries.push_back(TPDFDictionary::TEntry{key, value});
    } else {
      entries[it->second] = TPDFDictionary::TEntry{key, value};
    }
  }

  TPDFObject* ParseArray() {
    if (!EnterContainer()) return nullptr;
    m_pos += 1;
    TPDFArray* array = m_pool.NewArray();
    bool first = true;
    for (;;) {
      SkipWhitespaceAndComments();
      TPDFObject* item = ParseValue();
      if (item == nullptr) {
        // A stray "R" in a damaged array is skipped, as in a dictionary.
        if ((m_pos < m_size && m_text[m_pos] == ']') || !SkipStrayReference()) break;
        continue;
      }
      array->AddItem(item);
      if (first) {
        first = false;
        if (item->Kind() == TPDFIndRef::kKind && m_pos + 1 < m_size && m_text[m_pos] != ']') {
          ReserveAhead(*array);
        }
      }
    }
    if (m_pos < m_size && m_text[m_pos] == ']') ++m_pos;
    --m_depth;
    return array;
  }

  // Reserves slots for the references that follow. Nested reference arrays
  // would each reserve for the same run of "R" bytes, so all reservations of one
  // parse together stay within one slot per two bytes of text.
  void ReserveAhead(TPDFArray& array) {
    const std::size_t count = CountReferencesAhead(m_pos + 1);
    if (count > m_reserveBudget || count > static_cast<std::size_t>(std::numeric_limits<int>::max())) return;
    m_reserveBudget -= count;
    array.ReserveSlots(static_cast<int>(count));
  }

  // The "R" bytes from start up to the first "]" (or the end). Nested reference
  // arrays all scan towards the same "]", so the count of the last scan is
  // carried forward instead of counted again: parsing stays linear.
  std::size_t CountReferencesAhead(std::size_t start) {
    if (!m_scanValid || start < m_scanStart || start > m_scanEnd) {
      const void* close = std::memchr(m_text.data() + start, ']', m_size - start);
      m_scanEnd = close != nullptr ? static_cast<std::size_t>(static_cast<const char*>(close) - m_text.data())
                                   : m_size;
      m_scanCount =
          static_cast<std::size_t>(std::count(m_text.begin() + static_cast<std::ptrdiff_t>(start),
                                              m_text.begin() + static_cast<std::ptrdiff_t>(m_scanEnd), 'R'));
      m_scanValid = true;
    } else {
      m_scanCount -=
          static_cast<std::size_t>(std::count(m_text.begin() + static_cast<std::ptrdiff_t>(m_scanStart),
                                              m_text.begin() + static_cast<std::ptrdiff_t>(start), 'R'));
    }
    m_scanStart = start;
    return m_scanCount;
  }

  // Digits and at most one "."; the first byte is taken as it is.
  std::size_t ScanNumberToken(std::size_t start) const {
    bool dot = m_text[start] == '.';
    std::size_t end = start + 1;
    while (end < m_size) {
      const char c = m_text[end];
      if (Is(c, kDigit)) {
        ++end;
      } else if (c == '.' && !dot) {
        dot = true;
        ++end;
      } else {
        break;
      }
    }
    return end;
  }

  // Converts a number token; isInteger tells whether it had no ".". A leading "+" is a
  // sign like "-" ("+17", "+.5"); a sign with no digits reads as 0.
  static double ConvertNumberToken(ByteView token, bool& isInteger) {
    if (!token.empty() && token.front() == '+') token.remove_prefix(1);
    isInteger = token.find('.') == ByteView::npos;
    if (token.empty()) return 0;
    if (!isInteger) {
      ByteString fixed;
      if (token.front() == '.') fixed += '0';
      fixed += token;
      if (token.back() == '.') fixed += '0';
      return StrToReal(fixed);
    }
    if (token.size() >= 9) return StrToReal(token);
    std::int64_t value = 0;
    return ToInt64(token, value) ? static_cast<double>(value) : 0.0;
  }

  TPDFObject* ParseNumber() {
    const std::size_t start = m_pos;
    const std::size_t end = ScanNumberToken(m_pos);
    bool isInteger = false;
    const double first = ConvertNumberToken(m_text.substr(m_pos, end - m_pos), isInteger);
    m_pos = end;
    if (isInteger) {
      SkipWhitespaceAndComments();
      if (m_pos < m_size && Is(m_text[m_pos], kDigit)) {
        const std::size_t secondEnd = ScanNumberToken(m_pos);
        bool secondInteger = false;
        const double second = ConvertNumberToken(m_text.substr(m_pos, secondEnd - m_pos), secondInteger);
        m_pos = secondEnd;
        SkipWhitespaceAndComments();
        if (m_pos < m_size && m_text[m_pos] == 'R') {
          ++m_pos;
          return m_pool.NewReference(RoundToInt32(first), RoundToInt32(second));
        }
        // "N G obj" inside a container that was never closed: the next object's header, in
        // front of which this object ends (a scan that went on after it would miss that object).
        if (m_depth > 0 && IsKeyword("obj")) {
          m_pos = start;
          m_nextObject = true;
          return nullptr;
        }
      }
      m_pos = end;
    }
    return m_pool.NewNumber(first);
  }

  TPDFObject* ParseLiteralString() {
    const std::size_t open = m_pos;
    // Every open container retries the same unterminated string; scanning it
    // again would make deep nesting quadratic.
    if (open == m_unterminatedString) return nullptr;
    const std::size_t i = LiteralStringEnd(m_text, open);
    if (i == ByteView::npos) {
      m_unterminatedString = open;
      return nullptr;
    }
    m_pos = i + 1;
    return m_pool.NewString(UnescapeLiteral(m_text.substr(open + 1, i - open - 1)), TStringMode::Literal);
  }

  TPDFObject* ParseHexString() {
    const std::size_t start = m_pos + 1;
    const std::size_t close = m_text.find('>', start);
    ByteView content;
    if (close != ByteView::npos) {
      content = m_text.substr(start, close - start);
      m_pos = close + 1;
    } else {
      content = m_text.substr(start, m_size - 1 - start);
      m_pos = m_size;
    }
    return m_pool.NewString(DecodeHexString(content), TStringMode::Hex);
  }

  TPDFObject* ParseName() {
    const std::size_t start = m_pos + 1;
    std::size_t end = start;
    while (end < m_size && !Is(m_text[end], kWhite | kDelimiter))
      ++end;
    m_pos = end;
    const ByteView raw = m_text.substr(start, end - start);
    ByteString name;
    name.reserve(raw.size());
    for (std::size_t i = 0; i < raw.size(); ++i) {
      if (raw[i] == '#' && i + 2 < raw.size() && Is(raw[i + 1], kHex) && Is(raw[i + 2], kHex)) {
        name += static_cast<char>(HexValue(raw[i + 1]) * 16 + HexValue(raw[i + 2]));
        i += 2;
      } else {
        name += raw[i];
      }
    }
    return m_pool.NewName(std::move(name));
  }

  TPDFStructure& m_pool;
  ByteView m_text;
  std::size_t m_size;
  std::size_t m_pos = 0;
  int m_depth = 0;
  bool m_tooDeep = false;
  // The next object's header was met: every open container ends in front of it.
  bool m_nextObject = false;
  std::size_t m_unterminatedString = ByteView::npos;
  bool m_scanValid = false;
  std::size_t m_scanStart = 0;
  std::size_t m_scanEnd = 0;
  std::size_t m_scanCount = 0;
  std::size_t m_reserveBudget;
};

TPDFObject* TPDFStructure::ParseTextAt(ByteView text, std::size_t& consumed) {
  consumed = 0;
  if (text.empty()) return NewNull();
  TPDFObject* value = nullptr;
  std::size_t used = 0;
  try {
    value = TPDFParser(*this, text).Parse(used);
  } catch (const std::exception&) {
    // Reading is lenient: a failure anywhere gives a null object and nothing consumed.
    return NewNull();
  }
  consumed = used;
  return value != nullptr ? value : NewNull();
}

namespace {

// The strict scan behind RewriteDictionaryStrings.
class TStringRewriter {
 public:
  TStringRewriter(ByteView text, const TStringRewrite& rewrite, ByteString& out)
      : m_text(text),
        m_size(text.size()),
        m_rewrite(rewrite),
        m_out(out),
        m_buffers(rewrite.Buffers != nullptr ? *rewrite.Buffers : m_ownBuffers),
        m_bytes(m_buffers.Bytes),
        m_result(m_buffers.Result) {}

  bool Run(std::size_t& consumed) {
    SkipWhite();
    if (!At("<<")) return false;
    m_copied = m_pos;
    if (!Dictionary(0)) return false;
    Flush();
    consumed = m_pos;
    return true;
  }

 private:
  bool At(ByteView word) const { return m_text.substr(m_pos, word.size()) == word; }
  bool EndsToken(std::size_t pos) const { return pos >= m_size || Is(m_text[pos], kWhite | kDelimiter); }

  void SkipWhite() {
    while (m_pos < m_size && Is(m_text[m_pos], kWhite))
      ++m_pos;
  }

  // Copies the source text not copied yet, up to the current position.
  void Flush() {
    m_out.append(m_text.substr(m_copied, m_pos - m_copied));
    m_copied = m_pos;
  }

  bool Dictionary(int depth) {
    if (depth >= kMaxRewriteNesting) return false;
    m_pos += 2;
    // Keys are few; a dictionary with very many goes the long way.
    constexpr std::size_t kMaxKeys = 64;
    std::array<ByteView, kMaxKeys> keys;
    // Length and first and last byte of each key: most pairs differ there, before any compare.
    std::array<std::uint32_t, kMaxKeys> signatures;
    std::size_t keyCount = 0;
    for (;;) {
      SkipWhite();
      if (At(">>")) {
        m_pos += 2;
        return true;
      }
      ByteView key;
      if (m_pos >= m_size || m_text[m_pos] != '/' || !Name(key) || keyCount == kMaxKeys) return false;
      const std::uint32_t signature = static_cast<std::uint32_t>(key.size() << 16) |
                                      static_cast<std::uint32_t>(ByteAt(key, 0) << 8) |
                                      ByteAt(key, key.size() - 1);
      for (std::size_t i = 0; i < keyCount; ++i)
        if (signatures[i] == signature && keys[i] == key) return false;
      signatures[keyCount] = signature;
      keys[keyCount++] = key;
      SkipWhite();
      const std::size_t valueStart = m_pos;
      if (!Value(depth)) return false;
      if (depth == 0 && m_rewrite.TopEntry)
        m_rewrite.TopEntry(key, m_text.substr(valueStart, m_pos - valueStart));
    }
  }

  bool Array(int depth) {
    if (depth >= kMaxRewriteNesting) return false;
    ++m_pos;
    for (;;) {
      SkipWhite();
      if (m_pos < m_size && m_text[m_pos] == ']') {
        ++m_pos;
        return true;
      }
      if (!Value(depth)) return false;
    }
  }

  bool Value(int depth) {
    if (m_pos >= m_size) return false;
    const char c = m_text[m_pos];
    if (c == '<' && At("<<")) return Dictionary(depth + 1);
    if (c == '[') return Array(depth + 1);
    if (c == '(') return LiteralString();
    if (c == '<') return HexString();
    if (c == '/') {
      ByteView name;
      return Name(name);
    }
    if (c == '-' || c == '.' || Is(c, kDigit)) return NumberOrReference();
    for (const ByteView keyword : {ByteView("true"), ByteView("false"), ByteView("null")}) {
      if (At(keyword) && EndsToken(m_pos + keyword.size())) {
        m_pos += keyword.size();
        return true;
      }
    }
    return false;
  }

  bool Name(ByteView& name) {
    const std::size_t start = m_pos + 1;
    std::size_t end = start;
    while (end < m_size && !Is(m_text[end], kWhite | kDelimiter)) {
      const auto b = static_cast<unsigned char>(m_text[end]);
      if (b == '#' || b < 33 || b > 126) return false;
      ++end;
    }
    name = m_text.substr(start, end - start);
    m_pos = end;
    return !name.empty() && name != "ByteRange";
  }

  // A plain decimal number token at the current position: its end, or npos.
  std::size_t NumberEnd(bool& integer) const {
    std::size_t i = m_pos;
    if (i < m_size && m_text[i] == '-') ++i;
    std::size_t digits = 0;
    std::size_t fraction = 0;
    bool dot = false;
    for (; i < m_size; ++i) {
      const char c = m_text[i];
      if (Is(c, kDigit)) {
        ++digits;
        if (dot) ++fraction;
      } else if (c == '.' && !dot) {
        dot = true;
      } else {
        break;
      }
    }
    integer = !dot && m_text[m_pos] != '-';
    if (digits == 0 || digits > 15 || fraction > 9 || !EndsToken(i)) return ByteView::npos;
    return i;
  }

  bool NumberOrReference() {
    const std::size_t start = m_pos;
    bool integer = false;
    const std::size_t end = NumberEnd(integer);
    if (end == ByteView::npos) return false;
    m_pos = end;
    if (!integer) return true;
    // "n g R": the parser looks past an integer for a second one and an R.
    SkipWhite();
    if (m_pos >= m_size || !Is(m_text[m_pos], kDigit)) {
      m_pos = end;
      return true;
    }
    const std::size_t second = m_pos;
    bool secondInteger = false;
    const std::size_t secondEnd = NumberEnd(secondInteger);
    if (secondEnd == ByteView::npos) return false;
    m_pos = secondEnd;
    SkipWhite();
    if (m_pos >= m_size || m_text[m_pos] != 'R') {
      m_pos = end;
      return true;
    }
    // Only a well-formed reference goes the short way: numbers that fit, an R ending its token.
    if (!secondInteger || end - start > 9 || secondEnd - second > 9 || !EndsToken(m_pos + 1)) return false;
    ++m_pos;
    return true;
  }

  bool LiteralString() {
    const std::size_t close = LiteralStringEnd(m_text, m_pos);
    if (close == ByteView::npos) return false;
    if (!m_rewrite.String) {
      m_pos = close + 1;
      return true;
    }
    UnescapeLiteralInto(m_text.substr(m_pos + 1, close - m_pos - 1), m_bytes);
    Flush();
    m_result.clear();
    m_rewrite.String(m_bytes, m_result);
    AppendPDFString(m_out, m_result, TStringMode::Literal);
    m_pos = close + 1;
    m_copied = m_pos;
    return true;
  }

  bool HexString() {
    const std::size_t close = m_text.find('>', m_pos + 1);
    if (close == ByteView::npos) return false;
    const ByteView content = m_text.substr(m_pos + 1, close - m_pos - 1);
    for (const char c : content)
      if (!Is(c, kHex | kWhite)) return false;
    if (!m_rewrite.String) {
      m_pos = close + 1;
      return true;
    }
    DecodeHexStringInto(content, m_bytes);
    Flush();
    m_result.clear();
    m_rewrite.String(m_bytes, m_result);
    AppendPDFString(m_out, m_result, TStringMode::Hex);
    m_pos = close + 1;
    m_copied = m_pos;
    return true;
  }

  ByteView m_text;
  std::size_t m_size;
  const TStringRewrite& m_rewrite;
  ByteString& m_out;
  std::size_t m_pos = 0;
  std::size_t m_copied = 0;
  TStringRewrite::TBuffers m_ownBuffers;
  TStringRewrite::TBuffers& m_buffers;
  // The bytes of the string in hand, unescaped, and what they become; one buffer each for all
  // of them.
  ByteString& m_bytes;
  ByteString& m_result;
};

}  // namespace

bool RewriteDictionaryStrings(ByteView text, const TStringRewrite& rewrite, ByteString& out,
                              std::size_t& consumed) {
  return TStringRewriter(text, rewrite, out).Run(consumed);
}

}  // namespace lq
