// Reaching a document's objects: their text in the file image or in an object
// stream, and parsing it on first use.
#include <algorithm>
#include <string>

#include "pdflib/document/PDFXRefReader.h"
#include "pdflib/document/RaduzORUDocument.h"

namespace lq {

namespace {

// Loads nest when an object's Length or object stream is itself still to be
// loaded; a hostile chain of them must not exhaust the stack.
constexpr int kMaxLoadDepth = 64;

bool IsPDFWhite(char c) {
  return c == '\0' || c == '\t' || c == '\n' || c == '\f' || c == '\r' || c == ' ';
}

bool IsNumberChar(char c) {
  return (c >= '0' && c <= '9') || c == '.';
}

// A run of digits as an object or generation number; false for anything else.
bool ParseHeaderNumber(ByteView run, std::int32_t& value) {
  if (run.empty() || run.size() > 10) return false;
  std::int64_t v = 0;
  for (char c : run) {
    if (c < '0' || c > '9') return false;
    v = v * 10 + (c - '0');
  }
  if (v > 0x7FFFFFFF) return false;
  value = static_cast<std::int32_t>(v);
  return true;
}

ByteString HeaderText(const TPDFIndObj& holder) {
  return std::to_string(holder.ObjectNumber()) + " " + std::to_string(holder.Generation()) + " obj\r";
}

}  // namespace

TPDFObject* TPDFIndObj::GetObject() {
  if (!m_loaded) {
    // Too deep: read as missing for now, and load properly when asked from a shallower place.
    if (m_document->m_loadDepth >= kMaxLoadDepth) return nullptr;
    ++m_document->m_loadDepth;
    try {
      Load();
    } catch (...) {
      --m_document->m_loadDepth;
      throw;
    }
    --m_document->m_loadDepth;
  }
  if (!m_processed && m_object != nullptr) m_document->DecryptOnFirstUse(*this);
  return m_object;
}

void TPDFIndObj::Load() {
  m_document->LoadObject(*this);
}

void TPDFIndObj::SetObject(TPDFObject* object) {
  m_object = object;
  m_loaded = true;
  m_processed = true;
}

ByteString TPDFDocument::ObjectText(const TPDFIndObj& holder) {
  if (holder.OwnText()) return *holder.OwnText();
  if (holder.Compressed()) return CompressedObjectText(holder);
  const ByteString& image = m_image.Data();
  const auto size = static_cast<std::int64_t>(image.size());
  const std::int64_t start = holder.Start();
  if (start <= 0 || start >= size || holder.Length() <= 0) return {};
  const std::int64_t length = std::min(holder.Length(), size - start);
  return image.substr(static_cast<std::size_t>(start), static_cast<std::size_t>(length));
}

TPDFObjectStream* TPDFDocument::ObjectStreamCache(TPDFStream* stream) {
  if (stream->AttachedObject() != nullptr) return stream->AttachedObject();
  const TPDFDictionary* dictionary = stream->Dictionary();
  std::int64_t first = 0;
  std::int64_t count = 0;
  if (!PDFNumberAsInt64(dictionary->GetValue("First", true), first)) first = 0;
  if (!PDFNumberAsInt64(dictionary->GetValue("N", true), count)) count = 0;
  ByteString data = stream->GetDecodedData();
  const std::size_t headerSize =
      first <= 0
          ? 0
          : static_cast<std::size_t>(std::min<std::int64_t>(first, static_cast<std::int64_t>(data.size())));
  auto* offsets = PDFCast<TPDFArray>(m_pool.ParseText("[ " + data.substr(0, headerSize) + " ]"));
  m_objectStreams.push_back(
      std::make_unique<TPDFObjectStream>(stream, std::move(data), offsets, first, count));
  stream->SetAttachedObject(m_objectStreams.back().get());
  return m_objectStreams.back().get();
}

ByteString TPDFDocument::CompressedObjectText(const TPDFIndObj& holder) {
  const ByteString header = HeaderText(holder);
  const ByteString nullText = header + "null\rendobj";
  TPDFIndObj* streamHolder = ObjectByNumber(holder.ObjectStreamNumber());
  if (streamHolder == nullptr || streamHolder == &holder) return nullText;
  auto* stream = PDFCast<TPDFStream>(streamHolder->GetObject());
  if (stream == nullptr || stream->Dictionary()->GetTypeName() != "ObjStm") return nullText;
  TPDFObjectStream* cache = ObjectStreamCache(stream);

  const std::int64_t first = cache->First();
  const std::int64_t count = cache->Count();
  std::int64_t k = holder.StreamIndex();
  const TPDFArray* offsets = cache->Offsets();
  if (first <= 0 || count <= 0 || offsets == nullptr || offsets->ItemCount() / 2 < count) return nullText;
  auto numberAt = [&](std::int64_t slot) {
    std::int64_t number = -1;
    return slot >= 0 && slot < count && PDFNumberAsInt64(offsets->GetItem(static_cast<int>(2 * slot)), number)
               ? number
               : -1;
  };
  // A slot that names another object: the object is sought by its number, as
  // other readers do, so that a wrong index loses nothing.
  if (numberAt(k) != holder.ObjectNumber()) k = cache->FindSlot(holder.ObjectNumber());
  if (k < 0) return nullText;
  const int slot = static_cast<int>(2 * k);
  std::int64_t relative = 0;
  if (!PDFNumberAsInt64(offsets->GetItem(slot + 1), relative)) return nullText;
  const ByteString& data = cache->Data();
  const auto size = static_cast<std::int64_t>(data.size());
  const std::int64_t start = first + relative;
  std::int64_t end = size;
  std::int64_t nextRelative = 0;
  if (k < count - 1 && PDFNumberAsInt64(offsets->GetItem(slot + 3), nextRelative)) end = first + nextRelative;
  if (start < 0 || start > size) return nullText;
  end = std::clamp(end, start, size);
  return header + data.substr(static_cast<std::size_t>(start), static_cast<std::size_t>(end - start));
}

TPDFObject* TPDFDocument::AttachStreamData(TPDFObject* object, ByteView text, std::size_t objectEnd) {
  auto* dictionary = PDFCast<TPDFDictionary>(object);
  if (dictionary == nullptr || text.find("stream") == ByteView::npos || objectEnd + 13 > text.size())
    return object;
  const std::size_t keyword = text.find("stream", objectEnd);
  if (keyword == ByteView::npos) return object;
  std::size_t p = keyword + 6;
  while (p < text.size() && (text[p] == '\0' || text[p] == '\t' || text[p] == '\f' || text[p] == ' '))
    ++p;
  std::size_t start = 0;
  if (text.substr(p, 2) == "\r\n")
    start = p + 2;
  else if (p < text.size() && (text[p] == '\r' || text[p] == '\n'))
    start = p + 1;
  else
    return object;

  TPDFObject* lengthValue = dictionary->GetValue("Length", false);
  if (const auto* reference = PDFCast<TPDFIndRef>(lengthValue); reference != nullptr) {
    TPDFIndObj* holder = ObjectByNumber(reference->ObjectNumber());
    lengthValue = holder != nullptr ? holder->GetObject() : nullptr;
  }
  const auto* lengthNumber = PDFCast<TPDFNumeric>(lengthValue);
  if (lengthNumber == nullptr) return object;
  const auto declared = static_cast<std::size_t>(std::max(0, lengthNumber->AsInteger()));

  std::size_t length = 0;
  if (declared > text.size() - start) {
    // The Length runs past the object: take the data up to the "endstream" at
    // the object's end, or failing that the first one after the data start.
    const std::size_t tail = text.size() >= 20 ? text.size() - 20 : 0;
    std::size_t end = text.rfind("endstream");
    if (end == ByteView::npos || end < tail || end < start) end = text.find("endstream", start);
    if (end == ByteView::npos) return object;
    length = end - start;
  } else {
    auto at = [&](std::size_t i) { return i < text.size() ? text[i] : 'x'; };
    std::size_t e = start + declared;
    if (const char c = at(e); c == '\0' || c == '\t' || c == '\f' || c == ' ') ++e;
    if (at(e) == 'n' && e > 0) --e;
    if (at(e) == '\r') ++e;
    const std::size_t rest = at(e) == '\n' ? e + 1 : e;
    const std::size_t found = rest <= text.size() ? text.find("endstream", rest) : ByteView::npos;
    if (found == ByteView::npos) return object;
    length = declared + (found - rest);
    if (length > text.size() - start) length = text.size() - start;
  }

  TPDFStream* stream = m_pool.NewStreamFromParts(ByteString(text.substr(start, length)), dictionary);
  if (auto* size = PDFCast<TPDFNumeric>(dictionary->GetValue("Length", false)); size != nullptr)
    size->SetValue(static_cast<double>(length));
  else
    dictionary->SetValue("Length", m_pool.NewNumber(static_cast<double>(length)));
  return stream;
}

void TPDFDocument::LoadObject(TPDFIndObj& holder) {
  holder.m_loaded = true;
  const ByteString text = ObjectText(holder);
  if (holder.m_object != nullptr) {
    m_pool.ReleaseObject(holder.m_object);
    holder.m_object = nullptr;
  }
  // Objects from object streams were decrypted with their stream.
  if (holder.Compressed()) holder.m_processed = true;

  const ByteView view(text);
  std::size_t i = 0;
  auto numberRun = [&] {
    while (i < view.size() && !IsNumberChar(view[i]))
      ++i;
    const std::size_t from = i;
    while (i < view.size() && IsNumberChar(view[i]))
      ++i;
    return view.substr(from, i - from);
  };
  std::int32_t objectNumber = 0;
  std::int32_t generation = 0;
  const bool numbered = ParseHeaderNumber(numberRun(), objectNumber);
  if (!numbered || !ParseHeaderNumber(numberRun(), generation) || objectNumber != holder.ObjectNumber() ||
      generation != holder.Generation()) {
    holder.m_object = m_pool.NewNull();
    return;
  }
  while (i < view.size() && IsPDFWhite(view[i]))
    ++i;
  const ByteView rest = view.substr(i);
  std::size_t keywordEnd = 0;
  if (rest.starts_with("obj(") || rest.starts_with("obj<<") || rest.starts_with("obj[") ||
      rest.starts_with("obj/")) {
    keywordEnd = 3;
  } else {
    while (keywordEnd < rest.size() && !IsPDFWhite(rest[keywordEnd]))
      ++keywordEnd;
    if (rest.substr(0, keywordEnd) != "obj") {
      holder.m_object = m_pool.NewNull();
      return;
    }
  }
  const ByteView body = rest.substr(keywordEnd);
  std::size_t consumed = 0;
  TPDFObject* object = m_pool.ParseTextAt(body, consumed);
  object = AttachStreamData(object, body, consumed);
  object->MakeIndirect(objectNumber, generation);
  holder.m_object = object;
}

}  // namespace lq
