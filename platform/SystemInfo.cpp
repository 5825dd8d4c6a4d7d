// Processor and memory facts from the system.
#include "platform/SystemInfo.h"

#include <sched.h>

#include <fstream>
#include <iterator>
#include <string>
#include <thread>

namespace lq {

namespace {

// A file that cannot be opened gives an empty string, and the lookups below then find nothing.
std::string ReadWhole(const char* path) {
  std::ifstream in(path);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// The value in kB of a "Name:   123 kB" line, in bytes.
std::optional<std::uint64_t> KilobyteField(std::string_view text, std::string_view name) {
  // Only a match at the start of a line counts. For example, "xMemTotal:" in the middle of a line
  // is passed over and the search goes on.
  std::size_t at = 0;
  while ((at = text.find(name, at)) != std::string_view::npos) {
    if (at == 0 || text[at - 1] == '\n') break;
    at += name.size();
  }
  if (at == std::string_view::npos) return std::nullopt;
  std::size_t i = at + name.size();
  while (i < text.size() && (text[i] == ' ' || text[i] == '\t'))
    ++i;
  std::uint64_t value = 0;
  bool digits = false;
  // Digits stop being taken once the value reaches 2^50, so neither the multiply by 10 nor the one
  // by 1024 can overflow 64 bits.
  while (i < text.size() && text[i] >= '0' && text[i] <= '9' && value < (1ull << 50)) {
    value = value * 10 + static_cast<std::uint64_t>(text[i++] - '0');
    digits = true;
  }
  if (!digits) return std::nullopt;
  // For example, "MemTotal:  16318540 kB" gives 16318540 * 1024 = 16710184960 bytes.
  return value * 1024;
}

}  // namespace

unsigned ProcessorCount() {
  cpu_set_t set;
  CPU_ZERO(&set);
  // The affinity mask counts only the cores this process may run on. If the call fails or the
  // count is 0, the hardware count is used, and if that is also 0, the answer is 1.
  if (sched_getaffinity(0, sizeof set, &set) == 0) {
    const int count = CPU_COUNT(&set);
    if (count > 0) return static_cast<unsigned>(count);
  }
  const unsigned hardware = std::thread::hardware_concurrency();
  return hardware > 0 ? hardware : 1;
}

std::optional<std::uint64_t> MemTotalFromMeminfo(std::string_view text) {
  return KilobyteField(text, "MemTotal:");
}

std::optional<std::uint64_t> PhysicalMemoryBytes() {
  return MemTotalFromMeminfo(ReadWhole("/proc/meminfo"));
}

std::optional<std::uint64_t> PeakResidentBytes() {
  return KilobyteField(ReadWhole("/proc/self/status"), "VmHWM:");
}

}  // namespace lq
