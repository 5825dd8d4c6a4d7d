// Writing and merging JSON Lines reports.
#include "cli/CliReport.h"

#include <fstream>
#include <set>

#include <nlohmann/json.hpp>

#include "pdflib/facade/FacadePermissions.h"
#include "platform/Unicode.h"

namespace lq {

namespace {

using nlohmann::json;

// Dumps compact JSON on a single line (indent -1) with UTF-8 kept as is (ensure_ascii false). The
// replace handler swaps invalid UTF-8 for a replacement character instead of making dump throw, so
// a line is always produced.
std::string Dumped(const json& value) {
  // Strings are checked before they go in; replace guards the rest.
  return value.dump(-1, ' ', false, json::error_handler_t::replace);
}

// A path as JSON text: itself when it is UTF-8, else its escaped form with
// the exact bytes beside it in hexadecimal.
void PutPath(json& object, const char* key, const std::string& path) {
  // Only well-formed UTF-8 goes in as it stands. Otherwise the escaped display form goes in, and
  // the exact bytes could not be got back from it, hence the hex twin below.
  if (IsWellFormedUtf8(path)) {
    object[key] = path;
    return;
  }
  object[key] = EscapeForDisplay(path);
  static const char kHex[] = "0123456789abcdef";
  std::string hex;
  // Each byte becomes two lowercase hex digits, high half first. For example, byte 195 gives
  // kHex[195 >> 4] = kHex[12] = 'c' and kHex[195 & 15] = kHex[3] = '3', so "c3".
  for (unsigned char c : path) {
    hex += kHex[c >> 4];
    hex += kHex[c & 15];
  }
  // The "_hex" key exists only for non-UTF-8 paths. MergeReports prefers "source_hex" when
  // present, so duplicate sources are judged on the exact bytes.
  object[std::string(key) + "_hex"] = hex;
}

}  // namespace

// A strength code not listed gives "unknown", 0 bits and revision 0 rather than failing, so a
// record can still be written.
TMethodFacts MethodFactsOf(std::int32_t strength) {
  switch (strength) {
    case kStrengthRc4_40:
      return {"RC4", 40, 2};
    case kStrengthRc4_128:
      return {"RC4", 128, 3};
    case kStrengthAes128:
      return {"AES", 128, 4};
    case kStrengthAes256:
      return {"AES", 256, 5};
    case kStrengthAes256R6:
      return {"AES", 256, 6};
    default:
      return {"unknown", 0, 0};
  }
}

std::string ReportRecordLine(const TReportRecord& record) {
  const TMethodFacts facts = MethodFactsOf(record.Strength);
  json line = json::object();
  line["type"] = "file";
  line["schema"] = kReportSchemaVersion;
  line["position"] = record.Position;
  line["count"] = record.Count;
  PutPath(line, "source", record.Source);
  PutPath(line, "output", record.Output);
  line["status"] = record.Status;
  line["reason"] = record.Reason;
  line["error_code"] = record.ErrorCode;
  line["bytes_in"] = record.BytesIn;
  line["bytes_out"] = record.BytesOut;
  line["seconds"] = record.Seconds;
  line["method"] = facts.Method;
  line["key_bits"] = facts.KeyBits;
  line["revision"] = facts.Revision;
  // The path taken is written as one of two words, not as a boolean.
  line["path"] = record.AdvancePath ? "advance" : "document";
  line["advance_for_memory"] = record.AdvanceForMemory;
  line["recovered"] = record.Recovered;
  line["verified"] = record.Verified;
  return Dumped(line);
}

std::string ReportSummaryLine(const TReportSummary& summary) {
  json line = json::object();
  line["type"] = "summary";
  line["schema"] = kReportSchemaVersion;
  line["files"] = summary.Files;
  line["succeeded"] = summary.Succeeded;
  line["failed"] = summary.Failed;
  line["skipped"] = summary.Skipped;
  line["not_processed"] = summary.NotProcessed;
  line["bytes_in"] = summary.BytesIn;
  line["bytes_out"] = summary.BytesOut;
  line["seconds"] = summary.Seconds;
  line["interrupted"] = summary.Interrupted;
  line["jobs"] = summary.Jobs;
  // Shard fields appear only for sharded runs; a ShardCount of 0 leaves them out entirely.
  if (summary.ShardCount != 0) {
    line["shard_index"] = summary.ShardIndex;
    line["shard_count"] = summary.ShardCount;
  }
  return Dumped(line);
}

// Stops at the first report that cannot be opened or holds a bad line. Only Error is then set:
// SummaryJson stays empty and AllSucceeded false.
TMergedReports MergeReports(const std::vector<std::string>& paths) {
  TMergedReports merged;
  std::size_t succeeded = 0, failed = 0, skipped = 0, notProcessed = 0, records = 0, duplicates = 0;
  std::uint64_t bytesIn = 0, bytesOut = 0;
  double seconds = 0;
  json incomplete = json::array();
  std::set<std::string> sources;
  for (const std::string& path : paths) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
      merged.Error = "cannot read the report '" + EscapeForDisplay(path) + "'";
      return merged;
    }
    bool haveSummary = false;
    std::string text;
    std::size_t lineNumber = 0;
    while (std::getline(in, text)) {
      ++lineNumber;
      // Blank lines, such as a trailing one, are passed over but still counted, so error messages
      // name the right line.
      if (text.empty()) continue;
      // Parsing with exceptions off returns a discarded value on bad text instead of throwing.
      const json line = json::parse(text, nullptr, false);
      if (line.is_discarded() || !line.is_object() || !line.contains("type")) {
        merged.Error = "the report '" + EscapeForDisplay(path) + "', line " + std::to_string(lineNumber) +
                       ": not a report line";
        return merged;
      }
      try {
        if (line["type"] == "file") {
          ++records;
          // value() gets its default evaluated first, so "source" must exist even when
          // "source_hex" does; if it is missing, at() throws into the catch below.
          const std::string source = line.value("source_hex", line.at("source").get<std::string>());
          // Each extra record naming a source already seen, in this or an earlier report, adds
          // one. For example, the same source in three records gives duplicates 2.
          if (!sources.insert(source).second) ++duplicates;
          const std::string status = line.at("status").get<std::string>();
          // A status other than the three words still counts in "files", but in none of the status
          // counts.
          if (status == kReportSucceeded) ++succeeded;
          if (status == kReportFailed) ++failed;
          if (status == kReportSkipped) ++skipped;
          bytesIn += line.at("bytes_in").get<std::uint64_t>();
          bytesOut += line.at("bytes_out").get<std::uint64_t>();
        } else if (line["type"] == "summary") {
          haveSummary = true;
          // Files not processed come only from summary lines; file records never add to it.
          notProcessed += line.at("not_processed").get<std::size_t>();
          // The merged time is the longest single run, not a sum: summaries of 30 and 45 seconds
          // give 45.
          seconds = std::max(seconds, line.at("seconds").get<double>());
        }
      } catch (const json::exception&) {
        merged.Error = "the report '" + EscapeForDisplay(path) + "', line " + std::to_string(lineNumber) +
                       ": a field is missing or of the wrong kind";
        return merged;
      }
    }
    // A report with no summary line is listed (escaped when not UTF-8) and makes AllSucceeded
    // false.
    if (!haveSummary) incomplete.push_back(IsWellFormedUtf8(path) ? path : EscapeForDisplay(path));
  }
  json summary = json::object();
  summary["type"] = "merged";
  summary["schema"] = kReportSchemaVersion;
  summary["reports"] = paths.size();
  summary["files"] = records;
  summary["succeeded"] = succeeded;
  summary["failed"] = failed;
  summary["skipped"] = skipped;
  summary["not_processed"] = notProcessed;
  summary["duplicates"] = duplicates;
  summary["bytes_in"] = bytesIn;
  summary["bytes_out"] = bytesOut;
  summary["seconds"] = seconds;
  summary["incomplete_reports"] = incomplete;
  merged.SummaryJson = Dumped(summary);
  // Skipped files do not count against success. Any failure, unprocessed file, incomplete report
  // or duplicate source does.
  merged.AllSucceeded = failed == 0 && notProcessed == 0 && incomplete.empty() && duplicates == 0;
  return merged;
}

}  // namespace lq
