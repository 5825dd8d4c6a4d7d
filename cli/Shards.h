// Splitting one list of sources over several machines: each source belongs
// to one shard by a hash of its path's bytes, whatever the list's order.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "cli/CliOptions.h"

namespace lq {

// The shard (0 .. count - 1) of a source: the first eight bytes of the
// SHA-256 digest of the path's bytes, read as a big-endian number, modulo
// count. The path is taken as given, so every machine must list the
// sources under the same names.
unsigned ShardOfPath(const std::string& path, unsigned count);

// The shard a run takes: --shard K/N as given, or with --shard-count N the
// index from the job's environment: JOB_COMPLETION_INDEX (Kubernetes
// Indexed Jobs), else SLURM_ARRAY_TASK_ID less SLURM_ARRAY_TASK_MIN (Slurm
// job arrays). Nothing when the run is not sharded; the problem in error
// when the index is missing or not below N.
std::optional<TCliOptions::TShard> ChosenShard(
    const TCliOptions& options,
    const std::function<std::optional<std::string>(const std::string&)>& getEnvironment, std::string& error);

}  // namespace lq
