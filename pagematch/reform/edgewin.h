// Edge windows and shift profiles for the mesh's node search, and small
// bitmap operations of the positioning code: drawing a line, thickening to
// the left and upward, and byte-swapping words. (Cutting one rectangle out
// of another, rect_subtract, is in winsel.h with the look-alike search that
// uses it first.)
#pragma once
#include <cstdint>

#include "pagematch/trw.h"

namespace trw {

// The 32 x 32 window of edge pixels of `kind` around node (8 bx, 8 ry):
// pixels 8 bx - 16 .. 8 bx + 15, rows 8 ry - 16 .. 8 ry + 15; word i is row
// i, bit 31 the leftmost pixel. Kinds: 0 white left neighbour, 1 white
// right, 2 white above, 3 white below, 4 left or right, other above or
// below. Returns the number of edge pixels; 0 and an all-zero window when
// the window does not lie inside the page.
int32_t edge_window(uint32_t out[32], const TRW_IMAGE* image, int32_t bx, int32_t ry, int32_t kind);
// For each shift d in -r..r, the number of window edge pixels that meet a
// page edge pixel of the same kind shifted by d along x (kinds 0, 1, other
// both) or y (kinds 0 top, 1 bottom, other both). `profile` has 2r + 1
// counts. Returns 0.
int32_t shift_profile_x(const uint32_t win[32], const TRW_IMAGE* page, int32_t x0, int32_t y0, int32_t r,
                        int32_t* profile, int32_t kind);
int32_t shift_profile_y(const uint32_t win[32], const TRW_IMAGE* page, int32_t x0, int32_t y0, int32_t r,
                        int32_t* profile, int32_t kind);
// Limits a 32-row band from `first` to the page: zeroes the buffer's rows
// outside it and returns the rows left (-1 for none).
int32_t rows_clip(uint32_t* buffer, int32_t words_per_row, const TRW_IMAGE* page, int32_t first, int32_t* skipped,
                  int32_t* rows);
// Kind-4 edges (white left or right neighbour) of `rows` page rows from
// `first`, bytes `byte0` .. `byte0 + count - 1`, one buffer row per page row
// (`count` bytes, most significant first in each 32-bit word); rows outside
// the page are zero.
void strip_edges_lr(uint32_t* buffer, const TRW_IMAGE* page, int32_t byte0, int32_t count, int32_t first,
                    int32_t rows);
// ORs the line from p to q into the image.
void draw_line(TRW_IMAGE* image, int32_t px, int32_t py, int32_t qx, int32_t qy);
// Black areas grow n pixels to the left and n rows upward. -1 for a
// negative argument or a width past the rows; else 0.
int32_t thicken_left_up(uint8_t* bits, int32_t width, int32_t height, int32_t bytes, int32_t n);
void words_bswap(uint32_t* words, int32_t count);

}  // namespace trw
