// Encrypting and decrypting every string and stream inside one PDF object
// under a given key: the rule both the direct pipeline and the document
// model apply to each indirect object.
#pragma once

#include <stdexcept>

#include "pdflib/crypto/Aes.h"
#include "pdflib/structure/RaduzORUStructure.h"
#include "platform/ByteString.h"

namespace lq {

// Objects nested deeper than this are refused (the walk raises
// EObjectCryptError) rather than left partly unencrypted.
inline constexpr int kMaxCryptNesting = 2 * kMaxNesting;

// Which of an object's strings and streams are held encrypted. A source's
// crypt filter Identity (or one of method None) leaves all strings or all
// streams as they are; EncryptMetadata false leaves its Metadata streams so.
struct TCryptCoverage {
  bool strings = true;
  bool streams = true;
  bool metadata = true;
};

class EObjectCryptError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Encrypts object in place under key: every string's bytes, and every
// stream's data exactly as stored (still filtered) with its Length made a
// direct number of the new byte count; dictionaries and arrays are walked
// in order, a stream's dictionary after its data, keys never. AES-CBC with
// a fresh random IV in front (aes), else RC4. Numbers, names, booleans,
// null and references stay. The only string left alone is the Contents of
// a signature dictionary (Type Sig with a ByteRange), which the standard
// keeps unencrypted; a string or stream held twice inside object is
// transformed once. A null object is ignored. Strings or streams coverage
// leaves out stay as they are (a stream's dictionary is still walked);
// coverage.metadata is for the caller to apply, this walk skips no stream
// by its Type.
// Raises EObjectCryptError for an empty key or nesting past the limit.
// cipher (when given) keeps the AES set-up between calls: a caller that
// walks many objects passes the same one; without it the walk makes its own.
void EncryptPDFObject(TPDFObject* object, ByteView key, bool aes, const TCryptCoverage& coverage = {},
                      TAesStringCipher* cipher = nullptr);

// What EncryptPDFObject makes of the bytes of one string or stream under key; raises
// EObjectCryptError for an empty key.
ByteString EncryptPDFBytes(ByteView data, ByteView key, bool aes, TAesStringCipher* cipher = nullptr);
// The same written over out, whose memory is kept for the next string.
void EncryptPDFBytesInto(ByteView data, ByteView key, bool aes, ByteString& out,
                         TAesStringCipher* cipher = nullptr);

// The inverse walk. A stream whose Type is XRef is left alone, and so is
// one whose Type is Metadata when coverage.metadata is false; their
// dictionaries are not walked either. Strings or streams coverage leaves out
// stay as they are. Bytes that do not decrypt (AES with a bad length or
// padding) become empty. An empty key changes nothing.
void DecryptPDFObject(TPDFObject* object, ByteView key, bool aes, const TCryptCoverage& coverage,
                      TAesStringCipher* cipher = nullptr);

}  // namespace lq
