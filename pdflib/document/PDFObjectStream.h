// The document's decoded object streams: the shared decoded form and its byte-bounded cache.
#pragma once

#include "pdflib/structure/ObjectStreams.h"
