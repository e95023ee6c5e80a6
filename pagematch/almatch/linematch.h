// Line matching: the rule lines of a filled page are matched to those of the
// form's line dictionary, label by label and row by row, and up to 50
// form-to-page point pairs come out, checked against a fitted transform.
//
//   PTPAIR, PTPAIR_LIST   the pair list the strategy layer hands over
//   PREV_LINES            the page lines kept between orientation tries
//   TRW_linematch         pairs from the lines
//   TRW_linematch_kjnmrk  the same, with three reference-mark pairs merged
//
// Like every call into the matcher, these are not re-entrant.
#pragma once
#include <cstdint>
#include <memory>

#include "pagematch/almatch/linedic.h"
#include "pagematch/trw.h"

// One matched point pair, full-resolution pixels.
struct PTPAIR {
  int32_t form_x;
  int32_t form_y;
  int32_t page_x;
  int32_t page_y;
  int32_t spare[3];  // left 0 by line matching
};
static_assert(sizeof(PTPAIR) == 28);

// A pair list: the match driver gives room for 52; line matching writes at
// most 50, the reference-mark shortcut 4.
inline constexpr int kPtPairRoom = 52;
inline constexpr int kLineMatchPairs = 50;
struct PTPAIR_LIST {
  int32_t count;
  PTPAIR pairs[kPtPairRoom];
};

// A page line as kept between tries: end points and kind, half resolution.
struct PREV_LINE {
  int16_t x1, y1, x2, y2;
  int16_t kind;
};

// The page lines kept by the first orientation try of a match, so that the
// later tries turn them instead of extracting the lines again. The match
// driver owns one per match call: it sets `turn` before each try (quarter
// turns clockwise from the orientation the lines were kept in to the page
// it now hands over) and releases the lines after its last try (release(),
// or the record's end). No lines kept: `lines` is null.
struct PREV_LINES {
  uint32_t count = 0;
  uint32_t turn = 0;
  uint32_t orientation = 0;  // the driver's own word
  std::unique_ptr<PREV_LINE[]> lines;

  void release() {
    lines.reset();
    count = 0;
  }
};

// A reference-mark pair of the mark search, full resolution.
struct MARK_PAIR {
  int32_t form_x, form_y, page_x, page_y;
};

namespace trw {

// Pairs the rule lines of the page `image` with those of the line
// dictionary `dic`, into `result` (its count and the first 50 records are
// cleared first). `factor` is 2 and `xdpi` the page's x resolution.
// `prev` may be null (lines are then extracted every call); otherwise the
// lines are kept there at the first call and turned by prev->turn at the
// later ones. `param` supplies gomi_size (may be null: no noise cut).
// The page is never changed: with the dictionary's halftone flag set, the
// halftone is removed from a copy.
// Returns 0 with at least 3 pairs; 0xE2032441 with fewer (the strategy
// layer goes on to its next method); 0xE2032402 for a dictionary whose
// labels or lines do not hold together (refused before any line is read
// through them) and other internal failures; 0xE2032401 for a bad argument;
// 0xC2030008 when memory runs out.
TRW_STATUS TRW_linematch(TRW_IMAGE* image, const LINE_DIC& dic, PTPAIR_LIST* result, int32_t factor, int32_t xdpi,
                         PREV_LINES* prev, const TRW_PARAM* param);

// TRW_linematch with the three mark pairs merged in: each mark pair whose
// form point is not already in the result is written over the records from
// the first on. The same results.
TRW_STATUS TRW_linematch_kjnmrk(TRW_IMAGE* image, const LINE_DIC& dic, PTPAIR_LIST* result, int32_t factor,
                                int32_t xdpi, PREV_LINES* prev, const TRW_PARAM* param, const MARK_PAIR marks[3]);

// 0 when every label of `dic` holds at least one line, lies inside the line
// array, has kind 0 or 1 shared by all its lines and an average length of 1
// to 32767, and every line has kind 0 or 1; -4 otherwise.
int linedic_check(const LINE_DIC& dic);

}  // namespace trw
