// Locating the last cross-reference section through "startxref".
#include "pdflib/structure/StartXRef.h"

#include <algorithm>
#include <exception>

namespace lq {

namespace {

// Backward searches read this much at a time; any window size finds the same last occurrence.
constexpr std::int64_t kSearchWindow = 256 * 1024;
// The offset lines after "startxref" are short; more than this is not read.
constexpr std::int64_t kMaxStartXRefText = 64 * 1024;

// NUL counts as blank here, along with the usual whitespace bytes.
bool IsBlank(char c) {
  return c == ' ' || c == '\t' || c == '\f' || c == '\r' || c == '\n' || c == '\0';
}

ByteView Trim(ByteView text) {
  while (!text.empty() && IsBlank(text.front()))
    text.remove_prefix(1);
  while (!text.empty() && IsBlank(text.back()))
    text.remove_suffix(1);
  return text;
}

// A decimal integer with an optional sign and nothing else; 0 when the text is not one.
std::int64_t LineValue(ByteView line) {
  line = Trim(line);
  if (const auto percent = line.find('%'); percent != ByteView::npos) line = Trim(line.substr(0, percent));
  bool negative = false;
  if (!line.empty() && (line.front() == '+' || line.front() == '-')) {
    negative = line.front() == '-';
    line.remove_prefix(1);
  }
  // The 18-digit limit keeps the accumulation below 10^18, so it cannot overflow int64; a 19-digit
  // offset therefore reads as 0.
  if (line.empty() || line.size() > 18) return 0;
  std::int64_t value = 0;
  for (const char c : line) {
    if (c < '0' || c > '9') return 0;
    value = value * 10 + (c - '0');
  }
  // A negative result such as "-5" is returned, but FindStartXRef discards it because only values
  // above 0 count.
  return negative ? -value : value;
}

}  // namespace

ByteString ReadRange(TRaduzORUStream& stream, std::int64_t position, std::int64_t count) {
  if (position < 0) position = 0;
  const std::int64_t size = stream.Size();
  // A position at or past the end, or a count of zero or less, returns an empty text without
  // reading.
  if (position >= size || count <= 0) return {};
  count = std::min(count, size - position);
  return stream.ReadAt(position, static_cast<std::size_t>(count));
}

std::int64_t FindLastInStream(TRaduzORUStream& stream, ByteView needle, std::int64_t begin,
                              std::int64_t end) {
  begin = std::max<std::int64_t>(begin, 0);
  end = std::min(end, stream.Size());
  const auto length = static_cast<std::int64_t>(needle.size());
  // An empty needle, or a range shorter than the needle, cannot match.
  if (length == 0 || end - begin < length) return -1;
  std::int64_t windowEnd = end;
  while (true) {
    const std::int64_t windowStart = std::max(begin, windowEnd - kSearchWindow);
    const ByteString window = ReadRange(stream, windowStart, windowEnd - windowStart);
    if (const auto found = window.rfind(needle); found != ByteString::npos)
      return windowStart + static_cast<std::int64_t>(found);
    if (windowStart == begin) return -1;
    // The next window ends length−1 bytes past this window's start. With "%%EOF" (5 bytes), a
    // match that starts up to 4 bytes before windowStart is read whole in the next pass.
    windowEnd = windowStart + length - 1;
  }
}

std::int64_t FindStartXRef(TRaduzORUStream& stream) {
  try {
    const std::int64_t endMark = FindLastInStream(stream, "%%EOF", 0, stream.Size());
    if (endMark < 0) return 0;
    // The search ends at endMark, so the keyword must lie wholly before "%%EOF".
    const std::int64_t keyword = FindLastInStream(stream, "startxref", 0, endMark);
    if (keyword < 0) return 0;
    // 9 is the length of "startxref".
    const std::int64_t textStart = keyword + 9;
    const ByteString text = ReadRange(stream, textStart, std::min(endMark - textStart, kMaxStartXRefText));
    std::int64_t result = 0;
    std::size_t lineStart = 0;
    // Looping to i == size also evaluates the last line when it has no terminator.
    for (std::size_t i = 0; i <= text.size(); ++i) {
      if (i < text.size() && text[i] != '\r' && text[i] != '\n' && text[i] != '\0') continue;
      const std::int64_t value = LineValue(ByteView(text).substr(lineStart, i - lineStart));
      // Later positive lines overwrite earlier ones, so "123\n456" gives 456.
      if (value > 0) result = value;
      lineStart = i + 1;
    }
    return result;
  } catch (const std::exception&) {
    return 0;
  }
}

}  // namespace lq
