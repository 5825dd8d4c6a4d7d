// Small PDF files made by the tests themselves, and a way to run the
// independent readers (qpdf, pdf-oracle) that judge our outputs.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace lq::test {

// Builds a PDF file from object bodies with exact offsets. Object bodies are
// the text between "N G obj" and "endobj"; streams are added with
// AddStream, which writes the Length itself.
class TTestPdfBuilder {
 public:
  enum class XRefKind { kClassic, kStream };

  explicit TTestPdfBuilder(std::string version = "1.4") : m_version(std::move(version)) {}

  // Sets object `number` (generation `gen`) to the given body, e.g. "<< /Type /Catalog >>".
  void AddObject(int number, std::string body, int gen = 0);
  // Sets object `number` to a stream with the given extra dictionary entries
  // (e.g. "/Filter /FlateDecode") and raw data.
  void AddStream(int number, const std::string& dictEntries, const std::string& data, int gen = 0);
  // Puts these objects into one object stream numbered `streamNumber`
  // (only with XRefKind::kStream). The objects must have been added before.
  void PackIntoObjectStream(int streamNumber, const std::vector<int>& numbers);
  // Extra trailer entries, e.g. "/Info 5 0 R /ID [<01><02>]". "/Size" and "/Root 1 0 R" are written.
  void SetTrailerExtra(std::string extra) { m_trailerExtra = std::move(extra); }
  void SetRoot(int number) { m_root = number; }
  // Bytes put before "%PDF-" (junk) and after "%%EOF".
  void SetPrefix(std::string prefix) { m_prefix = std::move(prefix); }
  void SetSuffix(std::string suffix) { m_suffix = std::move(suffix); }

  std::string Build(XRefKind kind = XRefKind::kClassic) const;

 private:
  struct Obj {
    std::string body;
    int gen = 0;
  };
  std::string m_version;
  std::map<int, Obj> m_objects;
  std::map<int, std::vector<int>> m_objectStreams;
  std::string m_trailerExtra;
  std::string m_prefix;
  std::string m_suffix;
  int m_root = 1;
};

struct TSamplePdfOptions {
  int pages = 2;
  bool compress = true;     // FlateDecode page contents
  bool withInfo = true;     // Info dictionary with literal and hex strings
  bool withId = true;       // trailer /ID
  bool xrefStream = false;  // cross-reference stream with an object stream
  // An old cross-reference stream left listed in the classic table as an ordinary object, as
  // some editors leave it when they save a file that had one with a table.
  bool staleXRefStream = false;
  std::string version = "1.4";
  std::string title = "Sample (with parentheses) \\ and backslash";
};

// A small valid document whose pages each draw "Page N of M" with Helvetica,
// with an annotation holding strings, so text extraction and string
// encryption can be checked by independent readers.
std::string MakeSamplePdf(const TSamplePdfOptions& options = {});

// A sample with its cross-reference data damaged in one way, as everyday files are: name,
// bytes, whether a reader must rebuild the data by scanning, and the page count.
struct TDamagedPdfCase {
  std::string name;
  std::string bytes;
  bool rebuilt = true;
  int pages = 0;
  // A trailer with the Info dictionary survives the damage.
  bool info = true;
  // The sound file the damage was made from, for independent readers that cannot rebuild
  // this damage (no trailer, no root in it, a cross-reference stream as the only trailer);
  // empty when they read the damaged file itself.
  std::string reference;
};
// A sound control ("sound", not rebuilt) and one case per kind of damage: no "startxref",
// "startxref" pointing at nothing, a table cut off, offsets shifted, line ends rewritten,
// a trailer without "Root", a cross-reference stream (objects in an object stream) that
// "startxref" misses, a stream whose "endstream" was damaged, an object stream with a wrong
// /Type, ...
std::vector<TDamagedPdfCase> MakeDamagedPdfs();

std::string Deflate(const std::string& data);
void WriteFile(const std::string& path, const std::string& bytes);
std::string ReadFile(const std::string& path);
// A fresh empty folder under the temporary folder; removed by the caller or left for the OS.
std::string MakeTempDir(const std::string& tag);

struct TCommandResult {
  int exitCode = -1;
  std::string output;  // stdout and stderr together
};
// Runs a shell command and collects its output.
TCommandResult RunCommand(const std::string& command);
bool HaveProgram(const std::string& name);
// Single-quotes a word for the shell.
std::string ShellQuote(const std::string& word);

}  // namespace lq::test
