// The short reasons shown for the facade's ErrorCode values.
#include "pdflib/facade/FacadeErrors.h"

#include <cerrno>

namespace lq {

// Each code maps to a string literal, so the returned view stays valid for the whole program.
// Codes shared by EncryptDocument and EncryptFileToFile (101 and 407, 102 and 408, 103 and 406)
// share one reason, so the text alone does not say which operation failed. Any code not listed,
// such as 405 or a negative value, falls to "unknown error".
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
      return "the source is not a PDF";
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
    // The limits in these reasons repeat the ones the header states for 421: 32 bytes for RC4 and
    // AES 128-bit, 127 for AES 256-bit.
    case kErrorPasswordCharacters:
      return "a password has a character this method cannot hold (AES 256-bit takes any character)";
    case kErrorPasswordLength:
      return "a password is longer than this method allows (32 bytes; 127 for AES 256-bit)";
    case kErrorPasswordText:
      return "a password has a control, private-use or unpaired character, mixes writing directions, or is "
             "empty once prepared";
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
    // The library never sets 901 or 436; the batch run reports them, and they have reasons here so
    // they are shown like any other failure.
    case kErrorOutputIsSource:
      return "the output file would replace a source file";
    case kErrorSourceNotFound:
      return "the source was not found";
    case kErrorSourcePermission:
      return "permission denied reading the source";
    case kErrorSourceNotRegular:
      return "the source is not a regular file";
    case kErrorDiskFull:
      return "disk full writing the output";
    case kErrorNameTooLong:
      return "name too long for the file system";
    case kErrorReadOnlyFolder:
      return "the output folder is a read-only folder";
    case kErrorDuplicateOutput:
      return "another file in this run writes the same output";
    case kErrorOutputFolderMissing:
      return "the output folder was not found";
    case kErrorOutputPermission:
      return "permission denied writing the output";
    case kErrorOutputNotRegular:
      return "a folder or special file has the output's name";
    case kErrorReadSource:
      return "the source cannot be read";
    case kErrorSourceUserOnly:
      return "the source password opens the source only as its user; re-protecting it needs the owner "
             "password, or the restrictions its owner set would be lost";
    case kErrorSourcePasswordWrong:
      return "the source password does not open the source";
    case kErrorSourceEncryptionUnknown:
      return "the source's encryption is of a kind that cannot be read";
    // A new code added to the header without a case here is shown as "unknown error".
    default:
      return "unknown error";
  }
}

// ENOTDIR and ELOOP count as not found, because in both cases the path cannot lead to a file. EIO
// maps to 440, a failed read rather than a damaged PDF. Any other number returns the caller's
// fallback, so SourceErrorCode(ENOSPC, 401) gives 401.
std::int32_t SourceErrorCode(int systemError, std::int32_t fallback) {
  switch (systemError) {
    case ENOENT:
    case ENOTDIR:
    case ELOOP:
      return kErrorSourceNotFound;
    case EACCES:
    case EPERM:
      return kErrorSourcePermission;
    case EISDIR:
      return kErrorSourceNotRegular;
    case ENAMETOOLONG:
      return kErrorNameTooLong;
    case EIO:
      return kErrorReadSource;
    default:
      return fallback;
  }
}

// ENOENT and ENOTDIR mean the output folder is missing (437), whereas on the source side they mean
// 430. EFBIG and EDQUOT count as a full disk. EEXIST and ENOTEMPTY, which a rename onto a
// non-empty directory can give, join EISDIR as 439. For example, OutputErrorCode(EROFS, 403) gives
// 435, while OutputErrorCode(EIO, 403) keeps 403.
std::int32_t OutputErrorCode(int systemError, std::int32_t fallback) {
  switch (systemError) {
    case ENOSPC:
    case EDQUOT:
    case EFBIG:
      return kErrorDiskFull;
    case ENAMETOOLONG:
      return kErrorNameTooLong;
    case EROFS:
      return kErrorReadOnlyFolder;
    case ENOENT:
    case ENOTDIR:
      return kErrorOutputFolderMissing;
    case EACCES:
    case EPERM:
      return kErrorOutputPermission;
    case EISDIR:
    case ENOTEMPTY:
    case EEXIST:
      return kErrorOutputNotRegular;
    default:
      return fallback;
  }
}

}  // namespace lq
