// The steps of line matching, case by case: skew, the transform fit, the
// statistics check, label matching, row alignment and pair thinning.
#include <gtest/gtest.h>

#include <cmath>
#include <numeric>

#include "pagematch/almatch/alline.h"
#include "pagematch/reform/trwlog.h"

namespace {

using trw::PT_REC;
using trw::TRI_ESTIMATE;
using trw::al::Lines;
using trw::al::make_line;

// Factor from degrees to radians: the tests build lines with it and divide angles by it to get
// degrees back.
constexpr double kDeg = 3.141592 / 180.0;

// A horizontal line of `len` rising at `deg` degrees (y falls to the right).
AL_LINE tilted(int len, double deg, int y) {
  // dy is the rise over len, rounded to whole pixels. For example, len 1000 at 1° gives
  // lround(17.45) = 17.
  const int dy = static_cast<int>(std::lround(len * std::tan(deg * kDeg)));
  // The right end lies dy above the left end (smaller y), so the line rises to the right. The last
  // argument 1 is what the row helpers and the horizontal cases use.
  return make_line(0, y, len, y - dy, 1);
}

// Gives the size of the line's slope in degrees. The abs calls drop the direction, so the sign
// checks below look at get_skew's result alone.
double angle_of(const AL_LINE& l) { return std::atan2(std::abs(l.y2 - l.y1), std::abs(l.x2 - l.x1)) / kDeg; }

TEST(GetSkew, Cases) {
  // 1°, 1° and 5°: the mean 2.33° and deviation 1.89° leave 5° out.
  Lines three = {tilted(1000, 1, 100), tilted(990, 1, 300), tilted(980, 5, 600), make_line(0, 0, 50, 0, 1)};
  // Starting at 9 shows that get_skew overwrites the angle rather than adding to it.
  double a = 9;
  ASSERT_EQ(trw::al::get_skew(three, &a), 0);
  // The expected value averages only the first two lines, so the 5° line and the 50-pixel flat
  // line both stay out. Lines of 1000 and 990 at 1° both rise 17, giving 0.974° and 0.984°, with a
  // mean near 0.98°.
  EXPECT_NEAR(a / kDeg, (angle_of(three[0]) + angle_of(three[1])) / 2, 1e-9);
  EXPECT_NEAR(a / kDeg, 1.0, 0.03);  // the ends are whole pixels

  // With one line there is no spread to test, and its own angle comes back.
  const Lines one = {tilted(800, 2, 500)};
  ASSERT_EQ(trw::al::get_skew(one, &a), 0);
  EXPECT_NEAR(a / kDeg, angle_of(one[0]), 1e-9);

  // A horizontal line whose right end lies lower turns the other way; a
  // vertical line's sign follows x alone.
  const Lines down = {make_line(0, 100, 1000, 117, 1)};
  // The right end is 17 pixels lower, so y grows to the right and the angle comes out negative.
  ASSERT_EQ(trw::al::get_skew(down, &a), 0);
  EXPECT_LT(a, 0);
  // x falls from 117 to 100 as y grows, so this vertical line also gives a negative angle.
  const Lines vert = {make_line(117, 0, 100, 1000, 0)};
  ASSERT_EQ(trw::al::get_skew(vert, &a), 0);
  EXPECT_LT(a, 0);

  // An empty list succeeds and sets the angle to exactly 0.
  ASSERT_EQ(trw::al::get_skew({}, &a), 0);
  EXPECT_EQ(a, 0.0);
}

TEST(GetSkew, RotateAndNormaliseKeepThePageWords) {
  // The first line falls 17 over 1000 to the right, and the second leans 17 over 1000. Both are
  // tilted the same way, so one rotation levels both.
  Lines v = {make_line(100, 217, 1100, 200, 1), make_line(300, 50, 317, 1050, 0)};
  double a = 0;
  ASSERT_EQ(trw::al::get_skew(v, &a), 0);
  // Rotating by the measured skew should leave each line level or upright to within one pixel, as
  // checked below.
  trw::al::lines_rotate(&v, a);
  // After this call the smallest x and y over all ends are 0. The px/py fields still hold the
  // make_line coordinates (100, 200, 317).
  trw::al::line_normalize_origin(&v, 1200, 1100);
  EXPECT_LE(std::abs(v[0].y2 - v[0].y1), 1);
  EXPECT_LE(std::abs(v[1].x2 - v[1].x1), 1);
  EXPECT_EQ(std::min({v[0].x1, v[1].x1, v[1].x2}), 0);
  EXPECT_EQ(std::min({v[0].y1, v[0].y2, v[1].y1}), 0);
  EXPECT_EQ(v[0].px1, 100);
  EXPECT_EQ(v[0].py2, 200);
  EXPECT_EQ(v[1].px2, 317);
}

// --- the transform fit ---------------------------------------------------------

struct Pairs {
  // form and page are parallel arrays: index k in each is one pair.
  std::vector<PT_REC> form, page;
  // The score goes only into the page record. A score of -1 marks a pair that the fit and the
  // check skip.
  void add(int fx, int fy, int px, int py, int score = 0) {
    form.push_back({fx, fy, 0, 0, 0});
    page.push_back({px, py, score, 0, 0});
  }
};

TEST(GetParamTriangle, Cases) {
  // The log is cleared so that the too-few-pairs case below finds its entry at index 0.
  trw::trw_log_reset();
  double a = 0, d = 0;
  TRI_ESTIMATE e{};
  int32_t ox = 0, oy = 0;
  {
    Pairs p;  // a shift of (40, -12)
    // Three non-collinear points, each moved by exactly (40, -12), so scale is 1, skew is 0 and
    // the offset is whole.
    for (auto [x, y] : {std::pair{10, 20}, std::pair{300, 40}, std::pair{120, 400}}) p.add(x, y, x + 40, y - 12);
    ASSERT_EQ(trw::GetParam_Triangle(p.form.data(), p.page.data(), 3, &a, &d, &e, &ox, &oy), 0);
    EXPECT_NEAR(a, 1.0, 1e-12);
    EXPECT_NEAR(d, 1.0, 1e-12);
    EXPECT_NEAR(e.t, 0.0, 1e-12);
    EXPECT_EQ(ox, 40);
    EXPECT_EQ(oy, -12);
    // The form x values 10 + 300 + 120 = 430, divided by 3, truncate to 143.
    EXPECT_EQ(e.mean_form_x, 143);  // 430 / 3 truncated
    EXPECT_EQ(e.mean_page_y, 141);  // (8 + 28 + 388) / 3
  }
  {
    // The form points (0,0), (10,20) and (20,40) lie on one line. The call still returns 0, but
    // with a = d = 1, t = 0 and zero offsets.
    Pairs p;  // collinear form points: nothing can be fixed
    for (int k = 0; k < 3; ++k) p.add(10 * k, 20 * k, 10 * k + 5, 20 * k + 5);
    ASSERT_EQ(trw::GetParam_Triangle(p.form.data(), p.page.data(), 3, &a, &d, &e, &ox, &oy), 0);
    EXPECT_EQ(a, 1.0);
    EXPECT_EQ(d, 1.0);
    EXPECT_EQ(e.t, 0.0);
    EXPECT_EQ(ox, 0);
    EXPECT_EQ(oy, 0);
  }
  {
    Pairs p;  // a pair with page score -1 takes no part, nor in the means
    for (auto [x, y] : {std::pair{10, 20}, std::pair{300, 40}, std::pair{120, 400}}) p.add(x, y, x + 40, y - 12);
    // If this pair were used, its offset of about (8500, -9500) would swamp the shift. The results
    // match the three-pair case, so it was ignored.
    p.add(500, 500, 9000, -9000, -1);
    ASSERT_EQ(trw::GetParam_Triangle(p.form.data(), p.page.data(), 4, &a, &d, &e, &ox, &oy), 0);
    EXPECT_EQ(ox, 40);
    EXPECT_EQ(oy, -12);
    EXPECT_EQ(e.mean_form_x, 143);
  }
  {
    Pairs p;  // two usable pairs
    p.add(0, 0, 1, 1);
    p.add(100, 0, 101, 1);
    p.add(50, 90, 51, 91, -1);
    // Only two pairs have a score other than -1, which gives -5. The function name and its file
    // name are logged.
    EXPECT_EQ(trw::GetParam_Triangle(p.form.data(), p.page.data(), 3, &a, &d, &e, &ox, &oy), -5);
    char name[16], text[32];
    int32_t line = 0;
    uint32_t code = 0;
    // Log entry 0 holds the file name, line, code and text of the failure just logged.
    ASSERT_EQ(trw::trw_getlog(0, name, sizeof name, &line, &code, text, sizeof text), 0);
    EXPECT_STREQ(name, "suitei.cpp");
    EXPECT_STREQ(text, "GetParam_Triangle()");
  }
  {
    Pairs p;  // a nearly singular system: offsets saturate instead of overflowing
    // Form points one dot apart map to page points 30000 apart. Only success is asserted here: the
    // returned offsets must not overflow.
    p.add(0, 0, 0, 0);
    p.add(1, 0, 30000, 0);
    p.add(0, 1, 0, 30000);
    p.add(1, 1, -30000, -30000);
    ASSERT_EQ(trw::GetParam_Triangle(p.form.data(), p.page.data(), 4, &a, &d, &e, &ox, &oy), 0);
  }
}

TEST(GetParamTriangle, RecoversMagnificationAndSkew) {
  Pairs p;
  const double t = 0.01, a0 = 1.03, d0 = 0.98;
  // There are 4 x values times 4 y values, so 16 pairs. The page points are rounded to whole
  // pixels, so the tolerances allow a few thousandths.
  for (int x = 0; x < 1000; x += 250)
    for (int y = 0; y < 1400; y += 350) {
      const double X = x + 16, Y = y + 16;
      p.add(x, y, static_cast<int>(std::lround(a0 * (X - t * Y) + 20 - 16)),
            static_cast<int>(std::lround(d0 * (t * X + Y) - 7 - 16)));
    }
  double a = 0, d = 0;
  TRI_ESTIMATE e{};
  int32_t ox = 0, oy = 0;
  ASSERT_EQ(trw::GetParam_Triangle(p.form.data(), p.page.data(), static_cast<int>(p.form.size()), &a, &d, &e, &ox, &oy),
            0);
  EXPECT_NEAR(a, a0, 0.002);
  EXPECT_NEAR(d, d0, 0.002);
  EXPECT_NEAR(e.t, t, 0.001);
  EXPECT_NEAR(ox, 20, 2);
  EXPECT_NEAR(oy, -7, 2);
}

// --- the statistics check ---------------------------------------------------------

TEST(StatCheck, Cases) {
  // A zeroed estimate: no skew and zero means.
  const TRI_ESTIMATE none{};
  {
    Pairs p;  // all agree
    for (int k = 0; k < 10; ++k) p.add(50 * k, 30 * k, 50 * k + 7, 30 * k - 4);
    // With scale 1, no skew and offset (7, -4), every pair fits exactly, so each score stays 0.
    ASSERT_EQ(trw::al::Stat_Check(p.form.data(), p.page.data(), 10, 1.0, 1.0, none, 7, -4), 0);
    for (const PT_REC& q : p.page) EXPECT_EQ(q.score, 0);
  }
  {
    Pairs p;  // pairs within 3 dots stay; the far one goes
    // The largest of the first nine jitters is (2, -2), a distance of about 2.83. The tenth, (40,
    // 35), is about 53 away.
    const int jitter[10][2] = {{0, 0}, {2, 1}, {-2, 0}, {1, -2}, {0, 2}, {-1, -1}, {2, -2}, {-2, 2}, {1, 1}, {40, 35}};
    for (int k = 0; k < 10; ++k) p.add(50 * k, 30 * k, 50 * k + 7 + jitter[k][0], 30 * k - 4 + jitter[k][1]);
    ASSERT_EQ(trw::al::Stat_Check(p.form.data(), p.page.data(), 10, 1.0, 1.0, none, 7, -4), 0);
    for (int k = 0; k < 9; ++k) EXPECT_GE(p.page[static_cast<size_t>(k)].score, 0) << k;
    EXPECT_EQ(p.page[9].score, -1);
    // A residual is the distance from the common shift, times 10000.
    EXPECT_GT(p.page[1].score, 0);
  }
  {
    Pairs p;
    // With 1025 pairs the check returns -4 before it writes any score, so page[0] keeps its 0.
    for (int k = 0; k < 1025; ++k) p.add(k, k, k, k);
    EXPECT_EQ(trw::al::Stat_Check(p.form.data(), p.page.data(), 1025, 1.0, 1.0, none, 0, 0), -4);
    EXPECT_EQ(p.page[0].score, 0);
  }
  {
    Pairs p;  // one live pair
    p.add(0, 0, 0, 0);
    p.add(5, 5, 5, 5, -1);
    // One live pair out of two gives -5, the same code as the transform fit with too few pairs.
    EXPECT_EQ(trw::al::Stat_Check(p.form.data(), p.page.data(), 2, 1.0, 1.0, none, 0, 0), -5);
  }
}

// --- label matching -------------------------------------------------------------

TEST(LabelMatch, Cases) {
  const AL_LABEL dic[] = {{10, 1, 0, 700, 0}, {6, 1, 0, 300, 10}, {3, 1, 0, 120, 16}};
  int32_t corr[3];
  int64_t cost = 0;
  {
    // The table matched with itself costs 0 and pairs each label with the label of the same index.
    ASSERT_EQ(trw::al::label_match(dic, 3, dic, 3, corr, &cost), 0);
    EXPECT_EQ(cost, 0);
    EXPECT_EQ(corr[0], 0);
    EXPECT_EQ(corr[1], 1);
    EXPECT_EQ(corr[2], 2);
  }
  {
    // Only the fourth field changes: each value is scaled by 1.1 (700 to 770, 300 to 330, 120 to
    // 132).
    const AL_LABEL page[] = {{10, 1, 0, 770, 0}, {6, 1, 0, 330, 10}, {3, 1, 0, 132, 16}};
    ASSERT_EQ(trw::al::label_match(dic, 3, page, 3, corr, &cost), 0);
    EXPECT_EQ(corr[0], 0);
    EXPECT_EQ(corr[1], 1);
    EXPECT_EQ(corr[2], 2);
    EXPECT_LE(cost, 10);  // only truncation is left at the scale 1.1
  }
  {
    // The middle page label counts 107 lines against 6. It is left out (-1), while the last label
    // still pairs by index.
    const AL_LABEL page[] = {{10, 1, 0, 700, 0}, {107, 1, 0, 300, 10}, {3, 1, 0, 120, 117}};
    ASSERT_EQ(trw::al::label_match(dic, 3, page, 3, corr, &cost), 0);
    EXPECT_EQ(corr[1], -1);  // 101 more lines never pair
    EXPECT_EQ(corr[2], 2);
  }
  {
    // One page label with a fourth field of 2000 pairs with nothing. The cost saturates at
    // INT32_MAX.
    const AL_LABEL page[] = {{10, 1, 0, 2000, 0}};
    ASSERT_EQ(trw::al::label_match(dic, 3, page, 1, corr, &cost), 0);
    EXPECT_EQ(cost, 2147483647);
    EXPECT_EQ(corr[0], -1);
  }
  {
    // Kinds apart: horizontal partners are counted past the page's vertical labels.
    const AL_LABEL d2[] = {{4, 0, 0, 500, 0}, {5, 1, 0, 600, 4}};
    // The page has an extra kind-0 label first. Dictionary labels 0 and 1 therefore pair with page
    // labels 1 and 2.
    const AL_LABEL p2[] = {{1, 0, 0, 90, 0}, {4, 0, 0, 505, 1}, {5, 1, 0, 598, 5}};
    std::vector<int32_t> c;
    int64_t cv = 0, ch = 0;
    ASSERT_EQ(trw::al::label_match_main(d2, 2, p2, 3, &c, &cv, &ch), 0);
    EXPECT_EQ(c[0], 1);
    EXPECT_EQ(c[1], 2);
  }
}

// --- row alignment ------------------------------------------------------------

// A row of horizontal lines at the given y, each `len` long.
Lines row(std::initializer_list<int> ys, int len = 300) {
  Lines v;
  // Each line runs from x = 100 to 100 + len at a fixed y. Its my equals that y, which the pair
  // checks compare.
  for (int y : ys) v.push_back(make_line(100, y, 100 + len, y, 1));
  return v;
}

TEST(PageDpMatch, IdenticalRowsPairEveryLineAtNoCost) {
  const Lines d = row({40, 80, 150, 190, 260});
  trw::al::DP_PATH path;
  int64_t cost = -1;
  ASSERT_EQ(trw::al::page_dpmatch(d, d, &path, &cost, 100), 0);
  EXPECT_EQ(cost, 0);
  // count[1] and pairs[1] hold the pairs as (dictionary my, page my). Here each line pairs with
  // itself.
  ASSERT_EQ(path.count[1], 5);
  for (int k = 0; k < 5; ++k) {
    EXPECT_EQ(path.pairs[1][k][0], d[static_cast<size_t>(k)].my);
    EXPECT_EQ(path.pairs[1][k][1], d[static_cast<size_t>(k)].my);
  }
}

TEST(PageDpMatch, AnExtraPageLineIsSkippedAndCountedUnmatched) {
  const Lines d = row({40, 80, 150, 190, 260});
  Lines p = row({40, 80, 115, 150, 190, 260});
  // The extra line is made 80 long instead of 300. The expected cost of 80 below is that length.
  p[2] = make_line(100, 115, 180, 115, 1);
  trw::al::DP_PATH path;
  int64_t cost = -1;
  ASSERT_EQ(trw::al::page_dpmatch(d, p, &path, &cost, 100), 0);
  EXPECT_EQ(cost, 80);
  ASSERT_EQ(path.count[1], 5);
  // No pair may use y = 115, the skipped line.
  for (int k = 0; k < 5; ++k) EXPECT_NE(path.pairs[1][k][1], 115);
}

TEST(PageDpMatch, StretchWithinTheEndTest) {
  // A page row 20 % longer aligns line for line (ratio about 1.2); at 30 %
  // the whole row no longer fits the end test (ratio above 1.25).
  const Lines d = row({40, 100, 160, 220, 280, 340});
  for (auto [scale, whole] : {std::pair{1.2, true}, std::pair{1.3, false}}) {
    Lines p;
    for (const AL_LINE& l : d) {
      // y = 40 + (my - 40) * scale. The last line, at 340, goes to 400 at 1.2 and to 430 at 1.3.
      const int y = static_cast<int>(40 + (l.my - 40) * scale);
      p.push_back(make_line(100, y, 400, y, 1));
    }
    trw::al::DP_PATH path;
    int64_t cost = -1;
    ASSERT_EQ(trw::al::page_dpmatch(d, p, &path, &cost, 100), 0);
    // twins holds only if all six lines pair index for index.
    bool twins = path.count[1] == 6;
    for (int k = 0; twins && k < 6; ++k)
      twins = path.pairs[1][k][0] == d[static_cast<size_t>(k)].my && path.pairs[1][k][1] == p[static_cast<size_t>(k)].my;
    EXPECT_EQ(twins, whole) << scale;
    // Row matching takes no pairs from either: its own spread test is 12 %.
    std::vector<int32_t> corr;
    Lines dd = d, pp = p;
    // DP_Vecs gets copies and a label of 6 lines. At both scales every entry comes back -1.
    ASSERT_EQ(trw::al::DP_Vecs(&dd, &pp, &corr, AL_LABEL{6, 1, 0, 300, 0}, 1.0, 100), 0);
    EXPECT_EQ(std::count(corr.begin(), corr.end(), -1), 6);
  }
}

TEST(PageDpMatch, DensifiedPageOver512Elements) {
  const Lines d = row({40, 80});
  const Lines p = row({40, 80, 4200});  // 4200 / 8 elements of padding
  trw::al::DP_PATH path;
  int64_t cost = 0;
  ASSERT_EQ(trw::al::page_dpmatch(d, p, &path, &cost, 100), 0);
  // 99999999 with an empty path is what the densified page over 512 elements gives.
  EXPECT_EQ(cost, 99999999);
  EXPECT_EQ(path.count[1], 0);
}

TEST(PageDpMatch, SequenceLimits) {
  std::vector<trw::al::SEQ_ELEM> s = {{0, 0}, {5, 10}, {40, 10}};
  ASSERT_EQ(trw::al::normal_dat(&s), 0);
  // (0, 0) first, then 5, then 8, 12, ... by 35 / 4 steps, then 40.
  std::vector<int32_t> keys;
  for (size_t k = 1; k < s.size(); ++k) keys.push_back(s[k].key);
  // Element 0, (0, 0), is skipped. From 5 to 40 there are 4 steps of 8.75: 13.75, 22.5 and 31.25
  // truncate to 13, 22 and 31.
  EXPECT_EQ(keys, (std::vector<int32_t>{0, 5, 13, 22, 31, 40}));
  std::vector<trw::al::SEQ_ELEM> big = {{0, 0}, {0, 1}, {70000, 1}};
  // A key of 70000 makes normal_dat return -4.
  EXPECT_EQ(trw::al::normal_dat(&big), -4);
}

TEST(DpVecs, RowsThatGiveNoPairs) {
  // A label whose first field is 0, shared by all four cases below.
  const AL_LABEL label{0, 1, 0, 300, 0};
  std::vector<int32_t> corr;
  {
    Lines d = row({40}), p = row({40});
    ASSERT_EQ(trw::al::DP_Vecs(&d, &p, &corr, label, 1.0, 100), 0);
    // A single line on each side gives no pair.
    EXPECT_EQ(corr, std::vector<int32_t>{-1});
  }
  {
    Lines d, p;
    // 512 lines spaced 10 apart: every entry comes back -1.
    for (int k = 0; k < 512; ++k) d.push_back(make_line(0, 10 * k, 300, 10 * k, 1));
    p = d;
    ASSERT_EQ(trw::al::DP_Vecs(&d, &p, &corr, label, 1.0, 100), 0);
    EXPECT_EQ(std::count(corr.begin(), corr.end(), -1), 512);
  }
  {
    // The dictionary repeats y = 40, and none of its four lines pairs.
    Lines d = row({40, 40, 80, 120}), p = row({40, 80, 120, 160});
    ASSERT_EQ(trw::al::DP_Vecs(&d, &p, &corr, label, 1.0, 100), 0);
    EXPECT_EQ(std::count(corr.begin(), corr.end(), -1), 4);
  }
  {
    Lines d = row({40, 80, 150, 190, 260}), p = row({42, 83, 152, 191, 262});
    ASSERT_EQ(trw::al::DP_Vecs(&d, &p, &corr, label, 1.0, 100), 0);
    EXPECT_EQ(corr, (std::vector<int32_t>{0, 1, 2, 3, 4}));
  }
}

TEST(DpLine, ShortLabelsWriteEveryTenthLine) {
  // 25 short lines (below half the least length): lines 0, 10, 20 and the last.
  Lines d;
  for (int k = 0; k < 25; ++k) {
    AL_LINE l = make_line(100, 20 + 12 * k, 130, 20 + 12 * k, 1);
    d.push_back(l);
  }
  const AL_LABEL dl{25, 1, 0, 30, 0};
  // Preset to -1, so entries that dp_line never writes show as -1.
  std::vector<int32_t> corr(25, -1);
  ASSERT_EQ(trw::al::dp_line(dl, d.data(), dl, d, &corr, 100), 0);
  for (int k = 0; k < 25; ++k) EXPECT_EQ(corr[static_cast<size_t>(k)], (k % 10 == 0 || k == 24) ? k : -1) << k;
}

TEST(DpLine, CollinearPiecesPairByTheirEnds) {
  // Two rows of pieces side by side: left pieces and right pieces.
  Lines d;
  for (int k = 0; k < 5; ++k) d.push_back(make_line(100, 40 + 50 * k, 400, 40 + 50 * k, 1));
  for (int k = 0; k < 5; ++k) d.push_back(make_line(500, 40 + 50 * k, 800, 40 + 50 * k, 1));
  // The lines are labelled first, then grouped. The two side-by-side rows form one label marked
  // collinear.
  trw::al::line_labels(&d);
  trw::al::Labels labels;
  ASSERT_EQ(trw::al::make_label(d, &labels), 0);
  ASSERT_EQ(labels.size(), 1u);
  ASSERT_NE(labels[0].collinear, 0);
  std::vector<int32_t> corr(10, -1);
  ASSERT_EQ(trw::al::dp_line(labels[0], d.data(), labels[0], d, &corr, 100), 0);
  for (int k = 0; k < 10; ++k) EXPECT_EQ(corr[static_cast<size_t>(k)], k) << k;
}

// --- pair thinning ---------------------------------------------------------------

TEST(PairThin, SeventySpreadPairsKeepTheFiftySmallestResiduals) {
  std::vector<PT_REC> page;
  // 37 and 70 share no factor, so (k * 37) % 70 visits 0..69 once each. The scores are 0, 10, ...,
  // 690, and the fifty smallest are those below 500.
  for (int k = 0; k < 70; ++k) page.push_back({(k % 10) * 100, (k / 10) * 100, (k * 37) % 70 * 10, 0, 0});
  trw::al::pair_thin(page.data(), 70);
  int kept = 0;
  for (int k = 0; k < 70; ++k) {
    const int residual = (k * 37) % 70 * 10;
    if (page[static_cast<size_t>(k)].score >= 0) {
      ++kept;
      EXPECT_LT(residual, 500) << k;
    }
  }
  EXPECT_EQ(kept, 50);
}

TEST(PairThin, CrowdedPairsKeepTheBetterOne) {
  // Eighty clumps of three pairs 5 apart: each clump keeps its best pair,
  // and of those the fifty with the smallest residuals stay.
  std::vector<PT_REC> page;
  for (int c = 0; c < 80; ++c)
    for (int k = 0; k < 3; ++k) page.push_back({c * 200 + 5 * k, 0, 100 * c + (2 - k), 0, 0});
  trw::al::pair_thin(page.data(), 240);
  for (int c = 0; c < 80; ++c)
    for (int k = 0; k < 3; ++k)
      EXPECT_EQ(page[static_cast<size_t>(3 * c + k)].score >= 0, k == 2 && c < 50) << c << " " << k;
}

}  // namespace
