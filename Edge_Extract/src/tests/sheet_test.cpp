// The sheet search over generated scans: corner, width and skew against the
// drawn truth, form points carried from a level definition onto turned
// pages, and the codes of pages that show no sheet.
#include <gtest/gtest.h>

#include <cmath>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "Edge_Extract/src/tests/scan_request.h"
#include "platform/bitimage.h"

namespace {

using rimfind_test::request_for;

testkit::ScanPlan turned_sheet(int dpi, double angle, double shift_mm, uint32_t seed) {
  testkit::ScanPlan plan;
  plan.dpi_x = plan.dpi_y = dpi;
  plan.sheet_w_mm = 210;
  plan.sheet_h_mm = 148;
  plan.corner_x_mm = 9 + shift_mm;
  plan.corner_y_mm = 8 + shift_mm / 2;
  plan.image_w_mm = 236;
  plan.image_h_mm = 172;
  plan.angle_deg = angle;
  plan.noise = 0.001;
  plan.seed = seed;
  // Some print on the sheet, away from the edges.
  plan.marks.push_back({30, 30, 150, 0.4, 0});
  plan.marks.push_back({30, 60, 0.4, 60, 0});
  plan.marks.push_back({60, 100, 40, 8, 1.0});
  return plan;
}

struct Turn {
  int dpi;
  double angle;
  double shift_mm;
};

class TurnedSheet : public testing::TestWithParam<Turn> {};

TEST_P(TurnedSheet, FindsCornerWidthAndSkewAndMapsFormPoints) {
  const Turn t = GetParam();
  // The definition: the same sheet level on its own scan.
  testkit::Scan reference = testkit::render_scan(turned_sheet(t.dpi, 0.0, 0.0, 7));
  EDGE_REQ def = request_for(reference, 'L');
  ASSERT_EQ(Vesk_Edge_Extract(&def), 1) << std::hex << def.status;

  testkit::Scan page = testkit::render_scan(turned_sheet(t.dpi, t.angle, t.shift_mm, 11));
  // RIMFIND_PNG_DIR=<folder> writes the generated pages for a person to look at.
  if (const char* dir = std::getenv("RIMFIND_PNG_DIR")) {
    char name[96];
    std::snprintf(name, sizeof name, "/scan_%d_%+.1f.png", t.dpi, t.angle);
    page.image.write_png(std::string(dir) + name);
  }
  EDGE_REQ req = request_for(page, 'L');
  req.swdth = def.found_swdth;
  req.shigh = def.found_shigh;
  ASSERT_EQ(Vesk_Edge_Extract(&req), 1) << std::hex << req.status;
  EXPECT_EQ(req.status, 0u);

  const testkit::PointD corner = page.corner();
  const double W = page.sheet_width_dots();
  const double a = t.angle * 3.14159265358979 / 180.0;
  const double tan_a = std::fabs(std::tan(a));
  // The corner dot: the corner is computed from the edge lines in whole
  // dots and truncated, so it names the dot that holds the corner.
  EXPECT_NEAR(req.pos_x, std::floor(corner.x), 2.0);
  EXPECT_NEAR(req.pos_y, std::floor(corner.y), 2.0);
  // The width is counted along one row, where any of three rows 2.5 mm
  // apart shows sheet: a turned sheet measures its horizontal chord W / cos
  // plus the left and right edges' drift over the two bands (3.2 dots over
  // W at 400 dpi and 1.5 degrees). Counting whole dots adds up to one, and
  // a noise dot on the edge one more.
  const double band = std::floor(2.5 * t.dpi / 25.4);
  const double chord = W / std::cos(a) + 2 * band * tan_a;
  EXPECT_NEAR(req.found_swdth, chord, 2.0);
  const double width_error = req.found_swdth - W;
  // The slope is run / drift between the outer probes, about R = width -
  // 2 x 26.35 mm apart, with the drift a whole number of dots (within one
  // dot of R tan, measured at the probes' words) and the quotient truncated.
  // The steepest slope that allows gives the largest error of the drift
  // over the sheet's width; the top edge runs W cos across the image.
  ASSERT_NE(req.skew, 0);
  const double run = W - 2 * std::floor(26.35 * t.dpi / 25.4) - 32;
  const double steepest = run / ((run + 16) * tan_a + 1) - 1;
  const double drift_bound = W * std::cos(a) / steepest - W * std::sin(std::fabs(a));
  const double drift_error = W * std::cos(a) / req.skew - page.drift_over_width();
  EXPECT_LE(std::fabs(drift_error), drift_bound) << "skew " << req.skew;

  // Twenty form points: definition coordinates to sheet-relative ones with
  // the definition's values, then onto the page with the page's values.
  // Each step truncates toward zero, as stored definitions expect.
  double worst = 0;
  for (int i = 0; i < 20; ++i) {
    const double u = 12 + (i % 5) * 45.0, v = 10 + (i / 5) * 40.0;
    const testkit::PointD on_def = reference.page_point(u, v);
    // Dots are compared by index: a point lies in dot (floor x, floor y).
    EDGE_POINT p{static_cast<int32_t>(std::floor(on_def.x)), static_cast<int32_t>(std::floor(on_def.y))};
    EDGE_POINT* list[] = {&p, nullptr};
    EDGE_REQ to_sheet = def;
    to_sheet.mode = 'l';
    to_sheet.factor_x = to_sheet.factor_y = 1.0;
    to_sheet.points = list;
    ASSERT_EQ(Vesk_Edge_Extract(&to_sheet), 1);
    EDGE_REQ to_page = req;
    to_page.mode = 'p';
    to_page.points = list;
    ASSERT_EQ(Vesk_Edge_Extract(&to_page), 1);
    const testkit::PointD at = page.page_point(u, v);
    worst = std::max({worst, std::fabs(p.x - std::floor(at.x)), std::fabs(p.y - std::floor(at.y))});
  }
  // Two dots, plus one that the mapping's own arithmetic adds on turned
  // pages: the level definition's slope of 4,096 takes a whole dot off every
  // y when the 'l' step truncates y - x / 4,096, and the whole-number slope
  // and the truncated edge positions move points by up to a dot more. (Other
  // shifts of the same sheets reach 4 dots now and then.)
  EXPECT_LE(worst, 3.0);
  std::fprintf(stderr,
               "edge %3d dpi %+.1f deg: corner %+.0f %+.0f, width %+.1f, drift %+.2f (skew %d), "
               "worst point %.0f\n",
               t.dpi, t.angle, req.pos_x - std::floor(corner.x), req.pos_y - std::floor(corner.y),
               width_error, drift_error, req.skew, worst);
}

INSTANTIATE_TEST_SUITE_P(
    Scans, TurnedSheet,
    testing::Values(Turn{200, -1.5, 3}, Turn{200, -0.8, 0}, Turn{200, -0.3, 6},
                    Turn{200, 0.3, 2}, Turn{200, 0.8, 5}, Turn{200, 1.5, 1},
                    Turn{400, -1.5, 4}, Turn{400, -0.3, 1}, Turn{400, 0.3, 5},
                    Turn{400, 1.5, 2}),
    [](const testing::TestParamInfo<Turn>& info) {
      char name[64];
      std::snprintf(name, sizeof name, "dpi%d_%s%d", info.param.dpi,
                    info.param.angle < 0 ? "minus" : "plus",
                    static_cast<int>(std::lround(std::fabs(info.param.angle) * 10)));
      return std::string(name);
    });

}  // namespace

namespace {

testkit::Scan small_sheet(double corner_y_mm = 10) {
  testkit::ScanPlan plan;
  plan.sheet_w_mm = 150;
  plan.sheet_h_mm = 110;
  plan.corner_x_mm = 10;
  plan.corner_y_mm = corner_y_mm;
  plan.image_w_mm = 170;
  plan.image_h_mm = corner_y_mm + 120;
  return testkit::render_scan(plan);
}

void repack(testkit::Scan& scan) { scan.words = scan.image.to_word_order(); }

TEST(SheetCodes, PagesWithoutBackingAnswerTheirCodes) {
  struct Case {
    const char* what;
    int white_border;  // dots cleared around a scan over the backing; -1: no backing at all
    bool all_black;
    uint32_t status;
  };
  const Case cases[] = {
      {"all black", 0, true, 0xA004E104},
      {"white margin around the backing", 24, false, 0xA004E005},
      {"sheet filling the page", -1, false, 0xA004E005},
  };
  for (const Case& c : cases) {
    testkit::Scan scan = small_sheet();
    testkit::Bitmap& img = scan.image;
    if (c.all_black) img.fill_rect(0, 0, img.width() - 1, img.height() - 1);
    if (c.white_border < 0) img.fill_rect(0, 0, img.width() - 1, img.height() - 1, false);
    if (c.white_border > 0) {
      const int b = c.white_border, w = img.width(), h = img.height();
      img.fill_rect(0, 0, w - 1, b - 1, false);
      img.fill_rect(0, h - b, w - 1, h - 1, false);
      img.fill_rect(0, 0, b - 1, h - 1, false);
      img.fill_rect(w - b, 0, w - 1, h - 1, false);
    }
    repack(scan);
    EDGE_REQ r = request_for(scan, 'L');
    EXPECT_EQ(Vesk_Edge_Extract(&r), 0) << c.what;
    EXPECT_EQ(r.status, c.status) << c.what << std::hex << " got " << r.status;
  }
}

TEST(SheetArea, NarrowSheetGetsTheShortestSpanAroundItsMiddle) {
  testkit::ScanPlan plan;
  plan.sheet_w_mm = 60;  // under 2 x 26.35 + 20 mm
  plan.sheet_h_mm = 110;
  plan.corner_x_mm = 10;
  plan.corner_y_mm = 10;
  testkit::Scan scan = testkit::render_scan(plan);
  SHEET_AREA area{};
  const uint16_t right = static_cast<uint16_t>(scan.words.stride * 8 - scan.words.width);
  ASSERT_EQ(sheet_img_point(1, scan.words.bits.data(), static_cast<uint16_t>(scan.words.stride),
                            static_cast<uint16_t>(scan.words.height), 0, 0, 0, right, 26.35, 2.5,
                            20.0, 200, 200, 0x000, 0x270, &area),
            0u);
  EXPECT_EQ(area.phases, 0x3F00);
  EXPECT_NEAR(area.left_x, 78.7, 1.0);
  EXPECT_NEAR(area.right_x - area.left_x + 1, 472.4, 1.0);
  const int middle = (area.left_x + area.right_x) / 2;
  EXPECT_NEAR(area.xspan_from, middle - 78, 1);  // 20 mm at 200 dpi is 157 dots
  EXPECT_NEAR(area.xspan_to, middle + 78, 1);
  EXPECT_GT(area.yspan_to - area.yspan_from, 157);
  EXPECT_NEAR(area.top_y, 78.7, 1.0);
}

// A white stripe through the top backing, from the image's top to the sheet.
testkit::Scan striped(double stripe_mm) {
  testkit::Scan scan = small_sheet(40);
  const int x0 = static_cast<int>(60 * 200 / 25.4);
  const int x1 = x0 + static_cast<int>(stripe_mm * 200 / 25.4) - 1;
  scan.image.fill_rect(x0, 0, x1, static_cast<int>(40 * 200 / 25.4), false);
  repack(scan);
  return scan;
}

class StripeSwitch : public testing::Test {
 protected:
  void TearDown() override { image_entoru_extern_flag = 1; }
};

TEST_F(StripeSwitch, NarrowStripeIsPaintedOnlyWhenSwitchedOn) {
  // The switch is on (1) by default: the image is never changed.
  testkit::Scan scan = striped(15);
  const std::vector<uint8_t> before = scan.words.bits;
  EDGE_REQ r = request_for(scan, 'L');
  Vesk_Edge_Extract(&r);
  EXPECT_EQ(scan.words.bits, before);

  image_entoru_extern_flag = 0;
  r = request_for(scan, 'L');
  ASSERT_EQ(Vesk_Edge_Extract(&r), 1) << std::hex << r.status;
  const testkit::Bitmap after = testkit::Bitmap::from_word_order(
      scan.words.bits.data(), scan.words.stride, scan.words.width, scan.words.height);
  const int mid = static_cast<int>(67 * 200 / 25.4);
  EXPECT_TRUE(after.get(mid, 10));
  EXPECT_TRUE(after.get(mid, 300));
  EXPECT_FALSE(after.get(mid, 330));  // the sheet itself stays white
  EXPECT_NEAR(r.pos_y, 40 * 200 / 25.4, 2.0);
  EXPECT_NEAR(r.found_swdth, 150 * 200 / 25.4, 3.0);
}

TEST_F(StripeSwitch, WideStripeIsLeftAlone) {
  testkit::Scan scan = striped(25);
  const std::vector<uint8_t> before = scan.words.bits;
  image_entoru_extern_flag = 0;
  EDGE_REQ r = request_for(scan, 'L');
  Vesk_Edge_Extract(&r);
  EXPECT_EQ(scan.words.bits, before);
}

}  // namespace

namespace {

// The scan's lines cut to `width` dots (a whole number of words), then
// `pad_words` words of padding filled with `pad`.
std::vector<uint8_t> padded_lines(const testkit::Scan& scan, int width, int pad_words, uint8_t pad) {
  const size_t keep = static_cast<size_t>(width) / 8, stride = keep + 2 * static_cast<size_t>(pad_words);
  std::vector<uint8_t> bits(stride * static_cast<size_t>(scan.words.height), pad);
  for (int y = 0; y < scan.words.height; ++y)
    std::memcpy(&bits[stride * static_cast<size_t>(y)], &scan.words.bits[scan.words.stride * static_cast<size_t>(y)],
                keep);
  return bits;
}

// Lines that end in whole words of padding: the dots past the image's width
// are whatever the palette made of them, white or black. The search must
// find what it finds on the same page without padding.
TEST(PaddedLines, DotsPastTheWidthChangeNothing) {
  struct Case {
    double right_backing_mm;  // backing right of the sheet; 0: the sheet reaches the edge
    uint8_t mode;
    uint16_t right_disable;
  } cases[] = {{3.0, 'L', 0}, {0.0, 'L', 0}, {3.0, 'P', 0}, {0.0, 'P', 0}, {3.0, 'L', 8}, {0.0, 'L', 40}};
  for (const Case& c : cases) {
    testkit::ScanPlan plan;
    plan.sheet_w_mm = 150;
    plan.sheet_h_mm = 110;
    plan.corner_x_mm = 8;
    plan.corner_y_mm = 8;
    plan.image_w_mm = 8 + 150 + c.right_backing_mm;
    plan.image_h_mm = 126;
    plan.angle_deg = 0.3;
    testkit::Scan scan = testkit::render_scan(plan);
    const int width = scan.words.width / 16 * 16;
    std::vector<uint8_t> plain_bits = padded_lines(scan, width, 0, 0);
    EDGE_REQ plain = request_for(scan, c.mode);
    plain.image = plain_bits.data();
    plain.line_bytes = static_cast<uint16_t>(width / 8);
    plain.width = static_cast<uint16_t>(width);
    plain.right_disable = c.right_disable;
    const EDGE_REQ asked = plain;
    const uint32_t plain_rc = Vesk_Edge_Extract(&plain);
    if (c.right_backing_mm > 0) {
      EXPECT_EQ(plain_rc, 1u) << std::hex << plain.status;
    }
    for (const int pad_words : {1, 2}) {
      for (const uint8_t pad : {uint8_t{0x00}, uint8_t{0xFF}}) {
        SCOPED_TRACE(::testing::Message() << "backing " << c.right_backing_mm << " mode " << c.mode << " margin "
                                          << c.right_disable << " words " << pad_words << " pad " << int{pad});
        std::vector<uint8_t> bits = padded_lines(scan, width, pad_words, pad);
        EDGE_REQ r = asked;
        r.image = bits.data();
        r.line_bytes = static_cast<uint16_t>(width / 8 + 2 * pad_words);
        EXPECT_EQ(Vesk_Edge_Extract(&r), plain_rc);
        EXPECT_EQ(r.status, plain.status);
        EXPECT_EQ(r.pos_x, plain.pos_x);
        EXPECT_EQ(r.pos_y, plain.pos_y);
        EXPECT_EQ(r.sx, plain.sx);
        EXPECT_EQ(r.sy, plain.sy);
        EXPECT_EQ(r.skew, plain.skew);
        EXPECT_EQ(r.found_swdth, plain.found_swdth);
        EXPECT_EQ(r.found_shigh, plain.found_shigh);
      }
    }
  }
}

}  // namespace
