// What lockquill-cli takes from its process: streams, terminal facts, the
// environment, the library's factory and the interrupt count. Tests pass
// their own.
#pragma once

#include <atomic>
#include <functional>
#include <iosfwd>
#include <optional>
#include <string>

#include "pdflib/facade/FacadeInterface.h"

namespace lq {

struct TCliContext {
  std::istream* In = nullptr;
  std::ostream* Out = nullptr;
  std::ostream* Err = nullptr;
  // Echo is switched off for typed passwords only when standard input is a
  // terminal; a progress bar is drawn only when standard output is one.
  bool StdinIsTerminal = false;
  bool StdoutIsTerminal = false;
  int TerminalColumns = 80;
  // Looks up an environment variable; nothing when it is not set.
  std::function<std::optional<std::string>(const std::string& name)> GetEnvironment;
  // Makes one facade per file.
  FacadeFactory Factory;
  // Counts the interrupt requests (Ctrl-C, SIGTERM, SIGHUP): the first stops the run between
  // files, a second one also abandons the file in hand (its output is
  // removed). Read on both threads; may be null.
  const std::atomic<int>* Interrupts = nullptr;
};

}  // namespace lq
