// GetParam_Triangle: least-squares fit of skew, magnifications and offsets.
#include "pagematch/isrch/src/suitei.h"

#include "pagematch/reform/pairfit.h"
#include "pagematch/reform/satconv.h"
#include "pagematch/reform/trwlog.h"

namespace trw {

int GetParam_Triangle(const PT_REC* form, const PT_REC* page, int count, double* a, double* d,
                      TRI_ESTIMATE* estimate, int32_t* ox, int32_t* oy) {
  *a = 1.0;
  *d = 1.0;
  *ox = 0;
  *oy = 0;
  *estimate = TRI_ESTIMATE{};
  PairSums s;
  double ux = 0, uy = 0, uxp = 0, uyp = 0;  // unshifted sums for the reference values
  int m = 0;
  for (int i = 0; i < count; ++i) {
    if (page[i].score < 0) continue;
    // Products of the shifted coordinates are formed in whole numbers, as
    // the sums of a page's pixel coordinates are; 64 bits keep them exact.
    const int64_t x = int64_t{form[i].x} + 16, y = int64_t{form[i].y} + 16;
    const int64_t xp = int64_t{page[i].x} + 16, yp = int64_t{page[i].y} + 16;
    s.sx += static_cast<double>(x);
    s.sy += static_cast<double>(y);
    s.sX += static_cast<double>(xp);
    s.sY += static_cast<double>(yp);
    s.sxx += static_cast<double>(x * x);
    s.syy += static_cast<double>(y * y);
    s.sxy += static_cast<double>(x * y);
    s.sxX += static_cast<double>(x * xp);
    s.sXy += static_cast<double>(xp * y);
    s.sxY += static_cast<double>(x * yp);
    s.syY += static_cast<double>(y * yp);
    ux += form[i].x;
    uy += form[i].y;
    uxp += page[i].x;
    uyp += page[i].y;
    ++m;
  }
  if (m < 3) {
    TRW_LOGMSG(static_cast<uint32_t>(-5), "GetParam_Triangle()");
    return -5;
  }
  const double n = m;
  s.n = n;
  // Without a magnification or a skew the estimate keeps its neutral values.
  SkewFit fit;
  if (solve_skew_fit(s, &fit) != SkewFitResult::kSolved) return 0;
  *a = fit.a;
  *d = fit.b;
  *ox = fit.ox;
  *oy = fit.oy;
  estimate->mean_form_x = trunc_sat32(ux / n);
  estimate->mean_form_y = trunc_sat32(uy / n);
  estimate->mean_page_x = trunc_sat32(uxp / n);
  estimate->mean_page_y = trunc_sat32(uyp / n);
  estimate->t = fit.c;
  return 0;
}

}  // namespace trw
