// Export mark of GLYPHCORE.
//
// The edge library compiles GLYPHCORE's common helpers into itself
// (GLYPHCORE_EDGE_BUILD) and exports them as its own, so that build marks
// them as well.
#pragma once
#include "platform/export.h"

#if defined(GLYPHCORE_BUILD) || defined(GLYPHCORE_EDGE_BUILD)
#define GLYPHCORE_API QUORREL_EXPORT
#else
#define GLYPHCORE_API QUORREL_IMPORT
#endif
