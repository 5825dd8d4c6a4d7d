// Atomic outputs through a temporary renamed into place, and the clean-up
// of stale temporaries.
#include "platform/AtomicFile.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>

#include "platform/Streams.h"

namespace lq {

namespace {

constexpr std::size_t kRandomLength = 6;
// The longest file name the system takes (NAME_MAX on Linux file systems).
constexpr std::size_t kMaxFileName = 255;

std::string FolderOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

std::string NameOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

bool IsRandomPart(std::string_view text) {
  if (text.size() != kRandomLength) return false;
  for (char c : text) {
    const bool alnum = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
    if (!alnum) return false;
  }
  return true;
}

}  // namespace

std::string TemporaryStem(std::string_view finalName) {
  const std::size_t room = kMaxFileName - 1 - (sizeof(kTemporaryMarker) - 1) - kRandomLength;
  return std::string(finalName.substr(0, room));
}

std::optional<std::string> TemporaryTarget(std::string_view fileName) {
  const std::string_view marker(kTemporaryMarker);
  bool matched = false;
  std::string name(fileName);
  while (name.size() > 1 + marker.size() + kRandomLength && name[0] == '.') {
    const std::size_t at = name.size() - kRandomLength - marker.size();
    if (std::string_view(name).substr(at, marker.size()) != marker) break;
    if (!IsRandomPart(std::string_view(name).substr(at + marker.size()))) break;
    name = name.substr(1, at - 1);
    matched = true;
  }
  if (!matched || name.empty() || name == "." || name == "..") return std::nullopt;
  return name;
}

unsigned CurrentUmask() {
  // umask() can only be read by setting it, which would race with other
  // threads creating files; Linux shows it in /proc instead.
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("Umask:", 0) == 0)
      return static_cast<unsigned>(std::strtoul(line.c_str() + 6, nullptr, 8));
  }
  return 022;
}

TAtomicOutput::TAtomicOutput(std::string finalPath) : m_finalPath(std::move(finalPath)) {
  const std::string name = NameOf(m_finalPath);
  if (name.empty() || name == "." || name == "..")
    throw EStreamError("Cannot write " + m_finalPath + ": it names a folder", EISDIR, true);
  const std::string folder = FolderOf(m_finalPath);
  std::string pattern =
      (folder == "/" ? "/" : folder + "/") + "." + TemporaryStem(name) + kTemporaryMarker + "XXXXXX";
  // mkstemp creates the file with O_EXCL and mode 0600.
  const int fd = ::mkostemp(pattern.data(), O_CLOEXEC);
  if (fd < 0) {
    const int error = errno;
    throw EStreamError("Cannot create a file beside " + m_finalPath + ": " + std::strerror(error), error);
  }
  m_fd = fd;
  m_temporaryPath = std::move(pattern);
  // A fresh file nobody else knows of: the lock cannot be taken elsewhere.
  ::flock(m_fd, LOCK_EX | LOCK_NB);
}

TAtomicOutput::~TAtomicOutput() {
  Discard();
}

void TAtomicOutput::Discard() {
  if (m_done) return;
  m_done = true;
  ::unlink(m_temporaryPath.c_str());
  if (m_fd >= 0) ::close(m_fd);
  m_fd = -1;
}

void TAtomicOutput::FailAndDiscard(const char* what, int error) {
  Discard();
  throw EStreamError(std::string(what) + " " + m_finalPath + ": " + std::strerror(error), error);
}

void TAtomicOutput::StartWriteback() {
#ifdef __linux__
  if (m_fd >= 0) (void)::sync_file_range(m_fd, 0, 0, SYNC_FILE_RANGE_WRITE);
#endif
}

void TAtomicOutput::Commit() {
  if (m_done) throw EStreamError("Cannot commit " + m_finalPath + " twice", EINVAL);
  const int fd = ::open(m_temporaryPath.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) FailAndDiscard("Cannot reopen the temporary of", errno);
  struct stat info {};
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    const int error = S_ISREG(info.st_mode) ? errno : EINVAL;
    ::close(fd);
    FailAndDiscard("Cannot examine the temporary of", error);
  }
  unsigned mode = 0666 & ~CurrentUmask();
  if (m_mode) {
    mode = *m_mode;
  } else {
    struct stat existing {};
    if (::lstat(m_finalPath.c_str(), &existing) == 0 && S_ISREG(existing.st_mode))
      mode = existing.st_mode & 07777;
  }
  // The data reaches the disk before the name does, so that after a power
  // loss the final name holds the old file or the whole new one. A
  // temporary that replaces another temporary needs no flush of its own: the
  // outer commit makes it.
  const bool flush = !TemporaryTarget(NameOf(m_finalPath)).has_value();
  if (::fchmod(fd, static_cast<mode_t>(mode)) != 0 || (flush && ::fsync(fd) != 0)) {
    const int error = errno;
    ::close(fd);
    FailAndDiscard("Cannot finish", error);
  }
  ::close(fd);
  if (::rename(m_temporaryPath.c_str(), m_finalPath.c_str()) != 0) FailAndDiscard("Cannot replace", errno);
  m_done = true;
  if (m_fd >= 0) ::close(m_fd);
  m_fd = -1;
}

std::size_t RemoveStaleTemporaries(const std::string& folder,
                                   const std::function<bool(const std::string& finalName)>& ours) {
  std::unique_ptr<DIR, int (*)(DIR*)> dir(::opendir(folder.c_str()), &::closedir);
  if (!dir) return 0;
  const int folderFd = ::dirfd(dir.get());
  std::size_t removed = 0;
  while (const dirent* entry = ::readdir(dir.get())) {
    const std::string name = entry->d_name;
    if (name.find(kTemporaryMarker) == std::string::npos) continue;
    const std::optional<std::string> target = TemporaryTarget(name);
    if (!target || !ours(*target)) continue;
    const int fd = ::openat(folderFd, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) continue;
    struct stat opened {};
    struct stat named {};
    // Only a regular file, still under that name, that no live writer locks.
    const bool stale = ::fstat(fd, &opened) == 0 && S_ISREG(opened.st_mode) &&
                       ::flock(fd, LOCK_EX | LOCK_NB) == 0 &&
                       ::fstatat(folderFd, name.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0 &&
                       named.st_dev == opened.st_dev && named.st_ino == opened.st_ino;
    if (stale && ::unlinkat(folderFd, name.c_str(), 0) == 0) ++removed;
    ::close(fd);
  }
  return removed;
}

}  // namespace lq
