// Label matching: the label groups of the dictionary are paired with those
// of the page, each kind apart, in order, under the one magnification that
// makes the total line length of the pairs agree best.
#include <algorithm>
#include <cstdlib>
#include <new>

#include "pagematch/almatch/alline.h"
#include "pagematch/reform/satconv.h"
#include "pagematch/reform/trwlog.h"

namespace trw::al {

namespace {

// 3% of the dictionary average, at least 1: an average of 200 allows 6.
int32_t tolerance(const AL_LABEL& l) { return std::max(1, static_cast<int32_t>(0.03 * l.avg_length)); }

// The first page label at or after k that can pair with dictionary label
// `a` under the scale s; -1 when none.
int partner(const AL_LABEL& a, const AL_LABEL* page, int page_count, int k, double s) {
  // Scanning from k keeps pairs in page order. A page label must share the kind, lie within
  // tolerance of the scaled average, and differ in count by less than 101.
  const int32_t want = trunc_sat32(s * a.avg_length);
  for (int l = std::max(k, 0); l < page_count; ++l) {
    const AL_LABEL& b = page[l];
    if (b.kind != a.kind) continue;
    if (std::abs(int64_t{want} - b.avg_length) > tolerance(a)) continue;
    if (std::abs(int64_t{a.count} - b.count) >= 101) continue;
    return l;
  }
  return -1;
}

int64_t total_length(const AL_LABEL& a, double s) {
  return static_cast<int64_t>(static_cast<double>(a.count) * a.avg_length * s);
}

}  // namespace

int label_match(const AL_LABEL* dic, int dic_count, const AL_LABEL* page, int page_count, int32_t* corr,
                int64_t* cost) {
  std::vector<uint8_t> cand;
  try {
    cand.assign(static_cast<size_t>(dic_count) * static_cast<size_t>(std::max(page_count, 0)), 0);
  } catch (const std::bad_alloc&) {
    TRW_LOGMSG(static_cast<uint32_t>(kNoMemory), "label_match()");
    return kNoMemory;
  }
  auto mark = [&](int i, int j) -> uint8_t& { return cand[static_cast<size_t>(i) * page_count + j]; };
  for (int i = 0; i < dic_count; ++i)
    for (int j = 0; j < page_count; ++j) {
      // Each marked pair, with averages within 12% either way, is tried as an anchor that fixes
      // the scale.
      if (dic[i].avg_length <= 0) continue;
      const double r = static_cast<double>(page[j].avg_length) / dic[i].avg_length;
      mark(i, j) = r > 0.88 && r < 1.12;
    }
  int64_t best = kInf;
  double best_scale = 1.0;
  for (int i = 0; i < dic_count; ++i)
    for (int j = 0; j < page_count; ++j) {
      if (!mark(i, j)) continue;
      const double s = static_cast<double>(page[j].avg_length) / dic[i].avg_length;
      int k = 0;
      int64_t c = 0;
      // A paired label costs the gap between its scaled dictionary total and the page total; an
      // unpaired one costs its whole scaled total, and page labels left over cost nothing.
      // Example: 10 x 100 at 1.05 against 10 x 104 adds 10.
      for (int m = 0; m < dic_count; ++m) {
        int l = m == i ? j : partner(dic[m], page, page_count, k, s);
        if (m != i && l == j) l = -1;
        if (l >= 0) {
          const int64_t b = int64_t{page[l].count} * page[l].avg_length;
          c = sat_below(c + std::abs(total_length(dic[m], s) - b), kInf);
          // A pair used in one trial is no longer tried as an anchor.
          mark(m, l) = 0;
          k = l + 1;
        } else {
          c = sat_below(c + total_length(dic[m], s), kInf);
        }
      }
      if (c < best) {
        best = c;
        best_scale = s;
      }
    }
  // The final pairs come from partner alone under the best scale; with no marked pair that scale
  // stays 1.0 and the cost stays kInf.
  int k = 0;
  for (int m = 0; m < dic_count; ++m) {
    const int l = partner(dic[m], page, page_count, k, best_scale);
    corr[m] = l;
    if (l >= 0) k = l + 1;
  }
  *cost = best;
  return 0;
}

int label_match_main(const AL_LABEL* dic, int dic_count, const AL_LABEL* page, int page_count,
                     std::vector<int32_t>* corr, int64_t* cost_v, int64_t* cost_h) {
  try {
    corr->assign(static_cast<size_t>(std::max(dic_count, 0)), -1);
    // Labels of kind 0 lead the list; dv and pv count them, and each part is matched on its own.
    int dv = 0, pv = 0;
    while (dv < dic_count && dic[dv].kind == 0) ++dv;
    while (pv < page_count && page[pv].kind == 0) ++pv;
    std::vector<int32_t> part(static_cast<size_t>(std::max(dic_count, 1)), -1);
    // cost_h stays unset when the first call fails.
    int r = label_match(dic, dv, page, pv, part.data(), cost_v);
    if (r == 0) {
      for (int m = 0; m < dv; ++m) (*corr)[static_cast<size_t>(m)] = part[static_cast<size_t>(m)];
      r = label_match(dic + dv, dic_count - dv, page + pv, page_count - pv, part.data(), cost_h);
    }
    if (r != 0) {
      TRW_LOGMSG(static_cast<uint32_t>(r), "label_match_main()");
      return r;
    }
    // The second call's page indexes count from page + pv, so pv is added back.
    for (int m = 0; m < dic_count - dv; ++m)
      if (part[static_cast<size_t>(m)] >= 0) (*corr)[static_cast<size_t>(dv + m)] = part[static_cast<size_t>(m)] + pv;
  } catch (const std::bad_alloc&) {
    TRW_LOGMSG(static_cast<uint32_t>(kNoMemory), "label_match_main()");
    return kNoMemory;
  }
  return 0;
}

}  // namespace trw::al
