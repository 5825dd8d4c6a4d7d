// Reading lockquill-cli's passwords from files, the terminal and the environment.
#include "cli/CliPasswords.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <istream>
#include <ostream>

#include "platform/Unicode.h"

namespace lq {

namespace {

// Switches terminal echo off on standard input for its lifetime.
class TEchoOff {
 public:
  // If standard input is not a terminal, tcgetattr fails and nothing changes, so m_active stays
  // false. TCSAFLUSH drops input typed before the change.
  TEchoOff() {
    if (tcgetattr(STDIN_FILENO, &m_saved) != 0) return;
    termios quiet = m_saved;
    quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
    m_active = tcsetattr(STDIN_FILENO, TCSAFLUSH, &quiet) == 0;
  }
  // The saved settings are restored only if echo was actually switched off. This still happens
  // when getline throws.
  ~TEchoOff() {
    if (m_active) tcsetattr(STDIN_FILENO, TCSAFLUSH, &m_saved);
  }
  TEchoOff(const TEchoOff&) = delete;
  TEchoOff& operator=(const TEchoOff&) = delete;

 private:
  termios m_saved{};
  bool m_active = false;
};

// Maps common errno values to short phrases for messages. Others use std::strerror, and the text
// must be read before errno changes again.
std::string ReasonOf(int error) {
  switch (error) {
    case ENOENT:
      return "not found";
    case EACCES:
    case EPERM:
      return "permission denied";
    case EISDIR:
      return "is a folder";
    default:
      return std::strerror(error);
  }
}

// Closes a file descriptor on every path.
class TFileDescriptor {
 public:
  // Takes ownership of fd. A negative fd, such as a failed open, is never closed.
  explicit TFileDescriptor(int fd) : m_fd(fd) {}
  ~TFileDescriptor() {
    if (m_fd >= 0) close(m_fd);
  }
  TFileDescriptor(const TFileDescriptor&) = delete;
  TFileDescriptor& operator=(const TFileDescriptor&) = delete;
  int Get() const { return m_fd; }

 private:
  int m_fd;
};

// Prompts on the error stream and reads one line. False when the input
// ends before a line begins.
bool ReadTypedLine(const char* prompt, const TCliContext& context, std::string& line) {
  *context.Err << prompt << std::flush;
  // Prompts go to the error stream, so standard output stays free for result lines or a "-"
  // report.
  bool read = false;
  if (context.StdinIsTerminal) {
    TEchoOff echoOff;
    read = static_cast<bool>(std::getline(*context.In, line));
    // The user's Enter was not echoed either.
    *context.Err << '\n' << std::flush;
  } else {
    read = static_cast<bool>(std::getline(*context.In, line));
  }
  // A line piped from a CR LF file keeps its CR after getline.
  if (read && !line.empty() && line.back() == '\r') line.pop_back();
  return read;
}

struct TWhich {
  const char* Name;  // "user", "owner" or "source"
  const char* Prompt;
  const char* Repeat;
  const char* Variable;
};

constexpr TWhich kUser = {"user",
                          "User (open) password: ", "Repeat the user password: ", kUserPasswordVariable};
constexpr TWhich kOwner = {
    "owner", "Owner (permission) password: ", "Repeat the owner password: ", kOwnerPasswordVariable};
// Its prompts are empty because ReadCliPasswords always passes ask as false for the source
// password.
constexpr TWhich kSource = {"source", "", "", kSourcePasswordVariable};

bool AskPassword(const TWhich& which, const TCliContext& context, std::string& password,
                 TCliPasswords& result) {
  std::string repeated;
  // On a terminal, the password is read twice for confirmation. Piped input is read once, so a
  // pipe carries one line per password: user first, then owner.
  if (!ReadTypedLine(which.Prompt, context, password) ||
      (context.StdinIsTerminal && !ReadTypedLine(which.Repeat, context, repeated))) {
    result.Error = std::string("standard input ended before the ") + which.Name + " password";
    result.UsageError = true;
    return false;
  }
  // A mismatch fails without asking again, and it is reported as a usage error.
  if (context.StdinIsTerminal && repeated != password) {
    result.Error = std::string("the two ") + which.Name + " passwords typed differ";
    result.UsageError = true;
    return false;
  }
  if (!IsWellFormedUtf8(password)) {
    result.Error = std::string("the typed ") + which.Name + " password is not UTF-8 text";
    result.UsageError = true;
    return false;
  }
  return true;
}

// Precedence is file, then asking, then the environment variable. If none applies, password is
// left unchanged and true is returned. An unreadable file is not flagged as a usage error, but a
// malformed file is.
bool ReadOnePassword(const std::string& file, const TWhich& which, bool ask, const TCliContext& context,
                     std::string& password, TCliPasswords& result) {
  if (!file.empty()) {
    std::string contents;
    std::string reason;
    if (!ReadPasswordFile(file, contents, reason)) {
      result.Error = "cannot read the password file '" + file + "': " + reason;
      return false;
    }
    if (!PasswordFromText(std::move(contents), "the password file '" + file + "'", password, result.Error)) {
      result.UsageError = true;
      return false;
    }
    return true;
  }
  if (ask) return AskPassword(which, context, password, result);
  if (context.GetEnvironment) {
    // A variable that is set but empty gives an empty password. An unset variable leaves password
    // as it was.
    if (auto value = context.GetEnvironment(which.Variable)) {
      if (!PasswordFromText(std::move(*value), which.Variable, password, result.Error)) {
        result.UsageError = true;
        return false;
      }
    }
  }
  return true;
}

}  // namespace

// Removes one final "\n" or "\r\n" only. "abc\n\n" keeps "abc\n" and fails as more than one line;
// a lone trailing "\r" also fails.
bool PasswordFromText(std::string text, const std::string& source, std::string& password,
                      std::string& error) {
  if (!text.empty() && text.back() == '\n') {
    text.pop_back();
    if (!text.empty() && text.back() == '\r') text.pop_back();
  }
  if (text.find_first_of("\r\n") != std::string::npos) {
    error = source + " holds more than one line";
    return false;
  }
  if (!IsWellFormedUtf8(text)) {
    error = source + " is not UTF-8 text";
    return false;
  }
  password = std::move(text);
  return true;
}

bool ReadPasswordFile(const std::string& path, std::string& contents, std::string& error) {
  // O_CLOEXEC keeps the descriptor out of child processes. TFileDescriptor closes it on every
  // return path below.
  const TFileDescriptor file(open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (file.Get() < 0) {
    error = ReasonOf(errno);
    return false;
  }
  struct stat status {};
  // Opening a folder read-only can succeed, so this reports "is a folder" instead of a later read
  // error.
  if (fstat(file.Get(), &status) == 0 && S_ISDIR(status.st_mode)) {
    error = ReasonOf(EISDIR);
    return false;
  }
  contents.clear();
  char buffer[4096];
  for (;;) {
    // The size cap is checked after each append, so at most one extra buffer of 4096 bytes is read
    // past kMaxPasswordFileBytes.
    const ssize_t got = read(file.Get(), buffer, sizeof buffer);
    if (got < 0) {
      if (errno == EINTR) continue;
      error = ReasonOf(errno);
      return false;
    }
    if (got == 0) return true;
    contents.append(buffer, static_cast<std::size_t>(got));
    if (contents.size() > kMaxPasswordFileBytes) {
      error = "larger than a password file can be";
      return false;
    }
  }
}

TCliPasswords ReadCliPasswords(const TCliOptions& options, const TCliContext& context) {
  TCliPasswords passwords;
  const bool ask = options.AskPasswords;
  // The short-circuit stops at the first failure, so Error holds that problem and later passwords
  // are not read or prompted for.
  if (ReadOnePassword(options.UserPasswordFile, kUser, ask, context, passwords.User, passwords) &&
      ReadOnePassword(options.OwnerPasswordFile, kOwner, ask, context, passwords.Owner, passwords)) {
    // Never asked for: the terminal prompts are for the new passwords.
    std::string source;
    // given tells whether a source password was supplied at all. A set but empty
    // LOCKQUILL_SOURCE_PASSWORD still counts, so Source is assigned only when a file or the
    // variable provides it.
    const bool given = !options.SourcePasswordFile.empty() ||
                       (context.GetEnvironment && context.GetEnvironment(kSourcePasswordVariable));
    if (ReadOnePassword(options.SourcePasswordFile, kSource, false, context, source, passwords) && given)
      passwords.Source = std::move(source);
  }
  return passwords;
}

void WarnAboutEmptyPasswords(const TCliPasswords& passwords, const TCliContext& context) {
  // The owner warning is nested here, so it appears only when the user password is empty as well.
  if (!passwords.User.empty()) return;
  *context.Err << kCliProgramName
               << ": warning: the user password is empty: the protected files open without any password\n";
  if (passwords.Owner.empty()) {
    *context.Err << kCliProgramName
                 << ": warning: the owner password is empty too: anyone who opens them has every right\n";
  }
  *context.Err << std::flush;
}

}  // namespace lq
