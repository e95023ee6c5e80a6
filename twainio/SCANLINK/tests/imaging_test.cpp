// Page post-processing on pages in DIB blocks: blank test, streaks, quarter
// turns, black frame, speck removal, deskew; grey and colour pages pass
// unchanged.
#include <cmath>
#include <vector>

#include <gtest/gtest.h>

#include "testkit/pagedefects.h"
#include "twainio/SCANLINK/tests/pagekit.h"
#include "twainio/SCANLINK/tests/pages.h"
#include "twainio/SCANLINK/twbitimg.h"
#include "twainio/SCANLINK/twpage.h"

namespace {

using testkit::Bitmap;
using twtest::dib_from;
using twtest::page_of;

// One page through the pipeline with the given settings.
struct PageRun {
  // All processing options default to off, which the untouched-page test relies on.
  TwainProperty prop{};
  TwainSpec spec{};
  TW_IMAGELAYOUT layout{};
  TW_IMAGEINFO info{};
  TwainTransfer xfer{};
  // state starts at 7 and result at 0xFFFF, so a post_process that fails to write them shows up in
  // the checks.
  uint32_t state = 7;
  uint16_t result = 0xFFFF;

  uint16_t go(plat::HGLOBAL dib) {
    // The transfer wraps the block with the run's own layout and info. post_process may swap hDib
    // for a new block.
    xfer = TwainTransfer{dib, &layout, &info, 0};
    result = scanlink::post_process(xfer, prop, spec, state);
    return result;
  }
  ~PageRun() {
    // Frees whichever block the transfer holds at the end, so tests do not free their DIBs after
    // go.
    if (xfer.hDib) plat::GlobalFree(xfer.hDib);
  }
};

TEST(PostProcess, AnUntouchedPagePassesAsItIs) {
  const Bitmap page = Bitmap::random(70, 40, 0.3, 1);
  PageRun run;
  plat::HGLOBAL dib = dib_from(page);
  const auto before = twtest::block_bytes(dib);
  // With every option zero, the page returns 0 and state 0, and keeps the same handle and bytes.
  EXPECT_EQ(run.go(dib), 0);
  EXPECT_EQ(run.state, 0u);
  EXPECT_EQ(run.xfer.hDib, dib);
  EXPECT_EQ(twtest::block_bytes(dib), before);
}

TEST(PostProcess, BlankPagesAreSkippedByTheirShareOfWhite) {
  struct Case {
    double black;
    bool black_frame;
    uint32_t state;
  } cases[] = {
      {0.008, false, 1},  // 99.2 % white
      {0.011, false, 0},  // 98.9 %
      {0.0, false, 1},
      {0.008, true, 0},   // with a black frame the test never runs
  };
  for (const Case& c : cases) {
    // 203 pixels a row: the padding bits of each row are not pixels.
    const Bitmap page = testkit::speckled_blank_page(203, 100, c.black, 5);
    PageRun run;
    // The cases put the bar between 98.9 % and 99.2 % white, consistent with 990 read as tenths of
    // a percent; state 1 marks the page as skipped.
    run.prop.BlankSkip = 990;
    run.prop.BlackFrame = c.black_frame;
    // Sources deliver white as 1 too: normalisation turns the padding black.
    plat::HGLOBAL dib = dib_from(page, 200, true);
    auto* p = static_cast<uint8_t*>(plat::GlobalLock(dib));
    scanlink::DibView view;
    // dib_check validates the locked block and fills view; dib_normalise then rewrites the block
    // in place before the page goes through the pipeline.
    ASSERT_TRUE(scanlink::dib_check(p, plat::GlobalSize(dib), view));
    scanlink::dib_normalise(view);
    plat::GlobalUnlock(dib);
    EXPECT_EQ(run.go(dib), 0);
    EXPECT_EQ(run.state, c.state) << c.black << " " << c.black_frame;
  }
}

TEST(PostProcess, StreaksAreClearedWhereNoStrokeCrossesThem) {
  Bitmap page(400, 300);
  // Horizontal strokes and a block of text-like ink, crossed by two streaks.
  for (int y = 20; y < 300; y += 37) page.fill_rect(10, y, 390, y + 2);
  page.fill_rect(100, 100, 180, 160);
  const Bitmap clean = page;
  // The streaks at columns 57, 150 and 333 run the full height, and 150 crosses the ink block.
  testkit::add_streaks(page, {57, 150, 333});
  PageRun run;
  // Tatesuji 1 turns streak removal on.
  run.prop.Tatesuji = 1;
  ASSERT_EQ(run.go(dib_from(page)), 0);
  Bitmap want = page;
  for (const int x : {57, 150, 333})
    for (int y = 0; y < page.height(); ++y) want.set(x, y, page.get(x - 1, y) || page.get(x + 1, y));
  EXPECT_EQ(page_of(run.xfer.hDib), want);
  // The strokes stay whole: only the streak's own pixels went.
  for (const int x : {57, 333})
    for (int y = 0; y < page.height(); ++y) EXPECT_EQ(want.get(x, y), clean.get(x, y)) << x << "," << y;
}

TEST(PostProcess, QuarterTurnsFollowThePageNumber) {
  const Bitmap page = Bitmap::random(45, 30, 0.4, 9);
  // With 0x11 the turn alternates by page: pages 1 and 3 turn clockwise, page 2 counter-clockwise.
  // 0x02 on page 1 is a half turn, 0x03 on page 4 counter-clockwise, 0x12 on page 2 no turn, and
  // 0x10 on page 2 a half turn.
  struct Case {
    int16_t rotation;
    int16_t page_count;  // pages before this one
    int clockwise;
  } cases[] = {
      {0x11, 0, 1}, {0x11, 1, -1}, {0x11, 2, 1}, {0x02, 0, 2}, {0x03, 3, -1}, {0x12, 1, 0}, {0x10, 1, 2},
  };
  for (const Case& c : cases) {
    PageRun run;
    run.prop.Rotation = c.rotation;
    run.prop.PageCount = c.page_count;
    plat::HGLOBAL dib = dib_from(page, 200);
    ASSERT_EQ(run.go(dib), 0);
    EXPECT_EQ(page_of(run.xfer.hDib), testkit::turned_clockwise(page, c.clockwise))
        << std::hex << c.rotation << " page " << c.page_count + 1;
  }
}

TEST(PostProcess, AQuarterTurnSwapsTheDensities) {
  const Bitmap page = Bitmap::random(40, 24, 0.4, 2);
  PageRun run;
  run.prop.Rotation = 1;
  plat::HGLOBAL dib = dib_from(page, 200);
  auto* p = static_cast<uint8_t*>(plat::GlobalLock(dib));
  // Offset 28 of a BITMAPINFOHEADER is biYPelsPerMeter.
  plat::put_le32(p + 28, 15748);  // 400 dpi down the page
  plat::GlobalUnlock(dib);
  ASSERT_EQ(run.go(dib), 0);
  const BITMAPINFOHEADER h = twtest::header_of(run.xfer.hDib);
  EXPECT_EQ(h.biWidth, 24);
  EXPECT_EQ(h.biHeight, 40);
  // After the turn the old Y density becomes X, and 7874, which is 200 dpi, becomes Y.
  EXPECT_EQ(h.biXPelsPerMeter, 15748);
  EXPECT_EQ(h.biYPelsPerMeter, 7874);
  // 24 pixels need 3 bytes, padded to a 4-byte stride, times 40 rows.
  EXPECT_EQ(h.biSizeImage, 4u * 40);
  EXPECT_EQ(h.biClrUsed, 2u);
}

TEST(PostProcess, ABlackFrameFillsTheTurnedPageToWholeBytes) {
  struct Case {
    int height;  // the turned page's width
    int want_width;
  } cases[] = {{45, 48}, {40, 40}, {33, 40}};
  for (const Case& c : cases) {
    const Bitmap page = Bitmap::random(30, c.height, 0.3, static_cast<uint32_t>(c.height));
    PageRun run;
    run.prop.Rotation = 1;
    run.prop.BlackFrame = 1;
    // BlankSkip is set too, but with a black frame the blank test does not run.
    run.prop.BlankSkip = 990;
    ASSERT_EQ(run.go(dib_from(page)), 0);
    const Bitmap got = page_of(run.xfer.hDib);
    const Bitmap turned = testkit::turned_clockwise(page, 1);
    ASSERT_EQ(got.width(), c.want_width);
    for (int y = 0; y < got.height(); ++y)
      for (int x = 0; x < got.width(); ++x)
        ASSERT_EQ(got.get(x, y), x < c.height ? turned.get(x, y) : true) << x << "," << y;
  }
}

TEST(PostProcess, SpeckRemovalRemovesExactlyTheSmallComponents) {
  Bitmap page = twtest::rendered_form_page();
  // 300 specks of one pixel, two pixels or a diagonal pair, all within 2 by 2, placed with seed
  // 11.
  const auto specks = testkit::add_specks(
      page, 300, {testkit::SpeckShape::Dot1, testkit::SpeckShape::Dot2, testkit::SpeckShape::DiagonalPair}, 11);
  ASSERT_EQ(specks.size(), 300u);
  PageRun run;
  run.prop.Despeckle = 2;
  run.spec.DespeckleSupported = 1;
  ASSERT_EQ(run.go(dib_from(page)), 0);
  const Bitmap got = page_of(run.xfer.hDib);
  // The result must equal the flood-fill reference exactly, and every speck location must be
  // white.
  EXPECT_TRUE(got == twtest::flood_reference(page, 2, 2));
  for (const auto& s : specks) EXPECT_FALSE(got.get(s.x, s.y));
  // Bit 0x80 of the support leaves it to the scanner.
  PageRun scanner;
  scanner.prop.Despeckle = 2;
  // DespeckleSupported 0x81 leaves the page as it came in.
  scanner.spec.DespeckleSupported = 0x81;
  ASSERT_EQ(scanner.go(dib_from(page)), 0);
  EXPECT_TRUE(page_of(scanner.xfer.hDib) == page);
}

TEST(PostProcess, GreyAndColourPagesPassUnchanged) {
  std::vector<uint8_t> ramp;
  // 256 palette entries of four bytes each form a grey ramp for the 8-bit page.
  for (int j = 0; j < 256; ++j) ramp.insert(ramp.end(), {uint8_t(j), uint8_t(j), uint8_t(j), 0});
  std::vector<uint8_t> grey(40 * 12), rgb(60 * 12);
  for (size_t i = 0; i < grey.size(); ++i) grey[i] = static_cast<uint8_t>(i * 7);
  for (size_t i = 0; i < rgb.size(); ++i) rgb[i] = static_cast<uint8_t>(i * 13);
  // 40 by 12 at 8 bits and 20 by 12 at 24 bits (60 bytes a row); each row already fills a multiple
  // of four bytes.
  plat::HGLOBAL pages[] = {twtest::dib_raw(40, 12, 8, ramp, grey), twtest::dib_raw(20, 12, 24, {}, rgb)};
  for (plat::HGLOBAL dib : pages) {
    const auto before = twtest::block_bytes(dib);
    PageRun run;
    // Every option is on, yet neither page may change or be skipped.
    run.prop.BlankSkip = 990;
    run.prop.Tatesuji = 1;
    run.prop.Rotation = 1;
    run.prop.Despeckle = 3;
    run.spec.DespeckleSupported = 1;
    run.prop.Deskew = 1;
    EXPECT_EQ(run.go(dib), 0);
    EXPECT_EQ(run.state, 0u);
    EXPECT_EQ(run.xfer.hDib, dib);
    EXPECT_EQ(twtest::block_bytes(dib), before);
  }
}

TEST(PostProcess, AFailedTurnEndsThePageWithTheMemoryStatus) {
  PageRun run;
  run.prop.Rotation = 2;
  plat::HGLOBAL dib = dib_from(Bitmap::random(40, 20, 0.3, 3));
  const auto before = twtest::block_bytes(dib);
  // The next block allocation fails, so the half turn cannot get an output block.
  plat::global_fail_next(plat::GlobalFault::Alloc);
  EXPECT_EQ(run.go(dib), TWST_NOMEMORY);
  EXPECT_EQ(run.xfer.hDib, dib);
  // The failure leaves the original block in place with its bytes intact.
  EXPECT_EQ(twtest::block_bytes(dib), before);
}

// --- skew ----------------------------------------------------------------

// A VEC_IMAGE over a page's rows as a DIB stores them (bottom row first).
struct StoredRows {
  plat::HGLOBAL dib;
  scanlink::DibView view;
  VEC_IMAGE rec{};
  // The DIB stays locked while view and rec point into it, and the destructor unlocks it before
  // freeing.
  explicit StoredRows(const Bitmap& page) : dib(dib_from(page)) {
    auto* p = static_cast<uint8_t*>(plat::GlobalLock(dib));
    EXPECT_TRUE(scanlink::dib_check(p, plat::GlobalSize(dib), view));
    // rec takes the stored rows as they are, bottom row first.
    rec = VEC_IMAGE{view.bits(), view.h.biWidth, view.h.biHeight, static_cast<int32_t>(view.stride), 0, 0};
  }
  ~StoredRows() {
    plat::GlobalUnlock(dib);
    plat::GlobalFree(dib);
  }
};

// The angle (degrees, positive clockwise as seen) at which the page's ink,
// projected along lines of that slope, gives the highest peak: the
// direction of its rules.
double rule_direction(const Bitmap& page) {
  double best_angle = 0;
  long best = -1;
  // 61 angles from -1.5 to +1.5 degrees in steps of 0.05.
  for (int step = -30; step <= 30; ++step) {
    const double a = step * 0.05 * M_PI / 180;
    const double t = std::tan(a);
    std::vector<long> bins(static_cast<size_t>(page.height()) + 400, 0);
    for (int y = 0; y < page.height(); ++y)
      for (int x = 0; x < page.width(); ++x)
        if (page.get(x, y)) {
          // Each black pixel lands in the bin of the line through it at this slope; the offset of
          // 200 keeps bins non-negative for shifts of up to 200 rows.
          const long b = std::lround(y - x * t) + 200;
          if (b >= 0 && b < static_cast<long>(bins.size())) ++bins[static_cast<size_t>(b)];
        }
    const long peak = *std::max_element(bins.begin(), bins.end());
    // The strict comparison keeps the first, most negative angle on ties.
    if (peak > best) {
      best = peak;
      best_angle = step * 0.05;
    }
  }
  return best_angle;
}

TEST(Skew, TheTurnedFormIsEstimatedWithItsSign) {
  // Turned clockwise as seen, baselines fall to the right: a negative skew.
  for (const double turn : {2.0, -2.0}) {
    StoredRows rows(twtest::rendered_form_page(turn));
    double angle = 0;
    // estimate_skew returns 1 when it reports an angle; the estimate has the opposite sign to the
    // turn and must lie within 0.25 degrees of it.
    ASSERT_EQ(scanlink::img::estimate_skew(rows.rec, nullptr, &angle), 1) << turn;
    EXPECT_NEAR(angle, -turn, 0.25) << turn;
  }
}

TEST(Skew, DeskewLevelsTheTurnedForm) {
  for (const double turn : {2.0, -2.0}) {
    PageRun run;
    run.prop.Deskew = 1;
    plat::HGLOBAL dib = dib_from(twtest::rendered_form_page(turn));
    ASSERT_EQ(run.go(dib), 0);
    // A levelled page comes back in a new block.
    ASSERT_NE(run.xfer.hDib, dib);
    const Bitmap saved = page_of(run.xfer.hDib);
    StoredRows again(saved);
    double angle = 9;
    EXPECT_GE(scanlink::img::estimate_skew(again.rec, nullptr, &angle), 0);
    EXPECT_LT(std::fabs(angle), 0.3) << turn;
    // The rule direction, measured independently of estimate_skew, must also lie within 0.3
    // degrees of level.
    EXPECT_LE(std::fabs(rule_direction(saved)), 0.3) << turn;
    // Saves one result as a PNG under SCANLINK_TEST_OUTPUT.
    if (turn > 0) saved.write_png(std::string(SCANLINK_TEST_OUTPUT) + "/deskewed.png");
  }
}

TEST(Skew, SmallSkewsAndShortPagesAreSavedUntouched) {
  const Bitmap form = twtest::rendered_form_page(0.1);
  Bitmap short_page(600, 150);
  // Two-row rules every 12 rows on a page only 150 rows tall.
  for (int y = 10; y < 150; y += 12) short_page.fill_rect(20, y, 580, y + 1);
  for (const Bitmap* page : std::vector<const Bitmap*>{&form, &short_page}) {
    PageRun run;
    run.prop.Deskew = 1;
    plat::HGLOBAL dib = dib_from(*page);
    const auto before = twtest::block_bytes(dib);
    ASSERT_EQ(run.go(dib), 0);
    EXPECT_EQ(run.xfer.hDib, dib);
    // Both the form turned by 0.1 degrees and the short page keep their handle and bytes.
    EXPECT_EQ(twtest::block_bytes(dib), before);
  }
  StoredRows rows(short_page);
  double angle = 5;
  // On the short page estimate_skew returns 0 and sets the angle to 0.
  EXPECT_EQ(scanlink::img::estimate_skew(rows.rec, nullptr, &angle), 0);
  EXPECT_EQ(angle, 0);
}

TEST(Skew, RotationKeepsItsInputAndTurnsClockwiseForAPositiveAngle) {
  // A level rule in stored rows; after +3 degrees its right end lies at
  // smaller row numbers, and the input is as it was.
  Bitmap rows_bitmap(400, 200);
  rows_bitmap.fill_rect(50, 100, 350, 101);
  twtest::OwnedImage in(rows_bitmap);
  const std::vector<uint8_t> kept = in.bits;
  VEC_IMAGE out{};
  // The angle is in radians; the call fills out, and free_image releases it below.
  ASSERT_EQ(scanlink::img::rotate_small_angle(out, in.rec, 3 * M_PI / 180), 0);
  EXPECT_EQ(in.bits, kept);
  const Bitmap got = twtest::bitmap_of(out);
  // Returns the mean row of the black pixels in column x, or -1 if the column has none.
  auto mean_row = [&](int x) {
    long sum = 0, n = 0;
    for (int y = 0; y < got.height(); ++y)
      if (got.get(x, y)) sum += y, ++n;
    return n ? static_cast<double>(sum) / n : -1.0;
  };
  const double left = mean_row(got.width() / 2 - 100), right = mean_row(got.width() / 2 + 100);
  ASSERT_GE(left, 0);
  ASSERT_GE(right, 0);
  // The columns are 200 apart, so the drop in mean row over that distance, divided by 200, must
  // match tan 3 degrees within 0.01.
  EXPECT_NEAR((left - right) / 200, std::tan(3 * M_PI / 180), 0.01);
  scanlink::img::free_image(out);
}

}  // namespace
