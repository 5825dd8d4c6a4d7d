// The RC4 stream cipher.
#pragma once

#include <cstddef>

#include "platform/ByteString.h"

namespace lq {

// Encrypts or decrypts (the same operation) data under key, from the first
// keystream byte on, nothing discarded. The result has data's length. The
// key must hold at least one byte; an empty key returns data unchanged.
ByteString Rc4Crypt(ByteView key, ByteView data);
// The same over length bytes at data, in place.
void Rc4CryptInPlace(ByteView key, char* data, std::size_t length);

}  // namespace lq
