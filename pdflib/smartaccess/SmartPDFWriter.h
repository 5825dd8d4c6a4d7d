// The direct writer: a PDF file written front to back, one object at a time, closed by a
// fresh cross-reference table and trailer.
#pragma once

#include <cstdint>
#include <vector>

#include "pdflib/crypto/SealingSink.h"
#include "pdflib/structure/RaduzORUStructure.h"
#include "platform/ByteString.h"
#include "platform/Streams.h"

namespace lq {

// Writes a complete PDF file sequentially at the stream's current position. For each object
// only its number, generation and start position are remembered. Positions and the
// "startxref" value are 64-bit so outputs over 2 GiB work. Stream errors (EStreamError)
// pass to the caller; the writer neither flushes nor closes the stream.
class TSmartPDFWriter {
 public:
  explicit TSmartPDFWriter(TRaduzORUStream& stream) : m_stream(stream) {}
  // A writer that can also leave the encryption of stream data to the sink
  // (WriteSealedStreamObject).
  explicit TSmartPDFWriter(TSealingSink& sink) : m_stream(sink), m_sink(&sink) {}
  TSmartPDFWriter(const TSmartPDFWriter&) = delete;
  TSmartPDFWriter& operator=(const TSmartPDFWriter&) = delete;

  // "%PDF-" version LF, then a comment line of four bytes above 127.
  void WriteHeader(ByteView version);
  // "n g obj" LF, the text (an LF is added unless it ends in one), "endobj" LF.
  void WriteObject(std::int32_t objectNumber, std::int32_t generation, ByteView text);
  // The same for a stream, with the stream's text (TPDFStream::ToText) as text; the data is
  // written from where the stream holds it. scratch is working space.
  void WriteStreamObject(std::int32_t objectNumber, std::int32_t generation, const TPDFStream& stream,
                         ByteString& scratch);
  // The same with the data encrypted under key on its way out (TSealingSink::WriteSealed): the
  // data is taken out of stream, whose Length becomes the encrypted length. Only for a writer
  // made over a sink (std::logic_error otherwise).
  void WriteSealedStreamObject(std::int32_t objectNumber, std::int32_t generation, TPDFStream& stream,
                               ByteView key, bool aes, ByteString& scratch);
  // The same with data the caller holds (TSealingSink::WriteSealedCopy) in place of the
  // stream's own, which is left as it is.
  void WriteSealedStreamObject(std::int32_t objectNumber, std::int32_t generation, TPDFStream& stream,
                               ByteView data, ByteView key, bool aes, ByteString& scratch);
  // The cross-reference table of the objects written, "trailer" and the trailer's text,
  // "startxref" with the table's position plus base, and "%%EOF". By default the table has one
  // subsection per run of written numbers, led by the free-list head; with single, one
  // subsection covers 0 to the highest number, unwritten numbers become free entries and the
  // trailer's "Size" is set to match.
  void WriteXRefAndTrailer(TPDFDictionary& trailer, std::int64_t base, bool single);

  std::size_t WrittenCount() const { return m_written.size(); }
  // Makes room for the records of this many objects at once, so that a copy of millions of
  // objects does not pass through a doubling of the list.
  void ReserveObjects(std::size_t count) { m_written.reserve(count); }

 private:
  struct TWritten {
    std::int32_t Number;
    std::int32_t Generation;
    std::int64_t Position;
  };
  // What a sealed stream object writes before its data, its Length set for dataSize bytes.
  void WriteSealedHead(std::int32_t objectNumber, std::int32_t generation, TPDFStream& stream,
                       std::size_t dataSize, bool aes, ByteString& scratch);
  // Leaves in m_written the first record of each number from 0 to the highest written,
  // ascending.
  void KeepFirstRecords();

  TRaduzORUStream& m_stream;
  TSealingSink* m_sink = nullptr;
  std::vector<TWritten> m_written;
};

}  // namespace lq
