// Export mark of GLYPHCORE.
//
// GLYPHCORE's common helpers are compiled once with this mark set to export;
// the edge library takes the same objects in and so exports them as well.
#pragma once
#include "platform/export.h"

#ifdef GLYPHCORE_BUILD
#define GLYPHCORE_API QUORREL_EXPORT
#else
#define GLYPHCORE_API QUORREL_IMPORT
#endif
