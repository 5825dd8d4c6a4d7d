// Byte streams: memory and buffered POSIX file streams.
#include "platform/Streams.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "platform/AtomicFile.h"
#include "platform/Unicode.h"

namespace lq {

// The seek comes first, so the copy starts at the given position and leaves the position just past
// the last byte read. Read is repeated because one call may return fewer bytes than asked, and the
// result is then cut to the bytes that arrived. For example, asking a 100-byte memory stream for
// 10 bytes at 95 gets 5, then 0, so the result holds 5 bytes.
ByteString TRaduzORUStream::ReadAt(std::int64_t position, std::size_t count) {
  Seek(position);
  ByteString result(count, '\0');
  std::size_t got = 0;
  while (got < count) {
    const std::size_t n = Read(result.data() + got, count - got);
    if (n == 0) break;
    got += n;
  }
  result.resize(got);
  return result;
}

// A file stream's Read can stop at the end of a read window, so Read is called again until count
// bytes are in. If the stream ends first, the bytes already copied stay in buffer and the position
// has moved past them.
void TRaduzORUStream::ReadExact(void* buffer, std::size_t count) {
  std::size_t got = 0;
  while (got < count) {
    const std::size_t n = Read(static_cast<char*>(buffer) + got, count - got);
    if (n == 0) throw EStreamError("Unexpected end of stream");
    got += n;
  }
}

// A Seek may leave the position past the end, and then nothing is read. Otherwise the copy is
// limited to what remains: with 8 bytes held, position 6 and count 10, n is 2.
std::size_t TMemoryStream::Read(void* buffer, std::size_t count) {
  const auto size = static_cast<std::int64_t>(m_data.size());
  if (m_position >= size || count == 0) return 0;
  const std::size_t n = std::min(count, static_cast<std::size_t>(size - m_position));
  std::memcpy(buffer, m_data.data() + m_position, n);
  m_position += static_cast<std::int64_t>(n);
  return n;
}

// When the position is past the end, resize fills the gap with zero bytes. For example, with 4
// bytes held, position 10 and count 3, end is 13, bytes 4 to 9 become zero and the position moves
// to 13.
void TMemoryStream::Write(const void* buffer, std::size_t count) {
  if (count == 0) return;
  const auto end = static_cast<std::size_t>(m_position) + count;
  if (end > m_data.size()) m_data.resize(end, '\0');
  std::memcpy(m_data.data() + m_position, buffer, count);
  m_position = static_cast<std::int64_t>(end);
}

// No upper bound is checked, because a later Write grows the data to reach the position.
void TMemoryStream::Seek(std::int64_t position) {
  if (position < 0) throw EStreamError("Seek to a negative position");
  m_position = position;
}

TRaduzORUWideFileStream::TRaduzORUWideFileStream(const WideString& fileName, TFileStreamMode mode)
    : m_path(Utf16ToUtf8(fileName)) {
  Open(mode);
}

TRaduzORUWideFileStream::TRaduzORUWideFileStream(const std::string& path, TFileStreamMode mode)
    : m_path(path) {
  Open(mode);
}

// The descriptor is duplicated so that Close on this stream closes only its own copy, and the
// output's descriptor stays open for the caller. Both descriptors share one open file, so emptying
// it here empties the output's temporary file.
TRaduzORUWideFileStream::TRaduzORUWideFileStream(const TAtomicOutput& output)
    : m_path(output.TemporaryPath()) {
  m_writable = true;
  do {
    m_fd = ::fcntl(output.Descriptor(), F_DUPFD_CLOEXEC, 0);
  } while (m_fd < 0 && errno == EINTR);
  if (m_fd < 0) Fail("Cannot write");
  if (::ftruncate(m_fd, 0) != 0) {
    // errno is kept because close may change it, and Fail must report why the truncation failed.
    const int saved = errno;
    ::close(m_fd);
    m_fd = -1;
    errno = saved;
    Fail("Cannot write");
  }
  m_fileSize = 0;
}

TRaduzORUWideFileStream::~TRaduzORUWideFileStream() {
  try {
    Close();
  } catch (const EStreamError&) {
    // A destructor cannot report; callers that care call Close first.
  }
}

// Open fails on an empty path before any system call. Every failure leaves m_fd at -1, and
// m_fileSize is set only after the file has been accepted.
void TRaduzORUWideFileStream::Open(TFileStreamMode mode) {
  if (m_path.empty()) throw EStreamError("Cannot open a file with an empty name", ENOENT);
  m_writable = mode == TFileStreamMode::CreateReadWrite;
  // O_NONBLOCK so that a FIFO or a device never holds the open; the file is refused below
  // unless it is regular, and regular files ignore the flag.
  const int flags =
      (m_writable ? (O_RDWR | O_CREAT | O_TRUNC) : O_RDONLY) | O_CLOEXEC | O_NONBLOCK | O_NOCTTY;
  // An open cut short by a signal is tried again rather than reported.
  do {
    m_fd = ::open(m_path.c_str(), flags, 0666);
  } while (m_fd < 0 && errno == EINTR);
  if (m_fd < 0) {
    // A directory opened for writing fails in open with EISDIR. A directory opened read-only
    // succeeds and is refused below by the file-type check. Both cases set the not-regular-file
    // flag.
    if (errno == EISDIR) throw EStreamError("Cannot open " + m_path + ": it is a directory", EISDIR, true);
    Fail(m_writable ? "Cannot create" : "Cannot open");
  }
  // The type is taken from the open descriptor, not from the name, so the check applies to the
  // very file that was opened.
  struct stat info {};
  if (::fstat(m_fd, &info) != 0) {
    const int saved = errno;
    ::close(m_fd);
    m_fd = -1;
    errno = saved;
    Fail("Cannot examine");
  }
  // Sources must be regular files. Writing takes a device too (/dev/full
  // stands in for a full disk in tests), but never a FIFO or a socket.
  const bool acceptable =
      S_ISREG(info.st_mode) || (m_writable && (S_ISCHR(info.st_mode) || S_ISBLK(info.st_mode)));
  if (!acceptable) {
    ::close(m_fd);
    m_fd = -1;
    throw EStreamError("Cannot open " + m_path + ": it is not a regular file", 0, true);
  }
  // Once the file is accepted, blocking mode is restored. If the flags cannot be read, the
  // descriptor stays non-blocking.
  const int status = ::fcntl(m_fd, F_GETFL);
  if (status >= 0) ::fcntl(m_fd, F_SETFL, status & ~O_NONBLOCK);
  // For CreateReadWrite, O_TRUNC has emptied a regular file, so this starts at 0.
  m_fileSize = static_cast<std::int64_t>(info.st_size);
}

void TRaduzORUWideFileStream::CheckOpen() const {
  if (m_fd < 0) throw EStreamError("The file " + m_path + " is closed");
}

// errno is copied first because building the message allocates, and allocation may change errno.
void TRaduzORUWideFileStream::Fail(const char* what) const {
  const int error = errno;
  throw EStreamError(std::string(what) + " " + m_path + ": " + std::strerror(error), error);
}

// pread leaves the descriptor's own offset untouched. The stream keeps its position in m_position,
// so every read names its offset. got counts the bytes read so far, and a result of 0 means end of
// file.
void TRaduzORUWideFileStream::PreadAll(std::int64_t position, char* buffer, std::size_t count,
                                       std::size_t& got) {
  got = 0;
  while (got < count) {
    const ssize_t n =
        ::pread(m_fd, buffer + got, count - got, static_cast<off_t>(position) + static_cast<off_t>(got));
    if (n < 0) {
      if (errno == EINTR) continue;
      Fail("Cannot read");
    }
    if (n == 0) break;
    got += static_cast<std::size_t>(n);
  }
}

// Only the first window that holds the position is used, and the copy stops at that window's end.
// For example, with a window starting at 1000, Length 65536, position 66000 and count 1000, offset
// is 65000 and n is 536. Read fetches the rest.
std::size_t TRaduzORUWideFileStream::ReadFromWindows(char* out, std::size_t count) {
  for (TReadWindow& window : m_windows) {
    if (window.Length == 0 || m_position < window.Start ||
        m_position >= window.Start + static_cast<std::int64_t>(window.Length))
      continue;
    const auto offset = static_cast<std::size_t>(m_position - window.Start);
    const std::size_t n = std::min(count, window.Length - offset);
    std::memcpy(out, window.Data.data() + offset, n);
    m_position += static_cast<std::int64_t>(n);
    window.LastUse = ++m_readClock;
    return n;
  }
  return 0;
}

// Windows that are empty, that reach past the position, or that end 16 KiB or more before it are
// skipped. For example, with one window covering 0 to 65535, a read of 100 bytes at 65600 is a
// forward read (gap 64), so the window is refilled with 64 KiB starting at 65536. A read at 90000
// has a gap of 24464, so it is a jump. When the request would run past end plus 64 KiB, the fill
// starts at the position instead.
TRaduzORUWideFileStream::TReadWindow& TRaduzORUWideFileStream::WindowToFill(std::size_t count,
                                                                            std::int64_t& start,
                                                                            std::size_t& fill) {
  // A read a little past a window's end is a forward scan: that window moves on to the next
  // bytes after its end, so that two cursors leapfrogging through one region (objects and
  // the object streams near them) read each byte once. A read further on is a jump: moving
  // on would read the bytes in between (those of the other cursor, mostly) for nothing.
  constexpr auto kForwardGap = static_cast<std::int64_t>(kReadBufferSize / 4);
  const auto request = static_cast<std::int64_t>(count);
  for (TReadWindow& window : m_windows) {
    const std::int64_t end = window.Start + static_cast<std::int64_t>(window.Length);
    if (window.Length == 0 || m_position < end || m_position - end >= kForwardGap) continue;
    fill = kReadBufferSize;
    start = m_position + request <= end + static_cast<std::int64_t>(kReadBufferSize) ? end : m_position;
    return window;
  }
  // A jump takes the window used least recently, filled only a little beyond the request.
  TReadWindow& oldest = m_windows[0].LastUse <= m_windows[1].LastUse ? m_windows[0] : m_windows[1];
  fill = std::max(count, kSmallReadSize);
  start = m_position;
  return oldest;
}

// Every Write clears the windows here, so no later read can be served stale bytes.
void TRaduzORUWideFileStream::DropReadWindows() {
  for (TReadWindow& window : m_windows)
    window.Length = 0;
}

std::size_t TRaduzORUWideFileStream::Read(void* buffer, std::size_t count) {
  CheckOpen();
  if (count == 0) return 0;
  // Pending writes are pushed out first, so that pread sees them.
  if (m_writeLength > 0) Flush();
  char* out = static_cast<char*>(buffer);
  std::size_t done = ReadFromWindows(out, count);
  if (done == count) return done;
  const std::size_t rest = count - done;
  std::size_t got = 0;
  // A remainder of 64 KiB or more is read straight into the caller's buffer, leaving both windows
  // untouched.
  if (rest >= kReadBufferSize) {
    PreadAll(m_position, out + done, rest, got);
  } else {
    std::int64_t start = 0;
    std::size_t fill = 0;
    TReadWindow& window = WindowToFill(rest, start, fill);
    if (window.Data.size() < kReadBufferSize) window.Data.resize(kReadBufferSize);
    // Start and Length are reset before the fill, so Length always counts the bytes read from
    // Start, even when PreadAll throws part way.
    window.Length = 0;
    window.Start = start;
    PreadAll(start, window.Data.data(), fill, window.Length);
    // Short only at the end of the file.
    return done + ReadFromWindows(out + done, rest);
  }
  // Only the direct path moves the position here. On the window path, ReadFromWindows has already
  // moved it.
  m_position += static_cast<std::int64_t>(got);
  return done + got;
}

void TRaduzORUWideFileStream::Write(const void* buffer, std::size_t count) {
  CheckOpen();
  if (!m_writable) throw EStreamError("Cannot write " + m_path + ": it is open for reading only");
  if (count == 0) return;
  DropReadWindows();
  // The buffer holds one run of bytes starting at m_writeStart. A write that does not carry
  // straight on from that run, for example after a Seek, pushes the run out first.
  if (m_writeLength > 0 && m_position != m_writeStart + static_cast<std::int64_t>(m_writeLength)) Flush();
  if (m_writeLength == 0) m_writeStart = m_position;
  const char* in = static_cast<const char*>(buffer);
  // A large block goes out directly rather than through the buffer: what is pending first.
  if (count >= kWriteBufferSize) Flush();
  // After the flush above, any write of 1 MiB or more goes out with pwrite at the position,
  // looping over short writes, and never enters the buffer.
  if (m_writeLength == 0 && count >= kWriteBufferSize) {
    m_writeLength = 0;
    std::size_t put = 0;
    while (put < count) {
      const ssize_t n =
          ::pwrite(m_fd, in + put, count - put, static_cast<off_t>(m_position) + static_cast<off_t>(put));
      if (n < 0) {
        if (errno == EINTR) continue;
        Fail("Cannot write");
      }
      put += static_cast<std::size_t>(n);
    }
    m_position += static_cast<std::int64_t>(count);
    m_fileSize = std::max(m_fileSize, m_position);
    return;
  }
  // The 1 MiB buffer is allocated on the first buffered write only. When it fills, it is flushed
  // and the next run starts at the current position. For example, with 1048000 bytes pending and
  // 1000 more to write, 576 bytes fill the buffer, it is flushed, and the other 424 bytes start a
  // new run.
  if (m_writeBuffer.empty()) m_writeBuffer.resize(kWriteBufferSize);
  std::size_t put = 0;
  while (put < count) {
    const std::size_t n = std::min(count - put, kWriteBufferSize - m_writeLength);
    std::memcpy(m_writeBuffer.data() + m_writeLength, in + put, n);
    m_writeLength += n;
    put += n;
    m_position += static_cast<std::int64_t>(n);
    if (m_writeLength == kWriteBufferSize) Flush();
    if (m_writeLength == 0) m_writeStart = m_position;
  }
}

// Flush writes at m_writeStart and leaves m_position unchanged.
void TRaduzORUWideFileStream::Flush() {
  if (m_fd < 0 || m_writeLength == 0) return;
  std::size_t put = 0;
  while (put < m_writeLength) {
    const ssize_t n = ::pwrite(m_fd, m_writeBuffer.data() + put, m_writeLength - put,
                               static_cast<off_t>(m_writeStart) + static_cast<off_t>(put));
    if (n < 0) {
      if (errno == EINTR) continue;
      // The pending bytes are dropped so that Close after a failed write does not retry forever.
      m_writeLength = 0;
      Fail("Cannot write");
    }
    put += static_cast<std::size_t>(n);
  }
  // Data written inside the existing file does not shrink the size: m_fileSize only grows.
  m_fileSize = std::max(m_fileSize, m_writeStart + static_cast<std::int64_t>(m_writeLength));
  m_writeLength = 0;
}

// Pending writes stay buffered here. A later Read or a non-contiguous Write flushes them.
void TRaduzORUWideFileStream::Seek(std::int64_t position) {
  CheckOpen();
  if (position < 0) throw EStreamError("Seek to a negative position in " + m_path);
  m_position = position;
}

std::int64_t TRaduzORUWideFileStream::Size() const {
  CheckOpen();
  // The size includes pending bytes. For example, with 100 bytes on disk and a 30-byte run
  // starting at 90, the size is 120.
  if (m_writeLength > 0) return std::max(m_fileSize, m_writeStart + static_cast<std::int64_t>(m_writeLength));
  return m_fileSize;
}

void TRaduzORUWideFileStream::Close() {
  if (m_fd < 0) return;
  // If the final flush fails, the descriptor is still closed and m_fd cleared before the error
  // goes on, so a second Close does nothing.
  try {
    Flush();
  } catch (const EStreamError&) {
    ::close(m_fd);
    m_fd = -1;
    throw;
  }
  const int result = ::close(m_fd);
  m_fd = -1;
  // A close interrupted by a signal is not reported. m_fd is already -1, so later calls see a
  // closed stream.
  if (result != 0 && errno != EINTR) Fail("Cannot close");
}

}  // namespace lq
