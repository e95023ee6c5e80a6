// Robust least-squares line fit (see lsqfit.h).
//
// Sums are kept relative to the first point, in 64-bit integers: a page's
// coordinates squared and summed over many points pass 32 bits.
#include "pagematch/reform/lsqfit.h"

#include <cmath>
#include <memory>
#include <new>

namespace trw {

// Solves the normal equations on coordinates relative to (x0, y0), then moves the intercept back,
// since y = a(x − x0) + c + y0. The variance is the mean squared vertical residual, expanded from
// the sums. For (0,0), (1,1), (2,2): d = 15 − 9 = 6, a = 1, c = 0, v = 0.
int32_t lsq_from_sums(int64_t n, int32_t x0, int32_t y0, int64_t sx, int64_t sy, int64_t sxx, int64_t syy,
                      int64_t sxy, double* slope, double* intercept, double* variance) {
  if (n == 0) return -1;
  const double dn = static_cast<double>(n);
  const double Sx = static_cast<double>(sx), Sy = static_cast<double>(sy);
  const double Sxx = static_cast<double>(sxx), Syy = static_cast<double>(syy), Sxy = static_cast<double>(sxy);
  const double d = dn * Sxx - Sx * Sx;
  // d is zero when all x are equal.
  if (d == 0.0) return -1;
  const double a = (dn * Sxy - Sx * Sy) / d;
  const double c = (Sxx * Sy - Sx * Sxy) / d;
  const double v = (c * c * dn + Sxx * a * a + Syy - 2.0 * a * Sxy - 2.0 * c * Sy + 2.0 * c * a * Sx) / dn;
  *slope = a;
  *intercept = static_cast<double>(y0) + c - a * static_cast<double>(x0);
  *variance = v;
  return 0;
}

int32_t lsq_line_fit(const LSQ_POINT* points, int32_t n, double* slope, double* intercept, double threshold) {
  if (n < 1 || points == nullptr) return -3;
  // The () zero-fills the flags, so no point starts out dropped.
  std::unique_ptr<uint8_t[]> dropped(new (std::nothrow) uint8_t[static_cast<size_t>(n)]());
  if (!dropped) return -1;
  const int32_t x0 = points[0].x;
  const int32_t y0 = points[0].y;
  int64_t cnt = n, sx = 0, sy = 0, sxx = 0, syy = 0, sxy = 0;
  for (int32_t i = 0; i < n; ++i) {
    const int64_t dx = static_cast<int64_t>(points[i].x) - x0;
    const int64_t dy = static_cast<int64_t>(points[i].y) - y0;
    sx += dx;
    sy += dy;
    sxx += dx * dx;
    syy += dy * dy;
    sxy += dx * dy;
  }
  double a = 0, b = 0, v = 0;
  if (lsq_from_sums(cnt, x0, y0, sx, sy, sxx, syy, sxy, &a, &b, &v) != 0) return -3;

  // Residuals are measured in y, not perpendicular to the line. A point at 2 sigma or more is
  // dropped, so with v = 4 a residual of exactly 4 goes.
  while (v > threshold) {
    const double sigma2 = 2.0 * std::sqrt(v);
    int32_t removed = 0;
    // Removals go into copies of the sums and are committed only after the pass, so a round that
    // would leave under 5 points changes nothing.
    int64_t ncnt = cnt, nsx = sx, nsy = sy, nsxx = sxx, nsyy = syy, nsxy = sxy;
    for (int32_t i = 0; i < n; ++i) {
      if (dropped[static_cast<size_t>(i)]) continue;
      const double r = std::fabs(static_cast<double>(points[i].y) - (a * static_cast<double>(points[i].x) + b));
      if (r < sigma2) continue;
      dropped[static_cast<size_t>(i)] = 1;
      ++removed;
      const int64_t dx = static_cast<int64_t>(points[i].x) - x0;
      const int64_t dy = static_cast<int64_t>(points[i].y) - y0;
      --ncnt;
      nsx -= dx;
      nsy -= dy;
      nsxx -= dx * dx;
      nsyy -= dy * dy;
      nsxy -= dx * dy;
    }
    // Too few points left to trust a new fit: keep the last one.
    if (removed == 0 || ncnt < 5) break;
    cnt = ncnt, sx = nsx, sy = nsy, sxx = nsxx, syy = nsyy, sxy = nsxy;
    // A refit that fails because the remaining x are all equal returns -3 with the outputs
    // unwritten.
    if (lsq_from_sums(cnt, x0, y0, sx, sy, sxx, syy, sxy, &a, &b, &v) != 0) return -3;
    // Once 5 points remain, no further round runs.
    if (cnt <= 5) break;
  }
  *slope = a;
  *intercept = b;
  return 0;
}

}  // namespace trw
