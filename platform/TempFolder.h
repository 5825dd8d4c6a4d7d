// The folder for temporary files.
#pragma once

#include <string>

#include "platform/ByteString.h"

namespace lq {

// $TMPDIR when it is set and not empty, else "/tmp"; always ending in "/".
std::string TempFolderPath();

// TempFolderPath as UTF-16, as the library keeps its folder names.
WideString TempFolder();

}  // namespace lq
