// Byte strings: the counted 8-bit sequences that carry all PDF data, names,
// string values, stream data, converted passwords, keys and digests.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace lq {

// A byte string may hold zero bytes; std::string keeps its own length, so it
// is used as is. Characters are never converted inside the PDF library.
using ByteString = std::string;
using ByteView = std::string_view;

// UTF-16 text, as the facade's operations take file names and passwords.
using WideString = std::u16string;

inline std::uint8_t ByteAt(ByteView s, std::size_t i) {
  return static_cast<std::uint8_t>(s[i]);
}

}  // namespace lq
