// The statistics check of line matching: each matched page point is held
// against where the fitted transform puts its form point; pairs that
// disagree with the rest are rejected and the others get an integer
// residual, which decides what survives thinning. (The image search has a
// check of its own, with other arguments, in its own module.)
#include <algorithm>
#include <cmath>

#include "pagematch/almatch/alline.h"
#include "pagematch/reform/satconv.h"
#include "pagematch/reform/trwlog.h"
#include "pagematch/reform/trwparam.h"

namespace trw::al {

int Stat_Check(const PT_REC* form, PT_REC* page, int count, double xmag, double ymag, const TRI_ESTIMATE& angles,
               int32_t ox, int32_t oy) {
  if (count > 1024) {
    TRW_LOGMSG(static_cast<uint32_t>(kBounds), "Stat_Check();");
    return kBounds;
  }
  const double c = std::cos(angles.t), s = std::sin(angles.t);
  struct Err {
    double x, y;
  };
  Err e[1024];
  int live = 0;
  double sx = 0, sy = 0;
  for (int i = 0; i < count; ++i) {
    if (page[i].score < 0) continue;
    const double x = form[i].x, y = form[i].y;
    const double px = (ox + x * c - y * s) * xmag, py = (oy + x * s + y * c) * ymag;
    e[i] = {page[i].x - px, page[i].y - py};
    sx += e[i].x;
    sy += e[i].y;
    ++live;
  }
  if (live < 2) {
    TRW_LOGMSG(static_cast<uint32_t>(kUnusable), "Stat_Check();");
    return kUnusable;
  }
  const double m1x = sx / live, m1y = sy / live;
  auto dist = [&](int i, double mx, double my) { return std::hypot(e[i].x - mx, e[i].y - my); };
  double ss = 0;
  for (int i = 0; i < count; ++i)
    if (page[i].score >= 0) ss += dist(i, m1x, m1y) * dist(i, m1x, m1y);
  const double s1 = std::sqrt(ss / (live - 1));
  double m2x = 0, m2y = 0;
  int near = 0;
  for (int i = 0; i < count; ++i)
    if (page[i].score >= 0 && dist(i, m1x, m1y) <= s1) {
      m2x += e[i].x;
      m2y += e[i].y;
      ++near;
    }
  if (near < 2) {
    TRW_LOGMSG(static_cast<uint32_t>(kUnusable), "Stat_Check();");
    return kUnusable;
  }
  m2x /= near;
  m2y /= near;
  ss = 0;
  for (int i = 0; i < count; ++i)
    if (page[i].score >= 0) ss += dist(i, m2x, m2y) * dist(i, m2x, m2y);
  const double s2 = std::sqrt(ss / (live - 1));
  const double limit = std::max(strategy().is_lenthre, s2);
  for (int i = 0; i < count; ++i) {
    if (page[i].score < 0) continue;
    const double d2 = dist(i, m2x, m2y);
    page[i].score = d2 > limit ? -1 : trunc_sat32(d2 * 10000);
  }
  return 0;
}

}  // namespace trw::al
