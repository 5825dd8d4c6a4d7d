// The library facade as the application sees it.
#include "pdflib/facade/FacadeInterface.h"

#include <algorithm>

#include "platform/SystemInfo.h"

namespace lq {

TFacadeInterface::~TFacadeInterface() = default;

bool TFacadeInterface::HelperThreadAllowed() const {
  const unsigned machine = ProcessorCount();
  // A limit of 0 means all of the machine's cores, and a larger limit is capped at the machine.
  // With 8 cores, no limit and 4 files, 8 > 4 allows a helper. With a limit of 2 and 2 files, 2 >
  // 2 does not.
  const unsigned cores = m_coresForRun == 0 ? machine : std::min(m_coresForRun, machine);
  return cores > m_filesAtOnce;
}

std::int32_t TFacadeInterface::EncodePermissionFlags(std::int32_t print, std::int32_t copy,
                                                     std::int32_t change, std::int32_t annotate,
                                                     std::int32_t fillForms, std::int32_t accessibilityCopy,
                                                     std::int32_t assemble, std::int32_t highQualityPrint) {
  // The lq:: qualifier is needed: unqualified, the name would find this member and call itself.
  return lq::EncodePermissionFlags(print, copy, change, annotate, fillForms, accessibilityCopy, assemble,
                                   highQualityPrint);
}

}  // namespace lq
