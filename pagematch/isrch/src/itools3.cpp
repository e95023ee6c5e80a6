// The box map: which 32 x 32 boxes of an image hold a contour pixel, so
// that a search visits only positions where a pattern can match.
#include <cstdlib>
#include <cstring>
#include <vector>

#include "pagematch/isrch/src/isrch.h"
#include "pagematch/reform/bitrow.h"
#include "pagematch/reform/trwlog.h"

namespace trw::is {

namespace {

// Row `r` (n bytes) OR itself moved left by `k` pixels: pixel x also takes
// pixel x + k.
void or_left(uint8_t* r, int32_t n, int32_t k) {
  const int32_t whole = k >> 3, sh = k & 7;
  for (int32_t i = 0; i < n; ++i) {
    const int32_t j = i + whole;
    const uint32_t hi = j < n ? r[j] : 0u, lo = j + 1 < n ? r[j + 1] : 0u;
    r[i] = static_cast<uint8_t>(r[i] | static_cast<uint8_t>(((hi << 8 | lo) << sh) >> 8));
  }
}

}  // namespace

int kjimg_kthick1(uint8_t* bits, int32_t width, int32_t height, int32_t bytes, int32_t thickness) {
  if (width < 0 || height < 0 || bytes < 0 || thickness < 0 || width > int64_t{bytes} * 8) return -1;
  if (width == 0 || height == 0 || thickness == 0) return 0;
  const int32_t n = (width + 7) / 8;
  // Along rows: pixel x gathers x .. x + thickness, by doubling reaches.
  for (int32_t y = 0; y < height; ++y) {
    uint8_t* r = bits + static_cast<size_t>(y) * bytes;
    for (int32_t cover = 1; cover < thickness + 1;) {
      const int32_t step = std::min(cover, thickness + 1 - cover);
      or_left(r, n, step);
      cover += step;
    }
    // Pixels past the width stay as they were only inside the last byte.
    if (width % 8) r[n - 1] = static_cast<uint8_t>(r[n - 1] & (0xFF00u >> (width % 8)));
  }
  // Down columns: row y gathers rows y .. y + thickness.
  for (int32_t cover = 1; cover < thickness + 1;) {
    const int32_t step = std::min(cover, thickness + 1 - cover);
    for (int32_t y = 0; y + step < height; ++y) {
      uint8_t* r = bits + static_cast<size_t>(y) * bytes;
      const uint8_t* s = bits + static_cast<size_t>(y + step) * bytes;
      for (int32_t i = 0; i < n; ++i) r[i] = static_cast<uint8_t>(r[i] | s[i]);
    }
    cover += step;
  }
  return 0;
}

uint8_t* ImageMap(const uint8_t* bits, int32_t bytes, int32_t height, int32_t e, int32_t f) {
  const TRW_IMAGE src{const_cast<uint8_t*>(bits), bytes * 8, height, bytes, 1, 1};
  TRW_IMAGE edge{};
  if (Get_Edge(&src, &edge) != kOk) return nullptr;
  if (kjimg_kthick1(edge.bits, bytes * 8, height, bytes, e - f) != 0) {
    image_free(&edge);
    return nullptr;
  }
  return edge.bits;
}

int box_map(const TRW_IMAGE* img, TRW_IMAGE* map) {
  uint8_t* m = ImageMap(img->bits, img->bytes, img->height, 31, 0);
  if (m == nullptr) return kNoMemory;
  image_free(map);
  *map = TRW_IMAGE{m, img->width, img->height, img->bytes, img->xdpi, img->ydpi};
  return kOk;
}

}  // namespace trw::is
