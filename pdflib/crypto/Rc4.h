// The RC4 stream cipher.
#pragma once

#include "platform/ByteString.h"

namespace lq {

// Encrypts or decrypts (the same operation) data under key, from the first
// keystream byte on, nothing discarded. The result has data's length. The
// key must hold at least one byte; an empty key returns data unchanged.
ByteString Rc4Crypt(ByteView key, ByteView data);

}  // namespace lq
