// Copying a PDF file object by object through the direct reader and writer.
#include "pdflib/smartaccess/SmartPDFCopy.h"

#include <memory>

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

}  // namespace

void CopyObjects(TSmartPDFReader& reader, TSmartPDFWriter& writer, const TCopyObjectStep& step,
                 const std::function<void(std::int32_t percent)>& progress) {
  const std::int32_t count = reader.ObjectCount();
  auto pool = std::make_unique<TPDFStructure>();
  ByteString text;
  for (std::int32_t i = 1; i <= count; ++i) {
    if (progress) progress(static_cast<std::int32_t>(std::int64_t{i} * 100 / count));
    TPDFObject* object = reader.GetObject(i, pool.get());
    if (object == nullptr && !HoldsObject(reader, i)) continue;
    const std::int32_t generation = reader.Generation(i);
    if (step) step(object, i, generation);
    if (auto* stream = PDFCast<TPDFStream>(object); stream != nullptr && stream->Dictionary() != nullptr)
      stream->Dictionary()->SetValue("Length", pool->NewNumber(static_cast<double>(stream->Data().size())));
    text.clear();
    if (object != nullptr)
      object->ToText(text);
    else
      text = "null";
    writer.WriteObject(i, generation, text);
    if (pool->ObjectCount() > kCopyPoolLimit) pool = std::make_unique<TPDFStructure>();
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
  writer.WriteXRefAndTrailer(*reader.Trailer(), 0, false);
  result.Ok = true;
  result.Objects = reader.ObjectCount();
  return result;
}

}  // namespace lq
