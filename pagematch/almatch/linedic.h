// The line dictionary: the printed rule lines of the blank form at half
// resolution (AL_LINE) and their grouping into labels (AL_LABEL).
//
// AL_LINE and AL_LABEL have no pointers; their native layout is the
// documented one (pinned below). TRW_LINEDIC holds native pointers and is
// stored field by field.
#pragma once
#include <cstdint>

// One line (eighteen i16 words, 36 bytes).
struct AL_LINE {
  int16_t w[18];  // 0-3 end points, 4-7 page end points, 8-9 midpoint, 10 kind,
                  // 11 length, 12 label, 13-16 neighbours, 17 work word
};
static_assert(sizeof(AL_LINE) == 36);

// One label (five i32 words, 20 bytes).
struct AL_LABEL {
  int32_t count;       // lines
  int32_t kind;        // 0 vertical, 1 horizontal
  int32_t collinear;   // sum of the lines' neighbour words along the label
  int32_t avg_length;
  int32_t first;       // index of its first line
};
static_assert(sizeof(AL_LABEL) == 20);

// The line dictionary (48 bytes in the stored layout).
struct TRW_LINEDIC {
  int32_t line_count;
  int32_t label_count;
  int32_t reserved;     // word 2
  int32_t halftone;     // word 3: halftone removal applied at making (not stored)
  int32_t words[6];     // words 4-9
  AL_LINE* lines;
  AL_LABEL* labels;
};
