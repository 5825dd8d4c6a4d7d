// Turns OpenSSL's error queue into ECrypto.
#include "pdflib/crypto/OpenSslCheck.h"

#include <openssl/err.h>

#include <string>

#include "pdflib/crypto/CryptoError.h"

namespace lq::crypto_detail {

void RaiseOpenSslError(const char* operation) {
  std::string message = operation;
  // Only the oldest queued error is named. When the queue is empty the operation still raises,
  // with "failed" as its cause.
  const unsigned long code = ERR_get_error();
  if (code != 0) {
    char text[256];
    ERR_error_string_n(code, text, sizeof text);
    message += ": ";
    message += text;
  } else {
    message += ": failed";
  }
  ERR_clear_error();
  throw ECrypto(message);
}

}  // namespace lq::crypto_detail
