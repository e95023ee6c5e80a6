// CLEANSCAN stand-in: deskew and despeckle over the rule-line library and the
// sheet matcher.
#include "outside/CLEANSCAN/cleanscan.h"

#include <cmath>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>
#include <vector>

#include "Rulegrid/rulegrid.h"
#include "pagematch/trw.h"
#include "platform/bitimage.h"

namespace {

std::mutex g_lock;
bool g_started = false;
std::vector<std::unique_ptr<uint8_t[]>> g_images;

constexpr double kPi = 3.14159265358979323846;

size_t stride_of(int32_t width) { return plat::bits::dword_aligned_stride(width); }

int check(const uint8_t* bits, int32_t w, int32_t h, int32_t planes, int32_t xdpi, int32_t ydpi,
          const CLEANSCAN_RESULT* r) {
  if (!bits || !r || planes != 1 || w <= 0 || h <= 0 || w > 32767 || h > 32767 || xdpi <= 0 || ydpi <= 0)
    return kCsBadArgument;
  return g_started ? kCsOk : kCsNotStarted;
}

// A new block the session owns, or null.
uint8_t* session_block(size_t size) {
  std::unique_ptr<uint8_t[]> p(new (std::nothrow) uint8_t[size]);
  if (!p) return nullptr;
  try {
    g_images.push_back(std::move(p));
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
  return g_images.back().get();
}

// The skew estimate in degrees of the top-down image (positive: lines
// descend to the right), 0 when none is found.
double estimate_skew(uint8_t* top_down, int32_t w, int32_t h, int32_t xdpi, int32_t ydpi) {
  VEC_IMAGE img{top_down, w, h, static_cast<int32_t>(stride_of(w)), static_cast<uint32_t>(xdpi),
                static_cast<uint32_t>(ydpi)};
  const int32_t cw = std::min(w, 8192), ch = std::min(h, 8192);
  VEC_RECT area{0, 0, static_cast<int16_t>(cw - 1), static_cast<int16_t>(ch - 1)};
  double skew = 0.0;
  if (IMG_getskew(&img, &area, &skew) != 1) return 0.0;
  return skew;
}

}  // namespace

extern "C" {

int call_init_SF(void*) {
  std::lock_guard<std::mutex> hold(g_lock);
  g_started = true;
  return kCsOk;
}

int call_term_SF() {
  std::lock_guard<std::mutex> hold(g_lock);
  g_images.clear();
  g_started = false;
  return kCsOk;
}

int call_DeSkew(const uint8_t* bits, int32_t w, int32_t h, int32_t planes, int32_t xdpi, int32_t ydpi,
                CLEANSCAN_RESULT* result, int32_t black_frame) {
  std::lock_guard<std::mutex> hold(g_lock);
  if (int rc = check(bits, w, h, planes, xdpi, ydpi, result)) return rc;
  const size_t stride = stride_of(w);
  const size_t size = stride * static_cast<size_t>(h);
  // The rule-line library wants the top line first.
  std::vector<uint8_t> top_down;
  try {
    top_down.resize(size);
  } catch (const std::bad_alloc&) {
    return kCsNoMemory;
  }
  for (int32_t y = 0; y < h; ++y)
    std::memcpy(top_down.data() + static_cast<size_t>(y) * stride, bits + static_cast<size_t>(h - 1 - y) * stride,
                stride);
  const double skew = estimate_skew(top_down.data(), w, h, xdpi, ydpi);
  uint8_t* out = session_block(size);
  if (!out) return kCsNoMemory;
  if (std::fabs(skew) < kCsDeskewMinDegrees) {
    std::memcpy(out, bits, size);
  } else {
    // Each dot of the level page takes the dot of the turned page that the
    // turn about the centre brings to it. Dot distances are measured in
    // physical units, so pages of unequal densities turn correctly.
    std::memset(out, 0, size);
    const double a = skew * kPi / 180.0;
    const double ca = std::cos(a), sa = std::sin(a);
    const double ry = static_cast<double>(ydpi) / xdpi;  // x dots per y dot
    const double cx = (w - 1) / 2.0, cy = (h - 1) / 2.0;
    for (int32_t y = 0; y < h; ++y) {
      uint8_t* row = out + static_cast<size_t>(h - 1 - y) * stride;
      const double dy = (y - cy) / ry;  // in x-dot units
      for (int32_t x = 0; x < w; ++x) {
        const double dx = x - cx;
        const double sx = dx * ca - dy * sa + cx;
        const double sy = (dx * sa + dy * ca) * ry + cy;
        const long ix = std::lround(sx), iy = std::lround(sy);
        bool black;
        if (ix < 0 || iy < 0 || ix >= w || iy >= h)
          black = black_frame == 1;
        else
          black = plat::bits::get_b(top_down.data(), stride, ix, iy);
        if (black) plat::bits::set_b(row, stride, x, 0, true);
      }
    }
  }
  result->width = w;
  result->height = h;
  result->bits = out;
  result->done = 1;
  return kCsOk;
}

int call_DeSpeck(const uint8_t* bits, int32_t w, int32_t h, int32_t planes, int32_t xdpi, int32_t ydpi,
                 CLEANSCAN_RESULT* result, int32_t) {
  std::lock_guard<std::mutex> hold(g_lock);
  if (int rc = check(bits, w, h, planes, xdpi, ydpi, result)) return rc;
  const size_t stride = stride_of(w);
  const size_t size = stride * static_cast<size_t>(h);
  uint8_t* out = session_block(size);
  if (!out) return kCsNoMemory;
  std::memcpy(out, bits, size);
  // A component's extent does not depend on the order of the rows, so the
  // bottom-up rows are cleaned as they are.
  TRW_IMAGE img{out, w, h, static_cast<int32_t>(stride), static_cast<uint32_t>(xdpi), static_cast<uint32_t>(ydpi)};
  const int32_t xl = static_cast<int32_t>(kCsSpeckMillimetres * xdpi / 25.4);
  const int32_t yl = static_cast<int32_t>(kCsSpeckMillimetres * ydpi / 25.4);
  if (TRW_noisecut_xy(&img, nullptr, xl, yl) != 0) return kCsNoMemory;
  result->width = w;
  result->height = h;
  result->bits = out;
  result->done = 1;
  return kCsOk;
}

}  // extern "C"
