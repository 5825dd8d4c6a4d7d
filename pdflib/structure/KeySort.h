// Sorting of 64-bit keys in linear time, for the offset lists of large tables.
#pragma once

#include <cstdint>
#include <vector>

namespace lq {

// Sorts keys ascending with a least-significant-digit radix sort over the bits the largest
// key uses: on the hundreds of thousands of offsets of a large file it is several times
// faster than a comparison sort, and a list already in order costs one pass. Signed keys
// sort the same way when none is negative, and with a comparison sort otherwise.
void SortKeys(std::vector<std::uint64_t>& keys);
void SortKeys(std::vector<std::int64_t>& keys);

}  // namespace lq
