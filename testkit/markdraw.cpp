/*
 * Draws the marks of a filled form into a Bitmap and measures how much of a box is black. Borders
 * and filled marks are bands of fill_rect; check strokes are every pixel within half the stroke
 * width of a segment; circles, rings and dots test each pixel's distance from the box's centre;
 * labels are stamped from rendered glyphs. These functions only ever set pixels, so calls can be
 * layered on one page in any order, and black_share_permille counts whatever has been drawn so
 * far, clipped to the page.
 */
#include "testkit/markdraw.h"

#include <algorithm>
#include <cmath>

namespace testkit {
namespace {

// A stroke of width `w` from (x0, y0) to (x1, y1): every pixel whose centre
// lies within w / 2 of the segment.
void stroke_line(Bitmap& page, double x0, double y0, double x1, double y1, double w) {
  // The box is widened by the radius. Each pixel centre is projected onto the segment, and
  // clamping t gives round ends; a zero-length segment has t 0 and draws a disc.
  const double r = w / 2.0;
  const int left = static_cast<int>(std::floor(std::min(x0, x1) - r));
  const int right = static_cast<int>(std::ceil(std::max(x0, x1) + r));
  const int top = static_cast<int>(std::floor(std::min(y0, y1) - r));
  const int bottom = static_cast<int>(std::ceil(std::max(y0, y1) + r));
  const double dx = x1 - x0, dy = y1 - y0;
  const double len2 = dx * dx + dy * dy;
  for (int y = top; y <= bottom; ++y)
    for (int x = left; x <= right; ++x) {
      if (!page.in(x, y)) continue;
      double t = len2 == 0 ? 0 : ((x - x0) * dx + (y - y0) * dy) / len2;
      t = std::clamp(t, 0.0, 1.0);
      const double ex = x0 + t * dx - x, ey = y0 + t * dy - y;
      if (ex * ex + ey * ey <= r * r) page.set(x, y);
    }
}

}  // namespace

void draw_box_border(Bitmap& page, const MarkBox& box, int line) {
  page.fill_rect(box.x, box.y, box.right(), box.y + line - 1);
  page.fill_rect(box.x, box.bottom() - line + 1, box.right(), box.bottom());
  page.fill_rect(box.x, box.y, box.x + line - 1, box.bottom());
  page.fill_rect(box.right() - line + 1, box.y, box.right(), box.bottom());
}

void draw_check(Bitmap& page, const MarkBox& box, int stroke) {
  // Points at fixed fractions of the box: a 47-wide box at x 100 gives x0 109.4, xm 119.74 and x1
  // 137.6.
  const double x0 = box.x + box.width * 0.2, y0 = box.y + box.height * 0.55;
  const double xm = box.x + box.width * 0.42, ym = box.y + box.height * 0.78;
  const double x1 = box.x + box.width * 0.8, y1 = box.y + box.height * 0.22;
  stroke_line(page, x0, y0, xm, ym, stroke);
  stroke_line(page, xm, ym, x1, y1, stroke);
}

void fill_mark(Bitmap& page, const MarkBox& box, int margin) {
  page.fill_rect(box.x + margin, box.y + margin, box.right() - margin, box.bottom() - margin);
}

void draw_circle(Bitmap& page, const MarkBox& box, int stroke) {
  // The ring is the band between inner and the outer ellipse. Inner comes from the shorter
  // semi-axis, so the band is stroke pixels wide on the shorter axis and wider along the longer
  // one. A 47 by 47 box gives semi-axes of 21.15, and stroke 3 gives inner at about 0.858.
  const double cx = box.x + (box.width - 1) / 2.0, cy = box.y + (box.height - 1) / 2.0;
  const double outer_x = box.width * 0.45, outer_y = box.height * 0.45;
  for (int y = box.y; y <= box.bottom(); ++y)
    for (int x = box.x; x <= box.right(); ++x) {
      if (!page.in(x, y)) continue;
      const double nx = (x - cx) / outer_x, ny = (y - cy) / outer_y;
      const double d = std::sqrt(nx * nx + ny * ny);  // 1 on the outer ellipse
      const double inner = 1.0 - stroke / std::min(outer_x, outer_y);
      if (d <= 1.0 && d >= inner) page.set(x, y);
    }
}

void draw_marker_ring(Bitmap& page, const MarkBox& box) {
  const double cx = box.x + box.width / 2.0, cy = box.y + box.height / 2.0;
  // Both radii come from the width alone: a width of 50 gives 9 and 17. The loops skip the box's
  // outermost pixels.
  const double outer = box.width * 0.34, inner = box.width * 0.18;
  for (int y = box.y + 1; y < box.y + box.height - 1; ++y)
    for (int x = box.x + 1; x < box.x + box.width - 1; ++x) {
      const double d = std::hypot(x - cx, y - cy);
      if (d >= inner && d <= outer && page.in(x, y)) page.set(x, y);
    }
}

void draw_dot(Bitmap& page, const MarkBox& box, int radius) {
  // Integer division puts the centre on a pixel, and pixels at exactly `radius` are included.
  const int cx = box.x + box.width / 2, cy = box.y + box.height / 2;
  for (int y = cy - radius; y <= cy + radius; ++y)
    for (int x = cx - radius; x <= cx + radius; ++x)
      if (page.in(x, y) && (x - cx) * (x - cx) + (y - cy) * (y - cy) <= radius * radius) page.set(x, y);
}

void draw_label(Bitmap& page, const MarkBox& box, const std::u32string& text, Font font, double points,
                int dpi) {
  GlyphRenderer renderer(font);
  std::vector<Glyph> glyphs;
  int width = 0, top = 0, bottom = 0;
  for (char32_t c : text) {
    glyphs.push_back(renderer.render(c, points, dpi));
    const Glyph& g = glyphs.back();
    width += g.advance;
    top = std::max(top, g.top);
    bottom = std::max(bottom, g.bitmap.height() - g.top);
  }
  // The pen starts so that the total advance is centred, and it starts left of the box when the
  // text is wider than the box. The baseline centres the tallest ascent plus the deepest descent:
  // box y 80, height 47, top 20 and bottom 5 give 80 + 11 + 20 = 111.
  int pen = box.x + (box.width - width) / 2;
  const int baseline = box.y + (box.height - (top + bottom)) / 2 + top;
  for (const Glyph& g : glyphs) {
    for (int y = 0; y < g.bitmap.height(); ++y)
      for (int x = 0; x < g.bitmap.width(); ++x) {
        const int px = pen + g.left + x, py = baseline - g.top + y;
        if (g.bitmap.get(x, y) && page.in(px, py)) page.set(px, py);
      }
    pen += g.advance;
  }
}

uint32_t black_share_permille(const Bitmap& page, const MarkBox& box) {
  long black = 0, all = 0;
  for (int y = std::max(0, box.y); y <= std::min(page.height() - 1, box.bottom()); ++y)
    for (int x = std::max(0, box.x); x <= std::min(page.width() - 1, box.right()); ++x) {
      ++all;
      if (page.get(x, y)) ++black;
    }
  // Rounded to the nearest per mille: 300 black of 2209 gives (300000 + 1104) / 2209 = 136. A box
  // wholly off the page gives 0.
  return all == 0 ? 0 : static_cast<uint32_t>((black * 1000 + all / 2) / all);
}

}  // namespace testkit
