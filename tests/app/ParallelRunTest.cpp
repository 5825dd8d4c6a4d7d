// TParallelRun with a library that records how many whole documents it
// holds at once: the memory budget, the file-to-file fallback, the order
// files are taken in, stopping, and a library that cannot be made.
#include "app/ParallelRun.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <map>
#include <mutex>
#include <set>
#include <thread>

#include "platform/SystemInfo.h"
#include "platform/Unicode.h"
#include "tests/support/TestPdf.h"

namespace lq {
namespace {

namespace fs = std::filesystem;

struct TLedger {
  std::mutex Mutex;
  int Held = 0;  // whole documents loaded and not yet saved
  int MostHeld = 0;
  std::map<std::string, bool> AdvanceBySource;
  std::vector<std::string> Loaded;                      // sources in the order they were loaded
  std::map<std::string, unsigned> FilesAtOnceBySource;  // what each file's facade was told
  std::map<std::string, bool> HelperBySource;           // whether it may add a helper thread
  int LiveFacades = 0;
};

// Holds each document for a moment between loading and saving, so that
// documents that may be held together are.
class THoldingFacade : public TFacadeInterface {
 public:
  explicit THoldingFacade(TLedger& ledger) : m_ledger(ledger) {
    std::lock_guard<std::mutex> lock(m_ledger.Mutex);
    ++m_ledger.LiveFacades;
  }
  ~THoldingFacade() override {
    std::lock_guard<std::mutex> lock(m_ledger.Mutex);
    --m_ledger.LiveFacades;
  }
  std::int32_t ErrorCode() const override { return 0; }
  std::int32_t SelectDocument(DocumentHandle) override { return 1; }
  std::int32_t LoadDocumentFile(const WideString& name, const WideString&) override {
    std::lock_guard<std::mutex> lock(m_ledger.Mutex);
    m_ledger.AdvanceBySource[fs::path(Utf16ToUtf8(name)).filename().string()] = false;
    m_ledger.Loaded.push_back(fs::path(Utf16ToUtf8(name)).filename().string());
    m_ledger.FilesAtOnceBySource[m_ledger.Loaded.back()] = FilesAtOnce();
    m_ledger.HelperBySource[m_ledger.Loaded.back()] = HelperThreadAllowed();
    m_ledger.MostHeld = std::max(m_ledger.MostHeld, ++m_ledger.Held);
    return 1;
  }
  std::int32_t EncryptDocument(const WideString&, const WideString&, std::int32_t, std::int32_t) override {
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
    return 1;
  }
  std::int32_t SaveDocumentFile(const WideString& name) override {
    test::WriteFile(Utf16ToUtf8(name), "out");
    std::lock_guard<std::mutex> lock(m_ledger.Mutex);
    --m_ledger.Held;
    return 1;
  }
  std::int32_t EncryptFileToFile(const WideString& input, const WideString& output, const WideString&,
                                 const WideString&, std::int32_t, std::int32_t) override {
    {
      std::lock_guard<std::mutex> lock(m_ledger.Mutex);
      m_ledger.AdvanceBySource[fs::path(Utf16ToUtf8(input)).filename().string()] = true;
    }
    test::WriteFile(Utf16ToUtf8(output), "out");
    return 1;
  }
  std::int32_t VerifyOutputFile(const WideString&, const WideString&, const WideString&, const WideString&,
                                std::int32_t, std::int32_t) override {
    return 1;
  }

 private:
  TLedger& m_ledger;
};

class ParallelRunTest : public ::testing::Test {
 protected:
  void SetUp() override { m_dir = test::MakeTempDir("parallel"); }
  void TearDown() override { fs::remove_all(m_dir); }

  // Sources named by their sizes in bytes.
  RunSnapshot Snapshot(const std::vector<std::pair<std::string, std::size_t>>& sources) {
    RunSnapshot snapshot;
    snapshot.OutputFolder = m_dir + "/out";
    snapshot.Suffix = "-x";
    for (const auto& [name, size] : sources) {
      test::WriteFile(m_dir + "/" + name, std::string(size, '%'));
      snapshot.Items.push_back({name, m_dir + "/" + name});
    }
    return snapshot;
  }

  // Runs to the end; returns the outcomes by source name.
  std::map<std::string, TFileOutcome> RunAll(RunSnapshot snapshot, TParallelRunOptions options) {
    std::map<std::string, TFileOutcome> outcomes;
    TParallelRun run(
        snapshot, {}, [this] { return std::make_unique<THoldingFacade>(m_ledger); }, options);
    run.SetOnFileDone([&](std::size_t index, const TFileOutcome& outcome) {
      outcomes[snapshot.Items[index].Name] = outcome;
    });
    run.Start();
    while (!run.WaitFor(std::chrono::milliseconds(20))) {
    }
    EXPECT_EQ(run.Error(), "");
    return outcomes;
  }

  std::string m_dir;
  TLedger m_ledger;
};

TEST_F(ParallelRunTest, TheMemoryBudgetDecidesWhatIsHeldTogether) {
  struct Case {
    const char* name;
    std::uint64_t budget;
    int mostHeld;
  };
  // Four files of 40 bytes each need 40 bytes each (one byte a byte).
  const Case cases[] = {
      {"no limit", 0, 4},
      {"room for all", 160, 4},
      {"room for two", 100, 2},
      {"room for one", 79, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    m_ledger.MostHeld = 0;
    TParallelRunOptions options;
    options.Jobs = 4;
    options.MemoryBudget = c.budget;
    options.MemoryPerSourceByte = 1;
    options.MemoryFixed = 0;
    const auto outcomes =
        RunAll(Snapshot({{"a.pdf", 40}, {"b.pdf", 40}, {"c.pdf", 40}, {"d.pdf", 40}}), options);
    ASSERT_EQ(outcomes.size(), 4u);
    for (const auto& [name, outcome] : outcomes) {
      EXPECT_TRUE(outcome.Succeeded) << name;
      EXPECT_FALSE(outcome.AdvancePath) << name;
    }
    EXPECT_EQ(m_ledger.MostHeld, c.mostHeld);
  }
}

// Threads beyond the jobs only wait on the disk: the files computing at
// once never outnumber the jobs, whatever the budget allows.
TEST_F(ParallelRunTest, NoMoreFilesComputeAtOnceThanTheJobs) {
  struct Case {
    unsigned jobs;
    int files;
  };
  const Case cases[] = {{1, 3}, {2, 5}, {3, 2}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.jobs << " jobs, " << c.files << " files");
    m_ledger.MostHeld = 0;
    std::vector<std::pair<std::string, std::size_t>> sources;
    for (int i = 0; i < c.files; ++i)
      sources.emplace_back(std::string(1, static_cast<char>('a' + i)) + ".pdf", 10);
    TParallelRunOptions options;
    options.Jobs = c.jobs;
    EXPECT_EQ(RunAll(Snapshot(sources), options).size(), static_cast<std::size_t>(c.files));
    EXPECT_EQ(m_ledger.MostHeld, std::min(static_cast<int>(c.jobs), c.files));
  }
}

// A file's job is free once its output is written and read back and its
// library gone; the flush and rename come after, as a second step. A file
// that fails ends in the first.
TEST_F(ParallelRunTest, AFileIsWrittenThenPutInPlaceInTwoSteps) {
  RunSnapshot snapshot = Snapshot({{"a.pdf", 10}});
  snapshot.Items.push_back({"missing.pdf", m_dir + "/missing.pdf"});
  TRunPlan plan(snapshot);
  PrepareOutputFolder(snapshot, plan);
  const FacadeFactory factory = [this] { return std::make_unique<THoldingFacade>(m_ledger); };

  TWrittenFile written = WriteOneFile(snapshot, plan, 0, DefaultFileRequest(snapshot), factory, {});
  ASSERT_TRUE(written.Output);
  EXPECT_TRUE(fs::exists(written.Output->TemporaryPath()));
  EXPECT_FALSE(fs::exists(plan.Output(0)));
  EXPECT_EQ(m_ledger.Held, 0);
  EXPECT_EQ(m_ledger.LiveFacades, 0);
  const TFileOutcome done = FinishOneFile(std::move(written));
  EXPECT_TRUE(done.Succeeded);
  EXPECT_TRUE(done.Verified);
  EXPECT_EQ(done.BytesOut, 3u);
  EXPECT_TRUE(fs::exists(plan.Output(0)));

  TWrittenFile failed = WriteOneFile(snapshot, plan, 1, DefaultFileRequest(snapshot), factory, {});
  EXPECT_FALSE(failed.Output);
  EXPECT_FALSE(failed.Outcome.Succeeded);
  EXPECT_FALSE(FinishOneFile(std::move(failed)).Succeeded);
  EXPECT_FALSE(fs::exists(plan.Output(1)));
}

TEST_F(ParallelRunTest, AFileLargerThanTheBudgetAloneGoesFileToFile) {
  TParallelRunOptions options;
  options.Jobs = 2;
  options.MemoryBudget = 100;
  options.MemoryPerSourceByte = 2;
  options.MemoryFixed = 10;
  // 10 + 2 * 46 = 102 > 100; 10 + 2 * 45 = 100 fits.
  const auto outcomes = RunAll(Snapshot({{"big.pdf", 46}, {"fits.pdf", 45}}), options);
  EXPECT_TRUE(outcomes.at("big.pdf").Succeeded);
  EXPECT_TRUE(outcomes.at("big.pdf").AdvancePath);
  EXPECT_TRUE(outcomes.at("big.pdf").AdvanceForMemory);
  EXPECT_TRUE(m_ledger.AdvanceBySource.at("big.pdf"));
  EXPECT_FALSE(outcomes.at("fits.pdf").AdvancePath);
  EXPECT_FALSE(outcomes.at("fits.pdf").AdvanceForMemory);
  EXPECT_FALSE(m_ledger.AdvanceBySource.at("fits.pdf"));
  EXPECT_EQ(EstimatedDocumentMemory(45, options), 100u);
}

TEST_F(ParallelRunTest, SeveralJobsTakeTheLargestFilesFirstAndOneTakesTheList) {
  const std::vector<std::pair<std::string, std::size_t>> sources = {
      {"small.pdf", 10}, {"large.pdf", 50}, {"medium.pdf", 30}, {"tiny.pdf", 5}};
  TParallelRunOptions options;
  options.Jobs = 1;
  EXPECT_EQ(RunAll(Snapshot(sources), options).size(), 4u);
  EXPECT_EQ(m_ledger.Loaded, (std::vector<std::string>{"small.pdf", "large.pdf", "medium.pdf", "tiny.pdf"}));

  // With two, the run does not end on a large file while the other worker
  // idles: the two largest are in hand first, the smallest last.
  m_ledger.Loaded.clear();
  options.Jobs = 2;
  EXPECT_EQ(RunAll(Snapshot(sources), options).size(), 4u);
  ASSERT_EQ(m_ledger.Loaded.size(), 4u);
  const std::set<std::string> firstTwo(m_ledger.Loaded.begin(), m_ledger.Loaded.begin() + 2);
  EXPECT_EQ(firstTwo, (std::set<std::string>{"large.pdf", "medium.pdf"}));
}

// Each file's facade learns how many files run beside it, so that it adds a helper thread
// only on a core the other files leave free, and never beyond the run's --jobs: one job is
// one core. Every file here is taken before any ends.
TEST_F(ParallelRunTest, EachFileIsToldHowManyFilesRunAtOnce) {
  struct Case {
    const char* name;
    unsigned jobs;
    std::size_t files;
    unsigned told;
    bool helperOnTwoCores;  // whether a file may add a helper thread on a machine of two cores
  };
  const Case cases[] = {
      {"one job", 1, 3, 1, false},
      {"two jobs, two files", 2, 2, 2, false},
      {"more jobs than files", 3, 2, 2, false},
      {"one file", 4, 1, 1, true},
      {"two jobs, one file", 2, 1, 1, true},
      {"one job, one file", 1, 1, 1, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    m_ledger.FilesAtOnceBySource.clear();
    m_ledger.HelperBySource.clear();
    std::vector<std::pair<std::string, std::size_t>> sources;
    for (std::size_t i = 0; i < c.files; ++i) {
      std::string name = "f";  // built with += : GCC 12 warns falsely on "literal" + string at -O3
      name += std::to_string(i);
      name += ".pdf";
      sources.emplace_back(name, 10);
    }
    TParallelRunOptions options;
    options.Jobs = c.jobs;
    EXPECT_EQ(RunAll(Snapshot(sources), options).size(), c.files);
    ASSERT_EQ(m_ledger.FilesAtOnceBySource.size(), c.files);
    for (const auto& [name, told] : m_ledger.FilesAtOnceBySource)
      EXPECT_EQ(told, c.told) << name;
    for (const auto& [name, helper] : m_ledger.HelperBySource) {
      // On any machine: no helper once the files at once take all the run's jobs.
      if (c.told >= c.jobs) {
        EXPECT_FALSE(helper) << name;
      }
      if (ProcessorCount() == 2) {
        EXPECT_EQ(helper, c.helperOnTwoCores) << name;
      }
    }
  }
}

TEST_F(ParallelRunTest, StopStartsNoFurtherFile) {
  const RunSnapshot snapshot = Snapshot({{"a.pdf", 1}, {"b.pdf", 1}, {"c.pdf", 1}, {"d.pdf", 1}});
  TParallelRunOptions options;
  options.Jobs = 2;
  std::vector<std::size_t> done;
  TParallelRun* running = nullptr;
  TParallelRun run(
      snapshot, {},
      [&] {
        // The first two files ask for the stop as they begin.
        running->RequestStop();
        return std::make_unique<THoldingFacade>(m_ledger);
      },
      options);
  running = &run;
  run.SetOnFileDone([&](std::size_t index, const TFileOutcome& outcome) {
    EXPECT_TRUE(outcome.Succeeded);
    done.push_back(index);
  });
  run.Start();
  while (!run.WaitFor(std::chrono::milliseconds(20))) {
  }
  EXPECT_LE(run.FilesDone(), 2u);
  EXPECT_GE(run.FilesDone(), 1u);
  EXPECT_EQ(done.size(), run.FilesDone());
  EXPECT_FALSE(fs::exists(m_dir + "/out/c-x.pdf"));
  EXPECT_FALSE(fs::exists(m_dir + "/out/d-x.pdf"));
}

TEST_F(ParallelRunTest, ALibraryThatCannotBeMadeEndsTheRunWithItsError) {
  const RunSnapshot snapshot = Snapshot({{"a.pdf", 1}, {"b.pdf", 1}, {"c.pdf", 1}});
  TParallelRunOptions options;
  options.Jobs = 2;
  TParallelRun run(
      snapshot, {}, [] { return std::unique_ptr<TFacadeInterface>(); }, options);
  std::size_t reported = 0;
  run.SetOnFileDone([&](std::size_t, const TFileOutcome&) { ++reported; });
  run.Start();
  while (!run.WaitFor(std::chrono::milliseconds(20))) {
  }
  EXPECT_EQ(run.Error(), "The PDF library could not be created.");
  EXPECT_EQ(reported, 0u);
  EXPECT_EQ(run.FilesDone(), 0u);
}

}  // namespace
}  // namespace lq
