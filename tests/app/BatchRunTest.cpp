// The batch run driven by a scripted facade: the notifications and their
// order, both encryption paths, failures, cancellation, validation, and the
// protection of sources.
#include "app/BatchRun.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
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

#include "platform/AtomicFile.h"
#include "platform/Unicode.h"

namespace lq {
namespace {

namespace fs = std::filesystem;

// Reads the whole file as raw bytes; a file that cannot be opened yields an empty string rather
// than an error, so a comparison against expected content simply fails.
std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Replaces the file's content and reports whether the stream was still good after the write. The
// fixture uses it for sources and existing outputs, and the facade uses it to produce outputs.
bool WriteFile(const fs::path& path, const std::string& content) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << content;
  return static_cast<bool>(out);
}

// What the scripted library does for one source file.
struct Behaviour {
  // The value 1 makes LoadDocumentFile succeed; any other value makes it return 0.
  std::int32_t load = 1;
  // The code set on a failed load; 0 leaves ErrorCode as it was, which lets a test check the code
  // the run supplies when the library gives none.
  std::int32_t loadCode = 0;
  // Any value other than 1 makes EncryptDocument fail with encryptCode, which may be 0.
  std::int32_t encrypt = 1;
  std::int32_t encryptCode = 0;
  // Any value other than 1 makes SaveDocumentFile return 0 without setting a code.
  std::int32_t save = 1;
  // Any value other than 1 makes EncryptFileToFile fail with fileToFileCode.
  std::int32_t fileToFile = 1;
  std::int32_t fileToFileCode = 0;
  // Any value other than 1 makes VerifyOutputFile fail with kErrorVerifyOutput.
  std::int32_t verify = 1;
  // EncryptFileToFile leaves output behind even when it fails.
  bool writesOutputOnFailure = false;
  // Percentages passed to the facade's progress callback, in order, during EncryptFileToFile only.
  std::vector<std::int32_t> progress;
  // Run inside LoadDocumentFile or EncryptFileToFile before the outcome is decided, so a test can
  // act while the library is busy, for example to request cancellation.
  std::function<void()> duringWork;
  // Only LoadDocumentFile honours this, so a throw can happen only in the normal path.
  bool throws = false;
  // The source's cross-reference data had to be rebuilt (reported whether or not the file succeeds).
  bool recovered = false;
};

// Holds the script and records every facade call, with paths relative to
// the test folder ("$/in/a.pdf").
class TFakeLibrary {
 public:
  // The root is used by Show to shorten paths. The fixture's default instance has an empty root,
  // which matches every path, so each test assigns a fresh instance built with the real folder.
  explicit TFakeLibrary(fs::path root) : m_root(std::move(root)) {}

  // Looked up by the UTF-8 form of the path the facade receives. A source with no entry gets a
  // default Behaviour, which succeeds at every step.
  std::map<std::string, Behaviour> script;  // by source path
  // Kept in call order across all facades of a run, so a test can compare the whole sequence.
  std::vector<std::string> calls;
  // Incremented by each facade's constructor, while freed is incremented by its destructor. Equal
  // counts show that every facade made for a file was destroyed.
  int created = 0;
  int freed = 0;

  FacadeFactory Factory();
  // Returns a copy, so a facade can never change the script a test set up.
  Behaviour For(const std::string& source) const {
    auto it = script.find(source);
    return it == script.end() ? Behaviour{} : it->second;
  }
  // A temporary beside an output shows as the output's name and "~tmp".
  std::string Show(const WideString& path) const {
    // The root prefix is swapped for "$". For example, a root of /tmp/lq-batch-ab12cd with
    // /in/a.pdf shows as "$/in/a.pdf".
    std::string text = Utf16ToUtf8(path);
    const std::string root = m_root.string();
    if (text.compare(0, root.size(), root) == 0) text = "$" + text.substr(root.size());
    // When there is no '/', rfind gives npos, and npos + 1 wraps to 0, so the whole text is
    // treated as the file name.
    const std::size_t slash = text.rfind('/');
    // When TemporaryTarget recognises the name as a temporary, the randomly named temporary shows
    // up in the expected call lists under its target's name followed by "~tmp".
    if (const auto target = TemporaryTarget(text.substr(slash + 1)))
      text = text.substr(0, slash + 1) + *target + "~tmp";
    return text;
  }

 private:
  fs::path m_root;
};

// Follows the library's rules: each operation resets ErrorCode and sets it
// on failure; a load that fails without a code leaves it alone.
class TScriptedFacade : public TFacadeInterface {
 public:
  // Each file of a run gets its own facade, so every "create" in the call list starts one file's
  // work.
  explicit TScriptedFacade(TFakeLibrary& library) : m_library(library) {
    ++m_library.created;
    m_library.calls.push_back("create");
  }
  // The log records "free" even when a facade call threw, which the error test relies on.
  ~TScriptedFacade() override {
    ++m_library.freed;
    m_library.calls.push_back("free");
  }

  std::int32_t ErrorCode() const override { return m_error; }
  // The value comes from the behaviour when the load or file-to-file call starts, before success
  // is known. The run, not the facade, decides whether to report it, and the tests expect a
  // failing file never to be reported as recovered.
  bool LastSourceRecovered() const override { return m_recovered; }

  // The eight flags are logged as digits in argument order, so AllowPrint and AllowCopy alone show
  // as "permissions 11000000". The real packing is still done by the base class, so its result is
  // what reaches EncryptDocument and EncryptFileToFile.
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

  // Accepts any handle and records nothing.
  std::int32_t SelectDocument(DocumentHandle) override { return 0; }

  std::int32_t LoadDocumentFile(const WideString& fileName, const WideString& password) override {
    // The password is shown in brackets; the expected "[]" shows that the run loads with an empty
    // password.
    m_library.calls.push_back("load " + m_library.Show(fileName) + " [" + Utf16ToUtf8(password) + "]");
    const std::string source = Utf16ToUtf8(fileName);
    const Behaviour b = m_library.For(source);
    // The recovered flag and duringWork take effect before a throw or failure, so they apply even
    // to a load that fails.
    m_recovered = b.recovered;
    if (b.duringWork) b.duringWork();
    // The throw comes after the call is logged, so the call list still shows the load.
    if (b.throws) throw std::runtime_error("scripted failure");
    // A failed load keeps m_loaded empty, so a later EncryptDocument falls back to the default
    // Behaviour and succeeds, as a blank document would.
    if (b.load != 1) {
      // With loadCode 0, a failed load keeps the previous ErrorCode. On a fresh facade that is 0,
      // so the run must choose a code itself.
      if (b.loadCode != 0) m_error = b.loadCode;
      return 0;
    }
    m_error = 0;
    // This is remembered so that EncryptDocument and SaveDocumentFile follow this source's script
    // and save its content.
    m_loaded = source;
    return 1;
  }

  std::int32_t EncryptDocument(const WideString& ownerPassword, const WideString& userPassword,
                               std::int32_t strength, std::int32_t permissions) override {
    // Logs both passwords, the strength and the permission flags as six hex digits, for example
    // "encrypt öwner€|üser𝄞|3|CE0003".
    m_library.calls.push_back("encrypt " + Utf16ToUtf8(ownerPassword) + "|" + Utf16ToUtf8(userPassword) +
                              "|" + std::to_string(strength) + "|" + Hex(permissions));
    m_error = 0;
    // A failed load leaves the blank document selected, which encrypts.
    const Behaviour b = m_loaded.empty() ? Behaviour{} : m_library.For(m_loaded);
    if (b.encrypt != 1) {
      // An encryption failure may carry code 0 if a test scripts it so.
      m_error = b.encryptCode;
      return 0;
    }
    return 1;
  }

  std::int32_t SaveDocumentFile(const WideString& fileName) override {
    m_library.calls.push_back("save " + m_library.Show(fileName));
    m_error = 0;
    // A failed save never sets a code; the expected kErrorWriteOutput in the failure tests comes
    // from the run.
    if (m_loaded.empty() || m_library.For(m_loaded).save != 1) return 0;
    // The output holds "secured " plus the loaded source's bytes, so a test can tell which source
    // reached which output name.
    return WriteFile(Utf16ToUtf8(fileName), "secured " + ReadFile(m_loaded)) ? 1 : 0;
  }

  std::int32_t VerifyOutputFile(const WideString& sourceFileName, const WideString& outputFileName,
                                const WideString&, const WideString&, std::int32_t, std::int32_t) override {
    m_library.calls.push_back("verify " + m_library.Show(sourceFileName) + " " +
                              m_library.Show(outputFileName));
    m_error = 0;
    if (m_library.For(Utf16ToUtf8(sourceFileName)).verify == 1) return 1;
    m_error = kErrorVerifyOutput;
    return 0;
  }

  std::int32_t EncryptFileToFile(const WideString& inputFileName, const WideString& outputFileName,
                                 const WideString& ownerPassword, const WideString& userPassword,
                                 std::int32_t strength, std::int32_t permissions) override {
    // The output shown is normally a temporary, which Show turns into the output name with "~tmp".
    m_library.calls.push_back("file " + m_library.Show(inputFileName) + " -> " +
                              m_library.Show(outputFileName) + " " + Utf16ToUtf8(ownerPassword) + "|" +
                              Utf16ToUtf8(userPassword) + "|" + std::to_string(strength) + "|" +
                              Hex(permissions));
    m_error = 0;
    const std::string source = Utf16ToUtf8(inputFileName);
    const Behaviour b = m_library.For(source);
    m_recovered = b.recovered;
    if (b.duringWork) b.duringWork();
    // The callbacks fire on whatever thread calls the facade. Because TRecordingView checks the
    // thread of every notification, the "progress" lines only pass if the run passes them on to
    // the view's thread.
    for (std::int32_t p : b.progress) {
      if (OnProgress()) OnProgress()(p);
    }
    // A failing call scripted with writesOutputOnFailure leaves "partial" at the path it was
    // given. The tests use this to show that the run never lets such a file replace an existing
    // output or a source.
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
  // Pads to at least six upper-case hex digits, so 0xCE0003 gives "CE0003". Sixteen bytes hold any
  // 32-bit value with its terminator.
  static std::string Hex(std::int32_t value) {
    char text[16];
    std::snprintf(text, sizeof text, "%06X", static_cast<unsigned>(value));
    return text;
  }

  TFakeLibrary& m_library;
  std::int32_t m_error = 0;
  // Empty until a load succeeds; EncryptDocument and SaveDocumentFile depend on it.
  std::string m_loaded;
  bool m_recovered = false;
};

// Each call of the returned factory makes a new facade bound to this library, so the library must
// outlive every facade it creates.
FacadeFactory TFakeLibrary::Factory() {
  return [this] { return std::make_unique<TScriptedFacade>(*this); };
}

// Records every notification and request as a line, and checks that each
// arrives on the thread that made the view.
class TRecordingView : public TBatchRunView {
 public:
  // Every notification and request, in arrival order.
  std::vector<std::string> log;
  // The value Confirm returns. It defaults to false, so a run that ends normally shows no "open"
  // line unless a test sets it.
  bool confirmAnswer = false;

  void SetItemStatus(std::size_t index, const std::string& status, std::int32_t errorCode) override {
    // The code is appended only when it is nonzero, giving lines such as "status 1 Failed. 401".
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
  // A notification that arrives on any thread other than the one that built the view fails the
  // test and names the offending line.
  void Note(std::string line) {
    EXPECT_EQ(std::this_thread::get_id(), m_thread) << line;
    log.push_back(std::move(line));
  }
  // Captured when the view is built, which is when the fixture is constructed on the test's own
  // thread.
  std::thread::id m_thread = std::this_thread::get_id();
};

using Lines = std::vector<std::string>;

bool Contains(const Lines& lines, const std::string& line) {
  return std::find(lines.begin(), lines.end(), line) != lines.end();
}

// Each test gets a fresh temporary folder with "in" and "out" subfolders, a recording view and a
// run wired to the scripted library.
class BatchRunTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "lq-batch-XXXXXX").string();
    // mkdtemp replaces the XXXXXX in place in the buffer it is given, which is why the string's
    // own data is passed and then used as the root.
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    root = pattern;
    fs::create_directory(root / "in");
    fs::create_directory(root / "out");
  }
  void TearDown() override {
    std::error_code ec;
    // The error code keeps teardown from throwing when removal fails, for example on a file whose
    // permissions a test cleared.
    fs::remove_all(root, ec);
  }

  // A source file in "in" with recognisable content.
  BatchItem Source(const std::string& name) {
    // The content names the file, so an output's "secured %PDF-1.4 a.pdf" proves it came from
    // a.pdf.
    const fs::path path = root / "in" / name;
    WriteFile(path, "%PDF-1.4 " + name);
    return {name, path.string()};
  }
  std::string In(const std::string& name) const { return (root / "in" / name).string(); }
  std::string Out(const std::string& name) const { return (root / "out" / name).string(); }

  // The settings select method 1 and key length 2, which the first test expects to become strength
  // 3. The passwords are non-ASCII, and one contains a character outside the Basic Multilingual
  // Plane, to check that they survive conversion unchanged.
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
    // A start refused here ends the test at once, because nothing else in it would make sense.
    ASSERT_TRUE(run.StartRequest(std::move(snapshot)));
    EXPECT_FALSE(run.Worker().WaitUntilDone());
  }

  fs::path root;
  // An empty root is enough to build the run. Each test replaces this instance before the run asks
  // for a facade.
  TFakeLibrary library{fs::path()};
  TRecordingView view;
  // The factory reads library only when the run calls it, so reassigning library in a test takes
  // effect. The view is declared before run because members initialise in declaration order and
  // the run keeps the view.
  TBatchRun run{view, [this] { return library.Factory()(); }};
};

TEST_F(BatchRunTest, NormalPathNotifiesInOrderAndAFailureDoesNotStopTheRun) {
  library = TFakeLibrary(root);
  // Only b.pdf fails, and with an explicit code, to show that the run records the failure and
  // moves on to c.pdf.
  library.script[In("b.pdf")].load = 0;
  library.script[In("b.pdf")].loadCode = kErrorOpenSource;
  // Answering yes to the final question adds the "open" line for the output folder.
  view.confirmAnswer = true;
  // For "c.final.pdf", only the last extension is replaced, so the output is
  // "c.final-Secured.pdf".
  RunSnapshot snapshot = Snapshot({Source("a.pdf"), Source("b.pdf"), Source("c.final.pdf")}, false);

  ASSERT_TRUE(run.StartRequest(snapshot));
  // Until its completion has been pumped the run is busy, so a second start
  // is refused and reaches nobody.
  const std::size_t linesBefore = view.log.size();
  // The throw happens before any notification, which the unchanged log size proves.
  EXPECT_THROW(run.StartRequest(snapshot), EBackgroundWorker);
  EXPECT_EQ(view.log.size(), linesBefore);
  EXPECT_FALSE(run.Worker().WaitUntilDone());

  const std::string outFolder = (root / "out").string();
  // Each row is reset to Ready first. Each file then runs status, focus, bar step, result and a
  // counter panel, and the final question comes before the bar is hidden and the form enabled.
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
  // Saved to a temporary beside the output and read back from there.
  EXPECT_EQ(library.calls,
            (Lines{"create", "permissions 11000000", "load $/in/a.pdf []", encrypt,
                   "save $/out/a-Secured.pdf~tmp", "verify $/in/a.pdf $/out/a-Secured.pdf~tmp", "free",
                   // encrypted although the load failed; not saved
                   "create", "permissions 11000000", "load $/in/b.pdf []", encrypt, "free", "create",
                   "permissions 11000000", "load $/in/c.final.pdf []", encrypt,
                   "save $/out/c.final-Secured.pdf~tmp",
                   "verify $/in/c.final.pdf $/out/c.final-Secured.pdf~tmp", "free"}));
  // Only the files that succeeded have outputs, and the failed source is left as it was.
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
  // Builds a default Behaviour and applies one change to it, so each case states only what
  // differs.
  auto make = [](auto change) {
    Behaviour b;
    change(b);
    return b;
  };
  // The first case fails its load without a code and still expects kErrorOpenSource, which shows
  // the run supplies a code when the library gives none.
  const Case cases[] = {
      {"missing source: load fails without a code", make([](Behaviour& b) { b.load = 0; }), kErrorOpenSource,
       false},
      // An encrypted source reads the same as in the advance path (406),
      // whether or not the empty password opens it.
      {"wrong password", make([](Behaviour& b) { b.load = 0, b.loadCode = kErrorPassword; }),
       kErrorSourceEncrypted, false},
      {"already encrypted",
       make([](Behaviour& b) { b.encrypt = 0, b.encryptCode = kErrorDocumentEncrypted; }),
       kErrorSourceEncrypted, false},
      {"save fails without a code", make([](Behaviour& b) { b.save = 0; }), kErrorWriteOutput, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh library per case restarts the call list and the create and free counts.
    library = TFakeLibrary(root);
    view.log.clear();
    library.script[In("x.pdf")] = c.behaviour;
    Run(Snapshot({Source("x.pdf")}, false));
    EXPECT_TRUE(Contains(view.log, "status 0 Failed. " + std::to_string(c.expectedCode)));
    // The last call is always "free", so the one before it is the save only when the run reached
    // the save.
    EXPECT_EQ(library.calls.at(library.calls.size() - 2) == "save $/out/x-Secured.pdf~tmp", c.saved);
    EXPECT_FALSE(fs::exists(Out("x-Secured.pdf")));
    // Even when the save wrote nothing, or a later step failed, the output folder must end empty.
    EXPECT_TRUE(fs::is_empty(root / "out")) << "no temporary is left behind";
    EXPECT_EQ(library.created, 1);
    EXPECT_EQ(library.freed, 1);
  }
}

TEST_F(BatchRunTest, AdvancePathWritesATemporaryAndReportsEachFailure) {
  library = TFakeLibrary(root);
  // Two progress values are fed so the test can check that both reach the view for row 0.
  library.script[In("a.pdf")].progress = {50, 100};
  // A reference into the map, so the three assignments below shape b.pdf's script.
  Behaviour& encrypted = library.script[In("b.pdf")];
  encrypted.fileToFile = 0;
  encrypted.fileToFileCode = kErrorSourceEncrypted;
  encrypted.writesOutputOnFailure = true;
  library.script[In("d.pdf")].fileToFile = 0;
  library.script[In("d.pdf")].fileToFileCode = kErrorWriteOutput;
  // A directory already occupies d's output name, and it must survive d's failure.
  fs::create_directory(Out("d-Secured.pdf"));

  Run(Snapshot({Source("a.pdf"), Source("b.pdf"), Source("d.pdf")}, true));

  // Index 2 follows "create" and "permissions". The advance path encrypts straight into the
  // temporary, with no load or save.
  EXPECT_EQ(library.calls.at(2), "file $/in/a.pdf -> $/out/a-Secured.pdf~tmp öwner€|üser𝄞|3|CE0003");
  EXPECT_EQ(library.calls.at(3), "verify $/in/a.pdf $/out/a-Secured.pdf~tmp");
  for (const std::string& call : library.calls) {
    // rfind with position 0 is a prefix test. No call may start with "load" or "save".
    EXPECT_EQ(call.rfind("load", 0), std::string::npos) << call;
    EXPECT_EQ(call.rfind("save", 0), std::string::npos) << call;
  }
  EXPECT_EQ(library.created, 3);
  EXPECT_EQ(library.freed, 3);

  auto has = [&](const std::string& line) { return Contains(view.log, line); };
  EXPECT_TRUE(has("progress 0 50"));
  EXPECT_TRUE(has("progress 0 100"));
  EXPECT_TRUE(has("status 0 Succeed."));
  EXPECT_TRUE(has("status 1 Failed. 406"));
  EXPECT_TRUE(has("status 2 Failed. 403"));
  EXPECT_TRUE(has("panel Status: File(3/3)"));

  EXPECT_EQ(ReadFile(Out("a-Secured.pdf")), "secured %PDF-1.4 a.pdf");
  EXPECT_FALSE(fs::exists(Out("b-Secured.pdf")));
  EXPECT_EQ(ReadFile(In("b.pdf")), "%PDF-1.4 b.pdf");
  EXPECT_TRUE(fs::is_directory(Out("d-Secured.pdf")));
  // Nothing but the two outputs: no temporary outlives its file.
  EXPECT_EQ(std::distance(fs::directory_iterator(root / "out"), fs::directory_iterator()), 2);
}

// A re-run that fails must not cost the last good output: whatever the
// output name held stays byte for byte, in both paths and at every step.
TEST_F(BatchRunTest, AFailureLeavesWhatTheOutputNameHeld) {
  struct Case {
    const char* name;
    bool advance;
    std::function<void(Behaviour&)> script;
    std::int32_t expectedCode;
  };
  const Case cases[] = {
      {"advance: the library fails after writing part of the file", true,
       [](Behaviour& b) {
         b.fileToFile = 0, b.fileToFileCode = kErrorReadStructure, b.writesOutputOnFailure = true;
       },
       kErrorReadStructure},
      {"advance: the output does not read back", true, [](Behaviour& b) { b.verify = 0; },
       kErrorVerifyOutput},
      {"normal: the save fails", false, [](Behaviour& b) { b.save = 0; }, kErrorWriteOutput},
      {"normal: the output does not read back", false, [](Behaviour& b) { b.verify = 0; },
       kErrorVerifyOutput},
      {"normal: the source is encrypted", false,
       [](Behaviour& b) { b.load = 0, b.loadCode = kErrorPassword; }, kErrorSourceEncrypted},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    library = TFakeLibrary(root);
    view.log.clear();
    // The output name is refilled before each case, so every case starts with a previous good
    // output.
    WriteFile(Out("x-Secured.pdf"), "last good output");
    // The case's script is applied to a default Behaviour created by the map lookup.
    c.script(library.script[In("x.pdf")]);
    Run(Snapshot({Source("x.pdf")}, c.advance));
    EXPECT_TRUE(Contains(view.log, "status 0 Failed. " + std::to_string(c.expectedCode)));
    EXPECT_EQ(ReadFile(Out("x-Secured.pdf")), "last good output");
    // Only the old output remains, so no temporary or partial file is left behind.
    EXPECT_EQ(std::distance(fs::directory_iterator(root / "out"), fs::directory_iterator()), 1);
  }
}

TEST_F(BatchRunTest, VerificationCanBeTurnedOff) {
  library = TFakeLibrary(root);
  // Verification would fail here, so the success below shows it was skipped.
  library.script[In("a.pdf")].verify = 0;
  RunSnapshot snapshot = Snapshot({Source("a.pdf")}, true);
  snapshot.Verify = false;
  Run(snapshot);
  EXPECT_TRUE(Contains(view.log, "status 0 Succeed."));
  for (const std::string& call : library.calls)
    EXPECT_EQ(call.rfind("verify", 0), std::string::npos) << call;
  EXPECT_EQ(ReadFile(Out("a-Secured.pdf")), "secured %PDF-1.4 a.pdf");
}

TEST_F(BatchRunTest, RefusedPasswordKeepsAnEarlierOutput) {
  library = TFakeLibrary(root);
  // The library refuses a password before it touches any file, so what an
  // earlier run wrote is no partial output and stays.
  for (const std::int32_t code : {kErrorPasswordCharacters, kErrorPasswordLength, kErrorPasswordText}) {
    SCOPED_TRACE(code);
    library.script[In("a.pdf")].fileToFile = 0;
    library.script[In("a.pdf")].fileToFileCode = code;
    // The earlier output is rewritten on each pass, so each code is tested against the same
    // content.
    WriteFile(Out("a-Secured.pdf"), "earlier output");
    view.log.clear();
    Run(Snapshot({Source("a.pdf")}, true));
    EXPECT_TRUE(Contains(view.log, "status 0 Failed. " + std::to_string(code)));
    EXPECT_EQ(ReadFile(Out("a-Secured.pdf")), "earlier output");
  }
}

TEST_F(BatchRunTest, ARecoveredSourceIsNotedJustBeforeItsSuccessInBothPaths) {
  // Each pass uses a new library and an empty log, so both paths are judged on their own.
  for (const bool advance : {false, true}) {
    SCOPED_TRACE(advance ? "advance" : "normal");
    view.log.clear();
    library = TFakeLibrary(root);
    library.script[In("a.pdf")].recovered = true;
    // A recovered source that still fails is only a failure.
    library.script[In("b.pdf")].recovered = true;
    // b.pdf is scripted to fail in both paths: through its load in the normal path and through the
    // file-to-file call in the advance path.
    library.script[In("b.pdf")].load = 0;
    library.script[In("b.pdf")].loadCode = kErrorOpenSource;
    library.script[In("b.pdf")].fileToFile = 0;
    library.script[In("b.pdf")].fileToFileCode = kErrorReadStructure;
    Run(Snapshot({Source("a.pdf"), Source("b.pdf"), Source("c.pdf")}, advance));
    // Gives the index of the first matching line, or the log's size when none matches.
    const auto at = [&](const std::string& line) {
      return std::find(view.log.begin(), view.log.end(), line) - view.log.begin();
    };
    ASSERT_TRUE(Contains(view.log, "recovered 0"));
    // The recovered note must come immediately before the success line of the same row.
    EXPECT_EQ(at("recovered 0") + 1, at("status 0 Succeed."));
    EXPECT_FALSE(Contains(view.log, "recovered 1"));
    EXPECT_FALSE(Contains(view.log, "recovered 2"));
    // c.pdf's success without a note shows that b's flag does not carry over, since every file
    // gets its own facade.
    EXPECT_TRUE(Contains(view.log, "status 2 Succeed."));
  }
}

TEST_F(BatchRunTest, CancellationTakesEffectBetweenFiles) {
  library = TFakeLibrary(root);
  // The window is closed while the first file is being encrypted.
  library.script[In("a.pdf")].duringWork = [this] { EXPECT_TRUE(run.Worker().RequestCancel()); };
  Run(Snapshot({Source("a.pdf"), Source("b.pdf"), Source("c.pdf")}, false));

  // After row 0 succeeds, the run marks row 1 as encrypting and then stops before creating its
  // facade. The "quit" line comes before the bar is hidden and the form enabled.
  EXPECT_EQ(view.log, (Lines{"status 0 Ready", "status 1 Ready", "status 2 Ready", "panel Status: Ready.",
                             "disable", "show bar 0..3", "status 0 Encrypting...", "focus 0", "step bar",
                             "status 0 Succeed.", "panel Status: File(1/3)",
                             // the next row keeps its "Encrypting..." and the last is untouched
                             "status 1 Encrypting...", "quit", "hide bar", "enable"}));
  // Only a.pdf ever reached the library.
  EXPECT_EQ(library.created, 1);
  // After the run ends, it reports itself as cancelled and no request is left pending.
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
  // Every refusal of a one-file list first resets its row and the panel, then warns.
  const Lines wrongPath{"status 0 Ready", "panel Status: Ready.", "box Warning: Wrong output path."};
  // An empty list resets no rows. It warns and then opens the add-files dialog.
  const Case cases[] = {
      {"empty list",
       true,
       tmp + "/out",
       {"panel Status: Ready.", "box Warning: Please add at least one file.", "add files"}},
      {"empty folder", false, "", wrongPath},
      {"blank folder", false, " \t ", wrongPath},
      {"folder part missing", false, tmp + "/missing/out", wrongPath},
      {"trailing separator on a folder whose parent is missing", false, tmp + "/missing/deeper/", wrongPath},
      {"no folder part at all", false, "out", wrongPath},
      {"the folder is a file", false, tmp + "/in/a.pdf", wrongPath},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    library = TFakeLibrary(root);
    view.log.clear();
    RunSnapshot snapshot =
        Snapshot(c.emptyList ? std::vector<BatchItem>{} : std::vector{Source("a.pdf")}, false);
    snapshot.OutputFolder = c.folder;
    // Every refused start leaves the run idle and never creates a facade.
    EXPECT_FALSE(run.StartRequest(snapshot));
    EXPECT_FALSE(run.IsBusy());
    EXPECT_EQ(view.log, c.expected);
    EXPECT_EQ(library.created, 0);
  }
  // A "/" in the suffix would write into another folder.
  library = TFakeLibrary(root);
  view.log.clear();
  RunSnapshot snapshot = Snapshot({Source("a.pdf")}, false);
  // A suffix that holds a separator is refused with the same warning as a bad folder.
  snapshot.Suffix = "/../../x";
  EXPECT_FALSE(run.StartRequest(snapshot));
  EXPECT_EQ(view.log, wrongPath);
}

// An output folder whose parent exists is made by the run, with or without
// a trailing separator.
TEST_F(BatchRunTest, MissingOutputFolderIsMadeWhenItsParentExists) {
  // The second name ends in a separator, to check that a trailing "/" still names the folder to be
  // made.
  for (const std::string folder : {"not-yet", "not-yet-either/"}) {
    SCOPED_TRACE(folder);
    library = TFakeLibrary(root);
    view.log.clear();
    RunSnapshot snapshot = Snapshot({Source("a.pdf"), Source("b.pdf")}, false);
    snapshot.OutputFolder = (root / folder).string();
    Run(snapshot);
    EXPECT_TRUE(Contains(view.log, "status 0 Succeed."));
    EXPECT_TRUE(Contains(view.log, "status 1 Succeed."));
    // The second file's output shows that the folder made for the first file is reused.
    EXPECT_EQ(ReadFile(root / folder / "b-Secured.pdf"), "secured %PDF-1.4 b.pdf");
  }
}

// The output path names the source itself: with an empty suffix and the
// source's own folder, however it is spelled or linked. The source must
// survive byte for byte, and the library is never asked to touch it.
TEST_F(BatchRunTest, OutputNamingItsOwnSourceFailsWithoutTouchingIt) {
  fs::create_directory(root / "alias-target");
  // "linked-in" is another path to the source folder, through a symbolic link.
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
  // What doc.pdf must still hold after every case.
  const std::string original = "%PDF-1.4 doc.pdf";
  for (bool advance : {false, true}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.name) + (advance ? ", advance path" : ", normal path"));
      library = TFakeLibrary(root);
      view.log.clear();
      // The source is rewritten before each case, so every case starts from the same bytes.
      const BatchItem doc = Source("doc.pdf");
      std::error_code ec;
      // create_hard_link fails when the name exists, so the previous case's link is removed first.
      fs::remove(root / "hard" / "doc.pdf", ec);
      fs::create_hard_link(doc.Location, root / "hard" / "doc.pdf");
      fs::remove(root / "sym" / "doc-Secured.pdf", ec);
      // Here the output name itself is a symbolic link pointing at the source.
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
    // The second source has the same file name in the folder that will receive the outputs.
    const BatchItem second{"x.pdf", (root / "other" / "x.pdf").string()};
    WriteFile(second.Location, "%PDF-1.4 second");
    // If the first source ever reached the library, it would write "partial" over its output path,
    // which is the second source.
    library.script[first.Location].fileToFile = 0;
    library.script[first.Location].writesOutputOnFailure = true;

    RunSnapshot snapshot = Snapshot({first, second}, advance);
    // With no suffix, the first source's output path is exactly the second source.
    snapshot.OutputFolder = (root / "other").string();
    snapshot.Suffix = "";
    Run(snapshot);

    EXPECT_EQ(ReadFile(first.Location), "%PDF-1.4 x.pdf");
    EXPECT_EQ(ReadFile(second.Location), "%PDF-1.4 second");
    EXPECT_TRUE(Contains(view.log, "status 0 Failed. 901"));
    // The second writes the same output as the first.
    EXPECT_TRUE(Contains(view.log, "status 1 Failed. 436"));
    // Neither source reaches the library, because the second one's output collides with the first
    // one's.
    EXPECT_EQ(library.created, 0);
  }
}

TEST_F(BatchRunTest, ErrorEscapingTheLibraryEndsTheRunAsCancelled) {
  library = TFakeLibrary(root);
  // The throw comes from LoadDocumentFile, so it happens in the normal path used below.
  library.script[In("a.pdf")].throws = true;
  // The error box is logged straight into the view's log, without the view's thread check.
  run.Worker().SetErrorBox([this](const std::string& message, const std::string& caption) {
    view.log.push_back("error box " + caption + ": " + message);
  });
  Run(Snapshot({Source("a.pdf"), Source("b.pdf")}, false));
  // The tail shows the error box after row 0 is focused, then the same ending as a cancelled run.
  // This relies on the log holding at least five lines.
  const Lines tail(view.log.end() - 5, view.log.end());
  EXPECT_EQ(tail, (Lines{"focus 0", "error box Application Error: scripted failure", "quit", "hide bar",
                         "enable"}));
  // The facade is freed even though the call threw, and b.pdf never gets one.
  EXPECT_EQ(library.created, 1);
  EXPECT_EQ(library.freed, 1);
  EXPECT_TRUE(fs::is_empty(root / "out")) << "the temporary goes with the error";
}

// Two sources of one name in different folders map to one output: the
// first keeps it, every later one fails before any work.
TEST_F(BatchRunTest, SourcesWithTheSameOutputNameAfterTheFirstFail) {
  for (bool advance : {false, true}) {
    SCOPED_TRACE(advance ? "advance path" : "normal path");
    library = TFakeLibrary(root);
    view.log.clear();
    std::error_code ec;
    fs::create_directories(root / "x", ec);
    fs::create_directories(root / "y", ec);
    WriteFile(root / "x" / "report.pdf", "%PDF-1.4 x");
    WriteFile(root / "y" / "report.pdf", "%PDF-1.4 y");
    // The test expects "report.PDF" to map to the same output name as "report.pdf", so it fails as
    // a duplicate.
    WriteFile(root / "y" / "report.PDF", "%PDF-1.4 y upper");
    Run(Snapshot({{"report.pdf", (root / "x" / "report.pdf").string()},
                  {"report.pdf", (root / "y" / "report.pdf").string()},
                  {"report.PDF", (root / "y" / "report.PDF").string()}},
                 advance));
    EXPECT_TRUE(Contains(view.log, "status 0 Succeed."));
    EXPECT_TRUE(Contains(view.log, "status 1 Failed. 436"));
    EXPECT_TRUE(Contains(view.log, "status 2 Failed. 436"));
    // The first source keeps the shared output.
    EXPECT_EQ(ReadFile(Out("report-Secured.pdf")), "secured %PDF-1.4 x");
    // Only the first source reached the library; the duplicates fail before any work.
    EXPECT_EQ(library.created, 1);
  }
}

// Only a regular file that can be read is a source. A FIFO would hold the
// run for ever if it were opened; each of these fails at once, with its
// cause, and never reaches the library.
TEST_F(BatchRunTest, SourcesThatAreNotReadableRegularFilesFailWithTheirCause) {
  // Made with owner read and write permissions; creating the FIFO must succeed for the cases
  // below.
  ASSERT_EQ(::mkfifo((root / "in" / "fifo.pdf").c_str(), 0600), 0);
  fs::create_directory(root / "in" / "folder.pdf");
  fs::create_symlink(root / "in" / "nowhere.pdf", root / "in" / "dangling.pdf");
  struct Case {
    const char* name;
    std::string location;
    std::int32_t expected;
  };
  std::vector<Case> cases = {
      {"FIFO", In("fifo.pdf"), kErrorSourceNotRegular},
      {"directory", In("folder.pdf"), kErrorSourceNotRegular},
      {"character device", "/dev/null", kErrorSourceNotRegular},
      {"missing", In("missing.pdf"), kErrorSourceNotFound},
      {"dangling symbolic link", In("dangling.pdf"), kErrorSourceNotFound},
      {"path through a file", In("a.pdf") + "/x.pdf", kErrorSourceNotFound},
  };
  // The permission case is added only when not running as root, since root can read the file
  // anyway.
  if (::geteuid() != 0) {
    const BatchItem locked = Source("locked.pdf");
    fs::permissions(locked.Location, fs::perms::none);
    cases.push_back({"unreadable", locked.Location, kErrorSourcePermission});
  }
  // a.pdf must exist as a regular file so that "a.pdf/x.pdf" passes through a file.
  Source("a.pdf");
  for (bool advance : {false, true}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.name) + (advance ? ", advance path" : ", normal path"));
      library = TFakeLibrary(root);
      view.log.clear();
      // The display name is the last part of the location.
      Run(Snapshot({{fs::path(c.location).filename().string(), c.location}}, advance));
      EXPECT_TRUE(Contains(view.log, "status 0 Failed. " + std::to_string(c.expected)));
      EXPECT_EQ(library.created, 0);
      // No failed source leaves anything in the output folder.
      EXPECT_TRUE(fs::is_empty(root / "out"));
    }
  }
}

// An output is never more widely readable than its source.
TEST_F(BatchRunTest, OutputsTakeTheSourcesPermissionsLessTheUmask) {
  // The previous umask is saved and put back after the loops.
  const mode_t previous = ::umask(022);
  struct Case {
    fs::perms source;
    fs::perms expected;
  };
  using P = fs::perms;
  // In the third case, a source of 0666 under umask 022 gives 0644: the group and others write
  // bits are masked off.
  const Case cases[] = {
      {P::owner_read | P::owner_write, P::owner_read | P::owner_write},
      {P::owner_read | P::owner_write | P::group_read, P::owner_read | P::owner_write | P::group_read},
      {P::owner_read | P::owner_write | P::group_read | P::group_write | P::others_read | P::others_write,
       P::owner_read | P::owner_write | P::group_read | P::others_read},
  };
  for (bool advance : {false, true}) {
    for (const Case& c : cases) {
      // The permissions are printed as a plain decimal, so 0600 appears as 384.
      SCOPED_TRACE(std::to_string(static_cast<int>(c.source)) + (advance ? " advance" : " normal"));
      library = TFakeLibrary(root);
      const BatchItem source = Source("p.pdf");
      fs::permissions(source.Location, c.source);
      // Replacing a world-readable output does not keep its bits either.
      WriteFile(Out("p-Secured.pdf"), "old");
      // The old output is made fully accessible, so a result without those bits shows they were
      // not kept.
      fs::permissions(Out("p-Secured.pdf"), P::all);
      Run(Snapshot({source}, advance));
      EXPECT_EQ(fs::status(Out("p-Secured.pdf")).permissions(), c.expected);
    }
  }
  ::umask(previous);
}

// A name that is not UTF-8 is kept as the bytes the system gave: the right
// file is read and the output's name carries the same bytes, even when a
// file with the name "repaired" to U+FFFD exists beside it.
TEST_F(BatchRunTest, FileNamesAreBytes) {
  // The byte 0xE9 on its own is not valid UTF-8, so this name cannot be converted without loss.
  const std::string latin1 = "caf\xE9.pdf";
  // The same name with the U+FFFD replacement character in UTF-8; a conversion that repaired the
  // name would land on this decoy.
  const std::string repaired = "caf\xEF\xBF\xBD.pdf";
  WriteFile(root / "in" / latin1, "%PDF-1.4 latin-1 name");
  WriteFile(root / "in" / repaired, "%PDF-1.4 decoy");
  for (bool advance : {false, true}) {
    SCOPED_TRACE(advance ? "advance path" : "normal path");
    library = TFakeLibrary(root);
    view.log.clear();
    Run(Snapshot({{latin1, In(latin1)}}, advance));
    EXPECT_TRUE(Contains(view.log, "status 0 Succeed."));
    // The output name carries the same raw byte, and the content shows the right source was read.
    EXPECT_EQ(ReadFile(Out("caf\xE9-Secured.pdf")), "secured %PDF-1.4 latin-1 name");
    EXPECT_FALSE(fs::exists(Out("caf\xEF\xBF\xBD-Secured.pdf")));
  }
}

// A run removes the temporaries a killed run left for its outputs, and
// nothing else: not another output's, not one a live writer holds, not a
// look-alike that is a link.
TEST_F(BatchRunTest, StaleTemporariesOfTheRunsOutputsAreRemoved) {
  library = TFakeLibrary(root);
  // A stale temporary of a's output is left, as if an earlier run had been killed.
  WriteFile(Out(".a-Secured.pdf.lockquill-tmp-Ab12Cd"), "killed half-way");
  // A temporary of that temporary, as the library would leave it.
  WriteFile(Out("..a-Secured.pdf.lockquill-tmp-Ab12Cd.lockquill-tmp-Xy34Zw"), "killed in the library");
  // This one belongs to an output this run does not write, so it must stay.
  WriteFile(Out(".other.pdf.lockquill-tmp-Ab12Cd"), "not this run's");
  WriteFile(root / "target", "kept");
  // This one has the form of b's temporary but is a link, so neither it nor its target may be
  // removed.
  fs::create_symlink(root / "target", Out(".b-Secured.pdf.lockquill-tmp-Qq11Qq"));
  // Held open for the whole test, so b's live temporary exists while the run works.
  TAtomicOutput live(Out("b-Secured.pdf"));
  Run(Snapshot({Source("a.pdf"), Source("b.pdf")}, true));
  EXPECT_FALSE(fs::exists(Out(".a-Secured.pdf.lockquill-tmp-Ab12Cd")));
  EXPECT_FALSE(fs::exists(Out("..a-Secured.pdf.lockquill-tmp-Ab12Cd.lockquill-tmp-Xy34Zw")));
  EXPECT_TRUE(fs::exists(Out(".other.pdf.lockquill-tmp-Ab12Cd")));
  EXPECT_TRUE(fs::is_symlink(Out(".b-Secured.pdf.lockquill-tmp-Qq11Qq")));
  // The live writer's temporary must survive the run's cleanup.
  EXPECT_TRUE(fs::exists(live.TemporaryPath()));
  EXPECT_EQ(ReadFile(root / "target"), "kept");
  EXPECT_TRUE(Contains(view.log, "status 0 Succeed."));
}

// An output that cannot be made says why, and names no PDF fault.
TEST_F(BatchRunTest, OutputFailuresNameTheirCause) {
  library = TFakeLibrary(root);
  // The suffix makes a name the file system does not take; a name that only
  // its temporary would make too long still works.
  const std::string longName = std::string(250, 'n') + ".pdf";
  // This output name, at 252 characters, fits. Only the longer temporary name for it would not,
  // and the run must still succeed.
  const std::string fitting = std::string(240, 'f') + ".pdf";
  WriteFile(root / "in" / longName, "%PDF-1.4 long");
  WriteFile(root / "in" / fitting, "%PDF-1.4 fitting");
  // A directory already occupies dir.pdf's output name.
  fs::create_directory(Out("dir-Secured.pdf"));
  Run(Snapshot({{longName, In(longName)}, Source("dir.pdf"), {fitting, In(fitting)}}, true));
  EXPECT_TRUE(Contains(view.log, "status 0 Failed. " + std::to_string(kErrorNameTooLong)));
  EXPECT_TRUE(Contains(view.log, "status 1 Failed. " + std::to_string(kErrorOutputNotRegular)));
  EXPECT_TRUE(Contains(view.log, "status 2 Succeed."));
  EXPECT_EQ(ReadFile(Out(std::string(240, 'f') + "-Secured.pdf")), "secured %PDF-1.4 fitting");
  EXPECT_TRUE(fs::is_directory(Out("dir-Secured.pdf")));
  // The two entries are the fitting output and the untouched directory.
  EXPECT_EQ(std::distance(fs::directory_iterator(root / "out"), fs::directory_iterator()), 2);
}

TEST(FailureReasonTest, SystemErrorsMapToTheirCause) {
  struct Case {
    int error;
    std::int32_t source;
    std::int32_t output;
  };
  // The second argument to each mapping is returned when the error has no specific cause on that
  // side. For example, ENOSPC gives 1 for a source, and EIO gives 2 for an output.
  const Case cases[] = {
      {ENOENT, kErrorSourceNotFound, kErrorOutputFolderMissing},
      {EACCES, kErrorSourcePermission, kErrorOutputPermission},
      {ENAMETOOLONG, kErrorNameTooLong, kErrorNameTooLong},
      {ENOSPC, 1, kErrorDiskFull},
      {EDQUOT, 1, kErrorDiskFull},
      {EROFS, 1, kErrorReadOnlyFolder},
      {EISDIR, kErrorSourceNotRegular, kErrorOutputNotRegular},
      {EIO, kErrorReadSource, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.error);
    EXPECT_EQ(SourceErrorCode(c.error, 1), c.source);
    EXPECT_EQ(OutputErrorCode(c.error, 2), c.output);
  }
  struct Reason {
    std::int32_t code;
    const char* words;
  };
  // Each code's reason text must contain these words.
  const Reason reasons[] = {{kErrorSourceNotFound, "not found"},
                            {kErrorSourcePermission, "permission denied"},
                            {kErrorSourceNotRegular, "not a regular file"},
                            {kErrorDiskFull, "disk full"},
                            {kErrorNameTooLong, "name too long"},
                            {kErrorReadOnlyFolder, "read-only folder"},
                            {kErrorOpenSource, "not a PDF"},
                            {kErrorWriteOutput, "cannot be written"}};
  for (const Reason& r : reasons) {
    SCOPED_TRACE(r.code);
    // The full reason text is printed when the words are missing.
    EXPECT_NE(ErrorCodeReason(r.code).find(r.words), std::string_view::npos) << ErrorCodeReason(r.code);
  }
}

TEST(StatusFileTextTest, PlainDecimal) {
  // Numbers appear in plain decimal with no grouping, so 1000 stays "1000".
  EXPECT_EQ(StatusFileText(3, 12), "Status: File(3/12)");
  EXPECT_EQ(StatusFileText(1000, 1000), "Status: File(1000/1000)");
}

}  // namespace
}  // namespace lq
