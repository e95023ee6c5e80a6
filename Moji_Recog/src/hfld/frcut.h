// The free cutting pipeline's components and groups (internal).
//
// The work area holds the rectangle table that the labelling writes and the
// component list over it, sorted by left edge; entries name their rectangle
// by index. Components join into groups (at most 15 members, group numbers
// 1 .. 4095 from the state's counter); the group's first entry in list
// order holds the member count.
//
// Index
//   records     FR_ENTRY, FR_WORK, FR_LOCAL
//   labelling   fr_label_field, fr_relabel_window
//   groups      fr_join, fr_leave, fr_head, fr_members, fr_single, fr_group_box
//   boxes       box_union, box_gap_x, box_overlap, box_area, box_centre
//   run counts  runs_column, runs_row, max_runs_columns, max_runs_rows
//   handlers    fr_handlers, fr_shape
//   assignment  fr_assign
#pragma once
#include <cstdint>

#include "Moji_Recog/src/glyphcore_helpers.h"
#include "Moji_Recog/src/hfld/hfld.h"

// Entry flags: the first flags in the low byte, the second in the high byte.
inline constexpr uint16_t kEnFinal = 0x0001;
inline constexpr uint16_t kEnLast = 0x0002;
inline constexpr uint16_t kEnGrouped = 0x0004;
inline constexpr uint16_t kEnTooWide = 0x0008;
inline constexpr uint16_t kEnScratch = 0x0020;
inline constexpr uint16_t kEnEdgeRow = 0x0080;
inline constexpr uint16_t kEnPairMark = 0x1000;     // bit 12: voiced-mark pair; detached member
inline constexpr uint16_t kEnSmallMark = 0x2000;    // bit 13
inline constexpr uint16_t kEnMarkCand = 0x4000;     // bit 14: small-mark candidate
inline constexpr uint16_t kEnBorderPart = 0x0800;   // bit 11: a part cut at a cell border

struct FR_ENTRY {
  uint16_t flags;
  uint16_t group;  // bits 0-11 group number, bits 12-15 member count (head)
  uint16_t rect;   // index into the rectangle table
  uint16_t spare;
};

inline constexpr int kFrRects = 1024;
inline constexpr int kFrEntries = 512;
inline constexpr int kFrMembers = 15;
inline constexpr int kFrGroupLimit = 4095;
inline constexpr uint32_t kLabelWork = 32784;

struct FR_WORK {
  LABEL_ITEM rects[kFrRects];
  FR_ENTRY list[kFrEntries];
};

struct FR_LOCAL {
  FR_WORK* w = nullptr;
  int n = 0;           // entries in the list
  int rects = 0;       // rectangles used
  HF_FIELD f;
  const HF_GEOMETRY* g = nullptr;
  HF_STATE* s = nullptr;
  uint16_t categories = 0;
  uint16_t flags = 0;  // request flags
  bool free_mode = false;
  int field_height = 0;
  int top = 0;         // nominal top row of the field (before skew)
  int typ_w = 0, typ_h = 0;
  CCB* ccbs = nullptr;
  int count = 0;       // CCBs of the field or run
  int base = 0;        // place of the first of them in the field
  int span_x0 = 0, span_x1 = 0;
  const IMGDESC* desc = nullptr;
};

HF_BOX entry_box(const FR_LOCAL& l, int e);
inline HF_BOX rect_box(const LABEL_ITEM& r) { return {r.x0, r.y0, r.x1, r.y1}; }

// Labels the field into the component list: 0, 1 (labelling failed) or a
// negative status.
int32_t fr_label_field(FR_LOCAL& l);
// The re-cut of wide components that reach beyond the text rows (top and
// bottom: the field's rows before the skew), with a labelling buffer of
// kLabelWork bytes.
void recut_beyond_rows(FR_LOCAL& l, int top, int bottom, void* buffer);

// Groups.
int fr_group_no(const FR_LOCAL& l, int e);
int fr_head(const FR_LOCAL& l, int e);
int fr_members(const FR_LOCAL& l, int e);
bool fr_join(FR_LOCAL& l, int a, int b);
void fr_leave(FR_LOCAL& l, int e);
void fr_single(FR_LOCAL& l, int e);
HF_BOX fr_group_box(const FR_LOCAL& l, int e);
bool fr_same_group(const FR_LOCAL& l, int a, int b);

// Boxes.
HF_BOX box_union(const HF_BOX& a, const HF_BOX& b);
int box_gap_x(const HF_BOX& a, const HF_BOX& b);
bool box_overlap(const HF_BOX& a, const HF_BOX& b);
int64_t box_area(const HF_BOX& a);
int box_cx(const HF_BOX& a);
int box_cy(const HF_BOX& a);

// Run counts: a pixel counts as ink when it or its neighbour toward the
// box's inside is ink.
int runs_column(const HF_FIELD& f, const HF_BOX& b, int x);
int runs_row(const HF_FIELD& f, const HF_BOX& b, int y);
int max_runs_columns(const HF_FIELD& f, const HF_BOX& b, int spacing);
int max_runs_rows(const HF_FIELD& f, const HF_BOX& b, int spacing);

// Copies the pixels of the components whose rectangles are listed (exact
// boxes) from a window of the field into `out` (word order, `out_row_bytes`
// per line, origin at the window's corner). 0, kStRelabel when the
// labelling failed, kStNoMemory without work area; a window of more than
// 262,144 pixels gives 1 and no image.
// Labels a window of at most kWindowPixels into a byte map (255 labels at
// most) inside `work` (window pixels + kWindowWork bytes): the label count or
// a negative value; `items` and `map` point into the work area.
inline constexpr uint32_t kWindowWork = 35334;
inline constexpr int64_t kWindowPixels = 262144;
int fr_window_labels(const HF_FIELD& f, const HF_BOX& window, uint8_t* work, LABEL_ITEM*& items, uint8_t*& map);
// The label whose box is exactly `b` (0 when none).
int fr_label_of(const LABEL_ITEM* items, int n, const HF_BOX& b);

int32_t fr_relabel_window(const HF_FIELD& f, const HF_BOX& window, const HF_BOX* keep, int keep_count,
                          uint8_t* out, int out_row_bytes);

// Position handlers: 0 or the first negative status.
int32_t fr_handlers(FR_LOCAL& l, uint16_t class_value);
// Shape code 0-6 of an entry's group, or a negative status.
int fr_shape(FR_LOCAL& l, int e, uint16_t mode);
// Joinability of two groups side by side.
bool fr_joinable(const FR_LOCAL& l, int left, int right);

// Assignment and character boxes: 0 or a negative status.
int32_t fr_assign(FR_LOCAL& l);
