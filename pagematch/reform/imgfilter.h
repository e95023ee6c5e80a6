// In-place operations on 1-bit images used by the matching and dictionary
// stages and exported for callers: edge images, the 8-neighbour pattern
// filter with its built-in smoothing table, the noise cut of small
// components, and the extraction of black row runs.
//
// Rows are handled as 32-bit words (most significant bit leftmost); bytes per
// line should be a multiple of 4, and a remainder of a row is not touched.
// Every result is a TRW_STATUS with facility 0.
#pragma once
#include <cstdint>

#include "pagematch/trw.h"

namespace trw {

// edge_horz / edge_vert: mode 0 keeps black pixels whose left (upper)
// neighbour is white, 1 right (lower), 2 either. Outside the image is white.
uint32_t edge_horz(TRW_IMAGE* img, int32_t mode);
uint32_t edge_vert(TRW_IMAGE* img, int32_t mode);
// mode 0: keep black pixels with a white 4-neighbour; mode 1: mark every
// pixel that differs from one of its 4-neighbours.
uint32_t edge_all(TRW_IMAGE* img, int32_t mode);

// The rectangle to work on: `rect` null or all zeros means the whole image.
// 0, or 0xE0002402 for a rectangle reaching outside or turned inside out.
uint32_t rect_check(TRW_RECT* out, const TRW_RECT* rect, const TRW_IMAGE* img);

// The built-in smoothing table of smooth_filter.
const uint8_t* smooth_table();
uint32_t pattern_filter(TRW_IMAGE* img, const TRW_RECT* rect, const uint8_t* table);
uint32_t smooth_filter(TRW_IMAGE* img, const TRW_RECT* rect);

// Erases 8-connected components at most xlimit wide and ylimit high that
// overlap the rectangle (widened to whole 32-pixel words).
uint32_t noisecut_xy(TRW_IMAGE* img, const TRW_RECT* rect, int32_t xlimit, int32_t ylimit);
uint32_t noisecut_sq(TRW_IMAGE* img, const TRW_RECT* rect, int32_t size);

// One black run of a row, 12 bytes.
struct ROW_RUN {
  int16_t x1;        // first x
  int16_t x2;        // last x
  int16_t y;         // the row
  uint8_t user[6];   // the caller's
};
// Each row's first run and its count.
struct ROW_RUNS {
  ROW_RUN* first;
  int32_t count;
};
// Stores one ROW_RUN per maximal black run of every row, trimmed at the
// width. `rows` has `height` entries. 0, or 0xC0000008 when `capacity` runs
// are not enough (the rows done so far are filled).
uint32_t row_runs(const uint8_t* bits, int32_t width, int32_t height, int32_t bytes, ROW_RUNS* rows,
                  ROW_RUN* runs, int32_t capacity);

}  // namespace trw
