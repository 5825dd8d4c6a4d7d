// Byte tests, number conversion and forward search shared by the direct reader's files.
#pragma once

#include <cstdint>

#include "pdflib/structure/RaduzORUStructure.h"
#include "platform/ByteString.h"
#include "platform/Streams.h"

namespace lq {

inline bool IsDigit(char c) {
  return c >= '0' && c <= '9';
}

// The bytes that may stand between "stream" and its line end.
inline bool IsPadding(char c) {
  return c == '\0' || c == '\t' || c == '\f' || c == ' ';
}

inline bool IsPdfWhitespace(char c) {
  return IsPadding(c) || c == '\r' || c == '\n';
}

// A number object's value rounded to a 64-bit integer (clamped to +/- 2^62); def when the
// object is not a number or is not finite.
std::int64_t NumberValue(const TPDFObject* object, std::int64_t def);

// The position of the first occurrence of needle that starts at or after from and lies
// wholly before end, or -1. Reads forward in large windows.
std::int64_t FindInStream(TRaduzORUStream& stream, ByteView needle, std::int64_t from, std::int64_t end);

}  // namespace lq
