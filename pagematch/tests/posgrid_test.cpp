// Position grid lookup through both exported names: undistorted grids,
// points at and beyond every edge, odd scales, tiny and empty grids, and
// grids laid on a known affine warp.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "pagematch/reform/posgrid.h"
#include "platform/bytes.h"

namespace {

// A grid block: u16 columns, rows, scale, 0, then i16 x, y per node.
struct Grid {
  std::vector<uint8_t> bytes;
  Grid(int cols, int rows, int scale) : bytes(8 + 4 * static_cast<size_t>(cols) * rows, 0) {
    plat::put_le16(&bytes[0], static_cast<uint16_t>(cols));
    plat::put_le16(&bytes[2], static_cast<uint16_t>(rows));
    plat::put_le16(&bytes[4], static_cast<uint16_t>(scale));
  }
  int cols() const { return plat::get_le16(&bytes[0]); }
  void node(int c, int r, int x, int y) {
    uint8_t* n = &bytes[8 + 4 * (static_cast<size_t>(r) * cols() + c)];
    plat::put_le16(n, static_cast<uint16_t>(x));
    plat::put_le16(n + 2, static_cast<uint16_t>(y));
  }
  const TRW_POSGRID* get() const { return reinterpret_cast<const TRW_POSGRID*>(bytes.data()); }
};

// Every node at 8 units times its column and row.
Grid undistorted(int cols, int rows, int scale) {
  Grid g(cols, rows, scale);
  for (int r = 0; r < rows; ++r)
    for (int c = 0; c < cols; ++c) g.node(c, r, 8 * c, 8 * r);
  return g;
}

// Looks up through both names and checks they agree.
TRW_POINT lookup(const TRW_POSGRID* grid, int x, int y) {
  const TRW_POINT form{x, y};
  TRW_POINT a{-99, -99}, b{-99, -99};
  EXPECT_EQ(trw_getpos(grid, &form, &a), 0u);
  EXPECT_EQ(TRW_getpos(grid, &form, &b), 0u);
  EXPECT_EQ(a.x, b.x);
  EXPECT_EQ(a.y, b.y);
  return a;
}

TEST(PosGrid, Cases) {
  const Grid g = undistorted(5, 4, 1);  // covers 0..39 x 0..31
  Grid scale3 = undistorted(5, 4, 3);
  Grid one(1, 1, 2);
  one.node(0, 0, 5, -3);  // displacement (10, -6) pixels
  const Grid no_cols(0, 4, 1), no_rows(5, 0, 1);
  struct Case {
    const char* what;
    const TRW_POSGRID* grid;
    int x, y, want_x, want_y;
  };
  const Case cases[] = {
      {"inside", g.get(), 13, 21, 13, 21},
      {"a node", g.get(), 16, 8, 16, 8},
      {"last column and row", g.get(), 35, 30, 35, 30},
      {"left of the grid", g.get(), -5, 10, -5, 10},
      {"further left folds into the first cell", g.get(), -13, 10, -5, 10},
      {"above", g.get(), 10, -20, 10, -4},
      {"right of the grid", g.get(), 50, 10, 34, 10},
      {"below", g.get(), 10, 45, 10, 29},
      {"scale 3 is read as 1", scale3.get(), 13, 21, 13, 21},
      {"scale 3 beyond the grid", scale3.get(), 50, 10, 34, 10},
      {"one node", one.get(), 7, 9, 17, 3},
      {"one node, cell corner", one.get(), 0, 0, 10, -6},
      {"no columns", no_cols.get(), 123, -7, 123, -7},
      {"no rows", no_rows.get(), 4, 5, 4, 5},
      {"no grid", nullptr, 4, 5, 4, 5},
  };
  for (const Case& c : cases) {
    const TRW_POINT p = lookup(c.grid, c.x, c.y);
    EXPECT_EQ(p.x, c.want_x) << c.what;
    EXPECT_EQ(p.y, c.want_y) << c.what;
  }
  // Null points change nothing and still answer 0.
  EXPECT_EQ(trw_getpos(g.get(), nullptr, nullptr), 0u);
}

// Nodes exactly on page = M form + t (M in eighths, t in whole units of the
// scale): any form point inside the grid lands within 1 pixel of the warp.
TEST(PosGrid, AffineWarpWithinOnePixel) {
  const double m[2][2] = {{1.125, 0.25}, {-0.125, 0.875}};
  for (int s : {1, 2}) {
    const int cols = 40, rows = 30;
    const int tx = 6 * s, ty = 40 * s;
    Grid g(cols, rows, s);
    for (int r = 0; r < rows; ++r)
      for (int c = 0; c < cols; ++c) {
        const double fx = 8.0 * c, fy = 8.0 * r;  // in units of s
        g.node(c, r, static_cast<int>(m[0][0] * fx + m[0][1] * fy) + tx / s,
               static_cast<int>(m[1][0] * fx + m[1][1] * fy) + ty / s);
      }
    std::mt19937 rng(static_cast<uint32_t>(s));
    const int w = 8 * s * (cols - 1), h = 8 * s * (rows - 1);
    for (int i = 0; i < 2000; ++i) {
      const int x = static_cast<int>(rng() % static_cast<uint32_t>(w));
      const int y = static_cast<int>(rng() % static_cast<uint32_t>(h));
      const TRW_POINT p = lookup(g.get(), x, y);
      const double ex = m[0][0] * x + m[0][1] * y + tx;
      const double ey = m[1][0] * x + m[1][1] * y + ty;
      ASSERT_LT(std::fabs(p.x - ex), 1.0) << "scale " << s << " at " << x << "," << y;
      ASSERT_LT(std::fabs(p.y - ey), 1.0) << "scale " << s << " at " << x << "," << y;
    }
  }
}

}  // namespace
