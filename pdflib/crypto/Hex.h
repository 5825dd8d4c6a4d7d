// Hexadecimal text of byte strings.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/ByteString.h"

namespace lq {

// Two lowercase hexadecimal digits per byte.
std::string HexLower(ByteView bytes);

// The bytes of a text of hexadecimal digit pairs (either case, no spaces);
// nothing when a character is not a digit or the count is odd.
std::optional<ByteString> HexDecode(std::string_view text);

}  // namespace lq
