// Export mark of VERDICTLIB, the recognition result library.
#pragma once
#include "platform/export.h"

#if defined(VERDICTLIB_BUILD)
#define VERDICTLIB_API QUORREL_EXPORT
#else
#define VERDICTLIB_API QUORREL_IMPORT
#endif
