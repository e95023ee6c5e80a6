// Extraction parameters and the process-wide line limits.
//
//   vct_prm_default      fills VCT_PRM from millimetre defaults
//   set_*                the six line limits read by the line-list cleaning
#include <algorithm>
#include <cstdint>

#include "Rulegrid/rulegrid_internal.h"

namespace rulegrid {

LineLimits& line_limits() {
  // Process-wide on purpose: callers set the limits before a cleaning run.
  static LineLimits limits;
  return limits;
}

VCT_PRM bounded_params(const VCT_PRM& prm) {
  constexpr int32_t kBound = 1 << 20;
  VCT_PRM out = prm;
  for (int32_t* f : {&out.max_width, &out.min_length, &out.dot_width_max, &out.dot_dash_max,
                     &out.dot_gap_max, &out.dilate_rows, &out.dilate_cols, &out.dilate_rounds,
                     &out.max_peak_width, &out.edge_step, &out.min_aspect, &out.join_short,
                     &out.join_min, &out.join_gap, &out.width_diff_max, &out.merge_gap,
                     &out.chain_min, &out.seed_class_min})
    *f = std::clamp(*f, -kBound, kBound);
  return out;
}

namespace {

// Millimetres (as hundredths) to pixels at `per_metre` dots per metre,
// rounded to the nearest pixel with halves upward.
int32_t mm(int64_t hundredths, int64_t per_metre) {
  return static_cast<int32_t>((hundredths * per_metre + 50000) / 100000);
}

int swap_limit(int& slot, int value) {
  const int old = slot;
  slot = value;
  return old;
}

}  // namespace
}  // namespace rulegrid

using rulegrid::line_limits;
using rulegrid::mm;

extern "C" {

int vct_prm_default(VCT_PRM* prm, int dpi) {
  if (prm == nullptr) return 0;
  // Dots per metre, cut toward zero (9448 at 240 dpi).
  const auto c = static_cast<int64_t>(static_cast<double>(dpi) * 1000.0 * 0.03937007874015748);
  *prm = VCT_PRM{};
  prm->max_width = mm(120, c) + 1;
  prm->min_length = mm(200, c);
  prm->dot_width_max = mm(80, c) + 1;
  prm->dot_dash_max = mm(110, c);
  prm->dot_gap_max = mm(90, c);
  prm->dilate_rows = 2;
  prm->dilate_cols = 2;
  prm->dilate_rounds = 1;
  prm->max_peak_width = mm(160, c) + 1;
  prm->edge_step = 3;
  prm->min_aspect = 4;
  prm->reserved = 0;
  prm->join_pieces = 1;
  prm->merge_lines = 0;
  prm->join_short = mm(500, c);
  prm->join_min = mm(400, c);
  prm->join_gap = mm(50, c);
  prm->width_diff_max = mm(50, c);
  prm->merge_gap = mm(500, c);
  prm->merge_parallel = 0.034906585f;
  prm->merge_turn = 0.17453292f;
  prm->chain_min_setting = 0;
  prm->chain_min = 4;
  prm->seed_setting = 0;
  prm->seed_class_min = 1;
  prm->contrast_weight = 8;
  return 0;
}

int set_max_line_width(int value) { return rulegrid::swap_limit(line_limits().max_line_width, value); }
int set_min_line_len(int value) { return rulegrid::swap_limit(line_limits().min_line_len, value); }
int set_max_line_kakudo(int value) { return rulegrid::swap_limit(line_limits().max_line_kakudo, value); }
int set_waku_height_min(int value) { return rulegrid::swap_limit(line_limits().waku_height_min, value); }
int set_waku_width_min(int value) { return rulegrid::swap_limit(line_limits().waku_width_min, value); }
int set_waku_height_max(int value) { return rulegrid::swap_limit(line_limits().waku_height_max, value); }

}  // extern "C"
