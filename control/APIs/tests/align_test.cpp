// Page alignment by sheet edges and base marks: definitions whose extraction
// record is found on their own blank scan, pages rendered shifted and turned
// over a dark backing, and form points converted to where the page truly
// has them.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "Edge_Extract/src/rimfind.h"
#include "control/APIs/tests/pgtest.h"
#include "control/common/cnvimgadr.h"
#include "control/match/adjadrs.h"
#include "control/moji/fldmojrslt.h"
#include "platform/files.h"
#include "testkit/scangen.h"
#include "testkit/sheetfill.h"

namespace {

using pgtest::code;

// Margin of dark backing between the image edge and the sheet corner on the blank scan. The page
// plans add each case's shift to it and size the image as the sheet plus twice this margin, so
// backing shows on every side.
constexpr double kCornerMm = 8;  // the blank's sheet corner on its scan
// Mark side, left-right gap and upper-lower gap for the base-mark sheet, in millimetres.
// extraction_tag converts them to dots for the base-mark search, and the first test expects the
// found gaps within 4 dots of them.
constexpr double kMarkMm = 5;
constexpr double kMarkGapMm = 150;
constexpr double kLowerGapMm = 255;  // the lower mark near the sheet's foot

// Millimetres to dots at the given dpi. For example, 150 mm at 200 dpi gives 1181.1, and callers
// truncate that to 1181 with static_cast<int>.
double dots(double mm, int dpi) { return mm * dpi / 25.4; }

// Edge asks the search for the sheet's width and height; BaseMark asks for the mark size and the
// two gaps between marks.
enum class Method { Edge, BaseMark };

// The fields of the test's form, in sheet millimetres {u, v, w, h}.
struct FieldMm {
  double u, v, w, h;
};
// Ten 70 x 15 mm fields in two columns at u = 25 and u = 115, with rows 48 mm apart from v = 40.
// For example, i = 5 gives u = 115 and v = 40 + 2 * 48 = 136. The last row's foot is at 232 + 15 =
// 247 mm, inside the 297 mm sheet.
std::vector<FieldMm> fields_mm() {
  std::vector<FieldMm> f;
  for (int i = 0; i < 10; ++i) f.push_back({25.0 + (i % 2) * 90, 40.0 + (i / 2) * 48, 70, 15});
  return f;
}

// A sheet as the test prints it: the fields as frames and, for the base-mark
// method, three marks.
testkit::ScanPlan sheet_plan(Method method, int dpi) {
  testkit::ScanPlan plan;
  // The base-mark plan is taken first so that the settings below apply to both methods and
  // override whatever it set for them. The edge plan starts from a default ScanPlan.
  if (method == Method::BaseMark) plan = testkit::base_mark_form(dpi, 0, kMarkMm, kMarkGapMm, kLowerGapMm);
  plan.dpi_x = plan.dpi_y = dpi;
  plan.sheet_w_mm = 210;
  plan.sheet_h_mm = 297;
  plan.backing = true;
  plan.corner_x_mm = plan.corner_y_mm = kCornerMm;
  // The blank keeps zero image sizes; the page plans in the tests set them to the sheet plus twice
  // kCornerMm instead.
  plan.image_w_mm = plan.image_h_mm = 0;
  // Each field becomes a frame, appended after any marks that base_mark_form put on the plan.
  for (const FieldMm& f : fields_mm()) plan.marks.push_back({f.u, f.v, f.w, f.h, 0.4});
  return plan;
}

// The blank's extraction record, found as the editor finds it: the edge
// library's search on the blank scan, corrections 1.
std::string extraction_tag(Method method, const testkit::Scan& blank) {
  // Only dpi_x is read because the plan sets both axes equal.
  const int dpi = blank.plan.dpi_x;
  EDGE_REQ req;
  // Zeroing means every request member this function does not set starts at 0, such as the
  // base-mark members in edge mode and the sheet sizes in base-mark mode.
  std::memset(&req, 0, sizeof req);
  req.mode = 'L';
  req.image = const_cast<uint8_t*>(blank.words.bits.data());
  req.line_bytes = static_cast<uint16_t>(blank.words.stride);
  req.dpi_x = req.dpi_y = static_cast<uint16_t>(dpi);
  req.width = static_cast<uint16_t>(blank.words.width);
  req.height = static_cast<uint16_t>(blank.words.height);
  req.top_disable = req.bottom_disable = req.left_disable = req.right_disable = 10;
  const int sw = static_cast<int>(blank.sheet_width_dots()), sh = static_cast<int>(blank.sheet_height_dots());
  const int mw = static_cast<int>(dots(kMarkMm, dpi)), lr = static_cast<int>(dots(kMarkGapMm, dpi)),
            ub = static_cast<int>(dots(kLowerGapMm, dpi));
  // Both branches give sizes in dots. For example, at 300 dpi the base-mark branch gets mw = 59,
  // lr = 1771 and ub = 3011.
  if (method == Method::Edge) {
    req.swdth = sw;
    req.shigh = sh;
  } else {
    req.markw = req.markh = mw;
    req.lrdist = lr;
    req.ubdist = ub;
  }
  // EXPECT rather than ASSERT: a failed search is reported with its status in hex, but the tag is
  // still built from whatever the request holds.
  EXPECT_EQ(Vesk_Edge_Extract(&req), 1) << std::hex << req.status;
  // The record keeps what the search measured on the blank, so that the
  // page's search is compared with the blank's own measure.
  char tag[256];
  // The edge tag stores the sheet size the search found. The base-mark tag stores the requested
  // mark side mw for both MARK_W and MARK_H, next to the gaps the search found.
  if (method == Method::Edge)
    std::snprintf(tag, sizeof tag, "<EXTRACT SX=%d SY=%d SKEW=%d CNV_SX=%d CNV_SY=%d SWDTH=%d SHIGH=%d CRT_X=1 CRT_Y=1>\n",
                  req.sx, req.sy, req.skew, req.pos_x, req.pos_y, req.found_swdth, req.found_shigh);
  else
    std::snprintf(tag, sizeof tag,
                  "<EXTRACT SX=%d SY=%d SKEW=%d CNV_SX=%d CNV_SY=%d MARK_W=%d MARK_H=%d LR_DIST=%d UB_DIST=%d CRT_X=1 "
                  "CRT_Y=1>\n",
                  req.sx, req.sy, req.skew, req.pos_x, req.pos_y, mw, mw, req.found_lrdist, req.found_ubdist);
  return tag;
}

// The form rectangle of a field on the blank scan, in form dots.
CNV_RECT form_rect(const testkit::Scan& blank, const FieldMm& f) {
  // page_point maps sheet millimetres to scan dots. The field's top-left and bottom-right corners
  // are rounded to whole dots.
  const testkit::PointD a = blank.page_point(f.u, f.v), b = blank.page_point(f.u + f.w, f.v + f.h);
  // CNV_RECT is brace-initialised in the order left, top, right, bottom.
  return CNV_RECT{static_cast<int32_t>(std::lround(a.x)), static_cast<int32_t>(std::lround(a.y)),
                  static_cast<int32_t>(std::lround(b.x)), static_cast<int32_t>(std::lround(b.y))};
}

// A definition of the form with its sheet method and extraction record.
std::string definition_text(Method method, const testkit::Scan& blank) {
  const int dpi = blank.plan.dpi_x;
  // The same keyword is used for both ID_RCG and PAGE_RCG.
  const char* kw = method == Method::Edge ? "EDGE" : "BASEMARK";
  // FMT_UNIT is the blank's dpi, so the RECT values below are in the same dots as the blank scan.
  std::string t = "<FMT_VER VER=3>\n<FMT_UNIT X=" + std::to_string(dpi) + " Y=" + std::to_string(dpi) +
                  ">\n<IMG SRC=\"f01.tif\">\n<SHEET SRC=\"f01.skl\">\n<FMT_BODY TITLE=\"form 01\">\n"
                  "<FMT_SHT ID_RCG=" + kw + " PAGE_RCG=" + kw + " SID=\"01\">\n" + extraction_tag(method, blank);
  int seq = 1;
  for (const FieldMm& f : fields_mm()) {
    const CNV_RECT r = form_rect(blank, f);
    // Only the first field is the sheet-ID field: printed, ID=SID, two columns. Every other field
    // is handwritten with eight columns.
    const bool id = seq == 1;
    t += "<FIELD NAME=\"F" + std::to_string(seq) + "\" SEQ=" + std::to_string(seq) +
         (id ? " TYPE=RECOG RCG_TYPE=PRINT_ANK_B ID=SID CAT=NUM>\n" : " TYPE=RECOG RCG_TYPE=HAND_ANK CAT=NUM>\n");
    // U/D come from the rectangle's top/bottom and L/R from its left/right.
    t += "\t<RECT U=" + std::to_string(r.top) + " D=" + std::to_string(r.bottom) + " L=" + std::to_string(r.left) +
         " R=" + std::to_string(r.right) + (id ? " TYPE=FIX_PRINT_ANK COLS=2>\n" : " TYPE=FIX_HAND_ANK COLS=8>\n") +
         "\t</RECT>\n</FIELD>\n";
    ++seq;
  }
  return pgtest::crlf(t);
}

// Where a form point truly lands on a page rendered from the same sheet.
testkit::PointD truth(const testkit::Scan& blank, const testkit::Scan& page, double x, double y) {
  // Inverts the blank's placement, which is unturned with its corner at corner_x_mm and
  // corner_y_mm, to get sheet millimetres, then asks the page where those lie. For example, x =
  // 200 at 200 dpi is 25.4 mm, minus the 8 mm corner gives 17.4 mm on the sheet.
  const double u = x * 25.4 / blank.plan.dpi_x - blank.plan.corner_x_mm;
  const double v = y * 25.4 / blank.plan.dpi_y - blank.plan.corner_y_mm;
  return page.page_point(u, v);
}

std::string png_path(const std::string& name) {
  // Keeps everything up to and including the last '/'. If there is none, rfind returns npos, npos
  // + 1 wraps to 0, and the bare name is used.
  const std::string exe = plat::executable_path();
  return exe.substr(0, exe.rfind('/') + 1) + name;
}

// The working page with the converted rectangles drawn in red.
void write_overlay(const CImage& work, const std::vector<CNV_RECT>& rects, const std::string& name) {
  // Rebuilt from the work page's byte-order bits; set pixels are drawn black before the rectangles
  // go on top.
  const testkit::Bitmap page =
      testkit::Bitmap::from_byte_order(work.GetBits(), work.GetBytesPerLine(), work.GetWidth(), work.GetHeight());
  testkit::RgbImage img(page.width(), page.height());
  for (int y = 0; y < page.height(); ++y)
    for (int x = 0; x < page.width(); ++x)
      if (page.get(x, y)) img.set(x, y, 0, 0, 0);
  for (const CNV_RECT& r : rects) {
    img.line(r.left, r.top, r.right, r.top, 1, 255, 0, 0);
    img.line(r.right, r.top, r.right, r.bottom, 1, 255, 0, 0);
    img.line(r.right, r.bottom, r.left, r.bottom, 1, 255, 0, 0);
    img.line(r.left, r.bottom, r.left, r.top, 1, 255, 0, 0);
  }
  img.write_png(png_path(name));
}

// The fixture owns the open library in block, and TearDown closes it only if it is still set.
// Tests that close it themselves reset block to null so it is not closed twice.
struct Align : ::testing::Test {
  pgtest::Env env;
  PGCTL_LIBRARY* block = nullptr;
  void TearDown() override {
    if (block) {
      EXPECT_EQ(Q4vaCloseLibrary(block), 1);
    }
  }
  // Opens a library with the definitions (two or more are read partly).
  void open(const std::vector<std::string>& texts) {
    block = pgtest::open_definitions(env, texts);
    ASSERT_NE(block, nullptr) << std::hex << code();
  }
  void set_page(const testkit::Bitmap& image, int dpi) {
    ASSERT_EQ(pgtest::set_scanned_page(block, image, dpi, page_bits_), 1) << std::hex << code();
  }
  testkit::Bitmap current_page() const {
    // Swaps the context's page to byte order in place before copying it, so the comparison with a
    // rendered image is made in byte order.
    CImage* p = block->context->page.get();
    p->Swap(CImage::kOrderByte);
    return testkit::Bitmap::from_byte_order(p->GetBits(), p->GetBytesPerLine(), p->GetWidth(), p->GetHeight());
  }
  std::vector<uint8_t> page_bits_;
};

TEST_F(Align, FormPointsLandWhereThePageHasThem) {
  struct Case {
    Method method;
    int dpi;
    double angle, dx_mm, dy_mm;
  };
  // Three cases per method, mixing 200 and 300 dpi, turns of both signs and shifts of up to 5 mm.
  const Case cases[] = {
      {Method::Edge, 200, 0.3, 3, -2},      {Method::Edge, 300, -1.5, -4, 5},
      {Method::Edge, 200, -0.8, 0, 4},      {Method::BaseMark, 200, 1.5, 2, 3},
      {Method::BaseMark, 300, -0.3, -3, -4}, {Method::BaseMark, 200, -1.2, 5, 0},
  };
  for (const Case& c : cases) {
    const bool edge = c.method == Method::Edge;
    SCOPED_TRACE(std::string(edge ? "edges" : "base marks") + " dpi " + std::to_string(c.dpi) + " angle " +
                 std::to_string(c.angle));
    const testkit::Scan blank = testkit::render_scan(sheet_plan(c.method, c.dpi));
    const std::string def = definition_text(c.method, blank);
    // The page starts from the same sheet as the blank, then is turned and shifted. Each shift is
    // under kCornerMm, so before turning the sheet stays inside the enlarged image.
    testkit::ScanPlan plan = sheet_plan(c.method, c.dpi);
    plan.angle_deg = c.angle;
    plan.corner_x_mm += c.dx_mm;
    plan.corner_y_mm += c.dy_mm;
    plan.image_w_mm = blank.plan.sheet_w_mm + 2 * kCornerMm;
    plan.image_h_mm = blank.plan.sheet_h_mm + 2 * kCornerMm;
    plan.noise = 0.002;
    // Derives a noise seed from the case's dpi and angle; the six cases give six different seeds.
    plan.seed = static_cast<uint32_t>(c.dpi + 7 * (c.angle + 2) * 10);
    const testkit::Scan page = testkit::render_scan(plan);

    // Two definitions: each is read only up to its sheet-ID field first.
    open({def, def});
    // Before alignment the first definition's head status is 1; after it, the chosen form is
    // expected to have another status, having been read in full.
    ASSERT_EQ(block->context->forms.Get(0)->head_Get_sts(), 1);
    set_page(page.image, c.dpi);
    int32_t slot = 0;
    // adjadrs reports in slot which form matched the page; the checks below read that form.
    ASSERT_EQ(pgctl::adjadrs(block->context, 2, &slot), 1) << std::hex << code();
    PGCTL_CONTEXT* ctx = block->context;
    const CTBFMT_HEAD* form = ctx->forms.Get(slot);
    ASSERT_NE(form, nullptr);
    EXPECT_NE(form->head_Get_sts(), 1);  // read in full
    // Alignment must leave an edge record and a working page and no position grid. Conversion then
    // goes through the edge record, since a grid would take precedence over it.
    ASSERT_TRUE(ctx->has_edge_record);
    ASSERT_TRUE(ctx->work_page);
    EXPECT_EQ(ctx->position_grid, nullptr);

    // The form's set is the extraction record's; the page's the search's.
    const CTBFMT_EXTR* extr = form->head_Get_extrcp();
    ASSERT_NE(extr, nullptr);
    // The form's set is exactly scale 1, with origin and skew copied from the extraction record.
    // The page's scales are only near 1 because they are measured on the page at the same dpi.
    EXPECT_EQ(ctx->edge_record.form.x_scale, 1.0);
    EXPECT_EQ(ctx->edge_record.form.y_scale, 1.0);
    EXPECT_EQ(ctx->edge_record.form.origin_x, extr->extr_Get_sx());
    EXPECT_EQ(ctx->edge_record.form.origin_y, extr->extr_Get_sy());
    EXPECT_EQ(ctx->edge_record.form.skew, extr->extr_Get_skew());
    EXPECT_NEAR(ctx->edge_record.page.x_scale, 1.0, 0.01);
    EXPECT_NEAR(ctx->edge_record.page.y_scale, 1.0, 0.01);
    if (edge) {
      // By edges, the page origin must be within 8 dots of the rendered sheet corner, and the
      // reference marks must stay all zero.
      const testkit::PointD corner = page.corner();
      EXPECT_NEAR(ctx->edge_record.page.origin_x, corner.x, 8);
      EXPECT_NEAR(ctx->edge_record.page.origin_y, corner.y, 8);
      TRW_REFMARKS none{};
      EXPECT_EQ(std::memcmp(&ctx->refmarks, &none, sizeof none), 0);
    } else {
      // By base marks, the reference marks are filled as follows: size from the extraction record,
      // position equal to the page origin, gaps within 4 dots of the millimetre gaps, and slope_lr
      // the reciprocal of the page skew.
      const TRW_REFMARKS& m = ctx->refmarks;
      EXPECT_EQ(m.mark_width, extr->extr_Get_markw());
      EXPECT_EQ(m.mark_height, extr->extr_Get_markh());
      EXPECT_EQ(m.mark_x, ctx->edge_record.page.origin_x);
      EXPECT_EQ(m.mark_y, ctx->edge_record.page.origin_y);
      EXPECT_NEAR(m.dist_lr, dots(kMarkGapMm, c.dpi), 4);
      EXPECT_NEAR(m.dist_tb, dots(kLowerGapMm, c.dpi), 4);
      EXPECT_FLOAT_EQ(m.slope_lr, 1.0f / static_cast<float>(ctx->edge_record.page.skew));
      EXPECT_EQ(m.slope_tb, 0.0f);
      for (int32_t w : m.reserved) EXPECT_EQ(w, 0);
    }

    // Within 3 dots. What is left is the edge library's arithmetic: each of
    // the two mappings truncates twice, and the scales come from whole-dot
    // sizes and gaps, a dot in 1,200 either way.
    const double tolerance = 3.0;
    std::vector<CNV_RECT> drawn;
    double worst = 0;
    for (const FieldMm& f : fields_mm()) {
      const CNV_RECT r = form_rect(blank, f);
      // Each corner is converted on its own, and the largest error on either axis is kept in
      // worst.
      for (const TRW_POINT p : {TRW_POINT{r.left, r.top}, TRW_POINT{r.right, r.top}, TRW_POINT{r.left, r.bottom},
                                TRW_POINT{r.right, r.bottom}}) {
        TRW_POINT got{};
        ASSERT_EQ(pgctl::cnvimgadr_point(p, &got, nullptr, &ctx->edge_record, ctx->work_page.get()), 1);
        const testkit::PointD want = truth(blank, page, p.x, p.y);
        worst = std::max({worst, std::fabs(got.x - want.x), std::fabs(got.y - want.y)});
      }
      CNV_RECT got{};
      // The page is turned, so a converted rectangle is compared with the bounding box of the four
      // true corners: the smallest x and y for left and top, the largest for right and bottom.
      ASSERT_EQ(pgctl::cnvimgadr_rect(r, &got, nullptr, &ctx->edge_record, ctx->work_page.get()), 1);
      const testkit::PointD a = truth(blank, page, r.left, r.top), b = truth(blank, page, r.right, r.top),
                            cc = truth(blank, page, r.left, r.bottom), d = truth(blank, page, r.right, r.bottom);
      EXPECT_NEAR(got.left, std::min(a.x, cc.x), tolerance);
      EXPECT_NEAR(got.top, std::min(a.y, b.y), tolerance);
      EXPECT_NEAR(got.right, std::max(b.x, d.x), tolerance);
      EXPECT_NEAR(got.bottom, std::max(cc.y, d.y), tolerance);
      drawn.push_back(got);
    }
    EXPECT_LE(worst, tolerance);
    std::printf("[ align ] %s %d dpi %+.1f degrees: worst form point %.2f dots\n", edge ? "edges" : "base marks",
                c.dpi, c.angle, worst);
    char name[96];
    // For example, "align_edges_200_+0.3.png".
    std::snprintf(name, sizeof name, "align_%s_%d_%+.1f.png", edge ? "edges" : "marks", c.dpi, c.angle);
    write_overlay(*ctx->work_page, drawn, name);
    // Closed per case, and block is reset so the next open assigns a fresh library and TearDown
    // does not close this one again.
    EXPECT_EQ(Q4vaCloseLibrary(block), 1);
    block = nullptr;
  }
}

TEST_F(Align, QuarterTurnedPageIsFoundOnTheSecondTry) {
  const testkit::Scan blank = testkit::render_scan(sheet_plan(Method::Edge, 200));
  open({definition_text(Method::Edge, blank)});
  testkit::ScanPlan plan = sheet_plan(Method::Edge, 200);
  plan.angle_deg = 0.5;
  const testkit::Scan page = testkit::render_scan(plan);
  // The page is rendered upright and only then turned, so the expected page after alignment is
  // page.image itself.
  set_page(testkit::turned_clockwise(page.image, -1), 200);
  // Clearing the trace makes traces[0] the first record written by this adjadrs call.
  pgtest::clear_trace();
  int32_t slot = 0;
  ASSERT_EQ(pgctl::adjadrs(block->context, 2, &slot), 1) << std::hex << code();
  EXPECT_EQ(code(), 0x61232200u);
  // The write-back flag and the page comparison show the context's page was turned back to the
  // rendered orientation.
  EXPECT_NE(block->context->page_flags & kPageWriteBack, 0u);
  EXPECT_TRUE(current_page() == page.image);
  const auto traces = pgtest::trace_records();
  ASSERT_GE(traces.size(), 1u);
  EXPECT_EQ(traces[0].module, 0x121u);
}

TEST_F(Align, PagesTheEdgeSearchCannotFitFailAsTheyShould) {
  const testkit::Scan blank = testkit::render_scan(sheet_plan(Method::Edge, 200));
  const std::string def = definition_text(Method::Edge, blank);

  // A 300 dpi page against a 200 dpi form: at once, unturned.
  {
    open({def});
    // The definition was built at 200 dpi, so this 300 dpi page must fail at once, leave the page
    // untouched and leave no edge record or working page.
    testkit::ScanPlan plan = sheet_plan(Method::Edge, 300);
    const testkit::Scan page = testkit::render_scan(plan);
    set_page(page.image, 300);
    pgtest::clear_trace();
    int32_t slot = 0;
    EXPECT_EQ(pgctl::adjadrs(block->context, 2, &slot), 0);
    EXPECT_EQ(code(), 0xE12122A2u);
    EXPECT_TRUE(current_page() == page.image);
    EXPECT_FALSE(block->context->has_edge_record);
    EXPECT_FALSE(block->context->work_page);
    EXPECT_EQ(Q4vaCloseLibrary(block), 1);
    block = nullptr;
  }

  // A sheet 15 % wider than defined: four tries, back in its first
  // orientation; a width margin of 20 % lets it pass.
  testkit::ScanPlan plan = sheet_plan(Method::Edge, 200);
  // 210 mm * 1.15 = 241.5 mm wide.
  plan.sheet_w_mm *= 1.15;
  const testkit::Scan wide = testkit::render_scan(plan);
  open({def});
  set_page(wide.image, 200);
  pgtest::clear_trace();
  int32_t slot = 0;
  EXPECT_EQ(pgctl::adjadrs(block->context, 2, &slot), 0);
  EXPECT_EQ(code(), 0xE12522A3u);
  EXPECT_TRUE(current_page() == wide.image);
  std::vector<pgtest::TraceRecord> tries;
  // Only two-word records from module 0x121 count as tries; each of the first four must carry the
  // failure code.
  for (const auto& t : pgtest::trace_records())
    if (t.module == 0x121 && t.words.size() == 2) tries.push_back(t);
  ASSERT_GE(tries.size(), 4u);
  for (size_t i = 0; i < 4; ++i) EXPECT_EQ(tries[i].words[0], 0xE12522A3u) << i;

  // With the margin raised to 20, the same context is aligned again and the 15 % wider sheet now
  // passes.
  env.sb.set_dword(HKEY_LOCAL_MACHINE, testkit::family("Scanner\\TESTSCAN"), "DiffWidthMargin", 20);
  EXPECT_EQ(pgctl::adjadrs(block->context, 2, &slot), 1) << std::hex << code();
  EXPECT_TRUE(block->context->has_edge_record);
}

// Records what the field driver receives, and hands each record its
// result space.
struct RecordingDriver final : pgtest::RecordingEngines {
  // Every record handed to FieldRcgCntl is copied into seen, in order.
  std::vector<FLDFMT> seen;
  // Stays true only while every record has an image whose flags equal 16.
  bool word_order = true;
  uint32_t FieldRcgCntl(FLDFMT** fields, DIC_LIST*, void* buffer, uint32_t) override {
    uint8_t* out = static_cast<uint8_t*>(buffer);
    // The field list ends with a null pointer.
    for (FLDFMT** p = fields; *p != nullptr; ++p) {
      seen.push_back(**p);
      if ((*p)->image == nullptr || (*p)->image->flags != 16) word_order = false;
      (*p)->result = reinterpret_cast<FLDRSLT_HDR*>(out);
      // Each record's result space is carved from the buffer in turn. For example, a record with
      // 40 outputs takes 40 * 52 + 8 = 2088 bytes before the next one starts.
      out += (*p)->outputs * 52 + 8;
    }
    return 0;
  }
};

// A filled sheet at 240 dpi, turned a little and aligned by its edges: the
// records the driver receives are the hand-computed ones, and their corners
// lie within 3 dots of where the page truly has the rectangles.
TEST_F(Align, RecordsOfAFilledSheetAlignedByItsEdges) {
  constexpr int kDpi = 240;
  struct Field {
    const char* name;
    const char* tag;   // attribute and categories
    const char* rect;  // rectangle type and columns
    testkit::SheetField sheet;
    // What the driver receives.
    uint8_t kind;
    uint16_t positions, outputs, category, cut_flags;
  };
  // Printed fields are 2.54 mm per column and 6 mm high; handwritten ones are 5 mm per column and
  // 8 mm high. For example, ACCOUNT's 20 columns give 50.8 mm, and AMOUNT's 8 give 40 mm.
  auto text = [](double x, double y, int columns, std::u32string t, const char32_t* caption,
                 testkit::FieldFill fill = testkit::FieldFill::Printed) {
    testkit::SheetField f;
    f.x_mm = x;
    f.y_mm = y;
    const bool hand = fill == testkit::FieldFill::Handwritten;
    f.w_mm = (hand ? 5.0 : 2.54) * columns;  // a box per handwritten digit
    f.h_mm = hand ? 8 : 6;
    f.columns = columns;
    f.text = std::move(t);
    f.caption = caption;
    f.fill = fill;
    return f;
  };
  const Field fields[] = {
      {"ID", "RCG_TYPE=PRINT_ANK_B ID=SID CAT=NUM", "FIX_PRINT_ANK COLS=2", text(150, 20, 2, U"01", U"番号"), 0x60,
       2, 4, 0x04, 0x03},
      {"ACCOUNT", "RCG_TYPE=PRINT_ANK_O CAT=NUM", "FREE_PRINT_ANK COLS=20",
       text(25, 60, 20, U"0123456789", U"口座番号"), 0x60, 20, 40, 0x04, 0x9D},
      {"KANA", "RCG_TYPE=PRINT_ANK_O CAT=KAT", "FREE_PRINT_ANK COLS=16", text(25, 90, 16, U"ｶﾞｲｼｬ ﾎﾟｲﾝﾄ", U"フリガナ"),
       0x60, 16, 32, 0x10, 0x9D},
      {"AMOUNT", "RCG_TYPE=HAND_ANK CAT=NUM", "FIX_HAND_ANK COLS=8",
       text(25, 130, 8, U"31415926", U"金額", testkit::FieldFill::Handwritten), 0xA0, 8, 16, 0x04, 0x00},
  };
  std::vector<testkit::SheetField> sheet;
  for (const Field& f : fields) sheet.push_back(f.sheet);
  const testkit::FilledSheet filled = testkit::fill_sheet(sheet, 210, 297, kDpi, 3);
  // image_w_mm and image_h_mm are read after set_sheet_content, so they use the sheet size that
  // call leaves in the plan.
  auto plan_of = [&](const testkit::Bitmap& content) {
    testkit::ScanPlan plan;
    testkit::set_sheet_content(plan, content, kDpi);
    plan.dpi_x = plan.dpi_y = kDpi;
    plan.backing = true;
    plan.corner_x_mm = plan.corner_y_mm = kCornerMm;
    plan.image_w_mm = plan.sheet_w_mm + 2 * kCornerMm;
    plan.image_h_mm = plan.sheet_h_mm + 2 * kCornerMm;
    return plan;
  };
  // The definition's rectangles and extraction record come from the blank content; the page is
  // rendered from the filled content.
  const testkit::Scan blank = testkit::render_scan(plan_of(filled.blank));
  // FMT_UNIT is written as 240 to match kDpi.
  std::string def = "<FMT_VER VER=3>\n<FMT_UNIT X=240 Y=240>\n<IMG SRC=\"f01.tif\">\n<SHEET SRC=\"f01.skl\">\n"
                    "<FMT_BODY TITLE=\"form 01\">\n<FMT_SHT ID_RCG=EDGE PAGE_RCG=EDGE SID=\"01\">\n" +
                    extraction_tag(Method::Edge, blank);
  // Kept so the driver's corners can later be checked against the truth for the same rectangles.
  std::vector<CNV_RECT> rects;
  for (size_t i = 0; i < std::size(fields); ++i) {
    const testkit::SheetField& s = fields[i].sheet;
    rects.push_back(form_rect(blank, FieldMm{s.x_mm, s.y_mm, s.w_mm, s.h_mm}));
    const CNV_RECT& r = rects.back();
    def += std::string("<FIELD NAME=\"") + fields[i].name + "\" SEQ=" + std::to_string(i + 1) + " TYPE=RECOG " +
           fields[i].tag + ">\n\t<RECT U=" + std::to_string(r.top) + " D=" + std::to_string(r.bottom) +
           " L=" + std::to_string(r.left) + " R=" + std::to_string(r.right) + " TYPE=" + fields[i].rect +
           ">\n\t</RECT>\n</FIELD>\n";
  }
  testkit::ScanPlan plan = plan_of(filled.filled);
  plan.angle_deg = 0.4;
  plan.corner_x_mm += 2;
  plan.corner_y_mm -= 1.5;
  plan.noise = 0.001;
  const testkit::Scan page = testkit::render_scan(plan);
  open({pgtest::crlf(def)});
  set_page(page.image, kDpi);
  int32_t slot = 0;
  ASSERT_EQ(pgctl::adjadrs(block->context, 2, &slot), 1) << std::hex << code();
  PGCTL_CONTEXT* ctx = block->context;
  CTBFMT_HEAD* form = ctx->forms.Get(slot);
  ASSERT_NE(form, nullptr);
  ASSERT_TRUE(ctx->has_edge_record);

  RecordingDriver driver;
  {
    pgtest::EnginesScope scope(&driver);
    pgtest::ZeroTemplates tpl;
    TRW_PARAM param{};
    static uint8_t no_dictionary;
    // A non-null address stands in for the dictionary list; RecordingDriver ignores its DIC_LIST
    // argument.
    DIC_LIST* dic = reinterpret_cast<DIC_LIST*>(&no_dictionary);
    // marks is built first because part is constructed with its address.
    pgctl::FldMrkRslt marks(ctx->page.get(), ctx->work_page.get(), pgctl::kPageMethodEdge, nullptr, &param,
                            &ctx->edge_record, form->head_Get_fldcnt());
    pgctl::FldMojRslt part(&marks, ctx->page.get(), ctx->work_page.get(), pgctl::kPageMethodEdge, nullptr,
                           &ctx->edge_record, &param, dic, form->head_Get_fldcnt(), 1, tpl.formats);
    ASSERT_EQ(part.Recognise(*form, 2), 1) << std::hex << code();
    ASSERT_EQ(driver.seen.size(), std::size(fields));
    EXPECT_TRUE(driver.word_order);
    double worst = 0;
    for (size_t i = 0; i < std::size(fields); ++i) {
      const Field& w = fields[i];
      const FLDFMT& f = driver.seen[i];
      SCOPED_TRACE(w.name);
      // Each field's first result index equals its position in the list.
      EXPECT_EQ(part.FirstResult(w.name), static_cast<int32_t>(i));
      EXPECT_EQ(f.kind, w.kind);
      EXPECT_EQ(f.positions, w.positions);
      EXPECT_EQ(f.outputs, w.outputs);
      EXPECT_EQ(f.category, w.category);
      EXPECT_EQ(f.cut_flags, w.cut_flags);
      EXPECT_EQ(f.strictness, 5);
      EXPECT_EQ(f.out_code, 'A');
      // Corners top-left, bottom-left, top-right, bottom-right.
      const CNV_RECT& r = rects[i];
      const testkit::PointD want[4] = {truth(blank, page, r.left, r.top), truth(blank, page, r.left, r.bottom),
                                       truth(blank, page, r.right, r.top), truth(blank, page, r.right, r.bottom)};
      for (int k = 0; k < 4; ++k)
        worst = std::max({worst, std::fabs(f.corners[k].x - want[k].x), std::fabs(f.corners[k].y - want[k].y)});
    }
    EXPECT_LE(worst, 3.0);
    std::printf("filled sheet at 240 dpi aligned by its edges: corners within %.2f dots\n", worst);
  }
  // The sheet's truth holds every character drawn.
  for (size_t i = 0; i < std::size(fields); ++i) {
    std::u32string want = fields[i].sheet.text;
    // Spaces are removed from the expected text, as in KANA, before comparing with the sheet's
    // truth.
    std::erase(want, U' ');
    EXPECT_EQ(filled.truth[i].text, want) << fields[i].name;
  }
  // Only the working page is drawn; no rectangles are passed.
  write_overlay(*ctx->work_page, {}, "align_filled_240.png");
}

}  // namespace
