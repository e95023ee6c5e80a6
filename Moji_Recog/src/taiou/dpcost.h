// The DP contour matcher's arithmetic (internal): the banded DP cost of two
// turning-angle sequences, the continued-fraction arctangent and the
// direction of a vector. The contour analysis and the matching that use
// them are built on these.
//
// Index
//   angles   dp_atan, dp_direction, kDegreesPerRadian
//   cost     kDpNoMatch, kDpCornerDegrees, dp_cost
#pragma once
#include <cstddef>

namespace glyphcore {

inline constexpr double kDegreesPerRadian = 57.2958;

// The arctangent of x in radians, from a continued fraction evaluated from
// its 17th term down (arguments beyond 1 through pi/2 - atan(1/x)).
double dp_atan(double x);
// The direction of the vector (dx, dy) in radians, -pi .. pi, measured as
// atan2(dy, dx); 0 for the zero vector.
double dp_direction(double dx, double dy);

// The cost of sequences with more than 3839 cell pairs: no match.
inline constexpr double kDpNoMatch = 2864790.0;
// A point whose turn exceeds this (0.6 radian, in degrees) is a corner.
inline constexpr double kDpCornerDegrees = 34.37748;

// The banded DP cost of the character's turning angles a[0 .. m) against a
// model's b[0 .. n) (degrees): kDpNoMatch when m × n exceeds 3839;
// otherwise the last cell of the table filled along the band around the
// diagonal (half-width the ratio of the longer to the shorter length, at
// least 3, or 2 when the longer is 6 or less), divided by m + n. The first
// row and column accumulate |a - b| (the very first cell twice); every
// other cell in the band is its local cost plus the least of its left,
// upper and upper-left neighbours, cells outside the band holding
// kDpNoMatch. The local cost is |a_i - b_j| times a weight of at least 1:
// with exactly one corner, its turn × 0.05235986; with two corners of the
// same sense 1, of opposite senses the character's turn × 0.10471972.
// m and n must be at least 1.
double dp_cost(const double* a, size_t m, const double* b, size_t n);

}  // namespace glyphcore
