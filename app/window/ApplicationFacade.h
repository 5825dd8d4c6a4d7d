// The facade factory of the lockquill program: one facade of the PDF library
// per file of a run.
#pragma once

#include "pdflib/facade/FacadeInterface.h"

namespace lq {

// Makes the program's facades: a new TRaduzORU0816 for each call.
FacadeFactory ApplicationFacadeFactory();

}  // namespace lq
