// Reading lockquill-cli's passwords from files, the terminal and the environment.
#include "cli/CliPasswords.h"

#include <termios.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <istream>
#include <ostream>

namespace lq {

namespace {

void StripLineEnd(std::string& line) {
  while (!line.empty() && (line.back() == '\n' || line.back() == '\r'))
    line.pop_back();
}

// Switches terminal echo off on standard input for its lifetime.
class TEchoOff {
 public:
  TEchoOff() {
    if (tcgetattr(STDIN_FILENO, &m_saved) != 0) return;
    termios quiet = m_saved;
    quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
    m_active = tcsetattr(STDIN_FILENO, TCSAFLUSH, &quiet) == 0;
  }
  ~TEchoOff() {
    if (m_active) tcsetattr(STDIN_FILENO, TCSAFLUSH, &m_saved);
  }
  TEchoOff(const TEchoOff&) = delete;
  TEchoOff& operator=(const TEchoOff&) = delete;

 private:
  termios m_saved{};
  bool m_active = false;
};

// Prompts on the error stream and reads one line; a closed input gives an
// empty password.
std::string AskPassword(const char* prompt, const TCliContext& context) {
  *context.Err << prompt << std::flush;
  std::string line;
  if (context.StdinIsTerminal) {
    TEchoOff echoOff;
    std::getline(*context.In, line);
    // The user's Enter was not echoed either.
    *context.Err << '\n';
  } else {
    std::getline(*context.In, line);
  }
  StripLineEnd(line);
  return line;
}

bool ReadOnePassword(const std::string& file, const char* prompt, const char* variable,
                     const TCliOptions& options, const TCliContext& context, std::string& password,
                     std::string& error) {
  if (!file.empty()) {
    if (!ReadFirstLine(file, password)) {
      error = "cannot read the password file '" + file + "'";
      return false;
    }
    return true;
  }
  if (options.AskPasswords) {
    password = AskPassword(prompt, context);
    return true;
  }
  if (context.GetEnvironment) {
    if (auto value = context.GetEnvironment(variable)) password = *value;
  }
  return true;
}

}  // namespace

bool ReadFirstLine(const std::string& path, std::string& line) {
  std::error_code ec;
  if (std::filesystem::is_directory(path, ec)) return false;
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  line.clear();
  char c = 0;
  while (in.get(c)) {
    if (c == '\n' || c == '\r') break;
    line += c;
  }
  return !in.bad();
}

TCliPasswords ReadCliPasswords(const TCliOptions& options, const TCliContext& context) {
  TCliPasswords passwords;
  if (!ReadOnePassword(options.UserPasswordFile, "User (open) password: ", kUserPasswordVariable, options,
                       context, passwords.User, passwords.Error)) {
    return passwords;
  }
  ReadOnePassword(options.OwnerPasswordFile, "Owner (permission) password: ", kOwnerPasswordVariable, options,
                  context, passwords.Owner, passwords.Error);
  return passwords;
}

}  // namespace lq
