// Black-frame removal on synthetic pages drawn by the test.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <regex>
#include <string>
#include <vector>

#include "common/VeskShare/basekit.h"
#include "common/VeskShare/tests/test_util.h"
#include "testkit/bitdraw.h"
#include "testkit/sandbox.h"

namespace {

using basekit_test::ConsoleCapture;

const std::string kFrameKey = testkit::family("RmBlackFrame");

// A page in the routine's layout: rows of `stride` bytes, 32-bit aligned
// storage.
struct Page {
  int width;
  int height;
  int stride;
  std::vector<uint32_t> words;

  Page(const testkit::Bitmap& b, int stride_bytes)
      : width(b.width()), height(b.height()), stride(stride_bytes),
        words((static_cast<size_t>(stride_bytes) * b.height() + 3) / 4, 0) {
    const testkit::PackedImage p = b.to_byte_order(static_cast<size_t>(stride_bytes));
    std::memcpy(words.data(), p.bits.data(), p.bits.size());
  }
  uint8_t* bytes() { return reinterpret_cast<uint8_t*>(words.data()); }
  // All pixels of every row, filler included.
  testkit::Bitmap image() {
    return testkit::Bitmap::from_byte_order(bytes(), static_cast<size_t>(stride), stride * 8, height);
  }
  void run(int top = 0, int bottom = 0, int left = 0, int right = 0, int dpi = 200, uint32_t arg9 = 0,
           uint32_t arg10 = 0, uint32_t arg12 = 0, uint32_t arg13 = 0) {
    lrf_back_out_main(words.data(), width, height, stride, top, bottom, left, right, arg9, arg10, 0, arg12, arg13,
                      dpi, dpi);
  }
};

// Copies a bitmap into a wider one whose extra columns are `filler`.
testkit::Bitmap widen(const testkit::Bitmap& b, int width, bool filler) {
  testkit::Bitmap w(width, b.height());
  for (int y = 0; y < b.height(); ++y)
    for (int x = 0; x < width; ++x) w.set(x, y, x < b.width() ? b.get(x, y) : filler);
  return w;
}

// A scanned page at 200 dpi: black background, paper with slightly skewed,
// ragged edges and text-like blobs. With the defaults at 200 dpi the side
// boundary may step inward by up to 3 pixels a row and paper is 11 white
// pixels; the edges here step by at most 2.
struct ScannedPage {
  static constexpr int kWidth = 790;  // 25 words of 32: 10 filler pixels
  static constexpr int kHeight = 1000;
  std::vector<int> left_edge, right_edge;
  testkit::Bitmap page{kWidth, kHeight};
  testkit::Bitmap paper_mask{kWidth, kHeight};

  ScannedPage() {
    uint32_t seed = 12345;
    auto next = [&seed] {
      seed = seed * 1103515245u + 12345u;
      return (seed >> 16) & 0x7FFF;
    };
    int ragged_l = 0, ragged_r = 0;
    for (int y = 0; y < kHeight; ++y) {
      // A slow random walk within 0..2 pixels.
      ragged_l = std::clamp(ragged_l + static_cast<int>(next() % 3) - 1, 0, 2);
      ragged_r = std::clamp(ragged_r + static_cast<int>(next() % 3) - 1, 0, 2);
      left_edge.push_back(60 + y / 40 + ragged_l);
      right_edge.push_back(730 + y / 50 - ragged_r);
    }
    for (int y = 0; y < kHeight; ++y) {
      for (int x = 0; x < kWidth; ++x) {
        const bool on_paper = x >= left_edge[y] && x <= right_edge[y] && y >= 40 + x / 60 && y <= 960 - x / 80;
        paper_mask.set(x, y, on_paper);
        page.set(x, y, !on_paper);
      }
    }
    // Text-like blobs well inside the paper.
    for (int line = 0; line < 20; ++line) {
      const int y0 = 120 + line * 38;
      for (int ch = 0; ch < 28; ++ch) {
        const int x0 = 120 + ch * 20 + line % 3;
        if ((line * 7 + ch * 3) % 5 == 0) continue;
        page.fill_rect(x0, y0, x0 + 11, y0 + 2);
        page.fill_rect(x0 + (ch % 4) * 3, y0, x0 + (ch % 4) * 3 + 2, y0 + 20);
        page.fill_rect(x0, y0 + 18, x0 + 11, y0 + 20);
      }
    }
  }
};

TEST(BlackFrame, ScannedPageLosesItsFrameAndKeepsItsPaper) {
  testkit::Sandbox sb;
  const ScannedPage s;
  Page page(widen(s.page, 800, true), 100);
  ConsoleCapture console;

  // Nothing may reach standard output: it belongs to tools and pipes.
  std::fflush(stdout);
  char out_name[] = "/tmp/basekit-stdout-XXXXXX";
  const int out_fd = mkstemp(out_name);
  ASSERT_GE(out_fd, 0);
  const int saved = dup(STDOUT_FILENO);
  dup2(out_fd, STDOUT_FILENO);
  page.run();
  std::fflush(stdout);
  dup2(saved, STDOUT_FILENO);
  close(saved);
  const off_t written = lseek(out_fd, 0, SEEK_END);
  close(out_fd);
  unlink(out_name);
  EXPECT_EQ(written, 0);

  const testkit::Bitmap after = page.image();
  int frame_left = 0, paper_changed = 0;
  for (int y = 0; y < after.height(); ++y) {
    for (int x = 0; x < after.width(); ++x) {
      const bool on_paper = x < ScannedPage::kWidth && s.paper_mask.get(x, y);
      if (on_paper && after.get(x, y) != s.page.get(x, y)) ++paper_changed;
      if (!on_paper && after.get(x, y)) ++frame_left;
    }
  }
  EXPECT_EQ(frame_left, 0);
  EXPECT_EQ(paper_changed, 0);
  if (frame_left != 0 || paper_changed != 0) after.write_png(sb.root() + "/../basekit-blackframe.png");

  ASSERT_EQ(console.lines().size(), 1u);
  EXPECT_TRUE(std::regex_match(console.lines()[0], std::regex("\t黒背景除去　処理時間　[0-9]+ \n")))
      << console.lines()[0];
}

TEST(BlackFrame, PageWithoutPaperEndsAllWhite) {
  testkit::Sandbox sb;
  testkit::Bitmap b(64, 20);
  b.fill_rect(0, 0, 63, 19);
  b.fill_rect(10, 5, 19, 5, false);  // 10 white pixels: short of 11
  Page page(b, 8);
  page.run(2, 3, 1, 1);
  EXPECT_EQ(page.image().count_black(), 0u);
}

TEST(BlackFrame, FillerPixelsCountAsRightMargin) {
  testkit::Sandbox sb;
  // 100 pixels of paper in rows of 16 bytes: 28 filler pixels, set black and
  // white at random; the paper has a few marks.
  testkit::Bitmap b = testkit::Bitmap::random(128, 30, 0.5, 7);
  b.fill_rect(0, 0, 99, 29, false);
  b.fill_rect(40, 10, 45, 12);
  Page page(b, 16);
  page.width = 100;
  page.run();
  const testkit::Bitmap after = page.image();
  testkit::Bitmap expect(128, 30);
  expect.fill_rect(40, 10, 45, 12);
  EXPECT_EQ(testkit::describe_difference(expect, after), "");
}

TEST(BlackFrame, RowsWithPaperLoseOnlyTheirMarginsAndSideBands) {
  testkit::Sandbox sb;
  // Every row has paper; bands of 5..20 black pixels on each side, margins 2.
  testkit::Bitmap b(96, 40);
  testkit::Bitmap expect(96, 40);
  for (int y = 0; y < 40; ++y) {
    const int l = 5 + y % 16;
    const int r = 95 - 5 - (y * 7) % 16;
    b.fill_rect(0, y, l - 1, y);
    b.fill_rect(r + 1, y, 95, y);
    if (y % 4 == 0) {
      b.fill_rect(48, y, 50, y);
      if (y >= 2 && y < 38) expect.fill_rect(48, y, 50, y);
    }
  }
  Page page(b, 12);
  sb.set_dword(HKEY_LOCAL_MACHINE, kFrameKey, "LRWidthMargin", 1000);  // follow every row
  page.run(2, 2, 2, 2);
  EXPECT_EQ(testkit::describe_difference(expect, page.image()), "");
}

// A dark tab sticking out of the frame into the paper is followed only in the
// first FindLRPointLines rows of each half (7 at 200 dpi) or when it is
// shallower than LRWidthMargin (4); else the boundary stays and the tab's
// inner part is kept. 40 rows: the upper half is rows 0..19 counted from 0,
// the lower half rows 39..19 counted from -1 (39 - 0 is odd).
TEST(BlackFrame, SideBoundaryFollowsTabsOnlyWhereAllowed) {
  struct Case {
    const char* what;
    int band;       // left frame width
    int tab_row;
    int tab_depth;  // pixels beyond the band
    int kept_from;  // first tab pixel left black (-1: none)
  };
  for (const Case& c : {Case{"upper half, late row", 10, 10, 10, 11}, Case{"upper half, early row", 10, 5, 10, -1},
                        Case{"lower half, its 8th row", 10, 32, 10, -1},
                        Case{"lower half, its 9th row", 10, 31, 10, 11},
                        Case{"shallow tab is followed", 10, 12, 3, -1},
                        Case{"boundary at pixel 0 clears nothing", 0, 12, 6, 0}}) {
    testkit::Sandbox sb;
    testkit::Bitmap b(128, 40);
    for (int y = 0; y < 40; ++y) {
      if (c.band > 0) b.fill_rect(0, y, c.band - 1, y);
      b.fill_rect(118, y, 127, y);
    }
    b.fill_rect(0, c.tab_row, c.band + c.tab_depth - 1, c.tab_row);
    Page page(b, 16);
    page.run();
    testkit::Bitmap expect(128, 40);
    if (c.kept_from >= 0) expect.fill_rect(c.kept_from, c.tab_row, c.band + c.tab_depth - 1, c.tab_row);
    EXPECT_EQ(testkit::describe_difference(expect, page.image()), "") << c.what;
  }
}

// One row, black but for a white gap: paper only when the gap reaches the
// scaled LRNeedContinueWhites.
TEST(BlackFrame, PaperWidthScalesWithResolution) {
  struct Case {
    int dpi;
    uint32_t setting;  // 0: default 140
    int gap;
    bool paper;
  };
  for (const Case& c : {Case{200, 0, 11, true}, Case{200, 0, 10, false}, Case{400, 0, 22, true},
                        Case{400, 0, 21, false}, Case{200, 200, 15, true}, Case{200, 200, 14, false}}) {
    testkit::Sandbox sb;
    if (c.setting) sb.set_dword(HKEY_LOCAL_MACHINE, kFrameKey, "LRNeedContinueWhites", c.setting);
    testkit::Bitmap b(128, 1);
    b.fill_rect(0, 0, 127, 0);
    b.fill_rect(37, 0, 37 + c.gap - 1, 0, false);
    Page page(b, 16);
    page.run(0, 0, 0, 0, c.dpi);
    EXPECT_EQ(page.image().count_black(), c.paper ? 128u - c.gap : 0u) << c.dpi << " " << c.gap;
  }
}

TEST(BlackFrame, ForcedWhiteRowsInsideThePaper) {
  testkit::Sandbox sb;
  sb.set_dword(HKEY_LOCAL_MACHINE, kFrameKey, "ForcePaintWhiteHeight", 100);  // 7 rows at 200 dpi
  testkit::Bitmap b(64, 40);
  b.fill_rect(0, 0, 63, 39);
  b.fill_rect(8, 5, 55, 34, false);  // paper rows 5..34
  b.fill_rect(20, 5, 40, 34);        // a mark through the paper, split at x 30
  b.fill_rect(30, 5, 30, 34, false);
  b.fill_rect(20, 5, 29, 34, false);
  Page page(b, 8);
  page.run();
  const testkit::Bitmap after = page.image();
  for (int y = 0; y < 40; ++y) {
    const bool forced = (y >= 5 && y < 12) || (y > 27 && y <= 34);
    const bool blank = y < 5 || y > 34 || forced;
    EXPECT_EQ(after.get(35, y), !blank) << y;
  }
}

TEST(BlackFrame, RefusedArgumentsLeaveThePageButPrintTheTime) {
  testkit::Sandbox sb;
  testkit::Bitmap b = testkit::Bitmap::random(64, 16, 0.7, 3);
  struct Case {
    const char* what;
    int width, height, stride, top, bottom, left, right;
    uint32_t a9, a10, a12, a13;
    int dpi;
  };
  const Case cases[] = {
      {"arg 9 high", 64, 16, 8, 0, 0, 0, 0, 0x80000000u, 0, 0, 0, 200},
      {"arg 10 high", 64, 16, 8, 0, 0, 0, 0, 0, 0xFFFFFFFFu, 0, 0, 200},
      {"arg 12 high", 64, 16, 8, 0, 0, 0, 0, 0, 0, 0x80000000u, 0, 200},
      {"arg 13 high", 64, 16, 8, 0, 0, 0, 0, 0, 0, 0, 0x80000001u, 200},
      {"width 0", 0, 16, 8, 0, 0, 0, 0, 0, 0, 0, 0, 200},
      {"height 0", 64, 0, 8, 0, 0, 0, 0, 0, 0, 0, 0, 200},
      {"stride 0", 64, 16, 0, 0, 0, 0, 0, 0, 0, 0, 0, 200},
      {"negative margin", 64, 16, 8, -1, 0, 0, 0, 0, 0, 0, 0, 200},
      {"top + bottom = height", 64, 16, 8, 8, 8, 0, 0, 0, 0, 0, 0, 200},
      {"left + right = row", 64, 16, 8, 0, 0, 32, 32, 0, 0, 0, 0, 200},
      {"width past the row", 65, 16, 8, 0, 0, 0, 0, 0, 0, 0, 0, 200},
      {"dpi 0", 64, 16, 8, 0, 0, 0, 0, 0, 0, 0, 0, 0},
  };
  ConsoleCapture console;
  for (const Case& c : cases) {
    Page page(b, 8);
    page.width = c.width;
    page.height = c.height;
    page.stride = c.stride;
    page.run(c.top, c.bottom, c.left, c.right, c.dpi, c.a9, c.a10, c.a12, c.a13);
    page.stride = 8;
    page.height = 16;
    EXPECT_EQ(testkit::describe_difference(b, page.image()), "") << c.what;
  }
  lrf_back_out_main(nullptr, 64, 16, 8, 0, 0, 0, 0, 0, 0, 0, 0, 0, 200, 200);
  EXPECT_EQ(console.lines().size(), std::size(cases) + 1);
}

}  // namespace
