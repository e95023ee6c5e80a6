// Geometry of the image search: the rectangles in which an anchor pattern
// is searched on the page (first from the coarse offset with the full
// tolerances, then from a fitted estimate with narrow ones), and the check
// that drops found patterns which disagree with the estimate.
#include <algorithm>
#include <cmath>

#include "pagematch/isrch/src/isrch.h"
#include "pagematch/reform/satconv.h"
#include "pagematch/reform/trwlog.h"
#include "pagematch/reform/trwparam.h"

namespace trw::is {

namespace {

// Angles given in degrees (the skew limit s) are multiplied by this before sin and cos.
constexpr double kDeg = 0.01745328888888889;

// Corners are clamped as doubles, so that no value out of range is ever
// converted.
int32_t clamp_to(double v, int32_t size) {
  // std::clamp passes NaN through unchanged, and converting NaN to int32_t is undefined, so NaN
  // becomes 0 here.
  if (std::isnan(v)) return 0;
  // A size of 0 or less still gives the range [0, 0]; for example, v = 700 with size 630 becomes
  // 629.
  return static_cast<int32_t>(std::clamp(v, 0.0, static_cast<double>(std::max(size - 1, 0))));
}

// Each corner is clamped on its own axis, so an area lying wholly off one side collapses onto the
// edge column or row instead of being refused.
IS_AREA clamp_area(double x0, double y0, double x1, double y1, int32_t w, int32_t h) {
  return IS_AREA{clamp_to(x0, w), clamp_to(y0, h), clamp_to(x1, w), clamp_to(y1, h)};
}

}  // namespace

// Maps the anchor's form corner, taken relative to (X0, Y0), through a turn by t and scales a, d
// onto the page at (PX, PY), then pads it by tolerances. run_isearch passes a = d = 1, t = 0, X0 =
// Y0 = 0, so px is simply an.x + dx + 32.
IS_AREA presumed_area_coarse(const IS_ANCHOR& an, int32_t w, int32_t h, int32_t cw, int32_t ch, double a,
                             double ta, double d, double td, int32_t X0, int32_t Y0, int32_t PX, int32_t PY,
                             double t, double s) {
  const double u = double(an.x) - X0, v = double(an.y) - Y0;
  const double px = (std::cos(t) * u - std::sin(t) * v) * a + PX;
  const double py = PY + (std::cos(t) * v + std::sin(t) * u) * d;
  // A skew of s turns part of the crop's other side into each axis, so x is padded by S * ch and y
  // by S * cw.
  const double S = std::sin(s * kDeg);
  const int32_t mgn = strategy().is_areamgn;
  // Example: magnify 0.05, skew 2, crop 100 x 80 gives mx = 4 * mgn + (0.0349 * 80 + 100) * 0.05,
  // about 4 * mgn + 5.14.
  double mx = 4.0 * mgn + (S * ch + cw) * ta, my = 4.0 * mgn + (S * cw + ch) * td;
  // Flag 8 is the flag that makes a failed pre-check fatal in IS_PreCheckMain; such windows get
  // five more margins each way.
  if (an.flags & 8) {
    mx += 5.0 * mgn;
    my += 5.0 * mgn;
  }
  // The far corner is pushed by 31 so the 32-pixel pattern starting at the presumed top-left still
  // fits in the area.
  return clamp_area(px - mx, py - my, px + mx + 31, py + my + 31, w, h);
}

// Takes the four extreme combinations of turn t ± s and scales a ± ta, d ± td, and boxes them with
// margin is_areamgn around (PX, PY). run_isearch passes the fitted mean form and page points with
// ta = td = 0.02 and s = 2.
IS_AREA presumed_area_fit(const IS_ANCHOR& an, int32_t w, int32_t h, double a, double ta, double d, double td,
                          int32_t X0, int32_t Y0, int32_t PX, int32_t PY, double t, double s) {
  const double u = double(an.x) - X0, v = double(an.y) - Y0;
  double xs[4], ys[4];
  int n = 0;
  for (const double th : {t - s * kDeg, t + s * kDeg}) {
    const double rx = std::cos(th) * u - std::sin(th) * v, ry = std::sin(th) * u + std::cos(th) * v;
    xs[n] = rx * (a - ta);
    ys[n++] = ry * (d - td);
    xs[n] = rx * (a + ta);
    ys[n++] = ry * (d + td);
  }
  const double minx = *std::min_element(xs, xs + 4), maxx = *std::max_element(xs, xs + 4);
  const double miny = *std::min_element(ys, ys + 4), maxy = *std::max_element(ys, ys + 4);
  const int32_t m = strategy().is_areamgn;
  return clamp_area(PX - m + minx, PY - m + miny, PX + m + 31 + maxx, PY + m + 31 + maxy, w, h);
}

// Compares each found centre with the one predicted by turn t, offset (ox, oy) and scales a, d. It
// takes the mean residual, keeps the points within one spread of it for a second mean, and sets
// the score of points too far from that second mean to -1. est is not read.
int Stat_Check(const IS_ANCHOR* anchors, IS_CAND* found, int count, double a, double d, const TRI_ESTIMATE& est,
               double t, int32_t ox, int32_t oy, const int32_t*) {
  (void)est;
  // ex and ey hold 50 entries, so larger counts are refused before any index.
  if (count > 50) {
    TRW_LOGMSG(static_cast<uint32_t>(kBadArg), "Stat_Check();");
    return kBadArg;
  }
  const double c = std::cos(t), s = std::sin(t);
  double ex[50] = {}, ey[50] = {};
  int live = 0;
  double sx = 0, sy = 0;
  for (int i = 0; i < count; ++i) {
    // Negative scores mean not found or already dropped; such entries take no part and are left as
    // they are.
    if (found[i].score < 0) continue;
    // Pattern centres on both sides.
    const double x = anchors[i].x + 16.0, y = anchors[i].y + 16.0;
    const double px = (ox + x * c - y * s) * a, py = (oy + x * s + y * c) * d;
    ex[i] = found[i].x + 16.0 - px;
    ey[i] = found[i].y + 16.0 - py;
    sx += ex[i];
    sy += ey[i];
    ++live;
  }
  if (live < 2) {
    TRW_LOGMSG(static_cast<uint32_t>(kFewPoints), "Stat_Check();");
    return kFewPoints;
  }
  auto dist = [&](int i, double mx, double my) { return std::hypot(ex[i] - mx, ey[i] - my); };
  // Example with x residuals 0, 1, 10: mean 3.67, s1 = 5.51, the near pair gives m2 = 0.5, and
  // spread 6.74, so 10 (distance 9.5) is dropped unless is_lenthre is above 9.5.
  const double m1x = sx / live, m1y = sy / live;
  double ss = 0;
  for (int i = 0; i < count; ++i)
    if (found[i].score >= 0) ss += dist(i, m1x, m1y) * dist(i, m1x, m1y);
  const double s1 = std::sqrt(ss / (live - 1));
  double m2x = 0, m2y = 0;
  int near = 0;
  for (int i = 0; i < count; ++i)
    if (found[i].score >= 0 && dist(i, m1x, m1y) <= s1) {
      m2x += ex[i];
      m2y += ey[i];
      ++near;
    }
  if (near < 2) {
    TRW_LOGMSG(static_cast<uint32_t>(kFewPoints), "Stat_Check();");
    return kFewPoints;
  }
  m2x /= near;
  m2y /= near;
  ss = 0;
  for (int i = 0; i < count; ++i)
    if (found[i].score >= 0) ss += dist(i, m2x, m2y) * dist(i, m2x, m2y);
  // The second spread is still taken over every live point; is_lenthre sets a floor so a tight
  // cluster does not drop points for small residuals.
  const double limit = std::max(strategy().is_lenthre, std::sqrt(ss / (live - 1)));
  for (int i = 0; i < count; ++i)
    if (found[i].score >= 0 && dist(i, m2x, m2y) > limit) found[i].score = -1;
  return kOk;
}

}  // namespace trw::is
