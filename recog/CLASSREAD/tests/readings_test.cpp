// The readings of a name part over hand-laid name dictionaries: plain and
// folded keys, ヴ, scores by rank and penalty, the kept list and its order,
// and the limits of the lookups.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "recog/CLASSREAD/name/readings.h"
#include "recog/CLASSREAD/tests/name_image.h"

namespace {

using namespace crtest;
using classread::KanaBox;
using classread::ReadingParams;

// A box whose candidates are `codes` in rank order; `plain` the first
// candidate's kana without its mark.
KanaBox box(std::vector<uint8_t> codes, uint8_t plain = 0) {
  KanaBox b{};
  for (size_t i = 0; i < codes.size(); ++i) b.code[i] = codes[i];
  b.plain[0] = plain;
  b.count = static_cast<int>(codes.size());
  return b;
}

struct Reader {
  std::unique_ptr<classread::ReadingTables> t{new classread::ReadingTables{}};
  uint32_t code = 0, notes[8] = {};
  size_t note_count = 0;
  int run(const classread::NameDic& d, const std::vector<KanaBox>& boxes, ReadingParams p = {false, 20, 9, 100}) {
    note_count = 0;
    return classread::find_readings(d, p, boxes.data(), static_cast<int>(boxes.size()), *t, code, notes, 8, note_count);
  }
  std::vector<uint8_t> key(size_t i) const {
    return std::vector<uint8_t>(t->kept[i].entry.key, t->kept[i].entry.key + t->kept[i].entry.length);
  }
};

constexpr uint8_t kDa = 0xEA, kVu = 0xCF, kGa = 0xCA, kI = 0x82, kRa = 0xAC, kSu = 0x8E;

TEST(Readings, PlainAndFoldedKeysScoredByRank) {
  NameImage m;
  // Row ﾔ: ﾔﾏﾀﾞ (four bytes, column 2) folds to three kana; ﾔﾏﾀ (column 1).
  m.list(35, 1, 3, {{{kYa, kMa, kTa}, {{0xBBB3, 0xC5C4}}}});
  m.list(35, 2, 4, {{{kYa, kMa, kTa, kVoiced}, {{0xBBB3, 0xC5C4}}}, {{kYa, kMa, kA, kA}, {}}});
  Reader r;
  // Box 3 offers ﾀﾞ first and ﾀ second: ﾔﾏﾀﾞ scores 3, ﾔﾏﾀ 4.
  ASSERT_EQ(r.run(m.dic(), {box({kYa}), box({kMa, kA}), box({kDa, kTa})}), 2);
  EXPECT_EQ(r.key(0), (std::vector<uint8_t>{kYa, kMa, kDa}));
  EXPECT_EQ(r.t->kept[0].score, 3);
  EXPECT_EQ(r.key(1), (std::vector<uint8_t>{kYa, kMa, kTa}));
  EXPECT_EQ(r.t->kept[1].score, 4);
  // The folded reading keeps its pairs: 山田.
  std::vector<uint16_t> forms;
  m.dic().forms(r.t->kept[0].entry, [&](const uint16_t* c, int n) { forms.assign(c, c + n); });
  EXPECT_EQ(forms, (std::vector<uint16_t>{0xBBB3, 0xC5C4}));
  // A kana no candidate matches costs the penalty rank.
  ASSERT_EQ(r.run(m.dic(), {box({kYa}), box({kKa}), box({kDa})}, {false, 20, 9, 100}), 2);
  EXPECT_EQ(r.t->kept[0].score, 1 + 9 + 1);
  // Only C candidates count.
  ASSERT_EQ(r.run(m.dic(), {box({kYa}), box({kMa}), box({kKa, kDa})}, {false, 1, 9, 100}), 2);
  EXPECT_EQ(r.t->kept[0].score, 1 + 1 + 9);
}

// A first box written ヴ: its plain kana ｳ finds ｳﾞｨ... keys whose mark
// folds to ヴ; a given name looks in the given-name columns.
TEST(Readings, VuFoldsAndGivenNamesHaveTheirColumns) {
  NameImage m;
  m.list(2, 5 + 2, 4, {{{kU, kVoiced, kI, kA}, {{0xB1A1}}}});  // ｳﾞｲｱ: three kana
  m.list(2, 2, 4, {{{kU, kVoiced, kA, kA}, {{0xB1A2}}}});       // a surname, not read
  Reader r;
  ASSERT_EQ(r.run(m.dic(), {box({kVu}, kU), box({kI}), box({kA})}, {true, 20, 9, 100}), 1);
  EXPECT_EQ(r.key(0), (std::vector<uint8_t>{kVu, kI, kA}));
  EXPECT_EQ(r.t->kept[0].score, 3);
  ASSERT_EQ(r.run(m.dic(), {box({kVu}, kU), box({kA}), box({kA})}, {false, 20, 9, 100}), 1);
  EXPECT_EQ(r.key(0), (std::vector<uint8_t>{kVu, kA, kA}));
}

// More readings than K: the K best, ties in the order a new one goes before
// the kept ones of its score; keys of other lengths from the length column.
TEST(Readings, KeepsTheBestK) {
  NameImage m;
  std::vector<Word> words;
  for (int i = 0; i < 150; ++i) words.push_back({{kSa, static_cast<uint8_t>(0x81 + i % 40)}, {{0xB0A1}}});
  m.list(10, 0, 2, words);
  // Box 2 ranks ｱ first, ｲ second; every other kana the penalty.
  Reader r;
  ASSERT_EQ(r.run(m.dic(), {box({kSa}), box({kA, kI})}, {false, 20, 9, 100}), 100);
  EXPECT_EQ(r.t->kept[0].score, 2);
  EXPECT_EQ(r.key(0), (std::vector<uint8_t>{kSa, kA}));
  // Four readings end in ｱ (0x81 + 40 k): the last of them found stands first.
  EXPECT_EQ(r.t->kept[0].entry.pairs, r.t->readings[120].pairs);
  for (size_t i = 1; i < 100; ++i) EXPECT_LE(r.t->kept[i - 1].score, r.t->kept[i].score);
  ASSERT_EQ(r.run(m.dic(), {box({kSa}), box({kA, kI})}, {false, 20, 9, 7}), 7);
  // One kana: the column of keys with their own length.
  NameImage one;
  one.list(10, 4, 0, {{{kSa}, {{0xB0A1}}}, {{kSa, kSu, kRa}, {}}});
  ASSERT_EQ(r.run(one.dic(), {box({kSa})}), 1);
  EXPECT_EQ(r.key(0), (std::vector<uint8_t>{kSa}));
}

TEST(Readings, FailuresAndNotes) {
  NameImage big;
  std::vector<Word> many(2001, Word{{kKa, kGa}, {}});
  big.list(5, 0, 2, many);
  Reader r;
  EXPECT_EQ(r.run(big.dic(), {box({kKa}), box({kGa})}), -1);
  EXPECT_EQ(r.code, classread::kReadingListTooLong);
  // Sixteen lists of 2,000 readings pass 30,000.
  NameImage full;
  many.pop_back();
  std::vector<uint8_t> firsts;
  for (int row = 0; row < 16; ++row) {
    full.list(row, 0, 2, many);
    firsts.push_back(full.bytes[32 + static_cast<size_t>(row)]);
  }
  EXPECT_EQ(r.run(full.dic(), {box(firsts), box({kGa})}), -1);
  EXPECT_EQ(r.code, classread::kTooManyReadings);
  // A damaged list.
  NameImage bad;
  bad.list(5, 0, 2, {{{kKa, kGa}, {}}});
  bad.bytes[classread::kNameIndexEnd + 8] = 0xFF;  // used size past the block
  EXPECT_EQ(r.run(bad.dic(), {box({kKa}), box({kGa})}), -1);
  EXPECT_EQ(r.code, classread::kReadingLookupFailed);
  // A first candidate of code 0 is noted and gives nothing.
  EXPECT_EQ(r.run(big.dic(), {box({0}), box({kGa})}), 0);
  ASSERT_EQ(r.note_count, 1u);
  EXPECT_EQ(r.notes[0], classread::kFirstCodeZero);
}

}  // namespace
