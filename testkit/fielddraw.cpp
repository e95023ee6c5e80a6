// Field drawing: glyphs centred in boxes, slant and elastic distortion.
#include "testkit/fielddraw.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace testkit {
namespace {

// A small portable generator (the standard distributions differ between
// libraries; the golden files must not).
struct Rng {
  uint64_t s;
  // A xorshift state must be nonzero. The constant's high bits are set, so xoring in a 32-bit seed
  // cannot zero it.
  explicit Rng(uint32_t seed) : s(0x9E3779B97F4A7C15ull ^ seed) {}
  uint32_t next() {
    s ^= s << 13;
    s ^= s >> 7;
    s ^= s << 17;
    // Returns 32 bits from the middle of the state, bits 11 to 42.
    return static_cast<uint32_t>(s >> 11);
  }
  double unit() { return (next() % 2001) / 1000.0 - 1.0; }  // -1 .. 1 in steps of 0.001
};

}  // namespace

InkBox ink_box(const Bitmap& b) {
  // Starts with an inverted box so the first black pixel sets all four edges; x1 still at -1 means
  // no ink. Black pixels at (2,3) and (5,4) give {2, 3, 4, 2}.
  int x0 = b.width(), y0 = b.height(), x1 = -1, y1 = -1;
  for (int y = 0; y < b.height(); ++y)
    for (int x = 0; x < b.width(); ++x)
      if (b.get(x, y)) {
        x0 = std::min(x0, x), x1 = std::max(x1, x);
        y0 = std::min(y0, y), y1 = std::max(y1, y);
      }
  if (x1 < 0) return {};
  return {x0, y0, x1 - x0 + 1, y1 - y0 + 1};
}

Bitmap crop(const Bitmap& b, const InkBox& box) {
  Bitmap out(box.width, box.height);
  for (int y = 0; y < box.height; ++y)
    for (int x = 0; x < box.width; ++x)
      if (b.in(box.x + x, box.y + y) && b.get(box.x + x, box.y + y)) out.set(x, y);
  return out;
}

Bitmap distort(const Bitmap& b, double amplitude, uint32_t seed) {
  // The border is one pixel more than the largest displacement. Amplitude 1.5 gives a pad of 3, so
  // a 50-pixel-square glyph becomes 56 square.
  const int pad = static_cast<int>(std::ceil(amplitude)) + 1;
  const int w = b.width() + 2 * pad, h = b.height() + 2 * pad;
  Bitmap out(w, h);
  if (amplitude <= 0.0) {
    for (int y = 0; y < b.height(); ++y)
      for (int x = 0; x < b.width(); ++x)
        if (b.get(x, y)) out.set(x + pad, y + pad);
    return out;
  }
  // Offsets on a grid of about a third of the glyph.
  const int step = std::max(4, std::max(w, h) / 3);
  // Two extra grid points per axis keep i + 1 and j + 1 inside the grid. x / step is at most w /
  // step, so i + 1 is at most gw - 1.
  const int gw = w / step + 2, gh = h / step + 2;
  Rng rng(seed);
  std::vector<double> dx(static_cast<size_t>(gw) * gh), dy(dx.size());
  for (size_t i = 0; i < dx.size(); ++i) {
    dx[i] = amplitude * rng.unit();
    dy[i] = amplitude * rng.unit();
  }
  auto at = [&](const std::vector<double>& g, double x, double y) {
    const int i = static_cast<int>(x / step), j = static_cast<int>(y / step);
    const double fx = x / step - i, fy = y / step - j;
    auto v = [&](int a, int c) { return g[static_cast<size_t>(c) * gw + a]; };
    return (1 - fy) * ((1 - fx) * v(i, j) + fx * v(i + 1, j)) + fy * ((1 - fx) * v(i, j + 1) + fx * v(i + 1, j + 1));
  };
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      // Each output pixel pulls from the source at its own position plus the interpolated offset,
      // less the border. Pulling rather than pushing leaves no holes in the moved ink.
      const int sx = static_cast<int>(std::lround(x + at(dx, x, y))) - pad;
      const int sy = static_cast<int>(std::lround(y + at(dy, x, y))) - pad;
      if (b.in(sx, sy) && b.get(sx, sy)) out.set(x, y);
    }
  return out;
}

Bitmap draw_character(const GlyphRenderer& renderer, char32_t code, const FieldStyle& style, uint32_t seed) {
  Rng rng(seed);
  // This generator draws only the slant; distort's offsets come from a separate seed derived from
  // this one.
  const double slant = style.slant + style.slant_jitter * rng.unit();
  const Glyph g = renderer.render(code, style.points, style.dpi, slant);
  const Bitmap moved = distort(g.bitmap, style.elastic, seed * 2654435761u + 1);
  const InkBox box = ink_box(moved);
  // A glyph with no ink crops to a 0 by 0 bitmap.
  return crop(moved, box);
}

DrawnField draw_field(const std::u32string& text, const FieldStyle& style) {
  GlyphRenderer renderer(style.font);
  // For example, 12 points at 200 dpi is 33.3, which rounds to 33, so cells default to 41 pixels.
  const int em = static_cast<int>(std::lround(style.points * style.dpi / 72.0));
  const int cw = style.cell_width > 0 ? style.cell_width : em * 5 / 4;
  const int ch = style.cell_height > 0 ? style.cell_height : em * 5 / 4;
  const int n = static_cast<int>(text.size());
  DrawnField f;
  f.image = Bitmap(2 * style.margin + n * cw, 2 * style.margin + ch);
  for (int k = 0; k < n; ++k) {
    const InkBox cell{style.margin + k * cw, style.margin, cw, ch};
    f.cells.push_back(cell);
    InkBox placed;
    // A space draws nothing and keeps an empty ink box, yet still takes a cell.
    if (text[static_cast<size_t>(k)] != U' ') {
      const Bitmap glyph = draw_character(renderer, text[static_cast<size_t>(k)], style,
                                          style.seed * 1000003u + static_cast<uint32_t>(k));
      // A glyph bigger than its cell gets a negative offset: it stays centred over the cell and is
      // clipped at the image edge.
      const int x0 = cell.x + (cw - glyph.width()) / 2, y0 = cell.y + (ch - glyph.height()) / 2;
      for (int y = 0; y < glyph.height(); ++y)
        for (int x = 0; x < glyph.width(); ++x)
          if (glyph.get(x, y) && f.image.in(x0 + x, y0 + y)) f.image.set(x0 + x, y0 + y);
      // The ink as it landed (a glyph larger than the field is clipped).
      const InkBox within = ink_box(crop(f.image, InkBox{x0, y0, glyph.width(), glyph.height()}));
      if (within.width > 0) placed = {x0 + within.x, y0 + within.y, within.width, within.height};
    }
    f.ink.push_back(placed);
  }
  return f;
}

}  // namespace testkit
