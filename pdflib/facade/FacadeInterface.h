// The library facade as the application sees it: the operations with their
// binding argument orders, a progress hook and the factory type.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

#include "pdflib/facade/FacadeErrors.h"
#include "pdflib/facade/FacadePermissions.h"
#include "platform/ByteString.h"

namespace lq {

// A document handle is 0x58000000 plus an index into the facade's handle list.
using DocumentHandle = std::uint32_t;
inline constexpr DocumentHandle kDocumentHandleBase = 0x58000000;

// The operations the application calls on the PDF library. Results are 1 for
// success and 0 for failure; a failing operation leaves its reason in
// ErrorCode(). Nothing is thrown out of the file operations. File names and
// passwords are UTF-16. One thread uses a facade at a time.
//
// The handle operations that hand out or take library objects
// (ObjectHandle, ObjectFromHandle, DocumentFromHandle, LoadDocumentStream)
// belong to the concrete facade, because they need the document model's types.
class TFacadeInterface {
 public:
  // Called with a percentage while EncryptFileToFile runs; a value is
  // reported once even when the work repeats it.
  using ProgressEvent = std::function<void(std::int32_t percent)>;

  TFacadeInterface() = default;
  virtual ~TFacadeInterface();
  TFacadeInterface(const TFacadeInterface&) = delete;
  TFacadeInterface& operator=(const TFacadeInterface&) = delete;

  // The outcome of the last operation that sets it; 0 for no error.
  virtual std::int32_t ErrorCode() const = 0;

  // The permissions value for eight choices in this order; see the free
  // function of the same name. Does not touch ErrorCode.
  virtual std::int32_t EncodePermissionFlags(std::int32_t print, std::int32_t copy, std::int32_t change,
                                             std::int32_t annotate, std::int32_t fillForms,
                                             std::int32_t accessibilityCopy, std::int32_t assemble,
                                             std::int32_t highQualityPrint);

  // Encrypts one file into another, one object at a time. Sets 401, 402,
  // 403, 406, 407, 408, 409 or a cause from 430-440 on failure. The output
  // appears only once complete: on failure the output name keeps whatever
  // it held.
  virtual std::int32_t EncryptFileToFile(const WideString& inputFileName, const WideString& outputFileName,
                                         const WideString& ownerPassword, const WideString& userPassword,
                                         std::int32_t strength, std::int32_t permissions) = 0;

  // Makes the document named by the handle the selected one; 0 and no change
  // when the handle names no document of this facade.
  virtual std::int32_t SelectDocument(DocumentHandle handle) = 0;

  // Loads a whole file into a new document and selects it. A missing or
  // unopenable file gives 0 and leaves ErrorCode as it was; otherwise 401
  // or 404 on failure.
  virtual std::int32_t LoadDocumentFile(const WideString& fileName, const WideString& password) = 0;

  // Marks the selected document for encryption when it is saved. Sets 103,
  // 101 or 102 (checked in that order) on failure.
  virtual std::int32_t EncryptDocument(const WideString& ownerPassword, const WideString& userPassword,
                                       std::int32_t strength, std::int32_t permissions) = 0;

  // Writes the selected document to a new file, replacing any existing one.
  // ErrorCode stays 0 even when it fails.
  virtual std::int32_t SaveDocumentFile(const WideString& fileName) = 0;

  // Reads an encrypted output back before it is reported, without
  // decrypting any stream: its header and cross-reference data read without
  // repair, its Encrypt dictionary is the one asked for (strength), both
  // passwords authenticate (the owner password as owner), the permissions
  // read back as asked, and its page tree counts the source's pages. 1 when
  // every check holds; otherwise 0 with ErrorCode 410 to 419, naming the
  // first check that failed.
  virtual std::int32_t VerifyOutputFile(const WideString& sourceFileName, const WideString& outputFileName,
                                        const WideString& ownerPassword, const WideString& userPassword,
                                        std::int32_t strength, std::int32_t permissions) = 0;

  // The password that opens encrypted sources, so that EncryptFileToFile and
  // EncryptDocument protect them anew (decrypted, then encrypted with the
  // new keys). It must open a source as its owner (the owner password, or a
  // user password that is also the owner's); a source it opens only as user
  // is refused with 450, one it does not open with 451, one whose
  // encryption cannot be read with 452. Until one is set (the empty
  // password counts as set) encrypted sources are refused as before.
  virtual void SetSourcePassword(const WideString& password) { m_sourcePassword = password; }
  const std::optional<WideString>& SourcePassword() const { return m_sourcePassword; }
  // The source read by the last EncryptFileToFile or LoadDocumentFile could be read only by
  // rebuilding its damaged cross-reference data.
  virtual bool LastSourceRecovered() const { return false; }

  // Sets or clears (with an empty function) the progress report. It is
  // called on the thread that runs the operation.
  void SetOnProgress(ProgressEvent onProgress) { m_onProgress = std::move(onProgress); }
  const ProgressEvent& OnProgress() const { return m_onProgress; }

  // How many files the caller works on at once, each with a facade of its own (1 until
  // set), and how many processor cores the caller's whole run may use (0: all of the
  // machine's). An operation adds a helper thread (encrypting and writing while it reads)
  // only while that leaves a core of the run's for it, so parallel files do not slow each
  // other and a run told to use one core uses one. A facade that passes its calls to another
  // passes this on too.
  virtual void SetFilesAtOnce(unsigned files, unsigned cores = 0) {
    m_filesAtOnce = files < 1 ? 1 : files;
    m_coresForRun = cores;
  }
  unsigned FilesAtOnce() const { return m_filesAtOnce; }
  bool HelperThreadAllowed() const;

 private:
  ProgressEvent m_onProgress;
  unsigned m_filesAtOnce = 1;
  unsigned m_coresForRun = 0;
  std::optional<WideString> m_sourcePassword;
};

// Creates a facade (Create); destroying the result frees it (Free). A front
// end passes the real library's factory, tests a scripted one.
using FacadeFactory = std::function<std::unique_ptr<TFacadeInterface>()>;

}  // namespace lq
