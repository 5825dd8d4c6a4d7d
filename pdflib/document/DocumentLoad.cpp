// Loading a document: the file image, the header, the cross-reference data,
// the indirect-object holders, the page tree and the linearization dictionary.
#include <algorithm>
#include <cstring>

#include "pdflib/document/PDFXRefReader.h"
#include "pdflib/document/RaduzORUDocument.h"
#include "pdflib/structure/PdfSyntax.h"
#include "pdflib/structure/StartXRef.h"
#include "pdflib/structure/XRefScan.h"

namespace lq {

namespace {

// The text an entry's object starts with: "n g obj" with its number and generation.
std::string HeaderOf(const TLoadEntry& entry) {
  return std::to_string(entry.objectNumber) + " " + std::to_string(entry.generation) + " obj";
}

// Whether "%PDF-" occurs anywhere in source: read forward in one reused buffer, so that a
// large file costs time in proportion to its size and no more memory than the buffer.
bool HasHeaderMarker(TRaduzORUStream& source) {
  constexpr ByteView kMarker = "%PDF-";
  constexpr std::size_t kChunk = std::size_t{1} << 20;
  ByteString buffer(kChunk + kMarker.size(), '\0');
  std::size_t kept = 0;
  source.Seek(0);
  for (;;) {
    const std::size_t got = source.Read(buffer.data() + kept, kChunk);
    if (got == 0) return false;
    const ByteView text(buffer.data(), kept + got);
    if (text.find(kMarker) != ByteView::npos) return true;
    // The last bytes may hold the start of a marker that the next read completes.
    kept = std::min(text.size(), kMarker.size() - 1);
    std::memmove(buffer.data(), text.data() + text.size() - kept, kept);
  }
}

}  // namespace

int TPDFDocument::LoadFromSource(std::unique_ptr<TRaduzORUStream> source, const WideString& password) {
  Reset();
  if (source == nullptr) return kLoadNotPdf;
  int result = kLoadNotPdf;
  try {
    // Junk in front of the header moves every offset: such a file is read whole, as before,
    // also when the header lies beyond the header window. A file with no "%PDF-" anywhere that
    // the header check refuses is refused without being read whole: a search in windows costs
    // no memory, where reading a large file that is no PDF would cost its size.
    ByteString version;
    std::int64_t headerOffset = 0;
    const TSourceStart start = CheckSourceStart(ReadRange(*source, 0, kHeaderWindow), version, headerOffset);
    if (start == TSourceStart::kNotPdf && !HasHeaderMarker(*source)) return kLoadNotPdf;
    if (start != TSourceStart::kHeaderless && ReadRange(*source, 0, 5) != "%PDF-")
      return LoadFromStream(*source, password);
    m_fileSize = source->Size();
    m_sourceSize = m_fileSize;
    m_source = std::move(source);
    result = Parse(password, true);
    if (result == kLoadOk) ReportSourceStage(3);
  } catch (...) {
    result = kLoadNotPdf;
  }
  if (result != kLoadOk) Reset();
  return result;
}

int TPDFDocument::LoadFromStream(TRaduzORUStream& stream, const WideString& password) {
  Reset();
  int result = kLoadNotPdf;
  try {
    m_fileSize = stream.Size();
    ByteString& image = m_image.Data();
    image.resize(static_cast<std::size_t>(m_fileSize));
    stream.Seek(0);
    // Read in chunks so that a long read can report progress and be abandoned.
    for (std::size_t done = 0; done < image.size();) {
      const std::size_t chunk = std::min(kLoadChunkBytes, image.size() - done);
      stream.ReadExact(image.data() + done, chunk);
      done += chunk;
      if (m_onProgress) m_onProgress(static_cast<std::int64_t>(done), m_fileSize);
    }
    // With junk in front of the header the offsets may count from "%PDF-": that is tried by
    // dropping the junk before the data is taken for damaged and rebuilt.
    const bool junk = !image.starts_with("%PDF-");
    result = Parse(password, !junk);
    const std::size_t at = junk ? image.find("%PDF-") : ByteString::npos;
    if (result == kLoadNotPdf && at != ByteString::npos) {
      // Junk in front of the header: offsets count from "%PDF-", so drop what precedes it.
      ClearModel();
      image.erase(0, at);
      result = Parse(password, true);
    }
  } catch (...) {
    result = kLoadNotPdf;
  }
  if (result != kLoadOk) Reset();
  return result;
}

int TPDFDocument::Parse(const WideString& password, bool rebuild) {
  ByteString scratch;
  const ByteView head = SourceRange(0, kHeaderWindow, scratch);
  std::int64_t headerOffset = 0;
  const TSourceStart start = CheckSourceStart(head, m_version, headerOffset);
  if (start == TSourceStart::kNotPdf) return kLoadNotPdf;
  m_headerless = start == TSourceStart::kHeaderless;
  ReportSourceStage(1);
  if (!ReadCrossReference(rebuild, m_headerless)) return kLoadNotPdf;
  ReportSourceStage(2);
  // An identifier no reader could compute keys from is dropped; encryption makes a new one.
  if (const TPDFObject* id = m_trailer->GetValue("ID", true); id != nullptr && !IsWellFormedFileId(id))
    m_trailer->DeleteEntry("ID");

  const TPDFObject* encrypt = m_trailer->GetValue("Encrypt", false);
  const bool encrypted =
      PDFCast<TPDFDictionary>(encrypt) != nullptr || PDFCast<TPDFIndRef>(encrypt) != nullptr;
  if (encrypted) {
    CheckDocumentPassword(WideString());
    m_userPasswordEmpty = m_openedAsUser;
    CheckDocumentPassword(password);
    if (!m_openedAsUser && !m_openedAsOwner) return kLoadWrongPassword;
  }

  // An encrypted source whose page tree cannot be found once opened was not truly opened: a
  // password check can pass with a key that decrypts nothing (a crypt filter whose length
  // disagrees with the dictionary's), and the page tree in an object stream is then lost. It
  // is refused as encrypted, as the other path does, not taken for something not a PDF.
  TPDFDictionary* pages = PagesDictionary();
  if (pages == nullptr) return encrypted ? kLoadWrongPassword : kLoadNotPdf;
  m_pageTree = TPDFPageTree(pages);
  m_pageTree.SelectPage(1);
  NeutraliseLinearization();
  return kLoadOk;
}

void TPDFDocument::ReportSourceStage(int stage) {
  // Read on demand, loading reads little of the file: its progress is told
  // in thirds, header, cross-reference data and the rest.
  if (m_source != nullptr && m_onProgress) m_onProgress(m_sourceSize * stage / 3, m_sourceSize);
}

bool TPDFDocument::ReadCrossReference(bool rebuild, bool headerless) {
  m_loadEntries.clear();
  m_loadEntries.reserve(1000);
  m_trailer = nullptr;
  TPDFXRefReader reader(m_source != nullptr ? *m_source : static_cast<TRaduzORUStream&>(m_image));
  reader.SetOnSection([this](std::int64_t offset) { OnSection(offset); });
  reader.SetOnEntry([this](std::int32_t objectNumber, std::int64_t field2, char kind, std::int32_t field3) {
    OnEntry(objectNumber, field2, kind, field3);
  });
  reader.SetOnTrailer([this](const ByteString& text) { OnTrailer(text); });
  const bool ok = reader.ReadFile(rebuild, headerless);
  m_recovered = reader.Rebuilt();
  if (m_trailer == nullptr) m_trailer = m_pool.NewDictionary();
  if (!ok) return false;
  m_loadEntries.shrink_to_fit();
  BuildObjects();
  return true;
}

void TPDFDocument::OnSection(std::int64_t offset) {
  if (offset > 0) {
    m_sectionOffsets.push_back(offset);
    return;
  }
  for (std::int64_t& known : m_sectionOffsets)
    if (known == -offset) known = 0;
}

void TPDFDocument::OnEntry(std::int32_t objectNumber, std::int64_t field2, char kind, std::int32_t field3) {
  m_highestNumber = std::max(m_highestNumber, objectNumber);
  if (objectNumber < 1 || objectNumber > kMaxObjectNumber) return;
  // The newest section that lists a number decides it, a free entry included:
  // an object deleted by an incremental update stays deleted.
  if (kind != 'n' && kind != 'c') {
    m_seenNumbers.Add(objectNumber);
    return;
  }
  if (kind == 'n') {
    if (field3 > kMaxGeneration || !m_seenNumbers.Add(objectNumber)) return;
    TLoadEntry entry;
    entry.objectNumber = objectNumber;
    entry.generation = field3;
    entry.offset = field2;
    entry.inUse = true;
    m_loadEntries.push_back(entry);
  } else if (kind == 'c') {
    if (field2 < 1 || field2 > kMaxObjectNumber || !m_seenNumbers.Add(objectNumber)) return;
    TLoadEntry entry;
    entry.objectNumber = objectNumber;
    entry.inUse = true;
    entry.compressed = true;
    entry.objectStreamNumber = static_cast<std::int32_t>(field2);
    entry.streamIndex = field3;
    m_loadEntries.push_back(entry);
  }
}

void TPDFDocument::OnTrailer(const ByteString& text) {
  if (m_trailer != nullptr) return;
  auto* trailer = PDFCast<TPDFDictionary>(m_pool.ParseText(text));
  if (trailer == nullptr) return;
  for (const char* key : {"Prev", "Type", "W", "Index", "Length", "Filter"})
    trailer->RemoveKey(key);
  m_trailer = trailer;
}

void TPDFDocument::BuildObjects() {
  // Each object's text runs from its offset to the next known offset: of
  // another object or of a cross-reference section.
  struct TKey {
    std::int64_t offset;
    std::int32_t entry;  // index in m_loadEntries, -1 for a section
  };
  std::vector<TKey> keys;
  keys.reserve(m_sectionOffsets.size() + m_loadEntries.size());
  for (std::int64_t offset : m_sectionOffsets)
    keys.push_back({offset, -1});
  for (std::size_t i = 0; i < m_loadEntries.size(); ++i)
    keys.push_back({m_loadEntries[i].offset, static_cast<std::int32_t>(i)});
  // At one offset: entries before a section (an object listed at its own
  // cross-reference stream's offset gets no text), and of two entries the
  // lower number first, so that the higher one gets the object.
  std::sort(keys.begin(), keys.end(), [this](const TKey& a, const TKey& b) {
    if (a.offset != b.offset) return a.offset < b.offset;
    if ((a.entry < 0) != (b.entry < 0)) return b.entry < 0;
    if (a.entry < 0) return false;
    return m_loadEntries[static_cast<std::size_t>(a.entry)].objectNumber <
           m_loadEntries[static_cast<std::size_t>(b.entry)].objectNumber;
  });

  // Of several entries at one offset, the one that the object's own "n g obj"
  // names gets the text; when none does, the highest number does.
  ByteString scratch;
  for (std::size_t run = 0; run < keys.size();) {
    std::size_t end = run + 1;
    while (end < keys.size() && keys[end].offset == keys[run].offset && keys[end].entry >= 0)
      ++end;
    if (end - run > 1 && keys[run].entry >= 0) {
      const auto named = std::find_if(
          keys.begin() + static_cast<std::ptrdiff_t>(run), keys.begin() + static_cast<std::ptrdiff_t>(end),
          [&](const TKey& key) {
            const TLoadEntry& entry = m_loadEntries[static_cast<std::size_t>(key.entry)];
            if (entry.compressed) return false;
            const std::string header = HeaderOf(entry);
            return SourceRange(entry.offset, static_cast<std::int64_t>(header.size()), scratch) == header;
          });
      if (named != keys.begin() + static_cast<std::ptrdiff_t>(end))
        std::rotate(named, named + 1, keys.begin() + static_cast<std::ptrdiff_t>(end));
    }
    run = end;
  }

  const std::int64_t imageSize =
      m_source != nullptr ? m_sourceSize : static_cast<std::int64_t>(m_image.Data().size());
  m_objects.clear();
  m_objects.reserve(m_loadEntries.size());
  for (std::size_t k = 0; k < keys.size(); ++k) {
    if (keys[k].entry < 0) continue;
    const TLoadEntry& entry = m_loadEntries[static_cast<std::size_t>(keys[k].entry)];
    if (!entry.inUse || entry.generation < 0) continue;
    auto holder = std::make_unique<TPDFIndObj>(*this, entry.objectNumber, entry.generation);
    const std::int64_t end = k + 1 < keys.size() ? keys[k + 1].offset : imageSize;
    holder->SetRange(entry.offset, std::max<std::int64_t>(0, end - entry.offset));
    if (entry.compressed) holder->SetObjectStreamSlot(entry.objectStreamNumber, entry.streamIndex);
    m_objects.push_back(std::move(holder));
  }
  RebuildNumberIndex();
}

void TPDFDocument::NeutraliseLinearization() {
  ByteString scratch;
  // A copy: loading the dictionary below may move the read window.
  const ByteString head(SourceRange(0, kHeaderWindow, scratch));
  if (head.find("/Linearized") == ByteView::npos) return;
  const std::size_t at = head.find(" obj");
  if (at == ByteView::npos) return;
  // "N G obj": the generation ends where " obj" starts, the number before it.
  std::size_t i = at;
  while (i > 0 && IsDigit(head[i - 1]))
    --i;
  while (i > 0 && (head[i - 1] == ' ' || head[i - 1] == '\r' || head[i - 1] == '\n' || head[i - 1] == '\t'))
    --i;
  const std::size_t numberEnd = i;
  while (i > 0 && IsDigit(head[i - 1]))
    --i;
  if (i == numberEnd || numberEnd - i > 9) return;
  std::int32_t objectNumber = 0;
  for (std::size_t j = i; j < numberEnd; ++j)
    objectNumber = objectNumber * 10 + (head[j] - '0');
  TPDFIndObj* holder = ObjectByNumber(objectNumber);
  if (holder == nullptr) return;
  auto* dictionary = PDFCast<TPDFDictionary>(holder->GetObject());
  if (dictionary == nullptr || dictionary->IndexOfKey("Linearized") < 0) return;
  m_linearized = true;
  dictionary->ClearEntries();
}

}  // namespace lq
