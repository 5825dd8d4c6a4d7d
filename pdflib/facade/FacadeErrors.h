// The facade's ErrorCode values and the short reason shown for each.
#pragma once

#include <cstdint>
#include <string_view>

namespace lq {

inline constexpr std::int32_t kErrorNone = 0;
// EncryptDocument: strength code outside 0..3.
inline constexpr std::int32_t kErrorDocumentStrength = 101;
// EncryptDocument: the permissions value's check byte does not match.
inline constexpr std::int32_t kErrorDocumentPermissions = 102;
// EncryptDocument: the selected document already carries an Encrypt entry.
inline constexpr std::int32_t kErrorDocumentEncrypted = 103;
// LoadDocumentStream: not readable as a PDF. EncryptFileToFile: the input
// cannot be opened, or a failure before the output was created.
inline constexpr std::int32_t kErrorOpenSource = 401;
// EncryptFileToFile: an existing output file cannot be deleted.
inline constexpr std::int32_t kErrorDeleteOutput = 402;
// EncryptFileToFile: a failure once the output is being created or written.
inline constexpr std::int32_t kErrorWriteOutput = 403;
// LoadDocumentStream: encrypted, and the password does not open it.
inline constexpr std::int32_t kErrorPassword = 404;
// EncryptFileToFile: the input is already encrypted.
inline constexpr std::int32_t kErrorSourceEncrypted = 406;
// EncryptFileToFile: strength code outside 0..3.
inline constexpr std::int32_t kErrorFileStrength = 407;
// EncryptFileToFile: the permissions value's check byte does not match.
inline constexpr std::int32_t kErrorFilePermissions = 408;
// EncryptFileToFile: the header or cross-reference data cannot be read.
inline constexpr std::int32_t kErrorReadStructure = 409;
// VerifyOutputFile: the output did not read back as it was asked to be.
inline constexpr std::int32_t kErrorVerifyOutput = 410;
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

// Never set by the library: the batch run refuses an item whose output path
// names a source file of the run (its own or another's) before it calls the
// library, and reports this code so the reason can be shown like any other.
inline constexpr std::int32_t kErrorOutputIsSource = 901;

// A short English reason for an ErrorCode, without a final period, e.g.
// "the source is already encrypted" for 406. Unknown codes give
// "unknown error". The text is static.
std::string_view ErrorCodeReason(std::int32_t code);

}  // namespace lq
