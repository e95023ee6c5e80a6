// The boxed-address generator: the prefecture's length at the start of an
// address, and the three layouts with their categories, overmark group,
// block number and rest.
#include <gtest/gtest.h>

#include <string>

#include "testkit/boxaddress.h"

namespace {

using testkit::AddressBox;
using testkit::BoxedAddress;
using testkit::PrefectureForm;

// Shift-JIS texts.
const std::string kTokyo = "\x93\x8C\x8B\x9E\x93\x73\x90\xE7\x91\xE3\x93\x63\x8B\xE6";      // 東京都千代田区
const std::string kKanagawa = "\x90\x5F\x93\xDE\x90\xEC\x8C\xA7\x89\xA1\x95\x6C\x8E\x73";   // 神奈川県横浜市
const std::string kOsaka = "\x91\xE5\x8D\xE3\x95\x7B\x91\xE5\x8D\xE3\x8E\x73";              // 大阪府大阪市

TEST(BoxedAddress, PrefectureLengthReadsTheUnitOrTheFourCharacterNames) {
  EXPECT_EQ(testkit::prefecture_length(kTokyo), 3);
  EXPECT_EQ(testkit::prefecture_length(kKanagawa), 4);
  EXPECT_EQ(testkit::prefecture_length(kOsaka), 3);
  EXPECT_EQ(testkit::prefecture_length("\x90\xE7\x91\xE3\x93\x63\x8B\xE6"), 0);  // 千代田区
  EXPECT_EQ(testkit::prefecture_length(""), 0);
}

TEST(BoxedAddress, EachFormLaysOutItsBoxesInReadingOrder) {
  struct Case {
    PrefectureForm form;
    size_t prefecture_boxes;  // category 0x400, the overmark group included
    int marked;               // overmark boxes marked
  };
  const Case cases[] = {{PrefectureForm::Boxed, 4, 0}, {PrefectureForm::None, 0, 0}, {PrefectureForm::Overmark, 7, 1}};
  for (const Case& c : cases) {
    for (uint32_t seed = 0; seed < 6; ++seed) {
      const BoxedAddress a = testkit::boxed_address({"2310000", kKanagawa}, static_cast<int>(c.form), seed);
      EXPECT_EQ(a.form, c.form);
      EXPECT_EQ(a.zip, "2310000");
      size_t prefecture = 0, municipality = 0, block = 0, rest = 0;
      int marked = 0;
      uint32_t last = 0;
      for (const AddressBox& b : a.boxes) {
        EXPECT_GE(b.category, last) << "categories in reading order";
        last = b.category;
        prefecture += b.category == testkit::kBoxPrefecture;
        municipality += b.category == testkit::kBoxMunicipality;
        block += b.category == testkit::kBoxBlock;
        rest += b.category == testkit::kBoxRest;
        if (b.marked) {
          ++marked;
          EXPECT_EQ(b.code, 0x8CA7);  // 県
          EXPECT_EQ(b.group, 1);
        }
      }
      EXPECT_EQ(prefecture, c.prefecture_boxes);
      EXPECT_EQ(marked, c.marked);
      EXPECT_EQ(municipality, 3u);
      EXPECT_EQ(block * 2, a.block.size());
      EXPECT_EQ(rest * 2, a.rest.size());
      EXPECT_GE(block, 4u);
    }
  }
}

TEST(BoxedAddress, TheSameSeedGivesTheSameFieldAndTheFormsVary) {
  const BoxedAddress a = testkit::boxed_address({"1000001", kTokyo}, -1, 9);
  const BoxedAddress b = testkit::boxed_address({"1000001", kTokyo}, -1, 9);
  EXPECT_EQ(a.block, b.block);
  EXPECT_EQ(a.rest, b.rest);
  EXPECT_EQ(a.boxes.size(), b.boxes.size());
  bool seen[3] = {};
  for (uint32_t seed = 0; seed < 40; ++seed)
    seen[static_cast<int>(testkit::boxed_address({"1000001", kTokyo}, -1, seed).form)] = true;
  EXPECT_TRUE(seen[0] && seen[1] && seen[2]);
}

}  // namespace
