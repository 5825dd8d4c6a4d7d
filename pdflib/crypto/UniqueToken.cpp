// NewUniqueToken.
#include "pdflib/crypto/UniqueToken.h"

#include "pdflib/crypto/Digests.h"
#include "pdflib/crypto/Hex.h"
#include "pdflib/crypto/Random.h"
#include "platform/Clock.h"

namespace lq {

std::string NewUniqueToken() {
  // The random bytes stand where a GUID would: sixteen unpredictable bytes,
  // drawn through RandomBytes so that tests can make the token repeatable.
  const ByteString seed = RandomBytes(16) + DayNumberTextNow();
  return HexLower(Md5Digest(seed)).substr(0, 8);
}

}  // namespace lq
