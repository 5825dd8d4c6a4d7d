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
    bool nearlySorted;      // ascending with a few keys moved to the front
  };
  const Case cases[] = {
      {"empty", 0, 10, false},
      {"one key", 1, 10, false},
      {"short list", 100, 1000, false},
      {"many repeats", 5000, 3, false},
      {"one digit", 5000, 2000, false},
      {"offsets", 50000, 40'000'000, false},
      {"offsets nearly in order", 50000, 40'000'000, true},
      {"packed offset and number", 20000, (std::uint64_t{1} << 45) - 1, false},
      {"top bit set", 20000, UINT64_MAX, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::mt19937_64 random(c.count);
    std::uniform_int_distribution<std::uint64_t> value(0, c.highest);
    std::vector<std::uint64_t> keys(c.count);
    for (std::uint64_t& key : keys)
      key = value(random);
    if (c.nearlySorted) {
      std::sort(keys.begin(), keys.end());
      std::rotate(keys.begin(), keys.end() - 10, keys.end());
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
