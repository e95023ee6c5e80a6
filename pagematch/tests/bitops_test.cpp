// Thickening, dilation, projections, bit-block copy and the wrappers.
#include <gtest/gtest.h>

#include <vector>

#include "pagematch/reform/bitops.h"
#include "pagematch/tests/imgtest.h"

namespace {

using pmtest::OwnedImage;
using pmtest::px;
using testkit::Bitmap;

// One 3 x 3 dilation over the columns that take part.
Bitmap thicken_ref(const Bitmap& b, int cols, int n) {
  Bitmap cur = b;
  // Each pass reads only the result of the previous pass, because next starts as a copy of cur.
  for (int pass = 0; pass < n; ++pass) {
    Bitmap next = cur;
    for (int y = 0; y < b.height(); ++y)
      for (int x = 0; x < cols; ++x) {
        bool any = false;
        for (int dy = -1; dy <= 1; ++dy)
          for (int dx = -1; dx <= 1; ++dx)
            if (x + dx >= 0 && x + dx < cols && px(cur, x + dx, y + dy)) any = true;
        // Columns from `cols` onward are never written, so they keep their input values.
        next.set(x, y, any);
      }
    cur = next;
  }
  return cur;
}

// The reference is given width rounded down to whole 32-pixel words. Width 33 expects only 32
// columns to change, and width 31 expects none.
TEST(Thicken, MatchesTheReference) {
  uint32_t seed = 7;
  for (int w : {31, 32, 33, 64, 100, 130})
    for (int h : {1, 5, 20})
      for (int n : {1, 2}) {
        const Bitmap bm = Bitmap::random(w, h, 0.04, seed++);
        OwnedImage a = OwnedImage::from(bm);
        ASSERT_EQ(trw::thicken(a.rec.bits, w, h, a.rec.bytes, n), 0);
        EXPECT_EQ(pmtest::to_bitmap(a.rec), thicken_ref(bm, w / 32 * 32, n)) << w << "x" << h << " n " << n;
      }
  OwnedImage a = OwnedImage::from(Bitmap::random(40, 3, 0.1, 1));
  const auto before = a.buf;
  // A count of 0 must leave the buffer exactly as it was.
  EXPECT_EQ(trw::thicken(a.rec.bits, 40, 3, a.rec.bytes, 0), 0);
  EXPECT_EQ(a.buf, before);
  // Both calls must be refused with -2. The second gives a row of 8 bytes, too short for 65
  // pixels.
  EXPECT_EQ(trw::thicken(a.rec.bits, 8193, 3, 2000, 1), -2);
  EXPECT_EQ(trw::thicken(a.rec.bits, 65, 3, 8, 1), -2);
}

TEST(Dilate, VerticalAndHorizontal) {
  Bitmap dot(40, 30);
  // A dot at row 15 dilated by 10 must become the column from row 5 to row 25.
  dot.set(5, 15);
  OwnedImage a = OwnedImage::from(dot);
  trw::dilate_vertical(&a.rec, 10);
  Bitmap col(40, 30);
  col.fill_rect(5, 5, 5, 25);
  EXPECT_EQ(pmtest::to_bitmap(a.rec), col);

  uint32_t seed = 70;
  for (int w : {1, 7, 9, 33, 70})
    for (int n : {1, 3, 7, 9}) {
      // Random images of 4 rows, with widths that do and do not fill whole bytes. The expected
      // result paints n pixels on each side of every black pixel, horizontally and then
      // vertically.
      const Bitmap bm = Bitmap::random(w, 4, 0.08, seed++);
      OwnedImage b = OwnedImage::from(bm);
      trw::dilate_horizontal(&b.rec, n);
      Bitmap want(w, 4);
      for (int y = 0; y < 4; ++y)
        for (int x = 0; x < w; ++x)
          if (bm.get(x, y)) want.fill_rect(x - n, y, x + n, y);
      // Pixels past the width may be blackened in the last byte; compare the image only.
      EXPECT_EQ(pmtest::to_bitmap(b.rec), want) << w << " n " << n;

      OwnedImage c = OwnedImage::from(bm);
      trw::dilate_vertical(&c.rec, n);
      Bitmap vwant(w, 4);
      for (int y = 0; y < 4; ++y)
        for (int x = 0; x < w; ++x)
          if (bm.get(x, y)) vwant.fill_rect(x, y - n, x, y + n);
      EXPECT_EQ(pmtest::to_bitmap(c.rec), vwant) << w << " n " << n;
    }
}

TEST(Projections, CountsPerColumnAndRow) {
  Bitmap bm(20, 300);
  bm.fill_rect(3, 0, 3, 299);
  OwnedImage a = OwnedImage::from(bm);
  std::vector<uint8_t> cols(20);
  ASSERT_EQ(trw::proj_columns(a.rec.bits, 0, 19, 0, 299, a.rec.bytes, cols.data()), 0);
  // The next column is empty, so the count must not spill into it.
  EXPECT_EQ(cols[3], 44);  // 300 wraps to 44
  EXPECT_EQ(cols[4], 0);

  const Bitmap r = Bitmap::random(77, 9, 0.5, 5);
  OwnedImage b = OwnedImage::from(r);
  // Column ranges include the whole width, a single column and ranges that start inside a byte.
  // Each row and column count is checked against a direct count.
  for (auto [x0, x1] : {std::pair{0, 76}, std::pair{3, 3}, std::pair{5, 60}, std::pair{9, 15}}) {
    std::vector<uint8_t> rows(9), cc(static_cast<size_t>(x1 - x0 + 1));
    ASSERT_EQ(trw::proj_rows(b.rec.bits, x0, x1, 0, 8, b.rec.bytes, rows.data()), 0);
    ASSERT_EQ(trw::proj_columns(b.rec.bits, x0, x1, 2, 8, b.rec.bytes, cc.data()), 0);
    for (int y = 0; y < 9; ++y) {
      int n = 0;
      for (int x = x0; x <= x1; ++x) n += r.get(x, y);
      EXPECT_EQ(rows[static_cast<size_t>(y)], n) << x0 << ".." << x1 << " row " << y;
    }
    for (int x = x0; x <= x1; ++x) {
      int n = 0;
      for (int y = 2; y <= 8; ++y) n += r.get(x, y);
      EXPECT_EQ(cc[static_cast<size_t>(x - x0)], n);
    }
  }
  std::vector<uint8_t> sink(200);
  // Each call is refused with -1: a reversed column range, a range past the image, and a reversed
  // row range.
  EXPECT_EQ(trw::proj_rows(b.rec.bits, 5, 4, 0, 1, b.rec.bytes, sink.data()), -1);
  EXPECT_EQ(trw::proj_columns(b.rec.bits, 0, 96, 0, 1, b.rec.bytes, sink.data()), -1);
  EXPECT_EQ(trw::proj_columns(b.rec.bits, 0, 5, 3, 2, b.rec.bytes, sink.data()), -1);
}

// A 10-pixel-wide span starting at several offsets, including one inside a byte, is copied to bit
// 0 of each 4-byte destination row. Bits 10 to 15 must be cleared, and the byte after them must
// keep its fill.
TEST(BitBlt, CopiesToBitZeroAndClearsTheTail) {
  const Bitmap r = Bitmap::random(50, 6, 0.5, 9);
  OwnedImage src = OwnedImage::from(r);
  for (int x0 : {0, 3, 8, 13}) {
    const int x1 = x0 + 9;  // 10 pixels wide
    std::vector<uint8_t> dst(4 * 5, 0xFF);
    ASSERT_EQ(trw::bitblt_copy(src.rec.bits, src.rec.bytes, x0, 1, x1, 5, dst.data(), 4), 0);
    for (int y = 0; y < 5; ++y) {
      for (int x = 0; x < 10; ++x)
        EXPECT_EQ(plat::bits::get_b(dst.data(), 4, x, y), r.get(x0 + x, y + 1)) << x0 << " " << x << "," << y;
      for (int x = 10; x < 16; ++x) EXPECT_FALSE(plat::bits::get_b(dst.data(), 4, x, y));
      EXPECT_EQ(dst[static_cast<size_t>(y) * 4 + 2], 0xFF);  // past the row's width: untouched
    }
  }
  std::vector<uint8_t> dst(8);
  // Each call is refused with -2: a negative start, 65 pixels into 8-byte rows, 41 pixels into
  // 4-byte rows, and a reversed span.
  EXPECT_EQ(trw::bitblt_copy(src.rec.bits, src.rec.bytes, -1, 0, 5, 0, dst.data(), 4), -2);
  EXPECT_EQ(trw::bitblt_copy(src.rec.bits, src.rec.bytes, 0, 0, 64, 0, dst.data(), 8), -2);
  EXPECT_EQ(trw::bitblt_copy(src.rec.bits, src.rec.bytes, 0, 0, 40, 0, dst.data(), 4), -2);
  EXPECT_EQ(trw::bitblt_copy(src.rec.bits, src.rec.bytes, 5, 0, 4, 0, dst.data(), 4), -2);
}

TEST(Wrappers, HolesAndSpecks) {
  Bitmap bm(40, 12);
  bm.fill_rect(2, 2, 30, 9);
  bm.set(5, 5, false);               // a one-pixel hole
  bm.fill_rect(10, 4, 14, 7, false);  // a large hole
  bm.set(36, 1);                     // a speck
  OwnedImage a = OwnedImage::from(bm);
  // With size 2 the one-pixel hole is filled and the 5 x 4 hole stays open.
  ASSERT_EQ(trw::noisecut_holes(a.rec.bits, 40, 12, a.rec.bytes, 2), 0u);
  Bitmap want = bm;
  want.set(5, 5, true);
  EXPECT_EQ(pmtest::to_bitmap(a.rec), want);
  ASSERT_EQ(trw::noisecut_plain(a.rec.bits, 40, 12, a.rec.bytes, 2), 0u);
  want.set(36, 1, false);
  EXPECT_EQ(pmtest::to_bitmap(a.rec), want);
  // Only the status of smoothing is checked.
  ASSERT_EQ(trw::smooth_plain(a.rec.bits, 40, 12, a.rec.bytes), 0u);
}

}  // namespace
