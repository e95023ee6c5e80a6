// Internals shared by the stages of the rule-line library.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

#include "Rulegrid/rulegrid.h"

namespace rulegrid {

// The six process-wide line limits (set_ exports); read by the cleaning.
struct LineLimits {
  int max_line_width = 16;
  int min_line_len = 4;
  int max_line_kakudo = 3;
  int waku_height_min = 12;
  int waku_width_min = 12;
  int waku_height_max = 320;
};
LineLimits& line_limits();

// Per-call endpoint index of a line list, owning its two blocks.
struct EndpointIndex {
  std::vector<VEC_BUCKET> buckets;
  std::vector<VEC_ENDPOINT> entries;
  int max_x = -1;  // largest indexed x

  // Allocates both blocks; false on memory shortage.
  bool allocate();
  // Rebuilds the index of lines 1 to count; false when it cannot be indexed.
  bool build(const VEC_LINE* lines, int count);
  // Calls f(line, first_end) for every end lying at (x, y).
  template <typename F>
  void at(int x, int y, F&& f) const {
    if (x < 0 || x > max_x) return;
    const VEC_BUCKET& b = buckets[static_cast<size_t>(x)];
    if (b.first == 0) return;
    for (int e = b.first; e <= b.last; ++e) {
      const VEC_ENDPOINT& en = entries[static_cast<size_t>(e)];
      if (en.key == y) f(en.ref < 0 ? -en.ref : en.ref, en.ref < 0);
      else if (en.key > y) break;
    }
  }
};

// Length as everywhere in the library: x2 - x1 + 1 or y2 - y1 + 1.
inline int line_length(const VEC_LINE& l) {
  return (l.kind & 1) ? l.x2 - l.x1 + 1 : l.y2 - l.y1 + 1;
}

inline bool is_horizontal(const VEC_LINE& l) { return (l.kind & 1) != 0; }

// The caller's parameters with every length bounded to +-2^20 pixels: far
// beyond any coordinate a line can have, so nothing is decided differently,
// and small enough that sums and products of them cannot overflow.
VCT_PRM bounded_params(const VCT_PRM& prm);

// The end of line l: first end when first is true.
inline int end_x(const VEC_LINE& l, bool first) { return first ? l.x1 : l.x2; }
inline int end_y(const VEC_LINE& l, bool first) { return first ? l.y1 : l.y2; }
inline void set_end(VEC_LINE& l, bool first, int x, int y) {
  if (first) {
    l.x1 = static_cast<int16_t>(x);
    l.y1 = static_cast<int16_t>(y);
  } else {
    l.x2 = static_cast<int16_t>(x);
    l.y2 = static_cast<int16_t>(y);
  }
}
inline int16_t& end_state(VEC_LINE& l, bool first) { return first ? l.start_state : l.end_state; }

}  // namespace rulegrid

namespace rulegrid {

// Read-only view of a packed 1-bit image in byte order. Bytes past the row
// size read as white, so a band that reaches past the stored row is safe.
struct BitView {
  const uint8_t* bits = nullptr;
  size_t stride = 0;  // bytes per row
  int rows = 0;

  // Black pixels of row y between columns x0 and x1 inclusive.
  int row_count(int y, int x0, int x1) const;
  // Adds, for every column x0..x1, its black pixels in rows y0..y1 to out[x - x0].
  void add_col_counts(int x0, int x1, int y0, int y1, int* out) const;
};

// One extraction pass of direction d (0 vertical lines, 1 horizontal) over
// the aligned band (x1, y1, x2, y2): strip profiles from `work`, every other
// count from `image`. Writes the lines and an outline block (vm_alloc).
uint32_t run_pass(const BitView& work, const BitView& image, const VEC_RECT& band, VCT_PRM& prm,
                  int direction, HALFVEC_LINE* lines, int* count, int room,
                  HALFVEC_POINT** points, int* point_count);

}  // namespace rulegrid
