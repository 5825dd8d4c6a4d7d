// A set of non-negative integers, each held once, kept as a bitmap.
#pragma once

#include <cstdint>
#include <vector>

namespace lq {

// Callers bound the values they add (object numbers are), so the bitmap stays small.
class TSortedUniqueIntegerList {
 public:
  // Adds value (negative values are ignored); returns false when it was already held.
  bool Add(std::int32_t value) {
    if (value < 0) return false;
    const auto index = static_cast<std::size_t>(value);
    if (index >= m_bits.size()) m_bits.resize(index + 1 + index / 2, false);
    if (m_bits[index]) return false;
    m_bits[index] = true;
    ++m_count;
    return true;
  }
  bool Contains(std::int32_t value) const {
    return value >= 0 && static_cast<std::size_t>(value) < m_bits.size() &&
           m_bits[static_cast<std::size_t>(value)];
  }
  void Clear() {
    m_bits.clear();
    m_count = 0;
  }
  int Count() const { return m_count; }

 private:
  std::vector<bool> m_bits;
  int m_count = 0;
};

}  // namespace lq
