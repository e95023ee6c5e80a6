// PICTSHOW's calls on the display engine SHOWCORE, each under the one lock
// of the library: the engine is shared by every view of the process.
#pragma once
#include <cstdint>
#include <mutex>

#include "OCX/RRLIB/RcgResult.h"
#include "outside/SHOWCORE/showcore.h"

// The display engine as the views use it. SHOWCORE serves it; a test puts
// a double in its place through the library's PictshowSetEngine entry, to
// see the views' answers to failures a real file cannot bring about.
class ImageEngine {
 public:
  virtual ~ImageEngine() = default;
  virtual int32_t Start(char* path, void** handle) = 0;
  virtual int32_t End(void* handle) = 0;
  virtual int32_t ScrollRanges(void* handle, PAINTZOOM* zoom, POINT* size) = 0;
  virtual int32_t Prints(TS_RASTER* target, void* handle, RECT* area, RECT* bounds, PAINTZOOM* zoom) = 0;
};

// The entry by which a test replaces the engine (null: SHOWCORE again);
// answers the engine it replaced.
using PictshowSetEngineFn = ImageEngine* (*)(ImageEngine* engine);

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
