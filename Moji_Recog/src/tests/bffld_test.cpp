// Black-frame fields on generated frames: the frame-line search, the
// character boxes and side marks, the erasure, the guide digits and the
// driver's answers, under every work-area placement.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "Moji_Recog/src/bffld/bffld.h"
#include "Moji_Recog/src/ctl/params.h"
#include "Moji_Recog/src/ctl/workmem.h"
#include "Moji_Recog/src/glyphcore.h"
#include "bfset.h"
#include "hfset.h"
#include "testkit/framefield.h"
#include "testkit/printfield.h"

namespace {

using gctest::BfCase;
using gctest::BfSetup;
using testkit::FrameLayout;
using testkit::FramePlan;
using testkit::FrameSlot;
using namespace glyphcore;

// One of the three work-area placements of the option word; every call
// gives back all the work memory it took.
class BfMemory : public ::testing::TestWithParam<uint32_t> {
 protected:
  // The option word is a global, so it is set to this run's placement here and restored in
  // TearDown. Otherwise later tests would see it.
  void SetUp() override {
    saved_key_ = Vesk_Moji_Recog_Key;
    Vesk_Moji_Recog_Key = GetParam();
  }
  void TearDown() override { Vesk_Moji_Recog_Key = saved_key_; }
  // The run is wrapped in a watch, and any area left outstanding after the driver returns is
  // reported.
  int run(BfSetup& s) {
    WorkMemWatch watch;
    const int rc = s.run();
    EXPECT_EQ(watch.outstanding(), 0u) << "work areas kept";
    return rc;
  }

 private:
  uint32_t saved_key_ = 0;
};

// Digit i is (seed + 7i) mod 10, so seed 3 gives 3, 0, 7, 4, 1, ….
std::vector<FrameSlot> digits(int n, uint32_t seed) {
  std::vector<FrameSlot> s;
  for (int i = 0; i < n; ++i) s.push_back({static_cast<char32_t>(U'0' + (seed + 7u * i) % 10)});
  return s;
}

// The search over a driver-made box list of `boxes` boxes: 3 records a box.
struct Search {
  // The list holds three records a box, as the search needs.
  std::vector<BF_BOX> list;
  // Sixteen spare bytes let the area handed to vec_main start on a 16-byte boundary.
  std::vector<uint8_t> work = std::vector<uint8_t>(kVecWorkBytes + 16);
  BF_VECOUT out{};
  BF_PARAM p{};
  int run(BfSetup& s, uint32_t mode, int boxes) {
    list.assign(static_cast<size_t>(boxes) * 3, BF_BOX{});
    p = gctest::bf_search_param(s, mode, boxes, list.data());
    // The offset (16 - address mod 16) mod 16 lies in 0..15, so it fits in the spare bytes. An
    // address at 4 mod 16 moves 12 on; an aligned one moves 0.
    void* area = work.data() + (16 - reinterpret_cast<uintptr_t>(work.data()) % 16) % 16;
    return vec_main(&p, &out, area);
  }
  std::vector<BF_BOX> found(int boxes) const { return {list.begin(), list.begin() + boxes}; }
};

// The mode word the driver builds for these generated fields.
uint32_t comb_mode(FrameLayout l) {
  // The layouts the driver has no special mode for get 0.
  switch (l) {
    case FrameLayout::OneFrame: return kBfOneFrame | kBfNotBoxed;
    case FrameLayout::DoubleComb: return kBfDoubleOnly;
    default: return 0;
  }
}

// The larger of the x and y distances, so a tolerance of 1 allows one pixel in any direction,
// diagonals included.
int dist(const BF_POINT& a, const testkit::FramePoint& b) {
  return std::max(std::abs(a.x - b.x), std::abs(a.y - b.y));
}

// A comb of `boxes` handwriting-font digits.
FramePlan comb(int boxes, uint32_t seed, int dpi = 240) {
  FramePlan p;
  p.boxes = boxes;
  p.dpi = dpi;
  p.slots = digits(boxes, seed);
  return p;
}

// `n` OCR-B digits in one frame.
FramePlan printed_frame(int n, uint32_t seed) {
  // One frame holding n boxes of 2.6 × 5.0 mm in OCR-B.
  FramePlan p;
  p.layout = FrameLayout::OneFrame;
  p.font = testkit::Font::OcrB;
  p.boxes = n;
  p.box_mm_w = 2.6;
  p.box_mm_h = 5.0;
  p.slots = digits(n, seed);
  return p;
}

// The records of a printed field in one frame, with or without the
// printed segmenter inside the frame (FLDFMT +24 bit 7).
BfCase printed_case(int n, bool segment) {
  BfCase c;
  c.kind = 0x62;
  c.cut_state = segment ? 0x80 : 0x00;
  c.positions = n;
  return c;
}

// The driver's records for a drawn plan.
std::unique_ptr<BfSetup> drawn(const FramePlan& p, const BfCase& c = BfCase{}) {
  // The setup is built at the plan's own dpi.
  return gctest::make_bf_setup(testkit::draw_frame_field(p), c, p.dpi);
}

// ---------------------------------------------------------------------------
// Frame-line search
// ---------------------------------------------------------------------------

TEST(FrameSearch, GeneratedFramesAreFoundWithTheirCorners) {
  // Layout, dpi and line width come from k: layout k mod 4, dpi (k / 4) mod 3 and width (k / 12)
  // mod 4. So each of the 48 combinations occurs twice; the rest is random.
  testkit::XorShift g{20261215};
  const FrameLayout layouts[] = {FrameLayout::SharedComb, FrameLayout::DoubleComb, FrameLayout::OneFrame,
                                 FrameLayout::OuterInner};
  const int dpis[] = {200, 240, 300};
  const double widths[] = {0.2, 0.35, 0.5, 0.8};
  int cases = 0, found = 0;
  std::array<int, 5> at_step{};
  for (int k = 0; k < 96; ++k) {
    FramePlan p;
    p.layout = layouts[k % 4];
    p.dpi = dpis[(k / 4) % 3];
    p.line_mm = widths[(k / 12) % 4];
    p.boxes = std::array<int, 6>{1, 3, 5, 10, 14, 20}[g.below(6)];
    // An outer frame with inner boxes needs more than one box, so 1 becomes 4.
    if (p.layout == FrameLayout::OuterInner && p.boxes == 1) p.boxes = 4;
    // The skew is drawn from -1.00 to 1.00 degrees in steps of 0.01.
    p.skew_deg = (g.below(201) - 100) / 100.0;
    // Up to 2.4 mm: a frame 2.5 mm off lies at the search's own centre limit.
    p.offset_mm_y = (g.below(49) - 24) / 10.0;
    p.offset_mm_x = (g.below(101) - 50) / 10.0;
    p.breaks = g.below(3);
    p.specks = g.below(4);
    p.seed = g.next();
    p.slots = digits(p.layout == FrameLayout::OneFrame ? p.boxes : p.boxes, p.seed);
    // Some digits cross the bottom or top line.
    for (FrameSlot& s : p.slots)
      if (g.below(4) == 0) s.cross = g.below(2) == 0 ? testkit::kSideBottom : testkit::kSideTop;
    const testkit::FrameField f = testkit::draw_frame_field(p);
    BfCase c;
    // One frame is given kind 0x62; every other layout gets 0xA2.
    c.kind = p.layout == FrameLayout::OneFrame ? 0x62 : 0xA2;
    auto s = gctest::make_bf_setup(f, c, p.dpi);
    Search search;
    gctest::clear_trace();
    const bool outer_inner = p.layout == FrameLayout::OuterInner;
    // An outer frame with inner boxes and a one-frame field are searched as a single box, with the
    // one-frame, not-boxed mode. Combs are searched box by box.
    const int n = outer_inner || p.layout == FrameLayout::OneFrame ? 1 : p.boxes;
    const int rc = search.run(*s, outer_inner ? kBfOneFrame | kBfNotBoxed : comb_mode(p.layout), n);
    ++cases;
    const std::string what = "case " + std::to_string(k) + " layout " + std::to_string(static_cast<int>(p.layout)) +
                             " boxes " + std::to_string(p.boxes) + " dpi " + std::to_string(p.dpi) + " line " +
                             std::to_string(p.line_mm) + " skew " + std::to_string(p.skew_deg);
    // A frame not found is dumped and skipped. It counts in cases but not in found.
    if (rc != 0) {
      std::printf("  not found: %s offset %.1f mm (horizontal %d, vertical %d)\n", what.c_str(), p.offset_mm_y,
                  search.out.hresult, search.out.vresult);
      s->write_png("search_fail_" + std::to_string(k), {});
      continue;
    }
    ++found;
    // The trace's value is bucketed by 16 and clamped to 0..4, then printed as the tolerance step
    // at which the frame was found.
    const int steps = gctest::last_trace(kTraceVec, 3);
    if (steps >= 0) ++at_step[static_cast<size_t>(std::clamp(steps / 16, 0, 4))];
    // Corners are allowed 1 pixel on an unskewed frame and 2 on a skewed one.
    const int tol = p.skew_deg == 0.0 ? 1 : 2;
    // One frame: the frame's own corners; a comb: every box.
    std::vector<testkit::FrameBoxTruth> truth = f.boxes;
    // A single search box is checked against one merged box: the left corners of the first drawn
    // box and the right corners of the last.
    if (n == 1 && truth.size() > 1) {
      testkit::FrameBoxTruth t = truth.front();
      t.inner[2] = truth.back().inner[2];
      t.inner[3] = truth.back().inner[3];
      t.outer[2] = truth.back().outer[2];
      t.outer[3] = truth.back().outer[3];
      truth = {t};
    }
    bool ok = true;
    for (int b = 0; b < n; ++b) {
      const BF_BOX& box = search.list[static_cast<size_t>(b)];
      const testkit::FrameBoxTruth& t = truth[static_cast<size_t>(b)];
      // The found corners are put in the truth's order: top-left, bottom-left, top-right,
      // bottom-right.
      const BF_POINT got[4] = {box.corner[kInnerTopLeft], box.corner[kInnerBottomLeft],
                               box.corner[kInnerTopRight], box.corner[kInnerBottomRight]};
      for (int q = 0; q < 4; ++q) {
        if (dist(got[q], t.inner[q]) > tol) {
          ok = false;
          ADD_FAILURE() << what << " box " << b << " corner " << q << " at " << got[q].x << "," << got[q].y
                        << " drawn " << t.inner[q].x << "," << t.inner[q].y;
        }
      }
    }
    EXPECT_LE(std::abs(search.out.displacement - f.displacement), 1) << what;
    if (!ok) s->write_png("search_corners_" + std::to_string(k), search.found(n));
    if (k < 8) s->write_png("search_" + std::to_string(k), search.found(n));
  }
  std::printf("frame search: %d of %d frames found; by horizontal tolerance step 4/3/2/1: %d %d %d %d\n", found,
              cases, at_step[4], at_step[3], at_step[2], at_step[1]);
  // Every frame but a rare one (a single box of 0.8 mm lines with a break
  // under a 1 degree skew) is found, and every one found is exact.
  EXPECT_GE(found * 100, cases * 98);
}

TEST(FrameSearch, OuterFrameWithInnerBoxesGivesTheInnerBoxes) {
  for (int dpi : {200, 300}) {
    FramePlan p;
    p.layout = FrameLayout::OuterInner;
    p.boxes = 6;
    p.dpi = dpi;
    p.line_mm = 0.5;
    p.slots = digits(6, 3);
    const testkit::FrameField f = testkit::draw_frame_field(p);
    auto s = gctest::make_bf_setup(f, BfCase{}, dpi);
    Search search;
    // Searching one frame with kBfInnerBoxes must give the six inner boxes. Each box's top-left
    // and bottom-right inner corners must lie within 1 pixel.
    ASSERT_EQ(search.run(*s, kBfOneFrame | kBfInnerBoxes, 6), 0) << dpi;
    for (int b = 0; b < 6; ++b) {
      EXPECT_LE(dist(search.list[b].corner[kInnerTopLeft], f.boxes[b].inner[0]), 1) << dpi << " box " << b;
      EXPECT_LE(dist(search.list[b].corner[kInnerBottomRight], f.boxes[b].inner[3]), 1) << dpi << " box " << b;
    }
  }
}

// Printed text a box a character, as large as the boxes allow: the flat
// bottoms of a row of characters (the foot of a 1, the bottom of an S) make
// a line of their own a few rows above the frame's bottom line. Where a
// character leaves no bottom (an O touching its box sides, the V of an M)
// that line must not run on along the frame line: the frame's bottom is the
// frame line, and the characters' feet are left to them.
TEST(FrameSearch, TheFeetOfARowOfCharactersAreNotTheFramesBottom) {
  struct Case {
    testkit::Font font;
    int dpi;
    std::u32string text;
  } cases[] = {
      {testkit::Font::DejaVuSans, 300, U"1O1SPSM7"},
      {testkit::Font::DejaVuSans, 300, U"GO0OAH0O"},
      {testkit::Font::OcrB, 300, U"1O1SPSM7"},
      {testkit::Font::IpaGothic, 200, U"L2I68KCBY"},
  };
  for (const Case& c : cases) {
    auto s = gctest::make_printed_comb(c.font, c.dpi, c.text);
    const testkit::FrameField& f = s->truth;
    Search search;
    const std::string what = "font " + std::to_string(static_cast<int>(c.font)) + " at " + std::to_string(c.dpi);
    // The one-frame, not-boxed search in segment mode gives a single box. Its corners must be the
    // frame's inner corners: left ones from the first drawn box, right ones from the last.
    ASSERT_EQ(search.run(*s, kBfOneFrame | kBfNotBoxed | kBfSegmentMode, 1), 0) << what;
    const BF_BOX& box = search.list[0];
    EXPECT_LE(dist(box.corner[kInnerTopLeft], f.boxes.front().inner[0]), 1) << what;
    EXPECT_LE(dist(box.corner[kInnerBottomLeft], f.boxes.front().inner[1]), 1) << what;
    EXPECT_LE(dist(box.corner[kInnerTopRight], f.boxes.back().inner[2]), 1) << what;
    EXPECT_LE(dist(box.corner[kInnerBottomRight], f.boxes.back().inner[3]), 1) << what;
  }
}

TEST(FrameSearch, NoFrameAndOneLineAreNotFrames) {
  const FramePlan p = comb(5, 1);
  const testkit::FrameField f = testkit::draw_frame_field(p);
  struct Case {
    const char* name;
    testkit::Bitmap image;
    int result;
  };
  // The bottom line alone: the top half of the frame cleared.
  testkit::Bitmap half = f.image;
  // Rows 0 down to the expected centre are cleared, which leaves only the bottom line and whatever
  // ink lies below the centre.
  half.fill_rect(0, 0, half.width() - 1, f.expected_centre, false);
  // Digits with no frame and an empty page both answer 3. The bottom line alone answers 2.
  const Case cases[] = {{"no frame", f.bare, 3}, {"empty", testkit::Bitmap(f.image.width(), f.image.height()), 3},
                        {"bottom line only", half, 2}};
  for (const Case& c : cases) {
    testkit::FrameField g = f;
    g.image = c.image;
    auto s = gctest::make_bf_setup(g, BfCase{}, p.dpi);
    Search search;
    EXPECT_EQ(search.run(*s, 0, 5), c.result) << c.name;
  }
}

TEST(FrameSearch, OneBoxFieldsTryOneLayoutAndTheFirstModeErasesHorizontalLinesFirst) {
  auto s = drawn(comb(1, 4));
  Search search;
  gctest::clear_trace();
  ASSERT_EQ(search.run(*s, 0, 1), 0);
  EXPECT_EQ(gctest::last_trace(kTraceVec, 1), 1) << "layout tried";
  int layouts = 0;
  for (int k = 0; k < 3072; ++k) {
    // The buffer is read as a 32-byte header followed by 3072 entries of 16 bytes. An entry counts
    // when its first byte is 1 and bytes 12 and 13 hold kTraceVec, low byte first.
    const uint8_t* e = logging_buffer + 32 + 16 * k;
    if (e[0] == 1 && e[12] == (kTraceVec & 0xFF) && e[13] == (kTraceVec >> 8)) ++layouts;
  }
  EXPECT_EQ(layouts, 1) << "a one-box field is searched with layout 1 only";

  // FLDFMT +24 bits 0-1 = 1: the horizontal lines go before the vertical
  // search, and the top line is gone from the image.
  auto t = drawn(comb(4, 2));
  const testkit::FrameField& h = t->truth;
  gctest::clear_trace();
  // With kBfHlinesFirst, the search must erase the horizontal lines before the vertical search and
  // set kBfHlinesErased in the mode word.
  ASSERT_EQ(search.run(*t, kBfHlinesFirst, 4), 0);
  EXPECT_EQ(gctest::last_trace(kTraceVec, 2), 0) << "horizontal lines erased first";
  EXPECT_NE(gctest::last_trace(kTraceErase, 0), -1);
  EXPECT_NE(search.p.mode & kBfHlinesErased, 0u);
  // At box 1's middle column, the top line must be gone while its left side is still inked.
  const testkit::Bitmap after = t->image();
  const testkit::FrameBoxTruth& b = h.boxes[1];
  const int xm = (b.inner[0].x + b.inner[2].x) / 2;
  EXPECT_FALSE(after.get(xm, b.outer[0].y)) << "top line kept";
  EXPECT_TRUE(after.get(b.outer[0].x, (b.inner[0].y + b.inner[1].y) / 2)) << "side lost";
  for (int i = 0; i < 4; ++i)
    EXPECT_LE(dist(search.list[i].corner[kInnerTopLeft], h.boxes[i].inner[0]), 1) << i;
}

// ---------------------------------------------------------------------------
// The driver
// ---------------------------------------------------------------------------

TEST_P(BfMemory, TheRowIsAcceptedUpToItsTolerance) {
  // A comb whose tolerance, half the expected height, stays below the
  // search's largest centre offset (2.54 mm).
  for (int dpi : {200, 240, 300}) {
    FramePlan p = comb(5, 9, dpi);
    p.box_mm_h = 4.0;
    auto s0 = drawn(p);
    // The expected height is height_used less half of parameter 1 and all of parameter 0. The
    // tolerance is half of that.
    const int eh = s0->field.height_used - gctest::bf_param(1, dpi) / 2 - gctest::bf_param(0, dpi);
    const int tol = eh / 2;
    // The tolerance must stay under 2.54 mm in pixels, for example 24 at 240 dpi, so that the row
    // test and not the search is what fails at tol + 1.
    ASSERT_LT(tol, 2.54 * dpi / 25.4);
    struct Case {
      int offset;
      int result;
    };
    // Offsets up to ±tol are accepted; one pixel further the driver answers 3.
    for (const Case c : {Case{0, 0}, Case{tol, 0}, Case{-tol, 0}, Case{tol + 1, 3}, Case{-tol - 1, 3}}) {
      p.offset_px_y = c.offset;
      auto s = drawn(p);
      EXPECT_EQ(run(*s), c.result) << dpi << " dpi, offset " << c.offset;
      if (c.result == 0) {
        EXPECT_EQ(static_cast<int16_t>(s->displacement), s->truth.displacement) << dpi;
      }
    }
    // A taller comb tolerates more than the search's centre offset: a row
    // beyond that offset fails the search itself.
    FramePlan q = p;
    q.box_mm_h = 8.0;
    // 2.54 mm in pixels, truncated: 20 at 200 dpi, 24 at 240 and 30 at 300. On the 8 mm comb, just
    // inside that is accepted, and two pixels beyond it the search fails with 4.
    const int s39 = static_cast<int>(2.54 * dpi / 25.4);
    for (const Case c : {Case{s39 - 1, 0}, Case{s39 + 2, 4}, Case{-s39 - 2, 4}}) {
      q.offset_px_y = c.offset;
      auto s = drawn(q);
      EXPECT_EQ(run(*s), c.result) << dpi << " dpi, tall comb, offset " << c.offset;
    }
  }
}

TEST_P(BfMemory, CellsAreTheInnerCornersMovedInByTheMargin) {
  for (int dpi : {200, 240, 300}) {
    FramePlan p = comb(8, 5, dpi);
    p.line_mm = 0.4;
    auto s = drawn(p);
    const testkit::FrameField& f = s->truth;
    ASSERT_EQ(run(*s), 0) << dpi;
    // The margin is parameter 6 at this dpi.
    const int m = gctest::bf_param(6, dpi);
    for (int i = 0; i < 8; ++i) {
      const CCB& c = s->ccbs[i];
      const testkit::FrameBoxTruth& t = f.boxes[i];
      // A cell is the inner box moved in by m on every side. For example, inner x 100 to 140 with
      // m 3 gives x 103 and width 140 - 3 - 103 + 1 = 35.
      EXPECT_EQ(c.cell[0], t.inner[0].x + m) << i;
      EXPECT_EQ(c.cell[1], t.inner[0].y + m) << i;
      EXPECT_EQ(c.cell[2], t.inner[2].x - m - (t.inner[0].x + m) + 1) << i;
      EXPECT_EQ(c.cell[3], t.inner[1].y - m - (t.inner[0].y + m) + 1) << i;
      EXPECT_NE(c.image_state & kPosGivenCell, 0) << i;
    }
    // The frame result: inner corners first.
    EXPECT_EQ(s->result.inner[0].x, f.boxes[0].inner[0].x);
    EXPECT_EQ(s->result.inner[3].y, f.boxes[7].inner[3].y);
    EXPECT_EQ(s->result.outer[0].x, f.boxes[0].outer[0].x);
    if (dpi == 240) s->write_png("cells_240", {});
  }
}

TEST_P(BfMemory, PrintedFieldsAreErasedOrLeftToTheSegmenter) {
  FramePlan p = printed_frame(8, 1);
  p.glyph_fill = 0.6;
  {
    auto s = drawn(p, printed_case(8, false));
    const testkit::FrameField& f = s->truth;
    EXPECT_EQ(run(*s), 0);
    // The frame is gone: its lines hold no ink beyond the digits.
    const testkit::Bitmap after = s->image();
    size_t left = 0;
    for (int y = 0; y < after.height(); ++y)
      for (int x = 0; x < after.width(); ++x)
        if (f.frame.get(x, y) && after.get(x, y)) ++left;
    // The frame counts as erased when fewer than one in 50 of its pixels are still inked.
    EXPECT_LT(left, f.frame.count_black() / 50) << "frame pixels kept";
    s->write_png("printed_erased", {});
  }
  {
    auto s = drawn(p, printed_case(8, true));
    gctest::clear_trace();
    // Without dictionaries the classification rounds fail, and so does the
    // field, with the segmenter's status.
    EXPECT_EQ(static_cast<uint32_t>(run(*s)), kBfSegmentFailed);
    // The segmenter's trace must hold -104 as the reason for the failure.
    EXPECT_EQ(gctest::last_trace(kTraceTk, 0x80), static_cast<uint16_t>(-104));
  }
}

// Scripted segmenters.
int g_pre_answer = 0;
int g_final_answer = 0;
int g_calls = 0;
int scripted(FLDFMT*, CCB*, uint16_t*, int, int, int, int, int, int, const int16_t*, const FLD_FRAME_RESULT*,
             IMGDESC*, BF_BOX*, int pass, int, void*) {
  ++g_calls;
  return pass == 0 ? g_pre_answer : g_final_answer;
}

TEST_P(BfMemory, TheSegmenterAnswersBecomeTheDriversAnswers) {
  const FramePlan p = printed_frame(6, 2);
  // set_tk_main returns the segmenter in place, which is put back after the cases. EXPECT failures
  // do not return early, so that restore is always reached.
  const TkMainFn old = set_tk_main(scripted);
  struct Case {
    int pre, final_pass;
    int result;
    bool searched;
  };
  // Each case gives the pre-pass answer, the final answer, the driver's expected result and
  // whether the frame search ran. A failing pre-pass ends the run before any search, with 7,
  // kBfSegmentFailed or 4 depending on its value. A passing pre-pass is followed by the search,
  // and the final answer decides.
  const Case cases[] = {{-1, 0, 7, false},     {-100, 0, static_cast<int>(kBfSegmentFailed), false},
                        {-10, 0, 4, false},    {1, -1, 7, true},
                        {0, -12, 4, true},     {1, -104, static_cast<int>(kBfSegmentFailed), true}};
  for (const Case& c : cases) {
    auto s = drawn(p, printed_case(6, true));
    g_pre_answer = c.pre;
    g_final_answer = c.final_pass;
    g_calls = 0;
    gctest::clear_trace();
    EXPECT_EQ(run(*s), c.result) << c.pre << " " << c.final_pass;
    EXPECT_EQ(gctest::last_trace(kTraceVec, 0) != -1, c.searched) << c.pre;
    // When the run ends with 7 before any search, the frame result must be all zeros.
    if (c.result == 7 && !c.searched) {
      const FLD_FRAME_RESULT zero{};
      EXPECT_EQ(std::memcmp(&s->result, &zero, sizeof zero), 0) << "corners never found are zero";
    }
  }
  set_tk_main(old);
}

TEST_P(BfMemory, EveryAllocationFailureGivesTheMemoryStatus) {
  const testkit::FrameField f = testkit::draw_frame_field(printed_frame(6, 2));
  const BfCase c = printed_case(6, true);
  int requests = 0;
  {
    auto s = gctest::make_bf_setup(f, c, 240);
    WorkMemWatch watch;
    s->run();
    // A full run is counted first, so that each of its requests can be failed in turn below.
    requests = static_cast<int>(watch.requests());
  }
  // The driver's three areas, then the one the classification of the
  // characters takes: its failure fails the segmenter's rounds.
  ASSERT_EQ(requests, 4);
  const uint32_t answers[4] = {kBfNoMemory, kBfNoMemory, kBfNoMemory, kBfSegmentFailed};
  for (int k = 1; k <= requests; ++k) {
    auto s = gctest::make_bf_setup(f, c, 240);
    // Each k fails a different one of the four requests. The driver's own three give kBfNoMemory;
    // the fourth comes back as kBfSegmentFailed through the segmenter. Either way nothing may stay
    // outstanding.
    WorkMemWatch watch(static_cast<uint64_t>(k));
    EXPECT_EQ(static_cast<uint32_t>(s->run()), answers[k - 1]) << k;
    EXPECT_EQ(watch.outstanding(), 0u) << k;
  }
}

// ---------------------------------------------------------------------------
// Boxes and side marks
// ---------------------------------------------------------------------------

// A box list from the drawn corners.
std::vector<BF_BOX> truth_boxes(const testkit::FrameField& f) {
  // The drawn corners and line widths are copied into box records, in the order top-left,
  // bottom-left, top-right, bottom-right. The last record gets kBoxLast. The field must have at
  // least one box.
  std::vector<BF_BOX> list;
  for (const testkit::FrameBoxTruth& t : f.boxes) {
    BF_BOX b{};
    auto pt = [](const testkit::FramePoint& q) { return BF_POINT{static_cast<int16_t>(q.x), static_cast<int16_t>(q.y)}; };
    b.corner[kInnerTopLeft] = pt(t.inner[0]);
    b.corner[kInnerBottomLeft] = pt(t.inner[1]);
    b.corner[kInnerTopRight] = pt(t.inner[2]);
    b.corner[kInnerBottomRight] = pt(t.inner[3]);
    b.corner[kOuterTopLeft] = pt(t.outer[0]);
    b.corner[kOuterBottomLeft] = pt(t.outer[1]);
    b.corner[kOuterTopRight] = pt(t.outer[2]);
    b.corner[kOuterBottomRight] = pt(t.outer[3]);
    b.width_left = static_cast<uint8_t>(t.line_left);
    b.width_right = static_cast<uint8_t>(t.line_right);
    b.width_top = static_cast<uint8_t>(t.line_top);
    b.width_bottom = static_cast<uint8_t>(t.line_bottom);
    list.push_back(b);
  }
  list.back().flags |= kBoxLast;
  return list;
}

TEST(BoxSet, SideMarksFollowTheStrokesThatTouchOrCrossTheSides) {
  using testkit::kSideBottom;
  using testkit::kSideLeft;
  using testkit::kSideRight;
  using testkit::kSideTop;
  struct Case {
    unsigned touch, cross;
  };
  const Case cases[] = {{0, 0},          {kSideBottom, 0}, {0, kSideBottom}, {kSideTop, 0},
                        {0, kSideTop},   {kSideLeft, 0},   {0, kSideLeft},   {kSideRight, 0},
                        {0, kSideRight}, {0, kSideRight | kSideBottom}};
  for (int dpi : {200, 300}) {
    for (const Case& c : cases) {
      FramePlan p;
      p.boxes = 3;
      p.dpi = dpi;
      p.line_mm = 0.4;
      // Only the middle box's 7 touches or crosses sides; the boxes beside it hold plain digits.
      p.slots = {{U'4'}, {U'7', c.touch, c.cross}, {U'1'}};
      const testkit::FrameField f = testkit::draw_frame_field(p);
      auto s = gctest::make_bf_setup(f, BfCase{}, dpi);
      std::vector<BF_BOX> list = truth_boxes(f);
      const int m = gctest::bf_param(6, dpi);
      ASSERT_EQ(box_set(list.data(), s->ccbs.get(), s->desc.bits, s->desc.row_bytes, s->desc.height, m), 0);
      const CCB& c2 = s->ccbs[1];
      const std::string what = std::to_string(dpi) + " touch " + std::to_string(c.touch) + " cross " +
                               std::to_string(c.cross);
      // Expected from where the glyph was drawn: ink at the inner test
      // line touches, ink at the outer test line crosses.
      const testkit::FrameGlyph& g = f.glyphs[1];
      const testkit::FrameBoxTruth& t = f.boxes[1];
      // A side counts as crossed when the glyph's ink reaches m beyond the outer line. With outer
      // top y 50 and m 3, that means ink at row 47 or above.
      const bool cross_top = g.ink_y0 <= t.outer[0].y - m, cross_bottom = g.ink_y1 >= t.outer[1].y + m;
      const bool cross_left = g.ink_x0 <= t.outer[0].x - m, cross_right = g.ink_x1 >= t.outer[2].x + m;
      EXPECT_EQ((c2.image_state & kPosTop) != 0, cross_top) << what;
      EXPECT_EQ((c2.image_state & kPosBottom) != 0, cross_bottom) << what;
      EXPECT_EQ((c2.image_state & kPosLeft) != 0, cross_left) << what;
      EXPECT_EQ((c2.image_state & kPosRight) != 0, cross_right) << what;
      EXPECT_EQ(cross_top, (c.cross & kSideTop) != 0) << what;
      EXPECT_EQ(cross_bottom, (c.cross & kSideBottom) != 0) << what;
      EXPECT_EQ(cross_right, (c.cross & kSideRight) != 0) << what;
      EXPECT_EQ(cross_left, (c.cross & kSideLeft) != 0) << what;
      // A side counts as touched when the ink comes within m of the inner line.
      const bool touch_bottom = g.ink_y1 >= t.inner[1].y - m;
      const bool touch_top = g.ink_y0 <= t.inner[0].y + m;
      EXPECT_EQ((c2.position_class & kTouchBottom) != 0, touch_bottom) << what;
      EXPECT_EQ((c2.position_class & kTouchTop) != 0, touch_top) << what;
      if (c.touch != 0) {
        EXPECT_NE(c2.position_class & 0x000F, 0) << what;
      }
      // A crossed side marks the whole frame, and a right side crossing
      // carries to the next box's left side; a left one to the previous.
      const bool any = c.cross != 0;
      // Any crossing sets every kBoxEraseSides bit on the box itself. A right crossing also sets
      // some on the next box, and a left crossing some on the previous one.
      EXPECT_EQ((list[1].flags & kBoxEraseSides) == kBoxEraseSides, any) << what;
      EXPECT_EQ((list[2].flags & kBoxEraseSides) != 0, (c.cross & kSideRight) != 0) << what;
      EXPECT_EQ((list[0].flags & kBoxEraseSides) != 0, (c.cross & kSideLeft) != 0) << what;
      for (const BF_BOX& b : list) EXPECT_NE(b.flags & kBoxSet, 0) << what;
    }
  }
}

TEST(BoxSet, ABoxTooSmallOrInvertedClearsEveryBox) {
  auto s = drawn(comb(3, 1));
  const testkit::FrameField& f = s->truth;
  const int m = gctest::bf_param(6, s->desc.x_resolution);
  struct Case {
    const char* name;
    int inner_width;  // of box 2 after the margins
    int result;
  };
  // Each case sets box 2's inner width after the margins: 7 dots make box_set answer 4, while 8
  // dots and an inverted box answer 0. Any width below 8 (7 and -1) leaves every CCB's cell width
  // at 0 and clears the kBoxSet bit and low flag byte of every record.
  for (const Case c : {Case{"seven dots", 7, 4}, Case{"eight dots", 8, 0}, Case{"inverted", -1, 0}}) {
    std::vector<BF_BOX> list = truth_boxes(f);
    BF_BOX& b = list[1];
    // The right edge is left + 2m + width - 1. With left 100, m 3 and width 8 that is 113, leaving
    // dots 103 to 110 after the margins.
    const int right = b.corner[kInnerTopLeft].x + 2 * m + c.inner_width - 1;
    b.corner[kInnerTopRight].x = b.corner[kInnerBottomRight].x = static_cast<int16_t>(right);
    // Image states are reset, so each case's marks are box_set's alone.
    for (int i = 0; i < 3; ++i) s->ccbs[i].image_state = 0;
    EXPECT_EQ(box_set(list.data(), s->ccbs.get(), s->desc.bits, s->desc.row_bytes, s->desc.height, m), c.result)
        << c.name;
    const bool cleared = c.inner_width < 8;
    for (int i = 0; i < 3; ++i) {
      EXPECT_EQ(s->ccbs[i].cell[2] == 0, cleared) << c.name << " " << i;
      if (cleared) {
        EXPECT_EQ(list[static_cast<size_t>(i)].flags & (kBoxSet | 0xFF), 0) << c.name << " " << i;
      }
    }
  }
}

// ---------------------------------------------------------------------------
// Erasure
// ---------------------------------------------------------------------------

// Components of the ink of `mask` in `image` (8-connected, within the
// mask's box grown by `grow`).
int components(const testkit::Bitmap& image, const testkit::FrameGlyph& g, int grow) {
  // The window is the glyph's ink box grown by `grow` and clipped to the image.
  const int x0 = std::max(0, g.ink_x0 - grow), y0 = std::max(0, g.ink_y0 - grow);
  const int x1 = std::min(image.width() - 1, g.ink_x1 + grow), y1 = std::min(image.height() - 1, g.ink_y1 + grow);
  const int w = x1 - x0 + 1, h = y1 - y0 + 1;
  std::vector<int> label(static_cast<size_t>(w) * h, 0);
  int n = 0;
  std::vector<std::pair<int, int>> stack;
  for (int y = y0; y <= y1; ++y)
    for (int x = x0; x <= x1; ++x) {
      // Seeds must be ink inside the glyph's mask, but the fill then follows any ink in the
      // window. A piece of frame left touching a digit therefore joins its component.
      if (!image.get(x, y) || !g.mask.get(x, y) || label[static_cast<size_t>((y - y0) * w + (x - x0))] != 0) continue;
      ++n;
      stack.push_back({x, y});
      label[static_cast<size_t>((y - y0) * w + (x - x0))] = n;
      while (!stack.empty()) {
        auto [cx, cy] = stack.back();
        stack.pop_back();
        for (int dy = -1; dy <= 1; ++dy)
          for (int dx = -1; dx <= 1; ++dx) {
            const int nx = cx + dx, ny = cy + dy;
            if (nx < x0 || ny < y0 || nx > x1 || ny > y1 || !image.get(nx, ny)) continue;
            int& l = label[static_cast<size_t>((ny - y0) * w + (nx - x0))];
            if (l != 0) continue;
            l = n;
            stack.push_back({nx, ny});
          }
      }
    }
  return n;
}

TEST_P(BfMemory, ErasedCombsLeaveTheDigitsWhole) {
  testkit::XorShift g{4242};
  int digits_seen = 0, whole = 0;
  for (int k = 0; k < 24; ++k) {
    FramePlan p;
    p.boxes = 6;
    p.dpi = std::array<int, 3>{200, 240, 300}[k % 3];
    p.line_mm = std::array<double, 3>{0.25, 0.4, 0.6}[(k / 3) % 3];
    p.font = k % 2 == 0 ? testkit::Font::HumorSans : testkit::Font::Kiloji;
    p.skew_deg = (g.below(101) - 50) / 100.0;
    p.seed = g.next();
    p.slots = digits(6, p.seed);
    for (FrameSlot& s : p.slots) {
      // Each slot crosses or touches one side picked at random, one bit of the four.
      const unsigned side = 1u << g.below(4);
      if (g.below(2) == 0) s.cross = side;
      else s.touch = side;
    }
    const testkit::FrameField f = testkit::draw_frame_field(p);
    auto s = gctest::make_bf_setup(f, BfCase{}, p.dpi);
    ASSERT_EQ(run(*s), 0) << k;
    const testkit::Bitmap after = s->image();
    const int lw = f.line_px;
    // A frame that a stroke crosses is erased whole: every pixel of it that
    // is left lies within one line width of a digit.
    for (int i = 0; i < s->count; ++i) {
      if ((s->ccbs[i].image_state & kPosSides) == 0) continue;
      const testkit::FrameBoxTruth& t = f.boxes[static_cast<size_t>(i)];
      const int bx0 = std::min(t.outer[0].x, t.outer[1].x), bx1 = std::max(t.outer[2].x, t.outer[3].x);
      const int by0 = std::min(t.outer[0].y, t.outer[2].y), by1 = std::max(t.outer[1].y, t.outer[3].y);
      for (int y = by0; y <= by1; ++y)
        for (int x = bx0; x <= bx1; ++x) {
          if (!f.frame.get(x, y) || !after.get(x, y)) continue;
          bool near = false;
          // A kept frame pixel is excused when digit ink lies within lw + 1 of it in the bare
          // image, checked with bare.in to stay inside the bitmap.
          for (int dy = -lw - 1; dy <= lw + 1 && !near; ++dy)
            for (int dx = -lw - 1; dx <= lw + 1 && !near; ++dx)
              near = f.bare.in(x + dx, y + dy) && f.bare.get(x + dx, y + dy);
          if (!near) {
            ADD_FAILURE() << "case " << k << " box " << i << ": frame pixel kept at " << x << "," << y;
            s->write_png("erase_kept_" + std::to_string(k), {});
            // The first kept pixel ends the case, so its digits are not counted in the component
            // totals.
            goto next_case;
          }
        }
    }
    for (const testkit::FrameGlyph& gl : f.glyphs) {
      ++digits_seen;
      // A digit counts as whole when erasing left it with as many components as it had drawn on a
      // bare page.
      if (components(after, gl, lw + 2) == components(f.bare, gl, lw + 2)) {
        ++whole;
      } else if (std::getenv("BFFLD_PNG_ALL") != nullptr) {
        s->write_png("erase_split_" + std::to_string(k) + "_" + std::to_string(gl.box), {});
      }
    }
  next_case:;
    if (k < 3) s->write_png("erased_" + std::to_string(k), {});
  }
  std::printf("erasure: %d of %d digits keep their component count (%.1f %%)\n", whole, digits_seen,
              100.0 * whole / std::max(1, digits_seen));
  // At least 95 % of the digits counted must be whole.
  EXPECT_GE(whole * 100, digits_seen * 95);
}

TEST(Erase, SharedLinesOnceWidthZeroUntouchedAndEndingStrokesNotExtended) {
  FramePlan p;
  p.boxes = 3;
  p.line_mm = 0.5;
  const testkit::FrameField f = testkit::draw_frame_field(p);
  const testkit::FrameBoxTruth& t = f.boxes[1];
  testkit::Bitmap img = f.image;
  // A stroke that comes down from inside box 2 and ends on its bottom line.
  const int sx = (t.inner[1].x + t.inner[3].x) / 2;
  // A stroke 4 columns wide runs from 10 rows below the inner top down to half a line width into
  // the bottom line.
  img.fill_rect(sx, t.inner[0].y + 10, sx + 3, t.inner[1].y + f.line_px / 2);
  testkit::FrameField g = f;
  g.image = img;
  auto s = gctest::make_bf_setup(g, BfCase{}, p.dpi);
  std::vector<BF_BOX> list = truth_boxes(f);
  // All three boxes are marked for erasure, and box 3's right width of 0 is the one exception
  // under test.
  for (BF_BOX& b : list) b.flags |= kBoxEraseSides;
  list[2].width_right = 0;  // a side that is not erased
  // The image width is given in bits, as row_bytes × 8, and the list holds three boxes.
  BF_ERSPARAM e{240, 240, 3, static_cast<uint16_t>(s->desc.row_bytes * 8), s->desc.height, 3, s->desc.bits,
                list.data()};
  EXPECT_EQ(ers_main(&e), 0);
  // Boxes 2 and 3 share their left lines with their neighbours, and box 2 does not erase its left
  // side itself, so the shared line is taken once.
  EXPECT_NE(list[1].flags & kBoxSharedLeft, 0);
  EXPECT_EQ(list[1].flags & kBoxEraseLeft, 0);
  EXPECT_NE(list[2].flags & kBoxSharedLeft, 0);
  const testkit::Bitmap after = s->image();
  // A box with a side of width 0 is not erased at all.
  const testkit::FrameBoxTruth& t3 = f.boxes[2];
  // Box 3's right side and top line are both still inked, so that box is left whole.
  EXPECT_TRUE(after.get(t3.outer[2].x, (t3.inner[2].y + t3.inner[3].y) / 2));
  EXPECT_TRUE(after.get((t3.inner[0].x + t3.inner[2].x) / 2, t3.outer[0].y));
  // The shared line between boxes 1 and 2 is gone.
  EXPECT_FALSE(after.get(t.outer[0].x, (t.inner[0].y + t.inner[1].y) / 2));
  // The stroke is kept and not drawn past the line.
  EXPECT_TRUE(after.get(sx + 1, t.inner[1].y - 2));
  // No ink may appear under the stroke from one line width below the inner bottom to 3 rows past
  // the outer bottom.
  for (int y = t.inner[1].y + f.line_px; y <= t.outer[1].y + 3; ++y)
    EXPECT_FALSE(after.get(sx + 1, y)) << "stroke extended to row " << y;
  s->write_png("erase_fixture", list);
}

TEST(Erase, AStrokeCrossingTheBottomLineIsJoinedAgain) {
  FramePlan p;
  p.boxes = 2;
  p.line_mm = 0.6;
  const testkit::FrameField f = testkit::draw_frame_field(p);
  const testkit::FrameBoxTruth& t = f.boxes[0];
  testkit::Bitmap img = f.image;
  // A slanted stroke through the bottom line.
  const int x0 = (t.inner[1].x + t.inner[3].x) / 2, y0 = t.inner[1].y - 12, y1 = t.outer[1].y + 10;
  // The slanted stroke is 4 columns wide and moves one column right every 3 rows. It runs from 12
  // rows above the inner bottom to 10 rows below the outer bottom.
  for (int y = y0; y <= y1; ++y) img.fill_rect(x0 + (y - y0) / 3, y, x0 + (y - y0) / 3 + 3, y);
  testkit::FrameField g = f;
  g.image = img;
  auto s = gctest::make_bf_setup(g, BfCase{}, p.dpi);
  std::vector<BF_BOX> list = truth_boxes(f);
  for (BF_BOX& b : list) b.flags |= kBoxEraseSides;
  BF_ERSPARAM e{240, 240, 2, static_cast<uint16_t>(s->desc.row_bytes * 8), s->desc.height, 3, s->desc.bits,
                list.data()};
  ASSERT_EQ(ers_main(&e), 0);
  const testkit::Bitmap after = s->image();
  // The stroke is one piece: every row from y0 to y1 holds ink near it.
  for (int y = y0; y <= y1; ++y) {
    bool ink = false;
    // The search window runs from 2 columns left to 5 columns right of the stroke's start column
    // in that row.
    for (int x = x0 + (y - y0) / 3 - 2; x <= x0 + (y - y0) / 3 + 5; ++x) ink = ink || after.get(x, y);
    EXPECT_TRUE(ink) << "row " << y;
  }
  // The line beside it is gone.
  EXPECT_FALSE(after.get(t.inner[1].x + 3, t.outer[1].y));
  s->write_png("erase_rejoined", list);
}

// ---------------------------------------------------------------------------
// Guide digits
// ---------------------------------------------------------------------------

TEST_P(BfMemory, GuideDigitsAreReadFromTheirSegments) {
  std::vector<int> patterns;
  // Only the dictionary entries with a non-zero mask give patterns; one box is drawn for each.
  for (const HJI_ENTRY& e : hji_dic)
    if (e.mask != 0) patterns.push_back(e.pattern);
  testkit::XorShift g{97};
  int boxes = 0, right = 0, wrong = 0;
  for (int dpi : {200, 240}) {
    for (int round = 0; round < 6; ++round) {
      FramePlan p;
      p.dpi = dpi;
      p.box_mm_w = 6.0;
      p.box_mm_h = 9.0;
      p.line_mm = 0.3;
      // The stroke width steps from 0.3 to 0.8 mm with the round.
      p.stroke_mm = 0.3 + 0.1 * (round % 6);
      p.jitter_mm = 0.3;
      p.seed = g.next();
      p.boxes = static_cast<int>(patterns.size());
      for (int pat : patterns) {
        FrameSlot s;
        s.segments = pat;
        p.slots.push_back(s);
      }
      const testkit::FrameField f = testkit::draw_frame_field(p);
      BfCase c;
      c.rcg_flags = 0x0002;
      auto s = gctest::make_bf_setup(f, c, dpi);
      ASSERT_EQ(run(*s), 0) << dpi << " " << round;
      for (int i = 0; i < s->count; ++i) {
        const CCB& cc = s->ccbs[i];
        ++boxes;
        // The expected code is the code of the first masked entry with this box's pattern, or 0
        // when there is none.
        const int want = [&] {
          for (const HJI_ENTRY& e : hji_dic)
            if (e.mask != 0 && e.pattern == patterns[static_cast<size_t>(i)]) return static_cast<int>(e.code);
          return 0;
        }();
        EXPECT_NE(cc.state & kCcbDecided, 0);
        // A decided box with no codes must be rejected. It is printed and counted as neither right
        // nor wrong.
        if (cc.decided_count == 0) {
          EXPECT_NE(cc.state & kCcbRejected, 0);
          std::printf("  rejected: pattern %02X at %d dpi, stroke %.1f mm\n", patterns[static_cast<size_t>(i)], dpi,
                      p.stroke_mm);
          continue;
        }
        if (cc.decided[0].code == want) {
          ++right;
        } else {
          ++wrong;
          std::printf("  wrong: pattern %02X read %02X at %d dpi\n", patterns[static_cast<size_t>(i)],
                      cc.decided[0].code, dpi);
        }
      }
      if (round == 0) s->write_png("guide_" + std::to_string(dpi), {});
    }
  }
  std::printf("guide digits: %d boxes, right %.2f %%, wrong %.2f %%, rejected %.2f %%\n", boxes,
              100.0 * right / boxes, 100.0 * wrong / boxes, 100.0 * (boxes - right - wrong) / boxes);
  // At least 99 % of the boxes must be right and at most 0.2 % wrong.
  EXPECT_GE(right * 100, boxes * 99);
  EXPECT_LE(wrong * 1000, boxes * 2);
}

TEST(GuideDigits, UnsureSegmentsNarrowBoxesAndUnpreparedBoxes) {
  struct Case {
    const char* name;
    int pattern;
    unsigned faint;
    double box_mm_w;
    int code;  // 0: no code
  };
  // Below 1.0 mm plus twice the 1.2 mm margin and one dot the box is not read.
  const Case cases[] = {{"eight", 0x7F, 0, 6.0, 0xF8},
                        {"eight with a faint middle", 0x7F, 0x02, 6.0, 0},
                        {"seven with a faint upper left", 0x69, 0x08, 6.0, 0xF7},
                        {"nothing written", 0x00, 0, 6.0, 0x40},
                        {"narrow", 0x60, 0, 3.2, 0}};
  for (const Case& c : cases) {
    FramePlan p;
    p.boxes = 1;
    p.box_mm_w = c.box_mm_w;
    p.box_mm_h = 9.0;
    p.stroke_mm = 0.5;
    p.jitter_mm = 0.0;
    p.guide = false;
    FrameSlot s;
    s.segments = c.pattern;
    s.faint = c.faint;
    p.slots = {s};
    const testkit::FrameField f = testkit::draw_frame_field(p);
    std::vector<BF_BOX> list = truth_boxes(f);
    auto st = gctest::make_bf_setup(f, BfCase{}, 240);
    // hji_recog is called directly on the single box at 240 dpi both ways. A faint middle segment
    // gives no code, while a faint upper left still reads as 7, and an empty box gives the blank
    // code 0x40.
    const int code = hji_recog(&list[0], st->desc.bits, st->desc.row_bytes, st->desc.height, 240, 240);
    EXPECT_EQ(code, c.code) << c.name;
  }
  // A CCB the boxes did not prepare ends the pass with 4, every box cleared.
  FramePlan p;
  p.boxes = 3;
  p.box_mm_h = 9.0;
  for (int i = 0; i < 3; ++i) {
    FrameSlot s;
    s.segments = 0x60;
    p.slots.push_back(s);
  }
  const testkit::FrameField f = testkit::draw_frame_field(p);
  auto st = gctest::make_bf_setup(f, BfCase{}, 240);
  std::vector<BF_BOX> list = truth_boxes(f);
  // The boxes are prepared with margin 3, then CCB 3 loses kPosGivenCell as if its box had not
  // been prepared.
  ASSERT_EQ(box_set(list.data(), st->ccbs.get(), st->desc.bits, st->desc.row_bytes, st->desc.height, 3), 0);
  st->ccbs[2].image_state &= static_cast<uint16_t>(~kPosGivenCell);
  BF_PARAM bp = gctest::bf_search_param(*st, 0, 3, list.data());
  // The guide-digit pass answers 4 and leaves every cell width at 0, the two prepared boxes
  // included.
  EXPECT_EQ(hinoji_ctl(&bp, st->ccbs.get()), 4);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(st->ccbs[i].cell[2], 0) << i;
}

// The three placements of the option word: 0, 0x10000 and 0x20000.
INSTANTIATE_TEST_SUITE_P(Placements, BfMemory, ::testing::Values(0u, 0x10000u, 0x20000u));

}  // namespace
