// Message digests: MD5 (RFC 1321) and SHA-256/384/512 (FIPS 180-4), as
// one-shot functions and as the TDCP_hash object family.
#pragma once

#include <cstddef>
#include <initializer_list>
#include <stdexcept>

#include "platform/ByteString.h"

struct evp_md_ctx_st;

namespace lq {

enum class DigestAlgorithm { kMd5, kSha256, kSha384, kSha512 };

// Raised by TDCP_hash when Update or Final is called before Init.
class EDCP_hash : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// An incremental digest. Init starts a message, Update absorbs bytes, Final
// returns the digest and leaves the object cleared and uninitialised, so
// every message needs its own Init. Burn clears the state at any time.
class TDCP_hash {
 public:
  TDCP_hash(const TDCP_hash&) = delete;
  TDCP_hash& operator=(const TDCP_hash&) = delete;
  virtual ~TDCP_hash();

  virtual void Init();
  // Returns the digest (DigestSize bytes). Raises EDCP_hash when not initialised.
  virtual ByteString Final();
  virtual void Burn();
  // Raises EDCP_hash when not initialised.
  virtual void Update(const void* buffer, std::size_t count);
  void Update(ByteView data) { Update(data.data(), data.size()); }

  std::size_t DigestSize() const { return m_digestSize; }
  bool Initialized() const { return m_initialized; }

 protected:
  explicit TDCP_hash(DigestAlgorithm algorithm);

 private:
  DigestAlgorithm m_algorithm;
  std::size_t m_digestSize;
  evp_md_ctx_st* m_context;
  bool m_initialized = false;
};

class TDCP_sha256 : public TDCP_hash {
 public:
  TDCP_sha256();
};

// The 64-bit SHA-2 family: SHA-384 and SHA-512 share their block function
// and differ in initial values and digest length.
class TDCP_sha512base : public TDCP_hash {
 protected:
  using TDCP_hash::TDCP_hash;
};

class TDCP_sha384 : public TDCP_sha512base {
 public:
  TDCP_sha384();
};

class TDCP_sha512 : public TDCP_sha512base {
 public:
  TDCP_sha512();
};

// One-shot digests. Several parts are digested as if laid end to end.
ByteString Md5Digest(ByteView data);
ByteString Md5Digest(std::initializer_list<ByteView> parts);
ByteString Sha256Digest(ByteView data);
ByteString Sha256Digest(std::initializer_list<ByteView> parts);
ByteString Sha384Digest(ByteView data);
ByteString Sha512Digest(ByteView data);

}  // namespace lq
