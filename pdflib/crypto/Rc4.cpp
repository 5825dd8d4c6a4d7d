// RC4 from its published description: key scheduling over 256 positions,
// then the keystream XORed onto the data. OpenSSL 3 keeps RC4 in its legacy
// provider, which is not worth loading for a dozen lines.
#include "pdflib/crypto/Rc4.h"

#include <array>
#include <cstdint>
#include <utility>

#include <openssl/crypto.h>

namespace lq {

ByteString Rc4Crypt(ByteView key, ByteView data) {
  ByteString out(data);
  Rc4CryptInPlace(key, out.data(), out.size());
  return out;
}

void Rc4CryptInPlace(ByteView key, char* data, std::size_t length) {
  if (key.empty()) return;
  std::array<std::uint8_t, 256> s;
  for (std::size_t i = 0; i < s.size(); ++i)
    s[i] = static_cast<std::uint8_t>(i);
  std::uint8_t j = 0;
  for (std::size_t i = 0; i < s.size(); ++i) {
    j = static_cast<std::uint8_t>(j + s[i] + ByteAt(key, i % key.size()));
    std::swap(s[i], s[j]);
  }
  std::uint8_t i = 0;
  j = 0;
  for (char* byte = data; byte != data + length; ++byte) {
    i = static_cast<std::uint8_t>(i + 1);
    j = static_cast<std::uint8_t>(j + s[i]);
    std::swap(s[i], s[j]);
    *byte = static_cast<char>(static_cast<std::uint8_t>(*byte) ^ s[static_cast<std::uint8_t>(s[i] + s[j])]);
  }
  // The permutation is derived from the key, so it goes the way of the key.
  OPENSSL_cleanse(s.data(), s.size());
}

}  // namespace lq
