// The display-engine calls under the library lock (engine.h).
#include "OCX/ImgView/engine.h"

#include "OCX/ImgView/pictshow.h"

namespace {

class Showcore : public ImageEngine {
 public:
  // Each call forwards unchanged to the SHOWCORE function of the same role; the locking is done by
  // the pictshow wrappers, not here.
  int32_t Start(char* path, void** handle) override { return ts_start(path, handle); }
  int32_t End(void* handle) override { return ts_end(handle); }
  int32_t ScrollRanges(void* handle, PAINTZOOM* zoom, POINT* size) override {
    return ts_ScrollRanges(handle, zoom, size);
  }
  int32_t Prints(TS_RASTER* target, void* handle, RECT* area, RECT* bounds, PAINTZOOM* zoom) override {
    return ts_prints(nullptr, target, handle, area, bounds, 0, zoom);
  }
};

Showcore& showcore() {
  static Showcore engine;
  return engine;
}

ImageEngine*& current() {
  // The engine pointer starts at the SHOWCORE instance and is swapped only under engine_lock by
  // PictshowSetEngine.
  static ImageEngine* engine = &showcore();
  return engine;
}

}  // namespace

ImageEngine* PictshowSetEngine(ImageEngine* engine) {
  std::lock_guard<std::recursive_mutex> hold(pictshow::engine_lock());
  ImageEngine* old = current();
  // Null restores SHOWCORE, so current() is never null. The caller gets back the engine it
  // replaced, to put it back later.
  current() = engine != nullptr ? engine : &showcore();
  return old;
}

namespace pictshow {

std::recursive_mutex& engine_lock() {
  // Recursive, because drawing holds it while it measures the image through engine_ranges, which
  // takes it again.
  static std::recursive_mutex lock;
  return lock;
}

int32_t engine_start(char* path, void** handle) {
  std::lock_guard<std::recursive_mutex> hold(engine_lock());
  return current()->Start(path, handle);
}

int32_t engine_end(void* handle) {
  std::lock_guard<std::recursive_mutex> hold(engine_lock());
  return current()->End(handle);
}

int32_t engine_ranges(void* handle, int32_t zx, int32_t zy, int32_t* w, int32_t* h) {
  std::lock_guard<std::recursive_mutex> hold(engine_lock());
  PAINTZOOM zoom{zx, zy};
  POINT size{0, 0};
  // On any nonzero result, both sizes are reported as 0 rather than whatever the engine left in
  // `size`.
  const int32_t r = current()->ScrollRanges(handle, &zoom, &size);
  *w = r == 0 ? size.x : 0;
  *h = r == 0 ? size.y : 0;
  return r;
}

int32_t engine_prints(TS_RASTER* target, void* handle, RECT* area, RECT* bounds, int32_t zx, int32_t zy) {
  std::lock_guard<std::recursive_mutex> hold(engine_lock());
  PAINTZOOM zoom{zx, zy};
  return current()->Prints(target, handle, area, bounds, &zoom);
}

}  // namespace pictshow
