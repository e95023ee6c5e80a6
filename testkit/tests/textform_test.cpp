// The text-only form: printed ink without rule lines, its fields on the
// page, and the discs of its mark variant standing alone in white.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "testkit/formgen.h"

namespace {

int ink_in(const testkit::FormCanvas& c, int x1, int y1, int x2, int y2) {
  int n = 0;
  for (int y = y1; y <= y2; ++y)
    for (int x = x1; x <= x2; ++x) n += c.get(x, y);
  return n;
}

// At both resolutions every field box must lie inside the canvas, and the low three bits of each
// field's kind are tallied so that kinds 1, 2, 4 and 5 are each shown to occur at least once.
TEST(TextForm, PrintedTextOnlyWithFieldsOnThePage) {
  for (int dpi : {200, 400}) {
    const testkit::AppForm f = testkit::text_form(dpi);
    const testkit::FormCanvas& c = f.canvas;
    EXPECT_TRUE(c.lines().empty());
    EXPECT_TRUE(c.halftones().empty());
    EXPECT_TRUE(f.marks.empty());
    int kinds[8] = {};
    for (const testkit::FormField& fld : f.fields) {
      EXPECT_GE(fld.box.x1, 0);
      EXPECT_GE(fld.box.y1, 0);
      EXPECT_LT(fld.box.x2, c.width());
      EXPECT_LT(fld.box.y2, c.height());
      // Masking with 7 keeps the index within the eight-entry tally, whatever value the kind
      // holds.
      ++kinds[fld.kind & 7];
    }
    EXPECT_GT(kinds[1], 0);
    EXPECT_GT(kinds[2], 0);
    EXPECT_GT(kinds[4], 0);
    EXPECT_GT(kinds[5], 0);
    // Ink over a good part of the page: title, captions and paragraphs.
    EXPECT_GT(ink_in(c, 0, 0, c.width() - 1, c.height() / 3), 0);
    // The bottom band runs from two thirds of the height to the last row; with the top-third check
    // this puts ink near both ends of the page.
    EXPECT_GT(ink_in(c, 0, c.height() * 2 / 3, c.width() - 1, c.height() - 1), 0);
    // Only the 200 dpi page is written, and only when the environment variable is set.
    if (dpi == 200 && std::getenv("QUORREL_WRITE_IMAGES")) c.write_pbm("text_form_200.pbm");
  }
}

// The disc variant must give exactly three marks and exactly three fields of kind 7, one per mark.
TEST(TextForm, DiscsStandAloneAndCarryMarkWindows) {
  for (int dpi : {200, 400}) {
    const testkit::AppForm f = testkit::text_form(dpi, testkit::TextFormVariant::discs);
    const testkit::FormCanvas& c = f.canvas;
    ASSERT_EQ(f.marks.size(), 3u);
    int windows = 0;
    for (const testkit::FormField& fld : f.fields) windows += fld.kind == 7;
    EXPECT_EQ(windows, 3);
    // Each disc is checked against a square window reaching c.px(8) pixels to every side of its
    // centre.
    const int clear = c.px(8);
    for (const testkit::FormBox& m : f.marks) {
      const int cx = (m.x1 + m.x2) / 2, cy = (m.y1 + m.y2) / 2;
      const int disc = ink_in(c, m.x1, m.y1, m.x2, m.y2);
      // The disc must ink more than half of its mark box.
      EXPECT_GT(disc, (m.x2 - m.x1) * (m.y2 - m.y1) / 2);
      // Equal counts mean the window around the centre holds no ink besides the disc's own, so the
      // disc stands in white; the centre is printed on failure.
      EXPECT_EQ(ink_in(c, cx - clear, cy - clear, cx + clear, cy + clear), disc) << cx << "," << cy;
    }
  }
  // In the base-marks variant each mark box is solid, so its ink equals its inclusive area; a box
  // from 0,0 to 9,9 holds 100.
  const testkit::AppForm b = testkit::text_form(200, testkit::TextFormVariant::base_marks);
  ASSERT_EQ(b.marks.size(), 3u);
  for (const testkit::FormBox& m : b.marks)
    EXPECT_EQ(ink_in(b.canvas, m.x1, m.y1, m.x2, m.y2), (m.x2 - m.x1 + 1) * (m.y2 - m.y1 + 1));
}

}  // namespace
