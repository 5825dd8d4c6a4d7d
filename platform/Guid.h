// New GUIDs from the operating system's random source.
#pragma once

#include "platform/ByteString.h"

namespace lq {

// Returns 16 random bytes laid out as a version 4 GUID. Throws
// std::system_error when the system has no random bytes to give.
ByteString NewGuid();

}  // namespace lq
