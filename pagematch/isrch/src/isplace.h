// The image search as dictionary making and the strategy dispatch see it:
// the dictionary maker, the two searches and the release of a section, plus
// the pieces of the search that other stages share (the three-pair mapping
// of a point and the left-right contour image).
#pragma once
#include <cstdint>

#include "pagematch/almatch/linematch.h"
#include "pagematch/isrch/src/isdic.h"
#include "pagematch/reform/ftr.h"
#include "pagematch/reform/mkstage.h"
#include "pagematch/trw.h"

namespace trw {

// Makes the image-search section of `image` from the feature cells (cols x
// rows) and the window list. 0; 0xA2012582 when fewer than half of the
// windows are usable (the section is complete); 0xE2012401 bad image or
// window list; 0xE2012420 no printed area or fewer than 3 usable patterns;
// 0xE2012421 no triangle; 0xE2012422 an operator mark failed the pre-check;
// 0xC2010008; 0xE2012402 any other error. isdic_free releases what was
// made, a half-built section included.
TRW_STATUS TRW_mkisdic(const TRW_IMAGE* image, TRW_ISDIC* isdic, const CELL_CLASS* classes, int32_t cols,
                       int32_t rows, const TRW_WINLIST* windows, const TRW_PARAM* param);
// Positions `image` against the image-search section of the restored block
// `dict`: pairs (form, page, full resolution) in `result`, in anchor order.
// 0; 0xE2002441 rejected (the dispatch then tries line matching);
// 0xE2002401 bad page, or a flat mark triangle; 0xC2000008; 0xE2002402 a
// section that does not hold together, or any other error. The _kjnmrk
// form starts from three reference-mark pairs, which lead the result.
TRW_STATUS TRW_isearch(TRW_IMAGE* image, TRW_DICT* dict, PTPAIR_LIST* result, const TRW_PARAM* param);
TRW_STATUS TRW_isearch_kjnmrk(TRW_IMAGE* image, TRW_DICT* dict, PTPAIR_LIST* result, const TRW_PARAM* param,
                              const MARK_PAIR marks[3]);
// Frees the section's images (C heap), anchors, patterns and triangles;
// null pointers are skipped. The section is cleared.
void isdic_free(TRW_ISDIC* isdic);

// Maps P by the affine map that takes form triangle a, b, c to page points
// a2, b2, c2. 0, or -1 (out (0, 0)) when the form triangle is flat.
int32_t tri_map_point(const int32_t a[2], const int32_t b[2], const int32_t c[2], const int32_t a2[2],
                      const int32_t b2[2], const int32_t c2[2], const int32_t p[2], int32_t* out_x,
                      int32_t* out_y);

// The left-right contour image: a black pixel stays when its left or right
// neighbour is white; past the ends of a row (bytes per line x 8 pixels)
// the missing neighbour is the pixel itself. `out` has `src`'s record and
// its own bits.
void contour_lr(const TRW_IMAGE* src, TRW_IMAGE* out);

}  // namespace trw
