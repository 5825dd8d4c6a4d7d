// Stream decoding speed: inflating a large stream and undoing the PNG Up
// predictor of a large cross-reference-like table.
#include <benchmark/benchmark.h>
#include <zlib.h>

#include <cstdint>
#include <random>
#include <stdexcept>

#include "pdflib/structure/Filters.h"
#include "pdflib/structure/FlateDecode.h"
#include "pdflib/structure/Predictor.h"

namespace lq {
namespace {

// Content-stream-like text: compresses about 5:1, like real page content.
ByteString MakeContent(std::size_t size) {
  static constexpr const char* kOps[] = {"BT /F1 12 Tf ", "72 720 Td ", "(Lorem ipsum dolor sit amet) Tj ",
                                         "ET ",           "0.5 g ",     "q 1 0 0 1 0 0 cm ",
                                         "Q\n",           "re f "};
  // Fixed seed, so every run builds and compresses the same text and timings stay comparable.
  std::mt19937 rng(3);
  ByteString out;
  out.reserve(size);
  while (out.size() < size) {
    // rng() % 8 picks one of the eight fragments, followed by a number below 1000.
    out += kOps[rng() % 8];
    out += std::to_string(rng() % 1000);
    out += ' ';
  }
  // Cuts the last fragment so the text is exactly size bytes.
  out.resize(size);
  return out;
}

// Only benchmarks and tests compress; the product never does.
ByteString Compress(ByteView data) {
  // compressBound gives the worst-case output size, so compress always has room; the buffer is
  // then shrunk to the real length.
  uLongf size = compressBound(static_cast<uLong>(data.size()));
  ByteString out(size, '\0');
  if (compress(reinterpret_cast<Bytef*>(out.data()), &size, reinterpret_cast<const Bytef*>(data.data()),
               static_cast<uLong>(data.size())) != Z_OK)
    throw std::runtime_error("compress failed");
  out.resize(size);
  return out;
}

void BM_InflateLargeStream(benchmark::State& state) {
  // Argument in MiB: 8 gives 8 << 20 = 8388608 bytes.
  const std::size_t size = static_cast<std::size_t>(state.range(0)) << 20;
  const ByteString packed = Compress(MakeContent(size));
  for (auto _ : state) {
    ByteString out = InflateData(packed);
    benchmark::DoNotOptimize(out.data());
    // Checks inside the timed loop that inflation gives back the full length.
    if (out.size() != size) state.SkipWithError("wrong size");
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(size));
}
BENCHMARK(BM_InflateLargeStream)->Arg(8)->Arg(64)->Unit(benchmark::kMillisecond);

// A highly compressed stream (one repeated byte): the case where growing the
// output buffer dominates.
void BM_InflateHighRatio(benchmark::State& state) {
  const std::size_t size = static_cast<std::size_t>(state.range(0)) << 20;
  const ByteString packed = Compress(ByteString(size, 'A'));
  for (auto _ : state) {
    ByteString out = InflateData(packed);
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(size));
}
BENCHMARK(BM_InflateHighRatio)->Arg(64)->Unit(benchmark::kMillisecond);

// Cross-reference rows of W [1 4 2] (7 bytes), every row PNG Up, as writers
// of PDF 1.5 files produce them.
void BM_PngUpPredictor(benchmark::State& state) {
  const std::size_t rows = static_cast<std::size_t>(state.range(0));
  constexpr std::size_t kColumns = 7;
  std::mt19937 rng(9);
  ByteString encoded;
  // Each row is one filter-type byte followed by seven data bytes.
  encoded.reserve(rows * (kColumns + 1));
  for (std::size_t r = 0; r < rows; ++r) {
    // Filter type 2 is PNG Up, so each row adds its bytes to the row above.
    encoded.push_back('\x02');
    for (std::size_t i = 0; i < kColumns; ++i)
      encoded.push_back(static_cast<char>(rng() % 4));
  }
  const TPDFFlateParms parms{12, 1, 8, static_cast<std::int32_t>(kColumns)};
  for (auto _ : state) {
    ByteString out = ApplyPredictor(encoded, parms);
    benchmark::DoNotOptimize(out.data());
  }
  // Counted over the encoded input, filter bytes included.
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                          static_cast<std::int64_t>(encoded.size()));
}
BENCHMARK(BM_PngUpPredictor)->Arg(1 << 20)->Unit(benchmark::kMillisecond);

// Wide rows (an 8-bit RGB image 4000 pixels across), PNG Up throughout.
void BM_PngUpPredictorWideRows(benchmark::State& state) {
  constexpr std::int32_t kColumns = 4000;
  // Three bytes per pixel: 4000 × 3 = 12000 bytes of data per row, plus one filter byte in
  // storage.
  constexpr std::size_t kRowLength = kColumns * 3;
  const std::size_t rows = 2000;
  std::mt19937 rng(4);
  // 2000 rows of 12001 bytes gives 24002000 bytes, filled in place rather than appended.
  ByteString encoded(rows * (kRowLength + 1), '\0');
  for (std::size_t r = 0; r < rows; ++r) {
    encoded[r * (kRowLength + 1)] = '\x02';
    for (std::size_t i = 1; i <= kRowLength; ++i)
      encoded[r * (kRowLength + 1) + i] = static_cast<char>(rng());
  }
  const TPDFFlateParms parms{15, 3, 8, kColumns};
  for (auto _ : state) {
    ByteString out = ApplyPredictor(encoded, parms);
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                          static_cast<std::int64_t>(encoded.size()));
}
BENCHMARK(BM_PngUpPredictorWideRows)->Unit(benchmark::kMillisecond);

// The whole chain as a stream's dictionary names it: Flate with PNG rows.
void BM_FlatePngChain(benchmark::State& state) {
  constexpr std::size_t kColumns = 7;
  const std::size_t rows = 1 << 18;
  ByteString encoded;
  for (std::size_t r = 0; r < rows; ++r) {
    encoded.push_back('\x02');
    // The first row is zeros, and every later row adds the same seven-byte difference to the row
    // above, so the packed input is small but decodes to 2 MiB.
    encoded += r == 0 ? ByteString(kColumns, '\0') : ByteString("\x00\x00\x00\x00\x4f\x00\x00", kColumns);
  }
  const ByteString packed = Compress(encoded);
  TPDFFilterList filters{TPDFFilterItem{"FlateDecode", true, TPDFDecodeParms{12, 1, 8, 7, 1}}};
  for (auto _ : state) {
    // Inflates and then undoes the predictor in one call, as a stream with this filter list would
    // be decoded.
    ByteString out = DecodeFilterChain(packed, filters);
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                          static_cast<std::int64_t>(encoded.size()));
}
BENCHMARK(BM_FlatePngChain)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace lq

BENCHMARK_MAIN();
