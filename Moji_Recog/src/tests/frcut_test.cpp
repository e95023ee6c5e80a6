// Component labelling, the component list and its groups, and the
// position handlers, looked at directly.
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "Moji_Recog/src/ctl/params.h"
#include "Moji_Recog/src/hfld/frcut.h"
#include "testkit/printfield.h"
#include "hfset.h"

namespace {

// A labelled field: the work area, the state and the local record.
struct Labelled {
  std::unique_ptr<FR_WORK> work = std::make_unique<FR_WORK>();
  std::array<uint8_t, 840> table = glyphcore::hf_paratbl_data;
  HF_STATE s;
  HF_GEOMETRY g{};
  testkit::PackedImage packed;
  std::vector<int16_t> skew;
  FR_LOCAL l;

  Labelled(const testkit::Bitmap& img, int x, int centre, int width, int height, uint16_t categories, int left_limit,
           int count = 1, bool free_mode = true) {
    hf_state_load(s, glyphcore::hf_param_data.data());
    init_paratbl(table.data(), 840, 240, 240);
    s.paratbl = table.data();
    s.mode = static_cast<uint16_t>(0x0001 | (free_mode ? kHfModeFree : 0));
    s.search_mode = 1;
    s.margin = static_cast<uint16_t>(height * 40 / 100);
    s.char_width = static_cast<uint16_t>(height * 90 / 100);
    packed = img.to_word_order();
    skew.assign(packed.stride / 2, 0);
    g.x = static_cast<int16_t>(x);
    g.centre = static_cast<int16_t>(centre);
    g.width = static_cast<uint16_t>(width);
    g.height = static_cast<uint16_t>(height);
    g.image_height = static_cast<uint16_t>(img.height());
    g.count = static_cast<uint16_t>(count);
    g.left_limit = static_cast<int16_t>(left_limit);
    g.right_limit = static_cast<int16_t>(img.width() - 1);
    g.skew = skew.data();
    l.w = work.get();
    l.g = &g;
    l.s = &s;
    l.f.bits = packed.bits.data();
    l.f.row_bytes = static_cast<int>(packed.stride);
    l.f.image_height = img.height();
    l.f.skew = skew.data();
    l.f.skew_entries = static_cast<int>(skew.size());
    l.categories = categories;
    l.free_mode = free_mode;
    l.field_height = height;
    l.top = centre - height / 2 + (height % 2 == 0 ? 1 : 0);
    l.count = count;
  }
  int label() { return fr_label_field(l); }
  int groups() const {
    int n = 0;
    for (int i = 0; i < l.n; ++i) n += fr_head(l, i) == i;
    return n;
  }
};

TEST(FrLabel, ASpeckOfTwoByTwoIsNoComponent) {
  testkit::Bitmap img(96, 80);
  img.fill_rect(40, 38, 41, 39);
  Labelled f(img, 8, 40, 80, 50, 0x04, 0);
  ASSERT_EQ(f.label(), 0);
  EXPECT_EQ(f.l.n, 0);
  img.fill_rect(60, 38, 62, 40);  // 3 x 3 stays
  Labelled g(img, 8, 40, 80, 50, 0x04, 0);
  ASSERT_EQ(g.label(), 0);
  EXPECT_EQ(g.l.n, 1);
}

// A component half outside the field span on the left is dropped; one 40 %
// outside is kept.
TEST(FrLabel, ComponentsAcrossTheLeftEdgeOfTheSpan) {
  for (int outside : {50, 40}) {
    testkit::Bitmap img(160, 80);
    const int x = 60;  // span starts here; the limit lies further left
    img.fill_rect(x - outside / 5, 30, x - outside / 5 + 19, 50);  // 20 wide, outside/5 columns outside
    img.fill_rect(100, 30, 110, 50);
    Labelled f(img, x, 40, 90, 50, 0x04, 0);
    ASSERT_EQ(f.label(), 0);
    EXPECT_EQ(f.l.n, outside == 50 ? 1 : 2) << outside << " % outside";
  }
}

// More than 512 components: the first 512 in label order are kept, sorted
// by their left edge.
TEST(FrLabel, OnlyTheFirst512ComponentsAreKept) {
  testkit::Bitmap img(30 * 8 + 16, 20 * 6 + 20);
  for (int r = 0; r < 20; ++r)
    for (int c = 0; c < 30; ++c) img.fill_rect(8 + c * 8, 10 + r * 6, 10 + c * 8, 12 + r * 6);
  Labelled f(img, 0, img.height() / 2, img.width(), img.height() - 2, 0x04, 0);
  f.s.margin = 0;
  ASSERT_EQ(f.label(), 0);
  ASSERT_EQ(f.l.n, 512);
  int last_row = 0;
  for (int i = 0; i < f.l.n; ++i) {
    last_row = std::max<int>(last_row, entry_box(f.l, i).y0);
    if (i > 0) {
      EXPECT_LE(entry_box(f.l, i - 1).x0, entry_box(f.l, i).x0);
    }
  }
  EXPECT_EQ(last_row, 10 + 17 * 6) << "rows 0 .. 16 whole and two of row 17";
}

TEST(FrGroups, JoiningTenMembersWithSixIsRefused) {
  testkit::Bitmap img(200, 40);
  for (int c = 0; c < 16; ++c) img.fill_rect(4 + c * 12, 10, 8 + c * 12, 30);
  Labelled f(img, 0, 20, 200, 30, 0x04, 0);
  ASSERT_EQ(f.label(), 0);
  ASSERT_EQ(f.l.n, 16);
  for (int i = 1; i < 10; ++i) ASSERT_TRUE(fr_join(f.l, 0, i));
  for (int i = 11; i < 16; ++i) ASSERT_TRUE(fr_join(f.l, 10, i));
  EXPECT_EQ(fr_members(f.l, 0), 10);
  EXPECT_EQ(fr_members(f.l, 10), 6);
  EXPECT_FALSE(fr_join(f.l, 3, 12));
  EXPECT_FALSE(fr_join(f.l, 2, 5)) << "already one group";
  // Leaving: a member goes, the count follows; a pair dissolves.
  fr_leave(f.l, 0);
  EXPECT_EQ(fr_members(f.l, 1), 9);
  EXPECT_EQ(fr_members(f.l, 0), 1);
  for (int i = 15; i > 11; --i) fr_leave(f.l, i);
  EXPECT_EQ(fr_members(f.l, 10), 2);
  fr_leave(f.l, 10);
  EXPECT_EQ(fr_members(f.l, 11), 1);
  EXPECT_EQ(f.l.w->list[11].group, 0x1000);
}

// The handlers: a voiced mark of two dots makes one group of three
// components; a 5 with its top bar detached is one group.
TEST(FrHandlers, VoicedDotsAndADetachedBarJoinTheirCharacter) {
  struct Case {
    testkit::Font font;
    char32_t code;
    testkit::HandFault fault;
    uint16_t categories;
    int members;
  };
  for (const Case& c : {Case{testkit::Font::KleeOneBold, U'カ', testkit::HandFault::VoicedDots, 0x10, 3},
                        Case{testkit::Font::KleeOneBold, U'ク', testkit::HandFault::VoicedDots, 0x10, 3},
                        Case{testkit::Font::HumorSans, U'5', testkit::HandFault::DetachedBar, 0x04, 2}}) {
    testkit::HandPlan p;
    p.font = c.font;
    p.seed = 4;
    p.slots = {testkit::HandSlot{c.code, c.fault}};
    const testkit::HandField hf = testkit::draw_hand_field(p);
    hf.image.write_png(gctest::png_path("handler_" + std::to_string(static_cast<uint32_t>(c.code)) + ".png"));
    Labelled f(hf.image, hf.x, hf.centre, hf.width, hf.height, c.categories, hf.x, 1);
    f.s.margin = static_cast<uint16_t>(hf.height * 40 / 100);
    ASSERT_EQ(f.label(), 0);
    ASSERT_EQ(f.l.n, c.members) << "components drawn";
    ASSERT_EQ(fr_handlers(f.l, 0), 0);
    EXPECT_EQ(f.groups(), 1);
    EXPECT_EQ(fr_members(f.l, 0), c.members);
  }
}


// The size estimate: specks outnumbering the characters do not set the
// typical width; the next peak, at a character's size, does.
TEST(FrHandlers, TheSizeEstimateLooksPastAPeakOfSpecks) {
  testkit::Bitmap img(320, 80);
  for (int i = 0; i < 3; ++i) img.fill_rect(20 + i * 90, 20, 43 + i * 90, 60);  // 24 wide
  for (int i = 0; i < 8; ++i) {
    const int x = (i < 4 ? 52 : 142) + (i % 4) * 13;
    img.fill_rect(x, 30 + (i % 2) * 10, x + 3, 33 + (i % 2) * 10);
  }
  Labelled f(img, 8, 40, 300, 50, 0x04, 0);
  ASSERT_EQ(f.label(), 0);
  ASSERT_EQ(f.l.n, 11);
  ASSERT_EQ(fr_handlers(f.l, 0), 0);
  EXPECT_GE(f.l.typ_w, 21);
  EXPECT_LE(f.l.typ_w, 30);
}

// A printed field at a known pitch: a wide capital between narrow
// characters (wider than 160 % of the typical width, and flat) fits its
// cell and stays one character; two capitals that touch span more than a
// pitch and are too wide, also in a field whose touching pairs set the
// typical width. Without a pitch the typical width decides.
TEST(FrHandlers, APrintedCharacterNoWiderThanThePitchIsNotTooWide) {
  struct Case {
    const char* what;
    std::u32string text;
    std::vector<int> touching;
    bool pitch_known;
    bool too_wide;
    bool beyond_typical = true;  // wider than 160 % of the field's typical width
  };
  const Case cases[] = {
      {"W among I and 1, pitch known", U"I1WI1", {}, true, false},
      {"W among I and 1, no pitch", U"I1WI1", {}, false, true},
      {"two touching W, pitch known", U"I1WWI", {2}, true, true},
      {"touching pairs the most of the field, pitch known", U"1IWWWW", {2, 4}, true, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    testkit::PrintStyle st;
    st.ank = testkit::Font::DejaVuSans;
    st.dpi = 240;
    st.cells = static_cast<int>(c.text.size());
    st.touching = c.touching;
    const testkit::PrintedField p = testkit::draw_printed_field(c.text, 0, st);
    const int char_h = static_cast<int>(st.points * st.dpi / 72.0 * 0.75);
    Labelled f(p.image, p.x_start, p.centre_row, p.x_end - p.x_start + 1, char_h * 16 / 10, 0x0C, 0, st.cells);
    if (c.pitch_known) f.g.print_pitch = static_cast<uint16_t>(p.pitch);
    ASSERT_EQ(f.label(), 0);
    ASSERT_EQ(fr_handlers(f.l, 0), 0);
    // The group over the (first) wide capital.
    const testkit::InkBox& w = p.chars[2].ink;
    int head = -1;
    for (int i = 0; i < f.l.n; ++i) {
      if (fr_head(f.l, i) != i) continue;
      const HF_BOX b = fr_group_box(f.l, i);
      if (b.x0 <= w.x + w.width / 2 && b.x1 >= w.x + w.width / 2) head = i;
    }
    ASSERT_GE(head, 0);
    EXPECT_EQ(fr_group_box(f.l, head).width() * 10 > f.l.typ_w * 16, c.beyond_typical);
    EXPECT_EQ((f.l.w->list[head].flags & kEnTooWide) != 0, c.too_wide);
  }
}

// A numeral in two parts: a tall part and a neighbour that starts inside
// its columns, large enough against it, are one group; the same neighbour
// clear of the part's columns is not joined.
TEST(FrHandlers, TheTwoPartsOfANumeralJoin) {
  for (int shift : {0, 16}) {
    testkit::Bitmap img(120, 80);
    img.fill_rect(10, 15, 14, 55);  // an L: stem and foot
    img.fill_rect(10, 51, 30, 55);
    img.fill_rect(24 + shift, 15, 50 + shift, 34);
    Labelled f(img, 4, 35, 100, 50, 0x04, 0);
    ASSERT_EQ(f.label(), 0);
    ASSERT_EQ(f.l.n, 2);
    ASSERT_EQ(fr_handlers(f.l, 0), 0);
    EXPECT_EQ(f.groups(), shift == 0 ? 1 : 2) << "shift " << shift;
  }
}

// Two characters joined only by an arch above the text rows are cut into
// their parts, without the arch; a wide component that
// stays inside the rows is left whole.
TEST(FrLabel, ACharacterPairJoinedAboveTheRowsIsCut) {
  for (bool arch : {true, false}) {
    testkit::Bitmap img(160, 100);
    img.fill_rect(30, 30, 47, 75);   // rows 26 .. 75 hold the field
    img.fill_rect(68, 30, 85, 75);
    if (arch) {
      img.fill_rect(30, 15, 85, 18);  // above the rows
      img.fill_rect(30, 15, 33, 30);
      img.fill_rect(82, 15, 85, 30);
    } else {
      img.fill_rect(30, 50, 85, 53);  // inside them
    }
    Labelled f(img, 10, 50, 140, 50, 0x04, 0);
    f.s.char_width = 45;
    ASSERT_EQ(f.label(), 0);
    if (arch) {
      ASSERT_EQ(f.l.n, 2);
      const HF_BOX a = entry_box(f.l, 0), b = entry_box(f.l, 1);
      EXPECT_EQ(a.x0, 30);
      EXPECT_LE(a.x1, 60);
      EXPECT_GE(b.x0, 60);
      EXPECT_EQ(b.x1, 85);
      EXPECT_GE(std::min(a.y0, b.y0), 26) << "the arch that joined them is left out";
    } else {
      EXPECT_EQ(f.l.n, 1);
    }
  }
}

}  // namespace

// On a turned page the frame of a katakana field's box runs along the line
// a little above or below its rows; the turn makes the frame's bounding box
// taller, so that it reaches into the margin band. It is a rule of the form,
// not a character, and is left out; a long bar within the rows is kept.
TEST(FrLabel, ARuleAlongATurnedLineBesideTheRowsIsNoComponent) {
  struct Case {
    const char* what;
    int rule_top;  // rows of the rule taken back to the first column; -1: none
    int rule_left, rule_right;
    int components;
  } const cases[] = {
      {"no rule", -1, 0, 0, 3},
      {"frame just above the rows", 14, 20, 460, 3},
      {"frame just below the rows", 86, 20, 460, 3},
      {"long bar within the rows", 50, 240, 360, 4},
  };
  for (const Case& c : cases) {
    testkit::Bitmap img(480, 110);
    std::vector<int16_t> drift(480 / 16);
    for (size_t i = 0; i < drift.size(); ++i) drift[i] = static_cast<int16_t>(i * 16 / 96);  // 1 dot in 96
    auto at = [&](int x) { return drift[static_cast<size_t>(x / 16)]; };
    for (int x0 : {80, 200, 380})
      for (int x = x0; x < x0 + 20; ++x) img.fill_rect(x, 36 + at(x), x, 65 + at(x));
    if (c.rule_top >= 0)
      for (int x = c.rule_left; x <= c.rule_right; ++x) img.fill_rect(x, c.rule_top + at(x), x, c.rule_top + 1 + at(x));
    Labelled f(img, 40, 50, 400, 40, 0x10, 0);
    f.s.margin = 16;
    f.s.char_width = 36;
    std::copy(drift.begin(), drift.end(), f.skew.begin());
    ASSERT_EQ(f.label(), 0) << c.what;
    EXPECT_EQ(f.l.n, c.components) << c.what;
    for (int i = 0; i < f.l.n; ++i) EXPECT_LT(entry_box(f.l, i).height(), 40) << c.what;
  }
}
