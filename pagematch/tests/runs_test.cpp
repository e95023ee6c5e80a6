// Row runs, labelling, column runs and the run-list operations.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <tuple>
#include <vector>

#include "pagematch/tests/imgtest.h"
#include "pagematch/reform/runs.h"

namespace {

using pmtest::OwnedImage;
using pmtest::px;
using testkit::Bitmap;
using trw::LABEL;
using trw::RUN;
using trw::RUN_ROW;
using trw::RUN_STORE;

// A row or column table and its runs, as the run builders hand them out;
// freed with the holder, also when an assertion ends the test early.
struct RunTable {
  // Row table the builder hands out; one RUN_ROW per row or column, each pointing at its stretch
  // of `runs`.
  RUN_ROW* rows = nullptr;
  RUN* runs = nullptr;
  int32_t count = 0;
  RunTable() = default;
  RunTable(const RunTable&) = delete;
  RunTable& operator=(const RunTable&) = delete;
  // std::free ignores null, so a builder that failed before setting either pointer is still
  // cleaned up correctly.
  ~RunTable() {
    std::free(rows);
    std::free(runs);
  }
};

// (min x, min y, max x, max y, pixels) of the 8-connected components inside
// the rectangle, sorted.
using Comp = std::tuple<int, int, int, int, unsigned>;

// Reference labeller: a depth-first flood fill with an explicit stack over the black pixels inside
// the inclusive rectangle `r`.
std::vector<Comp> components_ref(const Bitmap& b, TRW_RECT r) {
  std::vector<Comp> out;
  std::vector<char> seen(static_cast<size_t>(b.width()) * b.height(), 0);
  // The rectangle test comes first, so `seen` and the bitmap are only indexed for coordinates
  // inside `r`.
  auto inside = [&](int x, int y) { return x >= r.x1 && x <= r.x2 && y >= r.y1 && y <= r.y2 && px(b, x, y); };
  for (int y0 = r.y1; y0 <= r.y2; ++y0)
    for (int x0 = r.x1; x0 <= r.x2; ++x0) {
      if (!inside(x0, y0) || seen[static_cast<size_t>(y0) * b.width() + x0]) continue;
      std::vector<std::pair<int, int>> st{{x0, y0}};
      // Pixels are marked when pushed rather than when popped, so a pixel bordering several
      // visited pixels is stacked once and counted once in `n`.
      seen[static_cast<size_t>(y0) * b.width() + x0] = 1;
      int a = x0, c = y0, d = x0, e = y0;
      unsigned n = 0;
      while (!st.empty()) {
        auto [x, y] = st.back();
        st.pop_back();
        ++n;
        a = std::min(a, x), d = std::max(d, x), c = std::min(c, y), e = std::max(e, y);
        // The 3x3 scan includes the pixel itself, which is already marked and so skipped;
        // diagonals give 8-connectivity.
        for (int dy = -1; dy <= 1; ++dy)
          for (int dx = -1; dx <= 1; ++dx)
            if (inside(x + dx, y + dy) && !seen[static_cast<size_t>(y + dy) * b.width() + x + dx]) {
              seen[static_cast<size_t>(y + dy) * b.width() + x + dx] = 1;
              st.push_back({x + dx, y + dy});
            }
      }
      out.emplace_back(a, c, d, e, n);
    }
  // Sorting makes the result independent of scan order; `label` sorts its output the same way
  // before the two are compared.
  std::sort(out.begin(), out.end());
  return out;
}

// Labels, and checks that the chains hold every run exactly once.
std::vector<Comp> label(const TRW_IMAGE& img, const TRW_RECT* r, int32_t* runs_seen = nullptr) {
  LABEL* labels = nullptr;
  // -1 starts the count so that it only takes part in the loop once run_label has written it.
  int32_t count = -1;
  RUN_STORE store{};
  EXPECT_EQ(trw::run_label(&img, r, &labels, &count, &store), 0u);
  std::vector<Comp> out;
  int32_t chained = 0;
  for (int32_t i = 0; i < count; ++i) {
    const LABEL& l = labels[i];
    out.emplace_back(l.min_x, l.min_y, l.max_x, l.max_y, l.count);
    unsigned pixels = 0;
    // Follows the label's chain from `head` through `next` until -1; each node names a run in
    // store.runs.
    for (int32_t n = l.head; n != -1; n = store.nodes[n].next) {
      const RUN& run = store.runs[store.nodes[n].run];
      // Each run's `link` must point back at the node that reaches it, so a run cannot sit in two
      // chains.
      EXPECT_EQ(run.link, static_cast<uint32_t>(n));
      // Runs are inclusive: a=2, b=4 covers 3 pixels.
      pixels += static_cast<unsigned>(run.b - run.a + 1);
      ++chained;
    }
    EXPECT_EQ(pixels, l.count);
  }
  // The caller compares this total with the known run count; together with the back-link check
  // this proves every run is chained exactly once.
  if (runs_seen) *runs_seen = chained;
  trw::run_label_free(labels, &store);
  std::sort(out.begin(), out.end());
  return out;
}

TEST(RunLabel, MatchesTheReference) {
  uint32_t seed = 40;
  for (int w : pmtest::awkward_widths())
    for (int h : {1, 4, 19, 40})
      for (double density : {0.1, 0.45, 0.7}) {
        const Bitmap bm = Bitmap::random(w, h, density, seed++);
        OwnedImage a = OwnedImage::from(bm, 0, true);  // black padding stays outside
        // Checks the whole image first, then a sub-rectangle that cuts into components, so
        // clipping at the rectangle's edges is exercised.
        EXPECT_EQ(label(a.rec, nullptr), components_ref(bm, {0, 0, w - 1, h - 1})) << w << "x" << h;
        // For w=10, h=4 this is {3, 1, 7, 3}.
        const TRW_RECT r{w / 3, h / 4, w - 1 - w / 5, h - 1};
        EXPECT_EQ(label(a.rec, &r), components_ref(bm, r)) << w << "x" << h << " rect";
      }
}

TEST(RunLabel, Shapes) {
  // (0,0) and (1,1) touch only at a corner and form one 2-pixel component; (0,3) and (2,4) are two
  // columns apart.
  const Bitmap corner = Bitmap::from_text({"#...", ".#..", "....", "#...", "..#."});
  OwnedImage a = OwnedImage::from(corner);
  // Corner-touching pixels join; two columns apart in adjacent rows do not.
  EXPECT_EQ(label(a.rec, nullptr), (std::vector<Comp>{{0, 0, 1, 1, 2}, {0, 3, 0, 3, 1}, {2, 4, 2, 4, 1}}));

  // Each U has runs 1+1 in rows 0 and 1 and one run of 5 in row 2: 5 runs and 9 pixels, so 10 runs
  // over both.
  const Bitmap u = Bitmap::from_text({"#...#.#...#", "#...#.#...#", "#####.#####"});
  OwnedImage b = OwnedImage::from(u);
  int32_t runs = 0;
  EXPECT_EQ(label(b.rec, nullptr, &runs), (std::vector<Comp>{{0, 0, 4, 2, 9}, {6, 0, 10, 2, 9}}));
  EXPECT_EQ(runs, 10);

  const Bitmap empty(20, 3);
  OwnedImage c = OwnedImage::from(empty);
  LABEL* labels = reinterpret_cast<LABEL*>(1);
  int32_t count = -1;
  RUN_STORE store{};
  ASSERT_EQ(trw::run_label(&c.rec, nullptr, &labels, &count, &store), 0u);
  EXPECT_EQ(count, 0);
  // Even an image with no black pixels gets a row table.
  EXPECT_NE(store.rows, nullptr);
  trw::run_label_free(labels, &store);

  // x1 5 lies right of x2 2, an inverted rectangle; the call must answer 0xE0002402 and clear
  // every output.
  const TRW_RECT bad{5, 0, 2, 2};
  EXPECT_EQ(trw::run_label(&c.rec, &bad, &labels, &count, &store), 0xE0002402u);
  EXPECT_EQ(labels, nullptr);
  EXPECT_EQ(count, 0);
  EXPECT_EQ(store.runs, nullptr);
}

TEST(Runs, NormaliseAndRowTable) {
  OwnedImage a = OwnedImage::from(Bitmap::from_text({"..####..", "########"}));
  TRW_RECT out{};
  // Return values seen here: 0 when the rectangle is whole or already inside, 1 when clipped to
  // the 8x2 image, -1 when nothing is left or there is no image.
  EXPECT_EQ(trw::rect_normalise(&out, nullptr, &a.rec), 0);
  EXPECT_EQ(out.x2, 7);
  const TRW_RECT clamp{-3, 0, 20, 1};
  EXPECT_EQ(trw::rect_normalise(&out, &clamp, &a.rec), 1);
  EXPECT_EQ(out.x1, 0);
  EXPECT_EQ(out.x2, 7);
  const TRW_RECT inside{1, 0, 4, 1};
  EXPECT_EQ(trw::rect_normalise(&out, &inside, &a.rec), 0);
  const TRW_RECT empty{9, 0, 12, 1};
  EXPECT_EQ(trw::rect_normalise(&out, &empty, &a.rec), -1);
  EXPECT_EQ(trw::rect_normalise(&out, nullptr, nullptr), -1);

  RunTable t;
  // Row 0's black x 2..5 is clipped to the rectangle's right edge 4; row 1, all black, gives 1..4,
  // and `c` carries the row number.
  ASSERT_EQ(trw::rows_to_runs(&a.rec, &inside, &t.rows, &t.runs, &t.count), 0u);
  ASSERT_EQ(t.count, 2);
  const RUN_ROW* table = t.rows;
  EXPECT_EQ(table[0].count, 1);
  EXPECT_EQ(table[0].first->a, 2);
  EXPECT_EQ(table[0].first->b, 4);  // a run reaching the right edge ends at x1
  EXPECT_EQ(table[1].first->a, 1);
  EXPECT_EQ(table[1].first->c, 1);
  int32_t box[4];
  // Over both runs the least x is 1 (row 1) and the last row is 1.
  ASSERT_EQ(trw::rowtable_bbox(box, table, 2), 0);
  EXPECT_EQ(box[0], 1);
  EXPECT_EQ(box[3], 1);
}

// Column runs of the black pixels of columns x0..x1, column by column.
std::vector<std::tuple<int, int, int>> column_ref(const Bitmap& b, int x0, int x1) {
  std::vector<std::tuple<int, int, int>> out;
  for (int x = x0; x <= x1; ++x) {
    int start = -1;
    // y runs one past the last row, which counts as white, so a run reaching the bottom is still
    // closed: an all-black column of height 3 gives (x, 0, 2).
    for (int y = 0; y <= b.height(); ++y) {
      const bool black = y < b.height() && b.get(x, y);
      if (black && start < 0) start = y;
      if (!black && start >= 0) out.emplace_back(x, start, y - 1), start = -1;
    }
  }
  return out;
}

// Two builders, one from the row table and one straight from the bits, must both match the
// per-column reference.
TEST(Runs, ColumnRunsFromRowsAndBands) {
  uint32_t seed = 3;
  for (int w : {1, 9, 33})
    for (int h : {1, 6, 25}) {
      const Bitmap bm = Bitmap::random(w, h, 0.5, seed++);
      OwnedImage a = OwnedImage::from(bm);
      RunTable rows;
      ASSERT_EQ(trw::rows_to_runs(&a.rec, nullptr, &rows.rows, &rows.runs, &rows.count), 0u);
      RunTable cols;
      ASSERT_EQ(trw::runs_to_columns(rows.rows, h, 0, w - 1, &cols.rows, &cols.runs, &cols.count), 0u);
      std::vector<std::tuple<int, int, int>> got;
      for (int x = 0; x < w; ++x)
        for (int32_t j = 0; j < cols.rows[x].count; ++j) {
          const RUN& r = cols.rows[x].first[j];
          EXPECT_EQ(r.c, x);
          got.emplace_back(r.c, r.a, r.b);
        }
      EXPECT_EQ(got, column_ref(bm, 0, w - 1)) << w << "x" << h;
      // The total run count must equal the sum over all columns.
      EXPECT_EQ(cols.count, static_cast<int32_t>(got.size()));

      // Column table sized to w rounded up to a multiple of 8: 9 gives 16, 1 gives 8.
      std::vector<RUN_ROW> bcols(static_cast<size_t>((w + 7) / 8 * 8));
      // w*h is ample, since a column of height h holds at most (h+1)/2 runs.
      std::vector<RUN> area(static_cast<size_t>(w * h));
      ASSERT_EQ(trw::band_column_runs(a.rec.bits, w, h, a.rec.bytes, bcols.data(), area.data(),
                                      static_cast<int32_t>(area.size())),
                0u);
      got.clear();
      for (int x = 0; x < w; ++x)
        for (int32_t j = 0; j < bcols[static_cast<size_t>(x)].count; ++j) {
          const RUN& r = bcols[static_cast<size_t>(x)].first[j];
          got.emplace_back(r.c, r.a, r.b);
        }
      EXPECT_EQ(got, column_ref(bm, 0, w - 1));
    }
  // A row without runs closes every column.
  const Bitmap gap = Bitmap::from_text({"##", "..", "##"});
  OwnedImage g = OwnedImage::from(gap);
  RunTable rows;
  ASSERT_EQ(trw::rows_to_runs(&g.rec, nullptr, &rows.rows, &rows.runs, &rows.count), 0u);
  RunTable cols;
  ASSERT_EQ(trw::runs_to_columns(rows.rows, 3, -1, 0, &cols.rows, &cols.runs, &cols.count), 0u);
  EXPECT_EQ(cols.count, 4);
  // Row 1 is empty, so each column's run from row 0 ends at 0 and a new one begins at row 2.
  EXPECT_EQ(cols.rows[0].first[0].b, 0);
  EXPECT_EQ(cols.rows[0].first[1].a, 2);

  std::vector<RUN_ROW> bcols(8);
  std::vector<RUN> area(1);
  // The 2x3 image has 4 column runs but `area` holds 1, so the call must report the
  // memory-shortage code.
  EXPECT_EQ(trw::band_column_runs(g.rec.bits, 2, 3, g.rec.bytes, bcols.data(), area.data(), 1), 0xC0000008u);
}

TEST(Runs, SortUnionAndGaps) {
  // Fields are a, b, then the row in the third place; rows 3, 1, 3, 1 span 1..3.
  std::vector<RUN> runs = {{5, 6, 3, 0}, {0, 1, 1, 0}, {2, 3, 3, 0}, {7, 9, 1, 0}};
  RUN_ROW* table = nullptr;
  int32_t rows = 0;
  ASSERT_EQ(trw::runs_sort_rows(&table, &rows, runs.data(), 4), 0);
  EXPECT_EQ(rows, 3);  // rows 1..3
  EXPECT_EQ(table[0].count, 2);
  EXPECT_EQ(table[1].count, 0);
  EXPECT_EQ(table[2].count, 2);
  EXPECT_EQ(table[2].first[0].a, 2);
  // Within a row, runs are ordered by a: row 1 holds 0..1 before 7..9.
  EXPECT_EQ(table[0].first[1].a, 7);
  std::free(table);
  EXPECT_EQ(trw::runs_sort_rows(&table, &rows, runs.data(), 0), -1);

  std::vector<RUN> u = {{0, 4, 0, 0}, {3, 6, 0, 0}, {5, 5, 0, 0}, {7, 8, 0, 0}, {12, 13, 0, 0}};
  int32_t n = 5;
  // 0..4, 3..6 and 5..5 overlap and merge into 0..6; 7..8 only touches 0..6 and stays separate, as
  // does 12..13.
  trw::runs_union(u.data(), &n);
  ASSERT_EQ(n, 3);
  EXPECT_EQ(u[0].b, 6);
  EXPECT_EQ(u[1].a, 7);
  trw::runs_close_gaps(u.data(), &n, 3);
  ASSERT_EQ(n, 2);  // 6 -> 7 closes, 8 -> 12 is a gap of 4
  EXPECT_EQ(u[0].b, 8);

  RUN* buf = nullptr;
  int32_t cap = 0;
  // Growing an empty buffer by 0 still yields 512 slots.
  ASSERT_EQ(trw::run_buffer_grow(&buf, &cap, 0), 0);
  EXPECT_EQ(cap, 512);
  buf[0] = RUN{1, 2, 3, 4};
  // A second request of 10 adds exactly 10 slots and keeps the stored run.
  ASSERT_EQ(trw::run_buffer_grow(&buf, &cap, 10), 0);
  EXPECT_EQ(cap, 522);
  EXPECT_EQ(buf[0].b, 2);
  std::free(buf);
}

}  // namespace
