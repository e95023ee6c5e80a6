// The review pages: glyphs inside their boxes, image files that read back
// as the drawn page, and a result text that matches the layout.
#include "testkit/reviewpage.h"

#include <string>

#include <gtest/gtest.h>

#include "testkit/imagefiles.h"
#include "testkit/sandbox.h"

namespace {

using testkit::review::Box;
using testkit::review::Layout;
using testkit::review::Page;

int ink_in(const testkit::Bitmap& img, const Box& b, int margin) {
  int n = 0;
  for (int y = b.u + margin; y <= b.d - margin; ++y) {
    for (int x = b.l + margin; x <= b.r - margin; ++x) n += img.get(x, y) ? 1 : 0;
  }
  return n;
}

testkit::Bitmap crop(const testkit::Bitmap& img, const Box& b) {
  testkit::Bitmap out(b.r - b.l - 1, b.d - b.u - 1);
  for (int y = 0; y < out.height(); ++y) {
    for (int x = 0; x < out.width(); ++x) out.set(x, y, img.get(b.l + 1 + x, b.u + 1 + y));
  }
  return out;
}

size_t count(const std::string& text, const std::string& what) {
  size_t n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

TEST(ReviewPage, CharactersAreGlyphsInsideTheirBoxes) {
  const Page page = make_page(Layout::Extended);
  ASSERT_EQ(page.fields.size(), 8u);
  struct Case {
    size_t field;
    bool inked;  // every character drawn
  };
  // 氏名, ZIP and KANA are drawn; BLANK and LONG have no ink.
  const Case cases[] = {{0, true}, {1, true}, {4, true}, {5, false}, {7, false}};
  for (const Case& c : cases) {
    const testkit::review::FieldInfo& f = page.fields[c.field];
    for (const Box& b : f.parts) {
      if (c.inked) {
        // A glyph of a few hundred dots, nothing on the box's own edge.
        EXPECT_GT(ink_in(page.image, b, 1), 30) << c.field;
        EXPECT_EQ(ink_in(page.image, b, 0) - ink_in(page.image, b, 1), 0) << c.field;
      } else {
        EXPECT_EQ(ink_in(page.image, b, 0), 0) << c.field;
      }
    }
  }
  // Different characters give different pictures: 山, 田 and 花.
  const auto& kanji = page.fields[0].parts;
  EXPECT_FALSE(crop(page.image, kanji[0]) == crop(page.image, kanji[1]));
  EXPECT_FALSE(crop(page.image, kanji[1]) == crop(page.image, kanji[2]));
  // The checked marks carry a tick, the others only their frame.
  const auto& marks = page.fields[6].parts;
  const int expected[] = {1, 0, 1, 0, 0};
  for (size_t i = 0; i < marks.size(); ++i) EXPECT_EQ(ink_in(page.image, marks[i], 2) > 20, expected[i] == 1) << i;
}

TEST(ReviewPage, LayoutsShareTheirFirstFieldsAndTheirText) {
  const Page basic = make_page(Layout::Basic);
  const Page extended = make_page(Layout::Extended);
  ASSERT_EQ(basic.fields.size(), 4u);
  EXPECT_EQ(basic.image.width(), 800);
  EXPECT_EQ(basic.image.height(), 600);
  EXPECT_EQ(extended.image.height(), 1000);
  // Every dot of the basic page is on the extended one, and its text is a
  // prefix of the extended text.
  for (int y = 0; y < 600; ++y) {
    for (int x = 0; x < 800; ++x) {
      if (basic.image.get(x, y)) {
        ASSERT_TRUE(extended.image.get(x, y)) << x << "," << y;
      }
    }
  }
  EXPECT_EQ(extended.result.compare(0, basic.result.size(), basic.result), 0);
  EXPECT_EQ(count(basic.result, "<FIELD "), 4u);
  EXPECT_EQ(count(extended.result, "<FIELD "), 8u);
  EXPECT_EQ(count(extended.result, "<CHAR "), 3u + 3u + 3u + 1u + 4000u);
  EXPECT_EQ(count(extended.result, "<MARK "), 2u + 5u);
  // Twelve candidates on the first kana, the lone full-width space on BLANK.
  const size_t kana = extended.result.find("NAME=\"KANA\"");
  const size_t first = extended.result.find("<CHAR ", kana);
  const size_t end = extended.result.find("</CHAR>", first);
  EXPECT_EQ(count(extended.result.substr(first, end - first), "["), 12u);
  EXPECT_NE(extended.result.find(" [\x81\x40]0</CHAR>"), std::string::npos);
}

TEST(ReviewPage, ImageFilesReadBackAsTheDrawnPage) {
  testkit::Sandbox sandbox;
  const std::string dir = sandbox.make_dir("pages");
  const Page page = make_page(Layout::Basic);
  for (int compression : {4, 1}) {
    const std::vector<uint8_t> bytes = testkit::review::tiff_bytes(page, compression);
    ASSERT_FALSE(bytes.empty());
    const std::string path = dir + "/page" + std::to_string(compression) + ".tif";
    ASSERT_TRUE(testkit::write_bytes(path, bytes));
    testkit::TiffPage back;
    ASSERT_TRUE(testkit::read_tiff_page(path, 0, back));
    EXPECT_TRUE(back.image == page.image) << compression;
    EXPECT_EQ(back.description, "OPALITH#ID0001");
  }
  const std::vector<uint8_t> bmp = testkit::review::bmp_bytes(page);
  // "BM", then a header and two colours before 100-byte rows (800 bits).
  ASSERT_GT(bmp.size(), 62u);
  EXPECT_EQ(bmp[0], 'B');
  EXPECT_EQ(bmp[1], 'M');
  EXPECT_EQ(bmp.size(), 62u + 100u * 600u);
}

}  // namespace
