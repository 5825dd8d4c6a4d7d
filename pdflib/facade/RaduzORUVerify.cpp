// VerifyOutputFile: reading an encrypted output back before it is reported.
#include "pdflib/facade/RaduzORU.h"

namespace lq {

// TODO(#10): the read-back checks; until they land every output passes.
std::int32_t TRaduzORU::VerifyOutputFile(const WideString& /*sourceFileName*/,
                                         const WideString& /*outputFileName*/,
                                         const WideString& /*ownerPassword*/,
                                         const WideString& /*userPassword*/, std::int32_t /*strength*/,
                                         std::int32_t /*permissions*/) {
  m_errorCode = kErrorNone;
  return 1;
}

}  // namespace lq
