// Halftone-dot removal and the two skew estimates.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "Rulegrid/tests/line_helpers.h"
#include "platform/bitimage.h"
#include "testkit/formgen.h"

namespace {

using namespace rulegrid_test;

// Each case writes its pattern only into the middle byte of a three-byte row, so the check is all
// or nothing: a cleared case must leave all 24 bytes zero, and a kept case must leave the image
// exactly as it was, not partly thinned.
TEST(AmiDelete, ClearsDotPatternsAndKeepsStrokes) {
  struct Case {
    const char* name;
    std::vector<uint8_t> rows;
    bool cleared;
  };
  const Case cases[] = {
      {"checkerboard", {0xAA, 0x55, 0xAA, 0x55, 0xAA, 0x55, 0xAA, 0x55}, true},
      {"solid bar", {0, 0, 0xFF, 0xFF, 0xFF, 0, 0, 0}, false},
      {"vertical stroke", {0x18, 0x18, 0x18, 0x18, 0x18, 0x18, 0x18, 0x18}, false},
      {"dots in the last two rows only", {0, 0, 0, 0, 0, 0, 0xAA, 0x55}, false},
      {"only black byte in the seventh row", {0, 0, 0, 0, 0, 0, 0xAA, 0}, false},
      {"dots from the sixth row on", {0, 0, 0, 0, 0, 0xAA, 0x55, 0xAA}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<uint8_t> img(24, 0);
    // Row y starts at byte y * 3, so index y * 3 + 1 is that row's middle byte; the copy taken
    // next is what kept cases are compared against.
    for (size_t y = 0; y < 8; ++y) img[y * 3 + 1] = c.rows[y];
    const std::vector<uint8_t> before = img;
    EXPECT_EQ(ami_delete(img.data(), 3, 8), 0);
    if (c.cleared) EXPECT_EQ(img, std::vector<uint8_t>(24, 0));
    else EXPECT_EQ(img, before);
  }
}

// The first 8 of the 12 rows form one whole band and are cleared, while rows 8 to 11 are too few
// for a second band and stay set; an image of only 7 rows has no whole band, so even a fully set
// one stays unchanged.
TEST(AmiDelete, LeavesRowsBelowTheLastWholeBand) {
  std::vector<uint8_t> img(3 * 12, 0);
  for (size_t y = 0; y < 12; ++y) img[y * 3] = (y % 2) ? 0x55 : 0xAA;
  ami_delete(img.data(), 3, 12);
  for (size_t y = 0; y < 8; ++y) EXPECT_EQ(img[y * 3], 0) << y;
  for (size_t y = 8; y < 12; ++y) EXPECT_NE(img[y * 3], 0) << y;
  std::vector<uint8_t> small(3 * 7, 0xAA);
  const std::vector<uint8_t> before = small;
  ami_delete(small.data(), 3, 7);
  EXPECT_EQ(small, before);
}

TEST(AmiDelete, ClearsGeneratedHalftonePatchesWhole) {
  testkit::FormCanvas form(40, 40, 200);
  form.halftone(5, 5, 25, 25, 8);
  form.halftone(5, 32, 25, 5, 6);
  ami_delete(form.bits(), static_cast<int>(form.stride()), form.height());
  // No byte of the canvas may stay set, so both patches must be removed completely, including the
  // shorter second one.
  EXPECT_EQ(std::count_if(form.data().begin(), form.data().end(), [](uint8_t b) { return b != 0; }), 0);
}

TEST(VecGetskew, MeasuresTheSlopeOfLongLines) {
  // Lines descending 10 pixels over 1000: 0.573 degrees.
  std::vector<VEC_LINE> lines;
  // Each line drops 10 rows over 1,000 columns; the vertical line added next must not pull the
  // estimate away from atan2(10, 1000), about 0.573 degrees after multiplying by 180 over pi.
  for (int k = 0; k < 5; ++k) lines.push_back(H(100, 200 + 150 * k, 1100, 210 + 150 * k));
  lines.push_back(V(50, 100, 50, 900));
  double skew = 99;
  EXPECT_EQ(VEC_getskew(lines.data(), static_cast<int>(lines.size()), 2000, 0.2, &skew), 1u);
  EXPECT_NEAR(skew, std::atan2(10.0, 1000.0) * 57.29577951308232, 0.06);

  // The horizontal lines become level, and the vertical one, whose x1 equals x2, becomes a point,
  // so the expected skew is 0.
  for (auto& l : lines) l.y2 = l.y1;  // level
  EXPECT_EQ(VEC_getskew(lines.data(), static_cast<int>(lines.size()), 2000, 5.0, &skew), 1u);
  EXPECT_NEAR(skew, 0.0, 0.06);
}

TEST(VecGetskew, VeryLongLinesGiveTheCoarseAngleExactly) {
  // Past an extent of about 4,584 pixels two rows subtend less than half a
  // step of 0.05 degrees: the mean slope of the long lines is the answer.
  std::vector<VEC_LINE> lines{H(10, 100, 5010, 150), H(10, 300, 6010, 361), H(10, 500, 400, 530)};
  double skew = 99;
  ASSERT_EQ(VEC_getskew(lines.data(), static_cast<int>(lines.size()), 8192, 0.2, &skew), 1u);
  // Exact equality holds only if the answer is the summed drops 50 + 61 over the summed extents
  // 5,000 + 6,000, with the 390-pixel third line left out and no rounding to a step.
  EXPECT_DOUBLE_EQ(skew, std::atan2(50.0 + 61.0, 5000.0 + 6000.0) * 57.29577951308232);
}

TEST(VecGetskew, AnswersZeroWithoutQualifyingLines) {
  const std::vector<VEC_LINE> vertical{V(5, 0, 5, 500), V(50, 0, 51, 500)};
  const std::vector<VEC_LINE> short_ones{H(0, 5, 30, 5), H(0, 9, 30, 10)};
  const std::vector<VEC_LINE> thick{H(0, 5, 300, 5, 17)};
  for (const auto* list : {&vertical, &short_ones, &thick}) {
    double skew = 99;
    EXPECT_EQ(VEC_getskew(list->data(), static_cast<int>(list->size()), 1000, 0.2, &skew), 0u);
    EXPECT_EQ(skew, 0.0);
  }
  double skew = 99;
  const std::vector<VEC_LINE> one{H(0, 5, 300, 5)};
  // The third argument may be at most 8192, so 8193 is refused while 8192 is accepted.
  EXPECT_EQ(VEC_getskew(one.data(), 1, 8193, 0.2, &skew), RULEGRID_BAD_ARGUMENT);  // row table of 8192
  EXPECT_EQ(VEC_getskew(one.data(), 1, 8192, 0.2, &skew), 1u);
}

// A page of long ruled lines, optionally sheared by `drop` rows over its width.
testkit::FormCanvas ruled_page(int drop) {
  testkit::FormCanvas form(160, 120, 200);
  for (int k = 0; k < 8; ++k) {
    const int y0 = 80 + 100 * k;
    for (int x = 60; x < 1200; ++x) {
      // Integer division keeps the offset at most drop * 1139 / 1140; with drop 20 that is 19 rows
      // at the last column.
      const int y = y0 + drop * (x - 60) / 1140;
      // Each column gets three rows, so every ruled line is 3 pixels thick.
      form.fill(x, y, x, y + 2);
    }
  }
  return form;
}

TEST(ImgGetskew, FindsALevelPageLevel) {
  testkit::FormCanvas form = ruled_page(0);
  VEC_IMAGE img{form.bits(), form.width(), form.height(), static_cast<int32_t>(form.stride()), 200, 200};
  double skew = 99;
  // A null area measures the whole image.
  EXPECT_EQ(IMG_getskew(&img, nullptr, &skew), 1u);
  EXPECT_NEAR(skew, 0.0, 0.03);
}

TEST(ImgGetskew, FindsTheSlopeOfASkewedPage) {
  testkit::FormCanvas form = ruled_page(20);  // 1.0 degree
  VEC_IMAGE img{form.bits(), form.width(), form.height(), static_cast<int32_t>(form.stride()), 200, 200};
  double skew = 99;
  ASSERT_EQ(IMG_getskew(&img, nullptr, &skew), 1u);
  // A drop of 20 over 1,140 columns is about 1.005 degrees; the tolerance here is wider than the
  // 0.03 used for the level page.
  EXPECT_NEAR(skew, std::atan2(20.0, 1140.0) * 57.29577951308232, 0.25);
}

TEST(ImgGetskew, RefusesAreasOutsideTheImage) {
  testkit::FormCanvas form(40, 40, 200);
  VEC_IMAGE img{form.bits(), form.width(), form.height(), static_cast<int32_t>(form.stride()), 200, 200};
  double skew = 99;
  const VEC_RECT reversed{10, 50, 100, 20};
  EXPECT_EQ(IMG_getskew(&img, &reversed, &skew), RULEGRID_BAD_ARGUMENT);
  // Its last coordinate equals the image height, one row past the last row.
  const VEC_RECT below{0, 0, 100, static_cast<int16_t>(form.height())};
  EXPECT_EQ(IMG_getskew(&img, &below, &skew), RULEGRID_BAD_ARGUMENT);
  const VEC_RECT blank{0, 0, 100, 100};
  // An area inside the image with nothing drawn gives 0 and sets the skew to 0.0.
  EXPECT_EQ(IMG_getskew(&img, &blank, &skew), 0u);
  EXPECT_EQ(skew, 0.0);
}

}  // namespace
