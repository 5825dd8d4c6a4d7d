// Speed of the hot loops of both paths: a whole file copied and encrypted
// object by object, a whole document loaded, encrypted and saved, and the
// ciphers on strings and stream-sized buffers.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>
#include <vector>

#include "pdflib/crypto/Aes.h"
#include "pdflib/crypto/Rc4.h"
#include "pdflib/document/RaduzORUDocument.h"
#include "pdflib/facade/RaduzORUDirect.h"
#include "platform/Streams.h"

namespace {

using lq::ByteString;

// Appends "N 0 obj ... endobj" and records where it starts.
void AddObject(ByteString& file, std::vector<std::int64_t>& offsets, const ByteString& body) {
  // The offset is recorded before the object is written. The object's number is its position after
  // the push, so the first object is 1.
  offsets.push_back(static_cast<std::int64_t>(file.size()));
  file += std::to_string(offsets.size());
  file += " 0 obj\n";
  file += body;
  file += "\nendobj\n";
}

// A file of `pages` pages, each with an annotation dictionary holding
// strings (the advance path's per-object work) and a content stream of
// `streamBytes` bytes (its per-stream work), with a classic table.
ByteString MakeFile(int pages, int streamBytes) {
  ByteString file = "%PDF-1.7\n%\xE2\xE3\xCF\xD3\n";
  std::vector<std::int64_t> offsets;
  AddObject(file, offsets, "<< /Type /Catalog /Pages 2 0 R >>");
  ByteString kids = "<< /Type /Pages /Count ";
  kids += std::to_string(pages);
  kids += " /Kids [";
  for (int i = 0; i < pages; ++i) {
    // Each page takes three consecutive object numbers from 3 upward: the page 3+3i, its content
    // 4+3i and its annotation 5+3i. For example, i = 1 gives 6, 7 and 8. This matches the order of
    // the AddObject calls in the loop below.
    kids += std::to_string(3 + 3 * i);
    kids += " 0 R ";
  }
  kids += "] >>";
  AddObject(file, offsets, kids);
  // Every page shares the same content of streamBytes 'x' bytes.
  const ByteString content(static_cast<std::size_t>(streamBytes), 'x');
  for (int i = 0; i < pages; ++i) {
    const std::string n = std::to_string(i);
    const std::string first = std::to_string(3 + 3 * i);
    ByteString page = "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents ";
    page += std::to_string(4 + 3 * i);
    page += " 0 R /Annots [";
    page += std::to_string(5 + 3 * i);
    page += " 0 R] >>";
    AddObject(file, offsets, page);
    ByteString stream = "<< /Length ";
    stream += std::to_string(content.size());
    stream += " >>\nstream\n";
    stream += content;
    stream += "\nendstream";
    AddObject(file, offsets, stream);
    ByteString annotation = "<< /Type /Annot /Subtype /Text /Rect [10 10 50 50] /Contents (Note ";
    annotation += n;
    annotation += " on page ";
    annotation += first;
    annotation += ") /T (Reviewer) /M (D:20261213070000Z) /NM <0a1b2c3d4e5f> >>";
    AddObject(file, offsets, annotation);
  }
  // Offset of the "xref" keyword, written after startxref.
  const auto table = static_cast<std::int64_t>(file.size());
  file += "xref\n0 ";
  // One more than the object count, for the free entry 0.
  file += std::to_string(offsets.size() + 1);
  file += "\n0000000000 65535 f \n";
  // Room for one 20-byte entry plus the terminating null; %010lld pads the offset to ten digits.
  char line[21];
  for (const std::int64_t offset : offsets) {
    std::snprintf(line, sizeof line, "%010lld 00000 n \n", static_cast<long long>(offset));
    file += line;
  }
  file += "trailer\n<< /Size ";
  file += std::to_string(offsets.size() + 1);
  file += " /Root 1 0 R >>\nstartxref\n";
  file += std::to_string(table);
  file += "\n%%EOF\n";
  return file;
}

// Strength codes: 0 RC4 40, 1 RC4 128, 2 AES 128, 3 AES 256.
void BM_EncryptDirect(benchmark::State& state) {
  // Arguments are ranges 0, 1 and 2: the page count, the stream size and the strength code.
  const ByteString file = MakeFile(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
  lq::TDirectEncryptionRequest request;
  request.OwnerPassword = "owner";
  request.UserPassword = "user";
  request.HighNibble = 0x0F;
  request.LowNibble = 0x0C;
  request.Strength = static_cast<std::int32_t>(state.range(2));
  // Each iteration reads a fresh copy of the file from its start; making that copy is part of the
  // timed work.
  for (auto _ : state) {
    lq::TMemoryStream source{ByteString(file)};
    lq::TMemoryStream output;
    // A failed copy marks the run as an error, but the loop still goes on.
    if (lq::EncryptDirect(source, output, request) != 0) state.SkipWithError("the copy failed");
    benchmark::DoNotOptimize(output.Data().data());
  }
  // Throughput is measured against the size of the input file, not the output.
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                          static_cast<std::int64_t>(file.size()));
}
// Many small pages at AES 256 and RC4 128, and fewer pages with 64 KiB streams.
BENCHMARK(BM_EncryptDirect)
    ->ArgNames({"pages", "stream", "strength"})
    ->Args({20000, 64, 3})
    ->Args({20000, 64, 1})
    ->Args({500, 65536, 3})
    ->Unit(benchmark::kMillisecond);

void BM_LoadEncryptSave(benchmark::State& state) {
  const ByteString file = MakeFile(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
  for (auto _ : state) {
    lq::TMemoryStream source{ByteString(file)};
    // A new document each iteration, so each load starts from nothing.
    lq::TPDFDocument document;
    if (document.LoadFromStream(source, u"") != lq::kLoadOk ||
        !document.EncryptDocumentModel("owner", "user", 0x0F, 0x0C,
                                       static_cast<std::uint8_t>(state.range(2)))) {
      state.SkipWithError("the document did not load or encrypt");
      // Leaves the loop at the first failure; the error is already recorded.
      break;
    }
    lq::TMemoryStream output;
    if (!document.SaveToStream(output)) state.SkipWithError("the save failed");
    benchmark::DoNotOptimize(output.Data().data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                          static_cast<std::int64_t>(file.size()));
}
BENCHMARK(BM_LoadEncryptSave)
    ->ArgNames({"pages", "stream", "strength"})
    ->Args({20000, 64, 3})
    ->Args({500, 65536, 3})
    ->Unit(benchmark::kMillisecond);

// One short string at a time, as every string of every object is encrypted:
// the cost here is set-up, not the cipher.
void BM_AesEncryptShortStrings(benchmark::State& state) {
  // Key length comes from the argument: 16 or 32 bytes.
  const ByteString key(static_cast<std::size_t>(state.range(0)), '\x11');
  const ByteString text = "D:20261213070000Z";
  for (auto _ : state)
    benchmark::DoNotOptimize(lq::AesEncryptString(key, text));
  // Counted per string encrypted, since each iteration encrypts one string.
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_AesEncryptShortStrings)->Arg(16)->Arg(32);

// A stream's data, as large images are encrypted.
void BM_AesEncryptStreamData(benchmark::State& state) {
  const ByteString key(32, '\x11');
  // Buffer of range(0) bytes: 4 KiB or 1 MiB.
  const ByteString data(static_cast<std::size_t>(state.range(0)), '\x5A');
  for (auto _ : state)
    benchmark::DoNotOptimize(lq::AesEncryptString(key, data));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * state.range(0));
}
BENCHMARK(BM_AesEncryptStreamData)->Arg(4096)->Arg(1 << 20);

void BM_Rc4StreamData(benchmark::State& state) {
  // RC4 over 64 bytes and 1 MiB with a 16-byte key.
  const ByteString key(16, '\x11');
  const ByteString data(static_cast<std::size_t>(state.range(0)), '\x5A');
  for (auto _ : state)
    benchmark::DoNotOptimize(lq::Rc4Crypt(key, data));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * state.range(0));
}
BENCHMARK(BM_Rc4StreamData)->Arg(64)->Arg(1 << 20);

}  // namespace

BENCHMARK_MAIN();
