// lq-make-samples: writes small sample PDFs of the shapes Lockquill reads
// (classic table, cross-reference stream with object streams, no ID, no
// Info) into a folder, for run.sh and the interop test, and into its
// "damaged" subfolder the same samples with damaged cross-reference data.
#include <filesystem>
#include <iostream>
#include <string>

#include "tests/support/TestPdf.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: lq-make-samples DIR\n";
    return 2;
  }
  const std::string dir = argv[1];
  std::error_code ec;
  std::filesystem::create_directories(dir, ec);

  struct Sample {
    const char* name;
    lq::test::TSamplePdfOptions options;
  };
  lq::test::TSamplePdfOptions classic;
  lq::test::TSamplePdfOptions xrefStream;
  xrefStream.xrefStream = true;
  xrefStream.version = "1.5";
  xrefStream.pages = 3;
  lq::test::TSamplePdfOptions noId;
  noId.withId = false;
  noId.compress = false;
  lq::test::TSamplePdfOptions noInfo;
  noInfo.withInfo = false;
  noInfo.pages = 1;
  const Sample samples[] = {{"classic.pdf", classic},
                            {"xref-stream.pdf", xrefStream},
                            {"no-id.pdf", noId},
                            {"no-info.pdf", noInfo}};
  try {
    for (const Sample& sample : samples) {
      const std::string path = dir + "/" + sample.name;
      lq::test::WriteFile(path, lq::test::MakeSamplePdf(sample.options));
      std::cout << path << '\n';
    }
    std::filesystem::create_directories(dir + "/damaged", ec);
    for (const lq::test::TDamagedPdfCase& c : lq::test::MakeDamagedPdfs()) {
      const std::string path = dir + "/damaged/" + c.name + ".pdf";
      lq::test::WriteFile(path, c.bytes);
      std::cout << path << '\n';
      // Beside it, the sound file for readers that cannot rebuild this damage themselves.
      if (!c.reference.empty()) lq::test::WriteFile(dir + "/damaged/" + c.name + ".reference", c.reference);
    }
  } catch (const std::exception& error) {
    std::cerr << "lq-make-samples: " << error.what() << '\n';
    return 1;
  }
  return 0;
}
