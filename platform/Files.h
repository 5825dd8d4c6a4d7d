// File system questions and deletion by path. Paths are bytes (normally
// UTF-8) on this system; the UTF-16 overloads serve the library's file names.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "platform/ByteString.h"

namespace lq {

// True when the path names an existing file that is not a directory
// (a symbolic link counts as what it points to).
bool FileExists(const std::string& path);
bool FileExists(const WideString& path);

// True when the path names an existing directory.
bool DirectoryExists(const std::string& path);
bool DirectoryExists(const WideString& path);

// Deletes a file (never a directory). Returns false when nothing was deleted.
bool DeleteFile(const std::string& path);
bool DeleteFile(const WideString& path);

// What identifies a file however it is named: its device and inode.
struct TFileIdentity {
  std::uint64_t Device = 0;
  std::uint64_t Inode = 0;
  bool operator==(const TFileIdentity&) const = default;
};

// What a name refers to (a symbolic link counts as what it points to).
struct TFileInfo {
  TFileIdentity Identity;
  bool Regular = false;
  bool Directory = false;
  unsigned Mode = 0;  // the permission bits, 07777
};

// Looks the path up. Returns 0 and fills info, or the system's error number
// (ENOENT, EACCES, ENAMETOOLONG, ...).
int StatFile(const std::string& path, TFileInfo& info);

// The identity of an existing file; nothing when it cannot be looked up.
std::optional<TFileIdentity> FileIdentity(const std::string& path);

// Whether the file can be opened for reading: 0, or the system's error
// number. Call it on regular files only: it opens the file without waiting.
int ProbeReadable(const std::string& path);

// Creates a directory (mode 0777 less the umask). Returns 0, or the system's
// error number; EEXIST when something already has the name.
int MakeDirectory(const std::string& path);

// True when both paths exist and name the same file, however they are
// spelled: through symbolic links, "." and ".." parts or hard links. False
// when either is missing.
bool IsSameFile(const std::string& a, const std::string& b);
bool IsSameFile(const WideString& a, const WideString& b);

}  // namespace lq
