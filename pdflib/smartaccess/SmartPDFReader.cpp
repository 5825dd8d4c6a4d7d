// The direct reader's opening: header check and cross-reference sections.
#include "pdflib/smartaccess/SmartPDFReader.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <unordered_set>

#include "pdflib/smartaccess/SmartPDFBytes.h"
#include "pdflib/smartaccess/StartXRef.h"
#include "pdflib/structure/Filters.h"

namespace lq {

namespace {

constexpr std::int64_t kHeaderWindow = 1024;
constexpr std::int64_t kSectionWindow = 30;
constexpr std::int64_t kSubsectionHeaderWindow = 20;
constexpr std::int64_t kClassicEntrySlot = 20;
constexpr std::int64_t kShortestClassicEntry = 19;
constexpr std::int64_t kClassicEntryChunk = 1024 * 1024;
constexpr std::int64_t kTrailerWindow = 2048;
// A trailer or cross-reference stream dictionary larger than this is not read.
constexpr std::int64_t kMaxDictionaryWindow = 16 * 1024 * 1024;
constexpr std::int64_t kFirstStreamWindow = 20480;
// Blank bytes skipped at most when a section offset points in front of the section.
constexpr std::int64_t kMaxSectionPadding = 1024;
// More digits than this in a subsection header cannot be a sound start or count.
constexpr std::size_t kMaxHeaderDigits = 10;

// The longest leading run of "0123456789." in up to 10 bytes; accepted when it holds at
// most one ".". An empty run is accepted too.
bool ReadVersion(ByteView rest, ByteString& version) {
  if (rest.empty()) return false;
  rest = rest.substr(0, 10);
  std::size_t length = 0;
  while (length < rest.size() && (IsDigit(rest[length]) || rest[length] == '.'))
    ++length;
  const ByteView run = rest.substr(0, length);
  if (std::count(run.begin(), run.end(), '.') > 1) return false;
  version = ByteString(run);
  return true;
}

// A classic entry's number field: digits, blanks around them allowed; 0 otherwise.
std::int64_t EntryNumber(ByteView field) {
  while (!field.empty() && field.front() == ' ')
    field.remove_prefix(1);
  while (!field.empty() && field.back() == ' ')
    field.remove_suffix(1);
  if (field.empty()) return 0;
  std::int64_t value = 0;
  for (const char c : field) {
    if (!IsDigit(c)) return 0;
    value = value * 10 + (c - '0');
  }
  return value;
}

// Where the classic entry at `at` ends and the next begins. An entry is 20 bytes with a
// two-byte line end (" \n", " \r", "\r\n") and 19 with a one-byte one, so that a digit as
// its 20th byte already starts the next entry. Damaged tables are read too: text after the
// kind letter runs to the line end, and blank lines between entries are passed over.
std::size_t ClassicEntryEnd(ByteView text, std::size_t at) {
  std::size_t p = at + 18;
  while (p < text.size() && (text[p] == ' ' || text[p] == '\t'))
    ++p;
  if (p == at + 19 && p < text.size() && IsDigit(text[p])) return p;
  while (p < text.size() && text[p] != '\r' && text[p] != '\n')
    ++p;
  while (p < text.size() && (text[p] == '\r' || text[p] == '\n'))
    ++p;
  return p;
}

// The widest field a cross-reference stream may use.
constexpr std::int32_t kMaxFieldWidth = 8;

std::uint64_t ReadBigEndian(const ByteString& data, std::size_t position, std::int32_t width) {
  std::uint64_t value = 0;
  for (std::int32_t i = 0; i < width; ++i)
    value = (value << 8) | ByteAt(data, position + static_cast<std::size_t>(i));
  return value;
}

}  // namespace

TSmartPDFReader::TSmartPDFReader(TRaduzORUStream& stream) : m_stream(stream) {
  Open();
}

TSmartPDFReader::~TSmartPDFReader() = default;

void TSmartPDFReader::Open() {
  m_fileSize = m_stream.Size();
  // A small file cannot describe more objects than it has bytes; a large one gets room for one
  // object per kBytesPerLargeObjectNumber bytes beyond kMaxObjectNumbers.
  const std::int64_t scaled =
      std::min(m_fileSize, std::max(kMaxObjectNumbers, m_fileSize / kBytesPerLargeObjectNumber));
  m_maxEntries =
      std::min<std::int64_t>(std::max(kMinObjectNumbers, scaled), std::numeric_limits<std::int32_t>::max());
  if (!CheckHeader()) {
    m_errorState = 1;
    return;
  }
  if (!LoadCrossReferences() || m_trailers.empty() || m_trailers.front() == nullptr) {
    m_errorState = 2;
    return;
  }
  m_trailer = m_trailers.front();
  m_encrypted = m_trailer->IndexOfKey("Encrypt") >= 0;
  // Installed only now: while the table was incomplete no reference could be resolved soundly.
  m_pool.SetResolveReference(
      [this](TPDFIndRef&, std::int32_t objectNumber, std::int32_t) { return ResolveForPool(objectNumber); });
}

bool TSmartPDFReader::CheckHeader() {
  const ByteString window = ReadRange(m_stream, 0, kHeaderWindow);
  const ByteView text(window);
  bool accepted = false;
  ByteString version;
  const auto pdf = text.find("%PDF-");
  if (pdf != ByteView::npos) m_headerOffset = static_cast<std::int64_t>(pdf);
  if (pdf != ByteView::npos && ReadVersion(text.substr(pdf + 5), version)) {
    accepted = true;
    m_version = version;
  }
  if (const auto ps = text.find("%!PS-Adobe-"); ps != ByteView::npos) {
    const std::size_t after = ps + 11;
    const auto marker = text.substr(after, 20).find("PDF-");
    // A PostScript wrapper's own PDF version wins, but one that names none does not undo a
    // "%PDF-" header found before it.
    if (marker != ByteView::npos && ReadVersion(text.substr(after + marker + 4), version)) {
      accepted = true;
      m_version = version;
    }
  }
  return accepted;
}

bool TSmartPDFReader::LoadCrossReferences() {
  const bool plain = LoadChain(0);
  // Some files carry bytes in front of "%PDF-" and count their offsets from the header. A few
  // such bytes still let the sections be found, so the entries themselves must show which
  // counting is right.
  if (m_headerOffset <= 0 || (plain && FirstObjectWhereTableSays())) return plain;
  ClearTables();
  m_repaired = true;
  if (LoadChain(m_headerOffset) && FirstObjectWhereTableSays()) return true;
  ClearTables();
  return LoadChain(0);
}

void TSmartPDFReader::ClearTables() {
  m_entries.clear();
  m_offsets.clear();
  m_trailers.clear();
}

bool TSmartPDFReader::FirstObjectWhereTableSays() {
  for (std::size_t n = 1; n < m_entries.size(); ++n) {
    if (m_entries[n].Kind != 'n') continue;
    const ByteString text = ReadRange(m_stream, m_entries[n].Field2, 24);
    std::size_t at = 0;
    while (at < text.size() && IsPdfWhitespace(text[at]))
      ++at;
    const std::string number = std::to_string(n);
    return text.compare(at, number.size(), number) == 0 && at + number.size() < text.size() &&
           IsPdfWhitespace(text[at + number.size()]);
  }
  return true;
}

bool TSmartPDFReader::LoadChain(std::int64_t base) {
  m_base = base;
  const std::int64_t found = FindStartXRef(m_stream);
  const std::int64_t start = found + base;
  bool loaded = found > 0;
  // Sections already read: a "Prev" or "XRefStm" that comes back to one ends the chain there.
  std::unordered_set<std::int64_t> visited;
  std::int64_t offset = start;
  while (loaded && visited.insert(offset).second) {
    std::int64_t prev = 0;
    std::int64_t xrefStm = 0;
    if (!ReadSection(offset, true, prev, xrefStm)) {
      loaded = false;
      break;
    }
    // A hybrid file lists its compressed objects only in the stream named by "XRefStm"; its
    // entries rank after the table's own and before older sections. Its result does not
    // matter, and its trailer is not one of the file's trailers.
    if (xrefStm > 0 && visited.insert(xrefStm + base).second) {
      // The table marks the stream's objects free; those entries are the stream's to fill.
      std::sort(m_sectionFree.begin(), m_sectionFree.end());
      m_readingXRefStm = true;
      std::int64_t ignoredPrev = 0;
      std::int64_t ignoredStm = 0;
      ReadSection(xrefStm + base, false, ignoredPrev, ignoredStm);
      m_readingXRefStm = false;
    }
    m_sectionFree.clear();
    if (prev < 1) break;
    offset = prev + base;
  }
  RepairOffByOne();
  std::sort(m_offsets.begin(), m_offsets.end());
  m_offsets.erase(std::unique(m_offsets.begin(), m_offsets.end()), m_offsets.end());
  return loaded && !m_trailers.empty() && m_trailers.front() != nullptr;
}

bool TSmartPDFReader::ReadSection(std::int64_t offset, bool keepTrailer, std::int64_t& prev,
                                  std::int64_t& xrefStm) {
  AddOffset(offset);
  std::int64_t windowStart = std::max<std::int64_t>(offset - 10, 0);
  ByteString window = ReadRange(m_stream, offset - 10, kSectionWindow);
  if (window.find("xref") == ByteString::npos && window.find("<<") == ByteString::npos) {
    // An offset that points at blank padding in front of the section still names it.
    const ByteString ahead = ReadRange(m_stream, offset, kMaxSectionPadding);
    std::size_t blanks = 0;
    while (blanks < ahead.size() && IsPdfWhitespace(ahead[blanks]))
      ++blanks;
    if (blanks > 0 && blanks < ahead.size()) {
      m_repaired = true;
      windowStart = std::max<std::int64_t>(offset + static_cast<std::int64_t>(blanks) - 10, 0);
      window = ReadRange(m_stream, offset + static_cast<std::int64_t>(blanks) - 10, kSectionWindow);
    }
  }
  const ByteView text(window);
  auto x = text.find("xref");
  const auto s = text.find("txref");
  const auto d = text.find("<<");
  // The tail of a "startxref" in front of the offset is not this section's keyword.
  if (s != ByteView::npos && x != ByteView::npos && s < x && d == ByteView::npos)
    x = text.find("xref", s + 5);
  const bool classic =
      x != ByteView::npos && (d == ByteView::npos || d < x || text.find("xref\n0 0") != ByteView::npos);
  if (classic)
    return ReadClassicSection(windowStart + static_cast<std::int64_t>(x) + 4, keepTrailer, prev, xrefStm);
  if (d != ByteView::npos)
    return ReadStreamSection(windowStart + static_cast<std::int64_t>(d), keepTrailer, prev);
  return false;
}

bool TSmartPDFReader::ReadClassicSection(std::int64_t position, bool keepTrailer, std::int64_t& prev,
                                         std::int64_t& xrefStm) {
  std::int64_t start = 0;
  std::int64_t count = 0;
  while (ReadSubsectionHeader(position, start, count)) {
    // The entries are read in chunks, so a table of millions of objects needs no buffer of its size.
    ByteString bytes;
    std::size_t at = 0;
    std::int64_t read = 0;
    for (; read < count; ++read) {
      if (at + kClassicEntrySlot + 2 > bytes.size()) {
        position += static_cast<std::int64_t>(at);
        bytes.erase(0, at);
        at = 0;
        const std::int64_t wanted = std::min((count - read) * kClassicEntrySlot + 256, kClassicEntryChunk);
        bytes += ReadRange(m_stream, position + static_cast<std::int64_t>(bytes.size()), wanted);
      }
      if (at + 18 > bytes.size()) break;
      const ByteView slot = ByteView(bytes).substr(at, kClassicEntrySlot);
      const char kind = slot[17];
      const std::int64_t field2 = EntryNumber(slot.substr(0, 10)) + (kind == 'n' ? m_base : 0);
      const auto field3 = static_cast<std::int32_t>(EntryNumber(slot.substr(11, 5)));
      if (kind == 'n') AddOffset(field2);
      StoreEntry(start + read, kind, field2, field3);
      at = ClassicEntryEnd(bytes, at);
    }
    if (read > 0 && start < m_maxEntries) GrowEntries(start + read);
    position += static_cast<std::int64_t>(std::min(at, bytes.size()));
  }

  // The trailer keyword follows the table, possibly after some junk.
  const std::int64_t trailer = FindInStream(m_stream, "trailer", position, m_fileSize);
  TPDFDictionary* dictionary = trailer >= 0 ? ReadTrailerDictionary(trailer + 7) : nullptr;
  if (keepTrailer) m_trailers.push_back(dictionary);
  if (dictionary == nullptr) return false;
  prev = NumberValue(dictionary->GetValue("Prev", false), 0);
  xrefStm = NumberValue(dictionary->GetValue("XRefStm", false), 0);
  return true;
}

bool TSmartPDFReader::ReadSubsectionHeader(std::int64_t& position, std::int64_t& start, std::int64_t& count) {
  ByteString bytes = ReadRange(m_stream, position, kSubsectionHeaderWindow);
  if (ByteView(bytes).substr(0, 3).find('%') != ByteView::npos || bytes.find("trailer") != ByteString::npos)
    return false;
  std::size_t at = 0;
  while (at < bytes.size() && !IsDigit(bytes[at]))
    ++at;
  if (at == bytes.size()) return false;
  position += static_cast<std::int64_t>(at);
  bytes = ReadRange(m_stream, position, kSubsectionHeaderWindow);
  at = 0;
  const std::size_t startBegin = at;
  while (at < bytes.size() && IsDigit(bytes[at]))
    ++at;
  const std::size_t startDigits = at - startBegin;
  while (at < bytes.size() && !IsDigit(bytes[at]))
    ++at;
  const std::size_t countBegin = at;
  while (at < bytes.size() && IsDigit(bytes[at]))
    ++at;
  const std::size_t countDigits = at - countBegin;
  if (at == bytes.size() || (bytes[at] != '\n' && bytes[at] != '\r' && bytes[at] != ' ')) return false;
  while (at < bytes.size() && !IsDigit(bytes[at]) && bytes[at] != '-')
    ++at;
  if (at == bytes.size()) return false;
  if (startDigits == 0 || startDigits > kMaxHeaderDigits || countDigits == 0 ||
      countDigits > kMaxHeaderDigits)
    return false;
  start = EntryNumber(ByteView(bytes).substr(startBegin, startDigits));
  count = EntryNumber(ByteView(bytes).substr(countBegin, countDigits));
  position += static_cast<std::int64_t>(at);
  // Every entry takes at least 19 bytes, so a count the rest of the file cannot hold is absurd.
  if (count > (m_fileSize - position) / kShortestClassicEntry) return false;
  return start >= 0 && count > 0;
}

TPDFDictionary* TSmartPDFReader::ReadTrailerDictionary(std::int64_t position) {
  // A trailer usually fits the first window; a larger one is read again in a larger window.
  for (std::int64_t window = kTrailerWindow; window <= kMaxDictionaryWindow; window *= 4) {
    const ByteString bytes = ReadRange(m_stream, position, window);
    const auto open = bytes.find("<<");
    if (open == ByteString::npos || bytes.find(">>", open) == ByteString::npos) return nullptr;
    const ByteView text = ByteView(bytes).substr(open);
    TPDFStructure scratch;
    std::size_t consumed = 0;
    scratch.ParseTextAt(text, consumed);
    const bool cut = static_cast<std::int64_t>(bytes.size()) == window && consumed >= text.size();
    if (cut) continue;
    return PDFCast<TPDFDictionary>(m_pool.ParseText(text.substr(0, consumed)));
  }
  return nullptr;
}

bool TSmartPDFReader::ReadStreamSection(std::int64_t position, bool keepTrailer, std::int64_t& prev) {
  // Read until the dictionary and the "stream" keyword after it are both in the buffer.
  ByteString buffer;
  std::size_t afterDictionary = 0;
  for (std::int64_t window = kFirstStreamWindow;; window *= 2) {
    if (window > kMaxDictionaryWindow) return false;
    buffer = ReadRange(m_stream, position, window);
    TPDFStructure scratch;
    scratch.ParseTextAt(buffer, afterDictionary);
    if (afterDictionary < buffer.size() && buffer.find("stream", afterDictionary) != ByteString::npos) break;
    if (position + window >= m_fileSize) break;
  }
  auto* dictionary = PDFCast<TPDFDictionary>(m_pool.ParseText(ByteView(buffer).substr(0, afterDictionary)));
  if (dictionary == nullptr || dictionary->GetTypeName() != "XRef") return false;
  if (keepTrailer) m_trailers.push_back(dictionary);
  const auto* size = PDFCast<TPDFNumeric>(dictionary->GetValue("Size", false));
  if (size == nullptr) return false;
  prev = NumberValue(dictionary->GetValue("Prev", false), 0);

  struct TSubsection {
    std::int64_t start;
    std::int64_t count;
  };
  std::vector<TSubsection> subsections;
  if (const auto* index = PDFCast<TPDFArray>(dictionary->GetValue("Index", false))) {
    for (int i = 0; i + 1 < index->ItemCount(); i += 2)
      subsections.push_back({NumberValue(index->GetItem(i), 0), NumberValue(index->GetItem(i + 1), 0)});
  } else {
    subsections.push_back({0, NumberValue(size, 0)});
  }

  const auto* widths = PDFCast<TPDFArray>(dictionary->GetValue("W", false));
  if (widths == nullptr || widths->ItemCount() < 3) return true;
  std::int32_t w[3];
  for (int i = 0; i < 3; ++i)
    w[i] = static_cast<std::int32_t>(std::clamp<std::int64_t>(NumberValue(widths->GetItem(i), 0), -1, 1000));
  const std::int32_t entryWidth = w[0] + w[1] + w[2];
  // Fields wider than 8 bytes or negative cannot be read, and entries of no width would
  // describe any number of objects from no data at all.
  for (const std::int32_t width : w)
    if (width < 0 || width > kMaxFieldWidth) return true;
  if (entryWidth == 0) return true;

  const auto streamWord = buffer.find("stream", afterDictionary);
  if (streamWord == ByteString::npos) return true;
  std::size_t at = streamWord + 6;
  while (at < buffer.size() && IsPadding(buffer[at]))
    ++at;
  if (at < buffer.size() && buffer[at] == '\r') {
    ++at;
    if (at < buffer.size() && buffer[at] == '\n') ++at;
  } else if (at < buffer.size() && buffer[at] == '\n') {
    ++at;
  } else {
    return true;
  }
  const auto* length = PDFCast<TPDFNumeric>(dictionary->GetValue("Length", false));
  if (length == nullptr) return true;
  const std::int64_t byteCount = NumberValue(length, -1);
  if (byteCount < 0) return true;

  std::int64_t wanted = 0;
  for (const TSubsection& sub : subsections)
    wanted += std::clamp<std::int64_t>(sub.count, 0, m_maxEntries);
  wanted = std::min(wanted, m_maxEntries);
  // The decoded table needs no more than its entries; a bomb stops there. The margin keeps
  // whole rows for a predictor stage, whose input is a little longer than its output.
  const auto maxOutput = static_cast<std::size_t>(std::min<std::int64_t>(
      wanted * entryWidth * 2 + 4096, static_cast<std::int64_t>(kMaxDecodedStreamBytes)));
  const ByteString raw = ReadRange(m_stream, position + static_cast<std::int64_t>(at), byteCount);
  const ByteString data = DecodeFilterChain(raw, ReadFilterList(*dictionary), maxOutput);

  std::size_t cursor = 0;
  const auto width = static_cast<std::size_t>(entryWidth);
  for (const TSubsection& sub : subsections) {
    if (sub.start < 0 || sub.count <= 0) continue;
    std::int64_t read = 0;
    for (; read < sub.count && cursor + width <= data.size() && sub.start + read < m_maxEntries; ++read) {
      const std::uint64_t type = w[0] == 0 ? 1 : ReadBigEndian(data, cursor, w[0]);
      const std::uint64_t field2 = ReadBigEndian(data, cursor + static_cast<std::size_t>(w[0]), w[1]);
      const std::uint64_t field3 = ReadBigEndian(data, cursor + static_cast<std::size_t>(w[0] + w[1]), w[2]);
      cursor += width;
      const auto low3 = static_cast<std::int32_t>(static_cast<std::uint32_t>(field3));
      const std::int64_t number = sub.start + read;
      const bool fitsOffset =
          field2 <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max() - m_base);
      if (type == 0) {
        StoreEntry(number, 'f', fitsOffset ? static_cast<std::int64_t>(field2) : 0, low3);
      } else if (type == 1 && fitsOffset) {
        AddOffset(static_cast<std::int64_t>(field2) + m_base);
        StoreEntry(number, 'n', static_cast<std::int64_t>(field2) + m_base, w[2] == 0 ? 0 : low3);
      } else if (type == 2 &&
                 field2 <= static_cast<std::uint64_t>(std::numeric_limits<std::int32_t>::max())) {
        StoreEntry(number, 'c', static_cast<std::int64_t>(field2), low3);
      } else {
        StoreEntry(number, 0, 0, 0);
      }
    }
    if (read > 0 && sub.start < m_maxEntries) GrowEntries(sub.start + read);
  }
  return true;
}

void TSmartPDFReader::RepairOffByOne() {
  // A table whose only subsection starts at 1 although its first entry is the free-list head
  // numbers every object one too high.
  if (m_entries.size() < 3) return;
  const TXRefEntry& head = m_entries[1];
  if (m_entries[0].Field2 != 0 || m_entries[0].Field3 != 0 || head.Field2 != 0 || head.Field3 != 65535)
    return;
  if (ReadRange(m_stream, m_entries[2].Field2, 7) != "1 0 obj") return;
  m_repaired = true;
  m_entries.erase(m_entries.begin());
  // The highest number is dropped rather than left as a copy of the one below it.
  m_entries.shrink_to_fit();
}

bool TSmartPDFReader::GrowEntries(std::int64_t size) {
  size = std::min(size, m_maxEntries);
  if (size <= static_cast<std::int64_t>(m_entries.size())) return false;
  m_entries.resize(static_cast<std::size_t>(size));
  return true;
}

void TSmartPDFReader::StoreEntry(std::int64_t objectNumber, char kind, std::int64_t field2,
                                 std::int32_t field3) {
  // Entry 0 is the free-list head and never describes an object.
  if (objectNumber < 1 || objectNumber >= m_maxEntries) return;
  GrowEntries(objectNumber + 1);
  TXRefEntry& entry = m_entries[static_cast<std::size_t>(objectNumber)];
  const auto number = static_cast<std::int32_t>(objectNumber);
  if (entry.Filled &&
      !(m_readingXRefStm && std::binary_search(m_sectionFree.begin(), m_sectionFree.end(), number)))
    return;
  if (kind == 'f' && !m_readingXRefStm) m_sectionFree.push_back(number);
  entry = TXRefEntry{field2, field3, kind, true};
}

void TSmartPDFReader::AddOffset(std::int64_t offset) {
  if (offset >= 0 && offset <= m_fileSize) m_offsets.push_back(offset);
}

std::int32_t TSmartPDFReader::ObjectCount() const {
  return m_entries.empty() ? 0 : static_cast<std::int32_t>(m_entries.size() - 1);
}

const TXRefEntry* TSmartPDFReader::Entry(std::int32_t objectNumber) const {
  if (objectNumber < 0 || static_cast<std::size_t>(objectNumber) >= m_entries.size()) return nullptr;
  return &m_entries[static_cast<std::size_t>(objectNumber)];
}

std::int32_t TSmartPDFReader::Generation(std::int32_t objectNumber) const {
  if (objectNumber < 1) return 0;
  const TXRefEntry* entry = Entry(objectNumber);
  return entry == nullptr || entry->Kind == 'c' ? 0 : entry->Field3;
}

}  // namespace lq
