// FlateDecode: zlib inflate of a whole stream.
#pragma once

#include <cstddef>

#include "pdflib/structure/Filters.h"
#include "platform/ByteString.h"

namespace lq {

// Inflates a zlib stream (two-byte header, standard window, checksum). A data
// error or a truncated input ends decoding with the bytes produced so far; a
// stream that needs a preset dictionary yields nothing; any other zlib failure
// yields empty output. Output stops at maxOutput bytes.
ByteString InflateData(ByteView data, std::size_t maxOutput = kMaxDecodedStreamBytes);

}  // namespace lq
