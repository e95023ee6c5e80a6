// The candidate keeper of a comparison (internal): holds the nearest rows
// up to a capacity with the library's tie rules (a class keeps its first
// rows when its rows tie), and gives them in their final order.
#pragma once
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "Moji_Recog/src/diclist.h"

namespace glyphcore {
struct CMP_REQUEST;
}

namespace glyphcore::cmp {

inline constexpr float kNoDistance = 10000.0f;
inline constexpr uint32_t kFirstOfClass = 0x40000000u;

struct Held {
  const CMP_CODETBL* row;
  float d;
  uint32_t position;  // in the class table, or in the list
};

// Table order inside a class: the class's first row (bit 30) before all
// others, the others by position.
inline bool table_before(const Held& a, const Held& b) {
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

// Writes the held entries to the request's out array as {row index,
// distance}, with the empty entry after them when fewer than wanted were
// held; sets the request's count and capacity. Answers the count.
uint32_t write_out(CMP_REQUEST& request, std::vector<Held>& held);

}  // namespace glyphcore::cmp
