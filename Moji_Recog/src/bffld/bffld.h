// Black-frame fields (internal): fields whose characters are written in
// black printed frames.
//
// The field driver calls kurowaku_rcg for every field whose kind byte has
// the black-frame bit. It finds the frame lines (vec_main), measures how far
// the frame row lies from where the definition puts it, and then turns the
// boxes of a comb into the CCBs' cells (box_set), reads digits traced over
// seven-segment guides (hinoji_ctl), or erases the frame lines (ers_main) so
// that the ordinary cutters read the field as if it had no frame.
//
// Index
//   records     BF_PARAM, BF_BOX, BF_VECOUT, BF_CTL, BF_ERSPARAM, mode bits
//   driver      kurowaku_rcg, kuro_window_set, kuro_box_mark, kuro_debug
//   stages      vec_cntl, vec_main, ers_main
//   boxes       box_set, box_clear, box_side_all, box_side_absent,
//               box_line_count
//   guides      hinoji_ctl, hji_recog, hji_dic, hji_init
//   printed     tk_main (the segmenter inside the frame, toku/), set_tk_main
//               (tests)
//
// Coordinates are field-image dots. Corners are inclusive pixels: an inner
// corner is the first pixel inside the box, an outer corner the outermost
// pixel of the frame line.
#pragma once
#include <cstddef>
#include <cstdint>

#include "Moji_Recog/src/field/fldrcg.h"
#include "Moji_Recog/src/fldfmt.h"

namespace glyphcore {

// Frame mode word.
inline constexpr uint32_t kBfOneFrame = 0x00000001;        // one frame round the field
inline constexpr uint32_t kBfNotBoxed = 0x00000002;        // erased or segmented, not per character
inline constexpr uint32_t kBfHandOption1 = 0x00000010;     // handwritten-ANK frame options
inline constexpr uint32_t kBfHandOption2 = 0x00000020;
inline constexpr uint32_t kBfHandOption3 = 0x00000040;
inline constexpr uint32_t kBfHandOptions = 0x00000070;
inline constexpr uint32_t kBfMarkedImage = 0x00001000;     // descriptor's mark bit
inline constexpr uint32_t kBfHlinesFirst = 0x00010000;     // erase horizontal lines first
inline constexpr uint32_t kBfSegmentMode = 0x00020000;     // printed text cut inside the frame
inline constexpr uint32_t kBfInnerStrips = 0x00040000;     // inner lines measured in strips
inline constexpr uint32_t kBfStripMeasure = 0x00080000;    // horizontal lines measured in strips
inline constexpr uint32_t kBfStripLengths = 0x00100000;    // set by the line search
inline constexpr uint32_t kBfInnerBoxes = 0x00200000;      // outer frame with inner boxes
inline constexpr uint32_t kBfDoubleOnly = 0x00400000;      // double lines only
inline constexpr uint32_t kBfOpenEnds = 0x01000000;        // row ends open
inline constexpr uint32_t kBfHlinesErased = 0x10000000;    // set by the line search
inline constexpr uint32_t kBfPreSearch = 0x20000000;       // component pre-search
inline constexpr uint32_t kBfLooseEnds = 0x80000000;       // end lines may be missing

// BF_BOX flag word.
inline constexpr uint16_t kBoxEraseTop = 0x0001;
inline constexpr uint16_t kBoxEraseBottom = 0x0002;
inline constexpr uint16_t kBoxEraseRight = 0x0004;
inline constexpr uint16_t kBoxEraseLeft = 0x0008;
inline constexpr uint16_t kBoxEraseSides = 0x000F;
inline constexpr uint16_t kBoxTouchTop = 0x0010;
inline constexpr uint16_t kBoxTouchBottom = 0x0020;
inline constexpr uint16_t kBoxTouchRight = 0x0040;
inline constexpr uint16_t kBoxTouchLeft = 0x0080;
inline constexpr uint16_t kBoxSharedLeft = 0x0100;
inline constexpr uint16_t kBoxOpenLast = 0x0400;
inline constexpr uint16_t kBoxOpenFirst = 0x0800;
inline constexpr uint16_t kBoxRightFound = 0x1000;
inline constexpr uint16_t kBoxLeftFound = 0x2000;
inline constexpr uint16_t kBoxSet = 0x4000;
inline constexpr uint16_t kBoxLast = 0x8000;
// BF_BOX absent-side word.
inline constexpr uint16_t kAbsentRight = 0x1000;
inline constexpr uint16_t kAbsentLeft = 0x2000;
inline constexpr uint16_t kAbsentTop = 0x4000;
inline constexpr uint16_t kAbsentBottom = 0x8000;
// Line state word: the line was made up rather than found.
inline constexpr uint16_t kLineMadeUp = 0x2000;

// CCB +16 bits 0-3: strokes touch the inner edge of the top, bottom, right,
// left side of the frame.
inline constexpr uint16_t kTouchTop = 0x0001;
inline constexpr uint16_t kTouchBottom = 0x0002;
inline constexpr uint16_t kTouchRight = 0x0004;
inline constexpr uint16_t kTouchLeft = 0x0008;

// Status codes of the driver: 0xB007B000 plus a 12-bit detail.
inline constexpr uint32_t kBfStatusBase = 0xB007B000;
inline constexpr uint32_t kBfNoMemory = 0xB007BFFF;
inline constexpr uint32_t kBfSegmentFailed = 0xB007BFFB;

// Trace ids.
inline constexpr int kTraceKurowaku = 0x870B;
inline constexpr int kTraceTk = 0x8710;
inline constexpr int kTraceVec = 0x8791;
inline constexpr int kTraceBoxSet = 0x8793;
inline constexpr int kTraceErase = 0x8794;
inline constexpr int kTraceHinoji = 0x879A;

// Work sizes.
inline constexpr size_t kVecWorkAnnounced = 524288;
inline constexpr size_t kVecWorkBytes = 524304;
inline constexpr size_t kVecWorkLeast = 290596;
// The widest field image the line search takes: 256 strips of 32 dots.
inline constexpr int kVecStrips = 256;
inline constexpr int kVecMaxWidth = kVecStrips * 32;

}  // namespace glyphcore

struct BF_POINT {
  int16_t x, y;
};

// Corner indexes of a BF_BOX.
enum BfCorner : int {
  kInnerTopLeft = 0,
  kOuterTopLeft = 1,
  kInnerBottomLeft = 2,
  kOuterBottomLeft = 3,
  kInnerBottomRight = 4,
  kOuterBottomRight = 5,
  kInnerTopRight = 6,
  kOuterTopRight = 7,
};

struct BF_BOX {
  BF_POINT corner[8];
  uint16_t flags;
  uint16_t absent;
  uint16_t left_state;
  uint16_t right_state;
  uint8_t width_left;
  uint8_t width_bottom;
  uint8_t width_right;
  uint8_t width_top;
};
static_assert(sizeof(BF_BOX) == 44);

struct BF_PARAM {
  uint32_t mode;
  uint16_t x_resolution, y_resolution;
  uint16_t centre;        // expected vertical centre of the frame row
  uint16_t left, right;   // expected left and right edge
  uint16_t height;        // expected frame height
  uint16_t left_limit, right_limit;
  uint16_t comp_top, comp_bottom, comp_left, comp_right;  // component box, 0 when none
  uint16_t image_height;
  uint16_t boxes;
  uint16_t p5;
  uint16_t row_bytes;
  uint16_t* bits;
  BF_BOX* box_list;
};

struct BF_VECOUT {
  int16_t result;
  int16_t hresult;
  int16_t vresult;
  int16_t skew;           // 32 x run per row step, 4096 level
  int16_t displacement;
  int16_t centre;
  int16_t height;
  // Inner top-left and bottom-left of the first box, inner top-right and
  // bottom-right of the last, then the same outer corners: the frame result.
  BF_POINT inner[4];
  BF_POINT outer[4];
};
static_assert(offsetof(BF_VECOUT, inner) == 14 && sizeof(BF_VECOUT) == 46);

struct BF_CTL {
  uint16_t spare[3];
  uint16_t stage;         // 1 line search, 2 erasure
  void* param;            // BF_PARAM or BF_ERSPARAM
  BF_VECOUT* out;
  void* work;
  size_t work_size;
};

struct BF_ERSPARAM {
  uint16_t x_resolution, y_resolution;
  uint16_t boxes;
  uint16_t width;         // bytes per line x 8
  uint16_t height;
  uint16_t p5;
  uint16_t* bits;
  BF_BOX* box_list;
};

namespace glyphcore {

// The printed segmenter inside one frame: (field, CCBs, bits, bytes per
// line, left, right, centre, height, image height, skew table, frame corners
// or null, descriptor, frame boxes or null, pass, inner-box mode, work).
using TkMainFn = int (*)(FLDFMT* field, CCB* ccbs, uint16_t* bits, int row_bytes, int left,
                         int right, int centre, int height, int image_height, const int16_t* skew,
                         const FLD_FRAME_RESULT* corners, IMGDESC* image, BF_BOX* boxes, int pass,
                         int inner_mode, void* work);
int tk_main(FLDFMT* field, CCB* ccbs, uint16_t* bits, int row_bytes, int left, int right,
            int centre, int height, int image_height, const int16_t* skew,
            const FLD_FRAME_RESULT* corners, IMGDESC* image, BF_BOX* boxes, int pass,
            int inner_mode, void* work);
// Test hook: replaces the segmenter (null restores the built-in one) and
// answers the one in use before.
TkMainFn set_tk_main(TkMainFn fn);

// The driver. Answers 0, 3, 4, 7 or 0xB007Bxxx.
int kurowaku_rcg(FLDFMT* field, IMGDESC* image, const int16_t* skew, CCB* ccbs, int left,
                 int right, int centre, uint16_t* displacement, FLD_FRAME_RESULT* result);

// Narrows the window by the component that best fits the expected frame;
// 0, or -1 not asked, -2 labelling failed, -3 no component.
int kuro_window_set(BF_CTL* ctl, int widening);
// Gives flag bit 2 to every box whose right side is present; the count.
int kuro_box_mark(BF_BOX* list);
// Debug hook before the erasure; does nothing.
void kuro_debug(const BF_PARAM* param);

int vec_cntl(BF_CTL* ctl);
// Frame-line search: 0 found, 1 or 2 one line only, 3 no lines, 4 no sides.
int vec_main(BF_PARAM* param, BF_VECOUT* out, void* work);
// Frame erasure: 0, or a side's failure.
int ers_main(BF_ERSPARAM* param);

// The image height bounds the side tests (rows below the image read white).
int box_set(BF_BOX* list, CCB* ccbs, const uint16_t* bits, int row_bytes, int image_height,
            int margin);
void box_clear(BF_BOX* list, CCB* ccbs);
void box_side_all(BF_BOX* list);
void box_side_absent(BF_BOX* box);
// Black pixels of the run of `length` pixels from (x, y), right (down = 0)
// or down (down = 1).
int box_line_count(int down, int x, int y, int length, const uint16_t* bits, int row_bytes);

int hinoji_ctl(BF_PARAM* param, CCB* ccbs);
// The code read from one box, or 0. Rows below the image read white.
int hji_recog(const BF_BOX* box, const uint16_t* bits, int row_bytes, int image_height,
              int x_resolution, int y_resolution);

struct HJI_ENTRY {
  uint8_t pattern, code, mask, spare;
};
extern const HJI_ENTRY hji_dic[33];
extern const uint8_t hji_init[25];

}  // namespace glyphcore
