// Whether an encrypted source may be protected anew: the one rule both
// encryption paths apply once they have tried the source password.
#pragma once

#include <cstdint>

#include "pdflib/facade/FacadeErrors.h"

namespace lq {

// What trying the source password on an encrypted source found.
struct TSourceOpening {
  // The Encrypt dictionary is the standard handler in a form we read.
  bool Readable = false;
  bool AsOwner = false;
  // Opened only as user (not as owner).
  bool AsUser = false;
};

// kErrorNone when the source may be decrypted and protected anew; otherwise
// the refusal. Without a source password an encrypted source stays refused
// as already encrypted (406). With one, it must open the source as owner:
// protecting anew what only the user password opened would drop the
// restrictions the source's owner set.
constexpr std::int32_t SourceRefusal(bool passwordGiven, const TSourceOpening& opening) {
  if (!passwordGiven) return kErrorSourceEncrypted;
  if (!opening.Readable) return kErrorSourceEncryptionUnknown;
  if (opening.AsOwner) return kErrorNone;
  return opening.AsUser ? kErrorSourceUserOnly : kErrorSourcePasswordWrong;
}

}  // namespace lq
