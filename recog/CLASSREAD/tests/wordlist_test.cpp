// The address dictionary's word lists over a small hand-laid dictionary:
// the level builders with their pairs, pending words and sub-area words,
// the name coding, the checks of a damaged image, the pattern expansion
// and the distinct codes.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "recog/CLASSREAD/address/wordlist.h"
#include "recog/CLASSREAD/tests/address_image.h"

namespace {

using classread::internal_of;
using classread::kNoWord;
using classread::WordList;
using crtest::codes;
using crtest::put16;
using crtest::TestDic;

// A dictionary of three prefectures' worth: 北海道 with a designated city
// (札幌, wards 中央 and 北, a town, its areas) and a district; 東京都 with a
// special ward; the rest named but empty.
struct Sample {
  TestDic d;
  std::vector<uint8_t> image;
  Sample() {
    // Every prefecture gets a name first so the tables hold all 47; prefectures 1 and 13 are given
    // again below with their contents, and the rest stay empty, which the level-2 case for
    // prefecture 20 relies on.
    for (int p = 1; p <= 47; ++p) d.prefecture(p, "山県");
    // 北海道: group 2 札幌 (its wards), group 3 旭川 and 函館, group 5 余市.
    const std::pair<uint32_t, uint16_t> areas{d.record(7, "一条"), 2};
    d.record(7, "二条");
    const std::pair<uint32_t, uint16_t> towns{d.record(6, "大通", 0, 0, ' ', &areas), 1};
    // Both wards, 中央 and 北, point at the same town list, so either ward's level-4 list reads 大通;
    // at(4, 1, 1, 2) below picks 北.
    const std::pair<uint32_t, uint16_t> wards{d.record(5, "中央", 0, 0, ' ', &towns), 2};
    d.record(5, "北", 0, 0, ' ', &towns);
    // An empty child list, for records with nothing under them.
    const std::pair<uint32_t, uint16_t> city{0, 0};
    const uint32_t sapporo = d.record(4, "札幌", 0, 0, ' ', &wards);
    // Count 2 covers 旭町 and the next record, 岡, which the list decodes to 旭岡.
    const std::pair<uint32_t, uint16_t> asahikawa_towns{d.record(9, "旭町", 0, 0, ' ', &city), 2};
    // 旭岡: the first character of 旭町 and a new one.
    d.record(9, "岡", 2, 0, ' ', &city);
    const uint32_t asahikawa = d.record(8, "旭川", 0, 0, ' ', &asahikawa_towns);
    d.record(8, "函館", 0, 0, ' ', &city);
    const std::pair<uint32_t, uint16_t> yoichi_areas{d.record(18, "黒川"), 1};
    // 余市 and 赤井川 share the area 黒川 and differ in their kind letter, which picks the pending unit:
    // 'A' gives 町 and 'B' gives 村 in the level-4 tests.
    const std::pair<uint32_t, uint16_t> yoichi_towns{d.record(16, "余市", 0, 0, 'A', &yoichi_areas), 2};
    d.record(16, "赤井川", 0, 0, 'B', &yoichi_areas);
    const uint32_t yoichi = d.record(15, "余市", 0, 0, ' ', &yoichi_towns);
    d.prefecture(1, "北海道");
    // Group table of section 0: the first record of group g sits at offset 20 + 4 × (g − 1), with
    // its count two bytes on. 札幌 fills group 2, 旭川 and 函館 (two records in a row) group 3, and 余市
    // group 5. The level-2 list walks the groups in order, so 札幌, 旭川, 函館 and 余市 become
    // municipalities 1 to 4.
    put16(d.section[0], 20 + 4, static_cast<uint16_t>(sapporo));
    put16(d.section[0], 22 + 4, 1);
    put16(d.section[0], 20 + 8, static_cast<uint16_t>(asahikawa));
    put16(d.section[0], 22 + 8, 2);
    put16(d.section[0], 20 + 16, static_cast<uint16_t>(yoichi));
    put16(d.section[0], 22 + 16, 1);
    // 東京都: the special ward 千代田 with one town.
    const std::pair<uint32_t, uint16_t> leaf{d.record(3, "一丁目"), 1};
    const std::pair<uint32_t, uint16_t> ward_towns{d.record(2, "丸の内", 0, 0, ' ', &leaf), 1};
    // 千代田 is 東京都's only municipality; at(3, 13, 1) reads it as a special ward.
    d.prefecture(13, "東京都", 1, static_cast<uint16_t>(d.record(1, "千代田", 0, 0, ' ', &ward_towns)), 1);
    // The image is taken once here and dic() builds each view over this vector, so a byte changed
    // in image shows in the next dic().
    image = d.bytes();
  }
  classread::AddressDic dic() const { return classread::AddressDic({image.data(), static_cast<uint32_t>(image.size())}); }
};

struct List {
  std::unique_ptr<WordList> list{new WordList{}};
  // Entry i as (header, word).
  uint16_t header(size_t i) const { return list->entry[i][0]; }
  // Units after the header, up to the first 0 or kWordUnits; the header is the word's byte count
  // (two per unit) or a marker such as kNoWord, 0xFF02 or 0xF000 | bytes.
  std::vector<uint16_t> word(size_t i) const {
    std::vector<uint16_t> w;
    for (size_t k = 1; k < classread::kWordUnits && list->entry[i][k] != 0; ++k) w.push_back(list->entry[i][k]);
    return w;
  }
};

// consumed1 and consumed2 default to 1; a 0 models a level 1 or level 2 that read no characters,
// which drops the pending-unit entries in the level-2 and level-3 tests.
classread::Hypothesis at(int level, int p, int m = 0, int c = 0, int g = 0, int consumed1 = 1, int consumed2 = 1) {
  classread::Hypothesis h;
  h.level = level;
  h.prefecture = p;
  h.municipality = m;
  h.child = c;
  h.grandchild = g;
  h.consumed1 = consumed1;
  h.consumed2 = consumed2;
  return h;
}

// The same character in two codings: 0xC5D4 is the internal code of 都 and 0x9373 its Shift-JIS
// code in kUnitChars.
TEST(WordList, FixedTables) {
  EXPECT_EQ(0xC5D4, internal_of("都"));
  EXPECT_EQ(codes("支庁"), std::vector<uint16_t>(classread::kUnitWords[8].codes, classread::kUnitWords[8].codes + 2));
  EXPECT_EQ(codes("大字"), std::vector<uint16_t>(classread::kSubAreaWords[2].codes, classread::kSubAreaWords[2].codes + 2));
  EXPECT_EQ(0x9373, classread::kUnitChars[0]);  // 都 in Shift-JIS
  EXPECT_EQ(40, classread::kDesignatedCities[11].prefecture);
  EXPECT_EQ(0, classread::kDesignatedCities[12].prefecture);
}

TEST(WordList, LevelOneListsThePrefecturesTheMasksAllow) {
  Sample s;
  List l;
  // The result is the longest word's byte count, 4 for 北海. Each prefecture gives a pair of
  // entries, 47 × 2 = 94, and a header of 0 follows the last.
  EXPECT_EQ(4, classread::build_word_list(s.dic(), at(1, 0), 0, 0, *l.list));
  EXPECT_EQ(99, l.list->kind);
  ASSERT_EQ(94u, l.list->count);
  EXPECT_EQ(4, l.header(0));
  EXPECT_EQ(codes("北海"), l.word(0));
  // The odd entry of each pair has no pending word at level 1, so its header is kNoWord.
  EXPECT_EQ(kNoWord, l.header(1));
  EXPECT_EQ(codes("北海"), l.word(1));
  EXPECT_EQ(codes("東京"), l.word(24));
  EXPECT_EQ(0, l.header(94));
  int usable = 0;
  // Only even entries carry a prefecture's usable word; with both masks zero all 47 are usable.
  for (size_t i = 0; i < 94; i += 2) usable += l.header(i) != kNoWord;
  EXPECT_EQ(47, usable);

  // Once a mask bit is set, prefectures whose bits are clear become kNoWord: bit 30 of mask A
  // alone leaves only prefecture 1.
  classread::build_word_list(s.dic(), at(1, 0), 0x40000000, 0, *l.list);
  usable = 0;
  for (size_t i = 0; i < 94; i += 2) usable += l.header(i) != kNoWord;
  EXPECT_EQ(1, usable);
  EXPECT_NE(kNoWord, l.header(0));
  // Mask B: prefecture 47 is bit 16.
  classread::build_word_list(s.dic(), at(1, 0), 0, 0x00010000, *l.list);
  EXPECT_NE(kNoWord, l.header(92));
  EXPECT_EQ(kNoWord, l.header(90));
}

TEST(WordList, LevelTwoPairsTheMunicipalitiesWithThePrefecturesUnit) {
  Sample s;
  List l;
  // Even entries hold the bare names and odd ones the name after the pending 道, with header 6
  // (three units). The last pair is 道 alone under 0xFF02 with a kNoWord partner. The result, 6, is
  // the length of 道札幌.
  EXPECT_EQ(6, classread::build_word_list(s.dic(), at(2, 1), 0, 0, *l.list));
  EXPECT_EQ(90, l.list->kind);
  // 札幌, 旭川, 函館, 余市 in group order, then the 道 pair.
  ASSERT_EQ(10u, l.list->count);
  EXPECT_EQ(codes("札幌"), l.word(0));
  EXPECT_EQ(codes("道札幌"), l.word(1));
  EXPECT_EQ(6, l.header(1));
  EXPECT_EQ(codes("余市"), l.word(6));
  EXPECT_EQ(0xFF02, l.header(8));
  EXPECT_EQ(codes("道"), l.word(8));
  EXPECT_EQ(kNoWord, l.header(9));

  // After a skipped prefecture: no pending word, so no B entries and no pair.
  EXPECT_EQ(4, classread::build_word_list(s.dic(), at(2, 1, 0, 0, 0, 0), 0, 0, *l.list));
  ASSERT_EQ(8u, l.list->count);
  for (size_t i = 1; i < 8; i += 2) EXPECT_EQ(kNoWord, l.header(i)) << i;
}

TEST(WordList, LowerLevelsFollowTheGroupOfTheMunicipality) {
  Sample s;
  List l;
  // A city of group 3: its towns (旭岡 decoded from 旭町), the sub-area
  // words, the 市 pair.
  EXPECT_EQ(6, classread::build_word_list(s.dic(), at(3, 1, 2), 0, 0, *l.list));
  EXPECT_EQ(21, l.list->kind);
  ASSERT_EQ(12u, l.list->count);
  EXPECT_EQ(codes("旭岡"), l.word(2));
  EXPECT_EQ(codes("市旭岡"), l.word(3));
  const char* sub[] = {"字", "小字", "大字"};
  for (int k = 0; k < 3; ++k) {
    EXPECT_EQ(0xF000 | (2 * codes(sub[k]).size()), l.header(4 + 2 * k));
    EXPECT_EQ(codes(sub[k]), l.word(4 + 2 * k));
    EXPECT_EQ(codes(std::string("市") + sub[k]), l.word(5 + 2 * k));
  }
  EXPECT_EQ(0xFF02, l.header(10));
  EXPECT_EQ(0, l.header(12));

  // The designated city: its wards, 市 pending only when level 2 read
  // characters.
  EXPECT_EQ(6, classread::build_word_list(s.dic(), at(3, 1, 1), 0, 0, *l.list));  // 市中央
  EXPECT_EQ(11, l.list->kind);
  EXPECT_EQ(codes("市北"), l.word(3));
  // With consumed2 at 0 only the two wards' entries remain, neither with its 市 form.
  classread::build_word_list(s.dic(), at(3, 1, 1, 0, 0, 1, 0), 0, 0, *l.list);
  EXPECT_EQ(4u, l.list->count);
  EXPECT_EQ(kNoWord, l.header(1));

  // The district's towns: 余市 (kind A) pends 町, 赤井川 村.
  classread::build_word_list(s.dic(), at(3, 1, 4), 0, 0, *l.list);
  EXPECT_EQ(41, l.list->kind);
  EXPECT_EQ(codes("郡余市"), l.word(1));
  classread::build_word_list(s.dic(), at(4, 1, 4, 1), 0, 0, *l.list);
  EXPECT_EQ(43, l.list->kind);
  EXPECT_EQ(codes("町黒川"), l.word(1));
  classread::build_word_list(s.dic(), at(4, 1, 4, 2), 0, 0, *l.list);
  EXPECT_EQ(codes("村黒川"), l.word(1));

  // A ward's towns (区 pending) and a town's areas at level 5.
  classread::build_word_list(s.dic(), at(4, 1, 1, 2), 0, 0, *l.list);
  EXPECT_EQ(12, l.list->kind);
  EXPECT_EQ(codes("区大通"), l.word(1));
  // Level 5 has no pending unit, so odd entries are kNoWord and no unit pair is added, while the
  // sub-area words still are.
  EXPECT_EQ(4, classread::build_word_list(s.dic(), at(5, 1, 1, 1, 1), 0, 0, *l.list));
  EXPECT_EQ(13, l.list->kind);
  EXPECT_EQ(codes("一条"), l.word(0));
  EXPECT_EQ(codes("二条"), l.word(2));
  EXPECT_EQ(kNoWord, l.header(3));
  EXPECT_EQ(10u, l.list->count);  // two areas and the sub-area words, no pair

  // The special ward's towns and their areas.
  classread::build_word_list(s.dic(), at(3, 13, 1), 0, 0, *l.list);
  EXPECT_EQ(1, l.list->kind);
  EXPECT_EQ(codes("区丸の内"), l.word(1));
  classread::build_word_list(s.dic(), at(4, 13, 1, 1), 0, 0, *l.list);
  EXPECT_EQ(2, l.list->kind);
  EXPECT_EQ(codes("一丁目"), l.word(0));
}

TEST(WordList, EmptyListsAndArgumentsOutOfRange) {
  Sample s;
  List l;
  struct Case {
    const char* name;
    classread::Hypothesis h;
    int result;
  } cases[] = {
      {"level 0", at(0, 1), -3},
      {"level 6", at(6, 1), -3},
      {"level 2 without a prefecture", at(2, 0), -3},
      {"municipality 0", at(3, 1, 0), 0},
      {"municipality past the list", at(3, 1, 5), 0},
      {"prefecture 48", at(3, 48, 1), 0},
      {"child past the list", at(4, 1, 2, 3), 0},
      {"a city's town has no children", at(4, 1, 3, 1), 0},
      {"level 5 outside a designated city", at(5, 1, 2, 1, 1), 0},
      {"empty prefecture", at(2, 20), 0},
  };
  for (const Case& c : cases) {
    // A stale header is planted so that each case also shows the list is cleared: header 0 reads 0
    // whether the build fails with -3 or finds nothing.
    l.list->entry[0][0] = 0x1234;
    EXPECT_EQ(c.result, classread::build_word_list(s.dic(), c.h, 0, 0, *l.list)) << c.name;
    EXPECT_EQ(0, l.header(0)) << c.name;
  }
}

TEST(WordList, DamagedImagesAreMalformedNeverReadOutside) {
  // A list whose first record takes characters from a record before it.
  {
    TestDic d;
    for (int p = 1; p <= 47; ++p) d.prefecture(p, "山県");
    const std::pair<uint32_t, uint16_t> none{0, 0};
    // The first record of 青森県's list asks to reuse characters when no record stands before it, so
    // the build fails with -2 and adds nothing.
    d.prefecture(2, "青森県", 3, static_cast<uint16_t>(d.record(8, "弘前", 2, 0, ' ', &none)), 1);
    const std::vector<uint8_t> image = d.bytes();
    List l;
    EXPECT_EQ(-2, classread::build_word_list(classread::AddressDic({image.data(), static_cast<uint32_t>(image.size())}),
                                             at(2, 2), 0, 0, *l.list));
    EXPECT_EQ(0u, l.list->count);
  }
  Sample s;
  // 16 leading bytes and 19 directory entries of 12 bytes each; section 0's table follows them.
  const size_t sections = 16 + 19 * 12;
  const size_t table = sections;  // section 0 comes first
  struct Damage {
    const char* name;
    size_t at;
    uint8_t value;
    classread::Hypothesis h;
  } damages[] = {
      {"directory entry past the image", 16 + 12 * 8, 0x7F, at(3, 1, 2)},
      {"prefecture table past the image", 16, 0x7F, at(1, 0)},
      {"group start past the section", table + 20 + 8, 0x7F, at(2, 1)},
      {"group count past the section", table + 22 + 8, 0x7F, at(2, 1)},
  };
  // Each damage puts 0x7F into one byte of an offset or count so that it reaches outside; the
  // build must report -2 with header 0 cleared rather than read there.
  for (const Damage& d : damages) {
    Sample damaged;
    damaged.image[d.at] = d.value;
    List l;
    EXPECT_EQ(-2, classread::build_word_list(damaged.dic(), d.h, 0, 0, *l.list)) << d.name;
    EXPECT_EQ(0, l.header(0)) << d.name;
  }
  // Every cut of the image is read safely.
  for (size_t cut = 0; cut < s.image.size(); cut += 7) {
    List l;
    const classread::AddressDic dic({s.image.data(), static_cast<uint32_t>(cut)});
    for (const classread::Hypothesis& h : {at(1, 0), at(2, 1), at(3, 1, 2), at(4, 1, 1, 2), at(5, 1, 1, 1, 1)}) {
      const int rc = classread::build_word_list(dic, h, 0, 0, *l.list);
      EXPECT_TRUE(rc >= -2) << cut;
    }
  }
}

// Patterns as Shift-JIS text in a block of the given size.
std::string block(const std::string& text, size_t size) {
  // Padded with NULs up to the size passed alongside the text.
  std::string b = text;
  b.resize(size, '\0');
  return b;
}

const std::string kClasses = "％０１２３４５６７８９　＃一二三四五六七八九十百千０　＄ＡＢＣ";

TEST(Patterns, RepeatSlotsExpandLastSlotFastest) {
  List l;
  const std::string classes = block(kClasses, 2048);
  struct Case {
    const char* pattern;
    std::vector<std::string> words;  // all, or the first and the last
    size_t count;
    int result;
  } cases[] = {
      {"％４－％４", {"％－％", "％－％％", "％－％％％", "％－％％％％", "％％－％"}, 16, 18},
      {"％１－％２", {"％－％", "％－％％"}, 2, 8},
      {"％％％", {"％％％"}, 1, 6},
      {"町＃２丁目", {"町＃丁目", "町＃＃丁目"}, 2, 10},
      {"０％０", {"０％０"}, 1, 6},
      {"　　％２　％　", {"％", "％％", "％"}, 3, 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pattern);
    // A digit after ％ or ＃ repeats that slot 1 to N times, and the last slot runs fastest. For
    // ％４－％４ the second slot steps 1 to 4 before the first moves, so entry 4 is ％％－％ and there are
    // 4 × 4 = 16 words. The result is the longest word's bytes (％％％％－％％％％, 18). A ０ after ％
    // repeats nothing, and full-width spaces split the pattern into variants and are dropped from
    // the words.
    EXPECT_EQ(c.result, classread::expand_patterns(classes.data(), classes.size(), block(c.pattern, 4096).data(),
                                                   4096, *l.list));
    EXPECT_EQ(100, l.list->kind);
    EXPECT_EQ(1, l.list->mode);
    ASSERT_EQ(c.count, l.list->count);
    for (size_t i = 0; i < c.words.size() && i < c.count; ++i) {
      std::vector<uint16_t> want;
      for (size_t k = 0; k < c.words[i].size(); k += 2)
        want.push_back(static_cast<uint16_t>((static_cast<uint8_t>(c.words[i][k]) << 8) |
                                             static_cast<uint8_t>(c.words[i][k + 1])));
      EXPECT_EQ(want, l.word(i)) << i;
      EXPECT_EQ(2 * want.size(), l.header(i));
    }
  }
  // The last of ％４－％４'s sixteen.
  classread::expand_patterns(classes.data(), classes.size(), block("％４－％４", 64).data(), 64, *l.list);
  // With a 64-byte block the same pattern still reaches its last word, ％％％％－％％％％, nine units.
  EXPECT_EQ(9u, l.word(15).size());
}

TEST(Patterns, Failures) {
  List l;
  const std::string classes = block(kClasses, 2048);
  std::string long_pattern;
  for (int i = 0; i < 63; ++i) long_pattern += "－";
  std::string thirty_one;
  for (int i = 0; i < 31; ++i) thirty_one += "－";
  struct Case {
    const char* name;
    std::string pattern;
    int result;
  } cases[] = {
      {"more than 62 units", long_pattern, -3},
      {"a variant over 30 units", thirty_one, -2},
      {"a repeat that makes one over 30", thirty_one.substr(0, 2 * 28) + "％３", -2},
      {"more than 5119 entries", "％９％９％９％９", -1},
  };
  // 63 units exceed the pattern limit of 62 (-3). 31 units in one variant, or 28 plus a ％３ that
  // reaches 31, exceed 30 (-2). ％９ four times makes 9^4 = 6561 words, over 5119 (-1). Each failure
  // leaves the list empty.
  for (const Case& c : cases) {
    EXPECT_EQ(c.result, classread::expand_patterns(classes.data(), classes.size(), block(c.pattern, 4096).data(),
                                                   4096, *l.list))
        << c.name;
    EXPECT_EQ(0u, l.list->count) << c.name;
  }
}

TEST(Positions, DistinctCodesInFirstSeenOrder) {
  List l;
  const std::string classes = block(kClasses, 2048);
  // The pattern expands to ％－＃, ％－＃＃ and ＡＢ.
  classread::expand_patterns(classes.data(), classes.size(), block("％－＃２　ＡＢ", 64).data(), 64, *l.list);
  std::vector<uint16_t> out(classread::kWordEntries);
  const uint16_t pct = 0x8193, dash = 0x817C, sharp = 0x8194, a = 0x8260, b = 0x8261;
  struct Case {
    int position;
    std::vector<uint16_t> codes;
  } cases[] = {
      {0, {pct, dash, sharp, a, b}}, {1, {pct, a}}, {2, {dash, b}}, {3, {sharp}}, {4, {sharp}},
      {5, {}},                       {31, {}},      {-1, {}},
  };
  // Position 0 gathers the codes of every unit of every word. Position k from 1 gathers unit k of
  // each word that has one, so position 4 sees only the second ＃ of ％－＃＃. Positions past every
  // word, or below 0, give none, and a 0 follows the last code.
  for (const Case& c : cases) {
    const size_t n = classread::distinct_codes(*l.list, c.position, out.data());
    EXPECT_EQ(c.codes, std::vector<uint16_t>(out.begin(), out.begin() + static_cast<long>(n))) << c.position;
    EXPECT_EQ(0, out[n]);
  }
}

}  // namespace
