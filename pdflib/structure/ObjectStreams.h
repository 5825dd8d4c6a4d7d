// Decoded object streams shared by both readers: the header of object numbers and offsets
// read without building objects, each object's slice, and a cache bounded by bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <list>
#include <memory>
#include <optional>
#include <unordered_map>
#include <utility>
#include <vector>

#include "platform/ByteString.h"

namespace lq {

class TPDFStream;

// No object stream is decoded past this many bytes.
inline constexpr std::size_t kMaxObjectStreamBytes = std::size_t{64} << 20;
// Decoded object streams held at once by one reader, in bytes; the least recently used go first.
// The file-to-file copy reads them in order, so a few at a time suffice.
inline constexpr std::size_t kObjectStreamBudgetBytes = std::size_t{8} << 20;
// The same for a whole document, whose page walks and lookups jump between streams.
inline constexpr std::size_t kDocumentObjectStreamBudgetBytes = std::size_t{96} << 20;
// Each object of a stream's header takes at least this many bytes ("1 0 "), and each object's
// text at least one byte after First, so a header naming more objects than the data could hold
// is cut to what it can: a small stream that decodes to a long header stays cheap.
inline constexpr std::int64_t kMinBytesPerCompressedObject = 4;

// One object stream, decoded: its data and the (object number, offset) pairs of its header.
class TPDFObjectStream {
 public:
  // Decodes stream (whose dictionary must have numeric "N" and "First"; its /Type is not
  // required to say "ObjStm", as the caller found it through cross-reference data); an
  // unusable one gives an object stream that is not Valid and holds no data.
  TPDFObjectStream(std::int32_t number, const TPDFStream& stream);
  // For tests and callers that decoded the data themselves.
  TPDFObjectStream(std::int32_t number, ByteString data, std::int64_t first, std::int64_t count);

  std::int32_t Number() const { return m_number; }
  bool Valid() const { return m_valid; }
  const ByteString& Data() const { return m_data; }
  // Where the object texts start in Data: 0, as the header is dropped once read.
  std::int64_t First() const { return m_first; }
  std::size_t SlotCount() const { return m_slots.size(); }
  // The text of objectNumber: the slot at index when it names that number, else the slot that
  // does (a wrong index loses nothing). std::nullopt when no slot names it.
  std::optional<ByteView> ObjectText(std::int32_t objectNumber, std::int64_t index) const;
  // Memory this object stream holds.
  std::size_t Bytes() const;

 private:
  void ReadHeader(std::int64_t first, std::int64_t count);

  std::int32_t m_number;
  bool m_valid = false;
  ByteString m_data;
  std::int64_t m_first = 0;
  // Object number and offset after First; offsets fit 32 bits as the data is capped.
  std::vector<std::pair<std::int32_t, std::int32_t>> m_slots;
};

// Decoded object streams by number, most recently used first, holding at most budget bytes
// (the newest is kept even when it alone is larger).
class TObjectStreamCache {
 public:
  explicit TObjectStreamCache(std::size_t budget = kObjectStreamBudgetBytes) : m_budget(budget) {}
  // The object stream, now the most recently used; nullptr when not held.
  const TPDFObjectStream* Find(std::int32_t number);
  // Takes the object stream in; older ones go while the budget is exceeded.
  const TPDFObjectStream* Add(std::unique_ptr<TPDFObjectStream> objectStream);
  void Clear();
  std::size_t Count() const { return m_list.size(); }
  std::size_t Bytes() const { return m_bytes; }

 private:
  std::size_t m_budget;
  std::size_t m_bytes = 0;
  std::list<std::unique_ptr<TPDFObjectStream>> m_list;
  std::unordered_map<std::int32_t, std::list<std::unique_ptr<TPDFObjectStream>>::iterator> m_index;
};

}  // namespace lq
