// Fields written in black printed frames, with full ground truth, for the
// black-frame tests and benchmarks.
//
//   testkit::FramePlan p;
//   p.layout = testkit::FrameLayout::SharedComb; p.boxes = 5; p.dpi = 240;
//   p.text = U"12345"; p.offset_mm_y = 1.0;
//   testkit::FrameField f = testkit::draw_frame_field(p);
//   f.image.to_word_order();  f.boxes[2].inner;  f.glyphs[0].crossed;
//
// The frame is drawn straight and the whole field then turned by the skew
// about the image centre; every truth point is turned with it. The same
// contents are also drawn without the frame (`bare`). Deterministic for a
// plan and seed. Part of `testkit_render`.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "testkit/bitdraw.h"
#include "testkit/glyph.h"

namespace testkit {

enum class FrameLayout {
  SharedComb,  // one box per character, neighbours share one line
  DoubleComb,  // one box per character, each with its own lines, with a gap
  OneFrame,    // one frame round the whole field
  OuterInner,  // an outer frame with thinner inner separators
};

// Sides, as bits.
inline constexpr unsigned kSideTop = 1, kSideBottom = 2, kSideLeft = 4, kSideRight = 8;

// What one box holds.
struct FrameSlot {
  char32_t code = U' ';       // U' ' leaves the box empty
  unsigned touch = 0;         // sides the ink reaches into the line, not across
  unsigned cross = 0;         // sides the ink crosses to the outside
  int segments = -1;          // seven-segment pattern (bit 0 top, 1 middle, 2 bottom,
                              // 3 upper left, 4 lower left, 5 upper right, 6 lower right)
  unsigned faint = 0;         // segments traced only in part (dots with gaps)
};

struct FramePlan {
  FrameLayout layout = FrameLayout::SharedComb;
  int boxes = 5;
  int dpi = 240;
  double box_mm_w = 6.0, box_mm_h = 8.0;  // inner size of one box
  double line_mm = 0.3;
  double inner_line_mm = 0.0;             // OuterInner separators (0: half the line)
  double gap_mm = 1.2;                    // DoubleComb
  double skew_deg = 0.0;
  double offset_mm_x = 0.0, offset_mm_y = 0.0;  // frame row off its expected place
  int offset_px_y = 0;                    // added to the vertical offset, in dots
  int breaks = 0;                         // gaps in the lines
  double break_mm = 1.0;
  int specks = 0;
  Font font = Font::HumorSans;            // hand digits; OcrB draws printed text
  bool printed = false;                   // any font drawn as print (upright, centred)
  std::vector<FrameSlot> slots;           // one per box (OneFrame: one per character)
  double glyph_fill = 0.65;               // glyph height, share of the box height
  // Seven-segment guides: a faint dotted guide in every box with a pattern.
  bool guide = true;
  // A dotted guide line across the field just under the characters.
  bool dotted_underline = false;
  double stroke_mm = 0.5;
  double jitter_mm = 0.3;
  double margin_mm = 4.0;
  uint32_t seed = 1;
};

struct FramePoint {
  int x = 0, y = 0;
};

struct FrameBoxTruth {
  // Inner corners are the first pixels inside the box, outer corners the
  // outermost pixels of the lines: top-left, bottom-left, top-right,
  // bottom-right.
  FramePoint inner[4];
  FramePoint outer[4];
  int line_left = 0, line_right = 0, line_top = 0, line_bottom = 0;  // widths
};

struct FrameGlyph {
  char32_t code = 0;
  int box = 0;
  Bitmap mask;          // its own ink, the size of the image
  unsigned touch = 0;   // as planned
  unsigned cross = 0;
  int ink_x0 = 0, ink_y0 = 0, ink_x1 = 0, ink_y1 = 0;
};

struct FrameField {
  Bitmap image;  // frame and contents
  Bitmap bare;   // the contents alone
  Bitmap frame;  // the frame alone
  std::vector<FrameBoxTruth> boxes;
  std::vector<FrameGlyph> glyphs;
  std::vector<int> patterns;  // per box, -1 none
  // Where the definition expects the frame row: its outer left and right
  // edges and vertical centre, and the inner height.
  int expected_left = 0, expected_right = 0, expected_centre = 0, inner_height = 0;
  int displacement = 0;  // measured centre minus expected centre
  int line_px = 0;
};

FrameField draw_frame_field(const FramePlan& plan);

}  // namespace testkit
