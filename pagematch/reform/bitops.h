// Low-level operations on bare 1-bit buffers shared by the dictionary
// stages, the feature pass, window selection, vector extraction and the
// canonicaliser: thickening, projections, bit-block copy and the noise cut
// and smoothing of imgfilter.h run on a buffer without a record.
//
// Buffers: 1 bit per pixel, most significant bit first, 1 = black, rows
// `bytes` apart. The word-wise operations need bytes a multiple of 4.
#pragma once
#include <cstdint>

#include "pagematch/trw.h"

namespace trw {

// n passes of 3 x 3 dilation in place over the first width / 32 whole words
// of each row. -2 when width >= 8193, width > 8 x bytes or a size is
// negative; 0 otherwise (nothing done when width, height or n is 0).
int32_t thicken(uint8_t* bits, int32_t width, int32_t height, int32_t bytes, int32_t n);
// Every output row is the OR of the input rows r - n .. r + n. Nothing when
// n < 1 or bytes per line is not a positive multiple of 4.
void dilate_vertical(TRW_IMAGE* img, int32_t n);
// Every black pixel blackens x - n .. x + n of its row. Nothing when n < 1
// or width < 1.
void dilate_horizontal(TRW_IMAGE* img, int32_t n);

// Black pixels per column x0..x1 (counts[0] for x0) and per row y0..y1,
// over rows y0..y1 / columns x0..x1. Counts are 8-bit and wrap after 255.
// -1 when x0 > x1, x1 >= 8 x bytes, y0 > y1 or a start is negative; else 0.
int32_t proj_columns(const uint8_t* bits, int32_t x0, int32_t x1, int32_t y0, int32_t y1, int32_t bytes,
                     uint8_t* counts);
int32_t proj_rows(const uint8_t* bits, int32_t x0, int32_t x1, int32_t y0, int32_t y1, int32_t bytes,
                  uint8_t* counts);
// Builds the 16-bit population-count table once (safe from any thread).
void popcount16_build();
// The table (building it when needed).
const uint8_t* popcount16();

// Copies x0..x1 x y0..y1 of the source to bit 0 of consecutive destination
// rows; the bits past the width in the last destination byte are cleared,
// bytes after it are not touched. -2 for a bad rectangle or a destination row
// too short; else 0.
int32_t bitblt_copy(const uint8_t* src, int32_t src_bytes, int32_t x0, int32_t y0, int32_t x1, int32_t y1,
                    uint8_t* dst, int32_t dst_bytes);

// The noise cut with equal limits over the whole buffer (100 dpi record).
uint32_t noisecut_plain(uint8_t* bits, int32_t width, int32_t height, int32_t bytes, int32_t size);
// Fills white holes the noise cut would remove as specks (invert, cut,
// invert back).
uint32_t noisecut_holes(uint8_t* bits, int32_t width, int32_t height, int32_t bytes, int32_t size);
// The smoothing filter over the whole buffer.
uint32_t smooth_plain(uint8_t* bits, int32_t width, int32_t height, int32_t bytes);

}  // namespace trw
