// The direct pipeline of EncryptFileToFile: reader, document information,
// Encrypt dictionary, then each object read, encrypted and written.
#include "pdflib/facade/RaduzORUDirect.h"

#include <memory>

#include "pdflib/facade/FacadeErrors.h"
#include "pdflib/smartaccess/SmartPDFInfo.h"
#include "pdflib/smartaccess/SmartPDFReader.h"
#include "pdflib/smartaccess/SmartPDFWriter.h"

namespace lq {

namespace {

// The working pool is renewed once it holds more than this many objects,
// so memory stays bounded for files of any size.
constexpr int kMaxPoolObjects = 100;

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

std::int32_t EncryptDirect(TRaduzORUStream& input, TRaduzORUStream& output,
                           const TDirectEncryptionRequest& request) {
  TSmartPDFReader reader(input);
  if (reader.ErrorState() != 0) return kErrorReadStructure;
  if (request.Recovered != nullptr) *request.Recovered = reader.Recovered();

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

  auto pool = std::make_unique<TPDFStructure>();
  for (std::int32_t i = 1; i <= count; ++i) {
    if (request.Progress) request.Progress(static_cast<std::int32_t>(std::int64_t{i} * 100 / count));
    TPDFObject* object = reader.GetObject(i, pool.get());
    if (object == nullptr && !HoldsObject(reader, i)) continue;
    const std::int32_t generation = reader.Generation(i);
    info.EncryptObject(object, i, generation);
    writer.WriteObject(i, generation, object != nullptr ? object->ToText() : ByteString("null"));
    if (pool->ObjectCount() > kMaxPoolObjects) pool = std::make_unique<TPDFStructure>();
  }
  if (request.Progress) request.Progress(100);

  writer.WriteObject(count + 1, 0, encrypt->ToText());
  writer.WriteXRefAndTrailer(*trailer, 0, false);
  return kErrorNone;
}

}  // namespace lq
