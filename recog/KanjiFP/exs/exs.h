// Line extraction: the labels of a free-pitch field grouped into text lines,
// cleaned of noise and of ink outside the writing areas, put into reading
// order and tied to the printed mark groups; and the line set it makes,
// which the rebuilding (seg/remake.h) replaces and segmentation cuts.
//
// Index
//   field records  EXS_IMAGE, EXS_FIELD, EXS_REQUEST, HKANJI_REGION, HKANJI_MARKGROUP
//   parameters     EXS_PARAM, exs_param_read
//   line set       HKANJI_PIECE, HKANJI_STR, HKANJI_STRHEAD, HKANJI_STRSET,
//                  exs_free_strset, loosehand::strset_alloc, loosehand::piece_capacity
//   extraction     exs_extstr
//   status codes   loosehand::kExs*
//
// Label and line boxes are relative to the field origin; regions and mark
// groups are in page coordinates. All boxes are inclusive.
#pragma once
#include <cstddef>
#include <cstdint>

#include "recog/KanjiFP/common/freeknj.h"
#include "recog/KanjiFP/label/label.h"

// The field image: the label image of the covering rectangle.
struct EXS_IMAGE {
  uint16_t* labels;  // width x height cells, each its label's number, 0 white
  uint16_t width;    // also the row length in cells
  uint16_t height;
  uint16_t x_resolution;  // dots per inch
  uint16_t y_resolution;
};

// A writing area, a printed mark area or an excluded rectangle, page
// coordinates. The top edge runs from top-left to top-right, the bottom edge
// from bottom-left to bottom-right.
struct HKANJI_REGION {
  uint16_t tl_x, tl_y;
  uint16_t bl_x, bl_y;
  uint16_t tr_x, tr_y;
  uint16_t br_x, br_y;
  uint16_t kind;     // 0..3 writing area (0 none or mixed, 1 plain, 2 address, 3 name),
                     // 0x8000 printed mark group, 0xFFFF excluded
  uint16_t subkind;  // not read by line extraction
};

namespace loosehand {
inline constexpr uint16_t kRegionMarks = 0x8000;
inline constexpr uint16_t kRegionExcluded = 0xFFFF;
// The areas the writing is read from: every region but mark areas and
// excluded rectangles.
inline constexpr bool is_writing_region(const HKANJI_REGION& r) {
  return r.kind != kRegionMarks && r.kind != kRegionExcluded;
}
}  // namespace loosehand

// A group of printed suffix marks (for example 都 道 府 県), page coordinates.
struct HKANJI_MARKGROUP {
  uint16_t codes[5];  // members' internal codes, 0 for none
  uint16_t spare;     // 0; with `codes` the group's six code words
  uint16_t selected;  // the mark chosen by the control
  uint16_t left, top, right, bottom;
};

// The line-extraction parameters (entry 1 of the parameter directory).
struct EXS_PARAM {
  int16_t noise_width;          // at 240 dpi
  int16_t noise_height;         // at 240 dpi
  float link_overlap;           // share of the lower label's height two labels must overlap
  float gap_normal;             // linking gap, × mean label size
  float gap_dense;
  float band_normal;            // band widening and union ratio
  float band_dense;
  int32_t dense_union_height;   // dense fields: a union lower than this merges
  float near_factor;            // × character height: how far near lines are looked for
  float max_line_height;        // × character height
  float max_union_height;       // × character height
  float cell_ratio;             // × mean line height: sampling columns
  float upper_sample;           // second sampling pass limits, × first estimate
  float lower_sample;
  float min_line_height_ratio;  // × character height
  float row_tolerance;          // × character height
  int16_t reserved;
  int16_t min_line_height;      // in 1/200 inch
};

struct EXS_FIELD {
  uint16_t origin_x, origin_y;  // page position of the label coordinate origin
  EXS_IMAGE* image;
  uint32_t label_count;
  HKANJI_LABEL* labels;
  uint32_t region_count;
  HKANJI_REGION* regions;
  int32_t group_count;
  HKANJI_MARKGROUP* groups;
};

struct HKANJI_STRSET;
struct EXS_REQUEST {
  uint32_t enable;          // extraction runs when non-zero, the rebuilding only when 1
  EXS_FIELD* field;
  HKANJI_STRSET* result;    // the line set; freed by the caller with exs_free_strset
  const EXS_PARAM* param;
  HKANJI_RING* ring;
};

// A piece of a line: a label, with a second copy of its box that
// segmentation keeps when it cuts or tightens the first.
struct HKANJI_PIECE {
  uint16_t number;  // 1-based in the line; 0 marks a piece later stages drop
  uint16_t x0, y0, x1, y1;
  uint16_t label;
  uint16_t ox0, oy0, ox1, oy1;
};

struct HKANJI_STR {
  EXS_IMAGE* image;
  uint16_t piece_count;
  uint16_t piece_capacity;  // max(count + 10, 2.5 × count): room to add pieces in place
  HKANJI_PIECE* pieces;     // ascending x0; a separate allocation
  uint16_t x0, y0, x1, y1;
  uint16_t order;           // 0 outside the rebuilding
  uint16_t region;          // 1-based writing region
};

struct HKANJI_STRHEAD {
  int32_t line_count;
  HKANJI_STR* lines;
  int32_t group_count;
  HKANJI_MARKGROUP* groups;  // the request's own array
  uint16_t* positions;       // per group: the number of lines before it
};

// One allocation: the header list (ended by null), the header, the lines and
// the group positions. Piece arrays are separate.
struct HKANJI_STRSET {
  HKANJI_STRHEAD* heads[2];
  HKANJI_STRHEAD head;
};

namespace loosehand {

// Trace codes of line extraction and the rebuilding (memory exhausted).
inline constexpr uint32_t kExsNoMemoryMain = 0xE9012001;
inline constexpr uint32_t kExsNoMemoryLink = 0xE9022001;
inline constexpr uint32_t kExsNoMemoryBand = 0xE9032001;
inline constexpr uint32_t kExsNoMemoryNear = 0xE9042001;
inline constexpr uint32_t kExsNoMemorySet = 0xE9052001;
inline constexpr uint32_t kExsNoMemoryGroups = 0xE9062001;

// Capacity of a piece array for n pieces: max(n + 10, ⌊2.5 n⌋), kept within
// the 16-bit count word.
uint16_t piece_capacity(size_t n);
// A zeroed line set of one header with `lines` lines and `groups` positions,
// its list and header filled; null without memory.
HKANJI_STRSET* strset_alloc(size_t lines, size_t groups, HKANJI_MARKGROUP* group_array);
// A piece array of the line's capacity for n pieces (none for 0): false
// without memory.
bool line_alloc_pieces(HKANJI_STR& line, size_t n);

}  // namespace loosehand

extern "C" {
// Reads the 64 stored bytes of entry 1 of the parameter directory.
void exs_param_read(const uint8_t* entry, EXS_PARAM* out);

// 1 with a line set stored in the request; 0 when the request is disabled or
// no line survives (no set stored); -1 on memory shortage, with its code in
// the ring. Dropped labels get the number 0 (and stay dropped after a
// failure). Every working buffer is released on every exit.
int exs_extstr(EXS_REQUEST* request);
// Frees a line set with its piece arrays; nothing for null.
void exs_free_strset(HKANJI_STRSET* set);
}
