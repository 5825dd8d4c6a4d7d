// UTF-8 and UTF-16 conversion: file names are UTF-16 in the library and
// UTF-8 on this system's file interfaces.
#pragma once

#include <string>
#include <string_view>

#include "platform/ByteString.h"

namespace lq {

// Converts UTF-16 to UTF-8. A lone surrogate becomes U+FFFD, so the result is
// always valid UTF-8.
std::string Utf16ToUtf8(std::u16string_view text);

// Converts UTF-8 to UTF-16. Each malformed sequence (a stray continuation
// byte, a truncated or overlong sequence, an encoded surrogate or a value
// past U+10FFFF) becomes one U+FFFD.
WideString Utf8ToUtf16(std::string_view text);

}  // namespace lq
