// The two pixel orders and their conversions.
#include <gtest/gtest.h>

#include "platform/bitimage.h"
#include "testkit/bitdraw.h"

namespace {

namespace pb = plat::bits;

TEST(BitImage, LeftmostPixelPlacement) {
  uint8_t row[4] = {};
  pb::set_b(row, 4, 0, 0, true);
  EXPECT_EQ(0x80, row[0]);
  uint8_t wrow[4] = {};
  pb::set_w(wrow, 4, 0, 0, true);  // bit 15 of the first word: its second byte
  EXPECT_EQ(0x00, wrow[0]);
  EXPECT_EQ(0x80, wrow[1]);
  EXPECT_EQ(0x8000, pb::get_word(wrow, 4, 0, 0));
  pb::set_w(wrow, 4, 17, 0, true);
  EXPECT_EQ(0x4000, pb::get_word(wrow, 4, 1, 0));
}

TEST(BitImage, ConversionsAgreeWithAccessorsAtAwkwardWidths) {
  for (int w : {1, 7, 8, 9, 15, 16, 17, 31, 33, 100}) {
    const testkit::Bitmap img = testkit::Bitmap::random(w, 5, 0.4, static_cast<uint32_t>(w));
    testkit::PackedImage byte = img.to_byte_order(pb::word_order_stride(w));
    testkit::PackedImage word = img.to_word_order();
    pb::byte_to_word_order(byte.bits.data(), byte.bits.size());
    EXPECT_EQ(word.bits, byte.bits) << "width " << w;
    std::vector<uint8_t> back(pb::bytes_per_row(w) * 5);
    pb::copy_word_to_byte(word.bits.data(), word.stride, back.data(), pb::bytes_per_row(w), w, 5);
    EXPECT_EQ(img, testkit::Bitmap::from_byte_order(back.data(), 0, w, 5)) << "width " << w;
    std::vector<uint8_t> again(word.bits.size());
    pb::copy_byte_to_word(back.data(), pb::bytes_per_row(w), again.data(), word.stride, w, 5);
    EXPECT_EQ(word.bits, again);
  }
}

TEST(BitImage, TextDrawing) {
  const auto img = testkit::Bitmap::from_text({"#..#", ".##."});
  EXPECT_EQ(4u, img.count_black());
  EXPECT_EQ((std::vector<std::string>{"#..#", ".##."}), img.to_text());
  EXPECT_EQ(0x90, img.to_byte_order().bits[0]);
}

}  // namespace
