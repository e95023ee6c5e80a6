// The DP contour matcher's arithmetic.
//
// Index
//   angles   dp_atan, dp_direction
//   cost     band_of, local_cost, dp_cost
//
// The cost keeps two rows of the band only: the matcher's work area is a
// fixed 12 KB, and a row of the band is at most 2 × 39 + 1 cells wide.
#include "Moji_Recog/src/taiou/dpcost.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace glyphcore {
namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr int kAtanTerms = 17;
constexpr size_t kMaxCells = 3839;
constexpr double kOneCornerWeight = 0.05235986;  // 3 degrees in radians
constexpr double kTwoCornerWeight = 0.10471972;  // 6 degrees in radians

struct Band {
  long lo, hi;  // inclusive columns
};

// The band of row i: columns within the half-width of the diagonal's
// column n × (i + 1) / m - 1.
Band band_of(size_t i, size_t m, size_t n, long half) {
  const long centre = static_cast<long>(n * (i + 1) / m) - 1;
  return {std::max(0L, centre - half), std::min(static_cast<long>(n) - 1, centre + half)};
}

bool corner(double v) { return std::fabs(v) > kDpCornerDegrees; }

double local_cost(double a, double b) {
  const double d = std::fabs(a - b);
  double weight = 1.0;
  const bool ca = corner(a), cb = corner(b);
  if (ca != cb) weight = std::fabs(ca ? a : b) * kOneCornerWeight;
  else if (ca && (a > 0) != (b > 0)) weight = std::fabs(a) * kTwoCornerWeight;
  return d * std::max(1.0, weight);
}

}  // namespace

double dp_atan(double x) {
  if (x < 0) return -dp_atan(-x);
  if (x > 1.0) return kPi / 2 - dp_atan(1.0 / x);
  // atan x = x / (1 + x² / (3 + 4x² / (5 + 9x² / (7 + ...)))).
  const double x2 = x * x;
  double t = 2.0 * kAtanTerms + 1.0;
  for (int k = kAtanTerms; k >= 1; --k) t = (2.0 * k - 1.0) + static_cast<double>(k) * k * x2 / t;
  return x / t;
}

double dp_direction(double dx, double dy) {
  if (dx == 0.0 && dy == 0.0) return 0.0;
  if (dx == 0.0) return dy > 0 ? kPi / 2 : -kPi / 2;
  const double base = dp_atan(dy / dx);
  if (dx > 0) return base;
  return dy >= 0 ? base + kPi : base - kPi;
}

double dp_cost(const double* a, size_t m, const double* b, size_t n) {
  if (m == 0 || n == 0 || m * n > kMaxCells) return kDpNoMatch;
  const size_t longer = std::max(m, n), shorter = std::min(m, n);
  const long half = std::max<long>(static_cast<long>(longer / shorter), longer <= 6 ? 2 : 3);
  std::vector<double> prev(n, kDpNoMatch), cur(n, kDpNoMatch);
  for (size_t i = 0; i < m; ++i) {
    const Band band = band_of(i, m, n, half);
    std::fill(cur.begin(), cur.end(), kDpNoMatch);
    for (long j = band.lo; j <= band.hi; ++j) {
      const size_t k = static_cast<size_t>(j);
      if (i == 0 && k == 0) {
        cur[0] = 2.0 * std::fabs(a[0] - b[0]);
      } else if (i == 0) {
        cur[k] = cur[k - 1] + std::fabs(a[0] - b[k]);
      } else if (k == 0) {
        cur[0] = prev[0] + std::fabs(a[i] - b[0]);
      } else {
        cur[k] = local_cost(a[i], b[k]) + std::min({cur[k - 1], prev[k], prev[k - 1]});
      }
    }
    std::swap(prev, cur);
  }
  return prev[n - 1] / static_cast<double>(m + n);
}

}  // namespace glyphcore
