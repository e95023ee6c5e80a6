// The dropout passes step by step on small drawn images: the run and strip
// primitives of the half-resolution pass, the selection, mapping and
// pairing of pass 1, the trimming and erasing of paired lines, the tracing
// of pass 2, the half-resolution pass and the mask merge.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <vector>

#include "pagematch/reform/dropout.h"
#include "pagematch/reform/iml.h"
#include "pagematch/tests/linefixture.h"
#include "platform/bitimage.h"

namespace {

using trw::RUN;

// An image of 32-bit rows that the test owns.
struct Img {
  std::vector<uint8_t> bits;
  TRW_IMAGE rec{};
  Img(int w, int h, int dpi = 200) {
    const int bytes = (w + 31) / 32 * 4;
    bits.assign(static_cast<size_t>(bytes) * h + 4, 0);
    rec = TRW_IMAGE{bits.data(), w, h, bytes, static_cast<uint32_t>(dpi), static_cast<uint32_t>(dpi)};
  }
  Img(const Img& o) : bits(o.bits), rec(o.rec) { rec.bits = bits.data(); }
  Img& operator=(const Img&) = delete;
  bool get(int x, int y) const { return plat::bits::get_b(rec.bits, static_cast<size_t>(rec.bytes), x, y); }
  void set(int x, int y, bool b = true) { plat::bits::set_b(rec.bits, static_cast<size_t>(rec.bytes), x, y, b); }
  void fill(int x1, int y1, int x2, int y2, bool b = true) {
    for (int y = std::max(y1, 0); y <= std::min(y2, rec.height - 1); ++y)
      for (int x = std::max(x1, 0); x <= std::min(x2, rec.width - 1); ++x) set(x, y, b);
  }
  int count(int x1, int y1, int x2, int y2) const {
    int n = 0;
    for (int y = std::max(y1, 0); y <= std::min(y2, rec.height - 1); ++y)
      for (int x = std::max(x1, 0); x <= std::min(x2, rec.width - 1); ++x) n += get(x, y);
    return n;
  }
};

// A mesh whose node (c, r) sits at half-resolution (8c + dx, 8r + dy).
struct Mesh {
  std::vector<MESH_NODE> nodes;
  TRW_MESH m;
  Mesh(int cols, int rows, int dx = 0, int dy = 0) : nodes(static_cast<size_t>(cols) * rows) {
    m.cols = cols;
    m.rows = rows;
    for (int r = 0; r < rows; ++r)
      for (int c = 0; c < cols; ++c)
        nodes[static_cast<size_t>(r) * cols + c] =
            MESH_NODE{static_cast<int16_t>(8 * c + dx), static_cast<int16_t>(8 * r + dy), 0, 0, MESH_PLACED};
    m.nodes = nodes.data();
  }
};

RUN run(int a, int b, int c = 0) { return RUN{static_cast<int16_t>(a), static_cast<int16_t>(b), static_cast<int16_t>(c), 0}; }
int widen_l(const RUN& r) { return static_cast<int8_t>(r.link & 0xFF); }
int widen_r(const RUN& r) { return static_cast<int8_t>((r.link >> 8) & 0xFF); }

// ---------------------------------------------------------------------------
// Runs and strips
// ---------------------------------------------------------------------------

TEST(DropRuns, WideningCoversTheRunsWithinReachAndBudget) {
  struct Case {
    const char* what;
    std::vector<RUN> b;
    int reach, budget;
    int l, r;
  } cases[] = {
      {"no candidate keeps (0, 0)", {run(40, 50)}, 2, 2, 0, 0},
      {"beyond the reach gives nothing", {run(7, 23)}, 2, 2, 0, 0},
      {"one end within the reach", {run(7, 21)}, 2, 2, 0, 1},
      {"one pixel either side", {run(9, 21)}, 2, 2, 1, 1},
      {"the budget bounds the sum: the first pair in list order", {run(8, 22)}, 2, 2, 0, 2},
      {"a larger budget takes both", {run(8, 22)}, 2, 4, 2, 2},
      {"a run starting inside moves the start to it", {run(12, 14)}, 2, 2, -2, 0},
      {"a pair that would turn the run inside out is not taken", {run(11, 12)}, 10, 2, -1, 0},
  };
  for (const Case& k : cases) {
    RUN a[1] = {run(10, 20)};
    trw::runs_widen(a, 1, k.b.data(), static_cast<int32_t>(k.b.size()), k.reach, k.budget);
    EXPECT_EQ(widen_l(a[0]), k.l) << k.what;
    EXPECT_EQ(widen_r(a[0]), k.r) << k.what;
  }
  // Applying moves the ends; a run without widening stays.
  RUN w[2] = {run(10, 20), run(30, 40)};
  w[0].link = 0x0201;  // l 1, r 2
  int32_t n = 2;
  trw::runs_apply_widen(w, &n);
  EXPECT_EQ(w[0].a, 9);
  EXPECT_EQ(w[0].b, 22);
  EXPECT_EQ(w[1].a, 30);
  EXPECT_EQ(w[1].b, 40);
}

TEST(DropRuns, FortyCandidatesFillTheListsAndNothingPast) {
  // Candidate i ends at 21 + i: right values 1..40. The 32 list entries
  // (the initial 0 included) take the first 31 of them; the larger values
  // of the candidates past the list are not taken.
  std::vector<RUN> b;
  for (int i = 0; i < 40; ++i) b.push_back(run(10, 21 + i));
  RUN a[1] = {run(10, 20)};
  trw::runs_widen(a, 1, b.data(), 40, 127, 255);
  EXPECT_EQ(widen_l(a[0]), 0);
  EXPECT_EQ(widen_r(a[0]), 31);
  // A reach above a signed byte is taken as 127.
  RUN c[1] = {run(200, 210)};
  RUN far[1] = {run(50, 210)};
  trw::runs_widen(c, 1, far, 1, 1000, 1000);
  EXPECT_EQ(widen_l(c[0]), 0) << "150 is past the reach of 127";
}

TEST(DropRuns, RunToBitsClipsToTheRow) {
  std::vector<uint8_t> row(8, 0);
  trw::run_to_bits(row.data(), 40, run(-5, 3));
  trw::run_to_bits(row.data(), 40, run(38, 70));
  EXPECT_EQ(row[0], 0xF0);
  EXPECT_EQ(row[4], 0x03);
  EXPECT_EQ(row[5], 0x00);
  trw::run_to_bits(row.data(), 64, run(9, 30));
  EXPECT_EQ(row[1], 0x7F);
  EXPECT_EQ(row[2], 0xFF);
  EXPECT_EQ(row[3], 0xFE);
}

TEST(DropRuns, AnAllBlackStripHasOneTopAndOneBottomEdge) {
  Img img(64, 10);
  img.fill(32, 0, 63, 9);
  std::vector<uint32_t> t(10), u(10);
  EXPECT_EQ(trw::strip_edges(&img.rec, 32, 0, 10, t.data(), u.data()), 1);
  for (int i = 0; i < 10; ++i) {
    EXPECT_EQ(t[i], i == 0 ? 0xFFFFFFFFu : 0u) << i;
    EXPECT_EQ(u[i], i == 9 ? 0xFFFFFFFFu : 0u) << i;
  }
  Img back(64, 10);
  trw::strip_from_edges(&back.rec, 32, 0, 10, t.data(), u.data());
  EXPECT_EQ(back.bits, img.bits);
  EXPECT_EQ(trw::strip_edges(&img.rec, 0, 0, 10, t.data(), u.data()), 0);
  EXPECT_EQ(trw::strip_edges(&img.rec, 0, 0, -1, t.data(), u.data()), 0);
}

TEST(DropRuns, ABottomEdgeBeforeAnyTopEdgeGivesNoRun) {
  std::vector<uint32_t> t(6, 0), u(6, 0);
  u[1] = 0x80000000u;
  t[3] = 0x80000000u;
  t[4] = 0x80000000u;  // a later top edge replaces an unclosed one
  u[5] = 0x80000000u;
  RUN* buf = nullptr;
  int32_t n = 0, cap = 0;
  ASSERT_EQ(trw::edges_to_runs(t.data(), u.data(), 6, 0, 100, 200, &buf, &n, &cap), 0u);
  ASSERT_EQ(n, 1);
  EXPECT_EQ(buf[0].a, 204);
  EXPECT_EQ(buf[0].b, 205);
  EXPECT_EQ(buf[0].c, 100);
  std::free(buf);
}

TEST(DropRuns, StripsAndRunsRoundTripThroughEdges) {
  std::mt19937 rng(5);
  for (int trial = 0; trial < 20; ++trial) {
    const int h = 1 + static_cast<int>(rng() % 40);
    Img img(64, h);
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < 64; ++x)
        if (rng() % 3 == 0) img.set(x, y);
    std::vector<uint32_t> t(h), u(h);
    trw::strip_edges(&img.rec, 32, 0, h, t.data(), u.data());
    // Strip to edges to strip.
    Img back(64, h);
    trw::strip_from_edges(&back.rec, 32, 0, h, t.data(), u.data());
    EXPECT_EQ(back.count(32, 0, 63, h - 1), img.count(32, 0, 63, h - 1));
    for (int y = 0; y < h; ++y)
      for (int x = 32; x < 64; ++x) ASSERT_EQ(back.get(x, y), img.get(x, y)) << trial;
    // Edges to runs (against the column read pixel by pixel) and back.
    std::vector<uint32_t> t2(h, 0), u2(h, 0);
    RUN* buf = nullptr;
    int32_t n = 0, cap = 0;
    for (int k = 0; k < 32; ++k) {
      n = 0;
      ASSERT_EQ(trw::edges_to_runs(t.data(), u.data(), h, k, 0, 0, &buf, &n, &cap), 0u);
      std::vector<RUN> want;
      for (int y = 0; y < h;) {
        if (!img.get(32 + k, y)) {
          ++y;
          continue;
        }
        int e = y;
        while (e + 1 < h && img.get(32 + k, e + 1)) ++e;
        want.push_back(run(y, e, k));
        y = e + 1;
      }
      ASSERT_EQ(n, static_cast<int32_t>(want.size())) << trial << " column " << k;
      for (int i = 0; i < n; ++i) {
        EXPECT_EQ(buf[i].a, want[i].a);
        EXPECT_EQ(buf[i].b, want[i].b);
      }
      trw::runs_to_edges(t2.data(), u2.data(), h, k, buf, n);
    }
    std::free(buf);
    EXPECT_EQ(t2, t) << trial;
    EXPECT_EQ(u2, u) << trial;
  }
}

// ---------------------------------------------------------------------------
// Pass 1: selection, mapping and pairing
// ---------------------------------------------------------------------------

// A dictionary table of its own.
struct Table {
  std::vector<FRAME_LINE> lines;
  std::vector<LINE_RUN> v, h;
  LINE_SET set() {
    return LINE_SET{lines.data(), static_cast<int32_t>(lines.size()), v.data(), static_cast<int32_t>(v.size()),
                    h.data(), static_cast<int32_t>(h.size())};
  }
  // A vertical line at x0..x1 over rows y1..y2, one run every `step` rows.
  void vline(int x0, int x1, int y1, int y2, int step = 1, uint8_t width = 2) {
    FRAME_LINE l{};
    l.x1 = l.x2 = static_cast<int16_t>((x0 + x1) / 2);
    l.y1 = static_cast<int16_t>(y1);
    l.y2 = static_cast<int16_t>(y2);
    l.width = width;
    l.direction = 0;
    l.first_run = static_cast<int32_t>(v.size());
    for (int y = y1; y <= y2; y += step)
      v.push_back(LINE_RUN{static_cast<int16_t>(x0), static_cast<int16_t>(x1), static_cast<uint16_t>(y)});
    l.run_count = static_cast<int16_t>(v.size() - l.first_run);
    lines.push_back(l);
  }
  void hline(int y0, int y1, int x1, int x2, int step = 1, uint8_t width = 2) {
    FRAME_LINE l{};
    l.y1 = l.y2 = static_cast<int16_t>((y0 + y1) / 2);
    l.x1 = static_cast<int16_t>(x1);
    l.x2 = static_cast<int16_t>(x2);
    l.width = width;
    l.direction = 1;
    l.first_run = static_cast<int32_t>(h.size());
    for (int x = x1; x <= x2; x += step)
      h.push_back(LINE_RUN{static_cast<int16_t>(y0), static_cast<int16_t>(y1), static_cast<uint16_t>(x)});
    l.run_count = static_cast<int16_t>(h.size() - l.first_run);
    lines.push_back(l);
  }
};

TEST(DropSelect, LinesAreSelectedClippedAndCopied) {
  Table t;
  t.vline(50, 51, 0, 99, 10);   // 0: crosses the area
  t.vline(60, 61, 100, 199);    // 1: touches it only at its border (y1 = area.y2)
  t.vline(70, 71, 10, 90, 40);  // 2: runs at 10, 50 and 90, clipped to 45..90
  t.hline(60, 61, 0, 199, 8);   // 3: clipped to the area's x
  t.vline(80, 81, 0, 99, 1, 0); // 4: not live
  LINE_SET dict = t.set();
  LINE_SET out;
  const TRW_RECT area{40, 45, 150, 100};
  ASSERT_EQ(trw::select_area_lines(&dict, &out, area, false), 0u);
  EXPECT_EQ(t.lines[0].mark, 0u);
  EXPECT_EQ(t.lines[1].mark, 1u) << "a line touching the area at its border is not selected";
  EXPECT_EQ(t.lines[4].mark, 1u) << "a line that is not live is not selected";
  // Line 2 keeps its runs 10 (the last not beyond 45), 50 and 90, the ends
  // moved to 45 and 90.
  ASSERT_EQ(out.count, 3);
  const FRAME_LINE& b = out.lines[1];
  ASSERT_EQ(b.run_count, 3);
  EXPECT_EQ(out.vruns[b.first_run].position & LINE_RUN_POS_MASK, 45);
  EXPECT_EQ(out.vruns[b.first_run + 1].position & LINE_RUN_POS_MASK, 50);
  EXPECT_EQ(out.vruns[b.first_run + 2].position & LINE_RUN_POS_MASK, 90);
  const FRAME_LINE& a = out.lines[0];
  EXPECT_EQ(a.y1, 45);
  EXPECT_EQ(a.y2, 99);
  EXPECT_EQ(out.vruns[a.first_run].position & LINE_RUN_POS_MASK, 45);
  EXPECT_EQ(out.vruns[a.first_run + a.run_count - 1].position & LINE_RUN_POS_MASK, 99);
  const FRAME_LINE& c = out.lines[2];
  EXPECT_EQ(c.direction, 1);
  EXPECT_EQ(c.x1, 40);
  EXPECT_EQ(c.x2, 150);
  EXPECT_EQ(out.hruns[c.first_run].position & LINE_RUN_POS_MASK, 40);
  EXPECT_EQ(out.hruns[c.first_run + c.run_count - 1].position & LINE_RUN_POS_MASK, 150);
  trw::free_line_set(&out);

  // A line left with fewer than 2 runs is dropped; with all lines taken,
  // the line that is not live comes too.
  Table s;
  s.vline(50, 51, 0, 99, 60);  // runs at 0 and 60; the area 70..99 keeps one
  s.vline(80, 81, 0, 99, 1, 0);
  LINE_SET d2 = s.set();
  ASSERT_EQ(trw::select_area_lines(&d2, &out, TRW_RECT{0, 70, 150, 99}, true), 0u);
  ASSERT_EQ(out.count, 1);
  EXPECT_EQ(out.lines[0].x1, 80);
  trw::free_line_set(&out);
}

TEST(DropSelect, ClippingToTheArea) {
  struct Case {
    int x1, y1, x2, y2, dir;
    int kept;
    int cx1, cy1, cx2, cy2;
  } cases[] = {
      {50, -20, 50, 200, 0, 1, 50, 0, 50, 100},     // vertical through
      {50, 200, 50, -20, 0, 1, 50, 0, 50, 100},     // ends ordered after clipping
      {-10, 50, 300, 50, 1, 1, 0, 50, 200, 50},     // horizontal through
      {0, 0, 300, 150, 1, 1, 0, 0, 200, 100},       // slanted: interpolated
      {250, 10, 250, 90, 0, 0, 0, 0, 0, 0},         // right of the area
      {10, 120, 190, 120, 1, 0, 0, 0, 0, 0},        // below the area
  };
  const TRW_RECT area{0, 0, 200, 100};
  for (const Case& k : cases) {
    int x1 = k.x1, y1 = k.y1, x2 = k.x2, y2 = k.y2;
    ASSERT_EQ(trw::clip_line_to_area(&x1, &y1, &x2, &y2, k.dir, area), k.kept) << k.x1 << "," << k.y1;
    if (!k.kept) continue;
    EXPECT_EQ(x1, k.cx1);
    EXPECT_EQ(y1, k.cy1);
    EXPECT_EQ(x2, k.cx2);
    EXPECT_EQ(y2, k.cy2);
  }
}

TEST(DropSelect, MeshPointsMapWithTheDifferencePlusOne) {
  Mesh m(4, 3, 5, 7);
  struct Case {
    int x, y, px, py;
  } cases[] = {
      {0, 0, 10, 14},   // a node
      {8, 8, 19, 23},   // 8 x 2 x 9 / 16 = 9 past the node
      {48, 0, 58, 14},  // the last column: the unscaled offset
      {60, 0, 70, 14},  // beyond it: the last node plus the offset in its cell
      {0, 40, 10, 54},  // the last row likewise
      {-5, 0, 5, 14},   // left of the mesh: the offset counts back
  };
  for (const Case& k : cases) {
    const TRW_POINT p = trw::mesh_map_point(m.m.nodes, m.m.cols, m.m.rows, k.x, k.y);
    EXPECT_EQ(p.x, k.px) << k.x << "," << k.y;
    EXPECT_EQ(p.y, k.py) << k.x << "," << k.y;
  }
}

TEST(DropCorrespond, CodeMaps) {
  struct Case {
    uint32_t status;
    int32_t code;
    uint32_t back;
  } cases[] = {
      {0, 0, 0},
      {0xC0000008u, -10, 0xC0000008u},
      {0xE2882402u, -4, 0xE0002402u},
      {0xE0002441u, -5, 0xA00025A0u},
      {0xE2882401u, -7, 0xE0002401u},
      {0xE0002440u, -4, 0xE0002402u},
  };
  for (const Case& k : cases) {
    EXPECT_EQ(trw::extractor_code_map(k.status), k.code) << std::hex << k.status;
    EXPECT_EQ(trw::correspond_code_map(k.code), k.back) << k.code;
  }
  EXPECT_EQ(trw::correspond_code_map(-99), 0xE0002402u);
}

// A page with printed lines, matched against the same lines in the
// dictionary through a mesh shifted by (sx, sy) page pixels.
struct PagePair {
  Img page{400, 300};
  Table dict;
};

TEST(DropCorrespond, LinesPairWithTheirPageLines) {
  PagePair p;
  // Page: a box of 2-pixel lines, shifted by (+6, +4) against the form.
  p.page.fill(106, 84, 107, 243);
  p.page.fill(306, 84, 307, 243);
  p.page.fill(106, 84, 307, 85);
  p.page.fill(106, 242, 307, 243);
  p.dict.vline(100, 101, 80, 239);
  p.dict.vline(300, 301, 80, 239);
  p.dict.hline(80, 81, 100, 301);
  p.dict.hline(238, 239, 100, 301);
  Mesh m(30, 25, 3, 2);  // page = form + (6, 4) at full resolution
  TRW_PARAM prm = pmtest::default_param();
  LINE_SET dict = p.dict.set();
  const TRW_RECT area{60, 60, 340, 260};
  LINE_SET sel, found;
  CANVAS canvas;
  ASSERT_EQ(trw::select_area_lines(&dict, &sel, area, false), 0u);
  ASSERT_EQ(sel.count, 4);
  ASSERT_EQ(trw::line_correspond(m.m, &sel, &p.page.rec, area, &found, &prm, &canvas), 0u);
  ASSERT_GE(found.count, 4);
  for (int i = 0; i < 4; ++i) {
    const int32_t k = static_cast<int32_t>(sel.lines[i].mark);
    ASSERT_GE(k, 0) << "line " << i << " paired";
    EXPECT_EQ(static_cast<int32_t>(found.lines[k].mark), i);
    EXPECT_EQ(found.lines[k].direction, sel.lines[i].direction);
    const int dx = (found.lines[k].x1 + found.lines[k].x2) / 2 - (sel.lines[i].x1 + sel.lines[i].x2) / 2;
    const int dy = (found.lines[k].y1 + found.lines[k].y2) / 2 - (sel.lines[i].y1 + sel.lines[i].y2) / 2;
    EXPECT_NEAR(dx, 6, 3) << i;
    EXPECT_NEAR(dy, 4, 3) << i;
  }
  EXPECT_EQ((canvas.ox + 32) % 8, 0);

  // Erased through the canvas and merged, the box leaves the page.
  trw::trim_thick_runs(&sel, &found, m.m, &prm);
  trw::lines_to_canvas(&found, canvas.ox, canvas.oy);
  ASSERT_EQ(trw::erase_lines(&canvas, &found, &prm), 0u);
  Img out(p.page);
  trw::mask_merge(&out.rec, canvas);
  EXPECT_EQ(out.count(0, 0, 399, 299), 0);
  trw::free_line_set(&sel);
  trw::free_line_set(&found);
  trw::canvas_free(&canvas);
}

TEST(DropCorrespond, AreasThatCannotBeCut) {
  PagePair p;
  p.page.fill(106, 84, 107, 243);
  p.dict.vline(100, 101, 80, 239);
  TRW_PARAM prm = pmtest::default_param();
  LINE_SET dict = p.dict.set();
  struct Case {
    const char* what;
    TRW_RECT area;
    int dx, dy;
    uint32_t status;
  } cases[] = {
      {"inverted", {200, 60, 100, 260}, 0, 0, 0xE0002401u},
      {"mapped wholly off the page", {60, 60, 340, 260}, 400, 0, 0xA00025A0u},
      {"mapped above the page", {60, 60, 340, 260}, 0, -300, 0xA00025A0u},
  };
  for (const Case& k : cases) {
    Mesh m(30, 25, k.dx, k.dy);
    LINE_SET sel, found;
    CANVAS canvas;
    ASSERT_EQ(trw::select_area_lines(&dict, &sel, TRW_RECT{60, 60, 340, 260}, false), 0u);
    EXPECT_EQ(trw::line_correspond(m.m, &sel, &p.page.rec, k.area, &found, &prm, &canvas), k.status) << k.what;
    EXPECT_EQ(found.lines, nullptr) << k.what;
    EXPECT_EQ(canvas.img.bits, nullptr) << k.what;
    EXPECT_EQ(static_cast<int32_t>(sel.lines[0].mark), -1) << k.what;
    trw::free_line_set(&sel);
  }
}

TEST(DropCorrespond, AreaScalesAreRatios) {
  const TRW_POINT c[4] = {{0, 0}, {97, 0}, {0, 97}, {97, 97}};
  double sx = 0, sy = 0;
  ASSERT_EQ(trw::area_scales(TRW_RECT{0, 0, 99, 99}, c, &sx, &sy), 0);
  EXPECT_DOUBLE_EQ(sx, 0.98);
  EXPECT_DOUBLE_EQ(sy, 0.98);
  EXPECT_EQ(trw::area_scales(TRW_RECT{0, 0, -1, 99}, c, &sx, &sy), -1);
  EXPECT_EQ(sx, 0.0);
}

// Page segments along x (vertical lines at these x, 100 long) and one
// dictionary line per prediction.
struct Claim {
  std::vector<SEGMENT> d, p;
  std::vector<TRW_POINT> pred;
  std::vector<CAND_PAIR> cand;
  SEGMENT seg(int x, int y, int len) {
    FRAME_LINE l{};
    l.x1 = l.x2 = static_cast<int16_t>(x);
    l.y1 = static_cast<int16_t>(y - len / 2);
    l.y2 = static_cast<int16_t>(y + len / 2);
    return trw::make_segment(l);
  }
};

TEST(DropCorrespond, ConflictsGoToTheNearestUnlessTheOtherHasNothingElse) {
  TRW_PARAM prm = pmtest::default_param();
  struct Case {
    const char* what;
    std::vector<int> dict_x, page_x;
    std::vector<CAND_PAIR> cand;
    std::vector<int> want;
  } cases[] = {
      // Both claim page line 0 alone: the nearer (dictionary line 1) gets it.
      {"two claimants, no other candidate", {104, 101}, {100}, {{0, -1}, {0, -1}}, {-1, 0}},
      // Line 1 is nearer but has another candidate; line 0 has none.
      {"the claimant without another candidate", {104, 101}, {100, 70}, {{0, -1}, {0, 1}}, {0, 1}},
      // Line 1 takes page line 0 (104), having nothing else, which leaves
      // line 0 with page line 1 (112) right of it: the order of the
      // dictionary lines swaps them.
      {"the order swap", {100, 110}, {104, 112}, {{0, 1}, {0, -1}}, {0, 1}},
  };
  for (const Case& k : cases) {
    Claim c;
    for (int x : k.dict_x) {
      c.d.push_back(c.seg(x, 200, 100));
      c.pred.push_back(TRW_POINT{x, 200});
    }
    for (int x : k.page_x) c.p.push_back(c.seg(x, 200, 100));
    c.cand = k.cand;
    ASSERT_EQ(trw::resolve_line_conflicts(c.cand.data(), static_cast<int32_t>(c.d.size()), c.d.data(), c.pred.data(),
                                          c.p.data(), static_cast<int32_t>(c.p.size()), &prm),
              0);
    for (size_t i = 0; i < k.want.size(); ++i) EXPECT_EQ(c.cand[i].best, k.want[i]) << k.what << " line " << i;
  }
}

TEST(DropCorrespond, TheSecondLookOnEitherSideOfTheSpacingLimit) {
  TRW_PARAM prm = pmtest::default_param();
  prm.fvec_mindif_dist = 3;
  // Dictionary lines at 100 and 120 both hold page line P (at 110) and their
  // own other candidate; line 0 holds two.
  for (const auto& [other1, pairs_own] : {std::pair{122, true}, std::pair{126, false}}) {
    Claim c;
    c.d = {c.seg(100, 200, 100), c.seg(120, 200, 100)};
    c.pred = {TRW_POINT{104, 200}, TRW_POINT{118, 200}};
    c.p = {c.seg(110, 200, 100), c.seg(101, 200, 100), c.seg(other1, 200, 100)};
    c.cand = {{0, 1}, {0, 2}};
    ASSERT_EQ(trw::resolve_line_conflicts(c.cand.data(), 2, c.d.data(), c.pred.data(), c.p.data(), 3, &prm), 0);
    if (pairs_own) {
      // Spacing 21 against 22: each takes its own other line.
      EXPECT_EQ(c.cand[0].best, 1);
      EXPECT_EQ(c.cand[1].best, 2);
    } else {
      // Spacing 26 against 21: the weighted distances decide.
      EXPECT_TRUE((c.cand[0].best == 0) != (c.cand[1].best == 0)) << "P goes to exactly one";
    }
    EXPECT_EQ(c.cand[0].second, -1);
    EXPECT_EQ(c.cand[1].second, -1);
  }
}

TEST(DropCorrespond, ALineOfLengthZeroAfterScalingGetsNoCandidate) {
  TRW_PARAM prm = pmtest::default_param();
  Mesh m(40, 40);
  Claim c;
  c.d = {c.seg(100, 200, 0), c.seg(200, 200, 100)};
  c.p = {c.seg(102, 200, 0), c.seg(202, 200, 102)};
  CANVAS canvas;
  canvas.img.width = 600;
  std::vector<CAND_PAIR> cand(2);
  ASSERT_EQ(trw::find_line_candidates(m.m.nodes, m.m.cols, m.m.rows, c.d.data(), 2, c.p.data(), 2, canvas, 1.0, 1.0,
                                      200, &prm, cand.data()),
            0);
  EXPECT_EQ(cand[0].best, -1);
  EXPECT_EQ(cand[1].best, 1);
  // A page midpoint outside the canvas is an internal fault.
  canvas.img.width = 150;
  EXPECT_EQ(trw::find_line_candidates(m.m.nodes, m.m.cols, m.m.rows, c.d.data(), 2, c.p.data(), 2, canvas, 1.0, 1.0,
                                      200, &prm, cand.data()),
            -4);
}

// ---------------------------------------------------------------------------
// Trimming and erasing
// ---------------------------------------------------------------------------

TEST(DropErase, OnlyRunsFarWiderThanPrintedAreTrimmed) {
  TRW_PARAM prm = pmtest::default_param();
  prm.fvec_maxdif_haba = 2;
  Mesh m(40, 40);
  struct Case {
    int printed;  // the printed run is 100..printed
    int lo, hi;   // the page run
    int want_lo, want_hi;
  } cases[] = {
      {103, 100, 107, 100, 107},  // exactly twice as wide
      {100, 100, 102, 100, 102},  // three times as wide, but only 2 wider
      {103, 100, 103, 100, 103},  // as printed
      {103, 100, 112, 100, 103},  // writing to the right: cut from the left end
      {103, 91, 103, 100, 103},   // writing to the left: cut from the right end
  };
  for (const Case& k : cases) {
    Table d, p;
    d.vline(100, k.printed, 0, 9);
    p.vline(k.lo, k.hi, 0, 9);
    d.lines[0].mark = 0;
    LINE_SET ds = d.set(), ps = p.set();
    trw::trim_thick_runs(&ds, &ps, m.m, &prm);
    EXPECT_EQ(p.v[5].start, k.want_lo) << k.lo << ".." << k.hi;
    EXPECT_EQ(p.v[5].end, k.want_hi) << k.lo << ".." << k.hi;
  }
}

TEST(DropErase, TheDefaultsEraseOnePixelEitherSideAndTwoBeyondEachEnd) {
  TRW_PARAM prm = pmtest::default_param();
  for (int runs : {10, 600}) {
    // A line of `runs` rows, 3 px wide, printed a pixel wider on either side
    // and two rows longer at either end than its runs say, with other ink
    // beside it.
    Img img(64, runs + 40);
    img.fill(19, 18, 23, 21 + runs);
    img.fill(30, 18, 31, 21 + runs);
    CANVAS canvas;
    canvas.img = img.rec;
    Table t;
    t.vline(20, 22, 20, 20 + runs - 1);
    t.lines[0].mark = 0;
    LINE_SET s = t.set();
    ASSERT_EQ(trw::erase_lines(&canvas, &s, &prm), 0u);
    // The line with a pixel either side, from 2 rows before its first run
    // to the row before the one 2 rows past its last (that row stays, the
    // eraser's rule): all white; the ink beside it stays.
    EXPECT_EQ(img.count(19, 18, 23, 20 + runs), 0) << runs;
    EXPECT_EQ(img.count(19, 21 + runs, 23, 21 + runs), 5) << runs;
    EXPECT_EQ(img.count(30, 18, 31, 21 + runs), 2 * (runs + 4)) << runs;
  }
  // An unpaired page line is never erased.
  Img img(64, 60);
  img.fill(20, 20, 22, 40);
  CANVAS canvas;
  canvas.img = img.rec;
  Table t;
  t.vline(20, 22, 20, 40);
  t.lines[0].mark = static_cast<uint32_t>(-1);
  LINE_SET s = t.set();
  ASSERT_EQ(trw::erase_lines(&canvas, &s, &prm), 0u);
  EXPECT_EQ(img.count(0, 0, 63, 59), 3 * 21);
}

TEST(DropErase, AStrokeAcrossALineIsPaintedBack) {
  TRW_PARAM prm = pmtest::default_param();
  Img img(120, 120);
  img.fill(20, 58, 100, 59);   // a horizontal line
  img.fill(59, 30, 60, 90);    // a stroke across it
  CANVAS canvas;
  canvas.img = img.rec;
  Table t;
  t.hline(58, 59, 20, 100);
  t.lines[0].mark = 0;
  LINE_SET s = t.set();
  ASSERT_EQ(trw::erase_lines(&canvas, &s, &prm), 0u);
  EXPECT_EQ(img.count(25, 55, 55, 62), 0) << "the line is gone";
  EXPECT_EQ(img.count(59, 55, 60, 62), 16) << "the stroke runs on across it";
}

// ---------------------------------------------------------------------------
// Pass 2: tracing
// ---------------------------------------------------------------------------

TEST(DropTrace, BilinearMappingAndMissingNeighbours) {
  Mesh m(3, 3, 4, 2);
  struct Case {
    int x, y;
    bool ok;
    int px, py;
  } cases[] = {
      {0, 0, true, 8, 4},
      {8, 8, true, 16, 12},
      {40, 40, true, 48, 44},  // the last cell: neighbours made 8 on
      {48, 0, false, 0, 0},    // outside the mesh
      {-1, 0, false, 0, 0},
  };
  for (const Case& k : cases) {
    TRW_POINT p{};
    ASSERT_EQ(trw::mesh_map_point_bilinear(m.m, 2, k.x, k.y, &p), k.ok) << k.x;
    if (!k.ok) continue;
    EXPECT_EQ(p.x, k.px) << k.x;
    EXPECT_EQ(p.y, k.py) << k.x;
  }
}

TEST(DropTrace, TiesOfTheCandidateChoice) {
  struct Case {
    const char* what;
    std::vector<RUN_CAND> c;
    bool prev;
    int want;
  } cases[] = {
      {"nearest midpoint", {{10, 12, 0}, {19, 21, 0}}, false, 1},
      {"beyond the offset", {{40, 42, 0}}, false, -1},
      {"equal distance: the larger flag word", {{16, 18, 0x8000}, {22, 24, 0}}, false, 1},
      {"equal flags: nearer the previous run", {{16, 18, 0}, {22, 24, 0}}, true, 1},
      {"equal flags, no previous run: the first", {{16, 18, 0}, {22, 24, 0}}, false, 0},
  };
  TRACED_RUN prev{24, 26, 0, 25, 0};
  for (const Case& k : cases) {
    std::vector<RUN_CAND> c = k.c;
    EXPECT_EQ(trw::pick_run_candidate(c, 19, 21, 6, k.prev ? &prev : nullptr), k.want) << k.what;
  }
  // A candidate cut by the window's high side takes the expected width.
  std::vector<RUN_CAND> c = {{18, 30, 0x8000}};
  EXPECT_EQ(trw::pick_run_candidate(c, 18, 22, 6, nullptr), 0);
  EXPECT_EQ(c[0].hi, 22);
}

TEST(DropTrace, SkewedWindowsProjectInTwoHalves) {
  // A vertical line leaning one pixel across every 16 rows.
  Img img(64, 64);
  for (int y = 0; y < 64; ++y) img.fill(30 - y / 16, y, 31 - y / 16, y);
  FRAME_PRM prm{};
  prm.w[7] = 6;
  prm.w[8] = 6;
  prm.b45 = 8;
  const TRW_RECT win{20, 10, 40, 41};
  struct Case {
    float skew;
    size_t peaks;
  } cases[] = {{0.0f, 1}, {0.06f, 1}, {0.2f, 1}};
  for (const Case& k : cases) {
    prm.skew = k.skew;
    const std::vector<RUN_CAND> c = trw::find_run_candidates(&img.rec, win, true, prm);
    ASSERT_EQ(c.size(), k.peaks) << k.skew;
    EXPECT_LE(c[0].lo, 30);
    EXPECT_GE(c[0].hi, 29);
  }
  // With the skew, the two halves add up on the line's own columns: the
  // peak is no wider than the line and its drift.
  prm.skew = 0.06f;
  const std::vector<RUN_CAND> c = trw::find_run_candidates(&img.rec, win, true, prm);
  EXPECT_LE(c[0].hi - c[0].lo, 3);
}

TEST(DropTrace, ALineWithNoInkIsErasedWhereItIsPredicted) {
  TRW_PARAM prm = pmtest::default_param();
  Mesh m(20, 20);
  Img page(200, 200);
  CANVAS canvas;
  canvas.img = page.rec;
  canvas.ox = -32;
  canvas.oy = -32;
  Table t;
  t.vline(100, 101, 40, 120);
  t.lines[0].mark = static_cast<uint32_t>(-1);
  LINE_SET area = t.set();
  LINE_SET traced;
  ASSERT_EQ(trw::trace_unmatched_lines(m.m, &area, &traced, canvas, &prm), 0u);
  ASSERT_EQ(traced.count, 1);
  EXPECT_EQ(traced.lines[0].mark, 1u);
  EXPECT_EQ(traced.lines[0].run_count, 81);
  // At its predicted place: the mesh's map of 100..101.
  const TRW_POINT p = trw::mesh_map_point(m.m.nodes, m.m.cols, m.m.rows, 100, 40);
  EXPECT_NEAR(traced.vruns[0].start, p.x, 1);
  trw::free_line_set(&traced);

  // Ends outside the canvas are cut off: the parts inside remain.
  canvas.oy = 60;
  ASSERT_EQ(trw::trace_unmatched_lines(m.m, &area, &traced, canvas, &prm), 0u);
  ASSERT_EQ(traced.count, 1);
  EXPECT_GE(traced.vruns[0].position & LINE_RUN_POS_MASK, 60);
  trw::free_line_set(&traced);
  canvas.oy = 400;
  ASSERT_EQ(trw::trace_unmatched_lines(m.m, &area, &traced, canvas, &prm), 0u);
  EXPECT_EQ(traced.count, 0) << "a part of no runs adds nothing";
  trw::free_line_set(&traced);
}

// ---------------------------------------------------------------------------
// The half-resolution pass and the mask merge
// ---------------------------------------------------------------------------

TEST(DropHalf, TheWriteBackDoublesEveryPixel) {
  std::mt19937 rng(3);
  for (const auto& [w, h] : {std::pair{64, 10}, std::pair{67, 11}, std::pair{33, 5}}) {
    Img full(w, h);
    full.fill(0, 0, w - 1, h - 1);
    Img half(w / 2, h / 2);
    for (int y = 0; y < h / 2; ++y)
      for (int x = 0; x < w / 2; ++x) half.set(x, y, rng() % 2 == 0);
    trw::halfres_write_back(&full.rec, &half.rec);
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        // The naive doubling; the last odd row and column never change.
        const bool want = (x >= 2 * (w / 2) || y >= 2 * (h / 2)) ? true : half.get(x / 2, y / 2);
        ASSERT_EQ(full.get(x, y), want) << w << "x" << h << " at " << x << "," << y;
      }
  }
  for (int b = 0; b < 256; ++b) {
    const uint16_t d = trw::kBitDouble[b];
    uint8_t bytes[2];
    std::memcpy(bytes, &d, 2);
    for (int i = 0; i < 8; ++i) {
      const bool bit = (b >> (7 - i)) & 1;
      EXPECT_EQ(((bytes[i / 4] >> (7 - 2 * (i % 4))) & 1) != 0, bit);
      EXPECT_EQ(((bytes[i / 4] >> (6 - 2 * (i % 4))) & 1) != 0, bit);
    }
  }
}

TEST(DropHalf, PiecesMapOnTheCoarseGridOrTheFineOneNearTheBorder) {
  Mesh m(9, 9, 3, 1);  // 72 x 72 half pixels, coarse cells of 32
  TRW_POINT p[2];
  ASSERT_TRUE(trw::map_run_piece(m.m, 4, 20, 10, p));
  EXPECT_EQ(p[0].x, 7);
  EXPECT_EQ(p[1].x, 23);
  EXPECT_EQ(p[0].y, 11);
  // The last 32 pixels of the mesh have no far coarse corner: the fine grid
  // maps them.
  ASSERT_TRUE(trw::map_run_piece(m.m, 40, 50, 40, p));
  EXPECT_EQ(p[0].x, 43);
  EXPECT_EQ(p[1].x, 53);
  EXPECT_EQ(p[0].y, 41);
  EXPECT_FALSE(trw::map_run_piece(m.m, 66, 70, 10, p)) << "no node right of the last column";
}

TEST(DropHalf, NoInkWherePrintingIsPredictedChangesNothing) {
  TRW_PARAM prm = pmtest::default_param();
  Mesh m(12, 12);
  Img content(96, 96);
  content.fill(20, 20, 40, 24);
  m.m.content = content.rec;
  for (const auto& [w, h] : {std::pair{192, 192}, std::pair{191, 193}}) {
    Img page(w, h);
    page.fill(150, 150, w - 1, h - 1);  // ink away from the printing
    page.fill(0, 100, w - 1, 101);
    const Img before(page);
    const TRW_RECT area{0, 0, 191, 191};
    ASSERT_EQ(trw::erase_halfres_pass(&page.rec, m.m, &area, 1, &prm), 0u);
    EXPECT_EQ(page.bits, before.bits) << w << "x" << h;
  }
  // Ink where the printing is predicted goes, grown to its own extent.
  Img page(192, 192);
  page.fill(40, 40, 81, 49);
  page.fill(150, 150, 160, 160);
  const TRW_RECT area{0, 0, 191, 191};
  ASSERT_EQ(trw::erase_halfres_pass(&page.rec, m.m, &area, 1, &prm), 0u);
  EXPECT_EQ(page.count(36, 36, 85, 53), 0);
  EXPECT_EQ(page.count(150, 150, 160, 160), 121);
}

TEST(DropMerge, TheMaskNeverWritesOutsideTheDropoutImage) {
  struct Case {
    const char* what;
    int page_w, page_h, ox, oy;
    int erased;  // page pixels the merge clears
  } cases[] = {
      {"inside", 100, 80, -32, -32, 64 * 48},
      {"a page smaller than the mask", 40, 30, -32, -32, 40 * 30},
      {"a mask starting left of the page", 100, 80, -40, -32, 0},
      {"a mask starting above the page", 100, 80, -32, -33, 0},
      {"a mask reaching past the page's far corner", 100, 80, 56, 40, 12 * 8},
  };
  for (const Case& k : cases) {
    // The mask: 64 x 48 inner pixels, all erasing.
    CANVAS mask;
    ASSERT_EQ(trw::image_create32(&mask.img, 128, 112, 200, 200), 0);
    trw::image_clear(&mask.img);
    mask.ox = k.ox;
    mask.oy = k.oy;
    Img page(k.page_w, k.page_h);
    page.fill(0, 0, k.page_w - 1, k.page_h - 1);
    trw::mask_merge(&page.rec, mask);
    EXPECT_EQ(k.page_w * k.page_h - page.count(0, 0, k.page_w - 1, k.page_h - 1), k.erased) << k.what;
    trw::canvas_free(&mask);
  }
}

}  // namespace

namespace {

TEST(DropTrace, AStrokeAcrossATracedDashedLineIsPaintedBack) {
  TRW_PARAM prm = pmtest::default_param();
  Mesh m(20, 10);
  for (int stroke_x : {99, 103}) {  // across a dash, across a gap
    Img img(200, 120);
    for (int x = 20; x <= 180; x += 10) img.fill(x, 60, x + 5, 61);
    img.fill(stroke_x, 40, stroke_x + 1, 80);
    CANVAS canvas;
    canvas.img = img.rec;
    Table t;
    t.hline(60, 61, 20, 185);
    t.lines[0].mark = static_cast<uint32_t>(-1);
    LINE_SET area = t.set();
    LINE_SET traced;
    ASSERT_EQ(trw::trace_unmatched_lines(m.m, &area, &traced, canvas, &prm), 0u);
    ASSERT_EQ(traced.count, 1);
    trw::lines_to_canvas(&traced, 0, 0);
    ASSERT_EQ(trw::erase_lines(&canvas, &traced, &prm), 0u);
    EXPECT_EQ(img.count(20, 55, stroke_x - 3, 66), 0) << stroke_x;
    EXPECT_EQ(img.count(stroke_x, 40, stroke_x + 1, 80), 82) << stroke_x;
    trw::free_line_set(&traced);
  }
}

}  // namespace
