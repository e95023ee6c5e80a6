// The dropout image end to end: the application form with printed guides in
// its reading fields and the text form with its guide characters are made
// into dictionaries, filled, scanned under shifts, skews and magnifications,
// and matched; the dropout image is held against the test's
// own drawing of the form, the fill-ins and the reading fields on the page.
// Each scan writes a PNG (dropout-png/ beside the test program, in the build
// tree) in which the pixels the passes took away are grey.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string>

#include "pagematch/reform/dropout.h"
#include "pagematch/reform/trwdict.h"
#include "pagematch/tests/dropfixture.h"
#include "testkit/sandbox.h"

namespace {

using pmtest::MatchOut;
using pmtest::PageImage;
using pmtest::RestoredBlock;
using pmtest::ScanCase;

using pmtest::DropForm;

struct DropCase {
  DropForm form;
  ScanCase scan;
  int dpi;
};

// Each form at 200 dpi under every scan, and at 400 dpi untransformed and
// skewed.
std::vector<DropCase> drop_cases() {
  std::vector<DropCase> v;
  for (DropForm f : {DropForm::application, DropForm::text}) {
    for (const ScanCase& k : pmtest::all_scans()) v.push_back(DropCase{f, k, 200});
    v.push_back(DropCase{f, pmtest::kScans[0], 400});
    v.push_back(DropCase{f, pmtest::kScans[2], 400});
  }
  return v;
}

std::string case_name(const DropCase& c) {
  return std::string(c.form == DropForm::text ? "text_" : "app_") + pmtest::scan_name(c.scan) + "_" +
         std::to_string(c.dpi);
}

// Shares of the measured pixels.
struct Erasure {
  int64_t form = 0, form_white = 0;  // form pixels in reading fields, away from the fill
  int64_t fill = 0, fill_black = 0;  // fill pixels away from the form
  int64_t outside_changed = 0;       // pixels far from every field region that changed
};

// The PNGs go beside the test program, never into the source tree the
// tests run in.
std::string png_path(const std::string& name) {
  const std::filesystem::path dir = std::filesystem::read_symlink("/proc/self/exe").parent_path() / "dropout-png";
  std::filesystem::create_directories(dir);
  return (dir / (name + ".png")).string();
}

void write_erased_png(const testkit::Bitmap& page, const testkit::Bitmap& drop, const std::string& name) {
  testkit::RgbImage img(page.width(), page.height());
  for (int y = 0; y < page.height(); ++y)
    for (int x = 0; x < page.width(); ++x) {
      if (drop.get(x, y))
        img.set(x, y, 0, 0, 0);
      else if (page.get(x, y))
        img.set(x, y, 0xA0, 0xA0, 0xA0);
    }
  img.write_png(png_path(name));
}

// A piece of writing that lost its continuity, for a person to look at:
// grey what was erased, blue what is left of the piece.
void write_piece_png(const testkit::Bitmap& before, const testkit::Bitmap& drop, const pmtest::Piece& k,
                     const std::string& name) {
  constexpr int kZoom = 4, kMargin = 12;
  const int x0 = std::max(0, k.box.x1 - kMargin), y0 = std::max(0, k.box.y1 - kMargin);
  const int x1 = std::min(before.width() - 1, k.box.x2 + kMargin), y1 = std::min(before.height() - 1, k.box.y2 + kMargin);
  testkit::RgbImage crop((x1 - x0 + 1) * kZoom, (y1 - y0 + 1) * kZoom);
  for (int y = 0; y < crop.height(); ++y)
    for (int x = 0; x < crop.width(); ++x) {
      const int px = x0 + x / kZoom, py = y0 + y / kZoom;
      if (drop.get(px, py))
        crop.set(x, y, 0, 0, k.contains(px, py) ? 0xC0 : 0);
      else if (before.get(px, py))
        crop.set(x, y, 0xA0, 0xA0, 0xA0);
    }
  crop.write_png(png_path(name));
}

class DropoutScan : public ::testing::TestWithParam<DropCase> {};

TEST_P(DropoutScan, TheFormLeavesTheFieldsAndTheWritingStays) {
  testkit::Sandbox box;
  const DropCase& c = GetParam();
  const testkit::AppForm& form = pmtest::drop_form(c.form, c.dpi);
  // A form without rule lines is made into a dictionary by its image
  // search's positioning areas.
  ASSERT_FALSE(pmtest::drop_blob(c.form, c.dpi).empty());
  RestoredBlock r(pmtest::drop_blob(c.form, c.dpi));
  ASSERT_EQ(r.status, 0u);
  // The application form's reading fields have rule lines inside them, and
  // straight strokes are drawn across those too.
  const bool ruled = c.form == DropForm::application;
  testkit::FormCanvas filled = testkit::fill_application_form(form, 7);
  testkit::FormCanvas fill = pmtest::fill_alone(form, 7);
  if (ruled) {
    filled = pmtest::with_field_strokes(filled);
    fill = pmtest::with_field_strokes(fill);
  }
  const testkit::FormCanvas fields = pmtest::reading_fields(form.canvas, form.fields);
  ASSERT_EQ(fill.width(), form.canvas.width());
  ASSERT_EQ(fill.height(), form.canvas.height());
  const testkit::Scan s = pmtest::scan_of(filled, c.scan);
  const pmtest::Truth t = pmtest::truth_of(form.canvas, fill, fields, c.scan);
  PageImage page = PageImage::of(s);
  TRW_PARAM p = pmtest::default_param();
  MatchOut m;
  pmtest::run_match(&m, &page.rec, r.dict, &p);
  ASSERT_EQ(m.status, 0u) << std::hex << m.status;
  ASSERT_NE(m.dropout, nullptr);
  EXPECT_EQ(m.dropout->width, page.rec.width);
  EXPECT_EQ(m.dropout->height, page.rec.height);
  EXPECT_EQ(m.dropout->bytes, page.rec.bytes);
  EXPECT_EQ(m.dropout->xdpi, page.rec.xdpi);
  EXPECT_EQ(m.dropout->ydpi, page.rec.ydpi);

  const testkit::Bitmap before = pmtest::page_bitmap(s);
  const testkit::Bitmap drop = pmtest::image_bitmap(*m.dropout);
  write_erased_png(before, drop, case_name(c));
  const std::vector<int32_t> to_fill = pmtest::distance_thirds(t.fill);
  const std::vector<int32_t> to_form = pmtest::distance_thirds(t.form);
  const double mm = c.dpi / 25.4;
  const int32_t near_fill = static_cast<int32_t>(3 * 0.5 * mm), near_form = static_cast<int32_t>(3 * 1.5 * mm);

  // The field regions the dictionary holds, carried onto the page, with 1 cm
  // round them.
  const TrwDictView v(r.dict);
  std::vector<testkit::FormBox> regions;
  for (uint32_t i = 0; v.field_rects() && i < v.rect_count(); ++i) {
    const TRW_RECT a = v.rect(i);
    testkit::FormBox b{INT32_MAX, INT32_MAX, INT32_MIN, INT32_MIN};
    for (const auto& [x, y] : {std::pair{a.x1, a.y1}, std::pair{a.x2, a.y1}, std::pair{a.x1, a.y2}, std::pair{a.x2, a.y2}}) {
      const TRW_POINT q = pmtest::grid_point(m.grid, x, y);
      b = testkit::FormBox{std::min(b.x1, q.x), std::min(b.y1, q.y), std::max(b.x2, q.x), std::max(b.y2, q.y)};
    }
    const int cm = static_cast<int>(10 * mm);
    regions.push_back(testkit::FormBox{b.x1 - cm, b.y1 - cm, b.x2 + cm, b.y2 + cm});
  }
  ASSERT_FALSE(regions.empty());

  Erasure e;
  const int w = before.width();
  for (int y = 0; y < before.height(); ++y)
    for (int x = 0; x < w; ++x) {
      const size_t i = static_cast<size_t>(y) * w + x;
      if (t.form.get(x, y) && t.fields.get(x, y) && to_fill[i] > near_fill) {
        ++e.form;
        e.form_white += !drop.get(x, y);
      }
      if (t.fill.get(x, y) && to_form[i] > near_form) {
        ++e.fill;
        e.fill_black += drop.get(x, y);
      }
      if (drop.get(x, y) != before.get(x, y)) {
        bool near = false;
        for (const testkit::FormBox& b : regions) near = near || (x >= b.x1 && x <= b.x2 && y >= b.y1 && y <= b.y2);
        e.outside_changed += !near;
      }
    }
  ASSERT_GT(e.form, ruled ? 500 : 50);
  ASSERT_GT(e.fill, 500);
  const double form_white = static_cast<double>(e.form_white) / e.form;
  const double fill_black = static_cast<double>(e.fill_black) / e.fill;
  RecordProperty("form_white", std::to_string(form_white));
  RecordProperty("fill_black", std::to_string(fill_black));
  EXPECT_GE(form_white, 0.99) << e.form_white << " of " << e.form;
  EXPECT_GE(fill_black, 0.98) << e.fill_black << " of " << e.fill;
  EXPECT_EQ(e.outside_changed, 0);

  if (!ruled) return;
  // Strokes across the rule lines inside the reading fields stay whole:
  // what is left of each lies in one 8-connected component of the dropout
  // image.
  const std::vector<testkit::FormBox> crossing = pmtest::field_strokes(form.canvas);
  const int sw = testkit::fill_stroke_px(c.dpi);
  ScanCase clean = c.scan;
  clean.noise = 0;
  // The strokes lie apart, so each is one piece of their drawing alone.
  const std::vector<pmtest::Piece> mine = pmtest::pieces_on_lines(
      pmtest::page_bitmap(pmtest::scan_of(pmtest::with_field_strokes(pmtest::blank_like(form.canvas)), clean)), t.form,
      t.fields);
  ASSERT_EQ(mine.size(), crossing.size());
  int whole = 0;
  for (const pmtest::Piece& k : mine) {
    const bool ok = pmtest::piece_in_one_component(drop, k, static_cast<int>(mm));
    whole += ok ? 1 : 0;
    if (!ok) write_piece_png(before, drop, k, case_name(c) + "_stroke" + std::to_string(&k - mine.data()));
  }
  RecordProperty("strokes_whole", std::to_string(whole) + "/" + std::to_string(crossing.size()));
  // Every stroke across the dashed line too, at 400 dpi as at 200: the
  // line is paired whole there, and its crossings are painted back.
  if (std::string(c.scan.name) == "plain")
    EXPECT_EQ(whole, static_cast<int>(crossing.size()));
  else
    EXPECT_GE(whole * 10, static_cast<int>(crossing.size()) * 9) << whole << " of " << crossing.size();

  // The characters of the fill-ins that meet those lines: a glyph whose
  // junction or whose stroke lies on a line loses that part with the line,
  // so how many stay in one piece is a figure, not a bound.
  const std::vector<pmtest::Piece> pieces = pmtest::pieces_on_lines(t.fill, t.form, t.fields);
  int pieces_whole = 0;
  for (const pmtest::Piece& k : pieces) pieces_whole += pmtest::piece_in_one_component(drop, k, static_cast<int>(mm));
  RecordProperty("characters_whole", std::to_string(pieces_whole) + "/" + std::to_string(pieces.size()));

  // The long flourishes cross the tables' rules, the borders of the fields,
  // mostly at a slant; how many stay whole is a figure, not a bound.
  std::vector<testkit::FormBox> strokes;
  (void)testkit::fill_application_form(form, 7, &strokes);
  testkit::FormCanvas alone = pmtest::blank_like(form.canvas);
  for (const testkit::FormBox& k : strokes) alone.stroke(k.x1, k.y1, k.x2, k.y2, sw);
  ScanCase plain = c.scan;
  plain.noise = 0;
  const std::vector<pmtest::Piece> flourishes =
      pmtest::pieces_on_lines(pmtest::page_bitmap(pmtest::scan_of(alone, plain)), t.form, testkit::Bitmap());
  int flourish_whole = 0;
  for (const pmtest::Piece& k : flourishes) flourish_whole += pmtest::piece_in_one_component(drop, k, static_cast<int>(mm));
  RecordProperty("flourishes_whole", std::to_string(flourish_whole) + "/" + std::to_string(flourishes.size()));
}

INSTANTIATE_TEST_SUITE_P(Scans, DropoutScan, ::testing::ValuesIn(drop_cases()),
                         [](const auto& info) { return case_name(info.param); });

}  // namespace

namespace {

// ---------------------------------------------------------------------------
// Damaged tables and areas off the page
// ---------------------------------------------------------------------------

TEST(DropoutTable, DamagedFrameLineRecordsAreRefusedBeforeAnyRunIsRead) {
  testkit::Sandbox box;
  const testkit::Scan s = pmtest::scan_of(pmtest::filled_200(), pmtest::kScans[0]);
  struct Case {
    const char* what;
    int32_t first;  // -1: the list's item count
    int16_t count;
    uint8_t direction;
  } cases[] = {
      {"a first run past its list", -1, 1, 0},
      {"a run count reaching past it", -2, 3, 0},
      {"a negative count", 0, -1, 0},
      {"a direction of 2", 0, 1, 2},
  };
  for (const Case& k : cases) {
    RestoredBlock r(pmtest::app_blob());
    ASSERT_EQ(r.status, 0u);
    const TrwDictView v(r.dict);
    ASSERT_GT(v.frame_count(), 0u);
    auto* line = v.at<FRAME_LINE>(v.frame_lines());
    const int32_t items = static_cast<int32_t>(line->direction == 0 ? v.count_a() : v.count_b());
    line->first_run = k.first == -1 ? items : k.first == -2 ? items - 1 : k.first;
    line->run_count = k.count;
    line->direction = k.direction;
    LINE_SET table;
    EXPECT_EQ(trw::dict_line_table(r.dict, &table), 0xE0002402u) << k.what;
    PageImage page = PageImage::of(s);
    TRW_PARAM p = pmtest::default_param();
    MatchOut m;
    pmtest::run_match(&m, &page.rec, r.dict, &p);
    EXPECT_EQ(m.status, 0xE28B2402u) << k.what;
    EXPECT_EQ(m.dropout, nullptr) << k.what;
    EXPECT_EQ(m.grid, nullptr) << k.what;
  }
}

TEST(DropoutTable, AnAreaOffThePageIsSkippedUnlessTheWarningRejects) {
  RestoredBlock r(pmtest::app_blob());
  ASSERT_EQ(r.status, 0u);
  const TrwDictView v(r.dict);
  // The dictionary's mesh moved wholly right of the page.
  TRW_MESH mesh;
  mesh.cols = v.coarse_cols();
  mesh.rows = v.coarse_rows();
  std::vector<MESH_NODE> nodes(static_cast<size_t>(mesh.cols) * mesh.rows);
  for (int32_t rr = 0; rr < mesh.rows; ++rr)
    for (int32_t c = 0; c < mesh.cols; ++c)
      nodes[static_cast<size_t>(rr) * mesh.cols + c] =
          MESH_NODE{static_cast<int16_t>(8 * c + 3000), static_cast<int16_t>(8 * rr), 0, 0, MESH_PLACED};
  mesh.nodes = nodes.data();
  mesh.content = v.native(v.coarse_lineless());
  const testkit::Scan s = pmtest::scan_of(pmtest::filled_200(), pmtest::kScans[0]);
  PageImage page = PageImage::of(s);
  for (const auto& [mode, want] : {std::pair{0, 0u}, std::pair{1, 0xE28B2441u}}) {
    PageImage drop(page);
    TRW_PARAM p = pmtest::default_param();
    p.reject_mode = mode;
    EXPECT_EQ(trw::run_dropout_passes(r.dict, mesh, &page.rec, &drop.rec, &p), want) << mode;
    EXPECT_EQ(drop.bits, page.bits) << "nothing is erased where no area lands";
  }
}

}  // namespace

namespace {

// ---------------------------------------------------------------------------
// Lines printed otherwise than on the form
// ---------------------------------------------------------------------------

// The match's mesh as it left it in the dictionary.
struct StoredMesh {
  std::vector<MESH_NODE> nodes;
  TRW_MESH mesh;
  explicit StoredMesh(TRW_DICT* dict) {
    const TrwDictView v(dict);
    mesh.cols = v.coarse_cols();
    mesh.rows = v.coarse_rows();
    nodes.resize(static_cast<size_t>(mesh.cols) * mesh.rows);
    const uint8_t* e = v.at(v.coarse_entries());
    for (size_t i = 0; i < nodes.size(); ++i, e += 8)
      nodes[i] = MESH_NODE{static_cast<int16_t>(plat::get_le16(e)), static_cast<int16_t>(plat::get_le16(e + 2)), 0, 0,
                           plat::get_le16(e + 6)};
    mesh.nodes = nodes.data();
    mesh.content = v.native(v.coarse_lineless());
  }
};

TEST(DropoutLines, AHeavierLineIsPairedAndABrokenOneTraced) {
  testkit::Sandbox box;
  const testkit::AppForm& form = pmtest::drop_form(DropForm::application, 200);
  RestoredBlock r(pmtest::drop_blob(DropForm::application, 200));
  ASSERT_EQ(r.status, 0u);
  // The member number's boxes: the left side of box 3 printed 2 px heavier,
  // the left side of box 6 without its middle third.
  testkit::AppForm page_form = form;
  testkit::FormCanvas& c = page_form.canvas;
  const int y1 = c.px(89), y2 = c.px(98), heavy = c.px(45 + 9 * 3), broken = c.px(45 + 9 * 6);
  c.fill(heavy + 2, y1, heavy + 3, y2);
  const int third = (y2 - y1 + 1) / 3;
  for (int y = y1 + third; y < y1 + 2 * third; ++y)
    for (int x = broken - 1; x <= broken + 2; ++x) plat::bits::set_b(c.bits(), c.stride(), x, y, false);
  const testkit::FormCanvas filled = testkit::fill_application_form(page_form, 7);
  const testkit::Scan s = pmtest::scan_of(filled, pmtest::kScans[0]);
  PageImage page = PageImage::of(s);
  TRW_PARAM p = pmtest::default_param();
  MatchOut m;
  pmtest::run_match(&m, &page.rec, r.dict, &p);
  ASSERT_EQ(m.status, 0u) << std::hex << m.status;

  // Both lines leave the page, away from the writing.
  const testkit::Bitmap drop = pmtest::image_bitmap(*m.dropout);
  const testkit::Bitmap fill = pmtest::page_bitmap(pmtest::scan_of(pmtest::fill_alone(form, 7), pmtest::kScans[0]));
  const std::vector<int32_t> to_fill = pmtest::distance_thirds(fill);
  for (const int x0 : {heavy, broken}) {
    int64_t n = 0, white = 0;
    for (int y = y1 + 4; y <= y2 - 4; ++y)
      for (int x = x0 - 1; x <= x0 + 4; ++x) {
        if (!c.get(x, y) || to_fill[static_cast<size_t>(y) * drop.width() + x] <= 12) continue;
        ++n;
        white += !drop.get(x, y);
      }
    ASSERT_GT(n, 20) << x0;
    EXPECT_GE(static_cast<double>(white) / n, 0.99) << x0 << ": " << white << " of " << n;
  }

  // Pass 1 pairs the heavier line; the broken one is left to pass 2.
  const StoredMesh sm(r.dict);
  LINE_SET table;
  ASSERT_EQ(trw::dict_line_table(r.dict, &table), 0u);
  const TrwDictView v(r.dict);
  TRW_RECT area{};
  for (uint32_t i = 0; i < v.rect_count(); ++i) {
    const TRW_RECT a = v.rect(i);
    if (a.x1 <= heavy && heavy <= a.x2 && a.y1 <= y1 + 20 && y1 + 20 <= a.y2) area = a;
  }
  ASSERT_GT(area.x2, area.x1);
  TRW_PARAM adjusted = p;
  adjusted.wakusen_para[3] -= static_cast<int8_t>(adjusted.waku_lenhosei);
  adjusted.waku_byte267 = 1;
  adjusted.waku_nbrdist = 0;
  LINE_SET lines, found;
  CANVAS canvas;
  ASSERT_EQ(trw::select_area_lines(&table, &lines, area, false), 0u);
  ASSERT_EQ(trw::line_correspond(sm.mesh, &lines, &page.rec, area, &found, &adjusted, &canvas), 0u);
  int heavy_mark = -2, broken_mark = -2;
  for (int32_t i = 0; i < lines.count; ++i) {
    const FRAME_LINE& l = lines.lines[i];
    if (l.direction != 0 || l.y1 > y1 + 20 || l.y2 < y2 - 20) continue;
    if (std::abs(l.x1 - heavy) <= 2) heavy_mark = static_cast<int32_t>(l.mark);
    if (std::abs(l.x1 - broken) <= 2) broken_mark = static_cast<int32_t>(l.mark);
  }
  EXPECT_GE(heavy_mark, 0) << "the heavier line is paired";
  EXPECT_EQ(broken_mark, -1) << "the broken line is traced";
  trw::free_line_set(&lines);
  trw::free_line_set(&found);
  trw::canvas_free(&canvas);
}

}  // namespace
