// The standard security handler's algorithms on byte strings.
#include "pdflib/security/StandardSecurity.h"

#include <algorithm>
#include <array>
#include <utility>

#include "pdflib/crypto/Aes.h"
#include "pdflib/crypto/Digests.h"
#include "pdflib/crypto/Random.h"
#include "pdflib/crypto/Rc4.h"
#include "pdflib/security/Permissions.h"

namespace lq {

namespace {

// ISO 32000-1, 7.6.3.3, Algorithm 2, step a.
constexpr std::array<std::uint8_t, 32> kPasswordPadding = {
    0x28, 0xBF, 0x4E, 0x5E, 0x4E, 0x75, 0x8A, 0x41, 0x64, 0x00, 0x4E, 0x56, 0xFF, 0xFA, 0x01, 0x08,
    0x2E, 0x2E, 0x00, 0xB6, 0xD0, 0x68, 0x3E, 0x80, 0x2F, 0x0C, 0xA9, 0xFE, 0x64, 0x53, 0x69, 0x7A,
};

constexpr std::size_t kMaxRc4PasswordBytes = 32;
constexpr std::size_t kMaxAesPasswordBytes = 127;
// Extra MD5 rounds of Algorithms 2 and 3, used under codes 1 and 2.
constexpr std::size_t kRc4ExtraRounds = 50;
// RC4 passes after the first, each with every key byte XORed with the pass number 1 to 19.
constexpr int kRc4KeyXorPasses = 19;

ByteView PaddingString() {
  return {reinterpret_cast<const char*>(kPasswordPadding.data()), kPasswordPadding.size()};
}

// Least significant byte first: 0xFFFFFFFC becomes FC FF FF FF.
ByteString LittleEndian32(std::uint32_t value) {
  ByteString bytes(4, '\0');
  for (std::size_t i = 0; i < 4; ++i)
    bytes[i] = static_cast<char>((value >> (8 * i)) & 0xFF);
  return bytes;
}

ByteString XorEachByte(ByteView key, int value) {
  // A value of 0 returns the key unchanged, which the reverse loop in
  // Rc4UserPasswordFromOwnerValue relies on for its last pass.
  ByteString out(key);
  for (char& c : out)
    c = static_cast<char>(static_cast<std::uint8_t>(c) ^ value);
  return out;
}

// The first `count` bytes of `bytes`, padded with zeros when it is shorter.
ByteString ZeroPadded(ByteView bytes, std::size_t count) {
  // substr of a shorter view keeps all of it, and resize then fills the rest with zeros.
  ByteString out(bytes.substr(0, count));
  out.resize(count, '\0');
  return out;
}

const ByteString& ZeroIv() {
  // The AES-256 values use a zero IV; one static copy serves every call.
  static const ByteString iv(kAesBlockSize, '\0');
  return iv;
}

}  // namespace

namespace security {

ByteString PadPassword(ByteView password) {
  ByteString padded(password.substr(0, kMaxRc4PasswordBytes));
  // A 5-byte password gets the first 27 padding bytes, an empty one the whole padding, and one of
  // 40 bytes is cut to 32 with nothing appended.
  padded.append(PaddingString().substr(0, kMaxRc4PasswordBytes - padded.size()));
  return padded;
}

ByteString Rc4OwnerKey(ByteView ownerPassword, std::size_t keyLength, bool extendedRounds) {
  ByteString hash = Md5Digest(PadPassword(ownerPassword));
  if (extendedRounds) {
    for (std::size_t i = 0; i < kRc4ExtraRounds; ++i)
      hash = Md5Digest(hash);
  }
  // MD5 gives 16 bytes, so keyLength 5 keeps five and 16 keeps all.
  return hash.substr(0, keyLength);
}

ByteString Rc4OwnerValue(ByteView ownerKey, ByteView userPassword, bool extendedRounds) {
  ByteString value = Rc4Crypt(ownerKey, PadPassword(userPassword));
  if (extendedRounds) {
    // Passes run after the plain-key pass with keys XORed with 1 up to 19, the order the reverse
    // loop undoes.
    for (int i = 1; i <= kRc4KeyXorPasses; ++i)
      value = Rc4Crypt(XorEachByte(ownerKey, i), value);
  }
  return value;
}

ByteString Rc4UserPasswordFromOwnerValue(ByteView ownerKey, ByteView oValue, bool extendedRounds) {
  if (!extendedRounds) return Rc4Crypt(ownerKey, oValue);
  ByteString value(oValue);
  // RC4 encryption and decryption are the same operation, so undoing runs keys 19 down to 0, the
  // last with the key unchanged.
  for (int i = kRc4KeyXorPasses; i >= 0; --i)
    value = Rc4Crypt(XorEachByte(ownerKey, i), value);
  return value;
}

ByteString Rc4FileKey(ByteView userPassword, ByteView oValue, std::uint32_t p, ByteView fileIdentifier,
                      bool encryptMetadata, std::size_t keyLength, bool extendedRounds) {
  // The hash input is, in order: padded password, O, P as four little-endian bytes, the file
  // identifier and, only when metadata stays unencrypted, four 0xFF bytes.
  ByteString buffer = PadPassword(userPassword);
  buffer.append(oValue);
  buffer.append(LittleEndian32(p));
  buffer.append(fileIdentifier);
  if (!encryptMetadata) buffer.append(4, '\xFF');
  ByteString hash = Md5Digest(buffer);
  if (extendedRounds) {
    for (std::size_t i = 0; i < kRc4ExtraRounds; ++i)
      hash = Md5Digest(ByteView(hash).substr(0, keyLength));
  }
  return hash.substr(0, keyLength);
}

ByteString Rc4UserValue(ByteView fileKey, ByteView fileIdentifier, bool extendedRounds) {
  // Revision 2 encrypts the padding string itself, giving 32 bytes.
  if (!extendedRounds) return Rc4Crypt(fileKey, PaddingString());
  // MD5 of padding and identifier is 16 bytes, so after 20 RC4 passes and 16 zeros U is 32 bytes.
  ByteString value = Rc4Crypt(fileKey, Md5Digest({PaddingString(), fileIdentifier}));
  for (int i = 1; i <= kRc4KeyXorPasses; ++i)
    value = Rc4Crypt(XorEachByte(fileKey, i), value);
  // The standard leaves the last 16 bytes arbitrary; zeros keep output repeatable.
  value.append(16, '\0');
  return value;
}

bool Rc4UserValueMatches(ByteView computed, ByteView stored, bool wholeValue) {
  if (wholeValue) return computed == stored;
  // Values shorter than 16 bytes never match under the partial check.
  return computed.size() >= 16 && stored.size() >= 16 && computed.substr(0, 16) == stored.substr(0, 16);
}

ByteString ObjectKeyFor(ByteView keyBase, std::int32_t objectNumber, std::int32_t generation, bool aes) {
  if (keyBase.empty()) return {};
  // Three low bytes of the object number and two of the generation follow the base, least
  // significant first; negative numbers enter as their two's-complement bytes.
  ByteString buffer(keyBase);
  const auto number = static_cast<std::uint32_t>(objectNumber);
  const auto gen = static_cast<std::uint32_t>(generation);
  buffer.push_back(static_cast<char>(number & 0xFF));
  buffer.push_back(static_cast<char>((number >> 8) & 0xFF));
  buffer.push_back(static_cast<char>((number >> 16) & 0xFF));
  buffer.push_back(static_cast<char>(gen & 0xFF));
  buffer.push_back(static_cast<char>((gen >> 8) & 0xFF));
  if (aes) buffer.append("sAlT");
  // A 5-byte base gives a 10-byte key; bases of 11 bytes or more give 16.
  return Md5Digest(buffer).substr(0, std::min<std::size_t>(keyBase.size() + 5, 16));
}

Aes256Values ComputeAes256Values(ByteView ownerPassword, ByteView userPassword, std::uint32_t p,
                                 ByteView fileKey, ByteView userSalts, ByteView ownerSalts,
                                 ByteView permsFiller, int revision) {
  Aes256Values values;
  const ByteView up = userPassword.substr(0, kMaxAesPasswordBytes);
  // Each 16 salt bytes split as validation salt then key salt, so U ends up as 32 hash bytes plus
  // 8 plus 8, 48 bytes.
  const ByteView userValidationSalt = userSalts.substr(0, 8);
  const ByteView userKeySalt = userSalts.substr(8, 8);
  values.u = Aes256PasswordHash(up, userValidationSalt, {}, revision);
  values.u.append(userValidationSalt);
  values.u.append(userKeySalt);
  // UE is the file key encrypted under the hash over the user key salt.
  values.ue = AesCbcEncryptRaw(Aes256PasswordHash(up, userKeySalt, {}, revision), ZeroIv(), fileKey);

  const ByteView op = ownerPassword.substr(0, kMaxAesPasswordBytes);
  const ByteView ownerValidationSalt = ownerSalts.substr(0, 8);
  const ByteView ownerKeySalt = ownerSalts.substr(8, 8);
  // The owner hashes take the complete 48-byte U, so U must be finished first.
  values.o = Aes256PasswordHash(op, ownerValidationSalt, values.u, revision);
  values.o.append(ownerValidationSalt);
  values.o.append(ownerKeySalt);
  values.oe = AesCbcEncryptRaw(Aes256PasswordHash(op, ownerKeySalt, values.u, revision), ZeroIv(), fileKey);

  // The 16-byte block, one AES block: P little-endian, four 0xFF bytes, "T", "adb" and four filler
  // bytes; PermissionValueFromPerms looks for "adb" at byte 9.
  ByteString block = LittleEndian32(p);
  block.append(4, '\xFF');
  block.append("Tadb");
  block.append(ZeroPadded(permsFiller, 4));
  values.perms = AesCbcEncryptRaw(fileKey, ZeroIv(), block);
  return values;
}

// ISO 32000-2 leaves the loop's end condition open to two readings; this
// one (stop after round r >= 63 once the last byte of E is at most r - 31)
// is the one files written by other producers open with, checked against a
// revision 6 file made by an independent tool.
ByteString Revision6Hash(ByteView password, ByteView salt, ByteView userValue) {
  // The starting K is SHA-256 of password, salt and userValue, as in revision 5.
  ByteString k = Sha256Digest({password, salt, userValue});
  for (int round = 0;; ++round) {
    ByteString sequence(password);
    sequence.append(k);
    sequence.append(userValue);
    ByteString k1;
    k1.reserve(sequence.size() * 64);
    for (int i = 0; i < 64; ++i)
      k1.append(sequence);
    // AES-128 with the first 16 bytes of K as key and the next 16 as IV, over 64 copies of
    // password, K and userValue.
    const ByteString e = AesCbcEncryptRaw(ByteView(k).substr(0, 16), ByteView(k).substr(16, 16), k1);
    // The first 16 bytes as one big-endian number modulo 3: since 256 is 1
    // modulo 3, that is the sum of the bytes modulo 3.
    unsigned sum = 0;
    for (std::size_t i = 0; i < 16; ++i)
      sum += ByteAt(e, i);
    switch (sum % 3) {
      case 0:
        k = Sha256Digest(e);
        break;
      case 1:
        k = Sha384Digest(e);
        break;
      default:
        k = Sha512Digest(e);
        break;
    }
    // At least 64 rounds run; at round 63 a last byte of E of 32 or less ends the loop, and each
    // later round allows one more.
    if (round >= 63 && ByteAt(e, e.size() - 1) <= round - 31) break;
  }
  // K may be 48 or 64 bytes after SHA-384 or SHA-512; only the first 32 are kept.
  return k.substr(0, 32);
}

ByteString Aes256PasswordHash(ByteView password, ByteView salt, ByteView userValue, int revision) {
  if (revision >= 6) return Revision6Hash(password, salt, userValue);
  return Sha256Digest({password, salt, userValue});
}

std::optional<ByteString> Aes256UserFileKey(ByteView password, ByteView u, ByteView ue, int revision) {
  const ByteView pw = password.substr(0, kMaxAesPasswordBytes);
  // Padding to 48 makes the salt ranges at 32 and 40 exist even for a short U.
  const ByteString u48 = ZeroPadded(u, 48);
  const ByteView uv = u48;
  // A wrong password fails here, before UE is decrypted.
  if (Aes256PasswordHash(pw, uv.substr(32, 8), {}, revision) != uv.substr(0, 32)) return std::nullopt;
  ByteString fileKey = AesCbcDecryptRaw(Aes256PasswordHash(pw, uv.substr(40, 8), {}, revision), ZeroIv(), ue);
  // A damaged UE gives no key; opening the file without one would only
  // produce garbage, so the check fails instead.
  if (fileKey.size() != 32) return std::nullopt;
  return fileKey;
}

std::optional<ByteString> Aes256OwnerFileKey(ByteView password, ByteView o, ByteView u, ByteView oe,
                                             int revision) {
  const ByteView pw = password.substr(0, kMaxAesPasswordBytes);
  const ByteString o48 = ZeroPadded(o, 48);
  const ByteString u48 = ZeroPadded(u, 48);
  const ByteView ov = o48;
  // The padded 48-byte U enters the owner hash, just as ComputeAes256Values wrote it.
  if (Aes256PasswordHash(pw, ov.substr(32, 8), u48, revision) != ov.substr(0, 32)) return std::nullopt;
  ByteString fileKey =
      AesCbcDecryptRaw(Aes256PasswordHash(pw, ov.substr(40, 8), u48, revision), ZeroIv(), oe);
  if (fileKey.size() != 32) return std::nullopt;
  return fileKey;
}

std::optional<std::uint32_t> PermissionValueFromPerms(ByteView fileKey, ByteView perms) {
  const ByteString block = AesCbcDecryptRaw(fileKey, ZeroIv(), perms);
  // An empty block means the decryption gave nothing; find returns the first "adb", so one
  // starting earlier also fails.
  if (block.empty() || block.find("adb") != 9) return std::nullopt;
  std::uint32_t p = 0;
  // The first four bytes rebuild P, least significant first.
  for (std::size_t i = 0; i < 4; ++i)
    p |= static_cast<std::uint32_t>(ByteAt(block, i)) << (8 * i);
  return p;
}

NewEncryptionValues ComputeNewEncryptionValues(ByteView ownerPassword, ByteView userPassword, std::uint32_t p,
                                               std::int32_t strengthCode, ByteView fileIdentifier) {
  // An empty owner password stands for the user password.
  const ByteView owner = ownerPassword.empty() ? userPassword : ownerPassword;
  NewEncryptionValues result;
  DictionaryValues& values = result.values;
  if (IsAes256Strength(strengthCode)) {
    // Drawn in this order so that a test's fixed source gives fixed values.
    result.fileKey.Assign(RandomBytes(32));
    const ByteString userSalts = RandomBytes(16);
    const ByteString ownerSalts = RandomBytes(16);
    const ByteString permsFiller = RandomBytes(4);
    values = ComputeAes256Values(owner, userPassword, p, result.fileKey.View(), userSalts, ownerSalts,
                                 permsFiller, Aes256Revision(strengthCode));
    return result;
  }
  // Code 0 is revision 2 with a 5-byte key and no extra rounds; codes 1 and 2 both take 16 bytes
  // and extended rounds.
  const std::size_t keyLength = strengthCode == kStrengthRc4_40 ? 5 : 16;
  const bool extendedRounds = strengthCode != kStrengthRc4_40;
  const SecretBytes ownerKey(Rc4OwnerKey(owner, keyLength, extendedRounds));
  values.o = Rc4OwnerValue(ownerKey.View(), userPassword, extendedRounds);
  // Metadata always counts as encrypted, so no 0xFF bytes enter the key.
  result.fileKey.Assign(
      Rc4FileKey(userPassword, values.o, p, fileIdentifier, true, keyLength, extendedRounds));
  // U is computed from the file key, so it comes last.
  values.u = Rc4UserValue(result.fileKey.View(), fileIdentifier, extendedRounds);
  return result;
}

}  // namespace security

}  // namespace lq
