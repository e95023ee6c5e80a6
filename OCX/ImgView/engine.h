// PICTSHOW's calls on the display engine SHOWCORE, each under the one lock
// of the library: the engine is shared by every view of the process.
#pragma once
#include <cstddef>
#include <cstdint>
#include <mutex>

#include "OCX/RRLIB/RcgResult.h"

namespace pictshow {

// The library-wide lock that serialises ts_start, ts_end and drawing;
// drawing measures the image while it holds it, so it may be taken again.
std::recursive_mutex& engine_lock();

// A bilevel raster the engine paints into: top row first, 1 = black, the
// leftmost dot in the most significant bit.
struct Raster {
  uint8_t* bits;
  int32_t width;
  int32_t height;
  size_t stride;
};

// These take the lock themselves.
int32_t engine_start(char* path, void** handle);
int32_t engine_end(void* handle);
// The image size at zoom (zx, zy); (0, 0) the natural size. -1 on failure.
int32_t engine_ranges(void* handle, int32_t zx, int32_t zy, int32_t* w, int32_t* h);
// The caller holds the lock: paints `area` of the zoomed image at the
// top-left of `bounds`, clipped to it. Negative on failure.
int32_t engine_prints_locked(Raster* target, void* handle, RECT* area, RECT* bounds, int32_t zx, int32_t zy);
// The caller holds the lock.
int32_t engine_ranges_locked(void* handle, int32_t zx, int32_t zy, int32_t* w, int32_t* h);

}  // namespace pictshow
