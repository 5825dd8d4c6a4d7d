// Cross-reference data shared by both readers: classic entries and subsection headers,
// cross-reference stream rows, and the "Prev"/"XRefStm" chain walked into one table.
#pragma once

#include <cstdint>
#include <functional>
#include <utility>
#include <vector>

#include "pdflib/structure/RaduzORUStructure.h"
#include "platform/ByteString.h"
#include "platform/Streams.h"

namespace lq {

// One merged cross-reference entry. Offsets are 64-bit so sources over 2 GiB work.
struct TXRefEntry {
  // Kind 'n': byte offset of the object; 'c': number of the object stream holding it;
  // 'f': next free object number.
  std::int64_t Field2 = 0;
  // Kind 'n' and 'f': generation; 'c': index of the object within its object stream.
  std::int32_t Field3 = 0;
  // 'n' in use, 'f' free, 'c' compressed, 0 never filled (or an unknown type).
  char Kind = 0;
  // Set once a section has described this number; older sections never overwrite it.
  bool Filled = false;
};

// Generations above this are damage; such entries are clamped to it.
inline constexpr std::int32_t kHighestGeneration = 65535;

// One classic entry: a 10-digit field, a 5-digit generation and the kind letter (slot is at
// least 18 bytes). Fields that are not numbers read as 0.
TXRefEntry ParseClassicEntry(ByteView slot);

// True when slot holds ten digits, a space, five digits, a space and "n" or "f".
bool ClassicEntryWellFormed(ByteView slot);

// Where the classic entry at `at` ends and the next begins. An entry is 20 bytes with a
// two-byte line end, 19 with a one-byte one and 18 with none; damaged tables are read too: text after the
// kind letter runs to the line end, and blank lines between entries are passed over.
std::size_t ClassicEntryEnd(ByteView text, std::size_t at);

// What a cross-reference stream's dictionary says about its rows.
struct TXRefStreamLayout {
  struct TSubsection {
    std::int64_t Start;
    std::int64_t Count;
  };
  std::vector<TSubsection> Subsections;
  // Field widths of type, field 2 and field 3.
  std::int32_t Widths[3] = {0, 0, 0};
  // False when "W" is missing, short, negative, wider than 8 bytes or all zero.
  bool Usable = false;
  std::int32_t RowWidth() const { return Widths[0] + Widths[1] + Widths[2]; }
};

// "Index" (pairs of start and count; one subsection 0..Size-1 without it) and "W".
TXRefStreamLayout ReadXRefStreamLayout(const TPDFDictionary& dictionary, std::int64_t size);

// Calls row(objectNumber, entry) for every row of decoded cross-reference stream data, in
// order, until the data runs out. Types: 0 free, 1 in use (generation 0 when W3 is 0),
// 2 compressed, others kind 0 with both fields 0. Type 1 when W1 is 0.
void DecodeXRefStreamRows(ByteView data, const TXRefStreamLayout& layout,
                          const std::function<void(std::int64_t, const TXRefEntry&)>& row);

// The cross-reference data of one file: every section along the "Prev" chain (with a hybrid
// file's "XRefStm" streams) merged into one table where the newest section decides each number,
// a free entry included. Chains are walked with a loop, and a section already read ends them.
class TXRefTable {
 public:
  // Bounds of the entry table, so that a hostile file cannot make it large: at most one
  // object number per byte of the file (but always kMinObjectNumbers), and beyond
  // kMaxObjectNumbers only one per kBytesPerLargeObjectNumber bytes.
  static constexpr std::int64_t kMinObjectNumbers = std::int64_t{1} << 16;
  static constexpr std::int64_t kMaxObjectNumbers = std::int64_t{1} << 23;
  static constexpr std::int64_t kBytesPerLargeObjectNumber = 32;

  // Trailers are parsed into pool. Both must outlive the table.
  TXRefTable(TRaduzORUStream& stream, TPDFStructure& pool);

  // Finds "startxref" and reads the chain. Some files carry headerOffset bytes in front of
  // "%PDF-" and count their offsets from the header; the entries decide which counting holds.
  bool Load(std::int64_t headerOffset);
  // Reads the chain from the section at start; offsets the file gives are moved by base.
  // False when a section along the "Prev" chain is unreadable or no trailer was found.
  bool LoadChain(std::int64_t start, std::int64_t base);
  // Load, and when the data read cannot be used, the table rebuilt by scanning the whole file:
  // no readable chain, no trailer naming a usable "Root", an in-use entry not pointing at its
  // object, a malformed entry or subsection header, or a "Prev" chain that loops. A file whose
  // data is sound reads only the header of each object more. False when neither gives a table
  // with a trailer.
  bool Open(std::int64_t headerOffset);
  // A file without a header: its table is always rebuilt by scanning, since no offset can be
  // trusted when the header it counts from is lost. Entries of any readable data still say
  // which of two definitions of a number the file means. False when the scan finds no trailer.
  bool OpenWithoutHeader();
  // The table was rebuilt by a scan.
  bool Rebuilt() const { return m_rebuilt; }
  void Clear();

  const std::vector<TXRefEntry>& Entries() const { return m_entries; }
  // Adds one entry past the end, for an object the reader itself supplies; its number.
  std::int32_t AppendEntry(const TXRefEntry& entry);
  // Every in-use object offset and every section offset, ascending, without repeats.
  const std::vector<std::int64_t>& Offsets() const { return m_offsets; }
  // Every section offset read, in reading order.
  const std::vector<std::int64_t>& Sections() const { return m_sections; }
  // Every trailer met along "Prev", newest first; nullptr where a section had none.
  const std::vector<TPDFDictionary*>& Trailers() const { return m_trailers; }
  std::int64_t FileSize() const { return m_fileSize; }
  // Reading needed a repair: offsets counted from a header that is not at byte 0, a section
  // offset pointing at padding, or a table numbered one too high. A sound file needs none.
  bool Repaired() const { return m_repaired; }
  // Every in-use entry was checked and names its object exactly as our writers write it:
  // "number generation obj" at its offset, one entry an offset, none at offset 0. False when
  // the entries were not checked one by one (a rebuilt table, a catalog in the trailer).
  bool EntriesExact() const { return m_entriesExact && !m_rebuilt; }

 private:
  bool FirstObjectWhereTableSays();
  bool EntriesLookRight();
  // Sorts (offset, number) pairs as std::sort would, in linear time where they fit one key.
  void SortByOffset(std::vector<std::pair<std::int64_t, std::int32_t>>& order);
  bool EntryNamesObject(std::int64_t objectNumber);
  bool Rebuild();
  bool ReadSection(std::int64_t offset, bool keepTrailer, std::int64_t& prev, std::int64_t& xrefStm);
  bool ReadClassicSection(std::int64_t position, bool keepTrailer, std::int64_t& prev, std::int64_t& xrefStm);
  bool ReadStreamSection(std::int64_t position, bool keepTrailer, std::int64_t& prev);
  bool ReadSubsectionHeader(std::int64_t& position, std::int64_t& start, std::int64_t& count);
  TPDFDictionary* ReadTrailerDictionary(std::int64_t position);
  void RepairOffByOne();
  bool GrowEntries(std::int64_t size);
  void StoreEntry(std::int64_t objectNumber, TXRefEntry entry);
  void AddOffset(std::int64_t offset);

  TRaduzORUStream& m_stream;
  TPDFStructure& m_pool;
  std::int64_t m_fileSize = 0;
  std::int64_t m_maxEntries = kMaxObjectNumbers;
  std::int64_t m_base = 0;
  std::vector<TXRefEntry> m_entries;
  std::vector<std::int64_t> m_offsets;
  std::vector<std::int64_t> m_sections;
  std::vector<TPDFDictionary*> m_trailers;
  // Numbers the section being read marked free, and whether its "XRefStm" stream is being read.
  std::vector<std::int32_t> m_sectionFree;
  bool m_readingXRefStm = false;
  bool m_repaired = false;
  bool m_rebuilt = false;
  // The data read shows damage that no entry check would see: an entry or subsection header
  // that is not one, or a "Prev" chain that comes back to a section already read.
  bool m_damaged = false;
  bool m_entriesExact = false;
};

}  // namespace lq
