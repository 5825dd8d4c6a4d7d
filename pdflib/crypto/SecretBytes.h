// A byte buffer for passwords and keys that wipes itself.
#pragma once

#include <cstddef>
#include <memory>

#include "platform/ByteString.h"

namespace lq {

// Holds secret bytes in one allocation of exactly their size, so no stale
// copy is left behind by growth, and wipes them (OPENSSL_cleanse) when it is
// reassigned, cleared or destroyed. Copies made through View() are the
// caller's to look after.
class SecretBytes {
 public:
  SecretBytes() = default;
  explicit SecretBytes(ByteView bytes) { Assign(bytes); }
  SecretBytes(const SecretBytes& other) { Assign(other.View()); }
  SecretBytes(SecretBytes&& other) noexcept : m_bytes(std::move(other.m_bytes)), m_size(other.m_size) {
    other.m_size = 0;
  }
  SecretBytes& operator=(const SecretBytes& other);
  SecretBytes& operator=(SecretBytes&& other) noexcept;
  ~SecretBytes() { Clear(); }

  void Assign(ByteView bytes);
  void Clear() noexcept;

  ByteView View() const { return {m_bytes.get(), m_size}; }
  std::size_t size() const { return m_size; }
  bool empty() const { return m_size == 0; }
  bool operator==(const SecretBytes& other) const { return View() == other.View(); }

 private:
  std::unique_ptr<char[]> m_bytes;
  std::size_t m_size = 0;
};

}  // namespace lq
