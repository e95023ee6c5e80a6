// Cutting form rectangles out of matched pages, and straightening pages by
// two shears.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "pagematch/reform/imcan.h"
#include "pagematch/reform/mkstage.h"
#include "pagematch/tests/imgtest.h"
#include "pagematch/tests/matchfixture.h"
#include "testkit/sandbox.h"

namespace {

using pmtest::MatchOut;
using pmtest::PageImage;

// A grid block of cols x rows nodes in the stored layout.
std::vector<uint8_t> grid_of(int cols, int rows, int scale, double ax, double by, double c, int tx, int ty) {
  // Eight header bytes hold cols, rows and scale as little-endian 16-bit words at offsets 0, 2 and
  // 4, then 4 bytes per node in row order; a 20 x 14 grid takes 8 + 4 * 280 = 1128 bytes.
  std::vector<uint8_t> g(8 + 4 * static_cast<size_t>(cols) * rows);
  plat::put_le16(g.data(), static_cast<uint16_t>(cols));
  plat::put_le16(g.data() + 2, static_cast<uint16_t>(rows));
  plat::put_le16(g.data() + 4, static_cast<uint16_t>(scale));
  for (int r = 0; r < rows; ++r)
    for (int k = 0; k < cols; ++k) {
      // Node (k, r) sits at form point (8k·scale, 8r·scale) and is mapped with scales ax and by,
      // turn c and shift (tx, ty); with scale 2 and the identity, node k = 3 lies at x = 48 and is
      // stored as 24.
      const double x = 8.0 * k * scale, y = 8.0 * r * scale;
      const double px = ax * (x - c * y) + tx, py = by * (c * x + y) + ty;
      uint8_t* n = g.data() + 8 + 4 * (static_cast<size_t>(r) * cols + k);
      // Page positions are stored in scale units as rounded signed 16-bit values.
      plat::put_le16(n, static_cast<uint16_t>(static_cast<int16_t>(std::lround(px / scale))));
      plat::put_le16(n + 2, static_cast<uint16_t>(static_cast<int16_t>(std::lround(py / scale))));
    }
  return g;
}

// The pointer is valid only while the vector lives and is not resized.
const TRW_POSGRID* as_grid(const std::vector<uint8_t>& g) { return reinterpret_cast<const TRW_POSGRID*>(g.data()); }

// Owns the bits that TRW_imcan allocates and frees them with vm_free when the test scope ends.
struct CutOut {
  TRW_IMAGE img{};
  ~CutOut() { vm_free(img.bits); }
};

// Coordinates outside the image count as white, so neighbourhood searches near an edge never read
// past the buffer.
bool black(const TRW_IMAGE& i, int x, int y) {
  return x >= 0 && y >= 0 && x < i.width && y < i.height &&
         plat::bits::get_b(i.bits, static_cast<size_t>(i.bytes), x, y);
}

// Every black pixel of `a` inside a border of 3 lies within `d` pixels of a
// black pixel of `b` (b's pixel (x, y) is a's (x + bx, y + by)).
int strays(const TRW_IMAGE& a, const TRW_IMAGE& b, int bx, int by, int d) {
  // Counts a's black pixels that have no black pixel of b in the (2d+1)-square around them; 0
  // means every pixel is covered.
  int n = 0;
  for (int y = 3; y < a.height - 3; ++y)
    for (int x = 3; x < a.width - 3; ++x) {
      if (!black(a, x, y)) continue;
      bool near = false;
      for (int v = -d; v <= d && !near; ++v)
        for (int u = -d; u <= d && !near; ++u) near = black(b, x + bx + u, y + by + v);
      n += !near;
    }
  return n;
}

TEST(ImageCanon, AnUndistortedGridCutsThePageAreaOut) {
  testkit::Bitmap bm(300, 200);
  bm.fill_rect(40, 30, 200, 31);
  bm.fill_rect(60, 50, 61, 150);
  bm.fill_rect(100, 100, 120, 120);
  const pmtest::OwnedImage page = pmtest::OwnedImage::from(bm);
  // Identity grid: scales 1, no turn and no shift, so the cut-out must equal the page pixel for
  // pixel.
  const std::vector<uint8_t> g = grid_of(20, 14, 2, 1.0, 1.0, 0.0, 0, 0);
  const TRW_RECT rect{30, 20, 209, 159};
  CutOut out;
  ASSERT_EQ(TRW_imcan(&out.img, &page.rec, as_grid(g), &rect), 0u);
  // Bounds are inclusive: 209 - 30 + 1 = 180 and 159 - 20 + 1 = 140.
  ASSERT_EQ(out.img.width, 180);
  ASSERT_EQ(out.img.height, 140);
  for (int y = 0; y < out.img.height; ++y)
    for (int x = 0; x < out.img.width; ++x) ASSERT_EQ(black(out.img, x, y), bm.get(x + 30, y + 20)) << x << "," << y;
  // A rectangle partly off the page: the missing part stays white.
  const TRW_RECT off{250, 150, 349, 249};
  CutOut part;
  // Columns 250..299 lie on the page, but nothing is drawn there because the fills end at x 200,
  // so the whole result must be white.
  ASSERT_EQ(TRW_imcan(&part.img, &page.rec, as_grid(g), &off), 0u);
  for (int y = 0; y < part.img.height; ++y)
    for (int x = 0; x < part.img.width; ++x) ASSERT_FALSE(black(part.img, x, y));
}

TEST(ImageCanon, WhatItRefuses) {
  const pmtest::OwnedImage page = pmtest::OwnedImage::from(testkit::Bitmap(100, 100));
  const std::vector<uint8_t> g = grid_of(8, 8, 2, 1.0, 1.0, 0.0, 0, 0);
  // With ax 0 every column collapses onto x = tx, so the fit has no horizontal scale to invert.
  const std::vector<uint8_t> flat = grid_of(8, 8, 2, 0.0, 1.0, 0.0, 0, 0);  // every column on one line
  const TRW_RECT ok{10, 10, 60, 60}, inverted{60, 10, 10, 60}, upside{10, 60, 60, 10};
  struct Case {
    const char* what;
    const TRW_IMAGE* page;
    const TRW_POSGRID* grid;
    const TRW_RECT* rect;
  };
  const Case cases[] = {
      {"inverted across", &page.rec, as_grid(g), &inverted}, {"inverted down", &page.rec, as_grid(g), &upside},
      {"no page", nullptr, as_grid(g), &ok},                  {"no grid", &page.rec, nullptr, &ok},
      {"no rectangle", &page.rec, as_grid(g), nullptr},       {"a fit without scale", &page.rec, as_grid(flat), &ok},
  };
  for (const Case& k : cases) {
    CutOut out;
    out.img.bits = reinterpret_cast<uint8_t*>(1);
    // Every refusal, whether a null argument, a reversed rectangle or a degenerate grid, gives the
    // same status.
    EXPECT_EQ(TRW_imcan(&out.img, k.page, k.grid, k.rect), 0xE0002402u) << k.what;
    EXPECT_EQ(out.img.bits, nullptr) << k.what;
  }
  // One grid cell: fewer than three nodes keep the identity.
  trw::LOCAL_FIT f;
  // One column by two rows is only two nodes, so the fit keeps a = 1 and c = 0 despite the
  // distortion passed in.
  const std::vector<uint8_t> tiny = grid_of(1, 2, 2, 1.1, 0.9, 0.01, 3, 4);
  EXPECT_EQ(trw::grid_fit_area(as_grid(tiny), TRW_RECT{0, 0, 15, 15}, &f), 0u);
  EXPECT_EQ(f.a, 1.0);
  EXPECT_EQ(f.c, 0.0);
  // A scaled, turned grid gives its scale and turn back.
  const std::vector<uint8_t> turned = grid_of(30, 30, 2, 1.03, 0.98, 0.01, 40, -20);
  EXPECT_EQ(trw::grid_fit_area(as_grid(turned), TRW_RECT{50, 60, 300, 250}, &f), 0u);
  EXPECT_NEAR(f.a, 1.03, 0.005);
  EXPECT_NEAR(f.b, 0.98, 0.005);
  EXPECT_NEAR(f.c, 0.01, 0.002);
}

// The scans and how far a pixel of the cut-out may lie from its form pixel:
// the grid's own error where the field lies (see the scan table of the
// match tests), 3 pixels where the grid is that good.
struct CutCase {
  pmtest::ScanCase scan;
  // Allowed distance in pixels between a cut-out pixel and its form pixel, in both directions of
  // the comparison.
  int reach;
};
class FieldCutOut : public ::testing::TestWithParam<CutCase> {};

TEST_P(FieldCutOut, EveryReadingFieldLooksLikeTheFilledForm) {
  testkit::Sandbox box;
  // The application dictionary is restored; the match on the scan supplies the grid that each
  // reading field is cut through.
  pmtest::RestoredBlock r(pmtest::app_blob());
  ASSERT_EQ(r.status, 0u);
  const testkit::Scan s = pmtest::scan_of(pmtest::filled_200(), GetParam().scan);
  const int d = GetParam().reach;
  PageImage page = PageImage::of(s);
  TRW_PARAM p = pmtest::default_param();
  MatchOut m;
  pmtest::run_match(&m, &page.rec, r.dict, &p);
  ASSERT_EQ(m.status, 0u);
  const PageImage filled = PageImage::of(pmtest::filled_200());
  int fields = 0;
  for (const testkit::FormField& f : pmtest::app_form(200).fields) {
    if (!trw::is_reading_field(static_cast<uint8_t>(f.kind))) continue;
    ++fields;
    const TRW_RECT rect{f.box.x1, f.box.y1, f.box.x2, f.box.y2};
    CutOut out;
    ASSERT_EQ(TRW_imcan(&out.img, &page.rec, m.grid, &rect), 0u);
    // The size may differ from the field's inclusive box by up to 2 pixels, since the grid's scale
    // is not exact.
    EXPECT_NEAR(out.img.width, f.box.x2 - f.box.x1 + 1, 2);
    EXPECT_NEAR(out.img.height, f.box.y2 - f.box.y1 + 1, 2);
    // The form's rectangle as an image of its own.
    EXPECT_EQ(strays(out.img, filled.rec, f.box.x1, f.box.y1, d), 0) << "cut-out pixels off the form, field " << fields;
    // want shares the filled image's bits and stride but starts at row y1 and is one field high,
    // so rows match the cut-out while x stays in page coordinates.
    TRW_IMAGE want = filled.rec;
    want.bits = filled.rec.bits + static_cast<size_t>(f.box.y1) * filled.rec.bytes;
    want.height = f.box.y2 - f.box.y1 + 1;
    // Columns are compared through the offset; the view keeps the rows.
    int missing = 0;
    // This is the reverse direction: form pixels absent from the cut-out, limited to both sizes
    // less the border of 3.
    for (int y = 3; y < want.height - 3 && y < out.img.height - 3; ++y)
      for (int x = 3; x < f.box.x2 - f.box.x1 + 1 - 3 && x < out.img.width - 3; ++x) {
        if (!black(want, f.box.x1 + x, y)) continue;
        bool near = false;
        for (int v = -d; v <= d && !near; ++v)
          for (int u = -d; u <= d && !near; ++u) near = black(out.img, x + u, y + v);
        missing += !near;
      }
    EXPECT_EQ(missing, 0) << "form pixels missing from the cut-out, field " << fields;
  }
  // More than five reading fields must be checked, so the loop cannot pass without comparing
  // anything.
  EXPECT_GT(fields, 5);
}

// Scan 2 needs a reach of 6 pixels where the grid is weaker; scan 4 keeps to 3.
INSTANTIATE_TEST_SUITE_P(Scans, FieldCutOut,
                         ::testing::Values(CutCase{pmtest::kScans[2], 6}, CutCase{pmtest::kScans[4], 3}),
                         [](const auto& info) { return std::string(info.param.scan.name); });

// ---------------------------------------------------------------------------
// Deskew
// ---------------------------------------------------------------------------

TEST(Deskew, ArgumentsAndNegligibleSkews) {
  std::vector<uint8_t> buf(2049 * 4, 0);
  buf[5] = 0x5A;
  const std::vector<uint8_t> before = buf;
  const double inf = std::numeric_limits<double>::infinity(), nan = std::nan("");
  struct Case {
    const char* what;
    uint8_t* bits;
    int32_t bytes, height;
    double angle, ratio;
    int32_t result;
  };
  // A zero angle, or a tiny one over 4 rows, returns 0 without touching the buffer. A row of 2049
  // bytes, 0 or 16385 rows, a zero or NaN ratio, a non-finite angle, and a near-90° shear whose
  // shift exceeds 32 bits all return -2.
  const Case cases[] = {
      {"angle 0", buf.data(), 2048, 4, 0.0, 1.0, 0},
      {"2048 bytes", buf.data(), 2048, 4, 0.0001, 1.0, 0},
      {"2049 bytes", buf.data(), 2049, 4, 0.0, 1.0, -2},
      {"no bits", nullptr, 16, 4, 0.1, 1.0, -2},
      {"no rows", buf.data(), 16, 0, 0.1, 1.0, -2},
      {"16385 rows", buf.data(), 16, 16385, 0.1, 1.0, -2},
      {"ratio 0", buf.data(), 16, 4, 0.1, 0.0, -2},
      {"ratio not a number", buf.data(), 16, 4, 0.1, nan, -2},
      {"angle not finite", buf.data(), 16, 4, inf, 1.0, -2},
      {"angle not a number", buf.data(), 16, 4, nan, 1.0, -2},
      {"shear past 32 bits", buf.data(), 16, 4, 1.5707963, 1e6, -2},
  };
  for (const Case& k : cases) EXPECT_EQ(TRW_deskew(k.bits, k.bytes, k.height, k.angle, k.ratio), k.result) << k.what;
  EXPECT_EQ(buf, before) << "nothing changed";
}

TEST(Deskew, ASkewedScanComesOutLevel) {
  testkit::FormCanvas c(180, 120, 200);
  for (int k = 0; k < 4; ++k) c.hline(10, 15 + 25 * k, 160, 3);
  testkit::ScanPlan plan;
  plan.sheet_w_mm = 180;
  plan.sheet_h_mm = 120;
  plan.backing = false;
  plan.angle_deg = 1.0;
  testkit::set_content(plan, c.data().data(), c.stride(), c.width(), c.height(), c.dpi());
  const testkit::Scan s = testkit::render_scan(plan);
  PageImage page = PageImage::of(s);
  // The scan was turned by 1°, so deskewing by the same angle in radians should level each rule.
  ASSERT_EQ(TRW_deskew(page.rec.bits, page.rec.bytes, page.rec.height, 1.0 * M_PI / 180, 1.0), 0);
  // Each rule's top edge over its length.
  for (const testkit::FormLine& l : c.lines()) {
    const testkit::PointD a = s.form_pixel_point(l.x1, l.y1);
    // For each column, skipping 20 pixels at each end of a rule, the first black pixel within ±30
    // rows of the rule's scan position is taken as its top edge.
    int lo = 1 << 30, hi = -1, columns = 0;
    for (int x = static_cast<int>(a.x) + 20; x < static_cast<int>(a.x) + (l.x2 - l.x1) - 20; ++x) {
      int top = -1;
      for (int y = static_cast<int>(a.y) - 30; y < static_cast<int>(a.y) + 30; ++y)
        if (black(page.rec, x, y)) {
          top = y;
          break;
        }
      if (top < 0) continue;
      ++columns;
      lo = std::min(lo, top);
      hi = std::max(hi, top);
    }
    // At least 90% of the rule's length must be found, so a rule that is mostly lost cannot pass
    // on a few columns.
    EXPECT_GT(columns, (l.x2 - l.x1) * 9 / 10);
    // A spread of top edges of at most 2 pixels across the rule means it is level.
    EXPECT_LE(hi - lo, 2) << "rule at " << l.y1;
  }
}

TEST(Deskew, BlackMarginsFollowEachRowsShift) {
  const int32_t bytes = 64, height = 200;
  std::vector<uint8_t> buf(static_cast<size_t>(bytes) * height, 0);
  const double angle = 0.05;
  // This switches black filling on for the margins that the shear shifts in.
  EXPECT_EQ(TRW_deskewblack(1), 1);
  ASSERT_EQ(TRW_deskew(buf.data(), bytes, height, angle, 1.0), 0);
  // The switch is turned off again so later deskews leave shifted-in margins white.
  TRW_deskewblack(0);
  const TRW_IMAGE img{buf.data(), bytes * 8, height, bytes, 200, 200};
  for (int y = 0; y < 100; ++y) {
    int run = 0;
    while (black(img, run, y)) ++run;
    // Row y's black run from the left tracks y·sin(angle); row 99 expects about 4.95 pixels,
    // within 1.
    EXPECT_NEAR(run, y * std::sin(angle), 1.0) << "row " << y;
    for (int x = run; x < run + 100; ++x) ASSERT_FALSE(black(img, x, y)) << x << "," << y;
  }
  // The switch off: a white page stays white.
  std::vector<uint8_t> white(static_cast<size_t>(bytes) * height, 0);
  // With the switch off, the same shear of a white page must leave every byte 0.
  ASSERT_EQ(TRW_deskew(white.data(), bytes, height, angle, 1.0), 0);
  for (const uint8_t b : white) ASSERT_EQ(b, 0);
}

}  // namespace
