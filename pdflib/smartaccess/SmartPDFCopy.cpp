// Copying a PDF file object by object through the direct reader and writer.
#include "pdflib/smartaccess/SmartPDFCopy.h"

#include <memory>

#include "pdflib/smartaccess/SmartPDFReader.h"
#include "pdflib/smartaccess/SmartPDFWriter.h"

namespace lq {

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
  const std::int32_t count = reader.ObjectCount();

  TSmartPDFWriter writer(target);
  writer.WriteHeader(reader.Version().empty() ? ByteView("1.4") : ByteView(reader.Version()));
  auto pool = std::make_unique<TPDFStructure>();
  ByteString text;
  for (std::int32_t i = 1; i <= count; ++i) {
    TPDFObject* object = reader.GetObject(i, pool.get());
    // The data is written exactly as read, so Length must count exactly those bytes.
    if (auto* stream = PDFCast<TPDFStream>(object))
      stream->Dictionary()->SetValue("Length", pool->NewNumber(static_cast<double>(stream->Data().size())));
    text.clear();
    if (object != nullptr)
      object->ToText(text);
    else
      text = "null";
    writer.WriteObject(i, reader.Generation(i), text);
    if (pool->ObjectCount() > kCopyPoolLimit) pool = std::make_unique<TPDFStructure>();
  }
  writer.WriteXRefAndTrailer(*reader.Trailer(), 0, false);
  result.Ok = true;
  result.Objects = count;
  return result;
}

}  // namespace lq
