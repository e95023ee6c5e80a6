// Handwritten field segmentation end to end: cell mode on generated
// fields, the vertical line search, free mode with its handlers and its
// limits, the field checks, and every test under each work-area placement.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <vector>

#include "Moji_Recog/src/ctl/params.h"
#include "Moji_Recog/src/ctl/workmem.h"
#include "Moji_Recog/src/glyphcore.h"
#include "Moji_Recog/src/common/param_row.h"
#include "hfset.h"

namespace {

using gctest::HfCase;
using gctest::holds;
using testkit::HandFault;
using testkit::HandField;
using testkit::HandPlan;
using testkit::HandSlot;

// One of the three work-area placements of the option word.
class HfMemory : public ::testing::TestWithParam<uint32_t> {
 protected:
  void SetUp() override {
    saved_key_ = Vesk_Moji_Recog_Key;
    Vesk_Moji_Recog_Key = GetParam();
    saved_params_ = glyphcore::hf_param_data;
  }
  void TearDown() override {
    Vesk_Moji_Recog_Key = saved_key_;
    glyphcore::hf_param_data = saved_params_;
  }
  // Runs the cutter under the work-memory hook: every area goes back.
  uint32_t run(gctest::HfSetup& s) {
    glyphcore::WorkMemWatch watch;
    const uint32_t rc = s.run();
    EXPECT_EQ(watch.outstanding(), 0u) << "work areas kept";
    return rc;
  }
  static void set_param(int offset, uint16_t v) { glyphcore::put16(&glyphcore::hf_param_data[offset], v); }

 private:
  uint32_t saved_key_ = 0;
  std::array<uint8_t, 188> saved_params_{};
};


// How the boxes of a field meet its glyphs.
struct Score {
  int glyphs = 0;  // glyphs that stay in their cell
  int right = 0;   // ... whose CCB box holds its centre, no other centre, 95 % of its ink
};

Score score(const gctest::HfSetup& s, const HandField& f) {
  Score out;
  for (const testkit::HandGlyph& g : f.glyphs) {
    if (!g.in_cell) continue;
    ++out.glyphs;
    const CCB& c = s.ccbs[g.cell];
    if ((c.image_state & (kPosBlank | kPosNominal)) != 0) continue;
    const testkit::InkBox b{c.ink[0], c.ink[1], c.ink[2], c.ink[3]};
    if (!holds(b, g.centre_x, g.centre_y)) continue;
    bool other = false;
    for (const testkit::HandGlyph& o : f.glyphs)
      if (&o != &g && holds(b, o.centre_x, o.centre_y)) other = true;
    if (other) continue;
    if (testkit::ink_inside(g, b) * 100 < g.ink * 95) continue;
    ++out.right;
  }
  return out;
}

// A few hundred fields, fixed seed: digits and letters, 6-20 cells, 200 and
// 240 dpi, skew up to 1 degree, the line up to 1.5 mm off centre.
TEST_P(HfMemory, CellModeBoxesTheGlyphsOfGeneratedFields) {
  const std::u32string chars = U"0123456789ABCDEFGHJKLMNPRSTUVXYZ";
  uint32_t seed = 20;
  Score total;
  const int fields = GetParam() == 0 ? 240 : 60;
  for (int k = 0; k < fields; ++k) {
    HandPlan p;
    p.seed = ++seed;
    p.dpi = k % 2 == 0 ? 240 : 200;
    const int n = 6 + static_cast<int>(seed * 7 % 15);
    for (int i = 0; i < n; ++i) p.text.push_back(chars[(seed * 13 + i * 5) % chars.size()]);
    p.skew_deg = (static_cast<int>(seed * 37 % 21) - 10) / 10.0;
    p.line_offset = static_cast<int>((static_cast<int>(seed * 11 % 31) - 15) / 10.0 * p.dpi / 25.4);
    const HandField f = testkit::draw_hand_field(p);
    auto s = gctest::make_setup(f, n, HfCase{.categories = 0x0C}, p.dpi);
    ASSERT_EQ(run(*s), 0u) << "field " << k;
    const Score sc = score(*s, f);
    total.glyphs += sc.glyphs;
    total.right += sc.right;
    if (GetParam() == 0) s->write_png("cell_" + std::to_string(k));
  }
  const double share = 100.0 * total.right / std::max(1, total.glyphs);
  std::printf("cell mode: %d of %d glyphs boxed right (%.2f %%)\n", total.right, total.glyphs, share);
  EXPECT_GE(share, 95.0);
}

// A stroke crossing into the next cell by less than the first tolerance
// (45 % of the cell width) stays with its own cell.
TEST_P(HfMemory, AStrokeCrossingLessThanTheToleranceStaysWithItsCell) {
  for (int percent : {5, 15, 30}) {
    HandPlan p;
    p.seed = 5 + percent;
    p.jitter_pos = 0;
    const int cw = static_cast<int>(p.cell_mm_w * p.dpi / 25.4);
    p.slots = {HandSlot{U'3'}, HandSlot{U'4', HandFault::CrossRight, cw * percent / 100}, HandSlot{U'1'},
               HandSlot{U'7'}};
    const HandField f = testkit::draw_hand_field(p);
    auto s = gctest::make_setup(f, 4, HfCase{}, p.dpi);
    ASSERT_EQ(run(*s), 0u);
    s->write_png("cross_" + std::to_string(percent));
    const testkit::HandGlyph& g = f.glyphs[1];
    const CCB& c = s->ccbs[1];
    const testkit::InkBox b{c.ink[0], c.ink[1], c.ink[2], c.ink[3]};
    EXPECT_EQ(testkit::ink_inside(g, b), g.ink) << percent << " %: the tail stays with its glyph";
    const CCB& next = s->ccbs[2];
    const testkit::InkBox nb{next.ink[0], next.ink[1], next.ink[2], next.ink[3]};
    EXPECT_TRUE(holds(nb, f.glyphs[2].centre_x, f.glyphs[2].centre_y));
    EXPECT_FALSE(holds(nb, g.centre_x, g.centre_y));
  }
}

HandField low_line(int offset, uint32_t seed) {
  HandPlan p;
  p.seed = seed;
  p.text = U"31415926";
  p.jitter_pos = 0;
  p.jitter_scale = 0;
  p.glyph_fill = 0.9;
  p.line_offset = offset;
  return testkit::draw_hand_field(p);
}

// A line written low by a quarter of the field height is found; a move
// beyond the request's limit is refused.
TEST_P(HfMemory, TheLineSearchFindsALowLineWithinItsLimit) {
  const int h = static_cast<int>(HandPlan{}.cell_mm_h * 240 / 25.4);
  const int offset = h / 4;
  const HandField f = low_line(offset, 3);
  auto s = gctest::make_setup(f, 8, HfCase{.max_shift = 30}, 240);
  ASSERT_EQ(run(*s), 0u);
  s->write_png("low_line");
  EXPECT_NEAR(s->result.shift, offset, 2);
  EXPECT_EQ(s->result.count, 8);

  auto refused = gctest::make_setup(f, 8, HfCase{.max_shift = 20}, 240);
  ASSERT_EQ(run(*refused), 0u);
  EXPECT_EQ(refused->result.shift, 0);
}

// Without ink on the nominal edge rows there is no search and no shift;
// control bit 2 searches all the same and moves the cells on a clear move,
// while the shift stays 0 (it is decided only over inked edge rows).
TEST_P(HfMemory, NoSearchWithoutInkOnTheEdgeRows) {
  HandPlan p;
  p.seed = 4;
  p.text = U"31415926";
  p.jitter_pos = 0;
  p.jitter_scale = 0;
  p.glyph_fill = 0.5;
  const int h = static_cast<int>(p.cell_mm_h * 240 / 25.4);
  p.line_offset = h / 4;
  const HandField f = testkit::draw_hand_field(p);
  auto s = gctest::make_setup(f, 8, HfCase{.max_shift = 30}, 240);
  ASSERT_EQ(run(*s), 0u);
  EXPECT_EQ(s->result.shift, 0);
  const int nominal_top = s->ccbs[0].cell[1];
  set_param(84, 4);      // search without ink on the edge rows
  set_param(64, 0x101);  // and move ink that lies inside the nominal field
  auto forced = gctest::make_setup(f, 8, HfCase{.max_shift = 30}, 240);
  ASSERT_EQ(run(*forced), 0u);
  EXPECT_EQ(forced->result.shift, 0);
  EXPECT_NEAR(forced->ccbs[0].cell[1] - nominal_top, h / 4, 2) << "the cells follow the line";
}

// A search window of 598 rows or more is not searched; 597 is.
TEST_P(HfMemory, ASearchWindowOver597RowsIsNotSearched) {
  for (int height : {555, 553}) {  // half-heights of 277 and 276 rows, plus 22: windows of 599 and 597 rows
    testkit::Bitmap img(256, 900);
    const int centre = 450, shifted = centre + height / 4;
    for (int i = 0; i < 4; ++i) img.fill_rect(20 + i * 50, shifted - height / 2 + 2, 40 + i * 50, shifted + height / 2 - 2 + height / 4);
    auto s = gctest::make_setup(img, 10, centre, 220, height, 4, HfCase{.max_shift = 60}, 240);
    ASSERT_EQ(run(*s), 0u);
    const int window = 2 * (height / 2 + 22) + 1;
    if (window > 597)
      EXPECT_EQ(s->result.shift, 0) << height;
    else
      EXPECT_NE(s->result.shift, 0) << height;
  }
}

TEST_P(HfMemory, FieldChecksAnswerTheirCodes) {
  testkit::Bitmap img(64, 64);
  img.fill_rect(10, 20, 20, 40);
  auto none = gctest::make_setup(img, 4, 32, 50, 30, 2, HfCase{}, 240);
  none->geom.count = 0;
  EXPECT_EQ(run(*none), 0x80071201u);
  auto flat = gctest::make_setup(img, 4, 32, 50, 30, 2, HfCase{}, 240);
  flat->geom.height = 0;
  EXPECT_EQ(run(*flat), 0x80071301u);
  auto narrow = gctest::make_setup(img, 4, 32, 50, 30, 2, HfCase{}, 240);
  narrow->geom.width = 0;
  EXPECT_EQ(run(*narrow), 0x80071301u);
}

// A field too wide for the labelling buffer: free cutting cannot label it,
// every CCB goes to its nominal cell and the answer is 2.
TEST_P(HfMemory, FailedFreeLabellingLeavesNominalCells) {
  testkit::Bitmap img(8400, 80);
  for (int i = 0; i < 5; ++i) img.fill_rect(100 + i * 1600, 25, 140 + i * 1600, 55);
  auto s = gctest::make_setup(img, 8, 40, 8380, 50, 5, HfCase{.free_mode = true}, 240);
  EXPECT_EQ(run(*s), 2u);
  for (int i = 0; i < 5; ++i) {
    const CCB& c = s->ccbs[i];
    EXPECT_NE(c.image_state & kPosNominal, 0) << i;
    EXPECT_EQ(std::memcmp(c.ink, c.cell, sizeof c.ink), 0) << i;
    EXPECT_NE(c.state & glyphcore::kCcbRejected, 0) << i;
  }
}

// Free mode: a katakana with its voiced mark drawn as two dots is one
// character, and the CCBs come in order.
TEST_P(HfMemory, AVoicedMarkOfTwoDotsStaysWithItsKana) {
  HandPlan p;
  p.font = testkit::Font::KleeOneBold;
  p.seed = 9;
  p.slots = {HandSlot{U'カ', HandFault::VoicedDots}, HandSlot{U'ク'}, HandSlot{U'コ', HandFault::VoicedDots}};
  const HandField f = testkit::draw_hand_field(p);
  auto s = gctest::make_setup(f, 3, HfCase{.categories = 0x10, .free_mode = true}, 240);
  ASSERT_EQ(run(*s), 0u);
  s->write_png("voiced");
  for (int i = 0; i < 3; ++i) {
    const CCB& c = s->ccbs[i];
    const testkit::InkBox b{c.ink[0], c.ink[1], c.ink[2], c.ink[3]};
    const testkit::HandGlyph& g = f.glyphs[i];
    EXPECT_EQ(testkit::ink_inside(g, b), g.ink) << i << ": base and both dots in one box";
    if (i > 0) {
      EXPECT_GT(c.ink[0], s->ccbs[i - 1].ink[0]) << "CCBs in order";
    }
  }
}

// A hyphen between two digits, in a field whose categories exclude it,
// joins neither neighbour.
TEST_P(HfMemory, AHyphenJoinsNeitherNeighbour) {
  HandPlan p;
  p.seed = 12;
  p.slots = {HandSlot{U'2'}, HandSlot{U' ', HandFault::Hyphen}, HandSlot{U'8'}};
  const HandField f = testkit::draw_hand_field(p);
  auto s = gctest::make_setup(f, 3, HfCase{.categories = 0x04, .free_mode = true}, 240);
  ASSERT_EQ(run(*s), 0u);
  s->write_png("hyphen");
  for (int i = 0; i < 3; ++i) {
    const CCB& c = s->ccbs[i];
    const testkit::InkBox b{c.ink[0], c.ink[1], c.ink[2], c.ink[3]};
    int centres = 0;
    for (const testkit::HandGlyph& g : f.glyphs) centres += holds(b, g.centre_x, g.centre_y);
    EXPECT_EQ(centres, 1) << "CCB " << i;
  }
}

// A too-wide flat group: 90 % of the pitch stays whole, wider ones become
// trunc(w / 0.85p) + 1 strips.
TEST_P(HfMemory, EvenSplitOfAWideGroup) {
  const int pitch = 60, n = 8;
  for (int percent : {90, 200, 300}) {
    testkit::Bitmap img(pitch * n + 32, 120);
    // Narrow tall strokes set the typical width; then the wide flat bar.
    for (int i = 0; i < 4; ++i) img.fill_rect(20 + i * 30, 40, 29 + i * 30, 80);
    const int w = pitch * percent / 100;
    img.fill_rect(160, 60, 160 + w - 1, 75);
    auto s = gctest::make_setup(img, 16, 60, pitch * n, 60, n, HfCase{.free_mode = true}, 240);
    ASSERT_EQ(run(*s), 0u);
    int strips = 0;
    for (const testkit::InkBox& b : s->boxes())
      if (b.x >= 160) ++strips;
    const int expected = percent == 90 ? 1 : static_cast<int>(w / (0.85 * pitch)) + 1;
    EXPECT_EQ(strips, expected) << percent << " %";
  }
}

// More groups than positions: nothing is written past the last CCB (the
// array ends its allocation, so AddressSanitizer sees any such write).
TEST_P(HfMemory, MoreGroupsThanPositionsStopAtTheLastCcb) {
  HandPlan p;
  p.seed = 31;
  p.text = U"0123456789";
  const HandField f = testkit::draw_hand_field(p);
  auto s = gctest::make_setup(f, 4, HfCase{.free_mode = true}, 240);
  ASSERT_EQ(run(*s), 0u);
  for (int i = 0; i < 4; ++i) EXPECT_NE(s->ccbs[i].ink[2], 0) << i;
  // Wide touching masses too: the separation's pieces stop there as well.
  const testkit::HandMass m = testkit::draw_touching(U"4807", testkit::TouchKind::Overlap, 2, 240, 3);
  auto t = gctest::make_setup(m.image, m.box.x, m.box.y + m.box.height / 2, m.box.width, m.box.height + 4, 2,
                              HfCase{.free_mode = true, .flags = kHfSplitTouching}, 240);
  EXPECT_EQ(run(*t), 0u);
}

// Pastes masses side by side on one line, 12 dots apart.
struct Line {
  testkit::Bitmap image;
  std::vector<testkit::HandGlyph> glyphs;
  int x0 = 0, x1 = 0, top = 0, bottom = 0;
};
Line paste(const std::vector<testkit::HandMass>& masses) {
  int w = 32, h = 0;
  for (const testkit::HandMass& m : masses) w += m.box.width + 12, h = std::max(h, m.box.height);
  Line out;
  out.image = testkit::Bitmap((w + 32 + 15) / 16 * 16, h + 40);
  int x = 32;
  out.x0 = x;
  out.top = 20;
  out.bottom = 20 + h - 1;
  for (const testkit::HandMass& m : masses) {
    const int dx = x - m.box.x, dy = 20 + h - (m.box.y + m.box.height);
    for (int y = 0; y < m.image.height(); ++y)
      for (int xx = 0; xx < m.image.width(); ++xx)
        if (m.image.get(xx, y) && out.image.in(xx + dx, y + dy)) out.image.set(xx + dx, y + dy);
    for (testkit::HandGlyph g : m.glyphs) {
      g.box.x += dx, g.box.y += dy, g.centre_x += dx, g.centre_y += dy;
      out.glyphs.push_back(std::move(g));
    }
    x += m.box.width + 12;
  }
  out.x1 = x - 12;
  return out;
}

// Through the cutter, a touching pair becomes two CCBs with their cut marks;
// a mass that cannot be split stays one character and the field stands.
TEST_P(HfMemory, ATouchingPairBecomesTwoCcbs) {
  const Line line = paste({testkit::draw_touching(U"3", testkit::TouchKind::Overlap, 1, 240, 2),
                           testkit::draw_touching(U"27", testkit::TouchKind::JoinedBottom, 0, 240, 17),
                           testkit::draw_touching(U"5", testkit::TouchKind::Overlap, 1, 240, 4)});
  const int h = line.bottom - line.top + 1;
  auto s = gctest::make_setup(line.image, line.x0 - 4, (line.top + line.bottom) / 2, line.x1 - line.x0 + 9, h + 6, 4,
                              HfCase{.free_mode = true, .flags = kHfSplitTouching}, 240);
  ASSERT_EQ(run(*s), 0u);
  s->write_png("touching_pair");
  for (int i = 0; i < 4; ++i) {
    const CCB& c = s->ccbs[i];
    ASSERT_NE(c.ink[2], 0) << i;
    const testkit::InkBox b{c.ink[0], c.ink[1], c.ink[2], c.ink[3]};
    EXPECT_TRUE(holds(b, line.glyphs[i].centre_x, line.glyphs[i].centre_y)) << i;
  }
  const CCB& a = s->ccbs[1];
  const CCB& b = s->ccbs[2];
  EXPECT_NE(a.image_state & kPosTouchPiece, 0);
  EXPECT_NE(b.image_state & kPosTouchPiece, 0);
  EXPECT_NE(a.image_state & kPosRight, 0) << "cut on its right";
  EXPECT_NE(b.image_state & kPosLeft, 0) << "cut on its left";
  EXPECT_NE(a.mode & kCutBorder, 0);
  EXPECT_NE(b.mode & kCutBorder, 0);
  EXPECT_EQ(s->ccbs[0].image_state & kPosTouchPiece, 0);

  // A solid bar between two glyphs cannot be split: one character, no failure.
  testkit::HandMass bar;
  bar.image = testkit::Bitmap(120, 60);
  bar.image.fill_rect(10, 25, 100, 50);
  bar.box = testkit::InkBox{10, 25, 91, 26};
  const Line solid = paste({testkit::draw_touching(U"3", testkit::TouchKind::Overlap, 1, 240, 2), bar,
                            testkit::draw_touching(U"5", testkit::TouchKind::Overlap, 1, 240, 4)});
  auto t = gctest::make_setup(solid.image, solid.x0 - 4, (solid.top + solid.bottom) / 2, solid.x1 - solid.x0 + 9,
                              solid.bottom - solid.top + 7, 4, HfCase{.free_mode = true, .flags = kHfSplitTouching},
                              240);
  EXPECT_EQ(run(*t), 0u);
  t->write_png("solid_bar");
}

// Cell mode: two glyphs that touch across their cell border are one
// component; the cell left without a group takes the part that reaches into
// it, so both cells hold their own glyph.
TEST_P(HfMemory, TouchingGlyphsAcrossACellBorderAreSeparated) {
  const testkit::HandMass m = testkit::draw_touching(U"08", testkit::TouchKind::Overlap, 2, 240, 21);
  const int split = static_cast<int>((m.glyphs[0].box.x + m.glyphs[0].box.width + m.glyphs[1].box.x) / 2);
  const int half = std::max(split - m.box.x, m.box.x + m.box.width - split) + 6;
  testkit::Bitmap img(m.image.width() + 64, m.image.height() + 20);
  for (int y = 0; y < m.image.height(); ++y)
    for (int x = 0; x < m.image.width(); ++x)
      if (m.image.get(x, y)) img.set(x + 32, y + 10);
  auto s = gctest::make_setup(img, split + 32 - half, 10 + m.box.y + m.box.height / 2, 2 * half, m.box.height + 8, 2,
                              HfCase{}, 240);
  ASSERT_EQ(run(*s), 0u);
  s->write_png("border_separation");
  for (int i = 0; i < 2; ++i) {
    const CCB& c = s->ccbs[i];
    ASSERT_NE(c.ink[2], 0) << i;
    const testkit::InkBox b{c.ink[0] - 32, c.ink[1] - 10, c.ink[2], c.ink[3]};
    EXPECT_TRUE(holds(b, m.glyphs[i].centre_x, m.glyphs[i].centre_y)) << i;
    EXPECT_FALSE(holds(b, m.glyphs[1 - i].centre_x, m.glyphs[1 - i].centre_y)) << i;
  }
}


// A printed-ANK field sent to this cutter is built as the driver builds it
// (its hand-cutter flag set): exactly its positions, and the cut stays in
// them (the array ends its allocation).
TEST_P(HfMemory, APrintedAnkFieldKeepsToItsPositions) {
  HandPlan p;
  p.seed = 41;
  p.text = U"7012";
  const HandField f = testkit::draw_hand_field(p);
  for (bool free_mode : {false, true}) {
    auto s = gctest::make_setup(f, 4, HfCase{.kind = 0x60, .free_mode = free_mode}, 240);
    EXPECT_NE(s->field.cut_flags & gctest::kCutByHandCutter, 0);
    EXPECT_NE(s->ccbs[3].state & glyphcore::kCcbLastOfField, 0);
    EXPECT_EQ(s->ccbs[0].state & glyphcore::kCcbExtraPosition, 0);
    ASSERT_EQ(run(*s), 0u);
    for (int i = 0; i < 4; ++i) EXPECT_TRUE(holds(s->boxes().at(static_cast<size_t>(i)), f.glyphs[i].centre_x,
                                                  f.glyphs[i].centre_y)) << i;
  }
  // Without the flag the same field would get two extra positions on each
  // side: the caller sizes the array for them.
  FLDFMT plain{};
  plain.kind = 0x60;
  plain.positions = 4;
  std::vector<CCB> room(8);
  uint16_t extra = 0;
  EXPECT_EQ(setup_ccb(room.data(), &plain, nullptr, 0, &extra), 8u);
  EXPECT_EQ(extra, 2);
}

// Given cells: a box reports only the sides its cell's side table allows.
TEST_P(HfMemory, GivenCellsKeepToTheirSideTable) {
  testkit::Bitmap img(128, 80);
  img.fill_rect(20, 25, 49, 55);  // fills cell 0 from edge to edge
  img.fill_rect(70, 25, 99, 55);  // and cell 1
  auto s = gctest::make_setup(img, 20, 40, 80, 40, 2, HfCase{}, 240);
  const uint16_t allowed[2] = {kPosLeft, kPosSides};
  for (int i = 0; i < 2; ++i) {
    CCB& c = s->ccbs[i];
    c.image_state = static_cast<uint16_t>(kPosGivenCell | allowed[i]);
    c.cell[0] = static_cast<uint16_t>(20 + 50 * i);
    c.cell[1] = 25;
    c.cell[2] = 30;
    c.cell[3] = 31;
  }
  ASSERT_EQ(run(*s), 0u);
  EXPECT_EQ(s->ccbs[0].image_state & kPosSides, kPosLeft);
  EXPECT_EQ(s->ccbs[1].image_state & kPosSides, kPosSides);
}

// Given cells whose frame was erased: a stroke that crosses a side the
// frame step marked keeps its ink beyond the line, up to where it ends; a
// side not marked, and the neighbour's own character, stay as they were,
// and a box keeps no side its cell's side table does not allow.
TEST_P(HfMemory, AStrokeCrossingAMarkedSideOfAGivenCellKeepsItsInkBeyondIt) {
  struct Case {
    const char* name;
    uint16_t marked;                  // preset sides of cell 0
    int sx0, sy0, sx1, sy1;           // the stroke from inside cell 0
    int want_x0, want_y0, want_x1, want_y1;
  };
  // Cell 0 spans x 20-49, cell 1 x 70-99, both y 25-55; the erased line
  // lay in between. The character in cell 0 is x 25-44, y 30-50.
  const Case cases[] = {
      {"right side crossed", kPosRight, 40, 40, 57, 42, 25, 30, 57, 50},
      {"right side not marked", 0, 40, 40, 57, 42, 25, 30, 49, 50},
      {"bottom crossed", kPosBottom, 30, 45, 32, 63, 25, 30, 44, 63},
      {"top crossed", kPosTop, 30, 17, 32, 35, 25, 17, 44, 50},
      {"left crossed", kPosLeft, 12, 34, 28, 36, 12, 30, 44, 50},
  };
  for (const Case& c : cases) {
    testkit::Bitmap img(128, 80);
    img.fill_rect(25, 30, 44, 50);
    img.fill_rect(c.sx0, c.sy0, c.sx1, c.sy1);
    img.fill_rect(78, 30, 92, 50);  // cell 1's character
    auto s = gctest::make_setup(img, 20, 40, 80, 31, 2, HfCase{}, 240);
    for (int i = 0; i < 2; ++i) {
      CCB& cc = s->ccbs[i];
      cc.kind |= 0x02;  // a black-frame field: no vertical search
      cc.image_state = static_cast<uint16_t>(kPosGivenCell | (i == 0 ? c.marked : 0));
      cc.cell[0] = static_cast<uint16_t>(20 + 50 * i);
      cc.cell[1] = 25;
      cc.cell[2] = 30;
      cc.cell[3] = 31;
    }
    ASSERT_EQ(run(*s), 0u) << c.name;
    const CCB& first = s->ccbs[0];
    EXPECT_EQ(first.ink[0], c.want_x0) << c.name;
    EXPECT_EQ(first.ink[1], c.want_y0) << c.name;
    EXPECT_EQ(first.ink[0] + first.ink[2] - 1, c.want_x1) << c.name;
    EXPECT_EQ(first.ink[1] + first.ink[3] - 1, c.want_y1) << c.name;
    EXPECT_EQ(first.image_state & kPosSides & ~c.marked, 0) << c.name;
    const CCB& second = s->ccbs[1];
    EXPECT_EQ(second.ink[0], 78) << c.name;
    EXPECT_EQ(second.ink[0] + second.ink[2] - 1, 92) << c.name;
    EXPECT_EQ(second.image_state & kPosSides, 0) << c.name;
  }
}

// Free mode over given cells whose border the ink touches (first CCB +6
// bit 15): a character standing on a short tail along its bottom loses the
// tail, and the CCB says it lies above it and touched the right border.
TEST_P(HfMemory, ACharacterOnABorderTailIsSplitAboveIt) {
  testkit::Bitmap img(128, 80);
  img.fill_rect(20, 10, 44, 30);  // one run
  img.fill_rect(20, 31, 24, 40);  // two legs
  img.fill_rect(40, 31, 44, 40);
  img.fill_rect(20, 41, 60, 43);  // the tail: one run, three rows
  auto s = gctest::make_setup(img, 16, 27, 60, 40, 1, HfCase{.free_mode = true, .flags = kHfSplitTouching}, 240);
  CCB& c = s->ccbs[0];
  c.image_state = static_cast<uint16_t>(kPosGivenCell | kPosRight);
  c.cell[0] = 16, c.cell[1] = 8, c.cell[2] = 60, c.cell[3] = 40;
  ASSERT_EQ(run(*s), 0u);
  EXPECT_EQ(c.ink[0], 20);
  EXPECT_EQ(c.ink[1], 10);
  EXPECT_EQ(c.ink[2], 25);
  EXPECT_EQ(c.ink[3], 31) << "the tail is cut off";
  EXPECT_NE(c.mode & kCutContinues, 0);
  EXPECT_NE(c.mode & kSplitRightSide, 0);
  EXPECT_EQ(c.mode & kSplitLeftSide, 0);
  // A two-run part taller than half the box keeps the character whole.
  testkit::Bitmap tall(128, 80);
  tall.fill_rect(20, 10, 44, 14);
  tall.fill_rect(20, 15, 24, 40);
  tall.fill_rect(40, 15, 44, 40);
  tall.fill_rect(20, 41, 60, 43);
  auto t = gctest::make_setup(tall, 16, 27, 60, 40, 1, HfCase{.free_mode = true, .flags = kHfSplitTouching}, 240);
  t->ccbs[0].image_state = static_cast<uint16_t>(kPosGivenCell | kPosRight);
  t->ccbs[0].cell[0] = 16, t->ccbs[0].cell[1] = 8, t->ccbs[0].cell[2] = 60, t->ccbs[0].cell[3] = 40;
  ASSERT_EQ(run(*t), 0u);
  EXPECT_EQ(t->ccbs[0].ink[3], 34);
  EXPECT_EQ(t->ccbs[0].mode & kCutContinues, 0);
}

// A too-wide group of two parts joined by a thin link is split at the
// link's low-ink column, before any touching separation: two CCBs, each
// with its part and the marks of its cut side.
TEST_P(HfMemory, AThinLinkIsCutAtItsColumnGap) {
  testkit::Bitmap img(224, 80);
  img.fill_rect(10, 20, 33, 59);    // position 0
  img.fill_rect(60, 20, 83, 59);    // positions 1 and 2: two parts
  img.fill_rect(84, 39, 99, 40);    // and their link, two rows
  img.fill_rect(100, 20, 123, 59);
  img.fill_rect(160, 20, 183, 59);  // position 3
  auto s = gctest::make_setup(img, 0, 40, 200, 50, 4, HfCase{.free_mode = true, .flags = kHfSplitTouching}, 240);
  ASSERT_EQ(run(*s), 0u);
  s->write_png("column_gap");
  const CCB& a = s->ccbs[1];
  const CCB& b = s->ccbs[2];
  EXPECT_EQ(a.ink[0], 60);
  EXPECT_LT(a.ink[0] + a.ink[2], 101);
  EXPECT_EQ(b.ink[0], 100);
  EXPECT_EQ(b.ink[0] + b.ink[2] - 1, 123);
  EXPECT_NE(a.image_state & kPosRight, 0);
  EXPECT_NE(b.image_state & kPosLeft, 0);
  EXPECT_NE(a.image_state & kPosTouchPiece, 0);
  EXPECT_EQ(s->ccbs[3].ink[0], 160);
}


// Cell mode: a character whose ink runs on past its window's edge into its
// neighbour's cell, as wide and tall as a part of a character there, ends
// at that edge with the border mark; one whose ink stops short of the edge
// has no mark.
TEST_P(HfMemory, ABoxMeetingItsNeighboursInkAtTheWindowEdgeIsMarked) {
  for (int reach : {2, 30}) {
    testkit::Bitmap img(128, 80);
    img.fill_rect(5, 5, 30, 15);       // cell 0's own character, high
    img.fill_rect(reach, 20, 79, 60);  // cell 1's character reaches back into cell 0
    // A kanji field: no handler joins the two.
    auto s = gctest::make_setup(img, 0, 40, 80, 50, 2, HfCase{.kind = 0x90}, 240);
    ASSERT_EQ(run(*s), 0u);
    const CCB& c = s->ccbs[1];
    if (reach == 2) {
      EXPECT_NE(c.mode & kCutBorder, 0);
      EXPECT_GT(c.ink[0], reach);
    } else {
      EXPECT_EQ(c.mode & kCutBorder, 0);
      EXPECT_EQ(c.ink[0], reach);
    }
    EXPECT_EQ(s->ccbs[0].ink[0], 5);
    EXPECT_EQ(s->ccbs[0].ink[3], 11);
  }
}

INSTANTIATE_TEST_SUITE_P(Placements, HfMemory,
                         ::testing::Values(0u, glyphcore::kKeyScopedWork, glyphcore::kKeyPrivateHeap));

// An allocation failure injected at each allocation of a cut gives the
// documented codes, never a leak or a crash.
TEST(HfMemoryFailure, EveryAllocationFailureGivesItsCode) {
  const testkit::HandMass m = testkit::draw_touching(U"27", testkit::TouchKind::JoinedBottom, 0, 240, 17);
  HandPlan p;
  p.seed = 77;
  p.slots = {HandSlot{U'5', HandFault::DetachedBar}, HandSlot{U'4', HandFault::CrossRight, 8}, HandSlot{U'1'}};
  const HandField f = testkit::draw_hand_field(p);
  // A thin link for the column-gap split, and a character on a border tail.
  testkit::Bitmap link(224, 80);
  link.fill_rect(10, 20, 33, 59);
  link.fill_rect(60, 20, 83, 59);
  link.fill_rect(84, 39, 99, 40);
  link.fill_rect(100, 20, 123, 59);
  link.fill_rect(160, 20, 183, 59);
  testkit::Bitmap tail(128, 80);
  tail.fill_rect(20, 10, 44, 30);
  tail.fill_rect(20, 31, 24, 40);
  tail.fill_rect(40, 31, 44, 40);
  tail.fill_rect(20, 41, 60, 43);
  for (uint32_t key : {0u, glyphcore::kKeyScopedWork, glyphcore::kKeyPrivateHeap}) {
    Vesk_Moji_Recog_Key = key;
    for (bool free_mode : {false, true}) {
      const HfCase touching{.free_mode = free_mode, .flags = kHfSplitTouching};
      const std::vector<std::function<std::unique_ptr<gctest::HfSetup>()>> fields = {
          [&] {
            return gctest::make_setup(m.image, m.box.x, m.box.y + m.box.height / 2, m.box.width, m.box.height + 4, 2,
                                      touching, 240);
          },
          [&] { return gctest::make_setup(f, 3, HfCase{.free_mode = free_mode}, 240); },
          [&] { return gctest::make_setup(link, 0, 40, 200, 50, 4, touching, 240); },
          [&] {
            auto s = gctest::make_setup(tail, 16, 27, 60, 40, 1, touching, 240);
            s->ccbs[0].image_state = static_cast<uint16_t>(kPosGivenCell | kPosRight);
            s->ccbs[0].cell[0] = 16, s->ccbs[0].cell[1] = 8, s->ccbs[0].cell[2] = 60, s->ccbs[0].cell[3] = 40;
            return s;
          },
      };
      for (const auto& make : fields) {
        uint64_t requests = 0;
        {
          auto probe = make();
          glyphcore::WorkMemWatch watch;
          ASSERT_EQ(probe->run(), 0u);
          requests = watch.requests();
        }
        // (Given cells in cell mode take no work memory at all.)
        for (uint64_t k = 1; k <= requests; ++k) {
          auto s = make();
          glyphcore::WorkMemWatch watch(k);
          const uint32_t rc = s->run();
          EXPECT_TRUE(rc == 0 || rc == 0xB0071501u || rc == 0x80070501u)
              << std::hex << rc << " at request " << std::dec << k << " key " << key;
          EXPECT_EQ(watch.outstanding(), 0u);
        }
      }
    }
  }
  Vesk_Moji_Recog_Key = 0;
}

}  // namespace
