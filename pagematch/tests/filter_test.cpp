// Edge images, the pattern filter, smoothing and the noise cut against naive
// references on random images of awkward widths.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "pagematch/reform/imgfilter.h"
#include "pagematch/tests/imgtest.h"

namespace {

using pmtest::OwnedImage;
using pmtest::px;
using testkit::Bitmap;

// Neighbours past the width are white for the references; the images below
// have white padding, which the word-wise operations then see the same way.
Bitmap edge_ref(const Bitmap& b, char kind, int mode) {
  // Builds the expected edge image pixel by pixel, reading neighbours through px so that those off
  // the bitmap count as white. For 'h', a black pixel is kept when its left (mode 0), right (mode
  // 1) or either (mode 2) neighbour is white; 'v' does the same with up and down. For 'a', mode 0
  // keeps black pixels with any white 4-neighbour, and mode 1 marks every pixel, white ones
  // included, that differs from any 4-neighbour.
  Bitmap out(b.width(), b.height());
  for (int y = 0; y < b.height(); ++y)
    for (int x = 0; x < b.width(); ++x) {
      const bool c = b.get(x, y);
      const bool l = px(b, x - 1, y), r = px(b, x + 1, y), u = px(b, x, y - 1), d = px(b, x, y + 1);
      bool v = false;
      if (kind == 'h') v = c && (mode == 0 ? !l : mode == 1 ? !r : (!l || !r));
      if (kind == 'v') v = c && (mode == 0 ? !u : mode == 1 ? !d : (!u || !d));
      if (kind == 'a') v = mode == 0 ? c && (!l || !r || !u || !d) : (c != l || c != r || c != u || c != d);
      if (v) out.set(x, y);
    }
  return out;
}

// Each width from the awkward list is paired with heights 1, 2, 7 and 33, and the seed advances so
// every size gets its own random pattern.
TEST(Edges, MatchTheReference) {
  uint32_t seed = 10;
  for (int w : pmtest::awkward_widths())
    for (int h : {1, 2, 7, 33}) {
      const Bitmap bm = Bitmap::random(w, h, 0.45, seed++);
      for (int mode = 0; mode < 3; ++mode) {
        // Each operation gets a fresh copy, since the calls rewrite the pixels in place.
        OwnedImage a = OwnedImage::from(bm);
        ASSERT_EQ(TRW_edge_horz(&a.rec, mode), 0u);
        EXPECT_EQ(pmtest::to_bitmap(a.rec), edge_ref(bm, 'h', mode)) << w << "x" << h << " mode " << mode;
        OwnedImage b = OwnedImage::from(bm);
        ASSERT_EQ(TRW_edge_vert(&b.rec, mode), 0u);
        EXPECT_EQ(pmtest::to_bitmap(b.rec), edge_ref(bm, 'v', mode)) << w << "x" << h << " mode " << mode;
      }
      for (int mode = 0; mode < 2; ++mode) {
        OwnedImage c = OwnedImage::from(bm);
        ASSERT_EQ(TRW_edge_all(&c.rec, mode), 0u);
        EXPECT_EQ(pmtest::to_bitmap(c.rec), edge_ref(bm, 'a', mode)) << w << "x" << h << " mode " << mode;
      }
    }
}

// Mode 2 keeps a lone dot, whose two sides are both white, and drops the middle of a three-pixel
// run, which has black on both sides. Vertical mode 0 keeps only the box's top row, and
// all-direction mode 1 marks the bar plus every white pixel that touches it.
TEST(Edges, Examples) {
  OwnedImage dot = OwnedImage::from(Bitmap::from_text({".....", "..#..", "....."}));
  EXPECT_EQ(TRW_edge_horz(&dot.rec, 2), 0u);
  EXPECT_EQ(pmtest::to_bitmap(dot.rec), Bitmap::from_text({".....", "..#..", "....."}));
  OwnedImage line = OwnedImage::from(Bitmap::from_text({".###."}));
  EXPECT_EQ(TRW_edge_horz(&line.rec, 2), 0u);
  EXPECT_EQ(pmtest::to_bitmap(line.rec), Bitmap::from_text({".#.#."}));
  OwnedImage box = OwnedImage::from(Bitmap::from_text({"....", ".##.", ".##.", ".##.", "...."}));
  EXPECT_EQ(TRW_edge_vert(&box.rec, 0), 0u);
  EXPECT_EQ(pmtest::to_bitmap(box.rec), Bitmap::from_text({"....", ".##.", "....", "....", "...."}));
  OwnedImage ring = OwnedImage::from(Bitmap::from_text({".....", ".....", "..#..", "..#..", ".....", "....."}));
  EXPECT_EQ(TRW_edge_all(&ring.rec, 1), 0u);
  EXPECT_EQ(pmtest::to_bitmap(ring.rec),
            Bitmap::from_text({".....", "..#..", ".###.", ".###.", "..#..", "....."}));
}

TEST(Edges, BadModesAndRecords) {
  OwnedImage a = OwnedImage::from(Bitmap::random(40, 4, 0.5, 1));
  const std::vector<uint8_t> before = a.buf;
  // Modes outside each operation's range (3 and -1 for the directional ones, 2 for the
  // all-direction one) are refused, and the buffer comparison afterwards shows nothing was
  // written.
  EXPECT_EQ(TRW_edge_horz(&a.rec, 3), 0xE0002402u);
  EXPECT_EQ(TRW_edge_vert(&a.rec, -1), 0xE0002402u);
  EXPECT_EQ(TRW_edge_all(&a.rec, 2), 0xE0002402u);
  EXPECT_EQ(a.buf, before);
  TRW_IMAGE shortrow = a.rec;
  shortrow.bytes = 4;  // 32 pixels for a 40-pixel row
  EXPECT_EQ(TRW_edge_all(&shortrow, 0), 0xE0002402u);
  // Null records and a null pattern table are refused with the same status.
  EXPECT_EQ(TRW_edge_horz(nullptr, 0), 0xE0002402u);
  EXPECT_EQ(TRW_smooth(nullptr, nullptr), 0xE0002402u);
  EXPECT_EQ(TRW_filter(&a.rec, nullptr, nullptr), 0xE0002402u);
  EXPECT_EQ(a.buf, before);
}

// The in-place operations read whole 32-bit words of every row. A record
// with rows but no bits, or whose whole words stop short of its width (the
// pixels past them would stay unprocessed), is refused with nothing changed;
// a row whose remainder holds only padding is worked on whole.
TEST(Edges, RecordsTheWordsCannotCover) {
  using Op = uint32_t (*)(TRW_IMAGE*);
  // Each in-place operation is wrapped to one signature with fixed, valid arguments, so every
  // record below is tried against all six.
  const Op ops[] = {
      [](TRW_IMAGE* i) { return TRW_edge_horz(i, 2); },
      [](TRW_IMAGE* i) { return TRW_edge_vert(i, 2); },
      [](TRW_IMAGE* i) { return TRW_edge_all(i, 1); },
      [](TRW_IMAGE* i) { return TRW_smooth(i, nullptr); },
      [](TRW_IMAGE* i) { return TRW_filter(i, nullptr, trw::smooth_table()); },
      [](TRW_IMAGE* i) { return TRW_noisecut_xy(i, nullptr, 3, 3); },
  };
  for (const Op op : ops) {
    TRW_IMAGE nobits{nullptr, 0, 5, 4, 200, 200};
    EXPECT_EQ(op(&nobits), 0xE0002402u);

    const Bitmap bm = Bitmap::random(24, 6, 0.4, 21);
    OwnedImage tight = OwnedImage::from(bm, 3);  // 24 pixels in 3 bytes: no whole word
    const std::vector<uint8_t> before = tight.buf;
    EXPECT_EQ(op(&tight.rec), 0xE0002402u);
    EXPECT_EQ(tight.buf, before);
    OwnedImage wide = OwnedImage::from(Bitmap::random(40, 6, 0.4, 22), 6);  // 40 pixels, one whole word
    EXPECT_EQ(op(&wide.rec), 0xE0002402u);

    // 32 pixels in 5 bytes: the word holds the whole width.
    const Bitmap full = Bitmap::random(32, 6, 0.4, 23);
    OwnedImage five = OwnedImage::from(full, 5);
    OwnedImage four = OwnedImage::from(full, 4);
    // The fifth byte of each 5-byte row holds only padding, so both records are accepted and must
    // give the same pixels.
    EXPECT_EQ(op(&five.rec), 0u);
    EXPECT_EQ(op(&four.rec), 0u);
    EXPECT_EQ(pmtest::to_bitmap(five.rec), pmtest::to_bitmap(four.rec));
  }
}

// The pattern filter written plainly, pixel by pixel.
Bitmap filter_ref(const Bitmap& b, TRW_RECT r, const uint8_t* table) {
  // An all-zero rectangle means the whole image. Columns are widened to whole 32-pixel words, x1
  // rounded down and x2 rounded up, then kept one pixel inside the image; rows are only clamped.
  // The outermost rows and columns therefore never change, and a rectangle spanning columns 40–50
  // on a 100-pixel image works on columns 32–63.
  if (r.x1 == 0 && r.y1 == 0 && r.x2 == 0 && r.y2 == 0) r = TRW_RECT{0, 0, b.width() - 1, b.height() - 1};
  Bitmap out = b;
  const int x1 = std::max(r.x1 & ~31, 1), x2 = std::min(r.x2 | 31, b.width() - 2);
  const int y1 = std::max(r.y1, 1), y2 = std::min(r.y2, b.height() - 2);
  for (int y = y1; y <= y2; ++y)
    for (int x = x1; x <= x2; ++x) {
      const bool c = b.get(x, y);
      // A pixel that matches all four direct neighbours is left alone, whatever the table holds.
      if (c == b.get(x - 1, y) && c == b.get(x + 1, y) && c == b.get(x, y - 1) && c == b.get(x, y + 1)) continue;
      // The eight neighbours form the table index, top-left in bit 7 through bottom-right in bit
      // 0, with the centre left out; reads come from the input and writes go to a copy, so one
      // change never feeds into another.
      const int idx = (b.get(x - 1, y - 1) << 7) | (b.get(x, y - 1) << 6) | (b.get(x + 1, y - 1) << 5) |
                      (b.get(x - 1, y) << 4) | (b.get(x + 1, y) << 3) | (b.get(x - 1, y + 1) << 2) |
                      (b.get(x, y + 1) << 1) | static_cast<int>(b.get(x + 1, y + 1));
      // An entry of 1 clears the pixel, 255 sets it, and any other value leaves it as it was.
      if (table[idx] == 1) out.set(x, y, false);
      if (table[idx] == 255) out.set(x, y, true);
    }
  return out;
}

TEST(PatternFilter, MatchesTheReference) {
  uint32_t seed = 500;
  std::vector<uint8_t> table(256);
  // A spread-out table: index 0 gives 1 (0 × 37 is divisible by 5), index 7 gives 255 (259 mod 5
  // is 4 but 77 mod 7 is 0), and index 1 gives 0.
  for (int i = 0; i < 256; ++i) table[static_cast<size_t>(i)] = (i * 37 % 5 == 0) ? 1 : (i * 11 % 7 == 0) ? 255 : 0;
  for (int w : {3, 9, 33, 70, 100})
    for (int h : {3, 8, 21}) {
      const Bitmap bm = Bitmap::random(w, h, 0.4, seed++);
      // The rectangles are the all-zero whole-image form, an interior one, and a lower-right part
      // whose left edge falls mid-word for every width tried.
      const TRW_RECT rects[] = {{0, 0, 0, 0}, {1, 1, w - 1, h - 2}, {w / 2, h / 3, w - 1, h - 1}};
      for (const TRW_RECT& r : rects) {
        OwnedImage a = OwnedImage::from(bm);
        ASSERT_EQ(TRW_filter(&a.rec, &r, table.data()), 0u);
        EXPECT_EQ(pmtest::to_bitmap(a.rec), filter_ref(bm, r, table.data())) << w << "x" << h << " rect " << r.x1;
        OwnedImage s = OwnedImage::from(bm);
        ASSERT_EQ(TRW_smooth(&s.rec, &r), 0u);
        // Smoothing must equal the same filter run with smooth_table.
        EXPECT_EQ(pmtest::to_bitmap(s.rec), filter_ref(bm, r, trw::smooth_table()));
      }
    }
}

TEST(PatternFilter, SmoothingFillsNotchesAndRemovesBumps) {
  OwnedImage notch = OwnedImage::from(Bitmap::from_text({
      "........",
      "########",
      "###.####",
      "########",
      "########",
  }));
  // The single white pixel inside the black block is filled, leaving all 32 pixels of the lower
  // four rows black.
  ASSERT_EQ(TRW_smooth(&notch.rec, nullptr), 0u);
  EXPECT_EQ(pmtest::to_bitmap(notch.rec).count_black(), 32u);
  OwnedImage bump = OwnedImage::from(Bitmap::from_text({
      "########",
      "########",
      "...#....",
      "........",
  }));
  // The one-pixel bump below the band is cleared, and the band itself stays.
  ASSERT_EQ(TRW_smooth(&bump.rec, nullptr), 0u);
  EXPECT_EQ(pmtest::to_bitmap(bump.rec), Bitmap::from_text({"########", "########", "........", "........"}));

  // The outermost rows and columns never change, whatever the table says.
  std::vector<uint8_t> all_white(256, 1);
  const Bitmap full = Bitmap::random(40, 6, 1.0, 2);
  OwnedImage f = OwnedImage::from(Bitmap::from_text({"#.#.#", ".#.#.", "#.#.#", ".#.#."}));
  const Bitmap before = pmtest::to_bitmap(f.rec);
  // With every entry 1, any pixel the filter may touch that differs from a neighbour is cleared;
  // on the checkerboard every pixel differs, so interior (1,1) turns white while the first row and
  // the outer columns keep their values.
  ASSERT_EQ(TRW_filter(&f.rec, nullptr, all_white.data()), 0u);
  const Bitmap after = pmtest::to_bitmap(f.rec);
  for (int x = 0; x < 5; ++x) EXPECT_EQ(after.get(x, 0), before.get(x, 0));
  for (int y = 0; y < 4; ++y) EXPECT_EQ(after.get(0, y), before.get(0, y));
  for (int y = 0; y < 4; ++y) EXPECT_EQ(after.get(4, y), before.get(4, y));
  EXPECT_FALSE(after.get(1, 1));
  (void)full;
}

TEST(PatternFilter, BadRectangles) {
  OwnedImage a = OwnedImage::from(Bitmap::random(40, 10, 0.5, 3));
  const std::vector<uint8_t> before = a.buf;
  // Each rectangle is refused: reversed x, reversed y, negative x1, negative y1, x2 equal to the
  // width of 40, and y2 equal to the height of 10.
  const TRW_RECT bad[] = {{5, 0, 4, 3}, {0, 5, 3, 4}, {-1, 0, 3, 3}, {0, -1, 3, 3}, {0, 0, 40, 3}, {0, 0, 3, 10}};
  for (const TRW_RECT& r : bad) {
    EXPECT_EQ(TRW_smooth(&a.rec, &r), 0xE0002402u);
    EXPECT_EQ(TRW_noisecut_xy(&a.rec, &r, 2, 2), 0xE0002402u);
  }
  // A negative limit is refused, while a limit of 0 is accepted and erases nothing, since no
  // component is less than one pixel wide; the buffer check covers all of these calls.
  EXPECT_EQ(TRW_noisecut_xy(&a.rec, nullptr, -1, 2), 0xE0002402u);
  EXPECT_EQ(TRW_noisecut_xy(&a.rec, nullptr, 0, 2), 0u);
  EXPECT_EQ(trw::noisecut_sq(&a.rec, nullptr, 0), 0u);
  EXPECT_EQ(a.buf, before);
}

// The noise cut written plainly: 8-connected components, measured
// whole, erased when small and touching the rectangle widened to words.
Bitmap noisecut_ref(const Bitmap& b, TRW_RECT r, int X, int Y) {
  // Components are found over the whole image by a stack-based search over the 8 neighbours, each
  // pixel marked when pushed so it is visited once; the && in the neighbour test computes the seen
  // index only for pixels px reports black, which keeps that index inside the image.
  if (r.x1 == 0 && r.y1 == 0 && r.x2 == 0 && r.y2 == 0) r = TRW_RECT{0, 0, b.width() - 1, b.height() - 1};
  // Only x is widened to whole words (x1 rounded down, x2 rounded up and clamped to the last
  // column); y is used as given. A rectangle from x 5 to x 50 becomes 0 to 63.
  const int rx1 = r.x1 & ~31, rx2 = std::min(r.x2 | 31, b.width() - 1);
  Bitmap out = b;
  std::vector<int> seen(static_cast<size_t>(b.width()) * b.height(), 0);
  for (int y0 = 0; y0 < b.height(); ++y0)
    for (int x0 = 0; x0 < b.width(); ++x0) {
      if (!b.get(x0, y0) || seen[static_cast<size_t>(y0) * b.width() + x0]) continue;
      std::vector<std::pair<int, int>> stack{{x0, y0}}, comp;
      seen[static_cast<size_t>(y0) * b.width() + x0] = 1;
      int minx = x0, maxx = x0, miny = y0, maxy = y0;
      while (!stack.empty()) {
        auto [x, y] = stack.back();
        stack.pop_back();
        comp.push_back({x, y});
        minx = std::min(minx, x), maxx = std::max(maxx, x), miny = std::min(miny, y), maxy = std::max(maxy, y);
        for (int dy = -1; dy <= 1; ++dy)
          for (int dx = -1; dx <= 1; ++dx)
            if (px(b, x + dx, y + dy) && !seen[static_cast<size_t>(y + dy) * b.width() + x + dx]) {
              seen[static_cast<size_t>(y + dy) * b.width() + x + dx] = 1;
              stack.push_back({x + dx, y + dy});
            }
      }
      // A component is erased when its box is at most X wide and Y tall and overlaps the widened
      // rectangle, even if most of it lies outside.
      const bool small = maxx - minx + 1 <= X && maxy - miny + 1 <= Y;
      const bool touches = maxx >= rx1 && minx <= rx2 && maxy >= r.y1 && miny <= r.y2;
      if (small && touches)
        for (auto [x, y] : comp) out.set(x, y, false);
    }
  return out;
}

TEST(NoiseCut, MatchesTheReference) {
  uint32_t seed = 900;
  for (int w : {1, 7, 9, 31, 33, 100, 150})
    for (int h : {1, 6, 30})
      for (int lim : {1, 2, 3, 5}) {
        // Sparse random images give many small components; the height limit is one more than the
        // width limit, so swapped axes would show.
        const Bitmap bm = Bitmap::random(w, h, 0.12, seed++);
        const TRW_RECT rects[] = {{0, 0, 0, 0}, {w / 2, h / 2, w - 1, h - 1}, {0, 0, w / 3, h / 3}};
        for (const TRW_RECT& r : rects) {
          OwnedImage a = OwnedImage::from(bm);
          ASSERT_EQ(TRW_noisecut_xy(&a.rec, &r, lim, lim + 1), 0u);
          EXPECT_EQ(pmtest::to_bitmap(a.rec), noisecut_ref(bm, r, lim, lim + 1))
              << w << "x" << h << " limit " << lim << " rect " << r.x1 << "," << r.y1;
        }
      }
}

TEST(NoiseCut, SpecksInsideStraddlingAndOutside) {
  Bitmap bm(100, 40);
  bm.fill_rect(10, 20, 11, 21);  // 2 x 2 inside
  bm.fill_rect(20, 9, 21, 10);   // 2 x 2 across the top edge (y = 10)
  bm.fill_rect(30, 25, 32, 25);  // 3 x 1 line
  bm.fill_rect(40, 25, 40, 27);  // 1 x 3 line
  bm.fill_rect(80, 30, 81, 31);  // 2 x 2 beyond the widened rectangle (x > 63)
  OwnedImage a = OwnedImage::from(bm);
  const TRW_RECT r{5, 10, 50, 35};
  // With limits of 2 and the rectangle widened to columns 0–63, both 2 × 2 specks that touch it
  // are erased, the straddling one included. The 3 × 1 line is too wide, the 1 × 3 line is too
  // tall, and the speck at x 80 lies outside, so those three stay.
  ASSERT_EQ(TRW_noisecut_xy(&a.rec, &r, 2, 2), 0u);
  Bitmap want = bm;
  want.fill_rect(10, 20, 11, 21, false);
  want.fill_rect(20, 9, 21, 10, false);
  EXPECT_EQ(pmtest::to_bitmap(a.rec), want) << testkit::describe_difference(want, pmtest::to_bitmap(a.rec));

  // Limits beyond any image take every component.
  OwnedImage all = OwnedImage::from(Bitmap::random(70, 9, 0.5, 8));
  // With no rectangle and limits at INT32_MAX every component qualifies, and the image ends all
  // white.
  ASSERT_EQ(TRW_noisecut_xy(&all.rec, nullptr, INT32_MAX, INT32_MAX), 0u);
  EXPECT_EQ(pmtest::to_bitmap(all.rec).count_black(), 0u);
}

// Row 0 has runs 0–1, 4–6 and 8–8, row 1 has none, and row 2 has one run 0–8: four runs in all,
// written into the runs buffer that each row's first points into.
TEST(RowRuns, RunsOfEveryRow) {
  const Bitmap bm = Bitmap::from_text({"##..###.#", ".........", "#########"});
  OwnedImage a = OwnedImage::from(bm, 0, true);  // black padding is not part of any run
  std::vector<trw::ROW_RUNS> rows(3);
  std::vector<trw::ROW_RUN> runs(8);
  ASSERT_EQ(trw::row_runs(a.rec.bits, a.rec.width, a.rec.height, a.rec.bytes, rows.data(), runs.data(), 8), 0u);
  ASSERT_EQ(rows[0].count, 3);
  EXPECT_EQ(rows[0].first[1].x1, 4);
  EXPECT_EQ(rows[0].first[1].x2, 6);
  EXPECT_EQ(rows[0].first[2].x2, 8);
  EXPECT_EQ(rows[1].count, 0);
  ASSERT_EQ(rows[2].count, 1);
  EXPECT_EQ(rows[2].first[0].y, 2);
  EXPECT_EQ(rows[2].first[0].x2, 8);
  // With room for only 3 of the 4 runs, the call returns a status other than success.
  EXPECT_EQ(trw::row_runs(a.rec.bits, a.rec.width, a.rec.height, a.rec.bytes, rows.data(), runs.data(), 3),
            0xC0000008u);
}

}  // namespace
