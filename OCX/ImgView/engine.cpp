// The display-engine calls under the library lock (engine.h).
//
// ts_start and ts_end are linked; the measuring and painting entries are
// found by name in the same library, so that an engine without them leaves
// the view blank instead of keeping the control library from loading.
#include "OCX/ImgView/engine.h"

#include "outside/SHOWCORE/showcore.h"
#include "platform/module.h"

namespace pictshow {
namespace {

struct EngineZoom {
  int32_t x;
  int32_t y;
};
using RangesEntry = int32_t (*)(void*, EngineZoom*, POINT*);
using PrintsEntry = int32_t (*)(void*, Raster*, void*, RECT*, RECT*, int32_t, EngineZoom*);

template <class F>
F entry(const char* name) {
  static plat::Module module = plat::load_library("SHOWCORE.dll");
  return module != nullptr ? reinterpret_cast<F>(plat::get_proc(module, name)) : nullptr;
}

}  // namespace

std::recursive_mutex& engine_lock() {
  static std::recursive_mutex lock;
  return lock;
}

int32_t engine_start(char* path, void** handle) {
  std::lock_guard<std::recursive_mutex> hold(engine_lock());
  return ts_start(path, handle);
}

int32_t engine_end(void* handle) {
  std::lock_guard<std::recursive_mutex> hold(engine_lock());
  return ts_end(handle);
}

int32_t engine_ranges_locked(void* handle, int32_t zx, int32_t zy, int32_t* w, int32_t* h) {
  static const RangesEntry ranges = entry<RangesEntry>("ts_ScrollRanges");
  *w = 0;
  *h = 0;
  if (ranges == nullptr) return -1;
  EngineZoom zoom{zx, zy};
  POINT size{0, 0};
  const int32_t r = ranges(handle, &zoom, &size);
  if (r != 0) return r;
  *w = size.x;
  *h = size.y;
  return 0;
}

int32_t engine_ranges(void* handle, int32_t zx, int32_t zy, int32_t* w, int32_t* h) {
  std::lock_guard<std::recursive_mutex> hold(engine_lock());
  return engine_ranges_locked(handle, zx, zy, w, h);
}

int32_t engine_prints_locked(Raster* target, void* handle, RECT* area, RECT* bounds, int32_t zx, int32_t zy) {
  static const PrintsEntry prints = entry<PrintsEntry>("ts_prints");
  if (prints == nullptr) return -1;
  EngineZoom zoom{zx, zy};
  return prints(nullptr, target, handle, area, bounds, 0, &zoom);
}

}  // namespace pictshow
