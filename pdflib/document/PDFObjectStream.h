// The decoded form of one object stream, kept by the document so that every
// object inside costs only a slice of already decoded data.
#pragma once

#include <cstdint>
#include <unordered_map>

#include "platform/ByteString.h"

namespace lq {

class TPDFArray;
class TPDFStream;

class TPDFObjectStream {
 public:
  TPDFObjectStream(TPDFStream* stream, ByteString data, TPDFArray* offsets, std::int64_t first,
                   std::int64_t count)
      : m_stream(stream), m_data(std::move(data)), m_offsets(offsets), m_first(first), m_count(count) {}

  // The stream object this cache was made from (owned by the document's pool).
  TPDFStream* Stream() const { return m_stream; }
  const ByteString& Data() const { return m_data; }
  // The pairs of object number and relative offset in front of the objects;
  // nullptr when they did not parse as an array.
  TPDFArray* Offsets() const { return m_offsets; }
  // "First" and "N" of the stream dictionary, 0 when they are not numbers.
  std::int64_t First() const { return m_first; }
  std::int64_t Count() const { return m_count; }
  // The slot that names objectNumber, or -1. For streams whose cross-reference
  // index points at the wrong slot; the map is built on first use.
  std::int64_t FindSlot(std::int32_t objectNumber);

 private:
  TPDFStream* m_stream;
  ByteString m_data;
  TPDFArray* m_offsets;
  std::int64_t m_first;
  std::int64_t m_count;
  std::unordered_map<std::int32_t, std::int64_t> m_slots;
  bool m_slotsBuilt = false;
};

}  // namespace lq
