// Line erasure with stroke bridging: each frame line is erased along its
// cross-section runs, its two borders tracked row by row; where a border
// is missing a stroke leaves the line, and such stretches on the two sides
// are paired and the stroke painted back across the erased band.
//
// The probe level is a process-wide setting; everything else is scratch of
// one call.
#pragma once
#include <cstdint>

#include "pagematch/reform/frameline.h"
#include "pagematch/reform/mkstage.h"
#include "pagematch/trw.h"

namespace trw {

// Erases every line of `lines` from `image` in place. `vruns` holds the
// cross-sections of the vertical lines (rows), `hruns` those of the
// horizontal ones (columns); `nv`, `nh` their counts (a line whose runs lie
// outside its table is skipped). `options` are the first six erasing words
// (word 2 non-zero: every run counts as flagged). Returns 0.
uint32_t line_erase_runs(TRW_IMAGE* image, const FRAME_LINE* lines, int32_t count, const LINE_RUN* vruns, uint32_t nv,
                         const LINE_RUN* hruns, uint32_t nh, const int32_t options[6], const HOKAN_PRM* prm);
// One line from its runs, (lo, hi, along | flag) triples already inside the
// image. Returns 0.
uint32_t line_erase_one(TRW_IMAGE* image, const LINE_RUN* runs, int32_t count, bool vertical, const HOKAN_PRM* prm);
// 0-16 sets the level and returns the previous one; else -1, nothing set.
int32_t line_erase_set_level(int32_t level);
int32_t line_erase_get_level();

}  // namespace trw
