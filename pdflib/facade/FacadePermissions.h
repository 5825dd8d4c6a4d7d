// The packed permissions value, its check byte and nibbles, and the strength
// codes that cross the boundary between the application and the library.
// They are the security handler's own; this header names them for the
// facade's users.
#pragma once

#include "pdflib/security/Permissions.h"
