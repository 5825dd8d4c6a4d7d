// The stream decoding chain: the filter list of one stream, the shared output
// ceiling and the function that runs the filters in order.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/ByteString.h"

namespace lq {

class TPDFDictionary;
class TPDFStream;

// No single stream is decoded past this many bytes: a few kilobytes of Flate
// or LZW data can expand to gigabytes, so every decoder stops here and keeps
// what it has produced so far.
inline constexpr std::size_t kMaxDecodedStreamBytes = std::size_t{1} << 30;

// One decode parameter dictionary, read into plain values. The defaults are
// those of a dictionary that is present but names none of the entries.
struct TPDFDecodeParms {
  std::int32_t Predictor = 1;
  std::int32_t Colors = 1;
  std::int32_t BitsPerComponent = 8;
  std::int32_t Columns = 1;
  std::int32_t EarlyChange = 1;
};

// One filter of a stream's filter list with its parameter dictionary, if the
// stream gave one for it.
struct TPDFFilterItem {
  ByteString Name;
  bool HasParms = false;
  TPDFDecodeParms Parms;
};

using TPDFFilterList = std::vector<TPDFFilterItem>;

// Runs the filters over data in order and returns the result. FlateDecode (Fl),
// LZWDecode, ASCII85Decode (A85) and ASCIIHexDecode are decoded; every other
// name passes the bytes on unchanged. Never fails: damaged data yields what could
// be decoded. No stage produces more than maxOutput bytes.
ByteString DecodeFilterChain(ByteView data, const TPDFFilterList& filters,
                             std::size_t maxOutput = kMaxDecodedStreamBytes);

// Reads the filter list of a stream dictionary: the "Filter" name or array of
// names (a reference is resolved through the pool; array items that are not
// names are skipped) paired with "DecodeParms" (or "DP" when that is missing):
// a dictionary goes with the first filter, an array's dictionaries with the
// filters at the same places.
TPDFFilterList ReadFilterList(const TPDFDictionary& dictionary);

// The stream's data with its filters applied, each filter stopping at
// maxOutput bytes; the stream is not changed. TPDFStream::GetDecodedData is
// this with kMaxDecodedStreamBytes.
ByteString DecodeStreamData(const TPDFStream& stream, std::size_t maxOutput = kMaxDecodedStreamBytes);

}  // namespace lq
