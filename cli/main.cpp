// lockquill-cli: protects PDF files in batches from the shell.
#include <malloc.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <iostream>

#include "cli/LockquillCli.h"
#include "pdflib/facade/RaduzORUFactory.h"

namespace {

std::atomic<int> g_interrupts{0};

void OnInterrupt(int /*signal*/) {
  g_interrupts.fetch_add(1);
}

int TerminalColumns() {
  winsize size{};
  if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 0) return size.ws_col;
  return 80;
}

}  // namespace

int main(int argc, char** argv) {
  static_assert(std::atomic<int>::is_always_lock_free, "the interrupt count is set from a signal handler");
  // A request to end (Ctrl-C, kill, a closed terminal) stops the run after
  // the file in hand; a second one abandons that file.
  struct sigaction action {};
  action.sa_handler = OnInterrupt;
  sigemptyset(&action.sa_mask);
  for (int number : {SIGINT, SIGTERM, SIGHUP})
    sigaction(number, &action, nullptr);
  // A closed standard output must not kill the run: the write fails, the
  // run goes on and the exit status reports it.
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  sigaction(SIGPIPE, &ignore, nullptr);

  // Blocks of up to 2 MiB (the common image) come from the heap, which is trimmed only past
  // 4 MiB: otherwise each image's buffers are mapped, faulted in page by page and unmapped
  // again for every object, a fifth of an image file's run. Larger limits keep freed
  // tables in the heap and raise the peak memory of files with many objects.
  mallopt(M_MMAP_THRESHOLD, 2 * 1024 * 1024);
  mallopt(M_TRIM_THRESHOLD, 4 * 1024 * 1024);

  lq::TCliContext context;
  context.In = &std::cin;
  context.Out = &std::cout;
  context.Err = &std::cerr;
  context.StdinIsTerminal = isatty(STDIN_FILENO) != 0;
  context.StdoutIsTerminal = isatty(STDOUT_FILENO) != 0;
  context.TerminalColumns = TerminalColumns();
  context.GetEnvironment = [](const std::string& name) -> std::optional<std::string> {
    const char* value = std::getenv(name.c_str());
    if (value == nullptr) return std::nullopt;
    return std::string(value);
  };
  context.Factory = [] { return lq::MakeRaduzORUFacade(); };
  context.Interrupts = &g_interrupts;
  return lq::RunLockquillCli(std::vector<std::string>(argv + 1, argv + argc), context);
}
