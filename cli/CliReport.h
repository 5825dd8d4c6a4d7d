// The JSON Lines report of a run: one object per file as it ends, then one
// summary; and the merging of several shards' reports into one summary.
// The schema is docs/report.schema.json.
#pragma once

#include <cstdint>
#include <iosfwd>
#include <string>
#include <vector>

namespace lq {

inline constexpr int kReportSchemaVersion = 1;

// Status words of a file record.
inline constexpr char kReportSucceeded[] = "succeeded";
inline constexpr char kReportFailed[] = "failed";
inline constexpr char kReportSkipped[] = "skipped";

struct TReportRecord {
  std::size_t Position = 0;  // 1-based place in the run's list
  std::size_t Count = 0;     // files in the run's list
  std::string Source;
  std::string Output;
  std::string Status;
  std::string Reason;  // empty unless failed (or a note for the path taken)
  std::int32_t ErrorCode = 0;
  std::uint64_t BytesIn = 0;
  std::uint64_t BytesOut = 0;
  double Seconds = 0;
  std::int32_t Strength = 0;
  bool AdvancePath = false;
  bool AdvanceForMemory = false;
  bool Recovered = false;
  bool Verified = false;
};

struct TReportSummary {
  std::size_t Files = 0;  // in this run's list (after sharding)
  std::size_t Succeeded = 0;
  std::size_t Failed = 0;
  std::size_t Skipped = 0;
  std::size_t NotProcessed = 0;
  std::uint64_t BytesIn = 0;
  std::uint64_t BytesOut = 0;
  double Seconds = 0;
  bool Interrupted = false;
  unsigned Jobs = 1;
  // Sharded runs: this run's shard and the shard count; count 0 otherwise.
  unsigned ShardIndex = 0;
  unsigned ShardCount = 0;
};

// "RC4"/"AES", the key length and the security handler's revision for a
// strength code.
struct TMethodFacts {
  const char* Method;
  int KeyBits;
  int Revision;
};
TMethodFacts MethodFactsOf(std::int32_t strength);

// One line of JSON, without the line end.
std::string ReportRecordLine(const TReportRecord& record);
std::string ReportSummaryLine(const TReportSummary& summary);

// The outcome of merging shards' reports.
struct TMergedReports {
  std::string SummaryJson;    // one line of JSON
  std::string Error;          // a report that cannot be read or parsed
  bool AllSucceeded = false;  // every file succeeded or was skipped, none left out
};

// Reads each JSON Lines report and sums their file records: counts by
// status, bytes, files not processed (from each summary), sources that more
// than one record names, and reports without a summary (a run that was
// killed). Never needs the sources themselves.
TMergedReports MergeReports(const std::vector<std::string>& paths);

}  // namespace lq
