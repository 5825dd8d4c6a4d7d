// Passwords from text to the bytes the standard security handler hashes:
// PDFDocEncoding for RC4 and AES-128, SASLprep and UTF-8 for AES-256.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "pdflib/crypto/SecretBytes.h"
#include "pdflib/security/Permissions.h"

namespace lq {

// The most bytes each method keeps of a password: revisions 2 to 4 pad or cut
// to 32 (ISO 32000-1, 7.6.3.3, Algorithm 2), revisions 5 and 6 cut to 127.
inline constexpr std::size_t kMaxPdfDocPasswordBytes = 32;
inline constexpr std::size_t kMaxAes256PasswordBytes = 127;

// Why a password cannot protect a file with the chosen method. The values
// are the facade's ErrorCode for each refusal (420 to 422), whose reasons
// the facade's ErrorCodeReason gives.
enum class TPasswordRefusal : std::int32_t {
  None = 0,
  // A character PDFDocEncoding cannot hold (RC4 and AES-128 only).
  Character = 420,
  // Longer than the method keeps: it would be cut without a word.
  Length = 421,
  // Text SASLprep refuses (control, private-use or non-character code
  // points, mixed writing directions) or malformed text (a lone surrogate,
  // bytes that are not UTF-8).
  Text = 422,
};

// The outcome of preparing one password: its bytes, or why it was refused.
class TPreparedPassword {
 public:
  static TPreparedPassword Accepted(ByteView bytes);
  static TPreparedPassword Refused(TPasswordRefusal refusal);

  bool Ok() const { return m_refusal == TPasswordRefusal::None; }
  TPasswordRefusal Refusal() const { return m_refusal; }
  // The prepared bytes; empty when refused.
  ByteView Bytes() const { return m_bytes.View(); }

 private:
  TPasswordRefusal m_refusal = TPasswordRefusal::None;
  SecretBytes m_bytes;
};

// Prepares a password for protecting a file with the given strength code:
// under AES-256 SASLprep (RFC 4013, unassigned code points allowed) and
// UTF-8, at most 127 bytes; otherwise PDFDocEncoding (ISO 32000-1, Annex D),
// at most 32 bytes. Nothing is ever replaced or cut: a password the method
// cannot keep exactly is refused.
TPreparedPassword PreparePassword(std::u16string_view password, std::int32_t strength);
// The same for UTF-8 text; bytes that are not UTF-8 are refused (Text).
TPreparedPassword PreparePasswordUtf8(std::string_view password, std::int32_t strength);

// The bytes to try when opening a file protected with the given strength
// code (3 for revisions 5 and 6). Reading is lenient: no length limit (the
// key algorithms cut), and text the method's rule cannot prepare is tried
// as its UTF-8 bytes, as some producers write it.
SecretBytes PasswordForOpening(std::u16string_view password, std::int32_t strength);

// The Unicode character a PDFDocEncoding byte stands for, or 0 for the
// bytes the encoding leaves undefined (ISO 32000-1, Annex D, Table D.2).
char32_t PdfDocEncodingToUnicode(std::uint8_t byte);

}  // namespace lq
