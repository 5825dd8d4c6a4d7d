// The direct pipeline of EncryptFileToFile: reader, document information,
// Encrypt dictionary, then each object read, encrypted and written.
#include "pdflib/facade/RaduzORUDirect.h"

#include "pdflib/facade/FacadeErrors.h"
#include "pdflib/facade/SourceProtection.h"
#include "pdflib/security/EncryptDictionary.h"
#include "pdflib/security/Password.h"
#include "pdflib/smartaccess/SmartPDFCopy.h"
#include "pdflib/smartaccess/SmartPDFInfo.h"
#include "pdflib/smartaccess/SmartPDFReader.h"
#include "pdflib/smartaccess/SmartPDFVerify.h"
#include "pdflib/smartaccess/SmartPDFWriter.h"

namespace lq {

namespace {

// The header: what the method needs, and for revision 6 the source's own
// version when it is 2.0 or later, which has the method natively.
ByteString HeaderVersion(std::int32_t strength, ByteView sourceVersion) {
  if (strength == kStrengthAes256R6 && !sourceVersion.empty() && sourceVersion[0] >= '2' &&
      sourceVersion[0] <= '9')
    return ByteString(sourceVersion);
  return ByteString(MinimumVersionFor(strength));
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
  // A damaged encrypted source without a password for it is refused as encrypted, as the
  // whole-document path refuses it.
  if (reader.ErrorState() != 0)
    return reader.Encrypted() && !request.SourcePassword ? kErrorSourceEncrypted : kErrorReadStructure;
  if (request.Recovered != nullptr) *request.Recovered = reader.Recovered();

  TSmartPDFInfo info(reader, false, ByteView());
  // The source's Encrypt dictionary object: not copied (its O and U would
  // only help an attack on the old passwords); 0 when there is none.
  std::int32_t sourceEncryptNumber = 0;
  if (info.SourceState() != kSourceNotEncrypted) {
    TSourceOpening opening;
    opening.Readable = info.SourceState() == kSourceEncrypted && info.SourceReadable();
    if (request.SourcePassword && opening.Readable) {
      const SecretBytes password(PasswordForOpening(*request.SourcePassword, StrengthCodeOf(info.Params())));
      info.OpenSource(password.View());
      opening.AsOwner = info.SourceOpenedAsOwner();
      opening.AsUser = info.SourceOpenedAsUser();
    }
    const std::int32_t refusal = SourceRefusal(request.SourcePassword.has_value(), opening);
    if (refusal != kErrorNone) return refusal;
    if (const TPDFIndRef* reference = reader.TrailerReference("Encrypt"))
      sourceEncryptNumber = reference->ObjectNumber();
  }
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

  const ByteString version = HeaderVersion(request.Strength, reader.Version());
  const TPDFIndRef* rootReference = reader.TrailerReference("Root");
  const std::int32_t rootNumber = rootReference != nullptr ? rootReference->ObjectNumber() : 0;

  TSealingSink sink(output, request.OutputWorker);
  TSmartPDFWriter writer(sink);
  writer.ReserveObjects(static_cast<std::size_t>(count) + 1);
  writer.WriteHeader(version);

  TPageTreeRecord pageTree;
  // An unencrypted source's objects need nothing but their strings encrypted, apart from
  // the catalog (marked for revision 6) and the old Encrypt dictionary (emptied).
  TTextCopy textCopy;
  textCopy.Applies = [&](std::int32_t objectNumber) {
    return info.SourceState() == kSourceNotEncrypted && objectNumber != rootNumber &&
           objectNumber != sourceEncryptNumber;
  };
  textCopy.String = [&](ByteView bytes, std::int32_t objectNumber, std::int32_t generation,
                        ByteString& result) { info.EncryptString(bytes, objectNumber, generation, result); };
  if (request.SourcePages != nullptr) textCopy.PageTree = &pageTree;
  TStreamSealing sealing;
  sealing.Aes = info.Crypt().IsAes();
  sealing.Key = [&](std::int32_t objectNumber, std::int32_t generation) {
    return info.Crypt().ObjectKey(objectNumber, generation);
  };
  CopyObjects(
      reader, writer,
      [&](TPDFObject* object, std::int32_t objectNumber, std::int32_t generation) {
        if (request.SourcePages != nullptr) pageTree.Record(objectNumber, object);
        if (sourceEncryptNumber != 0 && objectNumber == sourceEncryptNumber) {
          if (auto* old = PDFCast<TPDFDictionary>(object)) old->ClearEntries();
        } else if (const TXRefEntry* entry = reader.Entry(objectNumber);
                   entry != nullptr && entry->Kind == 'n') {
          // Objects taken out of an object stream came decrypted with it;
          // an Info dictionary moved out of the trailer was never encrypted.
          info.DecryptSourceObject(object, objectNumber, generation);
        }
        if (objectNumber == rootNumber)
          if (auto* catalog = PDFCast<TPDFDictionary>(object))
            MarkRevision6Extension(*catalog, request.Strength, version);
        // A stream's data is left to the sink: sealing below.
        info.EncryptObject(object, objectNumber, generation, PDFCast<TPDFStream>(object) == nullptr);
      },
      request.Progress, &textCopy, &sealing);
  if (request.Progress) request.Progress(100);

  writer.WriteObject(count + 1, 0, encrypt->ToText());
  // One subsection from 0, numbers without an object listed free, as the whole-document
  // path writes it: some readers rebuild a table whose runs leave numbers out.
  writer.WriteXRefAndTrailer(*trailer, 0, true);
  sink.Flush();
  if (request.SourcePages != nullptr) {
    TPDFDictionary* root = reader.TrailerDictionary("Root");
    *request.SourcePages = pageTree.CountPages(root != nullptr ? root->GetValue("Pages", false) : nullptr);
  }
  return kErrorNone;
}

}  // namespace lq
