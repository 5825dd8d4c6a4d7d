// The command line of lockquill-cli: its options, their parsing and the usage text.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/BatchTypes.h"

namespace lq {

inline constexpr char kCliProgramName[] = "lockquill-cli";
inline constexpr char kDefaultSuffix[] = "-Secured";

// What the command line asks for. Passwords are not options: they come from
// the environment, from files or from the terminal (see CliPasswords.h).
struct TCliOptions {
  std::string OutputDir;
  bool HaveOutputDir = false;
  std::string Suffix = kDefaultSuffix;
  bool Advance = false;
  int MethodIndex = 1;     // 0 RC4, 1 AES
  int KeyLengthIndex = 1;  // 0 40-bit, 1 128-bit, 2 256-bit
  int Aes256Revision = 5;  // 5 or 6, for AES 256-bit only
  bool HaveAes256Revision = false;
  // The permission choices as the settings dialog holds them: print, and
  // whether printing is in high quality, and so on.
  EncryptionSettings Permissions;
  std::string UserPasswordFile;
  std::string OwnerPasswordFile;
  std::string SourcePasswordFile;
  bool AskPasswords = false;
  // Read each output back before it is reported (--no-verify turns it off).
  bool Verify = true;
  bool Help = false;
  bool Version = false;
  std::vector<std::string> Files;
};

// The outcome of parsing: the options, or the problem to report as a usage
// error (exit status 2).
struct TCliParseResult {
  TCliOptions Options;
  std::string Error;  // empty when the command line is usable
  bool Ok() const { return Error.empty(); }
};

// Parses the arguments that follow the program name. Options take their
// value from the next argument or after "=" (--suffix=-x); short options
// also glued (-o/tmp). "--" ends the options. --help and --version win over
// every error that follows them.
TCliParseResult ParseCliArguments(const std::vector<std::string>& args);

// Applies a --allow list ("print,copy", "all", "none") to the permission
// choices. Words are case-insensitive and may be padded with blanks; "none"
// stands alone. Returns the problem, or nothing when the list is good.
// "print" allows printing in low quality, "print-high" in high quality.
std::optional<std::string> ApplyAllowList(std::string_view list, EncryptionSettings& permissions);

// The short usage text, ending in a line end.
std::string CliUsageText();

// "lockquill-cli 1.3.6": the program and the project's version.
std::string CliVersionText();

}  // namespace lq
