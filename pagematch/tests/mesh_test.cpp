// The positioning mesh's parts on small drawn cases: triangulation,
// thinning, triangle fills, node measurement and propagation, block fits,
// the correction pass, acceptance and the prefilter.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <random>
#include <set>
#include <vector>

#include "pagematch/reform/iml.h"
#include "pagematch/reform/posmesh.h"
#include "pagematch/reform/prefilter.h"
#include "pagematch/reform/trwlog.h"
#include "pagematch/tests/imgtest.h"

namespace {

using pmtest::OwnedImage;

// A small mesh of cols x rows nodes over vectors the test owns.
struct SmallMesh {
  std::vector<MESH_NODE> nodes;
  TRW_MESH m;
  SmallMesh(int32_t cols, int32_t rows, uint16_t flags = 0) : nodes(static_cast<size_t>(cols) * rows) {
    for (MESH_NODE& n : nodes) n = MESH_NODE{0, 0, 8, 8, flags};
    m.cols = cols;
    m.rows = rows;
    m.nodes = nodes.data();
  }
};

GLOBAL_FIT identity_fit() {
  GLOBAL_FIT f{};
  f.m[0] = f.m[3] = 1.0;
  return f;
}

// ---------------------------------------------------------------------------
// Node measurement
// ---------------------------------------------------------------------------

// A cross of a horizontal and a vertical rule, `t` pixels thick, through
// (cx, cy) on a 128 x 128 half-resolution image, moved by (dx, dy).
testkit::Bitmap cross(int dx, int dy, int t = 2, int cx = 60, int cy = 60) {
  testkit::Bitmap b(128, 128);
  b.fill_rect(20 + dx, cy + dy, 107 + dx, cy + dy + t - 1);
  b.fill_rect(cx + dx, 20 + dy, cx + dx + t - 1, 107 + dy);
  return b;
}

MESH_NODE cross_node(int x = 64, int y = 64) {
  return MESH_NODE{static_cast<int16_t>(x), static_cast<int16_t>(y), 8, 8,
                   static_cast<uint16_t>(MESH_HEDGES | MESH_VEDGES | MESH_PLACED)};
}

TEST(MeasureNode, FindsTheShiftOfTheRulesOnThePage) {
  const OwnedImage ref = OwnedImage::from(cross(0, 0));
  struct Case {
    int dx, dy;
  };
  for (const Case k : {Case{0, 0}, Case{2, 3}, Case{-3, 1}, Case{5, -6}, Case{-7, 7}}) {
    const OwnedImage page = OwnedImage::from(cross(k.dx, k.dy));
    MESH_NODE n = cross_node();
    int32_t dx = 9, dy = 9;
    EXPECT_EQ(trw::measure_node(&n, &page.rec, 8, 8, &ref.rec, &dx, &dy), 7) << k.dx << "," << k.dy;
    EXPECT_EQ(dx, k.dx);
    EXPECT_EQ(dy, k.dy);
  }
}


TEST(MeasureNode, WindowsOfEighteenEdgePixelsAreDropped) {
  // A rule whose top edge has `len` pixels inside the node's window.
  for (const int len : {18, 19}) {
    testkit::Bitmap ref(128, 128), pg(128, 128);
    ref.fill_rect(50, 60, 50 + len - 1, 61);
    pg.fill_rect(50, 62, 50 + len - 1, 63);
    const OwnedImage r = OwnedImage::from(ref), p = OwnedImage::from(pg);
    MESH_NODE n{64, 64, 8, 8, static_cast<uint16_t>(MESH_TOP | MESH_PLACED)};
    int32_t dx = 0, dy = 0;
    const int32_t got = trw::measure_node(&n, &p.rec, 8, 8, &r.rec, &dx, &dy);
    if (len == 18) {
      EXPECT_EQ(got, trw::MEASURE_INSIDE);
      EXPECT_EQ(n.flags & MESH_TOP, 0) << "the dropped window's flag is cleared";
    } else {
      EXPECT_EQ(got, trw::MEASURE_INSIDE | trw::MEASURE_Y);
      EXPECT_EQ(dy, 2);
      EXPECT_NE(n.flags & MESH_TOP, 0);
    }
  }
}

TEST(MeasureNode, TopAndBottomEdgesMustAgree) {
  struct Case {
    int top_shift, bottom_shift;
    int32_t result, dy;
  };
  // A bar 6 rows thick; on the page its top and bottom edges move apart.
  for (const Case k : {Case{0, 3, 5, 1}, Case{0, 4, 4, 0}, Case{2, 2, 5, 2}, Case{-1, 2, 5, 0}}) {
    testkit::Bitmap ref(128, 128), pg(128, 128);
    ref.fill_rect(40, 58, 90, 63);
    pg.fill_rect(40, 58 + k.top_shift, 90, 63 + k.bottom_shift);
    const OwnedImage r = OwnedImage::from(ref), p = OwnedImage::from(pg);
    MESH_NODE n{64, 64, 8, 8, static_cast<uint16_t>(MESH_HEDGES | MESH_PLACED)};
    int32_t dx = 0, dy = 9;
    EXPECT_EQ(trw::measure_node(&n, &p.rec, 8, 8, &r.rec, &dx, &dy), k.result) << k.top_shift << " " << k.bottom_shift;
    EXPECT_EQ(dy, k.dy);
  }
}

TEST(MeasureNode, NodesNearThePageBorderAreNeverMeasured) {
  const OwnedImage ref = OwnedImage::from(cross(0, 0)), page = OwnedImage::from(cross(0, 0));
  struct Case {
    int x, y;
    bool inside;
  };
  for (const Case k : {Case{15, 64, false}, Case{16, 64, true}, Case{64, 15, false}, Case{111, 64, true},
                       Case{112, 64, false}, Case{64, 112, false}}) {
    // A window that would be dropped shows whether the node was looked at.
    MESH_NODE n{static_cast<int16_t>(k.x), static_cast<int16_t>(k.y), 8, 8,
                static_cast<uint16_t>(MESH_VEDGES | MESH_HEDGES | MESH_PLACED)};
    const MESH_NODE before = n;
    int32_t dx = 0, dy = 0;
    const int32_t got = trw::measure_node(&n, &page.rec, 2, 2, &ref.rec, &dx, &dy);
    EXPECT_EQ((got & trw::MEASURE_INSIDE) != 0, k.inside) << k.x << "," << k.y;
    if (!k.inside) {
      EXPECT_EQ(got, 0);
      EXPECT_EQ(std::memcmp(&n, &before, sizeof n), 0);
    }
  }
}

TEST(PeakChoice, TiesGoToTheSideOfTheEdge) {
  // Two equal neighbouring counts: the top (left) edge takes the lower
  // shift, the bottom (right) edge the higher.
  const int32_t p[9] = {0, 0, 0, 10, 10, 0, 0, 0, 0};
  int32_t off = 0;
  EXPECT_EQ(trw::profile_peak(p, 20, 4, 0, &off), 1);
  EXPECT_EQ(off, -1);
  EXPECT_EQ(trw::profile_peak(p, 20, 4, 1, &off), 1);
  EXPECT_EQ(off, 0);
  // Two separate peaks of like height are ambiguous; a weak second is not.
  const int32_t twin[9] = {0, 10, 0, 0, 0, 0, 10, 0, 0};
  EXPECT_EQ(trw::profile_peak(twin, 20, 4, 0, &off), -1);
  const int32_t weak[9] = {0, 10, 0, 0, 0, 0, 4, 0, 0};
  EXPECT_EQ(trw::profile_peak(weak, 16, 4, 0, &off), 1);
  EXPECT_EQ(off, -3);
  // Below the threshold nothing is found.
  EXPECT_EQ(trw::profile_peak(weak, 40, 4, 0, &off), 0);
}

// ---------------------------------------------------------------------------
// Propagation
// ---------------------------------------------------------------------------

TEST(PropagateNode, NeverChangesAFixedCoordinateNorLowersAConfidence) {
  SmallMesh sm(11, 11, MESH_PLACED | MESH_XSET | MESH_YSET);
  std::mt19937 rng(5);
  for (MESH_NODE& n : sm.nodes) {
    n.x = static_cast<int16_t>(rng() % 200);
    n.y = static_cast<int16_t>(rng() % 200);
    n.xlevel = static_cast<int8_t>(rng() % 9);
    n.ylevel = static_cast<int8_t>(rng() % 9);
    if (rng() % 3 == 0) n.flags |= MESH_XFIXED;
    if (rng() % 3 == 0) n.flags |= MESH_YFIXED;
  }
  sm.m.at(5, 5).flags &= static_cast<uint16_t>(~(MESH_XFIXED | MESH_YFIXED));
  sm.m.at(5, 5).xlevel = sm.m.at(5, 5).ylevel = 8;
  const std::vector<MESH_NODE> before = sm.nodes;
  GLOBAL_FIT fit = identity_fit();
  fit.m[0] = 0.99999;  // a scale a hair below 1 still moves a whole node
  const int16_t reach[2] = {5, 5};
  trw::MESH_WORKLIST list;
  trw::propagate_node(sm.nodes.data(), 11, 11, 5, 5, 3, 100, 200, &list, &fit, reach);
  for (size_t i = 0; i < sm.nodes.size(); ++i) {
    const MESH_NODE &a = before[i], &b = sm.nodes[i];
    if (a.flags & MESH_XFIXED) {
      EXPECT_EQ(b.x, a.x) << i;
    }
    if (a.flags & MESH_YFIXED) {
      EXPECT_EQ(b.y, a.y) << i;
    }
    EXPECT_LE(b.xlevel, a.xlevel) << i;
    EXPECT_LE(b.ylevel, a.ylevel) << i;
  }
  const MESH_NODE& centre = sm.m.at(5, 5);
  EXPECT_EQ(centre.x, 100);
  EXPECT_EQ(centre.y, 200);
  EXPECT_EQ(centre.xlevel, 0);
  EXPECT_EQ(centre.flags & (MESH_XFIXED | MESH_YFIXED | MESH_SEARCHED),
            MESH_XFIXED | MESH_YFIXED | MESH_SEARCHED);
  if (!(before[5 * 11 + 6].flags & MESH_XFIXED) && before[5 * 11 + 6].xlevel > 3) {
    EXPECT_EQ(sm.m.at(6, 5).x, 108);
  }
}

TEST(PropagateNode, LevelsByDistanceAndTheWorkList) {
  SmallMesh sm(13, 13, MESH_PLACED | MESH_XSET | MESH_YSET);
  const GLOBAL_FIT fit = identity_fit();
  const int16_t reach[2] = {5, 5};
  trw::MESH_WORKLIST list;
  trw::propagate_node(sm.nodes.data(), 13, 13, 6, 6, 3, 48, 48, &list, &fit, reach);
  struct Case {
    int dc, dr, level;
  };
  for (const Case k : {Case{0, 0, 0}, Case{-1, -1, 0}, Case{1, 0, 3}, Case{-3, 2, 3}, Case{2, 2, 3}, Case{3, 0, 6},
                       Case{-4, 0, 6}, Case{5, 5, 6}}) {
    const MESH_NODE& n = sm.m.at(6 + k.dc, 6 + k.dr);
    EXPECT_EQ(n.xlevel, k.level) << k.dc << "," << k.dr;
    EXPECT_EQ(n.x, 48 + 8 * k.dc);
    EXPECT_EQ(n.y, 48 + 8 * k.dr);
  }
  // Even nodes brought below 4 go on the list: (4..8, 4..8) even, 9 nodes.
  EXPECT_EQ(list.count, 9);
  // A full list takes no more.
  SmallMesh again(13, 13, MESH_PLACED | MESH_XSET | MESH_YSET);
  list.count = trw::kWorkListRoom;
  trw::propagate_node(again.nodes.data(), 13, 13, 6, 6, 3, 48, 48, &list, &fit, reach);
  EXPECT_EQ(list.count, trw::kWorkListRoom);
}

// ---------------------------------------------------------------------------
// Triangulation
// ---------------------------------------------------------------------------

struct Trig {
  TRIG_TRI* tris = nullptr;
  TRIG_EDGE* edges = nullptr;
  int32_t ntri = 0, nedge = 0;
  uint32_t status = 0;
  explicit Trig(const std::vector<TRIG_POINT>& pts) {
    status = trw::make_trig(pts.data(), static_cast<int32_t>(pts.size()) - 1, &tris, &ntri, &edges, &nedge);
  }
  ~Trig() {
    delete[] tris;
    delete[] edges;
  }
};

int64_t cross3(const TRIG_POINT& a, const TRIG_POINT& b, const TRIG_POINT& p) {
  return int64_t{b.x - a.x} * (p.y - a.y) - int64_t{b.y - a.y} * (p.x - a.x);
}

// Strictly inside the circumcircle of a, b, c (any orientation).
bool in_circle(const TRIG_POINT& a, const TRIG_POINT& b, const TRIG_POINT& c, const TRIG_POINT& d) {
  const double ax = a.x - d.x, ay = a.y - d.y, bx = b.x - d.x, by = b.y - d.y, cx = c.x - d.x, cy = c.y - d.y;
  const double det = (ax * ax + ay * ay) * (bx * cy - cx * by) - (bx * bx + by * by) * (ax * cy - cx * ay) +
                     (cx * cx + cy * cy) * (ax * by - bx * ay);
  const double orient = static_cast<double>(cross3(a, b, c));
  return orient > 0 ? det > 1e-6 : det < -1e-6;
}

TEST(MakeTrig, ThreePointsMakeOneTriangleInsideThreeHullEdges) {
  const std::vector<TRIG_POINT> pts = {{0, 0}, {10, 10}, {50, 12}, {20, 60}};
  Trig t(pts);
  ASSERT_EQ(t.status, 0u);
  ASSERT_EQ(t.ntri, 1);
  ASSERT_EQ(t.nedge, 3);
  for (int i = 1; i <= 3; ++i) {
    EXPECT_EQ(t.edges[i].neg, -1);
    const std::set<int32_t> ends = {t.edges[i].a, t.edges[i].b};
    EXPECT_EQ(ends.count(t.edges[i].pos), 0u);
    EXPECT_GE(t.edges[i].pos, 1);
  }
  const TRIG_TRI& tri = t.tris[1];
  EXPECT_GT(cross3(pts[tri.v[0]], pts[tri.v[1]], pts[tri.v[2]]), 0);
  for (int k = 0; k < 3; ++k) {
    const TRIG_EDGE& e = t.edges[std::abs(tri.e[k])];
    EXPECT_EQ(tri.e[k] > 0 ? e.a : e.b, tri.v[k]);
  }
}

TEST(MakeTrig, CocircularPointsAndRefusals) {
  // Four points on a circle: two triangles that share one diagonal.
  Trig c({{0, 0}, {0, 10}, {10, 0}, {0, -10}, {-10, 0}});
  ASSERT_EQ(c.status, 0u);
  EXPECT_EQ(c.ntri, 2);
  EXPECT_EQ(c.nedge, 5);
  trw::trw_log_reset();
  Trig line({{0, 0}, {0, 0}, {5, 5}, {10, 10}, {-3, -3}});
  EXPECT_EQ(line.status, 0xE0002402u);
  EXPECT_EQ(line.tris, nullptr);
  char name[16] = {}, text[32] = {};
  int32_t ln = 0;
  uint32_t code = 1;
  ASSERT_EQ(trw::trw_getlog(0, name, sizeof name, &ln, &code, text, sizeof text), 0);
  EXPECT_STREQ(name, "make_trig");
  EXPECT_STREQ(text, "Wrong Data Sequence");
  EXPECT_EQ(code, 0u);
  Trig two({{0, 0}, {1, 2}, {3, 4}});
  EXPECT_EQ(two.status, 0xE0002441u);
  // Coincident points around a triangle are refused, not walked forever.
  Trig same({{0, 0}, {5, 5}, {5, 5}, {0, 9}});
  EXPECT_NE(same.status, 0u);
}

TEST(MakeTrig, RandomPointSetsHaveEmptyCircumcircles) {
  std::mt19937 rng(3);
  for (int round = 0; round < 20; ++round) {
    const int n = 3 + static_cast<int>(rng() % 48);
    std::vector<TRIG_POINT> pts(1);
    std::set<std::pair<int, int>> seen;
    while (static_cast<int>(pts.size()) <= n) {
      const int x = static_cast<int>(rng() % 1000), y = static_cast<int>(rng() % 1400);
      if (seen.insert({x, y}).second) pts.push_back({x, y});
    }
    Trig t(pts);
    ASSERT_EQ(t.status, 0u) << round;
    ASSERT_GE(t.ntri, 1);
    for (int i = 1; i <= t.ntri; ++i) {
      const TRIG_TRI& tri = t.tris[i];
      const TRIG_POINT &a = pts[tri.v[0]], &b = pts[tri.v[1]], &c = pts[tri.v[2]];
      EXPECT_GT(cross3(a, b, c), 0);
      for (int q = 1; q <= n; ++q) {
        if (q == tri.v[0] || q == tri.v[1] || q == tri.v[2]) continue;
        EXPECT_FALSE(in_circle(a, b, c, pts[q])) << "round " << round << " triangle " << i << " point " << q;
      }
    }
  }
}

// ---------------------------------------------------------------------------
// Thinning and triangle fills
// ---------------------------------------------------------------------------

TEST(RefptThin, CloseMeansWithinTheLimitOnBothAxes) {
  struct Case {
    int dx, dy;
    int32_t kept;
  };
  for (const Case k : {Case{16, 16, 3}, Case{17, 16, 4}, Case{16, 17, 4}, Case{0, 0, 3}}) {
    // Two far anchors and a close pair near the middle.
    std::vector<PTPAIR> p(5);
    p[1] = PTPAIR{0, 0, 0, 0, {1, 0, 0}};
    p[2] = PTPAIR{0, 0, 400, 400, {2, 0, 0}};
    p[3] = PTPAIR{0, 0, 150, 150, {3, 0, 0}};
    p[4] = PTPAIR{0, 0, 150 + k.dx, 150 + k.dy, {4, 0, 0}};
    int32_t count = 4;
    EXPECT_EQ(trw::refpt_thin(p.data(), &count, 16), 0);
    EXPECT_EQ(count, k.kept) << k.dx << "," << k.dy;
    if (k.kept == 3 && k.dx > 0) {
      // The one farther from the centroid (200, 200) stays: pair 3.
      bool three = false;
      for (int i = 1; i <= count; ++i) three = three || p[static_cast<size_t>(i)].spare[0] == 3;
      EXPECT_TRUE(three);
    }
  }
  int32_t none = 0;
  PTPAIR dummy{};
  EXPECT_EQ(trw::refpt_thin(&dummy, &none, 16), -1);
}

TEST(RemapFillTriangle, FreeNodesTurnedTrianglesAndTallOutlines) {
  // A triangle whose form and page sides differ by a shift of (5, 7).
  std::vector<PTPAIR> p(4);
  p[1] = PTPAIR{0, 0, 5, 7, {}};
  p[2] = PTPAIR{64, 0, 69, 7, {}};
  p[3] = PTPAIR{0, 64, 5, 71, {}};
  TRIG_TRI tri{{1, 2, 3}, {1, 2, 3}};
  // Form orientation: (64,0) then (0,64) is positive in image coordinates.
  SmallMesh sm(10, 10);
  sm.m.at(2, 2).flags = MESH_FREE;
  ASSERT_EQ(trw::remap_fill_triangle(&sm.m, tri, p.data()), 0u);
  EXPECT_EQ(sm.m.at(0, 0).x, 5);
  EXPECT_EQ(sm.m.at(3, 4).x, 24 + 5);
  EXPECT_EQ(sm.m.at(3, 4).y, 32 + 7);
  EXPECT_EQ(sm.m.at(3, 4).flags, MESH_PLACED | MESH_XSET | MESH_YSET);
  EXPECT_EQ(sm.m.at(2, 2).x, 0) << "a free node keeps its value";
  EXPECT_EQ(sm.m.at(2, 2).flags, MESH_FREE);
  EXPECT_EQ(sm.m.at(7, 7).flags, 0) << "outside the outline";
  // The form side runs clockwise against the page side: nothing changes.
  std::vector<PTPAIR> q = p;
  q[2] = PTPAIR{0, 64, 69, 7, {}};
  q[3] = PTPAIR{64, 0, 5, 71, {}};
  SmallMesh turned(10, 10);
  ASSERT_EQ(trw::remap_fill_triangle(&turned.m, tri, q.data()), 0u);
  for (const MESH_NODE& n : turned.nodes) EXPECT_EQ(n.flags, 0);
  // More than 1024 mesh rows.
  std::vector<PTPAIR> tall = p;
  tall[3] = PTPAIR{0, 8 * 1024, 5, 8 * 1024 + 7, {}};
  SmallMesh big(10, 10);
  EXPECT_EQ(trw::remap_fill_triangle(&big.m, tri, tall.data()), 0xC0000008u);
  tall[3] = PTPAIR{0, 8 * 1023, 5, 8 * 1023 + 7, {}};
  EXPECT_EQ(trw::remap_fill_triangle(&big.m, tri, tall.data()), 0u);
}

TEST(GlobalFit, CollinearPairsGiveTheIdentityAndAnInvalidPointsTrace) {
  std::vector<PTPAIR> p(5);
  for (int i = 1; i <= 4; ++i) p[static_cast<size_t>(i)] = PTPAIR{10 * i, 20 * i, 10 * i + 3, 20 * i + 4, {}};
  trw::trw_log_reset();
  double est[3] = {7, 7, 7};
  EXPECT_EQ(trw::remap_global_fit(p.data(), 4, est), 0xE0002402u);
  EXPECT_EQ(est[0], 1.0);
  EXPECT_EQ(est[2], 0.0);
  char name[16] = {}, text[32] = {};
  int32_t ln = 0;
  uint32_t code = 1;
  ASSERT_EQ(trw::trw_getlog(0, name, sizeof name, &ln, &code, text, sizeof text), 0);
  EXPECT_STREQ(name, "remap8");
  EXPECT_STREQ(text, "Invalid points");
  double m[4];
  int32_t t[2];
  EXPECT_EQ(trw::affine_fit_pairs(p.data(), 4, m, t), -1);
  EXPECT_EQ(trw::pairs_skew_sine(p.data(), 4), 0.0);
  // A turn and a shift are recovered.
  const double th = 0.02;
  for (int i = 1; i <= 4; ++i) {
    const int x = (i % 2) * 300 + i * 40, y = (i / 2) * 500 + 10;
    p[static_cast<size_t>(i)] = PTPAIR{x, y, static_cast<int32_t>(std::lround(x * std::cos(th) - y * std::sin(th) + 30)),
                                       static_cast<int32_t>(std::lround(x * std::sin(th) + y * std::cos(th) - 20)), {}};
  }
  EXPECT_EQ(trw::affine_fit_pairs(p.data(), 4, m, t), 0);
  EXPECT_NEAR(trw::pairs_skew_sine(p.data(), 4), std::sin(th), 0.005);
  EXPECT_NEAR(t[0], 30, 2);
  EXPECT_NEAR(t[1], -20, 2);
}

// The translation of a fit is the nearest whole pixel, halves upward, on
// either side of zero: a page shifted left or up keeps its shift.
TEST(AffineFit, TheTranslationRoundsToTheNearestPixelOnEitherSide) {
  struct Case {
    int32_t quarters;  // the exact translation in quarter pixels, both axes
    int32_t t;         // the fit's
  };
  for (const Case k : {Case{-79, -20}, Case{-78, -19}, Case{-77, -19}, Case{-3, -1}, Case{-2, 0}, Case{-1, 0},
                       Case{1, 0}, Case{2, 1}, Case{78, 20}, Case{79, 20}, Case{-80, -20}}) {
    // Each corner of a rectangle four times over, one more pixel on as many
    // of the four copies as the quarters ask: the scale stays 1 and the
    // mean translation is exact.
    const int32_t whole = k.quarters >= 0 ? k.quarters / 4 : -((-k.quarters + 3) / 4);
    const int32_t part = k.quarters - 4 * whole;
    int32_t pts[16][4];
    const int32_t form[4][2] = {{0, 0}, {400, 0}, {0, 300}, {400, 300}};
    for (int i = 0; i < 16; ++i) {
      const int32_t add = whole + (i % 4 < part ? 1 : 0);
      pts[i][0] = form[i / 4][0];
      pts[i][1] = form[i / 4][1];
      pts[i][2] = pts[i][0] + add;
      pts[i][3] = pts[i][1] + add;
    }
    double m[4];
    int32_t t[2];
    ASSERT_EQ(trw::affine_fit_points(pts, 16, m, t), 0);
    EXPECT_DOUBLE_EQ(m[0], 1.0);
    EXPECT_DOUBLE_EQ(m[1], 0.0);
    EXPECT_EQ(t[0], k.t) << k.quarters << " quarters";
    EXPECT_EQ(t[1], k.t) << k.quarters << " quarters";
  }
}

// Smoothing leaves a straight mesh where it is: nodes placed at the nearest
// half-resolution pixel of a scaled, turned or shifted page, on either side
// of zero, stay within a pixel of their true places with no drift (rounding
// every half up had moved such a mesh by two pixels, and cutting toward zero
// moved the nodes left of the page toward it); a node thrown off its place
// is still drawn back between its neighbours.
TEST(MeshSmooth, AStraightMeshStaysWhereItIs) {
  struct Case {
    double m0, m1, m2, m3, tx, ty;
    int bump;  // added to the x of the middle node
  };
  for (const Case k : {Case{1.03, 0.0, 0.0, 0.98, 0.3, 0.2, 0}, Case{0.96996, -0.0085, 0.0085, 0.97, 0.0, 0.0, 0},
                       Case{0.99966, 0.02618, -0.02618, 0.99966, -19.68, 19.68, 0},
                       Case{0.99985, -0.01745, 0.01745, 0.99985, -240.2, -33.7, 0},
                       Case{1.03, 0.0, 0.0, 0.98, 0.3, 0.2, 12}}) {
    const int32_t cols = 60, rows = 60;
    SmallMesh sm(cols, rows, static_cast<uint16_t>(MESH_PLACED | MESH_XSET | MESH_YSET | MESH_FREE));
    auto truth = [&](int c, int r, bool y) {
      const double x = 8.0 * c, yy = 8.0 * r;
      return y ? k.m2 * x + k.m3 * yy + k.ty : k.m0 * x + k.m1 * yy + k.tx;
    };
    for (int r = 0; r < rows; ++r)
      for (int c = 0; c < cols; ++c) {
        MESH_NODE& n = sm.m.at(c, r);
        n.x = static_cast<int16_t>(std::floor(truth(c, r, false) + 0.5));
        n.y = static_cast<int16_t>(std::floor(truth(c, r, true) + 0.5));
      }
    sm.m.at(30, 30).x = static_cast<int16_t>(sm.m.at(30, 30).x + k.bump);
    trw::mesh_smooth(&sm.m);
    double worst = 0, sum = 0;
    for (int r = 0; r < rows; ++r)
      for (int c = 0; c < cols; ++c) {
        if (k.bump && std::abs(c - 30) + std::abs(r - 30) <= 6) continue;
        const double e = sm.m.at(c, r).x - truth(c, r, false);
        worst = std::max({worst, std::fabs(e), std::fabs(sm.m.at(c, r).y - truth(c, r, true))});
        sum += e;
      }
    EXPECT_LE(worst, 1.0) << k.m0 << " " << k.tx << " " << k.bump;
    EXPECT_LE(std::fabs(sum / (cols * rows)), 0.1) << k.m0 << " " << k.tx << " " << k.bump;
    if (k.bump) {
      EXPECT_LE(std::fabs(sm.m.at(30, 30).x - truth(30, 30, false)), 3.0) << "drawn back";
    }
  }
}

// ---------------------------------------------------------------------------
// Block fits, the correction pass and acceptance
// ---------------------------------------------------------------------------

TEST(BlockFitCombine, MeansAndOutliers) {
  trw::MESH_FIT a, b;
  a.m[0] = 1.0;
  a.m[1] = 0.02;
  a.tx = 10;
  a.ty = 4;
  b.m[0] = 0.9;
  b.m[1] = -0.02;
  b.tx = 20;
  b.ty = 7;
  const trw::MESH_FIT* two[2] = {&a, &b};
  trw::MESH_FIT out;
  ASSERT_EQ(trw::block_fit_combine(&out, two, 2), 0);
  EXPECT_DOUBLE_EQ(out.m[0], 0.95);
  EXPECT_DOUBLE_EQ(out.m[1], 0.0);
  EXPECT_EQ(out.tx, 15);
  EXPECT_EQ(out.ty, 5);
  EXPECT_EQ(trw::block_fit_combine(&out, two, 0), -1);
  EXPECT_EQ(out.m[0], 1.0);
  // Many like fits and one far off: the far one is dropped.
  std::vector<trw::MESH_FIT> many(6);
  for (size_t i = 0; i < many.size(); ++i) many[i].tx = 10 + static_cast<int32_t>(i % 2);
  many[5].tx = 500;
  std::vector<const trw::MESH_FIT*> ptr;
  for (const trw::MESH_FIT& f : many) ptr.push_back(&f);
  EXPECT_EQ(trw::block_fit_combine(&out, ptr.data(), 6), 0);
  EXPECT_EQ(out.tx, 10);

  // The record keeps the integer means, cut toward zero; the nodes the
  // combined fit fills take the whole mean (on either side of zero).
  trw::MESH_FIT near[3];
  near[0].tx = near[1].tx = 16;
  near[2].tx = 15;
  near[0].ty = near[1].ty = -16;
  near[2].ty = -15;
  const trw::MESH_FIT* three[3] = {&near[0], &near[1], &near[2]};
  ASSERT_EQ(trw::block_fit_combine(&out, three, 3), 0);
  EXPECT_EQ(out.tx, 15);
  EXPECT_EQ(out.ty, -15);
  SmallMesh sm(2, 2);
  trw::mesh_fill_from_fit(&sm.m, 0, 0, 1, 1, out, false);
  EXPECT_EQ(sm.m.at(0, 0).x, 16);
  EXPECT_EQ(sm.m.at(0, 0).y, -16);
  EXPECT_EQ(sm.m.at(1, 1).x, 8 + 16);
  // Blocks combined from such fits keep what their integers dropped.
  const trw::MESH_FIT combined = out;
  const trw::MESH_FIT* twice[2] = {&combined, &combined};
  ASSERT_EQ(trw::block_fit_combine(&out, twice, 2), 0);
  EXPECT_EQ(out.tx, 15);
  SmallMesh next(2, 2);
  trw::mesh_fill_from_fit(&next.m, 0, 0, 1, 1, out, false);
  EXPECT_EQ(next.m.at(0, 0).x, 16);
  EXPECT_EQ(next.m.at(0, 0).y, -16);
}

// The fit of a rectangle samples three interleaved grids of its even nodes.
// A mesh measured only here and there (a form of printed text) has most of
// its measured nodes between them; those join the fit when the grids give
// too few. A mesh the grids sample well keeps to the grids.
TEST(AreaFitSample, ASparseMeshLendsTheFitEveryMeasuredNode) {
  const int32_t cols = 60, rows = 60;
  // A page scaled, sheared and shifted (half resolution).
  auto truth = [](int c, int r, bool y) {
    const double x = 8.0 * c, yy = 8.0 * r;
    return y ? -0.01 * x + 0.998 * yy - 12.0 : 1.002 * x + 0.01 * yy + 15.0;
  };
  auto place = [&](SmallMesh& sm, int c, int r, int bias) {
    MESH_NODE& n = sm.m.at(c, r);
    n.x = static_cast<int16_t>(std::lround(truth(c, r, false)) + bias);
    n.y = static_cast<int16_t>(std::lround(truth(c, r, true)) + bias);
    n.xlevel = n.ylevel = 0;
    n.flags = static_cast<uint16_t>(MESH_PLACED | MESH_XSET | MESH_YSET | MESH_XFIXED | MESH_YFIXED);
  };
  auto on_grids = [](int c, int r) { return c % 6 == r % 6; };
  auto expect_truth = [&](const trw::MESH_FIT& f, const char* what) {
    for (const auto& [c, r] : {std::pair{0, 0}, std::pair{59, 0}, std::pair{0, 59}, std::pair{59, 59}}) {
      const double x = 8.0 * c, y = 8.0 * r;
      EXPECT_NEAR(f.m[0] * x + f.m[1] * y + f.tx, truth(c, r, false), 1.0) << what << " " << c << "," << r;
      EXPECT_NEAR(f.m[2] * x + f.m[3] * y + f.ty, truth(c, r, true), 1.0) << what << " " << c << "," << r;
    }
  };
  trw::MESH_FIT f;

  // Fifteen measured nodes in three rows, none of them on the grids.
  SmallMesh sparse(cols, rows);
  for (int r : {2, 26, 50})
    for (int c : {0, 12, 24, 36, 48}) {
      ASSERT_FALSE(on_grids(c, r));
      place(sparse, c, r, 0);
    }
  ASSERT_EQ(trw::area_fit_sample(&sparse.m, 0, 0, cols - 1, rows - 1, &f), 0);
  expect_truth(f, "sparse");

  // Every even node measured, those between the grids five pixels off: the
  // grids alone give the fit.
  SmallMesh dense(cols, rows);
  int grid_nodes = 0;
  for (int r = 0; r < rows; r += 2)
    for (int c = 0; c < cols; c += 2) {
      place(dense, c, r, on_grids(c, r) ? 0 : 5);
      grid_nodes += on_grids(c, r);
    }
  ASSERT_GE(grid_nodes, trw::kSparseSamples);
  ASSERT_EQ(trw::area_fit_sample(&dense.m, 0, 0, cols - 1, rows - 1, &f), 0);
  expect_truth(f, "dense");
}

// The whole-mesh fit places every node that no block fit reached, from the
// measured nodes it has; the search after it measures printing further
// away (on a form of text alone, the lines far below the ones that seeded
// the fit). Those measurements refit what the fit alone placed, coordinate
// by coordinate; what was measured, spread from a measurement or placed
// before the fit stays.
TEST(MeshFitGlobal, TheLastSearchRefitsWhatTheFitAlonePlaced) {
  const int32_t cols = 40, rows = 60;
  // The page: x scaled by 1.03 and y by 0.98, then shifted (half resolution).
  auto truth = [](int c, int r, bool y) { return y ? 0.98 * 8 * r + 6.0 : 1.03 * 8 * c + 10.0; };
  auto place = [&](MESH_NODE& n, int c, int r, int8_t level, uint16_t fixed, int bias) {
    n.x = static_cast<int16_t>(std::lround(truth(c, r, false)) + bias);
    n.y = static_cast<int16_t>(std::lround(truth(c, r, true)));
    n.xlevel = n.ylevel = level;
    n.flags = static_cast<uint16_t>(n.flags | MESH_PLACED | MESH_XSET | MESH_YSET | fixed);
  };
  const uint16_t both = MESH_XFIXED | MESH_YFIXED;
  // Rows 0-6 measured, the lower four a pixel to the right: on their own
  // they give a shear that the fit carries far down the page.
  auto seeded = [&](SmallMesh& sm) {
    for (int r = 0; r <= 6; ++r)
      for (int c = 0; c < cols; ++c) place(sm.m.at(c, r), c, r, 0, both, r >= 3 ? 1 : 0);
    place(sm.m.at(35, 30), 35, 30, 8, 0, 40);  // placed before the fit, far off
  };
  // A fresh mesh seeded and filled by the whole-mesh fit.
  auto filled = [&](SmallMesh& sm, std::vector<uint8_t>* placed) {
    seeded(sm);
    std::vector<trw::MESH_BLOCK> blocks = trw::mesh_blocks(&sm.m);
    ASSERT_EQ(trw::mesh_fit_global(&sm.m, blocks, placed), 0u);
    ASSERT_EQ(placed->size(), static_cast<size_t>(cols * rows));
    EXPECT_EQ((*placed)[30 * cols + 35], 0) << "placed before the fit";
    EXPECT_EQ((*placed)[40 * cols + 39], 1);
  };

  SmallMesh sm(cols, rows);
  std::vector<uint8_t> placed;
  filled(sm, &placed);
  const std::vector<MESH_NODE> fill = sm.nodes;
  // What the search found: rows 53-59 measured in place, x spread to one
  // node and y to another (markers the refit must not move).
  for (int r = 53; r < rows; ++r)
    for (int c = 0; c < cols; ++c) place(sm.m.at(c, r), c, r, 0, both, 0);
  sm.m.at(10, 50).x = 777;
  sm.m.at(10, 50).xlevel = 3;
  sm.m.at(20, 50).y = 888;
  sm.m.at(20, 50).ylevel = 6;
  const std::vector<MESH_NODE> searched = sm.nodes;
  trw::mesh_refit_global(&sm.m, placed);

  // The refit is the fit of every measured node now (the refit moves none).
  trw::MESH_FIT f;
  ASSERT_EQ(trw::area_fit_sample(&sm.m, 0, 0, cols - 1, rows - 1, &f), 0);
  auto fitted = [&](int c, int r, bool y) {
    const double x = 8.0 * c, yy = 8.0 * r;
    return static_cast<int16_t>(std::lround(y ? f.m[2] * x + f.m[3] * yy + f.ty : f.m[0] * x + f.m[1] * yy + f.tx));
  };
  struct Node {
    const char* what;
    int c, r;
    bool x_refit, y_refit;
  };
  for (const Node k : {Node{"measured before the fit", 5, 3, false, false},
                       Node{"measured by the search", 5, 55, false, false},
                       Node{"placed before the fit", 35, 30, false, false},
                       Node{"x spread from a measurement", 10, 50, false, true},
                       Node{"y spread from a measurement", 20, 50, true, false},
                       Node{"placed by the fit alone", 39, 40, true, true}}) {
    const MESH_NODE& n = sm.m.at(k.c, k.r);
    const MESH_NODE& was = searched[static_cast<size_t>(k.r) * cols + k.c];
    EXPECT_EQ(n.x, k.x_refit ? fitted(k.c, k.r, false) : was.x) << k.what;
    EXPECT_EQ(n.y, k.y_refit ? fitted(k.c, k.r, true) : was.y) << k.what;
    EXPECT_EQ(n.flags, was.flags) << k.what;
    EXPECT_EQ(n.xlevel, was.xlevel) << k.what;
  }
  // Half way down the page the first fit's shear had put the nodes pixels
  // off; the refit brings them within a pixel.
  const MESH_NODE& before = fill[static_cast<size_t>(30) * cols + 20];
  EXPECT_GT(std::fabs(before.x - truth(20, 30, false)), 2.0);
  EXPECT_LE(std::fabs(sm.m.at(20, 30).x - truth(20, 30, false)), 1.0);

  // A search that measures nothing new leaves the fill as it was.
  SmallMesh again(cols, rows);
  filled(again, &placed);
  const std::vector<MESH_NODE> same = again.nodes;
  trw::mesh_refit_global(&again.m, placed);
  EXPECT_EQ(std::memcmp(same.data(), again.nodes.data(), same.size() * sizeof(MESH_NODE)), 0);

  // Every block already final: the whole-mesh fit places nothing, so there
  // is nothing to refit.
  SmallMesh done(cols, rows);
  seeded(done);
  std::vector<trw::MESH_BLOCK> blocks = trw::mesh_blocks(&done.m);
  for (trw::MESH_BLOCK& b : blocks) b.flags |= trw::BLOCK_FINAL;
  ASSERT_EQ(trw::mesh_fit_global(&done.m, blocks, &placed), 0u);
  EXPECT_TRUE(placed.empty());
  const std::vector<MESH_NODE> kept = done.nodes;
  trw::mesh_refit_global(&done.m, placed);
  EXPECT_EQ(std::memcmp(kept.data(), done.nodes.data(), kept.size() * sizeof(MESH_NODE)), 0);
}

// A node off its rule line between neighbours at 40 and 50: searched again
// with radius 5 + E (at most 8); the page's rule lies 6 beyond the
// midpoint, which only a radius of 7 or more reaches.
TEST(ZureCorrect, RadiusFromTheNeighboursAndTheExtra) {
  testkit::Bitmap ref(128, 128), pg(128, 128);
  ref.fill_rect(32, 8, 33, 120);
  pg.fill_rect(51, 8, 52, 120);
  const OwnedImage r = OwnedImage::from(ref), p = OwnedImage::from(pg);
  struct Case {
    int16_t t, e;
    int16_t x;  // after the pass
  };
  for (const Case k : {Case{6, 2, 51}, Case{6, 1, 60}, Case{6, 5, 51}, Case{25, 5, 60}}) {
    SmallMesh sm(9, 9);
    sm.m.ref = r.rec;
    MESH_NODE& n = sm.m.at(4, 4);
    n = MESH_NODE{60, 64, 8, 8, static_cast<uint16_t>(MESH_XSET | MESH_YSET | MESH_PLACED | MESH_VEDGES)};
    sm.m.at(4, 3) = MESH_NODE{40, 56, 8, 8, MESH_XSET};
    sm.m.at(4, 5) = MESH_NODE{50, 72, 8, 8, MESH_XSET};
    const MESH_NODE before = n;
    MESH_WORK w;
    w.page = p.rec;
    w.fit = identity_fit();
    MESH_PRM prm{};
    prm.reach[0] = prm.reach[1] = 0;
    prm.zure[0] = 1;
    prm.zure[1] = k.t;
    prm.zure[2] = k.e;
    trw::zure_correct(&sm.m, &w, &prm);
    EXPECT_EQ(n.x, k.x) << k.t << " " << k.e;
    if (k.x == 60) {
      EXPECT_EQ(std::memcmp(&n, &before, sizeof n), 0) << "restored exactly";
    }
  }
}

TEST(MeshAccept, CrossNodesAndSpacings) {
  const MESH_PRM prm{0.3, 0.5, 0.0, {5, 5}, {0, 6, 2}};
  auto grid = [](uint16_t edges) {
    auto sm = std::make_unique<SmallMesh>(10, 10);
    for (int r = 0; r < 10; ++r)
      for (int c = 0; c < 10; ++c)
        sm->m.at(c, r) = MESH_NODE{static_cast<int16_t>(8 * c), static_cast<int16_t>(8 * r), 0, 0,
                                   static_cast<uint16_t>(MESH_PLACED | MESH_XFIXED | MESH_YFIXED | edges)};
    return sm;
  };
  EXPECT_FALSE(trw::mesh_accept(&grid(MESH_HEDGES)->m, &prm)) << "measured everywhere, but no cross node";
  EXPECT_TRUE(trw::mesh_accept(&grid(MESH_HEDGES | MESH_VEDGES)->m, &prm));
  auto bent = grid(MESH_HEDGES | MESH_VEDGES);
  bent->m.at(5, 5).x = 60;  // 20 right of its left neighbour
  EXPECT_FALSE(trw::mesh_accept(&bent->m, &prm));
  MESH_PRM loose = prm;
  loose.misrate_max = 0.05;
  EXPECT_TRUE(trw::mesh_accept(&bent->m, &loose));
}

// ---------------------------------------------------------------------------
// The prefilter
// ---------------------------------------------------------------------------

TEST(Prefilter, SolidBlocksCountFromSixtyOne) {
  for (const int black : {60, 61}) {
    testkit::Bitmap bm(64, 64);
    int n = 0;
    for (int y = 8; y < 16 && n < black; ++y)
      for (int x = 16; x < 24 && n < black; ++x, ++n) bm.set(x, y);
    const OwnedImage img = OwnedImage::from(bm);
    TRW_IMAGE map{};
    ASSERT_EQ(trw::image_create32(&map, 8, 8, 0, 0), 0);
    trw::image_clear(&map);
    trw::block_map_count(&map, &img.rec, 61);
    EXPECT_EQ(plat::bits::get_b(map.bits, static_cast<size_t>(map.bytes), 2, 1), black == 61) << black;
    trw::image_free(&map);
  }
}

TEST(Prefilter, ShadingIsFilledAndThePageIsKept) {
  const int16_t words[6] = {1, 2, 3, 61, 5, 1};
  testkit::Bitmap bm(256, 200);
  // A 50 % checkerboard over 96 x 96 pixels, a lone speck and a thin line.
  for (int y = 40; y < 136; ++y)
    for (int x = 40; x < 136; ++x)
      if ((x + y) % 2 == 0) bm.set(x, y);
  bm.set(200, 20);
  bm.fill_rect(150, 160, 250, 160);
  const OwnedImage page = OwnedImage::from(bm);
  TRW_IMAGE out{};
  ASSERT_EQ(trw::image_alloc_like(&out, &page.rec), 0);
  ASSERT_EQ(trw::image_prefilter(&out, &page.rec, words), 0u);
  const testkit::Bitmap got = pmtest::to_bitmap(out);
  int inside = 0;
  for (int y = 56; y < 120; ++y)
    for (int x = 56; x < 120; ++x) inside += got.get(x, y);
  EXPECT_EQ(inside, 64 * 64) << "the shading is solid";
  for (int y = 0; y < 200; ++y)
    for (int x = 0; x < 256; ++x)
      if (bm.get(x, y)) {
        ASSERT_TRUE(got.get(x, y)) << "the page's own pixels stay";
      }
  EXPECT_FALSE(got.get(201, 20));
  EXPECT_FALSE(got.get(200, 159));
  trw::image_free(&out);
  // A white page stays white.
  const OwnedImage white = OwnedImage::from(testkit::Bitmap(100, 50));
  ASSERT_EQ(trw::image_alloc_like(&out, &white.rec), 0);
  ASSERT_EQ(trw::image_prefilter(&out, &white.rec, words), 0u);
  const testkit::Bitmap w = pmtest::to_bitmap(out);
  for (int y = 0; y < 50; ++y)
    for (int x = 0; x < 100; ++x) ASSERT_FALSE(w.get(x, y));
  trw::image_free(&out);
}

}  // namespace
