// Hand-made PDF files for the direct reader's tests: every byte and offset is chosen by the
// test, so damaged and hostile structures can be written on purpose.
#pragma once

#include <cstdint>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "pdflib/smartaccess/SmartPDFReader.h"
#include "platform/Streams.h"
#include "tests/support/TestPdf.h"

namespace lq::test {

class TRawPdf {
 public:
  explicit TRawPdf(std::string start = "%PDF-1.4\n") : m_bytes(std::move(start)) {}

  // Appends "n g obj" LF body LF "endobj" LF and remembers where it starts.
  std::int64_t Obj(int number, const std::string& body, int generation = 0) {
    const auto at = Size();
    m_at[number] = at;
    m_bytes += std::to_string(number) + " " + std::to_string(generation) + " obj\n" + body + "\nendobj\n";
    return at;
  }
  // Appends raw bytes and returns where they start.
  std::int64_t Raw(const std::string& bytes) {
    const auto at = Size();
    m_bytes += bytes;
    return at;
  }
  std::int64_t At(int number) const { return m_at.at(number); }
  std::int64_t Size() const { return static_cast<std::int64_t>(m_bytes.size()); }

  // One classic entry: a 10-digit field, a 5-digit generation, the kind and the line end.
  static std::string Entry(std::int64_t field2, int generation, char kind, const std::string& eol = " \n") {
    char line[40];
    std::snprintf(line, sizeof line, "%010lld %05d %c", static_cast<long long>(field2), generation, kind);
    return line + eol;
  }
  // Entries for objects first .. first + count - 1 as remembered (free when unknown).
  std::string Entries(int first, int count, const std::string& eol = " \n") const {
    std::string out;
    for (int n = first; n < first + count; ++n) {
      if (n == 0)
        out += Entry(0, 65535, 'f', eol);
      else if (m_at.count(n))
        out += Entry(m_at.at(n), 0, 'n', eol);
      else
        out += Entry(0, 0, 'f', eol);
    }
    return out;
  }
  // A classic section with one subsection 0 .. size - 1 and the trailer entries given.
  std::int64_t Table(int size, const std::string& trailerEntries, const std::string& eol = " \n") {
    return Raw("xref\n0 " + std::to_string(size) + "\n" + Entries(0, size, eol) + "trailer\n<< /Size " +
               std::to_string(size) + " " + trailerEntries + " >>\n");
  }
  void End(std::int64_t startXRef) { m_bytes += "startxref\n" + std::to_string(startXRef) + "\n%%EOF\n"; }

  const std::string& Bytes() const { return m_bytes; }
  std::string& Bytes() { return m_bytes; }

 private:
  std::string m_bytes;
  std::map<int, std::int64_t> m_at;
};

// Big-endian bytes of value in width bytes.
inline std::string BigEndian(std::uint64_t value, int width) {
  std::string out;
  for (int shift = (width - 1) * 8; shift >= 0; shift -= 8)
    out += static_cast<char>(shift < 64 ? (value >> shift) & 0xFF : 0);
  return out;
}

// A reader over bytes held in memory, with the stream kept alive beside it.
struct TOpenedPdf {
  explicit TOpenedPdf(std::string bytes) : stream(std::move(bytes)), reader(stream) {}
  TMemoryStream stream;
  TSmartPDFReader reader;
};

// The text of an object parsed into a scratch pool, or "(absent)".
inline std::string ObjectText(TSmartPDFReader& reader, int number) {
  TPDFStructure pool;
  TPDFObject* object = reader.GetObject(number, &pool);
  return object != nullptr ? object->ToText() : "(absent)";
}

// A fresh temporary folder, removed with everything in it when the scope ends.
class TScopedTempDir {
 public:
  explicit TScopedTempDir(const std::string& tag) : m_path(MakeTempDir(tag)) {}
  ~TScopedTempDir() { RunCommand("rm -rf " + ShellQuote(m_path)); }
  TScopedTempDir(const TScopedTempDir&) = delete;
  TScopedTempDir& operator=(const TScopedTempDir&) = delete;
  const std::string& Path() const { return m_path; }

 private:
  std::string m_path;
};

// A dictionary's number value rounded, or -1 when it is missing or not a number.
inline std::int64_t NumberValueOf(const TPDFDictionary* dictionary, ByteView key) {
  const auto* number = PDFCast<TPDFNumeric>(dictionary->GetValue(key, false));
  return number != nullptr ? static_cast<std::int64_t>(number->Value()) : -1;
}

}  // namespace lq::test
