// The stream decoding chain: each filter of the list in order.
#include "pdflib/structure/Filters.h"

#include "pdflib/structure/ASCII85Decode.h"
#include "pdflib/structure/ASCIIHexDecode.h"
#include "pdflib/structure/FlateDecode.h"
#include "pdflib/structure/LZWDecode.h"
#include "pdflib/structure/Predictor.h"

namespace lq {

namespace {

ByteString DecodeFlate(ByteView data, const TPDFFilterItem& filter, std::size_t maxOutput) {
  ByteString inflated = InflateData(data, maxOutput);
  if (!filter.HasParms || filter.Parms.Predictor <= 1) return inflated;
  const TPDFDecodeParms& p = filter.Parms;
  return ApplyPredictor(inflated, TPDFFlateParms{p.Predictor, p.Colors, p.BitsPerComponent, p.Columns},
                        maxOutput);
}

ByteString DecodeLzw(ByteView data, const TPDFFilterItem& filter, std::size_t maxOutput) {
  TPDFLZWDecompressor lzw;
  TPDFLZWParms parms;
  bool earlyChange = true;
  if (filter.HasParms) {
    const TPDFDecodeParms& p = filter.Parms;
    parms = TPDFLZWParms{p.Predictor, p.Colors, p.BitsPerComponent, p.Columns};
    earlyChange = p.EarlyChange == 1;
  }
  lzw.SetEarlyChange(earlyChange);
  return lzw.Decompress(data, parms, maxOutput);
}

}  // namespace

ByteString DecodeFilterChain(ByteView data, const TPDFFilterList& filters, std::size_t maxOutput) {
  ByteString current(data);
  for (const TPDFFilterItem& filter : filters) {
    const ByteString& name = filter.Name;
    if (name == "FlateDecode" || name == "Fl") {
      current = DecodeFlate(current, filter, maxOutput);
    } else if (name == "ASCII85Decode" || name == "A85") {
      current = DecodeASCII85(current, maxOutput);
    } else if (name == "ASCIIHexDecode") {
      current = DecodeASCIIHex(current, maxOutput);
    } else if (name == "LZWDecode") {
      current = DecodeLzw(current, filter, maxOutput);
    }
    // Any other filter (images, run-length, crypt filters) is not decoded
    // here: its bytes go on to the next filter as they are.
  }
  return current;
}

}  // namespace lq
