// Export mark of BASEKIT.
#pragma once
#include "platform/export.h"

#define BASEKIT_API QUORREL_EXPORT
