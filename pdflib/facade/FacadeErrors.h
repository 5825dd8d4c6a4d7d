// The facade's ErrorCode values and the short reason shown for each.
#pragma once

#include <cstdint>
#include <string_view>

namespace lq {

inline constexpr std::int32_t kErrorNone = 0;
// EncryptDocument: strength code outside 0..4.
inline constexpr std::int32_t kErrorDocumentStrength = 101;
// EncryptDocument: the permissions value's check byte does not match.
inline constexpr std::int32_t kErrorDocumentPermissions = 102;
// EncryptDocument: the selected document already carries an Encrypt entry.
inline constexpr std::int32_t kErrorDocumentEncrypted = 103;
// LoadDocumentStream: not readable as a PDF. EncryptFileToFile: the input
// cannot be opened, or a failure before the output was created.
inline constexpr std::int32_t kErrorOpenSource = 401;
// EncryptFileToFile: the output names the input itself, which it would replace.
inline constexpr std::int32_t kErrorDeleteOutput = 402;
// EncryptFileToFile: a failure once the output is being created or written.
inline constexpr std::int32_t kErrorWriteOutput = 403;
// LoadDocumentStream: encrypted, and the password does not open it.
inline constexpr std::int32_t kErrorPassword = 404;
// EncryptFileToFile: the input is already encrypted.
inline constexpr std::int32_t kErrorSourceEncrypted = 406;
// EncryptFileToFile: strength code outside 0..4.
inline constexpr std::int32_t kErrorFileStrength = 407;
// EncryptFileToFile: the permissions value's check byte does not match.
inline constexpr std::int32_t kErrorFilePermissions = 408;
// EncryptFileToFile: the header or cross-reference data cannot be read.
inline constexpr std::int32_t kErrorReadStructure = 409;
// VerifyOutputFile: the output did not read back as it was asked to be.
inline constexpr std::int32_t kErrorVerifyOutput = 410;
// VerifyOutputFile, by the first check that failed: the output's header,
// cross-reference table or object offsets are not sound.
inline constexpr std::int32_t kErrorVerifyStructure = 411;
// Its Encrypt dictionary is missing or not the one asked for.
inline constexpr std::int32_t kErrorVerifyEncryptDictionary = 412;
// Its permissions value P is not the one asked for.
inline constexpr std::int32_t kErrorVerifyPermissions = 413;
// The user password does not open it.
inline constexpr std::int32_t kErrorVerifyUserPassword = 414;
// The owner password does not open it as owner.
inline constexpr std::int32_t kErrorVerifyOwnerPassword = 415;
// It has no pages.
inline constexpr std::int32_t kErrorVerifyNoPages = 416;
// Its page count differs from the source's.
inline constexpr std::int32_t kErrorVerifyPageCount = 417;
// The source's pages could not be counted to compare with.
inline constexpr std::int32_t kErrorVerifySource = 418;
// Its trailer carries no file identifier of two strings.
inline constexpr std::int32_t kErrorVerifyFileIdentifier = 419;

// EncryptFileToFile, EncryptDocument: a password has a character that the
// method's encoding (PDFDocEncoding for RC4 and AES 128-bit) cannot hold.
// Refused before any file is touched, never replaced by "?".
inline constexpr std::int32_t kErrorPasswordCharacters = 420;
// EncryptFileToFile, EncryptDocument: a password is longer than the method
// keeps (32 bytes for RC4 and AES 128-bit, 127 for AES 256-bit).
inline constexpr std::int32_t kErrorPasswordLength = 421;
// EncryptFileToFile, EncryptDocument: a password holds text that AES 256-bit
// cannot prepare (control or private-use characters, mixed writing
// directions, nothing left after preparation) or malformed text.
inline constexpr std::int32_t kErrorPasswordText = 422;

// True for 420 to 422: a password was refused before any file was touched.
constexpr bool IsPasswordRefusal(std::int32_t code) {
  return code == kErrorPasswordCharacters || code == kErrorPasswordLength || code == kErrorPasswordText;
}

// Why a source or an output failed, from the system's own reason, so that a
// missing file, a full disk or a read-only folder is not reported as a
// damaged PDF. Set by EncryptFileToFile and by the batch run's own checks.
// The source does not exist (or a folder on its way is missing).
inline constexpr std::int32_t kErrorSourceNotFound = 430;
// The source may not be read.
inline constexpr std::int32_t kErrorSourcePermission = 431;
// The source is a directory, device, FIFO or socket.
inline constexpr std::int32_t kErrorSourceNotRegular = 432;
// The output's disk or quota is full.
inline constexpr std::int32_t kErrorDiskFull = 433;
// A file name or path is longer than the system takes.
inline constexpr std::int32_t kErrorNameTooLong = 434;
// The output folder is on a read-only file system.
inline constexpr std::int32_t kErrorReadOnlyFolder = 435;
// Another file of the same run has the same output path; never set by the
// library.
inline constexpr std::int32_t kErrorDuplicateOutput = 436;
// The output folder does not exist.
inline constexpr std::int32_t kErrorOutputFolderMissing = 437;
// The output folder may not be written.
inline constexpr std::int32_t kErrorOutputPermission = 438;
// A directory or another file that is not regular holds the output's name.
inline constexpr std::int32_t kErrorOutputNotRegular = 439;
// Reading the source failed (an I/O error, not damage).
inline constexpr std::int32_t kErrorReadSource = 440;

// Re-protecting an encrypted source (a source password was given).
// The password opens the source only as its user: a new protection would
// drop the restrictions its owner set, so it needs the owner password.
inline constexpr std::int32_t kErrorSourceUserOnly = 450;
// The source password opens the source in neither role.
inline constexpr std::int32_t kErrorSourcePasswordWrong = 451;
// The source's encryption is not the standard handler in a form we read.
inline constexpr std::int32_t kErrorSourceEncryptionUnknown = 452;

// The ErrorCode for a system error number met while opening or reading a
// source; `fallback` when the number says nothing more specific.
std::int32_t SourceErrorCode(int systemError, std::int32_t fallback);
// The same for creating, writing or renaming an output.
std::int32_t OutputErrorCode(int systemError, std::int32_t fallback);

// Never set by the library: the batch run refuses an item whose output path
// names a source file of the run (its own or another's) before it calls the
// library, and reports this code so the reason can be shown like any other.
inline constexpr std::int32_t kErrorOutputIsSource = 901;

// A short English reason for an ErrorCode, without a final period, e.g.
// "the source is already encrypted" for 406. Unknown codes give
// "unknown error". The text is static.
std::string_view ErrorCodeReason(std::int32_t code);

}  // namespace lq
