// The held-out generator's own rules: the definition scaled to a page's
// resolution, the scan's placement against where it truly puts the form,
// and pages that repeat byte for byte from their seed.
#include <gtest/gtest.h>

#include <algorithm>

#include "tools/pagerun-heldout/heldoutpage.h"

namespace {

TEST(HeldOutDefinition, PlacesAndSizesScaleAndNothingElse) {
  struct Case {
    const char* in;
    const char* out;  // at 300 dpi from 240
  } cases[] = {
      {"<FMT_UNIT X=240 Y=240>\r\n", "<FMT_UNIT X=300 Y=300>\r\n"},
      {"<EXTRACT SX=60 SY=60 SKEW=4096 CNV_SX=59 CNV_SY=60 SWDTH=1984 SHIGH=2806 CRT_X=1 CRT_Y=1>\r\n",
       "<EXTRACT SX=75 SY=75 SKEW=4096 CNV_SX=74 CNV_SY=75 SWDTH=2480 SHIGH=3508 CRT_X=1 CRT_Y=1>\r\n"},
      {"\t<RECT U=171 D=207 L=1716 R=1811 NR=5 TYPE=FIX_PRINT_ANK COLS=4>\r\n",
       "\t<RECT U=214 D=259 L=2145 R=2264 NR=5 TYPE=FIX_PRINT_ANK COLS=4>\r\n"},
      // Other tags keep their numbers, and Shift-JIS names their bytes.
      {"<FIELD NAME=\"\x92\x8d\x95\xb6\" SEQ=7 TYPE=RECOG KOHO=10 THRES=5 CAT=NUM>\r\n",
       "<FIELD NAME=\"\x92\x8d\x95\xb6\" SEQ=7 TYPE=RECOG KOHO=10 THRES=5 CAT=NUM>\r\n"},
      {"\t<RECT U=10 D=20 L=30 R=40 TYPE=FIX_HAND_ANK MARK_ON=\"A\" MARK_INF1=133>\r\n",
       "\t<RECT U=13 D=25 L=38 R=50 TYPE=FIX_HAND_ANK MARK_ON=\"A\" MARK_INF1=133>\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.in);
    EXPECT_EQ(heldout::scaled_definition(c.in, 240, 300), c.out);
    EXPECT_EQ(heldout::scaled_definition(c.in, 240, 240), c.in);
  }
}

// A form of one small black square in the middle of a white sheet.
heldout::Form dot_form() {
  heldout::Form f;
  f.dpi = 240;
  f.blank = heldout::Grey(400, 300);
  for (int y = 140; y < 150; ++y)
    for (int x = 200; x < 210; ++x) f.blank.at(x, y) = 255;
  return f;
}

TEST(HeldOutScan, TheSquareLiesWherePageBoxSays) {
  const heldout::Form form = dot_form();
  const heldout::Generator gen(form, nullptr);
  struct Case {
    int dpi;
    double angle, shift_x, shift_y, scale_x, scale_y, margin;
  } cases[] = {{240, 0, 0, 0, 1, 1, 0},        {240, 1.2, 2, -3, 1.01, 0.99, 6},
               {200, -1.5, -4, 4, 0.985, 1.015, 6}, {300, 0.7, 1, 1, 1, 1, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.dpi << " dpi, turned " << c.angle);
    heldout::ScanModel m;
    m.dpi = c.dpi;
    m.angle = c.angle;
    m.shift_x = c.shift_x;
    m.shift_y = c.shift_y;
    m.scale_x = c.scale_x;
    m.scale_y = c.scale_y;
    m.margin = c.margin;
    m.blur = 0.01;
    m.noise = 0;
    m.block = 0;
    m.specks = 0;
    m.backing = 0;  // a white backing: only the square is ink
    const testkit::Bitmap page = gen.scan(form.blank, m, 1);
    int x0 = page.width(), y0 = page.height(), x1 = -1, y1 = -1;
    for (int y = 0; y < page.height(); ++y)
      for (int x = 0; x < page.width(); ++x)
        if (page.get(x, y)) x0 = std::min(x0, x), x1 = std::max(x1, x), y0 = std::min(y0, y), y1 = std::max(y1, y);
    const heldout::Box want = heldout::page_box(form, m, {200, 140, 209, 149});
    ASSERT_GE(x1, 0);
    EXPECT_NEAR(x0, want.left, 1);
    EXPECT_NEAR(x1, want.right, 1);
    EXPECT_NEAR(y0, want.top, 1);
    EXPECT_NEAR(y1, want.bottom, 1);
  }
}

TEST(HeldOutScan, APageRepeatsFromItsSeed) {
  const heldout::Form form = dot_form();
  const heldout::Generator gen(form, nullptr);
  heldout::PageRequest r;
  r.level = 3;
  r.dpi = 200;
  r.seed = 5;
  const heldout::HeldOutPage a = gen.page(r), b = gen.page(r);
  EXPECT_TRUE(a.image == b.image);
  r.seed = 6;
  EXPECT_FALSE(gen.page(r).image == a.image);
}

}  // namespace
