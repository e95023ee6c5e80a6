// Handwriting-like fields and touching masses.
#include "testkit/handfield.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <stdexcept>

#include "testkit/jitter.h"

namespace testkit {
namespace {

// One jittered glyph, trimmed to its ink.
Bitmap jittered(const GlyphRenderer& r, char32_t code, double points, int dpi, Rng& rng, const HandPlan* p) {
  // Without a plan (draw_touching passes null), the defaults are 0.1 scale jitter, 0.15 slant and
  // a 0.5 chance of thickening. The size is jittered before rendering, so the strokes stay
  // FreeType-rendered rather than resampled.
  const double scale = 1.0 + (p != nullptr ? p->jitter_scale : 0.1) * rng.unit();
  const double slant = (p != nullptr ? p->slant_jitter : 0.15) * rng.unit();
  const Glyph g = r.render(code, points * scale, dpi, slant);
  // Cropping to ink makes later placement and centring depend only on the ink, not on the font's
  // bearings.
  Bitmap b = crop(g.bitmap, ink_box(g.bitmap));
  // Each call draws unit, unit, then chance, always in this order. A fixed seed therefore gives
  // the same glyph sequence.
  if (rng.chance() < (p != nullptr ? p->stroke_jitter : 0.5)) b = thicken(b);
  return b;
}

// The top bar of a 5 lifted off: a band of rows under the bar cleared.
Bitmap detach_bar(const Bitmap& b) {
  // The bar ends where the row's ink span shrinks to less than half of the
  // widest span of the top rows.
  int widest = 0;
  // span holds the distance from the first to the last ink column of each row, or 0 for an empty
  // row.
  std::vector<int> span(static_cast<size_t>(b.height()), 0);
  for (int y = 0; y < b.height(); ++y) {
    int x0 = -1, x1 = -1;
    for (int x = 0; x < b.width(); ++x)
      if (b.get(x, y)) x1 = x, x0 = x0 < 0 ? x : x0;
    span[y] = x0 < 0 ? 0 : x1 - x0 + 1;
  }
  int y = 0;
  // The widest span is searched in the top quarter, and y starts at its row. Then y walks down
  // while spans stay at least half that width, capped at half the height. Example: height 40,
  // widest span 20 at row 2, rows 3 to 5 at least 10, row 6 at 4; then y is 6.
  for (int yy = 0; yy < b.height() / 4; ++yy)
    if (span[yy] > widest) widest = span[yy], y = yy;
  while (y < b.height() / 2 && span[y] * 2 >= widest) ++y;
  // The gap is at least 2 rows, else height/14; for 42 rows that is 3.
  const int gap = std::max(2, b.height() / 14);
  // Lift the bar: move rows 0 .. y-1 up by `gap`, on a taller canvas.
  Bitmap tall(b.width(), b.height() + gap);
  // Rows above y keep their place and rows from y on are drawn gap rows lower. The blank band is
  // therefore rows y to y+gap-1.
  for (int yy = 0; yy < b.height(); ++yy)
    for (int x = 0; x < b.width(); ++x)
      if (b.get(x, yy)) tall.set(x, yy < y ? yy : yy + gap);
  return tall;
}

// Painting only sets pixels and clips whatever falls outside img. Overlapping masks merge and
// nothing is ever cleared.
void paint(Bitmap& img, const Bitmap& m, int x, int y) {
  for (int yy = 0; yy < m.height(); ++yy)
    for (int xx = 0; xx < m.width(); ++xx)
      if (m.get(xx, yy) && img.in(x + xx, y + yy)) img.set(x + xx, y + yy);
}

// Truth of a mask placed at (x, y).
HandGlyph truth(char32_t code, int cell, const Bitmap& m, int x, int y) {
  HandGlyph g;
  g.code = code;
  g.cell = cell;
  // The box is the mask's ink box shifted to the placement. The centre is the mean ink pixel
  // position; with no ink it falls on the box corner.
  const InkBox b = ink_box(m);
  g.mask = crop(m, b);
  g.box = InkBox{x + b.x, y + b.y, b.width, b.height};
  double sx = 0, sy = 0;
  size_t n = 0;
  for (int yy = 0; yy < g.mask.height(); ++yy)
    for (int xx = 0; xx < g.mask.width(); ++xx)
      if (g.mask.get(xx, yy)) sx += xx, sy += yy, ++n;
  g.ink = n;
  g.centre_x = g.box.x + (n ? sx / n : 0);
  g.centre_y = g.box.y + (n ? sy / n : 0);
  return g;
}

}  // namespace

// Mask pixels are mapped to field coordinates and counted inside the half-open region.
size_t ink_inside(const HandGlyph& g, const InkBox& r) {
  size_t n = 0;
  for (int y = 0; y < g.mask.height(); ++y)
    for (int x = 0; x < g.mask.width(); ++x) {
      if (!g.mask.get(x, y)) continue;
      const int fx = g.box.x + x, fy = g.box.y + y;
      if (fx >= r.x && fx < r.x + r.width && fy >= r.y && fy < r.y + r.height) ++n;
    }
  return n;
}

HandField draw_hand_field(const HandPlan& p) {
  std::vector<HandSlot> slots = p.slots;
  if (slots.empty())
    for (char32_t c : p.text) slots.push_back(HandSlot{c, HandFault::None, 0});
  const int n = static_cast<int>(slots.size());
  if (n == 0) throw std::runtime_error("empty field plan");
  GlyphRenderer renderer(p.font);
  // Millimetres become pixels by truncation: 6 mm at 240 dpi gives 56, and 8 mm gives 75.
  const int cw = static_cast<int>(p.cell_mm_w * p.dpi / 25.4);
  const int ch = static_cast<int>(p.cell_mm_h * p.dpi / 25.4);
  // The default margin is half a cell plus the line offset, so a shifted line stays on the image.
  // For ch 75 and offset 6 it is 43.
  const int my = p.margin_y > 0 ? p.margin_y : ch / 2 + std::abs(p.line_offset);
  HandField f;
  f.cell_width = cw;
  f.x = p.margin_x;
  f.width = n * cw;
  f.height = ch;
  f.centre = my + ch / 2;
  // The image width is rounded up to a multiple of 16 so that every skew entry covers a full
  // column.
  const int iw = (f.x + f.width + p.margin_x + 15) / 16 * 16;
  const double slope = std::tan(p.skew_deg * 3.14159265358979 / 180.0);
  const int skew_room = static_cast<int>(std::ceil(std::abs(slope) * iw));
  f.image = Bitmap(iw, ch + 2 * my + skew_room);
  f.skew.resize(static_cast<size_t>(iw / 16));
  // Each entry is the line's height at its column's centre (k*16+8) relative to the field's left
  // edge. At 0.5 degrees, column 10 gives (168-24)*0.00873, which rounds to 1.
  for (size_t k = 0; k < f.skew.size(); ++k)
    f.skew[k] = static_cast<int16_t>(std::lround((static_cast<double>(k * 16) + 8 - f.x) * slope));
  // The em size in points for glyph_fill of the cell height. ch 75, fill 0.8 and 240 dpi give 18
  // pt, a 60-pixel em.
  const double points = ch * p.glyph_fill * 72.0 / p.dpi;
  Rng rng(p.seed);
  for (int i = 0; i < n; ++i) {
    const HandSlot& s = slots[i];
    // Skipped blanks draw no random numbers and add no HandGlyph, so glyph indices and cell
    // numbers can differ.
    if (s.code == U' ' && s.fault != HandFault::Hyphen && s.fault != HandFault::Speck) continue;
    const int cx0 = f.x + i * cw;
    const double line = (cx0 + cw / 2.0 - f.x) * slope + p.line_offset;
    Bitmap m;
    if (s.fault == HandFault::Hyphen) {
      // fill_rect takes inclusive corners, so the whole mask is filled.
      m = Bitmap(std::max(6, cw * 2 / 5), std::max(2, ch / 18));
      m.fill_rect(0, 0, m.width() - 1, m.height() - 1);
    } else if (s.fault == HandFault::Speck) {
      m = Bitmap(2, 2);
      m.fill_rect(0, 0, 1, 1);
    } else {
      m = jittered(renderer, s.code, points, p.dpi, rng, &p);
      if (s.fault == HandFault::DetachedBar) m = detach_bar(m);
    }
    if (s.fault == HandFault::VoicedDots) {
      // Two dots at the upper right, their centres over the glyph's right part.
      const int d = std::max(3, m.height() / 9);
      const int gap = std::max(2, d / 2);
      // The glyph is moved down d+2 rows to make room. The first d-by-d dot ends at the glyph's
      // right edge, and the second sits gap columns further right and one row lower.
      Bitmap v(m.width() + d + gap, m.height() + d + 2);
      paint(v, m, 0, d + 2);
      const int x1 = m.width() - d, x2 = x1 + d + gap;
      v.fill_rect(x1, 0, x1 + d - 1, d - 1);
      v.fill_rect(x2, 1, x2 + d - 1, d);
      m = v;
    }
    // A glyph wider or taller than the cell gets no room: it starts at the cell edge and its
    // jitter is zero.
    const int room_x = std::max(0, cw - m.width()), room_y = std::max(0, ch - m.height());
    int gx = cx0 + room_x / 2 + static_cast<int>(std::lround(room_x / 2.0 * p.jitter_pos * rng.unit()));
    int gy = f.centre - ch / 2 + room_y / 2 + static_cast<int>(std::lround(line)) +
             static_cast<int>(std::lround(room_y / 2.0 * p.jitter_pos * rng.unit()));
    // Hyphens and specks are centred on the line without jitter. Their random draws above are
    // still made, which keeps later glyphs unchanged.
    if (s.fault == HandFault::Hyphen || s.fault == HandFault::Speck) gy = f.centre - m.height() / 2 + static_cast<int>(line);
    if (s.fault == HandFault::CrossRight) {
      // A tail from the glyph's middle row out past the cell border.
      const int end = cx0 + cw + s.cross;  // first column beyond: ink reaches end - 1
      // The tail starts at the last ink column of the middle row, or at 0, and is two rows thick.
      // It runs to len-1, so ink reaches field column end-1. A positive cross therefore makes
      // in_cell false.
      const int len = end - gx;
      Bitmap t(std::max(m.width(), len), m.height());
      paint(t, m, 0, 0);
      const int row = m.height() / 2;
      int start = m.width() - 1;
      while (start > 0 && !m.get(start, row)) --start;
      t.fill_rect(start, row, len - 1, row + 1);
      m = t;
    }
    paint(f.image, m, gx, gy);
    HandGlyph g = truth(s.code, i, m, gx, gy);
    // The cell top uses the skew at the cell's left edge. in_cell allows 2 pixels vertically and
    // none horizontally.
    const int top = f.centre - ch / 2 + static_cast<int>(std::lround((cx0 - f.x) * slope));
    g.in_cell = g.box.x >= cx0 && g.box.x + g.box.width <= cx0 + cw && g.box.y >= top - 2 &&
                g.box.y + g.box.height <= top + ch + 2;
    f.glyphs.push_back(std::move(g));
  }
  // Remnants are one pixel wide and ch/5+1 rows tall at inner borders, placed from the unskewed
  // top. They belong to no glyph's truth.
  if (p.frame_remnants)
    for (int i = 1; i < n; ++i) {
      const int bx = f.x + i * cw;
      const int top = f.centre - ch / 2;
      f.image.fill_rect(bx, top, bx, top + ch / 5);
    }
  return f;
}

HandMass draw_touching(const std::u32string& codes, TouchKind kind, int amount, int dpi, uint32_t seed, Font font) {
  GlyphRenderer renderer(font);
  Rng rng(seed);
  const double points = 20.0;  // glyphs about 5 mm high
  std::vector<Bitmap> ms;
  int h = 0;
  for (char32_t c : codes) {
    ms.push_back(jittered(renderer, c, points, dpi, rng, nullptr));
    h = std::max(h, ms.back().height());
  }
  const int pad = 8;
  int total = pad;
  // Each glyph reserves its width plus 8 columns, plus padding on both sides, rounded up to 16.
  // Overlap only shrinks the needed width.
  for (const Bitmap& m : ms) total += m.width() + 8;
  HandMass out;
  out.image = Bitmap((total + pad + 15) / 16 * 16, h + 2 * pad + 6);
  const int base = pad + h;  // glyph bottoms sit on this row (exclusive)
  std::vector<int> xs;
  int x = pad;
  for (size_t i = 0; i < ms.size(); ++i) {
    const Bitmap& m = ms[i];
    if (i > 0) {
      const Bitmap& prev = ms[i - 1];
      const int px = xs.back(), py = base - prev.height(), my = base - m.height();
      if (kind == TouchKind::Overlap) {
        // Slide left until the two glyphs touch, then on by amount - 1.
        int cx = px + prev.width() + 2;
        auto touching = [&](int at) {
          for (int yy = 0; yy < m.height(); ++yy)
            for (int xx = 0; xx < m.width(); ++xx) {
              if (!m.get(xx, yy)) continue;
              for (int dy = -1; dy <= 1; ++dy)
                for (int dx = -1; dx <= 1; ++dx) {
                  const int qx = at + xx + dx - px, qy = my + yy + dy - py;
                  if (prev.in(qx, qy) && prev.get(qx, qy)) return true;
                }
            }
          return false;
        };
        while (cx > px + 1 && !touching(cx)) --cx;
        x = cx - std::max(0, amount - 1);
      } else {
        // Unjoined neighbours get a 3 to 5 column gap, using one draw per glyph after the first.
        x = px + prev.width() + 3 + static_cast<int>(rng.next() % 3);
      }
    }
    xs.push_back(x);
    x += m.width();
  }
  // The right edge of the image holds the last glyph.
  std::vector<Bitmap> placed;
  for (size_t i = 0; i < ms.size(); ++i) {
    const Bitmap& m = ms[i];
    Bitmap mine = m;
    const int gy = base - m.height();
    if (kind == TouchKind::JoinedBottom && i + 1 < ms.size()) {
      // A stroke from this glyph's lowest right ink to the next glyph's
      // lowest left ink, along the bottom; each glyph owns its half.
      const Bitmap& nx = ms[i + 1];
      const int t = std::max(2, h / 14);
      // a is the rightmost column with ink in the glyph's lowest h/5+1 rows, and b is the leftmost
      // such column of the next glyph.
      int a = m.width() - 1;
      while (a > 0) {
        bool low = false;
        for (int yy = m.height() - 1 - h / 5; yy < m.height(); ++yy) low = low || (yy >= 0 && m.get(a, yy));
        if (low) break;
        --a;
      }
      int b = 0;
      while (b < nx.width() - 1) {
        bool low = false;
        for (int yy = nx.height() - 1 - h / 5; yy < nx.height(); ++yy) low = low || (yy >= 0 && nx.get(b, yy));
        if (low) break;
        ++b;
      }
      const int from = xs[i] + a, to = xs[i + 1] + b;
      // The stroke is split at mid. This glyph owns columns a to mid, and the next glyph owns
      // mid+1 onward, each t rows thick at its bottom.
      const int mid = (from + to) / 2;
      Bitmap wide(mid - xs[i] + 1 > m.width() ? mid - xs[i] + 1 : m.width(), m.height());
      paint(wide, m, 0, 0);
      wide.fill_rect(a, m.height() - t, mid - xs[i], m.height() - 1);
      mine = wide;
      // The next glyph's half is added when it is placed.
      ms[i + 1] = [&] {
        // lead is the gap from mid+1 to the next glyph's left edge. That mask is widened leftwards
        // and its x moved back, so its truth includes its half and the next iteration places the
        // widened mask.
        const int lead = xs[i + 1] - (mid + 1);
        Bitmap w2(nx.width() + std::max(0, lead), nx.height());
        paint(w2, nx, std::max(0, lead), 0);
        w2.fill_rect(0, nx.height() - t, std::max(0, lead) + b, nx.height() - 1);
        xs[i + 1] -= std::max(0, lead);
        return w2;
      }();
    }
    paint(out.image, mine, xs[i], gy);
    out.glyphs.push_back(truth(codes[i], static_cast<int>(i), mine, xs[i], gy));
  }
  // The box spans all ink, including joining strokes.
  out.box = ink_box(out.image);
  return out;
}

}  // namespace testkit
