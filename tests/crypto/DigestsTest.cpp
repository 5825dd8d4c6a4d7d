// Digests: known answers from their standards, and the hash object's rules.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <string_view>

#include "pdflib/crypto/Digests.h"
#include "pdflib/crypto/Hex.h"

namespace lq {
namespace {

// RFC 1321, appendix A.5 (the test suite).
TEST(DigestsTest, Md5KnownAnswers) {
  // Each row holds a message and its expected digest in lowercase hex.
  struct Case {
    std::string_view message;
    std::string_view digest;
  };
  const Case cases[] = {
      {"", "d41d8cd98f00b204e9800998ecf8427e"},
      {"a", "0cc175b9c0f1b6a831c399e269772661"},
      {"abc", "900150983cd24fb0d6963f7d28e17f72"},
      {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
      {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
      {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789", "d174ab98d277d9f5a5611c2c9f419d9f"},
      {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
       "57edf4a22be3c955ac49da2e2107b67a"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    // HexLower gives lowercase output, so the table must be written in lowercase.
    EXPECT_EQ(HexLower(Md5Digest(c.message)), c.digest);
  }
  // Parts are digested as if laid end to end.
  EXPECT_EQ(HexLower(Md5Digest({"message", " ", "digest"})), "f96b697d7cb7938d525a2f31aaf161d0");
}

// FIPS 180-4 examples (NIST "Examples with Intermediate Values": one-block
// and two-block messages); the empty message from the NIST SHAVS vectors.
TEST(DigestsTest, Sha2KnownAnswers) {
  // 56 bytes: adding the 0x80 marker and the 8-byte length needs 65 bytes, one more than a 64-byte
  // block, so padding spills into a second block.
  const std::string twoBlock256 = "abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq";
  // 112 bytes, split over three literals. For the 128-byte blocks of SHA-384 and SHA-512, 112 + 1
  // + 16 = 129 also forces a second block.
  const std::string twoBlock512 =
      "abcdefghbcdefghicdefghijdefghijkefghijklfghijklmghijklmnhijklmnoijklmnopjklmnopqklmnopqrlmnopqrsmnopqr"
      "st"
      "nopqrstu";
  struct Case {
    std::string_view name;
    // Each row names the one-shot function to check, so SHA-256, SHA-384 and SHA-512 share one
    // loop.
    ByteString (*digest)(ByteView);
    std::string message;
    std::string_view expected;
  };
  const Case cases[] = {
      {"SHA-256 abc", Sha256Digest, "abc",
       "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
      {"SHA-256 two blocks", Sha256Digest, twoBlock256,
       "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
      {"SHA-256 empty", Sha256Digest, "", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
      {"SHA-384 abc", Sha384Digest, "abc",
       "cb00753f45a35e8bb5a03d699ac65007272c32ab0eded1631a8b605a43ff5bed8086072ba1e7cc2358baeca134c825a7"},
      {"SHA-384 two blocks", Sha384Digest, twoBlock512,
       "09330c33f71147e83d192fc782cd1b4753111b173b3b05d22fa08086e3b0f712fcc7c71a557e2db966c3e9fa91746039"},
      {"SHA-512 abc", Sha512Digest, "abc",
       "ddaf35a193617abacc417349ae20413112e6fa4e89a97ea20a9eeee64b55d39a2192992a274fc1a836ba3c23a3feebbd454d4"
       "423643c"
       "e80e2a9ac94fa54ca49f"},
      {"SHA-512 two blocks", Sha512Digest, twoBlock512,
       "8e959b75dae313da8cf4f72814fc143f8f7779c6eb9f7fa17299aeadb6889018501d289e4900f7e4331b99dec4b5433ac7d32"
       "9eeb6"
       "dd26545e96e55b874be909"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(HexLower(c.digest(c.message)), c.expected);
  }
}

// FIPS 180-4 example of one million "a": fed in uneven pieces so that
// buffering across Update calls and block boundaries is exercised.
TEST(DigestsTest, HashObjectAbsorbsInPieces) {
  TDCP_sha256 hash;
  hash.Init();
  const std::string piece(999, 'a');
  std::size_t fed = 0;
  // 1001 pieces of 999 bytes make 999,999 bytes, and the final Update adds the last single byte.
  // 999 is not a multiple of the block size, so pieces end mid-block.
  while (fed + piece.size() <= 1000000) {
    hash.Update(piece);
    fed += piece.size();
  }
  hash.Update(std::string(1000000 - fed, 'a'));
  EXPECT_EQ(HexLower(hash.Final()), "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0");
}

TEST(DigestsTest, HashObjectsThroughTheBaseClass) {
  struct Case {
    std::string_view name;
    // Each object is held as TDCP_hash, so Init, Update, Final and DigestSize are called through
    // the base type.
    std::unique_ptr<TDCP_hash> hash;
    std::size_t size;
    ByteString (*oneShot)(ByteView);
  };
  Case cases[] = {
      {"sha256", std::make_unique<TDCP_sha256>(), 32, Sha256Digest},
      {"sha384", std::make_unique<TDCP_sha384>(), 48, Sha384Digest},
      {"sha512", std::make_unique<TDCP_sha512>(), 64, Sha512Digest},
  };
  for (Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The sizes are in bytes: 32, 48 and 64.
    EXPECT_EQ(c.hash->DigestSize(), c.size);
    for (int round = 0; round < 2; ++round) {
      // A second Init after Final starts a fresh message: the same digest again.
      c.hash->Init();
      // The pointer-and-length overload and the view overload together must equal the one-shot
      // digest of "abc".
      c.hash->Update("ab", 2);
      c.hash->Update(ByteView("c"));
      EXPECT_EQ(c.hash->Final(), c.oneShot("abc"));
      // Final leaves the object uninitialized, which is why each round begins with Init.
      EXPECT_FALSE(c.hash->Initialized());
    }
  }
}

TEST(DigestsTest, MisuseRaisesHashNotInitialized) {
  struct Case {
    std::string_view name;
    // Captureless lambdas convert to this plain function pointer.
    void (*misuse)(TDCP_hash&);
  };
  const Case cases[] = {
      {"update before init", [](TDCP_hash& h) { h.Update("x", 1); }},
      {"final before init", [](TDCP_hash& h) { (void)h.Final(); }},
      {"update after final",
       [](TDCP_hash& h) {
         h.Init();
         (void)h.Final();
         h.Update("x", 1);
       }},
      {"final after burn",
       [](TDCP_hash& h) {
         h.Init();
         h.Update("x", 1);
         h.Burn();
         (void)h.Final();
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh object per case, so no case inherits another's state.
    TDCP_sha512 hash;
    try {
      c.misuse(hash);
      // Reached only if the misuse returned without throwing.
      ADD_FAILURE() << "no exception";
    } catch (const EDCP_hash& e) {
      // The message is compared exactly, character for character.
      EXPECT_STREQ(e.what(), "Hash not initialized");
    }
  }
}

}  // namespace
}  // namespace lq
