// The direct pipeline of EncryptFileToFile: reader, document information,
// Encrypt dictionary, then each object read, encrypted and written.
#include "pdflib/facade/RaduzORUDirect.h"

#include "pdflib/facade/FacadeErrors.h"
#include "pdflib/smartaccess/SmartPDFCopy.h"
#include "pdflib/smartaccess/SmartPDFInfo.h"
#include "pdflib/smartaccess/SmartPDFReader.h"
#include "pdflib/smartaccess/SmartPDFWriter.h"

namespace lq {

namespace {

const char* HeaderVersion(std::int32_t strength) {
  if (strength == 3) return "1.7";
  if (strength == 2) return "1.6";
  return "1.4";
}

// The output's trailer must carry its ID directly: the keys depend on its
// first element, and a reader needs it before it can decrypt anything, so
// an ID left as a reference to an (encrypted) object would make the file
// unreadable. PrepareTrailer has already updated the referenced array.
void MakeIdDirect(TSmartPDFReader& reader) {
  TPDFDictionary* trailer = reader.Trailer();
  if (trailer == nullptr) return;
  const auto* reference = PDFCast<TPDFIndRef>(trailer->GetValue("ID", false));
  if (reference == nullptr) return;
  TPDFObject* id = reader.GetCachedObject(reference->ObjectNumber());
  if (id != nullptr) trailer->SetValue("ID", id);
}

}  // namespace

std::int32_t EncryptDirect(TRaduzORUStream& input, TRaduzORUStream& output,
                           const TDirectEncryptionRequest& request) {
  TSmartPDFReader reader(input);
  if (reader.ErrorState() != 0) return kErrorReadStructure;

  TSmartPDFInfo info(reader, false, ByteView());
  if (info.SourceState() != kSourceNotEncrypted) return kErrorSourceEncrypted;
  // Without a catalog no reader can open the copy: refuse the source rather
  // than report an unusable output as a success.
  if (reader.TrailerDictionary("Root") == nullptr) return kErrorReadStructure;

  reader.PrepareTrailer();
  TPDFDictionary* trailer = reader.Trailer();
  trailer->DeleteEntry("Prev");
  MakeIdDirect(reader);

  const std::int32_t count = reader.ObjectCount();
  TPDFDictionary* encrypt =
      info.BuildEncryptDictionary(request.OwnerPassword, request.UserPassword, count + 1, request.HighNibble,
                                  request.LowNibble, static_cast<std::uint8_t>(request.Strength));

  TSmartPDFWriter writer(output);
  writer.WriteHeader(HeaderVersion(request.Strength));

  CopyObjects(
      reader, writer,
      [&](TPDFObject* object, std::int32_t objectNumber, std::int32_t generation) {
        info.EncryptObject(object, objectNumber, generation);
      },
      request.Progress);
  if (request.Progress) request.Progress(100);

  writer.WriteObject(count + 1, 0, encrypt->ToText());
  writer.WriteXRefAndTrailer(*trailer, 0, false);
  return kErrorNone;
}

}  // namespace lq
