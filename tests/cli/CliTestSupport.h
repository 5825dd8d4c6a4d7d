// The scripted library and the in-process fixture that the command line's
// tests share: each test runs lockquill-cli as a function with its own
// streams, environment and interrupt count.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "cli/LockquillCli.h"
#include "pdflib/facade/FacadeInterface.h"
#include "platform/AtomicFile.h"
#include "platform/Unicode.h"
#include "tests/support/TestPdf.h"

namespace lq::test {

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
  std::optional<std::string> Source;  // the facade's source password
  unsigned FilesAtOnce = 0;           // as the run told the facade
  bool HelperThread = false;          // whether the file may add a helper thread
};

// What the scripted library does per source file name; by default it
// writes a small output and succeeds.
struct TScript {
  std::map<std::string, std::int32_t> FailWith;  // file name -> ErrorCode
  // Called inside EncryptFileToFile with the file name, before progress.
  std::function<void(const std::string& name)> During;
  std::mutex Mutex;
  std::vector<TCall> Calls;
  int Verified = 0;
  // EncryptFileToFile calls under way now, and the most there ever were.
  int InFlight = 0;
  int MostInFlight = 0;
};

// What the scripted library writes for a file it finished.
inline constexpr char kWholeOutput[] = "%PDF-1.4 protected";

class TScriptedFacade : public TFacadeInterface {
 public:
  explicit TScriptedFacade(TScript& script) : m_script(script) {}

  std::int32_t ErrorCode() const override { return m_errorCode; }
  // Passes a file that the scripted library wrote whole.
  std::int32_t VerifyOutputFile(const WideString&, const WideString& output, const WideString&,
                                const WideString&, std::int32_t, std::int32_t) override {
    m_errorCode = 0;
    {
      std::lock_guard<std::mutex> lock(m_script.Mutex);
      ++m_script.Verified;
    }
    if (ReadFile(Utf16ToUtf8(output)) == kWholeOutput) return 1;
    m_errorCode = 411;
    return 0;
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
      m_script.Calls.push_back(
          {in, out, Utf16ToUtf8(owner), Utf16ToUtf8(user), strength, permissions, true,
           SourcePassword() ? std::optional(Utf16ToUtf8(*SourcePassword())) : std::nullopt, FilesAtOnce(),
           HelperThreadAllowed()});
      m_script.MostInFlight = std::max(m_script.MostInFlight, ++m_script.InFlight);
    }
    struct TLeave {
      TScript& Script;
      ~TLeave() {
        std::lock_guard<std::mutex> lock(Script.Mutex);
        --Script.InFlight;
      }
    } leave{m_script};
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
    test::WriteFile(out, kWholeOutput);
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
    test::WriteFile(m_document.Output, kWholeOutput);
    return 1;
  }

 private:
  TScript& m_script;
  std::int32_t m_errorCode = 0;
  TCall m_document;
};

// The output a temporary that the library was given stands for.
inline std::string FinalOf(const std::string& path) {
  const fs::path p(path);
  const auto target = TemporaryTarget(p.filename().string());
  return target ? (p.parent_path() / *target).string() : path;
}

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

  TRunResult Run(std::vector<std::string> args, const std::string& stdinText = "", bool closedOut = false) {
    std::istringstream in(stdinText);
    std::ostringstream out;
    // Like a standard output whose reader has gone: every write fails.
    if (closedOut) out.setstate(std::ios::badbit);
    std::ostringstream err;
    TCliContext context;
    context.In = &in;
    context.Out = &out;
    context.Err = &err;
    context.StdinIsTerminal = m_stdinIsTerminal;
    context.StdoutIsTerminal = m_stdoutIsTerminal;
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
  bool m_stdinIsTerminal = false;
  bool m_stdoutIsTerminal = false;
  TScript m_script;
  std::atomic<int> m_interrupts{0};
};

}  // namespace lq::test
