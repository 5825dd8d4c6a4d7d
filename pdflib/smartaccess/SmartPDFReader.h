// The direct reader: random access to the objects of a PDF file through its
// cross-reference data, without loading the document.
#pragma once

#include <cstdint>
#include <functional>
#include <list>
#include <memory>
#include <optional>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "pdflib/structure/ObjectStreams.h"
#include "pdflib/structure/RaduzORUStructure.h"
#include "pdflib/structure/StreamData.h"
#include "pdflib/structure/XRefDecode.h"
#include "platform/ByteString.h"
#include "platform/Streams.h"

namespace lq {

// Opens a PDF source on creation: checks the header, finds "startxref" and reads every
// cross-reference section along the "Prev" chain (classic tables and cross-reference
// streams) into one table, the newest section winning; a table that cannot be used is
// rebuilt by scanning the file. Then hands out objects by number.
// Reading is lenient: damage makes objects read as absent rather than raising errors;
// stream errors pass to the caller as EStreamError.
class TSmartPDFReader {
 public:
  using TIdCreated = std::function<void(TSmartPDFReader& reader)>;
  using TObjectStreamLoaded = std::function<void(std::int32_t objectNumber, TPDFStream& stream)>;

  // Capacity of the reader's own object cache.
  static constexpr int kCacheSize = 100;

  // Reads the source's header and cross-reference data. The stream must outlive the reader.
  explicit TSmartPDFReader(TRaduzORUStream& stream);
  ~TSmartPDFReader();
  TSmartPDFReader(const TSmartPDFReader&) = delete;
  TSmartPDFReader& operator=(const TSmartPDFReader&) = delete;

  // 0 usable; 1 no valid header and no object header near the start (a file without a
  // header is otherwise read by a scan); 2 cross-reference data unusable. Only a usable reader
  // may be asked for objects.
  std::uint8_t ErrorState() const { return m_errorState; }
  // The cross-reference data could not be used and was rebuilt by scanning the file.
  bool Recovered() const { return m_errorState == 0 && m_table.Rebuilt(); }
  // The version text after "%PDF-" (e.g. "1.4"); may be empty, as it is without a header.
  const ByteString& Version() const { return m_version; }
  // The newest trailer (or cross-reference stream dictionary); nullptr when unusable.
  TPDFDictionary* Trailer() const { return m_trailer; }
  // Every trailer met, newest first; an entry is nullptr where a section had none.
  const std::vector<TPDFDictionary*>& Trailers() const { return m_table.Trailers(); }
  // The newest trailer has an "Encrypt" key; also told when a rebuilt file is refused for
  // want of a page tree.
  bool Encrypted() const { return m_encrypted; }
  // Opening needed a repair of the cross-reference data; a sound file needs none.
  bool Repaired() const { return m_table.Repaired(); }
  // Every in-use entry names its object at its offset in the plain form our writers use.
  bool EntriesExact() const { return m_errorState == 0 && m_table.EntriesExact(); }
  // The highest object number any section covers (plus one when PrepareTrailer gave a direct
  // "Info" dictionary a number of its own).
  std::int32_t ObjectCount() const;
  // The generation of an entry; 0 for compressed objects and for numbers outside the table.
  std::int32_t Generation(std::int32_t objectNumber) const;
  // The entry for an object number, or nullptr outside the table.
  const TXRefEntry* Entry(std::int32_t objectNumber) const;
  // Every in-use object offset and every section offset, ascending, without repeats.
  const std::vector<std::int64_t>& Offsets() const { return m_table.Offsets(); }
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
  // The same text with what stands in front of it left in place: start is where the text
  // after "obj" begins (0 for a slice of an object stream). Empty when absent. Saves moving
  // the bytes of a large stream once more.
  ByteString ReadObjectSource(std::int32_t objectNumber, std::size_t& start);
  // The same read over text, whose memory is kept: a copy reuses one buffer for all objects.
  void ReadObjectSource(std::int32_t objectNumber, ByteString& text, std::size_t& start);
  // An object parsed from text (from start on: a ReadObjectText, or a ReadObjectSource and
  // its start) into pool as GetObject does; nullptr when nothing follows start. A stream's
  // data is cut out of text in place.
  TPDFObject* ParseObjectText(ByteString text, TPDFStructure& pool, std::size_t start = 0);
  // The same over text that stays the caller's: a stream is made without data, and data is
  // set to where its data lies in text (empty for any other object). Saves moving and
  // owning the data of a stream that is written out at once.
  TPDFObject* ParseObjectInPlace(ByteView text, TPDFStructure& pool, std::size_t start, ByteView& data);

  // A trailer value that is, or refers to, a dictionary: the newest trailer first, then the
  // older ones. nullptr when none.
  TPDFDictionary* TrailerDictionary(ByteView key);
  // A trailer value that is an indirect reference, searched the same way; nullptr when none.
  TPDFIndRef* TrailerReference(ByteView key);
  // Makes the Trailer fit for a new file: "Info" and "Root" from older trailers when missing,
  // a direct "Info" dictionary made an object of its own (number ObjectCount + 1, so that its
  // strings are encrypted like any other), "Size" from ObjectCount, a new file identifier of
  // 128 random bits (a missing or malformed "ID" is replaced whole), and no keys that point
  // into the source.
  void PrepareTrailer();

  // Called when PrepareTrailer gives the trailer a new "ID" array.
  void SetOnIdCreated(TIdCreated callback) { m_onIdCreated = std::move(callback); }
  // Called when an object stream is loaded while Encrypted is set, before it is decoded.
  void SetOnObjectStreamLoaded(TObjectStreamLoaded callback) { m_onObjectStreamLoaded = std::move(callback); }

 private:
  void Open();
  TPDFObject* ParseNumberedObject(std::int32_t objectNumber, TPDFStructure& pool);
  bool ResolveLength(const TPDFObject* value, std::int64_t& length);
  // The object parsed from text at start and, for a dictionary followed by stream data, where
  // that data lies.
  TPDFObject* ParseObjectHead(ByteView text, TPDFStructure& pool, std::size_t start,
                              std::optional<TStreamDataSpan>& span);
  // The slice of the object stream into text (its memory kept); empty when absent.
  void ReadCompressedText(std::int32_t objectNumber, const TXRefEntry& entry, ByteString& text);
  const TPDFObjectStream* LoadObjectStream(std::int32_t streamNumber);
  TPDFObject* ResolveForPool(std::int32_t objectNumber);
  void MakeInfoIndirect();

  TRaduzORUStream& m_stream;
  std::int64_t m_fileSize = 0;
  ByteString m_version;
  TPDFStructure m_pool;
  TXRefTable m_table;
  TPDFDictionary* m_trailer = nullptr;
  std::uint8_t m_errorState = 0;
  bool m_encrypted = false;
  // The text of an object the reader supplies itself (a direct "Info" made indirect).
  std::int32_t m_ownObjectNumber = 0;
  ByteString m_ownObjectText;

  TObjectStreamCache m_objectStreams;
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
