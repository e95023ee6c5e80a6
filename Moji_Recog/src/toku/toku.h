// Printed text inside one black frame: the segmenter that cuts it into
// character components, and the per-character stage that gives them CCBs.
//
//   segmenter   tk_main (both passes), tk_convert_ext
//   stages      tk_line_filter, tk_line_select, tk_line_trim, tk_dot_line,
//               tk_band_mark, tk_combine, tk_thin_drop, tk_pitch,
//               tk_side_ink, tk_divide_pitch, tk_divide_box, tk_piece_add,
//               tk_piece_fit, tk_column_white, tk_line_count, tk_dot_run
//   characters  tk_char_loop, tk_route, set_tk_rounds (tests)
//
// The work area is the native TK_WORK, sized with sizeof; the black-frame
// driver allocates it once per field and hands it to both passes.
#pragma once
#include <cstddef>
#include <cstdint>

#include "Moji_Recog/src/fldfmt.h"
#include "Moji_Recog/src/glyphcore_helpers.h"

struct FLD_FRAME_RESULT;
struct BF_BOX;

namespace glyphcore {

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
};

// Converts the twelve {letter, float} pairs of tk_ext_data into T0-T11 at the
// resolutions: 'X'/'Y' millimetres, 'D'/'E' dots at 240 dpi, else a number.
void tk_convert_ext(const uint8_t* table, int x_resolution, int y_resolution, int32_t* T);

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
// Test hook: replaces the rounds (null restores the built-in stand-in, which
// reads nothing and answers -12) and answers the ones in use before.
TkRoundsFn set_tk_rounds(TkRoundsFn fn);

// The route of one CCB: -1 no classification wanted, 1-5, or -2/-3.
int tk_route(const CCB& ccb);
// Gives the candidates their CCBs (blank ones for the rest), takes the
// field's route and its row, and runs the rounds. 0 done (also when no CCB
// wants classification), or negative: -13 no route row, -14 mixed routes,
// or the rounds' result.
int tk_char_loop(const TK_CHAR_ARGS& args);

// tk_main itself is declared with the black-frame driver (bffld.h).

}  // namespace glyphcore
