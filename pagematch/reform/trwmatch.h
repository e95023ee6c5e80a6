// The match driver's steps (trw_match2 is declared in trw.h): the try plan,
// one orientation try, the point file and the position grid.
#pragma once
#include <cstdint>

#include "pagematch/almatch/linematch.h"
#include "pagematch/trw.h"

namespace trw {

// Up to four orientations (quarter turns clockwise applied to the page).
struct MATCH_PLAN {
  int32_t order[4];
  int32_t count;
};
// Plans the tries of a page against a form of form_w x form_h: 0 with the
// plan; 0xE0002402 for a form size not above 0; 0xE0002441 when neither
// orientation fits.
uint32_t match_plan(int32_t page_w, int32_t page_h, int32_t form_w, int32_t form_h, const TRW_PARAM* param,
                    MATCH_PLAN* plan);

// One orientation try on `page` (already turned): 0 or a warning with the
// dropout image and the grid; an error with both outputs null.
uint32_t match_one(TRW_IMAGE* page, TRW_DICT* dict, const TRW_REFMARKS* marks, const TRW_PARAM* param,
                   TRW_IMAGE** dropout, TRW_POSGRID** grid, PREV_LINES* prev);

// "pts.xyz" in the state folder, replaced: the count, then per pair its
// form and page points.
void write_point_file(const PTPAIR_LIST& list);

// The grid of the dictionary's mesh: one virtual-memory block, or
// 0xC2830008 (*grid null).
uint32_t make_grid(TRW_DICT* dict, TRW_POSGRID** grid);

}  // namespace trw
