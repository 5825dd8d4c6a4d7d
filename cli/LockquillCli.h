// lockquill-cli as a function: the batch run of the window, driven from a
// command line, with streams and the library passed in.
#pragma once

#include <string>
#include <vector>

#include "cli/CliContext.h"

namespace lq {

inline constexpr int kCliExitSuccess = 0;
inline constexpr int kCliExitFailure = 1;
inline constexpr int kCliExitUsage = 2;

// Runs the command for the arguments after the program name. Pumps the
// batch run's worker on the calling thread until the run is over. Returns
// the exit status: 0 every file succeeded, 1 a file failed or the run was
// interrupted, 2 a usage error (reported on the error stream with the usage
// text).
int RunLockquillCli(const std::vector<std::string>& args, const TCliContext& context);

}  // namespace lq
