// The written forms of kept readings: forms of m kanji only, their
// position codes with variant partners, and the limits.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "recog/CLASSREAD/name/forms.h"
#include "recog/CLASSREAD/tests/name_image.h"

namespace {

using namespace crtest;

constexpr uint16_t kSawa = 0xC2F4, kSawaOld = 0xDFB7, kTaChar = 0xC5C4, kYama = 0xBBB3, kShima = 0xC5E7,
                   kShimaOld = 0xC5E8, kSuke = 0xBDF5;

struct Forms {
  std::unique_ptr<classread::ReadingTables> r{new classread::ReadingTables{}};
  std::unique_ptr<classread::FormTables> f{new classread::FormTables{}};
  uint32_t code = 0;
  // Keeps every entry of list (row, column) as a reading.
  int run(const classread::NameDic& d, int row, int column, int m, int keep = 100) {
    r->reading_count = 0;
    d.lookup(row, column, 0, r->readings, &r->reading_count, classread::kMaxReadings);
    r->kept_count = r->reading_count;
    for (size_t i = 0; i < r->kept_count; ++i) r->kept[i] = {r->readings[i], 0};
    return classread::list_forms(d, *r, m, keep, *f, code);
  }
  std::vector<uint16_t> at(size_t reading, int k) const {
    const classread::PositionCodes& p = f->positions[reading][k];
    return std::vector<uint16_t>(p.code, p.code + p.count);
  }
};

TEST(Forms, FormsOfMKanjiAndTheirPositionCodesWithVariants) {
  EXPECT_EQ(classread::variant_of(kSawa), kSawaOld);
  EXPECT_EQ(classread::variant_of(kSawaOld), kSawa);
  EXPECT_EQ(classread::variant_of(kSuke), 0xB2F0);  // the first pair that holds 助
  EXPECT_EQ(classread::variant_of(kYama), 0);
  NameImage m;
  m.list(10, 1, 3, {{{kSa, kHa, kTa}, {{kSawaOld, kTaChar}, {kSawa}, {kShima, kTaChar}, {kYama, kYama, kYama}}},
                    {{kSa, kMa, kA}, {{kYama, kShimaOld}}}});
  Forms f;
  ASSERT_EQ(f.run(m.dic(), 10, 1, 2), 3);
  EXPECT_EQ(f.f->forms[0].reading, 0);
  EXPECT_EQ(f.f->forms[0].codes[0], kSawaOld);
  EXPECT_EQ(f.f->forms[0].codes[2], 0);
  EXPECT_EQ(f.f->forms[2].reading, 1);
  // 澤 brings 沢, 島 brings 嶋; repeats are listed once.
  EXPECT_EQ(f.at(0, 0), (std::vector<uint16_t>{kSawaOld, kSawa, kShima, kShimaOld}));
  EXPECT_EQ(f.at(0, 1), (std::vector<uint16_t>{kTaChar}));
  EXPECT_EQ(f.at(1, 1), (std::vector<uint16_t>{kShimaOld, kShima}));
  ASSERT_EQ(f.run(m.dic(), 10, 1, 3), 1);
  EXPECT_EQ(f.at(0, 2), (std::vector<uint16_t>{kYama}));
  EXPECT_EQ(f.at(1, 0), (std::vector<uint16_t>{}));
}

TEST(Forms, Limits) {
  Forms f;
  NameImage m;
  m.list(10, 1, 3, {{{kSa, kHa, kTa}, {{kSawa, kTaChar}}}});
  EXPECT_EQ(f.run(m.dic(), 10, 1, 7), -1);
  EXPECT_EQ(f.code, classread::kTooManyKanji);
  // At most 2K forms a reading; 3,000 in all.
  NameImage many;
  std::vector<std::vector<uint16_t>> forms;
  for (int i = 0; i < 200; ++i) forms.push_back({static_cast<uint16_t>(0xB0A1 + i), kTaChar});
  std::vector<Word> words(16, Word{{kSa, kHa}, forms});
  many.list(10, 0, 2, words);
  ASSERT_EQ(f.run(many.dic(), 10, 0, 2, 3), 16 * 6);
  ASSERT_EQ(f.run(many.dic(), 10, 0, 2, 100), -1);
  EXPECT_EQ(f.code, classread::kTooManyForms);
  // A reading's 200 forms give a position 200 codes; past 4,000 codes in
  // all fails.
  std::vector<std::vector<uint16_t>> wide;
  for (int i = 0; i < 255; ++i) wide.push_back({static_cast<uint16_t>(0xB0A1 + i), kTaChar});
  NameImage w;
  w.list(10, 0, 2, {{{kSa, kHa}, wide}, {{kSa, kKa}, wide}});
  ASSERT_EQ(f.run(w.dic(), 10, 0, 2), 2 * 200);
  EXPECT_EQ(f.at(0, 0).size(), 200u);
  NameImage over;
  std::vector<Word> spread;
  std::vector<std::vector<uint16_t>> both;
  for (int i = 0; i < 200; ++i) both.push_back({static_cast<uint16_t>(0xB0A1 + i), static_cast<uint16_t>(0xC0A1 + i)});
  for (int k = 0; k < 11; ++k) spread.push_back({{kSa, static_cast<uint8_t>(0x81 + k)}, both});
  over.list(10, 0, 2, spread);
  ASSERT_EQ(f.run(over.dic(), 10, 0, 2), -1);
  EXPECT_EQ(f.code, classread::kTooManyPositionCodes);
  // A damaged pair.
  NameImage bad;
  bad.list(10, 1, 3, {{{kSa, kHa, kTa}, {{kSawa, kTaChar}}}});
  bad.bytes[classread::kNameIndexEnd + 16 + 2 + 3 + 1] = 0xF0;  // pair text length past the entry
  EXPECT_EQ(f.run(bad.dic(), 10, 1, 2), -1);
  EXPECT_EQ(f.code, classread::kFormsFailed);
}

}  // namespace
