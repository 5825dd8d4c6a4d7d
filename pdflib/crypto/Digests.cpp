// Digests over OpenSSL's EVP interface.
#include "pdflib/crypto/Digests.h"

#include <openssl/evp.h>

#include <array>

#include "pdflib/crypto/OpenSslCheck.h"

namespace lq {

using crypto_detail::CheckOpenSsl;

namespace {

// Fetching an algorithm costs a provider lookup, and digests run once per
// object key, so each algorithm is fetched once and kept for the process.
const EVP_MD* FetchedDigest(DigestAlgorithm algorithm) {
  // The order must match DigestAlgorithm's enumerators, since the lookup below indexes by the
  // enum's value. A fetch that failed stays null and raises ECrypto through CheckOpenSsl each time
  // that algorithm is asked for.
  static const std::array<const EVP_MD*, 4> fetched = {
      EVP_MD_fetch(nullptr, "MD5", nullptr),
      EVP_MD_fetch(nullptr, "SHA256", nullptr),
      EVP_MD_fetch(nullptr, "SHA384", nullptr),
      EVP_MD_fetch(nullptr, "SHA512", nullptr),
  };
  return CheckOpenSsl(fetched[static_cast<std::size_t>(algorithm)], "EVP_MD_fetch");
}

// Digest lengths in bytes; they size the buffer Final hands to OpenSSL. The zero is reached only
// for a value outside the enum.
std::size_t SizeOf(DigestAlgorithm algorithm) {
  switch (algorithm) {
    case DigestAlgorithm::kMd5:
      return 16;
    case DigestAlgorithm::kSha256:
      return 32;
    case DigestAlgorithm::kSha384:
      return 48;
    case DigestAlgorithm::kSha512:
      return 64;
  }
  return 0;
}

constexpr const char* kNotInitialized = "Hash not initialized";

// TDCP_hash's constructor is protected, so MD5 needs this subclass; the one-shot MD5 functions
// below are its only users.
class TDCP_md5 : public TDCP_hash {
 public:
  TDCP_md5() : TDCP_hash(DigestAlgorithm::kMd5) {}
};

// The parts are absorbed in order as one message; an empty list yields the digest of the empty
// message.
template <typename Hash>
ByteString DigestParts(std::initializer_list<ByteView> parts) {
  Hash hash;
  hash.Init();
  for (ByteView part : parts)
    hash.Update(part);
  return hash.Final();
}

}  // namespace

// One context per object, allocated here and reused for every message; Init resets it rather than
// allocating again.
TDCP_hash::TDCP_hash(DigestAlgorithm algorithm)
    : m_algorithm(algorithm),
      m_digestSize(SizeOf(algorithm)),
      m_context(CheckOpenSsl(EVP_MD_CTX_new(), "EVP_MD_CTX_new")) {}

TDCP_hash::~TDCP_hash() {
  EVP_MD_CTX_free(m_context);
}

void TDCP_hash::Init() {
  // Burning first means an Init in the middle of a message discards the bytes absorbed so far.
  Burn();
  CheckOpenSsl(EVP_DigestInit_ex(m_context, FetchedDigest(m_algorithm), nullptr), "EVP_DigestInit_ex");
  m_initialized = true;
}

ByteString TDCP_hash::Final() {
  if (!m_initialized) throw EDCP_hash(kNotInitialized);
  ByteString digest(m_digestSize, '\0');
  unsigned int written = 0;
  CheckOpenSsl(EVP_DigestFinal_ex(m_context, reinterpret_cast<unsigned char*>(digest.data()), &written),
               "EVP_DigestFinal_ex");
  // Clearing after the digest means a second Final without a new Init raises EDCP_hash instead of
  // returning a stale value.
  Burn();
  return digest;
}

void TDCP_hash::Burn() {
  // Reset frees the algorithm's state, which OpenSSL wipes before freeing.
  EVP_MD_CTX_reset(m_context);
  m_initialized = false;
}

void TDCP_hash::Update(const void* buffer, std::size_t count) {
  if (!m_initialized) throw EDCP_hash(kNotInitialized);
  CheckOpenSsl(EVP_DigestUpdate(m_context, buffer, count), "EVP_DigestUpdate");
}

TDCP_sha256::TDCP_sha256() : TDCP_hash(DigestAlgorithm::kSha256) {}
// SHA-384 and SHA-512 pass their algorithm through TDCP_sha512base's inherited constructor.
TDCP_sha384::TDCP_sha384() : TDCP_sha512base(DigestAlgorithm::kSha384) {}
TDCP_sha512::TDCP_sha512() : TDCP_sha512base(DigestAlgorithm::kSha512) {}

ByteString Md5Digest(ByteView data) {
  return DigestParts<TDCP_md5>({data});
}
ByteString Md5Digest(std::initializer_list<ByteView> parts) {
  return DigestParts<TDCP_md5>(parts);
}
ByteString Sha256Digest(ByteView data) {
  return DigestParts<TDCP_sha256>({data});
}
ByteString Sha256Digest(std::initializer_list<ByteView> parts) {
  return DigestParts<TDCP_sha256>(parts);
}
ByteString Sha384Digest(ByteView data) {
  return DigestParts<TDCP_sha384>({data});
}
ByteString Sha512Digest(ByteView data) {
  return DigestParts<TDCP_sha512>({data});
}

}  // namespace lq
