// File questions, deletion, same-file checks, GUIDs and the temp folder.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <string_view>

#include "platform/Files.h"
#include "platform/Guid.h"
#include "platform/TempFolder.h"
#include "platform/Unicode.h"

namespace lq {
namespace {

namespace fs = std::filesystem;

// Builds a regular file, a second file, a symbolic link to the file, a directory link and a hard
// link, so every kind of path can be compared.
class FilesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "lq-files-XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    m_root = pattern;
    fs::create_directory(m_root / "dir");
    // The unnamed ofstream is closed at the end of the statement, so the content is on disk before
    // the links are made.
    std::ofstream(m_root / "dir" / "file.pdf") << "%PDF-1.4\n";
    std::ofstream(m_root / "other.pdf") << "%PDF-1.4\n";
    fs::create_symlink(m_root / "dir" / "file.pdf", m_root / "link.pdf");
    fs::create_directory_symlink(m_root / "dir", m_root / "dirlink");
    fs::create_hard_link(m_root / "dir" / "file.pdf", m_root / "hard.pdf");
  }
  void TearDown() override { fs::remove_all(m_root); }

  std::string Path(std::string_view relative) const { return (m_root / relative).string(); }

  fs::path m_root;
};

// FileExists follows links and is true only for non-directories, and an empty path gives false;
// DirectoryExists also follows the directory link.
TEST_F(FilesTest, ExistenceOfFilesAndDirectories) {
  EXPECT_TRUE(FileExists(Path("dir/file.pdf")));
  EXPECT_TRUE(FileExists(Path("link.pdf")));
  EXPECT_FALSE(FileExists(Path("dir")));
  EXPECT_FALSE(FileExists(Path("missing.pdf")));
  EXPECT_FALSE(FileExists(std::string()));
  EXPECT_TRUE(DirectoryExists(Path("dir")));
  EXPECT_TRUE(DirectoryExists(Path("dirlink")));
  EXPECT_FALSE(DirectoryExists(Path("dir/file.pdf")));
  EXPECT_FALSE(DirectoryExists(Path("missing")));
  // The UTF-16 overload must give the same answer as the UTF-8 one.
  EXPECT_TRUE(FileExists(Utf8ToUtf16(Path("dir/file.pdf"))));
}

// DeleteFile returns false and leaves a directory alone, and also returns false for a missing
// file.
TEST_F(FilesTest, DeleteRemovesFilesOnly) {
  EXPECT_FALSE(DeleteFile(Path("dir")));
  EXPECT_TRUE(DirectoryExists(Path("dir")));
  EXPECT_FALSE(DeleteFile(Path("missing.pdf")));
  EXPECT_TRUE(DeleteFile(Utf8ToUtf16(Path("other.pdf"))));
  EXPECT_FALSE(FileExists(Path("other.pdf")));
}

// IsSameFile compares the files themselves, not their spelling, so dot parts, doubled slashes,
// links and hard links all match; a missing path gives false even when both spellings are equal.
TEST_F(FilesTest, IsSameFileTable) {
  struct Case {
    std::string_view name;
    std::string a;
    std::string b;
    bool expected;
  };
  const Case cases[] = {
      {"same spelling", "dir/file.pdf", "dir/file.pdf", true},
      {"dot part", "dir/./file.pdf", "dir/file.pdf", true},
      {"dot-dot part", "dir/../dir/file.pdf", "dir/file.pdf", true},
      {"doubled slash", "dir//file.pdf", "dir/file.pdf", true},
      {"symbolic link to the file", "link.pdf", "dir/file.pdf", true},
      {"through a linked directory", "dirlink/file.pdf", "dir/file.pdf", true},
      {"hard link", "hard.pdf", "dir/file.pdf", true},
      {"different files", "other.pdf", "dir/file.pdf", false},
      {"first missing", "missing.pdf", "dir/file.pdf", false},
      {"both missing", "missing.pdf", "missing.pdf", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(IsSameFile(Path(c.a), Path(c.b)), c.expected);
    // The pair is checked again swapped and as UTF-16, so the answer is symmetric and the same
    // across both overloads.
    EXPECT_EQ(IsSameFile(Utf8ToUtf16(Path(c.b)), Utf8ToUtf16(Path(c.a))), c.expected);
  }
}

TEST(TempFolderTest, FromEnvironmentWithTrailingSlash) {
  std::optional<std::string> old;
  if (const char* value = std::getenv("TMPDIR")) old = value;
  struct Case {
    const char* value;
    std::string expected;
  };
  // An empty or unset TMPDIR falls back to /tmp/, and a slash is added only when it is missing.
  const Case cases[] = {
      {"/var/tmp/work", "/var/tmp/work/"}, {"/var/tmp/", "/var/tmp/"}, {"", "/tmp/"}, {nullptr, "/tmp/"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value ? c.value : "(unset)");
    if (c.value) {
      ::setenv("TMPDIR", c.value, 1);
    } else {
      ::unsetenv("TMPDIR");
    }
    EXPECT_EQ(TempFolderPath(), c.expected);
    EXPECT_EQ(TempFolder(), Utf8ToUtf16(c.expected));
  }
  // EXPECT failures do not stop the test, so this restore always runs and later tests see the
  // original TMPDIR.
  if (old) {
    ::setenv("TMPDIR", old->c_str(), 1);
  } else {
    ::unsetenv("TMPDIR");
  }
}

// Two calls must differ; byte 6 must carry version 4 in its high nibble and byte 8 must have its
// top two bits set to 10, the RFC 4122 variant.
TEST(GuidTest, SixteenFreshBytesWithVersionFour) {
  const ByteString a = NewGuid();
  const ByteString b = NewGuid();
  ASSERT_EQ(a.size(), 16u);
  ASSERT_EQ(b.size(), 16u);
  EXPECT_NE(a, b);
  EXPECT_EQ(static_cast<unsigned char>(a[6]) >> 4, 4u);
  EXPECT_EQ(static_cast<unsigned char>(a[8]) & 0xC0u, 0x80u);
}

}  // namespace
}  // namespace lq
