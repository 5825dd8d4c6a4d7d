// Shard membership by path hash, and the shard index from the environment.
#include "cli/Shards.h"

#include "pdflib/crypto/Digests.h"

namespace lq {

namespace {

// It accepts one to nine ASCII digits, at most 999999999, so the sum cannot overflow. Signs,
// spaces and empty text give nothing.
std::optional<long long> WholeNumber(const std::optional<std::string>& text) {
  if (!text || text->empty() || text->size() > 9) return std::nullopt;
  long long value = 0;
  for (char c : *text) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + (c - '0');
  }
  return value;
}

}  // namespace

// A count of 0 or 1 puts everything in shard 0 and avoids taking a modulo by zero.
unsigned ShardOfPath(const std::string& path, unsigned count) {
  if (count <= 1) return 0;
  const ByteString digest = Sha256Digest(ByteView(path));
  std::uint64_t value = 0;
  // Example: a digest starting 00 00 00 00 00 00 00 05 gives value 5, so with count 3 the shard is
  // 2.
  for (int i = 0; i < 8; ++i)
    value = (value << 8) | ByteAt(digest, static_cast<std::size_t>(i));
  return static_cast<unsigned>(value % count);
}

std::optional<TCliOptions::TShard> ChosenShard(
    const TCliOptions& options,
    const std::function<std::optional<std::string>(const std::string&)>& getEnvironment, std::string& error) {
  // An explicit --shard K/N wins, and the environment is not read.
  if (options.Shard) return options.Shard;
  if (options.ShardCount == 0) return std::nullopt;
  // When no environment getter is given, every variable counts as unset.
  const auto variable = [&](const char* name) -> std::optional<std::string> {
    return getEnvironment ? getEnvironment(name) : std::nullopt;
  };
  std::optional<long long> index;
  std::string from;
  // JOB_COMPLETION_INDEX is used whenever it is set, even if it is not a number.
  if (variable("JOB_COMPLETION_INDEX")) {
    index = WholeNumber(variable("JOB_COMPLETION_INDEX"));
    from = "JOB_COMPLETION_INDEX";
  } else if (variable("SLURM_ARRAY_TASK_ID")) {
    index = WholeNumber(variable("SLURM_ARRAY_TASK_ID"));
    from = "SLURM_ARRAY_TASK_ID";
    // Slurm array IDs may start above zero: a TASK_ID of 5 with a MIN of 3 gives index 2. If MIN
    // is not a number, there is no index.
    if (index && variable("SLURM_ARRAY_TASK_MIN")) {
      const std::optional<long long> first = WholeNumber(variable("SLURM_ARRAY_TASK_MIN"));
      index = first ? std::optional<long long>(*index - *first) : std::nullopt;
    }
  } else {
    error = "--shard-count needs JOB_COMPLETION_INDEX or SLURM_ARRAY_TASK_ID in the environment";
    return std::nullopt;
  }
  // This also catches a negative index after subtracting MIN. With count 4, index 4 is refused
  // with "from 0 to 3".
  if (!index || *index < 0 || *index >= options.ShardCount) {
    error = "--shard-count " + std::to_string(options.ShardCount) + ": " + from +
            " gives no shard index from 0 to " + std::to_string(options.ShardCount - 1);
    return std::nullopt;
  }
  return TCliOptions::TShard{static_cast<unsigned>(*index), options.ShardCount};
}

}  // namespace lq
