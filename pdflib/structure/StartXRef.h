// Locating the last cross-reference section of a PDF file through "startxref",
// and the range read that the cross-reference readers share.
#pragma once

#include <cstdint>

#include "platform/ByteString.h"
#include "platform/Streams.h"

namespace lq {

// Reads up to count bytes at position. A negative position counts as 0, the
// count is cut at the end of the stream, and a count of 0 or less gives an
// empty text. Stream errors pass to the caller as EStreamError.
ByteString ReadRange(TRaduzORUStream& stream, std::int64_t position, std::int64_t count);

// The offset named by the last "startxref" before the last "%%EOF": the last
// line after the keyword whose value (blanks trimmed, a "%" comment cut) is a
// positive integer. Returns 0 when there is no "%%EOF", no "startxref" or no
// positive value, and also when reading fails. Offsets are 64-bit.
std::int64_t FindStartXRef(TRaduzORUStream& stream);

// The position of the last occurrence of needle that lies wholly inside
// [begin, end) of the stream, or -1. Reads backwards in large windows that
// overlap by the needle's length less one, so every occurrence is seen whole.
std::int64_t FindLastInStream(TRaduzORUStream& stream, ByteView needle, std::int64_t begin, std::int64_t end);

}  // namespace lq
