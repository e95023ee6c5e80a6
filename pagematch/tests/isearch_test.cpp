// Image search from end to end: dictionaries of the text-only form (no rule
// line) and of the application form, their sections as restored, and the
// search of filled scans against them, held to where the scan generator put
// each form point.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

#include "pagematch/almatch/aldicmk.h"
#include "pagematch/isrch/src/isplace.h"
#include "pagematch/isrch/src/isrch.h"
#include "pagematch/reform/bitrow.h"
#include "pagematch/tests/isfixture.h"
#include "testkit/bitdraw.h"

namespace {

using pmtest::IsForm;
using pmtest::IsKind;
using pmtest::ScanCase;

bool px(const TRW_IMAGE& img, int x, int y) {
  return plat::bits::get_b(img.bits, static_cast<size_t>(img.bytes), x, y);
}

bool same_pixels(const TRW_IMAGE& a, const TRW_IMAGE& b) {
  if (a.width != b.width || a.height != b.height) return false;
  for (int y = 0; y < a.height; ++y)
    for (int x = 0; x < a.width; ++x)
      if (px(a, x, y) != px(b, x, y)) return false;
  return true;
}

// A naive block-count reduction of the rectangle of `img` at (x0, y0) into
// w x h blocks of n x n pixels, black at `t` pixels or more.
testkit::Bitmap naive_reduce(const TRW_IMAGE& img, int x0, int y0, int w, int h, int n, int t) {
  testkit::Bitmap out(w, h);
  for (int Y = 0; Y < h; ++Y)
    for (int X = 0; X < w; ++X) {
      int k = 0;
      for (int y = 0; y < n; ++y)
        for (int x = 0; x < n; ++x) k += px(img, x0 + X * n + x, y0 + Y * n + y);
      if (k >= t) out.set(X, Y);
    }
  return out;
}

bool equals(const testkit::Bitmap& b, const TRW_IMAGE& img) {
  if (b.width() != img.width || b.height() != img.height) return false;
  for (int y = 0; y < b.height(); ++y)
    for (int x = 0; x < b.width(); ++x)
      if (b.get(x, y) != px(img, x, y)) return false;
  return true;
}

// ---------------------------------------------------------------------------
// Dictionaries
// ---------------------------------------------------------------------------
struct DictCase {
  IsKind kind;
  int dpi;
  int32_t kind1, kind2;
};

class IsDictionary : public ::testing::TestWithParam<DictCase> {};

TEST_P(IsDictionary, RecordsImageSearchAsMadeAndReducedFromTheForm) {
  const DictCase k = GetParam();
  const IsForm& f = pmtest::is_form(k.kind, k.dpi);
  ASSERT_TRUE(f.made->dict_status == 0 || f.made->dict_status == 0xA2042582u) << std::hex << f.made->dict_status;
  if (k.kind != IsKind::app) {
    // Without rule lines line matching has nothing to record.
    pmtest::LineDict ld;
    pmtest::make_dict(f.form.canvas, &ld);
    EXPECT_EQ(ld.status, 0xE2022420u);
  }
  pmtest::RestoredBlock r(f.blob);
  ASSERT_EQ(r.status, 0u);
  const TrwDictView v(r.dict);
  EXPECT_EQ(v.kind1(), k.kind1);
  EXPECT_EQ(v.kind2(), k.kind2);

  // The restored section is the one TRW_mkisdic makes, but for the reduced
  // images' resolutions.
  ASSERT_FALSE(TRW_FAILED(f.native_status)) << std::hex << f.native_status;
  const TRW_ISDIC& n = f.native;
  trw::is::IS_VIEW rv;
  ASSERT_EQ(trw::is::view_of_block(r.dict, &rv), 0u);
  EXPECT_TRUE(same_pixels(rv.coarse, n.coarse));
  EXPECT_TRUE(same_pixels(rv.quarter, n.quarter));
  EXPECT_EQ(rv.crop_w4, n.crop_w4);
  EXPECT_EQ(rv.crop_h4, n.crop_h4);
  EXPECT_EQ(rv.crop_x4, n.crop_x4);
  EXPECT_EQ(rv.crop_y4, n.crop_y4);
  ASSERT_EQ(static_cast<int32_t>(rv.anchors.size()), n.anchor_count);
  ASSERT_EQ(static_cast<int32_t>(rv.tris.size()), n.tri_count);
  for (int32_t i = 0; i < n.anchor_count; ++i) {
    EXPECT_EQ(std::memcmp(&rv.anchors[static_cast<size_t>(i)], &n.anchors[i], sizeof(IS_ANCHOR)), 0) << i;
    EXPECT_TRUE(same_pixels(rv.patterns[static_cast<size_t>(i)], n.patterns[i])) << i;
  }
  for (int32_t t = 0; t < n.tri_count; ++t)
    EXPECT_EQ(std::memcmp(&rv.tris[static_cast<size_t>(t)], &n.tris[t], sizeof(IS_TRI)), 0) << t;

  // The reductions: the cleaned form to a quarter (threshold 2), its crop
  // to 1/64 (threshold 100).
  const TRW_IMAGE& form = f.made->features.ftr()->image_a;
  EXPECT_TRUE(equals(naive_reduce(form, 0, 0, form.width / 4, form.height / 4, 4, 2), n.quarter));
  EXPECT_TRUE(equals(naive_reduce(form, n.crop_x4 * 4, n.crop_y4 * 4, n.crop_w4 / 16, n.crop_h4 / 16, 64, 100),
                     n.coarse));
  // Each pattern is the quarter image at its corner.
  for (int32_t i = 0; i < n.anchor_count; ++i) {
    const IS_ANCHOR& a = n.anchors[i];
    bool same = true;
    for (int y = 0; y < 32; ++y)
      for (int x = 0; x < 32; ++x) same = same && px(n.patterns[i], x, y) == px(n.quarter, a.x + x, a.y + y);
    EXPECT_TRUE(same) << "anchor " << i;
  }
  // The triangles.
  const TRW_PARAM& p = f.made->param;
  EXPECT_GE(n.tri_count, 1);
  EXPECT_LE(n.tri_count, p.tri_max & 0xFF);
  for (int32_t t = 0; t < n.tri_count; ++t) {
    const IS_TRI& tri = n.tris[t];
    bool marks = true;
    for (int32_t v3 : tri.anchor) marks = marks && (n.anchors[v3].flags & 8);
    if (marks) continue;
    EXPECT_TRUE(tri.anchor[0] != tri.anchor[1] && tri.anchor[1] != tri.anchor[2] && tri.anchor[0] != tri.anchor[2]);
    for (int s = 0; s < 3; ++s) {
      const IS_ANCHOR& a = n.anchors[tri.anchor[s]];
      const IS_ANCHOR& b = n.anchors[tri.anchor[(s + 1) % 3]];
      EXPECT_EQ(a.flags & 1, 0);
      EXPECT_GE(std::hypot(a.x - b.x, a.y - b.y), 0.1 * f.dpi());
    }
  }
  if (k.kind == IsKind::text_discs) {
    // The three discs make the only triangle.
    ASSERT_EQ(n.tri_count, 1);
    for (int32_t v3 : n.tris[0].anchor) EXPECT_NE(n.anchors[v3].flags & 8, 0);
  }
}

std::string dict_name(const ::testing::TestParamInfo<DictCase>& i) {
  static const char* const names[] = {"text", "text_marks", "text_discs", "app"};
  return std::string(names[static_cast<int>(i.param.kind)]) + "_" + std::to_string(i.param.dpi);
}

INSTANTIATE_TEST_SUITE_P(Forms, IsDictionary,
                         ::testing::Values(DictCase{IsKind::text, 200, 1, 0}, DictCase{IsKind::text, 400, 1, 0},
                                           DictCase{IsKind::text_discs, 200, 1, 0}, DictCase{IsKind::app, 200, 1, 2}),
                         dict_name);

TEST(IsDictionaryMarks, AnOperatorMarkOverCaptionTextFailsTheDictionary) {
  const IsForm& f = pmtest::is_form(IsKind::text, 200);
  std::vector<testkit::FormField> fields = f.form.fields;
  // A mark window over the lines of a paragraph, which are no isolated mark.
  const int x = f.form.canvas.px(60), y = f.form.canvas.px(133);
  fields.push_back({{x - 4, y - 4, x + f.form.canvas.px(8), y + f.form.canvas.px(8)}, 7});
  pmtest::MadeDict d(f.form.canvas, fields);
  ASSERT_EQ(d.make_features(), 0u);
  EXPECT_EQ(d.make_dict(), 0xE2012422u);
  char a[256], b[256];
  Get_trw_Message(0xE2012422u, a, sizeof a);
  Get_trw_Message(9250, b, sizeof b);
  EXPECT_STREQ(a, b);
}

// ---------------------------------------------------------------------------
// Searches of scans
// ---------------------------------------------------------------------------
struct SearchCase {
  IsKind kind;
  int dpi;
  ScanCase scan;
};

std::vector<SearchCase> search_cases() {
  std::vector<SearchCase> v;
  for (IsKind k : {IsKind::text, IsKind::app})
    for (const ScanCase& s : pmtest::all_scans()) v.push_back({k, 200, s});
  for (IsKind k : {IsKind::text, IsKind::app}) {
    v.push_back({k, 400, {"plain", 0, 0, 0, 1, 1, 0}});
    v.push_back({k, 400, {"skew_mag", 0, 0, 1.0, 1.02, 1.02, 0}});
  }
  return v;
}

std::string search_name(const ::testing::TestParamInfo<SearchCase>& i) {
  return std::string(i.param.kind == IsKind::app ? "app" : "text") + "_" + std::to_string(i.param.dpi) + "_" +
         pmtest::scan_name(i.param.scan);
}

// The anchor of a pair, by its form point; -1 when none has it.
int anchor_of(const trw::is::IS_VIEW& v, const PTPAIR& p) {
  for (size_t i = 0; i < v.anchors.size(); ++i)
    if (v.anchors[i].x * 4 + 64 == p.form_x && v.anchors[i].y * 4 + 64 == p.form_y) return static_cast<int>(i);
  return -1;
}

class IsScan : public ::testing::TestWithParam<SearchCase> {};

TEST_P(IsScan, PairsLieWhereTheScanPutTheirFormPoints) {
  const SearchCase k = GetParam();
  const IsForm& f = pmtest::is_form(k.kind, k.dpi);
  pmtest::RestoredBlock r(f.blob);
  ASSERT_EQ(r.status, 0u);
  const testkit::Scan s = pmtest::is_scan(f, k.scan);
  pmtest::PageImage page = pmtest::PageImage::of(s);
  TRW_PARAM p = f.made->param;
  PTPAIR_LIST result{};
  ASSERT_EQ(trw::TRW_isearch(&page.rec, r.dict, &result, &p), 0u);
  EXPECT_GE(result.count, 3);
  trw::is::IS_VIEW v;
  ASSERT_EQ(trw::is::view_of_block(r.dict, &v), 0u);
  int last = -1;
  for (int i = 0; i < result.count; ++i) {
    const int a = anchor_of(v, result.pairs[i]);
    EXPECT_GT(a, last) << "pair " << i;
    last = a;
  }
  const pmtest::PairErrors e = pmtest::pair_errors(result, s);
  const double mm = f.dpi() / 25.4;
  EXPECT_LE(e.worst, mm);
  EXPECT_LE(e.median, 4.0 * f.dpi() / 200);
}

INSTANTIATE_TEST_SUITE_P(Forms, IsScan, ::testing::ValuesIn(search_cases()), search_name);

TEST(IsSearch, TheBlankFormFindsEveryPairInPlace) {
  for (IsKind kind : {IsKind::text, IsKind::app}) {
    const IsForm& f = pmtest::is_form(kind, 200);
    pmtest::RestoredBlock r(f.blob);
    ASSERT_EQ(r.status, 0u);
    // The image the dictionary was made from.
    const TRW_IMAGE& a = f.made->features.ftr()->image_a;
    pmtest::PageImage page = pmtest::PageImage::of(a.bits, static_cast<size_t>(a.bytes), a.width, a.height, f.dpi());
    TRW_PARAM p = f.made->param;
    PTPAIR_LIST result{};
    ASSERT_EQ(trw::TRW_isearch(&page.rec, r.dict, &result, &p), 0u);
    EXPECT_GE(result.count, 3);
    for (int i = 0; i < result.count; ++i) {
      EXPECT_EQ(result.pairs[i].page_x, result.pairs[i].form_x);
      EXPECT_EQ(result.pairs[i].page_y, result.pairs[i].form_y);
    }
    // The same section straight from TRW_mkisdic finds the same pairs.
    PTPAIR_LIST native{};
    ASSERT_EQ(trw::is::isearch_view(&page.rec, trw::is::view_of(f.native), &native, &p), 0u);
    ASSERT_EQ(native.count, result.count);
    EXPECT_EQ(std::memcmp(native.pairs, result.pairs, sizeof(PTPAIR) * static_cast<size_t>(result.count)), 0);
  }
}

TEST(IsSearch, ABlankPageAndAnotherFormAreRejected) {
  const IsForm& text = pmtest::is_form(IsKind::text, 200);
  const IsForm& app = pmtest::is_form(IsKind::app, 200);
  pmtest::RestoredBlock r(text.blob);
  ASSERT_EQ(r.status, 0u);
  TRW_PARAM p = text.made->param;
  PTPAIR_LIST result{};
  testkit::FormCanvas blank(210, 297, 200);
  pmtest::PageImage page = pmtest::PageImage::of(blank);
  EXPECT_EQ(trw::TRW_isearch(&page.rec, r.dict, &result, &p), 0xE2002441u);
  for (const ScanCase& k : pmtest::kScans) {
    const testkit::Scan s = pmtest::is_scan(app, k);
    pmtest::PageImage other = pmtest::PageImage::of(s);
    EXPECT_EQ(trw::TRW_isearch(&other.rec, r.dict, &result, &p), 0xE2002441u) << k.name;
  }
}

// Every field corner and every point of a 10 mm lattice over the printed
// area that lands on the page, through the match's grid: every scan of the
// text form matches.
TEST(IsSearch, TheMatchCarriesTextFormPointsToTheScan) {
  const IsForm& f = pmtest::is_form(IsKind::text, 200);
  for (const ScanCase& k : pmtest::all_scans()) {
    pmtest::RestoredBlock r(f.blob);
    ASSERT_EQ(r.status, 0u);
    const testkit::Scan s = pmtest::is_scan(f, k);
    pmtest::PageImage page = pmtest::PageImage::of(s);
    TRW_PARAM p = f.made->param;
    pmtest::MatchOut m;
    pmtest::run_match(&m, &page.rec, r.dict, &p);
    ASSERT_EQ(m.status, 0u) << pmtest::scan_name(k) << " " << std::hex << m.status;
    const pmtest::GridErrors e = pmtest::grid_errors(f.form, m.grid, s);
    RecordProperty("worst_corner_px_" + pmtest::scan_name(k), std::to_string(e.corners));
    RecordProperty("worst_lattice_px_" + pmtest::scan_name(k), std::to_string(e.lattice));
    // The text form has no rule, and below the title nothing is printed
    // right of 160 mm: the lowest fields' right corners (185 mm across,
    // 219 to 276 mm down) lie among nodes that no window measures, which
    // the fits of the few measured nodes place: every measured node must
    // reach them, and the lines further down, measured only after the
    // whole-mesh fit, must still correct it.
    EXPECT_LE(e.corners, 3.0) << pmtest::scan_name(k);
    EXPECT_LE(e.lattice, 5.0) << pmtest::scan_name(k);
  }
}

// ---------------------------------------------------------------------------
// Reference marks and operator marks
// ---------------------------------------------------------------------------
namespace marks {

// The page's reference marks as the editor's record would give them for a
// scan: the first mark's corner where the scan put it, sizes and distances
// scaled, the slope of the turn.
TRW_REFMARKS page_refmarks(const TRW_REFMARKS& fm, const testkit::Scan& s, const ScanCase& k) {
  const testkit::PointD tl = s.form_pixel_point(fm.mark_x, fm.mark_y);
  TRW_REFMARKS pm{};
  pm.mark_width = static_cast<int32_t>(std::lround(fm.mark_width * k.mag_x));
  pm.mark_height = static_cast<int32_t>(std::lround(fm.mark_height * k.mag_y));
  pm.mark_x = static_cast<int32_t>(std::lround(tl.x));
  pm.mark_y = static_cast<int32_t>(std::lround(tl.y));
  pm.dist_lr = static_cast<int32_t>(std::lround(fm.dist_lr * k.mag_x));
  pm.dist_tb = static_cast<int32_t>(std::lround(fm.dist_tb * k.mag_y));
  pm.slope_lr = static_cast<float>(std::tan(k.angle_deg * M_PI / 180));
  return pm;
}

REFMARK_REC stored_marks(TRW_DICT* dict) {
  const TrwDictView v(dict);
  REFMARK_REC r{};
  r.count = v.mark_count();
  for (int a = 0; a < 8; ++a)
    for (int w = 0; w < 8; ++w) r.slots[a][w] = v.mark_slot(a, w);
  for (int i = 0; i < 16; ++i) r.marks[i] = static_cast<int32_t>(v.mark_word(i));
  return r;
}

class BaseMarks : public ::testing::TestWithParam<ScanCase> {};

TEST_P(BaseMarks, MarkPairsLeadAndAnchorsNearMarksGiveNone) {
  const ScanCase k = GetParam();
  const IsForm& f = pmtest::is_form(IsKind::text_marks, 200);
  pmtest::RestoredBlock r(f.blob);
  ASSERT_EQ(r.status, 0u);
  const REFMARK_REC stored = stored_marks(r.dict);
  ASSERT_EQ(stored.count, 3u);
  const testkit::Scan s = pmtest::is_scan(f, k);
  pmtest::PageImage page = pmtest::PageImage::of(s);
  const TRW_REFMARKS pm = page_refmarks(pmtest::refmarks_of(f.form), s, k);
  REFMARK_REC page_marks{};
  std::memcpy(page_marks.marks, &pm, sizeof pm);
  TRW_PARAM p = f.made->param;
  PTPAIR_LIST result{};
  uint32_t method = 0;
  ASSERT_EQ(trw::TRW_ALmatch(&page.rec, r.dict, &result, &p, &method, nullptr, &stored, &page_marks), 0u);
  EXPECT_EQ(method, 0x2000000u);
  ASSERT_GE(result.count, 6);
  int32_t fp[3][2], pp[3][2];
  trw::mark_points_copy(stored.slots[0], stored.slots[2], stored.slots[1], fp[0], fp[1], fp[2]);
  trw::mark_points_copy(page_marks.slots[0], page_marks.slots[2], page_marks.slots[1], pp[0], pp[1], pp[2]);
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(result.pairs[i].form_x, fp[i][0]);
    EXPECT_EQ(result.pairs[i].form_y, fp[i][1]);
    EXPECT_EQ(result.pairs[i].page_x, pp[i][0]);
    EXPECT_EQ(result.pairs[i].page_y, pp[i][1]);
  }
  PTPAIR_LIST anchors{};
  for (int i = 3; i < result.count; ++i) {
    const PTPAIR& q = result.pairs[i];
    for (int m = 0; m < 3; ++m)
      EXPECT_FALSE(std::abs(q.form_x - fp[m][0]) < 8 && std::abs(q.form_y - fp[m][1]) < 8) << "pair " << i;
    anchors.pairs[anchors.count++] = q;
  }
  EXPECT_LE(pmtest::pair_errors(anchors, s).worst, 200 / 25.4);

  // The whole match with the page's marks.
  pmtest::RestoredBlock fresh(f.blob);
  TRW_REFMARKS pm2 = pm;
  pmtest::MatchOut m;
  pmtest::run_match(&m, &page.rec, fresh.dict, &p, &pm2);
  ASSERT_EQ(m.status, 0u) << std::hex << m.status;
  // Besides the marks the form has only its text, so its mesh is measured
  // in a few places, and the right-hand fields lie far from most of them.
  const pmtest::GridErrors e = pmtest::grid_errors(f.form, m.grid, s);
  RecordProperty("worst_corner_px", std::to_string(e.corners));
  RecordProperty("worst_lattice_px", std::to_string(e.lattice));
  EXPECT_LE(e.corners, 3.0);
  EXPECT_LE(e.lattice, 5.0);
}

INSTANTIATE_TEST_SUITE_P(Scans, BaseMarks, ::testing::ValuesIn(pmtest::all_scans()),
                         [](const ::testing::TestParamInfo<ScanCase>& i) { return pmtest::scan_name(i.param); });

TEST(OperatorMarks, EveryDiscIsFoundInPlaceOnEveryScan) {
  const IsForm& f = pmtest::is_form(IsKind::text_discs, 200);
  pmtest::RestoredBlock r(f.blob);
  ASSERT_EQ(r.status, 0u);
  trw::is::IS_VIEW v;
  ASSERT_EQ(trw::is::view_of_block(r.dict, &v), 0u);
  for (const ScanCase& k : pmtest::all_scans()) {
    const testkit::Scan s = pmtest::is_scan(f, k);
    pmtest::PageImage page = pmtest::PageImage::of(s);
    trw::is::HeapImage pq, map;
    ASSERT_EQ(trw::is::isimg_reduce4(&page.rec, pq.get(), 2), 0);
    ASSERT_EQ(trw::is::Plus_Margin(pq.get()), 0);
    ASSERT_EQ(trw::is::box_map(pq.get(), map.get()), 0);
    int discs = 0;
    for (size_t i = 0; i < v.anchors.size(); ++i) {
      if (!(v.anchors[i].flags & 8)) continue;
      ++discs;
      // Where the pattern's centre truly lands, in the page quarter image.
      const testkit::PointD t = s.form_pixel_point(v.anchors[i].x * 4 + 64, v.anchors[i].y * 4 + 64);
      const double qx = t.x / 4 + 32 - 16, qy = t.y / 4 + 32 - 16;
      const int32_t x0 = std::max(0, static_cast<int32_t>(qx) - 24), y0 = std::max(0, static_cast<int32_t>(qy) - 24);
      trw::is::IS_CAND c[trw::is::kCands];
      ASSERT_EQ(trw::is::Mark_Search(pq.get(), &v.patterns[i], x0, y0, std::min(pq->width - 1, x0 + 80),
                                     std::min(pq->height - 1, y0 + 80), c, map.get()),
                0);
      EXPECT_GT(c[0].score, 0) << pmtest::scan_name(k) << " disc " << i;
      EXPECT_LE(std::abs(c[0].x - qx), 1.0) << pmtest::scan_name(k) << " disc " << i;
      EXPECT_LE(std::abs(c[0].y - qy), 1.0) << pmtest::scan_name(k) << " disc " << i;
    }
    EXPECT_EQ(discs, 3);
    TRW_PARAM p = f.made->param;
    pmtest::MatchOut m;
    pmtest::run_match(&m, &page.rec, r.dict, &p);
    EXPECT_EQ(m.status, 0u) << pmtest::scan_name(k) << " " << std::hex << m.status;
  }
}

}  // namespace marks

}  // namespace
