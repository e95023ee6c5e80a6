// Mark boxes of a filled form, drawn into a Bitmap: the printed box, and
// the ways people tick one (a check stroke, a filled box, a circle round a
// printed label), plus a faint dot. Also the share of black pixels of a box,
// which a saved form records as each mark rectangle's blank share.
//
//   testkit::MarkBox box{100, 80, 47, 47};
//   testkit::draw_box_border(page, box, 2);
//   testkit::draw_check(page, box, 3);
//   uint32_t blank = testkit::black_share_permille(blank_page, box);
#pragma once
#include <cstdint>
#include <string>

#include "testkit/bitdraw.h"
#include "testkit/glyph.h"

namespace testkit {

// A box in pixels: top-left corner and size.
struct MarkBox {
  int x = 0, y = 0, width = 0, height = 0;
  int right() const { return x + width - 1; }
  int bottom() const { return y + height - 1; }
};

// The printed border of a box, `line` pixels wide, inside the box.
void draw_box_border(Bitmap& page, const MarkBox& box, int line);
// A tick: a short stroke down to the lower third and a long one up to the
// top right, `stroke` pixels wide, inside the box's inner 80 %.
void draw_check(Bitmap& page, const MarkBox& box, int stroke);
// The box filled black, less a margin of `margin` pixels on each side.
void fill_mark(Bitmap& page, const MarkBox& box, int margin);
// A ring round the box's centre touching its inner 90 %, `stroke` wide.
void draw_circle(Bitmap& page, const MarkBox& box, int stroke);
// The writer's ring over a printed unit of an overmark group, drawn heavily
// with a marker round the box's centre (radii 18 % and 34 % of its width),
// so that it inks a good share of the cell as a mark reader expects of a
// mark: a thin line around the unit would read as an empty cell.
void draw_marker_ring(Bitmap& page, const MarkBox& box);
// A round dot of `radius` pixels at the box's centre.
void draw_dot(Bitmap& page, const MarkBox& box, int radius);
// A printed label centred in the box, in `font` at `points` and `dpi`.
void draw_label(Bitmap& page, const MarkBox& box, const std::u32string& text, Font font, double points,
                int dpi);

// Black pixels of the box (inclusive, clipped to the page) per mille of its
// pixels, rounded: what the form records as the box's blank share.
uint32_t black_share_permille(const Bitmap& page, const MarkBox& box);

}  // namespace testkit
