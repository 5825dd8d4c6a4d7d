// Reading an encrypted output back before it is reported: its structure, its
// Encrypt dictionary, its passwords, its permissions and its page count.
#pragma once

#include <cstdint>
#include <optional>

#include "pdflib/smartaccess/SmartPDFReader.h"
#include "platform/ByteString.h"
#include "platform/Streams.h"

namespace lq {

// What an output was asked to be. Passwords are the bytes the encryptor was
// given (after the facade's conversion); an empty owner password stands for
// the user password. Nibbles as TSmartPDFCrypt::BuildPermissionValue.
struct TVerifyRequest {
  ByteView OwnerPassword;
  ByteView UserPassword;
  std::uint8_t Strength = 0;  // 0 RC4 40-bit, 1 RC4 128-bit, 2 AES-128, 3 AES-256 R5, 4 AES-256 R6
  std::uint8_t HighNibble = 0;
  std::uint8_t LowNibble = 0;
  // The source's page count as the encryptor's own reader found it, when that was not the
  // direct reader (the whole-document loader rebuilds some damaged files the direct reader
  // reads less of). An output that holds this many pages matches the source too.
  std::optional<std::int64_t> SourcePagesAsRead;
  // The password that opened an encrypted source, so that its object streams can be read.
  std::optional<WideString> SourcePassword;
};

// The first check an output failed, in the order they run.
enum class TVerifyFailure {
  None,
  // The header, cross-reference table or an object's offset is not sound, or
  // reading it needed a repair.
  Structure,
  // No Encrypt dictionary, or not the one asked for (Filter, V, R, Length, crypt filter).
  EncryptDictionary,
  // P (or under AES-256 the P inside Perms) is not what the permissions ask for.
  Permissions,
  // The trailer's ID is not an array of two strings: the standard asks for one in every
  // encrypted file, and readers that find none start the RC4 and AES-128 keys from
  // nothing, so the passwords would not open the file for them.
  FileIdentifier,
  // The user password does not open the file (with the file identifier it carries), or an
  // empty password opens a file that has a user password.
  UserPassword,
  // The owner password does not open the file as owner.
  OwnerPassword,
  // The page tree holds no page although the document claims some.
  NoPages,
  // The page tree holds another number of pages than the source's.
  PageCount,
  // The source's pages could not be counted, and no count was given in the request.
  SourceUnreadable,
};

// Opens output with the direct reader and checks it against request and against
// source's page count (source read with the same reader). Reads only what the checks
// need: the table, the trailer, the Encrypt dictionary and the page tree nodes; no
// stream is decoded or decrypted. Stream errors pass to the caller as EStreamError.
TVerifyFailure VerifyEncryptedOutput(TRaduzORUStream& source, TRaduzORUStream& output,
                                     const TVerifyRequest& request);

// The number of pages reachable from the trailer's Root through Pages and Kids: each
// node is visited once (a Kids entry naming a node already seen is passed over) and at
// most kMaxPageTreeDepth levels deep; /Count is not trusted. Nothing when the reader is
// unusable or there is no page tree.
inline constexpr int kMaxPageTreeDepth = 256;
std::optional<std::int64_t> CountPages(TSmartPDFReader& reader);

}  // namespace lq
