// Least-squares line fit y = slope * x + intercept through integer points,
// with rejection of points two standard deviations or more off the line.
// The reference-mark stage fits the edges of a mark with it.
#pragma once
#include <cstdint>

namespace trw {

struct LSQ_POINT {
  int32_t x;
  int32_t y;
};

// One fit from sums taken relative to (x0, y0). -1 when n = 0 or the points
// cannot define a line (all x equal); outputs untouched then.
int32_t lsq_from_sums(int64_t n, int32_t x0, int32_t y0, int64_t sx, int64_t sy, int64_t sxx, int64_t syy,
                      int64_t sxy, double* slope, double* intercept, double* variance);

// Fits, then while the mean squared residual exceeds `threshold` drops the
// points at 2 sigma or more and fits again (stopping when nothing is dropped
// or too few points would remain). 0; -1 no memory; -3 all x equal (or no
// points). Outputs are written only on success.
int32_t lsq_line_fit(const LSQ_POINT* points, int32_t n, double* slope, double* intercept, double threshold);

}  // namespace trw
