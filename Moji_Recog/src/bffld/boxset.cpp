// Character boxes from the frame boxes of a comb, and the side marks that
// tell the erasure which sides strokes cross or touch.
#include <algorithm>
#include <cstdint>

#include "Moji_Recog/src/bffld/bffld.h"
#include "Moji_Recog/src/glyphcore_helpers.h"
#include "platform/bitimage.h"

namespace glyphcore {
namespace {

// The boxes lie next to each other in memory; the walk stops after the box flagged kBoxLast.
const BF_BOX* next_box(const BF_BOX* b) { return (b->flags & kBoxLast) != 0 ? nullptr : b + 1; }

bool last_ccb(const CCB& c) { return (c.state & kCcbLastOfField) != 0; }

// One side test: a box flag and the CCB word and bit it sets.
struct SideTest {
  uint16_t box_flag;
  bool inner;  // CCB +16 (touch) or +6 (crossing)
  uint16_t ccb_bit;
};
// The inner and the outer test of each side in turn (top, bottom, left, right); box_set pairs
// entry t with lines[t] by index.
constexpr SideTest kTests[8] = {
    {kBoxTouchTop, true, kTouchTop},       {kBoxEraseTop, false, kPosTop},
    {kBoxTouchBottom, true, kTouchBottom}, {kBoxEraseBottom, false, kPosBottom},
    {kBoxTouchLeft, true, kTouchLeft},     {kBoxEraseLeft, false, kPosLeft},
    {kBoxTouchRight, true, kTouchRight},   {kBoxEraseRight, false, kPosRight},
};

}  // namespace

// Counts black pixels, and bad arguments give 0. A horizontal run is clipped at row_bytes * 8, so
// x 250 with length 20 and row_bytes 32 counts 6 pixels; a vertical run has no height bound here.
int box_line_count(int down, int x, int y, int length, const uint16_t* bits, int row_bytes) {
  if (bits == nullptr || row_bytes <= 0 || length <= 0 || x < 0 || y < 0) return 0;
  const auto* b = reinterpret_cast<const uint8_t*>(bits);
  const int width = row_bytes * 8;
  int n = 0;
  if (down == 0) {
    if (x >= width) return 0;
    const int end = std::min(width, x + length);
    for (int i = x; i < end; ++i) n += plat::bits::get_w(b, static_cast<size_t>(row_bytes), i, y);
  } else {
    if (x >= width) return 0;
    for (int j = y; j < y + length; ++j) n += plat::bits::get_w(b, static_cast<size_t>(row_bytes), x, j);
  }
  return n;
}

// Absent values under 0x1000 hold no side bits; otherwise each absent side loses its erase flag,
// so a missing line is never erased.
void box_side_absent(BF_BOX* box) {
  if (box->absent < 0x1000) return;
  if ((box->absent & kAbsentTop) != 0) box->flags &= static_cast<uint16_t>(~kBoxEraseTop);
  if ((box->absent & kAbsentBottom) != 0) box->flags &= static_cast<uint16_t>(~kBoxEraseBottom);
  if ((box->absent & kAbsentLeft) != 0) box->flags &= static_cast<uint16_t>(~kBoxEraseLeft);
  if ((box->absent & kAbsentRight) != 0) box->flags &= static_cast<uint16_t>(~kBoxEraseRight);
}

// Every box that box_set did not reach is marked for erasure on all four sides, less its absent
// sides.
void box_side_all(BF_BOX* list) {
  for (BF_BOX* b = list; b != nullptr; b = const_cast<BF_BOX*>(next_box(b))) {
    if ((b->flags & kBoxSet) == 0) b->flags |= kBoxEraseSides;
    box_side_absent(b);
  }
}

// Walks boxes and CCBs in step; the CCBs stop after the field's last one while the boxes go on.
// The box mask clears kBoxSet and the whole low byte of erase and touch flags.
void box_clear(BF_BOX* list, CCB* ccbs) {
  CCB* c = ccbs;
  for (BF_BOX* b = list; b != nullptr; b = const_cast<BF_BOX*>(next_box(b))) {
    if (c != nullptr) {
      c->position_class &= 0xFFF0;
      c->image_state &= 0x0DFF;
      std::fill(std::begin(c->cell), std::end(c->cell), uint16_t{0});
    }
    b->flags &= 0xBF00;
    if (c != nullptr) c = last_ccb(*c) ? nullptr : c + 1;
  }
}

// Answers 0, also when a cell comes out empty, or 4 when check_frame_size rejects a cell; both
// failures first clear every box and CCB. Boxes and CCBs are paired in order until either runs
// out.
int box_set(BF_BOX* list, CCB* ccbs, const uint16_t* bits, int row_bytes, int image_height,
            int margin) {
  ocr_log(7, kTraceBoxSet, 0, 0);
  // Rows below the image read as white.
  auto count = [&](int down, int x, int y, int length) {
    if (y >= image_height) return 0;
    if (down != 0) length = std::min(length, image_height - y);
    return box_line_count(down, x, y, length, bits, row_bytes);
  };
  int crossed = 0;
  BF_BOX* prev = nullptr;
  CCB* c = ccbs;
  for (BF_BOX* b = list; b != nullptr && c != nullptr; b = const_cast<BF_BOX*>(next_box(b))) {
    const BF_POINT* k = b->corner;
    // Takes the tighter of the two inner corners on each side, moved margin dots inward: left x 10
    // and 11, right x 29 and 30 with margin 2 give x1 13, x2 27 and w 15.
    const int x1 = std::max(k[kInnerTopLeft].x, k[kInnerBottomLeft].x) + margin;
    const int x2 = std::min(k[kInnerTopRight].x, k[kInnerBottomRight].x) - margin;
    const int y1 = std::max(k[kInnerTopLeft].y, k[kInnerTopRight].y) + margin;
    const int y2 = std::min(k[kInnerBottomLeft].y, k[kInnerBottomRight].y) - margin;
    if (x2 < x1 || y2 < y1) {
      box_clear(list, ccbs);
      ocr_log(0, kTraceBoxSet, 0x80, 0xFFFF);
      return 0;
    }
    const int w = x2 - x1 + 1;
    const int h = y2 - y1 + 1;
    if (w > 0x7FFF || h > 0x7FFF ||
        check_frame_size(static_cast<int16_t>(w), static_cast<int16_t>(h)) != 0) {
      box_clear(list, ccbs);
      ocr_log(0, kTraceBoxSet, 0x80, 0xFFFE);
      return 4;
    }
    c->cell[0] = static_cast<uint16_t>(x1);
    c->cell[1] = static_cast<uint16_t>(y1);
    c->cell[2] = static_cast<uint16_t>(w);
    c->cell[3] = static_cast<uint16_t>(h);
    const int outer_top = std::min(k[kOuterTopLeft].y, k[kOuterTopRight].y) - margin;
    const int outer_bottom = std::max(k[kOuterBottomLeft].y, k[kOuterBottomRight].y) + margin;
    const int outer_left = std::min(k[kOuterTopLeft].x, k[kOuterBottomLeft].x) - margin;
    const int outer_right = std::max(k[kOuterTopRight].x, k[kOuterBottomRight].x) + margin;
    // Each entry is {down, position, unused}: horizontal lines are counted over the cell's width
    // from x1, vertical ones over its height from y1.
    const int lines[8][3] = {{0, y1, 0},          {0, outer_top, 0}, {0, y2, 0},
                             {0, outer_bottom, 0}, {1, x1, 0},        {1, outer_left, 0},
                             {1, x2, 0},           {1, outer_right, 0}};
    uint16_t found = 0;
    for (int t = 0; t < 8; t += 2) {
      for (int o = 0; o < 2; ++o) {
        const int down = lines[t + o][0];
        const int at = lines[t + o][1];
        const int n = down == 0 ? count(0, x1, at, w) : count(1, at, y1, h);
        if (n == 0) break;  // a clean inner line skips its outer test
        found |= kTests[t + o].box_flag;
        // An inner hit sets a touch bit in position_class and an outer hit a bit in image_state;
        // because of the break, an outer bit needs ink on the inner line too.
        if (kTests[t + o].inner) {
          c->position_class |= kTests[t + o].ccb_bit;
        } else {
          c->image_state |= kTests[t + o].ccb_bit;
        }
      }
    }
    b->flags |= static_cast<uint16_t>(found | kBoxSet);
    c->image_state |= kPosGivenCell;
    // A right side to erase becomes the next box's left unless this box or CCB is the last; a left
    // side goes back to the previous box unless the CCB is at position 1.
    if ((b->flags & kBoxEraseRight) != 0 && !last_ccb(*c) && (b->flags & kBoxLast) == 0)
      b[1].flags |= kBoxEraseLeft;
    if ((b->flags & kBoxEraseLeft) != 0 && c->position != 1 && prev != nullptr)
      prev->flags |= kBoxEraseRight;
    if ((b->flags & kBoxEraseSides) != 0) ++crossed;
    prev = b;
    c = last_ccb(*c) ? nullptr : c + 1;
  }
  // A final pass drops the erase flags of absent sides, including flags just passed between
  // neighbours.
  for (BF_BOX* b = list; b != nullptr; b = const_cast<BF_BOX*>(next_box(b))) {
    if ((b->flags & kBoxEraseSides) != 0) b->flags |= kBoxEraseSides;
    box_side_absent(b);
  }
  ocr_log(0, kTraceBoxSet, 0x80, crossed);
  return 0;
}

}  // namespace glyphcore
