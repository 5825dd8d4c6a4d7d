// File system questions and deletion through POSIX calls.
#include "platform/Files.h"

#include <sys/stat.h>
#include <unistd.h>

#include "platform/Unicode.h"

namespace lq {

namespace {

bool StatPath(const std::string& path, struct stat& info) {
  return !path.empty() && ::stat(path.c_str(), &info) == 0;
}

}  // namespace

bool FileExists(const std::string& path) {
  struct stat info {};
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

bool DeleteFile(const std::string& path) {
  // unlink refuses directories on Linux, but checking first keeps that
  // promise on every POSIX system.
  return FileExists(path) && ::unlink(path.c_str()) == 0;
}

bool DeleteFile(const WideString& path) {
  return DeleteFile(Utf16ToUtf8(path));
}

bool IsSameFile(const std::string& a, const std::string& b) {
  struct stat first {};
  struct stat second {};
  return StatPath(a, first) && StatPath(b, second) && first.st_dev == second.st_dev &&
         first.st_ino == second.st_ino;
}

bool IsSameFile(const WideString& a, const WideString& b) {
  return IsSameFile(Utf16ToUtf8(a), Utf16ToUtf8(b));
}

}  // namespace lq
