// The PDF standard security handler: permission values, file keys, the O, U,
// OE, UE and Perms values, password checks and per-object keys.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

#include "pdflib/crypto/SecretBytes.h"
#include "pdflib/facade/FacadePermissions.h"
#include "platform/ByteString.h"

namespace lq {

// The parameters of one Encrypt dictionary, as read from a source file.
struct SmartEncryptionParams {
  // Key length in bits from the dictionary's Length, or for AES crypt
  // filters the crypt filter's Length as read (bytes: 16 or 32).
  std::int32_t length = 0;
  std::int32_t r = 0;
  std::int32_t v = 0;
  ByteString o;
  ByteString u;
  std::int32_t p = 0;
  std::uint8_t aes = 0;  // 0 = RC4, 1 = AES
  ByteString oe;
  ByteString ue;
  ByteString perms;
  bool encryptMetadata = true;
};

// Strength codes 0 to 3 (kStrengthRc4_40 ... kStrengthAes256) are the
// library's own, shared with its interface; files read may also carry RC4
// with a key length of 41 to 127 bits, which only the handler knows.
inline constexpr std::uint8_t kStrengthRc4Other = 4;

// Whether the source carries an Encrypt entry.
inline constexpr std::uint8_t kSourceNotEncrypted = 0;
inline constexpr std::uint8_t kSourceEncrypted = 1;           // an Encrypt dictionary with a non-zero V
inline constexpr std::uint8_t kSourceEncryptedNoVersion = 2;  // an Encrypt entry whose V is missing or 0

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

// The five values of a revision 5 Encrypt dictionary for fixed random
// inputs: the file key (32 bytes), the user and owner salts (16 bytes each:
// validation salt then key salt) and the four filler bytes of Perms.
struct Aes256Values {
  ByteString o;      // 48 bytes
  ByteString u;      // 48 bytes
  ByteString oe;     // 32 bytes
  ByteString ue;     // 32 bytes
  ByteString perms;  // 16 bytes
};
Aes256Values ComputeAes256Values(ByteView ownerPassword, ByteView userPassword, std::uint32_t p,
                                 ByteView fileKey, ByteView userSalts, ByteView ownerSalts,
                                 ByteView permsFiller);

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

}  // namespace security

// The direct pipeline's security handler. Created from the source's
// Encrypt parameters; either checks passwords against them (Authenticate)
// or computes the values of a new Encrypt dictionary (SetupEncryption) and
// then hands out per-object keys. Holds no PDF objects: byte strings only.
class TSmartPDFCrypt {
 public:
  TSmartPDFCrypt(const SmartEncryptionParams& params, ByteView fileIdentifier, std::uint8_t sourceState);

  // Tries the password as user, then as owner password. On success records
  // it and makes the file key the base of object keys; returns false and
  // clears the accepted password otherwise.
  bool Authenticate(ByteView password);

  // Computes P, the file key and the O, U (and under code 3 OE, UE, Perms)
  // values for a new Encrypt dictionary. Nibbles as in BuildPermissionValue;
  // strength code 0 to 3. An empty owner password stands for the user
  // password under every code, so a file with a user password never opens
  // with an empty one.
  void SetupEncryption(ByteView ownerPassword, ByteView userPassword, std::uint8_t upperNibble,
                       std::uint8_t lowerNibble, std::uint8_t strengthCode);

  // The key for one object: the file key under code 3, Algorithm 1 otherwise;
  // empty when no key has been set up.
  ByteString ObjectKey(std::int32_t objectNumber, std::int32_t generation) const;

  // Checks a password against the source's parameters; true for the empty
  // password when the source is not encrypted. On success FileKey() holds
  // the file key; on failure it is empty.
  bool CheckUserPassword(ByteView password);
  bool CheckOwnerPassword(ByteView password);

  // P with every permission bit set, then cleared as the nibbles deny. Lower
  // nibble: 1 print (P bit value 4), 2 copy (16), 4 modify (8), 8 annotate
  // (32). Upper nibble, not applied under code 0: 1 fill forms (256), 2
  // extract for accessibility (512), 4 assemble (1024), 8 print high (2048).
  static std::uint32_t BuildPermissionValue(std::uint8_t upperNibble, std::uint8_t lowerNibble,
                                            std::uint8_t strengthCode);

  // Sets P and the nibbles from a permission value, and the short-P flag
  // (P has no bits above 16), under which RC4 keys use P's low 16 bits.
  void DecodePermissionValue(std::uint32_t value);

  // Replaces the file identifier (the first element of the trailer's ID)
  // before SetupEncryption, when the output gets a new ID.
  void SetFileIdentifier(ByteView fileIdentifier) { m_fileIdentifier = ByteString(fileIdentifier); }

  const ByteString& OValue() const { return m_oValue; }
  const ByteString& UValue() const { return m_uValue; }
  const ByteString& OEValue() const { return m_oeValue; }
  const ByteString& UEValue() const { return m_ueValue; }
  const ByteString& PermsValue() const { return m_permsValue; }
  std::uint32_t P() const { return m_p; }
  bool IsAes() const { return m_params.aes != 0; }
  std::uint8_t StrengthCode() const { return m_strengthCode; }
  std::uint8_t LowerNibble() const { return m_lowerNibble; }
  std::uint8_t UpperNibble() const { return m_upperNibble; }
  bool ShortP() const { return m_shortP; }
  std::uint8_t SourceState() const { return m_sourceState; }
  const SmartEncryptionParams& Params() const { return m_params; }
  const ByteString& FileIdentifier() const { return m_fileIdentifier; }
  ByteView FileKey() const { return m_fileKey.View(); }
  ByteView AcceptedPassword() const { return m_acceptedPassword.View(); }

 private:
  std::uint8_t StrengthCodeFromParams() const;
  std::size_t Rc4KeyLength() const;
  void ComputeRc4Keys(bool extendedRounds);
  void ComputeAes256Keys();
  bool CheckAes256(std::optional<ByteString> fileKey);

  SecretBytes m_objectKeyBase;
  SecretBytes m_fileKey;
  SecretBytes m_acceptedPassword;
  SmartEncryptionParams m_params;
  std::uint8_t m_sourceState = kSourceNotEncrypted;
  std::uint32_t m_p = 0;
  std::uint8_t m_lowerNibble = 0;
  std::uint8_t m_upperNibble = 0;
  std::uint8_t m_strengthCode = kStrengthRc4_40;
  ByteString m_oValue;
  ByteString m_uValue;
  SecretBytes m_ownerPassword;
  SecretBytes m_userPassword;
  bool m_shortP = false;
  ByteString m_oeValue;
  ByteString m_ueValue;
  ByteString m_permsValue;
  ByteString m_fileIdentifier;
};

}  // namespace lq
