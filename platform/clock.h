// Time: a wrapping 32-bit millisecond tick, wall time, sleep and yield.
#pragma once
#include <cstdint>

#include "platform/export.h"

namespace plat {

// Milliseconds since an arbitrary start, wrapping at 2^32 (GetTickCount).
PLATFORM_API uint32_t GetTickCount();
// Seconds since 1970-01-01 00:00 UTC, as a 32-bit number.
PLATFORM_API uint32_t unix_time32();
PLATFORM_API void Sleep(uint32_t milliseconds);
PLATFORM_API void yield_thread();

}  // namespace plat
