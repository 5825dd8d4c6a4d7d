// Copying a PDF file object by object through the direct reader and writer.
#include "pdflib/smartaccess/SmartPDFCopy.h"

#include "pdflib/smartaccess/SmartPDFVerify.h"
#include "pdflib/structure/PdfSyntax.h"

#include <memory>
#include <utility>

namespace lq {

namespace {

// A free or never listed number has no object. Writing one as "null" under
// the free entry's generation (often raised when the object was deleted)
// would leave the references that still name the old generation pointing
// at an object of another generation, which some readers refuse; left out
// of the table, the number reads as null everywhere.
bool HoldsObject(TSmartPDFReader& reader, std::int32_t objectNumber) {
  const TXRefEntry* entry = reader.Entry(objectNumber);
  return entry != nullptr && (entry->Kind == 'n' || entry->Kind == 'c');
}

// Writes the object as its source text with its strings rewritten into text, when it has
// the strict form that allows it; false (nothing written) otherwise.
bool CopyAsText(ByteView source, std::int32_t objectNumber, std::int32_t generation,
                const TTextCopy& textCopy, TPDFStructure& pool, TSmartPDFWriter& writer, ByteString& text,
                TStringRewrite::TBuffers& buffers) {
  ByteView typeText;
  ByteView kidsText;
  TStringRewrite rewrite;
  rewrite.Buffers = &buffers;
  // Captures that fit the function's own storage: no allocation per object.
  rewrite.String = [&textCopy, objectNumber, generation](ByteView bytes, ByteString& result) {
    textCopy.String(bytes, objectNumber, generation, result);
  };
  if (textCopy.Outline || textCopy.PageTree != nullptr) {
    rewrite.TopEntry = [&](ByteView key, ByteView value) {
      if (key == "Type") typeText = value;
      if (key == "Kids") kidsText = value;
    };
  }
  text.clear();
  std::size_t consumed = 0;
  if (!RewriteDictionaryStrings(source, rewrite, text, consumed)) return false;
  // What the reader would take for a stream's data goes the long way.
  if (source.find("stream", consumed) != ByteView::npos) return false;
  if (textCopy.PageTree != nullptr) textCopy.PageTree->RecordText(objectNumber, typeText, kidsText, pool);
  if (textCopy.Outline) textCopy.Outline(*PageNodeOutline(pool, typeText, kidsText), objectNumber);
  writer.WriteObject(objectNumber, generation, text);
  return true;
}

}  // namespace

void CopyObjects(TSmartPDFReader& reader, TSmartPDFWriter& writer, const TCopyObjectStep& step,
                 const std::function<void(std::int32_t percent)>& progress, const TTextCopy* textCopy,
                 const TStreamSealing* sealing) {
  const std::int32_t count = reader.ObjectCount();
  auto pool = std::make_unique<TPDFStructure>();
  ByteString text;
  ByteString source;
  TStringRewrite::TBuffers buffers;
  for (std::int32_t i = 1; i <= count; ++i) {
    if (progress) progress(static_cast<std::int32_t>(std::int64_t{i} * 100 / count));
    if (pool->ObjectCount() > kCopyPoolLimit) pool = std::make_unique<TPDFStructure>();
    TPDFObject* object = nullptr;
    if (textCopy != nullptr && textCopy->Applies(i)) {
      std::size_t start = 0;
      reader.ReadObjectSource(i, source, start);
      if (start < source.size() && CopyAsText(ByteView(source).substr(start), i, reader.Generation(i),
                                              *textCopy, *pool, writer, text, buffers))
        continue;
      // The step leaves the data of such a stream alone: a small one is sealed straight out of
      // the source text, which is neither moved nor given up.
      ByteView data;
      object = reader.ParseObjectInPlace(source, *pool, start, data);
      if (auto* stream = PDFCast<TPDFStream>(object); stream != nullptr && !IsCrossReferenceStream(object)) {
        if (sealing == nullptr || data.size() >= TSealingSink::kSmallSeal) {
          object = reader.ParseObjectText(std::move(source), *pool, start);
        } else {
          const std::int32_t generation = reader.Generation(i);
          if (step) step(object, i, generation);
          writer.WriteSealedStreamObject(i, generation, *stream, data, sealing->Key(i, generation),
                                         sealing->Aes, text);
          continue;
        }
      }
    } else {
      object = reader.GetObject(i, pool.get());
    }
    if (object == nullptr && !HoldsObject(reader, i)) continue;
    // The source's cross-reference streams are not copied; their numbers stay out of the table.
    if (IsCrossReferenceStream(object)) continue;
    const std::int32_t generation = reader.Generation(i);
    if (step) step(object, i, generation);
    if (auto* stream = PDFCast<TPDFStream>(object)) {
      if (sealing != nullptr) {
        writer.WriteSealedStreamObject(i, generation, *stream, sealing->Key(i, generation), sealing->Aes,
                                       text);
        continue;
      }
      if (stream->Dictionary() != nullptr)
        stream->Dictionary()->SetValue("Length", pool->NewNumber(static_cast<double>(stream->Data().size())));
      // The data goes to the output as it is held, not copied into the object's text first.
      writer.WriteStreamObject(i, generation, *stream, text);
      // Written data is let go at once: large images in a row then reuse the same memory,
      // where freeing them together at the pool's renewal returns it to the system, only
      // for the next ones to fault it in again.
      stream->SetRawData({});
      continue;
    }
    text.clear();
    if (object != nullptr)
      object->ToText(text);
    else
      text = "null";
    writer.WriteObject(i, generation, text);
  }
}

TPdfCopyResult CopyPdfObjectByObject(TRaduzORUStream& source, TRaduzORUStream& target) {
  TPdfCopyResult result;
  TSmartPDFReader reader(source);
  if (reader.ErrorState() != 0) {
    result.Message = reader.ErrorState() == 1 ? "no PDF header" : "unusable cross-reference data";
    return result;
  }
  if (reader.Encrypted()) {
    result.Message = "the source is encrypted";
    return result;
  }
  reader.PrepareTrailer();
  reader.Trailer()->DeleteEntry("Prev");

  TSmartPDFWriter writer(target);
  writer.WriteHeader(reader.Version().empty() ? ByteView("1.4") : ByteView(reader.Version()));
  CopyObjects(reader, writer, {});
  // One subsection with free entries, whose Size matches the highest number written.
  writer.WriteXRefAndTrailer(*reader.Trailer(), 0, true);
  result.Ok = true;
  result.Objects = reader.ObjectCount();
  return result;
}

}  // namespace lq
