// The error raised when the cryptographic library itself fails.
#pragma once

#include <stdexcept>
#include <string>

namespace lq {

// Raised only for failures inside OpenSSL (an allocation that failed, a
// provider that is missing), never for wrong passwords or bad input, which
// the operations report through their results. The facade turns it into a
// failed operation like any other error raised below it.
class ECrypto : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

}  // namespace lq
