// The facade factory.
#include "pdflib/facade/RaduzORUFactory.h"

#include "pdflib/facade/RaduzORU.h"

namespace lq {

std::unique_ptr<TFacadeInterface> MakeRaduzORUFacade() {
  return std::make_unique<TRaduzORU0816>();
}

}  // namespace lq
