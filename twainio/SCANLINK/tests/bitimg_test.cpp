// The bit-image primitives and speck removal against hand-made cases and
// naive references on random images of awkward widths.
#include <algorithm>
#include <array>
#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "testkit/bitdraw.h"
#include "twainio/SCANLINK/tests/pagekit.h"
#include "twainio/SCANLINK/twbitimg.h"

namespace {

using scanlink::img::Area;
using ImgRun = scanlink::img::Run;
using testkit::Bitmap;
using twtest::flood_reference;
using twtest::OwnedImage;

TEST(BitImage, MakeRunsOnOneRowGivesEachMaximalRun) {
  // Pixels are read most significant bit first: 0xFF covers pixels 0 to 7, 0x00 none, and 0x81
  // sets only the outer bits of the third byte, pixels 16 and 23, so three runs with inclusive
  // ends come out.
  const uint8_t row[] = {0xFF, 0x00, 0x81};
  ImgRun runs[8];
  int32_t n = 0;
  // The arguments are the row, its width in pixels, the row number that each run's y receives, the
  // output array, the count written back through n, and the array's capacity; 0 means every run
  // fit.
  ASSERT_EQ(scanlink::img::make_runs(row, 24, 5, runs, &n, 8), 0);
  ASSERT_EQ(n, 3);
  const int16_t want[3][2] = {{0, 7}, {16, 16}, {23, 23}};
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(runs[i].x0, want[i][0]);
    EXPECT_EQ(runs[i].x1, want[i][1]);
    EXPECT_EQ(runs[i].y, 5);
  }
}

TEST(BitImage, MakeRunsStopsAtTheWidthAndWhenTheArrayIsFull) {
  // Width 20: the run from 16 ends at 19, the one at 23 lies in the padding.
  const uint8_t row[] = {0xAA, 0x00, 0xF1};
  ImgRun runs[8];
  int32_t n = 0;
  // Traced: 0xAA gives single pixels 0, 2, 4 and 6, 0x00 gives nothing, and 0xF1 gives pixels 16
  // to 19 and 23; width 20 drops pixel 23 and ends the last run at 19, leaving five runs.
  ASSERT_EQ(scanlink::img::make_runs(row, 20, 0, runs, &n, 8), 0);
  ASSERT_EQ(n, 5);
  EXPECT_EQ(runs[4].x0, 16);
  EXPECT_EQ(runs[4].x1, 19);
  // With room for only 3 runs the call reports kNoMemory, yet n still holds the number of runs it
  // did store.
  EXPECT_EQ(scanlink::img::make_runs(row, 20, 0, runs, &n, 3), scanlink::img::kNoMemory);
  EXPECT_EQ(n, 3);
}

// Spot values pin the lookup tables: 0xB7 is 10110111, which has six set bits, and end mask 3
// keeps the three leftmost pixels of a byte.
TEST(BitImage, TablesFollowTheirRules) {
  EXPECT_EQ(scanlink::img::kRunStep[0x00], 0x80);
  EXPECT_EQ(scanlink::img::kRunStep[0xFF], 0x08);
  EXPECT_EQ(scanlink::img::kRunStep[0x3C], 0x20);
  EXPECT_EQ(scanlink::img::kRunStep[0xE0], 0x03);
  EXPECT_EQ(scanlink::img::kBitCount[0xB7], 6);
  EXPECT_EQ(scanlink::img::kEndMask[3], 0xE0);
}

TEST(BitImage, RefusedAreas) {
  // Ten rows of four bytes, every pixel black: 32 pixels wide, so only x up to 31 is inside.
  std::vector<uint8_t> rows(4 * 10, 0xFF);
  uint32_t count = 7;
  uint16_t counts[64];
  struct Case {
    int32_t x0, y0, x1, y1;
    int32_t black, projection;
  } cases[] = {
      {0, 0, 9, 9, 100, 0},    // a 10 x 10 area
      {0, 0, 40, 9, -2, -1},   // x1 past a row of 4 bytes
      {-1, 0, 9, 9, -2, -1},   // negative start
      {5, 0, 4, 9, -2, -1},    // x1 < x0
      {0, 5, 9, 4, -2, -1},    // y1 < y0
  };
  for (const Case& c : cases) {
    // black_count takes x0, y0, x1, y1, but column_projection below takes x0, x1, y0, y1, and each
    // call here passes its own order. Bad areas give -2 from the first and -1 from the second;
    // good ones give 0 from both.
    const int32_t rc = scanlink::img::black_count(rows.data(), c.x0, c.y0, c.x1, c.y1, 4, &count);
    EXPECT_EQ(rc, c.black < 0 ? c.black : 0) << c.x0 << "," << c.x1;
    if (c.black >= 0) {
      // count is checked only on success; after a refusal its value is not asserted.
      EXPECT_EQ(count, static_cast<uint32_t>(c.black));
    }
    // counts has 64 slots, more than the 10 columns of the one valid area.
    EXPECT_EQ(scanlink::img::column_projection(rows.data(), c.x0, c.x1, c.y0, c.y1, 4, counts), c.projection);
  }
}

// Naive references over a Bitmap.
uint32_t naive_black(const Bitmap& b, int x0, int y0, int x1, int y1) {
  // Both bounds are inclusive, matching the primitives under test.
  uint32_t n = 0;
  for (int y = y0; y <= y1; ++y)
    for (int x = x0; x <= x1; ++x) n += b.get(x, y);
  return n;
}

std::vector<std::array<int, 3>> naive_runs(const Bitmap& b, int y) {
  std::vector<std::array<int, 3>> out;
  // Scans left to right and extends each black pixel into the longest run that stays inside the
  // width; ends are inclusive, as in ImgRun.
  for (int x = 0; x < b.width();) {
    if (!b.get(x, y)) {
      ++x;
      continue;
    }
    int e = x;
    while (e + 1 < b.width() && b.get(e + 1, y)) ++e;
    out.push_back({x, e, y});
    x = e + 1;
  }
  return out;
}

TEST(BitImage, PrimitivesEqualNaiveReferencesOnRandomImages) {
  // The widths fall below, at and just past byte and 32-bit boundaries, and each image is seeded
  // by its width so it is reproducible.
  for (const int width : {1, 7, 31, 33, 70, 129}) {
    const Bitmap b = Bitmap::random(width, 23, 0.4, static_cast<uint32_t>(width));
    OwnedImage im(b);
    std::mt19937 rng(static_cast<uint32_t>(width) * 7);
    for (int k = 0; k < 20; ++k) {
      // The random corners are sorted, so every rectangle is valid, including rectangles one
      // column wide or one row tall.
      int x0 = static_cast<int>(rng() % width), x1 = static_cast<int>(rng() % width);
      int y0 = static_cast<int>(rng() % 23), y1 = static_cast<int>(rng() % 23);
      if (x1 < x0) std::swap(x0, x1);
      if (y1 < y0) std::swap(y0, y1);
      uint32_t count = 0;
      ASSERT_EQ(scanlink::img::black_count(im.rec.bits, x0, y0, x1, y1, im.rec.bytes, &count), 0);
      EXPECT_EQ(count, naive_black(b, x0, y0, x1, y1));
      // There is one count per column of the rectangle, indexed from x0.
      std::vector<uint16_t> proj(static_cast<size_t>(x1 - x0 + 1));
      ASSERT_EQ(scanlink::img::column_projection(im.rec.bits, x0, x1, y0, y1, im.rec.bytes, proj.data()), 0);
      for (int x = x0; x <= x1; ++x) EXPECT_EQ(proj[static_cast<size_t>(x - x0)], naive_black(b, x, y0, x, y1));
      // The cut lands x0 on the first pixel and leaves the rest white.
      const int32_t out_bytes = (x1 - x0 + 1 + 7) / 8 + 1;
      // The buffer is prefilled black, so any bit the cut should clear but leaves untouched shows
      // up as a mismatch.
      std::vector<uint8_t> cut(static_cast<size_t>(out_bytes) * (y1 - y0 + 1), 0xFF);
      ASSERT_EQ(scanlink::img::cut_rectangle(im.rec.bits, im.rec.bytes, x0, y0, x1, y1, cut.data(), out_bytes), 0);
      // Checks run to the end of x1's byte but no further than out_bytes - 1 whole bytes. For
      // example, x0 0 and x1 2 give out_bytes 2 and check pixels 0 to 7, where pixels 3 to 7 must
      // read white.
      for (int y = y0; y <= y1; ++y)
        for (int x = x0; x <= (x1 | 7) && x - x0 < (out_bytes - 1) * 8; ++x)
          EXPECT_EQ(plat::bits::get_b(cut.data(), out_bytes, x - x0, y - y0), x <= x1 && b.get(x, y));
    }
    for (int y = 0; y < b.height(); ++y) {
      ImgRun runs[128];
      int32_t n = 0;
      // Each row is passed by its own start address, so make_runs sees only the pixel width and
      // never the stride.
      ASSERT_EQ(scanlink::img::make_runs(im.rec.bits + y * im.rec.bytes, width, y, runs, &n, 128), 0);
      const auto want = naive_runs(b, y);
      ASSERT_EQ(static_cast<size_t>(n), want.size());
      // The runs must match the reference in number, order and coordinates.
      for (int i = 0; i < n; ++i) EXPECT_EQ((std::array<int, 3>{runs[i].x0, runs[i].x1, runs[i].y}), want[i]);
    }
  }
}

TEST(BitImage, CombineAndCopyWorkRowByRow) {
  // At 45 columns, part of the last byte of each row is padding.
  const Bitmap a = Bitmap::random(45, 9, 0.5, 3), b = Bitmap::random(45, 9, 0.5, 4);
  struct Case {
    scanlink::img::Combine op;
    bool (*f)(bool, bool);
  } cases[] = {
      {scanlink::img::Combine::Xor, [](bool d, bool s) { return d != s; }},
      {scanlink::img::Combine::And, [](bool d, bool s) { return d && s; }},
      {scanlink::img::Combine::Or, [](bool d, bool s) { return d || s; }},
      {scanlink::img::Combine::AndNot, [](bool d, bool s) { return d && !s; }},
      {scanlink::img::Combine::Not, [](bool d, bool) { return !d; }},
  };
  for (const Case& c : cases) {
    OwnedImage d(a), s(b);
    // The destination is rewritten in place from itself and the source; Not ignores the source.
    ASSERT_EQ(scanlink::img::combine(d.rec, s.rec, c.op), 0);
    const Bitmap got = d.bitmap();
    for (int y = 0; y < 9; ++y)
      for (int x = 0; x < 45; ++x) ASSERT_EQ(got.get(x, y), c.f(a.get(x, y), b.get(x, y)));
  }
  OwnedImage d(a), s(b);
  // copy_rows must leave the destination equal to the source.
  ASSERT_EQ(scanlink::img::copy_rows(d.rec, s.rec), 0);
  EXPECT_EQ(d.bitmap(), b);
}

TEST(SpeckRemoval, SmallComponentsGoAndLargerOnesStay) {
  const Bitmap page = Bitmap::from_text({
      "..........................",
      ".##.......#...........#...",
      ".##........#..........#...",
      "......................#...",
      "..###.................#...",
      "......................#...",
      "..........#...............",
      "...........#..##..........",
      "............#.##..........",
      "..........................",
  });
  const Bitmap want = Bitmap::from_text({
      "..........................",
      "......................#...",
      "......................#...",
      "......................#...",
      "..###.................#...",
      "......................#...",
      "..........#...............",
      "...........#..............",
      "............#.............",
      "..........................",
  });
  // The 2 x 2 dots and the diagonal pair go; the 3-pixel dash, the line of
  // 5 rows and the diagonal of three (dots joined at their corners make one
  // component, 3 x 3) stay.
  OwnedImage im(page);
  // A null area means the whole image. The two sizes bound the width and height a component may
  // have to be removed, and pixels that touch only at corners count as one component.
  ASSERT_EQ(scanlink::img::remove_specks(im.rec, nullptr, 2, 2), 0);
  EXPECT_EQ(im.bitmap(), want) << testing::PrintToString(im.bitmap().to_text());
}

TEST(SpeckRemoval, EqualsTheFloodFillReferenceOnRandomImages) {
  for (const int width : {13, 32, 77, 200}) {
    for (const int size : {1, 2, 3}) {
      // Sparse random ink at density 0.12 yields many small components of varied shape, and
      // flood_reference serves as the oracle.
      const Bitmap page = Bitmap::random(width, 41, 0.12, static_cast<uint32_t>(width + size));
      OwnedImage im(page);
      ASSERT_EQ(scanlink::img::remove_specks(im.rec, nullptr, size, size), 0);
      EXPECT_EQ(im.bitmap(), flood_reference(page, size, size)) << width << " " << size;
    }
  }
}

TEST(SpeckRemoval, AnAreaLimitsWhatIsRemoved) {
  Bitmap page(128, 20);
  page.set(5, 5);
  page.set(100, 5);
  OwnedImage im(page);
  // Only the right half, x 64 to 127, is searched: the lone pixel at x 100 goes and the one at x 5
  // stays.
  const Area area{64, 0, 127, 19};
  ASSERT_EQ(scanlink::img::remove_specks(im.rec, &area, 1, 1), 0);
  Bitmap want(128, 20);
  want.set(5, 5);
  EXPECT_EQ(im.bitmap(), want);
}

TEST(SpeckRemoval, RefusesBadAreasAndImagesTooWideForRuns) {
  OwnedImage im(Bitmap(40, 10));
  const Area outside{0, 0, 40, 9}, reversed{10, 0, 5, 9};
  // An x1 of 40 lies one past the last column of a 40-pixel image.
  EXPECT_EQ(scanlink::img::remove_specks(im.rec, &outside, 2, 2), scanlink::img::kBadSpeckArea);
  EXPECT_EQ(scanlink::img::remove_specks(im.rec, &reversed, 2, 2), scanlink::img::kBadSpeckArea);
  // A negative size is refused, while a size of 0 is accepted and returns 0.
  EXPECT_EQ(scanlink::img::remove_specks(im.rec, nullptr, -1, 2), scanlink::img::kBadSpeckArea);
  EXPECT_EQ(scanlink::img::remove_specks(im.rec, nullptr, 0, 2), 0);
  // Run coordinates are 16-bit: a row wider than 32 767 pixels would wrap.
  std::vector<uint8_t> wide(4100, 0);
  // 4100 bytes a row are enough for 32768 pixels, so only the width triggers the refusal.
  VEC_IMAGE rec{wide.data(), 32768, 1, 4100, 0, 0};
  EXPECT_EQ(scanlink::img::remove_specks(rec, nullptr, 2, 2), scanlink::img::kBadSpeckArea);
  // Starting at 1 shows that estimate_skew writes 0 even when it refuses.
  double angle = 1;
  EXPECT_EQ(scanlink::img::estimate_skew(rec, nullptr, &angle), scanlink::img::kBadSkewArea);
  EXPECT_EQ(angle, 0);
}

}  // namespace
