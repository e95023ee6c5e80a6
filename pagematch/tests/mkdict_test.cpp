// Dictionary making end to end: window selection, the whole dictionary and
// its restore, reference marks, and the strategy dispatch on filled scans.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>

#include "pagematch/almatch/aldicmk.h"
#include "pagematch/isrch/src/isplace.h"
#include "pagematch/reform/mkstage.h"
#include "pagematch/reform/trwdict.h"
#include "pagematch/reform/winsel.h"
#include "pagematch/tests/mkfixture.h"
#include "testkit/sandbox.h"
#include "testkit/scangen.h"

namespace {

using pmtest::MadeDict;
using pmtest::VmBlock;

const std::string kTrwKey = "SOFTWARE\\Korvant\\Quorrel\\TrwMatch";

// Owns the window list returned by mkdic_select_windows and releases it with std::free when the
// test ends.
struct WinList {
  TRW_WINLIST* p = nullptr;
  ~WinList() { std::free(p); }
};

// ---------------------------------------------------------------------------
// Windows
// ---------------------------------------------------------------------------
TEST(Windows, ApplicationFormWindows) {
  const testkit::AppForm& f = pmtest::app_form(200);
  std::vector<testkit::FormField> fields = f.fields;
  // Operator fields of kind 6 get the 0x40 bit as well. The check on the first two windows below
  // is made with this bit set.
  for (auto& fl : fields)
    if (fl.kind == 6) fl.kind = 6 | 0x40;
  MadeDict d(f.canvas, fields);
  ASSERT_EQ(d.make_features(), 0u);
  const FTR_WORK* w = d.features.ftr();
  WinList wl;
  // Selects windows from the feature block, the field list and the parameters. The list is
  // expected to hold at least five windows.
  ASSERT_EQ(trw::mkdic_select_windows(w, &d.list, &d.param, &wl.p), 0u);
  ASSERT_GE(wl.p->count, 5u);
  // Operator windows first: the mark, then the title.
  EXPECT_EQ(wl.p->win[0].score, 4096);
  EXPECT_EQ(wl.p->win[0].flags & ~1, 24);
  EXPECT_EQ(wl.p->win[1].score, 3800);
  EXPECT_EQ(wl.p->win[1].flags & ~1, 16);
  // The field whose low five kind bits are 4 is kept. Its rectangle, in full-resolution pixels, is
  // the area no selected window may lie in.
  const TRW_FLDRECT* ignore = nullptr;
  for (const TRW_FLDRECT& r : d.rects)
    if ((r.kind & 31) == 4) ignore = &r;
  ASSERT_NE(ignore, nullptr);
  // Windows are placed on the quarter-size image, so each 32-pixel window must fit inside a
  // quarter of the feature image's width and height.
  const int qw = w->image_a.width / 4, qh = w->image_a.height / 4;
  bool seen_ambiguous = false;
  for (uint32_t i = 2; i < wl.p->count; ++i) {
    const TRW_WINDOW& win = wl.p->win[i];
    EXPECT_GE(win.x, 0);
    EXPECT_GE(win.y, 0);
    EXPECT_LE(win.x + 32, qw);
    EXPECT_LE(win.y + 32, qh);
    // Each class cell covers 2×2 quarter pixels, so a window from y to y+31 spans cells y/2 to
    // (y+31)/2. For example y = 10 gives rows 5 to 20. No cell under it may be of class 1 or 2.
    for (int r = win.y / 2; r <= (win.y + 31) / 2; ++r)
      for (int c = win.x / 2; c <= (win.x + 31) / 2; ++c) {
        const uint8_t k = w->classes[r * w->cols + c].cls;
        EXPECT_FALSE(k == 1 || k == 2) << "window " << i << " over halftone";
      }
    // A quarter-scale window covers full-resolution pixels 4x to 4x+127. It counts as inside the
    // ignore area only when all four edges are within the rectangle.
    const bool in_ignore = 4 * win.x >= ignore->left && 4 * win.y >= ignore->top &&
                           4 * win.x + 127 <= ignore->right && 4 * win.y + 127 <= ignore->bottom;
    EXPECT_FALSE(in_ignore);
    // Once an ambiguous window appears, every later one must be ambiguous too, so unique windows
    // all come first.
    if (win.flags & 1) seen_ambiguous = true;
    if (seen_ambiguous) {
      EXPECT_TRUE(win.flags & 1) << "unique window after an ambiguous one";
    }
  }
}

// A solid 5 mm stamp with a notch in one corner.
void stamp(testkit::FormCanvas& c, double x, double y, bool notch_left) {
  // Fills a 5 mm square. The px conversion is end-exclusive, hence the -1 on the far edges.
  c.fill(c.px(x), c.px(y), c.px(x + 5) - 1, c.px(y + 5) - 1);
  const double nx = notch_left ? x : x + 3;
  // Clears a 2 mm square in the top-left corner, or at x+3 mm (the top-right corner). Pixels are
  // packed eight to a byte with the leftmost pixel in the high bit, so pixel px is bit 0x80 >> (px
  // % 8) of byte px / 8.
  for (int py = c.px(y); py < c.px(y + 2); ++py)
    for (int px = c.px(nx); px < c.px(nx + 2); ++px) c.bits()[static_cast<size_t>(py) * c.stride() + px / 8] &= static_cast<uint8_t>(~(0x80 >> (px % 8)));
}

TEST(Windows, EqualStampsAreLookAlikes) {
  testkit::FormCanvas c(160, 90, 200);
  stamp(c, 40, 50, true);
  stamp(c, 50, 50, true);
  stamp(c, 120, 50, false);
  MadeDict d(c, {});
  d.make_features();
  TRW_IMAGE b;
  ASSERT_EQ(trw::quarter_reduce(&b, &d.features.ftr()->image_a, 2, 0), 0u);
  // Dots per meter for 200 dpi: 200 × 39.37 gives 7874 after truncation.
  const int32_t dpm = static_cast<int32_t>(200 * 39.37007874015748);
  // Converts a millimetre position to the quarter-size image and steps six quarter pixels up and
  // to the left of the stamp's corner.
  auto at = [&](double x, double y) { return trw::WPOINT{c.px(x) / 4 - 6, c.px(y) / 4 - 6}; };
  const trw::WPOINT p1 = at(40, 50), p2 = at(50, 50);
  trw::WPOINT q{0, 0};
  // A return of 1 means a look-alike was found. q must then land within two quarter pixels of the
  // other equal stamp, and the test holds in both directions.
  EXPECT_EQ(trw::lookalike_test(&b, p1, &q, dpm, 0), 1);
  EXPECT_LE(std::abs(q.x - p2.x), 2);
  EXPECT_LE(std::abs(q.y - p2.y), 2);
  EXPECT_EQ(trw::lookalike_test(&b, p2, &q, dpm, 0), 1);
  EXPECT_LE(std::abs(q.x - p1.x), 2);
  EXPECT_LE(std::abs(q.y - p1.y), 2);
  // The stamp with its notch on the other side has nothing like it near.
  EXPECT_EQ(trw::lookalike_test(&b, at(120, 50), &q, dpm, 0), 1024);
  trw::image_free(&b);
}

TEST(Windows, WantedCountZeroAsksForFifty) {
  const testkit::AppForm& f = pmtest::app_form(200);
  MadeDict d(f.canvas, {});
  ASSERT_EQ(d.make_features(), 0u);
  const FTR_WORK* w = d.features.ftr();
  TRW_IMAGE a, b;
  ASSERT_EQ(trw::quarter_reduce(&a, &w->image_a, 3, 2), 0u);
  ASSERT_EQ(trw::quarter_reduce(&b, &w->image_a, 2, 0), 0u);
  double weights[7];
  for (int i = 0; i < 7; ++i) weights[i] = d.param.sld_pp[i];
  const int32_t dpm = static_cast<int32_t>(200 * 39.37007874015748);
  std::vector<trw::WINSEL_OUT> o0(50), o50(50);
  // A wanted count of 0 must select the same windows, byte for byte, as an explicit 50. The output
  // vectors have 50 slots for either call.
  int32_t n0 = 0, n50 = 50;
  ASSERT_EQ(trw::winsel_select(&a, &b, 4, dpm, nullptr, w->classes, w->cols, w->rows, weights, o0.data(), &n0, 50), 0u);
  ASSERT_EQ(trw::winsel_select(&a, &b, 4, dpm, nullptr, w->classes, w->cols, w->rows, weights, o50.data(), &n50, 50), 0u);
  EXPECT_EQ(n0, n50);
  EXPECT_GT(n0, 20);
  for (int i = 0; i < n0; ++i) EXPECT_EQ(std::memcmp(&o0[static_cast<size_t>(i)], &o50[static_cast<size_t>(i)], sizeof o0[0]), 0);
  trw::image_free(&a);
  trw::image_free(&b);
}

TEST(Windows, TooManyOperatorWindowsFailTheDictionary) {
  const testkit::AppForm& f = pmtest::app_form(200);
  std::vector<testkit::FormField> fields;
  // Makes 51 operator fields of 10×10 pixels in rows of ten. Field i = 50 starts the sixth row at
  // x 100, y 1100.
  for (int i = 0; i < 51; ++i) fields.push_back({{100 + 20 * (i % 10), 900 + 40 * (i / 10), 110 + 20 * (i % 10), 910 + 40 * (i / 10)}, 6});
  MadeDict d(f.canvas, fields);
  ASSERT_EQ(d.make_features(), 0u);
  // The failure leaves no dictionary, and the message for that code carries the trace entry that
  // names the exceeded limit.
  EXPECT_EQ(d.make_dict(), 0xE2812401u);
  EXPECT_EQ(d.blob.p, nullptr);
  char text[512];
  Get_trw_Message(0xE2812401u, text, sizeof text);
  EXPECT_NE(std::string(text).find("nuplst > maxbox"), std::string::npos) << text;
}

// ---------------------------------------------------------------------------
// The whole dictionary
// ---------------------------------------------------------------------------
struct Restored {
  // Owns a restored dictionary and releases it with vm_free.
  TRW_DICT* dict = nullptr;
  ~Restored() { vm_free(dict); }
};

// The form's marks are listed top-left, top-right, bottom-left, and the local names follow that
// order as written. Distances are the gaps between mark edges. For example m0 from x 100 to 139
// and m2 starting at 1300 give width 40 and dist_lr 1300 - 139 - 1 = 1160.
TRW_REFMARKS app_marks(const testkit::AppForm& f) {
  const testkit::FormBox& m0 = f.marks[0];  // top left
  const testkit::FormBox& m2 = f.marks[1];  // top right
  const testkit::FormBox& m1 = f.marks[2];  // bottom left
  TRW_REFMARKS r{};
  r.mark_width = m0.x2 - m0.x1 + 1;
  r.mark_height = m0.y2 - m0.y1 + 1;
  r.mark_x = m0.x1;
  r.mark_y = m0.y1;
  r.dist_lr = m2.x1 - m0.x2 - 1;
  r.dist_tb = m1.y1 - m0.y2 - 1;
  return r;
}

TEST(WholeDictionary, ApplicationForm) {
  const testkit::AppForm& f = pmtest::app_form(200);
  MadeDict d(f.canvas, f.fields);
  ASSERT_EQ(d.make_features(), 0u);
  TRW_REFMARKS marks = app_marks(f);
  // Success is judged with TRW_FAILED rather than a zero status, so non-failing status codes are
  // allowed here.
  const TRW_STATUS st = d.make_dict(&marks);
  ASSERT_FALSE(TRW_FAILED(st)) << std::hex << st;
  ASSERT_NE(d.blob.p, nullptr);
  Restored r;
  // The stored dictionary is decoded back into a TRW_DICT, which the view below reads.
  ASSERT_EQ(trw_restrdict(d.blob.p, &r.dict), 0u);
  TrwDictView v(r.dict);
  // Image search first, line matching second.
  EXPECT_EQ(v.kind1(), 1);
  EXPECT_EQ(v.kind2(), 2);
  // The line dictionary is the one the feature pass's cleaned image gives.
  const FTR_WORK* w = d.features.ftr();
  pmtest::PageImage a = pmtest::PageImage::of(w->image_a.bits, static_cast<size_t>(w->image_a.bytes), w->image_a.width,
                                              w->image_a.height, static_cast<int>(w->image_a.xdpi));
  float ra, rb;
  // Rebuilds the line dictionary outside make_dict, from the feature pass's image and the black
  // ratios of its cells. Every line and label must then equal the restored dictionary's.
  trw::cell_black_ratios(&a.rec, w->classes, w->cols, w->rows, &ra, &rb);
  pmtest::LineDict ld;
  ASSERT_EQ(TRW_mk_linedic(&a.rec, &ld.ld, 2, 200, ra, rb, &d.param), 0u);
  const trw::LINE_DIC want = ld.view(), got = trw::line_dic_of(r.dict);
  ASSERT_EQ(got.line_count, want.line_count);
  ASSERT_EQ(got.label_count, want.label_count);
  for (int i = 0; i < want.line_count; ++i) {
    const AL_LINE &x = got.lines[i], &y = want.lines[i];
    EXPECT_EQ(std::tie(x.x1, x.y1, x.x2, x.y2, x.kind, x.label, x.above, x.below, x.left, x.right),
              std::tie(y.x1, y.y1, y.x2, y.y2, y.kind, y.label, y.above, y.below, y.left, y.right));
  }
  for (int i = 0; i < want.label_count; ++i) EXPECT_EQ(std::memcmp(&got.labels[i], &want.labels[i], sizeof(AL_LABEL)), 0);
  // The field list as given.
  ASSERT_EQ(v.field_count(), d.rects.size());
  // The field rectangles are stored unchanged, so a byte comparison with the input list is enough.
  EXPECT_EQ(std::memcmp(v.fields(), d.rects.data(), d.rects.size() * sizeof(TRW_FLDRECT)), 0);
  // Frame lines, their erased pixels and the three mark areas.
  trw::DICT_BLOB blob;
  ASSERT_EQ(trw::dict_read_blob(d.blob.p, &blob), 0u);
  EXPECT_TRUE(blob.present(trw::kSecErased));
  EXPECT_TRUE(blob.present(trw::kSecFrames));
  ASSERT_TRUE(blob.present(trw::kSecMarks));
  EXPECT_EQ(v.mark_count(), 3u);
}

TEST(WholeDictionary, SwitchesLeaveOutSections) {
  const testkit::AppForm& f = pmtest::app_form(200);
  MadeDict d(f.canvas, f.fields);
  ASSERT_EQ(d.make_features(), 0u);
  // Switching frame lines off must leave out both the frame section and the section of erased
  // pixels.
  d.param.wakusen_off = 1;
  TRW_REFMARKS marks = app_marks(f);
  // A zero mark size stands for no reference marks, so the marks section is left out.
  marks.mark_width = marks.mark_height = 0;
  ASSERT_FALSE(TRW_FAILED(d.make_dict(&marks)));
  trw::DICT_BLOB blob;
  ASSERT_EQ(trw::dict_read_blob(d.blob.p, &blob), 0u);
  EXPECT_FALSE(blob.present(trw::kSecErased));
  EXPECT_FALSE(blob.present(trw::kSecFrames));
  EXPECT_FALSE(blob.present(trw::kSecMarks));
}

TEST(WholeDictionary, SameInputsSameBytesAndTheBlockIsNotWritten) {
  const testkit::AppForm& f = pmtest::app_form(200);
  MadeDict d(f.canvas, f.fields);
  ASSERT_EQ(d.make_features(), 0u);
  ASSERT_FALSE(TRW_FAILED(d.make_dict()));
  // The first dictionary's bytes are copied out so they can be compared after the second make_dict
  // replaces the blob.
  const std::vector<uint8_t> first(static_cast<uint8_t*>(d.blob.p), static_cast<uint8_t*>(d.blob.p) + d.blob_size());
  ASSERT_FALSE(TRW_FAILED(d.make_dict()));
  EXPECT_EQ(first, std::vector<uint8_t>(static_cast<uint8_t*>(d.blob.p), static_cast<uint8_t*>(d.blob.p) + d.blob_size()));
  // A later save without the ignore area, on the same block, gives what a
  // fresh block gives.
  std::vector<testkit::FormField> fewer;
  for (const auto& fl : f.fields)
    if (fl.kind != 4) fewer.push_back(fl);
  ASSERT_LT(fewer.size(), f.fields.size());
  // The field list is replaced without the ignore area (kind 4). The list header is rebuilt over
  // the new vector, since it points into it.
  d.rects = pmtest::field_rects(fewer);
  d.list = TRW_FLDRECT_LIST{static_cast<uint32_t>(d.rects.size()), d.rects.data()};
  ASSERT_FALSE(TRW_FAILED(d.make_dict()));
  MadeDict fresh(f.canvas, fewer);
  ASSERT_EQ(fresh.make_features(), 0u);
  ASSERT_FALSE(TRW_FAILED(fresh.make_dict()));
  ASSERT_EQ(d.blob_size(), fresh.blob_size());
  // Reusing the feature block after a save gives the same bytes as a fresh block. So make_dict
  // leaves the block unchanged.
  EXPECT_EQ(std::memcmp(d.blob.p, fresh.blob.p, d.blob_size()), 0);
  // The dictionary without the ignore area must differ from the first one within their common
  // length.
  EXPECT_NE(std::memcmp(d.blob.p, first.data(), std::min<size_t>(first.size(), d.blob_size())), 0);
}

TEST(WholeDictionary, RefusesABlockOfAnotherImageAndABlankPage) {
  const testkit::AppForm& f = pmtest::app_form(200);
  MadeDict d(f.canvas, f.fields);
  testkit::FormCanvas small(100, 80, 200);
  MadeDict other(small, {});
  other.make_features();
  // The form's dictionary is made over a feature block made from a smaller canvas, which must be
  // refused without producing a blob.
  d.features.p = other.features.p;
  EXPECT_EQ(d.make_dict(), 0xE2842402u);
  EXPECT_EQ(d.blob.p, nullptr);
  // Both handles are cleared, as they point at one block.
  d.features.p = nullptr;
  other.features.p = nullptr;
  // The output pointer is preset to a non-null value to show that a refused call sets it to null.
  void* blob = reinterpret_cast<void*>(1);
  EXPECT_EQ(trw_makedict2(&d.img.rec, nullptr, &d.list, nullptr, &blob, &d.param), 0xE2842402u);
  EXPECT_EQ(blob, nullptr);
  // A blank page has no line to match by.
  testkit::FormCanvas blank(210, 297, 200);
  MadeDict b(blank, {});
  // A blank page already reports the failed anchor extraction while making features. Making the
  // dictionary then fails with a different code.
  EXPECT_EQ(b.make_features(), 0xA2802580u);
  EXPECT_EQ(b.make_dict(), 0xE2042420u);
  EXPECT_EQ(b.blob.p, nullptr);
  // An oversized form.
  TRW_IMAGE big = d.img.rec;
  // A width of 8193, one past 8192, is refused as a bad parameter before any other input is looked
  // at; three inputs are null.
  big.width = 8193;
  EXPECT_EQ(trw_makedict2(&big, nullptr, nullptr, nullptr, &blob, &d.param), 0xE2842401u);
}

// ---------------------------------------------------------------------------
// Reference marks
// ---------------------------------------------------------------------------
struct MarkCase {
  double angle;
  double tolerance;
};

class MarkForms : public ::testing::TestWithParam<MarkCase> {};

TEST_P(MarkForms, CornersLieOnTheMarks) {
  const MarkCase k = GetParam();
  testkit::ScanPlan plan = testkit::base_mark_form(200, k.angle, 5, 150, 100);
  const testkit::Scan s = testkit::render_scan(plan);
  pmtest::PageImage page = pmtest::PageImage::of(s);
  // Dots per millimetre at 200 dpi is 7.874. So 5 mm gives 39 after rounding, 150 mm gives 1181
  // and 100 mm gives 787.
  const double dots = 200 / 25.4;
  TRW_REFMARKS r{};
  const testkit::PointD tl = s.page_point(plan.marks[0].x_mm, plan.marks[0].y_mm);
  r.mark_width = r.mark_height = static_cast<int32_t>(std::lround(5 * dots));
  r.mark_x = static_cast<int32_t>(std::lround(tl.x));
  r.mark_y = static_cast<int32_t>(std::lround(tl.y));
  r.dist_lr = static_cast<int32_t>(std::lround(150 * dots));
  r.dist_tb = static_cast<int32_t>(std::lround(100 * dots));
  // The left-to-right slope is the tangent of the scan's tilt, for example about 0.01746 at one
  // degree.
  r.slope_lr = static_cast<float>(std::tan(k.angle * M_PI / 180));
  REFMARK_REC rec{};
  ASSERT_EQ(trw::mkdic_refmark_setup(&page.rec, &r, &rec), 0u);
  EXPECT_EQ(rec.count, 3u);
  float r7;
  // Word 7 of the marks area holds a float stored bit for bit, and it must be the negated slope.
  std::memcpy(&r7, &rec.marks[7], 4);
  EXPECT_EQ(r7, -r.slope_lr);
  // Slot 0 the first mark, 1 the lower one, 2 the right one; corners
  // top-left, bottom-left, bottom-right, top-right.
  const testkit::ScanMark* m[3] = {&plan.marks[0], &plan.marks[2], &plan.marks[1]};
  for (int a = 0; a < 3; ++a) {
    const double u[4] = {m[a]->x_mm, m[a]->x_mm, m[a]->x_mm + 5, m[a]->x_mm + 5};
    const double v[4] = {m[a]->y_mm, m[a]->y_mm + 5, m[a]->y_mm + 5, m[a]->y_mm};
    for (int c = 0; c < 4; ++c) {
      const testkit::PointD t = s.page_point(u[c], v[c]);
      // The corner pixel of the mark lies half a dot inside its outline.
      const double ex = t.x + (c >= 2 ? -0.5 : 0.5) - 0.5, ey = t.y + (c == 1 || c == 2 ? -0.5 : 0.5) - 0.5;
      EXPECT_LE(std::hypot(rec.slots[a][2 * c] - ex, rec.slots[a][2 * c + 1] - ey), k.tolerance)
          << "mark " << a << " corner " << c << " at " << rec.slots[a][2 * c] << "," << rec.slots[a][2 * c + 1]
          << " true " << ex << "," << ey;
    }
  }
}

// The level page is checked to within one pixel, and the page tilted by one degree to within two.
INSTANTIATE_TEST_SUITE_P(Angles, MarkForms, ::testing::Values(MarkCase{0.0, 1.0}, MarkCase{1.0, 2.0}));

TEST(Marks, UnusableSlopesAndSizes) {
  testkit::ScanPlan plan = testkit::base_mark_form(200, 0, 5, 150, 100);
  const testkit::Scan s = testkit::render_scan(plan);
  pmtest::PageImage page = pmtest::PageImage::of(s);
  TRW_REFMARKS r{};
  // These are the 5 mm, 150 mm and 100 mm values at 7.874 dots per millimetre, with the first
  // mark's corner given in pixels.
  r.mark_width = r.mark_height = 39;
  r.mark_x = 157;
  r.mark_y = 118;
  r.dist_lr = 1181;
  r.dist_tb = 787;
  REFMARK_REC rec{};
  struct Case {
    float slope;
    int32_t width;
    uint32_t expect;
  };
  const float inf = std::numeric_limits<float>::infinity();
  // Infinite, NaN and very large slopes share one error code. A zero mark width is a bad
  // parameter, and the last case, with a valid slope and width, succeeds.
  for (const Case k : {Case{inf, 39, 0xE0002442u}, Case{std::nanf(""), 39, 0xE0002442u}, Case{3e9f, 39, 0xE0002442u},
                       Case{0, 0, 0xE0002401u}, Case{0, 39, 0u}}) {
    r.slope_lr = k.slope;
    r.mark_width = k.width;
    EXPECT_EQ(trw::mkdic_refmark_setup(&page.rec, &r, &rec), k.expect) << k.slope;
    // A failed setup is expected to report no marks, and a successful one reports all three.
    EXPECT_EQ(rec.count, k.expect ? 0u : 3u);
  }
}

// ---------------------------------------------------------------------------
// Dispatch
// ---------------------------------------------------------------------------
struct AppDict {
  // Makes the application form's dictionary with its marks once. The restored dictionary's mark
  // count, 8×8 slot words and 16 mark words are copied into a REFMARK_REC, as the dispatch tests
  // pass stored marks in that form.
  MadeDict d{pmtest::app_form(200).canvas, pmtest::app_form(200).fields};
  Restored r;
  REFMARK_REC stored{};
  AppDict() {
    d.make_features();
    TRW_REFMARKS marks = app_marks(pmtest::app_form(200));
    d.make_dict(&marks);
    if (d.blob.p) trw_restrdict(d.blob.p, &r.dict);
    if (r.dict) {
      TrwDictView v(r.dict);
      stored.count = v.mark_count();
      for (int a = 0; a < 8; ++a)
        for (int w = 0; w < 8; ++w) stored.slots[a][w] = v.mark_slot(a, w);
      for (int i = 0; i < 16; ++i) stored.marks[i] = static_cast<int32_t>(v.mark_word(i));
    }
  }
};

const AppDict& app_dict() {
  // A function-local static builds this shared dictionary on first use only. Every dispatch test
  // reads it and none changes it.
  static const AppDict d;
  return d;
}

// The 1.02 factors match the scale used below for the page's mark sizes and distances.
const pmtest::ScanCase kMoved{"moved", 4, -3, 1.0, 1.02, 1.02, 0};

TEST(Dispatch, LineMatchingGivesPairsOnAFilledScan) {
  const AppDict& ad = app_dict();
  ASSERT_NE(ad.r.dict, nullptr);
  const pmtest::Strategy lines("is_match_mode", 3);
  const testkit::Scan s = pmtest::scan_of(pmtest::filled_200(), kMoved);
  pmtest::PageImage page = pmtest::PageImage::of(s);
  PTPAIR_LIST result{};
  uint32_t method = 0;
  PREV_LINES prev;
  TRW_PARAM p = ad.d.param;
  ASSERT_EQ(trw::TRW_ALmatch(&page.rec, ad.r.dict, &result, &p, &method, &prev, nullptr, nullptr), 0u);
  // 0x2030000 is the method value reported when line matching produced the pairs.
  EXPECT_EQ(method, 0x2030000u);
  EXPECT_GE(result.count, 3);
  const double mm = 200 / 25.4;
  // The worst error of the pairs is allowed up to 1 mm, which is 7.87 pixels at 200 dpi.
  EXPECT_LE(pmtest::pair_errors(result, s).worst, mm);
}

TEST(Dispatch, MarksAloneGiveFourPairs) {
  const AppDict& ad = app_dict();
  ASSERT_NE(ad.r.dict, nullptr);
  const pmtest::Strategy lines("is_match_mode", 3);
  ASSERT_EQ(ad.stored.count, 3u);
  const testkit::Scan s = pmtest::scan_of(pmtest::filled_200(), kMoved);
  pmtest::PageImage page = pmtest::PageImage::of(s);
  // The page's marks as the edge detection would report them.
  const testkit::AppForm& f = pmtest::app_form(200);
  const TRW_REFMARKS fm = app_marks(f);
  const testkit::PointD tl = s.form_pixel_point(fm.mark_x, fm.mark_y);
  TRW_REFMARKS pm{};
  // The page marks are the form's marks scaled by 1.02, with the top-left corner mapped through
  // the scan. The slope is that of a one-degree tilt.
  pm.mark_width = static_cast<int32_t>(std::lround(fm.mark_width * 1.02));
  pm.mark_height = static_cast<int32_t>(std::lround(fm.mark_height * 1.02));
  pm.mark_x = static_cast<int32_t>(std::lround(tl.x));
  pm.mark_y = static_cast<int32_t>(std::lround(tl.y));
  pm.dist_lr = static_cast<int32_t>(std::lround(fm.dist_lr * 1.02));
  pm.dist_tb = static_cast<int32_t>(std::lround(fm.dist_tb * 1.02));
  pm.slope_lr = static_cast<float>(std::tan(1.0 * M_PI / 180));
  REFMARK_REC page_marks{};
  // The page's marks are passed as raw TRW_REFMARKS bytes at the start of the marks words.
  std::memcpy(page_marks.marks, &pm, sizeof pm);
  PTPAIR_LIST result{};
  uint32_t method = 0;
  TRW_PARAM p = ad.d.param;
  // Bit 4 of turbo_mode takes the shortcut. The marks alone give four pairs, and method stays 0.
  p.turbo_mode |= 4;
  ASSERT_EQ(trw::TRW_ALmatch(&page.rec, ad.r.dict, &result, &p, &method, nullptr, &ad.stored, &page_marks), 0u);
  EXPECT_EQ(method, 0u);
  ASSERT_EQ(result.count, 4);
  const PTPAIR& q = result.pairs[3];
  // Corners are stored top-left, bottom-left, bottom-right, top-right, two words each. Word 6 of
  // slot 2 is the right mark's top-right x, and word 3 of slot 1 is the lower mark's bottom-left
  // y. So the fourth pair is the corner completing the rectangle.
  EXPECT_EQ(q.form_x, ad.stored.slots[2][6]);
  EXPECT_EQ(q.form_y, ad.stored.slots[1][3]);
  const testkit::PointD t = s.form_pixel_point(q.form_x, q.form_y);
  EXPECT_LE(std::hypot(q.page_x - t.x, q.page_y - t.y), 2.0);
  // Without the shortcut the kinds are tried with the marks.
  p.turbo_mode &= ~4;
  // The page marks are refilled so the second call starts from the same input as the first.
  std::memcpy(page_marks.marks, &pm, sizeof pm);
  ASSERT_EQ(trw::TRW_ALmatch(&page.rec, ad.r.dict, &result, &p, &method, nullptr, &ad.stored, &page_marks), 0u);
  EXPECT_EQ(method, 0x2030000u);
  EXPECT_GE(result.count, 3);
}

TEST(Dispatch, FlatMarkTriangleGoesOnByKinds) {
  const AppDict& ad = app_dict();
  ASSERT_NE(ad.r.dict, nullptr);
  const pmtest::Strategy lines("is_match_mode", 3);
  int32_t x = 5, y = 5;
  const int32_t a[2] = {0, 0}, b[2] = {10, 10}, c[2] = {20, 20}, p[2] = {3, 7};
  // Three collinear points make the mapping fail with -1, and the output point is set to 0,0.
  EXPECT_EQ(trw::tri_map_point(a, b, c, a, b, c, p, &x, &y), -1);
  EXPECT_EQ(x, 0);
  EXPECT_EQ(y, 0);
  // Collinear stored marks: the four-pair shortcut is not taken.
  REFMARK_REC flat = ad.stored;
  // Two corners are moved onto the row of slot 0's first corner, 100 and 200 pixels to its right.
  // This makes the stored marks collinear.
  flat.slots[2][6] = flat.slots[0][0] + 100;
  flat.slots[2][7] = flat.slots[0][1];
  flat.slots[1][2] = flat.slots[0][0] + 200;
  flat.slots[1][3] = flat.slots[0][1];
  const testkit::Scan s = pmtest::scan_of(pmtest::filled_200(), {"plain", 0, 0, 0, 1, 1, 0});
  pmtest::PageImage page = pmtest::PageImage::of(s);
  REFMARK_REC page_marks{};
  TRW_REFMARKS pm = app_marks(pmtest::app_form(200));
  std::memcpy(page_marks.marks, &pm, sizeof pm);
  PTPAIR_LIST result{};
  uint32_t method = 0;
  TRW_PARAM prm = ad.d.param;
  prm.turbo_mode |= 4;
  EXPECT_EQ(trw::TRW_ALmatch(&page.rec, ad.r.dict, &result, &prm, &method, nullptr, &flat, &page_marks), 0u);
  EXPECT_EQ(method, 0x2030000u);
}

TEST(Dispatch, MatchModeTwoTriesNothingOnALineDictionary) {
  const AppDict& ad = app_dict();
  ASSERT_NE(ad.r.dict, nullptr);
  // The application form's dictionary with line matching as its only kind.
  TrwDictView v(ad.r.dict);
  // The dictionary is copied before its kinds are changed, so the shared restored dictionary stays
  // intact.
  std::vector<uint8_t> copy(v.base(), v.base() + v.total_size());
  TrwDictView lines_only(copy.data());
  lines_only.set_kind1(2);
  lines_only.set_kind2(0);
  const pmtest::Strategy two("is_match_mode", 2);
  TRW_PARAM p = ad.d.param;
  const testkit::Scan s = pmtest::scan_of(pmtest::filled_200(), {"plain", 0, 0, 0, 1, 1, 0});
  pmtest::PageImage page = pmtest::PageImage::of(s);
  PTPAIR_LIST result{};
  // The method is preset to all ones, so the check below shows that the refused call leaves it
  // unwritten.
  uint32_t method = 0xFFFFFFFFu;
  EXPECT_EQ(trw::TRW_ALmatch(&page.rec, reinterpret_cast<TRW_DICT*>(copy.data()), &result, &p, &method, nullptr,
                             nullptr, nullptr),
            0xE2052401u);
  EXPECT_EQ(method, 0xFFFFFFFFu);
}

}  // namespace
