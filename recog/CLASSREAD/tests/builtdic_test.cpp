// The word lists over the address dictionary the builder makes from the
// whole postal data: the prefectures, the designated cities the table
// names, the lists of a skipped prefecture and of a city, and every list of
// the dictionary built without a failure.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "recog/CLASSREAD/address/wordlist.h"
#include "recog/CLASSREAD/tests/address_image.h"
#include "tools/dicbuild/addrdic/addrdic.h"

namespace {

using classread::kNoWord;
using classread::WordList;

struct Built {
  addrdic::AddressImages images;
  Built() {
    std::vector<skkzip::ZipEntry> zip;
    EXPECT_EQ(skkzip::read_zipcodes(QUORREL_SKK_ZIPCODE, zip), 0u)
        << QUORREL_SKK_ZIPCODE << " is missing: scripts/setup installs skkdic-extra";
    std::string error;
    EXPECT_TRUE(addrdic::build_address_images(zip, images, error)) << error;
  }
  classread::AddressDic dic() const {
    return classread::AddressDic({images.address.data(), static_cast<uint32_t>(images.address.size())});
  }
  // The path the postal-code dictionary gives the first row of a code.
  std::vector<uint32_t> path(uint32_t code) const {
    const std::vector<uint8_t>& z = images.zip;
    for (size_t at = 16; at + 16 <= z.size(); at += 16) {
      const uint32_t c = (uint32_t{z[at]} << 24) | (uint32_t{z[at + 1]} << 16) | (uint32_t{z[at + 2]} << 8) | z[at + 3];
      if (c != code) continue;
      std::vector<uint32_t> p;
      for (int k = 0; k < ((z[at + 4] << 8) | z[at + 5]); ++k) p.push_back((z[at + 6 + 2 * k] << 8) | z[at + 7 + 2 * k]);
      return p;
    }
    return {};
  }
};
const Built& built() {
  static const Built b;
  return b;
}

struct List {
  std::unique_ptr<WordList> list{new WordList{}};
  uint16_t header(size_t i) const { return list->entry[i][0]; }
  std::vector<uint16_t> word(size_t i) const {
    std::vector<uint16_t> w;
    for (size_t k = 1; k < classread::kWordUnits && list->entry[i][k] != 0; ++k) w.push_back(list->entry[i][k]);
    return w;
  }
};

classread::Hypothesis at(int level, int p, int m = 0, int c = 0, int consumed1 = 1, int consumed2 = 1) {
  classread::Hypothesis h;
  h.level = level;
  h.prefecture = p;
  h.municipality = m;
  h.child = c;
  h.consumed1 = consumed1;
  h.consumed2 = consumed2;
  return h;
}

TEST(BuiltAddressDic, PrefecturesAndTheirMasks) {
  List l;
  ASSERT_GT(classread::build_word_list(built().dic(), at(1, 0), 0, 0, *l.list), 0);
  ASSERT_EQ(l.list->count, 94u);
  int usable = 0;
  for (size_t i = 0; i < 94; i += 2) usable += l.header(i) != kNoWord;
  EXPECT_EQ(usable, 47);
  EXPECT_EQ(l.word(0), crtest::codes("北海"));
  EXPECT_EQ(l.word(2 * 12), crtest::codes("東京"));
  classread::build_word_list(built().dic(), at(1, 0), 0x40000000, 0, *l.list);
  for (size_t i = 0; i < 94; ++i) EXPECT_EQ(l.header(i) != kNoWord, i == 0) << i;
}

TEST(BuiltAddressDic, TheDesignatedCityTableNamesItsCities) {
  const char* names[] = {"札幌", "仙台", "千葉", "横浜", "川崎", "名古屋", "京都", "大阪", "神戸", "広島", "北九州", "福岡"};
  List l;
  for (int i = 0; classread::kDesignatedCities[i].prefecture != 0; ++i) {
    const classread::CityRef c = classread::kDesignatedCities[i];
    ASSERT_GT(classread::build_word_list(built().dic(), at(2, c.prefecture), 0, 0, *l.list), 0);
    EXPECT_EQ(l.word(2 * (c.municipality - 1u)), crtest::codes(names[i])) << names[i];
    // Its wards follow with 市 pending when the city was read.
    ASSERT_GT(classread::build_word_list(built().dic(), at(3, c.prefecture, c.municipality), 0, 0, *l.list), 0);
    EXPECT_EQ(l.list->kind, 11) << names[i];
    EXPECT_GE(l.list->count, 4u) << names[i];
  }
}

TEST(BuiltAddressDic, ASkippedPrefectureGivesNoPairsAndACityEndsWithItsSubAreas) {
  List l;
  // Nothing read at level 1: no unit word in front, so no B entries and no
  // pending pair.
  ASSERT_GT(classread::build_word_list(built().dic(), at(2, 13, 0, 0, 0), 0, 0, *l.list), 0);
  ASSERT_GT(l.list->count, 0u);
  EXPECT_EQ(l.list->count % 2, 0u);
  for (size_t i = 1; i < l.list->count; i += 2) EXPECT_EQ(l.header(i), kNoWord) << i;
  EXPECT_NE(l.header(l.list->count - 2) & 0xFF00, classread::kPendingHeader);
  // 八王子市 (the city of 1920001): its towns, the six sub-area entries and
  // the 市 pair.
  const std::vector<uint32_t> p = built().path(1920001);
  ASSERT_EQ(p.size(), 3u);
  ASSERT_GT(classread::build_word_list(built().dic(), at(3, 13, static_cast<int>(p[1])), 0, 0, *l.list), 0);
  EXPECT_EQ(l.list->kind, 21);
  const size_t n = l.list->count;
  ASSERT_GT(n, 8u);
  for (size_t i = n - 8; i < n - 2; ++i) EXPECT_EQ(l.header(i) & 0xFF00, classread::kSubAreaHeader) << i;
  EXPECT_EQ(l.word(n - 8), crtest::codes("字"));
  EXPECT_EQ(l.header(n - 2), classread::kPendingHeader | 2);
  EXPECT_EQ(l.word(n - 2), crtest::codes("市"));
  EXPECT_EQ(l.header(n - 1), kNoWord);
  EXPECT_EQ(l.word(2 * (p[2] - 1)), crtest::codes("戸吹町"));
}

// Every list of every level of the built dictionary builds without a
// failure, none near the limit; the largest is the one the builder reports.
TEST(BuiltAddressDic, EveryListBuilds) {
  List l, below;
  const classread::AddressDic dic = built().dic();
  size_t largest = 0;
  for (int p = 1; p <= 47; ++p) {
    ASSERT_GE(classread::build_word_list(dic, at(2, p), 0, 0, *l.list), 0) << p;
    largest = std::max<size_t>(largest, l.list->count);
    const size_t municipalities = (l.list->count - 2) / 2;
    for (size_t m = 1; m <= municipalities; ++m) {
      const int rc = classread::build_word_list(dic, at(3, p, static_cast<int>(m)), 0, 0, *below.list);
      ASSERT_GE(rc, 0) << p << " " << m;
      largest = std::max<size_t>(largest, below.list->count);
      const size_t children = below.list->count / 2;
      // The first children and the last, each list decoded from its start.
      for (size_t c : {size_t{1}, size_t{2}, children}) {
        ASSERT_GE(classread::build_word_list(dic, at(4, p, static_cast<int>(m), static_cast<int>(c)), 0, 0, *below.list), 0);
        largest = std::max<size_t>(largest, below.list->count);
      }
    }
  }
  EXPECT_LE(largest, built().images.report.largest_list);
  EXPECT_LT(largest, 5116u);
}

}  // namespace
