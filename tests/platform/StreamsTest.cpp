// Tests of the memory and file streams: buffering must never change what is read or written.
#include "platform/Streams.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "platform/Unicode.h"

namespace lq {
namespace {

std::string TempPath(const std::string& name) {
  const char* dir = std::getenv("TMPDIR");
  // The process id keeps parallel test runs apart; /tmp is used when TMPDIR is unset or empty.
  return std::string(dir && *dir ? dir : "/tmp") + "/lq-streams-" + std::to_string(::getpid()) + "-" + name;
}

// Reads the whole file in binary through the standard library, independently of the streams under
// test.
std::string Slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

TEST(StreamsTest, MemoryStreamReadsWritesAndSeeksPastTheEnd) {
  TMemoryStream s("hello");
  char buf[8] = {};
  // Read returns the count actually read, here 5 of the 8 asked for, and 0 once at the end.
  EXPECT_EQ(s.Read(buf, 8), 5u);
  EXPECT_EQ(std::string(buf, 5), "hello");
  EXPECT_EQ(s.Read(buf, 8), 0u);
  // Seeking to 7 in a 5-byte stream and then writing fills the gap with zeros, giving "hello\0\0!"
  // of length 8.
  s.Seek(7);
  s.Write(ByteView("!"));
  EXPECT_EQ(s.Data(), ByteString("hello\0\0!", 8));
  EXPECT_EQ(s.ReadAt(1, 3), "ell");
  EXPECT_THROW(s.Seek(-1), EStreamError);
}

TEST(StreamsTest, FileStreamMixesSmallAndLargeWritesAndReadsThemBack) {
  const std::string path = TempPath("mix");
  std::string expected;
  {
    TRaduzORUWideFileStream f(Utf8ToUtf16(path), TFileStreamMode::CreateReadWrite);
    // 50000 small pieces pass through the write buffer; the big write is three buffers plus 17
    // bytes, so it is not a whole multiple.
    for (int i = 0; i < 50000; ++i) {
      const std::string piece = std::to_string(i) + " 0 obj\n";
      f.Write(ByteView(piece));
      expected += piece;
    }
    const std::string big(3 * TRaduzORUWideFileStream::kWriteBufferSize + 17, 'x');
    f.Write(ByteView(big));
    expected += big;
    // Size and Position must count bytes that are still buffered.
    EXPECT_EQ(f.Size(), static_cast<std::int64_t>(expected.size()));
    EXPECT_EQ(f.Position(), f.Size());
    // Overwrite inside what is still buffered or already written, then read back through the buffer.
    f.Seek(3);
    f.Write(ByteView("ZZ"));
    expected.replace(3, 2, "ZZ");
    // The overwrite at offset 3 must be visible whether it is still buffered or already on disk.
    EXPECT_EQ(f.ReadAt(0, 10), expected.substr(0, 10));
    // Asking for 100 bytes four before the end returns only those 4.
    EXPECT_EQ(f.ReadAt(static_cast<std::int64_t>(expected.size()) - 4, 100),
              expected.substr(expected.size() - 4));
    f.Close();
  }
  // After Close every byte, the overwrite included, must be on disk.
  EXPECT_EQ(Slurp(path), expected);

  TRaduzORUWideFileStream r(path, TFileStreamMode::OpenRead);
  EXPECT_EQ(r.Size(), static_cast<std::int64_t>(expected.size()));
  // Reads that straddle the read buffer's edge, and one larger than the buffer.
  const std::int64_t edge = TRaduzORUWideFileStream::kReadBufferSize - 3;
  EXPECT_EQ(r.ReadAt(edge - 10, 20), expected.substr(edge - 10, 20));
  EXPECT_EQ(r.ReadAt(5, 200000), expected.substr(5, 200000));
  EXPECT_EQ(r.ReadAt(100, 10), expected.substr(100, 10));
  // A stream opened with OpenRead rejects writes.
  EXPECT_THROW(r.Write(ByteView("x")), EStreamError);
  ::unlink(path.c_str());
}

// Reads in the patterns the PDF readers make (forward scans with gaps, two interleaved
// cursors, jumps back, reads across a window's end, writes between reads) must return the
// file's bytes whichever read window serves them.
TEST(StreamsTest, FileStreamReadsEveryPatternThroughItsWindows) {
  const std::string path = TempPath("windows");
  std::string expected;
  // A fixed but irregular byte pattern, so any byte served from the wrong offset shows up as a
  // mismatch.
  for (unsigned i = 0; i < 400000; ++i)
    expected += static_cast<char>((i * 7919 + i / 251) & 0xFF);
  const auto window = static_cast<std::int64_t>(TRaduzORUWideFileStream::kReadBufferSize);
  struct Case {
    const char* name;
    std::vector<std::pair<std::int64_t, std::size_t>> reads;
  };
  const Case cases[] = {
      {"forward scan with gaps",
       {{0, 10}, {3000, 40}, {9000, 5}, {window + 100, 30}, {2 * window + 9000, 12}}},
      {"two interleaved cursors",
       {{100, 50}, {300000, 50}, {200, 5000}, {300100, 70}, {window + 10, 8}, {300000 + window, 9}}},
      {"jumps back into an older window", {{250000, 10}, {1000, 10}, {250005, 20}, {900, 300}, {260000, 4}}},
      {"reads across a window's end", {{5000, 10}, {5000 + 4090, 20}, {window - 5, 10}, {2 * window - 1, 2}}},
      {"a small fill then a large read", {{123456, 3}, {123456, 70000}, {123459, 8000}}},
      {"past the end", {{399990, 100}, {400000, 10}, {500000, 10}}},
  };
  {
    std::ofstream out(path, std::ios::binary);
    out << expected;
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh stream for each case, so window state left over from an earlier case cannot hide a
    // mistake.
    TRaduzORUWideFileStream r(path, TFileStreamMode::OpenRead);
    for (const auto& [position, count] : c.reads) {
      SCOPED_TRACE(position);
      // substr would throw for a position past the size (500000 here), so positions at or beyond
      // the end expect an empty string.
      const std::string want =
          position < static_cast<std::int64_t>(expected.size()) ? expected.substr(position, count) : "";
      EXPECT_EQ(r.ReadAt(position, count), want);
    }
  }
  // A write between reads is seen by the next read of either window, and a large write
  // after a pending small one keeps both in order.
  {
    TRaduzORUWideFileStream f(path, TFileStreamMode::CreateReadWrite);
    f.Write(ByteView(expected));
    // These two reads fill one low window and one high window before the writes below land inside
    // them.
    EXPECT_EQ(f.ReadAt(10, 5), expected.substr(10, 5));
    EXPECT_EQ(f.ReadAt(300000, 5), expected.substr(300000, 5));
    f.Seek(12);
    f.Write(ByteView("ab"));
    f.Seek(300001);
    f.Write(ByteView("cd"));
    expected.replace(12, 2, "ab");
    expected.replace(300001, 2, "cd");
    // Both windows must now show the new bytes, not stale copies.
    EXPECT_EQ(f.ReadAt(10, 5), expected.substr(10, 5));
    EXPECT_EQ(f.ReadAt(300000, 5), expected.substr(300000, 5));
    const std::string large(TRaduzORUWideFileStream::kWriteBufferSize + 17, 'L');
    // A buffered small write followed by a large one must reach the file with "small" before the
    // large block.
    f.Seek(static_cast<std::int64_t>(expected.size()));
    f.Write(ByteView("small"));
    f.Write(ByteView(large));
    expected += "small" + large;
    f.Close();
  }
  EXPECT_EQ(Slurp(path), expected);
  ::unlink(path.c_str());
}

TEST(StreamsTest, FileStreamReportsOpenFailures) {
  // A missing file, a directory and a missing parent folder each throw when opened.
  EXPECT_THROW(TRaduzORUWideFileStream(TempPath("missing"), TFileStreamMode::OpenRead), EStreamError);
  EXPECT_THROW(TRaduzORUWideFileStream(std::string("/tmp"), TFileStreamMode::OpenRead), EStreamError);
  EXPECT_THROW(
      TRaduzORUWideFileStream(std::string("/nonexistent-dir/x.pdf"), TFileStreamMode::CreateReadWrite),
      EStreamError);
  // The throw is already required above; this check only inspects the message, which must contain
  // the file's name.
  try {
    TRaduzORUWideFileStream f(TempPath("missing"), TFileStreamMode::OpenRead);
  } catch (const EStreamError& e) {
    EXPECT_NE(std::string(e.what()).find("missing"), std::string::npos);
  }
}

TEST(StreamsTest, FileStreamReportsAFullDisk) {
  // /dev/full can be opened, but every write to it fails with ENOSPC; the test is skipped where
  // the device is absent.
  if (::access("/dev/full", W_OK) != 0) GTEST_SKIP() << "/dev/full is not available";
  TRaduzORUWideFileStream f(std::string("/dev/full"), TFileStreamMode::CreateReadWrite);
  // This write stays in the buffer, so the failure surfaces only at Close, which must report it
  // rather than drop it.
  f.Write(ByteView("small writes stay in the buffer"));
  try {
    f.Close();
    FAIL() << "a full disk went unnoticed";
  } catch (const EStreamError& error) {
    EXPECT_EQ(error.SystemError(), ENOSPC);
  }
}

}  // namespace
}  // namespace lq
