// The direct pipeline's document information: the source's Encrypt
// dictionary, the new one, and the per-object encryption, over the shared
// reader and builder of pdflib/security.
#include "pdflib/smartaccess/SmartPDFInfo.h"

#include <utility>

#include "pdflib/security/EncryptDictionary.h"
#include "pdflib/security/ObjectCrypt.h"

namespace lq {

TSmartPDFInfo::TSmartPDFInfo(TSmartPDFReader& reader, bool analyse, ByteView password) : m_reader(reader) {
  m_reader.SetOnIdCreated([this](TSmartPDFReader&) { m_crypt->SetFileIdentifier(ReadFileIdentifier()); });
  m_reader.SetOnObjectStreamLoaded([this](std::int32_t objectNumber, TPDFStream& stream) {
    if (m_sourceState != kSourceEncrypted) return;
    // The source's keys, also once the new ones are set up.
    if (m_sourceCrypt)
      DecryptSourceObject(&stream, objectNumber, 0);
    else
      DecryptObject(m_crypt->ObjectKey(objectNumber, 0), &stream);
  });
  m_version = m_reader.Version();

  ReadEncryptDictionary();
  m_crypt = std::make_unique<TSmartPDFCrypt>(m_params, ReadFileIdentifier(), m_sourceState);
  m_crypt->Authenticate(password);

  if (analyse) {
    const bool opens = m_sourceState == kSourceNotEncrypted ||
                       (m_sourceState == kSourceEncrypted &&
                        (m_crypt->CheckUserPassword(password) || m_crypt->CheckOwnerPassword(password)));
    if (opens) {
      ReadDocumentOutline();
      ReadFormFields();
    }
  }
}

TSmartPDFInfo::~TSmartPDFInfo() {
  m_reader.SetOnIdCreated(nullptr);
  m_reader.SetOnObjectStreamLoaded(nullptr);
}

TPDFObject* TSmartPDFInfo::Resolve(TPDFObject* value) {
  if (const auto* reference = PDFCast<TPDFIndRef>(value))
    return m_reader.GetCachedObject(reference->ObjectNumber());
  return value;
}

ByteString TSmartPDFInfo::ReadFileIdentifier() {
  return FileIdentifierOf(m_reader.Trailer());
}

void TSmartPDFInfo::ReadEncryptDictionary() {
  // A direct value that is no dictionary counts as absent: the output replaces the entry.
  m_encrypt = m_reader.TrailerDictionary("Encrypt");
  TEncryptReading reading = lq::ReadEncryptDictionary(m_encrypt);
  m_params = std::move(reading.params);
  m_sourceReadable = reading.state == kEncryptStandard;
  if (reading.state == kEncryptNone) {
    // A reference to an object that is no dictionary (damaged, or lost to a damaged table)
    // still says the data is encrypted, as in the document model: copied as plain it would
    // give an output of ciphertext.
    m_sourceState = m_encrypt == nullptr && m_reader.TrailerReference("Encrypt") != nullptr
                        ? kSourceEncryptedNoVersion
                        : kSourceNotEncrypted;
  } else {
    // Any Encrypt dictionary marks the source as encrypted, whatever its handler.
    m_sourceState = reading.versionRead != 0 ? kSourceEncrypted : kSourceEncryptedNoVersion;
  }
}

bool TSmartPDFInfo::OpenSource(ByteView password) {
  m_sourceCrypt.reset();
  m_sourceOpenedAsOwner = false;
  m_sourceOpenedAsUser = false;
  if (m_sourceState != kSourceEncrypted || !m_sourceReadable) return false;
  auto crypt = std::make_unique<TSmartPDFCrypt>(m_params, ReadFileIdentifier(), m_sourceState);
  // The owner check first: a password that is both opens as owner.
  m_sourceOpenedAsOwner = crypt->CheckOwnerPassword(password);
  m_sourceOpenedAsUser = !m_sourceOpenedAsOwner && crypt->CheckUserPassword(password);
  if (!m_sourceOpenedAsOwner && !m_sourceOpenedAsUser) return false;
  if (!crypt->Authenticate(password)) return false;
  m_sourceCrypt = std::move(crypt);
  return true;
}

void TSmartPDFInfo::DecryptSourceObject(TPDFObject* object, std::int32_t objectNumber,
                                        std::int32_t generation) {
  if (!m_sourceCrypt || object == nullptr) return;
  DecryptPDFObject(object, m_sourceCrypt->ObjectKey(objectNumber, generation), m_sourceCrypt->IsAes(),
                   CoverageOf(m_sourceCrypt->Params()), &m_cipher);
}

void TSmartPDFInfo::ReadDocumentOutline() {
  m_rootReference = m_reader.TrailerReference("Root");
  m_infoReference = m_reader.TrailerReference("Info");
  m_root = m_reader.TrailerDictionary("Root");
  m_info = m_reader.TrailerDictionary("Info");
  if (m_root == nullptr) return;
  TPDFObject* pagesValue = m_root->GetValue("Pages", false);
  auto* pages = PDFCast<TPDFDictionary>(Resolve(pagesValue));
  if (pages == nullptr || pages->GetTypeName() != "Pages") return;
  m_pages = pages;
  m_pagesReference = PDFCast<TPDFIndRef>(pagesValue);
  if (const auto* count = PDFCast<TPDFNumeric>(Resolve(pages->GetValue("Count", false))))
    m_pageCount = count->AsInteger();
}

void TSmartPDFInfo::ReadFormFields() {
  if (m_root == nullptr) return;
  m_acroForm = PDFCast<TPDFDictionary>(Resolve(m_root->GetValue("AcroForm", false)));
  if (m_acroForm == nullptr) return;
  if (const auto* fields = PDFCast<TPDFArray>(Resolve(m_acroForm->GetValue("Fields", false))))
    m_formFieldCount = fields->ItemCount();
}

TPDFDictionary* TSmartPDFInfo::BuildEncryptDictionary(ByteView ownerPassword, ByteView userPassword,
                                                      std::int32_t objectNumber, std::uint8_t upperNibble,
                                                      std::uint8_t lowerNibble, std::uint8_t strengthCode) {
  m_crypt->SetupEncryption(ownerPassword, userPassword, upperNibble, lowerNibble, strengthCode);

  TPDFStructure& pool = m_reader.Pool();
  if (TPDFDictionary* trailer = m_reader.Trailer()) {
    trailer->SetValue("Encrypt", pool.NewReference(objectNumber, 0));
    if (auto* size = PDFCast<TPDFNumeric>(trailer->GetValue("Size", false)))
      size->SetValue(size->Value() + 1);
  }
  m_encrypt = lq::BuildEncryptDictionary(pool, strengthCode, m_crypt->Values(), m_crypt->P());
  return m_encrypt;
}

void TSmartPDFInfo::EncryptObject(TPDFObject* object, std::int32_t objectNumber, std::int32_t generation,
                                  bool streamData) {
  if (object == nullptr) return;
  TCryptCoverage coverage;
  coverage.streams = streamData;
  EncryptPDFObject(object, m_crypt->ObjectKey(objectNumber, generation), m_crypt->IsAes(), coverage,
                   &m_cipher);
}

void TSmartPDFInfo::EncryptString(ByteView bytes, std::int32_t objectNumber, std::int32_t generation,
                                  ByteString& result) {
  if (objectNumber != m_stringKeyNumber || generation != m_stringKeyGeneration) {
    const ByteString key = m_crypt->ObjectKey(objectNumber, generation);
    m_stringKey.Assign(key);
    m_stringKeyNumber = objectNumber;
    m_stringKeyGeneration = generation;
  }
  EncryptPDFBytesInto(bytes, m_stringKey.View(), m_crypt->IsAes(), result, &m_cipher);
}

void TSmartPDFInfo::DecryptObject(ByteView key, TPDFObject* object) {
  // The handler's cipher: the source's while reading, the new one once set up.
  DecryptPDFObject(object, key, m_crypt->IsAes(), CoverageOf(m_crypt->Params()), &m_cipher);
}

}  // namespace lq
