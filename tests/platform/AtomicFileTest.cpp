// Atomic outputs: the final name holds the old file or the whole new one,
// never a part; temporaries are found, kept while in use and cleaned up.
#include "platform/AtomicFile.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "platform/Streams.h"
#include "tests/support/TestPdf.h"

namespace lq {
namespace {

namespace fs = std::filesystem;

using test::ReadFile;
using test::WriteFile;

// Each test gets its own fresh directory, so entry counts and stray temporaries belong to that
// test alone.
class AtomicFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "lq-atomic-XXXXXX").string();
    // mkdtemp replaces the six X characters in place and creates the directory, which is why the
    // pattern is a mutable string passed through data(); a null return stops the test before
    // m_root is set.
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    m_root = pattern;
  }
  // remove_all also takes away any temporaries that a failing test left behind.
  void TearDown() override { fs::remove_all(m_root); }

  std::string Path(const std::string& name) const { return (m_root / name).string(); }
  // Counts every entry in the root (files, links and directories alike); the tests use it to show
  // that nothing is left beside the output.
  std::size_t Entries() const {
    return static_cast<std::size_t>(std::distance(fs::directory_iterator(m_root), fs::directory_iterator()));
  }

  fs::path m_root;
};

TEST_F(AtomicFileTest, TheFinalNameChangesOnlyAtCommit) {
  WriteFile(Path("out.pdf"), "old");
  TAtomicOutput output(Path("out.pdf"));
  // The temporary must sit in the target's own directory and must name the target back through
  // TemporaryTarget; it is created with owner read and write bits only.
  const fs::path temporary = output.TemporaryPath();
  EXPECT_EQ(temporary.parent_path(), m_root);
  EXPECT_EQ(TemporaryTarget(temporary.filename().string()), "out.pdf");
  EXPECT_EQ(fs::status(temporary).permissions(), fs::perms::owner_read | fs::perms::owner_write);
  {
    // The stream is opened on the output object itself and closed inside this block, before Commit
    // runs.
    TRaduzORUWideFileStream stream(output);
    stream.Write(ByteView("new content"));
    stream.Close();
  }
  // The temporary is written and closed, yet the final name still holds the old content until
  // Commit.
  EXPECT_EQ(ReadFile(Path("out.pdf")), "old");
  // 0640 is owner read and write plus group read, which are the bits checked after Commit.
  output.SetMode(0640);
  output.Commit();
  EXPECT_EQ(ReadFile(Path("out.pdf")), "new content");
  EXPECT_EQ(fs::status(Path("out.pdf")).permissions(),
            fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  EXPECT_FALSE(fs::exists(temporary));
  EXPECT_EQ(Entries(), 1u);
}

// Leaving the scope by exception destroys the stream and the output without Commit; the temporary
// must then be removed and the old file kept.
TEST_F(AtomicFileTest, WithoutCommitNothingChangesAndTheTemporaryGoes) {
  WriteFile(Path("out.pdf"), "old");
  std::string temporary;
  try {
    TAtomicOutput output(Path("out.pdf"));
    temporary = output.TemporaryPath();
    TRaduzORUWideFileStream stream(output);
    stream.Write(ByteView("half"));
    throw std::runtime_error("the writer fails");
  } catch (const std::runtime_error&) {
  }
  // Confirms the path was captured, so the existence check below is not passing on an empty
  // string.
  EXPECT_FALSE(temporary.empty());
  EXPECT_FALSE(fs::exists(temporary));
  EXPECT_EQ(ReadFile(Path("out.pdf")), "old");
  EXPECT_EQ(Entries(), 1u);
}

// Following the link would overwrite precious.pdf; instead the link itself must become a regular
// file holding the new content.
TEST_F(AtomicFileTest, ASymbolicLinkAtTheFinalNameIsReplacedNotFollowed) {
  WriteFile(Path("precious.pdf"), "precious");
  fs::create_symlink(Path("precious.pdf"), Path("out.pdf"));
  TAtomicOutput output(Path("out.pdf"));
  // Writing straight to the temporary path, without a stream, is enough for Commit to publish it.
  WriteFile(output.TemporaryPath(), "new");
  output.Commit();
  EXPECT_FALSE(fs::is_symlink(Path("out.pdf")));
  EXPECT_EQ(ReadFile(Path("out.pdf")), "new");
  EXPECT_EQ(ReadFile(Path("precious.pdf")), "precious");
}

// With no SetMode call, Commit must carry the existing file's bits (owner read and write here)
// over to the replacement.
TEST_F(AtomicFileTest, WithoutAModeAnExistingFileKeepsItsBits) {
  WriteFile(Path("out.pdf"), "old");
  fs::permissions(Path("out.pdf"), fs::perms::owner_read | fs::perms::owner_write);
  TAtomicOutput output(Path("out.pdf"));
  output.Commit();
  EXPECT_EQ(fs::status(Path("out.pdf")).permissions(), fs::perms::owner_read | fs::perms::owner_write);
}

// Errors expose the errno value: ENOENT when the folder is missing at construction, and EISDIR at
// Commit when the target is a directory.
TEST_F(AtomicFileTest, FailuresCarryTheSystemsReason) {
  try {
    TAtomicOutput output(Path("missing/out.pdf"));
    FAIL() << "a missing folder takes no file";
  } catch (const EStreamError& error) {
    EXPECT_EQ(error.SystemError(), ENOENT);
  }
  // A directory under the final name lets construction succeed but makes Commit fail; the
  // temporary must still be removed and the directory left in place.
  fs::create_directory(Path("out.pdf"));
  TAtomicOutput output(Path("out.pdf"));
  const std::string temporary = output.TemporaryPath();
  try {
    output.Commit();
    FAIL() << "a folder is never replaced";
  } catch (const EStreamError& error) {
    EXPECT_EQ(error.SystemError(), EISDIR);
  }
  EXPECT_FALSE(fs::exists(temporary));
  EXPECT_TRUE(fs::is_directory(Path("out.pdf")));
}

TEST(TemporaryNameTest, TargetsOfTemporaryNames) {
  struct Case {
    const char* name;
    std::optional<std::string> target;
  };
  // A name is accepted only with a leading dot, a non-empty target, ".lockquill-tmp-" and exactly
  // six letters or digits at the very end; a temporary of a temporary resolves to the innermost
  // target.
  const Case cases[] = {
      {".a.pdf.lockquill-tmp-Ab12Cd", "a.pdf"},
      {"..a.pdf.lockquill-tmp-Ab12Cd.lockquill-tmp-XXyy99", "a.pdf"},
      {"a.pdf.lockquill-tmp-Ab12Cd", std::nullopt},
      {".a.pdf.lockquill-tmp-Ab12C", std::nullopt},
      {".a.pdf.lockquill-tmp-Ab1-Cd", std::nullopt},
      {".a.pdf.lockquill-tmp-Ab12Cd.bak", std::nullopt},
      {"..lockquill-tmp-Ab12Cd", std::nullopt},
      {".a.pdf", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(TemporaryTarget(c.name), c.target);
  }
  EXPECT_EQ(TemporaryStem("a.pdf"), "a.pdf");
  // A 300-character name is cut so that the dot (1), the stem, ".lockquill-tmp-" (15) and the
  // six-character suffix (6) add up to 255, leaving a 233-character stem.
  EXPECT_EQ(1 + TemporaryStem(std::string(300, 'x')).size() + 15 + 6, 255u);
}

TEST_F(AtomicFileTest, StaleTemporariesGoLiveOnesAndOthersStay) {
  WriteFile(Path(".a.pdf.lockquill-tmp-Ab12Cd"), "stale");
  WriteFile(Path(".b.pdf.lockquill-tmp-Ab12Cd"), "not asked for");
  WriteFile(Path(".a.pdf.lockquill-tmp-too-long"), "not ours");
  WriteFile(Path("a.pdf"), "the output itself");
  WriteFile(Path("elsewhere"), "kept");
  fs::create_symlink(Path("elsewhere"), Path(".a.pdf.lockquill-tmp-Link01"));
  fs::create_directory(Path(".a.pdf.lockquill-tmp-Dir001"));
  // The live output's temporary matches the pattern too, but it must survive because it is still
  // in use.
  TAtomicOutput live(Path("a.pdf"));

  // Only ".a.pdf.lockquill-tmp-Ab12Cd" qualifies: the b.pdf temporary fails the predicate,
  // "too-long" fails the six-character suffix, and the link and the directory are not regular
  // files.
  const std::size_t removed =
      RemoveStaleTemporaries(m_root.string(), [](const std::string& name) { return name == "a.pdf"; });
  EXPECT_EQ(removed, 1u);
  EXPECT_FALSE(fs::exists(Path(".a.pdf.lockquill-tmp-Ab12Cd")));
  EXPECT_TRUE(fs::exists(live.TemporaryPath()));
  EXPECT_TRUE(fs::exists(Path(".b.pdf.lockquill-tmp-Ab12Cd")));
  EXPECT_TRUE(fs::exists(Path(".a.pdf.lockquill-tmp-too-long")));
  EXPECT_TRUE(fs::is_symlink(Path(".a.pdf.lockquill-tmp-Link01")));
  EXPECT_TRUE(fs::is_directory(Path(".a.pdf.lockquill-tmp-Dir001")));
  EXPECT_EQ(ReadFile(Path("a.pdf")), "the output itself");
  EXPECT_EQ(ReadFile(Path("elsewhere")), "kept");
}

// Opening a FIFO for reading could block while waiting for a writer; every open here must instead
// fail at once with NotRegularFile.
TEST_F(AtomicFileTest, StreamsRefuseWhatIsNotARegularFileWithoutWaiting) {
  ASSERT_EQ(::mkfifo(Path("fifo.pdf").c_str(), 0600), 0);
  for (TFileStreamMode mode : {TFileStreamMode::OpenRead, TFileStreamMode::CreateReadWrite}) {
    for (const std::string& path : {Path("fifo.pdf"), m_root.string(), std::string("/dev/null")}) {
      SCOPED_TRACE(path);
      // A device can be written to; only a source must be a regular file.
      if (mode == TFileStreamMode::CreateReadWrite && path == "/dev/null") continue;
      try {
        TRaduzORUWideFileStream stream(path, mode);
        FAIL() << "opened";
      } catch (const EStreamError& error) {
        EXPECT_TRUE(error.NotRegularFile()) << error.what();
      }
    }
  }
  // A missing file reports ENOENT and is not counted as not-regular, so callers can tell the two
  // reasons apart.
  try {
    TRaduzORUWideFileStream stream(Path("missing.pdf"), TFileStreamMode::OpenRead);
    FAIL() << "opened";
  } catch (const EStreamError& error) {
    EXPECT_EQ(error.SystemError(), ENOENT);
    EXPECT_FALSE(error.NotRegularFile());
  }
}

}  // namespace
}  // namespace lq
