// The document model's cross-reference reader: walks every section of a file
// image (classic tables, cross-reference streams, hybrid files) through the
// shared cross-reference table and reports what it finds through callbacks.
#pragma once

#include <cstdint>
#include <functional>

#include "pdflib/structure/PdfSyntax.h"
#include "platform/ByteString.h"
#include "platform/Streams.h"

namespace lq {

class TPDFObject;
class TXRefTable;

// A numeric PDF value as a 64-bit integer (offsets may pass 2 GiB); false when
// object is not a number or lies beyond what a double holds exactly.
inline bool PDFNumberAsInt64(const TPDFObject* object, std::int64_t& value) {
  return NumberAsInt64(object, value);
}

class TPDFXRefReader {
 public:
  // offset > 0 before a section is read; -offset after that section failed.
  using TSectionCallback = std::function<void(std::int64_t offset)>;
  // kind 'n': field2 = byte offset, field3 = generation; 'c': field2 = object
  // stream number, field3 = index; 'f': free; ' ': unknown stream entry type.
  // Each number is reported once, as the newest section that lists it says.
  using TEntryCallback =
      std::function<void(std::int32_t objectNumber, std::int64_t field2, char kind, std::int32_t field3)>;
  // The text of a trailer dictionary (or of a cross-reference stream's dictionary), newest first.
  using TTrailerCallback = std::function<void(const ByteString& text)>;

  // Reads the bytes of image (the file image or the open source), which must outlive the reader.
  explicit TPDFXRefReader(TRaduzORUStream& image) : m_image(image) {}

  void SetOnSection(TSectionCallback callback) { m_onSection = std::move(callback); }
  void SetOnEntry(TEntryCallback callback) { m_onEntry = std::move(callback); }
  void SetOnTrailer(TTrailerCallback callback) { m_onTrailer = std::move(callback); }

  // The offset named by the file's last "startxref", or 0 when there is none.
  std::int64_t FindStartXRef();
  // Reads the section at offset and every older one along "Prev" (and a hybrid
  // file's "XRefStm"). False when a section along the chain is unreadable. A
  // chain that returns to a section already read stops there.
  bool ReadSection(std::int64_t offset);
  // Reads the file's cross-reference data from its last "startxref" and, with rebuild, rebuilds
  // it by scanning the image when it cannot be used. A file without a header (headerless) is
  // always rebuilt by scanning. False when no trailer was found.
  bool ReadFile(bool rebuild, bool headerless = false);
  // The last ReadFile rebuilt the data by scanning.
  bool Rebuilt() const { return m_rebuilt; }

  // Up to count bytes at position: a negative position counts as 0, the count
  // is cut at the end of the image, and a count of 0 or less gives nothing.
  ByteString ReadRange(std::int64_t position, std::int64_t count) const;

 private:
  void Report(const TXRefTable& table, bool ok);

  TRaduzORUStream& m_image;
  bool m_rebuilt = false;
  TSectionCallback m_onSection;
  TEntryCallback m_onEntry;
  TTrailerCallback m_onTrailer;
};

}  // namespace lq
