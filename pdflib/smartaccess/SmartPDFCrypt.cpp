// The direct pipeline's security handler over the shared algorithms.
#include "pdflib/smartaccess/SmartPDFCrypt.h"

#include <utility>

namespace lq {

TSmartPDFCrypt::TSmartPDFCrypt(const SmartEncryptionParams& params, ByteView fileIdentifier,
                               std::uint8_t sourceState)
    : m_params(params), m_sourceState(sourceState), m_fileIdentifier(fileIdentifier) {
  // Fills P, the nibbles and the short-P flag from the source's P; SetupEncryption later reads
  // that flag.
  DecodePermissionValue(static_cast<std::uint32_t>(params.p));
}

bool TSmartPDFCrypt::Authenticate(ByteView password) {
  // Each check replaces the file key through TakeCheck, so on success the key is the one the
  // passing check computed.
  if (CheckUserPassword(password) || CheckOwnerPassword(password)) {
    m_acceptedPassword.Assign(password);
    m_objectKeyBase = m_fileKey;
    return true;
  }
  m_acceptedPassword.Clear();
  return false;
}

void TSmartPDFCrypt::SetupEncryption(ByteView ownerPassword, ByteView userPassword, std::uint8_t upperNibble,
                                     std::uint8_t lowerNibble, std::uint8_t strengthCode) {
  m_strengthCode = strengthCode;
  m_upperNibble = upperNibble & 0x0F;
  m_lowerNibble = lowerNibble & 0x0F;
  m_p = BuildPermissionValue(m_upperNibble, m_lowerNibble, strengthCode);
  // The RC4 keys take P as the source's P was held; AES-256 keeps all 32 bits.
  if (m_shortP && !IsAes256Strength(strengthCode)) m_p &= 0xFFFF;
  security::NewEncryptionValues computed =
      security::ComputeNewEncryptionValues(ownerPassword, userPassword, m_p, strengthCode, m_fileIdentifier);
  m_fileKey = std::move(computed.fileKey);
  m_values = std::move(computed.values);
  // New values follow the chosen code alone, whatever the source's parameters named.
  m_params.aes = strengthCode == kStrengthAes128 || IsAes256Strength(strengthCode) ? 1 : 0;
  // The new dictionary's one crypt filter covers strings and streams alike.
  m_params.encryptStrings = true;
  m_params.encryptStreams = true;
  // Object keys from here on come from the new file key, not the source's.
  m_objectKeyBase = m_fileKey;
}

ByteString TSmartPDFCrypt::ObjectKey(std::int32_t objectNumber, std::int32_t generation) const {
  // Every object shares the file key, so number and generation play no part.
  if (IsAes256Strength(m_strengthCode)) return ByteString(m_fileKey.View());
  return security::ObjectKeyFor(m_objectKeyBase.View(), objectNumber, generation, m_params.aes != 0);
}

void TSmartPDFCrypt::DecodePermissionValue(std::uint32_t value) {
  m_p = value;
  // 0x0000F0C4 counts as short; 0xFFFFF0C4 does not.
  m_shortP = (value & 0xFFFF0000) == 0;
  const PermissionNibbles nibbles = NibblesOfPermissionValue(value);
  m_lowerNibble = nibbles.Low;
  m_upperNibble = nibbles.High;
}

bool TSmartPDFCrypt::TakeCheck(TPasswordCheck check) {
  m_fileKey = std::move(check.fileKey);
  // The P found in Perms replaces the read one, so later calls see it.
  if (check.permsP) m_params.p = static_cast<std::int32_t>(*check.permsP);
  return check.passed;
}

bool TSmartPDFCrypt::CheckUserPassword(ByteView password) {
  // No key is computed; only the empty password passes.
  if (m_sourceState == kSourceNotEncrypted) return password.empty();
  // Set before each check so that ObjectKey follows the source's own strength.
  m_strengthCode = StrengthCodeOf(m_params);
  return TakeCheck(lq::CheckUserPassword(m_params, m_fileIdentifier, password));
}

bool TSmartPDFCrypt::CheckOwnerPassword(ByteView password) {
  if (m_sourceState == kSourceNotEncrypted) return password.empty();
  m_strengthCode = StrengthCodeOf(m_params);
  return TakeCheck(lq::CheckOwnerPassword(m_params, m_fileIdentifier, password));
}

}  // namespace lq
