// The least-squares skew fit of point pairs, solved once for every caller.
//
// A pair maps a form point (x, y) to a page point (X, Y). The skew model
// reads X = a (x - c y) + ox and Y = b (c x + y) + oy: magnifications a and
// b along the two axes and a small skew c. Its callers (the triangle
// estimate of the image search and the fit of remapped pairs) gather their
// sums each in their own way, since the arithmetic of each sum is part of
// its result (one shifts the coordinates and forms products in whole
// numbers, the other sums plain doubles); the solve from the sums is the
// same and lives here. The full affine fit of the mesh (four coefficients,
// sums taken about the first point) is another model and keeps its own.
#pragma once
#include <cstdint>

#include "pagematch/reform/satconv.h"

namespace trw {

// Sums over n pairs: first powers, squares and cross products of the form
// (x, y) and page (X, Y) coordinates.
struct PairSums {
  double n = 0;
  double sx = 0, sy = 0, sX = 0, sY = 0;
  double sxx = 0, syy = 0, sxy = 0;
  double sxX = 0, syY = 0, sXy = 0, sxY = 0;
};

struct SkewFit {
  double a = 1.0, b = 1.0, c = 0.0;
  int32_t ox = 0, oy = 0;
};

enum class SkewFitResult {
  kSolved,      // a, b, c and the offsets are set
  kSingular,    // the pairs fix no magnification: nothing is set
  kNoSkew,      // a and b are set; the skew has no solution (c = 0), the
                // offsets are those of c = 0
};

// Solves the skew model from `s` (n > 0). The centred moments are formed as
// s_uv - s_u s_v / n, and every product and sum in the order given, so a
// caller's result does not change with the move to this routine.
inline SkewFitResult solve_skew_fit(const PairSums& s, SkewFit* fit) {
  const double n = s.n;
  const double cxx = s.sxx - s.sx * s.sx / n, cyy = s.syy - s.sy * s.sy / n, cxy = s.sxy - s.sx * s.sy / n;
  const double cxX = s.sxX - s.sx * s.sX / n, cyY = s.syY - s.sy * s.sY / n;
  const double cXy = s.sXy - s.sX * s.sy / n, cxY = s.sxY - s.sx * s.sY / n;
  const double det = cxx * cyy - cxy * cxy;
  const double na = cxX * cyy - cXy * cxy, nb = cyY * cxx - cxy * cxY;
  if (det == 0 || na == 0 || nb == 0) return SkewFitResult::kSingular;
  const double a = na / det, b = nb / det;
  const double d = cyy * a * a + cxx * b * b;
  const double c = d != 0 ? -((a * cXy - b * cxY) - (a * a - b * b) * cxy) / d : 0.0;
  fit->a = a;
  fit->b = b;
  fit->c = c;
  fit->ox = trunc_sat32((s.sX - (s.sx - s.sy * c) * a) / n);
  fit->oy = trunc_sat32((s.sY - (c * s.sx + s.sy) * b) / n);
  return d != 0 ? SkewFitResult::kSolved : SkewFitResult::kNoSkew;
}

}  // namespace trw
