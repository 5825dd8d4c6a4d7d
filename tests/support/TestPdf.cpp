// Small PDF files made by the tests themselves, and command running helpers.
#include "tests/support/TestPdf.h"

#include <zlib.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <set>
#include <sstream>
#include <stdexcept>

namespace lq::test {

void TTestPdfBuilder::AddObject(int number, std::string body, int gen) {
  m_objects[number] = Obj{std::move(body), gen};
}

void TTestPdfBuilder::AddStream(int number, const std::string& dictEntries, const std::string& data,
                                int gen) {
  std::string body = "<< /Length " + std::to_string(data.size()) + " " + dictEntries + " >>\nstream\n" +
                     data + "\nendstream";
  m_objects[number] = Obj{std::move(body), gen};
}

void TTestPdfBuilder::PackIntoObjectStream(int streamNumber, const std::vector<int>& numbers) {
  m_objectStreams[streamNumber] = numbers;
}

std::string TTestPdfBuilder::Build(XRefKind kind) const {
  std::string out = m_prefix + "%PDF-" + m_version + "\n%\xE2\xE3\xCF\xD3\n";
  struct Entry {
    int type = 0;  // 0 free, 1 in use, 2 compressed
    std::uint64_t field2 = 0;
    int field3 = 0;
  };
  std::map<int, Entry> entries;
  std::set<int> packed;
  if (kind == XRefKind::kStream) {
    for (const auto& [stmNum, nums] : m_objectStreams) {
      for (std::size_t i = 0; i < nums.size(); ++i) {
        packed.insert(nums[i]);
        entries[nums[i]] = Entry{2, static_cast<std::uint64_t>(stmNum), static_cast<int>(i)};
      }
    }
  }
  int maxNum = 0;
  for (const auto& [num, obj] : m_objects) {
    maxNum = std::max(maxNum, num);
    if (packed.count(num)) continue;
    entries[num] = Entry{1, out.size(), obj.gen};
    out += std::to_string(num) + " " + std::to_string(obj.gen) + " obj\n" + obj.body + "\nendobj\n";
  }
  if (kind == XRefKind::kStream) {
    for (const auto& [stmNum, nums] : m_objectStreams) {
      std::string header;
      std::string bodies;
      for (int n : nums) {
        header += std::to_string(n) + " " + std::to_string(bodies.size()) + " ";
        bodies += m_objects.at(n).body + "\n";
      }
      std::string data = header + "\n" + bodies;
      std::string compressed = Deflate(data);
      maxNum = std::max(maxNum, stmNum);
      entries[stmNum] = Entry{1, out.size(), 0};
      out += std::to_string(stmNum) + " 0 obj\n<< /Type /ObjStm /N " + std::to_string(nums.size()) +
             " /First " + std::to_string(header.size() + 1) + " /Filter /FlateDecode /Length " +
             std::to_string(compressed.size()) + " >>\nstream\n" + compressed + "\nendstream\nendobj\n";
    }
  }
  const int size = maxNum + (kind == XRefKind::kStream ? 2 : 1);
  const std::string trailerCommon =
      "/Size " + std::to_string(size) + " /Root " + std::to_string(m_root) + " 0 R " + m_trailerExtra;
  const std::uint64_t xrefOffset = out.size();
  if (kind == XRefKind::kClassic) {
    out += "xref\n0 " + std::to_string(size) + "\n0000000000 65535 f \n";
    for (int n = 1; n < size; ++n) {
      char line[32];
      auto it = entries.find(n);
      if (it == entries.end()) {
        std::snprintf(line, sizeof line, "%010d %05d f \n", 0, 0);
      } else {
        std::snprintf(line, sizeof line, "%010llu %05d n \n",
                      static_cast<unsigned long long>(it->second.field2), it->second.field3);
      }
      out += line;
    }
    out += "trailer\n<< " + trailerCommon + " >>\nstartxref\n" + std::to_string(xrefOffset) + "\n%%EOF\n";
  } else {
    const int xrefNum = size - 1;
    entries[xrefNum] = Entry{1, xrefOffset, 0};
    std::string rows;
    for (int n = 0; n < size; ++n) {
      Entry e;
      auto it = entries.find(n);
      if (it != entries.end()) e = it->second;
      if (n == 0) e = Entry{0, 0, 65535};
      rows += static_cast<char>(e.type);
      for (int shift = 24; shift >= 0; shift -= 8)
        rows += static_cast<char>((e.field2 >> shift) & 0xFF);
      rows += static_cast<char>((e.field3 >> 8) & 0xFF);
      rows += static_cast<char>(e.field3 & 0xFF);
    }
    std::string compressed = Deflate(rows);
    out += std::to_string(xrefNum) + " 0 obj\n<< /Type /XRef /W [1 4 2] /Filter /FlateDecode " +
           trailerCommon + " /Length " + std::to_string(compressed.size()) + " >>\nstream\n" + compressed +
           "\nendstream\nendobj\nstartxref\n" + std::to_string(xrefOffset) + "\n%%EOF\n";
  }
  return out + m_suffix;
}

std::string MakeSamplePdf(const TSamplePdfOptions& o) {
  TTestPdfBuilder b(o.version);
  // 1 catalog, 2 pages, 3 font, 4 info, then per page: page, contents, annotation.
  b.AddObject(1, "<< /Type /Catalog /Pages 2 0 R >>");
  std::string kids;
  for (int p = 0; p < o.pages; ++p)
    kids += std::to_string(10 + 3 * p) + " 0 R ";
  b.AddObject(2, "<< /Type /Pages /Count " + std::to_string(o.pages) + " /Kids [ " + kids + "] >>");
  b.AddObject(3, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>");
  if (o.withInfo) {
    std::string title;
    for (char c : o.title) {
      if (c == '(' || c == ')' || c == '\\') title += '\\';
      title += c;
    }
    b.AddObject(4,
                "<< /Title (" + title +
                    ") /Author <FEFF004C006F0063006B007100750069006C006C> /Subject (Line\\nbreak \\351t\\351)"
                    " /Producer (Lockquill tests) /CreationDate (D:20261212120000+01'00') >>");
  }
  for (int p = 0; p < o.pages; ++p) {
    const int page = 10 + 3 * p;
    std::string text = "BT /F1 24 Tf 72 700 Td (Page " + std::to_string(p + 1) + " of " +
                       std::to_string(o.pages) + ") Tj 0 -40 Td (Lockquill sample text) Tj ET\n";
    b.AddObject(page,
                "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << /Font << /F1 3 0 R >> >> "
                "/Contents " +
                    std::to_string(page + 1) + " 0 R /Annots [" + std::to_string(page + 2) + " 0 R] >>");
    if (o.compress) {
      b.AddStream(page + 1, "/Filter /FlateDecode", Deflate(text));
    } else {
      b.AddStream(page + 1, "", text);
    }
    b.AddObject(page + 2, "<< /Type /Annot /Subtype /Text /Rect [100 100 120 120] /Contents (Note on page " +
                              std::to_string(p + 1) + ") /T <FEFF0041> >>");
  }
  if (o.staleXRefStream) {
    // Rows of an older layout of the file (W [1 2 1]): free head, then objects 1 to 8 in use.
    std::string rows("\x00\x00\x00\xff", 4);
    for (int n = 1; n < 9; ++n)
      rows += std::string("\x01\x00", 2) + static_cast<char>(16 * n) + std::string(1, '\0');
    b.AddStream(9,
                "/Type /XRef /W [1 2 1] /Size 9 /Root 1 0 R /Filter /FlateDecode "
                "/ID [<00112233445566778899AABBCCDDEEFF> <FFEEDDCCBBAA99887766554433221100>]",
                Deflate(rows));
  }
  std::string extra;
  if (o.withInfo) extra += "/Info 4 0 R ";
  if (o.withId) extra += "/ID [<00112233445566778899AABBCCDDEEFF> <00112233445566778899AABBCCDDEEFF>]";
  b.SetTrailerExtra(extra);
  if (o.xrefStream) {
    std::vector<int> packedNums = {1, 2, 3};
    if (o.withInfo) packedNums.push_back(4);
    for (int p = 0; p < o.pages; ++p)
      packedNums.push_back(12 + 3 * p);
    b.PackIntoObjectStream(9, packedNums);
    return b.Build(TTestPdfBuilder::XRefKind::kStream);
  }
  return b.Build();
}

namespace {

// text with its last "startxref" value replaced.
std::string WithStartXRef(const std::string& text, const std::string& value) {
  const std::size_t keyword = text.rfind("startxref");
  const std::size_t eof = text.rfind("%%EOF");
  return text.substr(0, keyword) + "startxref\n" + value + "\n" + text.substr(eof);
}

// Every in-use classic entry's offset moved by shift (entries of 20 bytes after "xref" and
// one subsection header line).
std::string ShiftedOffsets(const std::string& text, long long shift) {
  std::string out = text;
  std::size_t at = out.find('\n', out.find('\n', out.find("\nxref\n") + 1) + 1) + 1;
  for (; at + 18 <= out.size() && out.compare(at, 7, "trailer") != 0; at += 20) {
    if (out[at + 17] != 'n') continue;
    char field[24];
    std::snprintf(field, sizeof field, "%010lld", std::stoll(out.substr(at, 10)) + shift);
    out.replace(at, 10, field);
  }
  return out;
}

// The classic entry of object number (one subsection from 0 after "xref") with its first
// ten bytes replaced by field.
std::string WithEntryField(const std::string& text, int number, const std::string& field) {
  std::string out = text;
  const std::size_t first = out.find('\n', out.find("\nxref\n") + 1) + 1;
  out.replace(out.find('\n', first) + 1 + static_cast<std::size_t>(number) * 20, field.size(), field);
  return out;
}

std::string Replaced(std::string text, const std::string& from, const std::string& to) {
  for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
    text.replace(at, from.size(), to);
  return text;
}

}  // namespace

std::vector<TDamagedPdfCase> MakeDamagedPdfs() {
  TSamplePdfOptions options;
  const std::string sound = MakeSamplePdf(options);
  TSamplePdfOptions plainOptions;
  plainOptions.compress = false;
  const std::string plain = MakeSamplePdf(plainOptions);
  TSamplePdfOptions streamOptions;
  streamOptions.xrefStream = true;
  streamOptions.version = "1.5";
  streamOptions.pages = 3;
  const std::string xrefStream = MakeSamplePdf(streamOptions);
  TSamplePdfOptions noInfoOptions;
  noInfoOptions.withInfo = false;
  const std::string noInfo = MakeSamplePdf(noInfoOptions);
  const std::size_t table = noInfo.find("\nxref\n") + 1;
  TSamplePdfOptions staleOptions;
  staleOptions.staleXRefStream = true;

  std::vector<TDamagedPdfCase> cases;
  cases.push_back({"sound", sound, false, 2, true, {}});
  cases.push_back({"no-startxref", sound.substr(0, sound.rfind("startxref")) + "%%EOF\n", true, 2, true, {}});
  cases.push_back({"startxref-to-nothing", WithStartXRef(sound, "5"), true, 2, true, {}});
  // A download cut short in the middle of the table: no trailer, no "startxref".
  cases.push_back({"table-cut-off", noInfo.substr(0, table + 60), true, 2, false, noInfo});
  cases.push_back({"shifted-offsets", ShiftedOffsets(sound, 7), true, 2, true, {}});
  // A mail gateway's CR LF: every offset after the first line drifts.
  cases.push_back({"crlf-line-ends", Replaced(plain, "\n", "\r\n"), true, 2, true, {}});
  cases.push_back(
      {"trailer-without-root", Replaced(sound, "/Root 1 0 R", "           "), true, 2, true, sound});
  cases.push_back({"xref-stream-missed", WithStartXRef(xrefStream, "11"), true, 3, true, xrefStream});
  // An object stream whose /Type is wrong (same length, so no offset moves): the
  // cross-reference stream names it as the home of the compressed objects, which is enough.
  cases.push_back({"object-stream-wrong-type",
                   Replaced(xrefStream, "/Type /ObjStm", "/Type /Potato"),
                   false,
                   3,
                   true,
                   {}});
  // The page tree's entry with a letter in its offset.
  cases.push_back({"malformed-entry", WithEntryField(sound, 2, "000x000063"), true, 2, true, {}});
  // The page tree's entry pointing past the end of the file.
  cases.push_back({"entry-past-the-end", WithEntryField(sound, 2, "9999999999"), true, 2, true, {}});
  // A subsection header that claims two entries, so the rest of the table reads as junk.
  const std::size_t header = sound.find("\nxref\n") + 6;
  std::string shortTable = sound;
  shortTable.replace(header, sound.find('\n', header) - header, "0 2");
  cases.push_back({"subsection-cut-short", shortTable, true, 2, true, {}});
  // A "Prev" that points back at the table itself.
  const std::string tableOffset = std::to_string(sound.find("\nxref\n") + 1);
  cases.push_back({"prev-loop",
                   Replaced(sound, "/Root 1 0 R", "/Prev " + tableOffset + " /Root 1 0 R"),
                   true,
                   2,
                   true,
                   {}});
  // The first page's "endstream" damaged, with no "startxref": its data ends at "endobj",
  // and the scan must not take the next stream's "endstream" for its end.
  std::string lostEndStream = sound.substr(0, sound.rfind("startxref")) + "%%EOF\n";
  lostEndStream.replace(lostEndStream.find("endstream", lostEndStream.find("\n11 0 obj\n")), 9, "undstream");
  cases.push_back({"endstream-lost", lostEndStream, true, 2, true, {}});
  // A stray copy of the page tree's header after the end, and the Info entry pointing past the
  // end: the table's entry for the page tree still names the right definition (some readers
  // take the stray copy, so they judge against the sound file).
  cases.push_back(
      {"stray-copy-after-the-end",
       WithEntryField(sound, 4, "9999999999") + "2 0 obj\n<< /Type /Pages /Kids [] /Count 0 >>\nendobj\n",
       true, 2, true, sound});
  // Sound data, but the table lists an old cross-reference stream as an object: outputs leave
  // it out.
  cases.push_back({"stale-xref-stream-listed", MakeSamplePdf(staleOptions), false, 2, true, {}});
  // The header's marker with one byte changed: the table is sound, but without a header no
  // offset can be trusted, so the file is read by a scan.
  cases.push_back({"header-garbled", "$" + sound.substr(1), true, 2, true, {}});
  // No header at all: the file starts at its first object (the catalog, at offset 0), every
  // offset is off. Some readers cannot take an object at offset 0, so they judge the sound file.
  cases.push_back({"header-lost", sound.substr(sound.find("1 0 obj")), true, 2, true, sound});
  return cases;
}

std::string Deflate(const std::string& data) {
  uLongf size = compressBound(static_cast<uLong>(data.size()));
  std::string out(size, '\0');
  if (compress2(reinterpret_cast<Bytef*>(out.data()), &size, reinterpret_cast<const Bytef*>(data.data()),
                static_cast<uLong>(data.size()), Z_BEST_COMPRESSION) != Z_OK) {
    throw std::runtime_error("compress2 failed");
  }
  out.resize(size);
  return out;
}

void WriteFile(const std::string& path, const std::string& bytes) {
  std::ofstream f(path, std::ios::binary | std::ios::trunc);
  f.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!f) throw std::runtime_error("cannot write " + path);
}

std::string ReadFile(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  std::ostringstream ss;
  ss << f.rdbuf();
  return ss.str();
}

std::string MakeTempDir(const std::string& tag) {
  const char* base = std::getenv("TMPDIR");
  std::string pattern = std::string(base && *base ? base : "/tmp") + "/lq-" + tag + "-XXXXXX";
  std::vector<char> buf(pattern.begin(), pattern.end());
  buf.push_back('\0');
  if (!mkdtemp(buf.data())) throw std::runtime_error("mkdtemp failed");
  return std::string(buf.data());
}

TCommandResult RunCommand(const std::string& command) {
  TCommandResult r;
  std::string full = command + " 2>&1";
  FILE* pipe = popen(full.c_str(), "r");
  if (!pipe) return r;
  std::array<char, 4096> buf;
  std::size_t n;
  while ((n = std::fread(buf.data(), 1, buf.size(), pipe)) > 0)
    r.output.append(buf.data(), n);
  int status = pclose(pipe);
  r.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return r;
}

bool HaveProgram(const std::string& name) {
  return RunCommand("command -v " + ShellQuote(name) + " >/dev/null").exitCode == 0;
}

std::string ShellQuote(const std::string& word) {
  std::string out = "'";
  for (char c : word) {
    if (c == '\'') {
      out += "'\\''";
    } else {
      out += c;
    }
  }
  return out + "'";
}

}  // namespace lq::test
