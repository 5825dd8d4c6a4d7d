// Parsing and writing speed of the object model on large dictionary and array mixes.
#include <benchmark/benchmark.h>

#include <string>

#include "pdflib/structure/RaduzORUStructure.h"

namespace {

using lq::ByteString;

// A page-tree-like value: a dictionary of n entries, each a small dictionary
// with a reference array, a media box, a string and a name.
ByteString MakeMix(int entries) {
  // Kids references objects 10 through entries + 9.
  ByteString text = "<< /Type /Pages /Count " + std::to_string(entries) + " /Kids [";
  for (int i = 0; i < entries; ++i)
    text += std::to_string(i + 10) + " 0 R ";
  text += "]\n";
  for (int i = 0; i < entries; ++i) {
    const std::string n = std::to_string(i);
    // Each entry mixes a real number, a negative integer, a hex string and a literal string with
    // escaped parentheses. For example, i = 0 gives /T (Title \(0\)).
    text += "/P" + n + " << /Type /Page /MediaBox [0 0 612 792.5] /Contents [" + n + " 0 R " + n +
            " 1 R] /T (Title \\(" + n + "\\)) /ID <0A1B2C3D> /Rotate -90 /Scale 0.3333 >>\n";
  }
  text += ">>";
  return text;
}

// A long flat reference array, as in large page trees and annotation lists.
ByteString MakeReferenceArray(int items) {
  ByteString text = "[";
  for (int i = 0; i < items; ++i)
    text += std::to_string(i + 1) + " 0 R ";
  text += "]";
  return text;
}

void BM_ParseMix(benchmark::State& state) {
  const ByteString text = MakeMix(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    // A fresh pool each iteration, so its creation and teardown are timed along with the parse.
    lq::TPDFStructure pool;
    benchmark::DoNotOptimize(pool.ParseText(text));
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                          static_cast<std::int64_t>(text.size()));
}
BENCHMARK(BM_ParseMix)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

void BM_ParseReferenceArray(benchmark::State& state) {
  const ByteString text = MakeReferenceArray(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    lq::TPDFStructure pool;
    benchmark::DoNotOptimize(pool.ParseText(text));
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                          static_cast<std::int64_t>(text.size()));
}
BENCHMARK(BM_ParseReferenceArray)->Arg(10000)->Arg(1000000)->Unit(benchmark::kMillisecond);

void BM_WriteMix(benchmark::State& state) {
  // Parsed once outside the timed loop, so only writing is measured. value belongs to pool, which
  // lives until the function ends.
  lq::TPDFStructure pool;
  const lq::TPDFObject* value = pool.ParseText(MakeMix(static_cast<int>(state.range(0))));
  std::size_t bytes = 0;
  for (auto _ : state) {
    ByteString out;
    value->ToText(out);
    // Every write gives the same text, so the size from the last iteration serves for the byte
    // count.
    bytes = out.size();
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(bytes));
}
BENCHMARK(BM_WriteMix)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

void BM_WriteNumbers(benchmark::State& state) {
  lq::TPDFStructure pool;
  lq::TPDFArray* array = pool.NewArray();
  for (int i = 0; i < 100000; ++i)
    array->AddItem(pool.NewNumber(i % 3 == 0 ? i : i / 7.0));
  for (auto _ : state) {
    ByteString out;
    array->ToText(out);
    benchmark::DoNotOptimize(out.data());
  }
}
BENCHMARK(BM_WriteNumbers)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
