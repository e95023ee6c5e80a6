// The boxed-address generator: the prefecture's length at the start of an
// address, and the three layouts with their categories, overmark group,
// block number and rest.
#include <gtest/gtest.h>

#include <string>

#include "testkit/boxaddress.h"
#include "testkit/glyph.h"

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

// The ink inside a box, its edge left out.
size_t ink_in(const testkit::Bitmap& image, const testkit::InkBox& b) {
  size_t n = 0;
  for (int y = b.y + 1; y < b.y + b.height - 1; ++y)
    for (int x = b.x + 1; x < b.x + b.width - 1; ++x) n += image.get(x, y);
  return n;
}
bool within(const testkit::InkBox& ink, const testkit::InkBox& box) {
  return ink.x > box.x && ink.y > box.y && ink.x + ink.width < box.x + box.width &&
         ink.y + ink.height < box.y + box.height;
}

// Each form drawn as a writer fills it in: every box's character inside its
// own box, a part a row, the postal digits in their boxes or left empty, and
// a ring around the marked overmark unit only.
TEST(BoxedAddressDrawing, EveryCharacterLandsInItsOwnBox) {
  for (testkit::Font f : {testkit::Font::Kiloji, testkit::Font::HumorSans})
    if (testkit::font_path(f).empty()) GTEST_SKIP() << "a font of the drawing is not installed";
  const struct Case {
    PrefectureForm form;
    bool postal_written;
    size_t rows;  // rows with boxes, below the postal row
  } cases[] = {{PrefectureForm::Boxed, true, 4}, {PrefectureForm::None, false, 3}, {PrefectureForm::Overmark, true, 4}};
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.form));
    const BoxedAddress a = testkit::boxed_address({"2310000", kKanagawa}, static_cast<int>(c.form), 3);
    const testkit::AddressDrawing d = testkit::draw_boxed_address(a, c.postal_written, 3);
    ASSERT_EQ(d.boxes.size(), a.boxes.size());
    ASSERT_EQ(d.postal.size(), 7u);
    size_t rows = 0;
    for (const testkit::InkBox& r : d.rows) rows += r.width > 0;
    EXPECT_EQ(rows, c.rows);
    size_t drawn = 0;
    for (size_t i = 0; i < a.boxes.size(); ++i) {
      SCOPED_TRACE(i);
      for (size_t j = 0; j < i; ++j) EXPECT_FALSE(d.boxes[i] == d.boxes[j]);
      drawn += ink_in(d.image, d.boxes[i]);
      // The units of an overmark group are printed in drop-out ink: only
      // the writer's ring shows, in the marked unit's box.
      const bool inked = a.boxes[i].group == 0 || a.boxes[i].marked;
      EXPECT_EQ(d.ink[i].width > 0, inked);
      EXPECT_EQ(ink_in(d.image, d.boxes[i]) > 0, inked);
      if (inked) {
        EXPECT_TRUE(within(d.ink[i], d.boxes[i]));
      }
    }
    for (size_t k = 0; k < 7; ++k) {
      SCOPED_TRACE(k);
      EXPECT_EQ(d.postal_ink[k].width > 0, c.postal_written);
      EXPECT_EQ(ink_in(d.image, d.postal[k]) > 0, c.postal_written);
      if (c.postal_written) {
        EXPECT_TRUE(within(d.postal_ink[k], d.postal[k]));
      }
    }
    EXPECT_GT(drawn, 0u);
    // The same seed draws the same page; another moves the writing.
    EXPECT_EQ(testkit::draw_boxed_address(a, c.postal_written, 3).image, d.image);
    EXPECT_FALSE(testkit::draw_boxed_address(a, c.postal_written, 4).image == d.image);
  }
  const BoxedAddress a = testkit::boxed_address({"2310000", kKanagawa}, static_cast<int>(PrefectureForm::Overmark), 3);
  testkit::draw_boxed_address(a, true, 3).image.write_png(::testing::TempDir() + "boxaddress_overmark.png");
}

}  // namespace
