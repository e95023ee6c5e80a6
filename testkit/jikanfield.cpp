// Jikan fields for the jikan segmenter's tests and benchmark.
#include "testkit/jikanfield.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "testkit/printfield.h"

namespace testkit {
namespace {

// A glyph's bitmap and where its corner sits: x is an image column, and y stays relative to the
// baseline (negative above it) until the second pass adds the baseline and the slope.
struct Placed {
  Bitmap bits;
  int x = 0, y = 0;  // image position of the bitmap's corner
};

// The columns between the right ink of `a` and the left ink of `b` over the
// rows they share (a row's neighbours included, so that a diagonal contact
// counts); a large value when they share no row.
int min_gap(const Placed& a, const Placed& b) {
  // The sentinel 1 << 20 is returned when no row has ink in both glyphs; the caller tests the
  // result against 1 << 19 to tell that case apart.
  int best = 1 << 20;
  // The scan starts one row above the shared span, so a's neighbouring rows reach b's first row
  // and a diagonal contact is counted.
  for (int y = std::max(a.y, b.y) - 1; y <= std::min(a.y + a.bits.height(), b.y + b.bits.height()); ++y) {
    int ar = -(1 << 20);
    for (int dy = -1; dy <= 1; ++dy) {
      const int r = y + dy - a.y;
      if (r < 0 || r >= a.bits.height()) continue;
      for (int x = a.bits.width() - 1; x >= 0; --x)
        if (a.bits.get(x, r)) {
          ar = std::max(ar, a.x + x);
          break;
        }
    }
    const int r = y - b.y;
    // ar still below -(1 << 19) means a has no ink in this row or in either neighbour, so the row
    // cannot give a gap.
    if (ar < -(1 << 19) || r < 0 || r >= b.bits.height()) continue;
    for (int x = 0; x < b.bits.width(); ++x)
      if (b.bits.get(x, r)) {
        // The gap is b's leftmost ink column minus a's rightmost; with a's ink ending at column 30
        // and b's starting at 34, the gap is 4, and the smallest gap over all rows wins.
        best = std::min(best, b.x + x - ar);
        break;
      }
  }
  return best;
}

}  // namespace

JikanField draw_jikan_field(const JikanPlan& p) {
  GlyphRenderer font(p.font);
  // The generator is seeded from the plan's seed, so the same plan always gives the same gaps and
  // specks.
  XorShift rng{p.seed * 2654435761u + 977u};
  const double slope = std::tan(p.skew_degrees * 3.14159265358979323846 / 180.0);
  const Glyph zero = font.render(U'0', p.points, p.dpi);
  // The ink height of '0', at least 1, sets the field height, the image height and the baseline
  // below the centre.
  const int digit_h = std::max(ink_box(zero.bitmap).height, 1);

  // Render and place the glyphs along a level baseline first.
  std::vector<Placed> placed;
  std::vector<char32_t> chars;
  int pen = p.margin;
  for (size_t i = 0; i < p.text.size(); ++i) {
    const char32_t c = p.text[i];
    const Glyph g = font.render(c, p.points, p.dpi);
    Placed q;
    q.bits = g.bitmap;
    q.x = pen + g.left;
    q.y = -g.top;  // relative to the baseline
    // The advance is scaled by 1 + gap_jitter times a draw from rng.unit(); with advance 20,
    // jitter 0.3 and a draw of 0.5 the step is lround(23.0) = 23.
    const int step = static_cast<int>(std::lround(g.advance * (1.0 + p.gap_jitter * rng.unit())));
    // When the previous glyph's index is listed in touch, q and the pen both move left by gap - 1,
    // which leaves a gap of 1: b's ink starts in the column right after a's. With a gap of 4 the
    // shift is 3. Moving the pen as well keeps the following glyphs' spacing.
    if (!placed.empty() && q.bits.width() > 0 &&
        std::find(p.touch.begin(), p.touch.end(), static_cast<int>(placed.size()) - 1) != p.touch.end()) {
      const int gap = min_gap(placed.back(), q);
      // Glyphs that share no row with the previous one keep their place.
      if (gap < (1 << 19)) {
        q.x -= gap - 1;
        pen -= gap - 1;
      }
    }
    pen += step;
    placed.push_back(q);
    chars.push_back(c);
  }

  JikanField f;
  const int text_right = pen;
  const int width = text_right + p.margin;
  // The rows the slope can add across the width: a 0.4 degree skew gives a slope of about 0.00698,
  // so a width of 800 gives ceil(5.58) = 6.
  const int drift = static_cast<int>(std::ceil(std::abs(slope) * width));
  f.height = static_cast<int>(digit_h * p.field_height);
  const int image_h = digit_h * 7 + drift;
  f.image = Bitmap(width, image_h);
  f.left = p.margin - zero.advance / 2;
  f.right = text_right + zero.advance / 2;
  // The centre is moved by half the drift against the slope, so the sloped line stays inside the
  // image; drop is 0 at f.left, so centre is the line's row at the left edge.
  f.centre = image_h / 2 - (slope > 0 ? drift / 2 : -drift / 2);
  const int baseline = f.centre + digit_h / 2;
  // Vertical offset at column x, counted from f.left: with a slope of 0.01, a column 300 right of
  // left drops by 3 rows.
  auto drop = [&](int x) { return static_cast<int>(std::lround((x - f.left) * slope)); };

  auto stamp = [&](const Bitmap& b, int x, int y) {
    for (int r = 0; r < b.height(); ++r)
      for (int k = 0; k < b.width(); ++k)
        if (b.get(k, r) && f.image.in(x + k, y + r)) f.image.set(x + k, y + r);
  };
  for (size_t i = 0; i < placed.size(); ++i) {
    Placed& q = placed[i];
    if (q.bits.width() == 0) continue;
    const InkBox ink = ink_box(q.bits);
    if (ink.width == 0) continue;
    // Each glyph is moved down as a whole by the drop at its ink centre column, so glyphs are not
    // sheared; only their positions follow the slope.
    const int x = q.x, y = baseline + q.y + drop(q.x + ink.x + ink.width / 2);
    stamp(q.bits, x, y);
    JikanGlyph g;
    g.ch = chars[i];
    g.box = InkBox{x + ink.x, y + ink.y, ink.width, ink.height};
    g.mask = crop(q.bits, ink);
    double sx = 0, sy = 0;
    for (int r = 0; r < g.mask.height(); ++r)
      for (int k = 0; k < g.mask.width(); ++k)
        if (g.mask.get(k, r)) {
          sx += k;
          sy += r;
          ++g.ink;
        }
    // The centre is the mean position of the glyph's ink pixels in image coordinates; the max with
    // 1 keeps the division from being by zero.
    g.centre_x = g.box.x + sx / static_cast<double>(std::max<size_t>(g.ink, 1));
    g.centre_y = g.box.y + sy / static_cast<double>(std::max<size_t>(g.ink, 1));
    f.glyphs.push_back(std::move(g));
  }

  // The second line is stamped into the image but never added to glyphs. Its baseline is moved by
  // other_offset times the field height, and it stops once the pen passes the right margin, after
  // stamping the glyph that crossed it.
  if (!p.other_line.empty()) {
    int x = p.margin;
    const int base = baseline + static_cast<int>(std::lround(p.other_offset * f.height));
    for (char32_t c : p.other_line) {
      const Glyph g = font.render(c, p.points, p.dpi);
      stamp(g.bitmap, x + g.left, base - g.top + drop(x));
      x += g.advance;
      if (x > width - p.margin) break;
    }
  }

  // Each speck falls inside the field's band and follows the slope, and it is skipped when it
  // comes within 2 pixels of any glyph box. So specks never touch a glyph's truth, and fewer than
  // p.specks may be drawn.
  for (int s = 0; s < p.specks; ++s) {
    // One pixel, or two side by side or one above the other.
    const int kind = rng.below(3);
    const int sw = kind == 1 ? 2 : 1, sh = kind == 2 ? 2 : 1;
    const int x = f.left + rng.below(std::max(f.right - f.left - 2, 1));
    const int y = f.centre - f.height / 2 + rng.below(std::max(f.height - 2, 1)) + drop(x);
    bool near = false;
    for (const JikanGlyph& g : f.glyphs)
      near = near || (x + sw + 2 > g.box.x && x - 2 < g.box.x + g.box.width && y + sh + 2 > g.box.y &&
                      y - 2 < g.box.y + g.box.height);
    if (!near) f.image.fill_rect(x, y, x + sw - 1, y + sh - 1);
  }

  // One entry per 16 columns, rounded up, each the drop at the middle of its 16 columns: a width
  // of 100 gives 7 entries, taken at columns 8, 24 and so on up to 104.
  f.skew.assign(static_cast<size_t>((width + 15) / 16), 0);
  for (size_t k = 0; k < f.skew.size(); ++k) f.skew[k] = static_cast<int16_t>(drop(static_cast<int>(k) * 16 + 8));
  return f;
}

}  // namespace testkit
