// Skew from lines: the page's skew from its three longest lines, the lines
// turned by it and shifted so that their smallest coordinates are 0. Words
// 4-7 keep the page's own coordinates throughout.
#include <algorithm>
#include <cmath>
#include <new>

#include "pagematch/almatch/alline.h"
#include "pagematch/reform/satconv.h"
#include "pagematch/reform/trwlog.h"

namespace trw::al {

namespace {
// The value of pi the angle is converted with both ways.
constexpr double kPi = 3.141592;
}  // namespace

// Returns 0 with *angle 0 for no lines and kNoMemory if the copy fails. Otherwise it takes the
// first three lines after a stable sort by cmp_length_desc, averages only the angles within one
// population deviation of their mean, and gives the result in radians. Example: angles of 1, 1 and
// 4 degrees have a mean of 2 and a deviation of about 1.41, so 4 is dropped and the skew is 1
// degree.
int get_skew(const Lines& lines, double* angle) {
  *angle = 0.0;
  const size_t k = std::min<size_t>(lines.size(), 3);
  if (k == 0) return 0;
  Lines copy;
  try {
    copy = lines;
  } catch (const std::bad_alloc&) {
    TRW_LOGMSG(static_cast<uint32_t>(kNoMemory), "malloc");
    TRW_LOGMSG(static_cast<uint32_t>(kNoMemory), "get_skew");
    return kNoMemory;
  }
  // The caller's lines keep their order because the sort works on this copy.
  std::stable_sort(copy.begin(), copy.end(), cmp_length_desc);
  double a[3] = {0, 0, 0};
  double mean = 0;
  for (size_t i = 0; i < k; ++i) {
    const AL_LINE& l = copy[i];
    const double dx = std::abs(l.x2 - l.x1), dy = std::abs(l.y2 - l.y1);
    double v;
    // Kind 1 is measured against the x axis, every other kind against the y axis, and each sign
    // rule is set by which end lies further along.
    if (l.kind == 1) {
      v = std::atan2(dy, dx);
      if (l.y2 > l.y1) v = -v;
    } else {
      v = std::atan2(dx, dy);
      if (l.x1 > l.x2) v = -v;
    }
    // The same kPi converts the value back at the end, so the shortened pi cancels out and only
    // the outlier test works in degrees.
    a[i] = v * 180.0 / kPi;
    mean += a[i];
  }
  mean /= static_cast<double>(k);
  double var = 0;
  for (size_t i = 0; i < k; ++i) var += (a[i] - mean) * (a[i] - mean);
  const double dev = std::sqrt(var / static_cast<double>(k));
  double sum = 0;
  int used = 0;
  for (size_t i = 0; i < k; ++i)
    if (std::abs(a[i] - mean) <= dev) {
      sum += a[i];
      ++used;
    }
  if (used > 0) *angle = sum / used * kPi / 180.0;
  return 0;
}

// Turns the midpoint and both ends of every line about the origin (0, 0), and each result goes
// back through trunc_sat16w. The kind is left as it is.
void lines_rotate(Lines* lines, double angle) {
  const double c = std::cos(angle), s = std::sin(angle);
  auto turn = [&](int16_t& x, int16_t& y) {
    const double ox = x, oy = y;
    x = trunc_sat16w(c * ox - s * oy);
    y = trunc_sat16w(s * ox + c * oy);
  };
  for (AL_LINE& l : *lines) {
    turn(l.mx, l.my);
    turn(l.x1, l.y1);
    turn(l.x2, l.y2);
  }
}

// Shifts the lines by the smallest end coordinates, not by the midpoints, and then recomputes each
// midpoint before the ends are clamped. Example: x ends of 10 and 50 with width 30 become 0 and
// 40, the midpoint becomes 20, and x2 is clamped to 29.
void line_normalize_origin(Lines* lines, int32_t width, int32_t height) {
  // Without this return the minima would stay INT32_MAX.
  if (lines->empty()) return;
  int32_t minx = INT32_MAX, miny = INT32_MAX;
  for (const AL_LINE& l : *lines) {
    minx = std::min({minx, int32_t{l.x1}, int32_t{l.x2}});
    miny = std::min({miny, int32_t{l.y1}, int32_t{l.y2}});
  }
  for (AL_LINE& l : *lines) {
    l.x1 = wrap16(l.x1 - minx);
    l.x2 = wrap16(l.x2 - minx);
    l.y1 = wrap16(l.y1 - miny);
    l.y2 = wrap16(l.y2 - miny);
    l.mx = static_cast<int16_t>((l.x1 + l.x2) / 2);
    l.my = static_cast<int16_t>((l.y1 + l.y2) / 2);
    l.x1 = static_cast<int16_t>(std::min<int32_t>(l.x1, width - 1));
    l.x2 = static_cast<int16_t>(std::min<int32_t>(l.x2, width - 1));
    l.y1 = static_cast<int16_t>(std::min<int32_t>(l.y1, height - 1));
    l.y2 = static_cast<int16_t>(std::min<int32_t>(l.y2, height - 1));
  }
}

}  // namespace trw::al
