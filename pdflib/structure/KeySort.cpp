// Sorting of unsigned 64-bit keys in linear time.
#include "pdflib/structure/KeySort.h"

#include <algorithm>
#include <array>
#include <bit>
#include <utility>

namespace lq {

namespace {

// Bits per pass: 2048 counters stay within the first-level cache.
constexpr int kDigitBits = 11;
constexpr std::size_t kBuckets = std::size_t{1} << kDigitBits;
// Below this a comparison sort is as fast and needs no second buffer.
constexpr std::size_t kSmallList = 256;
// A list of at most this many ascending runs (a table whose last objects were written first)
// is merged run by run, which reads it fewer times than the radix passes.
constexpr std::size_t kFewRuns = 8;

// Merges the ascending runs of keys when there are at most kFewRuns; false otherwise.
template <class T>
bool MergeFewRuns(std::vector<T>& keys) {
  std::array<std::size_t, kFewRuns + 1> starts{};
  std::size_t runs = 1;
  for (std::size_t i = 1; i < keys.size(); ++i) {
    if (keys[i] >= keys[i - 1]) continue;
    if (runs == kFewRuns) return false;
    starts[runs++] = i;
  }
  starts[runs] = keys.size();
  // Each merge joins the first run with the next: at most kFewRuns - 1 linear merges.
  for (std::size_t r = 1; r < runs; ++r)
    std::inplace_merge(keys.begin(), keys.begin() + static_cast<std::ptrdiff_t>(starts[r]),
                       keys.begin() + static_cast<std::ptrdiff_t>(starts[r + 1]));
  return true;
}

template <class T>
void RadixSort(std::vector<T>& keys) {
  if (std::is_sorted(keys.begin(), keys.end())) return;
  if (keys.size() < kSmallList) {
    std::sort(keys.begin(), keys.end());
    return;
  }
  if (MergeFewRuns(keys)) return;
  const auto highest = static_cast<std::uint64_t>(*std::max_element(keys.begin(), keys.end()));
  const int bits = std::bit_width(highest);
  std::vector<T> other(keys.size());
  std::vector<T>* from = &keys;
  std::vector<T>* to = &other;
  for (int shift = 0; shift < bits; shift += kDigitBits) {
    std::array<std::size_t, kBuckets> counts{};
    for (const T key : *from)
      ++counts[(static_cast<std::uint64_t>(key) >> shift) & (kBuckets - 1)];
    // A digit all keys share leaves the order as it is.
    if (std::find(counts.begin(), counts.end(), keys.size()) != counts.end()) continue;
    std::size_t total = 0;
    for (std::size_t& count : counts)
      total += std::exchange(count, total);
    for (const T key : *from)
      (*to)[counts[(static_cast<std::uint64_t>(key) >> shift) & (kBuckets - 1)]++] = key;
    std::swap(from, to);
  }
  if (from != &keys) keys.swap(other);
}

}  // namespace

void SortKeys(std::vector<std::uint64_t>& keys) {
  RadixSort(keys);
}

void SortKeys(std::vector<std::int64_t>& keys) {
  if (std::any_of(keys.begin(), keys.end(), [](std::int64_t key) { return key < 0; })) {
    std::sort(keys.begin(), keys.end());
    return;
  }
  RadixSort(keys);
}

}  // namespace lq
