// The direct reader's object access: object text, object streams, stream data, the
// object cache, trailer lookups and the trailer prepared for a new file.
#include <algorithm>
#include <cmath>

#include "pdflib/crypto/Digests.h"
#include "pdflib/crypto/UniqueToken.h"
#include "pdflib/smartaccess/SmartPDFBytes.h"
#include "pdflib/smartaccess/SmartPDFReader.h"
#include "pdflib/smartaccess/StartXRef.h"
#include "pdflib/structure/Filters.h"

namespace lq {

namespace {

// Object streams that refer to each other for their lengths are not loaded deeper than this.
constexpr std::size_t kMaxNestedObjectStreams = 8;
// Fewer bytes than this after a dictionary cannot hold "stream", a line end and "endstream".
constexpr std::size_t kShortestStreamTail = 13;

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

// The length of the data in front of "endstream" at position end, without the line end
// that belongs to the keyword.
std::size_t DataBefore(ByteView text, std::size_t start, std::size_t end) {
  if (end > start && text[end - 1] == '\n') --end;
  if (end > start && text[end - 1] == '\r') --end;
  return end - start;
}

}  // namespace

ByteString TSmartPDFReader::ReadObjectText(std::int32_t objectNumber) {
  if (objectNumber < 1) return {};
  const TXRefEntry* entry = Entry(objectNumber);
  if (entry == nullptr) return {};
  if (entry->Kind == 'c') return ReadCompressedText(objectNumber, *entry);
  if (entry->Kind != 'n') return {};
  const std::int64_t offset = entry->Field2;
  if (offset < 0 || offset >= m_fileSize) return {};
  // The object ends where the next known object or section begins.
  const auto next = std::upper_bound(m_offsets.begin(), m_offsets.end(), offset);
  const std::int64_t end = next == m_offsets.end() ? m_fileSize : *next;
  ByteString text = ReadRange(m_stream, offset, end - offset);
  const auto keyword = text.find("obj");
  if (keyword == ByteString::npos) return {};
  text.erase(0, keyword + 3);
  return text;
}

ByteString TSmartPDFReader::ReadCompressedText(std::int32_t objectNumber, const TXRefEntry& entry) {
  const auto streamNumber = static_cast<std::int32_t>(entry.Field2);
  const TObjectStream* objectStream = LoadObjectStream(streamNumber);
  if (objectStream == nullptr || !objectStream->Valid) return {};
  const auto& slots = objectStream->Slots;
  std::size_t index = entry.Field3 >= 0 ? static_cast<std::size_t>(entry.Field3) : slots.size();
  if (index >= slots.size() || slots[index].first != objectNumber) {
    // The entry's index is wrong, but the stream's own header still names the object: finding it
    // there keeps the object instead of losing it.
    index = 0;
    while (index < slots.size() && slots[index].first != objectNumber)
      ++index;
    if (index == slots.size()) return {};
  }
  const auto& slot = slots[index];
  const auto size = static_cast<std::int64_t>(objectStream->Data.size());
  const std::int64_t start = objectStream->First + slot.second;
  if (start < 0 || start > size) return {};
  std::int64_t end = size;
  if (index + 1 < slots.size()) end = objectStream->First + slots[index + 1].second;
  // A header whose offsets do not rise gives the object the rest of the data.
  if (end < start || end > size) end = size;
  return objectStream->Data.substr(static_cast<std::size_t>(start), static_cast<std::size_t>(end - start));
}

TSmartPDFReader::TObjectStream* TSmartPDFReader::LoadObjectStream(std::int32_t streamNumber) {
  if (const auto found = m_objectStreamIndex.find(streamNumber); found != m_objectStreamIndex.end()) {
    m_objectStreams.splice(m_objectStreams.begin(), m_objectStreams, found->second);
    return m_objectStreams.front().get();
  }
  // Object streams are never themselves compressed, and one whose loading needs itself ends here.
  const TXRefEntry* entry = Entry(streamNumber);
  if (streamNumber < 1 || entry == nullptr || entry->Kind != 'n') return nullptr;
  if (m_loadingStreams.count(streamNumber) != 0 || m_loadingStreams.size() >= kMaxNestedObjectStreams)
    return nullptr;
  const TScopedMark loading(m_loadingStreams, streamNumber);

  auto objectStream = std::make_unique<TObjectStream>();
  objectStream->Number = streamNumber;
  {
    // The stream object lives only while it is decoded; the cache keeps the decoded bytes.
    TPDFStructure pool;
    pool.SetResolveReference(m_pool.ResolveReference());
    auto* stream = PDFCast<TPDFStream>(ParseNumberedObject(streamNumber, pool));
    if (stream != nullptr) {
      if (m_encrypted && m_onObjectStreamLoaded) m_onObjectStreamLoaded(streamNumber, *stream);
      const TPDFDictionary& dictionary = *stream->Dictionary();
      const auto* count = PDFCast<TPDFNumeric>(dictionary.GetValue("N", false));
      const auto* first = PDFCast<TPDFNumeric>(dictionary.GetValue("First", false));
      if (dictionary.GetTypeName() == "ObjStm" && count != nullptr && first != nullptr) {
        objectStream->Data = stream->GetDecodedData();
        const std::int64_t n = NumberValue(count, 0);
        const std::int64_t firstOffset = NumberValue(first, -1);
        const auto dataSize = static_cast<std::int64_t>(objectStream->Data.size());
        // Each pair of the header takes at least 4 bytes, so N beyond that is absurd.
        if (n > 0 && n <= dataSize / 4 && firstOffset >= 0 && firstOffset <= dataSize) {
          TPDFStructure scratch;
          const ByteString header =
              "[ " + objectStream->Data.substr(0, static_cast<std::size_t>(firstOffset)) + " ]";
          const auto* pairs = PDFCast<TPDFArray>(scratch.ParseText(header));
          if (pairs != nullptr && pairs->ItemCount() >= 2 * n) {
            objectStream->Slots.reserve(static_cast<std::size_t>(n));
            for (int i = 0; i < n; ++i) {
              const std::int64_t number = NumberValue(pairs->GetItem(2 * i), 0);
              const std::int64_t offset = NumberValue(pairs->GetItem(2 * i + 1), 0);
              objectStream->Slots.emplace_back(
                  static_cast<std::int32_t>(std::clamp<std::int64_t>(number, -1, INT32_MAX)), offset);
            }
            objectStream->First = firstOffset;
            objectStream->Valid = true;
          }
        }
      }
    }
  }
  if (!objectStream->Valid) objectStream->Data.clear();
  m_objectStreamBytes += objectStream->Data.size();
  m_objectStreams.push_front(std::move(objectStream));
  m_objectStreamIndex[streamNumber] = m_objectStreams.begin();
  // The oldest decoded streams go when the cache is full; the newest always stays.
  while (m_objectStreamBytes > kObjectStreamCacheBytes && m_objectStreams.size() > 1) {
    m_objectStreamBytes -= m_objectStreams.back()->Data.size();
    m_objectStreamIndex.erase(m_objectStreams.back()->Number);
    m_objectStreams.pop_back();
  }
  return m_objectStreams.front().get();
}

TPDFObject* TSmartPDFReader::ParseNumberedObject(std::int32_t objectNumber, TPDFStructure& pool) {
  ByteString text = ReadObjectText(objectNumber);
  if (text.empty()) return nullptr;
  std::size_t consumed = 0;
  TPDFObject* object = pool.ParseTextAt(text, consumed);
  auto* dictionary = PDFCast<TPDFDictionary>(object);
  if (dictionary == nullptr) return object;
  std::size_t dataStart = 0;
  std::size_t dataLength = 0;
  if (!FindStreamData(text, consumed, *dictionary, dataStart, dataLength)) return dictionary;
  // Cut the data out in place: a large image is not copied again.
  text.erase(dataStart + dataLength);
  text.erase(0, dataStart);
  return pool.NewStreamFromParts(std::move(text), dictionary);
}

bool TSmartPDFReader::FindStreamData(ByteView text, std::size_t afterObject, const TPDFDictionary& dictionary,
                                     std::size_t& dataStart, std::size_t& dataLength) {
  if (afterObject == 0 || text.size() < afterObject + kShortestStreamTail) return false;
  // Only blanks may stand between the dictionary and "stream": a keyword further on belongs to
  // bytes that are not this object's.
  std::size_t at = afterObject;
  while (at < text.size() && IsPdfWhitespace(text[at]))
    ++at;
  if (text.substr(at, 6) != "stream") return false;
  at += 6;
  while (at < text.size() && IsPadding(text[at]))
    ++at;
  if (at < text.size() && text[at] == '\r') {
    ++at;
    if (at < text.size() && text[at] == '\n') ++at;
  } else if (at < text.size() && text[at] == '\n') {
    ++at;
  } else {
    return false;
  }
  const std::size_t start = at;
  dataStart = start;

  std::int64_t length = -1;
  if (ResolveLength(dictionary.GetValue("Length", false), length) && length >= 0 &&
      length <= static_cast<std::int64_t>(text.size() - start)) {
    std::size_t end = start + static_cast<std::size_t>(length);
    if (end < text.size() && IsPadding(text[end])) ++end;
    if (end < text.size() && text[end] == 'n') --end;
    if (end < text.size() && text[end] == '\r') ++end;
    const std::size_t rest = end < text.size() && text[end] == '\n' ? end + 1 : end;
    const auto found = text.find("endstream", rest);
    if (found != ByteView::npos) {
      // A Length too small takes every byte up to "endstream"; one too large is cut there.
      const std::size_t byLength = static_cast<std::size_t>(length) + (found - rest);
      dataLength = std::min(byLength, found - start);
      return true;
    }
  }
  // Without a usable Length, or when "endstream" is not where Length says, the data runs to the
  // first "endstream": dropping the stream would lose the object's content.
  const auto found = text.find("endstream", start);
  if (found == ByteView::npos) return false;
  dataLength = DataBefore(text, start, found);
  return true;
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
  for (std::size_t i = 0; value == nullptr && i < m_trailers.size(); ++i)
    value = lookUp(m_trailers[i]);
  return PDFCast<TPDFDictionary>(value);
}

TPDFIndRef* TSmartPDFReader::TrailerReference(ByteView key) {
  TPDFObject* value = m_trailer != nullptr ? m_trailer->GetValue(key, false) : nullptr;
  for (std::size_t i = 0; value == nullptr && i < m_trailers.size(); ++i)
    if (m_trailers[i] != nullptr) value = m_trailers[i]->GetValue(key, false);
  return PDFCast<TPDFIndRef>(value);
}

void TSmartPDFReader::PrepareTrailer() {
  if (m_trailer == nullptr) return;
  m_trailer->SetValue("Size", m_pool.NewNumber(ObjectCount() + 1));
  if (m_trailer->IndexOfKey("Info") < 0)
    if (TPDFIndRef* info = TrailerReference("Info")) m_trailer->SetValue("Info", info);
  // Without any root there is nothing to point at; an entry without a value is not written.
  if (m_trailer->IndexOfKey("Root") < 0)
    if (TPDFIndRef* root = TrailerReference("Root")) m_trailer->SetValue("Root", root);

  const ByteString identifier = Md5Digest(NewUniqueToken());
  if (TPDFObject* id = m_trailer->GetValue("ID", false)) {
    TPDFObject* resolved = id;
    if (const auto* reference = PDFCast<TPDFIndRef>(id))
      resolved = GetCachedObject(reference->ObjectNumber());
    auto* array = PDFCast<TPDFArray>(resolved);
    if (array != nullptr && array->ItemCount() >= 2) {
      if (auto* second = PDFCast<TPDFString>(array->GetItem(1))) {
        second->SetValue(identifier);
        second->SetMode(TStringMode::Hex);
        // The new value must reach the output, which copies a referenced ID object from the source.
        if (resolved != id) m_trailer->SetValue("ID", array);
      }
    }
  } else {
    TPDFArray* array = m_pool.NewArray();
    array->AddItem(m_pool.NewString(identifier, TStringMode::Hex));
    array->AddItem(m_pool.NewString(identifier, TStringMode::Hex));
    m_trailer->SetValue("ID", array);
    if (m_onIdCreated) m_onIdCreated(*this);
  }

  for (const ByteView key : {"Prev", "XRefStm", "DecodeParms", "Filter", "Length", "Type", "W", "Index"})
    m_trailer->DeleteEntry(key);
}

}  // namespace lq
