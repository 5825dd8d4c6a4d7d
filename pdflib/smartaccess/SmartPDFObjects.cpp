// The direct reader's object access: object text, object streams, stream data, the
// object cache, trailer lookups and the trailer prepared for a new file.
#include <algorithm>
#include <cmath>

#include "pdflib/crypto/Random.h"
#include "pdflib/smartaccess/SmartPDFReader.h"
#include "pdflib/structure/PdfSyntax.h"
#include "pdflib/structure/StartXRef.h"
#include "pdflib/structure/StreamData.h"

namespace lq {

namespace {

// Object streams that refer to each other for their lengths are not loaded deeper than this.
constexpr std::size_t kMaxNestedObjectStreams = 8;

// Removes the value from a set when the scope ends.
class TScopedMark {
 public:
  TScopedMark(std::unordered_set<std::int32_t>& set, std::int32_t value) : m_set(set), m_value(value) {
    m_set.insert(value);
  }
  ~TScopedMark() { m_set.erase(m_value); }
  TScopedMark(const TScopedMark&) = delete;
  TScopedMark& operator=(const TScopedMark&) = delete;

 private:
  std::unordered_set<std::int32_t>& m_set;
  std::int32_t m_value;
};

}  // namespace

ByteString TSmartPDFReader::ReadObjectText(std::int32_t objectNumber) {
  std::size_t start = 0;
  ByteString text = ReadObjectSource(objectNumber, start);
  text.erase(0, start);
  return text;
}

ByteString TSmartPDFReader::ReadObjectSource(std::int32_t objectNumber, std::size_t& start) {
  ByteString text;
  ReadObjectSource(objectNumber, text, start);
  return text;
}

void TSmartPDFReader::ReadObjectSource(std::int32_t objectNumber, ByteString& text, std::size_t& start) {
  start = 0;
  const TXRefEntry* entry =
      objectNumber < 1 || objectNumber == m_ownObjectNumber ? nullptr : Entry(objectNumber);
  const std::int64_t offset = entry != nullptr && entry->Kind == 'n' ? entry->Field2 : -1;
  if (offset < 0 || offset >= m_fileSize) {
    text.clear();
    if (objectNumber >= 1 && objectNumber == m_ownObjectNumber)
      text = m_ownObjectText;
    else if (entry != nullptr && entry->Kind == 'c')
      ReadCompressedText(objectNumber, *entry, text);
    return;
  }
  // The object ends where the next known object or section begins.
  const auto& offsets = m_table.Offsets();
  const auto next = std::upper_bound(offsets.begin(), offsets.end(), offset);
  const std::int64_t end = next == offsets.end() ? m_fileSize : *next;
  // Read into text's own memory, as ReadRange would read. Not cleared first: a buffer that
  // held the object before has only its growth zero-filled, bytes the read writes over.
  text.resize(static_cast<std::size_t>(std::min(end, m_fileSize) - offset));
  m_stream.Seek(offset);
  std::size_t got = 0;
  while (got < text.size()) {
    const std::size_t n = m_stream.Read(text.data() + got, text.size() - got);
    if (n == 0) break;
    got += n;
  }
  text.erase(got);
  const auto keyword = text.find("obj");
  if (keyword == ByteString::npos) {
    text.clear();
    return;
  }
  start = keyword + 3;
}

void TSmartPDFReader::ReadCompressedText(std::int32_t objectNumber, const TXRefEntry& entry,
                                         ByteString& text) {
  const TPDFObjectStream* objectStream = LoadObjectStream(static_cast<std::int32_t>(entry.Field2));
  if (objectStream == nullptr) return;
  // Into the caller's buffer: a copy takes tens of thousands of small objects out of their
  // streams, each without an allocation of its own.
  if (const auto slice = objectStream->ObjectText(objectNumber, entry.Field3)) text.assign(*slice);
}

const TPDFObjectStream* TSmartPDFReader::LoadObjectStream(std::int32_t streamNumber) {
  if (const TPDFObjectStream* held = m_objectStreams.Find(streamNumber)) return held;
  // Object streams are never themselves compressed, and one whose loading needs itself ends here.
  const TXRefEntry* entry = Entry(streamNumber);
  if (streamNumber < 1 || entry == nullptr || entry->Kind != 'n') return nullptr;
  if (m_loadingStreams.count(streamNumber) != 0 || m_loadingStreams.size() >= kMaxNestedObjectStreams)
    return nullptr;
  const TScopedMark loading(m_loadingStreams, streamNumber);

  std::unique_ptr<TPDFObjectStream> objectStream;
  {
    // The stream object lives only while it is decoded; the cache keeps the decoded bytes.
    TPDFStructure pool;
    pool.SetResolveReference(m_pool.ResolveReference());
    auto* stream = PDFCast<TPDFStream>(ParseNumberedObject(streamNumber, pool));
    if (stream == nullptr) return nullptr;
    if (m_encrypted && m_onObjectStreamLoaded) m_onObjectStreamLoaded(streamNumber, *stream);
    objectStream = std::make_unique<TPDFObjectStream>(streamNumber, *stream);
  }
  return m_objectStreams.Add(std::move(objectStream));
}

TPDFObject* TSmartPDFReader::ParseNumberedObject(std::int32_t objectNumber, TPDFStructure& pool) {
  std::size_t start = 0;
  ByteString text = ReadObjectSource(objectNumber, start);
  return ParseObjectText(std::move(text), pool, start);
}

TPDFObject* TSmartPDFReader::ParseObjectText(ByteString text, TPDFStructure& pool, std::size_t start) {
  std::optional<TStreamDataSpan> span;
  TPDFObject* object = ParseObjectHead(text, pool, start, span);
  if (!span) return object;
  // Cut the data out in place: a large image is not copied again.
  text.erase(span->Start + span->Length);
  text.erase(0, span->Start);
  return pool.NewStreamFromParts(std::move(text), PDFCast<TPDFDictionary>(object));
}

TPDFObject* TSmartPDFReader::ParseObjectInPlace(ByteView text, TPDFStructure& pool, std::size_t start,
                                                ByteView& data) {
  data = ByteView();
  std::optional<TStreamDataSpan> span;
  TPDFObject* object = ParseObjectHead(text, pool, start, span);
  if (!span) return object;
  data = text.substr(span->Start, span->Length);
  return pool.NewStreamFromParts(ByteString(), PDFCast<TPDFDictionary>(object));
}

TPDFObject* TSmartPDFReader::ParseObjectHead(ByteView text, TPDFStructure& pool, std::size_t start,
                                             std::optional<TStreamDataSpan>& span) {
  span.reset();
  if (start >= text.size()) return nullptr;
  std::size_t consumed = 0;
  TPDFObject* object = pool.ParseTextAt(text.substr(start), consumed);
  consumed += start;
  auto* dictionary = PDFCast<TPDFDictionary>(object);
  if (dictionary == nullptr) return object;
  std::int64_t declared = -1;
  std::optional<std::int64_t> length;
  if (text.find("stream", consumed) != ByteView::npos &&
      ResolveLength(dictionary->GetValue("Length", false), declared))
    length = declared;
  span = FindStreamData(text, consumed, length);
  return dictionary;
}

bool TSmartPDFReader::ResolveLength(const TPDFObject* value, std::int64_t& length) {
  if (const auto* reference = PDFCast<TPDFIndRef>(value)) {
    const std::int32_t number = reference->ObjectNumber();
    for (std::size_t i = 0; i < m_cacheNumbers.size(); ++i)
      if (m_cacheNumbers[i] == number) return ResolveLength(PDFCast<TPDFNumeric>(m_cacheObjects[i]), length);
    // A Length is a plain number: it is read into a scratch pool instead of the cache, so
    // that the reader's pool does not grow with every stream of the file.
    const ByteString text = ReadObjectText(number);
    if (text.empty()) return false;
    TPDFStructure scratch;
    return ResolveLength(PDFCast<TPDFNumeric>(scratch.ParseText(text)), length);
  }
  if (PDFCast<TPDFNumeric>(value) == nullptr) return false;
  length = NumberValue(value, -1);
  return true;
}

TPDFObject* TSmartPDFReader::GetObject(std::int32_t objectNumber, TPDFStructure* pool) {
  return pool != nullptr ? ParseNumberedObject(objectNumber, *pool) : GetCachedObject(objectNumber);
}

TPDFObject* TSmartPDFReader::GetCachedObject(std::int32_t objectNumber) {
  for (std::size_t i = 0; i < m_cacheNumbers.size(); ++i)
    if (m_cacheNumbers[i] == objectNumber) return m_cacheObjects[i];
  if (m_resolving.count(objectNumber) != 0) return nullptr;
  TPDFObject* object = nullptr;
  {
    const TScopedMark resolving(m_resolving, objectNumber);
    object = ParseNumberedObject(objectNumber, m_pool);
  }
  if (object == nullptr) return nullptr;
  if (m_cacheNumbers.size() >= static_cast<std::size_t>(kCacheSize)) {
    m_cacheNumbers.erase(m_cacheNumbers.begin());
    m_cacheObjects.erase(m_cacheObjects.begin());
  }
  m_cacheNumbers.push_back(objectNumber);
  m_cacheObjects.push_back(object);
  return object;
}

TPDFObject* TSmartPDFReader::ResolveForPool(std::int32_t objectNumber) {
  return GetCachedObject(objectNumber);
}

TPDFDictionary* TSmartPDFReader::TrailerDictionary(ByteView key) {
  const auto lookUp = [&](const TPDFDictionary* trailer) -> TPDFObject* {
    if (trailer == nullptr) return nullptr;
    TPDFObject* value = trailer->GetValue(key, false);
    if (const auto* reference = PDFCast<TPDFIndRef>(value)) return GetCachedObject(reference->ObjectNumber());
    return value;
  };
  TPDFObject* value = lookUp(m_trailer);
  const auto& trailers = m_table.Trailers();
  for (std::size_t i = 0; value == nullptr && i < trailers.size(); ++i)
    value = lookUp(trailers[i]);
  return PDFCast<TPDFDictionary>(value);
}

TPDFIndRef* TSmartPDFReader::TrailerReference(ByteView key) {
  TPDFObject* value = m_trailer != nullptr ? m_trailer->GetValue(key, false) : nullptr;
  const auto& trailers = m_table.Trailers();
  for (std::size_t i = 0; value == nullptr && i < trailers.size(); ++i)
    if (trailers[i] != nullptr) value = trailers[i]->GetValue(key, false);
  return PDFCast<TPDFIndRef>(value);
}

void TSmartPDFReader::MakeInfoIndirect() {
  // A direct "Info" would stay in the trailer, which is never encrypted: it becomes an object
  // of its own after the source's last one, handed out like the others.
  auto* info = PDFCast<TPDFDictionary>(m_trailer->GetValue("Info", false));
  if (info == nullptr || m_ownObjectNumber != 0 || ObjectCount() >= INT32_MAX - 1) return;
  m_ownObjectText = info->ToText();
  m_ownObjectNumber = m_table.AppendEntry(TXRefEntry{0, 0, 'n', true});
  m_trailer->SetValue("Info", m_pool.NewReference(m_ownObjectNumber, 0));
}

void TSmartPDFReader::PrepareTrailer() {
  if (m_trailer == nullptr) return;
  if (m_trailer->IndexOfKey("Info") < 0)
    if (TPDFIndRef* info = TrailerReference("Info")) m_trailer->SetValue("Info", info);
  // Without any root there is nothing to point at; an entry without a value is not written.
  if (m_trailer->IndexOfKey("Root") < 0)
    if (TPDFIndRef* root = TrailerReference("Root")) m_trailer->SetValue("Root", root);
  MakeInfoIndirect();
  m_trailer->SetValue("Size", m_pool.NewNumber(ObjectCount() + 1));

  // Keys of RC4 and AES-128 depend on the identifier: it must differ between any two files.
  const ByteString identifier = RandomBytes(kFileIdentifierBytes);
  TPDFObject* id = m_trailer->GetValue("ID", false);
  TPDFObject* resolved = id;
  if (const auto* reference = PDFCast<TPDFIndRef>(id)) resolved = GetCachedObject(reference->ObjectNumber());
  if (auto* array = PDFCast<TPDFArray>(resolved); array != nullptr && IsWellFormedFileId(array)) {
    auto* second = PDFCast<TPDFString>(array->GetItem(1));
    second->SetValue(identifier);
    second->SetMode(TStringMode::Hex);
    // The new value must reach the output, which copies a referenced ID object from the source.
    if (resolved != id) m_trailer->SetValue("ID", array);
  } else {
    // Missing or malformed (one element, not strings, an empty first string): no reader could
    // compute the keys from it, so it is replaced whole.
    TPDFArray* fresh = m_pool.NewArray();
    fresh->AddItem(m_pool.NewString(identifier, TStringMode::Hex));
    fresh->AddItem(m_pool.NewString(identifier, TStringMode::Hex));
    m_trailer->SetValue("ID", fresh);
    if (m_onIdCreated) m_onIdCreated(*this);
  }

  for (const ByteView key : {"Prev", "XRefStm", "DecodeParms", "Filter", "Length", "Type", "W", "Index"})
    m_trailer->DeleteEntry(key);
}

}  // namespace lq
