// The image search's steps one at a time: image operations, the pattern
// searches against a naive search with the same update rule, the mark
// search, the search areas and the outlier check, the pre-check, the
// triangle list, the reform check, and the searches' refusals of damaged
// sections.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <random>
#include <vector>

#include "pagematch/isrch/src/isplace.h"
#include "pagematch/isrch/src/isrch.h"
#include "pagematch/isrch/src/searchrow.h"
#include "pagematch/reform/trwparam.h"
#include "pagematch/tests/imgtest.h"
#include "pagematch/tests/isfixture.h"
#include "testkit/golden.h"
#include "testkit/sandbox.h"

namespace {

using pmtest::OwnedImage;
using testkit::Bitmap;
namespace is = trw::is;


// ---------------------------------------------------------------------------
// Image operations
// ---------------------------------------------------------------------------
TEST(IsImages, ChecksReductionsCutsAndMargins) {
  OwnedImage wide = OwnedImage::from(Bitmap(8193, 1));
  EXPECT_EQ(is::isimg_check(&wide.rec), is::kBadImage);
  OwnedImage ok = OwnedImage::from(Bitmap(100, 10));
  EXPECT_EQ(is::isimg_check(&ok.rec), 0);
  // The same 100 x 10 bitmap with 20 passed to from is refused, so isimg_check judges more of the
  // record than its width and height.
  OwnedImage wider_rows = OwnedImage::from(Bitmap(100, 10), 20);
  EXPECT_EQ(is::isimg_check(&wider_rows.rec), is::kBadImage);

  // 10 x 10 to a quarter: 2 x 2, the last two rows and columns ignored.
  Bitmap b(10, 10);
  // Columns 8 and 9 and rows 8 and 9 lie outside the two 4-pixel blocks per side (pixels 0 to 7),
  // so filling them must leave every output pixel they touch unchanged.
  b.fill_rect(8, 0, 9, 9);
  b.fill_rect(0, 8, 9, 9);
  // Only two pixels of the top-left 4 x 4 block are black, yet with 2 as the last argument of
  // isimg_reduce4 that block comes out black.
  b.set(0, 0);
  b.set(1, 1);
  OwnedImage ten = OwnedImage::from(b);
  is::HeapImage r;
  ASSERT_EQ(is::isimg_reduce4(&ten.rec, r.get(), 2), 0);
  EXPECT_EQ(r->width, 2);
  EXPECT_EQ(r->height, 2);
  EXPECT_EQ(pmtest::to_bitmap(r.img), Bitmap::from_text({"#.", ".."}));

  // A cut to the whole image keeps it; one past it is refused.
  const Bitmap rnd = Bitmap::random(37, 23, 0.4, 3);
  OwnedImage src = OwnedImage::from(rnd);
  is::HeapImage cut;
  ASSERT_EQ(is::image_dup(cut.get(), &src.rec), 0);
  // Cut corners are inclusive: 36 and 22 are the last column and row of the 37 x 23 source, so the
  // cut equals the source bit for bit.
  ASSERT_EQ(is::Image_Cut2(cut.get(), 0, 0, 36, 22), 0);
  EXPECT_EQ(pmtest::to_bitmap(cut.img), rnd);
  EXPECT_EQ(is::Image_Cut2(cut.get(), 0, 0, 37, 22), is::kBadArg);

  // Add_Margin of 5 x 3: a 10 x 6 canvas with the image at (2, 1).
  OwnedImage small = OwnedImage::from(Bitmap::from_text({"#...#", ".#.#.", "..#.."}));
  is::HeapImage m;
  ASSERT_EQ(is::image_dup(m.get(), &small.rec), 0);
  int32_t mx = 0, my = 0;
  // Add_Margin reports where the original now starts; the offsets match (10 − 5) / 2 and (6 − 3) /
  // 2 rounded down, and the image is copied unscaled.
  ASSERT_EQ(is::Add_Margin(m.get(), &mx, &my), 0);
  EXPECT_EQ(mx, 2);
  EXPECT_EQ(my, 1);
  EXPECT_EQ(pmtest::to_bitmap(m.img), Bitmap::from_text({"..........", "..#...#...", "...#.#....", "....#.....",
                                                         "..........", ".........."}));
}

TEST(IsImages, ThinLineScore) {
  struct Case {
    const char* name;
    Bitmap pattern;
    double score;
  };
  Bitmap square(32, 32), black(32, 32), line(32, 32), blank(32, 32);
  square.fill_rect(6, 6, 25, 25);
  black.fill_rect(0, 0, 31, 31);
  line.fill_rect(3, 10, 28, 10);
  // The expected values fit contour pixels over black pixels: the 20 x 20 square has 400 black
  // pixels, 76 (4 × 20 − 4) of them on its edge; each pixel of the one-row line touches white,
  // giving 1; the all-black pattern has no white neighbour inside its frame and the blank one no
  // black pixel, both giving 0.
  const Case cases[] = {{"square", square, 76.0 / 400.0}, {"all black", black, 0.0}, {"line", line, 1.0},
                        {"blank", blank, 0.0}};
  for (const Case& c : cases) {
    OwnedImage o = OwnedImage::from(c.pattern);
    double s = -1;
    ASSERT_EQ(is::IsLine(&o.rec, &s), 0);
    EXPECT_DOUBLE_EQ(s, c.score) << c.name;
  }
}

// ---------------------------------------------------------------------------
// Pattern searches
// ---------------------------------------------------------------------------

// A naive search with the candidate update rule: every visited position
// scored pixel by pixel.
enum class Naive { mismatch, adbc, agreement };
// Reference for the library searches: cands_reset first, then each start (x, y) whose map pixel is
// set is scored over the whole pattern and offered with nearness 1 for the agreement score and 8
// for the others.
void naive_search(const Bitmap& img, const Bitmap& pat, int x0, int y0, int x1, int y1, Naive kind,
                  const Bitmap* map, is::IS_CAND* c) {
  is::cands_reset(c);
  // T, the pattern's black count, is needed by the adbc score.
  int T = 0;
  for (int y = 0; y < pat.height(); ++y)
    for (int x = 0; x < pat.width(); ++x) T += pat.get(x, y);
  // Starts run to y1 − height and x1 − width, so the last covered column and row are x1 − 1 and y1
  // − 1; with x1 = 95 and a 32-wide pattern the last start is 63.
  for (int y = y0; y <= y1 - pat.height(); ++y)
    for (int x = x0; x <= x1 - pat.width(); ++x) {
      // Only the start pixel is looked up; since a map pixel marks a contour pixel somewhere in
      // the 32 x 32 box starting there, this skips windows holding no edge.
      if (map && !map->get(x, y)) continue;
      int a = 0, b = 0, cc = 0, mism = 0, I = 0;
      for (int r = 0; r < pat.height(); ++r)
        for (int q = 0; q < pat.width(); ++q) {
          const bool p = pat.get(q, r), v = img.get(x + q, y + r);
          a += p && v;
          b += v && !p;
          cc += p && !v;
          mism += p != v;
          I += v;
        }
      int s = 0;
      // 1024 assumes a 32 x 32 pattern: a perfect match scores 1024 and each mismatched pixel
      // costs one.
      if (kind == Naive::mismatch) s = 1024 - mism;
      // T + I − mism equals 2a, so this is 1024·a − T·I; an exact copy has a = I = T and scores
      // (1024 − T)·T. The doubles are exact here because 2·T·I / 1024 · 512 is the integer T·I.
      if (kind == Naive::adbc) s = static_cast<int>((T + I - 2.0 * T * I / 1024.0 - mism) * 512.0);
      if (kind == Naive::agreement) s = a;
      (void)b;
      (void)cc;
      // A score not beating the tenth entry is never offered, so only positions that could enter
      // the list reach cands_offer.
      if (s > c[9].score) is::cands_offer(c, x, y, s, kind == Naive::agreement ? 1 : 8);
    }
}

// The box map's rule, pixel by pixel: a 32 x 32 box holding a contour pixel.
Bitmap naive_map(const Bitmap& img, int row_pixels) {
  // First pass: contour pixels are black pixels with at least one white 4-neighbour.
  Bitmap edge(img.width(), img.height());
  for (int y = 0; y < img.height(); ++y)
    for (int x = 0; x < img.width(); ++x) {
      if (!img.get(x, y)) continue;
      // Columns left of 0 or at row_pixels and beyond count as black, but columns between the
      // bitmap's width and row_pixels are padding and count as white, so a black last column is
      // contour when the row has padding bits.
      auto at = [&](int xx, int yy) { return xx < 0 || xx >= row_pixels ? true : (xx < img.width() && img.get(xx, yy)); };
      const bool l = x == 0 ? true : at(x - 1, y), r = x + 1 >= row_pixels ? true : at(x + 1, y);
      // Above the first row and below the last also count as black, so the top, bottom and left
      // borders never make a contour pixel on their own.
      const bool u = y == 0 ? true : img.get(x, y - 1), d = y + 1 >= img.height() ? true : img.get(x, y + 1);
      if (!l || !r || !u || !d) edge.set(x, y);
    }
  Bitmap out(img.width(), img.height());
  for (int y = 0; y < img.height(); ++y)
    for (int x = 0; x < img.width(); ++x) {
      // Second pass: a map pixel is set when the box reaching 32 pixels right and down from it,
      // cut at the image's edge, holds any contour pixel.
      bool any = false;
      for (int r = y; r < std::min(y + 32, img.height()) && !any; ++r)
        for (int q = x; q < std::min(x + 32, img.width()) && !any; ++q) any = edge.get(q, r);
      if (any) out.set(x, y);
    }
  return out;
}

TEST(IsSearches, AgreeWithANaiveSearchOnRandomImages) {
  for (uint32_t seed = 1; seed <= 4; ++seed) {
    Bitmap img = Bitmap::random(96, 80, 0.3, seed);
    img.fill_rect(40, 30, 60, 33, false);
    const Bitmap pat = [&] {
      Bitmap p(32, 32);
      for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 32; ++x) p.set(x, y, img.get(20 + x, 25 + y));
      return p;
    }();
    OwnedImage oi = OwnedImage::from(img), op = OwnedImage::from(pat);
    is::HeapImage map;
    ASSERT_EQ(is::box_map(&oi.rec, map.get()), 0);
    // The naive map gets the record's row length in pixels, so padding columns are treated as
    // box_map sees them.
    const Bitmap mref = naive_map(img, oi.rec.bytes * 8);
    EXPECT_EQ(pmtest::to_bitmap(map.img), mref) << seed;
    is::IS_CAND got[10], want[10];
    // A start of (2, 3) checks that an area not at the origin is honoured.
    ASSERT_EQ(is::I_Search_adbc(&oi.rec, &op.rec, 2, 3, 95, 79, got, map.get()), 0);
    naive_search(img, pat, 2, 3, 95, 79, Naive::adbc, &mref, want);
    for (int i = 0; i < 10; ++i)
      EXPECT_TRUE(got[i].x == want[i].x && got[i].y == want[i].y && got[i].score == want[i].score) << seed << " " << i;
    ASSERT_EQ(is::I_Search(&oi.rec, &op.rec, 0, 0, 95, 79, got, map.get()), 0);
    naive_search(img, pat, 0, 0, 95, 79, Naive::agreement, &mref, want);
    for (int i = 0; i < 10; ++i)
      EXPECT_TRUE(got[i].x == want[i].x && got[i].y == want[i].y && got[i].score == want[i].score) << seed << " " << i;
    // The mismatch search with its early stop and final threshold.
    ASSERT_EQ(is::I_Search_XOR(&oi.rec, &op.rec, 0, 0, 95, 79, got, nullptr), 0);
    naive_search(img, pat, 0, 0, 95, 79, Naive::mismatch, nullptr, want);
    // The naive search has no final threshold, so entries below the strategy's is_threxor are set
    // afterwards to −1, the value the mismatch search leaves in them.
    for (is::IS_CAND& c : want)
      if (c.score < trw::strategy().is_threxor) c.score = -1;
    for (int i = 0; i < 10; ++i)
      EXPECT_TRUE(got[i].x == want[i].x && got[i].y == want[i].y && got[i].score == want[i].score) << seed << " " << i;
    // Without a map the exact copy at (20, 25) must come first with the full 1024.
    EXPECT_EQ(got[0].x, 20);
    EXPECT_EQ(got[0].y, 25);
    EXPECT_EQ(got[0].score, 1024);
  }
}

TEST(IsSearches, ScoresNearnessAndEdges) {
  // A pattern and two exact copies of it, 5 or 9 pixels apart.
  Bitmap pat(32, 32);
  pat.fill_rect(4, 4, 12, 27);
  pat.fill_rect(20, 10, 27, 12);
  int T = 0;
  for (int y = 0; y < 32; ++y)
    for (int x = 0; x < 32; ++x) T += pat.get(x, y);
  OwnedImage op = OwnedImage::from(pat);
  struct Case {
    int apart;
    int distinct;
  };
  for (const Case k : {Case{5, 1}, Case{9, 2}}) {
    Bitmap img(128, 64);
    for (int y = 0; y < 32; ++y)
      for (int x = 0; x < 32; ++x)
        if (pat.get(x, y)) {
          img.set(10 + x, 10 + y);
          img.set(10 + k.apart + x, 10 + y + 20 - 20);
        }
    // The second copy sits on another row so that both are exact.
    Bitmap two(160, 96);
    for (int y = 0; y < 32; ++y)
      for (int x = 0; x < 32; ++x)
        if (pat.get(x, y)) {
          two.set(10 + x, 10 + y);
          // The second copy starts apart + 60 columns right of the first, 65 or 69, beyond the
          // pattern's 32 columns, so the copies never overlap and both are exact.
          two.set(10 + k.apart + x + 60, 10 + y);
        }
    (void)img;
    OwnedImage oi = OwnedImage::from(two);
    is::IS_CAND c[10];
    ASSERT_EQ(is::I_Search_adbc(&oi.rec, &op.rec, 0, 0, 159, 95, c, nullptr), 0);
    // An exact copy has a = I = T, so adbc gives (1024 − T)·T.
    EXPECT_EQ(c[0].score, (1024 - T) * T);
    ASSERT_EQ(is::I_Search_XOR(&oi.rec, &op.rec, 0, 0, 159, 95, c, nullptr), 0);
    // Both copies score 1024 as separate entries, being far more than the 9 pixels that already
    // keep equal scores apart below.
    EXPECT_EQ(c[0].score, 1024);
    EXPECT_EQ(c[1].score, 1024);
  }
  // Equal scores 5 pixels apart: one candidate, the earlier position.
  {
    is::IS_CAND c[10];
    is::cands_reset(c);
    // With nearness 8 the equal score 5 pixels right merges into the first entry, which keeps the
    // earlier position; 19 is 9 from 10 and becomes a second entry.
    is::cands_offer(c, 10, 10, 500, 8);
    is::cands_offer(c, 15, 10, 500, 8);
    EXPECT_EQ(c[0].x, 10);
    EXPECT_EQ(c[1].score, is::kUnfilled);
    is::cands_offer(c, 19, 10, 500, 8);
    EXPECT_EQ(c[1].x, 19);
  }
  // An all-white area: nothing passes the box map.
  Bitmap white(96, 96);
  OwnedImage ow = OwnedImage::from(white);
  is::HeapImage map;
  // An all-white image has no contour pixel, so the box map is empty and no start is tried.
  ASSERT_EQ(is::box_map(&ow.rec, map.get()), 0);
  is::IS_CAND c[10];
  ASSERT_EQ(is::I_Search_adbc(&ow.rec, &op.rec, 0, 0, 95, 95, c, map.get()), 0);
  for (const is::IS_CAND& k : c) EXPECT_EQ(k.score, is::kUnfilled);
  // The mismatch search leaves −1, not kUnfilled, in every entry even though nothing passed the
  // map.
  ASSERT_EQ(is::I_Search_XOR(&ow.rec, &op.rec, 0, 0, 95, 95, c, map.get()), 0);
  for (const is::IS_CAND& k : c) EXPECT_EQ(k.score, -1);
  // No common black: (0, 0) with 0.
  ASSERT_EQ(is::I_Search3(&ow.rec, &op.rec, 3, 3, 90, 90, c), 0);
  EXPECT_EQ(c[0].x, 0);
  EXPECT_EQ(c[0].y, 0);
  EXPECT_EQ(c[0].score, 0);
  // x1 equal to the width.
  EXPECT_EQ(is::I_Search_XOR(&ow.rec, &op.rec, 0, 0, 96, 95, c, nullptr), is::kBadArg);
  EXPECT_EQ(is::isearch_by_mode(&ow.rec, 0, 0, 95, 95, &op.rec, c, 1, nullptr), is::kBadArg);
}

TEST(IsSearches, ReMatchPutsNegativeEntriesLast) {
  Bitmap pat(32, 32);
  // A 16 x 16 square, so T = 256; the image holds the same square moved by (40, 10).
  pat.fill_rect(8, 8, 23, 23);
  Bitmap img(96, 64);
  img.fill_rect(8 + 40, 8 + 10, 23 + 40, 23 + 10);
  OwnedImage oi = OwnedImage::from(img), op = OwnedImage::from(pat);
  is::IS_CAND c[10];
  is::cands_reset(c);
  // The −1 entry carries spare words 7, 7 and the next one 8, 8, so the test can see what moves
  // with an entry.
  c[0] = {0, 0, -1, {7, 7}};
  c[1] = {40, 10, 3, {8, 8}};
  c[2] = {30, 5, 5, {9, 9}};
  ASSERT_EQ(is::ReMatch(&oi.rec, &op.rec, c, true), 0);
  EXPECT_EQ(c[0].x, 40);
  // The exact place is rescored as (1024 − 256)·256 = 196608 and now leads (30, 5), although its
  // old score 3 was below 5.
  EXPECT_EQ(c[0].score, (1024 - 256) * 256);
  EXPECT_EQ(c[1].x, 30);
  // The negative entry and the unfilled ones all end as −999999 after the two kept entries.
  for (int i = 2; i < 10; ++i) EXPECT_EQ(c[i].score, -999999) << i;
  // Spare words stay in place.
  EXPECT_EQ(c[0].spare[0], 7);
}

// ---------------------------------------------------------------------------
// Marks
// ---------------------------------------------------------------------------
TEST(IsMarks, IsolationAndThresholds) {
  // A disc mark at 400 dpi: D = 32, A = 20.
  Bitmap pat(32, 32);
  for (int y = 0; y < 32; ++y)
    for (int x = 0; x < 32; ++x)
      if (std::hypot(x - 15.5, y - 15.5) <= 9) pat.set(x, y);
  OwnedImage op = OwnedImage::from(pat);
  const int k = static_cast<int>(pat.count_black());
  struct Case {
    const char* name;
    int mark_x, mark_y;  // the mark's top-left corner
    int rule_x;          // a 5 px rule's left column, -1 none
    bool kept;
  };
  const Case cases[] = {{"alone", 100, 100, -1, true},
                        {"rule beside it", 100, 100, 100 + 31 + 12, false},
                        {"near the border", 10, 100, -1, false}};
  for (const Case& c : cases) {
    Bitmap img(260, 260);
    for (int y = 0; y < 32; ++y)
      for (int x = 0; x < 32; ++x)
        if (pat.get(x, y)) img.set(c.mark_x + x, c.mark_y + y);
    if (c.rule_x >= 0) img.fill_rect(c.rule_x, 60, c.rule_x + 4, 200);
    OwnedImage oi = OwnedImage::from(img, 0, false, 400);
    is::HeapImage map;
    ASSERT_EQ(is::box_map(&oi.rec, map.get()), 0);
    is::IS_CAND cand[10];
    ASSERT_EQ(is::Mark_Search(&oi.rec, &op.rec, 0, 0, 259, 259, cand, map.get()), 0);
    if (c.kept) {
      EXPECT_EQ(cand[0].x, c.mark_x) << c.name;
      // A kept mark scores in the adbc form, (1024 − k)·k for an exact disc.
      EXPECT_EQ(cand[0].score, (1024 - k) * k) << c.name;
    } else {
      EXPECT_LT(cand[0].score, 0) << c.name;
    }
  }
  // Two good positions 20 pixels apart merge; 30 apart they stay two. The
  // random pattern scores well only in place.
  const Bitmap stripes = Bitmap::random(32, 32, 0.5, 21);
  OwnedImage os = OwnedImage::from(stripes);
  // At 20 apart the copies overlap by 12 columns and their black pixels merge; at 32 they touch
  // without overlapping. A non-negative second entry shows two candidates survived.
  for (const auto& [apart, two] : {std::pair{20, false}, std::pair{32, true}}) {
    Bitmap img(200, 100);
    for (int y = 0; y < 32; ++y)
      for (int x = 0; x < 32; ++x)
        if (stripes.get(x, y)) {
          img.set(30 + x, 30 + y);
          img.set(30 + apart + x, 30 + y);
        }
    OwnedImage oi = OwnedImage::from(img);
    is::IS_CAND cand[10];
    ASSERT_EQ(is::M_Search_XOR(&oi.rec, &os.rec, 0, 0, 199, 99, cand, nullptr), 0);
    EXPECT_EQ(cand[1].score >= 0, two) << apart;
  }
  // A mismatch score of 799 is not a candidate: 225 pixels flipped all over
  // the mark, so that no other position does better.
  Bitmap off = pat;
  int flipped = 0;
  for (int i = 0; i < 1024 && flipped < 225; ++i) {
    // 37 is odd, so i·37 mod 1024 visits each of 0 to 1023 once; exactly 225 values of i land
    // below 225, so 225 distinct pixels spread over the whole cell are flipped.
    const int j = (i * 37) % 1024;
    if (j < 225) {
      off.set(i % 32, i / 32, !off.get(i % 32, i / 32));
      ++flipped;
    }
  }
  ASSERT_EQ(flipped, 225);
  Bitmap img(100, 100);
  for (int y = 0; y < 32; ++y)
    for (int x = 0; x < 32; ++x)
      if (off.get(x, y)) img.set(30 + x, 30 + y);
  OwnedImage oi = OwnedImage::from(img);
  is::IS_CAND cand[10];
  ASSERT_EQ(is::M_Search_XOR(&oi.rec, &op.rec, 0, 0, 99, 99, cand, nullptr), 0);
  // 225 mismatches give 1024 − 225 = 799, which M_Search_XOR does not accept, so its first entry
  // is −1.
  EXPECT_EQ(cand[0].score, -1);
  // One pixel fewer flipped passes.
  img.set(30 + 0, 30 + 0, !img.get(30, 30));
  OwnedImage oi2 = OwnedImage::from(img);
  ASSERT_EQ(is::M_Search_XOR(&oi2.rec, &op.rec, 0, 0, 99, 99, cand, nullptr), 0);
  EXPECT_EQ(cand[0].score, 800);
}

// ---------------------------------------------------------------------------
// Areas and the outlier check
// ---------------------------------------------------------------------------
TEST(IsCheck, AreasAndOutliers) {
  // a and m differ only in the last field, 0 against 8.
  const IS_ANCHOR a{100, 60, 0, 0, 0}, m{100, 60, 0, 0, 8};
  const is::IS_AREA c = is::presumed_area_coarse(a, 2000, 2000, 500, 700, 1.0, 0.1, 1.0, 0.1, 0, 0, 32, 32, 0.0, 0.0);
  EXPECT_EQ(c.x0, 66);
  EXPECT_EQ(c.y0, 6);
  EXPECT_EQ(c.x1, 229);
  EXPECT_EQ(c.y1, 209);
  // The 8 widens the area by 20 pixels on each side: 66 − 20 = 46 and 229 + 20 = 249.
  const is::IS_AREA cm = is::presumed_area_coarse(m, 2000, 2000, 500, 700, 1.0, 0.1, 1.0, 0.1, 0, 0, 32, 32, 0.0, 0.0);
  EXPECT_EQ(cm.x0, 46);
  EXPECT_EQ(cm.y0, 0);  // 6 - 20, clamped
  EXPECT_EQ(cm.x1, 249);
  EXPECT_EQ(cm.y1, 229);
  // Clamped to the last column and row; huge tolerances stay defined.
  const is::IS_AREA big = is::presumed_area_coarse(a, 200, 150, 500, 700, 1.0, 1e300, 1.0, 1e300, 0, 0, 32, 32, 0.0, 90);
  EXPECT_EQ(big.x0, 0);
  EXPECT_EQ(big.x1, 199);
  EXPECT_EQ(big.y1, 149);

  std::vector<IS_ANCHOR> an;
  std::vector<is::IS_CAND> found;
  for (int i = 0; i < 51; ++i) {
    // Anchors lie on a 9-column grid, 37 apart in x and 41 in y; each found point is its anchor
    // shifted by (12, −5).
    an.push_back(IS_ANCHOR{10 + 37 * (i % 9), 20 + 41 * (i / 9), 0, 0, 0});
    found.push_back(is::IS_CAND{an.back().x + 12, an.back().y - 5, 100, {0, 0}});
  }
  const trw::TRI_ESTIMATE est{};
  // The call with all 51 pairs is refused; the calls after it pass only the first 20.
  EXPECT_EQ(is::Stat_Check(an.data(), found.data(), 51, 1.0, 1.0, est, 0.0, 12, -5, nullptr), is::kBadArg);
  // A common shift drops none; one pair far off is dropped.
  ASSERT_EQ(is::Stat_Check(an.data(), found.data(), 20, 1.0, 1.0, est, 0.0, 0, 0, nullptr), 0);
  for (int i = 0; i < 20; ++i) EXPECT_EQ(found[static_cast<size_t>(i)].score, 100) << i;
  // Moving only pair 7 a further 40 pixels in x makes it the outlier: its score becomes −1 while
  // neighbour 6 keeps 100.
  found[7].x += 40;
  ASSERT_EQ(is::Stat_Check(an.data(), found.data(), 20, 1.0, 1.0, est, 0.0, 0, 0, nullptr), 0);
  EXPECT_EQ(found[7].score, -1);
  EXPECT_EQ(found[6].score, 100);
}

// ---------------------------------------------------------------------------
// Pre-check
// ---------------------------------------------------------------------------
TEST(IsPreCheck, ViewsAndScales) {
  // A window at the form's edge: the part of its view outside is white.
  Bitmap q(50, 50);
  q.fill_rect(0, 0, 49, 49);
  OwnedImage oq = OwnedImage::from(q);
  const IS_ANCHOR edge{0, 0, 0, 0, 0};
  is::HeapImage view;
  // The view reaches past the 50 x 50 black block: (10, 10) and (90, 40) fall outside it and read
  // white, while (40, 40) lands inside.
  ASSERT_EQ(is::IMG_TransForm(&oq.rec, view.get(), edge, 1.0, 1.0, 0.0), 0);
  const Bitmap v = pmtest::to_bitmap(view.img);
  EXPECT_FALSE(v.get(10, 10));
  EXPECT_TRUE(v.get(40, 40));
  EXPECT_FALSE(v.get(90, 40));
  // A tolerance of 1.0 makes a scale of 0.
  IS_ANCHOR recs[1] = {{10, 10, 0, 0, 0}};
  OwnedImage pat = OwnedImage::from(Bitmap(32, 32));
  int32_t sep[1];
  double dist[1];
  EXPECT_EQ(is::IS_PreCheck(&oq.rec, 1, recs, &pat.rec, 0.0, 1.0, sep, dist, 1.0), is::kBadArg);
  EXPECT_EQ(is::IS_PreCheckMain(&oq.rec, 1, recs, &pat.rec, 1.0, 1.0, 0.1, 0, nullptr), is::kBadArg);
}

// ---------------------------------------------------------------------------
// Triangles
// ---------------------------------------------------------------------------
TEST(IsTriangles, ScoresAndChoices) {
  // Sides 400 at 400 dpi score 10000; 300, 400, 500 score 9734.
  is::TRI_WORK w[2] = {};
  w[0].ij = w[0].jk = w[0].ki = 400;
  w[1].ij = 300;
  w[1].jk = 400;
  w[1].ki = 500;
  // tri_score_sort writes each entry's score; the 10000 entry stays at index 0, ahead of 9734.
  is::tri_score_sort(w, 2, 400);
  EXPECT_EQ(w[0].score, 10000);
  EXPECT_EQ(w[1].score, 9734);

  std::vector<CELL_CLASS> cells(100 * 100, CELL_CLASS{8, {0, 0}, 0});
  TRW_PARAM p = pmtest::default_param();
  std::vector<IS_TRI> table(100);
  int32_t count = -1;
  // Three anchors in a row: no triangle.
  const IS_ANCHOR row[3] = {{10, 10, 0, 1, 0}, {60, 10, 0, 1, 0}, {110, 10, 0, 1, 0}};
  // Anchors on one line make only flat triangles, and none is listed.
  ASSERT_EQ(is::Make_SLD_List(row, 3, cells.data(), 100, 100, table.data(), 200, 16, &count, &p), 0);
  EXPECT_EQ(count, 0);
  // Four marks among 20 anchors: only the four triangles of marks.
  std::vector<IS_ANCHOR> an;
  for (int i = 0; i < 20; ++i) an.push_back(IS_ANCHOR{(i * 37) % 180, (i * 53) % 180, 0, 40000, 0});
  // Anchors 2, 7, 11 and 16 get flags 8 | 0x10; four such anchors allow C(4, 3) = 4 triangles, and
  // the loop below checks each corner carries 8.
  for (int i : {2, 7, 11, 16}) an[static_cast<size_t>(i)].flags = 8 | 0x10;
  ASSERT_EQ(is::Make_SLD_List(an.data(), 20, cells.data(), 100, 100, table.data(), 200, 16, &count, &p), 0);
  ASSERT_EQ(count, 4);
  for (int t = 0; t < 4; ++t)
    for (int32_t k : table[static_cast<size_t>(t)].anchor) EXPECT_NE(an[static_cast<size_t>(k)].flags & 8, 0);
  // Spans of a triangle's rows.
  const int32_t tri[3][2] = {{0, 0}, {10, 10}, {0, 10}};
  is::SPAN spans[11];
  // The hypotenuse runs from (0, 0) to (10, 10), so row y spans columns 0 to y; spans needs one
  // entry per row, 11 for rows 0 to 10.
  is::tri_spans(0, 10, tri, spans);
  EXPECT_EQ(spans[0].left, 0);
  EXPECT_EQ(spans[0].right, 0);
  EXPECT_EQ(spans[5].left, 0);
  EXPECT_EQ(spans[5].right, 5);
  EXPECT_EQ(spans[10].right, 10);
}

// ---------------------------------------------------------------------------
// Reform check
// ---------------------------------------------------------------------------
TEST(IsReform, ImageAndGeometry) {
  Bitmap form = Bitmap::random(300, 300, 0.15, 9);
  OwnedImage of = OwnedImage::from(form);
  const IS_ANCHOR a{30, 30, 0, 1, 0}, b{200, 40, 0, 1, 0}, c{60, 220, 0, 1, 0};
  const is::IS_CAND pa{30, 30, 5, {0, 0}}, pb{200, 40, 5, {0, 0}}, pc{60, 220, 5, {0, 0}};
  double s = 0;
  // Form and page are one image and each found point equals its anchor, so the check gives 1.0.
  ASSERT_EQ(is::Reform_Check(&of.rec, &of.rec, a, b, c, pa, pb, pc, &s), 0);
  EXPECT_DOUBLE_EQ(s, 1.0);
  // Sides 20 % longer.
  const is::IS_CAND qb{30 + 204, 30 + 12, 5, {0, 0}}, qc{30 + 36, 30 + 228, 5, {0, 0}};
  ASSERT_EQ(is::Reform_Check(&of.rec, &of.rec, a, b, c, pa, qb, qc, &s), 0);
  EXPECT_DOUBLE_EQ(s, -1.0);
  // No ink inside: -N.
  OwnedImage blank = OwnedImage::from(Bitmap(300, 300));
  ASSERT_EQ(is::Reform_Check(&blank.rec, &blank.rec, a, b, c, pa, pb, pc, &s), 0);
  // The corners are the anchors moved by 16 in x and y; the cross product 170 × 190 − 10 × 30 =
  // 32000 gives an area of 16000, so the inkless triangle scores −16000.
  const is::FPOINT ctr[3] = {{46, 46}, {216, 56}, {76, 236}};
  EXPECT_DOUBLE_EQ(s, -std::trunc(is::tri_area(ctr[0], ctr[1], ctr[2])));
  // Geometry alone accepts the same triangle.
  std::vector<is::IS_CAND> cands(30);
  // Three blocks of ten candidates, one per anchor, each reset before its best entry is set.
  for (int k = 0; k < 3; ++k) is::cands_reset(&cands[static_cast<size_t>(k) * 10]);
  cands[0] = pa;
  cands[10] = pb;
  cands[20] = pc;
  const IS_ANCHOR an[3] = {a, b, c};
  std::vector<is::IS_CAND> found(3, is::IS_CAND{0, 0, -1, {0, 0}});
  int accepted = 0;
  // Anchors 0, 1 and 2 name the triangle; with true as the last argument the candidates are
  // accepted on their positions and copied into found.
  ASSERT_EQ(is::Reform_CheckMain(&of.rec, &of.rec, an, cands.data(), found.data(), 0, 1, 2, &accepted, true), 0);
  EXPECT_EQ(accepted, 1);
  EXPECT_EQ(found[1].x, 200);
}

TEST(IsReform, IntegerAndDoubleWarpsAgreeBelowTheirBorder) {
  // Extents 100, 700 and 1022 give form triangles up to 1022 pixels wide; each warp fills a blank
  // image of the same size and both results must match pixel for pixel.
  for (int extent : {100, 700, 1022}) {
    Bitmap form = Bitmap::random(extent + 40, extent + 40, 0.3, static_cast<uint32_t>(extent));
    OwnedImage of = OwnedImage::from(form);
    const is::FPOINT f[3] = {{5, 5}, {5 + extent, 20}, {30, 5 + extent}};
    const is::FPOINT pg[3] = {{8, 3}, {3 + extent, 25}, {28, 2 + extent}};
    is::HeapImage wi, wf;
    ASSERT_EQ(is::image_blank(wi.get(), extent + 40, extent + 40, 200, 200), 0);
    ASSERT_EQ(is::image_blank(wf.get(), extent + 40, extent + 40, 200, 200), 0);
    ASSERT_EQ(is::tri_warp_int(&of.rec, wi.get(), f, pg), 0);
    ASSERT_EQ(is::tri_warp_float(&of.rec, wf.get(), f, pg), 0);
    EXPECT_EQ(pmtest::to_bitmap(wi.img), pmtest::to_bitmap(wf.img)) << extent;
  }
  const is::FPOINT flat[3] = {{0, 0}, {10, 10}, {20, 20}};
  // Three points on one line define no unique affine map.
  EXPECT_EQ(is::tri_affine_params(flat), 0);
}

// ---------------------------------------------------------------------------
// The searches' refusals
// ---------------------------------------------------------------------------
TEST(IsSearchEntries, NoTriangleFlatMarksAndTheCallersMarks) {
  const pmtest::IsForm& f = pmtest::is_form(pmtest::IsKind::text, 200);
  pmtest::RestoredBlock r(f.blob);
  ASSERT_EQ(r.status, 0u);
  pmtest::PageImage page = pmtest::PageImage::of(f.filled);
  TRW_PARAM p = f.made->param;
  PTPAIR_LIST result{};
  // No triangle: rejected at once.
  trw::is::IS_VIEW v = trw::is::view_of(f.native);
  v.tris.clear();
  EXPECT_EQ(trw::is::isearch_view(&page.rec, v, &result, &p), 0xE2002441u);
  EXPECT_EQ(result.count, 0);
  // Collinear form marks.
  MARK_PAIR flat[3] = {{100, 100, 100, 100}, {200, 200, 200, 200}, {300, 300, 300, 300}};
  const MARK_PAIR before[3] = {flat[0], flat[1], flat[2]};
  EXPECT_EQ(trw::TRW_isearch_kjnmrk(&page.rec, r.dict, &result, &p, flat), 0xE2002401u);
  // A refused call must leave the caller's marks untouched.
  EXPECT_EQ(std::memcmp(flat, before, sizeof flat), 0);
  // Marks far from where the page has them: rejected, the marks unchanged.
  MARK_PAIR wrong[3] = {{100, 100, 900, 1500}, {1500, 100, 300, 100}, {100, 2200, 1200, 400}};
  const MARK_PAIR kept[3] = {wrong[0], wrong[1], wrong[2]};
  const TRW_STATUS st = trw::TRW_isearch_kjnmrk(&page.rec, r.dict, &result, &p, wrong);
  EXPECT_NE(st, 0u);
  EXPECT_EQ(std::memcmp(wrong, kept, sizeof wrong), 0);
}

// Damaged sections patched into restored blocks: refused before anything
// outside them is read.
TEST(IsSearchEntries, DamagedSectionsAreRefused) {
  const pmtest::IsForm& f = pmtest::is_form(pmtest::IsKind::text, 200);
  pmtest::PageImage page = pmtest::PageImage::of(f.filled);
  TRW_PARAM p = f.made->param;
  struct Case {
    const char* name;
    void (*patch)(const TrwDictView&);
  };
  const Case cases[] = {
      {"64 x 64 pattern",
       [](const TrwDictView& v) {
         TRW_DICT_IMAGE im = v.pattern(0);
         im.width = im.height = 64;
         v.set_image_at(v.patterns(), im);
       }},
      {"51 anchors", [](const TrwDictView& v) { v.set_anchor_count(51); }},
      {"triangle names anchor 7 of 5",
       [](const TrwDictView& v) {
         v.set_anchor_count(5);
         // Anchor count 5 and a first triangle whose first index is 7 name an anchor that does not
         // exist.
         plat::put_le32(v.base() + v.tris(), 7);
       }},
      {"triangle record of -1",
       [](const TrwDictView& v) {
         plat::put_le32(v.base() + v.tris(), 0xFFFFFFFFu);
       }},
      {"anchor corner past the quarter image",
       [](const TrwDictView& v) { plat::put_le32(v.base() + v.anchors(), static_cast<uint32_t>(v.quarter_image().width - 31)); }},
      {"crop value past it", [](const TrwDictView& v) { v.set_crop_x4(v.quarter_image().width + 1); }},
      {"quarter image without bits",
       [](const TrwDictView& v) {
         TRW_DICT_IMAGE im = v.quarter_image();
         im.bits = 0;
         v.set_quarter_image(im);
       }},
  };
  for (const Case& c : cases) {
    // Each case patches a fresh restored block, so no patch meets another.
    pmtest::RestoredBlock r(f.blob);
    ASSERT_EQ(r.status, 0u);
    const TrwDictView v(r.dict);
    // These bounds ensure every patch below writes into records the block really holds.
    ASSERT_GE(v.anchor_count(), 5);
    ASSERT_GE(v.tri_count(), 1);
    c.patch(v);
    PTPAIR_LIST result{};
    EXPECT_EQ(trw::TRW_isearch(&page.rec, r.dict, &result, &p), 0xE2002402u) << c.name;
    EXPECT_EQ(result.count, 0);
    const MARK_PAIR marks[3] = {{100, 100, 100, 100}, {1500, 100, 1500, 100}, {100, 2200, 100, 2200}};
    EXPECT_EQ(trw::TRW_isearch_kjnmrk(&page.rec, r.dict, &result, &p, marks), 0xE2002402u) << c.name;
  }
}

// A page whose rows are wider than whole 32-bit words is searched as the
// same pixels in 32-bit rows.
TEST(IsSearchEntries, WiderRowsGiveTheSamePairs) {
  const pmtest::IsForm& f = pmtest::is_form(pmtest::IsKind::text, 200);
  pmtest::RestoredBlock r(f.blob);
  ASSERT_EQ(r.status, 0u);
  pmtest::PageImage page = pmtest::PageImage::of(f.filled);
  // Eight spare bytes per row; the vector starts zeroed, so the padding is zero.
  const size_t wide = static_cast<size_t>(page.rec.bytes) + 8;
  std::vector<uint8_t> bits(wide * static_cast<size_t>(page.rec.height));
  for (int y = 0; y < page.rec.height; ++y)
    std::memcpy(&bits[wide * static_cast<size_t>(y)], page.bits.data() + static_cast<size_t>(page.rec.bytes) * y,
                static_cast<size_t>(page.rec.bytes));
  TRW_IMAGE w = page.rec;
  w.bits = bits.data();
  w.bytes = static_cast<int32_t>(wide);
  TRW_PARAM p = f.made->param;
  PTPAIR_LIST a{}, b{};
  // Same dictionary and parameters for both runs; only the row length differs, so count and pair
  // bytes must be equal.
  ASSERT_EQ(trw::TRW_isearch(&page.rec, r.dict, &a, &p), 0u);
  ASSERT_EQ(trw::TRW_isearch(&w, r.dict, &b, &p), 0u);
  ASSERT_EQ(a.count, b.count);
  EXPECT_EQ(std::memcmp(a.pairs, b.pairs, sizeof(PTPAIR) * static_cast<size_t>(a.count)), 0);
}

}  // namespace

namespace {

// A small page of printed text: the form of the image-search fuzz target's
// seed dictionary.
testkit::FormCanvas small_text_form() {
  testkit::FormCanvas c(100, 70, 200);
  c.caption(30, 5, U"業務連絡票", 14);
  c.caption(6, 20, U"氏名", 10.5);
  c.caption(70, 20, U"様", 10.5);
  c.caption(6, 33, U"急ぎの案件は電話でも連絡", 9);
  c.caption(6, 46, U"金額", 10.5);
  c.caption(70, 46, U"円", 10.5);
  c.caption(40, 58, U"控えは三年保管", 9);
  return c;
}

TEST(IsFuzzSeed, TheSeedIsASmallTextPagesDictionary) {
  testkit::Sandbox box;
  const testkit::FormCanvas form = small_text_form();
  // Operator windows over three captions.
  std::vector<testkit::FormField> windows;
  // Each window spans 6 units either side of its centre, converted with form.px so the boxes
  // follow the canvas's resolution.
  for (const auto& [x, y] : {std::pair{36.0, 9.0}, std::pair{10.0, 48.0}, std::pair{72.0, 50.0}})
    windows.push_back({{form.px(x - 6), form.px(y - 6), form.px(x + 6), form.px(y + 6)}, 6});
  pmtest::MadeDict d(form, windows);
  ASSERT_EQ(d.make_features(), 0u);
  const TRW_STATUS st = d.make_dict();
  // make_dict is checked with TRW_FAILED, so a non-zero status that is not a failure still passes.
  ASSERT_FALSE(TRW_FAILED(st)) << std::hex << st;
  const auto* b = static_cast<const uint8_t*>(d.blob.p);
  const std::vector<uint8_t> bytes(b, b + d.blob_size());
  // The bytes must equal the stored seed dictionary file for the fuzz target.
  EXPECT_TRUE(testkit::matches_golden("../fuzz/isearch-seeds/text_small.dic", bytes));
  pmtest::RestoredBlock r(bytes);
  ASSERT_EQ(r.status, 0u);
  // The restored seed must read back with kind1 of 1 and at least one triangle, or the fuzz target
  // would start from a dictionary it refuses.
  EXPECT_EQ(TrwDictView(r.dict).kind1(), 1);
  EXPECT_GE(TrwDictView(r.dict).tri_count(), 1);
}

}  // namespace
