// Printed text inside one black frame, cut by the segmenter through the
// black-frame driver, with an oracle in place of the classification rounds:
// a CCB is read right when its box holds exactly one glyph's ink centre and
// at least 90 % of that glyph's ink. Every test runs under each work-area
// placement.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <bit>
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
#include "platform/bitimage.h"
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
// Per CCB, the black dots of the frame (not of any glyph) that its box holds
// in the image the classification would see.
std::vector<int> g_frame_ink;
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
  g_frame_ink.assign(static_cast<size_t>(s.count), 0);
  for (int k = 0; k < s.count; ++k) {
    const CCB& ccb = a.ccbs[k];
    if (tk_route(ccb) == -1) continue;
    for (int y = ccb.cell[1]; y < ccb.cell[1] + ccb.cell[3]; ++y)
      for (int x = ccb.cell[0]; x < ccb.cell[0] + ccb.cell[2]; ++x)
        if (s.truth.frame.in(x, y) && s.truth.frame.get(x, y) && !s.truth.bare.get(x, y) &&
            plat::bits::get_w(reinterpret_cast<const uint8_t*>(a.bits), static_cast<size_t>(a.row_bytes), x, y))
          ++g_frame_ink[static_cast<size_t>(k)];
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
  bool inner = false;  // an outer frame with a thin inner box per character
};

constexpr char32_t kText[] = U"0123456789ABCDEFGHJKLMNPRSTUVWXYZ";

// A field of `positions` character places in one frame, `chars` of them
// written from the side the alignment reads from.
std::unique_ptr<BfSetup> framed(const Framed& c) {
  FramePlan p;
  p.layout = c.inner ? testkit::FrameLayout::OuterInner : testkit::FrameLayout::OneFrame;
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
  bc.cut_state = c.inner ? 0x82 : 0x80;
  bc.positions = c.positions;
  auto s = gctest::make_bf_setup(testkit::draw_frame_field(p), bc, c.dpi);
  gctest::set_nominal_size(*s);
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
      // Long fields, whose pitch in whole dots falls short over the count.
      {Font::OcrB, 200, 20, 20, false, false, 0, false, 13},
      {Font::OcrB, 240, 18, 18, false, true, 0, false, 14},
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

// Inner boxes: the characters are cut at the boxes' sides and given to the
// CCB of their box.
TEST_P(Toku, FieldsWithInnerBoxesAreCutAtTheBoxes) {
  using testkit::Font;
  Framed cases[] = {
      {Font::OcrB, 240, 8, 8, false, false, 0, false, 81},
      {Font::OcrB, 200, 6, 6, false, false, 0, false, 82},
      {Font::DejaVuSans, 240, 5, 8, true, false, 0, false, 83},
      {Font::OcrB, 240, 4, 6, false, false, 0, false, 84},
  };
  int right = 0, total = 0;
  for (Framed& c : cases) {
    c.inner = true;
    c.box_mm_w = 3.2;
    auto s = framed(c);
    EXPECT_EQ(run(*s), 7) << "seed " << c.seed;
    int r = 0, t = 0;
    expect_read(*s, c, &r, &t);
    EXPECT_EQ(r, t) << "seed " << c.seed << ": characters read right";
    right += r;
    total += t;
  }
  std::printf("characters in inner boxes read right: %d of %d\n", right, total);
}

// Printed characters in a comb of thin black boxes, as large as the boxes
// allow: an O or a W touches the sides of its box and is one component
// with the whole comb. Before the frame is found, a piece cut at that
// position would hold the box sides with the character; the field is read
// after the frame search instead, each character whole and no box holding
// the lines.
TEST_P(Toku, ACharacterTouchingItsBoxIsNotReadWithTheBoxLines) {
  const struct {
    testkit::Font font;
    int dpi;
    std::u32string text;
  } cases[] = {
      {testkit::Font::DejaVuSans, 300, U"1O1SPSM7"},
      {testkit::Font::DejaVuSans, 300, U"8OQ2CO"},
      {testkit::Font::IpaGothic, 300, U"QO0M8"},
  };
  for (const auto& c : cases) {
    auto s = gctest::make_printed_comb(c.font, c.dpi, c.text);
    const int boxes = static_cast<int>(c.text.size());
    gctest::set_nominal_size(*s);
    const Framed f{c.font, c.dpi, boxes, boxes, false, false, 0, false, 0};
    ASSERT_EQ(run(*s), 7) << static_cast<int>(c.font);
    int r = 0, t = 0;
    expect_read(*s, f, &r, &t);
    EXPECT_EQ(r, t) << static_cast<int>(c.font) << ": characters read right";
    for (int k = 0; k < boxes; ++k) {
      long ink = 0;
      const testkit::FrameGlyph& g = s->truth.glyphs[static_cast<size_t>(k)];
      for (int y = g.ink_y0; y <= g.ink_y1; ++y)
        for (int x = g.ink_x0; x <= g.ink_x1; ++x) ink += g.mask.get(x, y) ? 1 : 0;
      EXPECT_LE(g_frame_ink[static_cast<size_t>(k)] * 20, ink)
          << static_cast<int>(c.font) << " CCB " << k << ": frame dots in the box";
    }
  }
}

// An I of a sans-serif font at 200 dpi is narrower than the least character
// width, so before the frame is found it is no candidate; standing at the
// end of the row, no ink beside the other characters gives it away. It is
// still a character of its box: the field is read after the frame search,
// where the box takes it.
TEST_P(Toku, ANarrowCharacterAtAnEndOfTheCombIsNotLost) {
  const struct {
    testkit::Font font;
    int dpi;
    std::u32string text;
  } cases[] = {
      {testkit::Font::DejaVuSans, 200, U"7RXPVSI"},
      {testkit::Font::DejaVuSans, 200, U"IUXFP746HFO"},
  };
  for (const auto& c : cases) {
    auto s = gctest::make_printed_comb(c.font, c.dpi, c.text);
    const int boxes = static_cast<int>(c.text.size());
    gctest::set_nominal_size(*s);
    const Framed f{c.font, c.dpi, boxes, boxes, false, false, 0, false, 0};
    ASSERT_EQ(run(*s), 7) << c.text.size();
    int r = 0, t = 0;
    expect_read(*s, f, &r, &t);
    EXPECT_EQ(r, t) << c.text.size() << " characters: read right";
  }
}

// FLDFMT +12 bit 4 asks for the tighter combination of pieces: limits 2 and
// 0 in place of 7 and 13. Such fields are still read whole.
TEST_P(Toku, TheTighterCombinationUsesItsLimits) {
  const struct {
    uint16_t category;
    int first, second;
  } cases[] = {{0x04, 7, 13}, {0x14, 2, 0}};
  for (const auto& c : cases) {
    const Framed f{testkit::Font::OcrB, 240, 8, 8, false, false, 0, false, 91};
    auto s = framed(f);
    s->field.category = c.category;
    gctest::clear_trace();
    ASSERT_EQ(run(*s), 7) << c.category;
    EXPECT_EQ(gctest::last_trace(kTraceTk, 0x20), c.first) << c.category;
    EXPECT_EQ(gctest::last_trace(kTraceTk, 0x21), c.second) << c.category;
    int r = 0, t = 0;
    expect_read(*s, f, &r, &t);
    EXPECT_EQ(r, t) << c.category;
  }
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

// --- The classification rounds ------------------------------------------

// A classifier in place of the dictionaries: it decides each CCB that wants
// classification with the code the test gives its position (0 rejects),
// scores it by the round, and writes down which CCBs it was asked for.
struct Asked {
  int kind;
  std::vector<int> ccbs;
};
std::vector<Asked> g_asked;
std::vector<uint16_t> g_codes;
uint32_t g_fail = 0;
int g_fail_after = 0;

uint32_t code_classify(const TK_CHAR_ARGS& a, int kind) {
  if (g_fail != 0 && static_cast<int>(g_asked.size()) >= g_fail_after) return g_fail;
  Asked asked{kind, {}};
  for (int k = 0; k < a.characters; ++k) {
    CCB& c = a.ccbs[k];
    if (tk_route(c) <= 0) continue;
    asked.ccbs.push_back(k);
    const uint16_t code = k < static_cast<int>(g_codes.size()) ? g_codes[static_cast<size_t>(k)] : 0;
    c.state |= kCcbDecided;
    if (code == 0) c.state |= kCcbRejected;
    c.decided[0] = {code, static_cast<uint16_t>(100 + 10 * static_cast<int>(g_asked.size()))};
    c.decided[1] = {0x40, 900};
    c.decided_count = code == 0 ? 0 : 2;
  }
  g_asked.push_back(asked);
  return 0;
}

// The ink of one glyph, drawn by the framed-field generator, read from the
// CCB's box: the code of the glyph whose ink centre the box holds.
uint32_t glyph_classify(const TK_CHAR_ARGS& a, int kind) {
  Asked asked{kind, {}};
  for (int k = 0; k < a.characters; ++k) {
    CCB& c = a.ccbs[k];
    if (tk_route(c) <= 0) continue;
    asked.ccbs.push_back(k);
    const int g = glyph_in(*g_setup, c);
    c.state |= kCcbDecided;
    if (g < 0) {
      c.state |= kCcbRejected;
      c.decided_count = 0;
      continue;
    }
    const char32_t ch = g_setup->truth.glyphs[static_cast<size_t>(g)].code;
    const uint16_t code = ch >= U'0' && ch <= U'9' ? static_cast<uint16_t>(0xF0 + (ch - U'0')) : static_cast<uint16_t>(ch);
    c.decided[0] = {code, 100};
    c.decided[1] = {0x40, 900};
    c.decided_count = 2;
  }
  g_asked.push_back(asked);
  return 0;
}

uint32_t g_recut_status = 0;
uint32_t fixed_recut(IMGDESC*) { return g_recut_status; }

// Three character places in one frame drawn on a small word-order image,
// each with a solid block as its character; the first can be made to touch
// the frame.
struct Boxed {
  static constexpr int kW = 128, kH = 48, kRow = 16;
  std::vector<uint8_t> bits = std::vector<uint8_t>(kRow * kH);
  std::unique_ptr<TK_WORK> work = std::make_unique<TK_WORK>();
  std::unique_ptr<CCB[]> ccbs = std::make_unique<CCB[]>(3);
  IMGDESC desc{};
  FLD_FRAME_RESULT corners{};
  TK_COMP comp[3] = {{0, 6, 10, 22, 37}, {0, 46, 10, 60, 37}, {0, 86, 10, 100, 37}};

  void fill(int x0, int y0, int x1, int y1) {
    for (int y = y0; y <= y1; ++y)
      for (int x = x0; x <= x1; ++x) plat::bits::set_w(bits.data(), kRow, x, y, true);
  }
  explicit Boxed(unsigned touch, uint16_t size_marks, uint16_t route_spacing, bool dictionary) {
    // The frame: two-pixel lines around the inner area 4..123 x 4..43.
    fill(2, 2, 125, 3);
    fill(2, 44, 125, 45);
    fill(2, 2, 3, 45);
    fill(124, 2, 125, 45);
    const FLDFMT_POINT in[4] = {{3, 3}, {3, 44}, {124, 3}, {124, 44}};
    std::memcpy(corners.inner, in, sizeof in);
    if ((touch & testkit::kSideLeft) != 0) comp[0].x0 = 4;
    if ((touch & testkit::kSideTop) != 0) comp[0].y0 = 4;
    for (TK_COMP& c : comp) {
      fill(c.x0, c.y0, c.x1, c.y1);
      c.flags = kTkCandidate;
    }
    comp[0].flags |= size_marks;
    desc.x_resolution = desc.y_resolution = 240;
    desc.width = kW;
    desc.height = kH;
    desc.row_bytes = kRow;
    desc.bits = reinterpret_cast<uint16_t*>(bits.data());
    for (int k = 0; k < 3; ++k) {
      CCB& c = ccbs[static_cast<size_t>(k)];
      c.kind = 0x62;
      c.cut_flags = static_cast<uint16_t>(route_spacing | 1);
      c.mode = dictionary ? kModeDictionary : 0;
      c.position = static_cast<uint16_t>(k + 1);
    }
    ccbs[2].state |= kCcbLastOfField;
    tk_convert_ext(tk_ext_data.data(), 240, 240, work->T);
  }
  int run(int pass = 1) {
    TK_CHAR_ARGS a{};
    a.comp = comp;
    a.count = 3;
    a.pass = pass;
    a.ccbs = ccbs.get();
    a.image = &desc;
    a.characters = 3;
    a.pitch = 40;
    a.left = 4;
    a.right = 123;
    a.centre = 24;
    a.height = 40;
    a.image_height = kH;
    a.bits = desc.bits;
    a.row_bytes = kRow;
    a.char_width = 16;
    a.char_height = 28;
    a.work = work.get();
    a.corners = pass == 1 ? &corners : nullptr;
    a.T = work->T;
    return tk_char_loop(a);
  }
};

class TokuRounds : public ::testing::TestWithParam<uint32_t> {
 protected:
  void SetUp() override {
    saved_key_ = Vesk_Moji_Recog_Key;
    Vesk_Moji_Recog_Key = GetParam();
    set_tk_rounds(nullptr);
    old_classify_ = set_tk_classify(code_classify);
    old_recut_ = set_tk_recut(fixed_recut);
    g_asked.clear();
    g_fail = 0;
    g_fail_after = 0;
    g_recut_status = 0;
  }
  void TearDown() override {
    set_tk_classify(old_classify_);
    set_tk_recut(old_recut_);
    Vesk_Moji_Recog_Key = saved_key_;
    g_setup = nullptr;
  }

 private:
  uint32_t saved_key_ = 0;
  TkClassifyFn old_classify_ = nullptr;
  TkRecutFn old_recut_ = nullptr;
};

// Which round settles the first character, by its code and how it touches
// the frame; the others are always settled in the first.
TEST_P(TokuRounds, TouchingCharactersTheTableDistrustsAreReadAgain) {
  struct Case {
    const char* name;
    uint16_t code;
    unsigned touch;
    uint16_t size_marks;
    uint16_t spacing;
    bool dictionary;
    int round;  // the round that settles the first character
  };
  const Case cases[] = {
      {"7 on the left", 0xF7, testkit::kSideLeft, 0, 0x1C, true, 1},
      {"2 on the left", 0xF2, testkit::kSideLeft, 0, 0x1C, true, 0},
      {"7 apart", 0xF7, 0, 0, 0x1C, true, 0},
      {"1 left and top", 0xF1, testkit::kSideLeft | testkit::kSideTop, 0, 0x1C, true, 0},
      {"3 left and top", 0xF3, testkit::kSideLeft | testkit::kSideTop, 0, 0x1C, true, 1},
      {"low and touching", 0xF2, testkit::kSideLeft, kTkLow, 0x1C, true, 1},
      {"letter on the left", 'A', testkit::kSideLeft, 0, 0x1C, true, 0},
      {"route 1 touching", 0xF7, testkit::kSideLeft, 0, 0x00, false, 0},
      {"route 2 touching", 0xF7, testkit::kSideLeft, 0, 0x04, false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Boxed b(c.touch, c.size_marks, c.spacing, c.dictionary);
    g_codes = {c.code, 0xF1, 0xF2};
    g_asked.clear();
    gctest::clear_trace();
    ASSERT_EQ(b.run(), 0);
    // Route 3 tries its extra kind 5 as well; routes 1 and 2 only their own.
    const size_t per_round = c.spacing == 0x1C ? 2 : 1;
    ASSERT_EQ(g_asked.size(), per_round * static_cast<size_t>(1 + c.round));
    EXPECT_EQ(g_asked[0].kind, c.spacing == 0x1C ? 3 : c.spacing == 4 ? 2 : 1);
    if (c.round == 1) {
      EXPECT_EQ(g_asked.back().ccbs, std::vector<int>{0}) << "only the first character is read again";
      EXPECT_EQ(gctest::last_trace(kTraceTk, 0x40), 2);
      EXPECT_EQ(gctest::last_trace(kTraceTk, 0x41), 1);
    } else {
      EXPECT_EQ(gctest::last_trace(kTraceTk, 0x40), 3);
      EXPECT_EQ(gctest::last_trace(kTraceTk, 0x41), -1);
    }
    for (int k = 0; k < 3; ++k) {
      const CCB& ccb = b.ccbs[static_cast<size_t>(k)];
      EXPECT_EQ(ccb.state & (kCcbDecided | kCcbRejected), kCcbDecided) << "CCB " << k;
      EXPECT_EQ(ccb.decided[0].code, g_codes[static_cast<size_t>(k)]) << "CCB " << k;
    }
    // The route's kind is what the CCB holds after the pick.
    EXPECT_EQ(b.ccbs[1].kind & 0xFC, 0x60);
  }
}

// Two rounds that both leave a character doubtful or unread end with it
// rejected; a divided piece is rejected at once.
TEST_P(TokuRounds, CharactersNotPickedAreRejected) {
  {
    Boxed b(testkit::kSideLeft, 0, 0x1C, true);
    g_codes = {0, 0xF1, 0xF2};
    ASSERT_EQ(b.run(), 0);
    EXPECT_EQ(b.ccbs[0].state & (kCcbDecided | kCcbRejected), kCcbDecided | kCcbRejected);
    EXPECT_EQ(b.ccbs[1].state & kCcbRejected, 0);
  }
  {
    Boxed b(0, 0, 0x1C, true);
    b.comp[0].flags |= kTkDivided;
    g_codes = {0xF5, 0xF1, 0xF2};
    g_asked.clear();
    ASSERT_EQ(b.run(), 0);
    EXPECT_NE(b.ccbs[0].state & kCcbRejected, 0) << "a divided piece";
    EXPECT_EQ(g_asked.size(), 2u) << "settled in the first round";
  }
}

// Failures of the classification and of the re-cut end the field with their
// own answers and leave the status for the driver.
TEST_P(TokuRounds, FailuresEndTheFieldWithTheirStatus) {
  struct Case {
    uint32_t classify_status;
    int fail_after;
    uint32_t recut_status;
    int pass;
    int answer;
    uint32_t t10;
  };
  const Case cases[] = {
      {0x80077001u, 0, 0, 1, -104, 0x80077001u},
      {0x80077006u, 1, 0, 1, -104, 0x80077006u},
      {0, 0, 0xB0070001u, 1, -103, 0xB0070001u},
      {0, 0, 0xB0070001u, 0, 0, 0},  // the pre-pass never cuts again
  };
  for (const Case& c : cases) {
    Boxed b(0, 0, 0x1C, true);
    g_codes = {0xF5, 0xF1, 0xF2};
    g_asked.clear();
    g_fail = c.classify_status;
    g_fail_after = c.fail_after;
    g_recut_status = c.recut_status;
    b.work->T[10] = 0;
    EXPECT_EQ(b.run(c.pass), c.answer) << std::hex << c.classify_status << " " << c.recut_status;
    EXPECT_EQ(static_cast<uint32_t>(b.work->T[10]), c.t10);
  }
}

// The saved state of a kind comes back whole, the class table included.
TEST(TokuSlots, ASavedClassificationComesBackWhole) {
  auto ccb = std::make_unique<CCB>();
  ccb->state = kCcbDecided;
  ccb->mode = kModeDictionary;
  ccb->kind = 0x62;
  ccb->cut_flags = 0x1C;
  ccb->cell[0] = 17;
  ccb->decided[0] = {0xF3, 120};
  ccb->decided_count = 1;
  ccb->raw.count = 2;
  ccb->raw.cand[1] = {44, 1.5f};
  ccb->image[511] = 0x5A;
  const auto* table = reinterpret_cast<const CMP_CODETBL*>(ccb.get());
  ccb->class_table = table;
  auto slot = std::make_unique<TK_SLOT>();
  tk_state_move(*ccb, *slot, true);
  auto other = std::make_unique<CCB>();
  tk_state_move(*other, *slot, false);
  EXPECT_EQ(other->state, kCcbDecided);
  EXPECT_EQ(other->mode, kModeDictionary);
  EXPECT_EQ(other->kind, 0x62);
  EXPECT_EQ(other->cell[0], 17);
  EXPECT_EQ(other->decided[0].code, 0xF3);
  EXPECT_EQ(other->raw.count, 2u);
  EXPECT_EQ(other->raw.cand[1].row, 44u);
  EXPECT_EQ(other->image[511], 0x5A);
  EXPECT_EQ(other->class_table, table);
}

// A row of character places at a pitch of 30 dots on a small word-order
// image: blocks of 12 x 24 dots whose ink is drawn, listed as components, or
// both.
struct PitchRow {
  static constexpr int kW = 272, kH = 48, kRow = 34, kPitch = 30;
  std::vector<uint8_t> bits = std::vector<uint8_t>(kRow * kH);
  std::unique_ptr<TK_WORK> work = std::make_unique<TK_WORK>();
  TK_COMP comp[16] = {};
  int count = 0;
  FLD_FRAME_RESULT corners{};

  PitchRow() { tk_convert_ext(tk_ext_data.data(), 240, 240, work->T); }
  void fill(int x0, int y0, int x1, int y1) {
    for (int y = y0; y <= y1; ++y)
      for (int x = x0; x <= x1; ++x) plat::bits::set_w(bits.data(), kRow, x, y, true);
  }
  static TK_COMP block(int place, int x_shift = 0) {
    const auto x0 = static_cast<uint16_t>(20 + kPitch * place + x_shift);
    return TK_COMP{kTkCandidate, x0, 12, static_cast<uint16_t>(x0 + 11), 35};
  }
  // Draws the component's ink and, unless `ink_only`, lists it with `flags`.
  void put(TK_COMP c, uint16_t flags, bool ink_only = false) {
    fill(c.x0, c.y0, c.x1, c.y1);
    if (ink_only) return;
    c.flags = flags;
    comp[count++] = c;
  }
  int measure(int known, bool framed, int limit, TK_PITCH_RESULT* out) {
    TK_PITCH_FIELD f{};
    f.bits = reinterpret_cast<uint16_t*>(bits.data());
    f.row_bytes = kRow;
    f.image_width = kW;
    f.image_height = kH;
    f.left = 10;
    f.right = 10 + 8 * kPitch - 1;
    f.characters = 8;
    f.known = known;
    f.top = 4;
    f.bottom = 43;
    f.corners = framed ? &corners : nullptr;
    return tk_pitch_measure(f, *work, comp, &count, limit, out);
  }
};

// The pitch measurement: the raw pitch brought down to the character pitch,
// the fits that take components and pieces at the pitch positions, and the
// cases that give no pitch or no room.
TEST(TokuPitch, FitsTakeWhatStandsAtThePitch) {
  enum Kind { kCand, kLow, kThin, kThinHigh, kInk, kSide };
  struct Put {
    int place;
    Kind kind;
    int shift;
  };
  struct Case {
    const char* what;
    std::vector<Put> puts;
    int known;
    bool framed;
    int room;     // extra component records beyond those listed
    int pitch;    // answer
    int added;    // pieces added
    std::vector<int> candidates;  // listed components that end as candidates
  };
  const Case cases[] = {
      {"even row", {{0, kCand, 0}, {1, kCand, 0}, {2, kCand, 0}, {3, kCand, 0}}, 0, false, 4, 30, 0, {0, 1, 2, 3}},
      {"every other place in a frame, pitch known", {{0, kCand, 0}, {2, kCand, 0}, {4, kCand, 0}}, 30, true, 4, 30, 0,
       {0, 1, 2}},
      {"every other place without a frame gives none", {{0, kCand, 0}, {2, kCand, 0}, {4, kCand, 0}}, 30, false, 4, 0,
       0, {0, 1, 2}},
      {"a low component at a place is taken",
       {{0, kCand, 0}, {1, kCand, 0}, {2, kLow, 0}, {3, kCand, 0}}, 0, false, 4, 30, 0, {0, 1, 2, 3}},
      {"a thin piece on the band is taken back",
       {{0, kCand, 0}, {1, kCand, 0}, {2, kThin, 0}, {3, kCand, 0}}, 0, false, 4, 30, 0, {0, 1, 2, 3}},
      {"a thin piece off the band is not",
       {{0, kCand, 0}, {1, kCand, 0}, {2, kThinHigh, 0}, {3, kCand, 0}}, 0, true, 4, 30, 0, {0, 1, 3}},
      {"ink without a component becomes a piece between the candidates",
       {{0, kCand, 0}, {1, kCand, 0}, {2, kInk, 0}, {3, kCand, 0}}, 0, false, 4, 30, 1, {0, 1, 2}},
      {"ink right of the last candidate becomes a piece, a frame side does not",
       {{0, kCand, 0}, {1, kCand, 0}, {2, kCand, 0}, {5, kInk, 0}, {7, kSide, 0}}, 0, false, 4, 30, 1, {0, 1, 2}},
      {"ink left of the first candidate becomes a piece",
       {{0, kInk, 0}, {2, kCand, 0}, {3, kCand, 0}, {4, kCand, 0}}, 0, false, 4, 30, 1, {0, 1, 2}},
      {"candidates off the pitch without a frame give none",
       {{0, kCand, 0}, {1, kCand, 0}, {2, kCand, 15}}, 0, false, 4, 0, 0, {0, 1, 2}},
      {"the same inside a frame are measured",
       {{0, kCand, 0}, {1, kCand, 0}, {2, kCand, 15}}, 0, true, 4, 30, 0, {0, 1, 2}},
      {"one candidate gives none", {{0, kCand, 0}}, 0, false, 4, 0, 0, {0}},
      {"a piece without room fails",
       {{0, kCand, 0}, {1, kCand, 0}, {2, kInk, 0}, {3, kCand, 0}}, 0, false, 0, -1, 0, {0, 1, 2}},
  };
  for (const Case& c : cases) {
    PitchRow r;
    const FLDFMT_POINT in[4] = {{4, 2}, {4, 45}, {265, 2}, {265, 45}};
    std::memcpy(r.corners.inner, in, sizeof in);
    for (const Put& p : c.puts) {
      TK_COMP b = PitchRow::block(p.place, p.shift);
      switch (p.kind) {
        case kCand: r.put(b, kTkCandidate); break;
        case kLow: b.y0 = 22; b.y1 = 25; r.put(b, kTkLow); break;
        case kThin: r.put(b, kTkThin); break;
        case kThinHigh: b.y0 = 0; b.y1 = 8; r.put(b, kTkThin); break;
        case kInk: r.put(b, 0, true); break;
        case kSide: b.x1 = static_cast<uint16_t>(b.x0 + 1); r.put(b, 0, true); break;
      }
    }
    const int listed = r.count;
    TK_PITCH_RESULT out{};
    EXPECT_EQ(r.measure(c.known, c.framed, listed + c.room, &out), c.pitch) << c.what;
    EXPECT_EQ(r.count - listed, c.added) << c.what;
    for (int k = listed; k < r.count; ++k) {
      EXPECT_EQ(r.comp[k].flags & kTkCandidate, kTkCandidate) << c.what;
      EXPECT_EQ(r.comp[k].x1 - r.comp[k].x0 + 1, 12) << c.what;  // shrunk to its ink
    }
    std::vector<int> got;
    for (int k = 0; k < listed; ++k)
      if ((r.comp[k].flags & kTkCandidate) != 0 && (r.comp[k].flags & (kTkThin | kTkOffBand | kTkOffSpan)) == 0)
        got.push_back(k);
    EXPECT_EQ(got, c.candidates) << c.what;
    if (c.pitch > 0) {
      EXPECT_EQ(out.width, 12) << c.what;
      EXPECT_EQ(out.height, 24) << c.what;
      EXPECT_EQ(out.top, 12) << c.what;
      EXPECT_EQ(out.bottom, 35) << c.what;
    }
  }
}

// Inside a frame the band is held to the frame's inner side, and the
// candidates that reach past it are marked as running on.
TEST(TokuPitch, TheBandStaysInsideTheFrame) {
  PitchRow r;
  const FLDFMT_POINT in[4] = {{4, 14}, {4, 30}, {265, 14}, {265, 30}};
  std::memcpy(r.corners.inner, in, sizeof in);
  for (int k = 0; k < 3; ++k) r.put(PitchRow::block(k), kTkCandidate);
  TK_PITCH_RESULT out{};
  ASSERT_EQ(r.measure(0, true, 8, &out), PitchRow::kPitch);
  EXPECT_EQ(out.top, 15);
  EXPECT_EQ(out.bottom, 29);
  for (int k = 0; k < 3; ++k) EXPECT_EQ(r.comp[k].flags & (kTkTouchTop | kTkTouchBottom), kTkTouchTop | kTkTouchBottom);
}

// In inner-box mode, a candidate across the top side of an inner box is
// marked as running on; others, and components that are no candidates,
// are not.
TEST(TokuPitch, CandidatesAcrossAnInnerBoxTopAreMarked) {
  BF_BOX boxes[4] = {};
  for (int k = 1; k < 4; ++k) {
    const auto x0 = static_cast<int16_t>(10 + 40 * (k - 1)), x1 = static_cast<int16_t>(x0 + 35);
    boxes[k].corner[kInnerTopLeft] = {x0, 20};
    boxes[k].corner[kInnerBottomLeft] = {x0, 60};
    boxes[k].corner[kInnerTopRight] = {x1, 20};
    boxes[k].corner[kInnerBottomRight] = {x1, 60};
  }
  boxes[3].flags = kBoxLast;
  struct Case {
    TK_COMP comp;
    bool marked;
  };
  const Case cases[] = {
      {{kTkCandidate, 15, 25, 30, 55}, false},  // inside the first box
      {{kTkCandidate, 55, 10, 70, 40}, true},   // across the second box's top
      {{kTkCandidate, 95, 10, 110, 40}, true},  // across the last box's top
      {{kTkLow, 55, 10, 70, 40}, false},        // no candidate
      {{kTkCandidate, 200, 10, 215, 40}, false},  // beside every box
      {{kTkCandidate, 55, 2, 70, 18}, false},   // above the box
  };
  std::vector<TK_COMP> comp;
  for (const Case& c : cases) comp.push_back(c.comp);
  tk_inner_mark(comp.data(), static_cast<int>(comp.size()), boxes);
  for (size_t i = 0; i < comp.size(); ++i)
    EXPECT_EQ((comp[i].flags & kTkTouchBottom) != 0, cases[i].marked) << i;
}

TEST(TokuSlots, KindsAndTouchPatterns) {
  struct KindCase {
    int number;
    uint16_t kind, spacing;
    bool dictionary;
    int route;
  };
  const KindCase kinds[] = {
      {1, 0x60, 3, false, 1}, {2, 0x60, 7, false, 2}, {3, 0x60, 0x1C, true, 3}, {5, 0xA0, 0, false, 5},
  };
  for (const KindCase& k : kinds) {
    CCB c{};
    c.kind = 0x62;
    c.state = kCcbDecided | kCcbRejected;
    c.decided_count = 3;
    const uint8_t want = 1;
    tk_set_kind(&c, 1, k.number, &want);
    EXPECT_EQ(c.kind, k.kind | 2) << k.number;
    EXPECT_EQ(c.cut_flags & 0xFF, k.spacing) << k.number;
    EXPECT_EQ((c.mode & kModeDictionary) != 0, k.dictionary) << k.number;
    EXPECT_EQ(c.state, 0) << k.number;
    EXPECT_EQ(c.decided_count, 0) << k.number;
    EXPECT_EQ(tk_route(c), k.route) << k.number;
  }
  const struct {
    uint16_t flags;
    int pattern;
  } touches[] = {
      {0, 0},
      {kTkTouchBottom, 0x01},
      {kTkTouchRight, 0x02},
      {kTkTouchTop, 0x04},
      {kTkTouchLeft, 0x08},
      {kTkTouchLeft | kTkTouchTop, 0x10},
      {kTkTouchTop | kTkTouchRight, 0x20},
      {kTkTouchRight | kTkTouchBottom, 0x40},
      {kTkTouchLeft | kTkTouchBottom, 0x80},
      {kTkTouchLeft | kTkTouchRight | kTkTouchTop, 0x80},
  };
  for (const auto& t : touches) EXPECT_EQ(tk_touch_pattern(t.flags), t.pattern) << t.flags;
}

// Of two opposite touch marks, the one further from its frame side goes; a
// frame side of one point measures the distance to that point.
TEST(TokuSlots, OppositeTouchMarksKeepTheNearerSide) {
  auto work = std::make_unique<TK_WORK>();
  work->count[0] = 0;
  CCB ccbs[2]{};
  FLD_FRAME_RESULT frame{};
  const FLDFMT_POINT in[4] = {{10, 10}, {10, 50}, {90, 10}, {90, 50}};
  std::memcpy(frame.inner, in, sizeof in);
  TK_CHAR_ARGS a{};
  a.work = work.get();
  a.ccbs = ccbs;
  a.corners = &frame;
  TK_COMP comp[2] = {{static_cast<uint16_t>(kTkTouchLeft | kTkTouchRight), 11, 20, 40, 30},
                     {static_cast<uint16_t>(kTkTouchTop | kTkTouchBottom), 50, 30, 60, 49}};
  const uint8_t given[2] = {1, 1};
  tk_touch_clean(a, comp, given, 2);
  EXPECT_EQ(comp[0].flags, kTkTouchLeft);
  EXPECT_EQ(comp[1].flags, kTkTouchBottom);
  // Inner-box mode: the CCB's box, here of width 1, is the frame.
  a.corners = nullptr;
  ccbs[0].cell[0] = 20;
  ccbs[0].cell[1] = 20;
  ccbs[0].cell[2] = 0;
  ccbs[0].cell[3] = 0;
  TK_COMP point[1] = {{static_cast<uint16_t>(kTkTouchLeft | kTkTouchRight), 21, 20, 30, 22}};
  tk_touch_clean(a, point, given, 1);
  EXPECT_EQ(std::popcount(static_cast<unsigned>(point[0].flags)), 1);
}

INSTANTIATE_TEST_SUITE_P(Placements, TokuRounds, ::testing::Values(0u, 0x10000u, 0x20000u));

// Framed fields through the driver with the built-in rounds and a classifier
// that reads the generator's truth: every character is read at its place.
TEST_P(Toku, TheRoundsReadFramedFieldsThroughTheDriver) {
  using testkit::Font;
  struct Case {
    Framed f;
    uint16_t spacing;
    bool dictionary;
    int route;
  };
  const Case cases[] = {
      {{Font::OcrB, 240, 8, 8, false, false, 0, false, 61}, 0x00, false, 1},
      {{Font::OcrB, 200, 6, 9, true, true, 0, false, 62}, 0x04, false, 2},
      {{Font::DejaVuSans, 240, 8, 8, false, false, 0, false, 63}, 0x1C, true, 3},
      {{Font::OcrB, 240, 10, 10, false, true, 0, true, 64}, 0x1C, true, 3},
      {{Font::OcrB, 240, 6, 6, false, false, testkit::kSideLeft, false, 65}, 0x1C, true, 3},
  };
  set_tk_rounds(nullptr);
  const TkClassifyFn old = set_tk_classify(glyph_classify);
  const TkRecutFn old_recut = set_tk_recut(fixed_recut);
  g_recut_status = 0;
  int right = 0, total = 0;
  for (const Case& c : cases) {
    auto s = framed(c.f);
    for (int k = 0; k < s->count; ++k) {
      CCB& ccb = s->ccbs[static_cast<size_t>(k)];
      ccb.cut_flags = static_cast<uint16_t>((ccb.cut_flags & ~0x1Cu) | c.spacing);
      if (c.dictionary) ccb.mode |= kModeDictionary;
    }
    g_asked.clear();
    ASSERT_EQ(run(*s), 7) << "seed " << c.f.seed;
    ASSERT_FALSE(g_asked.empty());
    EXPECT_EQ(g_asked[0].kind, c.route) << "seed " << c.f.seed;
    const int empty = c.f.positions - c.f.chars;
    for (int k = 0; k < c.f.positions; ++k) {
      const bool blank = c.f.right_aligned ? k < empty : k >= c.f.chars;
      const CCB& ccb = s->ccbs[static_cast<size_t>(k)];
      if (blank) {
        EXPECT_NE(ccb.image_state & kPosBlank, 0) << "seed " << c.f.seed << " CCB " << k;
        continue;
      }
      ++total;
      const char32_t want = s->truth.glyphs[static_cast<size_t>(c.f.right_aligned ? k - empty : k)].code;
      const uint16_t code = static_cast<uint16_t>(0xF0 + (want - U'0'));
      const bool ok = (ccb.state & kCcbRejected) == 0 && ccb.decided[0].code == code;
      right += ok ? 1 : 0;
      EXPECT_TRUE(ok) << "seed " << c.f.seed << " CCB " << k;
    }
  }
  set_tk_classify(old);
  set_tk_recut(old_recut);
  std::printf("framed characters read right by the rounds: %d of %d\n", right, total);
}

// A failing classification through the driver answers its failure code.
TEST_P(Toku, AFailingClassificationFailsTheField) {
  set_tk_rounds(nullptr);
  const TkClassifyFn old = set_tk_classify(code_classify);
  g_asked.clear();
  g_fail = 0x80077001u;
  g_fail_after = 0;
  auto s = framed({testkit::Font::OcrB, 240, 6, 6, false, false, 0, false, 71});
  EXPECT_EQ(static_cast<uint32_t>(run(*s)), 0xB007BFFBu);
  g_fail = 0;
  set_tk_classify(old);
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
