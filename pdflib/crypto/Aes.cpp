// AES-CBC over OpenSSL's EVP interface, and the PDF string form.
#include "pdflib/crypto/Aes.h"

#include <openssl/evp.h>

#include <algorithm>
#include <array>
#include <memory>

#include "pdflib/crypto/OpenSslCheck.h"
#include "pdflib/crypto/Random.h"

namespace lq {

using crypto_detail::CheckOpenSsl;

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
  if (CbcCipherFor(key.size()) == nullptr) return {};
  const std::size_t padding = kAesBlockSize - data.size() % kAesBlockSize;
  ByteString padded;
  padded.reserve(data.size() + padding);
  padded.append(data);
  padded.append(padding, static_cast<char>(padding));
  ByteString out = RandomBytes(kAesBlockSize);
  out += AesCbcEncryptRaw(key, out, padded);
  return out;
}

ByteString AesDecryptString(ByteView key, ByteView data) {
  if (data.size() <= kAesBlockSize) return {};
  ByteString plain = AesCbcDecryptRaw(key, data.substr(0, kAesBlockSize), data.substr(kAesBlockSize));
  if (plain.empty()) return {};
  const std::uint8_t padding = ByteAt(plain, plain.size() - 1);
  if (padding < 1 || padding > kAesBlockSize) return {};
  for (std::size_t i = plain.size() - padding; i < plain.size(); ++i) {
    if (ByteAt(plain, i) != padding) return {};
  }
  // erase rather than resize: GCC 12 at -O3 raises a false -Wrestrict alarm
  // inside libstdc++ for a shrinking resize here.
  plain.erase(plain.size() - padding);
  return plain;
}

}  // namespace lq
