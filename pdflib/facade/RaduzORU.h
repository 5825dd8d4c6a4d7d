// TRaduzORU: the PDF library's single public object, and TRaduzORU0816, the
// concrete class the application creates.
#pragma once

#include <cstdint>

#include "pdflib/facade/FacadeInterface.h"
#include "platform/ByteString.h"

namespace lq {

class TRaduzORU : public TFacadeInterface {
 public:
  // Create: ErrorCode 0, the temporary folder, the component system.
  TRaduzORU();
  // Free: releases the component system when this facade initialised it.
  ~TRaduzORU() override;

  std::int32_t ErrorCode() const override { return m_errorCode; }
  // The system's temporary folder, ending in "/".
  const WideString& TempFolder() const { return m_tempFolder; }

  // Encrypts inputFileName into outputFileName one object at a time; see
  // TFacadeInterface. Passwords are converted to Windows-1252 ("?" for
  // characters it cannot hold). An output that names the input itself is
  // refused with 402 and nothing is deleted. Nothing is thrown.
  std::int32_t EncryptFileToFile(const WideString& inputFileName, const WideString& outputFileName,
                                 const WideString& ownerPassword, const WideString& userPassword,
                                 std::int32_t strength, std::int32_t permissions) override;

  // The document operations arrive with the document model: until then no
  // document can be loaded (401) and the others fail with ErrorCode 0.
  std::int32_t SelectDocument(DocumentHandle handle) override;
  std::int32_t LoadDocumentFile(const WideString& fileName, const WideString& password) override;
  std::int32_t EncryptDocument(const WideString& ownerPassword, const WideString& userPassword,
                               std::int32_t strength, std::int32_t permissions) override;
  std::int32_t SaveDocumentFile(const WideString& fileName) override;

 protected:
  // Scales p into the current part of a longer operation and calls the
  // progress report when the result differs from the last value passed.
  void ReportProgress(std::int32_t percent);

 private:
  // The steps of EncryptFileToFile; failures set ErrorCode and return 0,
  // errors raised pass to the caller with the stage's code in stageCode.
  std::int32_t RunFileToFile(const WideString& inputFileName, const WideString& outputFileName,
                             ByteView ownerPassword, ByteView userPassword, std::int32_t strength,
                             std::int32_t permissions, std::int32_t& stageCode);

  std::int32_t m_errorCode = kErrorNone;
  WideString m_tempFolder;
  bool m_comReady = false;
  double m_progressScale = 1.0;
  std::int32_t m_progressOffset = 0;
  std::int32_t m_progressPart = 1;
  std::int32_t m_progressParts = 1;
  std::int32_t m_lastProgress = 0;
};

// The class the application creates; it adds nothing to TRaduzORU.
class TRaduzORU0816 final : public TRaduzORU {};

}  // namespace lq
