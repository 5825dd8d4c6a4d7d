// AES-CBC over OpenSSL's EVP interface, and the PDF string form.
#include "pdflib/crypto/Aes.h"

#include <openssl/evp.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>

#include "pdflib/crypto/OpenSslCheck.h"
#include "pdflib/crypto/Random.h"

namespace lq {

using crypto_detail::CheckOpenSsl;
using crypto_detail::RaiseOpenSslError;

namespace {

struct CipherContextFree {
  void operator()(EVP_CIPHER_CTX* context) const { EVP_CIPHER_CTX_free(context); }
};
using CipherContext = std::unique_ptr<EVP_CIPHER_CTX, CipherContextFree>;

// Each cipher is fetched once for the process: every string and stream of a
// document is encrypted separately, and a fetch costs a provider lookup.
const EVP_CIPHER* CbcCipherFor(std::size_t keyLength) {
  static const std::array<const EVP_CIPHER*, 3> fetched = {
      EVP_CIPHER_fetch(nullptr, "AES-128-CBC", nullptr),
      EVP_CIPHER_fetch(nullptr, "AES-192-CBC", nullptr),
      EVP_CIPHER_fetch(nullptr, "AES-256-CBC", nullptr),
  };
  switch (keyLength) {
    case 16:
      return CheckOpenSsl(fetched[0], "EVP_CIPHER_fetch");
    case 24:
      return CheckOpenSsl(fetched[1], "EVP_CIPHER_fetch");
    case 32:
      return CheckOpenSsl(fetched[2], "EVP_CIPHER_fetch");
    default:
      return nullptr;
  }
}

ByteString CbcRaw(ByteView key, ByteView iv, ByteView data, bool encrypt) {
  const EVP_CIPHER* cipher = CbcCipherFor(key.size());
  if (cipher == nullptr || iv.size() != kAesBlockSize || data.size() % kAesBlockSize != 0) return {};
  if (data.empty()) return {};
  CipherContext context(CheckOpenSsl(EVP_CIPHER_CTX_new(), "EVP_CIPHER_CTX_new"));
  const auto* keyBytes = reinterpret_cast<const unsigned char*>(key.data());
  const auto* ivBytes = reinterpret_cast<const unsigned char*>(iv.data());
  CheckOpenSsl(EVP_CipherInit_ex2(context.get(), cipher, keyBytes, ivBytes, encrypt ? 1 : 0, nullptr),
               "EVP_CipherInit_ex2");
  CheckOpenSsl(EVP_CIPHER_CTX_set_padding(context.get(), 0), "EVP_CIPHER_CTX_set_padding");
  ByteString out(data.size(), '\0');
  auto* outBytes = reinterpret_cast<unsigned char*>(out.data());
  const auto* inBytes = reinterpret_cast<const unsigned char*>(data.data());
  // EVP lengths are int: long streams go through in pieces of whole blocks.
  constexpr std::size_t kPiece = std::size_t{1} << 30;
  std::size_t done = 0;
  while (done < data.size()) {
    const std::size_t piece = std::min(kPiece, data.size() - done);
    int written = 0;
    CheckOpenSsl(
        EVP_CipherUpdate(context.get(), outBytes + done, &written, inBytes + done, static_cast<int>(piece)),
        "EVP_CipherUpdate");
    done += static_cast<std::size_t>(written);
  }
  int tail = 0;
  CheckOpenSsl(EVP_CipherFinal_ex(context.get(), outBytes + done, &tail), "EVP_CipherFinal_ex");
  return out;
}

}  // namespace

ByteString AesCbcEncryptRaw(ByteView key, ByteView iv, ByteView data) {
  return CbcRaw(key, iv, data, true);
}

ByteString AesCbcDecryptRaw(ByteView key, ByteView iv, ByteView data) {
  return CbcRaw(key, iv, data, false);
}

ByteString AesEncryptString(ByteView key, ByteView data) {
  TAesStringCipher cipher;
  return cipher.Encrypt(key, data);
}

ByteString AesDecryptString(ByteView key, ByteView data) {
  TAesStringCipher cipher;
  return cipher.Decrypt(key, data);
}

struct TAesStringCipher::TDirection {
  CipherContext context;
  SecretBytes key;
  // The context is keyed with key and chain is its state.
  bool ready = false;
  // The last ciphertext block through the context: the chain value the
  // next block is combined with.
  std::array<std::uint8_t, kAesBlockSize> chain{};
};

TAesStringCipher::TAesStringCipher()
    : m_encrypt(std::make_unique<TDirection>()), m_decrypt(std::make_unique<TDirection>()) {}

TAesStringCipher::~TAesStringCipher() = default;

bool TAesStringCipher::Prepare(TDirection& direction, ByteView key, bool encrypt) {
  if (direction.ready && direction.key.View() == key) return true;
  const EVP_CIPHER* cipher = CbcCipherFor(key.size());
  if (cipher == nullptr) return false;
  if (!direction.context) direction.context.reset(CheckOpenSsl(EVP_CIPHER_CTX_new(), "EVP_CIPHER_CTX_new"));
  direction.ready = false;
  direction.chain.fill(0);
  const auto* keyBytes = reinterpret_cast<const unsigned char*>(key.data());
  CheckOpenSsl(EVP_CipherInit_ex2(direction.context.get(), cipher, keyBytes, direction.chain.data(),
                                  encrypt ? 1 : 0, nullptr),
               "EVP_CipherInit_ex2");
  CheckOpenSsl(EVP_CIPHER_CTX_set_padding(direction.context.get(), 0), "EVP_CIPHER_CTX_set_padding");
  direction.key.Assign(key);
  direction.ready = true;
  return true;
}

void TAesStringCipher::Run(TDirection& direction, const std::uint8_t* in, std::uint8_t* out,
                           std::size_t length) {
  // Until the update succeeds the chain is unknown: a failure forces a new set-up.
  direction.ready = false;
  // EVP lengths are int: long streams go through in pieces of whole blocks.
  constexpr std::size_t kPiece = std::size_t{1} << 30;
  std::size_t done = 0;
  while (done < length) {
    const std::size_t piece = std::min(kPiece, length - done);
    int written = 0;
    CheckOpenSsl(
        EVP_CipherUpdate(direction.context.get(), out + done, &written, in + done, static_cast<int>(piece)),
        "EVP_CipherUpdate");
    if (static_cast<std::size_t>(written) != piece) RaiseOpenSslError("EVP_CipherUpdate");
    done += piece;
  }
  direction.ready = true;
}

ByteString TAesStringCipher::Encrypt(ByteView key, ByteView data) {
  ByteString out;
  EncryptInto(key, data, out);
  return out;
}

void TAesStringCipher::EncryptInto(ByteView key, ByteView data, ByteString& out) {
  out.clear();
  if (!Prepare(*m_encrypt, key, true)) return;
  const std::size_t whole = data.size() - data.size() % kAesBlockSize;
  // The IV, then the plain text with room for the padding, encrypted in place. Appended
  // rather than written over a zeroed string: a stream's bytes are touched once.
  out.reserve(2 * kAesBlockSize + whole);
  out.append(kAesBlockSize, '\0');
  out.append(data);
  out.append(kAesBlockSize - data.size() % kAesBlockSize, '\0');
  auto* bytes = reinterpret_cast<std::uint8_t*>(out.data());
  EncryptInPlace(key, bytes, bytes + kAesBlockSize, data.size(), bytes + kAesBlockSize + whole);
}

bool TAesStringCipher::EncryptInPlace(ByteView key, std::uint8_t* iv, std::uint8_t* data, std::size_t length,
                                      std::uint8_t* tail) {
  TDirection& direction = *m_encrypt;
  if (!Prepare(direction, key, true)) return false;
  const std::size_t whole = length - length % kAesBlockSize;
  const std::size_t rest = length - whole;
  const auto padding = static_cast<std::uint8_t>(kAesBlockSize - rest);
  // memmove: tail may be where the partial block already is.
  if (rest > 0) std::memmove(tail, data + whole, rest);
  std::memset(tail + rest, padding, padding);
  m_random.Fill(iv, kAesBlockSize);
  std::uint8_t* first = whole > 0 ? data : tail;
  for (std::size_t i = 0; i < kAesBlockSize; ++i)
    first[i] ^= static_cast<std::uint8_t>(iv[i] ^ direction.chain[i]);
  // A tail right after the whole blocks (the usual layout) goes through with them: one
  // cipher call per string rather than two, for files of tens of thousands of strings.
  if (tail == data + whole) {
    Run(direction, data, data, whole + kAesBlockSize);
  } else {
    Run(direction, data, data, whole);
    Run(direction, tail, tail, kAesBlockSize);
  }
  std::memcpy(direction.chain.data(), tail, kAesBlockSize);
  return true;
}

ByteString TAesStringCipher::Decrypt(ByteView key, ByteView data) {
  if (data.size() <= kAesBlockSize || (data.size() - kAesBlockSize) % kAesBlockSize != 0) return {};
  TDirection& direction = *m_decrypt;
  if (!Prepare(direction, key, false)) return {};
  const std::size_t length = data.size() - kAesBlockSize;
  const auto* iv = reinterpret_cast<const std::uint8_t*>(data.data());
  const auto* cipherText = iv + kAesBlockSize;
  ByteString plain(length, '\0');
  auto* out = reinterpret_cast<std::uint8_t*>(plain.data());
  Run(direction, cipherText, out, length);
  // The context combined the first block with the kept chain; it belongs with the IV.
  for (std::size_t i = 0; i < kAesBlockSize; ++i)
    out[i] ^= static_cast<std::uint8_t>(direction.chain[i] ^ iv[i]);
  std::memcpy(direction.chain.data(), cipherText + length - kAesBlockSize, kAesBlockSize);
  const std::uint8_t padding = out[length - 1];
  if (padding < 1 || padding > kAesBlockSize) return {};
  for (std::size_t i = length - padding; i < length; ++i) {
    if (out[i] != padding) return {};
  }
  // erase rather than resize: GCC 12 at -O3 raises a false -Wrestrict alarm
  // inside libstdc++ for a shrinking resize here.
  plain.erase(length - padding);
  return plain;
}

}  // namespace lq
