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
    case kErrorPasswordCharacters:
      return "a password has a character this method cannot hold (AES 256-bit takes any character)";
    case kErrorPasswordLength:
      return "a password is longer than this method allows (32 bytes; 127 for AES 256-bit)";
    case kErrorPasswordText:
      return "a password has a control, private-use or unpaired character, mixes writing directions, or is "
             "empty once prepared";
    case kErrorOutputIsSource:
      return "the output file would replace a source file";
    default:
      return "unknown error";
  }
}

}  // namespace lq
