// Printed text inside one black frame, cut by the segmenter through the
// black-frame driver, with an oracle in place of the classification rounds:
// a CCB is read right when its box holds exactly one glyph's ink centre and
// at least 90 % of that glyph's ink. Every test runs under each work-area
// placement.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "Moji_Recog/src/bffld/bffld.h"
#include "Moji_Recog/src/ctl/params.h"
#include "Moji_Recog/src/ctl/workmem.h"
#include "Moji_Recog/src/glyphcore.h"
#include "Moji_Recog/src/toku/toku.h"
#include "bfset.h"
#include "hfset.h"
#include "testkit/framefield.h"

namespace {

using gctest::BfCase;
using gctest::BfSetup;
using testkit::FramePlan;
using testkit::FrameSlot;
using namespace glyphcore;

// What the oracle decided per CCB: the glyph's code, 0 rejected, -1 not
// asked.
const BfSetup* g_setup = nullptr;
std::vector<int> g_read;
int g_route = 0;
int g_rounds = 0;

int glyph_in(const BfSetup& s, const CCB& ccb) {
  const int x0 = ccb.cell[0], y0 = ccb.cell[1], x1 = x0 + ccb.cell[2] - 1, y1 = y0 + ccb.cell[3] - 1;
  int found = -1;
  for (size_t g = 0; g < s.truth.glyphs.size(); ++g) {
    const testkit::FrameGlyph& gl = s.truth.glyphs[g];
    const int cx = (gl.ink_x0 + gl.ink_x1) / 2, cy = (gl.ink_y0 + gl.ink_y1) / 2;
    if (cx < x0 || cx > x1 || cy < y0 || cy > y1) continue;
    if (found >= 0) return -1;  // two glyphs: rejected
    found = static_cast<int>(g);
  }
  if (found < 0) return -1;
  const testkit::FrameGlyph& gl = s.truth.glyphs[static_cast<size_t>(found)];
  long all = 0, in = 0;
  for (int y = gl.ink_y0; y <= gl.ink_y1; ++y)
    for (int x = gl.ink_x0; x <= gl.ink_x1; ++x)
      if (gl.mask.get(x, y)) {
        ++all;
        if (x >= x0 && x <= x1 && y >= y0 && y <= y1) ++in;
      }
  return in * 10 >= all * 9 ? found : -1;
}

int oracle(const TK_CHAR_ARGS& a, int route) {
  ++g_rounds;
  g_route = route;
  const BfSetup& s = *g_setup;
  g_read.assign(static_cast<size_t>(s.count), -1);
  for (int k = 0; k < s.count; ++k) {
    const CCB& ccb = a.ccbs[k];
    if (tk_route(ccb) == -1) continue;
    const int g = glyph_in(s, ccb);
    g_read[static_cast<size_t>(k)] = g < 0 ? 0 : static_cast<int>(s.truth.glyphs[static_cast<size_t>(g)].code);
  }
  return 0;
}

class Toku : public ::testing::TestWithParam<uint32_t> {
 protected:
  void SetUp() override {
    saved_key_ = Vesk_Moji_Recog_Key;
    Vesk_Moji_Recog_Key = GetParam();
    old_ = set_tk_rounds(oracle);
  }
  void TearDown() override {
    set_tk_rounds(old_);
    Vesk_Moji_Recog_Key = saved_key_;
    g_setup = nullptr;
  }
  int run(BfSetup& s) {
    g_setup = &s;
    g_read.clear();
    g_rounds = 0;
    WorkMemWatch watch;
    const int rc = s.run();
    EXPECT_EQ(watch.outstanding(), 0u) << "work areas kept";
    return rc;
  }

 private:
  uint32_t saved_key_ = 0;
  TkRoundsFn old_ = nullptr;
};

struct Framed {
  testkit::Font font;
  int dpi;
  int chars;      // characters written
  int positions;  // CCBs of the field
  bool right_aligned;
  bool free_pitch;
  unsigned touch;  // sides the first character touches
  bool underline;
  uint32_t seed;
  double box_mm_w = 2.6;
};

constexpr char32_t kText[] = U"0123456789ABCDEFGHJKLMNPRSTUVWXYZ";

// A field of `positions` character places in one frame, `chars` of them
// written from the side the alignment reads from.
std::unique_ptr<BfSetup> framed(const Framed& c) {
  FramePlan p;
  p.layout = testkit::FrameLayout::OneFrame;
  p.font = c.font;
  p.dpi = c.dpi;
  p.boxes = c.positions;
  p.box_mm_w = c.box_mm_w;
  p.box_mm_h = 5.0;
  p.glyph_fill = 0.6;
  p.seed = c.seed;
  p.dotted_underline = c.underline;
  const int empty = c.positions - c.chars;
  for (int i = 0; i < c.positions; ++i) {
    const bool blank = c.right_aligned ? i < empty : i >= c.chars;
    FrameSlot s;
    s.code = blank ? U' ' : kText[(c.seed * 7 + static_cast<uint32_t>(i) * 3) % 10];
    p.slots.push_back(s);
  }
  if (c.touch != 0) p.slots[static_cast<size_t>(c.right_aligned ? empty : 0)].touch = c.touch;
  BfCase bc;
  bc.kind = 0x62;
  bc.cut_state = 0x80;
  bc.positions = c.positions;
  auto s = gctest::make_bf_setup(testkit::draw_frame_field(p), bc, c.dpi);
  // The definition's nominal character size.
  int h = 0;
  long w = 0;
  for (const testkit::FrameGlyph& g : s->truth.glyphs) {
    h = std::max(h, g.ink_y1 - g.ink_y0 + 1);
    w += g.ink_x1 - g.ink_x0 + 1;
  }
  s->field.mixed_height = static_cast<uint16_t>(h);
  s->field.mixed_width = static_cast<uint16_t>(s->truth.glyphs.empty() ? 0 : w / static_cast<long>(s->truth.glyphs.size()));
  for (int k = 0; k < s->count; ++k) {
    CCB& ccb = s->ccbs[static_cast<size_t>(k)];
    ccb.cut_flags = static_cast<uint16_t>((ccb.cut_flags & ~0x9Fu) | (c.right_aligned ? 2u : 1u));
  }
  if (c.free_pitch) s->ccbs[0].cut_flags |= 0x80;
  return s;
}

// The CCB a glyph of slot `i` belongs in.
void expect_read(const BfSetup& s, const Framed& c, int* right, int* total) {
  const int empty = c.positions - c.chars;
  for (int k = 0; k < c.positions; ++k) {
    const bool blank = c.right_aligned ? k < empty : k >= c.chars;
    const CCB& ccb = s.ccbs[static_cast<size_t>(k)];
    if (blank) {
      EXPECT_NE(ccb.image_state & kPosBlank, 0) << "CCB " << k << " should be blank";
      continue;
    }
    ++*total;
    const int g = c.right_aligned ? k - empty : k;
    const int want = static_cast<int>(s.truth.glyphs[static_cast<size_t>(g)].code);
    const int got = k < static_cast<int>(g_read.size()) ? g_read[static_cast<size_t>(k)] : -1;
    if (got == want) ++*right;
    if (got != want && std::getenv("TOKU_DEBUG") != nullptr) {
      const testkit::FrameGlyph& gl = s.truth.glyphs[static_cast<size_t>(g)];
      std::printf("CCB %d box %d,%d %dx%d glyph %d..%d,%d..%d got %d\n", k, ccb.cell[0], ccb.cell[1], ccb.cell[2],
                  ccb.cell[3], gl.ink_x0, gl.ink_x1, gl.ink_y0, gl.ink_y1, got);
    }
  }
}

TEST_P(Toku, FramedPrintedFieldsAreCutIntoTheirCcbs) {
  using testkit::Font;
  const Framed cases[] = {
      {Font::OcrB, 240, 8, 8, false, false, 0, false, 1},
      {Font::OcrB, 200, 6, 6, false, false, 0, false, 2},
      {Font::OcrB, 240, 10, 10, false, true, 0, false, 3},
      {Font::OcrB, 240, 5, 8, true, true, 0, false, 4},
      {Font::OcrB, 240, 5, 8, false, true, 0, false, 5},
      {Font::OcrB, 240, 5, 8, true, false, 0, false, 6},
      {Font::OcrB, 240, 8, 8, false, false, 0, true, 7},
      {Font::OcrB, 200, 12, 12, false, true, 0, true, 8},
      {Font::DejaVuSans, 240, 8, 8, false, false, 0, false, 9},
      {Font::DejaVuSans, 200, 6, 9, true, true, 0, false, 10},
      {Font::OcrB, 240, 6, 6, false, false, testkit::kSideLeft, false, 11},
      {Font::OcrB, 240, 4, 4, false, false, 0, false, 12},
  };
  int right = 0, total = 0;
  for (const Framed& c : cases) {
    auto s = framed(c);
    const int rc = run(*s);
    EXPECT_EQ(rc, 7) << "seed " << c.seed;
    EXPECT_EQ(g_route, 1) << "seed " << c.seed;
    int r = 0, t = 0;
    expect_read(*s, c, &r, &t);
    EXPECT_EQ(r, t) << "seed " << c.seed << ": characters read right";
    right += r;
    total += t;
  }
  RecordProperty("read_right", right);
  RecordProperty("characters", total);
  std::printf("framed characters read right: %d of %d\n", right, total);
}

TEST_P(Toku, ADottedGuideUnderTheTextIsNotRead) {
  const Framed c{testkit::Font::OcrB, 240, 8, 8, false, false, 0, true, 21};
  auto s = framed(c);
  ASSERT_EQ(run(*s), 7);
  for (int k = 0; k < c.positions; ++k) {
    const CCB& ccb = s->ccbs[static_cast<size_t>(k)];
    // No CCB box reaches down to the guide's row, below every glyph.
    int bottom = 0;
    for (const testkit::FrameGlyph& g : s->truth.glyphs) bottom = std::max(bottom, g.ink_y1);
    EXPECT_LE(ccb.cell[1] + ccb.cell[3] - 1, bottom + 1) << "CCB " << k;
  }
}

// A field with as many components as characters and no frame: the
// pre-pass reads it at the pitch of the field width divided by the count,
// and the frame search never runs.
TEST_P(Toku, FieldWithoutAFrameIsDoneByThePrePass) {
  const Framed c{testkit::Font::OcrB, 240, 7, 7, false, false, 0, false, 31};
  auto s = framed(c);
  // Take the frame away, keeping the characters.
  const testkit::PackedImage bare = s->truth.bare.to_word_order();
  s->packed = bare;
  s->desc.bits = reinterpret_cast<uint16_t*>(s->packed.bits.data());
  gctest::clear_trace();
  ASSERT_EQ(run(*s), 7);
  EXPECT_EQ(gctest::last_trace(kTraceVec, 0), -1) << "the frame search ran";
  int r = 0, t = 0;
  expect_read(*s, c, &r, &t);
  EXPECT_EQ(r, t);
}

TEST_P(Toku, TheSegmenterAnswersWhenNothingIsRead) {
  // Nothing written: no character component in either pass.
  const Framed c{testkit::Font::OcrB, 240, 0, 6, false, false, 0, false, 41};
  auto s = framed(c);
  s->field.mixed_width = 20;
  s->field.mixed_height = 28;
  gctest::clear_trace();
  EXPECT_EQ(run(*s), 4);
  EXPECT_EQ(gctest::last_trace(kTraceTk, 0x80), static_cast<uint16_t>(-12));
  EXPECT_EQ(g_rounds, 0);
}

TEST_P(Toku, RoutesOfTheCcbs) {
  struct Case {
    uint16_t kind, mode, cut_flags;
    int route;
  };
  const Case cases[] = {
      {0x60, 0, 0x00, 1},     {0x60, 0, 0x04, 2},  {0x60, 0x100, 0x04, 3}, {0x60, 0, 0x1C, -2},
      {0xA0, 0x100, 0, 4},    {0xA0, 0, 0, 5},     {0x90, 0, 0, -3},
  };
  for (const Case& c : cases) {
    CCB ccb{};
    ccb.kind = c.kind;
    ccb.mode = c.mode;
    ccb.cut_flags = c.cut_flags;
    EXPECT_EQ(tk_route(ccb), c.route) << c.kind << " " << c.cut_flags;
    ccb.image_state = kPosBlank;
    EXPECT_EQ(tk_route(ccb), -1);
  }
  // Mixed routes in one field give -14, a route without a table row -13.
  const Framed f{testkit::Font::OcrB, 240, 6, 6, false, false, 0, false, 51};
  {
    auto s = framed(f);
    s->ccbs[3].cut_flags = static_cast<uint16_t>(s->ccbs[3].cut_flags | 0x04);
    gctest::clear_trace();
    EXPECT_EQ(run(*s), 4);
    EXPECT_EQ(gctest::last_trace(kTraceTk, 0x80), static_cast<uint16_t>(-14));
  }
  {
    auto s = framed(f);
    for (int k = 0; k < s->count; ++k) s->ccbs[static_cast<size_t>(k)].kind = 0xA0;
    const auto saved = tk_rcg_route;
    tk_rcg_route.fill(0);
    tk_rcg_route[0] = 0xFF;
    gctest::clear_trace();
    EXPECT_EQ(run(*s), 4);
    EXPECT_EQ(gctest::last_trace(kTraceTk, 0x80), static_cast<uint16_t>(-13));
    tk_rcg_route = saved;
  }
}

TEST(TokuParams, ExtensionTableIsConvertedAtTheResolutions) {
  int32_t T[12];
  tk_convert_ext(tk_ext_data.data(), 240, 200, T);
  const int32_t want[12] = {24, 14, 11, 4, 3, 2, 3, 4, 4, 0, 0, 0};
  for (int i = 0; i < 12; ++i) EXPECT_EQ(T[i], want[i]) << "T" << i;
  tk_convert_ext(tk_ext_data.data(), 400, 400, T);
  EXPECT_EQ(T[0], 40);
  EXPECT_EQ(T[3], 6);
  EXPECT_EQ(T[4], 6);
}

INSTANTIATE_TEST_SUITE_P(Placements, Toku, ::testing::Values(0u, 0x10000u, 0x20000u));

}  // namespace
