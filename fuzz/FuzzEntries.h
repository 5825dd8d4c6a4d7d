// The five ways hostile bytes enter the library, as functions of one input:
// the fuzz targets call them, and the replay test runs saved inputs through all.
#pragma once

#include "platform/ByteString.h"

namespace lq::fuzz {

// Parses the input as a sequence of PDF values, prints each and checks that
// its printed text reads back to the same text.
void ParseObjects(ByteView input);

// Runs a filter chain over the input's data. The input starts with the chain:
// a count byte, then per filter a name byte and, when its flag says so, the
// five decode parameters as 32-bit values; the rest is the data. A second
// chain is read from a stream dictionary when the data starts with "<<".
void DecodeFilters(ByteView input);

// Encrypts the input file to file with the direct pipeline, into memory.
void EncryptDirectly(ByteView input);

// Loads the input as a whole document, encrypts it and saves it into memory.
void LoadEncryptSave(ByteView input);

// Checks a password from the input against a fixed Encrypt dictionary (or
// one the input spells), derives the keys and decrypts the input's bytes.
void AuthenticateAndDecrypt(ByteView input);

}  // namespace lq::fuzz
