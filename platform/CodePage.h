// The ANSI code page of passwords and file names: Windows-1252.
#pragma once

#include <string_view>

#include "platform/ByteString.h"

namespace lq {

// Converts UTF-16 text to Windows-1252 bytes, one byte per character.
// Characters the code page cannot hold (including every character outside
// the Basic Multilingual Plane and lone surrogates) become "?".
ByteString WideToAnsi(std::u16string_view text);

// Converts Windows-1252 bytes to UTF-16. The five bytes that the code page
// leaves undefined (0x81, 0x8D, 0x8F, 0x90, 0x9D) map to the C1 control
// characters of the same value, as the system's own conversion does.
WideString AnsiToWide(ByteView bytes);

}  // namespace lq
