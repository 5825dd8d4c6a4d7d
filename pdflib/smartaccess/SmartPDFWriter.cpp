// The direct writer: header, objects, cross-reference table and trailer.
#include "pdflib/smartaccess/SmartPDFWriter.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cinttypes>
#include <cstdio>
#include <stdexcept>
#include <string>

namespace lq {

namespace {

void WriteText(TRaduzORUStream& stream, ByteView text) {
  stream.Write(text);
}

// "n g obj" LF in buffer, which has room for any two 32-bit numbers: written once per object,
// so without a string of its own.
ByteView ObjectHeader(std::array<char, 32>& buffer, std::int32_t objectNumber, std::int32_t generation) {
  char* const end = buffer.data() + buffer.size();
  char* p = std::to_chars(buffer.data(), end, objectNumber).ptr;
  *p++ = ' ';
  p = std::to_chars(p, end, generation).ptr;
  for (const char c : ByteView(" obj\n"))
    *p++ = c;
  return ByteView(buffer.data(), static_cast<std::size_t>(p - buffer.data()));
}

// One line of the cross-reference table, held on the stack: a table of millions of entries
// formats each without a string of its own.
struct TEntryLine {
  std::array<char, 64> Bytes;
  std::size_t Size = 0;
  operator ByteView() const { return ByteView(Bytes.data(), Size); }
};

// value in at least width digits, led by zeros, as "%0*d" prints a value that is not negative.
// The line's 64 bytes hold any two such values.
char* AppendPadded(char* p, std::int64_t value, int width) {
  char digits[24];
  char* const last = std::to_chars(digits, digits + sizeof digits, value).ptr;
  for (auto n = last - digits; n < width; ++n)
    *p++ = '0';
  return std::copy(digits, last, p);
}

TEntryLine EntryLine(std::int64_t field, std::int32_t generation, char kind) {
  TEntryLine line;
  if (field < 0 || generation < 0) {
    // Never met in a table we write; printed as printf would all the same.
    const int n = std::snprintf(line.Bytes.data(), line.Bytes.size(), "%010" PRId64 " %05" PRId32 " %c \n",
                                field, generation, kind);
    line.Size = static_cast<std::size_t>(n);
    return line;
  }
  char* p = AppendPadded(line.Bytes.data(), field, 10);
  *p++ = ' ';
  p = AppendPadded(p, generation, 5);
  *p++ = ' ';
  *p++ = kind;
  *p++ = ' ';
  *p++ = '\n';
  line.Size = static_cast<std::size_t>(p - line.Bytes.data());
  return line;
}

TEntryLine InUseEntry(std::int64_t position, std::int32_t generation) {
  return EntryLine(position, generation, 'n');
}

TEntryLine FreeEntry(std::int64_t next, std::int32_t generation) {
  return EntryLine(next, generation, 'f');
}

}  // namespace

void TSmartPDFWriter::WriteHeader(ByteView version) {
  ByteString header = "%PDF-";
  header += version;
  header += "\n%\xE2\xE3\xCF\xD3\n";
  WriteText(m_stream, header);
}

void TSmartPDFWriter::WriteObject(std::int32_t objectNumber, std::int32_t generation, ByteView text) {
  m_written.push_back(TWritten{objectNumber, generation, m_stream.Position()});
  std::array<char, 32> header;
  WriteText(m_stream, ObjectHeader(header, objectNumber, generation));
  WriteText(m_stream, text);
  WriteText(m_stream, text.empty() || text.back() != '\n' ? "\nendobj\n" : "endobj\n");
}

void TSmartPDFWriter::WriteStreamObject(std::int32_t objectNumber, std::int32_t generation,
                                        const TPDFStream& stream, ByteString& scratch) {
  m_written.push_back(TWritten{objectNumber, generation, m_stream.Position()});
  // The bytes of WriteObject with the stream's ToText: dictionary, "stream", data, "endstream".
  std::array<char, 32> header;
  scratch = ObjectHeader(header, objectNumber, generation);
  stream.TextBeforeData(scratch);
  WriteText(m_stream, scratch);
  WriteText(m_stream, stream.Data());
  WriteText(m_stream, TPDFStream::kTextAfterData);
  WriteText(m_stream, "\nendobj\n");
}

void TSmartPDFWriter::WriteSealedStreamObject(std::int32_t objectNumber, std::int32_t generation,
                                              TPDFStream& stream, ByteView key, bool aes,
                                              ByteString& scratch) {
  if (m_sink == nullptr) throw std::logic_error("sealed stream data needs a sealing sink");
  WriteSealedHead(objectNumber, generation, stream, stream.Data().size(), aes, scratch);
  m_sink->WriteSealed(stream.TakeData(), key, aes);
  WriteText(m_stream, TPDFStream::kTextAfterData);
  WriteText(m_stream, "\nendobj\n");
}

void TSmartPDFWriter::WriteSealedStreamObject(std::int32_t objectNumber, std::int32_t generation,
                                              TPDFStream& stream, ByteView data, ByteView key, bool aes,
                                              ByteString& scratch) {
  if (m_sink == nullptr) throw std::logic_error("sealed stream data needs a sealing sink");
  WriteSealedHead(objectNumber, generation, stream, data.size(), aes, scratch);
  m_sink->WriteSealedCopy(data, key, aes);
  WriteText(m_stream, TPDFStream::kTextAfterData);
  WriteText(m_stream, "\nendobj\n");
}

void TSmartPDFWriter::WriteSealedHead(std::int32_t objectNumber, std::int32_t generation, TPDFStream& stream,
                                      std::size_t dataSize, bool aes, ByteString& scratch) {
  if (stream.Dictionary() != nullptr)
    stream.Dictionary()->SetValue("Length",
                                  stream.Owner().NewNumber(static_cast<double>(SealedLength(dataSize, aes))));
  m_written.push_back(TWritten{objectNumber, generation, m_stream.Position()});
  std::array<char, 32> header;
  scratch = ObjectHeader(header, objectNumber, generation);
  stream.TextBeforeData(scratch);
  WriteText(m_stream, scratch);
}

void TSmartPDFWriter::KeepFirstRecords() {
  // A copy writes each number once in ascending order: then the records are kept as they
  // are, with no second list and no sort, which on millions of objects would double the
  // writer's memory at its peak.
  const auto ascending = [](const TWritten& a, const TWritten& b) { return a.Number < b.Number; };
  const bool inOrder =
      (m_written.empty() || m_written.front().Number >= 0) &&
      std::adjacent_find(m_written.begin(), m_written.end(), [](const TWritten& a, const TWritten& b) {
        return a.Number >= b.Number;
      }) == m_written.end();
  if (inOrder) return;
  std::erase_if(m_written, [](const TWritten& record) { return record.Number < 0; });
  // Stable: of a number written twice the first record stays in front.
  std::stable_sort(m_written.begin(), m_written.end(), ascending);
  m_written.erase(std::unique(m_written.begin(), m_written.end(),
                              [](const TWritten& a, const TWritten& b) { return a.Number == b.Number; }),
                  m_written.end());
}

void TSmartPDFWriter::WriteXRefAndTrailer(TPDFDictionary& trailer, std::int64_t base, bool single) {
  const std::int64_t tableStart = m_stream.Position() + base;
  WriteText(m_stream, "xref\n");
  KeepFirstRecords();
  const std::vector<TWritten>& records = m_written;
  const std::int32_t highest = records.empty() ? 0 : records.back().Number;

  if (!single) {
    // Subsections of consecutive written numbers; the first always starts at 0 with the
    // free-list head, whether or not object 0 was written.
    std::size_t next = !records.empty() && records.front().Number == 0 ? 1 : 0;
    std::int64_t start = 0;
    while (true) {
      const std::size_t first = next;
      std::int64_t last = start;
      if (start != 0) ++next;
      while (next < records.size() && records[next].Number == last + 1) {
        ++last;
        ++next;
      }
      WriteText(m_stream, std::to_string(start) + " " + std::to_string(last - start + 1) + "\n");
      if (start == 0) WriteText(m_stream, FreeEntry(0, 65535));
      for (std::size_t i = first; i < next; ++i)
        WriteText(m_stream, InUseEntry(records[i].Position + base, records[i].Generation));
      if (next >= records.size()) break;
      start = records[next].Number;
    }
  } else {
    std::vector<bool> written(static_cast<std::size_t>(highest) + 1, false);
    for (const TWritten& record : records)
      written[static_cast<std::size_t>(record.Number)] = true;
    std::size_t k = 0;
    std::int64_t nextFree = 0;
    WriteText(m_stream, "0 " + std::to_string(static_cast<std::int64_t>(highest) + 1) + "\n");
    for (std::int64_t p = 0; p <= highest; ++p) {
      if (written[static_cast<std::size_t>(p)]) {
        WriteText(m_stream, InUseEntry(records[k].Position + base, records[k].Generation));
        ++k;
        continue;
      }
      // The free list links every unwritten number to the next one below the highest.
      nextFree = std::max(nextFree, p + 1);
      while (nextFree < highest && written[static_cast<std::size_t>(nextFree)])
        ++nextFree;
      WriteText(m_stream, FreeEntry(nextFree < highest ? nextFree : 0, p == 0 ? 65535 : 1));
    }
    trailer.SetValue("Size", trailer.Owner().NewNumber(static_cast<double>(highest) + 1));
  }

  ByteString text = "trailer\n";
  trailer.ToText(text);
  if (text.back() != '\n') text += '\n';
  text += "startxref\n" + std::to_string(tableStart) + "\n%%EOF\n";
  WriteText(m_stream, text);
}

}  // namespace lq
