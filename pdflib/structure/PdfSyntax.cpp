// PDF byte syntax shared by both readers.
#include "pdflib/structure/PdfSyntax.h"

#include <algorithm>
#include <cmath>

#include "pdflib/structure/RaduzORUStructure.h"
#include "pdflib/structure/StartXRef.h"

namespace lq {

namespace {

// FindInStream reads its first window at 512 bytes and doubles each round up to kForwardWindow (64
// KiB): 512, 1024, 2048 and so on up to 65536.
constexpr std::int64_t kFirstForwardWindow = 512;
constexpr std::int64_t kForwardWindow = 64 * 1024;
// Clamping to 2^62 before llround keeps the rounded value well inside a signed 64-bit integer, so
// even 1e30 converts to 2^62 without overflow.
constexpr double kLargestNumber = 4611686018427387904.0;  // 2^62
// Above 2^53 a double no longer holds every integer, so neighbouring offsets could read as the
// same value.
constexpr double kLargestExact = 9007199254740992.0;      // 2^53
// Any 18-digit run is at most 999999999999999999, below the int64 maximum of about 9.22e18, so
// value * 10 + digit in DecimalValue cannot overflow.
constexpr std::size_t kMaxDecimalDigits = 18;

// The longest leading run of "0123456789." in up to 10 bytes; accepted when it holds at
// most one ".". An empty run is accepted too; nothing after the marker is not.
bool ReadVersion(ByteView rest, ByteString& version) {
  // "%PDF-1.7\n" gives "1.7"; "%PDF-1.2.3" is refused for its two points; "%PDF-x" gives an empty
  // version and is accepted.
  if (rest.empty()) return false;
  rest = rest.substr(0, 10);
  std::size_t length = 0;
  while (length < rest.size() && (IsDigit(rest[length]) || rest[length] == '.'))
    ++length;
  const ByteView run = rest.substr(0, length);
  if (std::count(run.begin(), run.end(), '.') > 1) return false;
  version = ByteString(run);
  return true;
}

}  // namespace

std::int64_t NumberValue(const TPDFObject* object, std::int64_t def) {
  const auto* number = PDFCast<TPDFNumeric>(object);
  if (number == nullptr || !std::isfinite(number->Value())) return def;
  // The clamp happens before the rounding, so a huge value such as 1e30 becomes 2^62 rather than
  // an out-of-range llround.
  return static_cast<std::int64_t>(
      std::llround(std::clamp(number->Value(), -kLargestNumber, kLargestNumber)));
}

bool NumberAsInt64(const TPDFObject* object, std::int64_t& value) {
  const auto* number = PDFCast<TPDFNumeric>(object);
  if (number == nullptr) return false;
  const double v = number->Value();
  // Unlike NumberValue, this refuses an out-of-range value instead of clamping it, so the caller
  // can tell a bad offset from a real one.
  if (!std::isfinite(v) || v > kLargestExact || v < -kLargestExact) return false;
  value = std::llround(v);
  return true;
}

std::int64_t DecimalValue(ByteView text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
    text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t'))
    text.remove_suffix(1);
  // " 0012\t" trims to "0012" and gives 12; "1 2" gives -1 because the inner space is not a digit;
  // 19 digits give -1.
  if (text.empty() || text.size() > kMaxDecimalDigits) return -1;
  std::int64_t value = 0;
  for (const char c : text) {
    if (!IsDigit(c)) return -1;
    value = value * 10 + (c - '0');
  }
  return value;
}

std::size_t SkipWhitespaceAndComments(ByteView text, std::size_t at) {
  while (at < text.size()) {
    if (IsPdfWhitespace(text[at])) {
      ++at;
    } else if (text[at] == '%') {
      // The comment stops before its line end, and the outer loop then skips that line end as
      // whitespace.
      while (at < text.size() && text[at] != '\r' && text[at] != '\n')
        ++at;
    } else {
      break;
    }
  }
  return at;
}

bool CheckPdfHeader(ByteView window, ByteString& version, std::int64_t& headerOffset) {
  window = window.substr(0, static_cast<std::size_t>(kHeaderWindow));
  bool accepted = false;
  headerOffset = 0;
  const auto pdf = window.find("%PDF-");
  if (pdf != ByteView::npos) {
    // headerOffset is the first "%PDF-" in the window, so bytes of junk in front of the marker are
    // allowed.
    headerOffset = static_cast<std::int64_t>(pdf);
    accepted = ReadVersion(window.substr(pdf + 5), version);
  }
  // This check runs even when "%PDF-" was found, so a wrapper's version can overwrite the one read
  // there.
  if (const auto ps = window.find("%!PS-Adobe-"); ps != ByteView::npos) {
    const std::size_t after = ps + 11;
    // "PDF-" is looked for only within 20 bytes after the wrapper marker: "%!PS-Adobe-3.0 PDF-1.4"
    // finds it at 4 and gives version "1.4".
    const auto marker = window.substr(after, 20).find("PDF-");
    // A PostScript wrapper's own PDF version wins, but one that names none does not undo a
    // "%PDF-" header found beside it.
    ByteString wrapped;
    if (marker != ByteView::npos && ReadVersion(window.substr(after + marker + 4), wrapped)) {
      accepted = true;
      version = wrapped;
    }
  }
  return accepted;
}

bool IsWellFormedFileId(const TPDFObject* id) {
  const auto* array = PDFCast<TPDFArray>(id);
  if (array == nullptr || array->ItemCount() != 2) return false;
  const auto* first = PDFCast<TPDFString>(array->GetItem(0));
  // Only the first string must be non-empty; the second may be empty.
  return first != nullptr && !first->Value().empty() && PDFCast<TPDFString>(array->GetItem(1)) != nullptr;
}

bool IsCrossReferenceStream(const TPDFObject* object) {
  const auto* stream = PDFCast<TPDFStream>(object);
  return stream != nullptr && stream->Dictionary() != nullptr &&
         stream->Dictionary()->GetTypeName() == "XRef";
}

std::int64_t FindInStream(TRaduzORUStream& stream, ByteView needle, std::int64_t from, std::int64_t end) {
  from = std::max<std::int64_t>(from, 0);
  end = std::min(end, stream.Size());
  const auto length = static_cast<std::int64_t>(needle.size());
  // The needle is usually near: the window starts small and grows, so that a walk over many
  // small sections reads each only once.
  std::int64_t step = kFirstForwardWindow;
  // An empty needle, or a range shorter than the needle, gives -1.
  while (length > 0 && end - from >= length) {
    const std::int64_t count = std::min(step, end - from);
    step = std::min(step * 2, kForwardWindow);
    const ByteString window = ReadRange(stream, from, count);
    if (const auto found = window.find(needle); found != ByteString::npos)
      return from + static_cast<std::int64_t>(found);
    // A window that reached end was the last one, since nothing further lies inside the range.
    if (from + count >= end) break;
    // The next window overlaps the last length - 1 bytes, so a needle split across two reads is
    // still found: with a 9-byte needle and a 512-byte window, the next read starts 504 bytes on.
    from += count - length + 1;
  }
  return -1;
}

}  // namespace lq
