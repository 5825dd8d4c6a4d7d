// RandomBytes over RAND_bytes, and its test seam.
#include "pdflib/crypto/Random.h"

#include <openssl/crypto.h>
#include <openssl/rand.h>

#include <algorithm>
#include <atomic>
#include <climits>
#include <cstring>
#include <memory>
#include <mutex>

#include "pdflib/crypto/OpenSslCheck.h"

namespace lq {

namespace {

// The mutex guards source; active lets RandomBytes skip the lock while no test source is set.
struct TestSource {
  std::mutex mutex;
  RandomSource source;
  std::atomic<bool> active{false};
};

TestSource& TheTestSource() {
  static TestSource instance;
  return instance;
}

}  // namespace

ByteString RandomBytes(std::size_t count) {
  ByteString out(count, '\0');
  auto* bytes = reinterpret_cast<std::uint8_t*>(out.data());
  TestSource& test = TheTestSource();
  if (test.active.load(std::memory_order_acquire)) {
    std::lock_guard lock(test.mutex);
    // Checked again under the lock: a source cleared between the load and the lock falls through
    // to RAND_bytes.
    if (test.source) {
      test.source(bytes, count);
      return out;
    }
  }
  std::size_t filled = 0;
  while (filled < count) {
    // RAND_bytes takes an int count, so longer requests go in pieces of at most INT_MAX bytes. A
    // count of zero makes no call.
    const int chunk = static_cast<int>(std::min<std::size_t>(count - filled, INT_MAX));
    crypto_detail::CheckOpenSsl(RAND_bytes(bytes + filled, chunk), "RAND_bytes");
    filled += static_cast<std::size_t>(chunk);
  }
  return out;
}

TRandomBlock::~TRandomBlock() {
  if (!m_block.empty()) OPENSSL_cleanse(m_block.data(), m_block.size());
}

void TRandomBlock::Fill(std::uint8_t* out, std::size_t count) {
  // Draws longer than a block, and all draws under a test source, bypass the block.
  if (TheTestSource().active.load(std::memory_order_acquire) || count > kBlockSize) {
    const ByteString direct = RandomBytes(count);
    std::memcpy(out, direct.data(), count);
    return;
  }
  // A remainder too short for the draw is wiped and dropped, not used: with 4090 bytes used, a
  // 16-byte draw takes a fresh block and the last 6 bytes are discarded. An empty block (the first
  // draw) also refills here.
  if (m_block.size() - m_used < count) {
    if (!m_block.empty()) OPENSSL_cleanse(m_block.data(), m_block.size());
    m_block = RandomBytes(kBlockSize);
    m_used = 0;
  }
  std::memcpy(out, m_block.data() + m_used, count);
  m_used += count;
}

void SetRandomSourceForTesting(RandomSource source) {
  TestSource& test = TheTestSource();
  std::lock_guard lock(test.mutex);
  // Both fields change under the mutex, and readers check source again under it, so a reader never
  // calls a source that is being replaced.
  test.active.store(static_cast<bool>(source), std::memory_order_release);
  test.source = std::move(source);
}

RandomSource CountingRandomSourceForTesting(std::uint8_t first) {
  // The counter lives in a shared_ptr, so copies of the returned function share it and the
  // sequence continues across calls and copies.
  auto next = std::make_shared<std::uint8_t>(first);
  return [next](std::uint8_t* out, std::size_t count) {
    for (std::size_t i = 0; i < count; ++i)
      out[i] = (*next)++;
  };
}

}  // namespace lq
