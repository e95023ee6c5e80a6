// Records of the dictionary-making stages: the frame list that frame-line
// extraction and line erasing fill, and the reference-mark areas.
#pragma once
#include <cstddef>
#include <cstdint>

#include "pagematch/reform/frameline.h"
#include "pagematch/trw.h"

// The frame lines of a form (48 bytes in the stored layout): the lines, the
// cross-sections of the vertical lines (list A) and of the horizontal ones
// (list B), and the image of the pixels line erasing took away.
struct FRAME_LIST {
  FRAME_LINE* lines;
  uint32_t line_count;
  LINE_RUN* runs_a;
  uint32_t count_a;
  LINE_RUN* runs_b;
  uint32_t count_b;
  TRW_IMAGE erased;  // bits null when there is none
};

// The reference-mark areas of a form (81 words, 324 bytes; no pointers).
struct REFMARK_REC {
  uint32_t count;           // areas found (at most 8)
  int32_t slots[8][8];      // per area four corners (x, y): top-left, bottom-left,
                            // bottom-right, top-right
  int32_t marks[16];        // the record's copy of TRW_REFMARKS: R0-R5 integers,
                            // R6 and R7 f32 bits, R8-R15
};
static_assert(sizeof(REFMARK_REC) == 324);
