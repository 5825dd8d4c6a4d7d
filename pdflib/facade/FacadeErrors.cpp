// The short reasons shown for the facade's ErrorCode values.
#include "pdflib/facade/FacadeErrors.h"

namespace lq {

std::string_view ErrorCodeReason(std::int32_t code) {
  switch (code) {
    case kErrorNone:
      return "no error";
    case kErrorDocumentStrength:
    case kErrorFileStrength:
      return "the encryption strength is not supported";
    case kErrorDocumentPermissions:
    case kErrorFilePermissions:
      return "the permissions value is invalid";
    case kErrorDocumentEncrypted:
    case kErrorSourceEncrypted:
      return "the source is already encrypted";
    case kErrorOpenSource:
      return "the source cannot be opened or is not a PDF";
    case kErrorDeleteOutput:
      return "the existing output file cannot be replaced";
    case kErrorWriteOutput:
      return "the output file cannot be written";
    case kErrorPassword:
      return "the source is encrypted with an unknown password";
    case kErrorReadStructure:
      return "the source's header or cross-reference data cannot be read";
    case kErrorVerifyOutput:
      return "the output did not read back as written";
    case kErrorVerifyStructure:
      return "the output's cross-reference data is not sound";
    case kErrorVerifyEncryptDictionary:
      return "the output's encryption is not the one asked for";
    case kErrorVerifyPermissions:
      return "the output's permissions are not the ones asked for";
    case kErrorVerifyUserPassword:
      return "the output's passwords do not open it";
    case kErrorVerifyOwnerPassword:
      return "the output's owner password does not open it";
    case kErrorVerifyNoPages:
      return "the output has no pages";
    case kErrorVerifyPageCount:
      return "the output's page count differs from the source's";
    case kErrorVerifySource:
      return "the source's pages cannot be counted";
    case kErrorVerifyFileIdentifier:
      return "the output has no valid file identifier";
    case kErrorOutputIsSource:
      return "the output file would replace a source file";
    default:
      return "unknown error";
  }
}

}  // namespace lq
