// Forms with known rule lines (see formgen.h).
#include "testkit/formgen.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <random>
#include <utility>

#include "testkit/fielddraw.h"
#include "testkit/glyph.h"

#include "platform/bitimage.h"

namespace testkit {

// dpi_ is set in the initialiser list before the body calls px(), which reads it. The bit buffer
// starts all zero, so the page starts white, and each row holds stride_ bytes padded to a 32-bit
// word.
FormCanvas::FormCanvas(double width_mm, double height_mm, int dpi) : dpi_(dpi) {
  width_ = px(width_mm);
  height_ = px(height_mm);
  stride_ = plat::bits::dword_aligned_stride(width_);
  bits_.assign(stride_ * static_cast<size_t>(height_), 0);
}

// Rounds to the nearest pixel: 10 mm at 200 dpi is 78.74, which becomes 79.
int FormCanvas::px(double mm) const { return static_cast<int>(std::lround(mm * dpi_ / 25.4)); }

// Clips the corners to the canvas. A rectangle wholly off the page leaves x1 > x2 or y1 > y2, so
// nothing is drawn. Pixels are only ever set, never cleared.
void FormCanvas::fill(int x1, int y1, int x2, int y2) {
  x1 = std::max(x1, 0);
  y1 = std::max(y1, 0);
  x2 = std::min(x2, width_ - 1);
  y2 = std::min(y2, height_ - 1);
  for (int y = y1; y <= y2; ++y)
    for (int x = x1; x <= x2; ++x) plat::bits::set_b(bits_.data(), stride_, x, y, true);
}

// Pixels off the canvas read as white rather than failing.
bool FormCanvas::get(int x, int y) const {
  if (x < 0 || y < 0 || x >= width_ || y >= height_) return false;
  return plat::bits::get_b(bits_.data(), stride_, x, y);
}

// The stroke covers px(length) pixels from px(x), which can differ by one from px(x_mm +
// length_mm). The recorded centre row is the middle of the stroke, or the upper of the two middle
// rows for an even thickness: at y = 79, thickness 3 gives rows 79..81 and centre 80, while
// thickness 2 gives rows 79..80 and centre 79. Both ends are free.
void FormCanvas::hline(double x_mm, double y_mm, double length_mm, int thickness) {
  const int x = px(x_mm), y = px(y_mm), x2 = x + px(length_mm) - 1;
  fill(x, y, x2, y + thickness - 1);
  const int c = y + (thickness - 1) / 2;
  lines_.push_back({x, c, x2, c, thickness, 1, false, 0, 0});
}

// The same as hline with the axes swapped; the centre column takes the left of the two middle
// columns when the thickness is even.
void FormCanvas::vline(double x_mm, double y_mm, double length_mm, int thickness) {
  const int x = px(x_mm), y = px(y_mm), y2 = y + px(length_mm) - 1;
  fill(x, y, x + thickness - 1, y2);
  const int c = x + (thickness - 1) / 2;
  lines_.push_back({c, y, c, y2, thickness, 0, false, 0, 0});
}

namespace {

// Dash starts along a dashed line of `length` pixels, ending on a dash.
std::vector<std::pair<int, int>> dashes(int length, int dash, int gap) {
  // n is the largest count whose last dash still fits, since n * period - gap <= length. For
  // example, length 100, dash 2 and gap 2 give n = 102 / 4 = 25, with the last dash at 96..97. The
  // result always has at least one dash, even when length is shorter than a dash. period must be
  // positive.
  std::vector<std::pair<int, int>> out;
  const int period = dash + gap;
  const int n = std::max(1, (length + gap) / period);
  for (int i = 0; i < n; ++i) out.emplace_back(i * period, i * period + dash - 1);
  return out;
}

}  // namespace

void FormCanvas::dashed_hline(double x_mm, double y_mm, double length_mm, int thickness,
                              double dash_mm, double gap_mm) {
  const int x = px(x_mm), y = px(y_mm);
  // Dash and gap are forced to at least one pixel, so the period is never zero and gaps do not
  // vanish at low resolution.
  const auto d = dashes(px(length_mm), std::max(1, px(dash_mm)), std::max(1, px(gap_mm)));
  for (const auto& [s, e] : d) fill(x + s, y, x + e, y + thickness - 1);
  const int c = y + (thickness - 1) / 2;
  // The recorded end is the last dash's end, which can fall short of px(length) - 1.
  lines_.push_back({x, c, x + d.back().second, c, thickness, 1, true, 0, 0});
}

void FormCanvas::dashed_vline(double x_mm, double y_mm, double length_mm, int thickness,
                              double dash_mm, double gap_mm) {
  const int x = px(x_mm), y = px(y_mm);
  const auto d = dashes(px(length_mm), std::max(1, px(dash_mm)), std::max(1, px(gap_mm)));
  for (const auto& [s, e] : d) fill(x, y + s, x + thickness - 1, y + e);
  const int c = x + (thickness - 1) / 2;
  lines_.push_back({c, y, c, y + d.back().second, thickness, 0, true, 0, 0});
}

void FormCanvas::grid(double x_mm, double y_mm, std::initializer_list<double> cols,
                      std::initializer_list<double> rows, int t, int g) {
  // Top edges of the strokes.
  std::vector<int> xs{px(x_mm)}, ys{px(y_mm)};
  // Positions accumulate in millimetres and each is rounded once, so rounding error does not build
  // up across columns: columns of 15 mm from 10 mm give strokes at px(25), px(40), and so on.
  double acc = x_mm;
  for (double c : cols) xs.push_back(px(acc += c));
  acc = y_mm;
  for (double r : rows) ys.push_back(px(acc += r));
  // The far border's edge includes its own thickness, so with g = 0 the lines cover the full outer
  // extent of the table.
  const int left = xs.front(), right = xs.back() + t - 1;
  const int top = ys.front(), bottom = ys.back() + t - 1;
  const size_t nx = xs.size(), ny = ys.size();
  for (size_t i = 0; i < ny; ++i) {
    // Horizontal lines meet the left and right border lines.
    const int a = g > 0 ? xs.front() + t + g : left;
    // With a gap, g white pixels separate the line from the border verticals, from xs.front() + t
    // to xs.front() + t + g - 1 on the left. This also shortens the top and bottom border lines.
    const int b = g > 0 ? xs.back() - 1 - g : right;
    fill(a, ys[i], b, ys[i] + t - 1);
    const int c = ys[i] + (t - 1) / 2;
    // With g = 0 the end pixel is the border vertical's outermost column, so the next t - 1 pixels
    // inward are shared with it. For t = 3, start_inside and end_inside are both 2.
    const int inside = g > 0 ? 0 : t - 1;
    lines_.push_back({a, c, b, c, t, 1, false, inside, inside});
  }
  for (size_t i = 0; i < nx; ++i) {
    // Border verticals run the whole height; inner ones meet the top and
    // bottom border lines.
    const bool border = i == 0 || i + 1 == nx;
    // Border verticals always run from top to bottom. With a gap they still meet nothing, because
    // the border horizontals stop short of them, so every end stays free.
    const int a = (g > 0 && !border) ? ys.front() + t + g : top;
    const int b = (g > 0 && !border) ? ys.back() - 1 - g : bottom;
    fill(xs[i], a, xs[i] + t - 1, b);
    const int c = xs[i] + (t - 1) / 2;
    const int inside = g > 0 ? 0 : t - 1;
    lines_.push_back({c, a, c, b, t, 0, false, inside, inside});
  }
  // Cells are replaced on every grid call and listed row by row, cell (r, c) at index r * (nx - 1)
  // + c. h moves the stroke tops onto the centre lines recorded in lines_.
  cells_.clear();
  const int h = (t - 1) / 2;
  for (size_t r = 0; r + 1 < ny; ++r)
    for (size_t c = 0; c + 1 < nx; ++c) cells_.push_back({xs[c] + h, ys[r] + h, xs[c + 1] + h, ys[r + 1] + h});
}

void FormCanvas::bar(double x_mm, double y_mm, double width_mm, double height_mm) {
  // Recorded in bars_, never in lines_, so extraction tests expect no line here.
  const FormBox b{px(x_mm), px(y_mm), px(x_mm) + px(width_mm) - 1, px(y_mm) + px(height_mm) - 1};
  fill(b.x1, b.y1, b.x2, b.y2);
  bars_.push_back(b);
}

void FormCanvas::text_blobs(double x_mm, double y_mm, int count, uint32_t seed) {
  // The same seed always draws the same blobs, but only while the order of rng() and uni() calls
  // stays as written.
  std::mt19937 rng(seed);
  auto uni = [&rng](double lo, double hi) { return std::uniform_real_distribution<double>(lo, hi)(rng); };
  // Each blob is 2.2 mm square and starts 2.9 mm after the previous one.
  const double cell = 2.2, space = 0.7;
  const int t = std::max(2, px(0.25));
  for (int i = 0; i < count; ++i) {
    const double cx = x_mm + i * (cell + space);
    const int bx1 = px(cx), by1 = px(y_mm), bx2 = px(cx + cell) - 1, by2 = px(y_mm + cell) - 1;
    // Each blob gets three to five strokes. Kind 0 is horizontal, 1 vertical, 2 a (t+1)-square dot
    // and 3 a diagonal staircase. Each stroke starts within the first millimetre of the cell.
    const int strokes = 3 + static_cast<int>(rng() % 3);
    for (int s = 0; s < strokes; ++s) {
      const int kind = static_cast<int>(rng() % 4);
      const int x = px(cx + uni(0.0, 1.0)), y = px(y_mm + uni(0.0, 1.0));
      const int len = px(uni(0.4, 0.9));
      switch (kind) {
        // Horizontal and vertical strokes are cut at the blob's right or bottom edge.
        case 0: fill(x, y, std::min(x + len, bx2), y + t - 1); break;
        case 1: fill(x, y, x + t - 1, std::min(y + len, by2)); break;
        case 2: fill(x, y, x + t, y + t); break;
        default:
          // The diagonal stops as soon as its next step would pass the blob's right or bottom
          // edge.
          for (int k = 0; k < len && x + k + t <= bx2 && y + k + t <= by2; ++k) fill(x + k, y + k, x + k + t - 1, y + k);
          break;
      }
    }
    // The recorded box is the whole cell, not the extent of the ink.
    blobs_.push_back({bx1, by1, bx2, by2});
  }
}

void FormCanvas::halftone(double x_mm, double y_mm, double width_mm, double height_mm, int level) {
  // A pixel is black when its matrix entry is below level, so level 8 blackens 8 of every 16
  // pixels, level 0 none and level 16 all. The indices come from page coordinates, so the pattern
  // lines up across patches.
  static constexpr int kBayer[4][4] = {{0, 8, 2, 10}, {12, 4, 14, 6}, {3, 11, 1, 9}, {15, 7, 13, 5}};
  // Start corners round down to a multiple of 8, and end corners round up to one less than a
  // multiple of 8: 13 becomes 8, and an end at 45 becomes 47.
  const int x1 = px(x_mm) & ~7, y1 = px(y_mm) & ~7;
  const int x2 = ((px(x_mm + width_mm) + 7) & ~7) - 1, y2 = ((px(y_mm + height_mm) + 7) & ~7) - 1;
  for (int y = y1; y <= std::min(y2, height_ - 1); ++y)
    for (int x = x1; x <= std::min(x2, width_ - 1); ++x)
      if (kBayer[y & 3][x & 3] < level) plat::bits::set_b(bits_.data(), stride_, x, y, true);
  // The recorded box is the snapped one, not clipped to the canvas.
  halftones_.push_back({x1, y1, x2, y2});
}

// Nothing is recorded in lines_. The hypotenuse runs from (x, y) to (x + n - 1, y + n - 1) with
// one t-pixel run per row.
void FormCanvas::right_triangle(double x_mm, double y_mm, double leg_mm, int t) {
  const int x = px(x_mm), y = px(y_mm), n = px(leg_mm);
  fill(x, y, x + t - 1, y + n - 1);                 // left side
  fill(x, y + n - t, x + n - 1, y + n - 1);         // base
  for (int k = 0; k < n; ++k) fill(x + k, y + k, x + k + t - 1, y + k);  // hypotenuse
}

// The header gives the size; each row is then written without its padding bytes past
// bytes_per_row. The result reflects opening and closing the file.
bool FormCanvas::write_pbm(const std::string& path) const {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (f == nullptr) return false;
  std::fprintf(f, "P4\n%d %d\n", width_, height_);
  const size_t row = plat::bits::bytes_per_row(width_);
  for (int y = 0; y < height_; ++y) std::fwrite(bits_.data() + static_cast<size_t>(y) * stride_, 1, row, f);
  return std::fclose(f) == 0;
}

FormCanvas sample_form(int dpi, uint32_t seed) {
  // The first grid spans 10..70 mm by 8..32 mm and the second 80..104 mm by 8..36 mm, so the two
  // never touch.
  FormCanvas c(120.0, 90.0, dpi);
  const int thin = 2, thick = 3;
  c.grid(10, 8, {15, 15, 15, 15}, {8, 8, 8}, thick);
  c.grid(80, 8, {12, 12}, {7, 7, 7, 7}, thin);
  c.dashed_hline(10, 42, 50, thin);
  c.dashed_vline(110, 45, 35, thin);
  c.hline(10, 82, 40, thick);
  c.bar(10, 50, 35, 4);
  c.text_blobs(10, 62, 12, seed);
  c.halftone(55, 50, 25, 20, 8);
  c.halftone(55, 74, 20, 10, 6);
  return c;
}

FormCanvas a4_form(int dpi, uint32_t seed) {
  FormCanvas c(210.0, 297.0, dpi);
  c.grid(15, 15, {30, 30, 30, 30, 30, 30}, {10, 10, 10, 10, 10, 10, 10, 10}, 3);
  // Each row of blobs has its own seed, so the rows differ.
  for (int r = 0; r < 4; ++r) c.text_blobs(15, 100 + r * 5.0, 50, seed + static_cast<uint32_t>(r));
  c.dashed_hline(15, 124, 180, 2);
  c.dashed_hline(15, 132, 180, 2);
  c.dashed_vline(200, 100, 40, 2);
  c.grid(15, 145, {20, 40, 40, 40, 40}, {8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8}, 2);
  c.halftone(15, 250, 80, 25, 8);
  c.bar(110, 255, 60, 4);
  for (int r = 0; r < 2; ++r) c.text_blobs(110, 265 + r * 5.0, 25, seed + 10 + static_cast<uint32_t>(r));
  c.hline(15, 285, 180, 3);
  return c;
}

}  // namespace testkit

namespace testkit {

void FormCanvas::box_row(double x_mm, double y_mm, int count, double w_mm, double h_mm, double gap_mm, int t) {
  // The bottom stroke ends at px(y + h) - 1.
  const int top = px(y_mm), bottom = px(y_mm + h_mm) - t;
  int first = 0, last = 0;
  for (int i = 0; i < count; ++i) {
    const int x1 = px(x_mm + i * (w_mm + gap_mm)), x2 = px(x_mm + i * (w_mm + gap_mm) + w_mm) - 1;
    // With count 0, first and last stay 0 and the two pieces lines are still recorded, at x 0..0.
    if (i == 0) first = x1;
    last = x2;
    fill(x1, top, x2, top + t - 1);
    fill(x1, bottom, x2, bottom + t - 1);
    fill(x1, top, x1 + t - 1, bottom + t - 1);
    fill(x2 - t + 1, top, x2, bottom + t - 1);
    const int inside = t - 1;
    // Left sides centre on x1 + (t - 1) / 2, and right sides on x2 - t / 2. For t = 2 the stroke
    // x2 - 1..x2 centres on x2 - 1, the upper-left of the two middles, matching hline and vline.
    // Side ends lie t - 1 pixels inside the top and bottom strokes.
    lines_.push_back({x1 + (t - 1) / 2, top, x1 + (t - 1) / 2, bottom + t - 1, t, 0, false, inside, inside});
    lines_.push_back({x2 - t / 2, top, x2 - t / 2, bottom + t - 1, t, 0, false, inside, inside});
  }
  const int ct = top + (t - 1) / 2, cb = bottom + (t - 1) / 2;
  // One line spans from the first box's left edge to the last box's right edge. Its ends lie
  // inside the outer side strokes; the gaps between boxes are bridged only by connecting the
  // pieces.
  FormLine tops{first, ct, last, ct, t, 1, false, t - 1, t - 1};
  tops.pieces = true;
  FormLine bottoms{first, cb, last, cb, t, 1, false, t - 1, t - 1};
  bottoms.pieces = true;
  lines_.push_back(tops);
  lines_.push_back(bottoms);
}

void FormCanvas::caption(double x_mm, double y_mm, const std::u32string& text, double points) {
  // The renderer is built on the first call and shared by every canvas afterwards.
  static const GlyphRenderer gothic(Font::IpaGothic);
  int pen = px(x_mm);
  const int top = px(y_mm);
  // The baseline sits 0.88 em below the top. At 10 pt and 200 dpi the em is 27.8 px, so the ascent
  // truncates to 24.
  const int ascent = static_cast<int>(points * dpi_ / 72.0 * 0.88);
  int x1 = width_, y1 = height_, x2 = -1, y2 = -1;
  for (char32_t ch : text) {
    const Glyph g = gothic.render(ch, points, dpi_);
    const int gx = pen + g.left, gy = top + ascent - g.top;
    for (int y = 0; y < g.bitmap.height(); ++y)
      for (int x = 0; x < g.bitmap.width(); ++x)
        if (g.bitmap.get(x, y)) {
          // Each ink pixel is set one by one so the ink box can be tracked; that box is not
          // clipped to the canvas even though fill clips.
          fill(gx + x, gy + y, gx + x, gy + y);
          x1 = std::min(x1, gx + x);
          y1 = std::min(y1, gy + y);
          x2 = std::max(x2, gx + x);
          y2 = std::max(y2, gy + y);
        }
    pen += g.advance;
  }
  // Text that renders no ink adds no blob.
  if (x2 >= 0) blobs_.push_back({x1, y1, x2, y2});
}

void FormCanvas::blit(const Bitmap& b, int x, int y, const FormBox& clip) {
  for (int r = 0; r < b.height(); ++r)
    for (int c = 0; c < b.width(); ++c) {
      const int X = x + c, Y = y + r;
      // Only set pixels are ORed in, clipped both to `clip` and, through fill, to the canvas.
      if (b.get(c, r) && X >= clip.x1 && X <= clip.x2 && Y >= clip.y1 && Y <= clip.y2) fill(X, Y, X, Y);
    }
}

void FormCanvas::stroke(int x0, int y0, int x1, int y1, int t) {
  // Takes one step per pixel along the longer axis. The minor coordinate uses truncating integer
  // division, and n = 0 draws a single square.
  const int n = std::max(std::abs(x1 - x0), std::abs(y1 - y0));
  for (int k = 0; k <= n; ++k) {
    const int x = x0 + (n ? (x1 - x0) * k / n : 0), y = y0 + (n ? (y1 - y0) * k / n : 0);
    // The pen is a t-by-t square. For even t it reaches one pixel further up and left: t = 2
    // covers x - 1..x.
    fill(x - t / 2, y - t / 2, x - t / 2 + t - 1, y - t / 2 + t - 1);
  }
}

namespace {

// A cell's inside, `inset` pixels in from its centre lines.
FormBox inside(const FormBox& cell, int inset) {
  // Shrinks all four sides by inset; an inset larger than half the cell leaves x1 > x2.
  return {cell.x1 + inset, cell.y1 + inset, cell.x2 - inset, cell.y2 - inset};
}

}  // namespace

AppForm application_form(int dpi, bool guides) {
  AppForm f{FormCanvas(210.0, 297.0, dpi), {}, {}};
  FormCanvas& c = f.canvas;
  // This inset keeps field boxes clear of the 2–3 px rule strokes. At 200 dpi px(0.6) is 5.
  const int in = std::max(3, c.px(0.6));
  // Base marks in three corners.
  for (auto [x, y] : {std::pair{8.0, 8.0}, std::pair{197.0, 8.0}, std::pair{8.0, 284.0}}) {
    c.bar(x, y, 5, 5);
    // bars().back() is the bar just drawn.
    f.marks.push_back(c.bars().back());
  }
  // Title band, shaded, with the title over it.
  c.halftone(15, 14, 180, 12, 4);
  c.caption(80, 16, U"利用申込書", 18);
  f.fields.push_back({{c.px(70), c.px(13), c.px(140), c.px(27)}, 6});  // operator window: the title
  f.fields.push_back({{c.px(6), c.px(6), c.px(15), c.px(15)}, 7});     // operator window: a base mark

  // Applicant table: a caption column and a reading column.
  c.grid(15, 32, {35, 145}, {10, 10, 10, 10, 10}, 2);
  // A copy, because the later grid calls replace cells_.
  const std::vector<FormBox> cells = c.last_grid_cells();
  const char32_t* captions[] = {U"氏名", U"フリガナ", U"住所", U"電話番号", U"生年月日"};
  // 0x81 is kind 1 with bit 7 set. fill_application_form masks the flag off with 0x7F.
  const int kinds[] = {1, 5, 1, 0x81, 1};
  for (int r = 0; r < 5; ++r) {
    c.caption(18, 32 + r * 10 + 2.5, captions[r], 10);
    // With two columns, cell 2r + 1 is the reading column of row r.
    f.fields.push_back({inside(cells[static_cast<size_t>(2 * r + 1)], in), kinds[r]});
  }

  // Member number in character boxes, and the form ID box.
  c.caption(15, 92, U"会員番号", 10);
  c.box_row(45, 89, 12, 7, 9, 2, 2);
  // Twelve 7 mm boxes 2 mm apart span 12 * 9 - 2 = 106 mm, ending at 151 mm. One field covers the
  // whole row.
  f.fields.push_back({{c.px(45) + in, c.px(89) + in, c.px(45 + 12 * 9 - 2) - in, c.px(98) - in}, 1});
  c.grid(160, 89, {10, 10, 10}, {9}, 2);
  f.fields.push_back({{c.px(160) + in, c.px(89) + in, c.px(190) - in, c.px(98) - in}, 8});

  // Order table: a caption row over eight rows.
  c.grid(15, 108, {20, 90, 30, 40}, {8, 8, 8, 8, 8, 8, 8, 8, 8}, 2);
  const std::vector<FormBox> order = c.last_grid_cells();
  const char32_t* heads[] = {U"番号", U"品名", U"数量", U"金額"};
  // Each header starts 2 mm inside its column: the columns begin at 15, 35, 125 and 155 mm.
  for (int k = 0; k < 4; ++k) c.caption(17 + (k == 0 ? 0 : k == 1 ? 20 : k == 2 ? 110 : 140), 109.5, heads[k], 9);
  for (int r = 1; r < 9; ++r) {
    // Row 0 is the header row and gets no fields; row r's four cells start at index 4r.
    const size_t row = static_cast<size_t>(r) * 4;
    f.fields.push_back({inside(order[row], in), 2});      // tick to choose the line
    f.fields.push_back({inside(order[row + 1], in), 5});  // item, printed
    f.fields.push_back({inside(order[row + 2], in), 1});  // count
    f.fields.push_back({inside(order[row + 3], in), 1});  // amount
  }

  // Remarks on dashed lines.
  c.caption(15, 186, U"備考", 10);
  // Printed dashes, coarse enough to stay dashes at half resolution.
  c.dashed_hline(15, 193, 180, 2, 0.8, 0.5);
  c.dashed_hline(15, 201, 180, 2, 0.8, 0.5);
  // The field covers the caption and the first dashed line at 193 mm and stops above the second at
  // 201 mm.
  f.fields.push_back({{c.px(15), c.px(187), c.px(195), c.px(200)}, 1});

  // A solid bar that no field may read: an ignore area.
  c.bar(15, 208, 180, 3);
  // The ignore area is one millimetre larger on every side than the bar at 15..195 by 208..211 mm.
  f.fields.push_back({{c.px(14), c.px(207), c.px(196), c.px(212)}, 4});

  // Choices and the signature box.
  c.grid(15, 218, {60, 60, 60}, {10, 10}, 3);
  const std::vector<FormBox> choices = c.last_grid_cells();
  c.caption(18, 220.5, U"新規", 10);
  c.caption(78, 220.5, U"変更", 10);
  c.caption(138, 220.5, U"解約", 10);
  // Cells 3..5 are the second row, below the three choice captions.
  for (size_t k = 3; k < 6; ++k) f.fields.push_back({inside(choices[k], in), 2});
  c.caption(15, 250, U"署名", 10);
  c.grid(35, 245, {100}, {28}, 2);
  f.fields.push_back({inside(c.last_grid_cells()[0], in), 3});
  c.hline(15, 280, 170, 3);
  if (guides) {
    // This falls in the name row (32..42 mm) of the reading column. The date guides sit in row 4
    // (72..82 mm), and 円 sits in the amount column (155..195 mm) of order rows 1..8.
    c.dashed_hline(52, 39.5, 140, 1, 0.3, 0.6);
    c.caption(95, 74.5, U"年", 9);
    c.caption(125, 74.5, U"月", 9);
    c.caption(155, 74.5, U"日", 9);
    for (int r = 1; r < 9; ++r) c.caption(189, 108 + 8 * r + 1.8, U"円", 8);
  }
  return f;
}

namespace {

// A filled disc (inner radius 0) or a ring, centre and radii in pixels.
void ring(FormCanvas& c, int cx, int cy, double outer, double inner) {
  // Scans the bounding square and keeps pixels whose distance lies between the radii inclusive. At
  // 200 dpi, radii of px(5.0) = 39 and px(4.2) = 33 leave a ring about seven pixels wide.
  const int r = static_cast<int>(std::ceil(outer));
  for (int y = cy - r; y <= cy + r; ++y)
    for (int x = cx - r; x <= cx + r; ++x) {
      const double d = std::hypot(x - cx, y - cy);
      if (d <= outer && d >= inner) c.fill(x, y, x, y);
    }
}

}  // namespace

AppForm text_form(int dpi, TextFormVariant variant) {
  AppForm f{FormCanvas(210.0, 297.0, dpi), {}, {}};
  FormCanvas& c = f.canvas;
  // Title, a circled character before it and a stamp of solid shapes.
  c.caption(72, 12, U"業務連絡票", 18);
  ring(c, c.px(48), c.px(17), c.px(5.0), c.px(4.2));
  c.caption(44.6, 13.2, U"受", 12);
  c.fill(c.px(160), c.px(10), c.px(168), c.px(18));  // a solid square,
  // Row y spans (n - y) / 2 to (n + y) / 2 with n = px(8): one pixel at the top apex and the full
  // base at y = n.
  for (int y = 0; y <= c.px(8); ++y)                   // a solid triangle
    c.fill(c.px(171) + (c.px(8) - y) / 2, c.px(10) + y, c.px(171) + (c.px(8) + y) / 2, c.px(10) + y);
  ring(c, c.px(185), c.px(14), c.px(4), 0);            // and a solid disc

  // An opening paragraph.
  const char32_t* opening[] = {U"本票は社内の連絡事項を記録するためのものです。",
                               U"必要事項を記入のうえ、担当部署へ提出してください。"};
  for (int k = 0; k < 2; ++k) c.caption(25, 30 + k * 6, opening[k], 9);

  // Captions with blank reading areas beside them; some areas end in a
  // printed guide character.
  struct Row {
    const char32_t* caption;
    int kind;
    const char32_t* guide;
  };
  const Row rows[] = {{U"氏名", 1, U"様"},   {U"所属", 5, nullptr}, {U"電話番号", 1, nullptr},
                      {U"金額", 1, U"円"},   {U"確認", 2, nullptr}, {U"件名", 5, nullptr}};
  for (int r = 0; r < 6; ++r) {
    const double y = 48 + r * 13;
    c.caption(25, y, rows[r].caption, 10.5);
    // Mark rows (kind 2) get a short area ending at 75 mm. The guide character starts 5 mm before
    // the area's right end, inside it.
    const double right = rows[r].kind == 2 ? 75 : 160;
    if (rows[r].guide) c.caption(right - 5, y, rows[r].guide, 10.5);
    // The area runs from 3 mm above to 8 mm below the caption's top.
    f.fields.push_back({{c.px(52), c.px(y - 3), c.px(right), c.px(y + 8)}, rows[r].kind});
  }

  // Short paragraphs.
  const char32_t* body[] = {U"連絡事項は簡潔に記載し、日付と時刻を明記すること。",
                            U"急ぎの案件は電話でも連絡してください。",
                            U"記入後の訂正は二重線で消し、訂正印を押すこと。",
                            U"控えは三年間保管します。"};
  for (int k = 0; k < 4; ++k) c.caption(25, 132 + k * 7, body[k], 9);

  // Notes that no field reads: an ignore area over them.
  const char32_t* notes[] = {U"注意一　個人情報は目的外に使用しません。", U"注意二　提出先は総務課です。",
                             U"注意三　不明な点は窓口へお問い合わせください。"};
  for (int k = 0; k < 3; ++k) c.caption(25, 170 + k * 7, notes[k], 8);
  // The ignore area encloses all three note lines, which start at 170, 177 and 184 mm.
  f.fields.push_back({{c.px(23), c.px(168), c.px(185), c.px(190)}, 4});

  // A lower block: date and remarks.
  c.caption(25, 205, U"受付日", 10.5);
  c.caption(100, 205, U"年", 10.5);
  c.caption(120, 205, U"月", 10.5);
  c.caption(140, 205, U"日", 10.5);
  f.fields.push_back({{c.px(52), c.px(202), c.px(145), c.px(213)}, 1});
  c.caption(25, 222, U"備考", 10.5);
  f.fields.push_back({{c.px(52), c.px(219), c.px(185), c.px(245)}, 1});
  c.caption(25, 255, U"以上の内容に相違ありません。", 9);
  c.caption(120, 268, U"担当者", 10.5);
  f.fields.push_back({{c.px(140), c.px(265), c.px(185), c.px(276)}, 1});

  if (variant == TextFormVariant::base_marks) {
    for (auto [x, y] : {std::pair{8.0, 8.0}, std::pair{197.0, 8.0}, std::pair{8.0, 284.0}}) {
      c.bar(x, y, 5, 5);
      f.marks.push_back(c.bars().back());
    }
  } else if (variant == TextFormVariant::discs) {
    // Discs 4 mm across with 8 mm of white around their centres.
    for (auto [x, y] : {std::pair{10.0, 40.0}, std::pair{200.0, 40.0}, std::pair{10.0, 280.0}}) {
      // The marks box is the disc's bounding box. The kind 7 field is an 8 mm window around the
      // centre.
      const int cx = c.px(x), cy = c.px(y), r = c.px(2.0);
      ring(c, cx, cy, r, 0);
      f.marks.push_back({cx - r, cy - r, cx + r, cy + r});
      f.fields.push_back({{cx - c.px(4), cy - c.px(4), cx + c.px(4), cy + c.px(4)}, 7});
    }
  }
  return f;
}

// Uses the same rounding as px(0.35), which the flourishes below use. At 200 dpi, 2.76 rounds to
// 3.
int fill_stroke_px(int dpi) { return std::max(2, static_cast<int>(std::lround(0.35 * dpi / 25.4))); }

FormCanvas fill_application_form(const AppForm& form, uint32_t seed, std::vector<FormBox>* strokes) {
  // The form is copied, so one AppForm can be filled many times with different seeds.
  FormCanvas c = form.canvas;
  std::mt19937 rng(seed);
  const char32_t* texts[] = {U"1234567890", U"アイウエオカキ", U"さとう", U"5012", U"ヤマダ", U"98765"};
  for (const FormField& f : form.fields) {
    const int kind = f.kind & 0x7F;
    const FormBox& b = f.box;
    const int h = b.y2 - b.y1 + 1, w = b.x2 - b.x1 + 1;
    // Boxes narrower or shorter than 6 px get nothing and draw no random numbers.
    if (h < 6 || w < 6) continue;
    // Kinds 4, 6 and 7 and any other value draw nothing.
    if (kind == 1 || kind == 5 || kind == 8) {
      FieldStyle s;
      s.font = Font::IpaGothic;
      s.dpi = c.dpi();
      // The size is 70% of the box height, capped at 12 points. A 50 px box at 200 dpi gives 12.6,
      // so 12.
      s.points = std::min(12.0, h * 72.0 / c.dpi() * 0.7);
      s.margin = 1;
      // Handwritten kinds are slanted with jitter; printed kind 5 stays upright.
      if (kind == 1 || kind == 8) {
        s.slant = 0.15;
        s.slant_jitter = 0.1;
        s.elastic = 1.5;
      }
      s.seed = static_cast<uint32_t>(rng());
      // Each filled field draws two numbers in a fixed order, which keeps output reproducible per
      // seed.
      std::u32string text = texts[rng() % 6];
      const int cell = static_cast<int>(s.points * c.dpi() / 72.0 * 1.25);
      // The text is cut so that its 1.25-em cells fit the width, always keeping at least one
      // character.
      if (cell > 0 && static_cast<int>(text.size()) * cell > w) text.resize(static_cast<size_t>(std::max(1, w / cell)));
      const DrawnField d = draw_field(text, s);
      // The image is centred vertically and clipped to the field box.
      c.blit(d.image, b.x1, b.y1 + std::max(0, (h - d.image.height()) / 2), b);
    } else if (kind == 2 && rng() % 2 == 0) {
      // A tick.
      const int t = std::max(2, c.px(0.3));
      // rng() is consumed only for kind 2 fields, because of the short-circuit; about half the
      // mark fields get a tick. The two strokes run from the left quarter down to near the bottom
      // middle, then up toward the top right.
      c.stroke(b.x1 + w / 4, b.y1 + h / 2, b.x1 + w / 2, b.y2 - h / 5, t);
      c.stroke(b.x1 + w / 2, b.y2 - h / 5, b.x2 - w / 6, b.y1 + h / 5, t);
    } else if (kind == 3) {
      // A scribbled signature.
      const int t = std::max(2, c.px(0.35));
      // Twelve segments step right by w / 14, clamped at b.x2 - 2, with heights drawn from the
      // middle half of the box. h >= 6 keeps h / 2 nonzero for the modulo.
      int x = b.x1 + w / 10, y = b.y1 + h / 2;
      for (int k = 0; k < 12; ++k) {
        const int nx = std::min(b.x2 - 2, x + w / 14), ny = b.y1 + h / 4 + static_cast<int>(rng() % static_cast<uint32_t>(h / 2));
        c.stroke(x, y, nx, ny, t);
        x = nx;
        y = ny;
      }
    }
  }
  // Strokes that run across rule lines: long flourishes through the tables.
  const int t = std::max(2, c.px(0.35));
  for (int k = 0; k < 4; ++k) {
    // Each round draws one flourish across the upper area (y 45..59 mm) and one across the lower
    // area (y 125..154 mm), whatever the form.
    const int x0 = c.px(40 + 35 * k + static_cast<int>(rng() % 10)), y0 = c.px(45 + static_cast<int>(rng() % 15));
    c.stroke(x0, y0, x0 + c.px(12), y0 + c.px(18), t);
    const int x1 = c.px(60 + 30 * k), y1 = c.px(125 + static_cast<int>(rng() % 30));
    c.stroke(x1, y1, x1 + c.px(8), y1 + c.px(20), t);
    if (strokes) {
      // The end points are recorded in pixels, not the inked extent, which reaches further by the
      // pen's width.
      strokes->push_back({x0, y0, x0 + c.px(12), y0 + c.px(18)});
      strokes->push_back({x1, y1, x1 + c.px(8), y1 + c.px(20)});
    }
  }
  return c;
}

}  // namespace testkit
