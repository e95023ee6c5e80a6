// What line extraction and the rebuilding of the line set share: inclusive
// integer boxes, a region's outer and inner boxes, overlap areas, and the
// working buffers taken from the recogniser's heap.
#pragma once
#include <algorithm>
#include <cstdint>
#include <utility>

#include "recog/KanjiFP/exs/exs.h"

namespace loosehand {

struct Box {
  int x0, y0, x1, y1;
  int w() const { return x1 - x0; }
  int h() const { return y1 - y0; }
  int hi() const { return y1 - y0 + 1; }  // inclusive height
  void unite(const Box& b) {
    x0 = std::min(x0, b.x0);
    y0 = std::min(y0, b.y0);
    x1 = std::max(x1, b.x1);
    y1 = std::max(y1, b.y1);
  }
};

inline bool within(int v, int lo, int hi) { return v >= lo && v <= hi; }

// A region's boxes relative to an origin (0, 0: page coordinates).
inline Box outer_box(const HKANJI_REGION& r, int ox = 0, int oy = 0) {
  return Box{std::min(r.tl_x, r.bl_x) - ox, std::min(r.tl_y, r.tr_y) - oy, std::max(r.tr_x, r.br_x) - ox,
             std::max(r.bl_y, r.br_y) - oy};
}
inline Box inner_box(const HKANJI_REGION& r, int ox = 0, int oy = 0) {
  return Box{std::max(r.tl_x, r.bl_x) - ox, std::max(r.tl_y, r.tr_y) - oy, std::min(r.tr_x, r.br_x) - ox,
             std::min(r.bl_y, r.br_y) - oy};
}
inline Box group_box(const HKANJI_MARKGROUP& g, int ox = 0, int oy = 0) {
  return Box{g.left - ox, g.top - oy, g.right - ox, g.bottom - oy};
}

// The inclusive overlap of two boxes, 0 when they do not meet.
inline int64_t overlap_area(const Box& a, const Box& b) {
  const int64_t w = int64_t{std::min(a.x1, b.x1)} - std::max(a.x0, b.x0) + 1;
  const int64_t h = int64_t{std::min(a.y1, b.y1)} - std::max(a.y0, b.y0) + 1;
  return w > 0 && h > 0 ? w * h : 0;
}

// A working buffer from the recogniser's heap, released on every exit.
template <class T>
class Buffer {
 public:
  Buffer() = default;
  ~Buffer() { freeknj_free(p_); }
  Buffer(const Buffer&) = delete;
  Buffer& operator=(const Buffer&) = delete;
  // False without memory; sizes are computed in 64 bits.
  bool get(uint64_t count) {
    const uint64_t bytes = count * sizeof(T);
    if (count != 0 && bytes / count != sizeof(T)) return false;
    p_ = static_cast<T*>(freeknj_malloc(static_cast<size_t>(bytes)));
    return p_ != nullptr;
  }
  T& operator[](size_t i) { return p_[i]; }
  T* data() { return p_; }
  void swap(Buffer& other) { std::swap(p_, other.p_); }

 private:
  T* p_ = nullptr;
};

}  // namespace loosehand
