// Facts about the machine a run sizes itself by: processor cores and memory.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace lq {

// The processor cores this process may use; at least 1.
unsigned ProcessorCount();

// The machine's memory (MemTotal of /proc/meminfo) in bytes; nothing when
// it cannot be read.
std::optional<std::uint64_t> PhysicalMemoryBytes();

// MemTotal from the text of /proc/meminfo ("MemTotal:  16318540 kB").
std::optional<std::uint64_t> MemTotalFromMeminfo(std::string_view text);

// The peak resident set size of this process (VmHWM of /proc/self/status)
// in bytes; nothing when it cannot be read.
std::optional<std::uint64_t> PeakResidentBytes();

}  // namespace lq
