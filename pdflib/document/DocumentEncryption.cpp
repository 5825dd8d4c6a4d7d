// The document's side of encryption: reading its Encrypt entry, the password
// check on opening, marking a plain document for encryption, and the
// per-object steps that loading and saving call.
#include <utility>

#include "pdflib/document/RaduzORUDocument.h"
#include "pdflib/security/EncryptDictionary.h"
#include "pdflib/security/ObjectCrypt.h"
#include "pdflib/security/Password.h"
#include "pdflib/security/Permissions.h"
#include "pdflib/security/StandardSecurity.h"

namespace lq {

namespace {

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
  const TEncryptReading reading = ReadEncryptDictionary(PDFCast<TPDFDictionary>(resolved));
  if (reading.state != kEncryptStandard) return;
  const TEncryptParams& params = reading.params;
  record.state = kDocumentEncrypted;
  record.r = params.r;
  record.v = params.v;
  record.o = params.o;
  record.u = params.u;
  record.oe = params.oe;
  record.ue = params.ue;
  record.perms = params.perms;
  record.p = params.p;
  record.encryptMetadata = params.encryptMetadata;
  record.coverage = CoverageOf(params);
  // The document keeps key lengths in bits and names the AES method.
  const std::uint8_t code = StrengthCodeOf(params);
  record.aesKind = code == kStrengthAes256 ? 2 : code == kStrengthAes128 ? 1 : 0;
  record.length = record.aesKind == 2 ? 256 : record.aesKind == 1 ? 128 : params.length;
  m_strengthCode = code == kStrengthRc4Other ? kDocumentStrengthRc4Other : code;
  m_encryption = record;
}

// The record's values in the shared parameters' form.
TEncryptParams TPDFDocument::EncryptParams() const {
  const TDocumentEncryptionState& record = m_encryption;
  TEncryptParams params;
  params.length = record.aesKind == 2 ? 32 : record.aesKind == 1 ? 16 : record.length;
  params.r = record.r;
  params.v = record.v;
  params.o = record.o;
  params.u = record.u;
  params.p = record.p;
  params.aes = record.aesKind != 0 ? 1 : 0;
  params.oe = record.oe;
  params.ue = record.ue;
  params.perms = record.perms;
  params.encryptMetadata = record.encryptMetadata;
  params.encryptStrings = record.coverage.strings;
  params.encryptStreams = record.coverage.streams;
  return params;
}

ByteString TPDFDocument::FileIdentifier() {
  return FileIdentifierOf(m_trailer);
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
  const TEncryptParams params = EncryptParams();
  TPasswordCheck check = owner ? CheckOwnerPassword(params, FileIdentifier(), password)
                               : CheckUserPassword(params, FileIdentifier(), password);
  if (!check.passed) return false;
  fileKey = std::move(check.fileKey);
  if (check.permsP) m_encryption.p = static_cast<std::int32_t>(*check.permsP);
  return true;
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

bool TPDFDocument::PasswordOpensAsOwner() {
  if (m_openedAsOwner) return true;
  if (!m_openedAsUser || m_marked || EncryptionState() != kDocumentEncrypted) return false;
  const SecretBytes bytes(PasswordForOpening(m_password, m_strengthCode));
  SecretBytes unused;
  return CheckPasswordRole(bytes.View(), true, unused);
}

void TPDFDocument::HoldEverythingPlain() {
  // Every object is decrypted with the source's keys as it is loaded, so all
  // of them are loaded while those keys still hold.
  for (const auto& holder : m_objects)
    holder->GetObject();
  // The old dictionary stays only as an empty object: its O and U would
  // help nobody but an attack on the old passwords.
  if (TPDFIndObj* old = ObjectByNumber(m_encryption.encryptObjectNumber))
    if (auto* dictionary = PDFCast<TPDFDictionary>(old->GetObject())) dictionary->ClearEntries();
}

bool TPDFDocument::EncryptDocumentModel(ByteView ownerPassword, ByteView userPassword,
                                        std::uint8_t upperNibble, std::uint8_t lowerNibble,
                                        std::uint8_t strengthCode) {
  if (!IsValidStrength(strengthCode)) return false;
  const std::uint8_t state = EncryptionState();
  if (m_marked) return false;
  if (state == kDocumentEncrypted && PasswordOpensAsOwner()) {
    HoldEverythingPlain();
  } else if (state != kDocumentNotEncrypted) {
    return false;
  }
  m_ownerPassword.Assign(ownerPassword);
  m_userPassword.Assign(userPassword);
  m_upperNibble = upperNibble & 0x0F;
  m_lowerNibble = lowerNibble & 0x0F;
  m_strengthCode = strengthCode;
  m_openedAsOwner = true;
  m_openedAsUser = false;
  m_marked = true;
  m_userPasswordEmpty = userPassword.empty();
  m_values = {};
  // The full 32 bits: -4 when everything is permitted.
  m_permissionValue = BuildPermissionValue(m_upperNibble, m_lowerNibble, strengthCode);

  // Every encrypted file carries an ID; only the RC4 and AES-128 keys depend on it.
  const ByteString fileIdentifier = PrepareFileIdentifier();
  security::NewEncryptionValues computed = security::ComputeNewEncryptionValues(
      m_ownerPassword.View(), m_userPassword.View(), m_permissionValue, strengthCode, fileIdentifier);
  m_fileKey = std::move(computed.fileKey);
  m_values = std::move(computed.values);

  // Every object, loaded or not, is held plain: the source was plain, or
  // HoldEverythingPlain decrypted it all.
  for (const auto& holder : m_objects)
    holder->SetProcessed(true);
  AddEncryptDictionary();
  return true;
}

void TPDFDocument::AddEncryptDictionary() {
  m_trailer->DeleteEntry("Encrypt");
  TPDFDictionary* encrypt = BuildEncryptDictionary(m_pool, m_strengthCode, m_values, m_permissionValue);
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
  DecryptPDFObject(holder.HeldObject(), key, m_encryption.aesKind != 0, m_encryption.coverage, &m_cipher);
}

bool TPDFDocument::EncryptForWrite(TPDFIndObj& holder, ByteString* sealKey) {
  TPDFObject* object = holder.HeldObject();
  // Streams that readers never decrypt are written as they are held, and
  // restoring them is then nothing to do either.
  if (!holder.Processed() || object == nullptr || CipherSkips(object)) return false;
  // Raises before changing anything when there is no key, so the save fails
  // rather than write plain objects into a file that claims to be encrypted.
  // The key first: ObjectKey reads a changed Encrypt entry anew, and the
  // cipher and coverage are the record's after that.
  ByteString key = ObjectKey(holder.ObjectNumber(), holder.Generation());
  TCryptCoverage coverage = m_encryption.coverage;
  if (sealKey != nullptr && coverage.streams && PDFCast<TPDFStream>(object) != nullptr) {
    coverage.streams = false;
    *sealKey = key;
  }
  EncryptPDFObject(object, key, m_encryption.aesKind != 0, coverage, &m_cipher);
  holder.SetProcessed(false);
  return true;
}

void TPDFDocument::RestoreAfterWrite(TPDFIndObj& holder, bool sealed) {
  // The exact inverse of EncryptForWrite: the streams the decrypting walk
  // leaves alone were never encrypted there.
  const ByteString key = ObjectKey(holder.ObjectNumber(), holder.Generation());
  TCryptCoverage coverage = m_encryption.coverage;
  if (auto* stream = PDFCast<TPDFStream>(holder.HeldObject()); sealed && stream != nullptr) {
    // The data stayed plain; only Length was set for the encrypted bytes.
    coverage.streams = false;
    stream->SetRawData(stream->TakeData());
  }
  DecryptPDFObject(holder.HeldObject(), key, m_encryption.aesKind != 0, coverage, &m_cipher);
  holder.SetProcessed(true);
}

}  // namespace lq
