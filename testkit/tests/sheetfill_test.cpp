// Filled form sheets: frames outside the reading rectangles, captions above
// them, text at the rectangle's pitch, ticked mark boxes with their blank
// shares, and the truth of every rectangle.
#include "testkit/sheetfill.h"

#include <gtest/gtest.h>

#include "testkit/markdraw.h"

namespace {

constexpr int kDpi = 240;

// Black pixels of `b` inside `box`.
size_t ink_in(const testkit::Bitmap& b, const testkit::InkBox& box) {
  size_t n = 0;
  for (int y = box.y; y < box.y + box.height; ++y)
    for (int x = box.x; x < box.x + box.width; ++x) n += b.in(x, y) && b.get(x, y);
  return n;
}

bool inside(const testkit::InkBox& in, const testkit::InkBox& out) {
  return in.x >= out.x && in.y >= out.y && in.x + in.width <= out.x + out.width &&
         in.y + in.height <= out.y + out.height;
}

testkit::SheetField text_field(double x, double y, int columns, std::u32string text,
                               testkit::FieldFill fill = testkit::FieldFill::Printed) {
  testkit::SheetField f;
  f.x_mm = x;
  f.y_mm = y;
  f.w_mm = 2.54 * columns;
  f.h_mm = 6;
  f.columns = columns;
  f.text = std::move(text);
  f.fill = fill;
  return f;
}

TEST(SheetFill, FieldsAreFramedCaptionedAndFilledWithTheirTruth) {
  std::vector<testkit::SheetField> fields;
  fields.push_back(text_field(20, 30, 12, U"0123 456"));
  fields.back().caption = U"口座番号";
  fields.push_back(text_field(20, 50, 12, U"ｶﾞｲｼｬ ﾎﾟｲﾝﾄ"));
  fields.back().caption = U"フリガナ";
  fields.push_back(text_field(20, 70, 8, U"31415926", testkit::FieldFill::Handwritten));
  fields.back().caption = U"金額";
  fields.back().w_mm = 40;
  fields.back().h_mm = 9;
  const testkit::FilledSheet s = testkit::fill_sheet(fields, 120, 100, kDpi, 5);
  ASSERT_EQ(s.blank.width(), 1134);
  ASSERT_EQ(s.truth.size(), fields.size());
  const std::u32string want[] = {U"0123456", U"ｶﾞｲｼｬﾎﾟｲﾝﾄ", U"31415926"};
  for (size_t i = 0; i < fields.size(); ++i) {
    SCOPED_TRACE(i);
    const testkit::FieldTruth& t = s.truth[i];
    EXPECT_EQ(t.text, want[i]);
    ASSERT_EQ(t.ink.size(), t.text.size());
    // Nothing printed reaches into the rectangle; the frame hugs it.
    EXPECT_EQ(ink_in(s.blank, t.box), 0u);
    const testkit::InkBox ring{t.box.x - 1, t.box.y - 1, t.box.width + 2, t.box.height + 2};
    EXPECT_EQ(ink_in(s.blank, ring), static_cast<size_t>(2 * (t.box.width + 2) + 2 * t.box.height));
    // The caption sits above the frame.
    EXPECT_GT(ink_in(s.blank, testkit::InkBox{t.box.x, t.box.y - 40, t.box.width, 35}), 0u) << "caption";
    // Every character's ink lies in its own position, left to right, and
    // is all the filling there is.
    const double pitch = static_cast<double>(t.box.width) / fields[i].columns;
    size_t drawn = 0;
    for (size_t k = 0; k < t.ink.size(); ++k) {
      const testkit::InkBox& b = t.ink[k];
      if (fields[i].fill == testkit::FieldFill::Printed) {
        EXPECT_TRUE(inside(b, t.box)) << k;
        EXPECT_GE(b.x, t.box.x + pitch * t.cells[k] - 1) << k;
        EXPECT_LE(b.x + b.width, t.box.x + pitch * (t.cells[k] + 1) + 1) << k;
      }
      if (k > 0) {
        EXPECT_GT(t.cells[k], t.cells[k - 1]);
      }
      drawn += ink_in(s.filled, b);
    }
    EXPECT_GE(drawn, ink_in(s.filled, t.box));
  }
  // The empty position is skipped: the fifth digit stands in position 5.
  EXPECT_EQ(s.truth[0].cells[4], 5);
  // Voiced marks stand in positions of their own.
  EXPECT_EQ(s.truth[1].cells[1], 1);
  EXPECT_LT(s.truth[1].ink[1].height, s.truth[1].ink[0].height);
}

TEST(SheetFill, MarkBoxesCarryTheirBlankShareAndTheirTick) {
  struct Case {
    testkit::Tick tick;
    const char32_t* label;
    bool marked;
  } cases[] = {
      {testkit::Tick::None, U"", false},      {testkit::Tick::None, U"有", false},
      {testkit::Tick::Check, U"", true},      {testkit::Tick::Filled, U"", true},
      {testkit::Tick::Circle, U"有", true},   {testkit::Tick::Dot, U"", false},
  };
  std::vector<testkit::SheetField> fields;
  for (size_t i = 0; i < std::size(cases); ++i) {
    testkit::SheetField f;
    f.fill = testkit::FieldFill::Mark;
    f.x_mm = 10 + 12.0 * i;
    f.y_mm = 20;
    f.w_mm = f.h_mm = 5;
    f.label = cases[i].label;
    f.tick = cases[i].tick;
    fields.push_back(f);
  }
  const testkit::FilledSheet s = testkit::fill_sheet(fields, 100, 40, kDpi);
  for (size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(i);
    const testkit::FieldTruth& t = s.truth[i];
    const testkit::MarkBox m{t.box.x, t.box.y, t.box.width, t.box.height};
    EXPECT_EQ(t.blank_permille, testkit::black_share_permille(s.blank, m));
    EXPECT_GT(t.blank_permille, 0u);  // the printed border
    EXPECT_EQ(t.marked, cases[i].marked);
    const uint32_t filled = testkit::black_share_permille(s.filled, m);
    if (cases[i].tick == testkit::Tick::None) {
      EXPECT_EQ(filled, t.blank_permille);
    } else {
      EXPECT_GT(filled, t.blank_permille);
    }
    EXPECT_TRUE(t.text.empty());
  }
  // A label adds to the blank share.
  EXPECT_GT(s.truth[1].blank_permille, s.truth[0].blank_permille);
}

TEST(SheetFill, TheSheetScansAsDrawnUnderTheIdentityPlan) {
  const testkit::FilledSheet s = testkit::fill_sheet({text_field(10, 10, 6, U"A1B2")}, 40, 30, 200);
  testkit::ScanPlan plan;
  testkit::set_sheet_content(plan, s.filled, 200);
  EXPECT_NEAR(plan.sheet_w_mm, 40, 0.2);
  const testkit::Scan scan = testkit::render_scan(plan);
  EXPECT_EQ(scan.image, s.filled);
}

}  // namespace
