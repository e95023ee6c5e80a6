// Field image cleaning and the field post-step: the built-in filter on
// drawn images, PREPIXEL through a recording double, the check-box pass,
// the kanji after-processing and the post-step's dispatch by kind.
#include "Moji_Recog/src/field/fldpost.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "Moji_Recog/src/ctl/params.h"
#include "Moji_Recog/src/ctl/workmem.h"
#include "Moji_Recog/src/dicwrite.h"
#include "testkit/bitdraw.h"
#include "testkit/sandbox.h"
#include "testkit/testenv.h"

namespace {

using testkit::Env;
using testkit::lines_of;

using namespace glyphcore;
using testkit::Bitmap;

// ---------------------------------------------------------------------------
// Built-in noise filter
// ---------------------------------------------------------------------------
TEST(NoiseFilter, ErasesWhatTheSizeRulesName) {
  // A: a 2x2 speck; B: a 5x5 ring of 16 pixels with F, a 1-pixel speck,
  // inside its box; C: a 3x4 block of 12 pixels; D: a long stroke; E: a
  // 1-pixel speck.
  const Bitmap in = Bitmap::from_text({
      "##..........................",
      "##....#####...###...........",
      "......#...#...###...........",
      "......#.#.#...###......#....",
      "......#...#...###...........",
      "......#####.................",
      "............................",
      "############################",
  });
  // One row of the filter table: the speck width and height and the pixel limit passed to
  // fld_noise_filter, the count it must answer, and the rows expected afterwards, where an empty
  // row list means the image must come back exactly as drawn.
  struct Case {
    const char* what;
    uint32_t x, y, limit;
    int erased;
    std::vector<const char*> out;
  };
  // The erased counts add up piece by piece: A's 4 pixels plus the single pixels E and F give 6; a
  // limit of 12 adds C's 12 for 18; a limit of 16 adds the ring's 16 for 34. With a 1x1 speck size
  // only E and F go, 2 in all, and A's 2x2 stays. The long stroke is kept in every case.
  const std::vector<Case> cases = {
      {"specks only, the ring kept around its speck", 2, 2, 0, 6,
       {"............................", "......#####...###...........", "......#...#...###...........",
        "......#...#...###...........", "......#...#...###...........", "......#####.................",
        "............................", "############################"}},
      {"specks and the light block", 2, 2, 12, 18,
       {"............................", "......#####.................", "......#...#.................",
        "......#...#.................", "......#...#.................", "......#####.................",
        "............................", "############################"}},
      {"everything within 16 pixels", 2, 2, 16, 34,
       {"............................", "............................", "............................",
        "............................", "............................", "............................",
        "............................", "############################"}},
      {"the speck's size is inclusive", 1, 1, 0, 2,
       {"##..........................", "##....#####...###...........", "......#...#...###...........",
        "......#...#...###...........", "......#...#...###...........", "......#####.................",
        "............................", "############################"}},
      {"nothing", 0, 0, 0, 0, {}},
  };
  // Each case packs a fresh copy of the drawing, because the filter erases in place and a shared
  // buffer would carry one case's erasures into the next.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    testkit::PackedImage img = in.to_word_order();
    // The filter works on the packed image as 16-bit words with its row stride, and answers how
    // many pixels it erased.
    const int n = fld_noise_filter(reinterpret_cast<uint16_t*>(img.bits.data()), static_cast<uint32_t>(img.stride),
                                   static_cast<uint32_t>(img.width), static_cast<uint32_t>(img.height),
                                   kNoiseLabelCapacity, c.x, c.y, c.limit);
    EXPECT_EQ(n, c.erased);
    const Bitmap out = Bitmap::from_word_order(img.bits.data(), img.stride, img.width, img.height);
    // Both sides are compared as text, so a failing case prints its two drawings row by row.
    const Bitmap expected = c.out.empty() ? in : Bitmap::from_text(std::vector<std::string>(c.out.begin(), c.out.end()));
    EXPECT_EQ(out.to_text(), expected.to_text());
  }
}

// With the first work-memory allocation failing, the filter must answer -1, leave every byte of
// the image as it was, and hold no allocation afterwards.
TEST(NoiseFilter, FailedWorkAreaLeavesTheImage) {
  const Bitmap in = Bitmap::from_text({"#...", "..#.", "...."});
  testkit::PackedImage img = in.to_word_order();
  const std::vector<uint8_t> before = img.bits;
  WorkMemWatch watch(1);
  EXPECT_EQ(fld_noise_filter(reinterpret_cast<uint16_t*>(img.bits.data()), static_cast<uint32_t>(img.stride),
                             4, 3, kNoiseLabelCapacity, 2, 2, 0),
            -1);
  EXPECT_EQ(img.bits, before);
  EXPECT_EQ(watch.outstanding(), 0u);
}

// ---------------------------------------------------------------------------
// PREPIXEL
// ---------------------------------------------------------------------------
struct PrepixelCase {
  // order, smoothing and param go into the field format; x and y are the noise sizes handed to
  // fld_prepixel; edit makes the double change the image; calls are the log lines expected in
  // order; top_left_after is the pixel read back at (0, 0).
  const char* what;
  uint16_t order, smoothing, param;
  uint32_t x, y;
  bool edit;
  std::vector<std::string> calls;
  bool top_left_after;
};

TEST(Prepixel, CallsInTheirOrderWithThePageLibrarysRecords) {
  testkit::Sandbox sb;
  // The library folder points at the recording double, and the next environment variable names the
  // file it logs each call to.
  Env dir("QUORREL_LIB_DIR", PREPIXEL_DOUBLE_DIR);
  const std::string log = sb.root() + "/prepixel.log";
  Env logging("QUORREL_TEST_PREPIXEL_LOG", log);
  // 20 x 3 with the top left pixel black: 0x80 as the library sees it.
  Bitmap in(20, 3);
  in.set(0, 0);
  in.set(19, 2);
  // A noise_order of 1 logs noisecut before smooth, and 0 logs it after. The logged mode is
  // smoothing minus one: 2 gives 1, 3 gives 2, 1 gives 0. A smoothing of 0 drops the smooth call,
  // and a noise width of 0 drops noisecut. Only the edited cases lose their top-left pixel.
  const std::vector<PrepixelCase> cases = {
      {"noise cut first", 1, 2, 7, 5, 6, false,
       {"noisecut 20 3 4 200 300 box 0 0 19 2 size 5 6 first=80",
        "smooth 20 3 4 200 300 box 0 0 19 2 value 7 mode 1 size 5 6 first=80"},
       true},
      {"smoothing first", 0, 3, 0, 5, 6, false,
       {"smooth 20 3 4 200 300 box 0 0 19 2 value 0 mode 2 size 5 6 first=80",
        "noisecut 20 3 4 200 300 box 0 0 19 2 size 5 6 first=80"},
       true},
      {"smoothing in mode 0 chooses the noise sizes", 0, 1, 0, 5, 6, true,
       {"smooth 20 3 4 200 300 box 0 0 19 2 value 0 mode 0 size 5 6 first=80",
        "noisecut 20 3 4 200 300 box 0 0 19 2 size 3 4 first=80"},
       false},
      {"no smoothing asked", 1, 0, 0, 5, 6, true, {"noisecut 20 3 4 200 300 box 0 0 19 2 size 5 6 first=80"},
       false},
      {"no noise sizes", 1, 2, 0, 0, 6, false,
       {"smooth 20 3 4 200 300 box 0 0 19 2 value 0 mode 1 size 0 6 first=80"}, true},
  };
  for (const PrepixelCase& c : cases) {
    SCOPED_TRACE(c.what);
    // The log is removed first, so the lines compared come only from this case's calls.
    std::remove(log.c_str());
    // The edit variable lives only for this iteration, so the next case runs without it.
    std::unique_ptr<Env> edit = c.edit ? std::make_unique<Env>("QUORREL_TEST_PREPIXEL_EDIT", "1") : nullptr;
    FLDFMT f{};
    f.noise_order = c.order;
    f.smoothing = c.smoothing;
    f.smoothing_param = c.param;
    // A nonzero noise width and height make fld_prepixel_asks answer 1 even when smoothing is 0.
    // The noise sizes the library logs come from the call's x and y, as the 5 6 in the log shows.
    f.noise_width = 1;
    f.noise_height = 1;
    EXPECT_EQ(fld_prepixel_asks(f), 1);
    testkit::PackedImage img = in.to_word_order();
    EXPECT_EQ(fld_prepixel(f, reinterpret_cast<uint16_t*>(img.bits.data()), static_cast<uint32_t>(img.stride),
                           20, 3, 200, 300, c.x, c.y),
              0u);
    EXPECT_EQ(lines_of(log), c.calls);
    const Bitmap out = Bitmap::from_word_order(img.bits.data(), img.stride, 20, 3);
    EXPECT_EQ(out.get(0, 0), c.top_left_after);
    // The bottom-right pixel must survive the trip into the library's bit order and back.
    EXPECT_TRUE(out.get(19, 2)) << "back in word order";
    if (!c.edit) {
      EXPECT_EQ(img.bits, in.to_word_order().bits) << "a double that changes nothing leaves the image bit for bit";
    }
  }
}

// Without the library in its folder, the field asks for nothing, and fld_prepixel still answers 0
// and leaves the image as it was.
TEST(Prepixel, FieldsAskOnlyWhenTheLibraryLoads) {
  testkit::Sandbox sb;
  FLDFMT f{};
  f.smoothing = 1;
  {
    Env dir("QUORREL_LIB_DIR", sb.make_dir("empty"));
    EXPECT_EQ(fld_prepixel_asks(f), 0);
    Bitmap in(16, 2);
    in.set(3, 1);
    testkit::PackedImage img = in.to_word_order();
    EXPECT_EQ(fld_prepixel(f, reinterpret_cast<uint16_t*>(img.bits.data()), 2, 16, 2, 240, 240, 2, 2), 0u);
    EXPECT_EQ(Bitmap::from_word_order(img.bits.data(), img.stride, 16, 2), in);
  }
  Env dir("QUORREL_LIB_DIR", PREPIXEL_DOUBLE_DIR);
  struct Case {
    uint16_t smoothing, width, height;
    int asks;
  };
  // Smoothing alone is enough to ask. The noise sizes ask only when both width and height are
  // nonzero: 3 by 3 asks, 3 by 0 does not.
  for (const Case& c : {Case{1, 0, 0, 1}, Case{0, 3, 3, 1}, Case{0, 3, 0, 0}, Case{0, 0, 0, 0}}) {
    FLDFMT g{};
    g.smoothing = c.smoothing;
    g.noise_width = c.width;
    g.noise_height = c.height;
    EXPECT_EQ(fld_prepixel_asks(g), c.asks) << c.smoothing << " " << c.width << " " << c.height;
  }
}

// ---------------------------------------------------------------------------
// Check-box pass
// ---------------------------------------------------------------------------
TEST(CheckBoxPass, FindsOrBlanksTheInk) {
  // Cell of position 1 at x 0..7 holds ink at (2..4, 1..2); position 2's
  // cell at x 8..15 is empty; position 3 is no check box.
  Bitmap bm(24, 4);
  // The first rectangle is position 1's ink. The second lies in position 3's cell, which must stay
  // rejected because it is no check box.
  bm.fill_rect(2, 1, 4, 2);
  bm.fill_rect(17, 0, 18, 3);
  testkit::PackedImage img = bm.to_word_order();
  IMGDESC image{};
  image.bits = reinterpret_cast<uint16_t*>(img.bits.data());
  image.row_bytes = static_cast<uint16_t>(img.stride);
  image.width = 24;
  image.height = 4;
  std::vector<CCB> ccbs(3);
  for (int i = 0; i < 3; ++i) {
    CCB& c = ccbs[i];
    std::memset(&c, 0, sizeof c);
    // These state and mode bits are set so that the test can see which of them the pass clears on
    // a check box.
    c.state = kCcbRejected | 0x4000 | kCcbDecided;
    c.mode = 0x0070 | 0x0100;
    // char_flags 0x0010 marks only the first two positions as check boxes.
    c.char_flags = i < 2 ? 0x0010 : 0;
    c.image_state = kPosNominal | kPosTop;
    // Each cell is x, y, width, height: 8 columns wide, starting at x 0, 8 and 16.
    c.cell[0] = static_cast<uint16_t>(8 * i), c.cell[1] = 0, c.cell[2] = 8, c.cell[3] = 4;
  }
  ccbs[2].state |= kCcbLastOfField;
  ccbs[1].image_state = kPosTop | kPosLeft;  // not nominal: the high flags go
  fld_checkbox_pass(ccbs.data(), &image);
  // Position 1 keeps only its decided flag and its 0x0100 mode bit, loses the nominal flag, and
  // gets the ink box of columns 2..4 and rows 1..2 as x 2, y 1, width 3, height 2.
  EXPECT_EQ(ccbs[0].state, kCcbDecided);
  EXPECT_EQ(ccbs[0].mode, 0x0100);
  EXPECT_EQ(ccbs[0].image_state, kPosTop);
  EXPECT_EQ((std::vector<uint16_t>{ccbs[0].ink[0], ccbs[0].ink[1], ccbs[0].ink[2], ccbs[0].ink[3]}),
            (std::vector<uint16_t>{2, 1, 3, 2}));
  EXPECT_EQ(ccbs[1].image_state, 0);
  EXPECT_EQ(ccbs[2].state & kCcbRejected, kCcbRejected) << "not a check box";

  // An empty nominal cell becomes blank.
  ccbs[1].image_state = kPosNominal;
  // The second pass runs over all three CCBs again, with position 2 reset to a decided, nominal
  // cell whose cell holds no ink.
  ccbs[1].state = kCcbDecided;
  fld_checkbox_pass(ccbs.data(), &image);
  EXPECT_EQ(ccbs[1].image_state, kPosBlank);
}

// ---------------------------------------------------------------------------
// Kanji after-processing
// ---------------------------------------------------------------------------
constexpr uint16_t kZero = 0xA3B0, kStop = 0xA1A3, kMark = 0xA1AC, kVoiced = 0xA1AB;
constexpr uint16_t kOne = 0xB0EC, kMinus = 0xA1DD, kLong = 0xA1BC, kFullOne = 0xA3B1;
constexpr uint16_t kComma = 0xA1A2, kNo = 0xA5CE;

struct Glyph {
  uint16_t x, y, w, h;
  std::vector<uint16_t> codes;
  bool rejected = false;
};

// Builds a field of kind 0x90, with each position's ink box and its codes decided in rank order 1,
// 2, 3. Only the last CCB carries the last-of-field flag.
std::vector<CCB> kanji_field(const std::vector<Glyph>& glyphs) {
  std::vector<CCB> ccbs(glyphs.size());
  for (size_t i = 0; i < glyphs.size(); ++i) {
    CCB& c = ccbs[i];
    std::memset(&c, 0, sizeof c);
    c.kind = 0x90;
    c.state = kCcbDecided | (glyphs[i].rejected ? kCcbRejected : 0);
    c.ink[0] = glyphs[i].x, c.ink[1] = glyphs[i].y, c.ink[2] = glyphs[i].w, c.ink[3] = glyphs[i].h;
    c.decided_count = static_cast<uint16_t>(glyphs[i].codes.size());
    for (size_t k = 0; k < glyphs[i].codes.size(); ++k) c.decided[k] = {glyphs[i].codes[k], static_cast<uint16_t>(k + 1)};
  }
  ccbs.back().state |= kCcbLastOfField;
  return ccbs;
}

// The decided codes in rank order, up to decided_count.
std::vector<uint16_t> codes_of(const CCB& c) {
  std::vector<uint16_t> v;
  for (int k = 0; k < c.decided_count; ++k) v.push_back(c.decided[k].code);
  return v;
}

// At 240 dpi: 0.5 mm = 4 dots, 2.5 mm x = 24, 2.7 mm y = 26, 3.6 mm = 34.
TEST(KanjiAfterProcessing, LookAlikesBySizeShapeAndContext) {
  // The reference kanji whose size and centre each case compares against.
  const Glyph big{0, 10, 40, 40, {0xB0A1}};  // a kanji 40 x 40, centre y 30
  struct Case {
    const char* what;
    std::vector<Glyph> field;
    std::vector<uint16_t> codes;  // position 1's codes afterwards
    bool rejected, blank;
  };
  // Against the centre at 30: y 20 h 30 centres at 35 (low), y 5 h 30 at 20 (high), y 40 h 10 at
  // 45 (low), and y 10 h 10 at 15 (high). Some cases exchange the chosen code with the leader (the
  // zero, stop and mark cases, and the kanji one), while others insert it in front and shift the
  // rest back (comma, full-width one, long vowel, minus), as the lists show. Specks: 4x4 is blank
  // and 6x4 is read.
  const std::vector<Case> cases = {
      {"b = 0: large and low", {big, {50, 20, 30, 30, {kMark, kStop, kZero}}}, {kZero, kStop, kMark}, false, false},
      {"b = 1: large and high", {big, {50, 5, 30, 30, {kStop, kMark, kZero}}}, {kZero, kMark, kStop}, false, false},
      {"b = 2: small and low", {big, {50, 40, 10, 10, {kZero, kMark, kStop}}}, {kStop, kMark, kZero}, false, false},
      // The mark then leads after a kanji, which takes no mark.
      {"b = 3: small and high", {big, {50, 10, 10, 10, {kZero, kStop, kMark}}}, {kMark, kStop, kZero}, true, false},
      {"others keep their places", {big, {50, 20, 30, 30, {kMark, 0xB0A2, kZero}}}, {kZero, 0xB0A2, kMark}, false, false},
      {"small: the comma forward", {big, {50, 40, 10, 10, {kNo, kOne, kComma}}}, {kComma, kNo, kOne}, false, false},
      {"tall: full-width one forward", {big, {50, 10, 10, 40, {kNo, kOne, kFullOne}}}, {kFullOne, kNo, kOne}, false, false},
      {"flat after a kanji: kanji one", {big, {50, 30, 40, 8, {kLong, kMinus, kOne}}}, {kOne, kMinus, kLong}, false, false},
      {"flat after a katakana: long vowel", {{0, 10, 40, 40, {0xA5A2}}, {50, 30, 40, 8, {kOne, kMinus, kLong}}},
       {kLong, kOne, kMinus}, false, false},
      {"flat after a full-width digit: minus", {{0, 10, 40, 40, {0xA3B3}}, {50, 30, 40, 8, {kOne, kLong, kMinus}}},
       {kMinus, kOne, kLong}, false, false},
      {"small kana swaps with its large form", {big, {50, 30, 20, 20, {0xA5C4, 0xA5C3}}}, {0xA5C3, 0xA5C4}, false, false},
      {"a large kana of full size stays", {big, {50, 10, 40, 40, {0xA5C4, 0xA5C3}}}, {0xA5C4, 0xA5C3}, false, false},
      {"voiced mark after a kanji is rejected", {big, {50, 10, 10, 10, {kVoiced}}}, {kVoiced}, true, false},
      {"voiced mark after ka stays", {{0, 10, 40, 40, {0xA5AB}}, {50, 10, 10, 10, {kVoiced}}}, {kVoiced}, false, false},
      {"semi-voiced mark after ka is rejected", {{0, 10, 40, 40, {0xA5AB}}, {50, 10, 10, 10, {kMark}}}, {kMark}, true, false},
      {"a speck is blank", {big, {50, 10, 4, 4, {kOne}}}, {kOne}, false, true},
      {"a little more than a speck is read", {big, {50, 10, 6, 4, {kOne}}}, {kOne}, false, false},
  };
  // Setting 240 dpi on both axes makes the dot values in the comment above apply.
  IMGDESC image{};
  image.x_resolution = image.y_resolution = 240;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<CCB> ccbs = kanji_field(c.field);
    knj_post_process(ccbs.data(), &image);
    EXPECT_EQ(codes_of(ccbs[1]), c.codes);
    EXPECT_EQ((ccbs[1].state & kCcbRejected) != 0, c.rejected);
    EXPECT_EQ((ccbs[1].image_state & kPosBlank) != 0, c.blank);
    // Position 0 serves only as context for the rules and must keep its codes.
    EXPECT_EQ(codes_of(ccbs[0]), std::vector<uint16_t>(c.field[0].codes)) << "the reference is left";
  }
}

// ---------------------------------------------------------------------------
// The post-step
// ---------------------------------------------------------------------------
TEST(PostStep, RunsTheKindsAfterProcessing) {
  // Handwritten ANK: a semi-voiced kana and a 0 read for its mark; the A5
  // head decides whether the ANK after-processing runs.
  for (uint16_t head : {uint16_t{0x0016}, uint16_t{0x0014}}) {
    SCOPED_TRACE(head);
    dicw::ClassRecord r;
    // The A5 record is built from one default class record under the given head word. Only head
    // 0x0016 has bit 0x0002 set, so only it turns 0xF0, 0xBF into 0xBF, 0xF0.
    const std::vector<uint8_t> a5 = dicw::class_records_bytes(std::span(&r, 1), head);
    DIC_LIST ctx{};
    std::memset(&ctx, 0, sizeof ctx);
    ctx.a5 = a5.data();
    ctx.map[5].size = static_cast<uint32_t>(a5.size() + 32);
    std::vector<CCB> ccbs(2);
    for (CCB& c : ccbs) {
      std::memset(&c, 0, sizeof c);
      c.kind = 0xA0;
      c.dic = &ctx;
      c.state = kCcbDecided;
    }
    ccbs[0].decided_count = 1, ccbs[0].decided[0] = {0x9D, 1};
    ccbs[1].decided_count = 2, ccbs[1].decided[0] = {0xF0, 1}, ccbs[1].decided[1] = {0xBF, 2};
    ccbs[1].state |= kCcbLastOfField;
    FLDFMT f{};
    f.kind = 0xA0;
    f.positions = 2;
    EXPECT_EQ(fld_post_step(&f, ccbs.data(), nullptr), 0u);
    EXPECT_EQ(ccbs[1].decided[0].code, (head & 0x0002) != 0 ? 0xBF : 0xF0);
  }
  {
    SCOPED_TRACE("kanji field rejected as a whole is left");
    // With a nominal image state on the first position, the field counts as rejected as a whole,
    // and the voiced mark after the kanji is left alone. Once that state is cleared, the mark is
    // rejected as in the kanji table.
    std::vector<CCB> ccbs = kanji_field({{0, 10, 40, 40, {0xB0A1}}, {50, 10, 10, 10, {kVoiced}}});
    ccbs[0].image_state = kPosNominal;
    IMGDESC image{};
    FLDFMT f{};
    f.kind = 0x90;
    f.positions = 2;
    EXPECT_EQ(fld_post_step(&f, ccbs.data(), &image), 0u);
    EXPECT_EQ(ccbs[1].state & kCcbRejected, 0);
    ccbs[0].image_state = 0;
    EXPECT_EQ(fld_post_step(&f, ccbs.data(), &image), 0u);
    EXPECT_NE(ccbs[1].state & kCcbRejected, 0);
  }
  {
    SCOPED_TRACE("check-box positions of printed and handwritten ANK fields, not of kanji fields");
    // Each single position is a blank check box that is rejected. Its reject flag is cleared for
    // kinds 0x60 and 0xA0, and kept for 0x90.
    for (uint8_t kind : {uint8_t{0x60}, uint8_t{0xA0}, uint8_t{0x90}}) {
      CCB c;
      std::memset(&c, 0, sizeof c);
      c.kind = kind;
      c.state = kCcbDecided | kCcbRejected | kCcbLastOfField;
      c.char_flags = 0x0010;
      c.image_state = kPosBlank;
      c.decided_count = 1;
      c.decided[0] = {0xB0A1, 1};
      FLDFMT f{};
      f.kind = kind;
      f.positions = 1;
      f.cut_flags = 0x0080;  // the printed-text editor is asked for...
      f.cut_state = 0x80;    // ...but the field was cut already
      EXPECT_EQ(fld_post_step(&f, &c, nullptr), 0u);
      EXPECT_EQ((c.state & kCcbRejected) == 0, kind != 0x90) << std::hex << int{kind};
    }
  }
  {
    SCOPED_TRACE("a field without positions, and other kinds");
    // Both calls answer 0 and leave the lone voiced mark unrejected: the first with no positions,
    // the second with kind 0x50.
    std::vector<CCB> ccbs = kanji_field({{50, 10, 10, 10, {kVoiced}}});
    FLDFMT f{};
    f.kind = 0x90;
    EXPECT_EQ(fld_post_step(&f, ccbs.data(), nullptr), 0u);
    f.kind = 0x50;
    f.positions = 1;
    EXPECT_EQ(fld_post_step(&f, ccbs.data(), nullptr), 0u);
    EXPECT_EQ(ccbs[0].state & kCcbRejected, 0);
  }
}

}  // namespace
