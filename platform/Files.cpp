// File system questions and deletion through POSIX calls.
#include "platform/Files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/Unicode.h"

namespace lq {

namespace {

// An empty path fails here without a system call. stat follows symbolic links, so a dangling link
// counts as missing.
bool StatPath(const std::string& path, struct stat& info) {
  return !path.empty() && ::stat(path.c_str(), &info) == 0;
}

}  // namespace

bool FileExists(const std::string& path) {
  struct stat info {};
  // Anything but a directory passes, devices and FIFOs included.
  return StatPath(path, info) && !S_ISDIR(info.st_mode);
}

bool FileExists(const WideString& path) {
  return FileExists(Utf16ToUtf8(path));
}

bool DirectoryExists(const std::string& path) {
  struct stat info {};
  return StatPath(path, info) && S_ISDIR(info.st_mode);
}

bool DirectoryExists(const WideString& path) {
  return DirectoryExists(Utf16ToUtf8(path));
}

// For a symbolic link to a file, unlink removes the link, not its target.
bool DeleteFile(const std::string& path) {
  // unlink refuses directories on Linux, but checking first keeps that
  // promise on every POSIX system.
  return FileExists(path) && ::unlink(path.c_str()) == 0;
}

bool DeleteFile(const WideString& path) {
  return DeleteFile(Utf16ToUtf8(path));
}

int StatFile(const std::string& path, TFileInfo& info) {
  // An empty path gives ENOENT, as FileExists and MakeDirectory treat it.
  if (path.empty()) return ENOENT;
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return errno;
  info.Identity = {static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)};
  info.Regular = S_ISREG(st.st_mode);
  info.Directory = S_ISDIR(st.st_mode);
  // The mask keeps the permission, set-id and sticky bits and drops the file-type bits.
  info.Mode = static_cast<unsigned>(st.st_mode) & 07777;
  return 0;
}

std::optional<TFileIdentity> FileIdentity(const std::string& path) {
  TFileInfo info;
  if (StatFile(path, info) != 0) return std::nullopt;
  return info.Identity;
}

int ProbeReadable(const std::string& path) {
  int fd = -1;
  do {
    // O_NONBLOCK keeps a FIFO without a writer from blocking, and O_NOCTTY keeps a terminal from
    // becoming the controlling one. The open is retried when a signal interrupts it.
    fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return errno;
  ::close(fd);
  return 0;
}

int MakeDirectory(const std::string& path) {
  if (path.empty()) return ENOENT;
  // The system lowers 0777 by the umask.
  return ::mkdir(path.c_str(), 0777) == 0 ? 0 : errno;
}

bool IsSameFile(const std::string& a, const std::string& b) {
  const std::optional<TFileIdentity> first = FileIdentity(a);
  const std::optional<TFileIdentity> second = FileIdentity(b);
  // Two missing paths are not the same file.
  return first && second && *first == *second;
}

bool IsSameFile(const WideString& a, const WideString& b) {
  return IsSameFile(Utf16ToUtf8(a), Utf16ToUtf8(b));
}

}  // namespace lq
