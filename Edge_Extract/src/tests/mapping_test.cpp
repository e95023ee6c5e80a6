// Point mapping of Vesk_Edge_Extract: the exact cases of the two-call
// mapping, the mode table, and the factors a search derives.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "Edge_Extract/src/tests/scan_request.h"

namespace {

using rimfind_test::request_for;

EDGE_REQ values(uint8_t mode, int sx, int sy, int skew, double fx, double fy) {
  EDGE_REQ r;
  std::memset(&r, 0, sizeof r);
  r.mode = mode;
  r.sx = static_cast<uint16_t>(sx);
  r.sy = static_cast<uint16_t>(sy);
  r.skew = static_cast<int16_t>(skew);
  r.factor_x = fx;
  r.factor_y = fy;
  return r;
}

std::vector<EDGE_POINT> map_points(EDGE_REQ r, std::vector<EDGE_POINT> pts) {
  std::vector<EDGE_POINT*> list;
  for (EDGE_POINT& p : pts) list.push_back(&p);
  list.push_back(nullptr);
  r.points = list.data();
  EXPECT_EQ(Vesk_Edge_Extract(&r), 1);
  return pts;
}

TEST(Mapping, ExactCasesWithoutSkew) {
  struct Case {
    uint8_t mode;
    EDGE_POINT in, out;
  };
  // sx 100, sy 50, factors 1.5 and 0.5.
  const Case cases[] = {
      // 'p': (trunc(x * fx) + sx, trunc(y * fy) + sy)
      {'p', {10, 11}, {115, 55}},
      {'p', {-3, -5}, {96, 48}},
      // 'l': (trunc(|x - sx| * fx), trunc(|y - sy| * fy)); left of and
      // above the origin is mirrored.
      {'l', {110, 61}, {15, 5}},
      {'l', {90, 39}, {15, 5}},
      {'l', {100, 50}, {0, 0}},
  };
  for (const Case& c : cases) {
    const EDGE_REQ r = values(c.mode, 100, 50, 0, 1.5, 0.5);
    const std::vector<EDGE_POINT> out = map_points(r, {c.in});
    EXPECT_EQ(out[0].x, c.out.x) << c.mode << " " << c.in.x << "," << c.in.y;
    EXPECT_EQ(out[0].y, c.out.y) << c.mode << " " << c.in.x << "," << c.in.y;
  }
}

TEST(Mapping, LThenPReturnsThePointForSmallSlopes) {
  for (int skew : {-300, -60, 45, 200, 4096}) {
    for (EDGE_POINT start : {EDGE_POINT{150, 120}, EDGE_POINT{1400, 900}, EDGE_POINT{700, 2000}}) {
      std::vector<EDGE_POINT> p = map_points(values('l', 100, 80, skew, 1.0, 1.0), {start});
      p = map_points(values('p', 100, 80, skew, 1.0, 1.0), p);
      EXPECT_NEAR(p[0].x, start.x, 1) << skew;
      EXPECT_NEAR(p[0].y, start.y, 1) << skew;
    }
  }
}

TEST(Mapping, ModeZeroMapsTwiceAndModePOnce) {
  const std::vector<EDGE_POINT> start = {{500, 300}, {900, 700}};
  const std::vector<EDGE_POINT> twice = map_points(values(0, 120, 90, 60, 1.0, 1.0), start);
  std::vector<EDGE_POINT> by_hand = map_points(values('l', 120, 90, 60, 1.0, 1.0), start);
  by_hand = map_points(values('p', 120, 90, 60, 1.0, 1.0), by_hand);
  const std::vector<EDGE_POINT> once = map_points(values('p', 120, 90, 60, 1.0, 1.0), start);
  for (size_t i = 0; i < start.size(); ++i) {
    EXPECT_EQ(twice[i].x, by_hand[i].x);
    EXPECT_EQ(twice[i].y, by_hand[i].y);
    EXPECT_NE(once[i].x, twice[i].x);
  }
  // Without an entry skew the pre-pass does not run.
  const std::vector<EDGE_POINT> level = map_points(values(0, 120, 90, 0, 1.0, 1.0), start);
  EXPECT_EQ(level[0].x, 620);
  EXPECT_EQ(level[0].y, 390);
}

// One generated scan for the tests that need a successful search.
testkit::Scan& sheet_scan() {
  static testkit::Scan scan = rimfind_test::small_sheet(0.6);
  return scan;
}

TEST(Mapping, FactorsFromTheSearch) {
  // Neither an expected mark gap nor a sheet width: exactly 1.0.
  EDGE_REQ r = request_for(sheet_scan(), 'L');
  r.factor_x = r.factor_y = 3.0;
  ASSERT_EQ(Vesk_Edge_Extract(&r), 1) << std::hex << r.status;
  EXPECT_EQ(r.factor_x, 1.0);
  EXPECT_EQ(r.factor_y, 1.0);
  EXPECT_NE(r.found_swdth, 0);

  // The expected width is truncated: measured / trunc(expected).
  EDGE_REQ s = request_for(sheet_scan(), 'L');
  s.swdth = 1150.7;
  s.shigh = 0.6;  // below 1.0: truncates to 0, the factor stays 1.0
  ASSERT_EQ(Vesk_Edge_Extract(&s), 1);
  EXPECT_EQ(s.factor_x, s.found_swdth / 1150.0);
  EXPECT_EQ(s.factor_y, 1.0);
}

TEST(Mapping, ModeTableAroundTheSearch) {
  EDGE_POINT a{300, 200};
  EDGE_POINT* empty[] = {nullptr};
  // An empty list and no list both answer 1 right after the search.
  EDGE_REQ r = request_for(sheet_scan(), 'L');
  r.points = empty;
  EXPECT_EQ(Vesk_Edge_Extract(&r), 1);
  EXPECT_NE(r.skew, 0);
  r = request_for(sheet_scan(), 'P');
  EXPECT_EQ(Vesk_Edge_Extract(&r), 1);
  // An unknown mode byte searches and leaves the points as they are.
  EDGE_POINT* list[] = {&a, nullptr};
  r = request_for(sheet_scan(), 'Q');
  r.points = list;
  EXPECT_EQ(Vesk_Edge_Extract(&r), 1);
  EXPECT_NE(r.found_swdth, 0);
  EXPECT_EQ(a.x, 300);
  EXPECT_EQ(a.y, 200);
}

TEST(Mapping, FailedSearchLeavesFactorsAndZeroResults) {
  testkit::Bitmap black(400, 300);
  black.fill_rect(0, 0, 399, 299);
  testkit::PackedImage img = black.to_word_order();
  EDGE_REQ r;
  std::memset(&r, 0, sizeof r);
  r.mode = 'L';
  r.image = img.bits.data();
  r.line_bytes = static_cast<uint16_t>(img.stride);
  r.dpi_x = r.dpi_y = 200;
  r.width = 400;
  r.height = 300;
  r.factor_x = 0.25;
  r.factor_y = 4.0;
  r.sx = 7;
  r.skew = 9;
  EXPECT_EQ(Vesk_Edge_Extract(&r), 0);
  EXPECT_EQ(r.status, 0xA004E104u);
  EXPECT_EQ(r.factor_x, 0.25);
  EXPECT_EQ(r.factor_y, 4.0);
  EXPECT_EQ(r.sx | r.sy | r.pos_x | r.pos_y | r.found_swdth | r.found_shigh, 0);
  EXPECT_EQ(r.skew, 0);
}

}  // namespace
