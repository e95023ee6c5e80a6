// The anchor pre-check: each window's pattern is searched again on views of
// the blank form turned and scaled to the limits the matcher allows, with
// the search used at match time; patterns found in place, clearly better
// than any look-alike, under nearly all conditions stay usable.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "pagematch/isrch/src/isrch.h"
#include "pagematch/reform/bitrow.h"
#include "pagematch/reform/satconv.h"
#include "pagematch/reform/trwlog.h"
#include "pagematch/reform/trwparam.h"

namespace trw::is {

namespace {
// Angles given in degrees (skew_deg) are multiplied by this before sin and cos.
constexpr double kDeg = 0.01745328888888889;
// Side of the square view; the pattern's centre is placed at its middle, 48.
constexpr int32_t kView = 96;
}  // namespace

// Builds a 96 x 96 view by inverse mapping. Each view pixel's offset from 48 is divided by the
// scales, turned by the skew and read from the quarter image around the anchor centre (x + 16, y +
// 16). Source points off the quarter image stay blank. Example: hs = 1.05, i = 69 and no skew read
// column x + 36.
int IMG_TransForm(const TRW_IMAGE* quarter, TRW_IMAGE* view, const IS_ANCHOR& rec, double hs, double vs,
                  double skew_deg) {
  // Any image the view already holds is released before the new blank is made.
  image_free(view);
  if (image_blank(view, kView, kView, quarter->xdpi, quarter->ydpi) != kOk) {
    IS_TRACE(kNoMemory, "IMG_TransForm()");
    return kNoMemory;
  }
  const double sn = std::sin(skew_deg * kDeg), cs = std::cos(skew_deg * kDeg);
  for (int32_t j = 0; j < kView; ++j)
    for (int32_t i = 0; i < kView; ++i) {
      const double u = (i - 48) / hs, w = (j - 48) / vs;
      const int32_t sx = trunc_sat32(sn * w + cs * u + rec.x + 16);
      const int32_t sy = trunc_sat32(cs * w - sn * u + rec.y + 16);
      if (sx >= 0 && sy >= 0 && sx < quarter->width && sy < quarter->height &&
          plat::bits::get_b(quarter->bits, static_cast<size_t>(quarter->bytes), sx, sy))
        plat::bits::set_b(view->bits, static_cast<size_t>(view->bytes), i, j, true);
    }
  return kOk;
}

// For each anchor, searches its pattern over the whole turned and scaled view with the flag-driven
// search used at match time. dist[i] records how far the best hit's centre lies from the view
// centre. sep[i] records the score gap between the first and second candidates. Both arrays need
// count entries.
int IS_PreCheck(const TRW_IMAGE* quarter, int count, IS_ANCHOR* recs, const TRW_IMAGE* pats, double hs, double vs,
                int32_t* sep, double* dist, double skew_deg) {
  // The negated test also refuses NaN; the scales divide the view offsets in IMG_TransForm.
  if (!(hs > 0) || !(vs > 0)) {
    IS_TRACE(kBadArg, "IS_PreCheck()");
    return kBadArg;
  }
  for (int i = 0; i < count; ++i) {
    HeapImage view, map, pat;
    if (const int rc = IMG_TransForm(quarter, view.get(), recs[i], hs, vs, skew_deg)) {
      IS_TRACE(rc, "IS_PreCheck()");
      return rc;
    }
    if (box_map(view.get(), map.get()) != kOk || image_dup(pat.get(), &pats[i]) != kOk) {
      IS_TRACE(kNoMemory, "IS_PreCheck()");
      return kNoMemory;
    }
    IS_CAND cand[kCands] = {};
    if (const int rc = search_by_flags(view.get(), pat.get(), recs[i].flags, 0, 0, kView - 1, kView - 1, cand,
                                       map.get())) {
      IS_TRACE(rc, "IS_PreCheck()");
      return rc;
    }
    // Example: a best candidate at (30, 34) has its centre at (46, 50), so dist = sqrt(8), about
    // 2.83.
    dist[i] = std::sqrt(std::pow(48.0 - (cand[0].x + 16), 2) + std::pow(48.0 - (cand[0].y + 16), 2));
    sep[i] = cand[0].score - cand[1].score;
  }
  return kOk;
}

// Runs IS_PreCheck under each allowed condition, each filling its own 50-entry stripe of sep and
// dist, then rates every anchor by how many conditions found it in place and by its mean score gap
// there. It finally sorts the anchors best first.
int IS_PreCheckMain(const TRW_IMAGE* quarter, int count, IS_ANCHOR* recs, const TRW_IMAGE* pats, double s,
                    double h, double v, int32_t, const TRW_IMAGE*) {
  // Each condition's results sit in a stripe of 50 entries, so more anchors would overrun it.
  if (count > 50) {
    IS_TRACE(kBadArg, "IS_PreCheckMain()");
    return kBadArg;
  }
  const int32_t mode = strategy().is_precheck;
  // Mode 0 leaves every state untouched.
  if (mode == 0) return kOk;
  struct Cond {
    double skew, hs, vs;
  };
  std::vector<Cond> conds;
  // Mode 8 tries all eight sign combinations of skew, horizontal and vertical scale; any other
  // mode tries four, with both scales growing or both shrinking.
  if (mode == 8) {
    for (const double sk : {s, -s})
      for (const double vv : {1 + v, 1 - v})
        for (const double hh : {1 + h, 1 - h}) conds.push_back({sk, hh, vv});
  } else {
    conds = {{s, 1 + h, 1 + v}, {s, 1 - h, 1 - v}, {-s, 1 + h, 1 + v}, {-s, 1 - h, 1 - v}};
  }
  const int C = static_cast<int>(conds.size());
  std::vector<int32_t> sep(static_cast<size_t>(C) * 50);
  std::vector<double> dist(static_cast<size_t>(C) * 50);
  for (int k = 0; k < C; ++k)
    if (const int rc = IS_PreCheck(quarter, count, recs, pats, conds[static_cast<size_t>(k)].hs,
                                   conds[static_cast<size_t>(k)].vs, &sep[static_cast<size_t>(k) * 50],
                                   &dist[static_cast<size_t>(k) * 50], conds[static_cast<size_t>(k)].skew)) {
      IS_TRACE(rc, "IS_PreCheckMain()");
      return rc;
    }
  const double difok = strategy().is_difok;
  const int32_t dmeanok = strategy().is_dmeanok;
  for (int i = 0; i < count; ++i) {
    int c = 0;
    int64_t sum = 0;
    for (int k = 0; k < C; ++k)
      if (dist[static_cast<size_t>(k) * 50 + i] <= difok) {
        ++c;
        sum += sep[static_cast<size_t>(k) * 50 + i];
      }
    // An anchor found under no condition gets mean 0.
    const int64_t mean = c ? sum / c : 0;
    // An anchor may miss at most two conditions. For example, with C = 4 it needs c ≥ 2, and with
    // C = 8 it needs c ≥ 6. A kept anchor's state is c * 10000, so anchors found more often sort
    // first.
    recs[i].state = (c < C - 2 || mean < dmeanok) ? -1 : c * 10000;
  }
  // A flag-8 window that turned out unusable fails the whole pre-check rather than just being
  // dropped.
  for (int i = 0; i < count; ++i)
    if ((recs[i].flags & 8) && recs[i].state < 0) {
      IS_TRACE(kMarkFailed, "IS_PreCheckMain()");
      return kMarkFailed;
    }
  // Equal states keep the window list's order.
  std::stable_sort(recs, recs + count, [](const IS_ANCHOR& a, const IS_ANCHOR& b) { return a.state > b.state; });
  return kOk;
}

}  // namespace trw::is
