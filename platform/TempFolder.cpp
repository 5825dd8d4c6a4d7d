// The folder for temporary files, from the environment.
#include "platform/TempFolder.h"

#include <cstdlib>

#include "platform/Unicode.h"

namespace lq {

std::string TempFolderPath() {
  const char* fromEnvironment = std::getenv("TMPDIR");
  std::string folder = fromEnvironment != nullptr && *fromEnvironment != '\0' ? fromEnvironment : "/tmp";
  if (folder.back() != '/') folder.push_back('/');
  return folder;
}

WideString TempFolder() {
  return Utf8ToUtf16(TempFolderPath());
}

}  // namespace lq
