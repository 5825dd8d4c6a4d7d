// The direct reader: random access to the objects of a PDF file through its
// cross-reference data, without loading the document.
#pragma once

#include <cstdint>
#include <functional>
#include <list>
#include <memory>
#include <unordered_map>
#include <unordered_set>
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

// Opens a PDF source on creation: checks the header, finds "startxref" and reads every
// cross-reference section along the "Prev" chain (classic tables and cross-reference
// streams) into one table, the newest section winning. Then hands out objects by number.
// Reading is lenient: damage makes objects read as absent rather than raising errors;
// stream errors pass to the caller as EStreamError.
class TSmartPDFReader {
 public:
  using TIdCreated = std::function<void(TSmartPDFReader& reader)>;
  using TObjectStreamLoaded = std::function<void(std::int32_t objectNumber, TPDFStream& stream)>;

  // Bounds of the entry table, so that a hostile file cannot make it large: at most one
  // object number per byte of the file (but always kMinObjectNumbers), and beyond
  // kMaxObjectNumbers only one per kBytesPerLargeObjectNumber bytes.
  static constexpr std::int64_t kMinObjectNumbers = std::int64_t{1} << 16;
  static constexpr std::int64_t kMaxObjectNumbers = std::int64_t{1} << 23;
  static constexpr std::int64_t kBytesPerLargeObjectNumber = 32;
  // Capacity of the reader's own object cache.
  static constexpr int kCacheSize = 100;
  // Decoded object streams are kept up to this many bytes in all; the oldest go first.
  static constexpr std::size_t kObjectStreamCacheBytes = 32 * 1024 * 1024;

  // Reads the source's header and cross-reference data. The stream must outlive the reader.
  explicit TSmartPDFReader(TRaduzORUStream& stream);
  ~TSmartPDFReader();
  TSmartPDFReader(const TSmartPDFReader&) = delete;
  TSmartPDFReader& operator=(const TSmartPDFReader&) = delete;

  // 0 usable; 1 no valid header; 2 cross-reference data unusable. Only a usable reader
  // may be asked for objects.
  std::uint8_t ErrorState() const { return m_errorState; }
  // The version text after "%PDF-" (e.g. "1.4"); may be empty.
  const ByteString& Version() const { return m_version; }
  // The newest trailer (or cross-reference stream dictionary); nullptr when unusable.
  TPDFDictionary* Trailer() const { return m_trailer; }
  // Every trailer met, newest first; an entry is nullptr where a section had none.
  const std::vector<TPDFDictionary*>& Trailers() const { return m_trailers; }
  // The newest trailer has an "Encrypt" key.
  bool Encrypted() const { return m_encrypted; }
  // Opening needed a repair: offsets counted from a header that is not at byte 0, a section
  // offset pointing at padding, or a table numbered one too high. A sound file needs none.
  bool Repaired() const { return m_repaired; }
  // The highest object number any section covers.
  std::int32_t ObjectCount() const;
  // The generation of an entry; 0 for compressed objects and for numbers outside the table.
  std::int32_t Generation(std::int32_t objectNumber) const;
  // The entry for an object number, or nullptr outside the table.
  const TXRefEntry* Entry(std::int32_t objectNumber) const;
  // Every in-use object offset and every section offset, ascending, without repeats.
  const std::vector<std::int64_t>& Offsets() const { return m_offsets; }
  // The pool that owns trailers and cached objects; they live as long as the reader.
  TPDFStructure& Pool() { return m_pool; }
  TRaduzORUStream& Stream() { return m_stream; }

  // Object n parsed into pool (not cached; the pool owns it), or, without a pool,
  // GetCachedObject. nullptr when the object is absent.
  TPDFObject* GetObject(std::int32_t objectNumber, TPDFStructure* pool = nullptr);
  // Object n from the reader's first-in first-out cache of kCacheSize objects, parsed into
  // Pool on a miss. Objects dropped from the cache stay alive in Pool. nullptr when absent.
  TPDFObject* GetCachedObject(std::int32_t objectNumber);
  // The object's source text after "obj" (or its slice of an object stream); empty when absent.
  ByteString ReadObjectText(std::int32_t objectNumber);

  // A trailer value that is, or refers to, a dictionary: the newest trailer first, then the
  // older ones. nullptr when none.
  TPDFDictionary* TrailerDictionary(ByteView key);
  // A trailer value that is an indirect reference, searched the same way; nullptr when none.
  TPDFIndRef* TrailerReference(ByteView key);
  // Makes the Trailer fit for a new file: "Size" from ObjectCount, "Info" and "Root" from
  // older trailers when missing, a new file identifier, and no keys that point into the source.
  void PrepareTrailer();

  // Called when PrepareTrailer gives the trailer a new "ID" array.
  void SetOnIdCreated(TIdCreated callback) { m_onIdCreated = std::move(callback); }
  // Called when an object stream is loaded while Encrypted is set, before it is decoded.
  void SetOnObjectStreamLoaded(TObjectStreamLoaded callback) { m_onObjectStreamLoaded = std::move(callback); }

 private:
  // A decoded object stream: its data and the (object number, offset) pairs of its header.
  struct TObjectStream {
    std::int32_t Number = 0;
    bool Valid = false;
    ByteString Data;
    std::int64_t First = 0;
    std::vector<std::pair<std::int32_t, std::int64_t>> Slots;
  };

  void Open();
  bool CheckHeader();
  bool LoadCrossReferences();
  bool LoadChain(std::int64_t base);
  void ClearTables();
  bool FirstObjectWhereTableSays();
  bool ReadSection(std::int64_t offset, bool keepTrailer, std::int64_t& prev, std::int64_t& xrefStm);
  bool ReadClassicSection(std::int64_t position, bool keepTrailer, std::int64_t& prev, std::int64_t& xrefStm);
  bool ReadStreamSection(std::int64_t position, bool keepTrailer, std::int64_t& prev);
  bool ReadSubsectionHeader(std::int64_t& position, std::int64_t& start, std::int64_t& count);
  TPDFDictionary* ReadTrailerDictionary(std::int64_t position);
  void RepairOffByOne();
  bool GrowEntries(std::int64_t size);
  void StoreEntry(std::int64_t objectNumber, char kind, std::int64_t field2, std::int32_t field3);
  void AddOffset(std::int64_t offset);

  TPDFObject* ParseNumberedObject(std::int32_t objectNumber, TPDFStructure& pool);
  bool FindStreamData(ByteView text, std::size_t afterObject, const TPDFDictionary& dictionary,
                      std::size_t& dataStart, std::size_t& dataLength);
  bool ResolveLength(const TPDFObject* value, std::int64_t& length);
  ByteString ReadCompressedText(std::int32_t objectNumber, const TXRefEntry& entry);
  TObjectStream* LoadObjectStream(std::int32_t streamNumber);
  TPDFObject* ResolveForPool(std::int32_t objectNumber);

  TRaduzORUStream& m_stream;
  std::int64_t m_fileSize = 0;
  std::int64_t m_maxEntries = kMaxObjectNumbers;
  // Where "%PDF-" starts, and what is added to every offset the file gives.
  std::int64_t m_headerOffset = 0;
  std::int64_t m_base = 0;
  ByteString m_version;
  TPDFStructure m_pool;
  TPDFDictionary* m_trailer = nullptr;
  std::vector<TPDFDictionary*> m_trailers;
  std::uint8_t m_errorState = 0;
  bool m_encrypted = false;
  bool m_repaired = false;
  std::vector<TXRefEntry> m_entries;
  // Numbers the section being read marked free, and whether its "XRefStm" stream is being read.
  std::vector<std::int32_t> m_sectionFree;
  bool m_readingXRefStm = false;
  std::vector<std::int64_t> m_offsets;

  // Decoded object streams, most recently used first, up to kObjectStreamCacheBytes.
  std::list<std::unique_ptr<TObjectStream>> m_objectStreams;
  std::unordered_map<std::int32_t, std::list<std::unique_ptr<TObjectStream>>::iterator> m_objectStreamIndex;
  std::size_t m_objectStreamBytes = 0;
  // Object streams being loaded now: a stream whose Length lives inside itself must not recurse.
  std::unordered_set<std::int32_t> m_loadingStreams;

  std::vector<std::int32_t> m_cacheNumbers;
  std::vector<TPDFObject*> m_cacheObjects;
  // Objects being parsed into Pool through the resolver, so a self-reference ends.
  std::unordered_set<std::int32_t> m_resolving;

  TIdCreated m_onIdCreated;
  TObjectStreamLoaded m_onObjectStreamLoaded;
};

}  // namespace lq
