// Scans over a dark backing and base-mark forms, drawn from their exact
// geometry: each dot is black when its centre lies off the sheet (backing)
// or inside a printed rectangle.
#include "testkit/scangen.h"

#include <algorithm>
#include <cmath>
#include <utility>
#include <random>

#include "platform/bitimage.h"

namespace testkit {
namespace {

constexpr double kMmPerInch = 25.4;
constexpr double kPi = 3.14159265358979323846;

// The dots x of row py whose centres lie in the sheet rectangle
// [u0, u1) x [v0, v1) (millimetres): u and v are linear in x along a row.
struct RowGeometry {
  double au, bu, av, bv;  // u = au * x + bu, v = av * x + bv
  void span(double u0, double u1, double v0, double v1, int width, int* from, int* to) const {
    double lo = -1e18, hi = 1e18;
    auto clip = [&](double a, double b, double low, double high) {
      // low <= a * x + b < high
      if (a == 0) {
        if (b < low || b >= high) lo = 1e18;
        return;
      }
      double x0 = (low - b) / a, x1 = (high - b) / a;
      if (a < 0) std::swap(x0, x1);
      lo = std::max(lo, x0);
      hi = std::min(hi, x1);
    };
    clip(au, bu, u0, u1);
    clip(av, bv, v0, v1);
    // x is the dot index (its centre is built into b); dots whose centres
    // satisfy both ranges form [ceil(lo), ceil(hi) - 1].
    lo = std::clamp(std::ceil(lo), 0.0, static_cast<double>(width));
    hi = std::clamp(std::ceil(hi) - 1, -1.0, static_cast<double>(width - 1));
    *from = static_cast<int>(lo);
    *to = static_cast<int>(hi);
  }
};

}  // namespace

PointD Scan::page_point(double u_mm, double v_mm) const {
  const double a = plan.angle_deg * kPi / 180.0;
  const double su = u_mm * plan.mag_x, sv = v_mm * plan.mag_y;
  const double x_mm = plan.corner_x_mm + su * std::cos(a) - sv * std::sin(a);
  const double y_mm = plan.corner_y_mm + su * std::sin(a) + sv * std::cos(a);
  return {x_mm * plan.dpi_x / kMmPerInch, y_mm * plan.dpi_y / kMmPerInch};
}

PointD Scan::form_pixel_point(double x, double y) const {
  const double cx = plan.content_dpi_x > 0 ? plan.content_dpi_x : plan.dpi_x;
  const double cy = plan.content_dpi_y > 0 ? plan.content_dpi_y : plan.dpi_y;
  const PointD p = page_point((x + 0.5) * kMmPerInch / cx, (y + 0.5) * kMmPerInch / cy);
  return {p.x - 0.5, p.y - 0.5};
}

void set_content(ScanPlan& plan, const uint8_t* bits, size_t stride, int width, int height, int dpi) {
  plan.content = Bitmap::from_byte_order(bits, stride, width, height).to_byte_order();
  plan.content_dpi_x = plan.content_dpi_y = dpi;
  plan.sheet_w_mm = width * kMmPerInch / dpi;
  plan.sheet_h_mm = height * kMmPerInch / dpi;
  plan.corner_x_mm = plan.corner_y_mm = 0;
  plan.image_w_mm = plan.sheet_w_mm;
  plan.image_h_mm = plan.sheet_h_mm;
  plan.backing = false;
}

double Scan::drift_over_width() const {
  return page_point(plan.sheet_w_mm, 0).y - page_point(0, 0).y;
}

Scan render_scan(const ScanPlan& plan) {
  Scan scan;
  scan.plan = plan;
  const double image_w_mm = plan.image_w_mm > 0 ? plan.image_w_mm : plan.sheet_w_mm + 2 * plan.corner_x_mm;
  const double image_h_mm = plan.image_h_mm > 0 ? plan.image_h_mm : plan.sheet_h_mm + 2 * plan.corner_y_mm;
  const int width = static_cast<int>(image_w_mm * plan.dpi_x / kMmPerInch);
  const int height = static_cast<int>(image_h_mm * plan.dpi_y / kMmPerInch);
  Bitmap img(width, height);
  const double a = plan.angle_deg * kPi / 180.0;
  const double ca = std::cos(a), sa = std::sin(a);
  const double mx = kMmPerInch / plan.dpi_x, my = kMmPerInch / plan.dpi_y;
  for (int py = 0; py < height; ++py) {
    // Dot centres: X = (x + 0.5) * mx - corner x, Y = (py + 0.5) * my - corner y.
    const double dy = (py + 0.5) * my - plan.corner_y_mm;
    const double dx0 = 0.5 * mx - plan.corner_x_mm;
    // Sheet millimetres: turn back, then undo the magnification.
    RowGeometry g{mx * ca / plan.mag_x, (dx0 * ca + dy * sa) / plan.mag_x, -mx * sa / plan.mag_y,
                  (-dx0 * sa + dy * ca) / plan.mag_y};
    int from, to;
    g.span(0, plan.sheet_w_mm, 0, plan.sheet_h_mm, width, &from, &to);
    if (plan.backing) {
      if (from > to) {
        img.fill_rect(0, py, width - 1, py);
        continue;
      }
      if (from > 0) img.fill_rect(0, py, from - 1, py);
      if (to < width - 1) img.fill_rect(to + 1, py, width - 1, py);
    }
    if (!plan.content.bits.empty() && from <= to) {
      // Each dot takes the content pixel under its centre.
      const PackedImage& c = plan.content;
      const double kx = plan.content_dpi_x / kMmPerInch, ky = plan.content_dpi_y / kMmPerInch;
      for (int x = from; x <= to; ++x) {
        const double u = g.au * x + g.bu, v = g.av * x + g.bv;
        const int px = static_cast<int>(std::floor(u * kx)), qy = static_cast<int>(std::floor(v * ky));
        if (px < 0 || qy < 0 || px >= c.width || qy >= c.height) continue;
        if (plat::bits::get_b(c.bits.data(), c.stride, px, qy)) img.set(x, py);
      }
    }
    for (const ScanMark& m : plan.marks) {
      int m0, m1;
      g.span(std::max(0.0, m.x_mm), std::min(plan.sheet_w_mm, m.x_mm + m.w_mm),
             std::max(0.0, m.y_mm), std::min(plan.sheet_h_mm, m.y_mm + m.h_mm), width, &m0, &m1);
      if (m0 > m1) continue;
      img.fill_rect(m0, py, m1, py);
      if (m.border_mm > 0) {
        int i0, i1;
        g.span(m.x_mm + m.border_mm, m.x_mm + m.w_mm - m.border_mm, m.y_mm + m.border_mm,
               m.y_mm + m.h_mm - m.border_mm, width, &i0, &i1);
        if (i0 <= i1) img.fill_rect(i0, py, i1, py, false);
      }
    }
  }
  if (plan.noise > 0) {
    std::mt19937 rng(plan.seed);
    std::uniform_int_distribution<int> ux(0, width - 1), uy(0, height - 1);
    const long flips = static_cast<long>(plan.noise * width * height);
    for (long i = 0; i < flips; ++i) {
      const int x = ux(rng), y = uy(rng);
      img.set(x, y, !img.get(x, y));
    }
  }
  scan.words = img.to_word_order();
  scan.bytes = img.to_byte_order((static_cast<size_t>(width) + 31) / 32 * 4);
  scan.image = std::move(img);
  return scan;
}

ScanPlan base_mark_form(int dpi, double angle_deg, double mark_mm, double gap_mm,
                        double lower_gap_mm) {
  ScanPlan plan;
  plan.dpi_x = plan.dpi_y = dpi;
  plan.sheet_w_mm = 210;
  plan.sheet_h_mm = 148;
  plan.corner_x_mm = 0;
  plan.corner_y_mm = 0;
  plan.image_w_mm = 210;
  plan.image_h_mm = 148;
  plan.backing = false;
  plan.angle_deg = angle_deg;
  const double left = 20, top = 15;
  plan.marks.push_back({left, top, mark_mm, mark_mm, 0});
  plan.marks.push_back({left + mark_mm + gap_mm, top, mark_mm, mark_mm, 0});
  if (lower_gap_mm > 0) plan.marks.push_back({left, top + mark_mm + lower_gap_mm, mark_mm, mark_mm, 0});
  return plan;
}

}  // namespace testkit
