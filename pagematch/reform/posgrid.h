// The position grid's lookup: where a form point lies on the matched page.
//
// TRW_POSGRID (one block, little-endian):
//   0 u16 columns   2 u16 rows   4 u16 scale (1 or 2; 4 and 8 are read too)
//   6 0   8- columns x rows nodes in row order: i16 x, i16 y, the page
//   position of node (c, r) in units of `scale` pixels; the node belongs to
//   the form point (8 c scale, 8 r scale).
// The grid is read field by field; callers only pass it around.
#pragma once
#include <cstdint>

#include "pagematch/trw.h"

namespace trw {

// The lookup: the node of the point's cell (the nearest column and row for
// points outside the grid) carries the point by the steps to its right and
// lower neighbours (8, 0) and (0, 8) at the last column and row. A grid
// without nodes gives the point itself.
void mesh_lookup(const TRW_POSGRID* grid, int32_t x, int32_t y, int32_t* px, int32_t* py);
// The same for the library's own use; returns 0.
int32_t mesh_getpos(const TRW_POSGRID* grid, const TRW_POINT* form, TRW_POINT* page);

}  // namespace trw
