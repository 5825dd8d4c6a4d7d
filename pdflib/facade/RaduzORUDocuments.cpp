// The facade's documents: the blank first document, document handles, the
// selection, and loading, encrypting and saving whole documents.
#include <algorithm>
#include <memory>
#include <utility>

#include "pdflib/crypto/SecretBytes.h"
#include "pdflib/facade/FacadePermissions.h"
#include "pdflib/facade/RaduzORU.h"
#include "pdflib/facade/SourceProtection.h"
#include "pdflib/security/EncryptDictionary.h"
#include "pdflib/security/Password.h"
#include "platform/Files.h"

namespace lq {

namespace {

// Bits 27, 28 and 30 mark a handle; bits 29 and 31 are not looked at.
constexpr DocumentHandle kHandleMark = 0x58000000;
constexpr DocumentHandle kHandleIndexMask = 0x07FFFFFF;

bool IsNone(const THandleObject& object) {
  if (const auto* document = std::get_if<TPDFDocument*>(&object)) return *document == nullptr;
  if (const auto* pdfObject = std::get_if<TPDFObject*>(&object)) return *pdfObject == nullptr;
  return true;
}

}  // namespace

void TRaduzORU::ReportStage(std::int32_t from, std::int32_t to, std::int64_t done, std::int64_t total) {
  m_progressScale = (to - from) / 100.0;
  m_progressOffset = from;
  ReportProgress(total > 0 ? static_cast<std::int32_t>(done * 100 / total) : 100);
}

void TRaduzORU::CreateBlankDocument() {
  auto document = std::make_unique<TPDFDocument>();
  document->MakeNewDocument();
  AdoptDocument(std::move(document), WideString());
}

void TRaduzORU::AdoptDocument(std::unique_ptr<TPDFDocument> document, WideString fileName) {
  TPDFDocument* adopted = document.get();
  m_documents.push_back({std::move(document), std::move(fileName)});
  SelectDocument(ObjectHandle(adopted));
}

DocumentHandle TRaduzORU::ObjectHandle(THandleObject object) {
  if (IsNone(object)) return 0;
  const auto found = std::find(m_handles.begin(), m_handles.end(), object);
  if (found != m_handles.end())
    return kDocumentHandleBase + static_cast<DocumentHandle>(found - m_handles.begin());
  m_handles.push_back(object);
  return kDocumentHandleBase + static_cast<DocumentHandle>(m_handles.size() - 1);
}

THandleObject TRaduzORU::ObjectFromHandle(DocumentHandle handle) const {
  if ((handle & kHandleMark) != kHandleMark) return std::monostate();
  const DocumentHandle index = handle & kHandleIndexMask;
  if (index >= m_handles.size()) return std::monostate();
  return m_handles[index];
}

TPDFDocument* TRaduzORU::DocumentFromHandle(DocumentHandle handle) const {
  const THandleObject object = ObjectFromHandle(handle);
  TPDFDocument* const* document = std::get_if<TPDFDocument*>(&object);
  return document != nullptr ? *document : nullptr;
}

WideString TRaduzORU::DocumentFileName(const TPDFDocument* document) const {
  for (const TOwnedDocument& owned : m_documents) {
    if (owned.document.get() == document) return owned.fileName;
  }
  return WideString();
}

std::int32_t TRaduzORU::SelectDocument(DocumentHandle handle) {
  TPDFDocument* document = DocumentFromHandle(handle);
  if (document == nullptr) return 0;
  // A handle may name a document that another facade owns.
  const bool owned = std::any_of(m_documents.begin(), m_documents.end(), [document](const TOwnedDocument& d) {
    return d.document.get() == document;
  });
  if (!owned) return 0;
  m_selected = document;
  return 1;
}

std::int32_t TRaduzORU::LoadDocumentFile(const WideString& fileName, const WideString& password) {
  // A missing or unopenable file is no loading failure: ErrorCode is left as it was.
  try {
    if (!FileExists(fileName)) return 0;
    auto stream = std::make_unique<TRaduzORUWideFileStream>(fileName, TFileStreamMode::OpenRead);
    // The document keeps the file open and reads objects as it needs them,
    // rather than hold a copy of the whole file.
    const std::int32_t result = LoadDocumentWith([&stream, &password](TPDFDocument& document) {
      return document.LoadFromSource(std::move(stream), password);
    });
    if (result == 1) {
      for (TOwnedDocument& owned : m_documents) {
        if (owned.document.get() == m_selected) owned.fileName = fileName;
      }
    }
    return result;
  } catch (...) {
    return 0;
  }
}

std::int32_t TRaduzORU::LoadDocumentStream(TRaduzORUStream& stream, const WideString& password) {
  return LoadDocumentWith(
      [&stream, &password](TPDFDocument& document) { return document.LoadFromStream(stream, password); });
}

std::int32_t TRaduzORU::LoadDocumentWith(const std::function<int(TPDFDocument&)>& load) {
  m_errorCode = kErrorNone;
  m_lastSourceRecovered = false;
  try {
    auto document = std::make_unique<TPDFDocument>();
    // A progress report that raises abandons the load, which then fails like any other.
    document->SetOnProgress(
        [this](std::int64_t done, std::int64_t total) { ReportStage(0, kLoadProgressEnd, done, total); });
    const int loaded = load(*document);
    document->SetOnProgress(nullptr);
    if (loaded != kLoadOk) {
      m_errorCode = loaded == kLoadWrongPassword ? kErrorPassword : kErrorOpenSource;
      return 0;
    }
    m_lastSourceRecovered = document->Recovered();
    AdoptDocument(std::move(document), WideString());
    return 1;
  } catch (...) {
    m_errorCode = kErrorOpenSource;
    return 0;
  }
}

std::int32_t TRaduzORU::EncryptDocument(const WideString& ownerPassword, const WideString& userPassword,
                                        std::int32_t strength, std::int32_t permissions) {
  m_errorCode = kErrorNone;
  try {
    // The checks run in this order: an encrypted document with a bad strength reports 103.
    if (const std::uint8_t state = m_selected->EncryptionState(); state != kDocumentNotEncrypted) {
      // Loading tried the source password; without one the document stays refused.
      TSourceOpening opening;
      opening.Readable = state == kDocumentEncrypted;
      opening.AsOwner = m_selected->PasswordOpensAsOwner();
      opening.AsUser = m_selected->OpenedAsUser();
      const std::int32_t refusal = SourceRefusal(SourcePassword().has_value(), opening);
      if (refusal != kErrorNone) {
        m_errorCode = refusal == kErrorSourceEncrypted ? kErrorDocumentEncrypted : refusal;
        return 0;
      }
    }
    if (!IsValidStrength(strength)) {
      m_errorCode = kErrorDocumentStrength;
      return 0;
    }
    if (!PermissionsCheckByteMatches(permissions)) {
      m_errorCode = kErrorDocumentPermissions;
      return 0;
    }
    // A password the method cannot keep exactly is refused, never replaced or cut.
    const TPreparedPassword owner = PreparePassword(ownerPassword, strength);
    const TPreparedPassword user = PreparePassword(userPassword, strength);
    if (const TPasswordRefusal refusal = owner.Ok() ? user.Refusal() : owner.Refusal();
        refusal != TPasswordRefusal::None) {
      m_errorCode = static_cast<std::int32_t>(refusal);
      return 0;
    }
    const PermissionNibbles nibbles = SplitPermissions(permissions);
    // RC4 files keep the version they were loaded with.
    if (strength >= kStrengthAes128) m_selected->RaiseVersion(MinimumVersionFor(strength));
    MarkRevision6Extension(*m_selected->CatalogDictionary(), strength, m_selected->Version());
    if (!m_selected->EncryptDocumentModel(owner.Bytes(), user.Bytes(), nibbles.High, nibbles.Low,
                                          static_cast<std::uint8_t>(strength)))
      return 0;
    // A report that raises here fails the step; the run then saves nothing.
    ReportStage(kLoadProgressEnd, kEncryptProgressEnd, 1, 1);
    return 1;
  } catch (...) {
    return 0;
  }
}

std::int32_t TRaduzORU::SaveDocumentFile(const WideString& fileName) {
  // ErrorCode stays 0 whatever happens: a failed save has no code of its own.
  m_errorCode = kErrorNone;
  try {
    m_selected->SetModificationDate();
    // A progress report that raises abandons the save, which leaves no file.
    m_selected->SetOnProgress([this](std::int64_t done, std::int64_t total) {
      ReportStage(kEncryptProgressEnd, 100, done, total);
    });
    m_selected->SetOutputWorker(HelperThreadAllowed());
    const bool saved = m_selected->SaveToFile(fileName);
    m_selected->SetOnProgress(nullptr);
    return saved ? 1 : 0;
  } catch (...) {
    return 0;
  }
}

}  // namespace lq
