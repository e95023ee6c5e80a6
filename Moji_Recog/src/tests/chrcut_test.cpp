// Character image cut: plain copy, shrink without ink loss, normalised form
// and its fallback, doubling, the whole-box test and the state bits.
#include "Moji_Recog/src/hfld/chrcut.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "Moji_Recog/src/ctl/workmem.h"
#include "testkit/bitdraw.h"

namespace {

// Wraps a packed bitmap and a zeroed CCB. image() reads engine back as the side of the square
// output image.
struct Field {
  testkit::PackedImage packed;
  std::unique_ptr<CCB> ccb = std::make_unique<CCB>();
  explicit Field(const testkit::Bitmap& b) : packed(b.to_word_order()) {
    std::memset(ccb.get(), 0, sizeof(CCB));
    ccb->position = 3;
    ccb->engine = 64;
    ccb->kind = 0x90;
  }
  // ink holds the box as x, y, width, height.
  void box(int x, int y, int w, int h) {
    ccb->ink[0] = static_cast<uint16_t>(x);
    ccb->ink[1] = static_cast<uint16_t>(y);
    ccb->ink[2] = static_cast<uint16_t>(w);
    ccb->ink[3] = static_cast<uint16_t>(h);
  }
  // Passes the packed words, their stride and height, and the requested form to chr_imgnml; 0
  // means success.
  uint32_t cut(uint16_t form) {
    CHR_CUT q{ccb.get(), packed.bits.data(), static_cast<uint16_t>(packed.stride), form,
              static_cast<uint16_t>(packed.height)};
    return chr_imgnml(&q);
  }
  // Decodes ccb->image as a side × side word-order bitmap with side / 8 bytes per row; for
  // example, 64 gives 8.
  testkit::Bitmap image() const {
    const int side = ccb->engine;
    return testkit::Bitmap::from_word_order(ccb->image, static_cast<size_t>(side / 8), side, side);
  }
};

// A box exactly 64 wide is copied unchanged, and rows 40 to 63 of the output stay blank. cut_value
// must equal the count of black pixels copied.
TEST(CharacterCut, CopiesABoxExactlyAsWideAsTheSide) {
  testkit::Bitmap b = testkit::Bitmap::random(100, 80, 0.3, 5);
  Field f(b);
  f.box(7, 9, 64, 40);
  ASSERT_EQ(f.cut(2), 0u);
  const testkit::Bitmap out = f.image();
  testkit::Bitmap expected(64, 64);
  size_t black = 0;
  for (int r = 0; r < 40; ++r)
    for (int c = 0; c < 64; ++c)
      if (b.get(7 + c, 9 + r)) expected.set(c, r), ++black;
  EXPECT_EQ(testkit::describe_difference(expected, out), "");
  EXPECT_EQ(f.ccb->norm_box[2], 64);
  EXPECT_EQ(f.ccb->norm_box[3], 40);
  EXPECT_EQ(f.ccb->image_row_bytes, 8);
  EXPECT_EQ(f.ccb->cut_value, black);
  EXPECT_EQ(f.ccb->image_state, 0x000A);  // form 2, ready
}

// 300 × 100 at side 64: 64 wide and 22 high (the last line takes the rest),
// and every source ink pixel falls in a black output pixel's run.
TEST(CharacterCut, ShrinksWithoutLosingInk) {
  testkit::Bitmap b = testkit::Bitmap::random(320, 110, 0.002, 9);
  // Sets ink at the box's last pixel (309, 104), so the final run in both directions must turn
  // black.
  b.set(10 + 299, 5 + 99);  // the far corner
  Field f(b);
  f.box(10, 5, 300, 100);
  ASSERT_EQ(f.cut(2), 0u);
  EXPECT_EQ(f.ccb->norm_box[2], 64);
  EXPECT_EQ(f.ccb->norm_box[3], 22);
  const testkit::Bitmap out = f.image();
  for (int y = 0; y < 100; ++y)
    for (int x = 0; x < 300; ++x) {
      if (!b.get(10 + x, 5 + y)) continue;
      // The runs holding (x, y): output k covers trunc(k × 300 / 64) onwards.
      int k = 0, i = 0;
      while ((k + 1) * 300 / 64 <= x) ++k;
      while ((i + 1) * 300 / 64 <= y) ++i;
      // For example, x = 299 gives k = 63, since (63 + 1) × 300 / 64 = 300 is past it.
      ASSERT_TRUE(out.get(k, i)) << x << "," << y;
    }
  // And no black output pixel without ink in its run.
  for (int i = 0; i < 22; ++i)
    for (int k = 0; k < 64; ++k) {
      if (!out.get(k, i)) continue;
      bool ink = false;
      // The loop stops at 100 because the last line's run would otherwise reach row 103.
      for (int y = i * 300 / 64; y < std::min(100, (i + 1) * 300 / 64); ++y)
        for (int x = k * 300 / 64; x < (k + 1) * 300 / 64; ++x) ink = ink || b.get(10 + x, 5 + y);
      EXPECT_TRUE(ink) << k << "," << i;
    }
}

// A 14 × 64 box around a 10 × 60 bar. Kinds 0x90 and 0xA0 keep form 4, while kind 0x40 ends as a
// plain copy in form 2.
TEST(CharacterCut, NormalisesOrFallsBackToAPlainCopy) {
  testkit::Bitmap b(80, 80);
  b.fill_rect(20, 10, 29, 69);
  struct Case {
    uint16_t kind;
    uint16_t form;  // held afterwards
  };
  for (const Case& c : {Case{0x90, 4}, Case{0xA0, 4}, Case{0x40, 2}}) {
    Field f(b);
    f.ccb->kind = c.kind;
    f.ccb->engine = c.kind == 0xA0 ? 48 : 64;
    f.box(18, 8, 14, 64);
    ASSERT_EQ(f.cut(4), 0u) << c.kind;
    EXPECT_EQ(f.ccb->image_state & kImageFormBits, c.form) << c.kind;
    EXPECT_GT(f.ccb->cut_value, 0) << c.kind;
    // Row bytes follow the side: 64 gives 8 and 48 gives 6.
    EXPECT_EQ(f.ccb->image_row_bytes, f.ccb->engine / 8) << c.kind;
    if (c.form == 2) {
      EXPECT_EQ(f.ccb->norm_box[3], 64);  // a copy, as tall as the box
    } else {
      EXPECT_LE(f.ccb->norm_box[3], f.ccb->engine);
    }
  }
}

// Mode 0x0004 doubles lines (height 5 to 10) and 0x0008 doubles pixels (width 5 to 10); either way
// the 25 inked pixels count twice, giving 50.
TEST(CharacterCut, DoublesLinesOrPixelsBeforeAPlainCopy) {
  testkit::Bitmap b(40, 40);
  b.fill_rect(5, 5, 9, 9);
  for (uint16_t mode : {0x0004, 0x0008}) {
    Field f(b);
    f.ccb->mode = mode;
    f.box(5, 5, 5, 5);
    ASSERT_EQ(f.cut(2), 0u);
    EXPECT_EQ(f.ccb->norm_box[2], mode == 8 ? 10 : 5);
    EXPECT_EQ(f.ccb->norm_box[3], mode == 4 ? 10 : 5);
    EXPECT_EQ(f.ccb->cut_value, 50);
  }
  Field f(b);
  f.ccb->mode = 0x0004;
  f.box(5, 5, 5, 5);
  // With the watch in place the doubling cut fails with kCutNoMemory, leaving image_state 0 and no
  // work area outstanding.
  glyphcore::WorkMemWatch watch(1);
  EXPECT_EQ(f.cut(2), kCutNoMemory);
  EXPECT_EQ(f.ccb->image_state, 0);
  EXPECT_EQ(watch.outstanding(), 0u);
}

// Each case overruns the 64 × 50 image by one pixel, for example 40 + 25 = 65 columns. The box
// that exactly fits succeeds.
TEST(CharacterCut, RefusesBoxesLeavingTheImageWithNothingWritten) {
  testkit::Bitmap b(64, 50);  // four words a line
  b.fill_rect(0, 0, 63, 49);
  struct Case {
    const char* what;
    int x, y, w, h;
    uint16_t form;
  };
  const Case cases[] = {
      {"right, copy", 40, 0, 25, 10, 2}, {"bottom, copy", 0, 45, 10, 6, 2},
      {"right, normalised", 60, 0, 5, 10, 4}, {"bottom, normalised", 0, 49, 5, 2, 4},
      {"bottom, shrink", 0, 0, 64, 51, 2},
  };
  for (const Case& c : cases) {
    Field f(b);
    f.box(c.x, c.y, c.w, c.h);
    // The 0x5A pattern shows any write to the output.
    std::memset(f.ccb->image, 0x5A, sizeof f.ccb->image);
    EXPECT_EQ(f.cut(c.form), kCutOutside) << c.what;
    EXPECT_EQ(f.ccb->image[0], 0x5A) << c.what;
    EXPECT_EQ(f.ccb->image_state, 0) << c.what;
    EXPECT_EQ(f.ccb->norm_box[2], 0) << c.what;
  }
  Field edge(b);
  edge.box(0, 0, 64, 50);
  EXPECT_EQ(edge.cut(2), 0u);
}

// The state bits decide whether anything is written. 0x000A, 0x0001 and 0x0400 are left alone. A
// form-3 request and an empty box set bit 0 (0x0009, 0x000B), and form 4 replaces form 2 (0x000C).
TEST(CharacterCut, StateBitsDecideWhatIsDone) {
  testkit::Bitmap b(32, 32);
  b.fill_rect(4, 4, 8, 8);
  struct Case {
    const char* what;
    uint16_t state_before;
    uint16_t form;
    int width;
    uint16_t state_after;
    bool writes;
  };
  const Case cases[] = {
      {"already form 2", 0x000A, 2, 5, 0x000A, false},
      {"blank", 0x0001, 2, 5, 0x0001, false},
      {"nominal cell", 0x0400, 4, 5, 0x0400, false},
      {"other form marks blank", 0x0000, 3, 5, 0x0009, false},
      {"empty box marks blank", 0x0000, 2, 0, 0x000B, true},
      {"form 4 over form 2", 0x000A, 4, 5, 0x000C, true},
  };
  for (const Case& c : cases) {
    Field f(b);
    f.ccb->image_state = c.state_before;
    f.box(4, 4, c.width, 5);
    std::memset(f.ccb->image, 0x5A, sizeof f.ccb->image);
    EXPECT_EQ(f.cut(c.form), 0u) << c.what;
    EXPECT_EQ(f.ccb->image_state, c.state_after) << c.what;
    EXPECT_EQ(f.ccb->image[0] != 0x5A, c.writes) << c.what;
    // ccb_chk_blank must report bit 0 of the resulting state.
    EXPECT_EQ(ccb_chk_blank(f.ccb.get()), c.state_after & 1u) << c.what;
  }
}

}  // namespace
