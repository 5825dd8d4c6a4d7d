// TRaduzORU: the PDF library's single public object, and TRaduzORU0816, the
// concrete class the application creates.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <variant>
#include <vector>

#include "pdflib/document/RaduzORUDocument.h"
#include "pdflib/facade/FacadeInterface.h"
#include "platform/ByteString.h"
#include "platform/Streams.h"

namespace lq {

// What a document handle names: a document, or a PDF object of one.
// std::monostate stands for none.
using THandleObject = std::variant<std::monostate, TPDFDocument*, TPDFObject*>;

class TRaduzORU : public TFacadeInterface {
 public:
  // Create: ErrorCode 0, the temporary folder, the component system, and a
  // blank first document (one empty US Letter page), handle 0x58000000,
  // selected.
  TRaduzORU();
  // Free: frees the documents, then releases the component system when this
  // facade initialised it.
  ~TRaduzORU() override;

  std::int32_t ErrorCode() const override { return m_errorCode; }
  bool LastSourceRecovered() const override { return m_lastSourceRecovered; }
  // The system's temporary folder, ending in "/".
  const WideString& TempFolder() const { return m_tempFolder; }

  // Encrypts inputFileName into outputFileName one object at a time; see
  // TFacadeInterface. Passwords are converted to Windows-1252 ("?" for
  // characters it cannot hold). An output that names the input itself is
  // refused with 402 and nothing is deleted. Nothing is thrown.
  std::int32_t EncryptFileToFile(const WideString& inputFileName, const WideString& outputFileName,
                                 const WideString& ownerPassword, const WideString& userPassword,
                                 std::int32_t strength, std::int32_t permissions) override;

  // Document handles. ObjectHandle gives the handle of object, handing out
  // a new one the first time (0 for none). A handle is valid when bits 27,
  // 28 and 30 are set and its low 27 bits index a handed-out object; bits 29
  // and 31 are not looked at. ObjectFromHandle gives none, and
  // DocumentFromHandle nullptr, for anything else.
  DocumentHandle ObjectHandle(THandleObject object);
  THandleObject ObjectFromHandle(DocumentHandle handle) const;
  TPDFDocument* DocumentFromHandle(DocumentHandle handle) const;

  // The documents this facade owns, in the order they were made or loaded.
  int DocumentCount() const { return static_cast<int>(m_documents.size()); }
  TPDFDocument* DocumentAt(int index) const {
    return m_documents[static_cast<std::size_t>(index)].document.get();
  }
  // The document EncryptDocument and SaveDocumentFile act on; never nullptr.
  TPDFDocument* SelectedDocument() const { return m_selected; }
  // The file a document of this facade was loaded from; empty for the blank
  // document and for documents of no file.
  WideString DocumentFileName(const TPDFDocument* document) const;

  // See TFacadeInterface. Passwords are converted to Windows-1252 ("?" for
  // characters it cannot hold). Nothing is thrown.
  std::int32_t SelectDocument(DocumentHandle handle) override;
  std::int32_t LoadDocumentFile(const WideString& fileName, const WideString& password) override;
  // Loads a whole PDF from an open stream into a new document and selects
  // it. 404 when it is encrypted and password opens it in neither role, 401
  // when it cannot be read as a PDF; the selection is then unchanged.
  std::int32_t LoadDocumentStream(TRaduzORUStream& stream, const WideString& password);
  std::int32_t EncryptDocument(const WideString& ownerPassword, const WideString& userPassword,
                               std::int32_t strength, std::int32_t permissions) override;
  // Sets the selected document's ModDate to now and writes it. The file
  // appears only once complete: a failed save leaves an existing file as it
  // was and makes none.
  std::int32_t SaveDocumentFile(const WideString& fileName) override;
  // See TFacadeInterface. On failure ErrorCode names the first check that
  // failed (411-419, see FacadeErrors.h); 410 when a file cannot be read or
  // the strength or permissions are not ones an encryptor takes. After the
  // whole-document path on this facade, the loaded source's page count is
  // accepted as well as the direct reader's. Nothing is thrown.
  std::int32_t VerifyOutputFile(const WideString& sourceFileName, const WideString& outputFileName,
                                const WideString& ownerPassword, const WideString& userPassword,
                                std::int32_t strength, std::int32_t permissions) override;

 protected:
  // Scales p into the current part of a longer operation and calls the
  // progress report when the result differs from the last value passed.
  void ReportProgress(std::int32_t percent);

 private:
  // LoadDocumentStream's work, with the document's loading step given.
  std::int32_t LoadDocumentWith(const std::function<int(TPDFDocument&)>& load);
  // The steps of EncryptFileToFile; failures set ErrorCode and return 0,
  // errors raised pass to the caller with the stage's code in stageCode.
  std::int32_t RunFileToFile(const WideString& inputFileName, const WideString& outputFileName,
                             ByteView ownerPassword, ByteView userPassword, std::int32_t strength,
                             std::int32_t permissions, std::int32_t& stageCode);

  // The whole-document path reports as one 0-100 range: loading up to
  // kLoadProgressEnd, encrypting up to kEncryptProgressEnd, saving the rest.
  // Reports done of total as a step of the range [from, to].
  static constexpr std::int32_t kLoadProgressEnd = 30;
  static constexpr std::int32_t kEncryptProgressEnd = 35;
  void ReportStage(std::int32_t from, std::int32_t to, std::int64_t done, std::int64_t total);

  // Makes the blank first document, gives it a handle and selects it.
  void CreateBlankDocument();
  // Adds a document to Documents, gives it a handle and selects it.
  void AdoptDocument(std::unique_ptr<TPDFDocument> document, WideString fileName);

  struct TOwnedDocument {
    std::unique_ptr<TPDFDocument> document;
    WideString fileName;
  };

  std::int32_t m_errorCode = kErrorNone;
  bool m_lastSourceRecovered = false;
  // The last file-to-file source and its page count as the copy read it, for VerifyOutputFile.
  WideString m_lastDirectSource;
  std::optional<std::int64_t> m_lastDirectSourcePages;
  WideString m_tempFolder;
  bool m_comReady = false;
  std::vector<TOwnedDocument> m_documents;
  std::vector<THandleObject> m_handles;  // not owned; the index is the handle's low part
  TPDFDocument* m_selected = nullptr;
  double m_progressScale = 1.0;
  std::int32_t m_progressOffset = 0;
  std::int32_t m_progressPart = 1;
  std::int32_t m_progressParts = 1;
  std::int32_t m_lastProgress = 0;
};

// The class the application creates; it adds nothing to TRaduzORU.
class TRaduzORU0816 final : public TRaduzORU {};

}  // namespace lq
