// lockquill-cli driven in-process with a scripted library: usage errors, the
// --allow table, password sources, exit statuses and interruption.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

#include "app/BatchTypes.h"
#include "cli/CliOptions.h"
#include "cli/CliPasswords.h"
#include "cli/CliView.h"
#include "cli/LockquillCli.h"
#include "pdflib/facade/FacadeErrors.h"
#include "pdflib/facade/FacadePermissions.h"
#include "platform/AtomicFile.h"
#include "platform/Unicode.h"
#include "tests/cli/CliTestSupport.h"
#include "tests/support/TestPdf.h"

namespace lq {
namespace {

namespace fs = std::filesystem;
using test::CliTest;
using test::FinalOf;
using test::TCall;
using test::TRunResult;

TEST_F(CliTest, UsageErrorsExitTwoWithTheProblemAndUsage) {
  struct Case {
    const char* name;
    std::vector<std::string> args;
    const char* message;
  };
  const std::string a = In("a.pdf");
  // Each bad command line must exit with the usage status and write the problem plus the usage
  // text to stderr, with nothing on stdout. "-o a a" names a file as the folder, and "/../x" puts
  // a folder in the suffix. A trailing "-o" lacks its value, and --aes256-revision is refused
  // unless AES uses a 256-bit key.
  const std::vector<Case> cases = {
      {"unknown option", {"--advance", "-o", Out(), "--frobnicate", a}, "unknown option '--frobnicate'"},
      {"bad method", {"--advance", "-o", Out(), "-m", "des", a}, "unknown method 'des'"},
      {"bad key length", {"--advance", "-o", Out(), "-k", "64", a}, "unknown key length '64'"},
      {"rc4 256", {"--advance", "-o", Out(), "-m", "rc4", "-k", "256", a}, "RC4 has no 256-bit key"},
      {"aes 40", {"--advance", "-o", Out(), "--key-length=40", a}, "AES has no 40-bit key"},
      {"bad allow word", {"--advance", "-o", Out(), "--allow", "print,fly", a}, "unknown word 'fly'"},
      {"no files", {"--advance", "-o", Out()}, "no input files"},
      {"no output folder", {"--advance", a}, "no output folder"},
      {"missing value", {"--advance", a, "-o"}, "option -o needs a value"},
      {"flag with value", {"--advance=yes", "-o", Out(), a}, "option --advance takes no value"},
      {"output folder's parent missing", {"--advance", "-o", m_dir + "/none/out", a}, "Wrong output path."},
      {"blank output folder", {"--advance", "-o", "  ", a}, "Wrong output path."},
      {"output folder is a file", {"--advance", "-o", a, a}, "is a file"},
      {"suffix with a folder in it", {"--advance", "-o", Out(), "-s", "/../x", a}, "contains '/'"},
      {"bad revision", {"-o", Out(), "-k", "256", "--aes256-revision", "7", a}, "revision '7' (use 5 or 6)"},
      {"revision with AES 128-bit", {"-o", Out(), "--aes256-revision", "6", a}, "applies only to"},
      {"revision with RC4", {"-o", Out(), "-m", "rc4", "--aes256-revision=5", a}, "applies only to"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const TRunResult r = Run(c.args);
    EXPECT_EQ(r.Exit, kCliExitUsage);
    EXPECT_NE(r.Err.find(c.message), std::string::npos) << r.Err;
    EXPECT_NE(r.Err.find("Usage: lockquill-cli"), std::string::npos);
    EXPECT_EQ(r.Out, "");
  }
  // After every case, no library call was made and the output folder is still empty.
  EXPECT_TRUE(m_script.Calls.empty());
  EXPECT_TRUE(fs::is_empty(Out()));
}

TEST_F(CliTest, HelpPrintsUsageAndWinsOverErrors) {
  // -h before an unknown option still prints help and succeeds. The help goes to stdout and names
  // the password variable.
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"--help"}, std::vector<std::string>{"-h", "--frobnicate"}}) {
    const TRunResult r = Run(args);
    EXPECT_EQ(r.Exit, kCliExitSuccess);
    EXPECT_NE(r.Out.find("--output-dir DIR"), std::string::npos);
    EXPECT_NE(r.Out.find("LOCKQUILL_USER_PASSWORD"), std::string::npos);
  }
}

TEST(CliAllowTest, ListsBecomeThePermissionsValue) {
  struct Case {
    const char* list;
    std::int32_t value;  // bits 0-7 as the facade packs them
  };
  // Words are comma-separated, trimmed and matched in any case. "print-high" sets print as well,
  // giving 0x81 rather than 0x80. " Copy , ASSEMBLE " gives 0x02 | 0x40 = 0x42, and "all" with
  // another word stays 0xFF.
  const Case cases[] = {
      {"none", 0x00},
      {"all", 0xFF},
      {"print", 0x01},
      {"print-high", 0x81},
      {"print,print-high", 0x81},
      {"copy", 0x02},
      {"change", 0x04},
      {"annotate", 0x08},
      {"fill-form", 0x10},
      {"accessibility", 0x20},
      {"assemble", 0x40},
      {" Copy , ASSEMBLE ", 0x42},
      {"all,print", 0xFF},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.list);
    EncryptionSettings settings;
    settings.AllowCopy = true;  // replaced by the list
    // nullopt means the list was accepted; otherwise it holds the error text.
    ASSERT_EQ(ApplyAllowList(c.list, settings), std::nullopt);
    const PermissionChoices p = PermissionChoicesFromSettings(settings);
    const std::int32_t packed = EncodePermissionFlags(p.Print, p.Copy, p.Change, p.Annotate, p.FillForm,
                                                      p.AccessibilityCopy, p.Assemble, p.HighPrint);
    // Only the low eight bits are compared with the table.
    EXPECT_EQ(packed & 0xFF, c.value);
    EXPECT_TRUE(PermissionsCheckByteMatches(packed));
  }
  // Refused: an empty list, a trailing comma, "none" with another word, two words run together,
  // and ";" as a separator.
  for (const char* bad : {"", "print,", "none,copy", "printhigh", "copy;change"}) {
    SCOPED_TRACE(bad);
    EncryptionSettings settings;
    settings.AllowCopy = true;
    EXPECT_NE(ApplyAllowList(bad, settings), std::nullopt);
    EXPECT_TRUE(settings.AllowCopy) << "a refused list leaves the choices alone";
  }
}

TEST_F(CliTest, OptionsReachTheLibrary) {
  const TRunResult r = Run(
      {"--advance", "-o", Out(), "-s", "_x", "-m", "rc4", "-k", "40", "--allow", "print,copy", In("a.pdf")});
  ASSERT_EQ(r.Exit, kCliExitSuccess) << r.Err;
  ASSERT_EQ(m_script.Calls.size(), 1u);
  const TCall& call = m_script.Calls[0];
  EXPECT_EQ(call.Input, In("a.pdf"));
  EXPECT_EQ(FinalOf(call.Output), Out() + "/a_x.pdf");
  EXPECT_NE(call.Output, Out() + "/a_x.pdf") << "the library writes a temporary";
  // Verified counts read-backs, so the single file was read back once.
  EXPECT_EQ(m_script.Verified, 1);
  EXPECT_EQ(call.Strength, 0);
  EXPECT_EQ(call.Permissions, EncodePermissionFlags(1, 1, 0, 0, 0, 0, 0, 0));
  EXPECT_TRUE(call.Advance);

  // Defaults: AES 128-bit, "-Secured", nothing allowed; a relative folder is
  // taken from the working directory.
  m_script.Calls.clear();
  // The working directory is changed only around the run and restored straight after it, before
  // any ASSERT can return early and leave the process in the test folder.
  const fs::path before = fs::current_path();
  fs::current_path(m_dir);
  const TRunResult d = Run({"--advance", "-o", "out", "in/b.pdf"});
  fs::current_path(before);
  ASSERT_EQ(d.Exit, kCliExitSuccess) << d.Err;
  ASSERT_EQ(m_script.Calls.size(), 1u);
  EXPECT_EQ(m_script.Calls[0].Strength, 2);
  EXPECT_EQ(m_script.Calls[0].Permissions, 0xCD0000);
  EXPECT_EQ(fs::path(FinalOf(m_script.Calls[0].Output)), fs::path(m_dir) / "out" / "b-Secured.pdf");
  // The result line shows the source as typed, relative, not the resolved path.
  EXPECT_EQ(d.Out, "[1/1] in/b.pdf: Succeed.\n");

  // -k 256 stays revision 5; --aes256-revision picks either.
  const struct {
    std::vector<std::string> args;
    std::int32_t strength;
  } revisions[] = {{{"-k", "256"}, 3},
                   {{"-k", "256", "--aes256-revision", "6"}, 4},
                   {{"--aes256-revision", " 5 ", "-k", "256"}, 3}};
  // The revision value may carry blanks and may come before -k; revision 6 gives a different
  // strength from 5.
  for (const auto& c : revisions) {
    m_script.Calls.clear();
    std::vector<std::string> args = {"--advance", "-o", Out()};
    args.insert(args.end(), c.args.begin(), c.args.end());
    args.push_back(In("a.pdf"));
    const TRunResult k = Run(args);
    ASSERT_EQ(k.Exit, kCliExitSuccess) << k.Err;
    ASSERT_EQ(m_script.Calls.size(), 1u);
    EXPECT_EQ(m_script.Calls[0].Strength, c.strength);
  }
}

TEST_F(CliTest, WithoutAdvanceEachWholeDocumentIsLoadedEncryptedAndSaved) {
  // Both new passwords come from the environment, and b is scripted to fail.
  m_environment = {{"LOCKQUILL_USER_PASSWORD", "u"}, {"LOCKQUILL_OWNER_PASSWORD", "o"}};
  m_script.FailWith["b.pdf"] = 404;
  const TRunResult r =
      Run({"-j", "1", "-o", Out(), "-m", "aes", "-k", "256", "--allow", "copy", In("a.pdf"), In("b.pdf")});
  EXPECT_EQ(r.Exit, kCliExitFailure);
  // An encrypted source reads the same in both paths.
  EXPECT_EQ(r.Out, "[1/2] " + In("a.pdf") + ": Succeed.\n[2/2] " + In("b.pdf") + ": Failed. (" +
                       std::string(ErrorCodeReason(kErrorSourceEncrypted)) + ")\n");
  ASSERT_EQ(m_script.Calls.size(), 1u);
  const TCall& call = m_script.Calls[0];
  EXPECT_FALSE(call.Advance);
  EXPECT_EQ(call.Input, In("a.pdf"));
  EXPECT_EQ(FinalOf(call.Output), Out() + "/a-Secured.pdf");
  EXPECT_EQ(call.Owner, "o");
  EXPECT_EQ(call.User, "u");
  // The whole-document path gets the same settings as the advance path: -k 256 and only copying
  // allowed.
  EXPECT_EQ(call.Strength, 3);
  EXPECT_EQ(call.Permissions, EncodePermissionFlags(0, 1, 0, 0, 0, 0, 0, 0));
  EXPECT_TRUE(fs::exists(Out() + "/a-Secured.pdf"));
  EXPECT_FALSE(fs::exists(Out() + "/b-Secured.pdf"));
}

TEST_F(CliTest, SourcePasswordComesFromItsFileOrVariableAndIsNeverAsked) {
  const std::string a = In("a.pdf");
  test::WriteFile(m_dir + "/source.txt", "from-file\n");
  test::WriteFile(m_dir + "/two-lines.txt", "a\nb\n");
  struct Case {
    const char* name;
    std::vector<std::string> args;
    std::map<std::string, std::string> environment;
    std::string input;
    std::optional<std::string> expected;
  };
  const std::string file = m_dir + "/source.txt";
  // expected is the source password passed to the library, or nullopt when none is given. An empty
  // variable still counts as a password. The file beats the variable. --ask-passwords reads only
  // the user and owner lines, so the source password still comes from the variable.
  const std::vector<Case> cases = {
      {"none: encrypted sources stay refused", {}, {}, "", std::nullopt},
      {"an empty variable is the empty password", {}, {{"LOCKQUILL_SOURCE_PASSWORD", ""}}, "", ""},
      {"the file beats the variable",
       {"--source-password-file", file},
       {{"LOCKQUILL_SOURCE_PASSWORD", "x"}},
       "",
       "from-file"},
      {"asking is for the new passwords only",
       {"--ask-passwords"},
       {{"LOCKQUILL_SOURCE_PASSWORD", "s"}},
       "u\no\n",
       "s"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    m_script.Calls.clear();
    m_environment = c.environment;
    std::vector<std::string> args = {"--advance", "-o", Out()};
    args.insert(args.end(), c.args.begin(), c.args.end());
    args.push_back(a);
    const TRunResult r = Run(args, c.input);
    ASSERT_EQ(r.Exit, kCliExitSuccess) << r.Err;
    ASSERT_EQ(m_script.Calls.size(), 1u);
    EXPECT_EQ(m_script.Calls[0].Source, c.expected);
    // "ource password:" catches a prompt that starts with either case, and none may appear.
    EXPECT_EQ(r.Err.find("ource password:"), std::string::npos) << r.Err;
  }
  m_environment.clear();
  m_script.Calls.clear();
  const TRunResult bad =
      Run({"--advance", "-o", Out(), "--source-password-file", m_dir + "/two-lines.txt", a});
  EXPECT_EQ(bad.Exit, kCliExitUsage);
  EXPECT_NE(bad.Err.find("more than one line"), std::string::npos) << bad.Err;
  EXPECT_TRUE(m_script.Calls.empty());
}

TEST_F(CliTest, PasswordsComeFromFilesTerminalOrEnvironment) {
  const std::string a = In("a.pdf");
  test::WriteFile(m_dir + "/user.txt", "from-file\r\n");
  test::WriteFile(m_dir + "/owner.txt", "owner-file");

  m_environment = {{"LOCKQUILL_USER_PASSWORD", "env-user"}, {"LOCKQUILL_OWNER_PASSWORD", "env-owner"}};
  // Each of the six runs below records one call, and the table at the end lists their user and
  // owner passwords in the same order.
  ASSERT_EQ(Run({"--advance", "-o", Out(), a}).Exit, 0);
  // A file beats the environment, for each password on its own.
  ASSERT_EQ(Run({"--advance", "-o", Out(), "--user-password-file", m_dir + "/user.txt", a}).Exit, 0);
  m_environment.clear();
  // With the environment cleared, only the owner comes from its file and the user password is
  // empty.
  ASSERT_EQ(Run({"--advance", "-o", Out(), "--owner-password-file", m_dir + "/owner.txt", a}).Exit, 0);
  // Piped into --ask-passwords: the user password first; prompts go to stderr.
  const TRunResult asked = Run({"--advance", "-o", Out(), "--ask-passwords", a}, "piped-user\npiped-owner\n");
  ASSERT_EQ(asked.Exit, 0);
  EXPECT_NE(asked.Err.find("User (open) password: "), std::string::npos);
  EXPECT_NE(asked.Err.find("Owner (permission) password: "), std::string::npos);
  EXPECT_EQ(asked.Out.find("password"), std::string::npos);
  // Empty lines are empty passwords; a CR LF line loses its CR too.
  ASSERT_EQ(Run({"--advance", "-o", Out(), "--ask-passwords", a}, "\r\n\n").Exit, 0);
  // On a terminal each password is asked twice.
  m_stdinIsTerminal = true;
  const TRunResult typed =
      Run({"--advance", "-o", Out(), "--ask-passwords", a}, "t-user\nt-user\nt-own\nt-own\n");
  ASSERT_EQ(typed.Exit, 0);
  EXPECT_NE(typed.Err.find("Repeat the user password: "), std::string::npos);
  EXPECT_NE(typed.Err.find("Repeat the owner password: "), std::string::npos);

  ASSERT_EQ(m_script.Calls.size(), 6u);
  // Row 3 has an empty user because only the owner file was given. Row 5, from "\r\n\n", is two
  // empty passwords.
  const std::pair<const char*, const char*> expected[] = {{"env-user", "env-owner"},
                                                          {"from-file", "env-owner"},
                                                          {"", "owner-file"},
                                                          {"piped-user", "piped-owner"},
                                                          {"", ""},
                                                          {"t-user", "t-own"}};
  for (std::size_t i = 0; i < 6; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(m_script.Calls[i].User, expected[i].first);
    EXPECT_EQ(m_script.Calls[i].Owner, expected[i].second);
  }
}

TEST_F(CliTest, FilesAndVariablesShareOneLineEndRule) {
  struct Case {
    const char* name;
    std::string text;
    const char* password;  // nullptr: refused
  };
  // One final LF or CR LF is removed and blanks are kept. A second line end, a lone CR or bytes
  // that are not UTF-8 are refused.
  const Case cases[] = {
      {"no line end", "pw", "pw"},
      {"LF", "pw\n", "pw"},
      {"CR LF", "pw\r\n", "pw"},
      {"blanks kept", " pw \n", " pw "},
      {"only a line end", "\n", ""},
      {"empty", "", ""},
      {"UTF-8", "пароль\n", "пароль"},
      {"two line ends", "pw\n\n", nullptr},
      {"two lines", "pw\nmore\n", nullptr},
      {"lone CR", "pw\r", nullptr},
      {"not UTF-8", "caf\xE9\n", nullptr},
  };
  const std::string a = In("a.pdf");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    test::WriteFile(m_dir + "/pw.txt", c.text);
    // The first run reads the user password from the file and the owner from the variable, both
    // with the same text. The second run feeds the text as the user variable.
    m_environment = {{"LOCKQUILL_OWNER_PASSWORD", c.text}};
    const TRunResult fromFile = Run({"--advance", "-o", Out(), "--user-password-file", m_dir + "/pw.txt", a});
    m_environment = {{"LOCKQUILL_USER_PASSWORD", c.text}};
    const TRunResult fromVariable = Run({"--advance", "-o", Out(), a});
    if (c.password == nullptr) {
      // Refused text is a usage error naming where it came from: the file path, or the variable.
      EXPECT_EQ(fromFile.Exit, kCliExitUsage);
      EXPECT_NE(fromFile.Err.find("the password file '"), std::string::npos) << fromFile.Err;
      EXPECT_EQ(fromVariable.Exit, kCliExitUsage);
      EXPECT_NE(fromVariable.Err.find("LOCKQUILL_USER_PASSWORD"), std::string::npos) << fromVariable.Err;
      continue;
    }
    ASSERT_EQ(fromFile.Exit, 0);
    ASSERT_EQ(fromVariable.Exit, 0);
    ASSERT_GE(m_script.Calls.size(), 2u);
    // The second-last call is the file run and the last is the variable run.
    EXPECT_EQ(m_script.Calls[m_script.Calls.size() - 2].User, c.password);
    EXPECT_EQ(m_script.Calls[m_script.Calls.size() - 2].Owner, c.password);
    EXPECT_EQ(m_script.Calls.back().User, c.password);
  }
}

TEST_F(CliTest, InputEndingBeforeAPasswordOrAMismatchWritesNothing) {
  struct Case {
    const char* name;
    bool terminal;
    std::string input;
    const char* message;
  };
  // On a terminal each password needs a repeat, so "user\n" ends before the repeat and the message
  // names the user password. Piped input reads each password once.
  const Case cases[] = {
      {"closed input", false, "", "standard input ended before the user password"},
      {"no owner line", false, "user\n", "standard input ended before the owner password"},
      {"closed terminal", true, "", "standard input ended before the user password"},
      {"no repeat", true, "user\n", "standard input ended before the user password"},
      {"user mismatch", true, "user\nuser2\n", "the two user passwords typed differ"},
      {"owner mismatch", true, "u\nu\nowner\nOwner\n", "the two owner passwords typed differ"},
      {"not UTF-8", false, "caf\xE9\nowner\n", "the typed user password is not UTF-8 text"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    m_stdinIsTerminal = c.terminal;
    // Passwords are read before any file on both paths, so each case runs with and without
    // --advance.
    for (const bool advance : {true, false}) {
      std::vector<std::string> args = {"-o", Out(), "--ask-passwords", In("a.pdf")};
      if (advance) args.insert(args.begin(), "--advance");
      const TRunResult r = Run(args, c.input);
      EXPECT_EQ(r.Exit, kCliExitUsage);
      EXPECT_NE(r.Err.find(c.message), std::string::npos) << r.Err;
    }
  }
  EXPECT_TRUE(m_script.Calls.empty());
  EXPECT_TRUE(fs::is_empty(Out()));
}

TEST_F(CliTest, UnreadablePasswordFileIsARuntimeErrorWithItsReason) {
  fs::create_directories(m_dir + "/folder");
  test::WriteFile(m_dir + "/locked.txt", "secret\n");
  // The locked file has no permission bits at all, and the huge one is one byte over
  // kMaxPasswordFileBytes.
  fs::permissions(m_dir + "/locked.txt", fs::perms::none);
  test::WriteFile(m_dir + "/huge.txt", std::string(kMaxPasswordFileBytes + 1, 'x'));
  struct Case {
    const char* name;
    std::string file;
    const char* reason;
  };
  std::vector<Case> cases = {
      {"missing", m_dir + "/nope", "not found"},
      {"folder", m_dir + "/folder", "is a folder"},
      {"too large", m_dir + "/huge.txt", "larger than a password file can be"},
  };
  // The superuser reads a file without permissions.
  if (geteuid() != 0) cases.push_back({"no permission", m_dir + "/locked.txt", "permission denied"});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Both options follow the same rule. The whole stderr text is compared, and the exit is a
    // runtime failure, not a usage error.
    for (const char* option : {"--user-password-file", "--owner-password-file"}) {
      const TRunResult r = Run({"--advance", "-o", Out(), option, c.file, In("a.pdf")});
      EXPECT_EQ(r.Exit, kCliExitFailure);
      EXPECT_EQ(r.Err, "lockquill-cli: cannot read the password file '" + c.file + "': " + c.reason + "\n");
    }
  }
  EXPECT_TRUE(m_script.Calls.empty());
  EXPECT_TRUE(fs::is_empty(Out()));
}

TEST_F(CliTest, EmptyPasswordsAreWarnedAboutOnceAtTheStart) {
  const std::string warnUser =
      "lockquill-cli: warning: the user password is empty: the protected files open without any password\n";
  const std::string warnBoth =
      "lockquill-cli: warning: the owner password is empty too: anyone who opens them has every right\n";
  struct Case {
    const char* name;
    std::map<std::string, std::string> environment;
    std::string expected;
  };
  // An empty owner password alone gives no warning. An empty user password warns, and both empty
  // adds a second line. Three files still give each warning once, since stderr is compared whole.
  const Case cases[] = {
      {"both set", {{"LOCKQUILL_USER_PASSWORD", "u"}, {"LOCKQUILL_OWNER_PASSWORD", "o"}}, ""},
      {"owner empty", {{"LOCKQUILL_USER_PASSWORD", "u"}}, ""},
      {"user empty", {{"LOCKQUILL_OWNER_PASSWORD", "o"}}, warnUser},
      {"both empty", {}, warnUser + warnBoth},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    m_environment = c.environment;
    const TRunResult r = Run({"--advance", "-o", Out(), In("a.pdf"), In("b.pdf"), In("c.pdf")});
    EXPECT_EQ(r.Exit, 0);
    EXPECT_EQ(r.Err, c.expected);
  }
}

TEST_F(CliTest, OneLinePerFileInListOrderAndExitOneOnFailure) {
  // b fails, and -j 1 keeps the result lines in command-line order.
  m_script.FailWith["b.pdf"] = 406;
  const TRunResult r = Run({"--advance", "-j", "1", "-o", Out(), In("a.pdf"), In("b.pdf"), In("c.pdf")});
  EXPECT_EQ(r.Exit, kCliExitFailure);
  EXPECT_EQ(r.Out, "[1/3] " + In("a.pdf") + ": Succeed.\n[2/3] " + In("b.pdf") +
                       ": Failed. (the source is already encrypted)\n[3/3] " + In("c.pdf") + ": Succeed.\n");
  EXPECT_TRUE(fs::exists(Out() + "/a-Secured.pdf"));
  EXPECT_FALSE(fs::exists(Out() + "/b-Secured.pdf")) << "a failed file leaves no output";
  EXPECT_TRUE(fs::exists(Out() + "/c-Secured.pdf"));

  // A source that does not exist fails like any other file; the output
  // must never replace its own source.
  m_script.FailWith.clear();
  // The output folder is the input folder with an empty suffix, so a's output would be a.pdf
  // itself. That is refused, and the source keeps its nine bytes.
  const TRunResult self = Run({"--advance", "-o", m_dir + "/in", "-s", "", In("a.pdf")});
  EXPECT_EQ(self.Exit, kCliExitFailure);
  EXPECT_NE(self.Out.find("Failed. (" + std::string(ErrorCodeReason(kErrorOutputIsSource)) + ")"),
            std::string::npos)
      << self.Out << self.Err;
  EXPECT_EQ(test::ReadFile(In("a.pdf")), "%PDF-1.4\n");
}

TEST_F(CliTest, InterruptStopsBetweenFiles) {
  // The interrupt comes while a is in hand.
  m_script.During = [this](const std::string& name) {
    if (name == "a.pdf") m_interrupts = 1;
  };
  const TRunResult r = Run({"--advance", "-j", "1", "-o", Out(), In("a.pdf"), In("b.pdf"), In("c.pdf")});
  EXPECT_EQ(r.Exit, kCliExitFailure);
  // The file in hand is finished; the others are not started.
  EXPECT_EQ(r.Out, "[1/3] " + In("a.pdf") + ": Succeed.\n");
  EXPECT_EQ(m_script.Calls.size(), 1u);
  EXPECT_TRUE(fs::exists(Out() + "/a-Secured.pdf"));
  EXPECT_FALSE(fs::exists(Out() + "/b-Secured.pdf"));
  EXPECT_NE(r.Err.find("2 of 3 files not processed"), std::string::npos) << r.Err;
}

TEST_F(CliTest, SecondInterruptAbandonsTheFileInHandAndRemovesItsOutput) {
  // Two interrupts while b is in hand abandon it with no output, and c never starts.
  m_script.During = [this](const std::string& name) {
    if (name == "b.pdf") m_interrupts = 2;
  };
  const TRunResult r = Run({"--advance", "-j", "1", "-o", Out(), In("a.pdf"), In("b.pdf"), In("c.pdf")});
  EXPECT_EQ(r.Exit, kCliExitFailure);
  EXPECT_EQ(r.Out, "[1/3] " + In("a.pdf") + ": Succeed.\n[2/3] " + In("b.pdf") + ": Failed. (interrupted)\n");
  EXPECT_TRUE(fs::exists(Out() + "/a-Secured.pdf"));
  EXPECT_FALSE(fs::exists(Out() + "/b-Secured.pdf"));
  EXPECT_FALSE(fs::exists(Out() + "/c-Secured.pdf"));
}

TEST_F(CliTest, InterruptDuringTheLastFileStillExitsOne) {
  // The interrupt comes during the last file, so all three finish, yet the exit status still
  // reports the interrupt.
  m_script.During = [this](const std::string& name) {
    if (name == "c.pdf") m_interrupts = 1;
  };
  const TRunResult r = Run({"--advance", "-j", "1", "-o", Out(), In("a.pdf"), In("b.pdf"), In("c.pdf")});
  EXPECT_EQ(r.Exit, kCliExitFailure);
  EXPECT_EQ(m_script.Calls.size(), 3u);
  EXPECT_TRUE(fs::exists(Out() + "/c-Secured.pdf"));
}

// Results that cannot be written do not stop the run, and the exit status
// tells that something went wrong.
TEST_F(CliTest, AClosedStandardOutputIsReported) {
  // All three files are processed and keep their outputs, even though the results cannot be
  // written.
  const TRunResult r = Run({"--advance", "-o", Out(), In("a.pdf"), In("b.pdf"), In("c.pdf")}, "", true);
  EXPECT_EQ(r.Exit, kCliExitFailure);
  EXPECT_EQ(m_script.Calls.size(), 3u);
  for (const char* name : {"a", "b", "c"})
    EXPECT_TRUE(fs::exists(Out() + "/" + name + "-Secured.pdf")) << name;
  EXPECT_NE(r.Err.find("cannot write the results"), std::string::npos) << r.Err;
}

TEST_F(CliTest, VersionVerificationAndTheOutputFolder) {
  const TRunResult v = Run({"--version"});
  EXPECT_EQ(v.Exit, kCliExitSuccess);
  // rfind with position 0 matches only at the start, so this checks the prefix.
  EXPECT_EQ(v.Out.rfind("lockquill-cli ", 0), 0u) << v.Out;
  EXPECT_NE(v.Out.find_first_of("0123456789"), std::string::npos) << v.Out;
  EXPECT_EQ(v.Out.back(), '\n');

  // --no-verify skips the read-back; a missing folder whose parent exists
  // is made.
  const TRunResult r = Run({"--advance", "--no-verify", "-o", m_dir + "/new", In("a.pdf")});
  EXPECT_EQ(r.Exit, kCliExitSuccess) << r.Err;
  // With --no-verify nothing is read back.
  EXPECT_EQ(m_script.Verified, 0);
  EXPECT_TRUE(fs::exists(m_dir + "/new/a-Secured.pdf"));
}

// A line end in a file name cannot forge a result line.
TEST_F(CliTest, NamesAreEscapedInResultLines) {
  // The name holds a line end and a fake status, and the file is made to fail. stdout must then
  // hold one line end only, with the name's line end written as a backslash and n.
  const std::string forged = In("x.pdf: Succeed.\nevil.pdf");
  test::WriteFile(forged, "%PDF-1.4\n");
  m_script.FailWith["x.pdf: Succeed.\nevil.pdf"] = 409;
  const TRunResult r = Run({"--advance", "-o", Out(), forged});
  EXPECT_EQ(r.Exit, kCliExitFailure);
  EXPECT_EQ(std::count(r.Out.begin(), r.Out.end(), '\n'), 1) << r.Out;
  EXPECT_NE(r.Out.find("x.pdf: Succeed.\\nevil.pdf: Failed."), std::string::npos) << r.Out;
}

TEST(CliViewTest, ARecoveredSourceSaysSoOnlyOnItsSuccessLine) {
  // A failed file with Recovered set still shows only its error reason, so the recovery note
  // belongs to success lines alone.
  TFileOutcome recovered;
  recovered.Succeeded = true;
  recovered.Recovered = true;
  TFileOutcome plain;
  plain.Succeeded = true;
  TFileOutcome failed;
  failed.Recovered = true;
  failed.ErrorCode = kErrorReadStructure;
  EXPECT_EQ(CliFileLine(1, 3, "a.pdf", recovered),
            "[1/3] a.pdf: Succeed. (recovered damaged cross-reference data)");
  EXPECT_EQ(CliFileLine(2, 3, "b.pdf", plain), "[2/3] b.pdf: Succeed.");
  EXPECT_EQ(CliFileLine(3, 3, "c.pdf", failed),
            "[3/3] c.pdf: Failed. (the source's header or cross-reference data cannot be read)");
}

TEST_F(CliTest, ProgressBarOfFilesAndBytesOnlyOnATerminal) {
  for (bool terminal : {false, true}) {
    SCOPED_TRACE(terminal);
    m_stdoutIsTerminal = terminal;
    const TRunResult r = Run({"--advance", "-j", "1", "-o", Out(), In("a.pdf")});
    EXPECT_EQ(r.Exit, kCliExitSuccess) << r.Err;
    const std::string line = "[1/1] " + In("a.pdf") + ": Succeed.\n";
    if (terminal) {
      // On a terminal, progress starts at 0% with 0 B of 9 B. Each result line follows
      // "\r\x1b[2K", a carriage return and the erase-line sequence, so it replaces the bar.
      EXPECT_NE(r.Out.find("  0%  (0/1 files, 0 B of 9 B)"), std::string::npos) << r.Out;
      EXPECT_NE(r.Out.find("\r\x1b[2K" + line), std::string::npos) << r.Out;
      EXPECT_NE(r.Out.find("100%  (1/1 files, 9 B of 9 B)"), std::string::npos) << r.Out;
    } else {
      EXPECT_EQ(r.Out, line);
    }
  }
  // The percentage follows bytes when they are known: 3 of 12 files but 512 of 1024 bytes shows
  // 50%, which is 12 of 24 marks. With no bytes it falls back to files: 3/12 = 25%, or 6 marks.
  EXPECT_EQ(CliProgressLine(3, 12, 512, 1024, 80),
            "[############............]  50%  (3/12 files, 512 B of 1.0 KiB)");
  EXPECT_EQ(CliProgressLine(3, 12, 0, 0, 80).substr(0, 32), "[######..................]  25% ");
  // For a 40-column width the expected line is 39 characters.
  EXPECT_EQ(CliProgressLine(1, 1, 5, 5, 40).size(), 39u);
}

}  // namespace
}  // namespace lq
