// The feature pass: cell classes against the shading, bars and blank paper
// the test drew, candidate cells at table crossings, the warnings and the
// feature block's contract.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "pagematch/reform/trwlog.h"
#include "pagematch/tests/mkfixture.h"
#include "platform/bitimage.h"
#include "testkit/sandbox.h"

namespace {

using pmtest::MadeDict;

struct FormCase {
  const char* name;
  int dpi;
  bool app;
};

// Returns a reference that must outlive the test: the A4 canvases are function statics built once
// each, so any dpi other than 400 gets the 200-dpi page, while application forms come from the
// fixture's app_form.
const testkit::FormCanvas& canvas_of(const FormCase& k) {
  if (k.app) return pmtest::app_form(k.dpi).canvas;
  static const testkit::FormCanvas a200 = testkit::a4_form(200);
  static const testkit::FormCanvas a400 = testkit::a4_form(400);
  return k.dpi == 400 ? a400 : a200;
}

// True when the rectangle x1..x2, y1..y2 lies wholly in the box, edges inclusive; touches below is
// true on any overlap, so a cell straddling a box edge touches it but is not inside.
bool inside(const testkit::FormBox& b, int x1, int y1, int x2, int y2) {
  return x1 >= b.x1 && y1 >= b.y1 && x2 <= b.x2 && y2 <= b.y2;
}
bool touches(const testkit::FormBox& b, int x1, int y1, int x2, int y2) {
  return x2 >= b.x1 && x1 <= b.x2 && y2 >= b.y1 && y1 <= b.y2;
}

// Cells are 8 by 8 pixels, so cell (2,1) covers x 16..23 and y 8..15; returns on the first black
// pixel found.
bool cell_has_ink(const testkit::FormCanvas& c, int col, int row) {
  for (int y = 8 * row; y < 8 * row + 8; ++y)
    for (int x = 8 * col; x < 8 * col + 8; ++x)
      if (c.get(x, y)) return true;
  return false;
}

class FeatureForms : public ::testing::TestWithParam<FormCase> {};

TEST_P(FeatureForms, ClassesRingsAndCrossings) {
  const FormCase k = GetParam();
  const testkit::FormCanvas& c = canvas_of(k);
  MadeDict d(c, {});
  ASSERT_FALSE(TRW_FAILED(d.make_features()));
  const FTR_WORK* w = d.features.ftr();
  ASSERT_NE(w, nullptr);
  ASSERT_EQ(w->cols, c.width() / 8);
  ASSERT_EQ(w->rows, c.height() / 8);
  // Both arrays are row-major with w->cols entries per row.
  auto cls = [&](int col, int row) { return w->classes[row * w->cols + col].cls; };
  auto flags = [&](int col, int row) { return w->cells[row * w->cols + col].flags; };
  int checked_half = 0, checked_solid = 0;
  for (int row = 0; row < w->rows; ++row)
    for (int col = 0; col < w->cols; ++col) {
      const int x1 = 8 * col, y1 = 8 * row, x2 = x1 + 7, y2 = y1 + 7;
      // A cell touching any text blob is not held to a halftone class even when it lies within
      // shading.
      bool over_text = false;
      for (const auto& b : c.blobs()) over_text = over_text || touches(b, x1, y1, x2, y2);
      for (const auto& h : c.halftones())
        if (inside(h, x1, y1, x2, y2) && !over_text) {
          EXPECT_TRUE(cls(col, row) == 1 || cls(col, row) == 2) << col << "," << row;
          ++checked_half;
        }
      for (const auto& b : c.bars())
        if (inside(b, x1, y1, x2, y2)) {
          EXPECT_EQ(cls(col, row), 3) << col << "," << row;
          ++checked_solid;
        }
      // A cell must be class 5 only when it and its up to eight neighbours, clipped at the page
      // edge, hold no ink at all.
      bool ink = false;
      for (int r = std::max(row - 1, 0); r <= std::min(row + 1, w->rows - 1) && !ink; ++r)
        for (int q = std::max(col - 1, 0); q <= std::min(col + 1, w->cols - 1) && !ink; ++q) ink = cell_has_ink(c, q, r);
      if (!ink) {
        EXPECT_EQ(cls(col, row), 5) << col << "," << row;
      }
      // The outer rings are never candidates.
      if (col < 2 || row < 2 || col > w->cols - 2 || row > w->rows - 2) {
        // With 100 columns the condition covers columns 0, 1 and 99, and likewise for rows.
        EXPECT_TRUE(flags(col, row) & 0x8000);
      }
    }
  // These floors make sure the page drew enough shading and bars for the checks above to have
  // tested something.
  EXPECT_GT(checked_half, 20);
  EXPECT_GT(checked_solid, 5);
  // Every crossing of solid table lines away from shading and the rings
  // gives a cell with edges of both directions.
  auto near_halftone = [&](int col, int row) {
    // Scans a 5 by 5 window clipped to the grid; any class 1 or 2 cell in it excuses the crossing.
    for (int r = row - 2; r <= row + 2; ++r)
      for (int q = col - 2; q <= col + 2; ++q)
        if (q >= 0 && r >= 0 && q < w->cols && r < w->rows && (cls(q, r) == 1 || cls(q, r) == 2)) return true;
    return false;
  };
  int crossings = 0;
  // Pairs each solid vertical with each solid horizontal it meets: the vertical's x within the
  // horizontal's span and the horizontal's y within the vertical's span, ends inclusive.
  for (const auto& v : c.lines()) {
    if (v.kind != 0 || v.dashed) continue;
    for (const auto& h : c.lines()) {
      if (h.kind != 1 || h.dashed || v.x1 < h.x1 || v.x1 > h.x2 || h.y1 < v.y1 || h.y1 > v.y2) continue;
      const int col = v.x1 / 8, row = h.y1 / 8;
      // The crossing's cell is its pixel divided by 8; crossings within four cells of an edge are
      // skipped, a wider margin than the rings.
      if (col < 4 || row < 4 || col > w->cols - 5 || row > w->rows - 5 || near_halftone(col, row)) continue;
      bool both = false;
      // The 3 by 3 cells around the crossing are searched, so a crossing on a cell border still
      // passes; a single cell must carry a bit from each mask.
      for (int r = row - 1; r <= row + 1; ++r)
        for (int q = col - 1; q <= col + 1; ++q) {
          const uint16_t f = flags(q, r);
          both = both || ((f & 0x0C00) && (f & 0x0300));
        }
      EXPECT_TRUE(both) << k.name << " crossing at " << v.x1 << "," << h.y1;
      ++crossings;
    }
  }
  EXPECT_GT(crossings, 10);
}

INSTANTIATE_TEST_SUITE_P(Forms, FeatureForms,
                         ::testing::Values(FormCase{"app200", 200, true}, FormCase{"app400", 400, true},
                                           FormCase{"a4_200", 200, false}, FormCase{"a4_400", 400, false}),
                         [](const auto& i) { return std::string(i.param.name); });

// The halftone share of a feature block, over the cells the warning counts.
double halftone_share(const FTR_WORK* w) {
  // Classes 3 and 5 are left out of both counts: 200 counted cells with 3 halftone give 0.015, and
  // no counted cells give 0 rather than a division by zero.
  int counted = 0, half = 0;
  for (int i = 0; i < w->cols * w->rows; ++i) {
    const uint8_t k = w->classes[i].cls;
    if (k == 3 || k == 5) continue;
    ++counted;
    half += k == 1 || k == 2;
  }
  return counted ? static_cast<double>(half) / counted : 0;
}

TEST(FeaturePass, HalftoneWarningFollowsTheSetting) {
  const testkit::AppForm& f = pmtest::app_form(200);
  MadeDict probe(f.canvas, {});
  ASSERT_EQ(probe.make_features(), 0u);
  const double share = halftone_share(probe.features.ftr());
  ASSERT_GT(share, 0.005);
  // The largest whole percent strictly under the share: 0.0237 gives floor(2.37) = 2, and the
  // small epsilon keeps an exact 0.03 at 2 instead of 3.
  const int below = static_cast<int>(std::floor(share * 100 - 1e-9));
  const std::string key = "SOFTWARE\\Korvant\\Quorrel\\TrwMatch";
  // A limit just under the share must return the warning status, one percent more must return 0,
  // and the feature block is handed out either way.
  for (const auto& [percent, expect] : {std::pair{below, 0xA2802581u}, std::pair{below + 1, 0u}}) {
    testkit::Sandbox sb;
    sb.set_dword(HKEY_LOCAL_MACHINE, key, "cbpami_max", static_cast<uint32_t>(percent));
    MadeDict d(f.canvas, {});
    // The stored whole percent must arrive as a fraction, so 2 becomes 0.02.
    trw_loadparam(&d.param);
    ASSERT_NEAR(d.param.cbpami_max, percent / 100.0, 1e-12);
    EXPECT_EQ(d.make_features(), expect) << percent;
    EXPECT_NE(d.features.ftr(), nullptr);
  }
}

TEST(FeaturePass, BlankPageWarnsAndStillHandsOutTheBlock) {
  testkit::FormCanvas blank(100, 80, 200);
  MadeDict d(blank, {});
  // Even with a warning status the block exists, and every cell is class 5 with the 0x8000 flag
  // set.
  EXPECT_EQ(d.make_features(), 0xA2802580u);
  const FTR_WORK* w = d.features.ftr();
  ASSERT_NE(w, nullptr);
  for (int i = 0; i < w->cols * w->rows; ++i) {
    EXPECT_EQ(w->classes[i].cls, 5);
    EXPECT_TRUE(w->cells[i].flags & 0x8000);
  }
}

TEST(FeaturePass, HalftonePageIsClassedHalftone) {
  testkit::FormCanvas page(100, 80, 200);
  page.halftone(5, 5, 90, 70, 8);
  MadeDict d(page, {});
  const TRW_STATUS st = d.make_features();
  // A page almost entirely shaded may return either warning status; what matters is a halftone
  // share above 90 percent.
  EXPECT_TRUE(st == 0xA2802580u || st == 0xA2802581u) << std::hex << st;
  ASSERT_NE(d.features.ftr(), nullptr);
  EXPECT_GT(halftone_share(d.features.ftr()), 0.9);
}

TEST(FeaturePass, OversizeImageIsRefusedWithItsTrace) {
  std::vector<uint8_t> bits(1);
  TRW_PARAM p = pmtest::default_param();
  for (auto [w, h] : {std::pair{8193, 16}, std::pair{16, 8193}}) {
    TRW_IMAGE img{bits.data(), w, h, 4, 200, 200};
    // A non-null dummy, so the check below shows the call clears the output on refusal.
    void* block = reinterpret_cast<void*>(1);
    EXPECT_EQ(trw_makeftr(&img, &block, &p), 0xE2802401u);
    EXPECT_EQ(block, nullptr);
    char text[512];
    ASSERT_EQ(Get_trw_Message(0xE2802401u, text, sizeof text), 1);
    const std::string s(text);
    // The message text must end with the 11 characters "SIZE > 8192".
    EXPECT_EQ(s.substr(s.size() - 11), "SIZE > 8192") << s;
  }
}

TEST(FeaturePass, UnusableRecordsAreRefused) {
  // Large enough for a valid 64 by 64 record, so each case is refused for its own bad field; in
  // the last one a 64-pixel row needs 8 bytes but gets 4, which hold only 32 pixels.
  std::vector<uint8_t> bits(64 * 64 / 8 + 64);
  TRW_PARAM p = pmtest::default_param();
  const TRW_IMAGE cases[] = {
      {nullptr, 64, 64, 8, 200, 200},     // no bits
      {bits.data(), -1, 64, 8, 200, 200}, // negative width
      {bits.data(), 64, -2, 8, 200, 200}, // negative height
      {bits.data(), 64, 64, 6, 200, 200}, // bytes per line not whole words
      {bits.data(), 64, 8, 4, 200, 200},  // rows too short for the width
  };
  for (TRW_IMAGE img : cases) {
    void* block = nullptr;
    EXPECT_EQ(trw_makeftr(&img, &block, &p), 0xE2802402u) << img.width << " " << img.bytes;
    EXPECT_EQ(block, nullptr);
  }
}

TEST(FeaturePass, MissingResolutionTakesTheOther) {
  testkit::FormCanvas blank(40, 40, 200);
  struct Case {
    uint32_t x, y, ex, ey;
  };
  // The cases show a zero taking the other axis's value, both zero becoming 300, 50 raised to the
  // other axis's 200, and 200 with 400 both kept.
  for (const Case k : {Case{0, 200, 200, 200}, Case{200, 50, 200, 200}, Case{0, 0, 300, 300}, Case{200, 400, 200, 400}}) {
    MadeDict d(blank, {});
    d.img.rec.xdpi = k.x;
    d.img.rec.ydpi = k.y;
    d.make_features();
    EXPECT_EQ(d.img.rec.xdpi, k.ex);
    EXPECT_EQ(d.img.rec.ydpi, k.ey);
  }
}

TEST(FeaturePass, BlockHoldsItsArraysAndFreesWithOneRelease) {
  const testkit::AppForm& f = pmtest::app_form(200);
  MadeDict d(f.canvas, {});
  ASSERT_EQ(d.make_features(), 0u);
  const auto* b = static_cast<const uint8_t*>(d.features.p);
  // The block opens with a little-endian 32-bit size and then a zero word; the size must fit
  // within what vm_size reports for the allocation.
  const uint32_t size = plat::get_le32(b);
  EXPECT_EQ(plat::get_le32(b + 4), 0u);
  EXPECT_LE(size, vm_size(d.features.p));
  const FTR_WORK* w = d.features.ftr();
  ASSERT_NE(w, nullptr);
  // Half-open range: a pointer equal to b + size is outside.
  auto in_block = [&](const void* p) {
    const auto* q = static_cast<const uint8_t*>(p);
    return q >= b && q < b + size;
  };
  EXPECT_TRUE(in_block(w->cells));
  EXPECT_TRUE(in_block(w->classes));
  EXPECT_TRUE(in_block(w->image_a.bits));
  EXPECT_TRUE(in_block(w->patch_area));
  EXPECT_EQ(w->image_b.bits, nullptr);
  // Every half-cell's patches lie behind the previous one's.
  const uint8_t* cursor = reinterpret_cast<const uint8_t*>(w->patch_area);
  // A zero kind mask means no patches and a null entry; otherwise the entry must equal the running
  // cursor, which advances 32 bytes per set mask bit, so mask 0b101 moves it 64 bytes, and the
  // patches together must fill patch_bytes exactly.
  for (int i = 0; i < w->half_cols * w->half_rows; ++i) {
    if (w->kind_masks[i] == 0) {
      EXPECT_EQ(w->patch_table[i], nullptr);
      continue;
    }
    EXPECT_EQ(reinterpret_cast<const uint8_t*>(w->patch_table[i]), cursor);
    cursor += 32 * std::popcount(static_cast<unsigned>(w->kind_masks[i]));
  }
  EXPECT_EQ(cursor, reinterpret_cast<const uint8_t*>(w->patch_area) + w->patch_bytes);
  EXPECT_GT(w->patch_bytes, 0u);
  // The release is the fixture's single vm_free; a leak would fail the
  // sanitizer run.
}

}  // namespace
