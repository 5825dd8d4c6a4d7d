// File system questions and deletion by path. Paths are UTF-8 on this
// system; the UTF-16 overloads serve the library's UTF-16 file names.
#pragma once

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

// True when both paths exist and name the same file, however they are
// spelled: through symbolic links, "." and ".." parts or hard links. False
// when either is missing.
bool IsSameFile(const std::string& a, const std::string& b);
bool IsSameFile(const WideString& a, const WideString& b);

}  // namespace lq
