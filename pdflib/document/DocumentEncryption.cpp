// The document's side of encryption: reading its Encrypt entry, the password
// check on opening, marking a plain document for encryption, and the
// per-object steps that loading and saving call.
#include <algorithm>
#include <cmath>
#include <optional>

#include "pdflib/crypto/Random.h"
#include "pdflib/document/RaduzORUDocument.h"
#include "pdflib/facade/FacadePermissions.h"
#include "pdflib/security/Password.h"
#include "pdflib/smartaccess/SmartPDFCrypt.h"
#include "pdflib/smartaccess/SmartPDFObjectCrypt.h"
#include "platform/CodePage.h"

namespace lq {

namespace {

constexpr char kStdCF[] = "StdCF";

ByteString NameOf(const TPDFObject* object) {
  const auto* name = PDFCast<TPDFName>(object);
  return name != nullptr ? name->Value() : ByteString();
}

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
  if (value >= 4294967296.0 || value <= -2147483649.0) return number->AsInteger();
  return static_cast<std::int32_t>(
      static_cast<std::uint32_t>(static_cast<std::int64_t>(std::llround(value))));
}

// The two digits of a "d.d" version as one number (16 for "1.6"), -1 for anything else.
int VersionNumber(ByteView version) {
  auto digit = [](char c) { return c >= '0' && c <= '9'; };
  if (version.size() < 3 || !digit(version[0]) || version[1] != '.' || !digit(version[2])) return -1;
  return (version[0] - '0') * 10 + (version[2] - '0');
}

}  // namespace

std::uint8_t TPDFDocument::EncryptionState() {
  if (!m_encryption.read) ReadEncryptEntry();
  return m_encryption.state;
}

void TPDFDocument::ReadEncryptEntry() {
  TDocumentEncryptionState record;
  record.read = true;
  TPDFObject* entry = m_trailer != nullptr ? m_trailer->GetValue("Encrypt", false) : nullptr;
  record.present = entry != nullptr;
  if (!record.present) {
    m_encryption = record;
    return;
  }
  // Until the dictionary is understood the state reads as unusable, so that
  // fetching it (and anything it refers to) decrypts nothing.
  record.state = kDocumentEncryptedUnusable;
  const auto* reference = PDFCast<TPDFIndRef>(entry);
  if (reference != nullptr) record.encryptObjectNumber = reference->ObjectNumber();
  m_encryption = record;
  TPDFObject* resolved = entry;
  if (reference != nullptr) {
    TPDFIndObj* holder = ObjectByNumber(reference->ObjectNumber());
    resolved = holder != nullptr ? holder->GetObject() : nullptr;
  }
  const auto* dictionary = PDFCast<TPDFDictionary>(resolved);
  if (dictionary == nullptr) return;

  auto value = [&](ByteView key) { return dictionary->GetValue(key, true); };
  const std::int32_t v = Int32Of(value("V"));
  const std::int32_t r = Int32Of(value("R"));
  auto takeCommon = [&] {
    record.r = r;
    record.v = v;
    record.o = StringOf(value("O"));
    record.u = StringOf(value("U"));
    record.p = Int32Of(value("P"));
  };
  // The standard crypt filter when StrF and StmF both name it; nullptr otherwise.
  auto standardCryptFilter = [&]() -> const TPDFDictionary* {
    if (NameOf(value("StrF")) != kStdCF || NameOf(value("StmF")) != kStdCF) return nullptr;
    const auto* filters = PDFCast<TPDFDictionary>(value("CF"));
    return filters != nullptr ? PDFCast<TPDFDictionary>(filters->GetValue(kStdCF, true)) : nullptr;
  };

  bool usable = false;
  if (NameOf(value("Filter")) == "Standard") {
    if ((v == 1 || v == 2) && (r == 2 || r == 3)) {
      takeCommon();
      record.length = 40;
      if ((v > 1 || r == 3) && PDFCast<TPDFNumeric>(value("Length")) != nullptr)
        record.length = Int32Of(value("Length"));
      usable = true;
    } else if ((v == 4 && r == 4) || (v == 5 && (r == 5 || r == 6))) {
      if (const auto* flag = PDFCast<TPDFBoolean>(value("EncryptMetadata")))
        record.encryptMetadata = flag->Value();
      if (const TPDFDictionary* cryptFilter = standardCryptFilter()) {
        const ByteString method = NameOf(cryptFilter->GetValue("CFM", true));
        if (v == 4 && method == "AESV2") {
          takeCommon();
          record.aesKind = 1;
          record.length = 128;
          usable = true;
        } else if (v == 4 && method == "V2") {
          takeCommon();
          // The crypt filter's Length is in bytes, though some producers write bits.
          const TPDFObject* filterLength = cryptFilter->GetValue("Length", true);
          const std::int32_t given =
              PDFCast<TPDFNumeric>(filterLength) != nullptr ? Int32Of(filterLength) : 5;
          record.length = given < 40 ? given * 8 : given;
          usable = record.length > 0;
        } else if (v == 5 && method == "AESV3") {
          takeCommon();
          record.oe = StringOf(value("OE"));
          record.ue = StringOf(value("UE"));
          record.perms = StringOf(value("Perms"));
          record.aesKind = 2;
          record.length = 256;
          usable = true;
        }
      }
    }
  }
  if (usable) {
    record.state = kDocumentEncrypted;
    if (record.aesKind == 2) {
      m_strengthCode = kStrengthAes256;
    } else if (record.aesKind == 1) {
      m_strengthCode = kStrengthAes128;
    } else if (record.length == 40) {
      m_strengthCode = kStrengthRc4_40;
    } else if (record.length > 40 && record.length < 128) {
      m_strengthCode = kDocumentStrengthRc4Other;
    } else {
      m_strengthCode = kStrengthRc4_128;
    }
  }
  m_encryption = record;
}

ByteString TPDFDocument::FileIdentifier() {
  if (m_trailer == nullptr) return {};
  const auto* id = PDFCast<TPDFArray>(m_trailer->GetValue("ID", true));
  return id != nullptr && id->ItemCount() > 0 ? StringOf(id->GetItem(0)) : ByteString();
}

ByteString TPDFDocument::PrepareFileIdentifier() {
  TPDFObject* value = m_trailer->GetValue("ID", false);
  const auto* id =
      PDFCast<TPDFArray>(PDFCast<TPDFIndRef>(value) != nullptr ? m_trailer->GetValue("ID", true) : value);
  const auto* first = id != nullptr && id->ItemCount() > 0 ? PDFCast<TPDFString>(id->GetItem(0)) : nullptr;
  if (first != nullptr) {
    if (id != value) {
      // An ID held in an indirect object would be encrypted with the other
      // objects; the trailer gets a direct copy that stays readable.
      const auto* second = id->ItemCount() > 1 ? PDFCast<TPDFString>(id->GetItem(1)) : nullptr;
      if (second == nullptr) second = first;
      TPDFArray* copy = m_pool.NewArray();
      copy->AddItem(m_pool.NewString(first->Value(), first->Mode()));
      copy->AddItem(m_pool.NewString(second->Value(), second->Mode()));
      m_trailer->SetValue("ID", copy);
    }
    return first->Value();
  }
  m_trailer->DeleteEntry("ID");
  const ByteString identifier = NewFileIdentifier();
  TPDFArray* array = m_pool.NewArray();
  array->AddItem(m_pool.NewString(identifier, TStringMode::Hex));
  array->AddItem(m_pool.NewString(identifier, TStringMode::Hex));
  m_trailer->SetValue("ID", array);
  return identifier;
}

bool TPDFDocument::CheckPasswordRole(ByteView password, bool owner, SecretBytes& fileKey) {
  const TDocumentEncryptionState& record = m_encryption;
  if (m_strengthCode == kStrengthAes256) {
    // Revision 5 hashes with plain SHA-256, revision 6 with ISO 32000-2 Algorithm 2.B.
    if (record.r != 5 && record.r != 6) return false;
    std::optional<ByteString> key =
        owner ? security::Aes256OwnerFileKey(password, record.o, record.u, record.oe, record.r)
              : security::Aes256UserFileKey(password, record.u, record.ue, record.r);
    if (!key) return false;
    fileKey.Assign(*key);
    std::fill(key->begin(), key->end(), '\0');
    if (const auto p = security::PermissionValueFromPerms(fileKey.View(), record.perms))
      m_encryption.p = static_cast<std::int32_t>(*p);
    return true;
  }
  SmartEncryptionParams params;
  params.length = record.length;
  params.r = record.r;
  params.v = record.v;
  params.o = record.o;
  params.u = record.u;
  params.p = record.p;
  params.aes = record.aesKind == 1 ? 1 : 0;
  params.encryptMetadata = record.encryptMetadata;
  TSmartPDFCrypt handler(params, FileIdentifier(), kSourceEncrypted);
  const bool passes = owner ? handler.CheckOwnerPassword(password) : handler.CheckUserPassword(password);
  if (passes) fileKey.Assign(handler.FileKey());
  return passes;
}

bool TPDFDocument::CheckDocumentPassword(const WideString& password) {
  m_openedAsUser = false;
  m_openedAsOwner = false;
  const std::uint8_t state = EncryptionState();
  SecretBytes fileKey;
  if (state == kDocumentNotEncrypted) {
    m_openedAsUser = password.empty();
  } else if (state == kDocumentEncrypted) {
    const SecretBytes bytes(PasswordForOpening(password, m_strengthCode));
    if (CheckPasswordRole(bytes.View(), false, fileKey)) {
      m_openedAsUser = true;
    } else if (CheckPasswordRole(bytes.View(), true, fileKey)) {
      m_openedAsOwner = true;
    }
  }
  if (!m_openedAsUser && !m_openedAsOwner) {
    m_password.clear();
    m_fileKey.Clear();
    return false;
  }
  m_password = password;
  m_fileKey = std::move(fileKey);
  return true;
}

ByteString TPDFDocument::ObjectKey(std::int32_t objectNumber, std::int32_t generation) {
  EncryptionState();
  if (objectNumber != 0 && objectNumber == m_encryption.encryptObjectNumber) return {};
  if (m_encryption.aesKind == 2) return ByteString(m_fileKey.View());
  return security::ObjectKeyFor(m_fileKey.View(), objectNumber, generation, m_encryption.aesKind == 1);
}

bool TPDFDocument::EncryptDocumentModel(ByteView ownerPassword, ByteView userPassword,
                                        std::uint8_t upperNibble, std::uint8_t lowerNibble,
                                        std::uint8_t strengthCode) {
  if (strengthCode > kStrengthAes256 || EncryptionState() != kDocumentNotEncrypted) return false;
  m_ownerPassword.Assign(ownerPassword);
  m_userPassword.Assign(userPassword);
  m_upperNibble = upperNibble & 0x0F;
  m_lowerNibble = lowerNibble & 0x0F;
  m_strengthCode = strengthCode;
  m_openedAsOwner = true;
  m_openedAsUser = false;
  m_userPasswordEmpty = userPassword.empty();
  m_oValue.clear();
  m_uValue.clear();
  m_oeValue.clear();
  m_ueValue.clear();
  m_permsValue.clear();
  // The full 32 bits: -4 when everything is permitted.
  m_permissionValue = TSmartPDFCrypt::BuildPermissionValue(m_upperNibble, m_lowerNibble, strengthCode);

  // Every encrypted file carries an ID; only the RC4 and AES-128 keys depend on it.
  const ByteString fileIdentifier = PrepareFileIdentifier();
  // An empty owner password stands for the user password under every code:
  // otherwise anyone could open a file with a user password, as its owner,
  // with no password at all.
  const ByteView owner = m_ownerPassword.empty() ? m_userPassword.View() : m_ownerPassword.View();
  if (strengthCode == kStrengthAes256) {
    // Drawn in the security handler's order.
    const SecretBytes fileKey(RandomBytes(32));
    const ByteString userSalts = RandomBytes(16);
    const ByteString ownerSalts = RandomBytes(16);
    const ByteString permsFiller = RandomBytes(4);
    security::Aes256Values values = security::ComputeAes256Values(
        owner, m_userPassword.View(), m_permissionValue, fileKey.View(), userSalts, ownerSalts, permsFiller);
    m_fileKey = fileKey;
    m_oValue = std::move(values.o);
    m_uValue = std::move(values.u);
    m_oeValue = std::move(values.oe);
    m_ueValue = std::move(values.ue);
    m_permsValue = std::move(values.perms);
  } else {
    const std::size_t keyLength = strengthCode == kStrengthRc4_40 ? 5 : 16;
    const bool extendedRounds = strengthCode != kStrengthRc4_40;
    const SecretBytes ownerKey(security::Rc4OwnerKey(owner, keyLength, extendedRounds));
    m_oValue = security::Rc4OwnerValue(ownerKey.View(), m_userPassword.View(), extendedRounds);
    m_fileKey.Assign(security::Rc4FileKey(m_userPassword.View(), m_oValue, m_permissionValue, fileIdentifier,
                                          true, keyLength, extendedRounds));
    m_uValue = security::Rc4UserValue(m_fileKey.View(), fileIdentifier, extendedRounds);
  }

  // The source was plain: every object, loaded or not, is held plain.
  for (const auto& holder : m_objects)
    holder->SetProcessed(true);
  AddEncryptDictionary();
  return true;
}

void TPDFDocument::AddEncryptDictionary() {
  m_trailer->DeleteEntry("Encrypt");
  TPDFDictionary* encrypt = m_pool.NewDictionary();
  auto number = [&](double value) { return m_pool.NewNumber(value); };
  auto cryptFilters = [&](double keyBytes, ByteView method) {
    encrypt->SetValue("StrF", m_pool.NewName(kStdCF));
    encrypt->SetValue("StmF", m_pool.NewName(kStdCF));
    TPDFDictionary* standard = m_pool.NewDictionary();
    standard->SetValue("AuthEvent", m_pool.NewName("DocOpen"));
    standard->SetValue("Length", number(keyBytes));
    standard->SetValue("CFM", m_pool.NewName(ByteString(method)));
    TPDFDictionary* filters = m_pool.NewDictionary();
    filters->SetValue(kStdCF, standard);
    encrypt->SetValue("CF", filters);
  };
  encrypt->SetValue("Filter", m_pool.NewName("Standard"));
  switch (m_strengthCode) {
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
    default:
      encrypt->SetValue("V", number(5));
      encrypt->SetValue("R", number(5));
      encrypt->SetValue("Length", number(256));
      cryptFilters(32, "AESV3");
      break;
  }
  encrypt->SetValue("O", m_pool.NewString(m_oValue, TStringMode::Hex));
  encrypt->SetValue("U", m_pool.NewString(m_uValue, TStringMode::Hex));
  if (m_strengthCode == kStrengthAes256) {
    encrypt->SetValue("OE", m_pool.NewString(m_oeValue, TStringMode::Hex));
    encrypt->SetValue("UE", m_pool.NewString(m_ueValue, TStringMode::Hex));
    encrypt->SetValue("Perms", m_pool.NewString(m_permsValue, TStringMode::Hex));
  }
  encrypt->SetValue("P", number(static_cast<double>(static_cast<std::int32_t>(m_permissionValue))));

  const TPDFIndObj* holder = AddObject(encrypt);
  m_trailer->SetValue("Encrypt", m_pool.NewReference(holder->ObjectNumber(), 0));
  // The next EncryptionState reads the new dictionary.
  m_encryption.read = false;
  m_encryption.encryptObjectNumber = holder->ObjectNumber();
}

void TPDFDocument::RaiseVersion(ByteView version) {
  const int wanted = VersionNumber(version);
  if (wanted >= 0 && wanted > VersionNumber(m_version)) m_version = ByteString(version);
}

bool TPDFDocument::CipherSkips(const TPDFObject* object) const {
  const auto* stream = PDFCast<TPDFStream>(object);
  if (stream == nullptr || stream->Dictionary() == nullptr) return false;
  const ByteString type = stream->Dictionary()->GetTypeName();
  return type == "XRef" || (type == "Metadata" && !m_encryption.encryptMetadata);
}

void TPDFDocument::DecryptOnFirstUse(TPDFIndObj& holder) {
  if ((!m_openedAsUser && !m_openedAsOwner) || EncryptionState() != kDocumentEncrypted) return;
  holder.SetProcessed(true);
  const ByteString key = ObjectKey(holder.ObjectNumber(), holder.Generation());
  if (key.empty()) return;
  DecryptPDFObject(holder.HeldObject(), key, m_encryption.aesKind != 0, m_encryption.encryptMetadata);
}

bool TPDFDocument::EncryptForWrite(TPDFIndObj& holder) {
  TPDFObject* object = holder.HeldObject();
  // Streams that readers never decrypt are written as they are held, and
  // restoring them is then nothing to do either.
  if (!holder.Processed() || object == nullptr || CipherSkips(object)) return false;
  // Raises before changing anything when there is no key, so the save fails
  // rather than write plain objects into a file that claims to be encrypted.
  EncryptPDFObject(object, ObjectKey(holder.ObjectNumber(), holder.Generation()), m_encryption.aesKind != 0);
  holder.SetProcessed(false);
  return true;
}

void TPDFDocument::RestoreAfterWrite(TPDFIndObj& holder) {
  // The exact inverse of EncryptForWrite: the streams the decrypting walk
  // leaves alone were never encrypted there.
  DecryptPDFObject(holder.HeldObject(), ObjectKey(holder.ObjectNumber(), holder.Generation()),
                   m_encryption.aesKind != 0, m_encryption.encryptMetadata);
  holder.SetProcessed(true);
}

}  // namespace lq
