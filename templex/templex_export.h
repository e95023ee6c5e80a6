// Export mark of TEMPLEX.
//
// The definition model's shared library exports exactly its interface; the
// model and its parts (messages, reader, writer) mark it with TEMPLEX_API.
#pragma once
#include "platform/export.h"

#if defined(TEMPLEX_BUILD)
#define TEMPLEX_API QUORREL_EXPORT
#else
#define TEMPLEX_API QUORREL_IMPORT
#endif
