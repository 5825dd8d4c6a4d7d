// Where lockquill-cli finds the two passwords: a file, the terminal or the
// environment, never the command line.
#pragma once

#include <string>

#include "cli/CliContext.h"
#include "cli/CliOptions.h"

namespace lq {

inline constexpr char kUserPasswordVariable[] = "LOCKQUILL_USER_PASSWORD";
inline constexpr char kOwnerPasswordVariable[] = "LOCKQUILL_OWNER_PASSWORD";

struct TCliPasswords {
  std::string User;
  std::string Owner;
  std::string Error;  // empty when both could be read
  bool Ok() const { return Error.empty(); }
};

// For each password, in this order: its --...-password-file (the first
// line, line end removed), else the terminal when --ask-passwords is given
// (prompt on the error stream; the user password is asked first), else its
// environment variable, else empty. An unreadable file is an error.
TCliPasswords ReadCliPasswords(const TCliOptions& options, const TCliContext& context);

// The first line of a file without its line end (LF, CR LF or CR); an empty
// file gives an empty line. False when the file cannot be read.
bool ReadFirstLine(const std::string& path, std::string& line);

}  // namespace lq
