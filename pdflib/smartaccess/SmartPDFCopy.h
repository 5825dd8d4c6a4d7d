// Copying a PDF file object by object through the direct reader and writer, without
// encryption: the file-to-file pipeline's steps, used by the copy tool and its tests.
#pragma once

#include <cstdint>
#include <string>

#include "platform/Streams.h"

namespace lq {

struct TPdfCopyResult {
  bool Ok = false;
  // Why the copy was refused, when it was.
  std::string Message;
  std::int32_t Objects = 0;
};

// Reads source with TSmartPDFReader and writes every object 1 to ObjectCount under its own
// number and generation (absent ones as "null") into target, then a single cross-reference
// table and the prepared trailer (new file identifier, no "Prev"). A stream's Length is set
// to its data's byte count. The working pool is renewed past kCopyPoolLimit objects, so
// memory stays bounded. An unreadable or encrypted source is refused before anything is
// written; stream errors pass to the caller as EStreamError.
TPdfCopyResult CopyPdfObjectByObject(TRaduzORUStream& source, TRaduzORUStream& target);

inline constexpr int kCopyPoolLimit = 100;

}  // namespace lq
