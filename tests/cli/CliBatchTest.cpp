// lockquill-cli's batch engine driven in-process with a scripted library:
// files at once, interrupts with several files in hand, the memory budget,
// reports, source lists, per-file passwords, resuming and shards.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <condition_variable>
#include <fstream>
#include <map>
#include <mutex>
#include <nlohmann/json.hpp>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "cli/CliOptions.h"
#include "cli/CliReport.h"
#include "cli/CliView.h"
#include "cli/PasswordsCsv.h"
#include "cli/Shards.h"
#include "pdflib/facade/FacadeErrors.h"
#include "platform/SystemInfo.h"
#include "tests/cli/CliTestSupport.h"
#include "tests/support/TestPdf.h"

namespace lq {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using test::CliTest;
using test::FinalOf;
using test::TRunResult;

// Parses each non-empty line of a JSON Lines text as its own JSON value, in the order given. A
// line that is not JSON makes json::parse throw, which fails the calling test instead of skipping
// the line.
std::vector<json> ReadJsonLines(const std::string& text) {
  std::vector<json> lines;
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) {
    if (!line.empty()) lines.push_back(json::parse(line));
  }
  return lines;
}

// Splits text at '\n' and keeps empty lines, but a final line end adds no empty entry: "x\ny\n"
// gives two lines. The tests can therefore count result lines exactly and compare whole outputs
// after sorting.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line))
    lines.push_back(line);
  return lines;
}

// Holds the scripted library's threads until `count` files are in hand at
// once, so a test can tell that they run together; gives up after a while
// so that a serial run fails the test instead of hanging it.
class TRendezvous {
 public:
  explicit TRendezvous(int count) : m_count(count) {}
  // Counts this thread in and wakes earlier arrivals so they recheck the count. It then waits
  // until count threads have arrived, or returns false once five seconds pass. The predicate is
  // tested before any wait, so with count 1 the first caller returns at once. Once the count is
  // reached, later callers pass straight through: five files under -j 3 hold only the first three.
  bool Arrive() {
    std::unique_lock<std::mutex> lock(m_mutex);
    ++m_arrived;
    m_changed.notify_all();
    return m_changed.wait_for(lock, std::chrono::seconds(5), [this] { return m_arrived >= m_count; });
  }

 private:
  // m_arrived only grows and is never reset, so a rendezvous serves one run; the tests build a new
  // one for each case.
  int m_count;
  int m_arrived = 0;
  std::mutex m_mutex;
  std::condition_variable m_changed;
};

class CliBatchTest : public CliTest {
 protected:
  // After the base set-up, d.pdf and e.pdf are written into the input folder with the nine-byte
  // header "%PDF-1.4\n". Five() can then name five sources.
  void SetUp() override {
    CliTest::SetUp();
    for (const char* name : {"d.pdf", "e.pdf"})
      test::WriteFile(m_dir + "/in/" + name, "%PDF-1.4\n");
  }
  std::vector<std::string> Five() const {
    return {In("a.pdf"), In("b.pdf"), In("c.pdf"), In("d.pdf"), In("e.pdf")};
  }
  // Appends the files after the options and keeps their order. Result positions follow the
  // command-line order, so the expected "[k/n]" numbers depend on it.
  std::vector<std::string> With(std::vector<std::string> options,
                                const std::vector<std::string>& files) const {
    options.insert(options.end(), files.begin(), files.end());
    return options;
  }
  // fs::permissions replaces the bits by default, so the file ends with exactly perms whatever the
  // creation mask gave it. The passwords-file tests rely on this to control who else may read or
  // write the file.
  std::string WritePrivate(const std::string& name, const std::string& text, fs::perms perms) {
    const std::string path = m_dir + "/" + name;
    test::WriteFile(path, text);
    fs::permissions(path, perms);
    return path;
  }
};

TEST(CliBatchOptionsTest, SizesAndShardsParse) {
  struct SizeCase {
    const char* text;
    std::optional<std::uint64_t> bytes;
  };
  // A size is a number with an optional K, M, G or T in either case, optionally followed by B or
  // iB, and every multiple is binary. A fraction scales too: "1.5g" is 1.5 × 2^30 = 1610612736,
  // which is 3 << 29. "99999999999T" is refused because 99999999999 × 2^40 is about 1.1 × 10^23,
  // too large for 64 bits.
  const SizeCase sizes[] = {
      {"1048576", 1048576},     {"512M", 512ull << 20},
      {"4G", 4ull << 30},       {"1.5g", 3ull << 29},
      {"2GiB", 2ull << 30},     {"64kb", 64ull << 10},
      {"1T", 1ull << 40},       {"10B", 10},
      {"", std::nullopt},       {"G", std::nullopt},
      {"4X", std::nullopt},     {"-1G", std::nullopt},
      {"1.2.3G", std::nullopt}, {"99999999999T", std::nullopt},
  };
  for (const SizeCase& c : sizes) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(ParseSize(c.text), c.bytes);
  }
  struct ShardCase {
    const char* text;
    bool ok;
    unsigned index;
    unsigned count;
  };
  // A shard is K/N with 0 ≤ K < N, so "7/8" is the last valid index of eight. "8/8" and "1/0" are
  // refused, and so are a sign, a letter or a missing slash.
  const ShardCase shards[] = {
      {"0/1", true, 0, 1},  {"2/8", true, 2, 8},  {"7/8", true, 7, 8},   {"8/8", false, 0, 0},
      {"1/0", false, 0, 0}, {"a/2", false, 0, 0}, {"-1/2", false, 0, 0}, {"2", false, 0, 0},
  };
  for (const ShardCase& c : shards) {
    SCOPED_TRACE(c.text);
    const auto shard = ParseShard(c.text);
    ASSERT_EQ(shard.has_value(), c.ok);
    if (shard) {
      EXPECT_EQ(shard->Index, c.index);
      EXPECT_EQ(shard->Count, c.count);
    }
  }
}

TEST(CliBatchOptionsTest, TheDefaultBudgetReadsTheMachinesMemory) {
  struct Case {
    const char* name;
    std::string text;
    std::optional<std::uint64_t> bytes;
  };
  // MemTotal must begin its line exactly and carry a number, wherever the line falls. A longer key
  // such as XMemTotal does not match. The kB figure is multiplied by 1024: 24683612 kB gives
  // 25276018688 bytes.
  const std::vector<Case> cases = {
      {"first line", "MemTotal:       24683612 kB\nMemFree:  1 kB\n", 24683612ull * 1024},
      {"later line", "Buffers: 5 kB\nMemTotal: 2048 kB\n", 2048ull * 1024},
      {"only a longer name", "XMemTotal: 99 kB\n", std::nullopt},
      {"no number", "MemTotal: kB\n", std::nullopt},
      {"empty", "", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(MemTotalFromMeminfo(c.text), c.bytes);
  }
  // These two read the real machine, so only loose bounds can be checked: some memory is found and
  // at least one processor.
  EXPECT_GT(PhysicalMemoryBytes().value_or(0), 0u);
  EXPECT_GE(ProcessorCount(), 1u);
}

TEST_F(CliBatchTest, BadBatchOptionsAreUsageErrors) {
  struct Case {
    const char* name;
    std::vector<std::string> args;
    const char* message;
  };
  const std::string a = In("a.pdf");
  // Each bad batch option must stop the run with the usage status and an error naming the option
  // and its value. The index for --shard-count comes from JOB_COMPLETION_INDEX, so the message
  // names it when the index is missing. --from-list "-" and --ask-passwords cannot both read
  // standard input.
  const std::vector<Case> cases = {
      {"jobs zero", {"-j", "0", "-o", Out(), a}, "--jobs: '0' is not a number from 1"},
      {"jobs word", {"--jobs=many", "-o", Out(), a}, "--jobs: 'many'"},
      {"memory", {"--max-memory", "lots", "-o", Out(), a}, "--max-memory: 'lots' is not a size"},
      {"shard", {"--shard", "3/3", "-o", Out(), a}, "--shard: '3/3' is not K/N"},
      {"shard count", {"--shard-count", "x", "-o", Out(), a}, "--shard-count: 'x'"},
      {"both shard options", {"--shard", "0/2", "--shard-count", "2", "-o", Out(), a}, "cannot be combined"},
      {"shard count without index", {"--shard-count", "2", "-o", Out(), a}, "JOB_COMPLETION_INDEX"},
      {"null without list", {"-0", "-o", Out(), a}, "-0 needs --from-list"},
      {"two readers of stdin",
       {"--from-list", "-", "--ask-passwords", "-o", Out()},
       "both read standard input"},
      {"no reports to merge", {"--merge-reports"}, "no report files"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const TRunResult r = Run(c.args);
    EXPECT_EQ(r.Exit, kCliExitUsage);
    EXPECT_NE(r.Err.find(c.message), std::string::npos) << r.Err;
  }
  // After all cases, no source has reached the scripted library.
  EXPECT_TRUE(m_script.Calls.empty());
}

TEST_F(CliBatchTest, JobsSetHowManyFilesAreInHandAtOnce) {
  // For each job count the script is reset, and the rendezvous holds the first jobs files
  // together. MostInFlight equals jobs only if exactly that many files ran at once. A serial
  // engine would time out at the rendezvous and record fewer; one running more files than -j
  // allows would record more.
  for (int jobs : {1, 2, 3}) {
    SCOPED_TRACE(jobs);
    m_script.Calls.clear();
    m_script.MostInFlight = 0;
    TRendezvous all(jobs);
    m_script.During = [&](const std::string&) { all.Arrive(); };
    const TRunResult r = Run(With({"--advance", "-j", std::to_string(jobs), "-o", Out()}, Five()));
    EXPECT_EQ(r.Exit, kCliExitSuccess) << r.Err;
    EXPECT_EQ(m_script.MostInFlight, jobs);
    // The library hears how many files share the run's cores: a file adds a helper thread
    // only in the run's tail, on a core that finished jobs left idle.
    ASSERT_FALSE(m_script.Calls.empty());
    // The test expects the first file to hear the full job count, since it starts while every job
    // is being filled. No call may hear more than jobs.
    EXPECT_EQ(m_script.Calls.front().FilesAtOnce, static_cast<unsigned>(jobs));
    for (const test::TCall& call : m_script.Calls) {
      EXPECT_LE(call.FilesAtOnce, static_cast<unsigned>(jobs));
      if (call.HelperThread) {
        EXPECT_LT(call.FilesAtOnce, static_cast<unsigned>(jobs)) << call.Input;
      }
    }
    // One line per file, each with its place in the list, whatever the order.
    std::vector<std::string> lines = Lines(r.Out);
    // Sorting removes the completion order, which varies from run to run when more than one job is
    // at work.
    std::sort(lines.begin(), lines.end());
    std::vector<std::string> expected;
    const char* names[] = {"a", "b", "c", "d", "e"};
    for (int i = 0; i < 5; ++i) {
      // Built with +=: GCC 12 at -O3 raises a false -Wrestrict alarm for "[" + std::to_string(...).
      std::string line = "[";
      line += std::to_string(i + 1);
      // Builds lines such as "[3/5] <in>/c.pdf: Succeed.". The number is the file's place on the
      // command line, not the order in which it finished.
      expected.push_back(line + "/5] " + In(std::string(names[i]) + ".pdf") + ": Succeed.");
    }
    EXPECT_EQ(lines, expected);
  }
}

TEST_F(CliBatchTest, InterruptWithTwoJobsFinishesTheFilesInHandAndStartsNoMore) {
  struct Case {
    const char* name;
    int interrupts;
    const char* status;  // of the two files in hand
  };
  // After one interrupt, the two files in hand finish and keep their outputs. After two, both are
  // abandoned, reported as interrupted, and leave no output. In both cases c, d and e never start,
  // so three of five are reported not processed.
  const Case cases[] = {
      {"first interrupt", 1, "Succeed."},
      {"second interrupt", 2, "Failed. (interrupted)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case starts from an empty output folder, so outputs left by the first case cannot
    // satisfy the checks of the second.
    fs::remove_all(Out());
    fs::create_directories(Out());
    m_script.Calls.clear();
    m_interrupts = 0;
    TRendezvous both(2);
    m_script.During = [&](const std::string& name) {
      // Both files are in hand when the interrupt comes.
      both.Arrive();
      // a raises the interrupt count from inside its library call, while the rendezvous guarantees
      // b is also in hand. b's pause keeps it running past that moment.
      if (name == "a.pdf") m_interrupts = c.interrupts;
      // The other file is still in hand after the interrupt.
      if (name == "b.pdf") std::this_thread::sleep_for(std::chrono::milliseconds(100));
    };
    const TRunResult r = Run(With({"--advance", "-j", "2", "-o", Out()}, Five()));
    EXPECT_EQ(r.Exit, kCliExitFailure);
    EXPECT_EQ(m_script.Calls.size(), 2u) << "no file is started after the interrupt";
    std::vector<std::string> lines = Lines(r.Out);
    std::sort(lines.begin(), lines.end());
    EXPECT_EQ(lines, (std::vector<std::string>{"[1/5] " + In("a.pdf") + ": " + c.status,
                                               "[2/5] " + In("b.pdf") + ": " + c.status}));
    // Only a single interrupt lets the two files in hand finish with their outputs kept.
    const bool kept = c.interrupts == 1;
    EXPECT_EQ(fs::exists(Out() + "/a-Secured.pdf"), kept);
    EXPECT_EQ(fs::exists(Out() + "/b-Secured.pdf"), kept);
    EXPECT_FALSE(fs::exists(Out() + "/c-Secured.pdf"));
    EXPECT_NE(r.Err.find("3 of 5 files not processed"), std::string::npos) << r.Err;
    // Nothing half-written is left under any name.
    for (const auto& entry : fs::directory_iterator(Out()))
      EXPECT_EQ(test::ReadFile(entry.path().string()), test::kWholeOutput) << entry.path();
  }
}

TEST_F(CliBatchTest, AFileTooLargeForTheMemoryBudgetTakesTheAdvancePath) {
  // The estimate of the smallest file is above 1 KiB, so every file goes
  // file to file; with the default budget the whole-document path stays.
  const TRunResult r = Run({"-j", "1", "--max-memory", "1K", "-o", Out(), In("a.pdf")});
  EXPECT_EQ(r.Exit, kCliExitSuccess) << r.Err;
  EXPECT_EQ(r.Out, "[1/1] " + In("a.pdf") + ": Succeed. (" + kNoteAdvanceForMemory + ")\n");
  ASSERT_EQ(m_script.Calls.size(), 1u);
  EXPECT_TRUE(m_script.Calls[0].Advance);

  // The same file under the default budget keeps the whole-document path, with no note on its
  // result line.
  m_script.Calls.clear();
  const TRunResult normal = Run({"-j", "1", "-o", Out(), In("a.pdf")});
  EXPECT_EQ(normal.Out, "[1/1] " + In("a.pdf") + ": Succeed.\n");
  ASSERT_EQ(m_script.Calls.size(), 1u);
  EXPECT_FALSE(m_script.Calls[0].Advance);
}

// Checks one report line against the schema's subschema of its type: every
// required field is there, with the kind the schema gives it.
void ExpectMatchesSchema(const json& line, const json& schema) {
  ASSERT_TRUE(line.contains("type"));
  // Chooses the subschema whose properties.type.const equals the line's "type". If several
  // matched, the last would win; if none matches, the assertion below fails.
  const json* chosen = nullptr;
  for (const json& sub : schema.at("oneOf")) {
    if (sub.at("properties").at("type").at("const") == line.at("type")) chosen = &sub;
  }
  ASSERT_NE(chosen, nullptr) << line.dump();
  for (const json& name : chosen->at("required")) {
    SCOPED_TRACE(name.get<std::string>());
    ASSERT_TRUE(line.contains(name.get<std::string>())) << line.dump();
    const json& property = chosen->at("properties").at(name.get<std::string>());
    const json& value = line.at(name.get<std::string>());
    // Only the kinds named here are checked, and any other kind passes. The minimum is read only
    // when a type is given, and both sides are compared as double.
    if (property.contains("type")) {
      const std::string kind = property.at("type");
      if (kind == "string") {
        EXPECT_TRUE(value.is_string());
      } else if (kind == "integer") {
        EXPECT_TRUE(value.is_number_integer());
      } else if (kind == "number") {
        EXPECT_TRUE(value.is_number());
      } else if (kind == "boolean") {
        EXPECT_TRUE(value.is_boolean());
      } else if (kind == "array") {
        EXPECT_TRUE(value.is_array());
      }
      if (property.contains("minimum")) {
        EXPECT_GE(value.get<double>(), property.at("minimum").get<double>());
      }
    }
    // An enum is checked whether or not a type is given, and the value must equal one of the
    // choices exactly.
    if (property.contains("enum")) {
      const json& choices = property.at("enum");
      EXPECT_NE(std::find(choices.begin(), choices.end(), value), choices.end()) << value.dump();
    }
  }
  // Nothing outside the schema.
  for (const auto& [key, value] : line.items())
    EXPECT_TRUE(chosen->at("properties").contains(key)) << key;
}

// Reads the schema under docs through LQ_SOURCE_DIR, so the report is checked against the schema
// file itself. A missing or malformed file makes json::parse throw.
json LoadSchema() {
  std::ifstream in(std::string(LQ_SOURCE_DIR) + "/docs/report.schema.json");
  return json::parse(in);
}

TEST_F(CliBatchTest, ReportHoldsOneObjectPerFileAndASummaryAsTheSchemaSays) {
  const json schema = LoadSchema();
  // b is scripted to fail with code 406, and c already has an output. With --skip-existing, the
  // three sources then give one success, one failure and one skip.
  m_script.FailWith["b.pdf"] = 406;
  test::WriteFile(Out() + "/c-Secured.pdf", test::kWholeOutput);
  const std::string report = m_dir + "/report.jsonl";
  // With -j 2 the file objects may come in either order, so they are keyed by source below.
  const TRunResult r = Run({"--advance", "-j", "2", "-k", "256", "--skip-existing", "--report", report, "-o",
                            Out(), In("a.pdf"), In("b.pdf"), In("c.pdf")});
  EXPECT_EQ(r.Exit, kCliExitFailure);
  EXPECT_EQ(Lines(r.Out).size(), 3u) << "the report comes beside the result lines";
  const std::vector<json> lines = ReadJsonLines(test::ReadFile(report));
  // Three file objects, then the summary, which must come last.
  ASSERT_EQ(lines.size(), 4u);
  std::map<std::string, json> bySource;
  for (const json& line : lines) {
    ExpectMatchesSchema(line, schema);
    if (line["type"] == "file") bySource[line["source"]] = line;
  }
  ASSERT_EQ(bySource.size(), 3u);
  const json& a = bySource[In("a.pdf")];
  EXPECT_EQ(a["status"], "succeeded");
  EXPECT_EQ(a["position"], 1);
  EXPECT_EQ(a["output"], Out() + "/a-Secured.pdf");
  // 9 is the length of the header "%PDF-1.4\n" that every test source holds.
  EXPECT_EQ(a["bytes_in"], 9);
  EXPECT_EQ(a["bytes_out"], std::string(test::kWholeOutput).size());
  EXPECT_EQ(a["method"], "AES");
  // -k 256 is reported as AES with key_bits 256 and revision 5, since no revision was given.
  // "advance" comes from --advance.
  EXPECT_EQ(a["key_bits"], 256);
  EXPECT_EQ(a["revision"], 5);
  EXPECT_EQ(a["path"], "advance");
  EXPECT_EQ(a["verified"], true);
  EXPECT_EQ(a["recovered"], false);
  const json& b = bySource[In("b.pdf")];
  EXPECT_EQ(b["status"], "failed");
  EXPECT_EQ(b["error_code"], 406);
  EXPECT_EQ(b["reason"], std::string(ErrorCodeReason(406)));
  // A failed file writes nothing, so its bytes_out is 0.
  EXPECT_EQ(b["bytes_out"], 0);
  EXPECT_EQ(bySource[In("c.pdf")]["status"], "skipped");
  const json& summary = lines.back();
  EXPECT_EQ(summary["type"], "summary");
  EXPECT_EQ(summary["files"], 3);
  EXPECT_EQ(summary["succeeded"], 1);
  EXPECT_EQ(summary["failed"], 1);
  EXPECT_EQ(summary["skipped"], 1);
  EXPECT_EQ(summary["not_processed"], 0);
  EXPECT_EQ(summary["jobs"], 2);

  // "-": the report replaces the result lines on standard output.
  const TRunResult toStdout = Run({"--advance", "--report", "-", "-o", Out(), In("a.pdf")});
  EXPECT_EQ(toStdout.Exit, kCliExitSuccess) << toStdout.Err;
  const std::vector<json> printed = ReadJsonLines(toStdout.Out);
  // One file object for a and the summary, with no result lines mixed in.
  ASSERT_EQ(printed.size(), 2u) << toStdout.Out;
  EXPECT_EQ(printed[0]["source"], In("a.pdf"));
  EXPECT_EQ(printed[1]["type"], "summary");
}

TEST_F(CliBatchTest, SourcesComeFromAListFileOrStandardInput) {
  struct Case {
    const char* name;
    std::string list;
    bool fromStdin;
    bool nullSeparated;
  };
  // The same two sources come in five shapes: LF lines, CR LF with a blank line and no final end,
  // and NUL-separated with and without a final NUL. Each shape comes from a file or from standard
  // input through "-". Every case must give a, then b, after c from the command line.
  const std::vector<Case> cases = {
      {"lines", In("a.pdf") + "\n" + In("b.pdf") + "\n", false, false},
      {"crlf and blank lines", In("a.pdf") + "\r\n\r\n" + In("b.pdf"), false, false},
      {"nul", In("a.pdf") + std::string(1, '\0') + In("b.pdf") + std::string(1, '\0'), false, true},
      {"stdin", In("a.pdf") + "\n" + In("b.pdf") + "\n", true, false},
      {"stdin nul", In("a.pdf") + std::string(1, '\0') + In("b.pdf"), true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    m_script.Calls.clear();
    const std::string listFile = m_dir + "/list";
    test::WriteFile(listFile, c.list);
    std::vector<std::string> args = {
        "--advance", "-j", "1", "-o", Out(), "--from-list", c.fromStdin ? "-" : listFile};
    if (c.nullSeparated) args.push_back("-0");
    args.push_back(In("c.pdf"));  // files on the command line come first
    // The list text goes to standard input only in the "-" cases; otherwise standard input is
    // empty.
    const TRunResult r = Run(args, c.fromStdin ? c.list : "");
    EXPECT_EQ(r.Exit, kCliExitSuccess) << r.Err;
    EXPECT_EQ(r.Out, "[1/3] " + In("c.pdf") + ": Succeed.\n[2/3] " + In("a.pdf") + ": Succeed.\n[3/3] " +
                         In("b.pdf") + ": Succeed.\n");
  }
  // A list that cannot be read fails the run, but it is not a usage error.
  const TRunResult missing = Run({"--advance", "-o", Out(), "--from-list", m_dir + "/none"});
  EXPECT_EQ(missing.Exit, kCliExitFailure);
  EXPECT_NE(missing.Err.find("cannot read the list"), std::string::npos);
}

TEST(PasswordsCsvTest, SplitsQuotedFieldsAsRfc4180) {
  struct Case {
    const char* name;
    std::string text;
    std::vector<std::vector<std::string>> rows;
  };
  // Inside quotes, a doubled quote is one quote mark, and a comma or line end stays in the field.
  // A quote inside a field that did not start with one is kept as an ordinary character.
  const std::vector<Case> cases = {
      {"plain", "a,b,c\n1,2,3\n", {{"a", "b", "c"}, {"1", "2", "3"}}},
      {"crlf, no final line end", "a,b\r\n1,2", {{"a", "b"}, {"1", "2"}}},
      {"quoted comma", "\"x,y\",z\n", {{"x,y", "z"}}},
      {"doubled quote", "\"say \"\"hi\"\"\",\"\"\n", {{"say \"hi\"", ""}}},
      {"line end in quotes", "\"a\r\nb\",c\r\n", {{"a\r\nb", "c"}}},
      {"empty fields", ",,\n", {{"", "", ""}}},
      {"quote inside a bare field", "a\"b,c\n", {{"a\"b", "c"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::vector<std::string>> rows;
    std::string error;
    ASSERT_TRUE(SplitCsv(c.text, rows, error)) << error;
    EXPECT_EQ(rows, c.rows);
  }
  for (const char* bad : {"\"open,b\n", "\"x\"y,z\n"}) {
    SCOPED_TRACE(bad);
    std::vector<std::vector<std::string>> rows;
    std::string error;
    EXPECT_FALSE(SplitCsv(bad, rows, error));
    EXPECT_NE(error.find("line 1"), std::string::npos) << error;
  }
}

TEST_F(CliBatchTest, PasswordsCsvGivesEachFileItsPasswordsAndFailsAMissingRow) {
  // The file has CR LF ends, a quoted password with a comma, one with doubled quotes, and b's
  // source path in quotes. It is owner-only, so the permission check accepts it.
  const std::string csv =
      WritePrivate("pw.csv",
                   "source,user_password,owner_password\r\n" + In("a.pdf") +
                       ",\"open, sesame\",\"the \"\"owner\"\"\"\r\n\"" + In("b.pdf") + "\",u-b,o-b\r\n",
                   fs::perms::owner_read | fs::perms::owner_write);
  const std::string report = m_dir + "/report.jsonl";
  // A run-wide user password is set, so the test shows that each row's passwords replace it for
  // that file. It does not stand in for c, which has no row.
  m_environment = {{"LOCKQUILL_USER_PASSWORD", "run-wide"}};
  const TRunResult r = Run({"--advance", "-j", "1", "--passwords-csv", csv, "--report", report, "-o", Out(),
                            In("a.pdf"), In("b.pdf"), In("c.pdf")});
  EXPECT_EQ(r.Exit, kCliExitFailure);
  EXPECT_EQ(r.Out, "[1/3] " + In("a.pdf") + ": Succeed.\n[2/3] " + In("b.pdf") + ": Succeed.\n[3/3] " +
                       In("c.pdf") + ": Failed. (no row for this source in the passwords file)\n");
  ASSERT_EQ(m_script.Calls.size(), 2u) << "a source without a row is never opened";
  EXPECT_EQ(m_script.Calls[0].User, "open, sesame");
  EXPECT_EQ(m_script.Calls[0].Owner, "the \"owner\"");
  EXPECT_EQ(m_script.Calls[1].User, "u-b");
  EXPECT_EQ(m_script.Calls[1].Owner, "o-b");
  EXPECT_FALSE(fs::exists(Out() + "/c-Secured.pdf"));
  // No password is ever shown or reported.
  const std::string reported = test::ReadFile(report);
  // Each fragment is searched in the report, on stdout and on stderr. "owner\"" is used rather
  // than a common word, so it can only match the decoded owner password.
  for (const char* secret : {"sesame", "owner\"", "u-b", "o-b"}) {
    EXPECT_EQ(reported.find(secret), std::string::npos) << secret;
    EXPECT_EQ(r.Out.find(secret), std::string::npos) << secret;
    EXPECT_EQ(r.Err.find(secret), std::string::npos) << secret;
  }
}

TEST_F(CliBatchTest, APasswordsCsvOthersCouldReadOrThatIsMalformedIsRefused) {
  const std::string header = "source,user_password,owner_password\n";
  const fs::perms mine = fs::perms::owner_read | fs::perms::owner_write;
  struct Case {
    const char* name;
    std::string text;
    fs::perms perms;
    const char* reason;
  };
  // Group or others reading, or group writing, each make the file refused before any source is
  // opened. Format errors carry a place: "row 2" counts the header as row 1. Passwords here
  // contain "secret", so the check below can show that no message quotes one.
  const std::vector<Case> cases = {
      {"group may read", header, mine | fs::perms::group_read, "can be read by other users"},
      {"others may read", header, mine | fs::perms::others_read, "can be read by other users"},
      {"group may write", header, mine | fs::perms::group_write, "can be written by other users"},
      {"no header", In("a.pdf") + ",u,o\n", mine, "must begin with the header row"},
      {"two fields", header + In("a.pdf") + ",secret-two\n", mine, "row 2: 2 fields instead of 3"},
      {"open quote", header + In("a.pdf") + ",\"secret-open,o\n", mine,
       "line 2: a quoted field is not closed"},
      {"twice", header + In("a.pdf") + ",u,o\n" + In("a.pdf") + ",u,o\n", mine, "is given twice"},
      {"two-line password", header + In("a.pdf") + ",\"secret\nline\",o\n", mine, "not one line of UTF-8"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string csv = WritePrivate("bad.csv", c.text, c.perms);
    const TRunResult r = Run({"--advance", "--passwords-csv", csv, "-o", Out(), In("a.pdf")});
    EXPECT_EQ(r.Exit, kCliExitFailure);
    EXPECT_NE(r.Err.find(c.reason), std::string::npos) << r.Err;
    EXPECT_EQ(r.Err.find("secret"), std::string::npos) << r.Err;
    // The file is removed so the next case writes its own text with its own permission bits.
    fs::remove(csv);
  }
  // No case opens a source or writes an output.
  EXPECT_TRUE(m_script.Calls.empty());
  EXPECT_TRUE(fs::is_empty(Out()));
}

TEST_F(CliBatchTest, SkipExistingKeepsOutputsThatReadBackAndRedoesTheRest) {
  // The first run leaves good outputs for a and b.
  const TRunResult first = Run({"--advance", "-o", Out(), In("a.pdf"), In("b.pdf")});
  ASSERT_EQ(first.Exit, kCliExitSuccess) << first.Err;
  // Like a run killed midway: b's output was replaced by something that
  // does not read back, and a temporary was left behind.
  test::WriteFile(Out() + "/b-Secured.pdf", "%PDF-1.4 damaged");
  // The leftover temporary sits beside the output: a leading dot, the output name,
  // kTemporaryMarker, then a random-looking tail.
  test::WriteFile(Out() + "/.c-Secured.pdf" + kTemporaryMarker + "Ab12Cd", "partial");
  m_script.Calls.clear();
  const TRunResult again =
      Run({"--advance", "-j", "1", "--skip-existing", "-o", Out(), In("a.pdf"), In("b.pdf"), In("c.pdf")});
  EXPECT_EQ(again.Exit, kCliExitSuccess) << again.Err;
  EXPECT_EQ(again.Out, "[1/3] " + In("a.pdf") + ": Skipped. (" + kNoteSkipped + ")\n[2/3] " + In("b.pdf") +
                           ": Succeed.\n[3/3] " + In("c.pdf") + ": Succeed.\n");
  // a is kept because its output reads back, so only b and c reach the library, and the first call
  // is b.
  ASSERT_EQ(m_script.Calls.size(), 2u);
  EXPECT_EQ(FinalOf(m_script.Calls[0].Output), Out() + "/b-Secured.pdf");
  for (const char* name : {"a", "b", "c"})
    EXPECT_EQ(test::ReadFile(Out() + "/" + name + "-Secured.pdf"), test::kWholeOutput) << name;
  // The run removes the stale temporary as well as writing c's output.
  EXPECT_FALSE(fs::exists(Out() + "/.c-Secured.pdf" + kTemporaryMarker + "Ab12Cd"));
}

TEST(ShardsTest, EachPathHasOneStableShard) {
  // Fixed values: machines with different builds must agree.
  EXPECT_EQ(ShardOfPath("/data/a.pdf", 1), 0u);
  std::map<unsigned, int> counts;
  // 400 paths over 4 shards average 100 each. Every shard must get more than 60, and asking twice
  // for the same path gives the same shard.
  for (int i = 0; i < 400; ++i) {
    const std::string path = "/data/in/file-" + std::to_string(i) + ".pdf";
    const unsigned shard = ShardOfPath(path, 4);
    ASSERT_LT(shard, 4u);
    EXPECT_EQ(ShardOfPath(path, 4), shard);
    ++counts[shard];
  }
  // Spread over every shard, none starved.
  ASSERT_EQ(counts.size(), 4u);
  for (const auto& [shard, count] : counts)
    EXPECT_GT(count, 60) << shard;
}

TEST(ShardsTest, TheIndexComesFromTheJobsEnvironment) {
  struct Case {
    const char* name;
    std::map<std::string, std::string> environment;
    bool ok;
    unsigned index;
  };
  // The index comes from JOB_COMPLETION_INDEX if present. Otherwise it is SLURM_ARRAY_TASK_ID,
  // less SLURM_ARRAY_TASK_MIN when that is set: 4 − 1 = 3. The index must be below the count of 4,
  // so 4 is refused, and every refusal leaves a message in error.
  const std::vector<Case> cases = {
      {"kubernetes", {{"JOB_COMPLETION_INDEX", "3"}}, true, 3},
      {"slurm from 0", {{"SLURM_ARRAY_TASK_ID", "2"}}, true, 2},
      {"slurm from 1", {{"SLURM_ARRAY_TASK_ID", "4"}, {"SLURM_ARRAY_TASK_MIN", "1"}}, true, 3},
      {"kubernetes wins", {{"JOB_COMPLETION_INDEX", "1"}, {"SLURM_ARRAY_TASK_ID", "2"}}, true, 1},
      {"index too large", {{"JOB_COMPLETION_INDEX", "4"}}, false, 0},
      {"not a number", {{"SLURM_ARRAY_TASK_ID", "two"}}, false, 0},
      {"none", {}, false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TCliOptions options;
    options.ShardCount = 4;
    std::string error;
    // The environment is read through a lookup function, so the test supplies its own map instead
    // of the process environment.
    const auto shard = ChosenShard(
        options,
        [&](const std::string& name) -> std::optional<std::string> {
          auto it = c.environment.find(name);
          if (it == c.environment.end()) return std::nullopt;
          return it->second;
        },
        error);
    ASSERT_EQ(shard.has_value(), c.ok) << error;
    if (shard) {
      EXPECT_EQ(shard->Index, c.index);
      EXPECT_EQ(shard->Count, 4u);
    } else {
      EXPECT_FALSE(error.empty());
    }
  }
}

TEST_F(CliBatchTest, ShardsCoverTheListOnceAndTheirReportsMerge) {
  std::vector<std::string> sources;
  // 24 sources share the same nine-byte content, which makes the merged byte total predictable.
  for (int i = 0; i < 24; ++i) {
    std::string name = "s";  // not "s" + std::to_string(i): a false -Wrestrict alarm in GCC 12 at -O3
    name += std::to_string(i);
    sources.push_back(In(name + ".pdf"));
    test::WriteFile(sources.back(), "%PDF-1.4\n");
  }
  m_script.FailWith["s5.pdf"] = 409;
  std::string list;
  for (const std::string& source : sources)
    list += source + "\n";
  test::WriteFile(m_dir + "/list", list);
  // Another machine's list in another order must not change the shards.
  std::string reversed;
  for (auto it = sources.rbegin(); it != sources.rend(); ++it)
    reversed += *it + "\n";
  test::WriteFile(m_dir + "/reversed", reversed);

  constexpr int kShards = 3;
  std::vector<std::string> reports;
  std::multiset<std::string> covered;
  for (int k = 0; k < kShards; ++k) {
    SCOPED_TRACE(k);
    reports.push_back(m_dir + "/shard-" + std::to_string(k) + ".jsonl");
    m_environment = {{"JOB_COMPLETION_INDEX", std::to_string(k)}};
    const std::vector<std::string> shard =
        k == 0 ? std::vector<std::string>{"--shard", "0/3"} : std::vector<std::string>{"--shard-count", "3"};
    std::vector<std::string> args = With(shard, {"--advance", "-o", Out(), "--report", reports.back(),
                                                 "--from-list", m_dir + (k == 1 ? "/reversed" : "/list")});
    const TRunResult r = Run(args);
    // The shard holding s5 exits with a failure, so only a usage error is ruled out.
    EXPECT_NE(r.Exit, kCliExitUsage) << r.Err;
    for (const json& line : ReadJsonLines(test::ReadFile(reports.back()))) {
      if (line["type"] == "file") covered.insert(line["source"].get<std::string>());
      if (line["type"] == "summary") {
        EXPECT_EQ(line["shard_index"], k);
        EXPECT_EQ(line["shard_count"], kShards);
      }
    }
  }
  // The multiset must equal the sources, so each source was reported by exactly one shard: none
  // twice and none missed.
  EXPECT_EQ(covered, std::multiset<std::string>(sources.begin(), sources.end()));

  // The merged summary counts 24 files: 23 succeeded and s5 failed. bytes_in is 24 × 9 = 216, and
  // the failure makes the merge exit with failure.
  const TRunResult merged = Run(With({"--merge-reports"}, reports));
  EXPECT_EQ(merged.Exit, kCliExitFailure) << "one file failed";
  const json summary = json::parse(merged.Out);
  ExpectMatchesSchema(summary, LoadSchema());
  EXPECT_EQ(summary["reports"], kShards);
  EXPECT_EQ(summary["files"], 24);
  EXPECT_EQ(summary["succeeded"], 23);
  EXPECT_EQ(summary["failed"], 1);
  EXPECT_EQ(summary["duplicates"], 0);
  EXPECT_EQ(summary["bytes_in"], 24 * 9);
  EXPECT_TRUE(summary["incomplete_reports"].empty());

  // The same shard twice, and a shard killed before its summary.
  const std::string killed = m_dir + "/killed.jsonl";
  const std::string first = test::ReadFile(reports[0]);
  // killed keeps only the first line of shard 0's report, like a shard stopped before writing its
  // summary.
  test::WriteFile(killed, first.substr(0, first.find("\n") + 1));
  // Merging reports[0] twice repeats its files, so duplicates must be above zero. killed, which
  // has no summary, is listed as incomplete.
  const TRunResult twice = Run({"--merge-reports", reports[0], reports[0], killed});
  const json bad = json::parse(twice.Out);
  EXPECT_EQ(twice.Exit, kCliExitFailure);
  EXPECT_GT(bad["duplicates"], 0);
  EXPECT_EQ(bad["incomplete_reports"], json::array({killed}));

  // A line that is not JSON stops the merge with an error naming the line.
  test::WriteFile(killed, "not json\n");
  const TRunResult unreadable = Run({"--merge-reports", killed});
  EXPECT_EQ(unreadable.Exit, kCliExitFailure);
  EXPECT_NE(unreadable.Err.find("line 1: not a report line"), std::string::npos) << unreadable.Err;
}

}  // namespace
}  // namespace lq
