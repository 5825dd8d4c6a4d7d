// RC4 and AES: known answers from their standards and the padding rules of
// the PDF string form.
#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "pdflib/crypto/Aes.h"
#include "pdflib/crypto/Hex.h"
#include "pdflib/crypto/Random.h"
#include "pdflib/crypto/Rc4.h"
#include "tests/crypto/CryptoTestHex.h"

namespace lq {
namespace {

using test::Unhex;

// RFC 6229, section 2 (keystream of the 40-, 56-, 64- and 128-bit keys at
// offsets 0, 16, 240 and 256). Encrypting zeros yields the keystream.
TEST(Rc4Test, Rfc6229Keystreams) {
  // Each row pairs a key in hex with the expected keystream at four byte offsets, each window
  // given as 32 hex digits, which is 16 bytes.
  struct Case {
    std::string_view key;
    std::string_view at0, at16, at240, at256;
  };
  const Case cases[] = {
      {"0102030405", "b2396305f03dc027ccc3524a0a1118a8", "6982944f18fc82d589c403a47a0d0919",
       "28cb1132c96ce286421dcaadb8b69eae", "1cfcf62b03eddb641d77dfcf7f8d8c93"},
      {"01020304050607", "293f02d47f37c9b633f2af5285feb46b", "e620f1390d19bd84e2e0fd752031afc1",
       "914f02531c9218810df60f67e338154c", "d0fdb583073ce85ab83917740ec011d5"},
      {"0102030405060708", "97ab8a1bf0afb96132f2f67258da15a8", "8263efdb45c4a18684ef87e6b19e5b09",
       "9636ebc9841926f4f7d1f362bddf6e18", "d0a990ff2c05fef5b90373c9ff4b870a"},
      {"0102030405060708090a0b0c0d0e0f10", "9ac7cc9a609d1ef7b2932899cde41b97",
       "5248c4959014126a6e8a84f11d1a9e1c", "065902e4b620f6cc36c8589f66432f2b",
       "d39d566bc6bce3010768151549f3873f"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key);
    // 272 zero bytes reach byte 271, the end of the window at offset 256. After HexLower each byte
    // is two characters, so byte offset 240 sits at text position 480 and offset 256 at 512.
    const std::string keystream = HexLower(Rc4Crypt(Unhex(c.key), ByteString(272, '\0')));
    // substr(0, 32) is bytes 0 to 15, and substr(32, 32) is bytes 16 to 31.
    EXPECT_EQ(keystream.substr(0, 32), c.at0);
    EXPECT_EQ(keystream.substr(32, 32), c.at16);
    EXPECT_EQ(keystream.substr(480, 32), c.at240);
    EXPECT_EQ(keystream.substr(512, 32), c.at256);
  }
}

TEST(Rc4Test, SameCallDecryptsAndEmptyStaysEmpty) {
  const ByteString key = Unhex("0102030405");
  // The length is passed explicitly so the embedded zero byte and the text after it are kept.
  // "plain" (5) plus the zero (1) plus "text with a zero" (16) gives 22.
  const ByteString data("plain\0text with a zero", 22);
  const ByteString once = Rc4Crypt(key, data);
  // This guards the round trip below: an identity function would pass it but not this check.
  EXPECT_NE(once, data);
  EXPECT_EQ(once.size(), data.size());
  // The keystream depends only on the key and is XORed into the data, so a second call with the
  // same key restores the input.
  EXPECT_EQ(Rc4Crypt(key, once), data);
  // Empty input gives empty output, with no keystream consumed into the result.
  EXPECT_EQ(Rc4Crypt(key, ""), "");
}

// NIST SP 800-38A, appendix F.2 (CBC-AES128/192/256), and FIPS-197 appendix C
// (single blocks; CBC with a zero IV over one block is the bare cipher).
TEST(AesTest, KnownAnswers) {
  // The three CBC rows share this IV and the plaintext below, so each differs only in key and
  // expected ciphertext.
  const std::string iv = "000102030405060708090a0b0c0d0e0f";
  // Four 16-byte blocks, two per literal piece. The space between blocks only aids reading; Unhex
  // drops it.
  const std::string plain =
      "6bc1bee22e409f96e93d7e117393172a ae2d8a571e03ac9c9eb76fac45af8e51"
      "30c81c46a35ce411e5fbc1191a0a52ef f69f2445df4f9b17ad2b417be66c3710";
  // The hex text of sixteen zero bytes, used by the single-block rows.
  const std::string zeroIv(32, '0');
  struct Case {
    std::string_view name;
    std::string key, iv, plain, cipher;
  };
  const Case cases[] = {
      {"SP 800-38A F.2.1 CBC-AES128", "2b7e151628aed2a6abf7158809cf4f3c", iv, plain,
       "7649abac8119b246cee98e9b12e9197d 5086cb9b507219ee95db113a917678b2"
       "73bed6b8e3c1743b7116e69e22229516 3ff1caa1681fac09120eca307586e1a7"},
      {"SP 800-38A F.2.3 CBC-AES192", "8e73b0f7da0e6452c810f32b809079e562f8ead2522c6b7b", iv, plain,
       "4f021db243bc633d7178183a9fa071e8 b4d9ada9ad7dedf4e5e738763f69145a"
       "571b242012fb7ae07fa9baac3df102e0 08b0e27988598881d920a9e64f5615cd"},
      {"SP 800-38A F.2.5 CBC-AES256", "603deb1015ca71be2b73aef0857d77811f352c073b6108d72d9810a30914dff4", iv,
       plain,
       "f58c4c04d6e5f1ba779eabfb5f7bfbd6 9cfc4e967edb808d679f777bc6702c7d"
       "39f23369a9d9bacfa530e26304231461 b2eb05e2c39be9fcda6c19078c6a9d1b"},
      {"FIPS-197 C.1 AES-128", "000102030405060708090a0b0c0d0e0f", zeroIv, "00112233445566778899aabbccddeeff",
       "69c4e0d86a7b0430d8cdb78070b4c55a"},
      {"FIPS-197 C.3 AES-256", "000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f", zeroIv,
       "00112233445566778899aabbccddeeff", "8ea2b7ca516745bfeafc49904b496089"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const ByteString key = Unhex(c.key);
    const ByteString ivBytes = Unhex(c.iv);
    // Both directions are checked against the table, so a matching pair of encrypt and decrypt
    // bugs cannot cancel out.
    EXPECT_EQ(AesCbcEncryptRaw(key, ivBytes, Unhex(c.plain)), Unhex(c.cipher));
    EXPECT_EQ(AesCbcDecryptRaw(key, ivBytes, Unhex(c.cipher)), Unhex(c.plain));
  }
}

TEST(AesTest, RawOperationsRefuseBadShapes) {
  // A valid 16-byte key and IV let the later rows fault only the one part they name.
  const ByteString key16(16, 'k');
  const ByteString iv(16, 'i');
  struct Case {
    std::string_view name;
    ByteString key, iv, data;
  };
  // Key lengths of 15, 20 and 0 are not AES sizes. 17 bytes of data is not a whole number of
  // blocks, and empty data has no block at all. In every row both calls must return an empty
  // string rather than throw.
  const Case cases[] = {
      {"15-byte key", ByteString(15, 'k'), iv, ByteString(16, 'd')},
      {"20-byte key", ByteString(20, 'k'), iv, ByteString(16, 'd')},
      {"empty key", "", iv, ByteString(16, 'd')},
      {"short IV", key16, ByteString(15, 'i'), ByteString(16, 'd')},
      {"partial block", key16, iv, ByteString(17, 'd')},
      {"empty data", key16, iv, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(AesCbcEncryptRaw(c.key, c.iv, c.data), "");
    EXPECT_EQ(AesCbcDecryptRaw(c.key, c.iv, c.data), "");
  }
  // The string form checks the key the same way: a 20-byte key gives empty output even though its
  // data needs no block alignment.
  EXPECT_EQ(AesEncryptString(ByteString(20, 'k'), "data"), "");
}

// The string form pads by n = 16 - length % 16 bytes of value n, so a
// length that is a multiple of 16 gains a whole block.
TEST(AesTest, StringFormPadding) {
  // A counting source starting at 0xA0 makes the IVs repeatable. The test does not depend on their
  // values, since it reads each IV back from the output.
  TScopedRandomSourceForTesting fixedIv(CountingRandomSourceForTesting(0xA0));
  const ByteString key = Unhex("2b7e151628aed2a6abf7158809cf4f3c");
  struct Case {
    std::size_t length;
    std::size_t padding;
  };
  // The padding is 16 - length % 16. For example, 17 % 16 = 1 gives 15, and 32 % 16 = 0 gives a
  // whole block of 16.
  const Case cases[] = {{0, 16}, {1, 15}, {15, 1}, {16, 16}, {17, 15}, {31, 1}, {32, 16}, {33, 15}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.length);
    ByteString data;
    // The bytes are i * 7, so the data starts with a zero byte and varies afterwards.
    for (std::size_t i = 0; i < c.length; ++i)
      data.push_back(static_cast<char>(i * 7));
    const ByteString sealed = AesEncryptString(key, data);
    // The sealed form is a 16-byte IV followed by the ciphertext. For length 17 that is 16 + 17 +
    // 15 = 48.
    ASSERT_EQ(sealed.size(), 16 + c.length + c.padding);
    const ByteString iv = sealed.substr(0, 16);
    // Decrypting raw keeps the padding, so its bytes can be checked: each pad byte holds the pad
    // count, for example fifteen bytes of 0x0F.
    const ByteString padded = AesCbcDecryptRaw(key, iv, sealed.substr(16));
    EXPECT_EQ(padded, data + ByteString(c.padding, static_cast<char>(c.padding)));
    EXPECT_EQ(AesDecryptString(key, sealed), data);
  }
}

TEST(AesTest, StringFormDrawsItsIvFromTheRandomSource) {
  // Counting from 0, the first 16 drawn bytes are 00 to 0f. The second IV starting at 10 shows
  // that each Encrypt drew exactly 16 bytes from the source.
  TScopedRandomSourceForTesting counting(CountingRandomSourceForTesting(0));
  // A 32-byte key selects AES-256.
  const ByteString key(32, 'k');
  EXPECT_EQ(AesEncryptString(key, "x").substr(0, 16), Unhex("000102030405060708090a0b0c0d0e0f"));
  EXPECT_EQ(AesEncryptString(key, "x").substr(0, 16), Unhex("101112131415161718191a1b1c1d1e1f"));
}

// A kept cipher carries its CBC chain from string to string and across key
// changes; every result must still be exactly CBC under the string's own IV,
// and decrypt on its own. Sizes cover empty, sub-block, exact blocks and
// multi-block data, and a refused decryption in the middle must not upset
// the chain of the next.
TEST(AesTest, KeptCipherMatchesFreshCbcForEveryString) {
  // A 16-byte key sits between 32-byte ones, so the key size changes mid-chain. The last key
  // repeats the first, so a key that returns after others must still give plain CBC.
  const ByteString keys[] = {ByteString(32, 'a'), Unhex("2b7e151628aed2a6abf7158809cf4f3c"),
                             ByteString(32, 'b'), ByteString(32, 'a')};
  // Separate objects for the two directions, so neither one's kept state can mask a fault in the
  // other.
  TAesStringCipher encryptor;
  TAesStringCipher decryptor;
  int round = 0;
  for (const ByteString& key : keys) {
    // Length 0 and the exact multiples 16 and 48 each gain a whole padding block; 1000 spans many
    // blocks.
    for (const std::size_t length : {0u, 1u, 15u, 16u, 17u, 48u, 1000u}) {
      SCOPED_TRACE(testing::Message() << "key " << round << " length " << length);
      ByteString data;
      for (std::size_t i = 0; i < length; ++i)
        data.push_back(static_cast<char>(i * 13 + length));
      const ByteString sealed = encryptor.Encrypt(key, data);
      // For example, 1000 % 16 = 8 gives 8 bytes of padding and a sealed size of 16 + 1000 + 8 =
      // 1024.
      const std::size_t padding = 16 - length % 16;
      ASSERT_EQ(sealed.size(), 16 + length + padding);
      const ByteString iv = sealed.substr(0, 16);
      // Raw CBC under the IV written in front must reproduce the data plus padding, whatever state
      // the kept encryptor carried over.
      EXPECT_EQ(AesCbcDecryptRaw(key, iv, sealed.substr(16)),
                data + ByteString(padding, static_cast<char>(padding)));
      EXPECT_EQ(decryptor.Decrypt(key, sealed), data);
      // The one-shot function, which keeps no state, must accept the same output.
      EXPECT_EQ(AesDecryptString(key, sealed), data);
      // Bad padding: the last byte of the plain text changed through the IV-free last block.
      const ByteString broken = iv + AesCbcEncryptRaw(key, iv, data + ByteString(padding, '\x00'));
      // A refused decryption returns empty. The next iteration's Decrypt then checks that the
      // refusal left the kept decryptor usable.
      EXPECT_EQ(decryptor.Decrypt(key, broken), "");
    }
    ++round;
  }
  // A 20-byte key is refused on both sides with an empty result, just as in the one-shot
  // functions.
  EXPECT_EQ(encryptor.Encrypt(ByteString(20, 'k'), "data"), "");
  EXPECT_EQ(decryptor.Decrypt(ByteString(20, 'k'), ByteString(32, 'x')), "");
}

TEST(AesTest, KeptCipherDrawsFreshIvs) {
  TAesStringCipher cipher;
  const ByteString key(32, 'k');
  const ByteString first = cipher.Encrypt(key, "same");
  const ByteString second = cipher.Encrypt(key, "same");
  // Same key and same data on one object, yet the IVs differ, so every Encrypt draws a new IV.
  EXPECT_NE(first.substr(0, 16), second.substr(0, 16));
  EXPECT_NE(first, second);
}

TEST(AesTest, StringFormRejectsBadPadding) {
  const ByteString key = Unhex("2b7e151628aed2a6abf7158809cf4f3c");
  const ByteString iv = Unhex("000102030405060708090a0b0c0d0e0f");
  // Seals a plaintext whose padding the test chooses.
  auto seal = [&](const ByteString& plain) { return iv + AesCbcEncryptRaw(key, iv, plain); };
  // Twelve bytes of body leave four bytes of the single block for the padding each row chooses.
  const ByteString body(12, 'b');
  struct Case {
    std::string_view name;
    ByteString input;
    ByteString expected;
  };
  // Valid pad values run from 1 to 16, so a last byte of 0 or 17 is refused. In the "disagree" row
  // the last byte says 4 but one of the four bytes is 3. "IV only" has no ciphertext block, and
  // the trailing "x" makes the ciphertext 33 bytes.
  const Case cases[] = {
      {"good padding of 4", seal(body + ByteString(4, '\x04')), body},
      {"whole block of 16", seal(ByteString(16, 'b') + ByteString(16, '\x10')), ByteString(16, 'b')},
      {"last byte 0", seal(body + ByteString("\x04\x04\x04\x00", 4)), ""},
      {"last byte 17", seal(ByteString(15, 'b') + "\x11"), ""},
      {"padding bytes disagree", seal(body + "\x04\x03\x04\x04"), ""},
      {"IV only", iv, ""},
      {"shorter than an IV", iv.substr(0, 5), ""},
      {"empty", "", ""},
      {"ciphertext not whole blocks", seal(body + ByteString(4, '\x04')) + "x", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Every malformed input yields an empty string rather than an exception.
    EXPECT_EQ(AesDecryptString(key, c.input), c.expected);
  }
}

}  // namespace
}  // namespace lq
