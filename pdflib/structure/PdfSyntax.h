// PDF byte syntax shared by both readers: character classes, numbers as integers,
// comment skipping, the header check and a forward search through a stream.
#pragma once

#include <cstdint>

#include "platform/ByteString.h"
#include "platform/Streams.h"

namespace lq {

class TPDFObject;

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

inline bool IsPdfDelimiter(char c) {
  switch (c) {
    case '(':
    case ')':
    case '<':
    case '>':
    case '[':
    case ']':
    case '{':
    case '}':
    case '/':
    case '%':
      return true;
    default:
      return false;
  }
}

// A number object's value rounded to a 64-bit integer (clamped to +/- 2^62); def when the
// object is not a number or is not finite.
std::int64_t NumberValue(const TPDFObject* object, std::int64_t def);

// A number object's value as a 64-bit integer; false when the object is not a number or lies
// beyond what a double holds exactly (2^53), so that a huge offset is not taken as a real one.
bool NumberAsInt64(const TPDFObject* object, std::int64_t& value);

// A run of decimal digits, blanks (space, tab) allowed around it; -1 when the text holds
// anything else, is empty, or has more than 18 digits.
std::int64_t DecimalValue(ByteView text);

// The position after the whitespace and "%" comments that start at `at` (or text.size()).
std::size_t SkipWhitespaceAndComments(ByteView text, std::size_t at);

// The header check over the first bytes of a file: "%PDF-" followed by a version (the leading
// run of digits and points in up to 10 bytes, at most one point, an empty run accepted), or a
// PostScript wrapper "%!PS-Adobe-" naming "PDF-" within 20 bytes, whose version then wins.
// Junk in front of either marker is allowed. headerOffset is where "%PDF-" starts (0 without one).
bool CheckPdfHeader(ByteView window, ByteString& version, std::int64_t& headerOffset);

// A file identifier usable for encryption keys: an array of exactly two strings whose first
// is not empty (readers refuse a longer one, and with it every password). Anything else in a trailer's "ID"
// is replaced by a new one.
bool IsWellFormedFileId(const TPDFObject* id);

// A cross-reference stream: a stream whose dictionary says "/Type /XRef". It belongs to the
// source's file structure, not to its document, so no output carries one as an object (an
// old one left listed in a later table included): our outputs have their own table.
bool IsCrossReferenceStream(const TPDFObject* object);

// Bytes of a new file identifier: 128 random bits.
inline constexpr std::size_t kFileIdentifierBytes = 16;

// How much of a file the header check looks at.
inline constexpr std::int64_t kHeaderWindow = 1024;

// The position of the first occurrence of needle that starts at or after from and lies
// wholly before end, or -1. Reads forward in large windows.
std::int64_t FindInStream(TRaduzORUStream& stream, ByteView needle, std::int64_t from, std::int64_t end);

}  // namespace lq
