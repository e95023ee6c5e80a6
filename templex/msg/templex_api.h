// Export mark of TEMPLEX.
//
// The definition model's shared library exports exactly its interface; its
// parts mark their exported functions with TEMPLEX_API.
#pragma once
#include "platform/export.h"

#ifndef TEMPLEX_API
#define TEMPLEX_API QUORREL_EXPORT
#endif
