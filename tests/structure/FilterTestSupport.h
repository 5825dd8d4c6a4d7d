// Helpers shared by the decode filter tests: hex fixtures, real encoders
// (zlib deflate, a small LZW encoder) and reproducible test data.
#pragma once

#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <map>
#include <random>
#include <stdexcept>
#include <string>

#include "platform/ByteString.h"

namespace lq::filtertest {

inline ByteString FromHex(std::string_view hex) {
  ByteString out;
  auto nibble = [](char c) -> int {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    throw std::invalid_argument("bad hex fixture");
  };
  for (std::size_t i = 0; i + 1 < hex.size(); i += 2)
    out.push_back(static_cast<char>(nibble(hex[i]) * 16 + nibble(hex[i + 1])));
  return out;
}

// zlib's own deflate (zlib format); only tests and benchmarks ever compress.
inline ByteString ZlibCompress(ByteView data, int level = Z_DEFAULT_COMPRESSION) {
  uLongf size = compressBound(static_cast<uLong>(data.size()));
  ByteString out(size, '\0');
  if (compress2(reinterpret_cast<Bytef*>(out.data()), &size, reinterpret_cast<const Bytef*>(data.data()),
                static_cast<uLong>(data.size()), level) != Z_OK)
    throw std::runtime_error("compress2 failed");
  out.resize(size);
  return out;
}

// Text-like bytes that compress well but not trivially.
inline ByteString SampleText(std::size_t size, std::uint32_t seed = 7) {
  static constexpr std::string_view kWords[] = {
      "obj ",        "endobj\n", "<< /Type /Page ", "/Contents 4 0 R ", "stream\n", "0.5 0 0 1 72 720 cm ",
      "(Hello) Tj ", ">>\n"};
  std::mt19937 rng(seed);
  ByteString out;
  while (out.size() < size)
    out += kWords[rng() % std::size(kWords)];
  out.resize(size);
  return out;
}

// Base-85 text with "z" for zero groups and the "~>" end marker, wrapped at 64 columns.
inline ByteString ASCII85Encode(ByteView data) {
  ByteString out;
  for (std::size_t i = 0; i < data.size(); i += 4) {
    const std::size_t n = std::min<std::size_t>(4, data.size() - i);
    std::uint32_t value = 0;
    for (std::size_t k = 0; k < 4; ++k)
      value = value << 8 | (k < n ? ByteAt(data, i + k) : 0u);
    if (n == 4 && value == 0) {
      out += 'z';
      continue;
    }
    char group[5];
    for (int k = 4; k >= 0; --k) {
      group[k] = static_cast<char>('!' + value % 85);
      value /= 85;
    }
    out.append(group, n + 1);
    if (i % 64 == 60) out += '\n';
  }
  return out + "~>";
}

inline ByteString RandomBytes(std::mt19937& rng, std::size_t size) {
  ByteString out(size, '\0');
  for (char& c : out)
    c = static_cast<char>(rng() & 0xFF);
  return out;
}

// A plain LZW encoder as PDF writers use it: codes most significant bit first,
// a clear code first, the code width growing one code early when earlyChange
// is set, a clear code before the table fills, and the end-of-data code last.
class TLzwTestEncoder {
 public:
  explicit TLzwTestEncoder(bool earlyChange) : m_earlyChange(earlyChange) {}

  ByteString Encode(ByteView data) {
    m_out.clear();
    m_bitBuffer = 0;
    m_bitCount = 0;
    m_width = 9;
    m_emittedSinceClear = 0;
    StartTable(true);
    ByteString current;
    for (char c : data) {
      ByteString extended = current + c;
      if (current.empty() || m_codes.count(extended) != 0) {
        current = std::move(extended);
        continue;
      }
      Emit(m_codes.at(current));
      AddEntry(extended);
      current.assign(1, c);
    }
    if (!current.empty()) Emit(m_codes.at(current));
    Emit(kEndOfData);
    if (m_bitCount > 0) m_out.push_back(static_cast<char>((m_bitBuffer << (8 - m_bitCount)) & 0xFF));
    return m_out;
  }

 private:
  static constexpr int kClear = 256;
  static constexpr int kEndOfData = 257;

  void StartTable(bool emitClear) {
    if (emitClear) Emit(kClear);
    m_codes.clear();
    for (int c = 0; c < 256; ++c)
      m_codes[ByteString(1, static_cast<char>(c))] = c;
    m_nextCode = 258;
    m_width = 9;
    m_emittedSinceClear = 0;
  }

  // The decoder adds each entry one code later than the encoder, and widens
  // after adding entry 2^width - 1 (2^width - 2 with early change); the width
  // of the code about to be written follows the decoder's view.
  void Emit(int code) {
    if (m_emittedSinceClear >= 2) {
      const int decoderEntry = 258 + m_emittedSinceClear - 2;
      if (decoderEntry == (1 << m_width) - (m_earlyChange ? 2 : 1) && m_width < 12) ++m_width;
    }
    m_bitBuffer = (m_bitBuffer << m_width) | static_cast<std::uint32_t>(code);
    m_bitCount += m_width;
    while (m_bitCount >= 8) {
      m_out.push_back(static_cast<char>((m_bitBuffer >> (m_bitCount - 8)) & 0xFF));
      m_bitCount -= 8;
    }
    m_bitBuffer &= (1u << m_bitCount) - 1;
    ++m_emittedSinceClear;
    if (code == kClear) m_emittedSinceClear = 0;
  }

  void AddEntry(const ByteString& entry) {
    m_codes[entry] = m_nextCode++;
    if (m_nextCode == 4094) StartTable(true);
  }

  bool m_earlyChange;
  std::map<ByteString, int> m_codes;
  int m_nextCode = 258;
  int m_width = 9;
  int m_emittedSinceClear = 0;
  std::uint32_t m_bitBuffer = 0;
  int m_bitCount = 0;
  ByteString m_out;
};

}  // namespace lq::filtertest
