// lockquill-cli: options and passwords to a run snapshot, the batch run on
// its worker, and the console loop that pumps it.
#include "cli/LockquillCli.h"

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <ostream>
#include <system_error>

#include "app/BatchRun.h"
#include "cli/CliOptions.h"
#include "cli/CliPasswords.h"
#include "cli/CliView.h"
#include "cli/InterruptibleFacade.h"
#include "platform/Files.h"
#include "platform/Unicode.h"

namespace lq {

namespace {

// A second interrupt abandons the file in hand.
constexpr int kAbandonAtInterrupt = 2;

int UsageError(const TCliContext& context, const std::string& problem) {
  *context.Err << kCliProgramName << ": " << problem << "\n\n" << CliUsageText() << std::flush;
  return kCliExitUsage;
}

std::string FileNameOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The folder as an absolute path, so that "out" is checked like "/home/me/out"
// (a folder picker always gives an absolute one). A trailing "/" is kept,
// and a blank folder stays blank, to be refused.
std::string AbsoluteFolder(const std::string& folder) {
  if (folder.find_first_not_of(" \t\r\n") == std::string::npos || folder.front() == '/') return folder;
  std::error_code ec;
  const std::filesystem::path current = std::filesystem::current_path(ec);
  if (ec) return folder;
  std::string absolute = current.string();
  if (absolute.empty() || absolute.back() != '/') absolute += '/';
  return absolute + folder;
}

RunSnapshot MakeSnapshot(const TCliOptions& options, const TCliPasswords& passwords) {
  std::vector<BatchItem> items;
  for (const std::string& file : options.Files) {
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

}  // namespace

int RunLockquillCli(const std::vector<std::string>& args, const TCliContext& context) {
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
  // The outputs would land beside a file of that name, or nowhere.
  if (FileExists(options.OutputDir))
    return UsageError(context, "the output folder '" + EscapeForDisplay(options.OutputDir) + "' is a file");

  const TCliPasswords passwords = ReadCliPasswords(options, context);
  if (!passwords.Ok()) {
    if (passwords.UsageError) return UsageError(context, passwords.Error);
    *context.Err << kCliProgramName << ": " << passwords.Error << '\n' << std::flush;
    return kCliExitFailure;
  }
  WarnAboutEmptyPasswords(passwords, context);

  // Declared before the run, so that the worker's posting hook never
  // outlives them.
  std::mutex mutex;
  std::condition_variable posted;
  bool pending = false;

  TCliView view(*context.Out, options.Files, context.StdoutIsTerminal, context.TerminalColumns);
  const std::atomic<int>* interrupts = context.Interrupts;
  const FacadeFactory& inner = context.Factory;
  TBatchRun* running = nullptr;
  FacadeFactory factory = [&inner, interrupts, &running]() -> std::unique_ptr<TFacadeInterface> {
    std::unique_ptr<TFacadeInterface> facade = inner ? inner() : nullptr;
    if (!facade) return nullptr;
    return std::make_unique<TInterruptibleFacade>(std::move(facade), interrupts, kAbandonAtInterrupt,
                                                  [&running] { running->Worker().RequestCancel(); });
  };

  TBatchRun run(view, factory);
  running = &run;
  run.Worker().SetOnMessagePosted([&] {
    {
      std::lock_guard<std::mutex> lock(mutex);
      pending = true;
    }
    posted.notify_one();
  });
  run.Worker().SetErrorBox([&context](const std::string& message, const std::string& /*caption*/) {
    *context.Err << kCliProgramName << ": error: " << message << '\n' << std::flush;
  });

  if (!run.StartRequest(MakeSnapshot(options, passwords))) {
    return UsageError(context, view.Message() + " The output folder '" + EscapeForDisplay(options.OutputDir) +
                                   "' or the folder that holds it must exist.");
  }

  int interruptsSeen = 0;
  while (!view.Finished()) {
    {
      std::unique_lock<std::mutex> lock(mutex);
      posted.wait_for(lock, std::chrono::milliseconds(50), [&] { return pending; });
      pending = false;
    }
    run.Worker().ProcessPendingMessages();
    const int interruptCount = interrupts != nullptr ? interrupts->load() : 0;
    if (interruptCount > interruptsSeen) {
      if (interruptsSeen == 0) {
        run.Worker().RequestCancel();
        *context.Err << '\n'
                     << kCliProgramName
                     << ": interrupted: stopping after the file in hand (interrupt again to abandon it)\n"
                     << std::flush;
      } else if (interruptsSeen < kAbandonAtInterrupt && interruptCount >= kAbandonAtInterrupt) {
        *context.Err << kCliProgramName << ": abandoning the file in hand\n" << std::flush;
      }
      interruptsSeen = interruptCount;
    }
  }

  const std::size_t count = options.Files.size();
  // A closed standard output does not stop the run, but its result lines
  // are lost, so the status must say so.
  const bool resultsLost = !*context.Out;
  if (resultsLost) {
    *context.Err << kCliProgramName << ": cannot write the results to standard output\n" << std::flush;
  }
  if (view.Cancelled()) {
    const std::size_t done = view.Succeeded() + view.Failed();
    *context.Err << kCliProgramName << ": run interrupted; " << count - done << " of " << count
                 << " files not processed\n"
                 << std::flush;
    return kCliExitFailure;
  }
  // An interrupt during the last file stops nothing more, but the run was
  // still interrupted.
  if (interruptsSeen > 0 || (interrupts != nullptr && interrupts->load() > 0)) return kCliExitFailure;
  if (resultsLost) return kCliExitFailure;
  return view.Failed() == 0 && view.Succeeded() == count ? kCliExitSuccess : kCliExitFailure;
}

}  // namespace lq
