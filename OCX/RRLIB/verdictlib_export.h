// Export mark of VERDICTLIB, the recognition result library.
#pragma once
#include "platform/export.h"

#define VERDICTLIB_API QUORREL_EXPORT
