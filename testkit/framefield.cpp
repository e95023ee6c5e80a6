/*
 * Draws a row of black printed boxes holding handwritten or printed characters or seven-segment
 * strokes, and records where every box corner, line width and glyph ends up. draw_frame_field lays
 * everything out straight in separate bitmaps for the frame, the contents' ink and the dotted
 * guides, then merges them into the full image and a frameless copy. Every bitmap and glyph mask
 * is then turned by the skew with turned, and box corners go through turn_point about the same
 * centre, so the truth moves with the image. One Rng seeded from the plan feeds the breaks, then
 * the specks, then each slot in turn, so an extra draw early on shifts every later one.
 */
#include "testkit/framefield.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <random>

namespace testkit {
namespace {

struct Rng {
  std::mt19937 g;
  explicit Rng(uint32_t seed) : g(seed) {}
  // Dividing by 2^32 keeps unit in [0, 1), so range never returns its upper bound b.
  double unit() { return g() / 4294967296.0; }
  double range(double a, double b) { return a + (b - a) * unit(); }
  // A count of zero or less gives 0 instead of dividing by zero; callers use this so an empty span
  // still yields a position.
  int pick(int n) { return n <= 0 ? 0 : static_cast<int>(g() % static_cast<uint32_t>(n)); }
};

// Rounds to the nearest dot; for example, 0.3 mm at 240 dpi is 2.83 dots, which becomes 3.
int px(double mm, int dpi) { return static_cast<int>(std::lround(mm * dpi / 25.4)); }

struct Rect {
  int x0, y0, x1, y1;
};

// A thick straight stroke.
void stroke(Bitmap& b, double ax, double ay, double bx, double by, double width) {
  // The bounding box is padded by one dot past the radius so rounding cannot cut off edge dots.
  // When both ends coincide, len2 is 0, t stays 0, and the stroke becomes a round dot of the given
  // width.
  const double r = std::max(0.5, width / 2);
  const int x0 = static_cast<int>(std::floor(std::min(ax, bx) - r - 1));
  const int x1 = static_cast<int>(std::ceil(std::max(ax, bx) + r + 1));
  const int y0 = static_cast<int>(std::floor(std::min(ay, by) - r - 1));
  const int y1 = static_cast<int>(std::ceil(std::max(ay, by) + r + 1));
  const double dx = bx - ax, dy = by - ay;
  const double len2 = dx * dx + dy * dy;
  for (int y = y0; y <= y1; ++y) {
    for (int x = x0; x <= x1; ++x) {
      if (!b.in(x, y)) continue;
      double t = len2 > 0 ? ((x - ax) * dx + (y - ay) * dy) / len2 : 0;
      t = std::clamp(t, 0.0, 1.0);
      const double ex = ax + t * dx - x, ey = ay + t * dy - y;
      if (ex * ex + ey * ey <= r * r) b.set(x, y);
    }
  }
}

Bitmap turned(const Bitmap& src, double deg) {
  // A zero skew returns an unchanged copy, so unskewed fields match the straight layout dot for
  // dot.
  if (deg == 0.0) return src;
  const double a = deg * M_PI / 180.0, c = std::cos(a), s = std::sin(a);
  const double cx = src.width() / 2.0, cy = src.height() / 2.0;
  Bitmap out(src.width(), src.height());
  for (int y = 0; y < src.height(); ++y) {
    for (int x = 0; x < src.width(); ++x) {
      // Each output dot looks back at its source through the inverse turn and takes the nearest
      // source dot. Sources off the image stay white.
      const double sx = cx + c * (x - cx) + s * (y - cy);
      const double sy = cy - s * (x - cx) + c * (y - cy);
      const int ix = static_cast<int>(std::lround(sx)), iy = static_cast<int>(std::lround(sy));
      if (src.in(ix, iy) && src.get(ix, iy)) out.set(x, y);
    }
  }
  return out;
}

FramePoint turn_point(int x, int y, double deg, int w, int h) {
  const double a = deg * M_PI / 180.0, c = std::cos(a), s = std::sin(a);
  const double cx = w / 2.0, cy = h / 2.0;
  // This is the forward turn about the same centre (width/2, height/2) as turned, so a corner
  // lands close to the dot the image moves it to.
  return {static_cast<int>(std::lround(cx + c * (x - cx) - s * (y - cy))),
          static_cast<int>(std::lround(cy + s * (x - cx) + c * (y - cy)))};
}

// The seven segments of a box as end points: top, middle, bottom, upper
// left, lower left, upper right, lower right.
void segment_ends(const Rect& in, int dpi, double (&e)[7][4]) {
  // Segment ends sit 1.6 mm inside each side of the box; at 240 dpi that is 15 dots. The middle
  // bar lies halfway between the inner top and bottom rows, and the end order matches the segment
  // bits of FrameSlot.
  const double ix = px(1.6, dpi), iy = px(1.6, dpi);
  const double l = in.x0 + ix, r = in.x1 - ix;
  const double t = in.y0 + iy, b = in.y1 - iy, m = (in.y0 + in.y1) / 2.0;
  const double ends[7][4] = {{l, t, r, t}, {l, m, r, m}, {l, b, r, b}, {l, t, l, m},
                             {l, m, l, b}, {r, t, r, m}, {r, m, r, b}};
  for (int i = 0; i < 7; ++i)
    for (int j = 0; j < 4; ++j) e[i][j] = ends[i][j];
}

void draw_segments(Bitmap& ink, Bitmap& guide, const Rect& in, const FramePlan& p, const FrameSlot& slot,
                   Rng& rng) {
  double e[7][4];
  segment_ends(in, p.dpi, e);
  // The guide traces all seven segments whatever the pattern. It goes into the shared guide
  // bitmap, not the glyph mask, so it appears in image and bare but in no glyph's truth.
  if (p.guide) {
    // Thin dotted guide: one dot every four dots.
    for (const auto& s : e) {
      const double len = std::hypot(s[2] - s[0], s[3] - s[1]);
      for (double d = 0; d <= len; d += 4) {
        // Clamping len to at least 1 keeps a zero-length segment from dividing by zero.
        const int x = static_cast<int>(std::lround(s[0] + (s[2] - s[0]) * d / std::max(1.0, len)));
        const int y = static_cast<int>(std::lround(s[1] + (s[3] - s[1]) * d / std::max(1.0, len)));
        if (guide.in(x, y)) guide.set(x, y);
      }
    }
  }
  const double jit = p.jitter_mm * p.dpi / 25.4;
  for (int i = 0; i < 7; ++i) {
    // Random numbers are drawn only for segments that are set, seven per segment. A different
    // pattern therefore changes every later draw from rng.
    if (((slot.segments >> i) & 1) == 0) continue;
    // The width varies by ±15% around stroke_mm and never drops below one dot.
    const double w = std::max(1.0, p.stroke_mm * p.dpi / 25.4 * rng.range(0.85, 1.15));
    double ax = e[i][0] + rng.range(-jit, jit), ay = e[i][1] + rng.range(-jit, jit);
    double bx = e[i][2] + rng.range(-jit, jit), by = e[i][3] + rng.range(-jit, jit);
    // Length jitter: each end pulled in by up to a tenth.
    const double pa = rng.range(0, 0.1), pb = rng.range(0, 0.1);
    const double dx = bx - ax, dy = by - ay;
    ax += dx * pa;
    ay += dy * pa;
    bx -= dx * pb;
    by -= dy * pb;
    // Dot centres start half a width in from each end and advance by the width plus 3.5. For
    // example, with w = 5 on a 40-dot segment, dots fall at 2.5, 11, 19.5, 28 and 36.5.
    if (((slot.faint >> i) & 1) != 0) {
      // Traced in part: dots of the stroke's width with gaps of three and a
      // half dots between them.
      const double len = std::hypot(bx - ax, by - ay);
      const double ux = (bx - ax) / std::max(1.0, len), uy = (by - ay) / std::max(1.0, len);
      for (double d = w / 2; d <= len - w / 2; d += w + 3.5) stroke(ink, ax + ux * d, ay + uy * d, ax + ux * d, ay + uy * d, w);
    } else {
      stroke(ink, ax, ay, bx, by, w);
    }
  }
}

// Copies the glyph's pixels into `ink` with its ink box's top-left at (x, y).
void place(Bitmap& ink, const Bitmap& g, int x, int y) {
  for (int j = 0; j < g.height(); ++j)
    for (int i = 0; i < g.width(); ++i)
      if (g.get(i, j) && ink.in(x + i, y + j)) ink.set(x + i, y + j);
}

// The glyph's own ink box.
Rect ink_box(const Bitmap& g) {
  // The box starts inverted, so a glyph with no ink keeps x1 = -1; callers test for this to detect
  // an empty glyph.
  Rect r{g.width(), g.height(), -1, -1};
  for (int y = 0; y < g.height(); ++y)
    for (int x = 0; x < g.width(); ++x)
      if (g.get(x, y)) {
        r.x0 = std::min(r.x0, x);
        r.y0 = std::min(r.y0, y);
        r.x1 = std::max(r.x1, x);
        r.y1 = std::max(r.y1, y);
      }
  return r;
}

Bitmap crop(const Bitmap& g, const Rect& r) {
  // The caller must pass a non-empty box from ink_box; the empty result would give a zero or
  // negative size.
  Bitmap out(r.x1 - r.x0 + 1, r.y1 - r.y0 + 1);
  for (int y = r.y0; y <= r.y1; ++y)
    for (int x = r.x0; x <= r.x1; ++x)
      if (g.get(x, y)) out.set(x - r.x0, y - r.y0);
  return out;
}

}  // namespace

FrameField draw_frame_field(const FramePlan& p) {
  Rng rng(p.seed);
  FrameField f;
  const int dpi = p.dpi;
  const int lw = std::max(1, px(p.line_mm, dpi));
  const int ilw = std::max(1, p.inner_line_mm > 0 ? px(p.inner_line_mm, dpi) : lw / 2);
  const int bw = px(p.box_mm_w, dpi), bh = px(p.box_mm_h, dpi);
  const int gap = std::max(1, px(p.gap_mm, dpi));
  const int n = std::max(1, p.boxes);
  const int ox = px(p.offset_mm_x, dpi);
  const int oy = px(p.offset_mm_y, dpi) + p.offset_px_y;
  int total_w = 0;
  switch (p.layout) {
    // For example, SharedComb with 5 boxes, bw = 57 and lw = 3 spans 5*57 + 6*3 = 303 dots.
    case FrameLayout::SharedComb: total_w = n * bw + (n + 1) * lw; break;
    case FrameLayout::DoubleComb: total_w = n * (bw + 2 * lw) + (n - 1) * gap; break;
    case FrameLayout::OneFrame: total_w = n * bw + 2 * lw; break;
    case FrameLayout::OuterInner: total_w = n * bw + 2 * lw + (n - 1) * ilw; break;
  }
  const int total_h = bh + 2 * lw;
  // The margins absorb the offset on both sides, so a moved frame stays on the image. Horizontal
  // margins get 16 extra dots.
  const int mx = px(p.margin_mm, dpi) + std::abs(ox) + 16;
  const int my = px(p.margin_mm, dpi) + std::abs(oy);
  const int W = total_w + 2 * mx, H = total_h + 2 * my;
  f.line_px = lw;
  // The expected edges and centre ignore the offset. They mark where the frame would stand
  // unmoved, and x0, y0 below add the offset.
  f.expected_left = mx;
  f.expected_right = mx + total_w - 1;
  f.expected_centre = my + lw + bh / 2;
  f.inner_height = bh;
  const int x0 = mx + ox, y0 = my + oy;
  Bitmap frame(W, H), ink(W, H), guide(W, H);
  // Boxes, straight.
  std::vector<Rect> inner, outer;
  std::vector<int> wl, wr;
  // Each outer box reaches past its inner box by that side's line width and by lw above and below.
  // In SharedComb, neighbouring outer boxes overlap on the shared line.
  auto add_box = [&](int ix0, int ix1, int left_w, int right_w) {
    inner.push_back({ix0, y0 + lw, ix1, y0 + lw + bh - 1});
    outer.push_back({ix0 - left_w, y0, ix1 + right_w, y0 + total_h - 1});
    wl.push_back(left_w);
    wr.push_back(right_w);
  };
  switch (p.layout) {
    case FrameLayout::SharedComb:
      for (int i = 0; i < n; ++i) add_box(x0 + lw + i * (bw + lw), x0 + lw + i * (bw + lw) + bw - 1, lw, lw);
      break;
    case FrameLayout::DoubleComb:
      for (int i = 0; i < n; ++i) {
        const int bx = x0 + i * (bw + 2 * lw + gap);
        add_box(bx + lw, bx + lw + bw - 1, lw, lw);
      }
      break;
    case FrameLayout::OneFrame:
      add_box(x0 + lw, x0 + lw + n * bw - 1, lw, lw);
      break;
    case FrameLayout::OuterInner:
      for (int i = 0; i < n; ++i) {
        const int ix = x0 + lw + i * (bw + ilw);
        // Only the two end boxes get the full outer width. Inner sides use the thinner separator
        // width ilw.
        add_box(ix, ix + bw - 1, i == 0 ? lw : ilw, i == n - 1 ? lw : ilw);
      }
      break;
  }
  for (size_t i = 0; i < inner.size(); ++i) {
    const Rect& o = outer[i];
    const Rect& in = inner[i];
    // Each box's line is painted as four bands between the outer and inner rectangles, so the
    // inner area stays white.
    frame.fill_rect(o.x0, o.y0, o.x1, in.y0 - 1);
    frame.fill_rect(o.x0, in.y1 + 1, o.x1, o.y1);
    frame.fill_rect(o.x0, o.y0, in.x0 - 1, o.y1);
    frame.fill_rect(in.x1 + 1, o.y0, o.x1, o.y1);
  }
  // Breaks in the horizontal lines, away from the sides.
  const int brk = std::max(1, px(p.break_mm, dpi));
  for (int k = 0; k < p.breaks; ++k) {
    const size_t b = static_cast<size_t>(rng.pick(static_cast<int>(inner.size())));
    const Rect& in = inner[b];
    // Boxes too narrow for a break plus the side clearance are skipped. This also keeps the count
    // passed to pick at 2 or more.
    if (in.x1 - in.x0 < brk + 8) continue;
    // The start lies at least 3 dots inside the box's left side, and the break's right end stays 4
    // or more dots short of its right side.
    const int x = in.x0 + 3 + rng.pick(in.x1 - in.x0 - brk - 6);
    const bool top = rng.pick(2) == 0;
    const int ya = top ? outer[b].y0 : in.y1 + 1, yb = top ? in.y0 - 1 : outer[b].y1;
    // Passing false clears dots, cutting through the full thickness of either the top or the
    // bottom line.
    frame.fill_rect(x, ya, x + rng.pick(brk) + 1, yb, false);
  }
  // Specks above and below the frame.
  for (int k = 0; k < p.specks; ++k) {
    const int x = rng.pick(W - 2);
    // Specks land either above the frame, ending 4 dots short of its top, or from 3 dots below its
    // bottom down to the image edge. They go into the frame bitmap, so they belong to the frame
    // truth and not to bare.
    const int y = rng.pick(2) == 0 ? rng.pick(std::max(1, y0 - 4)) : y0 + total_h + 3 + rng.pick(std::max(1, H - y0 - total_h - 5));
    frame.fill_rect(x, y, x + 1, y + 1);
  }
  // Contents.
  std::vector<Bitmap> masks;
  std::vector<FrameGlyph> glyphs;
  f.patterns.assign(inner.size(), -1);
  const bool printed = p.printed || p.font == Font::OcrB;
  GlyphRenderer renderer(p.font);
  const int slots = static_cast<int>(p.slots.size());
  for (int si = 0; si < slots; ++si) {
    const FrameSlot& slot = p.slots[static_cast<size_t>(si)];
    // Slots beyond the last box are all put into the last box. In OneFrame every slot uses box 0
    // and gets its own bw-wide stretch of the single inner area.
    const int bi = p.layout == FrameLayout::OneFrame ? 0 : std::min(si, static_cast<int>(inner.size()) - 1);
    Rect cell = inner[static_cast<size_t>(bi)];
    Rect cell_outer = outer[static_cast<size_t>(bi)];
    if (p.layout == FrameLayout::OneFrame) {
      cell.x0 = inner[0].x0 + si * bw;
      cell.x1 = cell.x0 + bw - 1;
    }
    if (slot.segments >= 0) {
      Bitmap m(W, H);
      draw_segments(m, guide, cell, p, slot, rng);
      // A segment slot takes the place of a character. It is recorded as '#' with no touch or
      // cross, and its ink reaches the image only through its mask.
      f.patterns[static_cast<size_t>(bi)] = slot.segments;
      FrameGlyph g;
      g.code = U'#';
      g.box = bi;
      g.mask = m;
      glyphs.push_back(g);
      continue;
    }
    if (slot.code == U' ') continue;
    // The point size makes 72% of the em equal glyph_fill of the box height. For example, 0.65 ×
    // 76 dots = 49.4 dots of ink, an em of 68.6 dots, which is about 20.6 points at 240 dpi.
    const double points = p.glyph_fill * bh / 0.72 * 72.0 / dpi;
    const double slant = printed ? 0.0 : rng.range(-0.1, 0.1);
    Glyph gl = renderer.render(slot.code, points, dpi, slant);
    const Rect r = ink_box(gl.bitmap);
    if (r.x1 < 0) continue;
    const Bitmap gb = crop(gl.bitmap, r);
    const int gw = gb.width(), gh = gb.height();
    // Handwritten glyphs move by up to a twelfth of the box width on each axis, for example ±4
    // dots for a 57-dot box. Printed glyphs stay centred.
    const int jit = printed ? 0 : std::max(1, bw / 12);
    int x = (cell.x0 + cell.x1 + 1) / 2 - gw / 2 + (jit > 0 ? rng.pick(2 * jit + 1) - jit : 0);
    int y = (cell.y0 + cell.y1 + 1) / 2 - gh / 2 + (jit > 0 ? rng.pick(2 * jit + 1) - jit : 0);
    // Print sits on the font's baseline, its em square centred in the box:
    // a small kana or a voiced mark stays low or high where the type puts
    // it instead of being centred like a full-size character. A descender
    // the box cannot hold (a large J) is raised into it, as a typesetter
    // fitting the box would.
    if (printed) {
      const double em = points * dpi / 72.0;
      const int baseline = static_cast<int>(std::lround((cell.y0 + cell.y1 + 1) / 2.0 - em / 2 + 0.88 * em));
      // Adding r.y0 makes up for the rows that crop removed above the ink. The clamp applies only
      // when the glyph fits the box, so a taller glyph keeps its baseline position.
      y = baseline - gl.top + r.y0;
      if (gh <= cell.y1 - cell.y0 + 1) y = std::clamp(y, cell.y0, cell.y1 - gh + 1);
    }
    // Touches reach into the line; crossings go 5 dots past its outer edge.
    const int into = std::max(0, (lw - 1) / 2);
    if (slot.cross & kSideBottom) y = cell_outer.y1 + 5 - gh + 1;
    else if (slot.touch & kSideBottom) y = cell.y1 + into - gh + 1;
    // Top is applied after bottom, and left after right. When opposite sides are both set, top and
    // left win.
    if (slot.cross & kSideTop) y = cell_outer.y0 - 5;
    else if (slot.touch & kSideTop) y = cell.y0 - into;
    if (slot.cross & kSideRight) x = cell_outer.x1 + 5 - gw + 1;
    else if (slot.touch & kSideRight) x = cell.x1 + into - gw + 1;
    if (slot.cross & kSideLeft) x = cell_outer.x0 - 5;
    else if (slot.touch & kSideLeft) x = cell.x0 - into;
    Bitmap m(W, H);
    place(m, gb, x, y);
    place(ink, gb, x, y);
    FrameGlyph g;
    g.code = slot.code;
    g.box = bi;
    g.mask = m;
    g.touch = slot.touch;
    g.cross = slot.cross;
    glyphs.push_back(g);
  }
  if (p.dotted_underline && !inner.empty()) {
    const Rect& first = inner.front();
    const Rect& last = inner.back();
    const int y = (first.y0 + first.y1 + 1) / 2 + static_cast<int>(p.glyph_fill * bh / 2) + 3;
    const int dot = std::max(1, dpi / 120);
    // Dots are dpi/120 wide (2 at 240 dpi) and repeat every three dot widths from the first box to
    // the last. They go into the guide bitmap.
    for (int x = first.x0 + 2; x + dot <= last.x1 - 1; x += 3 * dot)
      for (int dy = 0; dy < dot; ++dy)
        for (int dx = 0; dx < dot; ++dx)
          if (y + dy < H) guide.set(x + dx, y + dy);
  }
  // This merge is what brings segment masks into the ink. Character masks were already placed
  // there directly.
  for (FrameGlyph& g : glyphs) {
    const Bitmap& m = g.mask;
    for (int y = 0; y < H; ++y)
      for (int x = 0; x < W; ++x)
        if (m.get(x, y)) ink.set(x, y);
  }
  // Put together and turn.
  Bitmap all(W, H), bare(W, H);
  for (int y = 0; y < H; ++y)
    for (int x = 0; x < W; ++x) {
      const bool i = ink.get(x, y) || guide.get(x, y);
      if (i) bare.set(x, y);
      if (i || frame.get(x, y)) all.set(x, y);
    }
  // Breaks and specks exist only in frame. Guides exist only in bare and image. Each glyph mask
  // holds just its own ink.
  f.image = turned(all, p.skew_deg);
  f.bare = turned(bare, p.skew_deg);
  f.frame = turned(frame, p.skew_deg);
  for (FrameGlyph& g : glyphs) {
    g.mask = turned(g.mask, p.skew_deg);
    // Ink boxes are measured after the turn, so they bound the turned dots.
    const Rect r = ink_box(g.mask);
    g.ink_x0 = r.x0;
    g.ink_y0 = r.y0;
    g.ink_x1 = r.x1;
    g.ink_y1 = r.y1;
  }
  f.glyphs = std::move(glyphs);
  for (size_t i = 0; i < inner.size(); ++i) {
    const Rect& in = inner[i];
    const Rect& o = outer[i];
    FrameBoxTruth t;
    const int ix[4] = {in.x0, in.x0, in.x1, in.x1}, iy[4] = {in.y0, in.y1, in.y0, in.y1};
    const int ux[4] = {o.x0, o.x0, o.x1, o.x1}, uy[4] = {o.y0, o.y1, o.y0, o.y1};
    for (int k = 0; k < 4; ++k) {
      t.inner[k] = turn_point(ix[k], iy[k], p.skew_deg, W, H);
      t.outer[k] = turn_point(ux[k], uy[k], p.skew_deg, W, H);
    }
    t.line_left = wl[i];
    t.line_right = wr[i];
    t.line_top = t.line_bottom = lw;
    f.boxes.push_back(t);
  }
  // The measured centre: the first box's inner rows at its left side.
  const FrameBoxTruth& b0 = f.boxes.front();
  // The centre is the mean of the first box's top-left and bottom-left inner rows. Unturned and
  // unmoved, this is (2·(my+lw) + bh)/2 = my + lw + bh/2, which equals expected_centre, so the
  // displacement is 0. There is always at least one box, so front is valid.
  f.displacement = (b0.inner[0].y + b0.inner[1].y + 1) / 2 - f.expected_centre;
  return f;
}

}  // namespace testkit
