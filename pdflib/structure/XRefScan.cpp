// Scanning a whole file for its objects, object streams and trailers.
#include "pdflib/structure/XRefScan.h"
#include "pdflib/structure/StreamData.h"

#include <algorithm>
#include <limits>
#include <string>

#include "pdflib/structure/Filters.h"
#include "pdflib/structure/ObjectStreams.h"
#include "pdflib/structure/PdfSyntax.h"
#include "pdflib/structure/RaduzORUStructure.h"
#include "pdflib/structure/StartXRef.h"

namespace lq {

namespace {

// The file is read this much at a time.
constexpr std::int64_t kScanChunk = 1024 * 1024;
// Bytes that must follow a position for any keyword or object header to be recognised there.
constexpr std::int64_t kLookAhead = 64;
// A dictionary is first parsed from this many bytes; a longer one from windows four times larger.
constexpr std::int64_t kFirstDictionaryWindow = 4096;
constexpr std::int64_t kMaxDictionaryWindow = 16 * 1024 * 1024;
// Dictionaries longer than their first window are parsed from larger windows only until this
// many bytes (beyond a share of the file size) were parsed, so that a file of unterminated
// dictionaries cannot make the scan quadratic.
constexpr std::int64_t kLargeDictionaryBudget = 64 * 1024 * 1024;
constexpr ByteView kEndStream = "endstream";

std::size_t DecimalDigits(std::int64_t value) {
  std::size_t digits = 1;
  for (; value >= 10; value /= 10)
    ++digits;
  return digits;
}
constexpr ByteView kEndObj = "endobj";
// An object's text runs to the next known object or section. Headers of replaced definitions
// are not entries, so one of them becomes a section at least every this many bytes: no
// object's text runs further past its end, however many replaced definitions follow it.
constexpr std::int64_t kBoundaryStep = 64 * 1024;

bool IsTokenEnd(ByteView text, std::size_t at) {
  return at >= text.size() || IsPdfWhitespace(text[at]) || IsPdfDelimiter(text[at]);
}

// Digits at `at` (at most maxDigits, value at most maxValue); false when there are none or too many.
bool ReadDigits(ByteView text, std::size_t& at, std::size_t maxDigits, std::int64_t maxValue,
                std::int64_t& value) {
  const std::size_t from = at;
  value = 0;
  while (at < text.size() && IsDigit(text[at])) {
    if (at - from >= maxDigits) return false;
    value = value * 10 + (text[at] - '0');
    ++at;
  }
  return at > from && value <= maxValue;
}

bool SkipBlanks(ByteView text, std::size_t& at) {
  const std::size_t from = at;
  while (at < text.size() && IsPdfWhitespace(text[at]))
    ++at;
  return at > from;
}

class TScanner {
 public:
  TScanner(TRaduzORUStream& stream, std::int64_t maxEntries)
      : m_stream(stream), m_size(stream.Size()), m_maxEntries(maxEntries) {
    m_largeDictionaryBudget = kLargeDictionaryBudget + m_size;
  }

  TXRefScanResult Run();

 private:
  ByteView At(std::int64_t position, std::int64_t wanted);
  std::int64_t ObjectAt(std::int64_t position, const TObjectHeader& header);
  std::int64_t TrailerAt(std::int64_t position);
  void AddSection(std::int64_t position);
  // The value at position, parsed from windows that grow while it is cut; nullptr when it
  // cannot be read. end is where it ends.
  TPDFObject* ParseValue(TPDFStructure& pool, std::int64_t position, std::int64_t& end);
  std::int64_t AfterDictionary(std::int64_t position, const TObjectHeader& header,
                               const TPDFDictionary& dictionary, std::int64_t dictionaryEnd);
  // Where a stream's data ends, -1 when that is not known. Without search only a "/Length"
  // that checks out tells.
  std::int64_t StreamDataEnd(const TPDFDictionary& dictionary, std::int64_t dataStart, bool search);
  void ReadObjectStreamHeader(std::int32_t streamNumber, const TPDFDictionary& dictionary,
                              std::int64_t dataStart, std::int64_t dataEnd);
  void OfferTrailer(const TPDFDictionary& dictionary);
  void Record(std::int64_t number, const TXRefEntry& entry);
  ByteString ComposeTrailer() const;

  TRaduzORUStream& m_stream;
  std::int64_t m_size;
  std::int64_t m_maxEntries;
  std::int64_t m_largeDictionaryBudget = 0;
  ByteString m_window;
  std::int64_t m_windowStart = 0;
  // A search for "endstream" from here found none up to the end of the file.
  std::int64_t m_noEndStreamFrom = -1;
  std::int64_t m_lastBoundary = 0;
  // Where the last object's value (or stream) ended.
  std::int64_t m_lastObjectEnd = 0;
  bool m_objectSinceSection = false;
  TXRefScanResult m_result;

  // The newest trailer naming a root, and the newest catalog object.
  std::int32_t m_rootNumber = 0;
  std::int32_t m_rootGeneration = 0;
  ByteString m_info;
  ByteString m_id;
  ByteString m_encrypt;
  // The same keys from the newest trailer that has them, root or not.
  ByteString m_anyInfo;
  ByteString m_anyId;
  ByteString m_anyEncrypt;
  // Numbers whose newest definition is a plain dictionary with a "Pages" entry: one bit each.
  std::vector<bool> m_hasPages;
  std::int32_t m_catalogNumber = 0;
  std::int32_t m_catalogGeneration = 0;
  std::int64_t m_catalogOffset = -1;
  // The newest object that is a security handler's dictionary ("Filter", "O", "U" and "P"),
  // for a file whose trailers naming it were all lost.
  std::int32_t m_securityNumber = 0;
  std::int32_t m_securityGeneration = 0;
  std::int64_t m_securityOffset = -1;
};

ByteView TScanner::At(std::int64_t position, std::int64_t wanted) {
  const std::int64_t end = std::min(m_size, position + wanted);
  const auto windowEnd = m_windowStart + static_cast<std::int64_t>(m_window.size());
  if (position < m_windowStart || end > windowEnd) {
    m_window = ReadRange(m_stream, position, std::max(kScanChunk, wanted));
    m_windowStart = position;
  }
  return ByteView(m_window).substr(static_cast<std::size_t>(position - m_windowStart));
}

TXRefScanResult TScanner::Run() {
  std::int64_t position = 0;
  // The byte in front of position: headers and keywords count only after whitespace or a delimiter.
  char previous = '\n';
  while (position < m_size) {
    const ByteView text = At(position, kLookAhead);
    const bool toEnd = m_windowStart + static_cast<std::int64_t>(m_window.size()) >= m_size;
    std::int64_t jump = -1;
    std::size_t i = 0;
    for (; i < text.size(); ++i) {
      if (!toEnd && i + kLookAhead > text.size()) break;
      const char c = text[i];
      const char before = previous;
      previous = c;
      // Most bytes start nothing: they are looked at once.
      if (!IsDigit(c) && c != 't' && c != 'x' && c != 's') continue;
      if (!IsPdfWhitespace(before) && !IsPdfDelimiter(before)) continue;
      const std::int64_t here = position + static_cast<std::int64_t>(i);
      if (IsDigit(c)) {
        TObjectHeader header;
        if (MatchObjectHeader(text.substr(i), header)) {
          jump = ObjectAt(here, header);
          break;
        }
      } else if (c == 't' && text.substr(i, 7) == "trailer" && IsTokenEnd(text, i + 7)) {
        jump = TrailerAt(here);
        break;
      } else if ((c == 'x' && text.substr(i, 4) == "xref" && IsTokenEnd(text, i + 4)) ||
                 (c == 's' && text.substr(i, 9) == "startxref" && IsTokenEnd(text, i + 9))) {
        AddSection(here);
      }
    }
    if (jump >= 0) {
      position = jump;
      previous = ' ';
    } else {
      position += static_cast<std::int64_t>(i);
    }
  }
  if (m_lastObjectEnd > 0 && m_size - m_lastObjectEnd >= kBoundaryStep)
    m_result.Sections.push_back(m_lastObjectEnd);
  m_result.Trailer = ComposeTrailer();
  // Numbers dropped at the end (a cross-reference stream's own) leave no empty entries behind.
  auto& entries = m_result.Entries;
  while (!entries.empty() && !entries.back().Filled)
    entries.pop_back();
  entries.shrink_to_fit();
  return std::move(m_result);
}

void TScanner::Record(std::int64_t number, const TXRefEntry& entry) {
  if (number < 1 || number >= m_maxEntries) return;
  auto& entries = m_result.Entries;
  if (static_cast<std::int64_t>(entries.size()) <= number)
    entries.resize(static_cast<std::size_t>(number) + 1);
  entries[static_cast<std::size_t>(number)] = entry;
  if (m_hasPages.size() < entries.size()) m_hasPages.resize(entries.size());
  m_hasPages[static_cast<std::size_t>(number)] = false;
}

std::int64_t TScanner::ObjectAt(std::int64_t position, const TObjectHeader& header) {
  Record(header.Number, TXRefEntry{position, header.Generation, 'n', true});
  m_objectSinceSection = true;
  // A long run of bytes that are no object (junk, a hole) ends the object in front of it.
  if (m_lastObjectEnd > 0 && position - m_lastObjectEnd >= kBoundaryStep)
    m_result.Sections.push_back(m_lastObjectEnd);
  if (position - m_lastBoundary >= kBoundaryStep) {
    m_result.Sections.push_back(position);
    m_lastBoundary = position;
  }
  const std::int64_t afterHeader = position + static_cast<std::int64_t>(header.End);
  const ByteView ahead = At(afterHeader, kLookAhead);
  const std::size_t open = SkipWhitespaceAndComments(ahead, 0);
  TPDFStructure pool;
  std::int64_t end = 0;
  const TPDFObject* value = ParseValue(pool, afterHeader + static_cast<std::int64_t>(open), end);
  m_lastObjectEnd = value != nullptr ? end : afterHeader;
  const auto* dictionary = PDFCast<TPDFDictionary>(value);
  // The scan goes on inside any other value: a damaged one may have taken in the next header.
  if (dictionary == nullptr) return afterHeader;
  m_lastObjectEnd = AfterDictionary(position, header, *dictionary, end);
  return m_lastObjectEnd;
}

void TScanner::AddSection(std::int64_t position) {
  // Only the first keyword after an object ends it: a run of keywords costs one section.
  if (!m_objectSinceSection) return;
  m_result.Sections.push_back(position);
  m_objectSinceSection = false;
}

std::int64_t TScanner::TrailerAt(std::int64_t position) {
  AddSection(position);
  const std::int64_t afterKeyword = position + 7;
  const ByteView ahead = At(afterKeyword, kLookAhead);
  const std::size_t open = SkipWhitespaceAndComments(ahead, 0);
  if (ahead.substr(open, 2) != "<<") return afterKeyword;
  TPDFStructure pool;
  std::int64_t end = 0;
  const auto* dictionary =
      PDFCast<TPDFDictionary>(ParseValue(pool, afterKeyword + static_cast<std::int64_t>(open), end));
  if (dictionary == nullptr) return afterKeyword;
  OfferTrailer(*dictionary);
  return end;
}

TPDFObject* TScanner::ParseValue(TPDFStructure& pool, std::int64_t position, std::int64_t& end) {
  for (std::int64_t window = kFirstDictionaryWindow;; window *= 4) {
    const ByteView text = At(position, window).substr(0, static_cast<std::size_t>(window));
    std::size_t consumed = 0;
    TPDFObject* object = pool.ParseTextAt(text, consumed);
    const bool cut = consumed >= text.size() && position + static_cast<std::int64_t>(text.size()) < m_size;
    if (!cut) {
      end = position + static_cast<std::int64_t>(consumed);
      return consumed > 0 ? object : nullptr;
    }
    if (window * 4 > kMaxDictionaryWindow || m_largeDictionaryBudget < window * 4) return nullptr;
    m_largeDictionaryBudget -= window * 4;
  }
}

std::int64_t TScanner::AfterDictionary(std::int64_t position, const TObjectHeader& header,
                                       const TPDFDictionary& dictionary, std::int64_t dictionaryEnd) {
  const ByteString type = dictionary.GetTypeName();
  const bool hasPages = dictionary.GetValue("Pages", false) != nullptr;
  if (hasPages && static_cast<std::size_t>(header.Number) < m_hasPages.size())
    m_hasPages[static_cast<std::size_t>(header.Number)] = true;
  if (type == "Catalog" && hasPages) {
    m_catalogNumber = header.Number;
    m_catalogGeneration = header.Generation;
    m_catalogOffset = position;
  }
  if (PDFCast<TPDFName>(dictionary.GetValue("Filter", false)) != nullptr &&
      PDFCast<TPDFString>(dictionary.GetValue("O", false)) != nullptr &&
      PDFCast<TPDFString>(dictionary.GetValue("U", false)) != nullptr &&
      dictionary.GetValue("P", false) != nullptr) {
    m_securityNumber = header.Number;
    m_securityGeneration = header.Generation;
    m_securityOffset = position;
  }
  if (type == "XRef") {
    // Cross-reference data, not an object of the document: it ends the object before it.
    Record(header.Number, TXRefEntry{});
    m_result.Sections.push_back(position);
    OfferTrailer(dictionary);
  }
  const std::optional<std::size_t> start = StreamDataStart(At(dictionaryEnd, kLookAhead), 0);
  if (!start) return dictionaryEnd;
  const std::int64_t dataStart = dictionaryEnd + static_cast<std::int64_t>(*start);
  // A cross-reference stream's data belongs to no object: when its length does not check out,
  // the scan goes on inside it rather than pass every object up to some later "endstream".
  const std::int64_t dataEnd = StreamDataEnd(dictionary, dataStart, type != "XRef");
  if (dataEnd < 0) return dataStart;
  if (type == "ObjStm") ReadObjectStreamHeader(header.Number, dictionary, dataStart, dataEnd);
  return dataEnd;
}

std::int64_t TScanner::StreamDataEnd(const TPDFDictionary& dictionary, std::int64_t dataStart, bool search) {
  // A direct "/Length" counts only when "endstream" follows it; the search below finds the
  // data of a stream whose length is wrong, indirect or missing.
  std::int64_t length = -1;
  if (NumberAsInt64(dictionary.GetValue("Length", false), length) && length >= 0 &&
      length <= m_size - dataStart) {
    const ByteString after = ReadRange(m_stream, dataStart + length, kLookAhead);
    std::size_t at = 0;
    SkipBlanks(after, at);
    if (ByteView(after).substr(at, kEndStream.size()) == kEndStream) return dataStart + length;
  }
  if (!search) return -1;
  if (m_noEndStreamFrom >= 0 && dataStart >= m_noEndStreamFrom) return -1;
  const std::int64_t found = FindInStream(m_stream, kEndStream, dataStart, m_size);
  if (found < 0) {
    m_noEndStreamFrom = dataStart;
    return found;
  }
  // A stream whose own "endstream" was damaged ends at its "endobj" when an object header
  // follows it: the next stream's "endstream" would swallow the objects in between.
  const std::int64_t endObj = FindInStream(m_stream, kEndObj, dataStart, found);
  if (endObj >= 0) {
    const ByteView after = At(endObj + static_cast<std::int64_t>(kEndObj.size()), kLookAhead);
    std::size_t at = 0;
    SkipBlanks(after, at);
    TObjectHeader header;
    if (MatchObjectHeader(after.substr(at), header)) return endObj;
  }
  return found;
}

void TScanner::ReadObjectStreamHeader(std::int32_t streamNumber, const TPDFDictionary& dictionary,
                                      std::int64_t dataStart, std::int64_t dataEnd) {
  const std::int64_t count = NumberValue(dictionary.GetValue("N", false), 0);
  const std::int64_t first = NumberValue(dictionary.GetValue("First", false), -1);
  if (count <= 0 || first <= 0 || first > static_cast<std::int64_t>(kMaxObjectStreamBytes)) return;
  const ByteString raw = ReadRange(
      m_stream, dataStart, std::min(dataEnd - dataStart, static_cast<std::int64_t>(kMaxObjectStreamBytes)));
  // Only the header is decoded: the numbers are all the scan needs.
  const ByteString decoded =
      DecodeFilterChain(raw, ReadFilterList(dictionary), static_cast<std::size_t>(first));
  const ByteView text = ByteView(decoded).substr(0, static_cast<std::size_t>(first));
  const std::int64_t slots = std::min(count, first / kMinBytesPerCompressedObject + 1);
  std::size_t at = 0;
  for (std::int64_t index = 0; index < slots; ++index) {
    std::int64_t number = 0;
    std::int64_t offset = 0;
    at = SkipWhitespaceAndComments(text, at);
    if (!ReadDigits(text, at, 10, std::numeric_limits<std::int32_t>::max(), number)) return;
    at = SkipWhitespaceAndComments(text, at);
    if (!ReadDigits(text, at, 18, std::numeric_limits<std::int64_t>::max(), offset)) return;
    Record(number, TXRefEntry{streamNumber, static_cast<std::int32_t>(index), 'c', true});
  }
}

void TScanner::OfferTrailer(const TPDFDictionary& dictionary) {
  const auto text = [&](ByteView key) {
    const TPDFObject* value = dictionary.GetValue(key, false);
    return value != nullptr ? value->ToText() : ByteString();
  };
  const auto keep = [](ByteString& newest, ByteString value) {
    if (!value.empty()) newest = std::move(value);
  };
  keep(m_anyInfo, text("Info"));
  keep(m_anyId, text("ID"));
  keep(m_anyEncrypt, text("Encrypt"));
  const auto* root = PDFCast<TPDFIndRef>(dictionary.GetValue("Root", false));
  if (root == nullptr) return;
  m_rootNumber = root->ObjectNumber();
  m_rootGeneration = root->Generation();
  m_info = text("Info");
  m_id = text("ID");
  m_encrypt = text("Encrypt");
}

ByteString TScanner::ComposeTrailer() const {
  const auto& entries = m_result.Entries;
  const auto found = [&](std::int32_t number) {
    return number > 0 && static_cast<std::size_t>(number) < entries.size() &&
           (entries[static_cast<std::size_t>(number)].Kind == 'n' ||
            entries[static_cast<std::size_t>(number)].Kind == 'c');
  };
  // A root in an object stream cannot be looked at here; a plain one must have a page tree.
  const auto catalogLike = [&](std::int32_t n) {
    return entries[static_cast<std::size_t>(n)].Kind == 'c' || m_hasPages[static_cast<std::size_t>(n)];
  };
  // The catalog counts only when no later definition of its number replaced it.
  const bool catalog =
      found(m_catalogNumber) && entries[static_cast<std::size_t>(m_catalogNumber)].Field2 == m_catalogOffset;
  std::int32_t number = m_rootNumber;
  std::int32_t generation = m_rootGeneration;
  if (!found(number) || (!catalogLike(number) && catalog)) {
    if (!catalog) return {};
    number = m_catalogNumber;
    generation = m_catalogGeneration;
  }
  ByteString trailer = "<</Root " + std::to_string(number) + " " + std::to_string(generation) + " R";
  // The root's own trailer first; a key it lacks comes from the newest trailer that has it, so
  // that an encrypted file stays refused even when its newest trailer lost its root.
  const auto add = [&](const char* key, const ByteString& own, const ByteString& any) {
    const ByteString& value = own.empty() ? any : own;
    if (!value.empty()) trailer += std::string("/") + key + " " + value;
  };
  // An Info reference to an object the scan did not find would be a dangling reference in
  // the output, which readers take for damage: there is no Info then.
  const auto missing = [&](const ByteString& value) {
    std::size_t at = 0;
    std::int64_t referenced = 0;
    std::int64_t referencedGeneration = 0;
    const ByteView text(value);
    return ReadDigits(text, at, 10, std::numeric_limits<std::int32_t>::max(), referenced) &&
           SkipBlanks(text, at) && ReadDigits(text, at, 5, kHighestGeneration, referencedGeneration) &&
           SkipBlanks(text, at) && text.substr(at) == "R" && !found(static_cast<std::int32_t>(referenced));
  };
  const ByteString& info = m_info.empty() ? m_anyInfo : m_info;
  if (!missing(info)) add("Info", info, {});
  add("ID", m_id, m_anyId);
  add("Encrypt", m_encrypt, m_anyEncrypt);
  // No trailer read names an Encrypt dictionary, yet the file holds one (its trailer lost, or
  // taken into a damaged object): the file is taken as encrypted, so that it is refused as
  // encrypted rather than protected a second time over data that is encrypted already.
  const bool security = found(m_securityNumber) &&
                        entries[static_cast<std::size_t>(m_securityNumber)].Field2 == m_securityOffset;
  if (m_encrypt.empty() && m_anyEncrypt.empty() && security) {
    // Appended piece by piece: "literal" + std::string trips a false -Wrestrict at -O3.
    trailer += "/Encrypt ";
    trailer += std::to_string(m_securityNumber);
    trailer += " ";
    trailer += std::to_string(m_securityGeneration);
    trailer += " R";
  }
  trailer += ">>";
  return trailer;
}

}  // namespace

bool MatchObjectHeader(ByteView text, TObjectHeader& header) {
  std::size_t at = 0;
  std::int64_t number = 0;
  std::int64_t generation = 0;
  if (!ReadDigits(text, at, 10, std::numeric_limits<std::int32_t>::max(), number) || number < 1) return false;
  if (!SkipBlanks(text, at)) return false;
  if (!ReadDigits(text, at, 5, kHighestGeneration, generation)) return false;
  if (!SkipBlanks(text, at)) return false;
  if (text.substr(at, 3) != "obj" || !IsTokenEnd(text, at + 3)) return false;
  header.Number = static_cast<std::int32_t>(number);
  header.Generation = static_cast<std::int32_t>(generation);
  header.End = at + 3;
  return true;
}

bool ObjectHeaderAt(TRaduzORUStream& stream, std::int64_t offset, std::int32_t number,
                    std::int32_t generation, bool* plain) {
  if (plain != nullptr) *plain = false;
  if (offset < 0 || offset >= stream.Size()) return false;
  // Called for every entry of a table: read into the stack, no allocation.
  char bytes[kLookAhead];
  stream.Seek(offset);
  const ByteView text(bytes, stream.Read(bytes, sizeof bytes));
  std::size_t at = 0;
  SkipBlanks(text, at);
  TObjectHeader header;
  if (!MatchObjectHeader(ByteView(text).substr(at), header) || header.Number != number) return false;
  if (plain != nullptr) {
    // Two single spaces and no leading zeros leave no room in the header for anything else.
    const std::size_t plainLength = DecimalDigits(number) + DecimalDigits(generation) + 5;
    *plain = at == 0 && header.Generation == generation && header.End == plainLength;
  }
  return true;
}

TSourceStart CheckSourceStart(ByteView window, ByteString& version, std::int64_t& headerOffset) {
  window = window.substr(0, static_cast<std::size_t>(kHeaderWindow));
  if (CheckPdfHeader(window, version, headerOffset)) return TSourceStart::kHeader;
  version.clear();
  headerOffset = 0;
  for (std::size_t i = 0; i < window.size(); ++i) {
    if (!IsDigit(window[i]) || (i > 0 && !IsPdfWhitespace(window[i - 1]) && !IsPdfDelimiter(window[i - 1])))
      continue;
    TObjectHeader header;
    if (MatchObjectHeader(window.substr(i), header)) return TSourceStart::kHeaderless;
  }
  return TSourceStart::kNotPdf;
}

TXRefScanResult ScanForObjects(TRaduzORUStream& stream, std::int64_t maxEntries) {
  return TScanner(stream, maxEntries).Run();
}

}  // namespace lq
