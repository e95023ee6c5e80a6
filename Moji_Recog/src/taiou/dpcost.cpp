// The DP contour matcher's arithmetic.
//
// Index
//   angles   dp_atan, dp_direction
//   cost     band_of, local_cost, dp_cost
//
// The cost keeps two lines of its table, along the table's shorter side,
// in fixed buffers: the matcher runs in its caller's fixed work area and
// takes no other memory.
#include "Moji_Recog/src/taiou/dpcost.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace glyphcore {
namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr int kAtanTerms = 17;
constexpr size_t kMaxCells = 3839;
// The shorter side of a table within kMaxCells: at most its square root.
constexpr size_t kMaxShorter = 61;
static_assert(kMaxShorter * kMaxShorter <= kMaxCells && (kMaxShorter + 1) * (kMaxShorter + 1) > kMaxCells);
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
  // Cell (i, j) from its left, upper and upper-left neighbours; cells
  // outside the band hold kDpNoMatch. The table is the same whichever way
  // it is filled.
  auto cell = [&](size_t i, size_t j, double left, double up, double diag) {
    const Band band = band_of(i, m, n, half);
    const long jl = static_cast<long>(j);
    if (jl < band.lo || jl > band.hi) return kDpNoMatch;
    if (i == 0 && j == 0) return 2.0 * std::fabs(a[0] - b[0]);
    if (i == 0) return left + std::fabs(a[0] - b[j]);
    if (j == 0) return up + std::fabs(a[i] - b[0]);
    return local_cost(a[i], b[j]) + std::min({left, up, diag});
  };
  // Two lines of the table along its shorter side, so that the cost needs
  // no memory beyond these fixed buffers.
  double line[2][kMaxShorter];
  double* prev = line[0];
  double* cur = line[1];
  if (n <= m) {
    // Row by row: prev is row i - 1, cur row i.
    for (size_t i = 0; i < m; ++i) {
      for (size_t j = 0; j < n; ++j)
        cur[j] = cell(i, j, j > 0 ? cur[j - 1] : kDpNoMatch, i > 0 ? prev[j] : kDpNoMatch,
                      i > 0 && j > 0 ? prev[j - 1] : kDpNoMatch);
      std::swap(prev, cur);
    }
    return prev[n - 1] / static_cast<double>(m + n);
  }
  // Column by column: prev is column j - 1, cur column j.
  for (size_t j = 0; j < n; ++j) {
    for (size_t i = 0; i < m; ++i)
      cur[i] = cell(i, j, j > 0 ? prev[i] : kDpNoMatch, i > 0 ? cur[i - 1] : kDpNoMatch,
                    i > 0 && j > 0 ? prev[i - 1] : kDpNoMatch);
    std::swap(prev, cur);
  }
  return prev[m - 1] / static_cast<double>(m + n);
}

}  // namespace glyphcore
