// Field record stored form and the CCB set-up with its lookups.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <utility>
#include <vector>

#include "Moji_Recog/src/tests/dicset.h"
#include "Moji_Recog/src/fldfmt.h"

namespace {

// A template as the registry holds it, written byte by byte.
std::array<uint8_t, 256> template_fixture() {
  const std::vector<std::pair<size_t, std::vector<uint8_t>>> bytes = {
      {0, {0x07, 0x00}},               // field 7
      {2, {0x02, 0x00}},               // group 2
      {4, {0x01, 0x00}},               // first piece
      {6, {0xA1, 0x01}},               // handwritten ANK, candidates; identifier
      {8, {0x0C, 0x00}},               // 12 positions
      {10, {0x18, 0x00}},              // 24 outputs
      {12, {0x1F, 0x00}},              // all categories
      {16, {0x1C, 0x00}},
      {18, {0x01, 0x80}},
      {22, {0x02, 0x08}},
      {24, {0x80}},
      {30, {0x05, 0x00}},
      {33, {0xEE}},                    // an undocumented byte survives
      {42, {0x11, 0x00, 0x22, 0x00}},
      {56, {0x30, 0x00, 0x28, 0x00}},  // size limits 48 x 40
      {74, {'E'}},
      {80, {0x10, 0x00, 0x20, 0x00}},  // top-left (16, 32)
      {92, {0x00, 0x01, 0x40, 0x00}},  // bottom-right (256, 64)
      {112, {0x78, 0x56, 0x34, 0x12}},
      {164, {0x01, 0x02, 0x03, 0x04}},
      {192, {0x03, 0x00}},
      {200, {0x0A, 0x00, 0x0B, 0x00}},
      {204, {0xEF, 0xBE, 0xAD, 0xDE}},
      {255, {0x99}},
  };
  std::array<uint8_t, 256> out{};
  for (const auto& [at, run] : bytes) std::memcpy(out.data() + at, run.data(), run.size());
  return out;
}

TEST(Fldfmt, TemplateRoundTripsThroughItsStoredBytes) {
  const std::array<uint8_t, 256> fixture = template_fixture();
  FLDFMT f;
  ASSERT_TRUE(fldfmt_read(fixture, f));
  EXPECT_EQ(f.field_no, 7);
  EXPECT_EQ(f.group_no, 2);
  EXPECT_EQ(f.kind, 0xA1);
  EXPECT_EQ(f.kind_flags, 0x01);
  EXPECT_EQ(f.positions, 12);
  EXPECT_EQ(f.outputs, 24);
  EXPECT_EQ(f.category, 0x1F);
  EXPECT_EQ(f.cut_flags, 0x1C);
  EXPECT_EQ(f.rcg_flags, 0x8001);
  EXPECT_EQ(f.options, 0x0802);
  EXPECT_EQ(f.cut_state, 0x80);
  EXPECT_EQ(f.strictness, 5);
  EXPECT_EQ(f.mixed_width, 0x11);
  EXPECT_EQ(f.mixed_height, 0x22);
  EXPECT_EQ(f.size_width, 48);
  EXPECT_EQ(f.size_height, 40);
  EXPECT_EQ(f.out_code, 'E');
  EXPECT_EQ(f.corners[0].x, 16);
  EXPECT_EQ(f.corners[0].y, 32);
  EXPECT_EQ(f.corners[3].x, 256);
  EXPECT_EQ(f.corners[3].y, 64);
  EXPECT_EQ(f.restrict_word1, 0x12345678u);
  EXPECT_EQ(f.classread_word, 0x04030201u);
  EXPECT_EQ(f.alt_selector, 3);
  EXPECT_EQ(f.noise_width, 10);
  EXPECT_EQ(f.noise_height, 11);
  EXPECT_EQ(f.value204, 0xDEADBEEFu);
  EXPECT_EQ(f.restriction, nullptr);
  EXPECT_EQ(f.image, nullptr);

  uint8_t back[256];
  fldfmt_write(f, back);
  EXPECT_EQ(std::memcmp(back, fixture.data(), 256), 0);

  // Addresses are never stored.
  IMGDESC image{};
  const uint8_t allowed[] = {0xF1, 0};
  f.image = &image;
  f.restriction = allowed;
  fldfmt_write(f, back);
  EXPECT_EQ(std::memcmp(back, fixture.data(), 256), 0);

  EXPECT_FALSE(fldfmt_read(std::span<const uint8_t>(fixture.data(), 255), f));
  EXPECT_EQ(f.field_no, 0);
}

TEST(SplitDakhan, VoicedAndSemiVoicedKana) {
  struct Case {
    uint8_t code;
    int split;
    uint8_t base, mark;
  };
  const Case cases[] = {
      {0xCA, 1, 0x86, 0xBE},  // ga = ka + voiced mark
      {0xB0, 1, 0x9D, 0xBF},  // pa = ha + semi-voiced mark
      {0xFA, 1, 0x9D, 0xBE},  // ba = ha + voiced mark
      {0x86, 0, 0, 0},        // ka itself
      {0xF1, 0, 0, 0},
      {0x00, 0, 0, 0},
  };
  for (const Case& c : cases) {
    uint8_t base = 0, mark = 0;
    EXPECT_EQ(split_dakhan(c.code, &base, &mark), c.split) << int(c.code);
    EXPECT_EQ(base, c.base) << int(c.code);
    EXPECT_EQ(mark, c.mark) << int(c.code);
  }
}

FLDFMT field(uint8_t kind, uint16_t positions) {
  FLDFMT f{};
  f.field_no = 3;
  f.kind = kind;
  f.positions = positions;
  f.strictness = 5;
  return f;
}

TEST(SetupCcb, PrintedAnkUnderTheBuiltInCutterGetsExtraPositions) {
  std::vector<CCB> ccbs(9 + 4);
  FLDFMT f = field(0x60, 5);
  f.category = 0x04;
  uint16_t extra = 9;
  ASSERT_EQ(setup_ccb(ccbs.data(), &f, nullptr, 0, &extra), 9u);
  EXPECT_EQ(extra, 2);
  for (uint32_t i = 0; i < 9; ++i) {
    EXPECT_EQ(ccbs[i].position, i + 1);
    EXPECT_EQ(ccbs[i].engine, 0x30);
    EXPECT_EQ(ccbs[i].field_no, 3);
    EXPECT_EQ(ccbs[i].category, 0x04);
    const bool at_edge = i < 2 || i >= 7;
    EXPECT_EQ((ccbs[i].state & 0x0200) != 0, at_edge) << i;
    EXPECT_EQ((ccbs[i].state & 0x1000) != 0, i == 8) << i;
  }
  // Loaded recognisers, the outside cutter, a pre-cut field: no extras.
  EXPECT_EQ(setup_ccb(ccbs.data(), &f, nullptr, 1, &extra), 5u);
  EXPECT_EQ(extra, 0);
  f.cut_flags = 0x0100;
  EXPECT_EQ(setup_ccb(ccbs.data(), &f, nullptr, 0, nullptr), 5u);
  f.cut_flags = 0x0010;  // magnetic-ink font: not the built-in cutter
  EXPECT_EQ(setup_ccb(ccbs.data(), &f, nullptr, 0, nullptr), 5u);
  f.cut_flags = 0x001C;
  EXPECT_EQ(setup_ccb(ccbs.data(), &f, nullptr, 0, nullptr), 9u);
  EXPECT_EQ(ccbs[0].mode & 0x0100, 0x0100);  // classified by dictionary features
  f.positions = 137;
  EXPECT_EQ(setup_ccb(ccbs.data(), &f, nullptr, 0, nullptr), 0u);
}

// A context holding only a character-code table whose voiced mark has its
// own kind bit, so that the bits of base kana and mark can be told apart.
struct CodeTableContext {
  std::vector<uint8_t> table = std::vector<uint8_t>(928, 0);
  DIC_LIST dic{};
  CodeTableContext() {
    table[32 + 0x86] = 0x10;  // ka
    table[32 + 0xBE] = 0x02;  // voiced mark
    table[32 + 0xCA] = 0x01;  // ga itself: must not count
    table[32 + 0xF1] = 0x04;
    dic.b1 = table.data();
    dic.map[0].size = 928 + 32;
  }
};

TEST(SetupCcb, AVoicedRestrictionStringSetsTheBitsOfBaseAndMark) {
  CodeTableContext ctx;
  const uint8_t allowed[] = {0xCA, 0xF1, 0};
  FLDFMT f = field(0xA0, 3);
  f.restriction = allowed;
  std::vector<CCB> ccbs(3 + 4);
  ASSERT_EQ(setup_ccb(ccbs.data(), &f, &ctx.dic, 0, nullptr), 3u);
  for (const CCB& c : std::span(ccbs.data(), 3)) {
    EXPECT_EQ(c.category, 0x16);
    EXPECT_EQ(c.mode & 0x2000, 0x2000);
    EXPECT_EQ(c.restriction, allowed);
    EXPECT_EQ(c.dic, &ctx.dic);
  }
  // The built-in table (no context): ga counts as katakana through ka and
  // the mark.
  ASSERT_EQ(setup_ccb(ccbs.data(), &f, nullptr, 0, nullptr), 3u);
  EXPECT_EQ(ccbs[0].category, 0x14);
  // A category given by the field wins; without a restriction 0 stays 0.
  f.category = 0x08;
  setup_ccb(ccbs.data(), &f, nullptr, 0, nullptr);
  EXPECT_EQ(ccbs[0].category, 0x08);
  EXPECT_EQ(ccbs[0].mode & 0x2000, 0);
  f.category = 0;
  f.restriction = nullptr;
  setup_ccb(ccbs.data(), &f, nullptr, 0, nullptr);
  EXPECT_EQ(ccbs[0].category, 0);
}

TEST(SetupCcb, DefinitionsSizesAndCopies) {
  IMGDESC image{};
  image.x_resolution = 480;
  image.y_resolution = 120;
  image.cut_left = 100;
  image.cut_top = 50;
  const FLDCHRDEF defs[] = {{1, 0x04, 7, 1}, {3, 0x08, 9, 2}};
  const uint16_t values[] = {11, 12, 0, 13};
  FLDFMT f = field(0x90, 4);
  f.category = 0x0001;
  f.category2 = 0x0002;
  f.chardefs = defs;
  f.chardef_count = 2;
  f.size_width = 24;
  f.size_height = 24;
  f.image = &image;
  f.restrict_word1 = 0x100;
  f.restrict_word2 = 0x200;
  f.options = 0x0800;
  f.mode_flags = 0x01;
  f.ccb_values = values;
  std::vector<CCB> ccbs(4 + 4);
  ASSERT_EQ(setup_ccb(ccbs.data(), &f, nullptr, 0, nullptr), 4u);
  const uint16_t categories[] = {0x04, 0x08, 0x08, 0x08};
  const uint16_t v94[] = {11, 12, 0, 0};
  for (int i = 0; i < 4; ++i) {
    const CCB& c = ccbs[i];
    EXPECT_EQ(c.category, categories[i]) << i;
    EXPECT_EQ(c.value36, i == 0 ? 7 : 9) << i;
    EXPECT_EQ(c.char_flags, i == 0 ? 1 : 2) << i;
    EXPECT_EQ(c.value94, v94[i]) << i;
    EXPECT_EQ(c.engine, 0x40);
    EXPECT_EQ(c.mode, 0x0100);
    EXPECT_EQ(c.size_width, 48);
    EXPECT_EQ(c.size_height, 12);
    EXPECT_EQ(c.origin_x, 100);
    EXPECT_EQ(c.origin_y, 50);
    EXPECT_EQ(c.restrict_word1, 0x100u);
    EXPECT_EQ(c.restrict_word2, 0x200u);
    EXPECT_EQ(c.classread, 1);
    EXPECT_EQ(c.mode_bits & 0x0002, 0x0002);
    EXPECT_EQ(c.strictness, 5);
  }
}

TEST(SetupCcb, HandwrittenAnkTakesItsClassRecord) {
  testkit::Sandbox sb;
  ASSERT_EQ(gctest::install(gctest::write_set(sb, "one")), 0u);
  gctest::Context dic = gctest::make_context();
  ASSERT_EQ(Vesk_MojiRecog_Open(dic.get()), 0u);

  // The sample's class records: digits (0x04) classify by dictionary
  // features, letters (0x08) do not.
  EXPECT_EQ(ccb_dic_flag(0xA0, 0x04, 0, dic.get()), 0x0100);
  EXPECT_EQ(ccb_dic_flag(0xA0, 0x08, 0, dic.get()), 0);
  EXPECT_EQ(ccb_dic_flag(0xA0, 0x10, 0, dic.get()), 0);  // no record
  EXPECT_EQ(ccb_dic_flag(0xA0, 0x04, 0, nullptr), 0);
  EXPECT_EQ(ccb_dic_flag(0x90, 0, 0, nullptr), 0x0100);
  EXPECT_EQ(ccb_dic_flag(0x04, 0, 0, nullptr), 0);
  EXPECT_EQ(class_record_lookup(0x04, dic.get(), 1), nullptr);  // pass 0 record only

  FLDFMT f = field(0xA0, 2);
  f.category = 0x04;
  f.options = 0x0002;
  std::vector<CCB> ccbs(2 + 4);
  ASSERT_EQ(setup_ccb(ccbs.data(), &f, dic.get(), 0, nullptr), 2u);
  EXPECT_EQ(ccbs[0].mode, 0x0100);
  EXPECT_FLOAT_EQ(ccbs[0].threshold, 1.5f);
  EXPECT_FLOAT_EQ(ccbs[0].margin, 0.25f);
  EXPECT_EQ(ccbs[0].class_word14, 3);
  EXPECT_EQ(ccbs[0].mode_bits & 0x0001, 0x0001);
  EXPECT_EQ(ccb_class_record(&ccbs[0]), class_record_lookup(0x04, dic.get(), 0));

  // Kind tables come from the set's code table.
  const uint8_t* hand = moji_kind_table(0xA0, dic.get());
  ASSERT_NE(hand, nullptr);
  EXPECT_EQ(hand, dic->b1 + 32);
  EXPECT_EQ(hand[0xF1], 0x04);
  EXPECT_EQ(moji_kind_table(0x60, dic.get()), dic->b1 + 288);
  EXPECT_EQ(moji_kind_table(0x90, dic.get()), nullptr);
}


TEST(SetupCcb, KanjiCategoryIsThePairOfBothWords) {
  // A kanji field's category is +14 and +12 together: a second word alone
  // is a category, so a restriction string does not make the field
  // restricted; with both words 0 it does, and the category stays 0.
  const uint8_t allowed[] = {0xBB, 0xB3, 0};
  struct Case {
    uint16_t category, category2;
    uint16_t mode;
  };
  const Case cases[] = {
      {0x0000, 0x0002, 0x0100},
      {0x0001, 0x0000, 0x0100},
      {0x0000, 0x0000, 0x2100},
  };
  for (const Case& k : cases) {
    FLDFMT f = field(0x90, 2);
    f.category = k.category;
    f.category2 = k.category2;
    f.restriction = allowed;
    std::vector<CCB> ccbs(2 + 4);
    ASSERT_EQ(setup_ccb(ccbs.data(), &f, nullptr, 0, nullptr), 2u);
    for (const CCB& c : std::span(ccbs.data(), 2)) {
      EXPECT_EQ(c.mode, k.mode) << k.category << "/" << k.category2;
      EXPECT_EQ(c.category, k.category);
      EXPECT_EQ(c.value36, k.category2);
      EXPECT_EQ(c.restriction, allowed);
    }
  }
}

TEST(SetupCcb, DefinitionsCoverTheExtraPositionsAtBothEnds) {
  // Printed ANK under the built-in cutter: the first definition also covers
  // the two leading extra positions, the last one the two trailing ones.
  struct Case {
    std::vector<FLDCHRDEF> defs;
    std::vector<uint16_t> categories;  // per CCB
  };
  const Case cases[] = {
      // Two definitions over 3 positions: 2 + 1 leading, 2 + 2 trailing.
      {{{1, 0x04, 0, 0}, {2, 0x08, 0, 0}}, {0x04, 0x04, 0x04, 0x08, 0x08, 0x08, 0x08}},
      // One definition covers everything.
      {{{3, 0x02, 0, 0}}, {0x02, 0x02, 0x02, 0x02, 0x02, 0x02, 0x02}},
      // Three definitions: the middle one covers its own positions only.
      {{{1, 0x04, 0, 0}, {1, 0x10, 0, 0}, {1, 0x08, 0, 0}},
       {0x04, 0x04, 0x04, 0x10, 0x08, 0x08, 0x08}},
  };
  for (const Case& k : cases) {
    FLDFMT f = field(0x60, 3);
    f.category = 0x01;
    f.chardefs = k.defs.data();
    f.chardef_count = static_cast<uint16_t>(k.defs.size());
    std::vector<CCB> ccbs(3 + 4);
    uint16_t extra = 0;
    ASSERT_EQ(setup_ccb(ccbs.data(), &f, nullptr, 0, &extra), 7u);
    EXPECT_EQ(extra, 2);
    for (size_t i = 0; i < 7; ++i) EXPECT_EQ(ccbs[i].category, k.categories[i]) << k.defs.size() << ":" << i;
  }
}
}  // namespace
