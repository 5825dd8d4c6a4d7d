// Unpredictable bytes for file keys, salts, IVs and the Perms block, from
// OpenSSL's CSPRNG, with a seam that lets tests make them repeatable.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <utility>

#include "platform/ByteString.h"

namespace lq {

// Returns count bytes from OpenSSL's RAND_bytes (or from the test source
// when one is set). Raises ECrypto when the generator cannot deliver.
ByteString RandomBytes(std::size_t count);

// Hands out random bytes drawn from RandomBytes a block at a time, so that
// many small draws (an IV for every string of a file) cost one generator
// call per block rather than one each. While a test source is set, every
// draw goes to RandomBytes directly, so tests see the same sequence as
// without the block. What is left of a block is wiped on destruction.
// One thread at a time.
class TRandomBlock {
 public:
  static constexpr std::size_t kBlockSize = 4096;

  TRandomBlock() = default;
  ~TRandomBlock();
  TRandomBlock(const TRandomBlock&) = delete;
  TRandomBlock& operator=(const TRandomBlock&) = delete;

  // Fills count bytes at out. Raises ECrypto when the generator cannot deliver.
  void Fill(std::uint8_t* out, std::size_t count);

 private:
  ByteString m_block;
  std::size_t m_used = 0;
};

// A replacement generator: fills `count` bytes at `out`.
using RandomSource = std::function<void(std::uint8_t* out, std::size_t count)>;

// Test suites only: makes RandomBytes draw from `source` in every thread
// until it is called again; an empty source restores RAND_bytes. Output made
// this way is predictable and must never protect a real file.
void SetRandomSourceForTesting(RandomSource source);

// Test suites only: a source that yields first, first + 1, first + 2, ...
// (wrapping at 256), continuing across calls.
RandomSource CountingRandomSourceForTesting(std::uint8_t first = 0);

// Test suites only: sets a test source for one scope and restores RAND_bytes after.
class TScopedRandomSourceForTesting {
 public:
  explicit TScopedRandomSourceForTesting(RandomSource source) {
    SetRandomSourceForTesting(std::move(source));
  }
  ~TScopedRandomSourceForTesting() { SetRandomSourceForTesting(nullptr); }
  TScopedRandomSourceForTesting(const TScopedRandomSourceForTesting&) = delete;
  TScopedRandomSourceForTesting& operator=(const TScopedRandomSourceForTesting&) = delete;
};

}  // namespace lq
