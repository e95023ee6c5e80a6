// Forms with known rule lines (see formgen.h).
#include "testkit/formgen.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <random>

#include "platform/bitimage.h"

namespace testkit {

FormCanvas::FormCanvas(double width_mm, double height_mm, int dpi) : dpi_(dpi) {
  width_ = px(width_mm);
  height_ = px(height_mm);
  stride_ = plat::bits::dword_aligned_stride(width_);
  bits_.assign(stride_ * static_cast<size_t>(height_), 0);
}

int FormCanvas::px(double mm) const { return static_cast<int>(std::lround(mm * dpi_ / 25.4)); }

void FormCanvas::fill(int x1, int y1, int x2, int y2) {
  x1 = std::max(x1, 0);
  y1 = std::max(y1, 0);
  x2 = std::min(x2, width_ - 1);
  y2 = std::min(y2, height_ - 1);
  for (int y = y1; y <= y2; ++y)
    for (int x = x1; x <= x2; ++x) plat::bits::set_b(bits_.data(), stride_, x, y, true);
}

bool FormCanvas::get(int x, int y) const {
  if (x < 0 || y < 0 || x >= width_ || y >= height_) return false;
  return plat::bits::get_b(bits_.data(), stride_, x, y);
}

void FormCanvas::hline(double x_mm, double y_mm, double length_mm, int thickness) {
  const int x = px(x_mm), y = px(y_mm), x2 = x + px(length_mm) - 1;
  fill(x, y, x2, y + thickness - 1);
  const int c = y + (thickness - 1) / 2;
  lines_.push_back({x, c, x2, c, thickness, 1, false, 0, 0});
}

void FormCanvas::vline(double x_mm, double y_mm, double length_mm, int thickness) {
  const int x = px(x_mm), y = px(y_mm), y2 = y + px(length_mm) - 1;
  fill(x, y, x + thickness - 1, y2);
  const int c = x + (thickness - 1) / 2;
  lines_.push_back({c, y, c, y2, thickness, 0, false, 0, 0});
}

namespace {

// Dash starts along a dashed line of `length` pixels, ending on a dash.
std::vector<std::pair<int, int>> dashes(int length, int dash, int gap) {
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
  const auto d = dashes(px(length_mm), std::max(1, px(dash_mm)), std::max(1, px(gap_mm)));
  for (const auto& [s, e] : d) fill(x + s, y, x + e, y + thickness - 1);
  const int c = y + (thickness - 1) / 2;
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
  double acc = x_mm;
  for (double c : cols) xs.push_back(px(acc += c));
  acc = y_mm;
  for (double r : rows) ys.push_back(px(acc += r));
  const int left = xs.front(), right = xs.back() + t - 1;
  const int top = ys.front(), bottom = ys.back() + t - 1;
  const size_t nx = xs.size(), ny = ys.size();
  for (size_t i = 0; i < ny; ++i) {
    // Horizontal lines meet the left and right border lines.
    const int a = g > 0 ? xs.front() + t + g : left;
    const int b = g > 0 ? xs.back() - 1 - g : right;
    fill(a, ys[i], b, ys[i] + t - 1);
    const int c = ys[i] + (t - 1) / 2;
    const int inside = g > 0 ? 0 : t - 1;
    lines_.push_back({a, c, b, c, t, 1, false, inside, inside});
  }
  for (size_t i = 0; i < nx; ++i) {
    // Border verticals run the whole height; inner ones meet the top and
    // bottom border lines.
    const bool border = i == 0 || i + 1 == nx;
    const int a = (g > 0 && !border) ? ys.front() + t + g : top;
    const int b = (g > 0 && !border) ? ys.back() - 1 - g : bottom;
    fill(xs[i], a, xs[i] + t - 1, b);
    const int c = xs[i] + (t - 1) / 2;
    const int inside = g > 0 ? 0 : t - 1;
    lines_.push_back({c, a, c, b, t, 0, false, inside, inside});
  }
  cells_.clear();
  const int h = (t - 1) / 2;
  for (size_t r = 0; r + 1 < ny; ++r)
    for (size_t c = 0; c + 1 < nx; ++c) cells_.push_back({xs[c] + h, ys[r] + h, xs[c + 1] + h, ys[r + 1] + h});
}

void FormCanvas::bar(double x_mm, double y_mm, double width_mm, double height_mm) {
  const FormBox b{px(x_mm), px(y_mm), px(x_mm) + px(width_mm) - 1, px(y_mm) + px(height_mm) - 1};
  fill(b.x1, b.y1, b.x2, b.y2);
  bars_.push_back(b);
}

void FormCanvas::text_blobs(double x_mm, double y_mm, int count, uint32_t seed) {
  std::mt19937 rng(seed);
  auto uni = [&rng](double lo, double hi) { return std::uniform_real_distribution<double>(lo, hi)(rng); };
  const double cell = 2.2, space = 0.7;
  const int t = std::max(2, px(0.25));
  for (int i = 0; i < count; ++i) {
    const double cx = x_mm + i * (cell + space);
    const int bx1 = px(cx), by1 = px(y_mm), bx2 = px(cx + cell) - 1, by2 = px(y_mm + cell) - 1;
    const int strokes = 3 + static_cast<int>(rng() % 3);
    for (int s = 0; s < strokes; ++s) {
      const int kind = static_cast<int>(rng() % 4);
      const int x = px(cx + uni(0.0, 1.0)), y = px(y_mm + uni(0.0, 1.0));
      const int len = px(uni(0.4, 0.9));
      switch (kind) {
        case 0: fill(x, y, std::min(x + len, bx2), y + t - 1); break;
        case 1: fill(x, y, x + t - 1, std::min(y + len, by2)); break;
        case 2: fill(x, y, x + t, y + t); break;
        default:
          for (int k = 0; k < len && x + k + t <= bx2 && y + k + t <= by2; ++k) fill(x + k, y + k, x + k + t - 1, y + k);
          break;
      }
    }
    blobs_.push_back({bx1, by1, bx2, by2});
  }
}

void FormCanvas::halftone(double x_mm, double y_mm, double width_mm, double height_mm, int level) {
  static constexpr int kBayer[4][4] = {{0, 8, 2, 10}, {12, 4, 14, 6}, {3, 11, 1, 9}, {15, 7, 13, 5}};
  const int x1 = px(x_mm) & ~7, y1 = px(y_mm) & ~7;
  const int x2 = ((px(x_mm + width_mm) + 7) & ~7) - 1, y2 = ((px(y_mm + height_mm) + 7) & ~7) - 1;
  for (int y = y1; y <= std::min(y2, height_ - 1); ++y)
    for (int x = x1; x <= std::min(x2, width_ - 1); ++x)
      if (kBayer[y & 3][x & 3] < level) plat::bits::set_b(bits_.data(), stride_, x, y, true);
  halftones_.push_back({x1, y1, x2, y2});
}

void FormCanvas::right_triangle(double x_mm, double y_mm, double leg_mm, int t) {
  const int x = px(x_mm), y = px(y_mm), n = px(leg_mm);
  fill(x, y, x + t - 1, y + n - 1);                 // left side
  fill(x, y + n - t, x + n - 1, y + n - 1);         // base
  for (int k = 0; k < n; ++k) fill(x + k, y + k, x + k + t - 1, y + k);  // hypotenuse
}

bool FormCanvas::write_pbm(const std::string& path) const {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (f == nullptr) return false;
  std::fprintf(f, "P4\n%d %d\n", width_, height_);
  const size_t row = plat::bits::bytes_per_row(width_);
  for (int y = 0; y < height_; ++y) std::fwrite(bits_.data() + static_cast<size_t>(y) * stride_, 1, row, f);
  return std::fclose(f) == 0;
}

FormCanvas sample_form(int dpi, uint32_t seed) {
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
