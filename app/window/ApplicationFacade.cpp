// The lockquill program's facades: one of the PDF library per file of a run.
#include "app/window/ApplicationFacade.h"

#include "pdflib/facade/RaduzORUFactory.h"

namespace lq {

FacadeFactory ApplicationFacadeFactory() {
  return [] { return MakeRaduzORUFacade(); };
}

}  // namespace lq
