// PICTSHOW's calls on the display engine SHOWCORE, each under the one lock
// of the library: the engine is shared by every view of the process.
#pragma once
#include <cstdint>
#include <mutex>

#include "OCX/RRLIB/RcgResult.h"
#include "outside/SHOWCORE/showcore.h"

namespace pictshow {

// The library-wide lock that serialises ts_start, ts_end and drawing;
// drawing measures the image while it holds it, so it may be taken again.
std::recursive_mutex& engine_lock();

int32_t engine_start(char* path, void** handle);
int32_t engine_end(void* handle);
// The image size at zoom (zx, zy); (0, 0) the natural size. -1 (and 0 x 0)
// on failure.
int32_t engine_ranges(void* handle, int32_t zx, int32_t zy, int32_t* w, int32_t* h);
// Paints `area` of the zoomed image at the top-left of `bounds`, clipped to
// it. Negative on failure.
int32_t engine_prints(TS_RASTER* target, void* handle, RECT* area, RECT* bounds, int32_t zx, int32_t zy);

}  // namespace pictshow
