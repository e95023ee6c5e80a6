// Export mark of BASEKIT.
#pragma once
#include "platform/export.h"

#if defined(BASEKIT_BUILD)
#define BASEKIT_API QUORREL_EXPORT
#else
#define BASEKIT_API QUORREL_IMPORT
#endif
