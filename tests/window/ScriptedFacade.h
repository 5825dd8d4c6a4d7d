// A facade for the window's tests: each source's outcome is scripted by its
// file name, every call is recorded, and a gate can hold the run inside a
// file until the test lets it go.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "pdflib/facade/FacadeInterface.h"
#include "platform/AtomicFile.h"
#include "platform/Unicode.h"

namespace lq::test {

// The run hands the library a temporary beside each output; calls are
// recorded with the output it stands for.
inline std::string OutputShown(const WideString& path) {
  const std::string text = Utf16ToUtf8(path);
  const std::size_t slash = text.rfind('/');
  const auto target = TemporaryTarget(text.substr(slash == std::string::npos ? 0 : slash + 1));
  if (!target) return text;
  return (slash == std::string::npos ? std::string() : text.substr(0, slash + 1)) + *target;
}

// Holds the run's thread inside a file until opened.
class TGate {
 public:
  void Close() {
    std::lock_guard lock(m_mutex);
    m_open = false;
  }
  void Open() {
    {
      std::lock_guard lock(m_mutex);
      m_open = true;
    }
    m_changed.notify_all();
  }
  void Pass() {
    std::unique_lock lock(m_mutex);
    ++m_arrivals;
    m_changed.notify_all();
    m_changed.wait(lock, [this] { return m_open; });
  }
  int Arrivals() {
    std::lock_guard lock(m_mutex);
    return m_arrivals;
  }

 private:
  std::mutex m_mutex;
  std::condition_variable m_changed;
  bool m_open = true;
  int m_arrivals = 0;
};

struct TFacadeScript {
  // Error code by source file name; a file not listed succeeds.
  std::map<std::string, std::int32_t> failures;
  // Progress reported by each file's load or file-to-file encryption, before
  // the gate.
  std::vector<std::int32_t> progress;
  TGate gate;

  void Record(std::string call) {
    std::lock_guard lock(mutex);
    calls.push_back(std::move(call));
  }
  std::vector<std::string> Calls() {
    std::lock_guard lock(mutex);
    return calls;
  }
  std::int32_t FailureFor(const WideString& path) const {
    const std::string text = Utf16ToUtf8(path);
    const std::string name = text.substr(text.find_last_of('/') + 1);
    const auto found = failures.find(name);
    return found == failures.end() ? kErrorNone : found->second;
  }

  std::mutex mutex;
  std::vector<std::string> calls;
};

class TScriptedFacade : public TFacadeInterface {
 public:
  explicit TScriptedFacade(TFacadeScript& script) : m_script(script) {}

  std::int32_t ErrorCode() const override { return m_errorCode; }

  std::int32_t VerifyOutputFile(const WideString&, const WideString&, const WideString&, const WideString&,
                                std::int32_t, std::int32_t) override {
    return 1;
  }

  std::int32_t EncryptFileToFile(const WideString& input, const WideString& output, const WideString& owner,
                                 const WideString& user, std::int32_t strength,
                                 std::int32_t permissions) override {
    ReportProgress();
    m_script.gate.Pass();
    m_script.Record("EncryptFileToFile " + Utf16ToUtf8(input) + " " + OutputShown(output) + " " +
                    Utf16ToUtf8(owner) + " " + Utf16ToUtf8(user) + " " + std::to_string(strength) + " " +
                    Hex(permissions));
    return Outcome(m_script.FailureFor(input));
  }
  std::int32_t SelectDocument(DocumentHandle) override { return 1; }
  std::int32_t LoadDocumentFile(const WideString& fileName, const WideString&) override {
    ReportProgress();
    m_script.gate.Pass();
    m_script.Record("LoadDocumentFile " + Utf16ToUtf8(fileName));
    return Outcome(m_script.FailureFor(fileName));
  }
  std::int32_t EncryptDocument(const WideString& owner, const WideString& user, std::int32_t strength,
                               std::int32_t permissions) override {
    m_script.Record("EncryptDocument " + Utf16ToUtf8(owner) + " " + Utf16ToUtf8(user) + " " +
                    std::to_string(strength) + " " + Hex(permissions));
    return Outcome(kErrorNone);
  }
  std::int32_t SaveDocumentFile(const WideString& fileName) override {
    m_script.Record("SaveDocumentFile " + OutputShown(fileName));
    return Outcome(kErrorNone);
  }

 private:
  void ReportProgress() {
    if (!OnProgress()) return;
    for (const std::int32_t percent : m_script.progress)
      OnProgress()(percent);
  }
  std::int32_t Outcome(std::int32_t failure) {
    m_errorCode = failure;
    return failure == kErrorNone ? 1 : 0;
  }
  static std::string Hex(std::int32_t value) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%X", static_cast<unsigned>(value));
    return text;
  }

  TFacadeScript& m_script;
  std::int32_t m_errorCode = kErrorNone;
};

inline FacadeFactory ScriptedFacadeFactory(std::shared_ptr<TFacadeScript> script) {
  return [script] { return std::make_unique<TScriptedFacade>(*script); };
}

}  // namespace lq::test
