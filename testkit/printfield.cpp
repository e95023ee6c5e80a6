// Printed fields for the printed ANK reader's tests and benchmark.
#include "testkit/printfield.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace testkit {
namespace {

// The half-width katakana block, which the kana font renders.
bool kana(char32_t c) { return c >= 0xFF61 && c <= 0xFF9F; }

}  // namespace

std::vector<int16_t> PrintedField::skew_table() const {
  // One entry per 16-column block, rounded up: a 200-px image gives 13.
  std::vector<int16_t> t(static_cast<size_t>((image.width() + 15) / 16), 0);
  for (size_t k = 0; k < t.size(); ++k)
    t[k] = static_cast<int16_t>(std::lround((static_cast<double>(k) * 16 + 8 - x_start) * slope));
  return t;
}

PrintedField draw_printed_field(const std::u32string& text, int first_cell, const PrintStyle& s) {
  GlyphRenderer ank(s.ank), kan(s.kana);
  // One generator serves the size jitter first and then the specks, so changing the text changes
  // where the specks fall.
  XorShift rng{s.seed * 2654435761u + 12345u};
  PrintedField f;
  // Truncated: 2.54 mm at 240 dpi is exactly 24 px.
  f.pitch = static_cast<int>(s.pitch_mm * s.dpi / 25.4);
  f.slope = std::tan(s.skew_degrees * 3.14159265358979323846 / 180.0);
  // Three quarters of the em in pixels: 7.5 pt at 240 dpi gives 25.
  const int char_h = static_cast<int>(s.points * s.dpi / 72.0 * 0.75);
  // Two spare cells on each side plus the margins, and likewise two pitches before x_start.
  const int width = s.margin * 2 + (s.cells + 4) * f.pitch;
  const int drift = static_cast<int>(std::ceil(std::abs(f.slope) * width));
  const int height = s.height > 0 ? s.height : static_cast<int>(char_h * 4.5) + drift;
  f.image = Bitmap(width, height);
  f.x_start = s.margin + 2 * f.pitch;
  f.x_end = f.x_start + s.cells * f.pitch - 1;
  // The centre row is moved against the slope by half the drift, so the sloping line stays inside
  // the image.
  f.centre_row = height / 2 - (f.slope > 0 ? drift / 2 : -drift / 2);
  // The line's baseline: capitals centred on the nominal centre row.
  const Glyph h = ank.render(U'H', s.points, s.dpi);
  const int baseline = f.centre_row + s.line_offset + h.top / 2;
  int cell = first_cell;
  for (size_t i = 0; i < text.size(); ++i, ++cell) {
    const char32_t c = text[i];
    if (c == U' ') continue;
    const bool k = kana(c);
    double points = (k ? s.kana_points : s.points) * (1.0 + (2 * rng.unit() - 1) * s.size_jitter);
    Glyph g = (k ? kan : ank).render(c, points, s.dpi);
    InkBox box = ink_box(g.bitmap);
    // A printer sets each character inside its cell: a glyph that would be
    // wider than the pitch (the W or M of a proportional font) is printed
    // at the size that fits.
    for (int tries = 0; tries < 4 && box.width > f.pitch; ++tries) {
      // Scaled by the overshoot ratio less 0.01 for headroom, at most four times.
      points *= static_cast<double>(f.pitch) / box.width - 0.01;
      g = (k ? kan : ank).render(c, points, s.dpi);
      box = ink_box(g.bitmap);
    }
    PrintedChar pc;
    pc.ch = c;
    pc.cell = cell;
    // A glyph with no ink is skipped and gets no entry in chars.
    if (box.width == 0) continue;
    const int centre = f.x_start + cell * f.pitch + f.pitch / 2;
    // Places the glyph so its ink box, not its bitmap, is centred on the cell.
    int x = centre - box.width / 2 - box.x;
    // touching counts entries in chars, not text positions: spaces and inkless glyphs are not
    // numbered.
    if (!f.chars.empty() && std::find(s.touching.begin(), s.touching.end(), static_cast<int>(f.chars.size()) - 1) !=
                                s.touching.end()) {
      // Touch the previous character: the gap between the two closed.
      const InkBox& prev = f.chars.back().ink;
      const int gap = (x + box.x) - (prev.x + prev.width);
      // Shifts left by the gap plus touch_overlap, so the two inks share that many columns.
      x -= gap + s.touch_overlap;
    }
    // The line's drift at this cell's centre is added to the baseline.
    const int y = baseline - g.top + static_cast<int>(std::lround((centre - f.x_start) * f.slope));
    int x0 = 1 << 30, y0 = 1 << 30, x1 = -1, y1 = -1;
    for (int r = 0; r < g.bitmap.height(); ++r)
      for (int q = 0; q < g.bitmap.width(); ++q) {
        if (!g.bitmap.get(q, r) || !f.image.in(x + q, y + r)) continue;
        f.image.set(x + q, y + r);
        x0 = std::min(x0, x + q);
        y0 = std::min(y0, y + r);
        x1 = std::max(x1, x + q);
        y1 = std::max(y1, y + r);
      }
    // The ink box holds only pixels actually set after clipping; a fully clipped glyph keeps the
    // default box.
    if (x1 >= 0) pc.ink = {x0, y0, x1 - x0 + 1, y1 - y0 + 1};
    f.chars.push_back(pc);
  }
  for (int k = 0; k < s.specks; ++k) {
    // The specks are drawn after the characters and are not recorded in the truth.
    const int x = static_cast<int>(rng.unit() * width), y = static_cast<int>(rng.unit() * height);
    f.image.set(x, y);
  }
  return f;
}

}  // namespace testkit
