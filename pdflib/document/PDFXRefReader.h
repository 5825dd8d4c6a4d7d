// The document model's cross-reference reader: walks every section of a file
// image (classic tables, cross-reference streams, hybrid files) and reports
// what it finds through callbacks.
#pragma once

#include <cstdint>
#include <functional>
#include <set>

#include "platform/ByteString.h"
#include "platform/Streams.h"

namespace lq {

class TPDFObject;

// A numeric PDF value as a 64-bit integer (offsets may pass 2 GiB); false when
// object is not a number or lies beyond what a double holds exactly.
bool PDFNumberAsInt64(const TPDFObject* object, std::int64_t& value);

class TPDFXRefReader {
 public:
  // offset > 0 before a section is read; -offset after that section failed.
  using TSectionCallback = std::function<void(std::int64_t offset)>;
  // kind 'n': field2 = byte offset, field3 = generation; 'c': field2 = object
  // stream number, field3 = index; 'f': free; ' ': unknown stream entry type.
  using TEntryCallback =
      std::function<void(std::int32_t objectNumber, std::int64_t field2, char kind, std::int32_t field3)>;
  // The text of a trailer dictionary (or of a cross-reference stream's dictionary).
  using TTrailerCallback = std::function<void(const ByteString& text)>;

  // Reads the bytes of image, which must outlive the reader.
  explicit TPDFXRefReader(TMemoryStream& image) : m_image(image) {}

  void SetOnSection(TSectionCallback callback) { m_onSection = std::move(callback); }
  void SetOnEntry(TEntryCallback callback) { m_onEntry = std::move(callback); }
  void SetOnTrailer(TTrailerCallback callback) { m_onTrailer = std::move(callback); }

  // The offset named by the file's last "startxref", or 0 when there is none.
  std::int64_t FindStartXRef();
  // Reads the section at offset and every older one along "Prev" (and a hybrid
  // file's "XRefStm"). False when a section along the chain is unreadable. A
  // chain that returns to a section already read stops there.
  bool ReadSection(std::int64_t offset);

  // Up to count bytes at position: a negative position counts as 0, the count
  // is cut at the end of the image, and a count of 0 or less gives nothing.
  ByteView ReadRange(std::int64_t position, std::int64_t count) const;

 private:
  // Reads one section; sets prev (and hasPrev) to the older section to read next.
  bool ReadOneSection(std::int64_t offset, std::int64_t& prev, bool& hasPrev);
  bool ReadClassicTable(std::int64_t position, std::int64_t& prev, bool& hasPrev);
  bool ReadSubsectionHeader(std::int64_t& position, std::int64_t& start, std::int64_t& count) const;
  std::int64_t ReadSubsectionEntries(std::int64_t position, std::int64_t start, std::int64_t count);
  bool ReadStreamSection(std::int64_t position, std::int64_t& prev, bool& hasPrev);
  void ReportEntry(std::int64_t objectNumber, std::int64_t field2, char kind, std::int64_t field3);
  std::int64_t ImageSize() const { return static_cast<std::int64_t>(m_image.Data().size()); }

  TMemoryStream& m_image;
  TSectionCallback m_onSection;
  TEntryCallback m_onEntry;
  TTrailerCallback m_onTrailer;
  std::set<std::int64_t> m_visited;  // sections started, so that Prev loops stop
};

}  // namespace lq
