// Labelling, the black-pixel box and the segment counter against naive
// references.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

#include "Moji_Recog/src/glyphcore.h"
#include "platform/bitimage.h"
#include "testkit/bitdraw.h"

namespace {

// Reference result: items in label order with boxes in absolute image coordinates, while map is
// indexed relative to the window at (x0, y0).
struct Ref {
  std::vector<LABEL_ITEM> items;
  std::vector<int> map;  // width x height, 0 white
};

// Flood fill in raster order: labels follow the first pixel of each
// component met scanning rows top to bottom, left to right.
Ref reference(const testkit::Bitmap& bm, int x0, int y0, int w, int h) {
  Ref r;
  r.map.assign(static_cast<size_t>(w) * h, 0);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      // A black pixel gets a new label only if no earlier fill has reached it. Labels therefore
      // run 1, 2, 3 in the order of each component's first pixel in raster order.
      if (!bm.get(x0 + x, y0 + y) || r.map[y * w + x] != 0) continue;
      const int label = static_cast<int>(r.items.size()) + 1;
      LABEL_ITEM it{static_cast<uint16_t>(label), static_cast<uint16_t>(x0 + x), static_cast<uint16_t>(y0 + y),
                    static_cast<uint16_t>(x0 + x), static_cast<uint16_t>(y0 + y)};
      std::vector<std::pair<int, int>> stack{{x, y}};
      r.map[y * w + x] = label;
      while (!stack.empty()) {
        auto [cx, cy] = stack.back();
        stack.pop_back();
        it.x0 = std::min<uint16_t>(it.x0, static_cast<uint16_t>(x0 + cx));
        it.x1 = std::max<uint16_t>(it.x1, static_cast<uint16_t>(x0 + cx));
        it.y0 = std::min<uint16_t>(it.y0, static_cast<uint16_t>(y0 + cy));
        it.y1 = std::max<uint16_t>(it.y1, static_cast<uint16_t>(y0 + cy));
        // The full 3x3 neighbourhood makes components 8-connected, so pixels touching only at a
        // corner join, as CornersJoinAndAUShapeEndsAsOneLabel expects.
        for (int dy = -1; dy <= 1; ++dy)
          for (int dx = -1; dx <= 1; ++dx) {
            const int nx = cx + dx, ny = cy + dy;
            // Neighbours are bounded by the window, not the bitmap, so black pixels just outside
            // the window never join or extend a component.
            if (nx < 0 || ny < 0 || nx >= w || ny >= h) continue;
            if (!bm.get(x0 + nx, y0 + ny) || r.map[ny * w + nx] != 0) continue;
            r.map[ny * w + nx] = label;
            stack.push_back({nx, ny});
          }
      }
      r.items.push_back(it);
    }
  return r;
}

struct LabelRun {
  int count;
  std::vector<LABEL_ITEM> items;
  std::vector<uint8_t> map;
};

// Runs fr_lblng on a window. The map is pre-filled with 0xEE, so any cell fr_lblng leaves
// unwritten fails the comparison with the reference's 0 or label. The row buffer holds 4 bytes per
// pixel of w + x0 % 16; for x0 = 3 and w = 15 that is 4 * 18 = 72 bytes.
LabelRun run_lblng(const testkit::PackedImage& img, int x0, int y0, int w, int h, uint32_t limit) {
  LabelRun out;
  out.items.assign(300, LABEL_ITEM{});
  out.map.assign(static_cast<size_t>(w) * h, 0xEE);
  std::vector<uint8_t> rows(4 * static_cast<size_t>(w + x0 % 16));
  FR_LBLNG_REQ r{};
  r.image = img.bits.data();
  // fr_lblng takes half of img.stride as its row pitch, while fr_chfrm takes the same halved value
  // and moji_kukei and count_moji_segment below take img.stride unhalved.
  r.words_per_row = static_cast<uint32_t>(img.stride / 2);
  r.label_map = out.map.data();
  r.row_buffer = rows.data();
  r.row_buffer_size = static_cast<uint32_t>(rows.size());
  r.x0 = static_cast<uint16_t>(x0);
  r.y0 = static_cast<uint16_t>(y0);
  r.width = static_cast<uint16_t>(w);
  r.height = static_cast<uint16_t>(h);
  r.label_limit = limit;
  r.items = out.items.data();
  out.count = fr_lblng(&r);
  return out;
}

// The returned count must equal the number of reference components, and each item must match on
// label and box. Only the first n_map map cells are compared.
void expect_same(const Ref& ref, const LabelRun& run, size_t n_map) {
  ASSERT_EQ(run.count, static_cast<int>(ref.items.size()));
  for (size_t i = 0; i < ref.items.size(); ++i) {
    const auto& a = ref.items[i];
    const auto& b = run.items[i];
    ASSERT_EQ(std::tie(a.label, a.x0, a.y0, a.x1, a.y1), std::tie(b.label, b.x0, b.y0, b.x1, b.y1)) << "item " << i;
  }
  for (size_t i = 0; i < n_map; ++i) ASSERT_EQ(run.map[i], ref.map[i]) << "map cell " << i;
}

TEST(Labelling, MatchesFloodFillOnRandomImages) {
  // Widths and offsets sit on either side of 16, the unit in the x0 % 16 term of the row buffer
  // size.
  for (int w : {1, 15, 16, 17, 100}) {
    for (int x0 : {0, 3, 16}) {
      const int h = 23;
      // The bitmap extends past the window on every side, so stray pixels outside it test the
      // bounds. The seed depends only on w and x0, so each case repeats exactly.
      const auto bm = testkit::Bitmap::random(x0 + w + 5, h + 4, 0.3, static_cast<uint32_t>(w * 100 + x0));
      const auto img = bm.to_word_order();
      const Ref ref = reference(bm, x0, 2, w, h);
      // Cases with more than 255 components are skipped, since the limit passed is 255.
      if (ref.items.size() > 255) continue;
      const LabelRun run = run_lblng(img, x0, 2, w, h, 255);
      SCOPED_TRACE(testing::Message() << "w=" << w << " x0=" << x0);
      expect_same(ref, run, ref.map.size());

      // fr_chfrm gives the same labels without a map.
      std::vector<LABEL_ITEM> items(300);
      std::vector<uint8_t> rows(4 * static_cast<size_t>(w + x0 % 16));
      // Fields in order: image, row pitch, row buffer and its size, x0, y0 = 2, width, height, a
      // limit of 300, and the item table; the items must match fr_lblng's byte for byte.
      FR_CHFRM_REQ c{img.bits.data(), static_cast<uint32_t>(img.stride / 2), rows.data(),
                     static_cast<uint32_t>(rows.size()), static_cast<uint16_t>(x0), 2,
                     static_cast<uint16_t>(w), static_cast<uint16_t>(h), 300, items.data()};
      ASSERT_EQ(fr_chfrm(&c), run.count);
      for (int i = 0; i < run.count; ++i) ASSERT_EQ(std::memcmp(&items[i], &run.items[i], sizeof(LABEL_ITEM)), 0);
    }
  }
}

TEST(Labelling, CornersJoinAndAUShapeEndsAsOneLabel) {
  const auto bm = testkit::Bitmap::from_text({
      "#.....#...#",
      ".#....#...#",
      "......#...#",
      "......#####",
  });
  const auto img = bm.to_word_order();
  const LabelRun run = run_lblng(img, 0, 0, bm.width(), bm.height(), 255);
  // The two diagonal pixels form label 1 with box (0,0)-(1,1). The U's arms at x = 6 and x = 10
  // meet only in the bottom row, yet come out as the single label 2 with box (6,0)-(10,3).
  ASSERT_EQ(run.count, 2);
  EXPECT_EQ(std::tie(run.items[0].x0, run.items[0].y0, run.items[0].x1, run.items[0].y1),
            std::make_tuple(uint16_t{0}, uint16_t{0}, uint16_t{1}, uint16_t{1}));
  EXPECT_EQ(std::tie(run.items[1].label, run.items[1].x0, run.items[1].y0, run.items[1].x1, run.items[1].y1),
            std::make_tuple(uint16_t{2}, uint16_t{6}, uint16_t{0}, uint16_t{10}, uint16_t{3}));
  EXPECT_EQ(run.map[3 * 11 + 10], 2);
}

TEST(Labelling, LimitsAndBuffer) {
  // 300 isolated dots: the limit of 300 works as 255 with a byte map.
  testkit::Bitmap bm(600, 2);
  // Dots sit at even x on row 0 only, so no two touch even diagonally.
  for (int i = 0; i < 300; ++i) bm.set(2 * i, 0);
  const auto img = bm.to_word_order();
  EXPECT_EQ(run_lblng(img, 0, 0, 600, 2, 300).count, 255);
  // A full table is resolved once; still full, scanning stops.
  EXPECT_EQ(run_lblng(img, 0, 0, 600, 2, 2).count, 2);
  // The row buffer must hold 4 bytes per pixel of the span.
  std::vector<LABEL_ITEM> items(4);
  std::vector<uint8_t> rows(4 * 20);
  // Window x0 = 5, y0 = 0, width 15, height 2, limit 4. It needs 4 * (15 + 5 % 16) = 80 bytes, one
  // more than the size given.
  FR_CHFRM_REQ c{img.bits.data(), static_cast<uint32_t>(img.stride / 2), rows.data(),
                 static_cast<uint32_t>(rows.size() - 1), 5, 0, 15, 2, 4, items.data()};
  EXPECT_EQ(fr_chfrm(&c), -1);
  c.row_buffer_size += 1;
  // The window holds 7 dots (x = 6, 8, ..., 18), so the result of 4 is the limit.
  EXPECT_EQ(fr_chfrm(&c), 4);
}

TEST(Labelling, MergesResolvedAcrossAFullTable) {
  // Three dots fill the table of 3; the bar below joins them after the
  // resolution, leaving one label.
  const auto bm = testkit::Bitmap::from_text({
      "#.#.#...",
      "#####...",
      "......#.",
  });
  const auto img = bm.to_word_order();
  // Item 0 is the three dots and the bar as one box from x 0 to 4 down to row 1. The dot at x = 6
  // on row 2 is the second label.
  const LabelRun run = run_lblng(img, 0, 0, 8, 3, 3);
  ASSERT_EQ(run.count, 2);
  EXPECT_EQ(std::tie(run.items[0].x0, run.items[0].y1, run.items[0].x1), std::make_tuple(uint16_t{0}, uint16_t{1}, uint16_t{4}));
  EXPECT_EQ(run.items[1].x0, 6);
}

TEST(MojiKukei, TightBoxMatchesReference) {
  for (int w : {1, 15, 16, 17, 100}) {
    for (uint32_t seed = 0; seed < 6; ++seed) {
      testkit::Bitmap bm(w + 20, 30);
      std::mt19937 rng(seed * 77 + w);
      // The number of random dots equals the seed, so seed 0 gives a blank image. Dots may also
      // land outside the box, which leaves it empty.
      for (int k = 0; k < static_cast<int>(seed); ++k) bm.set(rng() % bm.width(), rng() % bm.height());
      const auto img = bm.to_word_order();
      uint16_t x0 = 3, y0 = 2, x1 = static_cast<uint16_t>(3 + w - 1), y1 = 27;
      // Sentinels: ex1 stays -1 when the box holds no black pixel.
      int ex0 = 1 << 20, ey0 = 1 << 20, ex1 = -1, ey1 = -1;
      for (int y = y0; y <= y1; ++y)
        for (int x = x0; x <= x1; ++x)
          if (bm.get(x, y)) {
            ex0 = std::min(ex0, x); ex1 = std::max(ex1, x);
            ey0 = std::min(ey0, y); ey1 = std::max(ey1, y);
          }
      const int got = moji_kukei(img.bits.data(), static_cast<uint32_t>(img.stride), &x0, &y0, &x1, &y1);
      // On an empty box moji_kukei returns 0 and leaves the coordinates as passed. Otherwise it
      // returns 1 and shrinks them in place to the tightest box.
      if (ex1 < 0) {
        EXPECT_EQ(got, 0);
        EXPECT_EQ(x0, 3);
        EXPECT_EQ(y1, 27);
      } else {
        ASSERT_EQ(got, 1);
        EXPECT_EQ(std::make_tuple(int{x0}, int{y0}, int{x1}, int{y1}), std::make_tuple(ex0, ey0, ex1, ey1));
      }
    }
  }
}

TEST(CountMojiSegment, GroupsPiecesAndDropsNoise) {
  // Three characters (the middle one in two overlapping pieces), a noise dot.
  const auto bm = testkit::Bitmap::from_text({
      "................................................",
      ".####.......###............####.................",
      ".####.......###............####.......#.........",
      ".####.......................###.................",
      ".####.........######.......####.................",
      ".####.........######.......####.................",
      "................................................",
  });
  const auto img = bm.to_word_order();
  std::vector<LABEL_ITEM> out(16);
  uint16_t west = 0, hest = 0;
  const int n = count_moji_segment(img.bits.data(), static_cast<uint32_t>(img.stride), 0, 0, 48, 7, 16,
                                   1, 1, 0, 0, 3, 50, 30, 1, 1, &west, &hest, 0x8000, out.data(), nullptr);
  // The dot at x = 38 comes first, carrying the 0x8000 passed in as the mark. The characters
  // follow in x order, labelled 1 to 3.
  ASSERT_EQ(n, 4);  // the dot (marked) and three segments
  EXPECT_EQ(out[0].label, 0x8000);
  EXPECT_EQ(out[0].x0, 38);
  EXPECT_EQ(std::make_tuple(out[1].x0, out[1].x1, out[1].label), std::make_tuple(uint16_t{1}, uint16_t{4}, uint16_t{1}));
  // The middle character's pieces (x 12-14, rows 1-2 and x 14-19, rows 4-5) share column 14 and
  // come back as one box, x 12-19, y 1-5.
  EXPECT_EQ(std::make_tuple(out[2].x0, out[2].x1, out[2].y0, out[2].y1, out[2].label),
            std::make_tuple(uint16_t{12}, uint16_t{19}, uint16_t{1}, uint16_t{5}, uint16_t{2}));
  EXPECT_EQ(std::make_tuple(out[3].x0, out[3].x1), std::make_tuple(uint16_t{27}, uint16_t{30}));
  EXPECT_GT(west, 0);
  EXPECT_GT(hest, 0);
}

TEST(CountMojiSegment, MergeMapLinksMembersToTheirHead) {
  // A dot over a bar (one character in two components) and a block.
  const auto bm = testkit::Bitmap::from_text({
      "...###...........",
      ".................",
      "..#####......###.",
      "..#####......###.",
  });
  const auto img = bm.to_word_order();
  std::vector<LABEL_ITEM> merge(8), out(8);
  uint16_t west = 0, hest = 0;
  const int n = count_moji_segment(img.bits.data(), static_cast<uint32_t>(img.stride), 0, 0, 17, 4, 8,
                                   1, 1, 0, 0, 2, 50, 30, 1, 1, &west, &hest, 0x4000, out.data(), merge.data());
  ASSERT_EQ(n, 3);  // labels: dot 1, bar 2, block 3
  // Each merge entry is indexed like the components, in label order. A member's entry holds its
  // head's index and a head's holds 0xFFFF.
  EXPECT_EQ(merge[0].label, 1);       // the dot links to the bar's index
  EXPECT_EQ(merge[1].label, 0xFFFF);  // heads stay roots
  EXPECT_EQ(merge[2].label, 0xFFFF);
  EXPECT_EQ(out[0].label, 0x4000);    // a member keeps the mark
  // The bar's output box is widened to take in the dot above it: x 2-6, y 0-3.
  EXPECT_EQ(std::make_tuple(out[1].label, out[1].x0, out[1].y0, out[1].x1, out[1].y1),
            std::make_tuple(uint16_t{2}, uint16_t{2}, uint16_t{0}, uint16_t{6}, uint16_t{3}));
  EXPECT_EQ(out[2].label, 1);
  EXPECT_EQ(west, 5);
}

}  // namespace
