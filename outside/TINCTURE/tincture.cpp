// TINCTURE stand-in: grey palettes owned until the last end call.
#include "outside/TINCTURE/tincture.h"

#include <memory>
#include <mutex>
#include <new>
#include <vector>

namespace {

// Every entry point takes this lock before it reads or changes the start count or the palette
// list.
std::mutex g_lock;
int g_starts = 0;
// The library owns each palette here, so a handle it returns stays valid until the start count
// falls back to 0 and the list is cleared.
std::vector<std::unique_ptr<TC_PALETTE>> g_palettes;

}  // namespace

extern "C" {

void TcStartup() {
  std::lock_guard<std::mutex> hold(g_lock);
  ++g_starts;
}

void TcShutdown() {
  std::lock_guard<std::mutex> hold(g_lock);
  if (g_starts == 0) return;
  // An end call with no open start is ignored, so the count never goes negative.
  if (--g_starts == 0) g_palettes.clear();
}

uint32_t TcMakeGreyPalette(HPALETTE* palette, uint32_t levels, void*) {
  if (!palette) return 0;
  *palette = nullptr;
  if (levels < 2 || levels > 256) return 0;
  std::lock_guard<std::mutex> hold(g_lock);
  if (g_starts == 0) return 0;
  std::unique_ptr<TC_PALETTE> p(new (std::nothrow) TC_PALETTE{});
  if (!p) return 0;
  p->count = levels;
  for (uint32_t i = 0; i < levels; ++i) {
    // The levels run evenly from 255 down to 0 with integer division. For example, 3 levels give
    // 255, then 255 - 127 = 128, then 0.
    const uint8_t v = static_cast<uint8_t>(255 - (255 * i) / (levels - 1));
    p->entries[i] = RGBQUAD{v, v, v, 0};
  }
  // If the push fails, `*palette` keeps the null it was given above and the call answers 0.
  try {
    g_palettes.push_back(std::move(p));
  } catch (const std::bad_alloc&) {
    return 0;
  }
  *palette = g_palettes.back().get();
  return 1;
}

}  // extern "C"
