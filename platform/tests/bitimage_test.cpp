// The two pixel orders and their conversions.
#include <gtest/gtest.h>

#include <vector>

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

// Whole words read and written through the accessors hold the same pixels as
// the single-pixel accessors, in both orders, with coordinates of either
// signedness.
TEST(BitImage, WordsHoldThePixelsOfTheirColumns) {
  const testkit::Bitmap img = testkit::Bitmap::random(45, 3, 0.5, 9);
  const testkit::PackedImage word = img.to_word_order();
  const testkit::PackedImage byte = img.to_byte_order(pb::dword_aligned_stride(45));
  for (uint32_t y = 0; y < 3; ++y)
    for (uint32_t x = 0; x < 45; ++x) {
      const bool black = img.get(static_cast<int>(x), static_cast<int>(y));
      ASSERT_EQ(black, pb::get_w(word.bits.data(), word.stride, x, y)) << x << "," << y;
      ASSERT_EQ(black, pb::get_w(word.bits.data(), word.stride, static_cast<int>(x), y));
      const uint16_t w = pb::get_word(word.bits.data(), word.stride, pb::word_index(x), y);
      const uint16_t b = pb::get_word_b(byte.bits.data(), byte.stride, pb::word_index(x), y);
      EXPECT_EQ(black, (w & pb::mask_w(x)) != 0) << x << "," << y;
      EXPECT_EQ(black, (b & pb::mask_w(x)) != 0) << x << "," << y;
      EXPECT_EQ(black, (byte.bits[y * byte.stride + pb::byte_index(x)] & pb::mask_b(x)) != 0);
      // A byte-order row read as big-endian 32-bit words.
      const uint8_t* q = byte.bits.data() + y * byte.stride + 4 * (x / 32);
      const uint32_t d = (uint32_t{q[0]} << 24) | (uint32_t{q[1]} << 16) | (uint32_t{q[2]} << 8) | q[3];
      EXPECT_EQ(black, (d & pb::mask_d(x)) != 0);
    }
  // Writing the words back makes the same image.
  std::vector<uint8_t> w_copy(word.bits.size()), b_copy(byte.bits.size());
  for (int y = 0; y < 3; ++y) {
    for (size_t i = 0; i < word.stride / 2; ++i)
      pb::put_word(w_copy.data(), word.stride, i, y, pb::get_word(word.bits.data(), word.stride, i, y));
    for (size_t i = 0; i < byte.stride / 2; ++i)
      pb::put_word_b(b_copy.data(), byte.stride, i, y, pb::get_word_b(byte.bits.data(), byte.stride, i, y));
  }
  EXPECT_EQ(word.bits, w_copy);
  EXPECT_EQ(byte.bits, b_copy);
}

// The range masks keep exactly the pixels of their range within the unit,
// whichever column of the unit is named.
TEST(BitImage, RangeMasksKeepTheirPixels) {
  for (int x = 0; x < 40; ++x) {
    const int place_w = x % 16, place_b = x % 8;
    for (int k = 0; k < 16; ++k) {
      const uint16_t pixel = pb::mask_w(k);
      EXPECT_EQ(k >= place_w, (pb::mask_from_w(x) & pixel) != 0) << x << " " << k;
      EXPECT_EQ(k <= place_w, (pb::mask_through_w(x) & pixel) != 0) << x << " " << k;
      if (k < 8) {
        EXPECT_EQ(k >= place_b, (pb::mask_from_b(x) & pb::mask_b(k)) != 0) << x << " " << k;
        EXPECT_EQ(k <= place_b, (pb::mask_through_b(x) & pb::mask_b(k)) != 0) << x << " " << k;
      }
    }
  }
  struct Span {
    int from, to;
    uint16_t mask;
  };
  for (const Span s : {Span{0, 15, 0xFFFF}, Span{5, 10, 0x07E0}, Span{0, 0, 0x8000}, Span{15, 15, 0x0001},
                       Span{7, 8, 0x0180}, Span{9, 3, 0}, Span{15, 0, 0}})
    EXPECT_EQ(s.mask, pb::mask_span_w(s.from, s.to)) << s.from << ".." << s.to;
  // The unsigned forms answer alike.
  EXPECT_EQ(pb::mask_through_w(40), pb::mask_through_w(40u));
  EXPECT_EQ(pb::word_index(40), static_cast<int>(pb::word_index(40u)));
}

TEST(BitImage, TextDrawing) {
  const auto img = testkit::Bitmap::from_text({"#..#", ".##."});
  EXPECT_EQ(4u, img.count_black());
  EXPECT_EQ((std::vector<std::string>{"#..#", ".##."}), img.to_text());
  EXPECT_EQ(0x90, img.to_byte_order().bits[0]);
}

}  // namespace

namespace {

// Dword order is byte order with each 32-bit group's bytes reversed; its
// words carry the leftmost pixel of the group in bit 31, and the three
// conversions between the orders lead back to the bytes they started from.
TEST(BitImageDword, AccessorsAndConversionsAgree) {
  for (int w : {1, 31, 32, 33, 100}) {
    const testkit::Bitmap img = testkit::Bitmap::random(w, 4, 0.4, static_cast<uint32_t>(w) + 7);
    const size_t stride = pb::dword_aligned_stride(w);
    const testkit::PackedImage byte = img.to_byte_order(stride);
    std::vector<uint8_t> d = byte.bits;
    pb::reverse_dword_bytes(d.data(), d.size());
    for (int y = 0; y < 4; ++y)
      for (int x = 0; x < w; ++x) {
        ASSERT_EQ(img.get(x, y), pb::get_d(d.data(), stride, x, y)) << w << " " << x << "," << y;
        const uint32_t word = pb::get_dword(d.data(), stride, pb::dword_index(x), y);
        ASSERT_EQ(img.get(x, y), (word & pb::mask_d(x)) != 0);
      }
    std::vector<uint8_t> wo = d;
    pb::swap_dword_halves(wo.data(), wo.size());
    EXPECT_EQ(img.to_word_order(stride).bits, wo) << w;
    pb::swap_dword_halves(wo.data(), wo.size());
    pb::reverse_dword_bytes(wo.data(), wo.size());
    EXPECT_EQ(byte.bits, wo) << w;
  }
  uint8_t row[8] = {};
  pb::set_d(row, 8, 0, 0, true);
  EXPECT_EQ(0x80, row[3]);
  pb::put_dword(row, 8, 1, 0, 0x40000000u);
  EXPECT_TRUE(pb::get_d(row, 8, 33, 0));
}

}  // namespace
