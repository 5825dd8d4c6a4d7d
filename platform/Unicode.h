// UTF-8 and UTF-16 conversion: file names are UTF-16 in the library and
// bytes (normally UTF-8) on this system's file interfaces.
#pragma once

#include <string>
#include <string_view>

#include "platform/ByteString.h"

namespace lq {

// Converts UTF-16 to UTF-8. A lone low surrogate U+DC80..U+DCFF becomes the
// single byte 0x80..0xFF it stands for (see Utf8ToUtf16); any other lone
// surrogate becomes U+FFFD.
std::string Utf16ToUtf8(std::u16string_view text);

// Converts UTF-8 to UTF-16 without losing a byte: each byte that does not
// begin a well-formed sequence (a stray continuation byte, a truncated or
// overlong sequence, an encoded surrogate or a value past U+10FFFF) becomes
// the lone surrogate U+DC00 + byte, so Utf16ToUtf8(Utf8ToUtf16(b)) == b for
// every byte string b. File names that are not UTF-8 keep their bytes.
WideString Utf8ToUtf16(std::string_view text);

// True when every byte belongs to a well-formed UTF-8 sequence.
bool IsWellFormedUtf8(std::string_view text);

// Bytes made fit to show on one line of text: control characters, DEL,
// backslash and bytes that are not part of well-formed UTF-8 are written as
// C-style escapes ("\n", "\\", "\xE9"); everything else is kept.
std::string EscapeForDisplay(std::string_view bytes);

}  // namespace lq
