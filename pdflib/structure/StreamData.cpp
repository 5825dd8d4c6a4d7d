// Locating a stream's data between "stream" and "endstream".
#include "pdflib/structure/StreamData.h"

#include <algorithm>

#include "pdflib/structure/PdfSyntax.h"

namespace lq {

namespace {

constexpr ByteView kEndStream = "endstream";
constexpr ByteView kEndObj = "endobj";

// A stream whose "endstream" was lost (damaged or cut) still ends where its object does:
// its data is every byte up to the first "endobj", so that the content is kept.
std::optional<TStreamDataSpan> DataUpToEndObj(ByteView text, std::size_t start) {
  const auto found = text.find(kEndObj, start);
  if (found == ByteView::npos) return std::nullopt;
  return TStreamDataSpan{start, found - start};
}

}  // namespace

std::optional<std::size_t> StreamDataStart(ByteView text, std::size_t afterDictionary) {
  // Only blanks and comments may stand between the dictionary and "stream": a keyword
  // further on belongs to bytes that are not this object's.
  if (afterDictionary > text.size()) return std::nullopt;
  std::size_t at = SkipWhitespaceAndComments(text, afterDictionary);
  if (text.substr(at, 6) != "stream") return std::nullopt;
  at += 6;
  const std::size_t afterKeyword = at;
  while (at < text.size() && IsPadding(text[at]))
    ++at;
  if (at < text.size() && text[at] == '\r') {
    ++at;
    if (at < text.size() && text[at] == '\n') ++at;
    return at;
  }
  if (at < text.size() && text[at] == '\n') return at + 1;
  // Some writers put the data on the keyword's own line ("stream (Potato) Tj"): it starts
  // after the padding when a blank or delimiter ends the keyword.
  if (at < text.size() && (at > afterKeyword || IsPdfDelimiter(text[at]))) return at;
  return std::nullopt;
}

std::optional<TStreamDataSpan> FindStreamData(ByteView text, std::size_t afterDictionary,
                                              std::optional<std::int64_t> declaredLength) {
  if (afterDictionary == 0 || afterDictionary > text.size()) return std::nullopt;
  const std::optional<std::size_t> dataStart = StreamDataStart(text, afterDictionary);
  if (!dataStart) return std::nullopt;
  const std::size_t start = *dataStart;
  const std::size_t room = text.size() - start;

  if (declaredLength && *declaredLength >= 0 && static_cast<std::uint64_t>(*declaredLength) <= room) {
    const auto length = static_cast<std::size_t>(*declaredLength);
    const std::size_t end = start + length;
    // Right: only blanks between the data and "endstream" (or "endobj", when the object lost
    // its "endstream").
    std::size_t next = end;
    while (next < text.size() && IsPdfWhitespace(text[next]))
      ++next;
    if (text.substr(next, kEndStream.size()) == kEndStream) return TStreamDataSpan{start, length};
    if (text.substr(next, kEndObj.size()) == kEndObj && text.find(kEndStream, start) == ByteView::npos)
      return TStreamDataSpan{start, length};
    // Too long: an "endstream" starts before "/Length" ends (perhaps inside the keyword,
    // whose bytes are never data).
    const auto before = text.substr(0, std::min(text.size(), end + kEndStream.size())).rfind(kEndStream);
    const bool tooLong = before != ByteView::npos && before >= start && before < end;
    // Too short: every byte up to the next "endstream" is data.
    if (!tooLong)
      if (const auto found = text.find(kEndStream, end); found != ByteView::npos)
        return TStreamDataSpan{start, found - start};
    // Too long: the nearest "endstream" in front of where the data would end.
    if (before != ByteView::npos && before >= start) return TStreamDataSpan{start, before - start};
    return DataUpToEndObj(text, start);
  }
  // Absent, not a number, or beyond the object: the data runs to the first "endstream".
  const auto found = text.find(kEndStream, start);
  if (found == ByteView::npos) return DataUpToEndObj(text, start);
  return TStreamDataSpan{start, found - start};
}

}  // namespace lq
