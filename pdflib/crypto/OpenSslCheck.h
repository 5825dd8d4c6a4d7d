// The one place where OpenSSL statuses are checked (private to pdflib/crypto).
#pragma once

namespace lq::crypto_detail {

// Raises ECrypto naming the operation and OpenSSL's first queued error, and
// clears OpenSSL's error queue so the next failure reports its own cause.
[[noreturn]] void RaiseOpenSslError(const char* operation);

// Checks the status of an OpenSSL call that returns 1 on success.
inline void CheckOpenSsl(int status, const char* operation) {
  if (status != 1) RaiseOpenSslError(operation);
}

// Checks an OpenSSL call that returns a pointer, null on failure.
template <typename T>
T* CheckOpenSsl(T* result, const char* operation) {
  if (result == nullptr) RaiseOpenSslError(operation);
  return result;
}

}  // namespace lq::crypto_detail
