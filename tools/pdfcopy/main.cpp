// lq-pdfcopy: copies a PDF file object by object through the direct reader and writer.
#include <cstdio>
#include <exception>

#include "pdflib/smartaccess/SmartPDFCopy.h"
#include "platform/Streams.h"

// Exit codes are 2 for a wrong argument count, 1 for a failed copy or any std::exception, and 0
// after the object count is printed.
int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: lq-pdfcopy SOURCE.pdf TARGET.pdf\n");
    return 2;
  }
  try {
    lq::TRaduzORUWideFileStream source(std::string(argv[1]), lq::TFileStreamMode::OpenRead);
    lq::TRaduzORUWideFileStream target(std::string(argv[2]), lq::TFileStreamMode::CreateReadWrite);
    const lq::TPdfCopyResult result = lq::CopyPdfObjectByObject(source, target);
    // The target is closed before the result is checked, so a failed copy still closes the partly
    // written file before the error is reported.
    target.Close();
    if (!result.Ok) {
      std::fprintf(stderr, "lq-pdfcopy: %s: %s\n", argv[1], result.Message.c_str());
      return 1;
    }
    std::printf("%d objects\n", result.Objects);
    return 0;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "lq-pdfcopy: %s\n", e.what());
    return 1;
  }
}
