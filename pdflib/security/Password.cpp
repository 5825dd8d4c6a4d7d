// Password preparation: strict decoding of the typed text, PDFDocEncoding
// for revisions 2 to 4 and SASLprep (over libidn's stringprep) for 5 and 6.
#include "pdflib/security/Password.h"

#include <stringprep.h>

#include <array>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>

#include "platform/Unicode.h"

namespace lq {

namespace {

// ISO 32000-1, Annex D, Table D.2: the bytes whose character differs from
// ISO Latin-1. 0x18-0x1F are spacing accents, 0x80-0x9E typographic marks
// and letters, 0xA0 the euro sign; 0x7F, 0x9F and 0xAD are undefined, and of
// the C0 controls only tab, line feed and carriage return are defined.
constexpr std::array<char32_t, 8> kAccents = {0x02D8, 0x02C7, 0x02C6, 0x02D9, 0x02DD, 0x02DB, 0x02DA, 0x02DC};
constexpr std::array<char32_t, 31> kHighMarks = {
    0x2022, 0x2020, 0x2021, 0x2026, 0x2014, 0x2013, 0x0192, 0x2044, 0x2039, 0x203A, 0x2212,
    0x2030, 0x201E, 0x201C, 0x201D, 0x2018, 0x2019, 0x201A, 0x2122, 0xFB01, 0xFB02, 0x0141,
    0x0152, 0x0160, 0x0178, 0x017D, 0x0131, 0x0142, 0x0153, 0x0161, 0x017E};

constexpr char32_t kMaxCodePoint = 0x10FFFF;

bool IsSurrogate(char32_t c) {
  return c >= 0xD800 && c <= 0xDFFF;
}

// Code points of UTF-16 text; nothing when a surrogate is unpaired.
std::optional<std::u32string> DecodeUtf16(std::u16string_view text) {
  std::u32string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char32_t unit = text[i];
    if (unit >= 0xD800 && unit <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
        text[i + 1] <= 0xDFFF) {
      out.push_back(0x10000 + ((unit - 0xD800) << 10) + (text[i + 1] - 0xDC00));
      ++i;
    } else if (IsSurrogate(unit)) {
      return std::nullopt;
    } else {
      out.push_back(unit);
    }
  }
  return out;
}

// Code points of UTF-8 text; nothing for a stray or missing continuation
// byte, an overlong form, an encoded surrogate or a value past U+10FFFF.
std::optional<std::u32string> DecodeUtf8(std::string_view text) {
  std::u32string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    const auto lead = static_cast<unsigned char>(text[i]);
    std::size_t extra = 0;
    char32_t c = 0;
    char32_t least = 0;
    if (lead < 0x80) {
      c = lead;
    } else if ((lead & 0xE0) == 0xC0) {
      extra = 1, c = lead & 0x1F, least = 0x80;
    } else if ((lead & 0xF0) == 0xE0) {
      extra = 2, c = lead & 0x0F, least = 0x800;
    } else if ((lead & 0xF8) == 0xF0) {
      extra = 3, c = lead & 0x07, least = 0x10000;
    } else {
      return std::nullopt;
    }
    if (extra >= text.size() - i) return std::nullopt;
    for (std::size_t k = 1; k <= extra; ++k) {
      const auto next = static_cast<unsigned char>(text[i + k]);
      if ((next & 0xC0) != 0x80) return std::nullopt;
      c = (c << 6) | (next & 0x3F);
    }
    if (c < least || c > kMaxCodePoint || IsSurrogate(c)) return std::nullopt;
    out.push_back(c);
    i += extra + 1;
  }
  return out;
}

std::string EncodeUtf8(const std::u32string& codePoints) {
  std::string out;
  out.reserve(codePoints.size() * 4);
  for (const char32_t c : codePoints) {
    if (c < 0x80) {
      out += static_cast<char>(c);
    } else if (c < 0x800) {
      out += static_cast<char>(0xC0 | (c >> 6));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
      out += static_cast<char>(0xE0 | (c >> 12));
      out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
      out += static_cast<char>(0xF0 | (c >> 18));
      out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
      out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    }
  }
  return out;
}

// Overwrites a working copy of a password before it is freed.
template <typename Text>
void Wipe(Text& text) {
  if (!text.empty()) explicit_bzero(text.data(), text.size() * sizeof(typename Text::value_type));
}

struct TStringprepFree {
  void operator()(char* text) const {
    if (text != nullptr) explicit_bzero(text, std::strlen(text));
    std::free(text);
  }
};

// RFC 4013 over the stringprep of RFC 3454 (Unicode 3.2). Unassigned code
// points are allowed, as for queries: a password made of newer characters
// (an emoji) goes through unchanged, which is what readers that type it as
// UTF-8 send. Nothing when SASLprep refuses the text.
std::optional<std::string> Saslprep(const std::u32string& codePoints) {
  // stringprep takes a C string; U+0000 is prohibited output anyway.
  for (const char32_t c : codePoints)
    if (c == 0) return std::nullopt;
  std::string utf8 = EncodeUtf8(codePoints);
  char* prepared = nullptr;
  const int rc =
      stringprep_profile(utf8.c_str(), &prepared, "SASLprep", static_cast<Stringprep_profile_flags>(0));
  Wipe(utf8);
  const std::unique_ptr<char, TStringprepFree> owned(prepared);
  if (rc != STRINGPREP_OK || prepared == nullptr) return std::nullopt;
  // Text made only of characters that map to nothing (a soft hyphen, a
  // zero-width joiner) would leave a file that opens without a password.
  if (!codePoints.empty() && prepared[0] == '\0') return std::nullopt;
  return std::string(prepared);
}

const std::array<char32_t, 256>& PdfDocTable() {
  static const std::array<char32_t, 256> table = [] {
    std::array<char32_t, 256> t{};
    for (char32_t b = 0; b < 256; ++b)
      t[b] = b;
    for (char32_t b = 0; b < 0x18; ++b)
      if (b != 0x09 && b != 0x0A && b != 0x0D) t[b] = 0;
    for (std::size_t i = 0; i < kAccents.size(); ++i)
      t[0x18 + i] = kAccents[i];
    t[0x7F] = 0;
    for (std::size_t i = 0; i < kHighMarks.size(); ++i)
      t[0x80 + i] = kHighMarks[i];
    t[0x9F] = 0;
    t[0xA0] = 0x20AC;
    t[0xAD] = 0;
    return t;
  }();
  return table;
}

// The PDFDocEncoding bytes of the code points; nothing when one has no byte.
std::optional<std::string> ToPdfDocEncoding(const std::u32string& codePoints) {
  const std::array<char32_t, 256>& table = PdfDocTable();
  std::string out;
  out.reserve(codePoints.size());
  for (const char32_t c : codePoints) {
    std::size_t byte = 0;
    // Most characters map to themselves, so that byte is tried first.
    if (c != 0 && c < 256 && table[c] == c) {
      byte = c;
    } else {
      while (byte < table.size() && (c == 0 || table[byte] != c))
        ++byte;
      if (byte == table.size()) {
        Wipe(out);
        return std::nullopt;
      }
    }
    out += static_cast<char>(byte);
  }
  return out;
}

TPreparedPassword Prepare(std::optional<std::u32string> codePoints, std::int32_t strength) {
  if (!codePoints) return TPreparedPassword::Refused(TPasswordRefusal::Text);
  const bool aes256 = IsAes256Strength(strength);
  std::optional<std::string> bytes = aes256 ? Saslprep(*codePoints) : ToPdfDocEncoding(*codePoints);
  Wipe(*codePoints);
  if (!bytes)
    return TPreparedPassword::Refused(aes256 ? TPasswordRefusal::Text : TPasswordRefusal::Character);
  const std::size_t limit = aes256 ? kMaxAes256PasswordBytes : kMaxPdfDocPasswordBytes;
  TPreparedPassword result = bytes->size() > limit ? TPreparedPassword::Refused(TPasswordRefusal::Length)
                                                   : TPreparedPassword::Accepted(*bytes);
  Wipe(*bytes);
  return result;
}

}  // namespace

TPreparedPassword TPreparedPassword::Accepted(ByteView bytes) {
  TPreparedPassword result;
  result.m_bytes.Assign(bytes);
  return result;
}

TPreparedPassword TPreparedPassword::Refused(TPasswordRefusal refusal) {
  TPreparedPassword result;
  result.m_refusal = refusal;
  return result;
}

TPreparedPassword PreparePassword(std::u16string_view password, std::int32_t strength) {
  return Prepare(DecodeUtf16(password), strength);
}

TPreparedPassword PreparePasswordUtf8(std::string_view password, std::int32_t strength) {
  return Prepare(DecodeUtf8(password), strength);
}

SecretBytes PasswordForOpening(std::u16string_view password, std::int32_t strength) {
  std::optional<std::u32string> codePoints = DecodeUtf16(password);
  std::optional<std::string> bytes;
  if (codePoints) {
    bytes = IsAes256Strength(strength) ? Saslprep(*codePoints) : ToPdfDocEncoding(*codePoints);
    Wipe(*codePoints);
  }
  // A lone surrogate becomes U+FFFD here; such text cannot match anyway
  // unless a producer wrote it so.
  if (!bytes) bytes = Utf16ToUtf8(password);
  SecretBytes result(*bytes);
  Wipe(*bytes);
  return result;
}

char32_t PdfDocEncodingToUnicode(std::uint8_t byte) {
  return PdfDocTable()[byte];
}

}  // namespace lq
