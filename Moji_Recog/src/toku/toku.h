// Printed text inside one black frame: the segmenter that cuts it into
// character components, and the per-character stage that gives them CCBs.
//
//   segmenter   tk_main (both passes), tk_convert_ext
//   stages      tk_line_filter, tk_line_select, tk_line_trim, tk_dot_line,
//               tk_band_mark, tk_combine, tk_thin_drop, tk_pitch (its three
//               fits; tk_pitch_measure for tests), tk_inner_mark,
//               tk_side_ink, tk_divide_pitch, tk_divide_box, tk_piece_add,
//               tk_piece_fit, tk_column_white, tk_line_count, tk_dot_run
//   characters  tk_char_loop, tk_route, tk_set_kind, tk_classify,
//               tk_state_move, tk_pick, tk_touch_mark, tk_touch_clean,
//               tk_measure, tk_box_adjust; set_tk_rounds, set_tk_classify,
//               set_tk_recut (tests)
//
// The work area is the native TK_WORK, sized with sizeof; the black-frame
// driver allocates it once per field and hands it to both passes.
#pragma once
#include <cstddef>
#include <cstdint>

#include "Moji_Recog/src/fldfmt.h"
#include "Moji_Recog/src/glyphcore_helpers.h"

struct BF_BOX;

namespace glyphcore {

struct FLD_FRAME_RESULT;

// Component flag bits.
inline constexpr uint16_t kTkCandidate = 0x0001;
inline constexpr uint16_t kTkDotMoved = 0x0002;
inline constexpr uint16_t kTkAbsorbed = 0x0004;
inline constexpr uint16_t kTkCombined = 0x0008;
inline constexpr uint16_t kTkDivided = 0x0010;
inline constexpr uint16_t kTkOffSpan = 0x0020;
inline constexpr uint16_t kTkOffBand = 0x0040;
inline constexpr uint16_t kTkThin = 0x0080;
inline constexpr uint16_t kTkTouchLeft = 0x0100;
inline constexpr uint16_t kTkTouchTop = 0x0200;
inline constexpr uint16_t kTkTouchRight = 0x0400;
inline constexpr uint16_t kTkTouchBottom = 0x0800;
inline constexpr uint16_t kTkWide = 0x1000;
inline constexpr uint16_t kTkNarrow = 0x2000;
inline constexpr uint16_t kTkTall = 0x4000;
inline constexpr uint16_t kTkLow = 0x8000;

inline constexpr int kTkComponents = 1024;
inline constexpr int kTkCharacters = 136;

// Component record: flag word and inclusive box, page coordinates.
struct TK_COMP {
  uint16_t flags;
  uint16_t x0, y0, x1, y1;
};
static_assert(sizeof(TK_COMP) == 10);

// One saved classification of a CCB: its flag words, kind, box, candidate
// data, image, candidate list and the class table its raw candidates index.
struct TK_SLOT {
  uint16_t used;
  uint16_t state, mode, image_state, kind, cut_flags;
  uint16_t cell[4], ink[4];
  uint16_t decided_count, alt_count;
  CCB_CODE decided[8];
  CCB_CODE alternatives[4];
  uint8_t raw[656];    // CCB +512
  uint8_t image[512];  // CCB +1536
  const CMP_CODETBL* class_table;
};
// Slot of kind number k (0-5) in round r (0, 1): k + 6 r.
inline constexpr int kTkSlots = 12;

// The segmentation work area, shared by the two passes of one field.
struct TK_WORK {
  int32_t start[2];   // first component record of each pass
  int32_t count[2];   // component records of each pass
  int32_t width;      // measured character width (0: none yet)
  int32_t height;     // measured character height
  int32_t line;       // chosen band, or -1
  int32_t pitch;      // measured pitch
  int32_t band_top;   // text line measured by the pitch step
  int32_t band_bottom;
  int32_t T[12];      // the converted parameters
  FR_CHFRM_REQ request;
  LABEL_ITEM items[kTkComponents];
  TK_COMP comp[kTkComponents];
  // Two rows of 32-bit labels over the widest window a row can hold.
  uint8_t row_buffer[4 * (65536 + 16)];
  // Per character position: its component (when given one), whether it
  // wants classification this round, and its saved classifications.
  TK_COMP chars[kTkCharacters];
  uint8_t given[kTkCharacters];
  uint8_t want[kTkCharacters];
  TK_SLOT slots[kTkCharacters][kTkSlots];
};

// Converts the twelve {letter, float} pairs of tk_ext_data into T0-T11 at the
// resolutions: 'X'/'Y' millimetres, 'D'/'E' dots at 240 dpi, else a number.
void tk_convert_ext(const uint8_t* table, int x_resolution, int y_resolution, int32_t* T);

// The pitch measurement's view of a pass.
struct TK_PITCH_FIELD {
  uint16_t* bits;        // the image, word order
  int row_bytes;
  int image_width, image_height;
  int left, right;       // the field span
  int characters;        // its positions
  int known;             // the pitch known before, 0 none
  int top, bottom;       // the text band so far
  const FLD_FRAME_RESULT* corners;  // the frame's corners, or none
};
struct TK_PITCH_RESULT {
  int pitch, width, height, top, bottom;
};
// Measures the pitch of the candidates among the `*count` components (room
// for `limit`), with the parameters of `work`: fits character positions at
// the pitch across the candidates and out to the span's edges, taking the
// components found there and adding pieces of black pixels where there are
// none (`*count` grows), then measures the band, mean width and largest
// height. Answers the pitch (with `out` set), 0 when none is found, or -1
// when a piece finds no room.
int tk_pitch_measure(const TK_PITCH_FIELD& field, TK_WORK& work, TK_COMP* comp, int* count, int limit,
                     TK_PITCH_RESULT* out);
// Marks, in inner-box mode, the candidates among `count` components that lie
// across the top side of one of the inner boxes (the frame list's boxes
// after the outer frame) with 0x800.
void tk_inner_mark(TK_COMP* comp, int count, const BF_BOX* boxes);

// What the per-character stage receives from a pass.
struct TK_CHAR_ARGS {
  TK_COMP* comp;        // the candidates, in component-list order
  int count;
  int pass;
  CCB* ccbs;
  IMGDESC* image;
  int characters;       // field positions
  int pitch;            // fixed pitch, 0 free
  int left, right, centre, height;
  int image_height;
  const int16_t* skew;
  uint16_t* bits;
  int row_bytes;
  int char_width, char_height;
  TK_WORK* work;
  int pre_count;        // components of the pre-pass
  const FLD_FRAME_RESULT* corners;
  int32_t* T;
};

// The classification rounds that follow the CCB assignment; answers 0 when
// the field is done or the stage's negative result.
using TkRoundsFn = int (*)(const TK_CHAR_ARGS& args, int route);
// Test hook: replaces the rounds (null restores the built-in ones) and
// answers the ones in use before.
TkRoundsFn set_tk_rounds(TkRoundsFn fn);
// Classifies the CCBs of the field that want it (tk_route above 0) at their
// current kind; kind is the route number (1-5). 0 or a status code.
using TkClassifyFn = uint32_t (*)(const TK_CHAR_ARGS& args, int kind);
uint32_t tk_classify(const TK_CHAR_ARGS& args, int kind);
// Test hook: replaces the classification step (null restores tk_classify).
TkClassifyFn set_tk_classify(TkClassifyFn fn);
// Cuts the field image again, frame included. 0 or a status code.
using TkRecutFn = uint32_t (*)(IMGDESC* image);
// Test hook: replaces the re-cut (null restores the built-in one).
TkRecutFn set_tk_recut(TkRecutFn fn);

// Sets every CCB that wants classification to the kind of route number
// `number` (1-5), clearing its decision bits and candidate counts.
void tk_set_kind(CCB* ccbs, int count, int number, const uint8_t* want);
// Saves the CCB into the slot (save true) or restores it from there.
void tk_state_move(CCB& ccb, TK_SLOT& slot, bool save);
// The slot picked for one CCB in a round (0, 1), or -1 (wait).
int tk_pick(TK_SLOT* slots, const TK_COMP& comp, int round);
// Touch pattern bits of a component's touch marks (0: none).
int tk_touch_pattern(uint16_t flags);
// Marks the sides of each character component that strokes go on past.
void tk_touch_mark(const TK_CHAR_ARGS& args, TK_COMP* comp, int count);
// Removes, of two opposite touch marks, the one on the side further from the
// frame side; components the pre-pass already had keep theirs.
void tk_touch_clean(const TK_CHAR_ARGS& args, TK_COMP* comp, const uint8_t* given, int count);

// The route of one CCB: -1 no classification wanted, 1-5, or -2/-3.
int tk_route(const CCB& ccb);
// Gives the candidates their CCBs (blank ones for the rest), takes the
// field's route and its row, and runs the rounds. 0 done (also when no CCB
// wants classification), or negative: -13 no route row, -14 mixed routes,
// or the rounds' result.
int tk_char_loop(const TK_CHAR_ARGS& args);

// tk_main itself is declared with the black-frame driver (bffld.h).

}  // namespace glyphcore
