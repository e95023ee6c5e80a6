// The image search as dictionary making and the strategy dispatch see it
// today: the dictionary maker, the two searches and the release of a
// section, plus the pieces of the search that other stages share now
// (the three-pair mapping of a point and the left-right contour image).
//
// The image search itself is not built yet: TRW_mkisdic makes no section and
// answers that image search is not usable on the form, and both searches
// answer that too few points matched, so the dispatch goes on to line
// matching. Nothing else changes when the search arrives.
#pragma once
#include <cstdint>

#include "pagematch/almatch/linematch.h"
#include "pagematch/isrch/src/isdic.h"
#include "pagematch/reform/ftr.h"
#include "pagematch/reform/mkstage.h"
#include "pagematch/trw.h"

namespace trw {

// Makes the image-search section of `image`. Today: nothing, 0xE2012420.
TRW_STATUS TRW_mkisdic(const TRW_IMAGE* image, TRW_ISDIC* isdic, const CELL_CLASS* classes, int32_t cols,
                       int32_t rows, const TRW_WINLIST* windows, const TRW_PARAM* param);
// Today: 0xE2002441 without looking at the page.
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
