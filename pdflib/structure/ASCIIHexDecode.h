// ASCIIHexDecode: hexadecimal text back to bytes.
#pragma once

#include <cstddef>

#include "pdflib/structure/Filters.h"
#include "platform/ByteString.h"

namespace lq {

// Decodes the hexadecimal text of an ASCIIHexDecode stream (without any "<").
// Letters and digits are read in pairs, everything else (whitespace, the ">"
// end marker) is skipped; an odd final digit is read as if followed by "0",
// and a pair holding a letter beyond "F" gives the byte 0. Output stops at
// maxOutput bytes.
ByteString DecodeASCIIHex(ByteView data, std::size_t maxOutput = kMaxDecodedStreamBytes);

}  // namespace lq
