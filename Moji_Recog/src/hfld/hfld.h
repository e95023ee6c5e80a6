// Handwritten field segmentation (internal): one handwritten field cut into
// one character box per CCB, ready for classification.
//
// The driver's handwritten cutting step fills HF_REQUEST, HF_GEOMETRY and
// HF_IMAGE from the field record, the CCB array, the cut field image and
// the skew table, and calls hf_main. Cell mode (request mode bit 4 clear)
// divides the field into equal cells and hands only runs of joined cells to
// the free cutting pipeline fr_main; free mode hands it the whole field.
//
// Index
//   records     HF_REQUEST, HF_GEOMETRY, HF_IMAGE, HF_RESULT, HF_STATE
//   entries     hf_main, fr_main, hf_divide_cells
//   CCB ops     hf_reset_ccbs, hf_set_nominal, hf_set_blank, hf_cell_inkbox,
//               hf_cell_columns, hf_frame_remnant
//   errors      hf_fail, status classes
#pragma once
#include <cstddef>
#include <cstdint>

#include "Moji_Recog/src/fldfmt.h"

struct HF_GEOMETRY {
  int16_t x;             // left edge
  int16_t centre;        // y of the centre line
  uint16_t width;
  uint16_t height;
  uint16_t image_height;
  uint16_t count;        // characters
  int16_t left_limit;
  int16_t right_limit;
  const int16_t* skew;   // one vertical offset per 16-pixel column
  int16_t image_left;
  int16_t image_right;
  // Printed digit and letter fields: the field's pitch in dots (0 for
  // handwriting and fields with katakana or symbols). A
  // component smaller on both sides than the thinnest stroke a printed
  // character of this pitch has (an eighth of it) is a speck, never a
  // character, whatever the resolution makes of the noise rows.
  uint16_t print_pitch;
  // Printed katakana fields: the field's pitch in dots (0 otherwise). Two
  // strokes that fit together inside one pitch (ｿ, ﾘ, ﾂ) are one character.
  uint16_t kana_pitch;
};

struct HF_IMAGE {
  CCB* ccbs;
  const uint16_t* bits;     // word order, 1 = ink
  uint16_t unused;
  uint16_t row_bytes;
  uint16_t class_value;     // handed to the position handlers
  uint16_t categories;      // low five bits of the category word
};

struct HF_REQUEST {
  uint16_t flags;           // bit 5: border split and touching separation
  uint16_t search_mode;     // vertical-search mode of handwritten ANK fields
  uint16_t max_shift;       // percent of the field height
  uint16_t mode;            // bit 4 free mode
  uint8_t unused[8];
  const HF_GEOMETRY* geometry;
  const HF_IMAGE* image;
};

struct HF_RESULT {
  int16_t shift;
  int16_t count;
  int16_t zero;
};

// Request flag and mode bits.
inline constexpr uint16_t kHfSplitTouching = 0x0020;
inline constexpr uint16_t kHfModeFree = 0x0010;

// Categories (CCB +34 low bits).
inline constexpr uint16_t kCatKatakana = 0x10;
inline constexpr uint16_t kCatAlphabet = 0x08;
inline constexpr uint16_t kCatNumeral = 0x04;
inline constexpr uint16_t kCatSymbol = 0x02;
inline constexpr uint16_t kCatHyphen = 0x01;

using glyphcore::kPosBlank, glyphcore::kPosTouchPiece, glyphcore::kPosGivenCell,
    glyphcore::kPosNominal, glyphcore::kPosTop, glyphcore::kPosBottom, glyphcore::kPosLeft,
    glyphcore::kPosRight, glyphcore::kPosSides, glyphcore::kCutRight, glyphcore::kCutLeft,
    glyphcore::kCutBorder, glyphcore::kCutContinues, glyphcore::kCutMarks;
// Second flags (+2) bits 0 and 1 of a character split off its cell border:
// the border it touched was on its right (bit 0) or its left (bit 1).
inline constexpr uint16_t kSplitRightSide = 0x0001;
inline constexpr uint16_t kSplitLeftSide = 0x0002;

// The working state: the stored parameter table, field by field, with the
// run-time values the pipeline writes beside them.
struct HF_STATE {
  const uint8_t* paratbl = nullptr;  // converted rows of hf_paratbl_data
  void* work = nullptr;              // the free-cutting work area
  uint32_t status = 0;               // bits 24-26: error class
  uint16_t touching_allowed = 0;     // +32
  uint16_t remnant_runs = 0;         // +34
  uint16_t cell_margin_pct = 0;      // +42
  uint16_t floor_categories = 0;     // +44
  uint16_t margin = 0;               // +52 run time: vertical labelling margin
  uint16_t char_width = 0;           // +54 run time: largest expected width
  uint16_t tuzuki_options = 0;       // +60
  uint16_t search_flags = 0;         // +64
  uint16_t mode = 0;                 // +68
  uint16_t search_mode = 0;          // +70
  uint16_t next_group = 1;           // +72
  uint16_t black_frame = 0;          // +74
  uint16_t fail_id = 0;              // +76
  uint16_t fail_detail = 0;          // +78
  uint16_t tol1 = 0;                 // +80 run time: first border tolerance
  uint16_t tol2 = 0;                 // +82 run time: second border tolerance
  uint16_t search_control = 0;       // +84
  uint16_t filter_options = 0;       // +86
  uint16_t t[24] = {};               // +88 .. +134 thresholds of the handlers
  uint16_t accept[6] = {};           // +136 .. +146
  uint16_t runs_recorded = 0;        // +148
  uint16_t merge1_pct = 0;           // +150
  uint16_t merge2_pct = 0;           // +152
  uint16_t certain_pct = 0;          // +154
  uint16_t s156[6] = {};             // +156 .. +166 split thresholds
  uint16_t free_width_pct = 0;       // +168
  uint16_t gap_pct = 0;              // +172
  uint16_t extra_width_pct = 0;      // +174
  uint16_t tol2_pct = 0;             // +176
  uint16_t free_margin_pct = 0;      // +178
  uint16_t v180 = 0;                 // +180
  uint16_t v182 = 0;                 // +182
  uint16_t gap_option = 0;           // +184
  uint16_t v186 = 0;                 // +186
  // Per-character side table: for a given cell, the sides (position bits
  // 12-15) its box may report, as the caller preset them; all four for the
  // other cells. Indexed by the CCB's place in the field.
  uint16_t sides[kFieldPositionLimit] = {};
  uint16_t allowed(int index) const { return index >= 0 && index < kFieldPositionLimit ? sides[index] : kPosSides; }
  // The cursor of the assignment.
  int cursor = 0;
  // The threshold at a byte offset of the stored table, +88 .. +134.
  uint16_t at(int offset) const { return t[(offset - 88) / 2]; }
  uint16_t split(int offset) const { return s156[(offset - 156) / 2]; }
};

// The state from the 188 stored bytes.
void hf_state_load(HF_STATE& s, const uint8_t* stored);

// The converted result of a row of hf_paratbl_data.
uint16_t hf_row(const HF_STATE& s, int row);

// Error classes (state.status bits 24-26).
inline constexpr uint32_t kClassField = 1;
inline constexpr uint32_t kClassFailure = 2;
inline constexpr uint32_t kClassWarning = 4;
// Records the failing stage; answers `status`.
uint32_t hf_fail(HF_STATE& s, int function_id, int detail, uint32_t cls, uint32_t status);

inline constexpr uint32_t kStNoMemory = 0x80000501;
inline constexpr uint32_t kStTouchFailed = 0x80000601;
inline constexpr uint32_t kStRelabel = 0x80000602;


// A character region on the field image.
struct HF_BOX {
  int x0, y0, x1, y1;  // inclusive
  int width() const { return x1 - x0 + 1; }
  int height() const { return y1 - y0 + 1; }
};

// The field as the pipeline sees it.
struct HF_FIELD {
  const uint8_t* bits = nullptr;  // word order
  int row_bytes = 0;
  int image_height = 0;
  const int16_t* skew = nullptr;
  int skew_entries = 0;
  int skew_at(int x) const;
  // Ink at a pixel; outside the image is white.
  bool ink(int x, int y) const;
};

// Number of CCBs of the field (up to the one marked last).
int hf_ccb_count(const CCB* ccbs, int limit);

// The driver's entry. `request`, `result` and `desc` must be given.
uint32_t hf_main(const HF_REQUEST* request, HF_RESULT* result, const IMGDESC* desc);

// The free cutting pipeline over a field or a run of cells: 0 done, 1 the
// labelling failed, or a negative status.
// `base` is the place of `first` in the field (the side table's index).
int32_t fr_main(const HF_GEOMETRY& g, const HF_IMAGE& image, uint16_t flags, HF_STATE& s,
                CCB* first, int count, int base);

// Equal division of the field into cells (CCBs without a given cell).
void hf_divide_cells(const HF_GEOMETRY& g, const HF_FIELD& f, CCB* ccbs, int count);

// Shared CCB operations.
void hf_reset_ccbs(CCB* ccbs, int count);
void hf_set_nominal(CCB& c);
void hf_set_blank(CCB& c);
// The ink box of a cell: stored as the character box, with the side bits.
// A given cell keeps only the sides in `allowed` (the side table's entry).
void hf_cell_inkbox(const HF_FIELD& f, CCB& c, uint16_t allowed = kPosSides);
// The side table from the CCBs as the caller gave them.
void hf_side_table(HF_STATE& s, const CCB* ccbs, int count);
// Left and right column of a cell: its edges, or the midpoint toward a
// joined neighbour.
void hf_cell_columns(const CCB* ccbs, int count, int i, int& left, int& right);
// Frame remnant: true when the CCB should go back to its nominal cell.
bool hf_frame_remnant(const HF_FIELD& f, const HF_STATE& s, const CCB& c, uint16_t categories);

// Character box accessors of the CCB (+64: ink) and cell (+56).
inline HF_BOX ccb_cell(const CCB& c) {
  return {c.cell[0], c.cell[1], c.cell[0] + c.cell[2] - 1, c.cell[1] + c.cell[3] - 1};
}
inline HF_BOX ccb_ink(const CCB& c) {
  return {c.ink[0], c.ink[1], c.ink[0] + c.ink[2] - 1, c.ink[1] + c.ink[3] - 1};
}
inline void set_box(uint16_t (&b)[4], const HF_BOX& r) {
  b[0] = static_cast<uint16_t>(r.x0);
  b[1] = static_cast<uint16_t>(r.y0);
  b[2] = static_cast<uint16_t>(r.width());
  b[3] = static_cast<uint16_t>(r.height());
}
