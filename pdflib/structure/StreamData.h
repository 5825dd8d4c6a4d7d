// Where a stream's data lies in the text of its object: after the dictionary, the "stream"
// keyword and its line end, up to "endstream", with a damaged "/Length" tolerated.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

#include "platform/ByteString.h"

namespace lq {

// The data's place in the object's text.
struct TStreamDataSpan {
  std::size_t Start = 0;
  std::size_t Length = 0;
};

// Finds the data of a stream whose dictionary ends at afterDictionary in text (the text
// runs to where the object's bytes end). Whitespace and comments may stand between the
// dictionary and "stream"; "stream" is followed by optional padding and CR LF, CR or LF.
// declaredLength is the dictionary's "/Length" when it is a number (resolved by the caller).
// - "/Length" right: the data is exactly that long when "endstream" follows it (after blanks).
// - "/Length" too short: the data runs up to the "endstream" after it.
// - "/Length" too long or absent: the data runs to the "endstream" nearest in front of where
//   "/Length" ends (or to the first one).
// A wrong "/Length" leaves no way to tell a line end in front of "endstream" from data, so it
// is kept as data: no byte of the stream is lost, and other readers recover the same bytes.
// No byte of "endstream" is ever data. Without any "endstream" the data runs up to the first
// "endobj". std::nullopt when there is no "stream" keyword, no line end after it, or neither
// "endstream" nor "endobj" after it.
std::optional<TStreamDataSpan> FindStreamData(ByteView text, std::size_t afterDictionary,
                                              std::optional<std::int64_t> declaredLength);

// Where a stream's data starts when text from afterDictionary on holds blanks or comments,
// "stream", optional padding and CR LF, CR or LF (or, without a line end, after the padding
// when a blank or delimiter ends the keyword); std::nullopt when it does not.
std::optional<std::size_t> StreamDataStart(ByteView text, std::size_t afterDictionary);

}  // namespace lq
