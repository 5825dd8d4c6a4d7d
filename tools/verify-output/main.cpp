// lq-verify-output: reads an encrypted output back as the batch run does
// before it reports a file, and says which check failed; optionally makes
// the output first, on the same facade, as the batch run does.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>

#include "pdflib/facade/FacadeErrors.h"
#include "pdflib/facade/RaduzORU.h"
#include "pdflib/smartaccess/SmartPDFVerify.h"
#include "platform/Unicode.h"

namespace {

// An unset variable gives an empty password instead of an error; the value is read as UTF-8 and
// converted to UTF-16.
lq::WideString EnvironmentPassword(const char* name) {
  const char* value = std::getenv(name);
  return lq::Utf8ToUtf16(value != nullptr ? value : "");
}

double SecondsSince(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

int Usage() {
  std::fprintf(
      stderr,
      "usage: lq-verify-output [--encrypt-advance|--encrypt-document] SOURCE.pdf OUTPUT.pdf STRENGTH\n"
      "                        [PERMISSIONS]\n"
      "       lq-verify-output --pages FILE.pdf\n"
      "  STRENGTH 0 RC4 40-bit, 1 RC4 128-bit, 2 AES-128, 3 AES-256; PERMISSIONS the packed\n"
      "  value (default 0xCD0000: nothing allowed). Passwords come from\n"
      "  LOCKQUILL_USER_PASSWORD and LOCKQUILL_OWNER_PASSWORD. --encrypt-* first writes\n"
      "  OUTPUT from SOURCE by that path on the same facade and times both steps.\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  // Page mode opens one file, counts its pages and prints the reader's error state and whether it
  // repaired the file; the exit code is 0 only when a count was found.
  if (argc == 3 && std::string(argv[1]) == "--pages") {
    lq::TRaduzORUWideFileStream stream(std::string(argv[2]), lq::TFileStreamMode::OpenRead);
    lq::TSmartPDFReader reader(stream);
    const std::optional<std::int64_t> pages = lq::CountPages(reader);
    std::printf("%s: reader state %d%s, %s pages\n", argv[2], reader.ErrorState(),
                reader.Repaired() ? " (repaired)" : "",
                pages ? std::to_string(*pages).c_str() : "no countable");
    return pages ? 0 : 1;
  }
  int first = 1;
  std::string mode;
  // Any first argument beginning with --encrypt- is taken as a mode, so an unknown one such as
  // --encrypt-fast ends in the usage text instead of being read as SOURCE.
  if (argc > 1 && std::string(argv[1]).rfind("--encrypt-", 0) == 0) {
    mode = argv[1];
    if (mode != "--encrypt-advance" && mode != "--encrypt-document") return Usage();
    first = 2;
  }
  // After the optional mode, three or four positional arguments must remain: SOURCE, OUTPUT,
  // STRENGTH and, optionally, PERMISSIONS.
  if (argc - first < 3 || argc - first > 4) return Usage();
  const lq::WideString source = lq::Utf8ToUtf16(argv[first]);
  const lq::WideString output = lq::Utf8ToUtf16(argv[first + 1]);
  // strtol with base 0 takes decimal, 0x hex or leading-zero octal, so "3" and "0x3" give the same
  // strength; text that is not a number reads as 0.
  const auto strength = static_cast<std::int32_t>(std::strtol(argv[first + 2], nullptr, 0));
  const auto permissions =
      static_cast<std::int32_t>(argc - first == 4 ? std::strtol(argv[first + 3], nullptr, 0) : 0xCD0000);
  const lq::WideString owner = EnvironmentPassword("LOCKQUILL_OWNER_PASSWORD");
  const lq::WideString user = EnvironmentPassword("LOCKQUILL_USER_PASSWORD");

  // One facade object makes the output and then verifies it, so both steps run on the same
  // instance.
  lq::TRaduzORU0816 facade;
  if (!mode.empty()) {
    const auto start = std::chrono::steady_clock::now();
    std::int32_t made = 0;
    if (mode == "--encrypt-advance") {
      made = facade.EncryptFileToFile(source, output, owner, user, strength, permissions);
    } else {
      const bool loaded = facade.LoadDocumentFile(source, lq::WideString()) == 1;
      std::printf("%s: loaded in %.3f s\n", argv[first], SecondsSince(start));
      // The steps short-circuit: a failed load skips encryption, a failed encryption skips saving,
      // and any failure leaves made at 0.
      made = loaded && facade.EncryptDocument(owner, user, strength, permissions) == 1 &&
                     facade.SaveDocumentFile(output) == 1
                 ? 1
                 : 0;
    }
    // The clock started before loading, so in document mode this time includes the load time
    // printed above.
    std::printf("%s: encrypted in %.3f s\n", argv[first + 1], SecondsSince(start));
    if (made != 1) {
      std::printf("%s: not written (%d)\n", argv[first + 1], facade.ErrorCode());
      return 1;
    }
  }
  // The timer restarts so that verification is timed on its own.
  const auto start = std::chrono::steady_clock::now();
  const std::int32_t result = facade.VerifyOutputFile(source, output, owner, user, strength, permissions);
  // The reason is looked up from the facade's error code and printed even when the output
  // verified.
  const std::string reason(lq::ErrorCodeReason(facade.ErrorCode()));
  std::printf("%s: %s (%d: %s) in %.3f s\n", argv[first + 1], result == 1 ? "verified" : "FAILED",
              facade.ErrorCode(), reason.c_str(), SecondsSince(start));
  return result == 1 ? 0 : 1;
}
