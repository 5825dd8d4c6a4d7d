// lq-verify-output: reads an encrypted output back as the batch run does
// before it reports a file, and says which check failed.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "pdflib/facade/FacadeErrors.h"
#include "pdflib/facade/RaduzORU.h"
#include "platform/Unicode.h"

namespace {

lq::WideString EnvironmentPassword(const char* name) {
  const char* value = std::getenv(name);
  return lq::Utf8ToUtf16(value != nullptr ? value : "");
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4 || argc > 5) {
    std::fprintf(stderr,
                 "usage: lq-verify-output SOURCE.pdf OUTPUT.pdf STRENGTH [PERMISSIONS]\n"
                 "  STRENGTH 0 RC4 40-bit, 1 RC4 128-bit, 2 AES-128, 3 AES-256; PERMISSIONS the packed\n"
                 "  value (default 0xCD0000: nothing allowed). Passwords come from\n"
                 "  LOCKQUILL_USER_PASSWORD and LOCKQUILL_OWNER_PASSWORD.\n");
    return 2;
  }
  const auto strength = static_cast<std::int32_t>(std::strtol(argv[3], nullptr, 0));
  const auto permissions = static_cast<std::int32_t>(argc == 5 ? std::strtol(argv[4], nullptr, 0) : 0xCD0000);
  lq::TRaduzORU0816 facade;
  const auto start = std::chrono::steady_clock::now();
  const std::int32_t result = facade.VerifyOutputFile(
      lq::Utf8ToUtf16(argv[1]), lq::Utf8ToUtf16(argv[2]), EnvironmentPassword("LOCKQUILL_OWNER_PASSWORD"),
      EnvironmentPassword("LOCKQUILL_USER_PASSWORD"), strength, permissions);
  const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
  const std::string reason(lq::ErrorCodeReason(facade.ErrorCode()));
  std::printf("%s: %s (%d: %s) in %.3f s\n", argv[2], result == 1 ? "verified" : "FAILED", facade.ErrorCode(),
              reason.c_str(), elapsed.count());
  return result == 1 ? 0 : 1;
}
