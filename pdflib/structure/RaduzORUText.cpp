// The PDF text form of every object (ToText) and number formatting.
#include <array>
#include <charconv>
#include <cmath>

#include "pdflib/structure/RaduzORUStructure.h"

namespace lq {

namespace {

constexpr char kHexDigits[] = "0123456789ABCDEF";

// Name bytes written as "#" and two hexadecimal digits.
constexpr std::array<bool, 256> MakeNameEscapes() {
  std::array<bool, 256> table{};
  for (int b = 0; b < 256; ++b)
    table[static_cast<std::size_t>(b)] = b <= 0x20 || b >= 0x7F;
  for (unsigned char c : ByteView("/()#%[]{}<>"))
    table[c] = true;
  return table;
}
constexpr std::array<bool, 256> kNameEscapes = MakeNameEscapes();

// Literal string bytes written with a backslash: the escape letter, or 0.
constexpr std::array<char, 256> MakeStringEscapes() {
  std::array<char, 256> table{};
  table[0x08] = 'b';
  table[0x09] = 't';
  table[0x0A] = 'n';
  table[0x0C] = 'f';
  table[0x0D] = 'r';
  table['('] = '(';
  table[')'] = ')';
  table['\\'] = '\\';
  return table;
}
constexpr std::array<char, 256> kStringEscapes = MakeStringEscapes();

template <class Int>
void AppendInteger(ByteString& out, Int value) {
  char buffer[24];
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
  out.append(buffer, result.ptr);
}

}  // namespace

void AppendPDFNumber(ByteString& out, double value, int decimals) {
  if (!std::isfinite(value)) {
    out += '0';
    return;
  }
  // Numbers read as 64-bit integers, so digits past that range would read back as 0. The
  // largest integer itself reads as 2^63, the double nearest it: written as that integer,
  // such a value reads back as itself.
  if (value >= 9223372036854775808.0) {
    out += "9223372036854775807";
    return;
  }
  if (value < -9223372036854775808.0) {
    out += "-9223372036854775808";
    return;
  }
  // Whole numbers are by far the most common: lengths, offsets, coordinates.
  if (value == std::trunc(value) && std::fabs(value) < 1e15) {
    AppendInteger(out, static_cast<std::int64_t>(value));
    return;
  }
  // Fixed notation of a double is at most 309 integer digits and 330 decimals.
  char buffer[700];
  const auto result = decimals == kShortestDecimals
                          ? std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed)
                          : std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed,
                                          decimals < 0 ? 0 : decimals);
  if (result.ec != std::errc()) {
    out += '0';
    return;
  }
  char* end = result.ptr;
  const ByteView text(buffer, static_cast<std::size_t>(end - buffer));
  if (text.find('.') != ByteView::npos) {
    while (end[-1] == '0')
      --end;
    if (end[-1] == '.') --end;
  }
  // A negative value that rounds to zero is written without its sign.
  if (end - buffer == 2 && buffer[0] == '-' && buffer[1] == '0') {
    out += '0';
    return;
  }
  out.append(buffer, end);
}

void TPDFNull::ToText(ByteString& out) const {
  out += "null";
}

void TPDFBoolean::ToText(ByteString& out) const {
  out += m_value ? "true" : "false";
}

void TPDFNumeric::ToText(ByteString& out) const {
  // A number keeps every digit it was read with: rounding to the pool's four
  // decimals would change font matrices, colours and the like in the output.
  AppendPDFNumber(out, m_value, kShortestDecimals);
}

void TPDFIndRef::ToText(ByteString& out) const {
  AppendInteger(out, m_objectNumber);
  out += ' ';
  AppendInteger(out, m_generation);
  out += " R";
}

void TPDFName::ToText(ByteString& out) const {
  out += '/';
  for (const char c : m_value) {
    const auto b = static_cast<unsigned char>(c);
    if (kNameEscapes[b]) {
      const char escaped[3] = {'#', kHexDigits[b >> 4], kHexDigits[b & 15]};
      out.append(escaped, 3);
    } else {
      out += c;
    }
  }
}

void AppendPDFString(ByteString& out, ByteView value, TStringMode mode) {
  if (mode == TStringMode::Hex) {
    const std::size_t start = out.size();
    out.resize(start + 2 * value.size() + 2);
    char* p = out.data() + start;
    *p++ = '<';
    for (const char c : value) {
      const auto b = static_cast<unsigned char>(c);
      *p++ = kHexDigits[b >> 4];
      *p++ = kHexDigits[b & 15];
    }
    *p = '>';
    return;
  }
  out.reserve(out.size() + value.size() + 2);
  out += '(';
  std::size_t runStart = 0;
  for (std::size_t i = 0; i < value.size(); ++i) {
    const char escape = kStringEscapes[static_cast<unsigned char>(value[i])];
    if (escape == 0) continue;
    out.append(value.substr(runStart, i - runStart));
    const char escaped[2] = {'\\', escape};
    out.append(escaped, 2);
    runStart = i + 1;
  }
  out.append(value.substr(runStart));
  out += ')';
}

void TPDFString::ToText(ByteString& out) const {
  AppendPDFString(out, m_value, m_mode);
}

void TPDFArray::ToText(ByteString& out) const {
  // Line lengths count from the start of this array's own text.
  const std::size_t start = out.size();
  std::size_t mark = 0;
  out += "[ ";
  const int count = ItemCount();
  for (int i = 0; i < count; ++i) {
    if (const TPDFObject* item = m_items[static_cast<std::size_t>(i)]) item->ToText(out);
    if (out.back() != '\n') out += ' ';
    if (out.size() - start - mark > 80) {
      out += '\n';
      mark = out.size() - start;
    }
  }
  out += ']';
}

void TPDFDictionary::ToText(ByteString& out) const {
  const std::size_t n = m_entries.size();
  const bool multiLine = n > 1 || Owner().MultiLineDictionaries();
  out += "<<";
  out += multiLine ? '\n' : ' ';
  for (const TEntry& entry : m_entries) {
    const std::size_t entryStart = out.size();
    try {
      if (entry.key != nullptr) entry.key->ToText(out);
      out += ' ';
      if (entry.value != nullptr) entry.value->ToText(out);
      if (out.back() != '\n' && multiLine) out += '\n';
    } catch (const std::exception&) {
      // One broken entry must not lose the rest of the file: leave a comment.
      out.resize(entryStart);
      out += "% bug \n";
    }
  }
  if (n == 1 && !multiLine) out += ' ';
  out += ">>\n";
}

void TPDFStream::TextBeforeData(ByteString& out) const {
  if (m_dictionary != nullptr) {
    m_dictionary->ToText(out);
  } else {
    out += "<<\n>>\n";
  }
  out += "stream\n";
}

void TPDFStream::ToText(ByteString& out) const {
  TextBeforeData(out);
  out.reserve(out.size() + m_data.size() + sizeof kTextAfterData);
  out += m_data;
  out += kTextAfterData;
}

}  // namespace lq
