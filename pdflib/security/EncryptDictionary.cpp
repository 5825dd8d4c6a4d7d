// Reading, checking and building Encrypt dictionaries of the standard
// security handler.
#include "pdflib/security/EncryptDictionary.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "pdflib/security/Permissions.h"
#include "pdflib/security/StandardSecurity.h"

namespace lq {

namespace {

// Both StrF and StmF of a new dictionary name this one crypt filter, so strings and streams always
// share one method and one key.
constexpr char kStdCF[] = "StdCF";

// An object that is not a name gives an empty string, so a missing or mistyped entry simply fails
// every comparison with an expected name.
ByteString NameOf(const TPDFObject* object) {
  const auto* name = PDFCast<TPDFName>(object);
  return name != nullptr ? name->Value() : ByteString();
}

// An object that is not a string gives empty bytes, which later compare unequal to any computed O,
// U or Perms value.
ByteString StringOf(const TPDFObject* object) {
  const auto* string = PDFCast<TPDFString>(object);
  return string != nullptr ? string->Value() : ByteString();
}

// A number as a 32-bit value; P is often written unsigned (4294967292), so
// values beyond the signed range wrap as the 32 bits they stand for.
std::int32_t Int32Of(const TPDFObject* object) {
  const auto* number = PDFCast<TPDFNumeric>(object);
  if (number == nullptr || !std::isfinite(number->Value())) return 0;
  const double value = number->Value();
  // Example: P written as 4294967292 rounds to the same 64-bit value, keeps its low 32 bits as
  // unsigned, and reads back as -4. Values past the 32-bit unsigned range or below the signed one
  // are left to AsInteger. A non-number or non-finite value gives 0.
  if (value >= 4294967296.0 || value <= -2147483649.0) return number->AsInteger();
  return static_cast<std::int32_t>(
      static_cast<std::uint32_t>(static_cast<std::int64_t>(std::llround(value))));
}

// What one of StrF and StmF names: Identity (filter stays null), a crypt
// filter of CF, or nothing usable (known false).
struct TFilterChoice {
  // known false makes ReadStandardParams refuse the whole dictionary; known with a null filter
  // means nothing under that entry is encrypted.
  bool known = false;
  const TPDFDictionary* filter = nullptr;
};

// Resolves StrF or StmF. A missing name, or a name CF does not hold as a dictionary, gives an
// unknown choice.
TFilterChoice ChooseCryptFilter(const TPDFDictionary& encrypt, ByteView key) {
  // A missing entry would mean Identity, but a producer that leaves it out
  // may still encrypt; refusing beats writing garbage.
  const ByteString name = NameOf(encrypt.GetValue(key, true));
  if (name.empty()) return {};
  if (name == "Identity") return {true, nullptr};
  const auto* filters = PDFCast<TPDFDictionary>(encrypt.GetValue("CF", true));
  const auto* filter = filters != nullptr ? PDFCast<TPDFDictionary>(filters->GetValue(name, true)) : nullptr;
  if (filter == nullptr) return {};
  // A filter whose method is None is treated exactly like Identity.
  if (NameOf(filter->GetValue("CFM", true)) == "None") return {true, nullptr};
  return {true, filter};
}

// Two crypt filters that encrypt the same way: one key and one cipher serve both.
bool SameMethod(const TPDFDictionary& a, const TPDFDictionary& b) {
  // The same dictionary named by both entries needs no comparison.
  if (&a == &b) return true;
  if (NameOf(a.GetValue("CFM", true)) != NameOf(b.GetValue("CFM", true))) return false;
  const TPDFObject* lengthA = a.GetValue("Length", true);
  const TPDFObject* lengthB = b.GetValue("Length", true);
  // If one filter has a numeric Length and the other has none, they differ. Two filters that both
  // lack Length count as the same.
  if ((PDFCast<TPDFNumeric>(lengthA) == nullptr) != (PDFCast<TPDFNumeric>(lengthB) == nullptr)) return false;
  return PDFCast<TPDFNumeric>(lengthA) == nullptr || Int32Of(lengthA) == Int32Of(lengthB);
}

// The parameters of a dictionary with Filter Standard, or nothing when its
// V, R and crypt filters are no combination we can use.
std::optional<TEncryptParams> ReadStandardParams(const TPDFDictionary& encrypt, std::int32_t v) {
  auto value = [&](ByteView key) { return encrypt.GetValue(key, true); };
  TEncryptParams params;
  params.v = v;
  params.r = Int32Of(value("R"));
  params.o = StringOf(value("O"));
  params.u = StringOf(value("U"));
  params.p = Int32Of(value("P"));
  const std::int32_t r = params.r;
  // The V 1 and 2 forms have no crypt filters; StrF, StmF and CF are not read here.
  if ((v == 1 || v == 2) && (r == 2 || r == 3)) {
    // A missing Length keeps the standard's default of 40.
    params.length = 40;
    // Length is read only under V 2 or R 3. Example: V 1, R 2 with Length 128 still gives 40.
    if ((v > 1 || r == 3) && PDFCast<TPDFNumeric>(value("Length")) != nullptr)
      params.length = Int32Of(value("Length"));
    return params;
  }
  // V 4 needs R 4, and V 5 needs R 5 or 6. Every other pairing is refused.
  if (!((v == 4 && r == 4) || (v == 5 && (r == 5 || r == 6)))) return std::nullopt;
  const TFilterChoice strings = ChooseCryptFilter(encrypt, "StrF");
  const TFilterChoice streams = ChooseCryptFilter(encrypt, "StmF");
  if (!strings.known || !streams.known) return std::nullopt;
  if (strings.filter != nullptr && streams.filter != nullptr && !SameMethod(*strings.filter, *streams.filter))
    return std::nullopt;
  params.encryptStrings = strings.filter != nullptr;
  params.encryptStreams = streams.filter != nullptr;
  // When both entries name filters, SameMethod has already made them equal, so either one supplies
  // the method.
  const TPDFDictionary* cryptFilter = strings.filter != nullptr ? strings.filter : streams.filter;
  // A non-boolean EncryptMetadata leaves the default true.
  if (const auto* flag = PDFCast<TPDFBoolean>(value("EncryptMetadata")))
    params.encryptMetadata = flag->Value();
  // aes is set even when cfm is None. StrengthCodeOf then still yields the AES-256 code, so
  // passwords are checked with the revision 5 or 6 algorithms.
  if (v == 5) {
    params.cfm = cryptFilter != nullptr ? NameOf(cryptFilter->GetValue("CFM", true)) : ByteString("None");
    if (params.cfm != "AESV3" && params.cfm != "None") return std::nullopt;
    // The AES methods fix their key length; a Length that says otherwise is
    // not allowed to turn AES-128 into AES-256 or back.
    params.aes = 1;
    params.length = 32;
    params.oe = StringOf(value("OE"));
    params.ue = StringOf(value("UE"));
    params.perms = StringOf(value("Perms"));
    return params;
  }
  // aes stays 0 here, so the password checks take the RC4 path with this Length.
  if (cryptFilter == nullptr) {
    // Nothing is encrypted, yet U still checks passwords with a file key
    // of the length the producer chose.
    params.cfm = "None";
    params.length = PDFCast<TPDFNumeric>(value("Length")) != nullptr ? Int32Of(value("Length")) : 128;
    // Example: Length 60 is refused because 60 % 8 is 4; Length 64 passes and becomes a
    // 41-to-127-bit RC4 key.
    if (params.length < 40 || params.length > 128 || params.length % 8 != 0) return std::nullopt;
    return params;
  }
  params.cfm = NameOf(cryptFilter->GetValue("CFM", true));
  if (params.cfm == "V2") {
    // The crypt filter's Length is in bytes, though some producers write bits.
    const TPDFObject* filterLength = cryptFilter->GetValue("Length", true);
    const std::int32_t given = PDFCast<TPDFNumeric>(filterLength) != nullptr ? Int32Of(filterLength) : 5;
    // Example: a filter Length of 16 (bytes) gives 128 bits, while 128 stays 128. With no Length,
    // 5 bytes gives 40 bits. Zero or a negative value ends at 0 or below and is refused.
    params.length = given < 40 ? given * 8 : given;
    if (params.length <= 0) return std::nullopt;
    return params;
  }
  if (params.cfm == "AESV2") {
    params.aes = 1;
    // AESV2 always uses a 16-byte key, whatever the filter's Length says.
    params.length = 16;
    return params;
  }
  // Any other method, including AESV3 under V 4, is refused.
  return std::nullopt;
}

bool ExtendedRounds(const TEncryptParams& params, std::uint8_t code) {
  // Returns false only for a 40-bit key under R below 3, the one case that uses the short key
  // derivation.
  return code != kStrengthRc4_40 || params.r >= 3;
}

std::size_t Rc4KeyBytes(const TEncryptParams& params, std::uint8_t code) {
  // Example: a 56-bit key gives 7 bytes. The default branch serves 40-bit keys with 5 bytes.
  switch (code) {
    case kStrengthRc4_128:
    case kStrengthAes128:
      return 16;
    case kStrengthRc4Other:
      return static_cast<std::size_t>(params.length / 8);
    default:
      return 5;
  }
}

// Algorithm 6 for a (padded) user password.
TPasswordCheck CheckRc4User(const TEncryptParams& params, std::uint8_t code, ByteView fileIdentifier,
                            ByteView password) {
  const bool extendedRounds = ExtendedRounds(params, code);
  TPasswordCheck check;
  // Derives the file key from the password, O, P, the file identifier and EncryptMetadata. U is
  // then recomputed from that key and compared with the stored U.
  check.fileKey.Assign(security::Rc4FileKey(password, params.o, static_cast<std::uint32_t>(params.p),
                                            fileIdentifier, params.encryptMetadata, Rc4KeyBytes(params, code),
                                            extendedRounds));
  const ByteString u = security::Rc4UserValue(check.fileKey.View(), fileIdentifier, extendedRounds);
  // Revision 2 with 40-bit keys defines all 32 bytes of U, later ones 16.
  check.passed = security::Rc4UserValueMatches(u, params.u, params.length == 40 && params.r < 3);
  // A failed check carries no key, so a caller cannot use a wrong key by mistake.
  if (!check.passed) check.fileKey.Clear();
  return check;
}

TPasswordCheck CheckAes256(const TEncryptParams& params, std::optional<ByteString> fileKey) {
  TPasswordCheck check;
  // If the AES-256 derivation found no match, the result is a default failed check.
  if (!fileKey) return check;
  check.passed = true;
  check.fileKey.Assign(*fileKey);
  // The derived key now lives in SecretBytes, so the optional's own copy is zeroed before it is
  // dropped.
  std::fill(fileKey->begin(), fileKey->end(), '\0');
  // Perms is decrypted with the file key. permsP stays empty when the block is not well formed,
  // and the check still counts as passed.
  check.permsP = security::PermissionValueFromPerms(check.fileKey.View(), params.perms);
  return check;
}

bool KnownAes256Revision(const TEncryptParams& params) {
  // Any other revision fails both AES-256 checks with an empty result.
  return params.r == 5 || params.r == 6;
}

}  // namespace

TCryptCoverage CoverageOf(const TEncryptParams& params) {
  return {params.encryptStrings, params.encryptStreams, params.encryptMetadata};
}

// A null dictionary gives kEncryptNone. A non-Standard filter, or a Standard one with unusable
// parameters, gives kEncryptUnsupported, and Filter and V are still recorded for the caller.
TEncryptReading ReadEncryptDictionary(const TPDFDictionary* encrypt) {
  TEncryptReading reading;
  if (encrypt == nullptr) return reading;
  reading.filter = NameOf(encrypt->GetValue("Filter", true));
  reading.versionRead = Int32Of(encrypt->GetValue("V", true));
  reading.state = kEncryptUnsupported;
  if (reading.filter != "Standard") return reading;
  if (auto params = ReadStandardParams(*encrypt, reading.versionRead)) {
    reading.params = std::move(*params);
    reading.state = kEncryptStandard;
  }
  return reading;
}

ByteString FileIdentifierOf(const TPDFDictionary* trailer) {
  if (trailer == nullptr) return {};
  const auto* id = PDFCast<TPDFArray>(trailer->GetValue("ID", true));
  return id != nullptr && id->ItemCount() > 0 ? StringOf(id->GetItem(0)) : ByteString();
}

// Example: AES with length 16 gives AES-128 and with 32 gives AES-256. RC4 with 40 gives the
// 40-bit code and 56 gives the other code. Any other RC4 length, below 40 or from 128 up, takes
// the 128-bit code.
std::uint8_t StrengthCodeOf(const TEncryptParams& params) {
  if (params.aes != 0) return params.length == 32 ? kStrengthAes256 : kStrengthAes128;
  if (params.length == 40) return kStrengthRc4_40;
  if (params.length > 40 && params.length < 128) return kStrengthRc4Other;
  return kStrengthRc4_128;
}

TPasswordCheck CheckUserPassword(const TEncryptParams& params, ByteView fileIdentifier, ByteView password) {
  const std::uint8_t code = StrengthCodeOf(params);
  if (code == kStrengthAes256) {
    if (!KnownAes256Revision(params)) return {};
    return CheckAes256(params, security::Aes256UserFileKey(password, params.u, params.ue, params.r));
  }
  return CheckRc4User(params, code, fileIdentifier, password);
}

// The result's file key is the one the user check derives from the recovered user password, so
// owner and user checks yield the same key for the same file.
TPasswordCheck CheckOwnerPassword(const TEncryptParams& params, ByteView fileIdentifier, ByteView password) {
  const std::uint8_t code = StrengthCodeOf(params);
  if (code == kStrengthAes256) {
    if (!KnownAes256Revision(params)) return {};
    return CheckAes256(params,
                       security::Aes256OwnerFileKey(password, params.o, params.u, params.oe, params.r));
  }
  const SecretBytes ownerKey(
      security::Rc4OwnerKey(password, Rc4KeyBytes(params, code), ExtendedRounds(params, code)));
  const SecretBytes userPassword(
      security::Rc4UserPasswordFromOwnerValue(ownerKey.View(), params.o, params.r >= 3));
  return CheckRc4User(params, code, fileIdentifier, userPassword.View());
}

ByteView MinimumVersionFor(std::int32_t strengthCode) {
  if (IsAes256Strength(strengthCode)) return "1.7";
  if (strengthCode == kStrengthAes128) return "1.6";
  return "1.4";
}

void MarkRevision6Extension(TPDFDictionary& catalog, std::int32_t strengthCode, ByteView headerVersion) {
  if (strengthCode != kStrengthAes256R6) return;
  // A header starting with a digit from 2 to 9 counts as version 2.0 or later. An empty header
  // still gets the mark.
  if (!headerVersion.empty() && headerVersion[0] >= '2' && headerVersion[0] <= '9') return;
  constexpr std::int32_t kLevel = 8;
  TPDFStructure& pool = catalog.Owner();
  TPDFObject* value = catalog.GetValue("Extensions", false);
  if (value != nullptr && PDFCast<TPDFIndRef>(value) != nullptr) return;
  auto* extensions = PDFCast<TPDFDictionary>(value);
  // A missing Extensions value, or one that is neither a dictionary nor a reference, is replaced
  // by a new empty dictionary.
  if (extensions == nullptr) {
    extensions = pool.NewDictionary();
    catalog.SetValue("Extensions", extensions);
  }
  if (const auto* adbe = PDFCast<TPDFDictionary>(extensions->GetValue("ADBE", false))) {
    const auto* level = PDFCast<TPDFNumeric>(adbe->GetValue("ExtensionLevel", false));
    if (level != nullptr && level->Value() >= kLevel) return;
  }
  // A lower or missing level is replaced by a fresh ADBE dictionary, so other keys of the old one
  // are not kept.
  TPDFDictionary* adbe = pool.NewDictionary();
  adbe->SetValue("BaseVersion", pool.NewName("1.7"));
  adbe->SetValue("ExtensionLevel", pool.NewNumber(kLevel));
  extensions->SetValue("ADBE", adbe);
}

TPDFDictionary* BuildEncryptDictionary(TPDFStructure& pool, std::int32_t strengthCode,
                                       const security::DictionaryValues& values, std::uint32_t p) {
  TPDFDictionary* encrypt = pool.NewDictionary();
  auto number = [&](double value) { return pool.NewNumber(value); };
  // Length here is in bytes (16 or 32), matching how ReadStandardParams reads the AES filters
  // back. AuthEvent DocOpen asks for the password when the document opens.
  auto cryptFilters = [&](double keyBytes, ByteView method) {
    encrypt->SetValue("StrF", pool.NewName(kStdCF));
    encrypt->SetValue("StmF", pool.NewName(kStdCF));
    TPDFDictionary* standard = pool.NewDictionary();
    standard->SetValue("AuthEvent", pool.NewName("DocOpen"));
    standard->SetValue("Length", number(keyBytes));
    standard->SetValue("CFM", pool.NewName(ByteString(method)));
    TPDFDictionary* filters = pool.NewDictionary();
    filters->SetValue(kStdCF, standard);
    encrypt->SetValue("CF", filters);
  };
  encrypt->SetValue("Filter", pool.NewName("Standard"));
  switch (strengthCode) {
    case kStrengthRc4_40:
      encrypt->SetValue("V", number(1));
      encrypt->SetValue("R", number(2));
      break;
    case kStrengthRc4_128:
      encrypt->SetValue("V", number(2));
      encrypt->SetValue("R", number(3));
      encrypt->SetValue("Length", number(128));
      break;
    case kStrengthAes128:
      encrypt->SetValue("V", number(4));
      encrypt->SetValue("R", number(4));
      encrypt->SetValue("Length", number(128));
      cryptFilters(16, "AESV2");
      break;
    // Every code other than the first three is written as V 5. Aes256Revision picks R 5 or 6.
    default:
      encrypt->SetValue("V", number(5));
      encrypt->SetValue("R", number(Aes256Revision(strengthCode)));
      encrypt->SetValue("Length", number(256));
      cryptFilters(32, "AESV3");
      break;
  }
  encrypt->SetValue("O", pool.NewString(values.o, TStringMode::Hex));
  encrypt->SetValue("U", pool.NewString(values.u, TStringMode::Hex));
  if (IsAes256Strength(strengthCode)) {
    encrypt->SetValue("OE", pool.NewString(values.oe, TStringMode::Hex));
    encrypt->SetValue("UE", pool.NewString(values.ue, TStringMode::Hex));
    encrypt->SetValue("Perms", pool.NewString(values.perms, TStringMode::Hex));
  }
  // p is stored as a signed value. Example: 0xFFFFFFFC is written as -4, which Int32Of reads back
  // to the same 32 bits.
  encrypt->SetValue("P", number(static_cast<double>(static_cast<std::int32_t>(p))));
  return encrypt;
}

}  // namespace lq
