// Glyph rendering and field drawing.
#include <gtest/gtest.h>

#include <algorithm>

#include "testkit/fielddraw.h"
#include "testkit/glyph.h"
#include "testkit/printfield.h"

namespace {

using testkit::Font;

TEST(GlyphRender, EveryFontDrawsItsScriptAtTheAskedResolution) {
  struct Case {
    Font font;
    char32_t code;
  };
  const Case cases[] = {{Font::OcrB, U'7'}, {Font::DejaVuSans, U'A'}, {Font::IpaGothic, U'ア'},
                        {Font::IpaGothic, U'漢'}, {Font::IpaexMincho, U'字'},
                        {Font::TakaoGothic, U'漢'}, {Font::KleeOne, U'字'}, {Font::KleeOneBold, U'5'},
                        {Font::Seto, U'あ'}, {Font::Kiloji, U'山'}, {Font::LiberationSans, U'R'},
                        {Font::VlGothic, U'\uFF71'}};
  for (const Case& c : cases) {
    ASSERT_FALSE(testkit::font_path(c.font).empty());
    testkit::GlyphRenderer r(c.font);
    const testkit::Glyph lo = r.render(c.code, 10.0, 200);
    const testkit::Glyph hi = r.render(c.code, 10.0, 400);
    ASSERT_GT(lo.bitmap.count_black(), 0u);
    // Twice the resolution: about twice the height, four times the ink.
    EXPECT_NEAR(hi.bitmap.height(), 2.0 * lo.bitmap.height(), 3.0);
    EXPECT_NEAR(static_cast<double>(hi.bitmap.count_black()) / lo.bitmap.count_black(), 4.0, 1.0);
    EXPECT_GT(lo.advance, 0);
  }
  testkit::GlyphRenderer ocr(Font::OcrB);
  EXPECT_FALSE(ocr.has(U'漢'));
  EXPECT_THROW(ocr.render(U'漢', 10.0, 200), std::runtime_error);
}

TEST(GlyphRender, BothBitOrdersGiveThePixelsBack) {
  testkit::GlyphRenderer r(Font::IpaGothic);
  const testkit::Bitmap b = r.render(U'森', 12.0, 240).bitmap;
  const testkit::PackedImage bytes = b.to_byte_order();
  const testkit::PackedImage words = b.to_word_order();
  EXPECT_EQ(testkit::Bitmap::from_byte_order(bytes.bits.data(), bytes.stride, b.width(), b.height()), b);
  EXPECT_EQ(testkit::Bitmap::from_word_order(words.bits.data(), words.stride, b.width(), b.height()), b);
}

// The grey rendering is the coverage the black-and-white one is cut from,
// and a shift of a whole pixel moves it by one column.
TEST(GlyphRender, GreyCoverageAndItsShift) {
  testkit::GlyphRenderer r(Font::DejaVuSans);
  const testkit::Glyph g = r.render(U'H', 12.0, 240);
  const testkit::GreyGlyph grey = r.render_grey(U'H', 12.0, 240);
  ASSERT_EQ(grey.width, g.bitmap.width());
  ASSERT_EQ(grey.height, g.bitmap.height());
  for (int y = 0; y < grey.height; ++y)
    for (int x = 0; x < grey.width; ++x) EXPECT_EQ(grey.at(x, y) >= 128, g.bitmap.get(x, y));
  const testkit::GreyGlyph moved = r.render_grey(U'H', 12.0, 240, 0.0, 1.0, 0.0);
  EXPECT_EQ(moved.left, grey.left + 1);
  EXPECT_EQ(moved.coverage, grey.coverage);
}

// A slanted bar leans right: its top row starts further right than its
// bottom row.
TEST(GlyphRender, SlantLeansTheTopToTheRight) {
  testkit::GlyphRenderer r(Font::DejaVuSans);
  const testkit::Bitmap b = r.render(U'l', 20.0, 200, 0.3).bitmap;
  auto first_black = [&](int y) {
    for (int x = 0; x < b.width(); ++x)
      if (b.get(x, y)) return x;
    return -1;
  };
  EXPECT_GT(first_black(0), first_black(b.height() - 1) + 5);
}

TEST(FieldDraw, InkBoxesHoldEachCharactersInkInItsCell) {
  testkit::FieldStyle s;
  s.font = Font::IpaGothic;
  s.points = 11;
  s.dpi = 240;
  s.slant = 0.1;
  s.slant_jitter = 0.1;
  s.elastic = 2.0;
  s.seed = 3;
  const testkit::DrawnField f = testkit::draw_field(U"アイ ウ", s);
  ASSERT_EQ(f.ink.size(), 4u);
  EXPECT_EQ(f.ink[2].width, 0);  // the space
  size_t total = 0;
  for (size_t k = 0; k < f.ink.size(); ++k) {
    const testkit::InkBox& ink = f.ink[k];
    if (ink.width == 0) continue;
    const testkit::InkBox& cell = f.cells[k];
    EXPECT_GE(ink.x, cell.x) << k;
    EXPECT_LE(ink.x + ink.width, cell.x + cell.width) << k;
    // The box is tight: ink on each of its edges.
    const testkit::Bitmap part = testkit::crop(f.image, ink);
    EXPECT_EQ(testkit::ink_box(part), (testkit::InkBox{0, 0, ink.width, ink.height})) << k;
    total += part.count_black();
  }
  EXPECT_EQ(total, f.image.count_black());
  // The same style draws the same field; another seed another one.
  EXPECT_EQ(testkit::draw_field(U"アイ ウ", s).image, f.image);
  s.seed = 4;
  EXPECT_FALSE(testkit::draw_field(U"アイ ウ", s).image == f.image);
}

// A printer sets a proportional font's wide capitals inside their cells:
// a W or M that the asked size (and its jitter) would make wider than the
// pitch is drawn smaller, to fit; narrower characters keep their size.
TEST(PrintedFieldDraw, NoCharacterIsWiderThanThePitch) {
  for (int dpi : {200, 300}) {
    SCOPED_TRACE(dpi);
    testkit::PrintStyle s;
    s.ank = Font::LiberationSans;
    s.points = 8.5;
    s.size_jitter = 0.03;
    s.dpi = dpi;
    s.cells = 6;
    const testkit::PrintedField f = testkit::draw_printed_field(U"WMWHIW", 0, s);
    ASSERT_EQ(f.chars.size(), 6u);
    int widest = 0;
    for (const testkit::PrintedChar& c : f.chars) {
      EXPECT_LE(c.ink.width, f.pitch) << static_cast<char>(c.ch);
      if (c.ch == U'W') widest = std::max(widest, c.ink.width);
    }
    EXPECT_GE(widest, f.pitch * 9 / 10);  // shrunk to fit, not far below it
    // The H fits at the asked size and keeps its height.
    const testkit::Glyph h = testkit::GlyphRenderer(Font::LiberationSans).render(U'H', 8.5, dpi);
    EXPECT_NEAR(f.chars[3].ink.height, testkit::ink_box(h.bitmap).height, 1);
  }
}

TEST(FieldDraw, DistortionMovesInkByAtMostItsAmplitude) {
  testkit::Bitmap b(30, 30);
  b.fill_rect(10, 10, 19, 19);
  const testkit::Bitmap d = testkit::distort(b, 2.0, 11);
  const int pad = 3;
  const testkit::InkBox box = testkit::ink_box(d);
  EXPECT_GE(box.x, 10 + pad - 3);
  EXPECT_LE(box.x + box.width, 20 + pad + 3);
  EXPECT_NEAR(static_cast<double>(d.count_black()), 100.0, 40.0);
  EXPECT_FALSE(d == testkit::distort(b, 0.0, 11));
}

}  // namespace

TEST(TurnedClockwise, QuarterTurnsOfASmallDrawing) {
  const testkit::Bitmap b = testkit::Bitmap::from_text({"##.", "#.."});
  EXPECT_EQ(testkit::turned_clockwise(b, 1), testkit::Bitmap::from_text({"##", ".#", ".."}));
  EXPECT_EQ(testkit::turned_clockwise(b, 2), testkit::Bitmap::from_text({"..#", ".##"}));
  EXPECT_EQ(testkit::turned_clockwise(b, -1), testkit::Bitmap::from_text({"..", "#.", "##"}));
  EXPECT_EQ(testkit::turned_clockwise(b, 4), b);
}
