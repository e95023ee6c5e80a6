// Compare requests: evaluation of each listed row, the insertion rule that
// keeps the nearest candidates (a class keeps its first rows when its rows
// tie), the final order, and the pre-classification that narrows the list.
#include "compare/cmp_request.h"

#include <algorithm>
#include <bit>
#include <vector>

#include "classify.h"
#include "platform/bytes.h"

namespace glyphcore {
namespace {

constexpr float kNoDistance = 10000.0f;
constexpr uint32_t kFirstOfClass = 0x40000000u;

struct Held {
  const CMP_CODETBL* row;
  float d;
  uint32_t position;  // in the class table, or in the list
};

// Table order inside a class: the class's first row (bit 30) before all
// others, the others by position.
bool table_before(const Held& a, const Held& b) {
  const bool fa = (a.row->flags & kFirstOfClass) != 0;
  const bool fb = (b.row->flags & kFirstOfClass) != 0;
  if (fa != fb) return fa;
  return a.position < b.position;
}

class Keeper {
 public:
  explicit Keeper(size_t capacity) : cap_(capacity) { held_.reserve(capacity); }

  void offer(const Held& e) {
    if (cap_ == 0) return;
    if (held_.size() < cap_) {
      held_.push_back(e);
      if (held_.size() == 1 || e.d >= held_[worst_].d) worst_ = held_.size() - 1;
      return;
    }
    if (e.d > held_[worst_].d) return;
    const uint32_t cls = held_[worst_].row->template_offset;
    std::vector<size_t> same;
    for (size_t i = 0; i < held_.size(); ++i)
      if (held_[i].row->template_offset == cls) same.push_back(i);
    const bool new_same = e.row->template_offset == cls;
    if (same.size() + (new_same ? 1 : 0) >= 2) {
      size_t victim = same.front();
      for (size_t i : same)
        if (table_before(held_[victim], held_[i])) victim = i;
      if (new_same && table_before(held_[victim], e)) return;  // the new row is last
      held_[victim] = e;
    } else {
      if (e.d == held_[worst_].d) return;
      held_[worst_] = e;
    }
    worst_ = 0;
    for (size_t i = 1; i < held_.size(); ++i)
      if (held_[i].d >= held_[worst_].d) worst_ = i;
  }

  // Ascending distance (ties in table order); then each run of one class
  // in table order.
  std::vector<Held>& final_order() {
    std::stable_sort(held_.begin(), held_.end(), [](const Held& a, const Held& b) {
      if (a.d != b.d) return a.d < b.d;
      return a.position < b.position;
    });
    size_t i = 0;
    while (i < held_.size()) {
      size_t j = i + 1;
      while (j < held_.size() && held_[j].row->template_offset == held_[i].row->template_offset) ++j;
      std::stable_sort(held_.begin() + i, held_.begin() + j, table_before);
      i = j;
    }
    return held_;
  }
  std::vector<Held>& held() { return held_; }

 private:
  size_t cap_;
  size_t worst_ = 0;
  std::vector<Held> held_;
};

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

uint32_t write_out(CMP_REQUEST& r, std::vector<Held>& held) {
  const uint32_t n = static_cast<uint32_t>(held.size());
  for (uint32_t i = 0; i < n; ++i) r.out[i] = {held[i].position, held[i].d};
  r.out[n] = {kNoCandidateRow, 0.0f};
  r.count = n;
  r.capacity = n;
  return n;
}

}  // namespace

bool cmp_has_preclass(uint16_t kind) {
  const uint16_t k = kind & 0xFC;
  return k == 0xA0 || k == 0x90 || k == 0x50;
}

float cmp_evaluate(const CMP_REQUEST& r, bool pre) {
  const uint16_t kind = r.kind & 0xFC;
  const uint8_t* dic = r.dictionary;
  if (dic == nullptr || r.row == nullptr || r.features == nullptr) return kNoDistance;
  if (kind == 0x60)
    return static_cast<float>(comp_tagen_Ver2(static_cast<const uint32_t*>(r.features),
                                              dic + r.row->template_offset, 0, r.type));
  const uint8_t form = dic[kDicHeadForm];
  const int d = plat::get_le16(dic + kDicHeadDimension);
  const uint8_t* tmpl = dic + plat::get_le32(dic + kDicHeadTemplates) + r.row->template_offset;
  const auto* x = static_cast<const float*>(r.features);
  if (pre) {
    if (form != 'F' && form != 'W') return kNoDistance;
    return class_bays_F_Ver2(x, tmpl, d, r.row->constant, r.type);
  }
  double* cache = (r.class_table != nullptr && r.work_table != nullptr)
                      ? r.work_table + (r.row - r.class_table)
                      : nullptr;
  // Word eigenvectors are compared in their own form for every kind: read
  // as floats they would run past the template.
  if (form == 'F')
    return comp_bays_F_Ver2(x, tmpl, d, r.k, r.n1, r.n2, r.s, r.t, r.type, cache);
  if (form == 'W') {
    const double scale = std::bit_cast<float>(plat::get_le32(dic + kDicHeadScale));
    return comp_bays_W_Ver2(x, tmpl, d, r.k, r.n1, r.n2, r.s, r.t, scale, r.type, cache);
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

}  // namespace glyphcore
