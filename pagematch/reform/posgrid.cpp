// Position grid lookup (see posgrid.h).
#include "pagematch/reform/posgrid.h"

#include "platform/bytes.h"

namespace trw {
namespace {

struct Node {
  int32_t x;
  int32_t y;
};

// Nodes start at byte 8, four bytes each, in row order. For example, with cols 10 the node (3, 2)
// is at 8 + 4 * 23 = 100. Each half is read as u16 and cast to int16 so that negative positions
// keep their sign.
Node node_at(const uint8_t* g, uint32_t cols, int32_t c, int32_t r) {
  const uint8_t* n = g + 8 + 4 * (static_cast<size_t>(r) * cols + static_cast<size_t>(c));
  return Node{static_cast<int16_t>(plat::get_le16(n)), static_cast<int16_t>(plat::get_le16(n + 2))};
}

}  // namespace

// The cell size k is 8 * s form pixels. The result is the cell node's position times s plus the
// neighbour steps weighted by the remainder over 8. For example, with s 2, x 40 and identity nodes
// 8 apart: k 16, col 2, fx 8, node x 16, so the result is 16 * 2 + 8 * 8 / 8 = 40.
void mesh_lookup(const TRW_POSGRID* grid, int32_t x, int32_t y, int32_t* px, int32_t* py) {
  const auto* g = reinterpret_cast<const uint8_t*>(grid);
  // A null grid reads as zero columns and rows and so returns the point unchanged.
  const uint32_t cols = g ? plat::get_le16(g) : 0;
  const uint32_t rows = g ? plat::get_le16(g + 2) : 0;
  // Without nodes the clamp below would index before the first one.
  if (cols == 0 || rows == 0) {
    *px = x;
    *py = y;
    return;
  }
  const uint32_t stored = plat::get_le16(g + 4);
  // Any other stored scale is read as 1.
  const int32_t s = (stored == 1 || stored == 2 || stored == 4 || stored == 8) ? static_cast<int32_t>(stored) : 1;
  const int32_t k = 8 * s;
  // Division toward zero: the remainder keeps the sign of the point.
  int32_t col = x / k;
  int32_t row = y / k;
  const int64_t fx = x % k;
  const int64_t fy = y % k;
  // A clamped point keeps its own remainder. For example, x -5 with k 8 gives col 0 and fx -5, so
  // the result lies 5 pixels before node 0.
  col = col < 0 ? 0 : (col >= static_cast<int32_t>(cols) ? static_cast<int32_t>(cols) - 1 : col);
  row = row < 0 ? 0 : (row >= static_cast<int32_t>(rows) ? static_cast<int32_t>(rows) - 1 : row);
  const Node n = node_at(g, cols, col, row);
  // Without a right or lower neighbour, the step is the identity spacing of 8 scale units.
  Node right{8, 0}, down{0, 8};
  if (col < static_cast<int32_t>(cols) - 1) {
    const Node m = node_at(g, cols, col + 1, row);
    right = Node{m.x - n.x, m.y - n.y};
  }
  if (row < static_cast<int32_t>(rows) - 1) {
    const Node m = node_at(g, cols, col, row + 1);
    down = Node{m.x - n.x, m.y - n.y};
  }
  *px = static_cast<int32_t>(int64_t{n.x} * s + (right.x * fx + down.x * fy) / 8);
  *py = static_cast<int32_t>(int64_t{n.y} * s + (right.y * fx + down.y * fy) / 8);
}

int32_t mesh_getpos(const TRW_POSGRID* grid, const TRW_POINT* form, TRW_POINT* page) {
  // A null form or page leaves the output untouched and still reports 0.
  if (form == nullptr || page == nullptr) return 0;
  int32_t x = 0, y = 0;
  mesh_lookup(grid, form->x, form->y, &x, &y);
  page->x = x;
  page->y = y;
  return 0;
}

}  // namespace trw

extern "C" TRW_STATUS trw_getpos(const TRW_POSGRID* grid, const TRW_POINT* form, TRW_POINT* page) {
  return static_cast<TRW_STATUS>(trw::mesh_getpos(grid, form, page));
}
extern "C" TRW_STATUS TRW_getpos(const TRW_POSGRID* grid, const TRW_POINT* form, TRW_POINT* page) {
  return trw_getpos(grid, form, page);
}
