// The batch run driven by a scripted facade: the notifications and their
// order, both encryption paths, failures, cancellation, validation, and the
// protection of sources.
#include "app/BatchRun.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "platform/Unicode.h"

namespace lq {
namespace {

namespace fs = std::filesystem;

std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

bool WriteFile(const fs::path& path, const std::string& content) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << content;
  return static_cast<bool>(out);
}

// What the scripted library does for one source file.
struct Behaviour {
  std::int32_t load = 1;
  std::int32_t loadCode = 0;
  std::int32_t encrypt = 1;
  std::int32_t encryptCode = 0;
  std::int32_t save = 1;
  std::int32_t fileToFile = 1;
  std::int32_t fileToFileCode = 0;
  // EncryptFileToFile leaves output behind even when it fails.
  bool writesOutputOnFailure = false;
  std::vector<std::int32_t> progress;
  std::function<void()> duringWork;
  bool throws = false;
  // The source's cross-reference data had to be rebuilt (reported whether or not the file succeeds).
  bool recovered = false;
};

// Holds the script and records every facade call, with paths relative to
// the test folder ("$/in/a.pdf").
class TFakeLibrary {
 public:
  explicit TFakeLibrary(fs::path root) : m_root(std::move(root)) {}

  std::map<std::string, Behaviour> script;  // by source path
  std::vector<std::string> calls;
  int created = 0;
  int freed = 0;

  FacadeFactory Factory();
  Behaviour For(const std::string& source) const {
    auto it = script.find(source);
    return it == script.end() ? Behaviour{} : it->second;
  }
  std::string Show(const WideString& path) const {
    std::string text = Utf16ToUtf8(path);
    const std::string root = m_root.string();
    if (text.compare(0, root.size(), root) == 0) text = "$" + text.substr(root.size());
    return text;
  }

 private:
  fs::path m_root;
};

// Follows the library's rules: each operation resets ErrorCode and sets it
// on failure; a load that fails without a code leaves it alone.
class TScriptedFacade : public TFacadeInterface {
 public:
  explicit TScriptedFacade(TFakeLibrary& library) : m_library(library) {
    ++m_library.created;
    m_library.calls.push_back("create");
  }
  ~TScriptedFacade() override {
    ++m_library.freed;
    m_library.calls.push_back("free");
  }

  std::int32_t ErrorCode() const override { return m_error; }
  bool LastSourceRecovered() const override { return m_recovered; }

  std::int32_t EncodePermissionFlags(std::int32_t print, std::int32_t copy, std::int32_t change,
                                     std::int32_t annotate, std::int32_t fillForms,
                                     std::int32_t accessibilityCopy, std::int32_t assemble,
                                     std::int32_t highQualityPrint) override {
    std::ostringstream call;
    call << "permissions " << print << copy << change << annotate << fillForms << accessibilityCopy
         << assemble << highQualityPrint;
    m_library.calls.push_back(call.str());
    return TFacadeInterface::EncodePermissionFlags(print, copy, change, annotate, fillForms,
                                                   accessibilityCopy, assemble, highQualityPrint);
  }

  std::int32_t SelectDocument(DocumentHandle) override { return 0; }

  std::int32_t LoadDocumentFile(const WideString& fileName, const WideString& password) override {
    m_library.calls.push_back("load " + m_library.Show(fileName) + " [" + Utf16ToUtf8(password) + "]");
    const std::string source = Utf16ToUtf8(fileName);
    const Behaviour b = m_library.For(source);
    m_recovered = b.recovered;
    if (b.duringWork) b.duringWork();
    if (b.throws) throw std::runtime_error("scripted failure");
    if (b.load != 1) {
      if (b.loadCode != 0) m_error = b.loadCode;
      return 0;
    }
    m_error = 0;
    m_loaded = source;
    return 1;
  }

  std::int32_t EncryptDocument(const WideString& ownerPassword, const WideString& userPassword,
                               std::int32_t strength, std::int32_t permissions) override {
    m_library.calls.push_back("encrypt " + Utf16ToUtf8(ownerPassword) + "|" + Utf16ToUtf8(userPassword) +
                              "|" + std::to_string(strength) + "|" + Hex(permissions));
    m_error = 0;
    // A failed load leaves the blank document selected, which encrypts.
    const Behaviour b = m_loaded.empty() ? Behaviour{} : m_library.For(m_loaded);
    if (b.encrypt != 1) {
      m_error = b.encryptCode;
      return 0;
    }
    return 1;
  }

  std::int32_t SaveDocumentFile(const WideString& fileName) override {
    m_library.calls.push_back("save " + m_library.Show(fileName));
    m_error = 0;
    if (m_loaded.empty() || m_library.For(m_loaded).save != 1) return 0;
    return WriteFile(Utf16ToUtf8(fileName), "secured " + ReadFile(m_loaded)) ? 1 : 0;
  }

  std::int32_t VerifyOutputFile(const WideString&, const WideString&, const WideString&, const WideString&,
                                std::int32_t, std::int32_t) override {
    return 1;
  }

  std::int32_t EncryptFileToFile(const WideString& inputFileName, const WideString& outputFileName,
                                 const WideString& ownerPassword, const WideString& userPassword,
                                 std::int32_t strength, std::int32_t permissions) override {
    m_library.calls.push_back("file " + m_library.Show(inputFileName) + " -> " +
                              m_library.Show(outputFileName) + " " + Utf16ToUtf8(ownerPassword) + "|" +
                              Utf16ToUtf8(userPassword) + "|" + std::to_string(strength) + "|" +
                              Hex(permissions));
    m_error = 0;
    const std::string source = Utf16ToUtf8(inputFileName);
    const Behaviour b = m_library.For(source);
    m_recovered = b.recovered;
    if (b.duringWork) b.duringWork();
    for (std::int32_t p : b.progress) {
      if (OnProgress()) OnProgress()(p);
    }
    if (b.fileToFile == 1 || b.writesOutputOnFailure) {
      WriteFile(Utf16ToUtf8(outputFileName), b.fileToFile == 1 ? "secured " + ReadFile(source) : "partial");
    }
    if (b.fileToFile != 1) {
      m_error = b.fileToFileCode;
      return 0;
    }
    return 1;
  }

 private:
  static std::string Hex(std::int32_t value) {
    char text[16];
    std::snprintf(text, sizeof text, "%06X", static_cast<unsigned>(value));
    return text;
  }

  TFakeLibrary& m_library;
  std::int32_t m_error = 0;
  std::string m_loaded;
  bool m_recovered = false;
};

FacadeFactory TFakeLibrary::Factory() {
  return [this] { return std::make_unique<TScriptedFacade>(*this); };
}

// Records every notification and request as a line, and checks that each
// arrives on the thread that made the view.
class TRecordingView : public TBatchRunView {
 public:
  std::vector<std::string> log;
  bool confirmAnswer = false;

  void SetItemStatus(std::size_t index, const std::string& status, std::int32_t errorCode) override {
    Note("status " + std::to_string(index) + " " + status +
         (errorCode ? " " + std::to_string(errorCode) : ""));
  }
  void FocusItem(std::size_t index) override { Note("focus " + std::to_string(index)); }
  void ShowProgressBar(int maximum) override { Note("show bar 0.." + std::to_string(maximum)); }
  void StepProgressBar() override { Note("step bar"); }
  void SetStatusText(const std::string& text) override { Note("panel " + text); }
  void HideProgressBar() override { Note("hide bar"); }
  void EnableDisable(bool enabled) override { Note(enabled ? "enable" : "disable"); }
  void ItemProgress(std::size_t index, int percent) override {
    Note("progress " + std::to_string(index) + " " + std::to_string(percent));
  }
  void ShowMessageBox(const std::string& text, const std::string& caption) override {
    Note("box " + caption + ": " + text);
  }
  bool Confirm(const std::string& text) override {
    Note("confirm " + text);
    return confirmAnswer;
  }
  void OpenFolder(const std::string& folder) override { Note("open " + folder); }
  void OpenAddFilesDialog() override { Note("add files"); }
  void ItemRecovered(std::size_t index) override { Note("recovered " + std::to_string(index)); }
  void QuitApplication() override { Note("quit"); }

 private:
  void Note(std::string line) {
    EXPECT_EQ(std::this_thread::get_id(), m_thread) << line;
    log.push_back(std::move(line));
  }
  std::thread::id m_thread = std::this_thread::get_id();
};

using Lines = std::vector<std::string>;

bool Contains(const Lines& lines, const std::string& line) {
  return std::find(lines.begin(), lines.end(), line) != lines.end();
}

class BatchRunTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "lq-batch-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    root = pattern;
    fs::create_directory(root / "in");
    fs::create_directory(root / "out");
  }
  void TearDown() override {
    std::error_code ec;
    fs::remove_all(root, ec);
  }

  // A source file in "in" with recognisable content.
  BatchItem Source(const std::string& name) {
    const fs::path path = root / "in" / name;
    WriteFile(path, "%PDF-1.4 " + name);
    return {name, path.string()};
  }
  std::string In(const std::string& name) const { return (root / "in" / name).string(); }
  std::string Out(const std::string& name) const { return (root / "out" / name).string(); }

  RunSnapshot Snapshot(std::vector<BatchItem> items, bool advance) {
    EncryptionSettings settings;
    settings.MethodIndex = 1;
    settings.KeyLengthIndex = 2;
    settings.OwnerPassword = "öwner€";
    settings.UserPassword = "üser𝄞";
    settings.AllowPrint = true;
    settings.HighQualityPrint = false;
    settings.AllowCopy = true;
    return TakeSnapshot(std::move(items), (root / "out").string(), "-Secured", advance, settings);
  }

  // Starts a run and pumps it to its end on this thread.
  void Run(RunSnapshot snapshot) {
    ASSERT_TRUE(run.StartRequest(std::move(snapshot)));
    EXPECT_FALSE(run.Worker().WaitUntilDone());
  }

  fs::path root;
  TFakeLibrary library{fs::path()};
  TRecordingView view;
  TBatchRun run{view, [this] { return library.Factory()(); }};
};

TEST_F(BatchRunTest, NormalPathNotifiesInOrderAndAFailureDoesNotStopTheRun) {
  library = TFakeLibrary(root);
  library.script[In("b.pdf")].load = 0;
  library.script[In("b.pdf")].loadCode = kErrorOpenSource;
  view.confirmAnswer = true;
  RunSnapshot snapshot = Snapshot({Source("a.pdf"), Source("b.pdf"), Source("c.final.pdf")}, false);

  ASSERT_TRUE(run.StartRequest(snapshot));
  // Until its completion has been pumped the run is busy, so a second start
  // is refused and reaches nobody.
  const std::size_t linesBefore = view.log.size();
  EXPECT_THROW(run.StartRequest(snapshot), EBackgroundWorker);
  EXPECT_EQ(view.log.size(), linesBefore);
  EXPECT_FALSE(run.Worker().WaitUntilDone());

  const std::string outFolder = (root / "out").string();
  EXPECT_EQ(view.log, (Lines{"status 0 Ready",
                             "status 1 Ready",
                             "status 2 Ready",
                             "panel Status: Ready.",
                             "disable",
                             "show bar 0..3",
                             "status 0 Encrypting...",
                             "focus 0",
                             "step bar",
                             "status 0 Succeed.",
                             "panel Status: File(1/3)",
                             "status 1 Encrypting...",
                             "focus 1",
                             "step bar",
                             "status 1 Failed. 401",
                             "panel Status: File(2/3)",
                             "status 2 Encrypting...",
                             "focus 2",
                             "step bar",
                             "status 2 Succeed.",
                             "panel Status: File(3/3)",
                             "panel Status: Complete.",
                             "confirm Pdf encryption completed. Do you want to open output location?",
                             "open " + outFolder,
                             "hide bar",
                             "enable"}));

  // AES 256-bit is strength 3; print with low quality and copy pack to 0xCE0003.
  const std::string encrypt = "encrypt öwner€|üser𝄞|3|CE0003";
  EXPECT_EQ(library.calls, (Lines{"create", "permissions 11000000", "load $/in/a.pdf []", encrypt,
                                  "save $/out/a-Secured.pdf", "free",
                                  // encrypted although the load failed; not saved
                                  "create", "permissions 11000000", "load $/in/b.pdf []", encrypt, "free",
                                  "create", "permissions 11000000", "load $/in/c.final.pdf []", encrypt,
                                  "save $/out/c.final-Secured.pdf", "free"}));
  EXPECT_EQ(ReadFile(Out("a-Secured.pdf")), "secured %PDF-1.4 a.pdf");
  EXPECT_FALSE(fs::exists(Out("b-Secured.pdf")));
  EXPECT_EQ(ReadFile(In("b.pdf")), "%PDF-1.4 b.pdf");
}

TEST_F(BatchRunTest, NormalPathFailuresReportTheFirstFailingStep) {
  struct Case {
    const char* name;
    Behaviour behaviour;
    std::int32_t expectedCode;
    bool saved;
  };
  auto make = [](auto change) {
    Behaviour b;
    change(b);
    return b;
  };
  const Case cases[] = {
      {"missing source: load fails without a code", make([](Behaviour& b) { b.load = 0; }), kErrorOpenSource,
       false},
      {"wrong password", make([](Behaviour& b) { b.load = 0, b.loadCode = kErrorPassword; }), kErrorPassword,
       false},
      {"already encrypted",
       make([](Behaviour& b) { b.encrypt = 0, b.encryptCode = kErrorDocumentEncrypted; }),
       kErrorDocumentEncrypted, false},
      {"save fails without a code", make([](Behaviour& b) { b.save = 0; }), kErrorWriteOutput, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    library = TFakeLibrary(root);
    view.log.clear();
    library.script[In("x.pdf")] = c.behaviour;
    Run(Snapshot({Source("x.pdf")}, false));
    EXPECT_TRUE(Contains(view.log, "status 0 Failed. " + std::to_string(c.expectedCode)));
    EXPECT_EQ(library.calls.at(library.calls.size() - 2) == "save $/out/x-Secured.pdf", c.saved);
    EXPECT_FALSE(fs::exists(Out("x-Secured.pdf")));
    EXPECT_EQ(library.created, 1);
    EXPECT_EQ(library.freed, 1);
  }
}

TEST_F(BatchRunTest, AdvancePathDeletesAFailedOutputButNeverTheSourceOrAFolder) {
  library = TFakeLibrary(root);
  library.script[In("a.pdf")].progress = {50, 100};
  Behaviour& encrypted = library.script[In("b.pdf")];
  encrypted.fileToFile = 0;
  encrypted.fileToFileCode = kErrorSourceEncrypted;
  encrypted.writesOutputOnFailure = true;
  // A stale output of a source that does not exist goes as well.
  library.script[In("gone.pdf")].fileToFile = 0;
  library.script[In("gone.pdf")].fileToFileCode = kErrorOpenSource;
  WriteFile(Out("gone-Secured.pdf"), "stale");
  library.script[In("d.pdf")].fileToFile = 0;
  library.script[In("d.pdf")].fileToFileCode = kErrorWriteOutput;
  fs::create_directory(Out("d-Secured.pdf"));

  Run(Snapshot({Source("a.pdf"), Source("b.pdf"), {"gone.pdf", In("gone.pdf")}, Source("d.pdf")}, true));

  EXPECT_EQ(library.calls.at(2), "file $/in/a.pdf -> $/out/a-Secured.pdf öwner€|üser𝄞|3|CE0003");
  for (const std::string& call : library.calls) {
    EXPECT_EQ(call.rfind("load", 0), std::string::npos) << call;
    EXPECT_EQ(call.rfind("save", 0), std::string::npos) << call;
  }
  EXPECT_EQ(library.created, 4);
  EXPECT_EQ(library.freed, 4);

  auto has = [&](const std::string& line) { return Contains(view.log, line); };
  EXPECT_TRUE(has("progress 0 50"));
  EXPECT_TRUE(has("progress 0 100"));
  EXPECT_TRUE(has("status 0 Succeed."));
  EXPECT_TRUE(has("status 1 Failed. 406"));
  EXPECT_TRUE(has("status 2 Failed. 401"));
  EXPECT_TRUE(has("status 3 Failed. 403"));
  EXPECT_TRUE(has("panel Status: File(4/4)"));

  EXPECT_EQ(ReadFile(Out("a-Secured.pdf")), "secured %PDF-1.4 a.pdf");
  EXPECT_FALSE(fs::exists(Out("b-Secured.pdf")));
  EXPECT_EQ(ReadFile(In("b.pdf")), "%PDF-1.4 b.pdf");
  EXPECT_FALSE(fs::exists(Out("gone-Secured.pdf")));
  EXPECT_TRUE(fs::is_directory(Out("d-Secured.pdf")));
}

TEST_F(BatchRunTest, ARecoveredSourceIsNotedJustBeforeItsSuccessInBothPaths) {
  for (const bool advance : {false, true}) {
    SCOPED_TRACE(advance ? "advance" : "normal");
    view.log.clear();
    library = TFakeLibrary(root);
    library.script[In("a.pdf")].recovered = true;
    // A recovered source that still fails is only a failure.
    library.script[In("b.pdf")].recovered = true;
    library.script[In("b.pdf")].load = 0;
    library.script[In("b.pdf")].loadCode = kErrorOpenSource;
    library.script[In("b.pdf")].fileToFile = 0;
    library.script[In("b.pdf")].fileToFileCode = kErrorReadStructure;
    Run(Snapshot({Source("a.pdf"), Source("b.pdf"), Source("c.pdf")}, advance));
    const auto at = [&](const std::string& line) {
      return std::find(view.log.begin(), view.log.end(), line) - view.log.begin();
    };
    ASSERT_TRUE(Contains(view.log, "recovered 0"));
    EXPECT_EQ(at("recovered 0") + 1, at("status 0 Succeed."));
    EXPECT_FALSE(Contains(view.log, "recovered 1"));
    EXPECT_FALSE(Contains(view.log, "recovered 2"));
    EXPECT_TRUE(Contains(view.log, "status 2 Succeed."));
  }
}

TEST_F(BatchRunTest, CancellationTakesEffectBetweenFiles) {
  library = TFakeLibrary(root);
  // The window is closed while the first file is being encrypted.
  library.script[In("a.pdf")].duringWork = [this] { EXPECT_TRUE(run.Worker().RequestCancel()); };
  Run(Snapshot({Source("a.pdf"), Source("b.pdf"), Source("c.pdf")}, false));

  EXPECT_EQ(view.log, (Lines{"status 0 Ready", "status 1 Ready", "status 2 Ready", "panel Status: Ready.",
                             "disable", "show bar 0..3", "status 0 Encrypting...", "focus 0", "step bar",
                             "status 0 Succeed.", "panel Status: File(1/3)",
                             // the next row keeps its "Encrypting..." and the last is untouched
                             "status 1 Encrypting...", "quit", "hide bar", "enable"}));
  EXPECT_EQ(library.created, 1);
  EXPECT_TRUE(run.Worker().Cancelled());
  EXPECT_FALSE(run.Worker().CancelRequested());
}

TEST_F(BatchRunTest, StartRequestValidation) {
  struct Case {
    const char* name;
    bool emptyList;
    std::string folder;
    Lines expected;
  };
  const std::string tmp = root.string();
  const Lines wrongPath{"status 0 Ready", "panel Status: Ready.", "box Warning: Wrong output path."};
  const Case cases[] = {
      {"empty list",
       true,
       tmp + "/out",
       {"panel Status: Ready.", "box Warning: Please add at least one file.", "add files"}},
      {"empty folder", false, "", wrongPath},
      {"blank folder", false, " \t ", wrongPath},
      {"folder part missing", false, tmp + "/missing/out", wrongPath},
      {"trailing separator on a missing folder", false, tmp + "/missing/", wrongPath},
      {"no folder part at all", false, "out", wrongPath},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    library = TFakeLibrary(root);
    view.log.clear();
    RunSnapshot snapshot =
        Snapshot(c.emptyList ? std::vector<BatchItem>{} : std::vector{Source("a.pdf")}, false);
    snapshot.OutputFolder = c.folder;
    EXPECT_FALSE(run.StartRequest(snapshot));
    EXPECT_FALSE(run.IsBusy());
    EXPECT_EQ(view.log, c.expected);
    EXPECT_EQ(library.created, 0);
  }
}

// Only the folder part has to exist: the run starts, and every file fails
// because its output folder is missing.
TEST_F(BatchRunTest, MissingLastFolderStartsARunWhereEveryFileFails) {
  library = TFakeLibrary(root);
  RunSnapshot snapshot = Snapshot({Source("a.pdf"), Source("b.pdf")}, false);
  snapshot.OutputFolder = (root / "not-yet").string();
  Run(snapshot);
  EXPECT_TRUE(Contains(view.log, "status 0 Failed. 403"));
  EXPECT_TRUE(Contains(view.log, "status 1 Failed. 403"));
  EXPECT_TRUE(Contains(view.log, "panel Status: Complete."));
}

// The output path names the source itself: with an empty suffix and the
// source's own folder, however it is spelled or linked. The source must
// survive byte for byte, and the library is never asked to touch it.
TEST_F(BatchRunTest, OutputNamingItsOwnSourceFailsWithoutTouchingIt) {
  fs::create_directory(root / "alias-target");
  fs::create_directory_symlink(root / "in", root / "linked-in");
  fs::create_directory(root / "hard");
  fs::create_directory(root / "sym");
  struct Case {
    const char* name;
    std::string folder;
    std::string suffix;
  };
  const std::string in = (root / "in").string();
  const Case cases[] = {
      {"same folder", in, ""},
      {"trailing separator", in + "/", ""},
      {"dot segment", in + "/./", ""},
      {"dot-dot segment", (root / "out").string() + "/../in", ""},
      {"folder reached through a symbolic link", (root / "linked-in").string(), ""},
      {"hard link to the source", (root / "hard").string(), ""},
      {"output is a symbolic link to the source", (root / "sym").string(), "-Secured"},
  };
  const std::string original = "%PDF-1.4 doc.pdf";
  for (bool advance : {false, true}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.name) + (advance ? ", advance path" : ", normal path"));
      library = TFakeLibrary(root);
      view.log.clear();
      const BatchItem doc = Source("doc.pdf");
      std::error_code ec;
      fs::remove(root / "hard" / "doc.pdf", ec);
      fs::create_hard_link(doc.Location, root / "hard" / "doc.pdf");
      fs::remove(root / "sym" / "doc-Secured.pdf", ec);
      fs::create_symlink(doc.Location, root / "sym" / "doc-Secured.pdf");

      // Another source, whose output lands beside the first one.
      fs::create_directory(root / "elsewhere", ec);
      WriteFile(root / "elsewhere" / "other.pdf", "%PDF-1.4 other");
      RunSnapshot snapshot =
          Snapshot({doc, {"other.pdf", (root / "elsewhere" / "other.pdf").string()}}, advance);
      snapshot.OutputFolder = c.folder;
      snapshot.Suffix = c.suffix;
      // The library would replace whatever it is given.
      library.script[doc.Location].fileToFile = 0;
      library.script[doc.Location].writesOutputOnFailure = true;
      Run(snapshot);

      EXPECT_EQ(ReadFile(doc.Location), original);
      EXPECT_TRUE(Contains(view.log, "status 0 Failed. " + std::to_string(kErrorOutputIsSource)));
      // Only the other file reached the library, and the run went on.
      EXPECT_EQ(library.created, 1);
      for (const std::string& call : library.calls)
        EXPECT_EQ(call.find("doc.pdf"), std::string::npos) << call;
      EXPECT_TRUE(Contains(view.log, "status 1 Succeed."));
    }
  }
}

// Two sources of the same name: the first one's output, written into the
// second one's folder without a suffix, would replace the second source
// before its turn (and in the advance path its clean-up would delete it).
TEST_F(BatchRunTest, OutputNamingAnotherSourceOfTheRunFails) {
  for (bool advance : {false, true}) {
    SCOPED_TRACE(advance ? "advance path" : "normal path");
    library = TFakeLibrary(root);
    view.log.clear();
    std::error_code ec;
    fs::create_directory(root / "other", ec);
    const BatchItem first = Source("x.pdf");
    const BatchItem second{"x.pdf", (root / "other" / "x.pdf").string()};
    WriteFile(second.Location, "%PDF-1.4 second");
    library.script[first.Location].fileToFile = 0;
    library.script[first.Location].writesOutputOnFailure = true;

    RunSnapshot snapshot = Snapshot({first, second}, advance);
    snapshot.OutputFolder = (root / "other").string();
    snapshot.Suffix = "";
    Run(snapshot);

    EXPECT_EQ(ReadFile(first.Location), "%PDF-1.4 x.pdf");
    EXPECT_EQ(ReadFile(second.Location), "%PDF-1.4 second");
    EXPECT_TRUE(Contains(view.log, "status 0 Failed. 901"));
    EXPECT_TRUE(Contains(view.log, "status 1 Failed. 901"));
    EXPECT_EQ(library.created, 0);
  }
}

TEST_F(BatchRunTest, ErrorEscapingTheLibraryEndsTheRunAsCancelled) {
  library = TFakeLibrary(root);
  library.script[In("a.pdf")].throws = true;
  run.Worker().SetErrorBox([this](const std::string& message, const std::string& caption) {
    view.log.push_back("error box " + caption + ": " + message);
  });
  Run(Snapshot({Source("a.pdf"), Source("b.pdf")}, false));
  const Lines tail(view.log.end() - 5, view.log.end());
  EXPECT_EQ(tail, (Lines{"focus 0", "error box Application Error: scripted failure", "quit", "hide bar",
                         "enable"}));
  EXPECT_EQ(library.created, 1);
  EXPECT_EQ(library.freed, 1);
}

TEST(StatusFileTextTest, PlainDecimal) {
  EXPECT_EQ(StatusFileText(3, 12), "Status: File(3/12)");
  EXPECT_EQ(StatusFileText(1000, 1000), "Status: File(1000/1000)");
}

}  // namespace
}  // namespace lq
