// The standard security handler's algorithms, one free function per
// algorithm over byte strings, shared by the direct pipeline and the
// document model.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

#include "pdflib/crypto/SecretBytes.h"
#include "platform/ByteString.h"

namespace lq {

// The algorithms themselves, on byte strings, so that the direct pipeline and
// the document model share one implementation. Sources: ISO 32000-1, 7.6.3.3
// and 7.6.3.4 (Algorithms 1 to 7); Adobe's extension level 3 supplement for
// revision 5; ISO 32000-2, 7.6.4.3.3 (Algorithm 2.B) for revision 6.
namespace security {

// Algorithm 2, step a: the password cut to 32 bytes and filled up to 32
// bytes from the standard padding string.
ByteString PadPassword(ByteView password);

// Algorithm 3, steps a to d: the RC4 key derived from the owner password
// (the caller passes the user password when the owner password is empty).
ByteString Rc4OwnerKey(ByteView ownerPassword, std::size_t keyLength, bool extendedRounds);

// Algorithm 3, steps e to g: the O value, the padded user password (or any
// 32-byte value) encrypted under the owner key; 32 bytes.
ByteString Rc4OwnerValue(ByteView ownerKey, ByteView userPassword, bool extendedRounds);

// Algorithm 7, step b: the padded user password recovered from O with the
// owner key (one RC4 pass for revision 2, twenty for revisions 3 and 4).
ByteString Rc4UserPasswordFromOwnerValue(ByteView ownerKey, ByteView oValue, bool extendedRounds);

// Algorithm 2: the file key, keyLength bytes. p is taken as the four bytes
// of the Encrypt dictionary's P, least significant first.
ByteString Rc4FileKey(ByteView userPassword, ByteView oValue, std::uint32_t p, ByteView fileIdentifier,
                      bool encryptMetadata, std::size_t keyLength, bool extendedRounds);

// Algorithm 4 (without extended rounds) or 5 (with): the U value, 32 bytes;
// under Algorithm 5 its last 16 bytes are zeros.
ByteString Rc4UserValue(ByteView fileKey, ByteView fileIdentifier, bool extendedRounds);

// Whether a computed U matches a stored one: all 32 bytes for revision 2
// with 40-bit keys (wholeValue), else the first 16.
bool Rc4UserValueMatches(ByteView computed, ByteView stored, bool wholeValue);

// Algorithm 1: the key of one object, the first min(n + 5, 16) bytes of
// MD5(base, object number, generation[, "sAlT" for AES]). An empty base
// gives an empty key (nothing to encrypt with).
ByteString ObjectKeyFor(ByteView keyBase, std::int32_t objectNumber, std::int32_t generation, bool aes);

// The key values an Encrypt dictionary carries.
struct DictionaryValues {
  ByteString o;      // 48 bytes under revision 5, else 32
  ByteString u;      // 48 bytes under revision 5, else 32
  ByteString oe;     // 32 bytes, revision 5 only
  ByteString ue;     // 32 bytes, revision 5 only
  ByteString perms;  // 16 bytes, revision 5 only
};
using Aes256Values = DictionaryValues;

// The five values of a revision 5 or 6 Encrypt dictionary for fixed random
// inputs: the file key (32 bytes), the user and owner salts (16 bytes each:
// validation salt then key salt) and the four filler bytes of Perms. The
// revision picks the password hash (Aes256PasswordHash).
Aes256Values ComputeAes256Values(ByteView ownerPassword, ByteView userPassword, std::uint32_t p,
                                 ByteView fileKey, ByteView userSalts, ByteView ownerSalts,
                                 ByteView permsFiller, int revision = 5);

// The password hash of AES-256 handlers: revision 5 is SHA-256(password,
// salt, userValue); revision 6 and later is ISO 32000-2 Algorithm 2.B.
// userValue is the 48-byte U for owner checks and empty for user checks.
// The password is used as given (callers cut it to 127 bytes).
ByteString Aes256PasswordHash(ByteView password, ByteView salt, ByteView userValue, int revision);

// ISO 32000-2 Algorithm 2.B, the revision 6 hash (32 bytes).
ByteString Revision6Hash(ByteView password, ByteView salt, ByteView userValue);

// The file key when password is the user password of an AES-256 dictionary
// (revision 5 or 6), nothing otherwise. The password is cut to 127 bytes;
// a U shorter than 48 bytes counts as padded with zeros.
std::optional<ByteString> Aes256UserFileKey(ByteView password, ByteView u, ByteView ue, int revision);

// The same for the owner password, checked against O and the 48-byte U.
std::optional<ByteString> Aes256OwnerFileKey(ByteView password, ByteView o, ByteView u, ByteView oe,
                                             int revision);

// The P stored in a Perms value, when it decrypts under the file key to a
// block whose first "adb" begins at byte 9; nothing otherwise.
std::optional<std::uint32_t> PermissionValueFromPerms(ByteView fileKey, ByteView perms);

// The values of a new Encrypt dictionary and the file key they stand for.
struct NewEncryptionValues {
  SecretBytes fileKey;
  DictionaryValues values;
};

// Everything a new Encrypt dictionary needs for strength code 0 to 4.
// Codes 0 to 2: Algorithms 3, 2 and 4 or 5 with keys of 5 or 16 bytes,
// extended rounds for codes 1 and 2; p enters the file key as given (the
// caller decides whether it is cut to 16 bits). Code 3: the revision 5
// values over 32 random file-key bytes, then 16 and 16 salt bytes and 4
// Perms filler bytes, drawn from the random source in that order; p goes
// into Perms. Code 4: the same draws, with the revision 6 hash. An empty owner password stands for the user
// password under every code: otherwise anyone could open a file that has a user password, as its owner, with
// no password at all.
NewEncryptionValues ComputeNewEncryptionValues(ByteView ownerPassword, ByteView userPassword, std::uint32_t p,
                                               std::int32_t strengthCode, ByteView fileIdentifier);

}  // namespace security

}  // namespace lq
