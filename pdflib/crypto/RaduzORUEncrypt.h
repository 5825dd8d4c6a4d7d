// The library's cryptographic primitives in one include: digests, ciphers,
// random bytes and unique tokens.
#pragma once

#include "pdflib/crypto/Aes.h"
#include "pdflib/crypto/CryptoError.h"
#include "pdflib/crypto/Digests.h"
#include "pdflib/crypto/Hex.h"
#include "pdflib/crypto/Random.h"
#include "pdflib/crypto/Rc4.h"
#include "pdflib/crypto/SecretBytes.h"
#include "pdflib/crypto/UniqueToken.h"
