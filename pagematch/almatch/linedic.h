// The line dictionary: the printed rule lines of the blank form at half
// resolution (AL_LINE) and their grouping into labels of parallel lines of
// like length (AL_LABEL).
//
//   AL_LINE, AL_LABEL     the records, native layout = documented layout
//   TRW_LINEDIC           the dictionary inside the strategy record
//   LINE_DIC              one view of a line dictionary, made from the
//                         content record or from a restored block
//   TRW_mk_linedic        makes the dictionary of a blank form
//   linedic_free          releases the arrays TRW_mk_linedic hands out
//
// AL_LINE and AL_LABEL have no pointers; their native layout is the
// documented one (pinned below). TRW_LINEDIC holds native pointers and is
// stored field by field.
#pragma once
#include <cstddef>
#include <cstdint>

#include "pagematch/trw.h"

// One line (eighteen i16 words, 36 bytes). Coordinates are half-resolution
// pixels. A horizontal line runs left to right, a vertical one top to bottom.
struct AL_LINE {
  int16_t x1, y1, x2, y2;      // 0-3 end points (deskewed and shifted at matching)
  int16_t px1, py1, px2, py2;  // 4-7 end points on the page itself
  int16_t mx, my;              // 8-9 midpoint, (x1 + x2) div 2, (y1 + y2) div 2
  int16_t kind;                // 10 0 vertical, 1 horizontal
  int16_t length;              // 11 Euclidean length of words 0-3, truncated
  int16_t label;               // 12 label number, -1 none
  int16_t above, below;        // 13-14 lines of its label beyond the margin above / below
  int16_t left, right;         // 15-16 ... left / right of it
  int16_t work;                // 17 deleted mark (-1) in connection, full-list index in DP
};
static_assert(sizeof(AL_LINE) == 36);
static_assert(offsetof(AL_LINE, px1) == 8 && offsetof(AL_LINE, kind) == 20 && offsetof(AL_LINE, label) == 24 &&
              offsetof(AL_LINE, above) == 26 && offsetof(AL_LINE, work) == 34);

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

struct TRW_DICT;

namespace trw {

// One view of a line dictionary, whichever record holds it: the steps of
// line matching read the dictionary through it only.
struct LINE_DIC {
  int32_t line_count = 0;
  int32_t label_count = 0;
  int32_t halftone = 0;
  const AL_LINE* lines = nullptr;
  const AL_LABEL* labels = nullptr;
};
// The view of the content record's dictionary.
LINE_DIC line_dic_of(const TRW_LINEDIC& ld);
// The view of a restored dictionary block (offset 188 on).
LINE_DIC line_dic_of(TRW_DICT* dict);

// Releases the arrays of `ld` (C heap) and clears its counts.
void linedic_free(TRW_LINEDIC* ld);

}  // namespace trw

// Makes the line dictionary of the blank form `image` into `ld`: its words
// 0 (line count), 1 (label count) and 3 (halftone flag), and the arrays of
// words 10 and 11, both from the C heap (trw::linedic_free). `factor` is 2;
// `xdpi` the image's x resolution; `ratio_a` and `ratio_b` the form's
// halftone and solid shares; `param` supplies gomi_size. When ratio_a +
// ratio_b exceeds is_ami_beta the halftone is removed from `image` itself.
// Returns 0; 0xE2022420 when line matching cannot use this form (too much
// halftone or solid area, fewer than 2 lines, no usable label);
// 0xC2020008 when memory runs out; 0xE2022401 or 0xE2022402 for other
// failures. On failure the arrays are null and the counts 0.
TRW_STATUS TRW_mk_linedic(TRW_IMAGE* image, TRW_LINEDIC* ld, int32_t factor, int32_t xdpi, double ratio_a,
                          double ratio_b, const TRW_PARAM* param);
