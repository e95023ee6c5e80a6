// Export mark of RCGCOMM, the library every review control shares.
#pragma once
#include "platform/export.h"

#if defined(RCGCOMM_BUILD)
#define RCGCOMM_API QUORREL_EXPORT
#else
#define RCGCOMM_API QUORREL_IMPORT
#endif
