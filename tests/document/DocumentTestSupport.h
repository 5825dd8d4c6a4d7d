// Helpers shared by the document tests: loading from bytes, reading objects
// back, and writing small PDF files entry by entry.
#pragma once

#include <cstdio>
#include <map>
#include <string>

#include "pdflib/document/RaduzORUDocument.h"
#include "platform/Streams.h"

namespace lq::test {

inline int LoadBytes(TPDFDocument& document, const std::string& bytes, const WideString& password = u"") {
  TMemoryStream stream(bytes);
  return document.LoadFromStream(stream, password);
}

// The text of object number n as the model holds it, "<none>" when there is no holder.
inline std::string ObjectTextOf(TPDFDocument& document, int n) {
  TPDFIndObj* holder = document.ObjectByNumber(n);
  if (holder == nullptr) return "<none>";
  TPDFObject* object = holder->GetObject();
  return object == nullptr ? "<null pointer>" : object->ToText();
}

inline std::string SaveBytes(TPDFDocument& document, bool* ok = nullptr) {
  TMemoryStream stream;
  const bool saved = document.SaveToStream(stream);
  if (ok != nullptr) *ok = saved;
  return stream.Data();
}

// One classic cross-reference entry: 10-digit offset, 5-digit generation, kind, and a line end.
inline std::string XRefEntry(long long offset, int generation, char kind, const std::string& eol = " \n") {
  char line[32];
  std::snprintf(line, sizeof line, "%010lld %05d %c", offset, generation, kind);
  return line + eol;
}

// A PDF written piece by piece, remembering where each object starts.
class TRawPdf {
 public:
  explicit TRawPdf(std::string header = "%PDF-1.4\n%\xE2\xE3\xCF\xD3\n") : m_text(std::move(header)) {}

  // Appends "n g obj", the body and "endobj"; returns the object's offset.
  std::size_t Add(int number, const std::string& body, int generation = 0) {
    const std::size_t offset = m_text.size();
    m_offsets[number] = offset;
    m_text += std::to_string(number) + " " + std::to_string(generation) + " obj\n" + body + "\nendobj\n";
    return offset;
  }
  // Appends raw text; returns where it starts.
  std::size_t Append(const std::string& text) {
    const std::size_t offset = m_text.size();
    m_text += text;
    return offset;
  }
  std::size_t Offset(int number) const { return m_offsets.at(number); }
  std::size_t Size() const { return m_text.size(); }

  // A classic table "xref / 0 count" over objects 0..count-1 (missing ones
  // free), the trailer with extra entries, startxref and %%EOF. Returns the table's offset.
  std::size_t AddClassicTable(int count, const std::string& trailerEntries, const std::string& eol = " \n") {
    const std::size_t at = m_text.size();
    m_text += "xref\n0 " + std::to_string(count) + "\n" + XRefEntry(0, 65535, 'f', eol);
    for (int n = 1; n < count; ++n) {
      auto it = m_offsets.find(n);
      m_text += it == m_offsets.end() ? XRefEntry(0, 0, 'f', eol)
                                      : XRefEntry(static_cast<long long>(it->second), 0, 'n', eol);
    }
    AddTrailer(at, "/Size " + std::to_string(count) + " " + trailerEntries);
    return at;
  }
  void AddTrailer(std::size_t xrefOffset, const std::string& entries) {
    m_text += "trailer\n<< " + entries + " >>\nstartxref\n" + std::to_string(xrefOffset) + "\n%%EOF\n";
  }
  const std::string& Text() const { return m_text; }

 private:
  std::string m_text;
  std::map<int, std::size_t> m_offsets;
};

// Catalog 1 and a page tree with one page (2, 3): the least a document needs to load.
inline void AddMinimalPages(TRawPdf& pdf) {
  pdf.Add(1, "<< /Type /Catalog /Pages 2 0 R >>");
  pdf.Add(2, "<< /Type /Pages /Count 1 /Kids [3 0 R] >>");
  pdf.Add(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] >>");
}

}  // namespace lq::test

namespace lq::test {

// One row of a cross-reference stream with W [1 4 2].
inline std::string XRefStreamRow(int type, unsigned long long field2, int field3) {
  std::string row(1, static_cast<char>(type));
  for (int shift = 24; shift >= 0; shift -= 8)
    row += static_cast<char>((field2 >> shift) & 0xFF);
  row += static_cast<char>((field3 >> 8) & 0xFF);
  row += static_cast<char>(field3 & 0xFF);
  return row;
}

// The body of an unfiltered cross-reference stream object with W [1 4 2].
inline std::string XRefStreamBody(const std::string& entries, const std::string& rows) {
  return "<< /Type /XRef /W [1 4 2] " + entries + " /Length " + std::to_string(rows.size()) +
         " >>\nstream\n" + rows + "\nendstream";
}

}  // namespace lq::test
