// A facade that passes every call on and abandons the file in hand on request.
#include "cli/InterruptibleFacade.h"

#include <utility>

namespace lq {

// interrupts may be null; then neither Checked nor the progress hook ever acts on an interrupt.
// The inner facade is owned from here on.
TInterruptibleFacade::TInterruptibleFacade(std::unique_ptr<TFacadeInterface> inner,
                                           const std::atomic<int>* interrupts, int abandonAt,
                                           std::function<void()> onInterrupted)
    : m_inner(std::move(inner)),
      m_interrupts(interrupts),
      m_abandonAt(abandonAt),
      m_onInterrupted(std::move(onInterrupted)) {}

// Acts on any interrupt count above zero, but only after the inner call has returned. The result
// is passed back unchanged, so the file's own outcome stands and only the run is told to stop.
std::int32_t TInterruptibleFacade::Checked(std::int32_t result) {
  if (m_interrupts != nullptr && m_interrupts->load() > 0 && m_onInterrupted) m_onInterrupted();
  return result;
}

// Pure computation with no file work, so it is passed on without the interrupt check.
std::int32_t TInterruptibleFacade::EncodePermissionFlags(
    std::int32_t print, std::int32_t copy, std::int32_t change, std::int32_t annotate, std::int32_t fillForms,
    std::int32_t accessibilityCopy, std::int32_t assemble, std::int32_t highQualityPrint) {
  return m_inner->EncodePermissionFlags(print, copy, change, annotate, fillForms, accessibilityCopy, assemble,
                                        highQualityPrint);
}

// Installed anew before each file operation, so the inner facade's progress hook always leads
// through here. Once the count reaches m_abandonAt, it sets m_abandoned, so that ErrorCode gives
// kErrorInterrupted, and throws to leave the inner operation mid-way. Below that count, percent
// goes on to this facade's own OnProgress, if one is set.
void TInterruptibleFacade::ForwardProgress() {
  m_inner->SetOnProgress([this](std::int32_t percent) {
    if (m_interrupts != nullptr && m_interrupts->load() >= m_abandonAt) {
      m_abandoned = true;
      throw EAbandoned();
    }
    if (OnProgress()) OnProgress()(percent);
  });
}

std::int32_t TInterruptibleFacade::EncryptFileToFile(const WideString& inputFileName,
                                                     const WideString& outputFileName,
                                                     const WideString& ownerPassword,
                                                     const WideString& userPassword, std::int32_t strength,
                                                     std::int32_t permissions) {
  // The hook must be in place before the call, or this operation's progress would skip the
  // interrupt check.
  ForwardProgress();
  return Checked(m_inner->EncryptFileToFile(inputFileName, outputFileName, ownerPassword, userPassword,
                                            strength, permissions));
}

std::int32_t TInterruptibleFacade::LoadDocumentFile(const WideString& fileName, const WideString& password) {
  ForwardProgress();
  return Checked(m_inner->LoadDocumentFile(fileName, password));
}

std::int32_t TInterruptibleFacade::EncryptDocument(const WideString& ownerPassword,
                                                   const WideString& userPassword, std::int32_t strength,
                                                   std::int32_t permissions) {
  // No ForwardProgress call here; Checked still runs after the inner call returns.
  return Checked(m_inner->EncryptDocument(ownerPassword, userPassword, strength, permissions));
}

std::int32_t TInterruptibleFacade::SaveDocumentFile(const WideString& fileName) {
  ForwardProgress();
  return Checked(m_inner->SaveDocumentFile(fileName));
}

std::int32_t TInterruptibleFacade::VerifyOutputFile(const WideString& sourceFileName,
                                                    const WideString& outputFileName,
                                                    const WideString& ownerPassword,
                                                    const WideString& userPassword, std::int32_t strength,
                                                    std::int32_t permissions) {
  // Like EncryptDocument, this installs no hook of its own and is checked only after it returns.
  return Checked(m_inner->VerifyOutputFile(sourceFileName, outputFileName, ownerPassword, userPassword,
                                           strength, permissions));
}

}  // namespace lq
