// The command line of lockquill-cli: its options, their parsing and the usage text.
#pragma once

#include <cstdint>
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
  // Files at once; 0 for one per processor core.
  unsigned Jobs = 0;
  // The whole-document path's memory budget in bytes; nothing for half
  // the machine's memory.
  std::optional<std::uint64_t> MaxMemory;
  // JSON Lines report: a file, or "-" for standard output.
  std::optional<std::string> ReportFile;
  // More sources, one per line (or NUL-separated with -0); "-" is
  // standard input.
  std::optional<std::string> FromList;
  bool NullSeparated = false;
  // Per-file passwords: source,user_password,owner_password.
  std::optional<std::string> PasswordsCsv;
  // Keep an output that already reads back as this run would write it.
  bool SkipExisting = false;
  // Take only the sources of shard Index of Count (0-based).
  struct TShard {
    unsigned Index = 0;
    unsigned Count = 1;
  };
  std::optional<TShard> Shard;
  // Shard count with the index from the job's environment.
  unsigned ShardCount = 0;
  // The files are per-shard reports to combine into one summary.
  bool MergeReports = false;
  std::vector<std::string> Files;
};

// "512M", "4G", "1.5G", "1048576": a size in bytes (K, M, G and T are
// powers of 1024, an optional "B" or "iB" may follow). Nothing when the text
// is no size.
std::optional<std::uint64_t> ParseSize(std::string_view text);

// "K/N" with K < N: shard K of N, counted from 0.
std::optional<TCliOptions::TShard> ParseShard(std::string_view text);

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
