// TInterruptibleFacade: a facade that passes every call to another one and
// abandons the file in hand when a second interrupt arrives.
#pragma once

#include <atomic>
#include <functional>
#include <memory>

#include "pdflib/facade/FacadeInterface.h"

namespace lq {

// Raised from the progress report to abandon the file in hand; the library
// catches it like any other error, fails the file and the run removes its
// output.
class EAbandoned : public std::exception {
 public:
  const char* what() const noexcept override { return "abandoned on request"; }
};

// The ErrorCode of a file abandoned on request; never set by the library.
inline constexpr std::int32_t kErrorInterrupted = 902;

class TInterruptibleFacade : public TFacadeInterface {
 public:
  // abandonAt: the interrupt count from which the file in hand is
  // abandoned; ErrorCode is then kErrorInterrupted. onInterrupted is called on the
  // work thread after each file operation when an interrupt has arrived, so
  // that the run stops before its next file even when the thread that
  // watches for interrupts has not looked yet.
  TInterruptibleFacade(std::unique_ptr<TFacadeInterface> inner, const std::atomic<int>* interrupts,
                       int abandonAt, std::function<void()> onInterrupted);

  std::int32_t ErrorCode() const override { return m_abandoned ? kErrorInterrupted : m_inner->ErrorCode(); }
  bool LastSourceRecovered() const override { return m_inner->LastSourceRecovered(); }
  std::int32_t EncodePermissionFlags(std::int32_t print, std::int32_t copy, std::int32_t change,
                                     std::int32_t annotate, std::int32_t fillForms,
                                     std::int32_t accessibilityCopy, std::int32_t assemble,
                                     std::int32_t highQualityPrint) override;
  std::int32_t EncryptFileToFile(const WideString& inputFileName, const WideString& outputFileName,
                                 const WideString& ownerPassword, const WideString& userPassword,
                                 std::int32_t strength, std::int32_t permissions) override;
  void SetSourcePassword(const WideString& password) override {
    TFacadeInterface::SetSourcePassword(password);
    m_inner->SetSourcePassword(password);
  }
  // The library decides from these whether a file may add a helper thread.
  void SetFilesAtOnce(unsigned files, unsigned cores = 0) override {
    TFacadeInterface::SetFilesAtOnce(files, cores);
    m_inner->SetFilesAtOnce(files, cores);
  }
  std::int32_t SelectDocument(DocumentHandle handle) override { return m_inner->SelectDocument(handle); }
  std::int32_t LoadDocumentFile(const WideString& fileName, const WideString& password) override;
  std::int32_t EncryptDocument(const WideString& ownerPassword, const WideString& userPassword,
                               std::int32_t strength, std::int32_t permissions) override;
  std::int32_t SaveDocumentFile(const WideString& fileName) override;
  std::int32_t VerifyOutputFile(const WideString& sourceFileName, const WideString& outputFileName,
                                const WideString& ownerPassword, const WideString& userPassword,
                                std::int32_t strength, std::int32_t permissions) override;

 private:
  // Gives the inner facade this facade's progress report, behind the interrupt check.
  void ForwardProgress();
  // Passes an interrupt that arrived during an operation on to the run.
  std::int32_t Checked(std::int32_t result);

  std::unique_ptr<TFacadeInterface> m_inner;
  const std::atomic<int>* m_interrupts;
  int m_abandonAt;
  bool m_abandoned = false;
  std::function<void()> m_onInterrupted;
};

}  // namespace lq
