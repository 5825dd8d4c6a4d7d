// FlateDecode: a whole stream inflated in one call where it fits a working buffer, else
// zlib's inflate into one growing buffer.
#include "pdflib/structure/FlateDecode.h"

#include <libdeflate.h>
#include <zlib.h>

#include <algorithm>
#include <climits>
#include <memory>

namespace lq {

namespace {

// zlib counts in uInt, so buffers larger than that are handed over in slices.
constexpr std::size_t kMaxZlibSlice = UINT_MAX;
constexpr std::size_t kMaxUnusedCapacity = std::size_t{1} << 20;

// Closes the inflate state on every path out of InflateData.
class TInflateStream {
 public:
  TInflateStream() { m_ok = inflateInit(&m_stream) == Z_OK; }
  ~TInflateStream() {
    if (m_ok) inflateEnd(&m_stream);
  }
  TInflateStream(const TInflateStream&) = delete;
  TInflateStream& operator=(const TInflateStream&) = delete;

  bool Ok() const { return m_ok; }
  z_stream& Stream() { return m_stream; }

 private:
  z_stream m_stream{};
  bool m_ok = false;
};

// The one-call decoder's working buffer: streams whose decoded bytes fit it (the object and
// cross-reference streams a copy decodes, mostly) take that way.
constexpr std::size_t kWholeOutputLimit = std::size_t{4} << 20;
// The first guess at the decoded size, as a multiple of the input: text rarely packs tighter.
constexpr std::size_t kWholeFirstGuessRatio = 8;
constexpr std::size_t kWholeMinimumGuess = std::size_t{64} << 10;

struct TDecompressorFree {
  void operator()(libdeflate_decompressor* decompressor) const { libdeflate_free_decompressor(decompressor); }
};

// Decodes the whole zlib stream in data in one call, several times faster than the
// streaming inflate; false when that does not work out (damage, a truncated stream, a
// preset dictionary, more than kWholeOutputLimit or maxOutput bytes), and the streaming
// inflate, which keeps what it could decode, then decides. A stream that decodes whole
// decodes to the same bytes either way.
bool InflateWhole(ByteView data, std::size_t maxOutput, ByteString& out) {
  const std::size_t limit = std::min(maxOutput, kWholeOutputLimit);
  if (data.size() > limit / kWholeFirstGuessRatio) return false;
  // Per thread, kept from one stream to the next: no allocation, and no zero-filling of a
  // buffer that is written over anyway.
  thread_local std::unique_ptr<libdeflate_decompressor, TDecompressorFree> decompressor(
      libdeflate_alloc_decompressor());
  thread_local std::unique_ptr<char[]> buffer;
  thread_local std::size_t bufferSize = 0;
  if (!decompressor) return false;
  std::size_t room = std::min(limit, std::max(kWholeMinimumGuess, data.size() * kWholeFirstGuessRatio));
  for (;;) {
    if (bufferSize < room) {
      buffer = std::make_unique_for_overwrite<char[]>(room);
      bufferSize = room;
    }
    std::size_t consumed = 0;
    std::size_t produced = 0;
    const libdeflate_result result = libdeflate_zlib_decompress_ex(
        decompressor.get(), data.data(), data.size(), buffer.get(), room, &consumed, &produced);
    if (result == LIBDEFLATE_SUCCESS) {
      out.assign(buffer.get(), produced);
      return true;
    }
    if (result != LIBDEFLATE_INSUFFICIENT_SPACE || room == limit) return false;
    room = limit;
  }
}

}  // namespace

ByteString InflateData(ByteView data, std::size_t maxOutput) {
  ByteString out;
  if (data.empty() || maxOutput == 0) return out;
  if (InflateWhole(data, maxOutput, out)) return out;

  TInflateStream inflater;
  if (!inflater.Ok()) return out;
  z_stream& zs = inflater.Stream();

  // The buffer starts at the input size rounded up to 256 bytes and doubles
  // when full, so a highly compressed stream costs a handful of reallocations
  // rather than one per input-sized step.
  const std::size_t step = (data.size() + 255) / 256 * 256;
  out.resize(std::min(step, maxOutput));

  const auto* input = reinterpret_cast<const Bytef*>(data.data());
  std::size_t inputLeft = data.size();
  std::size_t produced = 0;
  bool failed = false;

  for (;;) {
    if (produced == out.size()) {
      if (out.size() >= maxOutput) break;
      out.resize(std::min(std::max(out.size() * 2, out.size() + step), maxOutput));
    }
    if (zs.avail_in == 0) {
      if (inputLeft == 0) break;  // truncated: keep what was inflated
      const std::size_t slice = std::min(inputLeft, kMaxZlibSlice);
      zs.next_in = const_cast<Bytef*>(input);
      zs.avail_in = static_cast<uInt>(slice);
      input += slice;
      inputLeft -= slice;
    }
    const std::size_t room = std::min(out.size() - produced, kMaxZlibSlice);
    zs.next_out = reinterpret_cast<Bytef*>(out.data() + produced);
    zs.avail_out = static_cast<uInt>(room);
    const int rc = inflate(&zs, Z_NO_FLUSH);
    produced += room - zs.avail_out;

    if (rc == Z_OK) continue;
    // Z_BUF_ERROR means no progress although both buffers had room, so it
    // cannot clear by looping. It, Z_STREAM_END, Z_DATA_ERROR and Z_NEED_DICT
    // keep the output so far; a preset dictionary is never available.
    if (rc != Z_BUF_ERROR && rc != Z_STREAM_END && rc != Z_DATA_ERROR && rc != Z_NEED_DICT) failed = true;
    break;
  }

  out.resize(failed ? 0 : produced);
  // Doubling can leave up to half the buffer unused; decoded streams may be
  // held for a while, so a large surplus is given back.
  if (out.capacity() - out.size() > kMaxUnusedCapacity) out.shrink_to_fit();
  return out;
}

}  // namespace lq
