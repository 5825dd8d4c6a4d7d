// Reaching a document's objects: their text in the file image or in an object
// stream, and parsing it on first use.
#include <algorithm>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "pdflib/document/PDFXRefReader.h"
#include "pdflib/document/RaduzORUDocument.h"
#include "pdflib/structure/PdfSyntax.h"
#include "pdflib/structure/StreamData.h"

namespace lq {

namespace {

// What a window reads ahead while pages are counted.
constexpr std::int64_t kPageWalkReadAhead = std::int64_t{64} << 10;

// Loads nest when an object's Length or object stream is itself still to be
// loaded; a hostile chain of them must not exhaust the stack.
constexpr int kMaxLoadDepth = 64;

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

// Keeps the read window where it is while an object's text in it is parsed.
class TPDFDocument::TWindowPin {
 public:
  explicit TWindowPin(TPDFDocument& document) : m_document(document) { ++m_document.m_windowPins; }
  ~TWindowPin() { --m_document.m_windowPins; }
  TWindowPin(const TWindowPin&) = delete;
  TWindowPin& operator=(const TWindowPin&) = delete;

 private:
  TPDFDocument& m_document;
};

ByteView TPDFDocument::SourceRange(std::int64_t start, std::int64_t length, ByteString& scratch) {
  if (m_source == nullptr) {
    const ByteString& image = m_image.Data();
    const auto size = static_cast<std::int64_t>(image.size());
    if (start < 0 || start >= size || length <= 0) return {};
    return ByteView(image).substr(static_cast<std::size_t>(start),
                                  static_cast<std::size_t>(std::min(length, size - start)));
  }
  if (start < 0 || start >= m_sourceSize || length <= 0) return {};
  length = std::min(length, m_sourceSize - start);
  for (int w = 0; w < 2; ++w) {
    const TSourceWindow& window = m_windows[w];
    if (start >= window.start && start + length <= window.start + static_cast<std::int64_t>(window.length)) {
      m_lastWindow = w;
      return ByteView(window.bytes)
          .substr(static_cast<std::size_t>(start - window.start), static_cast<std::size_t>(length));
    }
  }
  // Every read is exact: a source that became shorter since loading raises
  // rather than give objects cut short.
  if (m_windowPins > 0 || length > kSourceWindowBytes) {
    scratch.assign(static_cast<std::size_t>(length), '\0');
    m_source->Seek(start);
    m_source->ReadExact(scratch.data(), scratch.size());
    return scratch;
  }
  // Reading moves forward (saving) or backward (a page tree walked from its
  // end): the window reaches ahead in the direction of travel.
  const TSourceWindow& last = m_windows[m_lastWindow];
  std::int64_t from = start;
  if (last.length > 0 && start < last.start)
    from = std::max<std::int64_t>(0, start + length - std::max(m_readAhead, length));
  const std::int64_t count = std::min(std::max(m_readAhead, length), m_sourceSize - from);
  // The window used less recently is read anew.
  if (last.length > 0) m_lastWindow = 1 - m_lastWindow;
  TSourceWindow& window = m_windows[m_lastWindow];
  if (window.bytes.size() < static_cast<std::size_t>(kSourceWindowBytes))
    window.bytes.assign(static_cast<std::size_t>(kSourceWindowBytes), '\0');
  window.length = 0;
  m_source->Seek(from);
  m_source->ReadExact(window.bytes.data(), static_cast<std::size_t>(count));
  window.start = from;
  window.length = static_cast<std::size_t>(count);
  return ByteView(window.bytes)
      .substr(static_cast<std::size_t>(start - from), static_cast<std::size_t>(length));
}

ByteString TPDFDocument::ObjectText(const TPDFIndObj& holder) {
  ByteString scratch;
  const ByteView text = ObjectTextView(holder, scratch);
  return scratch.data() == text.data() ? std::move(scratch) : ByteString(text);
}

ByteView TPDFDocument::ObjectTextView(const TPDFIndObj& holder, ByteString& scratch) {
  if (holder.OwnText()) return *holder.OwnText();
  if (holder.Compressed()) {
    scratch = CompressedObjectText(holder);
    return scratch;
  }
  // Offset 0 is a header's, so an entry pointing there names a missing object, unless the
  // source has no header.
  if (holder.Start() < 0 || (holder.Start() == 0 && !m_headerless)) return {};
  return SourceRange(holder.Start(), holder.Length(), scratch);
}

void TPDFDocument::UnloadObject(TPDFIndObj& holder, bool processed) {
  // Everything the parser made for this value: containers, their keys and
  // items, a stream's dictionary. References are objects of their own and are
  // not followed.
  std::vector<TPDFObject*> tree;
  std::vector<TPDFObject*> pending;
  if (holder.m_object != nullptr) pending.push_back(holder.m_object);
  while (!pending.empty()) {
    TPDFObject* object = pending.back();
    pending.pop_back();
    tree.push_back(object);
    if (const auto* dictionary = PDFCast<TPDFDictionary>(object)) {
      for (int i = 0; i < dictionary->EntryCount(); ++i) {
        const TPDFDictionary::TEntry entry = dictionary->GetEntry(i);
        if (entry.key != nullptr) tree.push_back(entry.key);
        if (entry.value != nullptr) pending.push_back(entry.value);
      }
    } else if (const auto* array = PDFCast<TPDFArray>(object)) {
      for (int i = 0; i < array->ItemCount(); ++i)
        if (TPDFObject* item = array->GetItem(i)) pending.push_back(item);
    } else if (const auto* stream = PDFCast<TPDFStream>(object)) {
      if (stream->Dictionary() != nullptr) pending.push_back(stream->Dictionary());
    }
  }
  holder.m_object = nullptr;
  holder.m_loaded = false;
  holder.m_processed = processed;
  m_pool.DiscardObjects(tree);
}

const TPDFObjectStream* TPDFDocument::LoadObjectStream(std::int32_t streamNumber, const TPDFIndObj& holder) {
  if (const TPDFObjectStream* held = m_objectStreams.Find(streamNumber)) return held;
  TPDFIndObj* streamHolder = ObjectByNumber(streamNumber);
  if (streamHolder == nullptr || streamHolder == &holder) return nullptr;
  const bool wasLoaded = streamHolder->Loaded();
  const bool wasProcessed = streamHolder->Processed();
  // Getting the stream decrypts it first when the document is encrypted.
  const auto* stream = PDFCast<TPDFStream>(streamHolder->GetObject());
  if (stream == nullptr) return nullptr;
  const TPDFObjectStream* objectStream =
      m_objectStreams.Add(std::make_unique<TPDFObjectStream>(streamNumber, *stream));
  // The decoded copy is all that is needed of a stream nobody asked for: the
  // encoded one is read again should the cache drop the decoded one.
  if (!wasLoaded) UnloadObject(*streamHolder, wasProcessed);
  return objectStream;
}

int TPDFDocument::CountPages() {
  // Pages lie between their content and images: reading a whole window
  // ahead for each would read most of the file for a few bytes a page.
  struct TReadAhead {
    std::int64_t& value;
    std::int64_t saved;
    ~TReadAhead() { value = saved; }
  } const restore{m_readAhead, m_readAhead};
  m_readAhead = kPageWalkReadAhead;
  // The holder the last open loaded, and how it was before.
  TPDFIndObj* opened = nullptr;
  bool wasLoaded = true;
  bool wasProcessed = false;
  return m_pageTree.CountPagesReleasing(
      [&](const TPDFIndRef& reference) {
        opened = ObjectByNumber(reference.ObjectNumber());
        wasLoaded = opened == nullptr || opened->Loaded();
        wasProcessed = opened != nullptr && opened->Processed();
        return reference.Resolve();
      },
      [&](const TPDFIndRef&) {
        // Only what the count itself loaded: anything held before may be
        // pointed at from elsewhere.
        if (opened != nullptr && !wasLoaded && opened->Loaded()) UnloadObject(*opened, wasProcessed);
        opened = nullptr;
      });
}

ByteString TPDFDocument::CompressedObjectText(const TPDFIndObj& holder) {
  const ByteString header = HeaderText(holder);
  const TPDFObjectStream* objectStream = LoadObjectStream(holder.ObjectStreamNumber(), holder);
  const auto text = objectStream != nullptr
                        ? objectStream->ObjectText(holder.ObjectNumber(), holder.StreamIndex())
                        : std::nullopt;
  if (!text) return header + "null\rendobj";
  return header + ByteString(*text);
}

TPDFObject* TPDFDocument::AttachStreamData(TPDFObject* object, ByteView text, std::size_t objectEnd) {
  auto* dictionary = PDFCast<TPDFDictionary>(object);
  if (dictionary == nullptr || text.find("stream", objectEnd) == ByteView::npos) return object;
  std::optional<std::int64_t> declared;
  TPDFObject* lengthValue = dictionary->GetValue("Length", false);
  if (const auto* reference = PDFCast<TPDFIndRef>(lengthValue); reference != nullptr) {
    TPDFIndObj* holder = ObjectByNumber(reference->ObjectNumber());
    lengthValue = holder != nullptr ? holder->GetObject() : nullptr;
  }
  std::int64_t value = 0;
  if (NumberAsInt64(lengthValue, value)) declared = value;
  // Without a usable Length the data is still found by its "endstream": dropping the
  // stream would lose the object's content.
  const auto span = FindStreamData(text, objectEnd, declared);
  if (!span) return object;

  TPDFStream* stream =
      m_pool.NewStreamFromParts(ByteString(text.substr(span->Start, span->Length)), dictionary);
  if (auto* size = PDFCast<TPDFNumeric>(dictionary->GetValue("Length", false)); size != nullptr) {
    size->SetValue(static_cast<double>(span->Length));
  } else {
    const TPDFDictionary::TEntry old = dictionary->GetEntry(dictionary->IndexOfKey("Length"));
    dictionary->SetValue("Length", m_pool.NewNumber(static_cast<double>(span->Length)));
    // The parser made the old key and reference for this dictionary alone; a
    // shared name among them stays.
    TPDFObject* const replaced[] = {old.key, old.value};
    m_pool.DiscardObjects(replaced);
  }
  return stream;
}

std::optional<ByteView> TPDFDocument::ObjectBody(const TPDFIndObj& holder, ByteView text) {
  const ByteView view = text;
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
      generation != holder.Generation())
    return std::nullopt;
  while (i < view.size() && IsPdfWhitespace(view[i]))
    ++i;
  const ByteView rest = view.substr(i);
  std::size_t keywordEnd = 0;
  if (rest.starts_with("obj(") || rest.starts_with("obj<<") || rest.starts_with("obj[") ||
      rest.starts_with("obj/")) {
    keywordEnd = 3;
  } else {
    while (keywordEnd < rest.size() && !IsPdfWhitespace(rest[keywordEnd]))
      ++keywordEnd;
    if (rest.substr(0, keywordEnd) != "obj") return std::nullopt;
  }
  return rest.substr(keywordEnd);
}

void TPDFDocument::LoadObject(TPDFIndObj& holder) {
  holder.m_loaded = true;
  // A view into the image where the text lies there: the image does not
  // change while an object loads.
  ByteString scratch;
  const ByteView text = ObjectTextView(holder, scratch);
  const TWindowPin pin(*this);
  if (holder.m_object != nullptr) {
    m_pool.ReleaseObject(holder.m_object);
    holder.m_object = nullptr;
  }
  // Objects from object streams were decrypted with their stream.
  if (holder.Compressed()) holder.m_processed = true;

  const std::optional<ByteView> body = ObjectBody(holder, text);
  if (!body) {
    holder.m_object = m_pool.NewNull();
    return;
  }
  std::size_t consumed = 0;
  TPDFObject* object = m_pool.ParseTextAt(*body, consumed);
  object = AttachStreamData(object, *body, consumed);
  object->MakeIndirect(holder.ObjectNumber(), holder.Generation());
  holder.m_object = object;
}

bool TPDFDocument::AppendEncryptedText(const TPDFIndObj& holder, ByteString& out) {
  // Text this long is a stream's (or junk): reading it here as well as to
  // load the object would read it twice.
  if (holder.OwnText() == nullptr && !holder.Compressed() && holder.Length() > kSourceWindowBytes)
    return false;
  ByteString scratch;
  const ByteView text = ObjectTextView(holder, scratch);
  const TWindowPin pin(*this);
  const std::optional<ByteView> body = ObjectBody(holder, text);
  if (!body) return false;
  // The key first: ObjectKey reads a changed Encrypt entry anew.
  const ByteString key = ObjectKey(holder.ObjectNumber(), holder.Generation());
  if (key.empty()) return false;
  const bool aes = m_encryption.aesKind != 0;
  TStringRewrite rewrite;
  if (m_encryption.coverage.strings)
    rewrite.String = [&](ByteView bytes, ByteString& result) {
      EncryptPDFBytesInto(bytes, key, aes, result, &m_cipher);
    };
  const std::size_t start = out.size();
  std::size_t consumed = 0;
  // What loading would take for a stream's data goes the long way, with the
  // stream's own rules.
  if (RewriteDictionaryStrings(*body, rewrite, out, consumed) &&
      body->find("stream", consumed) == ByteView::npos)
    return true;
  // erase rather than a shrinking resize, which GCC 12 takes for an overlapping copy at -O3.
  out.erase(start);
  return false;
}

}  // namespace lq
