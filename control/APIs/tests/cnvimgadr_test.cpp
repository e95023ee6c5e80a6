// Form-to-page coordinate conversion: through the edge library's mapping,
// through a position grid, clamping, and the failures' codes and traces.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "control/APIs/tests/pgtest.h"
#include "control/common/cnvimgadr.h"
#include "control/image/pgframe.h"
#include "platform/memory.h"

namespace {

using pgtest::code;

// A blank page of the given size, for the clamping limits.
std::unique_ptr<CImage> page_of(uint32_t width, uint32_t height) {
  // Rows are padded to whole 32-bit words. For example, width 300 gives (331 / 32) * 4 = 40 bytes
  // per line, and 1700 gives 216.
  const uint32_t bpl = (width + 31) / 32 * 4;
  auto* bits = static_cast<uint8_t*>(vm_alloc(static_cast<size_t>(bpl) * height));
  return std::make_unique<CImage>(bits, width, bpl, height, 200, 200, 0, 0, 0, 1);
}

// A matcher's grid and an edge library that map by known rules: the grid by
// x' = gx * x + dx, y' = y + dy; the edge library's form mapping ('l') takes
// the set's origin off, its page mapping ('p') puts it on.
struct MappingEngines final : pgtest::RecordingEngines {
  int gx = 1, dx = 0, dy = 0;
  TRW_STATUS getpos_answer = 0;
  bool edge_fails = false;
  // Only the form point is used; the grid pointer is ignored.
  TRW_STATUS GetPos(const TRW_POSGRID*, const TRW_POINT* form, TRW_POINT* page) override {
    calls.push_back("getpos");
    // A failed answer returns before page is written, so the caller's output is left as it was.
    if (TRW_FAILED(getpos_answer)) return getpos_answer;
    *page = TRW_POINT{gx * form->x + dx, form->y + dy};
    return getpos_answer;
  }
  int EdgeExtract(EDGE_REQ* req) override {
    calls.push_back(std::string("edge ") + static_cast<char>(req->mode));
    if (edge_fails) {
      req->status = 0x1234;
      return 0;
    }
    // Mode 'l' subtracts the set's origin and any other mode adds it. Only points[0] is moved.
    const int sign = req->mode == 'l' ? -1 : 1;
    EDGE_POINT* p = req->points[0];
    p->x += sign * req->sx;
    p->y += sign * req->sy;
    return 1;
  }
};

// The address of kGrid's own storage serves as a non-null grid, which the engines never read.
const TRW_POSGRID* const kGrid = reinterpret_cast<const TRW_POSGRID*>(&kGrid);

TEST(Cnvimgadr, EdgeRecordMapsFormPointsThroughTheRealEdgeLibrary) {
  // The form's sheet corner at (40, 30), the page's at (75, 52), same scale
  // and no skew: every form point moves by (35, 22).
  EDGE_POSREC rec;
  rec.form = EDGE_REFSET{1.0, 1.0, 40, 30, 0};
  rec.page = EDGE_REFSET{1.0, 1.0, 75, 52, 0};
  const auto page = page_of(1700, 2300);
  for (const TRW_POINT p : {TRW_POINT{40, 30}, TRW_POINT{200, 400}, TRW_POINT{1500, 2100}}) {
    TRW_POINT out{};
    ASSERT_EQ(pgctl::cnvimgadr_point(p, &out, nullptr, &rec, page.get()), 1);
    EXPECT_NEAR(out.x, p.x + 35, 1) << p.x;
    EXPECT_NEAR(out.y, p.y + 22, 1) << p.y;
  }
  CNV_RECT r{};
  // {200, 120, 600, 170} moved by (35, 22) gives {235, 142, 635, 192}.
  ASSERT_EQ(pgctl::cnvimgadr_rect(CNV_RECT{200, 120, 600, 170}, &r, nullptr, &rec, page.get()), 1);
  EXPECT_NEAR(r.left, 235, 1);
  EXPECT_NEAR(r.top, 142, 1);
  EXPECT_NEAR(r.right, 635, 1);
  EXPECT_NEAR(r.bottom, 192, 1);
}

TEST(Cnvimgadr, ConversionCases) {
  struct Case {
    const char* what;
    bool grid, edge;
    int gx, dx, dy;     // the grid's rule
    int16_t page_x;     // the edge record's page origin x (form origin 0, 0)
    CNV_RECT in;
    CNV_RECT want;
    std::vector<std::string> calls;
  };
  const auto page = page_of(300, 200);
  // In the first case, left is 10 - 13 = -3, clamped to 0, and right is 320 - 13 = 307, clamped to
  // 299. In the mirrored case, x' = 250 - x sends 10 and 40 to 240 and 210, which are then
  // exchanged. Each corner costs one grid call, or an 'l' and a 'p' edge call.
  const Case cases[] = {
      {"clamped at 0 and at width - 1", true, false, 1, -13, 0, 0, {10, 10, 320, 50}, {0, 10, 299, 50},
       {"getpos", "getpos", "getpos", "getpos"}},
      {"clamped at height - 1 through the edge record", false, true, 1, 0, 0, 5, {10, 150, 20, 260},
       {15, 150, 25, 199}, {"edge l", "edge p", "edge l", "edge p", "edge l", "edge p", "edge l", "edge p"}},
      {"the grid wins over the edge record", true, true, 1, 7, 3, 50, {10, 10, 20, 20}, {17, 13, 27, 23},
       {"getpos", "getpos", "getpos", "getpos"}},
      {"mirrored corners are exchanged", true, false, -1, 250, 0, 0, {10, 10, 40, 20}, {210, 10, 240, 20},
       {"getpos", "getpos", "getpos", "getpos"}},
      {"neither keeps the form coordinates clamped at 0", false, false, 1, 0, 0, 0, {-3, 5, 40, 20},
       {0, 5, 40, 20}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    MappingEngines eng;
    pgtest::EnginesScope scope(&eng);
    eng.gx = c.gx;
    eng.dx = c.dx;
    eng.dy = c.dy;
    EDGE_POSREC rec;
    // Only the page origin's x is set for the edge cases.
    rec.page.origin_x = c.page_x;
    CNV_RECT out{};
    ASSERT_EQ(pgctl::cnvimgadr_rect(c.in, &out, c.grid ? kGrid : nullptr, c.edge ? &rec : nullptr, page.get()),
              1);
    EXPECT_EQ(out.left, c.want.left);
    EXPECT_EQ(out.top, c.want.top);
    EXPECT_EQ(out.right, c.want.right);
    EXPECT_EQ(out.bottom, c.want.bottom);
    EXPECT_EQ(eng.calls, c.calls);
  }
}

TEST(Cnvimgadr, PointWithNeitherKeepsItsFormCoordinates) {
  MappingEngines eng;
  pgtest::EnginesScope scope(&eng);
  TRW_POINT out{};
  // With neither a grid nor an edge record and no page, only the clamp at 0 applies: -3 becomes 0,
  // and no engine is called.
  ASSERT_EQ(pgctl::cnvimgadr_point(TRW_POINT{-3, 77}, &out, nullptr, nullptr, nullptr), 1);
  EXPECT_EQ(out.x, 0);
  EXPECT_EQ(out.y, 77);
  EXPECT_TRUE(eng.calls.empty());
}

TEST(Cnvimgadr, FailuresGiveTheirCodeAndATraceRecord) {
  struct Case {
    const char* what;
    bool rect;
    bool grid;
    uint32_t want_code;
    uint32_t want_module;
    uint32_t want_status;
  };
  const Case cases[] = {
      {"edge refusal of a point", false, false, 0xE1A42441u, 0x1A5, 0x1234},
      {"edge refusal of a rectangle", true, false, 0xE1A42441u, 0x1A4, 0x1234},
      {"grid failure of a point", false, true, 0xE2850008u, 0x1A5, 0},
      {"grid failure of a rectangle", true, true, 0xE2850008u, 0x1A4, 0},
  };
  const auto page = page_of(300, 200);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    MappingEngines eng;
    pgtest::EnginesScope scope(&eng);
    eng.edge_fails = true;
    // Both engines are set to fail. When a grid is given its code appears, with a status of 0,
    // because the grid is used ahead of the edge record.
    eng.getpos_answer = 0xE2850008u;
    EDGE_POSREC rec;
    pgtest::clear_trace();
    // Clearing the code means code() reflects only this conversion.
    pgctl::set_code(0);
    int ok;
    if (c.rect) {
      CNV_RECT out{1, 2, 3, 4};
      ok = pgctl::cnvimgadr_rect(CNV_RECT{10, 10, 20, 20}, &out, c.grid ? kGrid : nullptr, &rec, page.get());
      EXPECT_EQ(out.left, 1);  // unchanged
      EXPECT_EQ(out.bottom, 4);
    } else {
      TRW_POINT out{5, 6};
      ok = pgctl::cnvimgadr_point(TRW_POINT{10, 10}, &out, c.grid ? kGrid : nullptr, &rec, page.get());
      EXPECT_EQ(out.x, 5);
    }
    EXPECT_EQ(ok, 0);
    EXPECT_EQ(code(), c.want_code);
    const auto traces = pgtest::trace_records();
    ASSERT_EQ(traces.size(), 1u);
    EXPECT_EQ(traces[0].module, c.want_module);
    // A point failure is traced under module 0x1A5 and a rectangle failure under 0x1A4. Each trace
    // record holds the code followed by the engine's status.
    EXPECT_EQ(traces[0].words, (std::vector<uint32_t>{c.want_code, c.want_status}));
  }
}

}  // namespace
