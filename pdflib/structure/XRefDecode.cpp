// Reading cross-reference sections into one table.
#include "pdflib/structure/XRefDecode.h"

#include <algorithm>
#include <bit>
#include <limits>
#include <string>
#include <unordered_set>

#include "pdflib/structure/Filters.h"
#include "pdflib/structure/KeySort.h"
#include "pdflib/structure/PdfSyntax.h"
#include "pdflib/structure/StartXRef.h"
#include "pdflib/structure/XRefScan.h"

namespace lq {

namespace {

constexpr std::int64_t kSectionWindow = 30;
constexpr std::int64_t kSubsectionHeaderWindow = 20;
constexpr std::int64_t kClassicEntrySlot = 20;
constexpr std::int64_t kShortestClassicEntry = 19;
constexpr std::int64_t kClassicEntryChunk = 1024 * 1024;
constexpr std::int64_t kTrailerWindow = 2048;
// Bytes after a table's last entry in which its "trailer" keyword must start.
constexpr std::int64_t kTrailerLookAhead = 256;
// A trailer or cross-reference stream dictionary larger than this is not read.
constexpr std::int64_t kMaxDictionaryWindow = 16 * 1024 * 1024;
constexpr std::int64_t kFirstStreamWindow = 20480;
// Blank bytes skipped at most when a section offset points in front of the section.
constexpr std::int64_t kMaxSectionPadding = 1024;
// More digits than this in a subsection header cannot be a sound start or count.
constexpr std::size_t kMaxHeaderDigits = 10;
// The widest field a cross-reference stream may use.
constexpr std::int32_t kMaxFieldWidth = 8;

std::uint64_t ReadBigEndian(ByteView data, std::size_t position, std::int32_t width) {
  std::uint64_t value = 0;
  for (std::int32_t i = 0; i < width; ++i)
    value = (value << 8) | static_cast<std::uint8_t>(data[position + static_cast<std::size_t>(i)]);
  return value;
}

std::int64_t FieldOrZero(ByteView field) {
  return std::max<std::int64_t>(DecimalValue(field), 0);
}

}  // namespace

TXRefEntry ParseClassicEntry(ByteView slot) {
  TXRefEntry entry;
  entry.Kind = slot.size() > 17 ? slot[17] : 0;
  entry.Field2 = FieldOrZero(slot.substr(0, 10));
  entry.Field3 = static_cast<std::int32_t>(FieldOrZero(slot.substr(11, 5)));
  return entry;
}

bool ClassicEntryWellFormed(ByteView slot) {
  if (slot.size() < 18 || (slot[17] != 'n' && slot[17] != 'f') || slot[10] != ' ' || slot[16] != ' ')
    return false;
  for (std::size_t i = 0; i < 16; ++i)
    if (i != 10 && !IsDigit(slot[i])) return false;
  return true;
}

std::size_t ClassicEntryEnd(ByteView text, std::size_t at) {
  std::size_t p = at + 18;
  // Entries written without any line end are 18 bytes: the next entry (or "trailer") follows.
  if (p < text.size() && !IsPdfWhitespace(text[p])) return p;
  while (p < text.size() && (text[p] == ' ' || text[p] == '\t'))
    ++p;
  if (p == at + 19 && p < text.size() && IsDigit(text[p])) return p;
  while (p < text.size() && text[p] != '\r' && text[p] != '\n')
    ++p;
  while (p < text.size() && (text[p] == '\r' || text[p] == '\n'))
    ++p;
  return p;
}

TXRefStreamLayout ReadXRefStreamLayout(const TPDFDictionary& dictionary, std::int64_t size) {
  TXRefStreamLayout layout;
  if (const auto* index = PDFCast<TPDFArray>(dictionary.GetValue("Index", false))) {
    for (int i = 0; i + 1 < index->ItemCount(); i += 2)
      layout.Subsections.push_back(
          {NumberValue(index->GetItem(i), 0), NumberValue(index->GetItem(i + 1), 0)});
  } else {
    layout.Subsections.push_back({0, size});
  }
  const auto* widths = PDFCast<TPDFArray>(dictionary.GetValue("W", false));
  if (widths == nullptr || widths->ItemCount() < 3) return layout;
  layout.Usable = true;
  for (int i = 0; i < 3; ++i) {
    const std::int64_t width = NumberValue(widths->GetItem(i), 0);
    // Fields wider than 8 bytes or negative cannot be read.
    if (width < 0 || width > kMaxFieldWidth) layout.Usable = false;
    layout.Widths[i] = static_cast<std::int32_t>(std::clamp<std::int64_t>(width, 0, kMaxFieldWidth));
  }
  // Rows of no width would describe any number of objects from no data at all.
  if (layout.RowWidth() == 0) layout.Usable = false;
  return layout;
}

void DecodeXRefStreamRows(ByteView data, const TXRefStreamLayout& layout,
                          const std::function<void(std::int64_t, const TXRefEntry&)>& row) {
  if (!layout.Usable) return;
  const std::int32_t* w = layout.Widths;
  const auto width = static_cast<std::size_t>(layout.RowWidth());
  std::size_t cursor = 0;
  for (const auto& sub : layout.Subsections) {
    if (sub.Start < 0 || sub.Count <= 0) continue;
    for (std::int64_t k = 0; k < sub.Count && cursor + width <= data.size(); ++k) {
      const std::uint64_t type = w[0] == 0 ? 1 : ReadBigEndian(data, cursor, w[0]);
      const std::uint64_t field2 = ReadBigEndian(data, cursor + static_cast<std::size_t>(w[0]), w[1]);
      const std::uint64_t field3 = ReadBigEndian(data, cursor + static_cast<std::size_t>(w[0] + w[1]), w[2]);
      cursor += width;
      const auto low3 = static_cast<std::int32_t>(std::min<std::uint64_t>(
          field3, static_cast<std::uint64_t>(std::numeric_limits<std::int32_t>::max())));
      const bool fits = field2 <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max() / 2);
      TXRefEntry entry;
      if (type == 0) {
        entry = {fits ? static_cast<std::int64_t>(field2) : 0, low3, 'f', true};
      } else if (type == 1 && fits) {
        entry = {static_cast<std::int64_t>(field2), w[2] == 0 ? 0 : low3, 'n', true};
      } else if (type == 2 &&
                 field2 <= static_cast<std::uint64_t>(std::numeric_limits<std::int32_t>::max())) {
        entry = {static_cast<std::int64_t>(field2), low3, 'c', true};
      } else {
        entry = {0, 0, 0, true};
      }
      row(sub.Start + k, entry);
    }
  }
}

TXRefTable::TXRefTable(TRaduzORUStream& stream, TPDFStructure& pool) : m_stream(stream), m_pool(pool) {
  m_fileSize = m_stream.Size();
  // A small file cannot describe more objects than it has bytes; a large one gets room for one
  // object per kBytesPerLargeObjectNumber bytes beyond kMaxObjectNumbers.
  const std::int64_t scaled =
      std::min(m_fileSize, std::max(kMaxObjectNumbers, m_fileSize / kBytesPerLargeObjectNumber));
  m_maxEntries =
      std::min<std::int64_t>(std::max(kMinObjectNumbers, scaled), std::numeric_limits<std::int32_t>::max());
}

bool TXRefTable::Load(std::int64_t headerOffset) {
  const std::int64_t found = FindStartXRef(m_stream);
  if (found <= 0) return false;
  const bool plain = LoadChain(found, 0);
  // A few bytes in front of "%PDF-" still let the sections be found, so the entries
  // themselves must show which counting is right.
  if (headerOffset <= 0 || (plain && FirstObjectWhereTableSays())) return plain;
  Clear();
  if (LoadChain(found + headerOffset, headerOffset) && FirstObjectWhereTableSays()) {
    m_repaired = true;
    return true;
  }
  Clear();
  const bool loaded = LoadChain(found, 0);
  m_repaired = true;
  return loaded;
}

bool TXRefTable::Open(std::int64_t headerOffset) {
  m_rebuilt = false;
  const bool loaded = Load(headerOffset);
  if (loaded && EntriesLookRight()) return true;
  return Rebuild() || loaded;
}

bool TXRefTable::OpenWithoutHeader() {
  m_rebuilt = false;
  Load(0);
  if (Rebuild()) return true;
  Clear();
  return false;
}

void TXRefTable::SortByOffset(std::vector<std::pair<std::int64_t, std::int32_t>>& order) {
  // Offset and number packed into one key (offset in the high bits) sort in linear time, in
  // the order the pairs would; offsets too large to leave room for the number do not.
  const int numberBits = std::bit_width(m_entries.size());
  std::int64_t highest = 0;
  for (const auto& [offset, number] : order)
    highest = std::max(highest, offset);
  if (std::bit_width(static_cast<std::uint64_t>(highest)) + numberBits > 64) {
    std::sort(order.begin(), order.end());
    return;
  }
  std::vector<std::uint64_t> keys;
  keys.reserve(order.size());
  for (const auto& [offset, number] : order)
    keys.push_back(static_cast<std::uint64_t>(offset) << numberBits | static_cast<std::uint64_t>(number));
  SortKeys(keys);
  const std::uint64_t numberMask = (std::uint64_t{1} << numberBits) - 1;
  for (std::size_t i = 0; i < keys.size(); ++i)
    order[i] = {static_cast<std::int64_t>(keys[i] >> numberBits),
                static_cast<std::int32_t>(keys[i] & numberMask)};
}

bool TXRefTable::EntriesLookRight() {
  if (m_damaged) return false;
  TPDFObject* root = nullptr;
  for (const TPDFDictionary* trailer : m_trailers)
    if (trailer != nullptr && (root = trailer->GetValue("Root", false)) != nullptr) break;
  // A catalog written into the trailer itself has no entry to check.
  if (PDFCast<TPDFDictionary>(root) != nullptr) return true;
  const auto* reference = PDFCast<TPDFIndRef>(root);
  if (reference == nullptr || !EntryNamesObject(reference->ObjectNumber())) return false;
  // Every in-use entry must point at its own header. They are looked at in file order, so a
  // buffered file stream reads forward; a sound file costs one look at each header. Sound
  // files from some producers list an object at offset 0, or two numbers at one object (a
  // cross-reference stream listed at its catalog's offset): readers take those for missing
  // objects, so they are no damage as long as one of the numbers there is the object's own.
  // The same look tells whether every entry is exactly as our writers make them.
  std::vector<std::pair<std::int64_t, std::int32_t>> order;
  order.reserve(m_entries.size());
  bool ascending = true;
  bool exact = true;
  for (std::size_t n = 1; n < m_entries.size(); ++n) {
    if (m_entries[n].Kind != 'n') continue;
    if (m_entries[n].Field2 == 0) {
      exact = false;
      continue;
    }
    ascending = ascending && (order.empty() || order.back().first <= m_entries[n].Field2);
    order.emplace_back(m_entries[n].Field2, static_cast<std::int32_t>(n));
  }
  // Most producers number objects in file order; only the others need the sort.
  if (!ascending) SortByOffset(order);
  for (std::size_t run = 0; run < order.size();) {
    std::size_t end = run + 1;
    while (end < order.size() && order[end].first == order[run].first)
      ++end;
    exact = exact && end == run + 1;
    bool named = false;
    for (std::size_t k = run; k < end && !named; ++k) {
      const std::int32_t number = order[k].second;
      bool plain = false;
      named = ObjectHeaderAt(m_stream, order[k].first, number,
                             m_entries[static_cast<std::size_t>(number)].Field3, &plain);
      exact = exact && plain;
    }
    if (!named) return false;
    run = end;
  }
  m_entriesExact = exact;
  return true;
}

bool TXRefTable::EntryNamesObject(std::int64_t objectNumber) {
  if (objectNumber < 1 || objectNumber >= static_cast<std::int64_t>(m_entries.size())) return false;
  const TXRefEntry& entry = m_entries[static_cast<std::size_t>(objectNumber)];
  if (entry.Kind == 'n')
    return ObjectHeaderAt(m_stream, entry.Field2, static_cast<std::int32_t>(objectNumber));
  // A compressed object is as good as the entry of the stream that holds it.
  if (entry.Kind != 'c' || entry.Field2 < 1 || entry.Field2 >= static_cast<std::int64_t>(m_entries.size()))
    return false;
  const TXRefEntry& holder = m_entries[static_cast<std::size_t>(entry.Field2)];
  return holder.Kind == 'n' &&
         ObjectHeaderAt(m_stream, holder.Field2, static_cast<std::int32_t>(entry.Field2));
}

bool TXRefTable::Rebuild() {
  TXRefScanResult scan = ScanForObjects(m_stream, m_maxEntries);
  if (scan.Trailer.empty()) return false;
  auto* trailer = PDFCast<TPDFDictionary>(m_pool.ParseText(scan.Trailer));
  if (trailer == nullptr) return false;
  // The scan takes the last header of each number, which may be a stray copy (a fragment
  // after the end, a damaged number). An entry of the damaged table that points at its own
  // object still says which definition the file means.
  for (std::size_t n = 1; n < std::min(m_entries.size(), scan.Entries.size()); ++n) {
    const TXRefEntry& listed = m_entries[n];
    TXRefEntry& found = scan.Entries[n];
    if (listed.Kind == 'n' && found.Kind == 'n' && listed.Field2 != found.Field2 &&
        ObjectHeaderAt(m_stream, listed.Field2, static_cast<std::int32_t>(n)))
      found = listed;
  }
  Clear();
  m_entries = std::move(scan.Entries);
  for (const TXRefEntry& entry : m_entries)
    if (entry.Kind == 'n') AddOffset(entry.Field2);
  for (const std::int64_t section : scan.Sections)
    AddOffset(section);
  std::sort(m_offsets.begin(), m_offsets.end());
  m_offsets.erase(std::unique(m_offsets.begin(), m_offsets.end()), m_offsets.end());
  // A section at an object's own offset would leave the object no text.
  std::vector<std::int64_t> objects;
  for (const TXRefEntry& entry : m_entries)
    if (entry.Kind == 'n') objects.push_back(entry.Field2);
  std::sort(objects.begin(), objects.end());
  m_sections = std::move(scan.Sections);
  std::erase_if(m_sections,
                [&](std::int64_t at) { return std::binary_search(objects.begin(), objects.end(), at); });
  m_trailers.push_back(trailer);
  m_rebuilt = true;
  return true;
}

void TXRefTable::Clear() {
  m_entries.clear();
  m_offsets.clear();
  m_sections.clear();
  m_trailers.clear();
  m_sectionFree.clear();
  m_repaired = false;
  m_damaged = false;
}

bool TXRefTable::FirstObjectWhereTableSays() {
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

bool TXRefTable::LoadChain(std::int64_t start, std::int64_t base) {
  m_base = base;
  bool loaded = start > 0;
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
    // matter, its own "Prev" and "XRefStm" are not followed, and its trailer is not one of
    // the file's trailers.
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
    if (visited.contains(offset)) m_damaged = true;
  }
  RepairOffByOne();
  SortKeys(m_offsets);
  m_offsets.erase(std::unique(m_offsets.begin(), m_offsets.end()), m_offsets.end());
  return loaded && !m_trailers.empty() && m_trailers.front() != nullptr;
}

bool TXRefTable::ReadSection(std::int64_t offset, bool keepTrailer, std::int64_t& prev,
                             std::int64_t& xrefStm) {
  AddOffset(offset);
  m_sections.push_back(offset);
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

bool TXRefTable::ReadClassicSection(std::int64_t position, bool keepTrailer, std::int64_t& prev,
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
      if (!ClassicEntryWellFormed(slot)) m_damaged = true;
      TXRefEntry entry = ParseClassicEntry(slot);
      if (entry.Kind == 'n') {
        entry.Field2 += m_base;
        AddOffset(entry.Field2);
      }
      StoreEntry(start + read, entry);
      at = ClassicEntryEnd(bytes, at);
    }
    if (read > 0 && start < m_maxEntries) GrowEntries(start + read);
    position += static_cast<std::int64_t>(std::min(at, bytes.size()));
  }

  // The trailer keyword follows the table, after blanks, comments and perhaps an empty
  // subsection ("0 0"); anything else there is a subsection header that could not be read,
  // and the entries it would have given are missing.
  const ByteString after = ReadRange(m_stream, position, kTrailerLookAhead);
  const ByteView rest(after);
  std::size_t word = SkipWhitespaceAndComments(rest, 0);
  std::size_t digits = word;
  while (digits < rest.size() && IsDigit(rest[digits]))
    ++digits;
  const std::size_t emptyCount = SkipWhitespaceAndComments(rest, digits);
  if (digits > word && emptyCount > digits && rest.substr(emptyCount, 1) == "0")
    word = SkipWhitespaceAndComments(rest, emptyCount + 1);
  if (rest.substr(word, 7) != "trailer") m_damaged = true;
  const std::int64_t trailer = FindInStream(m_stream, "trailer", position, m_fileSize);
  TPDFDictionary* dictionary = trailer >= 0 ? ReadTrailerDictionary(trailer + 7) : nullptr;
  if (keepTrailer) m_trailers.push_back(dictionary);
  if (dictionary == nullptr) return false;
  prev = NumberValue(dictionary->GetValue("Prev", false), 0);
  xrefStm = NumberValue(dictionary->GetValue("XRefStm", false), 0);
  return true;
}

bool TXRefTable::ReadSubsectionHeader(std::int64_t& position, std::int64_t& start, std::int64_t& count) {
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
  start = DecimalValue(ByteView(bytes).substr(startBegin, startDigits));
  count = DecimalValue(ByteView(bytes).substr(countBegin, countDigits));
  position += static_cast<std::int64_t>(at);
  // Every entry takes at least 19 bytes, so a count the rest of the file cannot hold is absurd.
  if (count > (m_fileSize - position) / kShortestClassicEntry) return false;
  return start >= 0 && count > 0;
}

TPDFDictionary* TXRefTable::ReadTrailerDictionary(std::int64_t position) {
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

bool TXRefTable::ReadStreamSection(std::int64_t position, bool keepTrailer, std::int64_t& prev) {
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

  const TXRefStreamLayout layout = ReadXRefStreamLayout(*dictionary, NumberValue(size, 0));
  if (!layout.Usable) return true;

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
  const std::int64_t byteCount = NumberValue(PDFCast<TPDFNumeric>(dictionary->GetValue("Length", false)), -1);
  if (byteCount < 0) return true;

  std::int64_t wanted = 0;
  for (const auto& sub : layout.Subsections)
    wanted += std::clamp<std::int64_t>(sub.Count, 0, m_maxEntries);
  wanted = std::min(wanted, m_maxEntries);
  // The decoded table needs no more than its entries; a bomb stops there. The margin keeps
  // whole rows for a predictor stage, whose input is a little longer than its output.
  const auto maxOutput = static_cast<std::size_t>(std::min<std::int64_t>(
      wanted * layout.RowWidth() * 2 + 4096, static_cast<std::int64_t>(kMaxDecodedStreamBytes)));
  const ByteString raw = ReadRange(m_stream, position + static_cast<std::int64_t>(at), byteCount);
  const ByteString data = DecodeFilterChain(raw, ReadFilterList(*dictionary), maxOutput);

  std::int64_t highest = -1;
  DecodeXRefStreamRows(data, layout, [&](std::int64_t number, TXRefEntry entry) {
    if (number >= m_maxEntries) return;
    if (entry.Kind == 'n') {
      entry.Field2 += m_base;
      AddOffset(entry.Field2);
    }
    StoreEntry(number, entry);
    highest = std::max(highest, number);
  });
  if (highest >= 0) GrowEntries(highest + 1);
  return true;
}

void TXRefTable::RepairOffByOne() {
  // A table whose only subsection starts at 1 although its first entry is the free-list head
  // numbers every object one too high. Only a file of one section is renumbered: the entries
  // of a newer update are right even when an older table was written this way.
  if (m_entries.size() < 3 || m_sections.size() != 1) return;
  const TXRefEntry& head = m_entries[1];
  if (m_entries[0].Field2 != 0 || m_entries[0].Field3 != 0 || head.Field2 != 0 || head.Field3 != 65535)
    return;
  if (ReadRange(m_stream, m_entries[2].Field2, 7) != "1 0 obj") return;
  m_repaired = true;
  m_entries.erase(m_entries.begin());
  // The highest number is dropped rather than left as a copy of the one below it.
  m_entries.shrink_to_fit();
}

bool TXRefTable::GrowEntries(std::int64_t size) {
  size = std::min(size, m_maxEntries);
  if (size <= static_cast<std::int64_t>(m_entries.size())) return false;
  m_entries.resize(static_cast<std::size_t>(size));
  return true;
}

std::int32_t TXRefTable::AppendEntry(const TXRefEntry& entry) {
  if (m_entries.empty()) m_entries.resize(1);
  m_entries.push_back(entry);
  m_entries.back().Filled = true;
  return static_cast<std::int32_t>(m_entries.size() - 1);
}

void TXRefTable::StoreEntry(std::int64_t objectNumber, TXRefEntry entry) {
  // Entry 0 is the free-list head and never describes an object.
  if (objectNumber < 1 || objectNumber >= m_maxEntries) return;
  GrowEntries(objectNumber + 1);
  TXRefEntry& slot = m_entries[static_cast<std::size_t>(objectNumber)];
  const auto number = static_cast<std::int32_t>(objectNumber);
  if (slot.Filled &&
      !(m_readingXRefStm && std::binary_search(m_sectionFree.begin(), m_sectionFree.end(), number)))
    return;
  if (entry.Kind == 'f' && !m_readingXRefStm) m_sectionFree.push_back(number);
  // A generation beyond the highest valid one is damage; it could not even be written back
  // as the five digits of a table entry.
  if (entry.Kind == 'n' || entry.Kind == 'f') entry.Field3 = std::clamp(entry.Field3, 0, kHighestGeneration);
  entry.Filled = true;
  slot = entry;
}

void TXRefTable::AddOffset(std::int64_t offset) {
  if (offset >= 0 && offset <= m_fileSize) m_offsets.push_back(offset);
}

}  // namespace lq
