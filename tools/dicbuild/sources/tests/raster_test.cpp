// The drawing steps the sources share.
#include "tools/dicbuild/sources/raster.h"

#include <gtest/gtest.h>

#include "testkit/fielddraw.h"

namespace {

using dicbuild::Grey;
using dicbuild::PointF;

// A pen width of 2.0 acts as a radius here: the ink is 2 px above and below y = 10, so 4 rows
// high. The 30 px run from x = 5 to x = 35 gains 2 px of round end at each side, so 30 + 4 = 34.
TEST(Raster, APenStrokeIsAsWideAsThePen) {
  Grey g(40, 20);
  dicbuild::draw_stroke(g, {{5, 10}, {35, 10}}, 2.0);
  const testkit::Bitmap b = dicbuild::threshold(g, 0.5);
  const testkit::InkBox box = testkit::ink_box(b);
  EXPECT_EQ(box.height, 4);           // 2 x radius
  EXPECT_EQ(box.width, 34);           // the length plus the round ends
  // (20, 9) lies one row inside the stroke and is full ink. (20, 2) is eight rows away from it and
  // stays paper.
  EXPECT_FLOAT_EQ(g.at(20, 9), 1.0f);
  EXPECT_FLOAT_EQ(g.at(20, 2), 0.0f);
}

// With 4 steps per segment, 3 segments give 3 × 4 + 1 = 13 points. Every fourth point is a control
// point exactly, so the curve interpolates and does not approximate.
TEST(Raster, ASmoothCurvePassesThroughItsControlPoints) {
  const std::vector<PointF> c{{0, 0}, {10, 5}, {20, 0}, {30, 10}};
  const std::vector<PointF> s = dicbuild::smooth(c, 4);
  ASSERT_EQ(s.size(), 13u);
  for (size_t i = 0; i < c.size(); ++i) {
    EXPECT_DOUBLE_EQ(s[i * 4].x, c[i].x);
    EXPECT_DOUBLE_EQ(s[i * 4].y, c[i].y);
  }
  // A lone point has no segment to subdivide and comes back unchanged.
  EXPECT_EQ(dicbuild::smooth({{1, 1}}, 4).size(), 1u);
}

// Copies the bitmap into a 0/1 grey image, warps it with a default Warp, thresholds at 0.5 and
// converts back. The result must match pixel for pixel, so a default Warp moves no ink.
TEST(Raster, AWarpWithoutDistortionKeepsTheInk) {
  const testkit::Bitmap b = testkit::Bitmap::from_text({"#....", ".#...", "..###", "..#.#", "..###"});
  Grey g(5, 5);
  for (int y = 0; y < 5; ++y)
    for (int x = 0; x < 5; ++x) g.at(x, y) = b.get(x, y) ? 1.0f : 0.0f;
  const dicbuild::Warp none;
  const testkit::Bitmap out = dicbuild::to_sample_image(dicbuild::threshold(dicbuild::warp(g, none), 0.5), 0);
  EXPECT_EQ(testkit::describe_difference(b, out), "");
}

TEST(Raster, ThicknessChangesAndTheirLimit) {
  const testkit::Bitmap line = testkit::Bitmap::from_text({".....", ".###.", "....."});
  // Three ink pixels, three above, three below and one at each end give 11. This is growth into
  // the four side neighbours only, not the diagonals.
  EXPECT_EQ(dicbuild::thicken(line).count_black(), 3u + 3 * 2 + 2);
  // Thinning a one-pixel line would take all of it: it is left as it was.
  EXPECT_TRUE(dicbuild::change_thickness(line, -1) == line);
  const testkit::Bitmap block = testkit::Bitmap::from_text({"####", "####", "####", "####"});
  // Peeling the 12 border pixels of the 4×4 block leaves its inner 2×2.
  EXPECT_EQ(dicbuild::thin(block).count_black(), 4u);
}

TEST(Raster, SeedsDependOnEveryPartAndItsPlace) {
  // The seed depends on the order of the parts and on their count: a trailing 0 still changes it.
  // Equal parts always give an equal seed.
  EXPECT_NE(dicbuild::mix_seed({1, 2}), dicbuild::mix_seed({2, 1}));
  EXPECT_NE(dicbuild::mix_seed({1, 2}), dicbuild::mix_seed({1, 2, 0}));
  EXPECT_EQ(dicbuild::mix_seed({1, 2}), dicbuild::mix_seed({1, 2}));
  // Two generators with the same seed yield the same sequence, and each value falls in [0, 1).
  dicbuild::Rng a(5), b(5);
  for (int i = 0; i < 100; ++i) {
    const double u = a.unit();
    EXPECT_EQ(u, b.unit());
    EXPECT_GE(u, 0.0);
    EXPECT_LT(u, 1.0);
  }
}

}  // namespace
