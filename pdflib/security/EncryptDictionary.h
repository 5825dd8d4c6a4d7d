// The Encrypt dictionary of the standard security handler: one reader (the
// source's state and parameters, the trailer's file identifier, the
// password checks in user and owner role) and one builder of new ones.
#pragma once

#include <cstdint>
#include <optional>

#include "pdflib/crypto/SecretBytes.h"
#include "pdflib/security/ObjectCrypt.h"
#include "pdflib/security/StandardSecurity.h"
#include "pdflib/structure/RaduzORUStructure.h"
#include "platform/ByteString.h"

namespace lq {

// The parameters of one Encrypt dictionary of the standard handler.
struct TEncryptParams {
  // Key length: bits for RC4 (40 to 128); for AES the crypt filter's key
  // length in bytes, 16 for AESV2 and 32 for AESV3, whatever was written.
  std::int32_t length = 0;
  std::int32_t r = 0;
  std::int32_t v = 0;
  ByteString o;
  ByteString u;
  std::int32_t p = 0;
  std::uint8_t aes = 0;  // 0 = RC4, 1 = AES
  ByteString oe;
  ByteString ue;
  ByteString perms;
  bool encryptMetadata = true;
  // False when StrF (StmF) names Identity or a crypt filter of method None:
  // the file's strings (streams) are held as they are.
  bool encryptStrings = true;
  bool encryptStreams = true;
  // The method of the crypt filter StrF and StmF name: "V2", "AESV2" or
  // "AESV3"; "None" when neither names one that encrypts; empty for
  // dictionaries of V 1 and 2, which have no crypt filters.
  ByteString cfm;
};

// What the parameters leave encrypted in the file's objects.
TCryptCoverage CoverageOf(const TEncryptParams& params);

// What a source's Encrypt entry says.
inline constexpr std::uint8_t kEncryptNone = 0;         // no Encrypt dictionary
inline constexpr std::uint8_t kEncryptStandard = 1;     // a standard handler combination we can use
inline constexpr std::uint8_t kEncryptUnsupported = 2;  // any other Encrypt dictionary

struct TEncryptReading {
  std::uint8_t state = kEncryptNone;
  // Filter and V as written, whatever the handler (V 0 when missing).
  ByteString filter;
  std::int32_t versionRead = 0;
  // Filled only when state is kEncryptStandard; all empty otherwise.
  TEncryptParams params;
};

// Reads an Encrypt dictionary (nullptr: none), following indirect values
// through its pool's resolver. Recognised: Filter Standard with V 1 or 2
// and R 2 or 3; V 4, R 4 with crypt filter V2 or AESV2; V 5, R 5 or 6 with
// AESV3. StrF and StmF each name Identity or a filter of CF; a filter of
// method None counts as Identity, and two that encrypt must agree on method
// and Length. A V2 crypt filter's Length is taken as bytes below 40 and as
// bits otherwise (both are written), 40 bits when missing. With nothing
// encrypted under V 4 the password algorithms take the dictionary's Length
// (128 bits when missing), under V 5 they are those of AESV3.
TEncryptReading ReadEncryptDictionary(const TPDFDictionary* encrypt);

// The first element of the trailer's ID array (followed when indirect) when
// it is a string; empty otherwise, also for a null trailer.
ByteString FileIdentifierOf(const TPDFDictionary* trailer);

// The strength code the parameters stand for: AES 32-byte keys 3, other AES
// 2; RC4 40-bit 0, 41 to 127 bits kStrengthRc4Other, otherwise 1.
std::uint8_t StrengthCodeOf(const TEncryptParams& params);

// The outcome of one password check.
struct TPasswordCheck {
  bool passed = false;
  // The file key, when passed.
  SecretBytes fileKey;
  // AES-256: the P held in Perms, when it decrypts to a well-formed block.
  std::optional<std::uint32_t> permsP;
};

// Checks a password (bytes as the file's producer encoded it) in the user
// role (Algorithm 6, or the AES-256 user check of revision 5 or 6) against
// parameters read with ReadEncryptDictionary and the trailer's file
// identifier. AES-256 passwords count to 127 bytes, RC4 ones to 32.
TPasswordCheck CheckUserPassword(const TEncryptParams& params, ByteView fileIdentifier, ByteView password);

// The same in the owner role: Algorithm 7 (the owner key decrypts O to the
// user password, which must pass the user check), or the AES-256 owner check.
TPasswordCheck CheckOwnerPassword(const TEncryptParams& params, ByteView fileIdentifier, ByteView password);

// A new Encrypt dictionary for strength code 0 to 4, made in pool: Filter Standard; V, R, Length and
// for AES the crypt filter StdCF by strength code (V 1 R 2 without Length;
// V 2 R 3 Length 128; V 4 R 4 AESV2; V 5 R 5 or R 6 AESV3); O and U, and under
// codes 3 and 4 OE, UE and Perms, as hexadecimal strings; then p as a signed
// 32-bit number. No
// EncryptMetadata: metadata is always encrypted. The pool owns the result.
TPDFDictionary* BuildEncryptDictionary(TPDFStructure& pool, std::int32_t strengthCode,
                                       const security::DictionaryValues& values, std::uint32_t p);

// The header version a file protected with strength needs at least: "1.4"
// for RC4, "1.6" for AES-128, "1.7" for AES-256 (both revisions).
ByteView MinimumVersionFor(std::int32_t strengthCode);

// Revision 6 belongs to PDF 2.0; a file of an earlier version says it uses
// it with the catalog's Extensions entry ADBE << /BaseVersion /1.7
// /ExtensionLevel 8 >>. Adds (or raises) that entry in a catalog held
// directly; an ADBE entry of a higher level stays, and so does an
// Extensions value held in an object of its own. Nothing for other codes or
// for files of version 2.0 and later, where revision 6 is native.
void MarkRevision6Extension(TPDFDictionary& catalog, std::int32_t strengthCode, ByteView headerVersion);

}  // namespace lq
