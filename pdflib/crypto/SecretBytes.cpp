// SecretBytes: allocation and wiping.
#include "pdflib/crypto/SecretBytes.h"

#include <openssl/crypto.h>

#include <cstring>

namespace lq {

SecretBytes& SecretBytes::operator=(const SecretBytes& other) {
  if (this != &other) Assign(other.View());
  return *this;
}

// Wipes this buffer's own bytes before taking over the other's allocation; the other is left with
// size zero, so its own Clear later wipes nothing.
SecretBytes& SecretBytes::operator=(SecretBytes&& other) noexcept {
  if (this != &other) {
    Clear();
    m_bytes = std::move(other.m_bytes);
    m_size = other.m_size;
    other.m_size = 0;
  }
  return *this;
}

void SecretBytes::Assign(ByteView bytes) {
  // Copy first: bytes may point into this buffer.
  std::unique_ptr<char[]> fresh;
  // Empty input allocates nothing: the buffer ends up null with size zero.
  if (!bytes.empty()) {
    fresh = std::make_unique<char[]>(bytes.size());
    std::memcpy(fresh.get(), bytes.data(), bytes.size());
  }
  Clear();
  m_bytes = std::move(fresh);
  m_size = bytes.size();
}

void SecretBytes::Clear() noexcept {
  // m_size always matches the allocation's length, so every held byte is wiped.
  if (m_bytes) OPENSSL_cleanse(m_bytes.get(), m_size);
  m_bytes.reset();
  m_size = 0;
}

}  // namespace lq
