// The matcher's own frame lines: one FRAME_LINE per printed rule line and the
// LINE_RUN cross-sections it is made of.
//
// Both records are free of pointers, so their native layout is the
// documented one (pinned below) and arrays of them are read in place, in the
// restored dictionary too.
#pragma once
#include <cstddef>
#include <cstdint>

// One cross-section of a line (6 bytes).
struct LINE_RUN {
  int16_t start;     // across the line: x for a vertical line, y for a horizontal one
  int16_t end;
  uint16_t position; // along the line, low 14 bits; bit 15 a halftone mark
};
static_assert(sizeof(LINE_RUN) == 6);

inline constexpr uint16_t LINE_RUN_POS_MASK = 0x3FFF;
inline constexpr uint16_t LINE_RUN_FLAG = 0x8000;

// One frame line (28 bytes).
struct FRAME_LINE {
  int16_t x1, y1, x2, y2;  // 0-7: end points
  int16_t box[4];          // 8-15: the line's box, set by dictionary making
  uint8_t width;           // 16: average width in pixels; 0 marks a dropped line
  uint8_t direction;       // 17: 0 vertical, 1 horizontal
  int16_t run_count;       // 18-19
  int32_t first_run;       // 20-23: index in the run list of its direction
  uint32_t mark;           // 24-27: 0 in the output
};
static_assert(sizeof(FRAME_LINE) == 28);
static_assert(offsetof(FRAME_LINE, width) == 16 && offsetof(FRAME_LINE, run_count) == 18 &&
              offsetof(FRAME_LINE, first_run) == 20 && offsetof(FRAME_LINE, mark) == 24);
