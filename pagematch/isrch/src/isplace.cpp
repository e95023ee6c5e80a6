// The pieces of the image search that other stages share: the release of
// a section, the three-pair mapping of a point and the left-right contour
// image (see isplace.h).
#include "pagematch/isrch/src/isplace.h"

#include <cstdlib>
#include <cstring>

#include "pagematch/reform/bitrow.h"
#include "pagematch/reform/iml.h"

namespace trw {

void isdic_free(TRW_ISDIC* isdic) {
  image_free(&isdic->coarse);
  image_free(&isdic->quarter);
  if (isdic->patterns) {
    for (int32_t i = 0; i < isdic->anchor_count; ++i) image_free(&isdic->patterns[i]);
  }
  std::free(isdic->patterns);
  std::free(isdic->anchors);
  std::free(isdic->tris);
  *isdic = TRW_ISDIC{};
}

int32_t tri_map_point(const int32_t a[2], const int32_t b[2], const int32_t c[2], const int32_t a2[2],
                      const int32_t b2[2], const int32_t c2[2], const int32_t p[2], int32_t* out_x,
                      int32_t* out_y) {
  *out_x = 0;
  *out_y = 0;
  // Products of 32-bit coordinates are formed in 64 bits.
  const int64_t bx = int64_t{b[0]} - a[0], by = int64_t{b[1]} - a[1];
  const int64_t cx = int64_t{c[0]} - a[0], cy = int64_t{c[1]} - a[1];
  const int64_t px = int64_t{p[0]} - a[0], py = int64_t{p[1]} - a[1];
  const int64_t d = bx * cy - by * cx;
  if (d == 0) return -1;
  const double u = static_cast<double>(py * bx - px * by) / static_cast<double>(d);
  const double w = static_cast<double>(cy * px - cx * py) / static_cast<double>(d);
  *out_x = a2[0] + static_cast<int32_t>((double(c2[0]) - a2[0]) * u + (double(b2[0]) - a2[0]) * w);
  *out_y = a2[1] + static_cast<int32_t>((double(b2[1]) - a2[1]) * w + (double(c2[1]) - a2[1]) * u);
  return 0;
}

void contour_lr(const TRW_IMAGE* src, TRW_IMAGE* out) {
  const int32_t wpx = src->bytes * 8;
  for (int32_t y = 0; y < src->height; ++y) {
    const uint8_t* s = row_of(src, y);
    uint8_t* d = row_of(out, y);
    for (int32_t i = 0; i < src->bytes; ++i) {
      const uint8_t cur = s[i];
      if (cur == 0) {
        d[i] = 0;
        continue;
      }
      // The neighbours' bits shifted into place; beyond the row's ends the
      // border pixel stands for its missing neighbour.
      const uint8_t left_bit = i > 0 ? static_cast<uint8_t>(s[i - 1] << 7) : static_cast<uint8_t>(cur & 0x80);
      const uint8_t right_bit = i + 1 < src->bytes ? static_cast<uint8_t>(s[i + 1] >> 7) : static_cast<uint8_t>(cur & 1);
      const uint8_t left = static_cast<uint8_t>((cur >> 1) | left_bit);
      const uint8_t right = static_cast<uint8_t>((cur << 1) | right_bit);
      d[i] = static_cast<uint8_t>(cur & (~left | ~right));
    }
    (void)wpx;
  }
}

}  // namespace trw
