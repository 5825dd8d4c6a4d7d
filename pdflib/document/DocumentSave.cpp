// Saving a document: header, every object re-serialized, one cross-reference
// table and the trailer; to a file through a temporary file renamed over it.
#include <algorithm>
#include <stdexcept>
#include <string>

#include "pdflib/document/RaduzORUDocument.h"
#include "pdflib/structure/PdfSyntax.h"
#include "platform/AtomicFile.h"
#include "platform/Unicode.h"

namespace lq {

namespace {

constexpr std::size_t kTableChunk = 1 << 20;

// A zero-padded field of a cross-reference entry.
void AppendPadded(ByteString& out, std::int64_t value, std::size_t width) {
  if (value < 0) value = 0;
  const std::string digits = std::to_string(value);
  if (digits.size() > width) throw std::length_error("value does not fit a cross-reference entry");
  out.append(width - digits.size(), '0');
  out += digits;
}

}  // namespace

bool TPDFDocument::WriteObjectText(TPDFIndObj& holder, bool encrypting, ByteString& text,
                                   TSealingSink& sink) {
  // An object loaded only to be written is freed again once written, so
  // that saving holds one such object at a time rather than the document.
  const bool wasLoaded = holder.Loaded();
  const bool wasProcessed = holder.Processed();
  const TPDFObject* object = holder.GetObject();
  const bool transient = !wasLoaded && object != nullptr;
  if (IsCrossReferenceStream(object)) {
    if (transient) UnloadObject(holder, wasProcessed);
    return false;
  }
  ByteString sealKey;
  const bool encrypted =
      encrypting && holder.ObjectNumber() != EncryptObjectNumber() && EncryptForWrite(holder, &sealKey);
  const bool sealed = encrypted && !sealKey.empty();
  try {
    if (auto* data = PDFCast<TPDFStream>(holder.HeldObject()); data != nullptr) {
      // A stream's data goes to the file as it is held, not through a
      // copy in the text; encrypted, it is encrypted on its way out.
      const bool aes = m_encryption.aesKind != 0;
      if (sealed && data->Dictionary() != nullptr)
        data->Dictionary()->SetValue(
            "Length", data->Owner().NewNumber(static_cast<double>(SealedLength(data->Data().size(), aes))));
      data->TextBeforeData(text);
      sink.Write(text);
      if (!sealed)
        sink.Write(data->Data());
      else
        // A transient object is freed after this, so its bytes are handed over, not copied.
        sink.WriteSealed(transient ? data->TakeData() : ByteString(data->Data()), sealKey, aes);
      text.clear();
      text += TPDFStream::kTextAfterData;
    } else if (object != nullptr) {
      object->ToText(text);
    } else {
      text += "null";
    }
  } catch (...) {
    if (encrypted && !transient) RestoreAfterWrite(holder, sealed);
    if (transient) UnloadObject(holder, wasProcessed);
    throw;
  }
  // A transient object goes as it is: decrypting it back would be wasted.
  if (transient)
    UnloadObject(holder, wasProcessed);
  else if (encrypted)
    RestoreAfterWrite(holder, sealed);
  return true;
}

void TPDFDocument::WriteDocument(TRaduzORUStream& target) {
  // Everything goes through the sink, in order, so that stream data can be encrypted beside
  // the reading and printing of the next objects.
  TSealingSink stream(target, m_outputWorker);
  // A source without a header (or with "%PDF-" and no version) gives none: 1.4, as the other path writes.
  stream.Write("%PDF-" + (m_version.empty() ? ByteString("1.4") : m_version) + "\n\x25\xE2\xE3\xCF\xD3\n");

  // The trailer is never encrypted: a direct "Info" would leave its strings readable in an
  // encrypted file, so it becomes an object of its own.
  if (auto* info = PDFCast<TPDFDictionary>(m_trailer->GetValue("Info", false)); info != nullptr) {
    const TPDFIndObj* holder = AddObject(info);
    m_trailer->SetValue("Info", m_pool.NewReference(holder->ObjectNumber(), holder->Generation()));
  }

  // Object streams are dissolved: their objects are written as ordinary
  // objects and the streams themselves not at all.
  std::int32_t highest = 0;
  TSortedUniqueIntegerList objectStreams;
  for (const auto& holder : m_objects) {
    highest = std::max(highest, holder->ObjectNumber());
    if (holder->ObjectStreamNumber() > 0) objectStreams.Add(holder->ObjectStreamNumber());
  }

  const bool encrypting = EncryptionState() == 1;
  struct TWritten {
    std::int32_t objectNumber;
    std::int32_t generation;
    std::int64_t offset;
  };
  std::vector<TWritten> written;
  written.reserve(m_objects.size());
  ByteString text;
  const auto total = static_cast<std::int64_t>(m_objects.size());
  std::int64_t done = 0;
  for (const auto& holder : m_objects) {
    // Reported before the object is touched: an abandoning report must not
    // leave it encrypted in memory.
    if (m_onProgress) m_onProgress(done++, total);
    if (objectStreams.Contains(holder->ObjectNumber())) continue;
    text.clear();
    text += std::to_string(holder->ObjectNumber()) + " " + std::to_string(holder->Generation()) + " obj\n";
    const std::int64_t offset = stream.Position();
    const bool wasLoaded = holder->Loaded();
    const bool wasProcessed = holder->Processed();
    // An object the model never loaded is as its text says: a dictionary is copied
    // from it with only its strings encrypted, rather than parsed, encrypted,
    // printed and freed.
    const bool copied = encrypting && !wasLoaded && wasProcessed &&
                        holder->ObjectNumber() != EncryptObjectNumber() && AppendEncryptedText(*holder, text);
    // The source's cross-reference streams are left out; their numbers read as free.
    if (!copied && !WriteObjectText(*holder, encrypting, text, stream)) continue;
    if (text.back() != '\n') text += '\n';
    text += "endobj\n";
    written.push_back({holder->ObjectNumber(), std::max(0, holder->Generation()), offset});
    stream.Write(text);
  }

  if (m_onProgress) m_onProgress(total, total);

  const std::int64_t tablePosition = stream.Position();
  // One subsection over 0..highest; a number written twice keeps its last offset.
  std::stable_sort(written.begin(), written.end(),
                   [](const TWritten& a, const TWritten& b) { return a.objectNumber < b.objectNumber; });
  ByteString table = "xref\n0 " + std::to_string(static_cast<std::int64_t>(highest) + 1) + "\n";
  table += "0000000000 65535 f \n";
  std::size_t next = 0;
  for (std::int32_t number = 1; number <= highest; ++number) {
    while (next < written.size() && written[next].objectNumber < number)
      ++next;
    const TWritten* slot = nullptr;
    while (next < written.size() && written[next].objectNumber == number)
      slot = &written[next++];
    if (slot != nullptr) {
      AppendPadded(table, slot->offset, 10);
      table += ' ';
      AppendPadded(table, slot->generation, 5);
      table += " n \n";
    } else {
      table += "0000000000 00000 f \n";
    }
    if (table.size() >= kTableChunk) {
      stream.Write(table);
      table.clear();
    }
  }
  stream.Write(table);

  m_trailer->DeleteEntry("XRefStm");
  // "Size" must match the table written, whatever the source said.
  if (auto* size = PDFCast<TPDFNumeric>(m_trailer->GetValue("Size", false)); size != nullptr)
    size->SetValue(static_cast<double>(highest) + 1);
  else
    m_trailer->SetValue("Size", m_pool.NewNumber(static_cast<double>(highest) + 1));
  ByteString tail = "trailer\n";
  m_trailer->ToText(tail);
  tail += "startxref\n" + std::to_string(tablePosition) + "\n%%EOF\n";
  stream.Write(tail);
  stream.Flush();
}

bool TPDFDocument::SaveToStream(TRaduzORUStream& stream) {
  const int selected = m_pageTree.SelectedPage();
  bool ok = false;
  try {
    WriteDocument(stream);
    ok = true;
  } catch (...) {
    ok = false;
  }
  try {
    m_fileSize = stream.Size();
  } catch (...) {
    ok = false;
  }
  if (selected > 0) m_pageTree.SelectPage(selected);
  return ok;
}

bool TPDFDocument::SaveToFile(const WideString& fileName) {
  const std::string path = Utf16ToUtf8(fileName);
  if (path.empty() || path.back() == '/') return false;
  try {
    // Only a complete file replaces the output; the temporary goes on every
    // other path.
    TAtomicOutput output(path);
    TRaduzORUWideFileStream file(output);
    const bool ok = SaveToStream(file);
    file.Close();
    if (!ok) return false;
    output.Commit();
    return true;
  } catch (...) {
    return false;
  }
}

}  // namespace lq
