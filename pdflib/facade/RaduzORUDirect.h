// The direct pipeline as the facade drives it, between two open streams.
// Kept apart from the facade's interface headers so that it needs only the
// direct pipeline's own declarations.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>

#include "platform/ByteString.h"
#include "platform/Streams.h"

namespace lq {

struct TDirectEncryptionRequest {
  ByteView OwnerPassword;  // Windows-1252 bytes
  ByteView UserPassword;
  std::uint8_t HighNibble = 0;
  std::uint8_t LowNibble = 0;
  std::int32_t Strength = 0;  // 0 to 4, checked by the caller
  // The password of an encrypted source (see TFacadeInterface::SetSourcePassword);
  // without one an encrypted source is refused.
  std::optional<WideString> SourcePassword;
  // Called with i * 100 / N before object i and with 100 at the end.
  std::function<void(std::int32_t percent)> Progress;
  // Set to whether the source's cross-reference data had to be rebuilt by scanning it.
  bool* Recovered = nullptr;
  // Set to the source's page count as the copy read it, when it could be taken (see
  // TPageTreeRecord), for the read-back of the output.
  std::optional<std::int64_t>* SourcePages = nullptr;
  // Encrypt stream data and write the output on a second thread while the source is read
  // (see TSealingSink); for when a processor core is spare.
  bool OutputWorker = false;
};

// Reads input with the direct reader and writes its encrypted copy into
// output. Returns 0 on success, or the facade's code for a refusal: 409
// when the header or cross-reference data cannot be read or the trailer
// names no catalog dictionary (Root), 406 when the input is already
// encrypted and no source password was given, 450 to 452 when one was
// given and it does not open the source as owner. Errors raised (streams, parser, progress
// report) pass to the caller.
std::int32_t EncryptDirect(TRaduzORUStream& input, TRaduzORUStream& output,
                           const TDirectEncryptionRequest& request);

}  // namespace lq
