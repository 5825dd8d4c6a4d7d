// Byte streams: the abstract stream the PDF library reads and writes, a memory stream
// and a buffered file stream opened by UTF-16 name.
#pragma once

#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/ByteString.h"

namespace lq {

// Raised by every stream on a failed open, read, write or seek; the message names the file
// and the system's reason. SystemError() keeps the system's error number (errno) so that a
// caller can tell a full disk from a missing folder; NotRegularFile() marks a name that
// is a directory, device, FIFO or socket.
class EStreamError : public std::runtime_error {
 public:
  explicit EStreamError(const std::string& message, int systemError = 0, bool notRegularFile = false)
      : std::runtime_error(message), m_systemError(systemError), m_notRegularFile(notRegularFile) {}

  // The errno value behind the failure; 0 when there is none.
  int SystemError() const noexcept { return m_systemError; }
  bool NotRegularFile() const noexcept { return m_notRegularFile; }

 private:
  int m_systemError;
  bool m_notRegularFile;
};

class TAtomicOutput;

// A random-access byte stream. Positions and sizes are 64-bit so files over 2 GiB work.
class TRaduzORUStream {
 public:
  virtual ~TRaduzORUStream() = default;

  // Reads up to count bytes at the current position and advances past them. Returns the number
  // read: fewer than count only at the end of the stream. Throws EStreamError on a failed read.
  virtual std::size_t Read(void* buffer, std::size_t count) = 0;
  // Writes all count bytes at the current position and advances past them (extending the stream
  // when needed). Throws EStreamError when not all could be written.
  virtual void Write(const void* buffer, std::size_t count) = 0;
  // Moves the current position; a position past the end is allowed (a later write extends the
  // stream). Throws EStreamError on a negative position.
  virtual void Seek(std::int64_t position) = 0;
  virtual std::int64_t Position() const = 0;
  virtual std::int64_t Size() const = 0;
  // Pushes buffered writes to the underlying store. Throws EStreamError on failure.
  virtual void Flush() {}

  void Write(ByteView data) { Write(data.data(), data.size()); }
  // Reads up to count bytes from position (the current position moves past them); fewer
  // bytes only at the end of the stream.
  ByteString ReadAt(std::int64_t position, std::size_t count);
  // Reads exactly count bytes at the current position or throws EStreamError.
  void ReadExact(void* buffer, std::size_t count);
};

// A stream over bytes in memory.
class TMemoryStream : public TRaduzORUStream {
 public:
  TMemoryStream() = default;
  explicit TMemoryStream(ByteString data) : m_data(std::move(data)) {}

  std::size_t Read(void* buffer, std::size_t count) override;
  void Write(const void* buffer, std::size_t count) override;
  using TRaduzORUStream::Write;
  void Seek(std::int64_t position) override;
  std::int64_t Position() const override { return m_position; }
  std::int64_t Size() const override { return static_cast<std::int64_t>(m_data.size()); }

  const ByteString& Data() const { return m_data; }
  ByteString& Data() { return m_data; }

 private:
  ByteString m_data;
  std::int64_t m_position = 0;
};

// How a file stream is opened.
enum class TFileStreamMode {
  OpenRead,        // an existing file, read only; others may read it too
  CreateReadWrite  // created anew (an existing file is emptied), for reading and writing
};

// A file stream. Reads go through two read windows (a request of kReadBufferSize or more is
// one direct read), so reading an object costs one system call: a window moves on by
// kReadBufferSize bytes when a read continues near its end, and takes kSmallReadSize bytes
// (or the request) after a jump, so scattered small reads do not pull in 64 KiB each. Two windows keep two
// forward cursors (objects and the object streams they live in) from evicting each other. Writes collect in a
// buffer of kWriteBufferSize bytes, so small writes make no system call; a large write goes out directly
// after what is pending. Close (or the destructor) writes what is left; call Close to see a failed final
// write as EStreamError.
class TRaduzORUWideFileStream : public TRaduzORUStream {
 public:
  static constexpr std::size_t kReadBufferSize = 64 * 1024;
  static constexpr std::size_t kSmallReadSize = 4 * 1024;
  static constexpr std::size_t kWriteBufferSize = 1024 * 1024;

  // Opens by UTF-16 file name. Throws EStreamError when the file cannot be opened or created,
  // or is not a regular file (a device may be written). A FIFO is never waited on: it is
  // refused at once.
  TRaduzORUWideFileStream(const WideString& fileName, TFileStreamMode mode);
  // The same by path bytes.
  TRaduzORUWideFileStream(const std::string& path, TFileStreamMode mode);
  // Writes (and reads) the temporary file of an atomic output through a descriptor of its
  // own, emptying it first. The output must outlive nothing: it stays the caller's to commit.
  explicit TRaduzORUWideFileStream(const TAtomicOutput& output);
  ~TRaduzORUWideFileStream() override;
  TRaduzORUWideFileStream(const TRaduzORUWideFileStream&) = delete;
  TRaduzORUWideFileStream& operator=(const TRaduzORUWideFileStream&) = delete;

  std::size_t Read(void* buffer, std::size_t count) override;
  void Write(const void* buffer, std::size_t count) override;
  using TRaduzORUStream::Write;
  void Seek(std::int64_t position) override;
  std::int64_t Position() const override { return m_position; }
  std::int64_t Size() const override;
  void Flush() override;
  // Flushes and closes the file; later operations throw. Closing twice is harmless.
  void Close();

  const std::string& Path() const { return m_path; }

 private:
  void Open(TFileStreamMode mode);
  void CheckOpen() const;
  [[noreturn]] void Fail(const char* what) const;
  void PreadAll(std::int64_t position, char* buffer, std::size_t count, std::size_t& got);

  std::string m_path;
  int m_fd = -1;
  bool m_writable = false;
  std::int64_t m_position = 0;
  std::int64_t m_fileSize = 0;  // size on disk, excluding the pending write buffer
  struct TReadWindow {
    std::vector<char> Data;
    std::int64_t Start = 0;
    std::size_t Length = 0;
    std::uint64_t LastUse = 0;
  };
  // Copies what a window holds at the current position; 0 when none does.
  std::size_t ReadFromWindows(char* out, std::size_t count);
  // The window to fill for a read of count bytes at the current position, where its fill
  // starts (at or before the position) and how many bytes it takes.
  TReadWindow& WindowToFill(std::size_t count, std::int64_t& start, std::size_t& fill);
  void DropReadWindows();

  TReadWindow m_windows[2];
  std::uint64_t m_readClock = 0;
  std::vector<char> m_writeBuffer;
  std::int64_t m_writeStart = 0;
  std::size_t m_writeLength = 0;
};

}  // namespace lq
