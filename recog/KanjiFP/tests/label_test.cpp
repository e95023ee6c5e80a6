// freeknj_label against a flood fill written here: the same count, the
// same label image cell for cell, the same boxes, numbering by first
// appearance in raster order.
#include <gtest/gtest.h>

#include <vector>

#include "recog/KanjiFP/label/label.h"
#include "testkit/bitdraw.h"

namespace {

struct Labelled {
  int count = 0;
  std::vector<uint16_t> image;
  std::vector<HKANJI_LABEL> boxes;  // page coordinates
};

// 8-connected flood fill of the window, in raster order.
Labelled reference(const testkit::Bitmap& b, int left, int top, int width, int height) {
  // The fill works in window coordinates (x, y from 0), so each pixel read and each box corner
  // adds left and top to reach the page.
  Labelled out;
  out.image.assign(static_cast<size_t>(width) * height, 0);
  std::vector<std::pair<int, int>> stack;
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      // A pixel is skipped when it is white or already numbered; a pixel gets its number when it
      // is pushed, not when it is popped, so no pixel enters the stack twice.
      if (!b.get(left + x, top + y) || out.image[static_cast<size_t>(y) * width + x] != 0) continue;
      // Numbers start at 1 and follow the raster order of each component's first pixel, which is
      // the order the labeller is expected to use.
      const uint16_t n = static_cast<uint16_t>(++out.count);
      HKANJI_LABEL box{n, static_cast<uint16_t>(left + x), static_cast<uint16_t>(top + y),
                       static_cast<uint16_t>(left + x), static_cast<uint16_t>(top + y)};
      stack.push_back({x, y});
      out.image[static_cast<size_t>(y) * width + x] = n;
      // An explicit stack stands in for recursion, so a component as large as the whole window
      // cannot exhaust the call stack.
      while (!stack.empty()) {
        auto [cx, cy] = stack.back();
        stack.pop_back();
        box.x0 = std::min<uint16_t>(box.x0, static_cast<uint16_t>(left + cx));
        box.x1 = std::max<uint16_t>(box.x1, static_cast<uint16_t>(left + cx));
        box.y0 = std::min<uint16_t>(box.y0, static_cast<uint16_t>(top + cy));
        box.y1 = std::max<uint16_t>(box.y1, static_cast<uint16_t>(top + cy));
        // The nine offsets include the pixel itself; its cell is already non-zero, so the check
        // below skips it.
        for (int dy = -1; dy <= 1; ++dy)
          for (int dx = -1; dx <= 1; ++dx) {
            const int nx = cx + dx, ny = cy + dy;
            // Neighbours outside the window are dropped even when black on the page, so a mass
            // that crosses the window edge is cut there and its box stays inside the window.
            if (nx < 0 || ny < 0 || nx >= width || ny >= height) continue;
            uint16_t& cell = out.image[static_cast<size_t>(ny) * width + nx];
            if (cell != 0 || !b.get(left + nx, top + ny)) continue;
            cell = n;
            stack.push_back({nx, ny});
          }
      }
      // Boxes are pushed in numbering order, so boxes[k] belongs to label k + 1.
      out.boxes.push_back(box);
    }
  return out;
}

struct Outcome {
  int result = 0;
  std::vector<uint16_t> image;
  std::vector<HKANJI_LABEL> table;
};

Outcome label(const testkit::Bitmap& b, int left, int top, int width, int height, uint16_t maximum = 65535,
          size_t scratch_size = 0) {
  const testkit::PackedImage packed = b.to_word_order();
  Outcome run;
  // 0xEEEE fills every cell so that cells the labeller never writes can be seen; the short-scratch
  // test relies on this.
  run.image.assign(static_cast<size_t>(width) * height, 0xEEEE);
  // The table has room for number 0 through maximum, and every number field starts as 0xEEEE.
  run.table.assign(maximum + 1u, HKANJI_LABEL{0xEEEE, 0, 0, 0, 0});
  // Columns are counted from the 16-aligned word boundary at or left of the window to its right
  // edge: left 5, width 80 gives 0 to 84, 85 columns; left 17, width 70 gives 16 to 86, 71
  // columns.
  const size_t columns = static_cast<size_t>(left) + width - (left & ~15);
  // Unless a size is given, scratch is 4 bytes per column, filled with 0xEE.
  std::vector<uint8_t> scratch(scratch_size != 0 ? scratch_size : 4 * columns, 0xEE);
  HKANJI_LABELREQ r{packed.bits.data(), static_cast<uint32_t>(packed.stride / 2), run.image.data(),
                    scratch.data(), scratch.size(), static_cast<uint16_t>(left), static_cast<uint16_t>(top),
                    static_cast<uint16_t>(width), static_cast<uint16_t>(height), maximum, run.table.data()};
  run.result = freeknj_label(&r);
  return run;
}

void expect_same(const testkit::Bitmap& b, int left, int top, int width, int height, uint16_t maximum = 65535) {
  const Labelled want = reference(b, left, top, width, height);
  const Outcome got = label(b, left, top, width, height, maximum);
  // The reference has no maximum, so the comparison holds only while the count fits under the
  // maximum given.
  ASSERT_EQ(got.result, want.count);
  ASSERT_EQ(got.image, want.image);
  for (int k = 0; k < want.count; ++k) {
    const HKANJI_LABEL& w = want.boxes[static_cast<size_t>(k)];
    const HKANJI_LABEL& g = got.table[static_cast<size_t>(k)];
    ASSERT_EQ(g.number, k + 1);
    ASSERT_EQ(g.x0, w.x0) << "label " << k + 1;
    ASSERT_EQ(g.y0, w.y0) << "label " << k + 1;
    ASSERT_EQ(g.x1, w.x1) << "label " << k + 1;
    ASSERT_EQ(g.y1, w.y1) << "label " << k + 1;
  }
}

TEST(Label, ShapesOfTextAreLabelledAsTheFloodFillDoes) {
  const testkit::Bitmap b = testkit::Bitmap::from_text({
      "....................",
      ".#.#......###.......",
      "..#.......#.#...#...",
      ".#.#......#.#...#...",
      "..........#.#.......",
      ".####.....###..##.#.",
      "..............#..#..",
  });
  expect_same(b, 0, 0, b.width(), b.height());
  // The X, the ring, the short bar, the long bar, and the strokes of the
  // last two rows that meet only at corners.
  EXPECT_EQ(label(b, 0, 0, b.width(), b.height()).result, 5);
}

// Each case checks 8-connectivity: a diagonal touch joins two pixels, a U's arms join at its base,
// and four corners with no neighbour in common stay four labels.
TEST(Label, CornerContactAndUShapeAreOneLabelNumberedByTheirFirstPixel) {
  struct Case {
    std::vector<std::string> rows;
    int count;
  };
  const std::vector<Case> cases = {
      {{"#.", ".#"}, 1},
      {{".#", "#."}, 1},
      {{"#...#", "#...#", "#...#", "#####"}, 1},
      {{"..#....#", "..#....#", "..#....#", "...####."}, 1},
      {{"#.#", "...", "#.#"}, 4},
  };
  for (const Case& c : cases) {
    const testkit::Bitmap b = testkit::Bitmap::from_text(c.rows);
    const Outcome r = label(b, 0, 0, b.width(), b.height());
    EXPECT_EQ(r.result, c.count) << c.rows[0];
    expect_same(b, 0, 0, b.width(), b.height());
  }
}

TEST(Label, RandomImagesInWindowsOffTheWordGrid) {
  struct Case {
    int width, height;
    double black;
    int left, top, w, h;
  };
  // Every window but the last starts off a multiple of 16 and most widths are not multiples of 16,
  // so the first and last words of each row are partly outside the window.
  const std::vector<Case> cases = {
      {64, 40, 0.05, 3, 2, 50, 30},      {100, 60, 0.30, 17, 5, 70, 50},
      {300, 80, 0.45, 1, 0, 299, 80},    {2040, 30, 0.60, 7, 3, 2000, 25},
      {200, 200, 0.20, 15, 10, 185, 190}, {48, 48, 0.50, 16, 0, 32, 48},
  };
  // The seed rises per case, so each image differs while every run stays the same.
  uint32_t seed = 11;
  for (const Case& c : cases) {
    const testkit::Bitmap b = testkit::Bitmap::random(c.width, c.height, c.black, seed++);
    SCOPED_TRACE(testing::Message() << c.width << "x" << c.height << " at " << c.black);
    expect_same(b, c.left, c.top, c.w, c.h);
  }
}

TEST(Label, NothingLeftOfTheWindowIsLabelled) {
  testkit::Bitmap b(40, 4);
  b.fill_rect(0, 0, 39, 3);  // all black: one mass reaching left of the window
  // The window covers x 9 to 28 and y 1 to 2, exactly the box expected below.
  const Outcome r = label(b, 9, 1, 20, 2);
  EXPECT_EQ(r.result, 1);
  EXPECT_EQ(r.table[0].x0, 9);
  EXPECT_EQ(r.table[0].x1, 28);
  EXPECT_EQ(r.table[0].y0, 1);
  EXPECT_EQ(r.table[0].y1, 2);
}

TEST(Label, RunningOutOfNumbersEndsEarlyWithTheMaximum) {
  // 65,536 separate dots: 256 columns by 256 rows of dots.
  testkit::Bitmap b(512, 512);
  for (int y = 0; y < 512; y += 2)
    for (int x = 0; x < 512; x += 2) b.set(x, y);
  // The default maximum is 65535, one less than the number of dots.
  const Outcome r = label(b, 0, 0, 512, 512);
  ASSERT_EQ(r.result, 65535);
  EXPECT_EQ(r.table[65534].number, 65535);
  EXPECT_EQ(r.table[65534].x0, 508);
  EXPECT_EQ(r.table[65534].y0, 510);
  // The last dot stays unlabelled; the one before it is number 65,535.
  EXPECT_EQ(r.image[510u * 512 + 510], 0);
  EXPECT_EQ(r.image[510u * 512 + 508], 65535);
  // Labelling stopped early, but the dots before it still carry their numbers, the first one 1.
  EXPECT_EQ(r.image[0], 1);

  // With merges the numbers are compacted and labelling goes on: 150 dots
  // that the next row joins into one, then 100 more dots, need 251 numbers
  // but only 101 labels.
  testkit::Bitmap comb(300, 4);
  for (int x = 0; x < 300; x += 2) comb.set(x, 0);
  // Row 1 is solid and joins every dot of row 0; row 2 stays white, so the dots of row 3 remain
  // separate.
  comb.fill_rect(0, 1, 299, 1);
  for (int x = 0; x < 200; x += 2) comb.set(x, 3);
  EXPECT_EQ(label(comb, 0, 0, 300, 4, 200).result, 101);
  expect_same(comb, 0, 0, 300, 4, 200);
}

TEST(Label, AScratchOneByteShortGivesMinusOneAndWritesNothing) {
  const testkit::Bitmap b = testkit::Bitmap::random(100, 10, 0.3, 5);
  // Window 5 .. 84: columns 0 .. 84, 85 of them, 340 bytes.
  const Outcome r = label(b, 5, 0, 80, 10, 65535, 339);
  EXPECT_EQ(r.result, -1);
  for (uint16_t cell : r.image) ASSERT_EQ(cell, 0xEEEE);
  EXPECT_EQ(r.table[0].number, 0xEEEE);
  // Exactly 340 bytes are enough, and the count then matches the reference.
  EXPECT_EQ(label(b, 5, 0, 80, 10, 65535, 340).result, reference(b, 5, 0, 80, 10).count);
}

TEST(Label, AWhiteWindowHasNoLabel) {
  const testkit::Bitmap b(70, 9);
  EXPECT_EQ(label(b, 0, 0, 70, 9).result, 0);
}

}  // namespace
