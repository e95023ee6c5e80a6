// Odd requests over small random pages: every search answers 1 or 0 with a
// status, and reads nothing outside the page (the tests run under the
// address sanitizer).
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "Edge_Extract/src/rimfind.h"
#include "testkit/bitdraw.h"

namespace {

TEST(Robustness, OddRequestsOverSmallPagesNeverFault) {
  // A fixed seed draws the same 250 pages on every run, so a failing round, named by its number in
  // the message below, can be run again as it was.
  std::mt19937 rng(20261214);
  auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
  // Resolutions of 0 and 1 dpi are included, and in one round of four (below) the vertical one is
  // drawn separately from the horizontal.
  const uint16_t dpis[] = {0, 1, 100, 200, 400};
  const uint8_t modes[] = {'L', 'E', 'P', 'x'};
  for (int round = 0; round < 250; ++round) {
    const int width = pick(1, 700), height = pick(1, 500);
    // A dark backing with a white sheet somewhere, some print and noise.
    testkit::Bitmap img(width, height);
    // The whole page goes black first; the white rectangle's corners fall on either side of the
    // middle, so it covers at least the centre dot.
    img.fill_rect(0, 0, width - 1, height - 1);
    img.fill_rect(pick(0, width / 2), pick(0, height / 2), pick(width / 2, width - 1),
                  pick(height / 2, height - 1), false);
    // Up to six black rectangles whose corners may come in either order.
    for (int i = pick(0, 6); i > 0; --i)
      img.fill_rect(pick(0, width - 1), pick(0, height - 1), pick(0, width - 1), pick(0, height - 1));
    // Flips at most one dot in twenty; on pages under 20 dots the bound is 0 and nothing is
    // flipped.
    for (int i = pick(0, width * height / 20); i > 0; --i) {
      const int x = pick(0, width - 1), y = pick(0, height - 1);
      img.set(x, y, !img.get(x, y));
    }
    testkit::PackedImage page = img.to_word_order();

    EDGE_REQ r{};
    r.mode = modes[pick(0, 3)];
    r.image = page.bits.data();
    r.line_bytes = static_cast<uint16_t>(page.stride);
    r.dpi_x = dpis[pick(0, 4)];
    r.dpi_y = pick(0, 3) == 0 ? dpis[pick(0, 4)] : r.dpi_x;
    // Sometimes a width past the scan width, or none.
    r.width = static_cast<uint16_t>(pick(0, 5) == 0 ? pick(0, width + 40) : width);
    r.height = static_cast<uint16_t>(height);
    if (pick(0, 2) == 0) {
      r.markw = pick(0, 40);
      r.markh = pick(0, 40);
      r.lrdist = pick(0, width);
      // A third of the rounds that ask for marks leave the vertical distance at 0.
      r.ubdist = pick(0, 2) ? pick(0, height) : 0;
    }
    r.swdth = pick(0, width);
    // Each margin is 0 in three rounds of four, otherwise anywhere up to 10 dots past the page.
    r.top_disable = static_cast<uint16_t>(pick(0, 3) ? 0 : pick(0, height + 10));
    r.bottom_disable = static_cast<uint16_t>(pick(0, 3) ? 0 : pick(0, height + 10));
    r.left_disable = static_cast<uint16_t>(pick(0, 3) ? 0 : pick(0, width + 10));
    r.right_disable = static_cast<uint16_t>(pick(0, 3) ? 0 : pick(0, width + 10));
    r.factor_x = r.factor_y = 1.0;
    // `pts` is sized once and never resized, so the pointers taken into it stay valid; the list
    // always ends with nullptr.
    std::vector<EDGE_POINT> pts(static_cast<size_t>(pick(0, 4)));
    std::vector<EDGE_POINT*> list;
    for (EDGE_POINT& p : pts) {
      p = {pick(-50, width + 50), pick(-50, height + 50)};
      list.push_back(&p);
    }
    list.push_back(nullptr);
    r.points = list.data();
    const int answer = Vesk_Edge_Extract(&r);
    EXPECT_TRUE(answer == 0 || answer == 1);
    if (answer == 0) {
      EXPECT_NE(r.status, 0u) << "round " << round;
    }
  }
}

}  // namespace

#include "testkit/scangen.h"

namespace {

// Widths 17 and 64 dots past the scan's width, with the line length unchanged, ask for dots beyond
// each line's end.
TEST(Robustness, WidthPastTheLineIsNeverRead) {
  testkit::ScanPlan plan;
  plan.sheet_w_mm = 100;
  plan.sheet_h_mm = 90;
  plan.image_w_mm = 120;
  plan.image_h_mm = 110;
  plan.angle_deg = -0.7;
  testkit::Scan scan = testkit::render_scan(plan);
  for (uint8_t mode : {'L', 'E'}) {
    for (int extra : {0, 17, 64}) {
      EDGE_POINT p{300, 200};
      EDGE_POINT* list[] = {&p, nullptr};
      EDGE_REQ r{};
      r.mode = mode;
      r.image = scan.words.bits.data();
      r.line_bytes = static_cast<uint16_t>(scan.words.stride);
      r.dpi_x = r.dpi_y = 200;
      r.width = static_cast<uint16_t>(scan.words.width + extra);
      r.height = static_cast<uint16_t>(scan.words.height);
      r.points = list;
      const int answer = Vesk_Edge_Extract(&r);
      EXPECT_TRUE(answer == 1 || r.status != 0);
      // The same with marks asked for.
      r.markw = r.markh = 30;
      r.lrdist = 400;
      r.ubdist = 300;
      // With no points, this second call on the same request covers only the mark search.
      r.points = nullptr;
      const int marks = Vesk_Edge_Extract(&r);
      EXPECT_TRUE(marks == 1 || r.status != 0);
    }
  }
}

}  // namespace
