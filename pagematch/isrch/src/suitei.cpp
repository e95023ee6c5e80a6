// GetParam_Triangle: least-squares fit of skew, magnifications and offsets.
#include "pagematch/isrch/src/suitei.h"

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
  double sx = 0, sy = 0, sxp = 0, syp = 0, sxx = 0, syy = 0, sxy = 0, sxxp = 0, sxpy = 0, sxyp = 0, syyp = 0;
  double ux = 0, uy = 0, uxp = 0, uyp = 0;  // unshifted sums for the reference values
  int m = 0;
  for (int i = 0; i < count; ++i) {
    if (page[i].score < 0) continue;
    // Products of the shifted coordinates are formed in whole numbers, as
    // the sums of a page's pixel coordinates are; 64 bits keep them exact.
    const int64_t x = int64_t{form[i].x} + 16, y = int64_t{form[i].y} + 16;
    const int64_t xp = int64_t{page[i].x} + 16, yp = int64_t{page[i].y} + 16;
    sx += static_cast<double>(x);
    sy += static_cast<double>(y);
    sxp += static_cast<double>(xp);
    syp += static_cast<double>(yp);
    sxx += static_cast<double>(x * x);
    syy += static_cast<double>(y * y);
    sxy += static_cast<double>(x * y);
    sxxp += static_cast<double>(x * xp);
    sxpy += static_cast<double>(xp * y);
    sxyp += static_cast<double>(x * yp);
    syyp += static_cast<double>(y * yp);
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
  const double cxx = sxx - sx * sx / n, cyy = syy - sy * sy / n, cxy = sxy - sx * sy / n;
  const double cxxp = sxxp - sx * sxp / n, cxpy = sxpy - sxp * sy / n;
  const double cxyp = sxyp - sx * syp / n, cyyp = syyp - sy * syp / n;
  const double det = cxx * cyy - cxy * cxy;
  const double p = cxxp * cyy - cxpy * cxy;
  const double q = cyyp * cxx - cxy * cxyp;
  if (det == 0 || p == 0 || q == 0) return 0;
  const double fa = p / det, fd = q / det;
  const double e = cxx * fd * fd + cyy * fa * fa;
  if (e == 0) return 0;
  const double t = -(fa * cxpy - fd * cxyp - cxy * (fa * fa - fd * fd)) / e;
  *a = fa;
  *d = fd;
  *ox = trunc_sat32((sxp - (sx - t * sy) * fa) / n);
  *oy = trunc_sat32((syp - (t * sx + sy) * fd) / n);
  estimate->mean_form_x = trunc_sat32(ux / n);
  estimate->mean_form_y = trunc_sat32(uy / n);
  estimate->mean_page_x = trunc_sat32(uxp / n);
  estimate->mean_page_y = trunc_sat32(uyp / n);
  estimate->t = t;
  return 0;
}

}  // namespace trw
