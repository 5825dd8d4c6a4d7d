// Parsing of lockquill-cli's command line.
#include "cli/CliOptions.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <string>

namespace lq {

namespace {

// Identifies each recognised option so that ApplyOption can switch on it. Each value has exactly
// one entry in kOptions.
enum class TOptionId {
  OutputDir,
  Suffix,
  Advance,
  Method,
  KeyLength,
  Allow,
  UserPasswordFile,
  OwnerPasswordFile,
  AskPasswords,
  NoVerify,
  Aes256Revision,
  SourcePasswordFile,
  Help,
  Version,
  Jobs,
  MaxMemory,
  Report,
  FromList,
  NullSeparated,
  PasswordsCsv,
  SkipExisting,
  Shard,
  ShardCount,
  MergeReports
};

// One row of the option table. TakesValue decides whether ParseCliArguments takes an inline or
// following argument as the value, or refuses one.
struct TOptionSpec {
  TOptionId Id;
  std::string_view LongName;
  char ShortName;  // 0 when there is none
  bool TakesValue;
};

// The array size must match the number of rows listed. Long names are looked up without the
// leading "--"; short names are looked up by the character after "-".
constexpr std::array<TOptionSpec, 24> kOptions = {{
    {TOptionId::OutputDir, "output-dir", 'o', true},
    {TOptionId::Suffix, "suffix", 's', true},
    {TOptionId::Advance, "advance", 0, false},
    {TOptionId::Method, "method", 'm', true},
    {TOptionId::KeyLength, "key-length", 'k', true},
    {TOptionId::Allow, "allow", 0, true},
    {TOptionId::UserPasswordFile, "user-password-file", 0, true},
    {TOptionId::OwnerPasswordFile, "owner-password-file", 0, true},
    {TOptionId::AskPasswords, "ask-passwords", 0, false},
    {TOptionId::NoVerify, "no-verify", 0, false},
    {TOptionId::Aes256Revision, "aes256-revision", 0, true},
    {TOptionId::SourcePasswordFile, "source-password-file", 0, true},
    {TOptionId::Help, "help", 'h', false},
    {TOptionId::Version, "version", 0, false},
    {TOptionId::Jobs, "jobs", 'j', true},
    {TOptionId::MaxMemory, "max-memory", 0, true},
    {TOptionId::Report, "report", 0, true},
    {TOptionId::FromList, "from-list", 0, true},
    {TOptionId::NullSeparated, "null", '0', false},
    {TOptionId::PasswordsCsv, "passwords-csv", 0, true},
    {TOptionId::SkipExisting, "skip-existing", 0, false},
    {TOptionId::Shard, "shard", 0, true},
    {TOptionId::ShardCount, "shard-count", 0, true},
    {TOptionId::MergeReports, "merge-reports", 0, false},
}};

// Linear search by exact, case-sensitive name. Prefixes are not accepted, so "--out" is an unknown
// option.
const TOptionSpec* FindLong(std::string_view name) {
  for (const TOptionSpec& spec : kOptions) {
    if (spec.LongName == name) return &spec;
  }
  return nullptr;
}

// Options with ShortName 0 are skipped, so a "-" followed by a NUL character cannot match an
// option that has no short form.
const TOptionSpec* FindShort(char name) {
  for (const TOptionSpec& spec : kOptions) {
    if (spec.ShortName != 0 && spec.ShortName == name) return &spec;
  }
  return nullptr;
}

// Strips leading and trailing whitespace. The cast to unsigned char keeps bytes above 127 valid
// arguments for std::isspace. An all-blank text becomes empty.
std::string Trimmed(std::string_view text) {
  std::size_t begin = 0;
  std::size_t end = text.size();
  while (begin < end && std::isspace(static_cast<unsigned char>(text[begin])) != 0)
    ++begin;
  while (end > begin && std::isspace(static_cast<unsigned char>(text[end - 1])) != 0)
    --end;
  return std::string(text.substr(begin, end - begin));
}

// Lowercases byte by byte, so only ASCII letters change under the default locale.
std::string Lower(std::string text) {
  for (char& c : text)
    c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

// A whole decimal number from 1 to max.
std::optional<unsigned> ParseCount(std::string_view text, unsigned max) {
  // At most 9 digits keeps the running value below 10^9, so the unsigned multiplication cannot
  // overflow. Signs, blanks and an empty text are refused.
  if (text.empty() || text.size() > 9) return std::nullopt;
  unsigned value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + static_cast<unsigned>(c - '0');
  }
  // Zero is refused here, which is why ParseShard handles an index of "0" separately.
  if (value < 1 || value > max) return std::nullopt;
  return value;
}

// Upper bounds for --jobs and for the shard count in --shard and --shard-count.
constexpr unsigned kMaxJobs = 1024;
constexpr unsigned kMaxShards = 1000000;

// Applies one option's value; returns the problem or an empty text.
std::string ApplyOption(const TOptionSpec& spec, const std::string& value, TCliOptions& options) {
  // Returns the problem as text instead of stopping, so ParseCliArguments can keep the first
  // problem and still see a later --help.
  switch (spec.Id) {
    case TOptionId::OutputDir:
      options.OutputDir = value;
      options.HaveOutputDir = true;
      return {};
    case TOptionId::Suffix:
      // A "/" would put the outputs into another folder.
      if (value.find('/') != std::string::npos) return "the suffix '" + value + "' contains '/'";
      options.Suffix = value;
      return {};
    case TOptionId::Advance:
      options.Advance = true;
      return {};
    case TOptionId::Method: {
      // Trimmed and lowercased, so " AES " selects index 1. The error message quotes the value
      // exactly as it was given.
      const std::string method = Lower(Trimmed(value));
      if (method == "rc4") {
        options.MethodIndex = 0;
      } else if (method == "aes") {
        options.MethodIndex = 1;
      } else {
        return "unknown method '" + value + "' (use rc4 or aes)";
      }
      return {};
    }
    case TOptionId::KeyLength: {
      // Only trimmed, because the accepted words are digits. "0128" is refused.
      const std::string length = Trimmed(value);
      if (length == "40") {
        options.KeyLengthIndex = 0;
      } else if (length == "128") {
        options.KeyLengthIndex = 1;
      } else if (length == "256") {
        options.KeyLengthIndex = 2;
      } else {
        return "unknown key length '" + value + "' (use 40, 128 or 256)";
      }
      return {};
    }
    case TOptionId::Allow: {
      // Each --allow replaces the previous list.
      EncryptionSettings permissions;
      // The list is applied to a default-constructed EncryptionSettings, so earlier --allow values
      // are discarded. On a bad list, options.Permissions keeps its previous value.
      if (auto problem = ApplyAllowList(value, permissions)) return *problem;
      options.Permissions = permissions;
      return {};
    }
    case TOptionId::UserPasswordFile:
      options.UserPasswordFile = value;
      return {};
    case TOptionId::OwnerPasswordFile:
      options.OwnerPasswordFile = value;
      return {};
    case TOptionId::AskPasswords:
      options.AskPasswords = true;
      return {};
    case TOptionId::NoVerify:
      options.Verify = false;
      return {};
    case TOptionId::Aes256Revision: {
      const std::string revision = Trimmed(value);
      if (revision == "5") {
        options.Aes256Revision = 5;
      } else if (revision == "6") {
        options.Aes256Revision = 6;
      } else {
        return "unknown AES 256-bit revision '" + value + "' (use 5 or 6)";
      }
      options.HaveAes256Revision = true;
      return {};
    }
    case TOptionId::SourcePasswordFile:
      options.SourcePasswordFile = value;
      return {};
    case TOptionId::Help:
      options.Help = true;
      return {};
    case TOptionId::Version:
      options.Version = true;
      return {};
    case TOptionId::Jobs: {
      // Trimmed before parsing, so " 8 " gives 8 jobs. "0" and "1025" are both refused by the
      // 1..1024 range.
      const std::optional<unsigned> jobs = ParseCount(Trimmed(value), kMaxJobs);
      if (!jobs) return "--jobs: '" + value + "' is not a number from 1 to " + std::to_string(kMaxJobs);
      options.Jobs = *jobs;
      return {};
    }
    case TOptionId::MaxMemory: {
      const std::optional<std::uint64_t> size = ParseSize(value);
      // A size that rounds down to zero bytes is refused. For example, "0.5" parses to 0 and fails
      // here.
      if (!size || *size == 0) return "--max-memory: '" + value + "' is not a size (e.g. 512M, 4G)";
      options.MaxMemory = size;
      return {};
    }
    case TOptionId::Report:
      options.ReportFile = value;
      return {};
    case TOptionId::FromList:
      options.FromList = value;
      return {};
    case TOptionId::NullSeparated:
      options.NullSeparated = true;
      return {};
    case TOptionId::PasswordsCsv:
      options.PasswordsCsv = value;
      return {};
    case TOptionId::SkipExisting:
      options.SkipExisting = true;
      return {};
    case TOptionId::Shard: {
      // On failure options.Shard is left as it was. The conflict with --shard-count is checked
      // only after all arguments have been read.
      const std::optional<TCliOptions::TShard> shard = ParseShard(Trimmed(value));
      if (!shard) return "--shard: '" + value + "' is not K/N with 0 <= K < N";
      options.Shard = shard;
      return {};
    }
    case TOptionId::ShardCount: {
      // Stores only the count. The index is taken from the job's environment, outside this parser.
      const std::optional<unsigned> count = ParseCount(Trimmed(value), kMaxShards);
      if (!count)
        return "--shard-count: '" + value + "' is not a number from 1 to " + std::to_string(kMaxShards);
      options.ShardCount = *count;
      return {};
    }
    case TOptionId::MergeReports:
      options.MergeReports = true;
      return {};
  }
  // Reached only if spec.Id matches no case; every enum value currently has a case that returns.
  return {};
}

// The settings dialog would map these pairs silently to 40-bit RC4; on a
// command line they are mistakes worth reporting.
std::string CheckMethodAndLength(const TCliOptions& options) {
  // MethodIndex 0 is RC4 and KeyLengthIndex 2 is 256-bit, so this rejects RC4 with a 256-bit key.
  if (options.MethodIndex == 0 && options.KeyLengthIndex == 2)
    return "RC4 has no 256-bit key (use --key-length 40 or 128)";
  if (options.MethodIndex == 1 && options.KeyLengthIndex == 0)
    return "AES has no 40-bit key (use --key-length 128 or 256, or --method rc4)";
  // HaveAes256Revision records that --aes256-revision was given. The default Aes256Revision of 5
  // alone never triggers this error.
  if (options.HaveAes256Revision && (options.MethodIndex != 1 || options.KeyLengthIndex != 2))
    return "--aes256-revision applies only to --method aes --key-length 256";
  return {};
}

}  // namespace

// Works on a copy and writes back only at the end, so a bad list leaves the caller's permissions
// untouched. The eight permission flags start cleared, so "none" or a single word grants nothing
// beyond what is listed.
std::optional<std::string> ApplyAllowList(std::string_view list, EncryptionSettings& permissions) {
  EncryptionSettings result = permissions;
  result.AllowPrint = false;
  result.HighQualityPrint = false;
  result.AllowCopy = false;
  result.AllowChange = false;
  result.AllowAnnotations = false;
  result.AllowFillForm = false;
  result.AllowAccessibilityCopy = false;
  result.AllowAssemble = false;

  // Splits on every comma, so "print,,copy" and a trailing "print," produce an empty word that the
  // loop below rejects.
  std::vector<std::string> words;
  std::size_t start = 0;
  while (true) {
    const std::size_t comma = list.find(',', start);
    // When no comma is left, npos is passed as the length, so substr takes the rest of the list.
    words.push_back(
        Lower(Trimmed(list.substr(start, comma == std::string_view::npos ? comma : comma - start))));
    if (comma == std::string_view::npos) break;
    start = comma + 1;
  }

  for (const std::string& word : words) {
    // A blank-only list like "  " yields one empty word and fails here rather than meaning "none".
    if (word.empty()) return std::string("--allow: empty word in '") + std::string(list) + "'";
    if (word == "none") {
      // "none" with any other word fails, including "all,none" after "all" has already set its
      // flags. Alone it leaves every flag false.
      if (words.size() != 1) return std::string("--allow: 'none' cannot be combined with other words");
    } else if (word == "all") {
      result.AllowPrint = result.HighQualityPrint = result.AllowCopy = result.AllowChange = true;
      result.AllowAnnotations = result.AllowFillForm = result.AllowAccessibilityCopy = true;
      result.AllowAssemble = true;
    } else if (word == "print") {
      result.AllowPrint = true;
    } else if (word == "print-high") {
      result.AllowPrint = true;
      result.HighQualityPrint = true;
    } else if (word == "copy") {
      result.AllowCopy = true;
    } else if (word == "change") {
      result.AllowChange = true;
    } else if (word == "annotate") {
      result.AllowAnnotations = true;
    } else if (word == "fill-form") {
      result.AllowFillForm = true;
    } else if (word == "accessibility") {
      result.AllowAccessibilityCopy = true;
    } else if (word == "assemble") {
      result.AllowAssemble = true;
    } else {
      // Any unknown word fails the whole list. Duplicates such as "copy,copy" are accepted.
      return "--allow: unknown word '" + word +
             "' (use print, print-high, copy, change, annotate, fill-form, accessibility, assemble, all or "
             "none)";
    }
  }
  // Only fields this function sets are changed. Any other fields of permissions keep their
  // incoming values.
  permissions = result;
  return std::nullopt;
}

// Parses in a single pass. Only the first problem is recorded in Error, but scanning continues so
// that --help or --version anywhere can still clear it.
TCliParseResult ParseCliArguments(const std::vector<std::string>& args) {
  TCliParseResult result;
  TCliOptions& options = result.Options;
  bool optionsEnded = false;

  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    // After "--", and for "-" or any argument that does not start with "-", the argument is a
    // file. So "-" alone can name a file such as standard input.
    if (optionsEnded || arg.size() < 2 || arg[0] != '-') {
      options.Files.push_back(arg);
      continue;
    }
    // Only the first "--" ends the options; a later "--" is kept as a file name.
    if (arg == "--") {
      optionsEnded = true;
      continue;
    }

    const TOptionSpec* spec = nullptr;
    std::optional<std::string> inlineValue;
    std::string shown;
    // Long form. "--suffix=-x" splits into the name "suffix" and the inline value "-x".
    // "--suffix=" gives an empty inline value, which is distinct from no value.
    if (arg.compare(0, 2, "--") == 0) {
      const std::size_t equals = arg.find('=');
      // When there is no "=", npos as the length takes the whole rest after "--".
      const std::string name = arg.substr(2, equals == std::string::npos ? std::string::npos : equals - 2);
      spec = FindLong(name);
      shown = "--" + name;
      if (equals != std::string::npos) inlineValue = arg.substr(equals + 1);
    } else {
      // Short form: only the second character names the option. "-o/tmp" finds "o" with the inline
      // value "/tmp"; short flags cannot be bundled, so "-hj" is "-h" with the value "j".
      spec = FindShort(arg[1]);
      shown = arg.substr(0, 2);
      // For a flag, this inline text makes the error "takes no value", for example "-0x".
      if (arg.size() > 2) inlineValue = arg.substr(2);
    }
    if (spec == nullptr) {
      // Only the first error is kept. continue skips the rest of this argument without consuming
      // the next one.
      if (result.Error.empty()) result.Error = "unknown option '" + arg + "'";
      continue;
    }
    // For example, "--help=yes" or "--null=1" is refused.
    if (!spec->TakesValue && inlineValue) {
      if (result.Error.empty()) result.Error = "option " + shown + " takes no value";
      continue;
    }

    std::string value;
    // With no inline value, the next argument is always taken as the value, even when it starts
    // with "-". So "-o -x" sets the output folder to "-x".
    if (spec->TakesValue) {
      if (inlineValue) {
        value = *inlineValue;
      } else if (i + 1 < args.size()) {
        // Advances i past the consumed value so it is not treated as a file.
        value = args[++i];
      } else {
        if (result.Error.empty()) result.Error = "option " + shown + " needs a value";
        continue;
      }
    }
    std::string problem = ApplyOption(*spec, value, options);
    // An earlier error takes precedence, but ApplyOption still runs so later flags such as --help
    // are recorded.
    if (!problem.empty() && result.Error.empty()) result.Error = std::move(problem);
  }

  // --help or --version anywhere discards any parse error, and the remaining checks are skipped.
  if (options.Help || options.Version) {
    result.Error.clear();
    return result;
  }
  if (!result.Error.empty()) return result;
  // Merging needs only the report files. Method, output folder and the other checks below do not
  // apply.
  if (options.MergeReports) {
    if (options.Files.empty()) result.Error = "--merge-reports: no report files";
    return result;
  }
  // The checks run in this order, and only the first failing one is reported.
  if (std::string problem = CheckMethodAndLength(options); !problem.empty()) {
    result.Error = std::move(problem);
  } else if (!options.HaveOutputDir) {
    result.Error = "no output folder (use --output-dir DIR)";
  } else if (options.Files.empty() && !options.FromList) {
    result.Error = "no input files";
  } else if (options.NullSeparated && !options.FromList) {
    result.Error = "-0 needs --from-list";
  } else if (options.FromList == "-" && options.AskPasswords) {
    result.Error = "--from-list - and --ask-passwords both read standard input";
  } else if (options.Shard && options.ShardCount != 0) {
    result.Error = "--shard and --shard-count cannot be combined";
  }
  return result;
}

// Trimmed and lowercased, so " 4g " is accepted. Trace "1.5G": the digits are "1.5", the unit is
// "g", the power is 2, so scale is 1024^3 and the result is 1.5 × 1073741824 = 1610612736 bytes.
std::optional<std::uint64_t> ParseSize(std::string_view text) {
  const std::string trimmed = Lower(Trimmed(text));
  std::size_t digits = 0;
  while (digits < trimmed.size() &&
         (std::isdigit(static_cast<unsigned char>(trimmed[digits])) != 0 || trimmed[digits] == '.'))
    ++digits;
  // A text that starts with a unit, like "G", has no digits. The 20-character cap keeps the text
  // handed to std::stod short.
  if (digits == 0 || digits > 20) return std::nullopt;
  const std::string number = trimmed.substr(0, digits);
  // Rejects "1.2.3" and a lone "."; "5." and ".5" are accepted.
  if (std::count(number.begin(), number.end(), '.') > 1 || number == ".") return std::nullopt;
  std::string unit = trimmed.substr(digits);
  double scale = 1;
  if (!unit.empty()) {
    const char prefix = unit.front();
    const std::string rest = unit.substr(1);
    // A bare "b" means bytes. "bb" or "bib" is refused because only the k, m, g and t prefixes
    // take a suffix.
    if (prefix == 'b' && rest.empty()) {
      scale = 1;
    } else {
      const std::string_view prefixes = "kmgt";
      const std::size_t power = prefixes.find(prefix);
      if (power == std::string_view::npos || !(rest.empty() || rest == "b" || rest == "ib"))
        return std::nullopt;
      // Multiplies by 1024 once per step up to the prefix's position: k is 1024 and t is 1024^4.
      // The accepted suffixes are "", "b" and "ib", so "4gib" equals "4g".
      for (std::size_t i = 0; i <= power; ++i)
        scale *= 1024;
    }
  }
  // std::stod cannot throw here, because number starts with a digit, or with "." followed by a
  // digit, since a lone "." was rejected above.
  const double value = std::stod(number) * scale;
  // Beyond 2^62 no machine has it; refusing it keeps the sums from overflowing.
  if (!(value >= 0) || value > 4.6e18) return std::nullopt;
  // The conversion truncates any fraction, so "1.5" gives 1 byte.
  return static_cast<std::uint64_t>(value);
}

// The count must be in 1..1000000. The index must be below the count. "3/4" gives {3,4}, while
// "4/4" and "2/" are refused.
std::optional<TCliOptions::TShard> ParseShard(std::string_view text) {
  const std::size_t slash = text.find('/');
  if (slash == std::string_view::npos) return std::nullopt;
  const std::string index(text.substr(0, slash));
  const std::optional<unsigned> count = ParseCount(text.substr(slash + 1), kMaxShards);
  if (!count) return std::nullopt;
  // Checked first because ParseCount rejects 0. Only the exact text "0" works, so "00/4" is
  // refused.
  if (index == "0") return TCliOptions::TShard{0, *count};
  const std::optional<unsigned> k = ParseCount(index, kMaxShards);
  // A nonzero index must still be less than the count. Leading zeros like "03" pass ParseCount as
  // 3.
  if (!k || *k >= *count) return std::nullopt;
  return TCliOptions::TShard{*k, *count};
}

// The text documents defaults that come from TCliOptions and from code outside this parser. It
// must be kept in step when an option or default changes.
std::string CliUsageText() {
  return "Usage: lockquill-cli [options] FILE...\n"
         "       lockquill-cli --merge-reports REPORT...\n"
         "Writes a password-protected copy of each PDF FILE into the output folder.\n"
         "\n"
         "  -o, --output-dir DIR          output folder (required); made when the folder\n"
         "                                that holds it exists\n"
         "  -s, --suffix TEXT             file-name suffix (default \"-Secured\")\n"
         "      --advance                 file-to-file mode for huge documents (default:\n"
         "                                load, encrypt and save each whole document)\n"
         "  -m, --method rc4|aes          encryption method (default aes)\n"
         "  -k, --key-length 40|128|256   key length in bits (default 128; rc4: 40 or 128,\n"
         "                                aes: 128 or 256)\n"
         "      --allow LIST              comma list of print, print-high, copy, change,\n"
         "                                annotate, fill-form, accessibility, assemble;\n"
         "                                or all, none (default none)\n"
         "      --user-password-file F    user (open) password: the contents of F\n"
         "      --owner-password-file F   owner (permission) password: the contents of F\n"
         "      --aes256-revision 5|6     AES 256-bit as revision 5 (default) or 6 (PDF 2.0)\n"
         "      --source-password-file F  password of encrypted sources: the contents of F;\n"
         "                                it must open them as owner, and they are then\n"
         "                                protected anew (default: they are refused)\n"
         "      --ask-passwords           ask for the passwords (twice on a terminal)\n"
         "      --no-verify               do not read each output back before it is\n"
         "                                reported and put in place\n"
         "  -j, --jobs N                  files at once (default: one per processor core)\n"
         "      --max-memory SIZE         memory the whole-document path may use over all\n"
         "                                files at once, e.g. 4G (default: half the\n"
         "                                machine's memory); a file that would not fit\n"
         "                                alone takes the --advance path\n"
         "      --report FILE             JSON Lines report: one object per file, then a\n"
         "                                summary; \"-\" writes it to standard output in\n"
         "                                place of the result lines\n"
         "      --from-list FILE          more sources, one path per line (\"-\": standard\n"
         "                                input)\n"
         "  -0, --null                    the --from-list names are separated by NUL bytes\n"
         "      --passwords-csv FILE      per-file passwords from a private CSV file with\n"
         "                                the header source,user_password,owner_password;\n"
         "                                a source without a row fails\n"
         "      --skip-existing           keep an output that already reads back with this\n"
         "                                run's passwords, method and permissions\n"
         "      --shard K/N               only the sources of shard K of N (K from 0), by a\n"
         "                                hash of each source's path\n"
         "      --shard-count N           shard K of N, K from JOB_COMPLETION_INDEX or\n"
         "                                SLURM_ARRAY_TASK_ID\n"
         "      --merge-reports           the FILEs are shard reports: print their merged\n"
         "                                summary as JSON\n"
         "  -h, --help                    show this text\n"
         "      --version                 show the program's version\n"
         "\n"
         "Passwords are never options: without a file or --ask-passwords they come from\n"
         "LOCKQUILL_USER_PASSWORD and LOCKQUILL_OWNER_PASSWORD; a password given nowhere\n"
         "is empty. The source password comes from its file or LOCKQUILL_SOURCE_PASSWORD\n"
         "(never asked for). A file or variable loses one final line end; a password of several\n"
         "lines is refused.\n"
         "Each file ends with one line, in the order files end: \"[3/40] SOURCE: Succeed.\",\n"
         "\"... Failed. (reason)\" or \"... Skipped. (...)\". Ctrl-C stops after the files in\n"
         "hand; a second Ctrl-C abandons them.\n"
         "Exit status: 0 every file succeeded (or was skipped), 1 a file failed or the run\n"
         "was interrupted, 2 usage error.\n";
}

// Concatenates the program name, LQ_VERSION and a line end.
std::string CliVersionText() {
  return std::string(kCliProgramName) + " " + LQ_VERSION + "\n";
}

}  // namespace lq
