// Decoding a stream object: its dictionary's filter list applied to its data.
#include <algorithm>

#include "pdflib/structure/Filters.h"
#include "pdflib/structure/RaduzORUStructure.h"

namespace lq {

namespace {

// Each field starts at the default of a fresh TPDFDecodeParms and passes it to GetInteger as the
// fallback, so only the keys given in the dictionary change the result.
TPDFDecodeParms ReadDecodeParms(const TPDFDictionary& parms) {
  TPDFDecodeParms p;
  p.Predictor = parms.GetInteger("Predictor", p.Predictor);
  p.Colors = parms.GetInteger("Colors", p.Colors);
  p.BitsPerComponent = parms.GetInteger("BitsPerComponent", p.BitsPerComponent);
  p.Columns = parms.GetInteger("Columns", p.Columns);
  p.EarlyChange = parms.GetInteger("EarlyChange", p.EarlyChange);
  return p;
}

// Anything that PDFCast does not yield as a dictionary leaves the filter's HasParms false and its
// Parms at their defaults.
void AttachParms(TPDFFilterItem& filter, const TPDFObject* parms) {
  const auto* dictionary = PDFCast<TPDFDictionary>(parms);
  if (dictionary == nullptr) return;
  filter.HasParms = true;
  filter.Parms = ReadDecodeParms(*dictionary);
}

}  // namespace

TPDFFilterList ReadFilterList(const TPDFDictionary& dictionary) {
  TPDFFilterList filters;
  const TPDFObject* filterValue = dictionary.GetValue("Filter", true);
  // "Filter" may be a single name or an array; array items that are not names are dropped, and a
  // value of any other type gives an empty list.
  if (const auto* name = PDFCast<TPDFName>(filterValue)) {
    filters.push_back(TPDFFilterItem{name->Value(), false, {}});
  } else if (const auto* array = PDFCast<TPDFArray>(filterValue)) {
    for (int i = 0; i < array->ItemCount(); ++i) {
      if (const auto* item = PDFCast<TPDFName>(array->GetItem(i)))
        filters.push_back(TPDFFilterItem{item->Value(), false, {}});
    }
  }
  if (filters.empty()) return filters;

  const TPDFObject* parmsValue = dictionary.GetValue("DecodeParms", true);
  // "DP" is consulted only when "DecodeParms" is absent.
  if (parmsValue == nullptr) parmsValue = dictionary.GetValue("DP", true);
  // A lone dictionary belongs to the first filter only.
  if (PDFCast<TPDFDictionary>(parmsValue) != nullptr) {
    AttachParms(filters.front(), parmsValue);
  } else if (const auto* array = PDFCast<TPDFArray>(parmsValue)) {
    // Items are taken as they are: a reference to a parameter dictionary
    // attaches nothing.
    const int count = std::min(array->ItemCount(), static_cast<int>(filters.size()));
    // Parameter items beyond the filter count are ignored, and filters past the array's end keep
    // no parameters.
    for (int i = 0; i < count; ++i)
      AttachParms(filters[static_cast<std::size_t>(i)], array->GetItem(i));
  }
  return filters;
}

ByteString DecodeStreamData(const TPDFStream& stream, std::size_t maxOutput) {
  const TPDFDictionary* dictionary = stream.Dictionary();
  // A stream without a dictionary has no filters to apply, so its data comes back as stored.
  if (dictionary == nullptr) return stream.Data();
  return DecodeFilterChain(stream.Data(), ReadFilterList(*dictionary), maxOutput);
}

ByteString TPDFStream::GetDecodedData() const {
  // Relies on DecodeStreamData's default maxOutput.
  return DecodeStreamData(*this);
}

}  // namespace lq
