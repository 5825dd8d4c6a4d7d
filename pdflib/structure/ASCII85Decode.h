// ASCII85Decode: base-85 text back to bytes.
#pragma once

#include <cstddef>

#include "pdflib/structure/Filters.h"
#include "platform/ByteString.h"

namespace lq {

// Decodes base-85 text. Characters "!" to "u" form groups of five, "z" stands
// for five "!" (four zero bytes), whitespace and other bytes are ignored, and
// the first "~" ends the data (normally as the "~>" end marker; data without
// one is decoded to its end). A group whose value does not fit 32 bits gives
// four zero bytes; a final partial group of n characters gives n - 1 bytes.
// Output stops at maxOutput bytes.
ByteString DecodeASCII85(ByteView data, std::size_t maxOutput = kMaxDecodedStreamBytes);

}  // namespace lq
