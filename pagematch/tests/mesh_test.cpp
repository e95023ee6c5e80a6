// The positioning mesh's parts on small drawn cases: triangulation,
// thinning, triangle fills, node measurement and propagation, block fits,
// the correction pass, acceptance and the prefilter.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <random>
#include <set>
#include <vector>

#include "pagematch/reform/posmesh.h"
#include "pagematch/reform/prefilter.h"
#include "pagematch/reform/trwlog.h"
#include "pagematch/tests/imgtest.h"

namespace {

using pmtest::OwnedImage;

// A small mesh of cols x rows nodes over vectors the test owns.
struct [[maybe_unused]] SmallMesh {
  std::vector<MESH_NODE> nodes;
  TRW_MESH m;
  SmallMesh(int32_t cols, int32_t rows, uint16_t flags = 0) : nodes(static_cast<size_t>(cols) * rows) {
    for (MESH_NODE& n : nodes) n = MESH_NODE{0, 0, 8, 8, flags};
    m.cols = cols;
    m.rows = rows;
    m.nodes = nodes.data();
  }
};

[[maybe_unused]] GLOBAL_FIT identity_fit() {
  GLOBAL_FIT f{};
  f.m[0] = f.m[3] = 1.0;
  return f;
}

// ---------------------------------------------------------------------------
// Node measurement
// ---------------------------------------------------------------------------

// A cross of a horizontal and a vertical rule, `t` pixels thick, through
// (cx, cy) on a 128 x 128 half-resolution image, moved by (dx, dy).
testkit::Bitmap cross(int dx, int dy, int t = 2, int cx = 60, int cy = 60) {
  testkit::Bitmap b(128, 128);
  b.fill_rect(20 + dx, cy + dy, 107 + dx, cy + dy + t - 1);
  b.fill_rect(cx + dx, 20 + dy, cx + dx + t - 1, 107 + dy);
  return b;
}

MESH_NODE cross_node(int x = 64, int y = 64) {
  return MESH_NODE{static_cast<int16_t>(x), static_cast<int16_t>(y), 8, 8,
                   static_cast<uint16_t>(MESH_HEDGES | MESH_VEDGES | MESH_PLACED)};
}

TEST(MeasureNode, FindsTheShiftOfTheRulesOnThePage) {
  const OwnedImage ref = OwnedImage::from(cross(0, 0));
  struct Case {
    int dx, dy;
  };
  for (const Case k : {Case{0, 0}, Case{2, 3}, Case{-3, 1}, Case{5, -6}, Case{-7, 7}}) {
    const OwnedImage page = OwnedImage::from(cross(k.dx, k.dy));
    MESH_NODE n = cross_node();
    int32_t dx = 9, dy = 9;
    EXPECT_EQ(trw::measure_node(&n, &page.rec, 8, 8, &ref.rec, &dx, &dy), 7) << k.dx << "," << k.dy;
    EXPECT_EQ(dx, k.dx);
    EXPECT_EQ(dy, k.dy);
  }
}

}  // namespace
