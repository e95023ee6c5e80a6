// Form-to-page coordinate conversion (module cnvimgadr): a point or a
// rectangle of the blank form's coordinates to pixels of the aligned page,
// through the position grid of sheet matching or the edge positioning record
// of edge detection.
//
//   EDGE_REFSET, EDGE_POSREC   the edge positioning record
//   cnvimgadr_clamp            a point kept inside the page
//   cnvimgadr_point            one point
//   cnvimgadr_rect             a rectangle, as the box of its four corners
#pragma once
#include <cstdint>

#include "pagematch/trw.h"

class CImage;

// One set of reference values of the edge library's mapping.
struct EDGE_REFSET {
  double x_scale = 0;
  double y_scale = 0;
  int16_t origin_x = 0;
  int16_t origin_y = 0;
  int16_t skew = 0;
};

// The edge positioning record: the form's set (from its extraction record)
// and the page's set (as edge detection found it on the page).
struct EDGE_POSREC {
  EDGE_REFSET form;
  EDGE_REFSET page;
};

// A rectangle of form or page pixels.
struct CNV_RECT {
  int32_t left;
  int32_t top;
  int32_t right;
  int32_t bottom;
};

namespace pgctl {

// Negative coordinates become 0; with a page, an x at or beyond its width
// becomes width - 1 and a y at or beyond its height becomes height - 1.
void cnvimgadr_clamp(TRW_POINT* point, const CImage* page);

// Converts `in` into `out`: through the grid when there is one (its failure
// code, severity 3, becomes the last code); else through the edge record
// (the form's mapping, then the page's; a refusal of the edge library gives
// 0xE1A42441); else the form coordinates are kept. The result is clamped.
// 1, or 0 with the last code set and a trace record {code, edge status}
// under module 0x1A5.
int cnvimgadr_point(const TRW_POINT& in, TRW_POINT* out, const TRW_POSGRID* grid, const EDGE_POSREC* edge,
                    const CImage* page);

// Converts the four corners and answers their box (left and right, top and
// bottom exchanged when they come out mirrored). 1, or 0 with the last code
// and a trace record under module 0x1A4; `out` is then unchanged.
int cnvimgadr_rect(const CNV_RECT& in, CNV_RECT* out, const TRW_POSGRID* grid, const EDGE_POSREC* edge,
                   const CImage* page);

}  // namespace pgctl
