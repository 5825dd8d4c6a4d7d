// The factory front ends use to create the PDF library's facade.
#pragma once

#include <memory>

#include "pdflib/facade/FacadeInterface.h"

namespace lq {

// Creates a new facade (a TRaduzORU0816); destroying it frees it.
std::unique_ptr<TFacadeInterface> MakeRaduzORUFacade();

}  // namespace lq
