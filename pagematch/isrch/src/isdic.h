// The image-search dictionary: anchor patterns of the blank form, the anchor
// triangles tried at match time and two reduced images of the form.
//
// IS_ANCHOR and IS_TRI have no pointers; their native layout is the
// documented one (pinned below). TRW_ISDIC holds native pointers and is
// stored field by field.
#pragma once
#include <cstdint>

#include "pagematch/trw.h"

// One anchor pattern's place and state (five i32 words, 20 bytes).
struct IS_ANCHOR {
  int32_t x;      // quarter-resolution column of the pattern's top-left corner
  int32_t y;      // quarter-resolution row
  int32_t blank;  // -1 when the pattern's thin-line score is 0, else 0
  int32_t state;  // pre-check result, or -1 when unusable
  int32_t flags;  // window flags, plus 0x20 for thin-line patterns
};
static_assert(sizeof(IS_ANCHOR) == 20);

// One anchor triangle (eight i32 words, 32 bytes).
struct IS_TRI {
  int32_t anchor[3];  // indices into the anchors
  int32_t check;      // 1: kept only because doubtful triangles are kept
  int32_t spare[4];
};
static_assert(sizeof(IS_TRI) == 32);

// The image-search section (84 bytes in the stored layout).
struct TRW_ISDIC {
  TRW_IMAGE coarse;       // 1/64-resolution image of the cropped form
  TRW_IMAGE quarter;      // quarter-resolution image of the whole form
  int32_t crop_w4;        // crop width / 4
  int32_t crop_h4;        // crop height / 4
  int32_t anchor_count;
  IS_ANCHOR* anchors;
  TRW_IMAGE* patterns;    // one 32 x 32 pattern record per anchor, 4 bytes per line
  int32_t tri_count;
  IS_TRI* tris;
  int32_t crop_x4;        // crop x / 4
  int32_t crop_y4;        // crop y / 4
};
