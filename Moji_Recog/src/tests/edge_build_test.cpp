// The helpers as the edge library compiles them (GLYPHCORE_EDGE_BUILD): the
// shift request has no flag field and img_move knows no byte-row option.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "Moji_Recog/src/glyphcore_helpers.h"

namespace {

template <typename T>
concept HasFlags = requires(T r) { r.flags; };
static_assert(!HasFlags<LR_SHIFT_REQ>);

TEST(EdgeBuild, ShiftWithoutFlagField) {
  std::vector<uint16_t> src = {0x1234, 0xABCD};
  std::vector<uint16_t> dst = {0, 0};
  LR_SHIFT_REQ r{};
  r.mode = 1;
  r.source = src.data();
  r.source_pitch = 32;
  r.width = 20;
  r.height = 1;
  r.destination = dst.data();
  r.destination_pitch = 32;
  r.bit_offset = 4;
  ASSERT_EQ(lr_shift(&r), 0);
  EXPECT_EQ(dst[0], 0x234A);
  EXPECT_EQ(dst[1], 0xB000);
}

TEST(EdgeBuild, ImgMoveIgnoresByteRowOption) {
  std::vector<uint16_t> src = {0x00FF, 0x0000};
  std::vector<uint16_t> dst = {0, 0};
  const IMG_RECT rect{0, 0, 15, 0};
  IMG_SIZE size{};
  ASSERT_EQ(img_move(0x108, &rect, src.data(), 32, dst.data(), 32, &size), 0);
  EXPECT_EQ(dst[0], 0x00FF);  // word order kept
  EXPECT_EQ(size.width, 16);
}

TEST(EdgeBuild, RingsAndUnits) {
  EXPECT_EQ(ocr_erset(0x9101, 0xB0070001, 1, 16, "0123456789abcdef"), 0xB0070001u);
  EXPECT_EQ(Check_Mark(0x60), 129);
  EXPECT_EQ(DottoDot(8, 240, 400), 13);
}

}  // namespace
