// lockquill-cli: options, sources and passwords to a run, the files done
// several at once, result lines, reports, and the console loop that watches
// for interrupts.
#include "cli/LockquillCli.h"

#include <chrono>
#include <filesystem>
#include <fstream>
#include <istream>
#include <memory>
#include <mutex>
#include <ostream>
#include <system_error>

#include "app/BatchRun.h"
#include "app/ParallelRun.h"
#include "cli/CliOptions.h"
#include "cli/CliPasswords.h"
#include "cli/CliReport.h"
#include "cli/CliView.h"
#include "cli/InterruptibleFacade.h"
#include "cli/PasswordsCsv.h"
#include "cli/Shards.h"
#include "platform/Files.h"
#include "platform/SystemInfo.h"
#include "platform/Unicode.h"

namespace lq {

namespace {

// A second interrupt abandons the files in hand.
constexpr int kAbandonAtInterrupt = 2;

// A usage problem prints the message, a blank line and the full usage text, and exits with
// kCliExitUsage. RuntimeError below prints the message alone and exits with kCliExitFailure.
int UsageError(const TCliContext& context, const std::string& problem) {
  *context.Err << kCliProgramName << ": " << problem << "\n\n" << CliUsageText() << std::flush;
  return kCliExitUsage;
}

int RuntimeError(const TCliContext& context, const std::string& problem) {
  *context.Err << kCliProgramName << ": " << problem << '\n' << std::flush;
  return kCliExitFailure;
}

// Only '/' separates folders here. A path without one is its own name, and a trailing '/' gives an
// empty name.
std::string FileNameOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The folder as an absolute path, so that "out" is checked like "/home/me/out"
// (a folder picker always gives an absolute one). A trailing "/" is kept,
// and a blank folder stays blank, to be refused.
std::string AbsoluteFolder(const std::string& folder) {
  // The blank test runs first, so front() is never reached on an empty string. Absolute folders
  // pass through unchanged.
  if (folder.find_first_not_of(" \t\r\n") == std::string::npos || folder.front() == '/') return folder;
  std::error_code ec;
  // If the current folder cannot be found, the relative folder is returned as given. For example,
  // current "/home/me" and "out" give "/home/me/out", while current "/" gives "/out" with no
  // doubled slash.
  const std::filesystem::path current = std::filesystem::current_path(ec);
  if (ec) return folder;
  std::string absolute = current.string();
  if (absolute.empty() || absolute.back() != '/') absolute += '/';
  return absolute + folder;
}

// Builds one item per source in list order, with Name as the last path part and Location as the
// path as given. With a passwords CSV, the passwords are the default-empty ones and the source
// password is absent.
RunSnapshot MakeSnapshot(const TCliOptions& options, const std::vector<std::string>& sources,
                         const TCliPasswords& passwords) {
  std::vector<BatchItem> items;
  items.reserve(sources.size());
  for (const std::string& file : sources) {
    BatchItem item;
    item.Name = FileNameOf(file);
    item.Location = file;
    items.push_back(std::move(item));
  }
  EncryptionSettings settings = options.Permissions;
  settings.MethodIndex = options.MethodIndex;
  settings.KeyLengthIndex = options.KeyLengthIndex;
  settings.UserPassword = passwords.User;
  settings.OwnerPassword = passwords.Owner;
  settings.Aes256Revision = options.Aes256Revision;
  settings.SourcePassword = passwords.Source;
  RunSnapshot snapshot = TakeSnapshot(std::move(items), AbsoluteFolder(options.OutputDir), options.Suffix,
                                      options.Advance, settings);
  snapshot.Verify = options.Verify;
  return snapshot;
}

// The names of a list: one per line ("\r\n" ends a line too), or separated
// by NUL bytes; empty names are passed over.
void SplitList(const std::string& text, bool nullSeparated, std::vector<std::string>& names) {
  // In line mode one "\r" before each "\n" is dropped, so "a\r\nb\n\nc" gives "a", "b", "c". In
  // NUL mode every byte but NUL is kept.
  const char separator = nullSeparated ? '\0' : '\n';
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find(separator, start);
    if (end == std::string::npos) end = text.size();
    std::string name = text.substr(start, end - start);
    if (!nullSeparated && !name.empty() && name.back() == '\r') name.pop_back();
    if (!name.empty()) names.push_back(std::move(name));
    // Moving past the separator also ends the loop once the last name has no separator after it.
    start = end + 1;
  }
}

// Names read here are appended after the command-line files already in sources. With "-" all of
// standard input is read. A folder is refused with its own reason before any attempt to open it.
bool ReadSourceList(const TCliOptions& options, const TCliContext& context, std::vector<std::string>& sources,
                    std::string& error) {
  if (!options.FromList) return true;
  std::string text;
  if (*options.FromList == "-") {
    text.assign(std::istreambuf_iterator<char>(*context.In), std::istreambuf_iterator<char>());
  } else {
    if (DirectoryExists(*options.FromList)) {
      error = "cannot read the list '" + EscapeForDisplay(*options.FromList) + "': is a folder";
      return false;
    }
    std::ifstream in(*options.FromList, std::ios::binary);
    if (!in) {
      error = "cannot read the list '" + EscapeForDisplay(*options.FromList) + "'";
      return false;
    }
    text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  SplitList(text, options.NullSeparated, sources);
  return true;
}

// What the console shows and the report holds as files end. Called on the
// run's threads one at a time.
class TRunOutput {
 public:
  // The total is summed once, before the run, from regular files whose size can be read; other
  // sources add nothing. The bar therefore shows a share of the known bytes.
  TRunOutput(const TCliContext& context, const RunSnapshot& snapshot, std::ostream* report, bool resultLines)
      : m_context(context), m_snapshot(snapshot), m_report(report), m_resultLines(resultLines) {
    // The bar is drawn only when result lines go to a terminal; with the report on standard output
    // there is neither.
    m_terminal = resultLines && context.StdoutIsTerminal;
    for (const BatchItem& item : snapshot.Items) {
      TFileInfo info;
      if (StatFile(item.Location, info) == 0 && info.Regular) {
        std::error_code ec;
        const std::uintmax_t size = std::filesystem::file_size(item.Location, ec);
        if (!ec) m_bytesTotal += size;
      }
    }
  }

  // Each outcome lands in exactly one count, with skipped taking precedence over succeeded. Bytes
  // done counts input bytes, so the bar advances by input size.
  void FileDone(std::size_t index, const TFileOutcome& outcome, const TRunPlan& plan) {
    std::lock_guard<std::mutex> lock(m_mutex);
    const std::size_t count = m_snapshot.Items.size();
    const std::string& source = m_snapshot.Items[index].Location;
    if (outcome.Skipped) {
      ++m_summary.Skipped;
    } else if (outcome.Succeeded) {
      ++m_summary.Succeeded;
    } else {
      ++m_summary.Failed;
    }
    m_summary.BytesIn += outcome.BytesIn;
    m_summary.BytesOut += outcome.BytesOut;
    m_bytesDone += outcome.BytesIn;
    ++m_filesDone;
    if (m_resultLines) {
      // The bar is rubbed out before the result line and drawn again after it, so the two never
      // share a console line.
      ClearBar();
      *m_context.Out << CliFileLine(index + 1, count, source, outcome) << '\n' << std::flush;
      DrawBar();
    }
    if (m_report != nullptr) {
      TReportRecord record;
      record.Position = index + 1;
      record.Count = count;
      record.Source = source;
      record.Output = plan.Output(index);
      record.Status = outcome.Skipped ? kReportSkipped : outcome.Succeeded ? kReportSucceeded : kReportFailed;
      // Reason order: the failure text first, replaced by the skip note for a skipped file. A
      // succeeded file that took the advance path for memory gets that note; any other success
      // keeps an empty reason.
      if (!outcome.Succeeded) record.Reason = CliReasonText(outcome.ErrorCode);
      if (outcome.Skipped) record.Reason = kNoteSkipped;
      if (outcome.Succeeded && outcome.AdvanceForMemory) record.Reason = kNoteAdvanceForMemory;
      record.ErrorCode = outcome.ErrorCode;
      record.BytesIn = outcome.BytesIn;
      record.BytesOut = outcome.BytesOut;
      record.Seconds = outcome.Seconds;
      // Strength is the run's, so it is the same in every record.
      record.Strength = m_snapshot.Strength;
      record.AdvancePath = outcome.AdvancePath;
      record.AdvanceForMemory = outcome.AdvanceForMemory;
      record.Recovered = outcome.Recovered;
      record.Verified = outcome.Verified;
      *m_report << ReportRecordLine(record) << '\n' << std::flush;
    }
  }

  // DrawBar and ClearBar expect the caller to hold m_mutex. FileDone holds it, and RunLockquillCli
  // locks Mutex() around its own calls.
  void DrawBar() {
    if (!m_terminal) return;
    *m_context.Out << "\r\x1b[2K"
                   << CliProgressLine(m_filesDone, m_snapshot.Items.size(), m_bytesDone, m_bytesTotal,
                                      m_context.TerminalColumns)
                   << std::flush;
    m_barShown = true;
  }

  // A no-op when no bar is shown, so output that is not a terminal never gets the erase sequence.
  void ClearBar() {
    if (!m_barShown) return;
    *m_context.Out << "\r\x1b[2K" << std::flush;
    m_barShown = false;
  }

  // The summary so far; filled in further by the caller.
  TReportSummary Summary() {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_summary;
  }
  std::mutex& Mutex() { return m_mutex; }

 private:
  const TCliContext& m_context;
  const RunSnapshot& m_snapshot;
  std::ostream* m_report;
  bool m_resultLines;
  bool m_terminal = false;
  bool m_barShown = false;
  std::mutex m_mutex;
  TReportSummary m_summary;
  std::size_t m_filesDone = 0;
  std::uint64_t m_bytesDone = 0;
  std::uint64_t m_bytesTotal = 0;
};

// Exits successfully only when the merge says AllSucceeded. A read or parse error, or a failed
// write to standard output, exits with kCliExitFailure.
int MergeReportFiles(const TCliOptions& options, const TCliContext& context) {
  const TMergedReports merged = MergeReports(options.Files);
  if (!merged.Error.empty()) return RuntimeError(context, merged.Error);
  *context.Out << merged.SummaryJson << '\n' << std::flush;
  if (!*context.Out) return RuntimeError(context, "cannot write the summary to standard output");
  return merged.AllSucceeded ? kCliExitSuccess : kCliExitFailure;
}

}  // namespace

// Every check comes before any file is touched, in this order: arguments, help and version, merge
// mode, output folder, shard, sources, passwords, usable folder, report file.
int RunLockquillCli(const std::vector<std::string>& args, const TCliContext& context) {
  const auto started = std::chrono::steady_clock::now();
  const TCliParseResult parsed = ParseCliArguments(args);
  if (!parsed.Ok()) return UsageError(context, parsed.Error);
  const TCliOptions& options = parsed.Options;
  if (options.Help) {
    *context.Out << CliUsageText() << std::flush;
    return kCliExitSuccess;
  }
  if (options.Version) {
    *context.Out << CliVersionText() << std::flush;
    return kCliExitSuccess;
  }
  // Merge mode needs no output folder, sources or passwords.
  if (options.MergeReports) return MergeReportFiles(options, context);
  // The outputs would land beside a file of that name, or nowhere.
  if (FileExists(options.OutputDir))
    return UsageError(context, "the output folder '" + EscapeForDisplay(options.OutputDir) + "' is a file");

  std::string problem;
  const std::optional<TCliOptions::TShard> shard = ChosenShard(options, context.GetEnvironment, problem);
  // A shard problem is reported even though no shard was chosen.
  if (!problem.empty()) return UsageError(context, problem);

  std::vector<std::string> sources = options.Files;
  if (!ReadSourceList(options, context, sources, problem)) return RuntimeError(context, problem);
  // The count before sharding, used in the closing shard message.
  const std::size_t listed = sources.size();
  if (shard) {
    std::vector<std::string> mine;
    for (std::string& source : sources) {
      // A source is kept only if ShardOfPath puts its path in this shard; list order is kept.
      if (ShardOfPath(source, shard->Count) == shard->Index) mine.push_back(std::move(source));
    }
    sources = std::move(mine);
  }

  // Per-file passwords replace the run's; the run's are then not read.
  TPasswordsTable table;
  TCliPasswords passwords;
  // With a CSV, there is no prompt, no environment lookup and no empty-password warning.
  if (options.PasswordsCsv) {
    if (!ReadPasswordsCsv(*options.PasswordsCsv, table, problem)) return RuntimeError(context, problem);
  } else {
    passwords = ReadCliPasswords(options, context);
    if (!passwords.Ok()) {
      if (passwords.UsageError) return UsageError(context, passwords.Error);
      return RuntimeError(context, passwords.Error);
    }
    WarnAboutEmptyPasswords(passwords, context);
  }

  RunSnapshot snapshot = MakeSnapshot(options, sources, passwords);
  // The folder is checked in its absolute form, as MakeSnapshot made it.
  if (!IsUsableOutputFolder(snapshot.OutputFolder, snapshot.Suffix)) {
    return UsageError(context, std::string(kTextWrongOutputPath) + " The output folder '" +
                                   EscapeForDisplay(options.OutputDir) +
                                   "' or the folder that holds it must exist.");
  }

  std::vector<TFileRequest> requests;
  requests.reserve(snapshot.Items.size());
  for (const BatchItem& item : snapshot.Items) {
    TFileRequest request = DefaultFileRequest(snapshot);
    request.SkipExisting = options.SkipExisting;
    if (options.PasswordsCsv) {
      // Rows are looked up by the path as given. A source with no row is set to fail with
      // kErrorNoPasswordRow rather than stopping the run.
      if (const std::optional<TFilePasswords> row = table.Find(item.Location)) {
        request.UserPassword = row->User;
        request.OwnerPassword = row->Owner;
      } else {
        request.Failure = kErrorNoPasswordRow;
      }
    }
    requests.push_back(std::move(request));
  }

  // The report goes to its file as files end, or to standard output in
  // place of the result lines.
  std::ofstream reportFile;
  std::ostream* report = nullptr;
  // Sending the report to "-" also turns off result lines and the bar, so standard output holds
  // only JSON Lines.
  const bool reportToStdout = options.ReportFile && *options.ReportFile == "-";
  if (reportToStdout) {
    report = context.Out;
  } else if (options.ReportFile) {
    // Truncated, so lines from an earlier report never mix with this run's.
    reportFile.open(*options.ReportFile, std::ios::binary | std::ios::trunc);
    if (!reportFile)
      return RuntimeError(context, "cannot write the report '" + EscapeForDisplay(*options.ReportFile) + "'");
    report = &reportFile;
  }

  TParallelRunOptions runOptions;
  // Jobs 0 means one job per processor. The memory budget is the given maximum, else half of
  // physical memory (16 GiB gives 8 GiB), else the default left as is.
  runOptions.Jobs = options.Jobs != 0 ? options.Jobs : ProcessorCount();
  if (options.MaxMemory) {
    runOptions.MemoryBudget = *options.MaxMemory;
  } else if (const std::optional<std::uint64_t> memory = PhysicalMemoryBytes()) {
    runOptions.MemoryBudget = *memory / 2;
  }

  const std::atomic<int>* interrupts = context.Interrupts;
  const FacadeFactory& inner = context.Factory;
  TParallelRun* running = nullptr;
  // Each facade the run asks for wraps one from the context's factory; a missing factory or facade
  // gives null. The stop callback reaches the run through running, which is set once the run is
  // built and before Start.
  FacadeFactory factory = [&inner, interrupts, &running]() -> std::unique_ptr<TFacadeInterface> {
    std::unique_ptr<TFacadeInterface> facade = inner ? inner() : nullptr;
    if (!facade) return nullptr;
    return std::make_unique<TInterruptibleFacade>(std::move(facade), interrupts, kAbandonAtInterrupt,
                                                  [&running] { running->RequestStop(); });
  };

  TRunOutput output(context, snapshot, report, !reportToStdout);
  const std::size_t count = snapshot.Items.size();
  TParallelRun run(snapshot, requests, factory, runOptions);
  running = &run;
  // Called on the run's threads; TRunOutput's mutex keeps these calls one at a time.
  run.SetOnFileDone([&output, &run](std::size_t index, const TFileOutcome& outcome) {
    output.FileDone(index, outcome, run.Plan());
  });
  {
    // The first bar, at 0%, is drawn before Start, under the same mutex as later updates.
    std::lock_guard<std::mutex> lock(output.Mutex());
    output.DrawBar();
  }
  run.Start();

  int interruptsSeen = 0;
  // Polls every 50 ms. The first new interrupt asks the run to stop after the files in hand;
  // reaching kAbandonAtInterrupt only prints here, since the facades' progress hook does the
  // abandoning. Counts 0 to 1, then 1 to 2, print both messages, but 0 to 2 within one poll prints
  // only the stop message.
  while (!run.WaitFor(std::chrono::milliseconds(50))) {
    const int interruptCount = interrupts != nullptr ? interrupts->load() : 0;
    if (interruptCount > interruptsSeen) {
      if (interruptsSeen == 0) {
        run.RequestStop();
        *context.Err << '\n'
                     << kCliProgramName
                     << ": interrupted: stopping after the files in hand (interrupt again to abandon them)\n"
                     << std::flush;
      } else if (interruptsSeen < kAbandonAtInterrupt && interruptCount >= kAbandonAtInterrupt) {
        *context.Err << kCliProgramName << ": abandoning the files in hand\n" << std::flush;
      }
      interruptsSeen = interruptCount;
    }
  }
  {
    // The bar is rubbed out before the error and summary messages go to the error stream.
    std::lock_guard<std::mutex> lock(output.Mutex());
    output.ClearBar();
  }
  const std::string error = run.Error();
  if (!error.empty()) *context.Err << kCliProgramName << ": error: " << error << '\n' << std::flush;

  // An interrupt that came after the last poll still marks the run as interrupted.
  const bool interrupted = interruptsSeen > 0 || (interrupts != nullptr && interrupts->load() > 0);
  TReportSummary summary = output.Summary();
  summary.Files = count;
  const std::size_t done = summary.Succeeded + summary.Failed + summary.Skipped;
  // Files in this shard's list that never ended: for example, 12 files with 9 ended gives 3.
  summary.NotProcessed = count - done;
  summary.Interrupted = interrupted;
  summary.Jobs = runOptions.Jobs;
  summary.Seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  if (shard) {
    summary.ShardIndex = shard->Index;
    summary.ShardCount = shard->Count;
  }
  bool reportLost = false;
  // The summary line is written even after an interrupt, so MergeReports treats this report as
  // complete.
  if (report != nullptr) {
    *report << ReportSummaryLine(summary) << '\n' << std::flush;
    if (report == &reportFile) {
      reportFile.close();
      // Checked after close, because a failed write of buffered lines may only show there.
      reportLost = !reportFile;
    }
  }
  if (reportLost)
    *context.Err << kCliProgramName << ": cannot write the report '" << EscapeForDisplay(*options.ReportFile)
                 << "'\n"
                 << std::flush;
  // With a report, the shard index and count are in its summary, so this note is printed only
  // without one.
  if (shard && report == nullptr) {
    *context.Err << kCliProgramName << ": shard " << shard->Index << "/" << shard->Count << ": " << count
                 << " of " << listed << " files\n"
                 << std::flush;
  }

  // A closed standard output does not stop the run, but its result lines
  // are lost, so the status must say so.
  const bool resultsLost = !*context.Out;
  if (resultsLost) {
    *context.Err << kCliProgramName << ": cannot write the results to standard output\n" << std::flush;
  }
  // Any unprocessed file makes the run fail, whatever the other counts. The message says
  // "interrupted" or "stopped" according to whether an interrupt was seen.
  if (summary.NotProcessed > 0) {
    *context.Err << kCliProgramName << ": run " << (interrupted ? "interrupted" : "stopped") << "; "
                 << summary.NotProcessed << " of " << count << " files not processed\n"
                 << std::flush;
    return kCliExitFailure;
  }
  // An interrupt during the last files stops nothing more, but the run was
  // still interrupted.
  if (interrupted || resultsLost || reportLost || !error.empty()) return kCliExitFailure;
  // Skipped files do not make the run fail; a single failed file does.
  return summary.Failed == 0 ? kCliExitSuccess : kCliExitFailure;
}

}  // namespace lq
