// Window selection: the 32 x 32 quarter-resolution windows of a blank form
// that later find the form on a filled page (module winslct), and the
// measures of small patches it needs (module imgtoku): stroke energy, the
// look-alike test and the horizontal-edge image.
#pragma once
#include <cstdint>

#include "pagematch/reform/ftr.h"
#include "pagematch/trw.h"

namespace trw {

// One chosen window (24 bytes): quarter-resolution top-left corner, size
// 32 x 32, score or priority, flags & 255.
struct WINSEL_OUT {
  int32_t x, y, w, h, score, flags;
};

// Quarter-resolution image of `src`: a pixel is black when its 4 x 4 source
// block widened by `margin` (clipped) holds at least `threshold` black
// pixels. Heap bits (image_free). 0 or 0xC0000008.
uint32_t quarter_reduce(TRW_IMAGE* out, const TRW_IMAGE* src, int32_t threshold, int32_t margin);

// Chooses windows on quarter images `a` and `b` (null: a). `count` asks for
// a number (taken as 50 outside 1..50) and returns the number written to
// `out` (room for `limit`). 0, 0xC0000008, or 0xE0002401 ("nuplst >
// maxbox") for more operator windows than `limit`.
uint32_t winsel_select(const TRW_IMAGE* a, const TRW_IMAGE* b, int32_t block, int32_t dpm,
                       const TRW_FLDRECT_LIST* fields, const CELL_CLASS* classes, int32_t cols, int32_t rows,
                       const double weights[7], WINSEL_OUT* out, int32_t* count, int32_t limit);

// The best alignment start of a window of `size` values inside profiles of
// `n` values, from `start` within +-`range`.
int32_t winsel_align(const int32_t* p0, const int32_t* p1, const int32_t* p2, int32_t n, int32_t start, int32_t size,
                     int32_t range);

// Stroke energies of the 24 x 24 patch at (x, y). 0 or 0xE0002402 when the
// patch does not lie inside the image.
uint32_t stroke_energy(const TRW_IMAGE* image, int32_t x, int32_t y, int32_t* eh, int32_t* ev);

struct WPOINT {
  int32_t x, y;
};
struct WRECT {
  int32_t x1, y1, x2, y2;
};
// 1024 no look-alike, 1 look-alike found (q its position), -1 the patch at
// p does not fit. Mode 0 searches 20 mm around p, mode 1 8 pixels around q.
int32_t lookalike_test(const TRW_IMAGE* image, WPOINT p, WPOINT* q, int32_t dpm, int32_t mode);
WRECT search_rect(WPOINT c, int32_t r, int32_t width, int32_t height);
// Pixels of `out` (same record as `src`): black pixels with a white pixel
// above or below; the rows beyond the first and last count as copies.
void horz_boundary(uint8_t* out, const uint8_t* bits, int32_t bytes, int32_t height);

// Cuts rectangle b out of a (all inclusive): the pieces of a outside b,
// top, left, right, bottom; returns their number (0-4).
int32_t rect_subtract(const WRECT& a, const WRECT& b, WRECT pieces[4]);

}  // namespace trw
