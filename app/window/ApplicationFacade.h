// The facade factory of the lockquill program: one facade of the PDF library
// per file of a run.
#pragma once

#include "pdflib/facade/FacadeInterface.h"

namespace lq {

// Makes the program's facades. The real library's implementation creates a
// TRaduzORU0816 for each call.
FacadeFactory ApplicationFacadeFactory();

}  // namespace lq
