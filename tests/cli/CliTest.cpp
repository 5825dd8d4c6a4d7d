// lockquill-cli driven in-process with a scripted library: usage errors, the
// --allow table, password sources, exit statuses and interruption.
#include <gtest/gtest.h>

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
#include "cli/CliView.h"
#include "cli/LockquillCli.h"
#include "pdflib/facade/FacadeErrors.h"
#include "pdflib/facade/FacadePermissions.h"
#include "platform/Unicode.h"
#include "tests/support/TestPdf.h"

namespace lq {
namespace {

namespace fs = std::filesystem;

// One file as the scripted library saw it: one EncryptFileToFile call, or
// the LoadDocumentFile, EncryptDocument and SaveDocumentFile calls of one facade.
struct TCall {
  std::string Input;
  std::string Output;
  std::string Owner;
  std::string User;
  std::int32_t Strength = -1;
  std::int32_t Permissions = 0;
  bool Advance = true;
};

// What the scripted library does per source file name; by default it
// writes a small output and succeeds.
struct TScript {
  std::map<std::string, std::int32_t> FailWith;  // file name -> ErrorCode
  // Called inside EncryptFileToFile with the file name, before progress.
  std::function<void(const std::string& name)> During;
  std::mutex Mutex;
  std::vector<TCall> Calls;
};

class TScriptedFacade : public TFacadeInterface {
 public:
  explicit TScriptedFacade(TScript& script) : m_script(script) {}

  std::int32_t ErrorCode() const override { return m_errorCode; }
  std::int32_t VerifyOutputFile(const WideString&, const WideString&, const WideString&, const WideString&,
                                std::int32_t, std::int32_t) override {
    return 1;
  }

  std::int32_t EncryptFileToFile(const WideString& input, const WideString& output, const WideString& owner,
                                 const WideString& user, std::int32_t strength,
                                 std::int32_t permissions) override {
    m_errorCode = 0;
    const std::string in = Utf16ToUtf8(input);
    const std::string out = Utf16ToUtf8(output);
    const std::string name = fs::path(in).filename().string();
    {
      std::lock_guard<std::mutex> lock(m_script.Mutex);
      m_script.Calls.push_back({in, out, Utf16ToUtf8(owner), Utf16ToUtf8(user), strength, permissions});
    }
    // Like the library: the output exists from early on, errors are caught.
    test::WriteFile(out, "partial");
    try {
      if (m_script.During) m_script.During(name);
      if (OnProgress()) {
        OnProgress()(50);
        OnProgress()(100);
      }
    } catch (...) {
      m_errorCode = 403;
      return 0;
    }
    auto failure = m_script.FailWith.find(name);
    if (failure != m_script.FailWith.end()) {
      m_errorCode = failure->second;
      return 0;
    }
    test::WriteFile(out, "%PDF-1.4 protected");
    return 1;
  }
  std::int32_t SelectDocument(DocumentHandle) override { return 0; }
  // The whole-document path fails a scripted file at loading.
  std::int32_t LoadDocumentFile(const WideString& input, const WideString&) override {
    m_errorCode = 0;
    m_document = {};
    m_document.Input = Utf16ToUtf8(input);
    m_document.Advance = false;
    auto failure = m_script.FailWith.find(fs::path(m_document.Input).filename().string());
    if (failure != m_script.FailWith.end()) {
      m_errorCode = failure->second;
      return 0;
    }
    return 1;
  }
  std::int32_t EncryptDocument(const WideString& owner, const WideString& user, std::int32_t strength,
                               std::int32_t permissions) override {
    m_errorCode = 0;
    m_document.Owner = Utf16ToUtf8(owner);
    m_document.User = Utf16ToUtf8(user);
    m_document.Strength = strength;
    m_document.Permissions = permissions;
    return 1;
  }
  std::int32_t SaveDocumentFile(const WideString& output) override {
    m_errorCode = 0;
    m_document.Output = Utf16ToUtf8(output);
    {
      std::lock_guard<std::mutex> lock(m_script.Mutex);
      m_script.Calls.push_back(m_document);
    }
    test::WriteFile(m_document.Output, "%PDF-1.4 protected");
    return 1;
  }

 private:
  TScript& m_script;
  std::int32_t m_errorCode = 0;
  TCall m_document;
};

struct TRunResult {
  int Exit = -1;
  std::string Out;
  std::string Err;
};

class CliTest : public ::testing::Test {
 protected:
  void SetUp() override {
    m_dir = test::MakeTempDir("cli");
    fs::create_directories(m_dir + "/in");
    fs::create_directories(m_dir + "/out");
    for (const char* name : {"a.pdf", "b.pdf", "c.pdf"})
      test::WriteFile(m_dir + "/in/" + name, "%PDF-1.4\n");
  }
  void TearDown() override { fs::remove_all(m_dir); }

  std::string In(const std::string& name) const { return m_dir + "/in/" + name; }
  std::string Out() const { return m_dir + "/out"; }

  TRunResult Run(std::vector<std::string> args, const std::string& stdinText = "") {
    std::istringstream in(stdinText);
    std::ostringstream out;
    std::ostringstream err;
    TCliContext context;
    context.In = &in;
    context.Out = &out;
    context.Err = &err;
    context.GetEnvironment = [this](const std::string& name) -> std::optional<std::string> {
      auto it = m_environment.find(name);
      if (it == m_environment.end()) return std::nullopt;
      return it->second;
    };
    context.Factory = [this] { return std::make_unique<TScriptedFacade>(m_script); };
    context.Interrupts = &m_interrupts;
    TRunResult result;
    result.Exit = RunLockquillCli(args, context);
    result.Out = out.str();
    result.Err = err.str();
    return result;
  }

  std::string m_dir;
  std::map<std::string, std::string> m_environment;
  TScript m_script;
  std::atomic<int> m_interrupts{0};
};

TEST_F(CliTest, UsageErrorsExitTwoWithTheProblemAndUsage) {
  struct Case {
    const char* name;
    std::vector<std::string> args;
    const char* message;
  };
  const std::string a = In("a.pdf");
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
      {"unreadable password file",
       {"--advance", "-o", Out(), "--user-password-file", m_dir + "/nope", a},
       "cannot read the password file"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const TRunResult r = Run(c.args);
    EXPECT_EQ(r.Exit, kCliExitUsage);
    EXPECT_NE(r.Err.find(c.message), std::string::npos) << r.Err;
    EXPECT_NE(r.Err.find("Usage: lockquill-cli"), std::string::npos);
    EXPECT_EQ(r.Out, "");
  }
  EXPECT_TRUE(m_script.Calls.empty());
  EXPECT_TRUE(fs::is_empty(Out()));
}

TEST_F(CliTest, HelpPrintsUsageAndWinsOverErrors) {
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
    ASSERT_EQ(ApplyAllowList(c.list, settings), std::nullopt);
    const PermissionChoices p = PermissionChoicesFromSettings(settings);
    const std::int32_t packed = EncodePermissionFlags(p.Print, p.Copy, p.Change, p.Annotate, p.FillForm,
                                                      p.AccessibilityCopy, p.Assemble, p.HighPrint);
    EXPECT_EQ(packed & 0xFF, c.value);
    EXPECT_TRUE(PermissionsCheckByteMatches(packed));
  }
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
  EXPECT_EQ(call.Output, Out() + "/a_x.pdf");
  EXPECT_EQ(call.Strength, 0);
  EXPECT_EQ(call.Permissions, EncodePermissionFlags(1, 1, 0, 0, 0, 0, 0, 0));
  EXPECT_TRUE(call.Advance);

  // Defaults: AES 128-bit, "-Secured", nothing allowed; a relative folder is
  // taken from the working directory.
  m_script.Calls.clear();
  const fs::path before = fs::current_path();
  fs::current_path(m_dir);
  const TRunResult d = Run({"--advance", "-o", "out", "in/b.pdf"});
  fs::current_path(before);
  ASSERT_EQ(d.Exit, kCliExitSuccess) << d.Err;
  ASSERT_EQ(m_script.Calls.size(), 1u);
  EXPECT_EQ(m_script.Calls[0].Strength, 2);
  EXPECT_EQ(m_script.Calls[0].Permissions, 0xCD0000);
  EXPECT_EQ(fs::path(m_script.Calls[0].Output), fs::path(m_dir) / "out" / "b-Secured.pdf");
  EXPECT_EQ(d.Out, "in/b.pdf: Succeed.\n");
}

TEST_F(CliTest, WithoutAdvanceEachWholeDocumentIsLoadedEncryptedAndSaved) {
  m_environment = {{"LOCKQUILL_USER_PASSWORD", "u"}, {"LOCKQUILL_OWNER_PASSWORD", "o"}};
  m_script.FailWith["b.pdf"] = 404;
  const TRunResult r =
      Run({"-o", Out(), "-m", "aes", "-k", "256", "--allow", "copy", In("a.pdf"), In("b.pdf")});
  EXPECT_EQ(r.Exit, kCliExitFailure);
  EXPECT_EQ(r.Out, In("a.pdf") + ": Succeed.\n" + In("b.pdf") + ": Failed. (" +
                       std::string(ErrorCodeReason(404)) + ")\n");
  ASSERT_EQ(m_script.Calls.size(), 1u);
  const TCall& call = m_script.Calls[0];
  EXPECT_FALSE(call.Advance);
  EXPECT_EQ(call.Input, In("a.pdf"));
  EXPECT_EQ(call.Output, Out() + "/a-Secured.pdf");
  EXPECT_EQ(call.Owner, "o");
  EXPECT_EQ(call.User, "u");
  EXPECT_EQ(call.Strength, 3);
  EXPECT_EQ(call.Permissions, EncodePermissionFlags(0, 1, 0, 0, 0, 0, 0, 0));
  EXPECT_TRUE(fs::exists(Out() + "/a-Secured.pdf"));
  EXPECT_FALSE(fs::exists(Out() + "/b-Secured.pdf"));
}

TEST_F(CliTest, PasswordsComeFromFilesTerminalOrEnvironment) {
  const std::string a = In("a.pdf");
  test::WriteFile(m_dir + "/user.txt", "from-file\r\nsecond line\n");
  test::WriteFile(m_dir + "/owner.txt", "owner-file");

  m_environment = {{"LOCKQUILL_USER_PASSWORD", "env-user"}, {"LOCKQUILL_OWNER_PASSWORD", "env-owner"}};
  ASSERT_EQ(Run({"--advance", "-o", Out(), a}).Exit, 0);
  // A file beats the environment, for each password on its own.
  ASSERT_EQ(Run({"--advance", "-o", Out(), "--user-password-file", m_dir + "/user.txt", a}).Exit, 0);
  m_environment.clear();
  ASSERT_EQ(Run({"--advance", "-o", Out(), "--owner-password-file", m_dir + "/owner.txt", a}).Exit, 0);
  // Piped into --ask-passwords: the user password first; prompts go to stderr.
  const TRunResult asked = Run({"--advance", "-o", Out(), "--ask-passwords", a}, "piped-user\npiped-owner\n");
  ASSERT_EQ(asked.Exit, 0);
  EXPECT_NE(asked.Err.find("User (open) password: "), std::string::npos);
  EXPECT_NE(asked.Err.find("Owner (permission) password: "), std::string::npos);
  EXPECT_EQ(asked.Out.find("password"), std::string::npos);
  // A closed input gives empty passwords.
  ASSERT_EQ(Run({"--advance", "-o", Out(), "--ask-passwords", a}, "").Exit, 0);

  ASSERT_EQ(m_script.Calls.size(), 5u);
  const std::pair<const char*, const char*> expected[] = {{"env-user", "env-owner"},
                                                          {"from-file", "env-owner"},
                                                          {"", "owner-file"},
                                                          {"piped-user", "piped-owner"},
                                                          {"", ""}};
  for (std::size_t i = 0; i < 5; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(m_script.Calls[i].User, expected[i].first);
    EXPECT_EQ(m_script.Calls[i].Owner, expected[i].second);
  }
}

TEST_F(CliTest, OneLinePerFileInListOrderAndExitOneOnFailure) {
  m_script.FailWith["b.pdf"] = 406;
  const TRunResult r = Run({"--advance", "-o", Out(), In("a.pdf"), In("b.pdf"), In("c.pdf")});
  EXPECT_EQ(r.Exit, kCliExitFailure);
  EXPECT_EQ(r.Out, In("a.pdf") + ": Succeed.\n" + In("b.pdf") +
                       ": Failed. (the source is already encrypted)\n" + In("c.pdf") + ": Succeed.\n");
  EXPECT_TRUE(fs::exists(Out() + "/a-Secured.pdf"));
  EXPECT_FALSE(fs::exists(Out() + "/b-Secured.pdf")) << "a failed file leaves no output";
  EXPECT_TRUE(fs::exists(Out() + "/c-Secured.pdf"));

  // A source that does not exist fails like any other file; the output
  // must never replace its own source.
  m_script.FailWith.clear();
  const TRunResult self = Run({"--advance", "-o", m_dir + "/in", "-s", "", In("a.pdf")});
  EXPECT_EQ(self.Exit, kCliExitFailure);
  EXPECT_NE(self.Out.find("Failed. (" + std::string(ErrorCodeReason(kErrorOutputIsSource)) + ")"),
            std::string::npos)
      << self.Out << self.Err;
  EXPECT_EQ(test::ReadFile(In("a.pdf")), "%PDF-1.4\n");
}

TEST_F(CliTest, InterruptStopsBetweenFiles) {
  m_script.During = [this](const std::string& name) {
    if (name == "a.pdf") m_interrupts = 1;
  };
  const TRunResult r = Run({"--advance", "-o", Out(), In("a.pdf"), In("b.pdf"), In("c.pdf")});
  EXPECT_EQ(r.Exit, kCliExitFailure);
  // The file in hand is finished; the others are not started.
  EXPECT_EQ(r.Out, In("a.pdf") + ": Succeed.\n");
  EXPECT_EQ(m_script.Calls.size(), 1u);
  EXPECT_TRUE(fs::exists(Out() + "/a-Secured.pdf"));
  EXPECT_FALSE(fs::exists(Out() + "/b-Secured.pdf"));
  EXPECT_NE(r.Err.find("2 of 3 files not processed"), std::string::npos) << r.Err;
}

TEST_F(CliTest, SecondInterruptAbandonsTheFileInHandAndRemovesItsOutput) {
  m_script.During = [this](const std::string& name) {
    if (name == "b.pdf") m_interrupts = 2;
  };
  const TRunResult r = Run({"--advance", "-o", Out(), In("a.pdf"), In("b.pdf"), In("c.pdf")});
  EXPECT_EQ(r.Exit, kCliExitFailure);
  EXPECT_EQ(r.Out, In("a.pdf") + ": Succeed.\n" + In("b.pdf") + ": Failed. (interrupted)\n");
  EXPECT_TRUE(fs::exists(Out() + "/a-Secured.pdf"));
  EXPECT_FALSE(fs::exists(Out() + "/b-Secured.pdf"));
  EXPECT_FALSE(fs::exists(Out() + "/c-Secured.pdf"));
}

TEST(CliViewTest, ARecoveredSourceSaysSoOnlyOnItsSuccessLine) {
  std::ostringstream out;
  TCliView view(out, {"a.pdf", "b.pdf", "c.pdf"}, false, 60);
  view.EnableDisable(false);
  view.ItemRecovered(0);
  view.SetItemStatus(0, kStatusSucceed, 0);
  view.SetItemStatus(1, kStatusSucceed, 0);
  view.ItemRecovered(2);
  view.SetItemStatus(2, kStatusFailed, kErrorReadStructure);
  view.EnableDisable(true);
  EXPECT_EQ(out.str(),
            "a.pdf: Succeed. (recovered damaged cross-reference data)\n"
            "b.pdf: Succeed.\n"
            "c.pdf: Failed. (the source's header or cross-reference data cannot be read)\n");
}

TEST(CliViewTest, ProgressBarOnlyOnATerminal) {
  for (bool terminal : {false, true}) {
    SCOPED_TRACE(terminal);
    std::ostringstream out;
    TCliView view(out, {"dir/x.pdf"}, terminal, 60);
    view.EnableDisable(false);
    view.SetItemStatus(0, kStatusEncrypting, 0);
    view.ItemProgress(0, 40);
    view.SetItemStatus(0, kStatusSucceed, 0);
    view.EnableDisable(true);
    EXPECT_TRUE(view.Finished());
    if (terminal) {
      EXPECT_NE(out.str().find(" 40%  (1/1) x.pdf"), std::string::npos) << out.str();
      EXPECT_NE(out.str().find("\r\x1b[2Kdir/x.pdf: Succeed.\n"), std::string::npos);
    } else {
      EXPECT_EQ(out.str(), "dir/x.pdf: Succeed.\n");
    }
  }
  EXPECT_EQ(CliProgressLine(50, 3, 12, "name.pdf", 80), "[############............]  50%  (3/12) name.pdf");
  EXPECT_EQ(CliProgressLine(100, 1, 1, std::string(200, 'n'), 40).size(), 39u);
}

}  // namespace
}  // namespace lq
