// Straightening a page by two shears (image_deskew, TRW_deskew) and cutting
// an upright form rectangle out of a matched page through its position grid
// (image_canon, TRW_imcan).
#pragma once
#include <cstdint>

#include "pagematch/trw.h"

namespace trw {

// The black-margin switch of image_deskew (process-wide, initially 0).
int32_t set_deskewblack(int32_t on);
int32_t deskewblack();

// Straightens the page in place: rows shifted by y sin(angle) / ratio, then
// columns by x tan(angle) ratio, so a positive angle undoes a clockwise
// turn. 0 (also when the skew is below 2 pixels both ways); -1 without
// memory; -2 for a null page, a ratio not above 0, an angle or ratio that is
// not finite, a shear that leaves the 32-bit range, bytes per line not in
// 1..2048 or a height not in 1..16384.
int32_t image_deskew(uint8_t* bits, int32_t bytes, int32_t height, double angle, double ratio);

// The local transform around a form rectangle: page x = a (x - c y) + tx,
// page y = b (c x + y) + ty, relative to the first grid node used.
struct LOCAL_FIT {
  double a = 1.0, b = 1.0, c = 0.0;
  int32_t offset[2] = {0, 0};
};
// 0 (the identity with fewer than 3 nodes); 0xE0002402 when the fit fails;
// 0xC0000008.
uint32_t grid_fit_area(const TRW_POSGRID* grid, const TRW_RECT& rect, LOCAL_FIT* out);

// Heap images (free()), 32-bit rows. 0 or 0xC0000008.
uint32_t image_scale_xy(TRW_IMAGE* out, const TRW_IMAGE* in, double a, double b);
// Turns `in` by `angle` into a larger cleared image and frees in's bits.
uint32_t image_rotate(TRW_IMAGE* out, TRW_IMAGE* in, double angle);
uint32_t image_crop_centre(TRW_IMAGE* out, const TRW_IMAGE* in, double angle, int32_t w, int32_t h);

// TRW_imcan's body: out's bits one virtual-memory block. 0, 0xC0000008,
// 0xE0002402.
uint32_t image_canon(TRW_IMAGE* out, const TRW_IMAGE* page, const TRW_POSGRID* grid, const TRW_RECT& rect);

}  // namespace trw
