// The direct pipeline's standard security handler: permission value, file
// key, the O, U, OE, UE and Perms values, password checks and object keys,
// over the shared algorithms of pdflib/security.
#pragma once

#include <cstddef>
#include <cstdint>

#include "pdflib/crypto/SecretBytes.h"
#include "pdflib/security/EncryptDictionary.h"
#include "pdflib/security/Permissions.h"
#include "pdflib/security/StandardSecurity.h"
#include "platform/ByteString.h"

namespace lq {

// The parameters of one Encrypt dictionary, as read from a source file.
using SmartEncryptionParams = TEncryptParams;

// Whether the source carries an Encrypt entry. The direct pipeline counts
// any Encrypt dictionary with a non-zero V as encrypted, whatever its handler.
inline constexpr std::uint8_t kSourceNotEncrypted = 0;
inline constexpr std::uint8_t kSourceEncrypted = 1;           // an Encrypt dictionary with a non-zero V
inline constexpr std::uint8_t kSourceEncryptedNoVersion = 2;  // an Encrypt entry whose V is missing or 0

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
  // strength code 0 to 3. Under codes 0 to 2 a short P (a source P without
  // bits above 16, as for every unencrypted source) is cut to its low 16
  // bits. An empty owner password stands for the user password under every
  // code, so a file with a user password never opens with an empty one.
  void SetupEncryption(ByteView ownerPassword, ByteView userPassword, std::uint8_t upperNibble,
                       std::uint8_t lowerNibble, std::uint8_t strengthCode);

  // The key for one object: the file key under code 3, Algorithm 1 otherwise;
  // empty when no key has been set up.
  ByteString ObjectKey(std::int32_t objectNumber, std::int32_t generation) const;

  // Checks a password against the source's parameters; true for the empty
  // password when the source is not encrypted. On success FileKey() holds
  // the file key (and under AES-256 the P found in Perms replaces the read
  // one); on failure it is empty.
  bool CheckUserPassword(ByteView password);
  bool CheckOwnerPassword(ByteView password);

  // See lq::BuildPermissionValue.
  static std::uint32_t BuildPermissionValue(std::uint8_t upperNibble, std::uint8_t lowerNibble,
                                            std::uint8_t strengthCode) {
    return lq::BuildPermissionValue(upperNibble, lowerNibble, strengthCode);
  }

  // Sets P and the nibbles from a permission value, and the short-P flag
  // (P has no bits above 16), under which RC4 keys use P's low 16 bits.
  void DecodePermissionValue(std::uint32_t value);

  // Replaces the file identifier (the first element of the trailer's ID)
  // before SetupEncryption, when the output gets a new ID.
  void SetFileIdentifier(ByteView fileIdentifier) { m_fileIdentifier = ByteString(fileIdentifier); }

  const ByteString& OValue() const { return m_values.o; }
  const ByteString& UValue() const { return m_values.u; }
  const ByteString& OEValue() const { return m_values.oe; }
  const ByteString& UEValue() const { return m_values.ue; }
  const ByteString& PermsValue() const { return m_values.perms; }
  // O, U, OE, UE and Perms as computed by SetupEncryption.
  const security::DictionaryValues& Values() const { return m_values; }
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
  bool TakeCheck(TPasswordCheck check);

  SecretBytes m_objectKeyBase;
  SecretBytes m_fileKey;
  SecretBytes m_acceptedPassword;
  SmartEncryptionParams m_params;
  std::uint8_t m_sourceState = kSourceNotEncrypted;
  std::uint32_t m_p = 0;
  std::uint8_t m_lowerNibble = 0;
  std::uint8_t m_upperNibble = 0;
  std::uint8_t m_strengthCode = kStrengthRc4_40;
  security::DictionaryValues m_values;
  bool m_shortP = false;
  ByteString m_fileIdentifier;
};

}  // namespace lq
