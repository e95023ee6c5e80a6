// The drawing steps the sample sources share: a grey canvas (coverage 0 to
// 1), pen strokes drawn onto it with soft edges, geometric and elastic
// warps, thresholding, stroke thickening and thinning, specks, and the final
// trim to the ink with a white margin.
//
//   dicbuild::Rng rng(dicbuild::mix_seed({seed, code, dpi, i}));
//   dicbuild::Grey g = dicbuild::Grey::from_glyph(renderer.render_grey(U'7', 10, 240));
//   g = dicbuild::warp(g, dicbuild::Warp::random(rng, dicbuild::kHandwritingWarp, em_px));
//   testkit::Bitmap b = dicbuild::to_sample_image(dicbuild::threshold(g, 0.5));
//
// Everything is deterministic: the generator is our own, the arithmetic the
// same on every thread.
#pragma once
#include <cstdint>
#include <initializer_list>
#include <vector>

#include "testkit/bitdraw.h"
#include "testkit/glyph.h"

namespace dicbuild {

// splitmix64: a small generator whose sequence no library change can alter.
class Rng {
 public:
  explicit Rng(uint64_t seed) : s_(seed) {}
  uint64_t next() {
    uint64_t z = (s_ += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
  }
  double unit() { return static_cast<double>(next() >> 11) * 0x1.0p-53; }   // [0, 1)
  double range(double lo, double hi) { return lo + (hi - lo) * unit(); }
  double symmetric(double a) { return range(-a, a); }
  int below(int n) { return static_cast<int>(next() % static_cast<uint64_t>(n)); }
  bool chance(double p) { return unit() < p; }
  // A normal deviate (Box-Muller), clipped to 3 sigma.
  double normal(double sigma);

 private:
  uint64_t s_;
};

// One seed from several numbers, order-sensitive.
uint64_t mix_seed(std::initializer_list<uint64_t> parts);

struct PointF {
  double x = 0, y = 0;
};

struct Grey {
  int width = 0, height = 0;
  std::vector<float> v;  // coverage 0..1, row by row
  Grey() = default;
  Grey(int w, int h) : width(w), height(h), v(static_cast<size_t>(w) * h, 0.0f) {}
  float at(int x, int y) const { return v[static_cast<size_t>(y) * width + x]; }
  float& at(int x, int y) { return v[static_cast<size_t>(y) * width + x]; }
  // Bilinear sample at a point in pixel coordinates (pixel centres at +0.5);
  // 0 outside.
  float sample(double x, double y) const;
  static Grey from_glyph(const testkit::GreyGlyph& g);
  // From 8-bit ink values (0 paper, 255 ink).
  static Grey from_ink(const uint8_t* ink, int width, int height);
};

// Draws a pen stroke through the points (pixel coordinates) with round ends
// and soft edges; the canvas keeps the larger coverage.
void draw_stroke(Grey& g, const std::vector<PointF>& points, double radius);

// A smooth curve through the control points (Catmull-Rom), `steps` points per
// span; a single point stays a dot.
std::vector<PointF> smooth(const std::vector<PointF>& control, int steps);

// A smooth random displacement over the unit square: offsets on a coarse
// grid, bilinear between them. at() answers the displacement in the units of
// `amplitude` for a point given in the unit square.
class Elastic {
 public:
  Elastic() = default;
  Elastic(Rng& rng, double amplitude, int grid = 4);
  PointF at(double u, double v) const;

 private:
  int n_ = 0;
  std::vector<double> dx_, dy_;
};

// The strength of the random distortion of a style of writing.
struct WarpRange {
  double slant = 0;       // ± horizontal shear
  double rotate = 0;      // ± radians
  double aspect = 0;      // width scaled by 1 ± aspect
  double elastic = 0;     // largest elastic offset, as a part of the character's size
};
inline constexpr WarpRange kHandwritingWarp{0.25, 0.07, 0.15, 0.045};
inline constexpr WarpRange kFontHandwritingWarp{0.2, 0.06, 0.12, 0.035};

// A geometric distortion of one character: shear, rotation and width about
// the centre of the character box, then the elastic offsets.
struct Warp {
  double slant = 0, rotate = 0, xscale = 1;
  Elastic elastic;
  double size = 1;  // the character box's size in pixels, which the elastic offsets scale with

  static Warp random(Rng& rng, const WarpRange& range, double size);
  // Where a point of a box of `w` x `h` goes (before the result is trimmed).
  PointF apply(PointF p, double w, double h) const;
};

// Warps a canvas: each output pixel samples the source where the inverse
// affine map sends it, moved by the elastic offsets. The result is large
// enough to hold the moved ink.
Grey warp(const Grey& g, const Warp& w);

// Black where the coverage reaches `level`.
testkit::Bitmap threshold(const Grey& g, double level);
// One step of growing or shrinking the ink (3 x 3 neighbourhood).
testkit::Bitmap thicken(const testkit::Bitmap& b);
testkit::Bitmap thin(const testkit::Bitmap& b);
// Strokes `steps` pixels wider (positive) or narrower (negative); thinning
// stops where it would take more than half the ink.
testkit::Bitmap change_thickness(const testkit::Bitmap& b, int steps);
// A few small ink specks near the character, as dust on a scan.
void add_specks(testkit::Bitmap& b, Rng& rng, int count);
// The ink trimmed to its box, with `margin` white pixels around it.
testkit::Bitmap to_sample_image(const testkit::Bitmap& b, int margin = 2);

// Pixels for a length in millimetres at a resolution.
inline double mm_to_px(double mm, int dpi) { return mm * dpi / 25.4; }

}  // namespace dicbuild
