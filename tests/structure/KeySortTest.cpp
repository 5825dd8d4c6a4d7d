// Sorting of 64-bit keys: every length and spread of values ends in std::sort's order.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "pdflib/structure/KeySort.h"

namespace lq {
namespace {

TEST(KeySortTest, MatchesComparisonSort) {
  struct Case {
    std::string name;
    std::size_t count;
    std::uint64_t highest;  // keys are drawn from 0 to highest
    std::size_t runs;       // ascending runs the keys are cut into (0: in random order)
  };
  const Case cases[] = {
      {"empty", 0, 10, 0},
      {"one key", 1, 10, 0},
      {"short list", 100, 1000, 0},
      {"many repeats", 5000, 3, 0},
      {"one digit", 5000, 2000, 0},
      {"offsets", 50000, 40'000'000, 0},
      {"offsets in two runs", 50000, 40'000'000, 2},
      {"offsets in as many runs as are merged", 50000, 40'000'000, 8},
      {"offsets in one run more", 50000, 40'000'000, 9},
      {"packed offset and number", 20000, (std::uint64_t{1} << 45) - 1, 0},
      {"top bit set", 20000, UINT64_MAX, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::mt19937_64 random(c.count);
    std::uniform_int_distribution<std::uint64_t> value(0, c.highest);
    std::vector<std::uint64_t> keys(c.count);
    for (std::uint64_t& key : keys)
      key = value(random);
    // Runs of unequal lengths, each sorted on its own.
    for (std::size_t r = 0, start = 0; r < c.runs; ++r) {
      const std::size_t end = r + 1 == c.runs ? keys.size() : start + keys.size() / (2 * c.runs) + r * 7;
      std::sort(keys.begin() + static_cast<std::ptrdiff_t>(start),
                keys.begin() + static_cast<std::ptrdiff_t>(end));
      start = end;
    }
    std::vector<std::uint64_t> expected = keys;
    std::sort(expected.begin(), expected.end());
    SortKeys(keys);
    EXPECT_EQ(keys, expected);

    // The same values as signed keys, then with a negative key among them.
    std::vector<std::int64_t> signedKeys;
    for (const std::uint64_t key : keys)
      signedKeys.push_back(static_cast<std::int64_t>(key >> 1));
    for (const bool negative : {false, true}) {
      std::shuffle(signedKeys.begin(), signedKeys.end(), random);
      if (negative && !signedKeys.empty()) signedKeys.front() = -5;
      std::vector<std::int64_t> signedExpected = signedKeys;
      std::sort(signedExpected.begin(), signedExpected.end());
      SortKeys(signedKeys);
      EXPECT_EQ(signedKeys, signedExpected);
    }
  }
}

}  // namespace
}  // namespace lq
