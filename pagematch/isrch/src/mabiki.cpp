// Block-count reductions of the image search: a pixel of the result is black
// when its block of the source holds at least a threshold of black pixels
// (2 for quarter images, 100 for the 1/64 images matched, 192 for the crop).
#include <algorithm>
#include <vector>

#include "pagematch/isrch/src/isrch.h"
#include "pagematch/reform/bitrow.h"
#include "pagematch/reform/trwlog.h"

namespace trw::is {

namespace {

int reduce(const TRW_IMAGE* s, TRW_IMAGE* r, int t, int n) {
  if (s->width > 8192 || s->height > 8192 || s->width < 0 || s->height < 0) {
    TRW_LOGMSG(0, "");
    return kBadArg;
  }
  image_free(r);
  const int32_t w = s->width / n, h = s->height / n;
  if (image_blank(r, w, h, s->xdpi, s->ydpi) != kOk) {
    TRW_LOGMSG(0, "");
    return kNoMemory;
  }
  std::vector<int32_t> counts(static_cast<size_t>(w));
  for (int32_t Y = 0; Y < h; ++Y) {
    std::fill(counts.begin(), counts.end(), 0);
    for (int32_t y = Y * n; y < Y * n + n; ++y) {
      const uint8_t* row = row_of(s, y);
      for (int32_t X = 0; X < w; ++X) {
        // Blocks of 4 or 64 pixels start on a half byte.
        const int32_t x = X * n;
        int32_t k = 0;
        if (n == 4) {
          const uint8_t b = row[x >> 3];
          k = popcount8(static_cast<uint8_t>((x & 4) ? (b & 0x0F) : (b & 0xF0)));
        } else {
          for (int32_t i = 0; i < 8; ++i) k += popcount8(row[(x >> 3) + i]);
        }
        counts[static_cast<size_t>(X)] += k;
      }
    }
    for (int32_t X = 0; X < w; ++X)
      if (counts[static_cast<size_t>(X)] >= t) plat::bits::set_b(r->bits, static_cast<size_t>(r->bytes), X, Y, true);
  }
  return kOk;
}

}  // namespace

int isimg_reduce4(const TRW_IMAGE* s, TRW_IMAGE* r, int t) { return reduce(s, r, t, 4); }
int isimg_reduce64(const TRW_IMAGE* s, TRW_IMAGE* r, int t) { return reduce(s, r, t, 64); }

}  // namespace trw::is
