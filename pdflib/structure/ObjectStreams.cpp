// Decoding object streams and keeping them within a byte budget.
#include "pdflib/structure/ObjectStreams.h"

#include <algorithm>
#include <limits>

#include "pdflib/structure/Filters.h"
#include "pdflib/structure/PdfSyntax.h"
#include "pdflib/structure/RaduzORUStructure.h"

namespace lq {

namespace {

// The next unsigned integer token in text at or after at (signs and points end it; anything
// that is not a digit or whitespace/comment before it ends the scan). False at the end.
bool NextInteger(ByteView text, std::size_t& at, std::int64_t& value) {
  at = SkipWhitespaceAndComments(text, at);
  if (at >= text.size()) return false;
  bool negative = false;
  if (text[at] == '-' || text[at] == '+') {
    negative = text[at] == '-';
    ++at;
  }
  if (at >= text.size() || !IsDigit(text[at])) return false;
  std::int64_t v = 0;
  while (at < text.size() && IsDigit(text[at])) {
    if (v < std::numeric_limits<std::int64_t>::max() / 20) v = v * 10 + (text[at] - '0');
    ++at;
  }
  // A fraction is read and dropped.
  if (at < text.size() && text[at] == '.') {
    ++at;
    while (at < text.size() && IsDigit(text[at]))
      ++at;
  }
  value = negative ? -v : v;
  return true;
}

}  // namespace

TPDFObjectStream::TPDFObjectStream(std::int32_t number, const TPDFStream& stream) : m_number(number) {
  const TPDFDictionary& dictionary = *stream.Dictionary();
  const auto* count = PDFCast<TPDFNumeric>(dictionary.GetValue("N", false));
  const auto* first = PDFCast<TPDFNumeric>(dictionary.GetValue("First", false));
  // The cross-reference data names this stream as an object stream, so it is read as one
  // whatever its /Type says: readers do, and a damaged /Type must not lose its objects.
  if (count == nullptr || first == nullptr) return;
  m_data = DecodeStreamData(stream, kMaxObjectStreamBytes);
  ReadHeader(NumberValue(first, -1), NumberValue(count, 0));
}

TPDFObjectStream::TPDFObjectStream(std::int32_t number, ByteString data, std::int64_t first,
                                   std::int64_t count)
    : m_number(number), m_data(std::move(data)) {
  ReadHeader(first, count);
}

void TPDFObjectStream::ReadHeader(std::int64_t first, std::int64_t count) {
  const auto size = static_cast<std::int64_t>(m_data.size());
  if (count <= 0 || first < 0 || first > size) {
    m_data.clear();
    return;
  }
  // The header is read as plain integers: a small stream that decodes to a long header must
  // not cost an object per number. No more slots than the header's bytes can hold.
  const ByteView header = ByteView(m_data).substr(0, static_cast<std::size_t>(first));
  const std::int64_t room =
      std::min(static_cast<std::int64_t>(header.size()) / kMinBytesPerCompressedObject + 1, size - first + 1);
  const std::int64_t wanted = std::min(count, room);
  m_slots.reserve(static_cast<std::size_t>(wanted));
  std::size_t at = 0;
  for (std::int64_t i = 0; i < wanted; ++i) {
    std::int64_t objectNumber = 0;
    std::int64_t offset = 0;
    if (!NextInteger(header, at, objectNumber) || !NextInteger(header, at, offset)) break;
    m_slots.emplace_back(static_cast<std::int32_t>(std::clamp<std::int64_t>(objectNumber, -1, INT32_MAX)),
                         offset);
  }
  m_slots.shrink_to_fit();
  m_valid = !m_slots.empty();
  // The header is read: only the object texts are kept, moved down in place.
  m_data.erase(0, m_valid ? static_cast<std::size_t>(first) : m_data.size());
  m_data.shrink_to_fit();
  m_first = 0;
}

std::optional<ByteView> TPDFObjectStream::ObjectText(std::int32_t objectNumber, std::int64_t index) const {
  if (!m_valid) return std::nullopt;
  std::size_t k = index >= 0 ? static_cast<std::size_t>(index) : m_slots.size();
  if (k >= m_slots.size() || m_slots[k].first != objectNumber) {
    // The entry's index is wrong, but the stream's own header still names the object.
    k = 0;
    while (k < m_slots.size() && m_slots[k].first != objectNumber)
      ++k;
    if (k == m_slots.size()) return std::nullopt;
  }
  const auto size = static_cast<std::int64_t>(m_data.size());
  const std::int64_t start = m_first + m_slots[k].second;
  if (start < 0 || start > size) return std::nullopt;
  std::int64_t end = size;
  if (k + 1 < m_slots.size()) end = m_first + m_slots[k + 1].second;
  // A header whose offsets do not rise gives the object the rest of the data.
  if (end < start || end > size) end = size;
  return ByteView(m_data).substr(static_cast<std::size_t>(start), static_cast<std::size_t>(end - start));
}

std::size_t TPDFObjectStream::Bytes() const {
  return m_data.capacity() + m_slots.capacity() * sizeof(m_slots[0]) + sizeof(*this);
}

const TPDFObjectStream* TObjectStreamCache::Find(std::int32_t number) {
  const auto found = m_index.find(number);
  if (found == m_index.end()) return nullptr;
  m_list.splice(m_list.begin(), m_list, found->second);
  return m_list.front().get();
}

const TPDFObjectStream* TObjectStreamCache::Add(std::unique_ptr<TPDFObjectStream> objectStream) {
  const std::int32_t number = objectStream->Number();
  if (const auto found = m_index.find(number); found != m_index.end()) {
    m_bytes -= (*found->second)->Bytes();
    m_list.erase(found->second);
  }
  m_bytes += objectStream->Bytes();
  m_list.push_front(std::move(objectStream));
  m_index[number] = m_list.begin();
  while (m_bytes > m_budget && m_list.size() > 1) {
    m_bytes -= m_list.back()->Bytes();
    m_index.erase(m_list.back()->Number());
    m_list.pop_back();
  }
  return m_list.front().get();
}

void TObjectStreamCache::Clear() {
  m_list.clear();
  m_index.clear();
  m_bytes = 0;
}

}  // namespace lq
