// AES in CBC mode (FIPS 197, NIST SP 800-38A): raw block operations and the
// IV-prefixed, padded form that PDF strings and streams use.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "pdflib/crypto/Random.h"
#include "pdflib/crypto/SecretBytes.h"
#include "platform/ByteString.h"

namespace lq {

inline constexpr std::size_t kAesBlockSize = 16;

// Encrypts data under a 16-, 24- or 32-byte key (AES-128, -192, -256) with
// the 16-byte iv, adding no padding. Returns a result of data's length, or
// an empty string when the key, the IV or a data length that is not a
// multiple of 16 is refused.
ByteString AesCbcEncryptRaw(ByteView key, ByteView iv, ByteView data);

// The inverse of AesCbcEncryptRaw; any padding is left in place. Refuses
// what AesCbcEncryptRaw refuses, with an empty result.
ByteString AesCbcDecryptRaw(ByteView key, ByteView iv, ByteView data);

// Pads data with n bytes of value n (1 to 16, so a whole block when data's
// length is a multiple of 16), encrypts it under a fresh random IV and
// returns the IV followed by the ciphertext: 16 + length + n bytes. Returns
// an empty string when the key is refused.
ByteString AesEncryptString(ByteView key, ByteView data);

// Reads the IV from the first 16 bytes, decrypts the rest and strips the
// padding. Returns an empty string when data holds 16 bytes or fewer, its
// ciphertext is not whole blocks, or the padding is not n bytes of value n
// with n from 1 to 16: never a partly stripped result.
ByteString AesDecryptString(ByteView key, ByteView data);

// The string form of AesEncryptString and AesDecryptString for many strings
// and streams under few keys: one OpenSSL context per direction is set up
// when the key changes and kept, and IVs come from a block of random bytes.
// Setting up a context costs far more than encrypting a short string, and a
// file holds thousands of them. A new IV is applied through the kept chain:
// CBC feeds the previous ciphertext block into the next one, so XORing the
// first plain block with (previous block XOR IV) gives exactly the output a
// fresh context with that IV would. The keys are wiped with the object.
// One thread at a time.
class TAesStringCipher {
 public:
  TAesStringCipher();
  ~TAesStringCipher();
  TAesStringCipher(const TAesStringCipher&) = delete;
  TAesStringCipher& operator=(const TAesStringCipher&) = delete;

  // As AesEncryptString (the IV drawn from this cipher's random block).
  ByteString Encrypt(ByteView key, ByteView data);
  // The same written over out, whose memory is kept: a caller that encrypts many strings in a
  // row reuses one buffer. out is left empty when the key is refused.
  void EncryptInto(ByteView key, ByteView data, ByteString& out);
  // As AesDecryptString.
  ByteString Decrypt(ByteView key, ByteView data);
  // Encrypt for data the caller owns, with no new buffer: draws the IV into iv (16 bytes),
  // encrypts data's whole blocks in place and its last, partial block with the padding into
  // tail (16 bytes). iv, then data's first length / 16 * 16 bytes, then tail is what Encrypt
  // returns. tail may begin at data + length / 16 * 16. False when the key is refused.
  bool EncryptInPlace(ByteView key, std::uint8_t* iv, std::uint8_t* data, std::size_t length,
                      std::uint8_t* tail);

 private:
  struct TDirection;
  // The direction's context keyed with key (set up again only for a new
  // key); false when the key length is refused.
  bool Prepare(TDirection& direction, ByteView key, bool encrypt);
  // Runs whole blocks through the direction's context into out, updating
  // the kept chain block.
  void Run(TDirection& direction, const std::uint8_t* in, std::uint8_t* out, std::size_t length);

  std::unique_ptr<TDirection> m_encrypt;
  std::unique_ptr<TDirection> m_decrypt;
  TRandomBlock m_random;
};

}  // namespace lq
