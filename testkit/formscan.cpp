// Scanned forms (see formscan.h): turn, ragged edges, then noise, each on a
// plain one-byte-per-dot copy of the page, packed into a canvas at the end.
#include "testkit/formscan.h"

#include <algorithm>
#include <cmath>
#include <random>

namespace testkit {
namespace {

constexpr double kPi = 3.14159265358979323846;

// Random draws that do not depend on the standard library's distributions,
// so a seed gives the same page with every toolchain.
class Draw {
 public:
  explicit Draw(uint32_t seed) : rng_(seed) {}
  // 0 .. n - 1.
  uint64_t below(uint64_t n) { return (static_cast<uint64_t>(rng_()) * n) >> 32; }
  // True with chance p.
  bool chance(double p) { return static_cast<double>(rng_()) < p * 4294967296.0; }

 private:
  std::mt19937 rng_;
};

// The turn about the page's centre; dot centres sit at whole coordinates.
struct Turn {
  double cx, cy, c, s;
  Turn(const FormCanvas& page, double angle_deg)
      : cx((page.width() - 1) / 2.0),
        cy((page.height() - 1) / 2.0),
        c(std::cos(angle_deg * kPi / 180.0)),
        s(std::sin(angle_deg * kPi / 180.0)) {}
  // Where clean point (x, y) lands on the scan.
  void forward(double x, double y, double* ox, double* oy) const {
    *ox = cx + (x - cx) * c - (y - cy) * s;
    *oy = cy + (x - cx) * s + (y - cy) * c;
  }
  // Where scan point (x, y) comes from on the clean page.
  void back(double x, double y, double* ox, double* oy) const {
    *ox = cx + (x - cx) * c + (y - cy) * s;
    *oy = cy - (x - cx) * s + (y - cy) * c;
  }
  // Rounded to a dot, halves toward the top left: a centre line that lies
  // between two rows (an even thickness) keeps the upper row, as on the
  // clean page.
  void forward_dot(double x, double y, int* ox, int* oy) const {
    double fx, fy;
    forward(x, y, &fx, &fy);
    *ox = static_cast<int>(std::ceil(fx - 0.5));
    *oy = static_cast<int>(std::ceil(fy - 0.5));
  }
  FormBox box(const FormBox& b) const {
    FormBox out{1 << 30, 1 << 30, -(1 << 30), -(1 << 30)};
    for (const int x : {b.x1, b.x2})
      for (const int y : {b.y1, b.y2}) {
        int tx, ty;
        forward_dot(x, y, &tx, &ty);
        out = {std::min(out.x1, tx), std::min(out.y1, ty), std::max(out.x2, tx), std::max(out.y2, ty)};
      }
    return out;
  }
};

using Dots = std::vector<uint8_t>;  // one byte per dot, row after row, 1 = black

Dots turned(const FormCanvas& clean, const Turn& t) {
  const int w = clean.width(), h = clean.height();
  Dots out(static_cast<size_t>(w) * static_cast<size_t>(h), 0);
  for (int y = 0; y < h; ++y) {
    // The source moves linearly along a row.
    double sx, sy;
    t.back(0, y, &sx, &sy);
    for (int x = 0; x < w; ++x) {
      const double fx = sx + x * t.c, fy = sy - x * t.s;
      out[static_cast<size_t>(y) * w + x] =
          clean.get(static_cast<int>(std::floor(fx + 0.5)), static_cast<int>(std::floor(fy + 0.5))) ? 1 : 0;
    }
  }
  return out;
}

void roughen(Dots& dots, int w, int h, double p, Draw& draw) {
  const Dots before = dots;
  auto at = [&](int x, int y) { return before[static_cast<size_t>(y) * w + x]; };
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const uint8_t v = at(x, y);
      const bool edge = (x > 0 && at(x - 1, y) != v) || (x + 1 < w && at(x + 1, y) != v) ||
                        (y > 0 && at(x, y - 1) != v) || (y + 1 < h && at(x, y + 1) != v);
      if (edge && draw.chance(p)) dots[static_cast<size_t>(y) * w + x] = v ^ 1;
    }
}

void add_noise(Dots& dots, double share, Draw& draw) {
  const auto flips = static_cast<uint64_t>(std::llround(share * static_cast<double>(dots.size())));
  for (uint64_t i = 0; i < flips; ++i) dots[draw.below(dots.size())] ^= 1;
}

}  // namespace

ScannedForm scan_form(const FormCanvas& clean, const ScanDefects& d) {
  const int w = clean.width(), h = clean.height();
  const Turn turn(clean, d.angle_deg);
  Dots dots = turned(clean, turn);
  if (d.roughness > 0) {
    Draw draw(d.seed);
    roughen(dots, w, h, d.roughness, draw);
  }
  if (d.noise > 0) {
    Draw draw(d.seed ^ 0x9E3779B9u);
    add_noise(dots, d.noise, draw);
  }

  // The canvas converts millimetres back to the same dot counts.
  ScannedForm out{FormCanvas(w * 25.4 / clean.dpi(), h * 25.4 / clean.dpi(), clean.dpi()), {}, {}, {}, {}};
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      if (dots[static_cast<size_t>(y) * w + x] != 0) out.page.fill(x, y, x, y);

  for (FormLine l : clean.lines()) {
    // The recorded centre of an even thickness is the upper (left) of the
    // two middle rows (columns); the turn moves the true centre between them.
    const double half = ((l.thickness - 1) % 2) / 2.0;
    const double hx = l.kind == 0 ? half : 0, hy = l.kind == 1 ? half : 0;
    turn.forward_dot(l.x1 + hx, l.y1 + hy, &l.x1, &l.y1);
    turn.forward_dot(l.x2 + hx, l.y2 + hy, &l.x2, &l.y2);
    out.lines.push_back(l);
  }
  for (const FormBox& b : clean.bars()) out.bars.push_back(turn.box(b));
  for (const FormBox& b : clean.blobs()) out.blobs.push_back(turn.box(b));
  for (const FormBox& b : clean.halftones()) out.halftones.push_back(turn.box(b));
  return out;
}

}  // namespace testkit
