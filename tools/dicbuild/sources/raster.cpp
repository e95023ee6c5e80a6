// Grey canvas, pen strokes, warps and the black-and-white steps.
//
//   Rng::normal, mix_seed          deterministic random numbers
//   Grey::sample / from_*          the canvas
//   draw_stroke, smooth            pen strokes
//   Elastic, Warp, warp            geometric distortion
//   threshold, thicken, thin,      black and white
//   change_thickness, add_specks,
//   to_sample_image
#include "tools/dicbuild/sources/raster.h"

#include <algorithm>
#include <cmath>

#include "testkit/fielddraw.h"

namespace dicbuild {

// Uses the Box–Muller transform. u1 is floored at 1e-12 so that log never sees 0. z is clamped to
// ±3, so with sigma 2 every result lies within [-6, 6].
double Rng::normal(double sigma) {
  const double u1 = std::max(unit(), 1e-12), u2 = unit();
  const double z = std::sqrt(-2.0 * std::log(u1)) * std::cos(2.0 * M_PI * u2);
  return sigma * std::clamp(z, -3.0, 3.0);
}

// Folds the parts in order. Each step seeds an Rng with h xor (part times an odd constant) and
// keeps its first output, so the same parts in the same order always give the same seed. An empty
// list returns the starting constant.
uint64_t mix_seed(std::initializer_list<uint64_t> parts) {
  uint64_t h = 0x243F6A8885A308D3ull;
  for (uint64_t p : parts) {
    Rng r(h ^ (p * 0x9E3779B97F4A7C15ull));
    h = r.next();
  }
  return h;
}

// Bilinear sampling with pixel centres at +0.5, where pixels outside the canvas count as 0. For
// example, (1.0, 0.5) gives fx 0.5, x0 0 and ax 0.5: the average of pixels (0,0) and (1,0).
float Grey::sample(double x, double y) const {
  const double fx = x - 0.5, fy = y - 0.5;
  const int x0 = static_cast<int>(std::floor(fx)), y0 = static_cast<int>(std::floor(fy));
  const double ax = fx - x0, ay = fy - y0;
  auto px = [&](int xx, int yy) -> double {
    return (xx < 0 || yy < 0 || xx >= width || yy >= height) ? 0.0 : at(xx, yy);
  };
  const double top = (1 - ax) * px(x0, y0) + ax * px(x0 + 1, y0);
  const double bottom = (1 - ax) * px(x0, y0 + 1) + ax * px(x0 + 1, y0 + 1);
  return static_cast<float>((1 - ay) * top + ay * bottom);
}

Grey Grey::from_glyph(const testkit::GreyGlyph& g) {
  Grey out(g.width, g.height);
  // Coverage 0..255 becomes ink 0..1.
  for (size_t i = 0; i < out.v.size(); ++i) out.v[i] = g.coverage[i] / 255.0f;
  return out;
}

Grey Grey::from_ink(const uint8_t* ink, int width, int height) {
  Grey out(width, height);
  for (size_t i = 0; i < out.v.size(); ++i) out.v[i] = ink[i] / 255.0f;
  return out;
}

namespace {

// The projection parameter t is clamped to [0, 1], so beyond either end the distance is to the
// endpoint, which gives the stroke round caps. A zero-length segment measures the distance to a.
double segment_distance(PointF p, PointF a, PointF b) {
  const double vx = b.x - a.x, vy = b.y - a.y;
  const double len2 = vx * vx + vy * vy;
  double t = len2 > 0 ? ((p.x - a.x) * vx + (p.y - a.y) * vy) / len2 : 0.0;
  t = std::clamp(t, 0.0, 1.0);
  const double dx = p.x - (a.x + t * vx), dy = p.y - (a.y + t * vy);
  return std::sqrt(dx * dx + dy * dy);
}

void draw_segment(Grey& g, PointF a, PointF b, double radius) {
  // The box around the segment is widened by the radius plus one pixel of anti-aliased edge, then
  // clipped to the canvas.
  const double reach = radius + 1.0;
  const int x0 = std::max(0, static_cast<int>(std::floor(std::min(a.x, b.x) - reach)));
  const int x1 = std::min(g.width - 1, static_cast<int>(std::ceil(std::max(a.x, b.x) + reach)));
  const int y0 = std::max(0, static_cast<int>(std::floor(std::min(a.y, b.y) - reach)));
  const int y1 = std::min(g.height - 1, static_cast<int>(std::ceil(std::max(a.y, b.y) + reach)));
  for (int y = y0; y <= y1; ++y)
    for (int x = x0; x <= x1; ++x) {
      const double d = segment_distance({x + 0.5, y + 0.5}, a, b);
      // Ink falls from 1 to 0 over one pixel around the radius. With radius 1.5, a pixel centre at
      // distance 1.0 gets 1, at 1.5 gets 0.5, and at 2.0 or more gets 0.
      const auto c = static_cast<float>(std::clamp(radius + 0.5 - d, 0.0, 1.0));
      // Taking the maximum rather than the sum keeps overlapping segments and joints from
      // darkening.
      if (c > g.at(x, y)) g.at(x, y) = c;
    }
}

}  // namespace

void draw_stroke(Grey& g, const std::vector<PointF>& points, double radius) {
  if (points.empty()) return;
  // A single point is drawn as a dot of the given radius.
  if (points.size() == 1) {
    draw_segment(g, points[0], points[0], radius);
    return;
  }
  for (size_t i = 1; i < points.size(); ++i) draw_segment(g, points[i - 1], points[i], radius);
}

std::vector<PointF> smooth(const std::vector<PointF>& c, int steps) {
  // Catmull–Rom interpolation, with steps samples per span and the end points repeated as outer
  // controls. The output has (n-1)*steps+1 points; for example, 4 points with steps 3 give 10.
  if (c.size() < 3 || steps <= 1) return c;
  std::vector<PointF> out;
  const size_t n = c.size();
  for (size_t i = 0; i + 1 < n; ++i) {
    const PointF p0 = c[i == 0 ? 0 : i - 1], p1 = c[i], p2 = c[i + 1], p3 = c[std::min(n - 1, i + 2)];
    for (int s = 0; s < steps; ++s) {
      const double t = static_cast<double>(s) / steps, t2 = t * t, t3 = t2 * t;
      auto cr = [&](double a, double b, double cc, double d) {
        return 0.5 * (2 * b + (-a + cc) * t + (2 * a - 5 * b + 4 * cc - d) * t2 + (-a + 3 * b - 3 * cc + d) * t3);
      };
      out.push_back({cr(p0.x, p1.x, p2.x, p3.x), cr(p0.y, p1.y, p2.y, p3.y)});
    }
  }
  out.push_back(c.back());
  return out;
}

// Places (grid+1)^2 control points, each with an x and y displacement from
// rng.symmetric(amplitude). Drawing order is x then y per point, so a seed always yields the same
// field.
Elastic::Elastic(Rng& rng, double amplitude, int grid) : n_(grid) {
  const size_t cells = static_cast<size_t>(n_ + 1) * (n_ + 1);
  dx_.resize(cells);
  dy_.resize(cells);
  for (size_t i = 0; i < cells; ++i) {
    dx_[i] = rng.symmetric(amplitude);
    dy_[i] = rng.symmetric(amplitude);
  }
}

// Bilinear interpolation over the control grid, with u and v clamped to [0, 1]. The cell index is
// capped at n-1, so u = 1 uses the last cell with fx = 1. For example, with grid 4, u = 0.6 gives
// gx 2.4, cell 2 and fx 0.4. A zero grid gives no displacement.
PointF Elastic::at(double u, double v) const {
  if (n_ == 0) return {};
  const double gx = std::clamp(u, 0.0, 1.0) * n_, gy = std::clamp(v, 0.0, 1.0) * n_;
  const int i = std::min(n_ - 1, static_cast<int>(gx)), j = std::min(n_ - 1, static_cast<int>(gy));
  const double fx = gx - i, fy = gy - j;
  auto lerp = [&](const std::vector<double>& d) {
    auto at = [&](int a, int b) { return d[static_cast<size_t>(b) * (n_ + 1) + a]; };
    return (1 - fy) * ((1 - fx) * at(i, j) + fx * at(i + 1, j)) + fy * ((1 - fx) * at(i, j + 1) + fx * at(i + 1, j + 1));
  };
  return {lerp(dx_), lerp(dy_)};
}

// Values are drawn in a fixed order (slant, rotate, aspect, then the elastic field), so one Rng
// state always gives the same warp.
Warp Warp::random(Rng& rng, const WarpRange& range, double size) {
  Warp w;
  w.slant = rng.symmetric(range.slant);
  w.rotate = rng.symmetric(range.rotate);
  w.xscale = 1.0 + rng.symmetric(range.aspect);
  w.elastic = Elastic(rng, range.elastic);
  w.size = size;
  return w;
}

namespace {

// The affine part about the box centre, and its inverse.
struct Affine {
  double a, b, c, d;  // [a b; c d]
  PointF map(PointF p) const { return {a * p.x + b * p.y, c * p.x + d * p.y}; }
  Affine inverse() const {
    const double det = a * d - b * c;
    return {d / det, -b / det, -c / det, a / det};
  }
};

// The matrix is the rotation times [xscale -slant; 0 1]. Its determinant is xscale, because the
// rotation does not change it.
Affine affine_of(const Warp& w) {
  // width, then shear (upper parts lean right for a positive slant, y down),
  // then rotation.
  const double cr = std::cos(w.rotate), sr = std::sin(w.rotate);
  const Affine shear_scale{w.xscale, -w.slant, 0, 1};
  return {cr * shear_scale.a - sr * shear_scale.c, cr * shear_scale.b - sr * shear_scale.d,
          sr * shear_scale.a + cr * shear_scale.c, sr * shear_scale.b + cr * shear_scale.d};
}

}  // namespace

// The affine part acts about the box centre. The elastic displacement is looked up at the point's
// position normalised to 0..1 and scaled by size.
PointF Warp::apply(PointF p, double w, double h) const {
  const Affine m = affine_of(*this);
  const PointF q = m.map({p.x - w / 2, p.y - h / 2});
  const PointF e = elastic.at(w > 0 ? p.x / w : 0, h > 0 ? p.y / h : 0);
  return {q.x + w / 2 + e.x * size, q.y + h / 2 + e.y * size};
}

// The output is sized from the four mapped corners plus a pad. The pad is the largest elastic
// displacement found on a 5×5 grid of u and v, times size, plus 2 pixels.
Grey warp(const Grey& g, const Warp& w) {
  const double cx = g.width / 2.0, cy = g.height / 2.0;
  const Affine m = affine_of(w), inv = m.inverse();
  double x0 = 1e300, y0 = 1e300, x1 = -1e300, y1 = -1e300;
  for (const PointF corner : {PointF{-cx, -cy}, PointF{cx, -cy}, PointF{-cx, cy}, PointF{cx, cy}}) {
    const PointF q = m.map(corner);
    x0 = std::min(x0, q.x), x1 = std::max(x1, q.x), y0 = std::min(y0, q.y), y1 = std::max(y1, q.y);
  }
  double amp = 0;
  for (double u = 0; u <= 1.0; u += 0.25)
    for (double v = 0; v <= 1.0; v += 0.25) {
      const PointF e = w.elastic.at(u, v);
      amp = std::max({amp, std::abs(e.x), std::abs(e.y)});
    }
  const double pad = amp * w.size + 2;
  const int ow = static_cast<int>(std::ceil(x1 - x0 + 2 * pad)), oh = static_cast<int>(std::ceil(y1 - y0 + 2 * pad));
  Grey out(ow, oh);
  for (int y = 0; y < oh; ++y)
    for (int x = 0; x < ow; ++x) {
      // Output pixel centre relative to the moved box centre.
      const PointF q{x + 0.5 + x0 - pad, y + 0.5 + y0 - pad};
      PointF p = inv.map(q);
      const PointF e = w.elastic.at((p.x + cx) / std::max(1, g.width), (p.y + cy) / std::max(1, g.height));
      // The elastic field is looked up at the source estimate made without it, then the displaced
      // target is inverted again. This approximately undoes apply without solving exactly for the
      // displacement.
      p = inv.map({q.x - e.x * w.size, q.y - e.y * w.size});
      out.at(x, y) = g.sample(p.x + cx, p.y + cy);
    }
  return out;
}

// Pixels at or above the level become black; everything else stays white.
testkit::Bitmap threshold(const Grey& g, double level) {
  testkit::Bitmap b(g.width, g.height);
  for (int y = 0; y < g.height; ++y)
    for (int x = 0; x < g.width; ++x)
      if (g.at(x, y) >= level) b.set(x, y);
  return b;
}

namespace {

// Growing adds one pixel on each side and sets a pixel if any pixel of the five-pixel cross is
// black. Shrinking keeps the size and needs all five black; because outside pixels count as white,
// border pixels always clear.
testkit::Bitmap morph(const testkit::Bitmap& b, bool grow) {
  const int pad = grow ? 1 : 0;
  testkit::Bitmap out(b.width() + 2 * pad, b.height() + 2 * pad);
  for (int y = 0; y < out.height(); ++y)
    for (int x = 0; x < out.width(); ++x) {
      const int sx = x - pad, sy = y - pad;
      // A cross of five pixels: rounder than the full square.
      const int nx[5] = {sx, sx - 1, sx + 1, sx, sx}, ny[5] = {sy, sy, sy, sy - 1, sy + 1};
      bool any = false, all = true;
      for (int k = 0; k < 5; ++k) {
        const bool ink = b.in(nx[k], ny[k]) && b.get(nx[k], ny[k]);
        any = any || ink;
        all = all && ink;
      }
      out.set(x, y, grow ? any : all);
    }
  return out;
}

}  // namespace

testkit::Bitmap thicken(const testkit::Bitmap& b) { return morph(b, true); }
testkit::Bitmap thin(const testkit::Bitmap& b) { return morph(b, false); }

// Positive steps thicken; negative steps thin, one step at a time. Thinning stops before a step
// that would leave under half of the original's black pixels. For example, from 100 black, a step
// down to 49 is dropped and the previous image kept.
testkit::Bitmap change_thickness(const testkit::Bitmap& b, int steps) {
  testkit::Bitmap out = b;
  for (int i = 0; i < steps; ++i) out = thicken(out);
  for (int i = 0; i > steps; --i) {
    testkit::Bitmap t = thin(out);
    if (t.count_black() * 2 < b.count_black()) break;
    out = std::move(t);
  }
  return out;
}

// Images under 4 pixels on either side get no specks. Each speck is 1×1, or 2×2 with probability
// 0.3, placed anywhere on the bitmap.
void add_specks(testkit::Bitmap& b, Rng& rng, int count) {
  if (b.width() < 4 || b.height() < 4) return;
  for (int i = 0; i < count; ++i) {
    const int x = rng.below(b.width()), y = rng.below(b.height());
    const int size = rng.chance(0.3) ? 2 : 1;
    b.fill_rect(x, y, x + size - 1, y + size - 1);
  }
}

// Crops to the ink box and surrounds it with margin white pixels on every side.
testkit::Bitmap to_sample_image(const testkit::Bitmap& b, int margin) {
  const testkit::InkBox box = testkit::ink_box(b);
  testkit::Bitmap out(box.width + 2 * margin, box.height + 2 * margin);
  for (int y = 0; y < box.height; ++y)
    for (int x = 0; x < box.width; ++x)
      if (b.get(box.x + x, box.y + y)) out.set(x + margin, y + margin);
  return out;
}

}  // namespace dicbuild
