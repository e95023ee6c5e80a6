// The search state's dump in the error ring (its bytes at their documented
// offsets), the corner formula, and the row search behind the 'E' mapping.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "Tessaly/src/edge/corner.h"
#include "Tessaly/src/edge/edge_records.h"
#include "Moji_Recog/src/glyphcore_helpers.h"
#include "platform/bytes.h"
#include "Edge_Extract/src/tests/scan_request.h"

namespace {

using rimfind_test::edge_main;
using rimfind_test::request_for;

constexpr auto& le16 = plat::get_le16;
constexpr auto& le32 = plat::get_le32;
constexpr auto& led = plat::get_le_f64;

testkit::Scan plain_sheet() { return rimfind_test::small_sheet(0.4); }

TEST(StateDump, FailedTopSearchLeavesItsStateInTheErrorRing) {
  // A page with no backing: the top search finds white at its first row.
  testkit::Scan scan = plain_sheet();
  scan.image.fill_rect(0, 0, scan.image.width() - 1, scan.image.height() - 1, false);
  scan.words = scan.image.to_word_order();
  EDGE_REQ r = request_for(scan, 'L');
  r.top_disable = 3;
  ASSERT_EQ(Vesk_Edge_Extract(&r), 0);
  ASSERT_EQ(r.status, 0xA004E005u);

  // The last record of the error ring (offsets of the shared trace block).
  const uint32_t end = le32(logging_buffer + 16);
  const uint8_t* ring = logging_buffer + 49184;
  // Walk the ring from its start to find the record that ends at `end`.
  uint32_t at = 0, last = 0;
  while (at < end) {
    last = at;
    at += le32(ring + at);
  }
  const uint8_t* rec = ring + last;
  ASSERT_EQ(le32(rec + 0), 1816u + 32u);
  EXPECT_EQ(le32(rec + 4), 0xABCDEFABu);
  EXPECT_EQ(le32(rec + 8), 0xA004E005u);
  EXPECT_EQ(le16(rec + 16 + 12), 0x8405);  // function number of the entry
  const uint8_t* d = rec + 32;
  EXPECT_EQ(le16(d + 0), 0);
  EXPECT_EQ(le16(d + 2), 1816);
  EXPECT_EQ(le32(d + 4), 0u);  // addresses are not dumped
  EXPECT_GT(le16(d + 10), le16(d + 8));        // the span
  EXPECT_EQ(le16(d + 12), 7);                   // 1 mm at 200 dpi
  EXPECT_EQ(le16(d + 16), scan.words.stride / 2);
  EXPECT_EQ(le16(d + 18), scan.words.width);
  EXPECT_EQ(le16(d + 20), scan.words.height);
  EXPECT_EQ(le16(d + 22), 3);                   // the top margin
  EXPECT_EQ(le16(d + 64), 0x000);               // direction
  EXPECT_EQ(le16(d + 66), 0x000);               // failure: direction
  EXPECT_EQ(le16(d + 90), scan.words.stride * 8);
  EXPECT_EQ(le32(d + 112), 0x782u);             // internal 0x82 with 0x700
  // The tuning table.
  const uint8_t tuning_head[] = {0, 0, 9, 9, 3, 0, 14, 0, 2, 0, 0x1D, 0x0A};
  EXPECT_EQ(std::memcmp(d + 120, tuning_head, sizeof tuning_head), 0);
  EXPECT_EQ(le16(d + 132), (le16(d + 10) - le16(d + 8)) / 10);
  EXPECT_EQ(le16(d + 154), 5);
  EXPECT_EQ(le16(d + 166), 3);
  EXPECT_EQ(le32(d + 172), 524288u);
  EXPECT_EQ(led(d + 184), 1.2);
  EXPECT_EQ(led(d + 248), 6.985);
  EXPECT_EQ(led(d + 288), 15.875);
  EXPECT_EQ(d[1784], 0x10);
  EXPECT_EQ(le16(d + 1788), 200);
  EXPECT_EQ(le16(d + 1790), 200);
  EXPECT_EQ(le16(d + 1794), 118);               // 15 mm at 200 dpi
}

TEST(Corner, HalfSlopeWhenAcrossIsTwiceTheResolutionDown) {
  struct Case {
    int L, T, c;
    uint16_t dpi_x, dpi_y;
    int X, Y;
  };
  const Case cases[] = {
      {100, 50, 4096, 200, 200, 99, 50},
      {100, 50, 100, 200, 200, 99, 50},
      {100, 50, -100, 200, 200, 100, 49},
      // 400 x 200 dpi: half the slope.
      {100, 50, 100, 400, 200, 98, 50},
      {100, 50, 3, 200, 200, 75, 75},
      {100, 50, 3, 400, 200, 37, 62},
      // For 1 and -1 the half truncates to 0 and becomes 1 or -1, which
      // makes the lines parallel: the corner stays at the left edge's x.
      {100, 50, 1, 400, 200, 100, 150},
      {100, 50, -1, 400, 200, 100, -50},
      {100, 50, 1, 200, 200, 25, 75},
  };
  for (const Case& c : cases) {
    int X = 0, Y = 0;
    rimfind::corner_point(c.L, c.T, c.c, c.dpi_x, c.dpi_y, &X, &Y);
    EXPECT_EQ(X, c.X) << c.c << " " << c.dpi_x;
    EXPECT_EQ(Y, c.Y) << c.c << " " << c.dpi_x;
  }
}

TEST(RowSearch, RequestWithoutASideOrDistanceFails) {
  EDGE_WORK work{};
  LREDG_REQ r{};
  r.work = &work;
  r.sides = 0;
  r.method = 0x10;
  EXPECT_EQ(lredg_ext_cntl(&r), 0x80050821u);
  r.method = 0x50;
  EXPECT_EQ(lredg_ext_cntl(&r), 0x80050821u);
}

// 'E' maps a point against the left edge at its own row.
EDGE_POINT map_e(testkit::Scan& scan, EDGE_POINT p, uint32_t* status) {
  EDGE_POINT* list[] = {&p, nullptr};
  EDGE_REQ r = request_for(scan, 'E');
  r.points = list;
  EXPECT_EQ(Vesk_Edge_Extract(&r), 1);
  *status = r.status;
  return p;
}

TEST(RowSearch, EModeFollowsTheLeftEdgeAtThePointsRow) {
  testkit::Scan scan = plain_sheet();
  EDGE_REQ search = request_for(scan, 'L');
  ASSERT_EQ(Vesk_Edge_Extract(&search), 1);
  uint32_t status = 1;
  const EDGE_POINT p = map_e(scan, {50, 400}, &status);
  EXPECT_EQ(status, 0u);
  // The left edge at image row sy + 400.
  const double row = search.sy + 400;
  const double a = 0.4 * 3.14159265358979 / 180.0;
  const testkit::PointD c = scan.corner();
  const double edge_x = c.x - (row - c.y) * std::tan(a);
  EXPECT_NEAR(p.x - 50, edge_x, 2.0);
  EXPECT_NEAR(p.y, static_cast<int>(row) + (p.x - 50) / search.skew, 1.0);

  // A black line across the edge on that row: the edge is taken 16 rows below.
  const int y = static_cast<int>(row);
  scan.image.fill_rect(0, y - 1, static_cast<int>(edge_x) + 150, y + 2);
  scan.words = scan.image.to_word_order();
  const EDGE_POINT q = map_e(scan, {50, 400}, &status);
  EXPECT_EQ(status, 0u);
  EXPECT_EQ(q.y - p.y, 16);
  EXPECT_NEAR(q.x, p.x, 1.0);
}

TEST(RowSearch, RowZeroFallsBackToTheGlobalOrigin) {
  testkit::Scan scan = plain_sheet();
  EDGE_REQ search = request_for(scan, 'L');
  ASSERT_EQ(Vesk_Edge_Extract(&search), 1);
  uint32_t status = 0;
  const EDGE_POINT p = map_e(scan, {50, 0}, &status);
  EXPECT_EQ(status, 0x80050880u);
  EXPECT_EQ(p.x, 50 + search.sx);
  EXPECT_EQ(p.y, search.sx / search.skew + search.sy);
}

}  // namespace

namespace {

TEST(RowSearch, BothSidesOfOneSheetLine) {
  testkit::Scan scan = plain_sheet();
  EDGE_WORK work{};
  int16_t skew;
  ASSERT_EQ(edge_main(scan, &work, 0.0, 0.0, 0.0, &skew), 0u);
  LREDG_REQ r{};
  r.sides = 3;
  r.method = 0x10;
  r.row = 300;
  r.work = &work;
  ASSERT_EQ(lredg_ext_cntl(&r), 0u) << std::hex << lredg_ext_cntl(&r);
  // Both points lie on the sheet's edges, on the same sheet line.
  const double a = 0.4 * 3.14159265358979 / 180.0;
  const testkit::PointD c = scan.corner();
  EXPECT_NEAR(r.left_x, c.x - (r.left_y - c.y) * std::tan(a), 2.0);
  const testkit::PointD tr = scan.page_point(scan.plan.sheet_w_mm, 0);
  EXPECT_NEAR(r.right_x, tr.x - (r.right_y - tr.y) * std::tan(a), 2.0);
  EXPECT_NEAR(r.right_y - r.left_y, (r.right_x - r.left_x) / static_cast<double>(skew), 2.0);
}

}  // namespace

namespace {

TEST(RowSearch, DistanceStagesAnswerNoMark) {
  testkit::Scan scan = plain_sheet();
  EDGE_WORK work{};
  ASSERT_EQ(edge_main(scan, &work), 0u);
  LREDG_REQ r{};
  r.row = 300;
  r.work = &work;
  // A mark beside the row: the left edge is found, the mark is not looked for.
  r.sides = 1;
  r.method = 0x90;
  EXPECT_EQ(lredg_ext_cntl(&r), 0xA005E001u);
  // A distance: the edge method has no expected distance to measure against.
  r.sides = 0;
  r.method = 0x30;
  EXPECT_EQ(lredg_ext_cntl(&r), 0xA005E101u);
  work.exp_lrdist = 900;
  EXPECT_EQ(lredg_ext_cntl(&r), 0xA005E001u);
}

}  // namespace
