// The direct pipeline's document information: the source's Encrypt
// dictionary, the new one, and the per-object encryption.
#include "pdflib/smartaccess/SmartPDFInfo.h"

#include <cmath>

#include "pdflib/smartaccess/SmartPDFObjectCrypt.h"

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
  const auto whole = static_cast<std::int64_t>(std::llround(value));
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(whole));
}

}  // namespace

TSmartPDFInfo::TSmartPDFInfo(TSmartPDFReader& reader, bool analyse, ByteView password) : m_reader(reader) {
  m_reader.SetOnIdCreated([this](TSmartPDFReader&) { m_crypt->SetFileIdentifier(ReadFileIdentifier()); });
  m_reader.SetOnObjectStreamLoaded([this](std::int32_t objectNumber, TPDFStream& stream) {
    if (m_sourceState == kSourceEncrypted) DecryptObject(m_crypt->ObjectKey(objectNumber, 0), &stream);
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
  TPDFDictionary* trailer = m_reader.Trailer();
  if (trailer == nullptr) return {};
  const auto* id = PDFCast<TPDFArray>(Resolve(trailer->GetValue("ID", false)));
  if (id == nullptr || id->ItemCount() < 1) return {};
  return StringOf(id->GetItem(0));
}

void TSmartPDFInfo::ReadEncryptDictionary() {
  m_params = SmartEncryptionParams{};
  m_encrypt = m_reader.TrailerDictionary("Encrypt");
  if (m_encrypt == nullptr) {
    m_sourceState = kSourceNotEncrypted;
    return;
  }

  TPDFDictionary& encrypt = *m_encrypt;
  auto value = [&](ByteView key) { return Resolve(encrypt.GetValue(key, false)); };
  const ByteString filter = NameOf(value("Filter"));
  const std::int32_t v = Int32Of(value("V"));
  const std::int32_t r = Int32Of(value("R"));
  const std::int32_t length = Int32Of(value("Length"));
  const bool hasLength = PDFCast<TPDFNumeric>(value("Length")) != nullptr;

  auto takeCommon = [&] {
    m_params.r = r;
    m_params.v = v;
    m_params.o = StringOf(value("O"));
    m_params.u = StringOf(value("U"));
    m_params.p = Int32Of(value("P"));
  };
  // The standard crypt filter when StrF and StmF both name it; nullptr otherwise.
  auto standardCryptFilter = [&]() -> TPDFDictionary* {
    if (NameOf(value("StrF")) != kStdCF || NameOf(value("StmF")) != kStdCF) return nullptr;
    auto* filters = PDFCast<TPDFDictionary>(value("CF"));
    if (filters == nullptr) return nullptr;
    return PDFCast<TPDFDictionary>(Resolve(filters->GetValue(kStdCF, false)));
  };

  if (filter == "Standard") {
    if ((v == 1 || v == 2) && (r == 2 || r == 3)) {
      takeCommon();
      m_params.length = 40;
      // A missing Length keeps the standard's default of 40.
      if ((v > 1 || r == 3) && hasLength) m_params.length = length;
    } else if ((v == 4 && r == 4) || (v == 5 && (r == 5 || r == 6))) {
      if (const auto* flag = PDFCast<TPDFBoolean>(value("EncryptMetadata")))
        m_params.encryptMetadata = flag->Value();
      if (TPDFDictionary* cryptFilter = standardCryptFilter()) {
        const ByteString method = NameOf(Resolve(cryptFilter->GetValue("CFM", false)));
        const TPDFObject* filterLength = Resolve(cryptFilter->GetValue("Length", false));
        const bool hasFilterLength = PDFCast<TPDFNumeric>(filterLength) != nullptr;
        if (v == 4 && method == "AESV2") {
          takeCommon();
          m_params.aes = 1;
          m_params.length = hasFilterLength ? Int32Of(filterLength) : 128;
        } else if (v == 4 && method == "V2") {
          takeCommon();
          m_params.length = hasFilterLength ? Int32Of(filterLength) : 40;
        } else if (v == 5 && method == "AESV3") {
          takeCommon();
          m_params.oe = StringOf(value("OE"));
          m_params.ue = StringOf(value("UE"));
          m_params.perms = StringOf(value("Perms"));
          m_params.aes = 1;
          m_params.length = hasFilterLength ? Int32Of(filterLength) : 32;
          if (m_params.length == 256) m_params.length = 32;
        }
      }
    }
  }
  // Any Encrypt dictionary marks the source as encrypted, whatever its handler.
  m_sourceState = v != 0 ? kSourceEncrypted : kSourceEncryptedNoVersion;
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

  TPDFDictionary* encrypt = pool.NewDictionary();
  encrypt->SetValue("Filter", pool.NewName("Standard"));
  auto number = [&](double value) { return pool.NewNumber(value); };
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
    default:
      encrypt->SetValue("V", number(5));
      encrypt->SetValue("R", number(5));
      encrypt->SetValue("Length", number(256));
      cryptFilters(32, "AESV3");
      break;
  }
  encrypt->SetValue("O", pool.NewString(m_crypt->OValue(), TStringMode::Hex));
  encrypt->SetValue("U", pool.NewString(m_crypt->UValue(), TStringMode::Hex));
  if (strengthCode == kStrengthAes256) {
    encrypt->SetValue("OE", pool.NewString(m_crypt->OEValue(), TStringMode::Hex));
    encrypt->SetValue("UE", pool.NewString(m_crypt->UEValue(), TStringMode::Hex));
    encrypt->SetValue("Perms", pool.NewString(m_crypt->PermsValue(), TStringMode::Hex));
  }
  encrypt->SetValue("P", number(static_cast<double>(static_cast<std::int32_t>(m_crypt->P()))));
  m_encrypt = encrypt;
  return encrypt;
}

void TSmartPDFInfo::EncryptObject(TPDFObject* object, std::int32_t objectNumber, std::int32_t generation) {
  if (object == nullptr) return;
  EncryptPDFObject(object, m_crypt->ObjectKey(objectNumber, generation), m_crypt->IsAes());
}

void TSmartPDFInfo::DecryptObject(ByteView key, TPDFObject* object) {
  // The handler's cipher: the source's while reading, the new one once set up.
  DecryptPDFObject(object, key, m_crypt->IsAes(), m_crypt->Params().encryptMetadata);
}

}  // namespace lq
