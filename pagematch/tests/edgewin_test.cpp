// Edge windows, shift profiles and the small bitmap operations, on images
// drawn here.
#include <gtest/gtest.h>

#include <bit>

#include "pagematch/reform/edgewin.h"
#include "pagematch/reform/winsel.h"
#include "pagematch/tests/imgtest.h"

namespace {

using pmtest::OwnedImage;

// Black bands fill columns 0–7 and 56–63 of every row; with 8 bytes per row the image holds
// exactly the 64 pixels, so no padding byte lies beyond either band.
TEST(EdgeWindow, PageBordersCountAsWhite) {
  testkit::Bitmap bm(64, 64);
  for (int y = 0; y < 64; ++y)
    for (int x = 0; x < 8; ++x) bm.set(x, y);
  for (int y = 0; y < 64; ++y)
    for (int x = 56; x < 64; ++x) bm.set(x, y);
  OwnedImage img = OwnedImage::from(bm, 8);
  uint32_t win[32];
  // bx = 2: the window starts at pixel 0 and its left neighbour is white.
  EXPECT_EQ(trw::edge_window(win, &img.rec, 2, 4, 0), 32);
  // Each of the 32 row words carries only its top bit: the band's first column is the window's one
  // edge pixel per row, which accounts for the count of 32.
  for (uint32_t w : win) EXPECT_EQ(w, 0x80000000u);
  // A window whose right neighbour byte is black has no right edge there.
  EXPECT_EQ(trw::edge_window(win, &img.rec, 5, 4, 1), 0);
  // Outside the page: zero.
  EXPECT_EQ(trw::edge_window(win, &img.rec, 1, 4, 0), 0);
}

// The page is the form moved 3 pixels right: each has a two-pixel vertical bar over rows 20–69, at
// columns 40–41 in the form and 43–44 in the page.
TEST(EdgeWindow, ShiftProfileFindsTheOffset) {
  testkit::Bitmap form(96, 96), page(96, 96);
  for (int y = 20; y < 70; ++y) {
    form.set(40, y);
    form.set(41, y);
    page.set(43, y);
    page.set(44, y);
  }
  OwnedImage f = OwnedImage::from(form), p = OwnedImage::from(page);
  uint32_t win[32];
  ASSERT_GT(trw::edge_window(win, &f.rec, 5, 5, 0), 0);
  int32_t prof[9];
  // With a range of 4 the profile fills nine scores, and the best one is expected at index 4 + 3,
  // so the range is the index of shift zero and the peak sits at the 3-pixel move.
  trw::shift_profile_x(win, &p.rec, 24, 24, 4, prof, 0);
  EXPECT_EQ(std::max_element(prof, prof + 9) - prof, 4 + 3);
  int32_t exact[1];
  // A range of 0 gives only the unshifted score: the page's bar, 3 pixels off, meets none of the
  // window's edge pixels, while the form scored against its own window reaches 32.
  trw::shift_profile_x(win, &p.rec, 24, 24, 0, exact, 0);
  EXPECT_EQ(exact[0], 0);
  trw::shift_profile_x(win, &f.rec, 24, 24, 0, exact, 0);
  EXPECT_EQ(exact[0], 32);
}

// Corners are inclusive. Cutting the 40–59 square out of 0–99 leaves four pieces in order: top
// band, left strip, right strip, bottom band. A hole outside the rectangle leaves it whole as one
// piece, and a hole covering it leaves none.
TEST(SmallOps, RectSubtract) {
  trw::WRECT pieces[4];
  ASSERT_EQ(trw::rect_subtract({0, 0, 99, 99}, {40, 40, 59, 59}, pieces), 4);
  const trw::WRECT want[4] = {{0, 0, 99, 39}, {0, 40, 39, 59}, {60, 40, 99, 59}, {0, 60, 99, 99}};
  for (int i = 0; i < 4; ++i)
    EXPECT_EQ(std::tie(pieces[i].x1, pieces[i].y1, pieces[i].x2, pieces[i].y2),
              std::tie(want[i].x1, want[i].y1, want[i].x2, want[i].y2));
  ASSERT_EQ(trw::rect_subtract({0, 0, 99, 99}, {200, 0, 250, 50}, pieces), 1);
  EXPECT_EQ(pieces[0].x2, 99);
  EXPECT_EQ(trw::rect_subtract({10, 10, 20, 20}, {0, 0, 30, 30}, pieces), 0);
}

TEST(SmallOps, DrawLineAndThickenLeftUp) {
  testkit::Bitmap bm(32, 32);
  OwnedImage img = OwnedImage::from(bm);
  trw::draw_line(&img.rec, 5, 0, 5, 10);
  testkit::Bitmap out = pmtest::to_bitmap(img.rec);
  EXPECT_TRUE(out.get(5, 0));
  EXPECT_FALSE(out.get(5, 1));
  trw::draw_line(&img.rec, 0, 20, 31, 20);
  trw::draw_line(&img.rec, 0, 0, 20, 10);
  out = pmtest::to_bitmap(img.rec);
  for (int x = 0; x < 32; ++x) EXPECT_TRUE(out.get(x, 20));
  // Every column the diagonal from (0,0) to (20,10) spans must hold a black pixel in rows 0–11,
  // not counting (5,0), which the first line left.
  for (int x = 0; x <= 20; ++x) {
    int n = 0;
    for (int y = 0; y < 12; ++y) n += out.get(x, y) && !(x == 5 && y == 0);
    EXPECT_GE(n, 1) << x;
  }
  testkit::Bitmap dot(32, 32);
  dot.set(20, 20);
  OwnedImage t = OwnedImage::from(dot);
  // Thickening a single dot at (20,20) by 3 toward the left and up yields the 4 × 4 block from
  // (17,17) to (20,20), 16 pixels, with nothing right of the dot.
  EXPECT_EQ(trw::thicken_left_up(t.rec.bits, 32, 32, t.rec.bytes, 3), 0);
  out = pmtest::to_bitmap(t.rec);
  int black = 0;
  for (int y = 0; y < 32; ++y)
    for (int x = 0; x < 32; ++x) black += out.get(x, y);
  EXPECT_EQ(black, 16);
  EXPECT_TRUE(out.get(17, 17));
  EXPECT_FALSE(out.get(21, 20));
  // A width of 33 cannot fit in 4 bytes per row, and the call returns -1.
  EXPECT_EQ(trw::thicken_left_up(t.rec.bits, 33, 32, 4, 1), -1);
  uint32_t w[2] = {0x11223344u, 0xA0B0C0D0u};
  // Each word's byte order is reversed in place.
  trw::words_bswap(w, 2);
  EXPECT_EQ(w[0], 0x44332211u);
  EXPECT_EQ(w[1], 0xD0C0B0A0u);
}

}  // namespace
