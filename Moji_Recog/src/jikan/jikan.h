// Jikan fields (internal): printed ANK fields cut by the spacing between
// their characters rather than by a pitch.
//
// The field driver's jikan loop calls jkn_main once per pass, numbering the
// passes 0, 1, 2, ... Pass 0 labels the field, keeps the components on the
// text line, marks periods and commas between neighbours and gives every
// narrow candidate a CCB; pass 1 checks the classifier's answers; the even
// passes divide wide candidates at the deepest gaps near multiples of the
// pitch; the odd passes from 3 check the divided pieces and merge the failed
// ones for another division; the closing orders the CCBs and blanks the
// rest.
//
// Index
//   records     JKN_BOX, JKN_LINK, JKN_CONTEXT, bits and rows
//   entry       jkn_main
//   marks       jkn_ccb_mark
//
// Coordinates are field-image dots; boxes are inclusive. The work context
// is a native record: link records refer to boxes, CCBs and each other by
// index, so the caller sizes it with sizeof(JKN_CONTEXT).
#pragma once
#include <cstddef>
#include <cstdint>

#include "Moji_Recog/src/fldfmt.h"
#include "Moji_Recog/src/glyphcore_helpers.h"

namespace glyphcore {

inline constexpr int kJknBoxes = 1023;   // candidate boxes of a field
inline constexpr int kJknLinks = 512;    // link records, one per candidate
inline constexpr int kJknGroups = 256;   // text-line groups of the selection
inline constexpr int kJknCutLimit = 512; // cuts of one division
inline constexpr int kJknLastPass = 21;  // the closing comes at this pass at the latest
inline constexpr uint16_t kJknNone = 0xFFFF;

// Box flag word.
inline constexpr uint16_t kJbRejected = 0x8000;
inline constexpr uint16_t kJbMarkLeft = 0x4000;   // a mark stands on its left
inline constexpr uint16_t kJbMarkRight = 0x2000;  // a mark stands on its right
inline constexpr uint16_t kJbMark = 0x1000;       // a period or comma between neighbours
inline constexpr uint16_t kJbTall = 0x0800;       // rejected as taller than the row-17 limit
inline constexpr uint16_t kJbLow = 0x00FF;        // reason, group or kind
inline constexpr uint16_t kJbTooSmall = 1;
inline constexpr uint16_t kJbTooTall = 2;
inline constexpr uint16_t kJbOffLine = 3;
inline constexpr uint16_t kJbOtherLine = 4;
inline constexpr uint16_t kJbTouchesWindow = 5;
inline constexpr uint16_t kJbNarrow = 1;
inline constexpr uint16_t kJbWide = 2;

// Link state bits.
inline constexpr uint16_t kJlInUse = 0x8000;
inline constexpr uint16_t kJlJoined = 0x4000;
inline constexpr uint16_t kJlWaiting = 0x2000;
inline constexpr uint16_t kJlDecided = 0x0100;
inline constexpr uint16_t kJlSplit = 0x0200;      // rejected whole: divided in two next
inline constexpr uint16_t kJlWasSplit = 0x0080;   // a piece (or a merge) of such a division
inline constexpr uint16_t kJlPiece = 0x0040;      // a piece of a division
inline constexpr uint16_t kJlHoldsCcb = 0x0020;
inline constexpr uint16_t kJlRejected = 0x0010;

// Code-table flags (word 5 of jkn_code_tbl).
inline constexpr uint16_t kJcBlankable = 0x0001;
inline constexpr uint16_t kJcNoAverage = 0x0010;
inline constexpr uint16_t kJcBar = 0x0020;
inline constexpr uint16_t kJcSmallMark = 0x0040;

struct JKN_BOX {
  uint16_t flags;
  uint16_t left, top, right, bottom;
  uint16_t root;   // the component that heads its segment (itself when none)
};

struct JKN_LINK {
  uint16_t id;      // the candidate it came from (pieces share it)
  uint16_t state;
  uint16_t count;   // characters it is divided into
  int16_t ccb;      // -1 when none
  int16_t box;
  int16_t next;     // next record left to right, -1 at the end
  uint16_t pitch;   // the pitch its division used
};

struct JKN_CONTEXT {
  const uint8_t* parameters;  // the converted fld_jikan_paratbl_data
  JKN_BOX box[kJknBoxes];
  JKN_LINK link[kJknLinks];
  uint16_t boxes, links;
  int16_t first_link;
  uint16_t candidates;     // selected in pass 0
  uint16_t ccbs_written;
  uint16_t accepted;       // characters accepted so far
  uint32_t width_sum;      // their widths
  uint16_t pitch;
  bool pitch_estimated;
  uint16_t carried;        // the carried width read in pass 0
  uint16_t characters;     // the field's CCBs
  uint16_t class_flags;    // OR of the allowed codes' flags
  uint16_t min_width, min_height, thin_limit;
  uint16_t narrow_own, narrow_ref;  // rows 19 and 18 after the width factor
  uint16_t ref_width, ref_height;
  bool segmented;          // labelled by the segment count (with merging)
  int win_left, win_top, win_right, win_bottom;
  uint8_t ccb_used[kFieldPositionLimit];
};

// The CCB marking letters: "I" reset the decision bits, "B" blank, "N"
// reject, "E" error bit, "L" and "R" the +7 marks, "F" the box (x, y,
// width, height into both box copies). Every call sets the box bit.
void jkn_ccb_mark(CCB& ccb, const char* letters, int x = 0, int y = 0, int width = 0, int height = 0);

// One pass of a jikan field. Arguments: the field's place among the page's
// jikan fields (0 first), the pass, the sort buffer and its size in bytes,
// the field, its CCBs, the field image (word order) and its bytes per line,
// the expected left edge, right edge and vertical centre, the field height,
// the image height, 0, the image width minus 1, the class value of the
// field's kind table, the skew table (one offset per 16 columns), the x and
// y resolutions, the carried width and the work context (its `parameters`
// set by the caller). Answers 0 done, -2 not cut (rejected, no error), -3
// classify and call the next pass, -4 cut the field image again and call
// the next pass. Writes only the field's own CCBs (FLDFMT +8 of them, or up
// to the one marked last).
int jkn_main(uint32_t sequence, int pass, SORT_ITEM* sort, uint32_t sort_size, FLDFMT* field,
             CCB* ccbs, uint16_t* bits, int row_bytes, int left, int right, int centre,
             int field_height, int image_height, int image_left, int image_right,
             uint16_t class_value, const int16_t* skew, int x_resolution, int y_resolution,
             uint16_t* carried, JKN_CONTEXT* ctx);

}  // namespace glyphcore
