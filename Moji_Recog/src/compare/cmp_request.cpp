// Compare requests: evaluation of each listed row, the insertion rule that
// keeps the nearest candidates (a class keeps its first rows when its rows
// tie), the final order, and the pre-classification that narrows the list.
#include "Moji_Recog/src/compare/cmp_request.h"

#include <algorithm>
#include <bit>
#include <vector>

#include "Moji_Recog/src/classify.h"
#include "Moji_Recog/src/compare/keeper.h"
#include "Moji_Recog/src/tagen/engine.h"
#include "platform/bytes.h"

namespace glyphcore {
namespace {

using cmp::Held;
using cmp::Keeper;
using cmp::write_out;

using cmp::kNoDistance;

uint32_t position_of(const CMP_REQUEST& r, const CMP_CODETBL* row, uint32_t list_index) {
  return r.class_table != nullptr ? static_cast<uint32_t>(row - r.class_table) : list_index;
}

// Evaluates every listed row into the keeper.
void evaluate_list(CMP_REQUEST& r, const CMP_CODETBL* const* list, bool pre, Keeper& keeper) {
  for (uint32_t i = 0; list[i] != nullptr; ++i) {
    r.row = list[i];
    keeper.offer({list[i], cmp_evaluate(r, pre), position_of(r, list[i], i)});
  }
  r.row = nullptr;
}

}  // namespace

bool cmp_has_preclass(uint16_t kind) {
  const TAGEN_ENGINE* e = tagen_engine_row(kind);
  return e != nullptr && e->pre != nullptr;
}

float cmp_evaluate(const CMP_REQUEST& r, bool pre) {
  if (r.dictionary == nullptr || r.row == nullptr || r.features == nullptr) return kNoDistance;
  const TAGEN_ENGINE* e = tagen_engine_row(r.kind);
  if (e == nullptr) return kNoDistance;
  const DistanceFn f = pre ? e->pre : e->compare;
  return f != nullptr ? f(r) : kNoDistance;
}

namespace {

struct BayesArgs {
  uint8_t form;
  int d;
  const uint8_t* tmpl;
  const float* x;
  double* cache;
};
BayesArgs bayes_args(const CMP_REQUEST& r) {
  const uint8_t* dic = r.dictionary;
  BayesArgs a{};
  a.form = dic[kDicHeadForm];
  a.d = plat::get_le16(dic + kDicHeadDimension);
  a.tmpl = dic + plat::get_le32(dic + kDicHeadTemplates) + r.row->template_offset;
  a.x = static_cast<const float*>(r.features);
  a.cache = (r.class_table != nullptr && r.work_table != nullptr)
                ? r.work_table + (r.row - r.class_table)
                : nullptr;
  return a;
}

}  // namespace

float cmp_engine_tagen(const CMP_REQUEST& r) {
  return static_cast<float>(comp_tagen_Ver2(static_cast<const uint32_t*>(r.features),
                                            r.dictionary + r.row->template_offset, 0, r.type));
}

float cmp_engine_preclass(const CMP_REQUEST& r) {
  const BayesArgs a = bayes_args(r);
  if (a.form != 'F' && a.form != 'W') return kNoDistance;
  return class_bays_F_Ver2(a.x, a.tmpl, a.d, r.row->constant, r.type);
}

float cmp_engine_bayes(const CMP_REQUEST& r) {
  const BayesArgs a = bayes_args(r);
  // Word eigenvectors are compared in their own form for every kind: read
  // as floats they would run past the template.
  if (a.form == 'F')
    return comp_bays_F_Ver2(a.x, a.tmpl, a.d, r.k, r.n1, r.n2, r.s, r.t, r.type, a.cache);
  if (a.form == 'W') {
    const double scale = std::bit_cast<float>(plat::get_le32(r.dictionary + kDicHeadScale));
    return comp_bays_W_Ver2(a.x, a.tmpl, a.d, r.k, r.n1, r.n2, r.s, r.t, scale, r.type, a.cache);
  }
  return kNoDistance;
}

uint32_t cmp_request_run(CMP_REQUEST& r) {
  r.count = 0;
  r.capacity = 0;
  if (r.out == nullptr || r.class_list == nullptr) return 0;
  if (cmp_has_preclass(r.kind) && r.pre_count != 0) {
    if (r.k == 0) {
      Keeper keeper(r.wanted);
      evaluate_list(r, r.class_list, true, keeper);
      return write_out(r, keeper.final_order());
    }
    Keeper pre(std::max(r.pre_count, r.wanted));
    evaluate_list(r, r.class_list, true, pre);
    // The held rows, in held order, are the narrowed list.
    const std::vector<Held> pre_held = pre.held();
    Keeper keeper(std::min<size_t>(pre_held.size(), r.wanted));
    // Positions stay those of the class table (or of the original list).
    for (size_t i = 0; i < pre_held.size(); ++i) {
      r.row = pre_held[i].row;
      keeper.offer({r.row, cmp_evaluate(r, false), pre_held[i].position});
    }
    r.row = nullptr;
    return write_out(r, keeper.final_order());
  }
  Keeper keeper(r.wanted);
  evaluate_list(r, r.class_list, false, keeper);
  return write_out(r, keeper.final_order());
}

namespace cmp {

uint32_t write_out(CMP_REQUEST& r, std::vector<Held>& held) {
  const uint32_t n = static_cast<uint32_t>(held.size());
  for (uint32_t i = 0; i < n; ++i) r.out[i] = {held[i].position, held[i].d};
  // The empty entry only when fewer than wanted were found: the caller's
  // array holds `wanted` entries.
  if (n < r.wanted) r.out[n] = {kNoCandidateRow, 0.0f};
  r.count = n;
  r.capacity = n;
  return n;
}

}  // namespace cmp

}  // namespace glyphcore
