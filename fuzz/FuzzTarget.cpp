// One libFuzzer target: the entry point LQ_FUZZ_ENTRY of FuzzEntries.h,
// chosen when the target is built.
#include <cstddef>
#include <cstdint>

#include "fuzz/FuzzEntries.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  lq::fuzz::LQ_FUZZ_ENTRY(lq::ByteView(reinterpret_cast<const char*>(data), size));
  return 0;
}
