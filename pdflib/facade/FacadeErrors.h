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

// Never set by the library: the batch run refuses an item whose output path
// names a source file of the run (its own or another's) before it calls the
// library, and reports this code so the reason can be shown like any other.
inline constexpr std::int32_t kErrorOutputIsSource = 901;

// A short English reason for an ErrorCode, without a final period, e.g.
// "the source is already encrypted" for 406. Unknown codes give
// "unknown error". The text is static.
std::string_view ErrorCodeReason(std::int32_t code);

}  // namespace lq
