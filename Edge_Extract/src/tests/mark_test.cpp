// The base-mark search over generated forms: the top pair and the lower
// mark are found on a turned form whatever else is printed on the mark
// line, and the pass's failures answer their codes.
#include <gtest/gtest.h>

#include <cmath>

#include "Tessaly/src/edge/edge_records.h"
#include "Edge_Extract/src/tests/scan_request.h"

namespace {

using rimfind_test::edge_main;
using rimfind_test::request_for;

constexpr double kMark = 5.0;   // mm
constexpr double kGap = 150.0;  // mm between the facing sides of the top pair
constexpr double kLower = 90.0; // mm from the first mark's bottom to the lower mark's top

double dots(double mm, int dpi) { return mm * dpi / 25.4; }

EDGE_REQ mark_request(testkit::Scan& scan, double lower_mm) {
  const int dpi = scan.plan.dpi_x;
  EDGE_REQ r = request_for(scan, 'L');
  r.markw = dots(kMark, dpi);
  r.markh = dots(kMark, dpi);
  r.lrdist = dots(kGap, dpi);
  r.ubdist = lower_mm > 0 ? dots(lower_mm, dpi) : 0.0;
  return r;
}

TEST(BaseMarks, TurnedFormWithHollowAndExtraSquaresIsLocated) {
  for (int dpi : {200, 400}) {
    testkit::ScanPlan plan = testkit::base_mark_form(dpi, 0.5, kMark, kGap, kLower);
    // A hollow square and an extra solid square on the mark line.
    plan.marks.push_back({60, 15, kMark, kMark, 0.8});
    plan.marks.push_back({120, 15, kMark, kMark, 0});
    testkit::Scan scan = testkit::render_scan(plan);
    EDGE_REQ req = mark_request(scan, kLower);
    ASSERT_EQ(Vesk_Edge_Extract(&req), 1) << std::hex << req.status << " dpi " << dpi;

    // The origin maps the first mark's top-left corner to (0, 0).
    const testkit::PointD corner = scan.page_point(20, 15);
    EDGE_POINT p{static_cast<int32_t>(std::floor(corner.x)), static_cast<int32_t>(std::floor(corner.y))};
    EDGE_POINT* list[] = {&p, nullptr};
    EDGE_REQ back = req;
    back.mode = 'l';
    back.factor_x = back.factor_y = 1.0;
    back.points = list;
    ASSERT_EQ(Vesk_Edge_Extract(&back), 1);
    EXPECT_LE(p.x, 3) << "dpi " << dpi;
    EXPECT_LE(p.y, 3) << "dpi " << dpi;
    EXPECT_EQ(req.pos_x, req.sx);
    EXPECT_EQ(req.pos_y, req.sy);
    // Skew of 0.5 degrees: about 115 dots of run per dot of drift.
    EXPECT_NEAR(1.0 / req.skew, std::tan(0.5 * 3.14159265358979 / 180.0), 0.0012) << req.skew;
    EXPECT_NEAR(req.found_lrdist, dots(kGap, dpi), 3.0);
    EXPECT_NEAR(req.found_ubdist, dots(kLower, dpi), 3.0);
    EXPECT_NEAR(req.factor_x, req.found_lrdist / std::trunc(dots(kGap, dpi)), 1e-12);
  }
}

// The gaps are the drawn gaps, though a turned page's marks' boxes grow
// with the turn and its axes no longer run along the sheet's. Measured from
// box to box on the page, a 1.5 degree turn took two dots off the lower gap
// at 200 dpi, and the scale taken from it moved the sheet's foot by three.
// They are read as the point mapping reads the sheet, whose coordinates
// stretch lengths along a turned sheet by sqrt(1 + 1/skew^2). An upright
// mark's ink ends on whole dots, so that its centre is known to half a dot
// either way; a turned mark's edges cross the dots and tell more.
TEST(BaseMarks, TurnedPageKeepsTheDrawnGaps) {
  for (int dpi : {200, 300})
    for (double angle : {0.0, 1.5, -1.5, 0.8, -0.3}) {
      testkit::Scan scan = testkit::render_scan(testkit::base_mark_form(dpi, angle, kMark, kGap, kLower));
      EDGE_REQ req = mark_request(scan, kLower);
      ASSERT_EQ(Vesk_Edge_Extract(&req), 1) << std::hex << req.status;
      const double stretch = std::sqrt(1.0 + 1.0 / (static_cast<double>(req.skew) * req.skew));
      const double tolerance = angle == 0.0 ? 1.5 : 1.0;
      EXPECT_NEAR(req.found_lrdist, dots(kGap, dpi) * stretch, tolerance) << "dpi " << dpi << " angle " << angle;
      EXPECT_NEAR(req.found_ubdist, dots(kLower, dpi) * stretch, tolerance) << "dpi " << dpi << " angle " << angle;
    }
}

// The page's own mapping sends the first mark's own top-left corner to
// (0, 0), and its slope is the turn's. Taken from the turned mark's box,
// the corner was a dot or more off (the box's corner is not the mark's),
// and from the boxes' whole-dot centres the slope was off by a dot of drift
// between the marks: a tenth of a degree, two dots at the sheet's foot.
TEST(BaseMarks, TurnedMarkGivesItsOwnCornerAndTheTurn) {
  for (int dpi : {200, 300})
    for (double angle : {1.5, -1.5, 1.1, -0.7}) {
      testkit::Scan scan = testkit::render_scan(testkit::base_mark_form(dpi, angle, kMark, kGap, kLower));
      EDGE_REQ req = mark_request(scan, kLower);
      ASSERT_EQ(Vesk_Edge_Extract(&req), 1) << std::hex << req.status;
      const testkit::PointD corner = scan.page_point(20, 15);
      EDGE_POINT p{static_cast<int32_t>(std::lround(corner.x)), static_cast<int32_t>(std::lround(corner.y))};
      EDGE_POINT* list[] = {&p, nullptr};
      EDGE_REQ back = req;
      back.mode = 'l';
      back.factor_x = back.factor_y = 1.0;
      back.points = list;
      ASSERT_EQ(Vesk_Edge_Extract(&back), 1);
      EXPECT_LE(p.x, 1) << "dpi " << dpi << " angle " << angle;
      EXPECT_LE(p.y, 1) << "dpi " << dpi << " angle " << angle;
      const double turn = std::tan(angle * 3.14159265358979 / 180.0);
      EXPECT_NEAR(1.0 / req.skew, turn, 2.5e-4) << "dpi " << dpi << " angle " << angle << " skew " << req.skew;
    }
}

TEST(BaseMarks, HollowSquareIsNeverAMark) {
  // The hollow square stands exactly where the first mark belongs: taken
  // for a mark it would complete the pair.
  testkit::ScanPlan plan = testkit::base_mark_form(200, 0.5, kMark, kGap, 0);
  plan.marks[0].border_mm = 0.8;
  testkit::Scan scan = testkit::render_scan(plan);
  EDGE_REQ req = mark_request(scan, 0);
  EXPECT_EQ(Vesk_Edge_Extract(&req), 0);
  EXPECT_EQ(req.status, 0xA004E00Du) << std::hex << req.status;
}

TEST(BaseMarks, LevelPairGivesSlope8192AndTheGapBetweenFacingSides) {
  testkit::ScanPlan plan = testkit::base_mark_form(200, 0.0, kMark, kGap, 0);
  testkit::Scan scan = testkit::render_scan(plan);
  EDGE_REQ req = mark_request(scan, 0);
  ASSERT_EQ(Vesk_Edge_Extract(&req), 1) << std::hex << req.status;
  EXPECT_EQ(req.skew, 8192);
  // Facing sides at 20 + 5 mm and 20 + 5 + 150 mm: the dots between them.
  const int left_end = static_cast<int>(std::ceil(dots(20 + kMark, 200) - 0.5)) - 1;
  const int right_start = static_cast<int>(std::ceil(dots(20 + kMark + kGap, 200) - 0.5));
  EXPECT_EQ(req.found_lrdist, right_start - left_end);
  EXPECT_EQ(req.found_ubdist, 0);
  EXPECT_EQ(req.found_swdth, 0);
}

TEST(BaseMarks, FailuresAnswerTheirCodes) {
  struct Case {
    const char* what;
    double second_mark_dy_mm;
    double gap_mm;
    double expected_gap_mm;
    uint32_t status;
  };
  const Case cases[] = {
      // Marks further apart in y than 15 mm do not pair.
      {"drift over 15 mm", 20.0, kGap, kGap, 0xA004E00B},
      // Only one mark at the expected gap's place: a candidate but no pair.
      {"no partner", 0.0, 60.0, kGap, 0xA004E00D},
      // An expected gap wider than the image.
      {"gap wider than the page", 0.0, kGap, 400.0, 0xA004E00B},
  };
  for (const Case& c : cases) {
    testkit::ScanPlan plan = testkit::base_mark_form(200, 0.0, kMark, c.gap_mm, 0);
    plan.marks[1].y_mm += c.second_mark_dy_mm;
    testkit::Scan scan = testkit::render_scan(plan);
    EDGE_REQ req = mark_request(scan, 0);
    req.lrdist = dots(c.expected_gap_mm, 200);
    req.factor_x = 2.5;
    EXPECT_EQ(Vesk_Edge_Extract(&req), 0) << c.what;
    EXPECT_EQ(req.status, c.status) << c.what << std::hex << " got " << req.status;
    EXPECT_EQ(req.factor_x, 2.5) << c.what;
    EXPECT_EQ(req.sx | req.sy | req.pos_x | req.pos_y | req.found_lrdist, 0) << c.what;
  }
}

TEST(BaseMarks, MarkSizesAreKeptAsBytes) {
  testkit::ScanPlan plan = testkit::base_mark_form(200, 0.0, kMark, kGap, 0);
  testkit::Scan scan = testkit::render_scan(plan);
  EDGE_WORK work{};
  edge_main(scan, &work, 300.0, 39.7, 1181.0);
  EXPECT_EQ(work.mark_w, 44);  // 300 mod 256
  EXPECT_EQ(work.mark_h, 39);
  EXPECT_EQ(work.exp_lrdist, 1181);
  EXPECT_EQ(work.method, 0x50);
}

TEST(BaseMarks, WithoutADistanceTheEdgeMethodRuns) {
  testkit::ScanPlan plan = testkit::base_mark_form(200, 0.0, kMark, kGap, 0);
  testkit::Scan scan = testkit::render_scan(plan);
  EDGE_WORK work{};
  edge_main(scan, &work, 39.0, 39.0);
  EXPECT_EQ(work.method, 0x10);
  EXPECT_EQ(work.mark_w, 0);
}

}  // namespace

namespace {

TEST(BaseMarks, RowSearchFindsTheMarkBesideTheRowOrComputesThePoint) {
  testkit::ScanPlan plan = testkit::base_mark_form(200, 0.5, kMark, kGap, kLower);
  testkit::Scan scan = testkit::render_scan(plan);
  EDGE_WORK work{};
  ASSERT_EQ(edge_main(scan, &work, dots(kMark, 200), dots(kMark, 200), dots(kGap, 200)), 0u);
  const int row = static_cast<int>(std::lround(dots(kMark + kLower, 200)));
  const testkit::PointD lower = scan.page_point(20, 15 + kMark + kLower);

  // Without method bit 0x80 the point follows from the first mark alone.
  LREDG_REQ r{};
  r.sides = 1;
  r.method = 0x50;
  r.row = static_cast<uint16_t>(row);
  r.work = &work;
  ASSERT_EQ(lredg_ext_cntl(&r), 0u);
  EXPECT_NEAR(r.left_x, lower.x, 3.0);
  EXPECT_NEAR(r.left_y, lower.y, 3.0);

  // With it, the printed mark there is looked for in a window around it.
  work.saved = rimfind::EDGE_SRCH{};
  LREDG_REQ m = r;
  m.method = 0xD0;
  m.left_x = m.left_y = 0;
  ASSERT_EQ(lredg_ext_cntl(&m), 0u) << std::hex << lredg_ext_cntl(&m);
  EXPECT_NEAR(m.left_x, lower.x, 3.0);
  EXPECT_NEAR(m.left_y, lower.y, 3.0);

  // No mark there: the row search answers its failed-mark code.
  work.saved = rimfind::EDGE_SRCH{};
  m.row = static_cast<uint16_t>(row + 200);
  EXPECT_EQ(lredg_ext_cntl(&m), 0xA005E00Cu);
}

}  // namespace

#include "Tessaly/src/edge/mark_search.h"

namespace {

TEST(Pairing, ThirdSquareOnTheLineGetsLabelThreeAndLeavesThePair) {
  rimfind::MarkParams m;
  m.win_w = 1600;
  m.win_h = 400;
  m.W = m.H = 39;
  m.tW = m.tH = 9;
  m.aW = m.aH = 12;
  m.D = 1181;
  m.tD = 118;
  m.L = 118;
  auto box = [](int x, int y) {
    rimfind::Cand c;
    c.x1 = x;
    c.y1 = y;
    c.x2 = x + 38;
    c.y2 = y + 38;
    return c;
  };
  // Listed with the extra square first, and off the line one more square.
  std::vector<rimfind::Cand> cands = {box(600, 103), box(100, 100), box(1320, 106), box(800, 300)};
  std::vector<rimfind::Cand> labelled;
  EXPECT_EQ(rimfind::pair_candidates(cands, m, 3, &labelled), 3);
  ASSERT_EQ(labelled.size(), 3u);
  EXPECT_EQ(labelled[0].x1, 100);
  EXPECT_EQ(labelled[1].x1, 1320);
  EXPECT_EQ(labelled[2].x1, 600);
  EXPECT_EQ(labelled[2].label, 3);

  // Without a partner at the gap: candidates but no pair.
  std::vector<rimfind::Cand> lone = {box(100, 100), box(600, 103)};
  EXPECT_EQ(rimfind::pair_candidates(lone, m, 3, &labelled), -3);
  std::vector<rimfind::Cand> none;
  EXPECT_EQ(rimfind::pair_candidates(none, m, 3, &labelled), -2);
}

}  // namespace
