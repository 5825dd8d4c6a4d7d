// Where lockquill-cli finds the two passwords: a file, the terminal or the
// environment, never the command line.
#pragma once

#include <cstddef>
#include <optional>
#include <string>

#include "cli/CliContext.h"
#include "cli/CliOptions.h"

namespace lq {

inline constexpr char kUserPasswordVariable[] = "LOCKQUILL_USER_PASSWORD";
inline constexpr char kOwnerPasswordVariable[] = "LOCKQUILL_OWNER_PASSWORD";
inline constexpr char kSourcePasswordVariable[] = "LOCKQUILL_SOURCE_PASSWORD";

// A password file larger than this is no password file (a device, a
// document given by mistake); it is refused instead of read whole.
inline constexpr std::size_t kMaxPasswordFileBytes = 64 * 1024;

struct TCliPasswords {
  std::string User;
  std::string Owner;
  // The password of encrypted sources; none when neither its file nor its
  // variable is given (an empty file or variable gives the empty password).
  std::optional<std::string> Source;
  std::string Error;  // empty when both could be read
  // A usage problem (input ended before a password, two typed passwords
  // differ, a password of several lines or not UTF-8) rather than one of
  // the system (a password file that cannot be read).
  bool UsageError = false;
  bool Ok() const { return Error.empty(); }
};

// For each password, in this order: its --...-password-file, else the
// terminal when --ask-passwords is given (prompt on the error stream; the
// user password is asked first, and on a terminal each one twice), else its
// environment variable, else empty. A file and a variable are read by one
// rule (PasswordFromText); a typed line loses its line end. Then the source
// password: --source-password-file, else LOCKQUILL_SOURCE_PASSWORD, by the
// same rule; it is never asked for.
TCliPasswords ReadCliPasswords(const TCliOptions& options, const TCliContext& context);

// The password a file's contents or a variable's value holds: the text with
// one final "\n" or "\r\n" dropped. False, with the reason in error, when a
// line break is left inside or the text is not UTF-8; source names it
// ("the password file 'p'").
bool PasswordFromText(std::string text, const std::string& source, std::string& password, std::string& error);

// Reads a whole password file. False, with the reason ("not found",
// "permission denied", "is a folder", ...) in error, when it cannot be read.
bool ReadPasswordFile(const std::string& path, std::string& contents, std::string& error);

// One warning line each on the error stream: an empty user password (the
// outputs open without one), and both passwords empty (anyone has every right).
void WarnAboutEmptyPasswords(const TCliPasswords& passwords, const TCliContext& context);

}  // namespace lq
