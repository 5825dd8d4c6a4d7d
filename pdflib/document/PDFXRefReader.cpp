// Reading cross-reference sections for the document model.
#include "pdflib/document/PDFXRefReader.h"

#include <cmath>
#include <limits>
#include <vector>

#include "pdflib/smartaccess/StartXRef.h"
#include "pdflib/structure/RaduzORUStructure.h"

namespace lq {

namespace {

constexpr std::int64_t kWindowBefore = 10;
constexpr std::int64_t kWindowSize = 40;
constexpr std::int64_t kTrailerWindow = 2048;
constexpr std::int64_t kEntrySize = 20;
// An entry needs its 18 bytes of fields; anything shorter is not an entry.
constexpr std::int64_t kMinEntrySize = 18;
constexpr int kMaxFieldWidth = 8;
constexpr std::int64_t kMaxLeadingBlanks = 1024;

bool IsDigit(char c) {
  return c >= '0' && c <= '9';
}

bool IsBlank(char c) {
  return c == ' ' || c == '\r' || c == '\n' || c == '\t' || c == '\f' || c == '\0';
}

// A fixed-width decimal field; 0 when it holds anything but leading spaces and digits.
std::int64_t FieldValue(ByteView field) {
  std::size_t i = 0;
  while (i < field.size() && field[i] == ' ')
    ++i;
  if (i == field.size()) return 0;
  std::int64_t value = 0;
  for (; i < field.size(); ++i) {
    if (!IsDigit(field[i])) return 0;
    value = value * 10 + (field[i] - '0');
  }
  return value;
}

// A digit run as a number; -1 when empty or too long to be one.
std::int64_t DigitsValue(ByteView digits) {
  if (digits.empty() || digits.size() > 18) return -1;
  std::int64_t value = 0;
  for (char c : digits)
    value = value * 10 + (c - '0');
  return value;
}

}  // namespace

// A numeric PDF value as a 64-bit integer (offsets may pass 2 GiB).
bool PDFNumberAsInt64(const TPDFObject* object, std::int64_t& value) {
  const auto* number = PDFCast<TPDFNumeric>(object);
  if (number == nullptr) return false;
  const double v = number->Value();
  constexpr double kLimit = 9007199254740992.0;  // 2^53: exact in a double
  if (!std::isfinite(v) || v > kLimit || v < -kLimit) return false;
  value = std::llround(v);
  return true;
}

ByteView TPDFXRefReader::ReadRange(std::int64_t position, std::int64_t count) const {
  const ByteString& data = m_image.Data();
  const auto size = static_cast<std::int64_t>(data.size());
  if (position < 0) position = 0;
  if (count <= 0 || position >= size) return {};
  if (count > size - position) count = size - position;
  return ByteView(data).substr(static_cast<std::size_t>(position), static_cast<std::size_t>(count));
}

std::int64_t TPDFXRefReader::FindStartXRef() {
  return lq::FindStartXRef(m_image);
}

bool TPDFXRefReader::ReadSection(std::int64_t offset) {
  std::vector<std::int64_t> chain;
  bool ok = true;
  std::int64_t next = offset;
  while (true) {
    if (next < 0) {
      ok = false;
      break;
    }
    if (!m_visited.insert(next).second) break;
    chain.push_back(next);
    std::int64_t prev = 0;
    bool hasPrev = false;
    if (!ReadOneSection(next, prev, hasPrev)) {
      ok = false;
      break;
    }
    if (!hasPrev) break;
    next = prev;
  }
  // A failure anywhere makes every section of the chain a failed one.
  if (!ok && m_onSection)
    for (auto it = chain.rbegin(); it != chain.rend(); ++it)
      m_onSection(-*it);
  return ok;
}

bool TPDFXRefReader::ReadOneSection(std::int64_t offset, std::int64_t& prev, bool& hasPrev) {
  if (m_onSection) m_onSection(offset);
  // Writers sometimes point at the blank line before a section; look past it.
  const ByteString& data = m_image.Data();
  std::int64_t at = offset;
  for (std::int64_t skipped = 0;
       at < ImageSize() && skipped < kMaxLeadingBlanks && IsBlank(data[static_cast<std::size_t>(at)]);
       ++skipped)
    ++at;
  const std::int64_t windowStart = at < kWindowBefore ? 0 : at - kWindowBefore;
  const ByteView window = ReadRange(windowStart, kWindowSize);
  const std::size_t s = window.find("txref");
  std::size_t x = window.find("xref");
  const std::size_t o = window.find(" obj");
  // The "xref" inside "startxref" is not a table.
  if (x != ByteView::npos && s != ByteView::npos && x == s + 1) x = ByteView::npos;
  if (x == ByteView::npos && o != ByteView::npos)
    return ReadStreamSection(windowStart + static_cast<std::int64_t>(o) + 4, prev, hasPrev);
  if (x == ByteView::npos || (o != ByteView::npos && o <= x)) return false;
  return ReadClassicTable(windowStart + static_cast<std::int64_t>(x) + 4, prev, hasPrev);
}

bool TPDFXRefReader::ReadSubsectionHeader(std::int64_t& position, std::int64_t& start,
                                          std::int64_t& count) const {
  const ByteView w = ReadRange(position, 20);
  if (w.substr(0, 3).find('%') != ByteView::npos || w.find("trailer") != ByteView::npos) return false;
  std::size_t i = 0;
  auto skipNonDigits = [&] {
    while (i < w.size() && !IsDigit(w[i]))
      ++i;
    return i < w.size();
  };
  auto digits = [&] {
    const std::size_t from = i;
    while (i < w.size() && IsDigit(w[i]))
      ++i;
    return w.substr(from, i - from);
  };
  if (!skipNonDigits()) return false;
  start = DigitsValue(digits());
  if (!skipNonDigits()) return false;
  count = DigitsValue(digits());
  if (count < 0) count = 0;
  if (!skipNonDigits()) return false;
  position += static_cast<std::int64_t>(i);
  return start >= 0 && count > 0;
}

std::int64_t TPDFXRefReader::ReadSubsectionEntries(std::int64_t position, std::int64_t start,
                                                   std::int64_t count) {
  // No more entries can follow than the bytes left could hold.
  const std::int64_t room = (ImageSize() - position) / kMinEntrySize + 1;
  if (count > room) count = room;
  const ByteView text = ReadRange(position, count * kEntrySize);
  std::size_t i = 0;
  for (std::int64_t k = 0; k < count; ++k) {
    if (i + kMinEntrySize > text.size()) break;
    const std::int64_t field2 = FieldValue(text.substr(i, 10));
    const std::int64_t field3 = FieldValue(text.substr(i + 11, 5));
    ReportEntry(start + k, field2, text[i + 17], field3);
    // Entries of 20, 19 or 18 bytes: whatever line end they have is skipped.
    i += kMinEntrySize;
    while (i < text.size() && (text[i] == '\r' || text[i] == '\n' || text[i] == ' '))
      ++i;
  }
  return position + static_cast<std::int64_t>(i);
}

bool TPDFXRefReader::ReadClassicTable(std::int64_t position, std::int64_t& prev, bool& hasPrev) {
  std::int64_t start = 0;
  std::int64_t count = 0;
  while (ReadSubsectionHeader(position, start, count))
    position = ReadSubsectionEntries(position, start, count);

  const ByteString& data = m_image.Data();
  const std::size_t at =
      position >= ImageSize() ? ByteString::npos : data.find("trailer", static_cast<std::size_t>(position));
  if (at == ByteString::npos) return false;
  ByteView text = ReadRange(static_cast<std::int64_t>(at), kTrailerWindow);
  text.remove_prefix(7);
  if (text.find("<<") == ByteView::npos || text.find(">>") == ByteView::npos) return false;

  TPDFStructure pool;
  auto* trailer = PDFCast<TPDFDictionary>(pool.ParseText(text));
  if (trailer == nullptr) return false;
  if (m_onTrailer) m_onTrailer(trailer->ToText());

  std::int64_t xrefStm = 0;
  if (PDFNumberAsInt64(trailer->GetValue("XRefStm", false), xrefStm)) ReadSection(xrefStm);
  hasPrev = PDFNumberAsInt64(trailer->GetValue("Prev", false), prev);
  return true;
}

bool TPDFXRefReader::ReadStreamSection(std::int64_t position, std::int64_t& prev, bool& hasPrev) {
  const ByteView rest = ReadRange(position, ImageSize());
  TPDFStructure pool;
  std::size_t consumed = 0;
  auto* dictionary = PDFCast<TPDFDictionary>(pool.ParseTextAt(rest, consumed));
  if (dictionary == nullptr || dictionary->GetTypeName() != "XRef") return false;
  std::int64_t size = 0;
  if (!PDFNumberAsInt64(dictionary->GetValue("Size", false), size)) return false;

  struct TSubsection {
    std::int64_t start;
    std::int64_t count;
  };
  std::vector<TSubsection> subsections;
  auto itemValue = [](const TPDFArray* array, int index) {
    std::int64_t value = 0;
    return PDFNumberAsInt64(array->GetItem(index), value) ? value : 0;
  };
  if (const auto* index = PDFCast<TPDFArray>(dictionary->GetValue("Index", false)); index != nullptr) {
    for (int i = 0; i + 1 < index->ItemCount(); i += 2)
      subsections.push_back({itemValue(index, i), itemValue(index, i + 1)});
  } else {
    subsections.push_back({0, size});
  }
  std::int64_t prevValue = 0;
  PDFNumberAsInt64(dictionary->GetValue("Prev", false), prevValue);

  int widths[3] = {0, 0, 0};
  bool usable = false;
  if (const auto* w = PDFCast<TPDFArray>(dictionary->GetValue("W", false));
      w != nullptr && w->ItemCount() >= 3) {
    usable = true;
    for (int i = 0; i < 3; ++i) {
      const std::int64_t value = itemValue(w, i);
      if (value < 0 || value > kMaxFieldWidth) usable = false;
      widths[i] = static_cast<int>(value);
    }
    if (widths[0] + widths[1] + widths[2] == 0) usable = false;
  }

  // The stream data: after the dictionary's own text, "stream" and one line end.
  std::size_t keyword = rest.find("stream", consumed);
  std::int64_t length = 0;
  if (usable && keyword != ByteView::npos &&
      PDFNumberAsInt64(dictionary->GetValue("Length", false), length) && length >= 0) {
    std::size_t p = keyword + 6;
    while (p < rest.size() && (rest[p] == '\0' || rest[p] == '\t' || rest[p] == '\f' || rest[p] == ' '))
      ++p;
    std::size_t dataStart = 0;
    if (rest.substr(p, 2) == "\r\n")
      dataStart = p + 2;
    else if (p < rest.size() && (rest[p] == '\r' || rest[p] == '\n'))
      dataStart = p + 1;
    if (dataStart != 0) {
      const ByteView raw = ReadRange(position + static_cast<std::int64_t>(dataStart), length);
      TPDFStream* stream = pool.NewStreamFromParts(ByteString(raw), dictionary);
      const ByteString data = stream->GetDecodedData();
      const std::size_t entryWidth = static_cast<std::size_t>(widths[0] + widths[1] + widths[2]);
      std::size_t at = 0;
      auto field = [&](int width) {
        std::uint64_t value = 0;
        for (int b = 0; b < width; ++b)
          value = (value << 8) | static_cast<std::uint8_t>(data[at++]);
        return value;
      };
      for (const TSubsection& sub : subsections) {
        for (std::int64_t k = 0; k < sub.count && at + entryWidth <= data.size(); ++k) {
          const std::uint64_t type = widths[0] == 0 ? 1 : field(widths[0]);
          const std::uint64_t f2 = field(widths[1]);
          const std::uint64_t f3 = field(widths[2]);
          const auto field2 = static_cast<std::int64_t>(std::min<std::uint64_t>(
              f2, static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())));
          const auto field3 = static_cast<std::int64_t>(std::min<std::uint64_t>(
              f3, static_cast<std::uint64_t>(std::numeric_limits<std::int32_t>::max())));
          switch (type) {
            case 0:
              ReportEntry(sub.start + k, field2, 'f', field3);
              break;
            case 1:
              ReportEntry(sub.start + k, field2, 'n', widths[2] == 0 ? 0 : field3);
              break;
            case 2:
              ReportEntry(sub.start + k, field2, 'c', field3);
              break;
            default:
              ReportEntry(sub.start + k, 0, ' ', 0);
              break;
          }
        }
      }
    }
  }

  if (m_onTrailer) m_onTrailer(dictionary->ToText());
  hasPrev = prevValue >= 1;
  prev = prevValue;
  return true;
}

void TPDFXRefReader::ReportEntry(std::int64_t objectNumber, std::int64_t field2, char kind,
                                 std::int64_t field3) {
  if (!m_onEntry || objectNumber < 0 || objectNumber > std::numeric_limits<std::int32_t>::max()) return;
  m_onEntry(static_cast<std::int32_t>(objectNumber), field2, kind, static_cast<std::int32_t>(field3));
}

}  // namespace lq
