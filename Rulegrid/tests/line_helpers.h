// Line lists for the tests: entry 0 unused, lines from entry 1.
#pragma once
#include <algorithm>
#include <initializer_list>
#include <string>
#include <vector>

#include "Rulegrid/rulegrid.h"

namespace rulegrid_test {

inline VEC_LINE H(int x1, int y1, int x2, int y2, int width = 2) {
  VEC_LINE l{};
  l.x1 = static_cast<int16_t>(x1);
  l.y1 = static_cast<int16_t>(y1);
  l.x2 = static_cast<int16_t>(x2);
  l.y2 = static_cast<int16_t>(y2);
  l.width = static_cast<uint8_t>(width);
  l.kind = 1;
  return l;
}
inline VEC_LINE V(int x1, int y1, int x2, int y2, int width = 2) {
  VEC_LINE l = H(x1, y1, x2, y2, width);
  l.kind = 0;
  return l;
}

// A list with room for `room` lines besides entry 0.
struct LineList {
  std::vector<VEC_LINE> v;
  int count = 0;
  LineList(std::initializer_list<VEC_LINE> lines, int room = 0) {
    v.assign(static_cast<size_t>(std::max<int>(room, static_cast<int>(lines.size()))) + 1, VEC_LINE{});
    for (const VEC_LINE& l : lines) v[static_cast<size_t>(++count)] = l;
  }
  VEC_LINE* data() { return v.data(); }
  const VEC_LINE& operator[](int k) const { return v[static_cast<size_t>(k)]; }
  int room() const { return static_cast<int>(v.size()) - 1; }
};

inline std::string text(const VEC_LINE& l) {
  return std::string(l.kind ? "H" : "V") + "(" + std::to_string(l.x1) + "," + std::to_string(l.y1) + ")-(" +
         std::to_string(l.x2) + "," + std::to_string(l.y2) + ")";
}
inline std::vector<std::string> texts(const LineList& list) {
  std::vector<std::string> out;
  for (int k = 1; k <= list.count; ++k) out.push_back(text(list[k]));
  return out;
}

// Sets one of the process-wide line limits (a set_ export) for the life of
// the guard and restores the previous value however the scope is left, so a
// failing test cannot leave its limit to the tests after it.
class LimitGuard {
 public:
  LimitGuard(int (*set)(int), int value) : set_(set), previous_(set(value)) {}
  ~LimitGuard() { set_(previous_); }
  LimitGuard(const LimitGuard&) = delete;
  LimitGuard& operator=(const LimitGuard&) = delete;

 private:
  int (*set_)(int);
  int previous_;
};

// The endpoint index of a list, in the sizes the cleaning uses.
struct Index {
  std::vector<VEC_BUCKET> buckets = std::vector<VEC_BUCKET>(VEC_INDEX_BUCKETS);
  std::vector<VEC_ENDPOINT> entries = std::vector<VEC_ENDPOINT>(VEC_INDEX_ENTRIES + 1);
  uint32_t build(LineList& list) { return vec_make_index(list.data(), list.count, buckets.data(), entries.data()); }
};

}  // namespace rulegrid_test
