// Unique tokens that seed new file identifiers.
#pragma once

#include <string>

namespace lq {

// Returns 8 lowercase hexadecimal characters: the start of the MD5 digest of
// 16 fresh random bytes followed by the current local day-number text.
std::string NewUniqueToken();

}  // namespace lq
