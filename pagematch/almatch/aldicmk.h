// The strategy layer between the two drivers and the two matching methods:
// which methods a blank form supports and in which order they are tried
// (TRW_mkdic_ALdic), and the dispatch of one orientation try of a match
// (TRW_ALmatch), with the shortcut of reference marks.
#pragma once
#include <cstdint>

#include "pagematch/almatch/aldic.h"
#include "pagematch/almatch/linematch.h"
#include "pagematch/reform/ftr.h"
#include "pagematch/reform/mkstage.h"
#include "pagematch/trw.h"

namespace trw {

// Makes both method sections of the blank form `image` (changed: halftone
// removal of the line dictionary acts on it) into `al`. 0, 0xA2042582,
// 0xE2042420 (no method usable), 0xC2040008 or a code of a method maker.
// aldic_free releases what was made, on every path.
TRW_STATUS TRW_mkdic_ALdic(TRW_IMAGE* image, TRW_ALDIC* al, const CELL_CLASS* classes, int32_t cols, int32_t rows,
                           const TRW_WINLIST* windows, const TRW_PARAM* param);
void aldic_free(TRW_ALDIC* al);
// Records a made method: 0 to go on, -1 to stop.
int32_t aldic_set_kind(uint32_t status, int32_t kind, TRW_ALDIC* al);
void aldic_order_kinds(const TRW_IMAGE* image, TRW_ALDIC* al, const TRW_ISDIC* is, const TRW_LINEDIC* ld,
                       bool warning);
// The halftone (a) and solid (b) shares of the cells over the ink's box.
void cell_black_ratios(const TRW_IMAGE* image, const CELL_CLASS* classes, int32_t cols, int32_t rows, float* a,
                       float* b);
// Point 1 = words 0-1 of a, point 2 = words 6-7 of b, point 3 = words 2-3 of c.
void mark_points_copy(const int32_t a[8], const int32_t b[8], const int32_t c[8], int32_t p1[2], int32_t p2[2],
                      int32_t p3[2]);

// One orientation try on the restored dictionary `dict`. `method` receives
// the method being tried (0x2000000 image search, 0x2030000 lines);
// `stored` is the dictionary's mark record (null: none); `page_marks`
// carries the page's sixteen TRW_REFMARKS words in its `marks` and receives
// the marks found on the page. 0 with pairs in `result`; 0xE2052401 when
// the match mode leaves nothing to try; else the code of the method or the
// mark search that failed.
TRW_STATUS TRW_ALmatch(TRW_IMAGE* image, TRW_DICT* dict, PTPAIR_LIST* result, const TRW_PARAM* param,
                       uint32_t* method, PREV_LINES* prev, const REFMARK_REC* stored, REFMARK_REC* page_marks);

}  // namespace trw
