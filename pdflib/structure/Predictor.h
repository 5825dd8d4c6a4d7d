// The PNG and TIFF predictors that follow FlateDecode (and LZWDecode).
#pragma once

#include <cstddef>
#include <cstdint>

#include "pdflib/structure/Filters.h"
#include "platform/ByteString.h"

namespace lq {

// Predictor parameters of a FlateDecode parameter dictionary.
struct TPDFFlateParms {
  std::int32_t Predictor = 1;
  std::int32_t Colors = 1;
  std::int32_t BitsPerComponent = 8;
  std::int32_t Columns = 1;
};

// Undoes the predictor on inflated data and returns the decoded rows joined.
// Predictor 10 and above: PNG rows, each led by its filter-type byte; 2: TIFF
// byte differences; 3 to 9: rows unchanged; below 2: the data unchanged. A
// trailing partial row is dropped, and so is everything when a row would be
// empty (Colors, Columns or BitsPerComponent not positive). Output stops at
// maxOutput bytes, on a row boundary.
ByteString ApplyPredictor(ByteView data, const TPDFFlateParms& parms,
                          std::size_t maxOutput = kMaxDecodedStreamBytes);

}  // namespace lq
