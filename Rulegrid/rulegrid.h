// RULEGRID: the rule-line library.
//
// Finds the printed horizontal and vertical lines of a 1-bit form image
// (byte order: 1 = black, leftmost pixel in the high bit), cleans the line
// list and builds frames (cells) from it. The sheet matcher uses
// vct_prm_default, ami_delete and ext_wakusenEx; the form-definition editor
// uses ami_delete, ext_waku, vec_delshort, ext_form1 and ext_form2.
//
// Index of the interface:
//   records        VEC_RECT, VEC_LINE, VCT_PRM, HALFVEC_LINE, HALFVEC_POINT,
//                  VEC_FRAME, VEC_BUCKET, VEC_ENDPOINT (VEC_IMAGE: vec_image.h)
//   parameters     vct_prm_default, set_max_line_width, set_min_line_len,
//                  set_max_line_kakudo, set_waku_height_min,
//                  set_waku_width_min, set_waku_height_max
//   extraction     ext_wakusenEx, ext_waku, ext_halfvec
//   image          ami_delete, VEC_getskew, IMG_getskew
//   line filters   vec_delete, zero_delete, vec_delshort, skew_delete,
//                  double_delete, sdouble_delete, vec_make_index
//   cleaning       ext_form1
//   frames         ext_form2
//
// Calls must not run in parallel: the six line limits are process-wide.
#pragma once
#include <cstdint>

#include "platform/export.h"
#include "Rulegrid/vec_image.h"

#if defined(RULEGRID_BUILD)
#define RULEGRID_API QUORREL_EXPORT
#else
#define RULEGRID_API QUORREL_IMPORT
#endif

// Status words.
inline constexpr uint32_t RULEGRID_NO_MEMORY = 0xC0000008u;     // memory shortage, or the lines do not fit
inline constexpr uint32_t RULEGRID_BAD_ARGUMENT = 0xE0002401u;  // bad rectangle, bad argument, too large

// A rectangle, all four values inclusive. A missing rectangle or one whose
// four values are all 0 stands for the whole image.
struct VEC_RECT {
  int16_t x1;
  int16_t y1;
  int16_t x2;
  int16_t y2;
};

// One rule line (20 bytes). A vertical line runs from (x1,y1) at the top to
// (x2,y2) at the bottom, a horizontal one from its left end to its right end.
// Its length is x2 - x1 + 1 (horizontal) or y2 - y1 + 1 (vertical).
struct VEC_LINE {
  int16_t x1;
  int16_t y1;
  int16_t x2;
  int16_t y2;
  int16_t start_state;  // cleaning: ends meeting this end, 9 moved to a junction, -9 cut back
  int16_t end_state;
  uint8_t width;        // thickness in pixels; the cleaning compares it as a signed byte
  uint8_t kind;         // 0 vertical, 1 horizontal (bit 0 counts)
  uint8_t spare[2];
  int32_t mark;         // -1: the next compaction removes the record
};

// Extraction parameters; every length is in pixels. vct_prm_default fills it.
struct VCT_PRM {
  int32_t max_width;         // widest line kept; also the end-trimming window
  int32_t min_length;        // shortest line kept
  int32_t dot_width_max;     // thickest stroke tested as dotted; <= 0 turns the dotted test off
  int32_t dot_dash_max;      // longest dash of a dotted line (a lone pixel is no dash)
  int32_t dot_gap_max;       // widest gap of a dotted line
  int32_t dilate_rows;       // vertical dilation before the vertical-line pass
  int32_t dilate_cols;       // horizontal dilation before the horizontal-line pass
  int32_t dilate_rounds;     // rounds of 3 x 3 dilation; 0 turns it and the re-measuring off
  int32_t max_peak_width;    // widest profile peak that counts as a line
  int32_t edge_step;         // smallest rise or fall at a peak's edges, smallest contrast
  int32_t min_aspect;        // smallest length / thickness
  int32_t reserved;
  uint8_t join_pieces;       // join collinear lines at the end of each pass
  uint8_t merge_lines;       // merge lines across larger gaps after each pass
  int32_t join_short;        // two lines both shorter than this are never joined or merged
  int32_t join_min;          // lines shorter than this take no part in joining or merging
  int32_t join_gap;          // largest gap along and offset across when joining (a gap
                             // inked along the line joins up to a strip plus max_width)
  int32_t width_diff_max;    // largest thickness difference when joining or merging
  int32_t merge_gap;         // largest gap along and offset across when merging
  float merge_parallel;      // largest angle between two merged lines (radians)
  float merge_turn;          // largest angle between a line and the gap to its successor
  int32_t chain_min_setting; // > 0 used as chain_min; else 4 at 200 dpi and above, 2 below
  int32_t chain_min;         // rewritten at the start of every pass
  int32_t seed_setting;      // 1 -> seed class 0, 2 -> 1, other: 1 at 200 dpi and above, else 0
  int32_t seed_class_min;    // rewritten at the start of every pass
  uint8_t contrast_weight;   // weight in sixteenths of the higher neighbour of a peak
};

// The line record of one pass (ext_halfvec).
struct HALFVEC_LINE {
  int16_t x1;
  int16_t y1;
  int16_t x2;
  int16_t y2;
  uint8_t width;
  uint8_t kind;
  int16_t point_count;   // outline points of the line
  int32_t first_point;   // index of its first outline point
  int32_t work_bits;     // meaningless to callers
};

// One outline point: the cross-section of the line (x for a vertical line,
// y for a horizontal one) and where along the line it starts, plus
// HALFVEC_DOTTED when the piece there was part of a dotted line.
struct HALFVEC_POINT {
  int16_t across_first;
  int16_t across_last;
  int16_t along;
};
inline constexpr int16_t HALFVEC_DOTTED = 0x4000;

// One frame (cell) of ext_form2: 17 signed 32-bit fields.
struct VEC_FRAME {
  int32_t first_ref;       // entries of the reference list, inclusive
  int32_t last_ref;
  int32_t x_min;           // bounding box of the end points of its lines
  int32_t y_min;
  int32_t x_max;
  int32_t y_max;
  int32_t center_x;        // (x_min + x_max + 1) / 2
  int32_t center_y;
  int32_t top_left_x;      // leftmost end of the top lines (32767, 0 when none)
  int32_t top_left_y;
  int32_t bottom_left_x;   // leftmost end of the bottom lines (32767, 0 when none)
  int32_t bottom_left_y;
  int32_t bottom_right_x;  // rightmost end of the bottom lines (0, 0 when none)
  int32_t bottom_right_y;
  int32_t top_right_x;     // rightmost end of the top lines (0, 0 when none)
  int32_t top_right_y;
  int32_t reserved;        // never written
};

// The endpoint index of a line list (entries 1 to count of the list).
// Entry list: entries 1 to 2 x count, {y, -k} for the first end of line k and
// {y, +k} for its second end, grouped by x and sorted by y within one x.
// Bucket table: per x from 0 to the largest end x, the entries {first, last}
// whose end has that x; first 0 means none.
struct VEC_ENDPOINT {
  int32_t key;
  int32_t ref;
};
struct VEC_BUCKET {
  int32_t first;
  int32_t last;
};
inline constexpr int VEC_INDEX_BUCKETS = 8192;     // x from 0 to 8191
inline constexpr int VEC_INDEX_ENTRIES = 64000;    // besides entry 0
inline constexpr int VEC_INDEX_MAX_LINES = 32000;

extern "C" {

// Fills every field of prm with its default at the resolution dpi. Returns 0.
RULEGRID_API int vct_prm_default(VCT_PRM* prm, int dpi);

// Each stores a new process-wide line limit and returns the previous one.
// Initial values: 16 px, 4 px, 3 degrees, 12 px, 12 px, 320 px.
RULEGRID_API int set_max_line_width(int value);
RULEGRID_API int set_min_line_len(int value);
RULEGRID_API int set_max_line_kakudo(int value);
RULEGRID_API int set_waku_height_min(int value);
RULEGRID_API int set_waku_width_min(int value);
RULEGRID_API int set_waku_height_max(int value);

// Extracts the vertical and then the horizontal lines inside area (null or
// all zero: the whole image) into lines[0 .. room-1] and their number into
// *count (0 on every failure). Clears the caller's bits right of the width
// in the 32-bit word that holds column `width`, and rewrites chain_min,
// seed_class_min (and dilate_rows/cols when dot_width_max <= 0) in prm.
// Returns 0, RULEGRID_BAD_ARGUMENT for a bad area or a band longer than 8192
// pixels, RULEGRID_NO_MEMORY for memory shortage or more lines than room.
RULEGRID_API uint32_t ext_wakusenEx(VEC_IMAGE* image, const VEC_RECT* area, VEC_LINE* lines,
                                    int* count, int room, VCT_PRM* prm);

// ext_wakusenEx on a bare buffer (width bytes x 8, height y2 + 1, 240 dpi)
// with the editor's parameters. Returns 0 always: a failure shows as count 0.
RULEGRID_API int ext_waku(uint8_t* bits, int x1, int y1, int x2, int y2, int bytes_per_row,
                          VEC_LINE* lines, int* count, int room);

// One pass over an aligned band: direction 0 finds vertical lines, 1
// horizontal ones. On success *points is one vm_alloc block the caller
// releases with vm_free (null with *point_count 0 when no memory was left for
// it). Returns 0, RULEGRID_NO_MEMORY, or RULEGRID_BAD_ARGUMENT for a band
// outside the image or longer than 8192 pixels along, a bad direction, or a
// 3 x 3 dilation on an image wider than 8192 pixels.
RULEGRID_API uint32_t ext_halfvec(VEC_IMAGE* image, const VEC_RECT* band, HALFVEC_LINE* lines,
                                  int* count, int room, HALFVEC_POINT** points,
                                  int* point_count, VCT_PRM* prm, int direction);

// Clears halftone cells (8 x 8 pixels) in place. Returns 0.
RULEGRID_API int ami_delete(uint8_t* bits, int bytes_per_row, int rows);

// Skew in degrees (positive: lines descend to the right) from the horizontal
// lines of a plain array lines[0 .. count-1]. Returns 1 when computed, 0 when
// no line qualifies (skew 0.0), RULEGRID_NO_MEMORY, or RULEGRID_BAD_ARGUMENT
// for a row span outside 1 .. 8192 or a null argument.
RULEGRID_API uint32_t VEC_getskew(const VEC_LINE* lines, int count, int row_span,
                                  double precision, double* skew);

// Skew in degrees from the image itself (Hough transform of edge runs).
// Returns 1 when found, 0 when not (skew 0.0), RULEGRID_BAD_ARGUMENT for a bad
// area, RULEGRID_NO_MEMORY.
RULEGRID_API uint32_t IMG_getskew(const VEC_IMAGE* image, const VEC_RECT* area, double* skew);

// Line filters over lists whose lines are entries 1 to *count. Each returns
// the number of records removed and updates *count.
RULEGRID_API int vec_delete(VEC_LINE* lines, int* count);
RULEGRID_API int zero_delete(VEC_LINE* lines, int* count);
RULEGRID_API int vec_delshort(VEC_LINE* lines, int* count, int min_length);
RULEGRID_API int skew_delete(VEC_LINE* lines, int* count, int limit);
RULEGRID_API int double_delete(VEC_LINE* lines, int* count, const VEC_BUCKET* buckets,
                               const VEC_ENDPOINT* entries);
RULEGRID_API int sdouble_delete(VEC_LINE* lines, int* count, const VEC_BUCKET* buckets,
                                const VEC_ENDPOINT* entries);

// Builds the endpoint index of lines 1 to count into buckets
// (VEC_INDEX_BUCKETS entries) and entries (VEC_INDEX_ENTRIES + 1 entries).
// Returns 0, or RULEGRID_BAD_ARGUMENT for more than 32,000 lines or an end x
// outside 0 .. 8191.
RULEGRID_API uint32_t vec_make_index(const VEC_LINE* lines, int count, VEC_BUCKET* buckets,
                                     VEC_ENDPOINT* entries);

// Cleans an extracted list (entries 1 to *count, room entries usable) into
// the sides of the form's cells. Returns 0, or -1 for memory shortage, a list
// that cannot be indexed, or more cut pieces than room; *count then matches
// the partly cleaned list.
RULEGRID_API int ext_form1(VEC_LINE* lines, int* count, int room);

// Finds the frames of a cleaned list. Frames go to frames[1 .. *frame_count]
// (frame_room + 1 entries needed), their line references to
// refs[1 .. *ref_count] (ref_room + 1 entries needed): -k line k walked from
// its first to its second end, +k the other way. Returns 0 or -1 (memory,
// more than 32,000 lines, full arrays); on -1 both counts are 0.
RULEGRID_API int ext_form2(VEC_LINE* lines, int count, VEC_FRAME* frames, int* frame_count,
                           int frame_room, int32_t* refs, int* ref_count, int ref_room);

}  // extern "C"
