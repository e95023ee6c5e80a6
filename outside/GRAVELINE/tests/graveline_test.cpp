// The reduction stand-in: divisors, OR sampling, and what it refuses.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "outside/GRAVELINE/graveline.h"

namespace {

TEST(Graveline, CodesAndTheirDivisors) {
  const int divisors[8] = {1, 2, 4, 8, 16, 32, 24, 48};
  for (int code = 0; code < 8; ++code) EXPECT_EQ(GlDivisorOf(code), divisors[code]);
  EXPECT_EQ(GlDivisorOf(8), 0);
  EXPECT_EQ(GlDivisorOf(-1), 0);
}

TEST(Graveline, OneDotInACellBlackensIt) {
  // 64 x 4 dots, rows bottom-up: one dot at (37, top row).
  std::vector<uint8_t> bits(8 * 4, 0);
  bits[3 * 8 + 37 / 8] = static_cast<uint8_t>(0x80 >> (37 % 8));
  std::unique_ptr<GlBitmap> b(GlReduceImage(nullptr, bits.data(), 64, 4, 1, 1, 0, 0, 0, 0, 0));
  ASSERT_TRUE(b);
  EXPECT_EQ(b->width, 32);
  EXPECT_EQ(b->height, 2);
  EXPECT_EQ(b->bytes_per_line, 4u);
  // Display dot (18, 0), top line first.
  EXPECT_EQ(b->bits[18 / 8], 0x80 >> (18 % 8));
  for (uint32_t i = 0; i < b->bytes_per_line * 2; ++i)
    if (i != 18 / 8) {
      EXPECT_EQ(b->bits[i], 0) << i;
    }
}

TEST(Graveline, RefusesWhatItCannotReduce) {
  std::vector<uint8_t> bits(8 * 4, 0);
  EXPECT_EQ(GlReduceImage(nullptr, bits.data(), 64, 4, 1, 8, 0, 0, 0, 0, 0), nullptr);   // unknown code
  EXPECT_EQ(GlReduceImage(nullptr, bits.data(), 64, 4, 1, 7, 0, 0, 0, 0, 0), nullptr);   // empty result
  EXPECT_EQ(GlReduceImage(nullptr, nullptr, 64, 4, 1, 0, 0, 0, 0, 0, 0), nullptr);
  EXPECT_EQ(GlReduceImage(nullptr, bits.data(), 63, 4, 1, 0, 0, 0, 0, 0, 0), nullptr);   // not whole bytes
}

}  // namespace
