// The anchor triangles the match side tries, best first: big,
// near-equilateral triangles about as wide as the form's resolution value,
// vertices spread over many patterns, insides printed with a moderate amount
// of ink and little halftone. Triangles of operator marks, when there are
// any, are used alone.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

#include "pagematch/isrch/src/isrch.h"
#include "pagematch/reform/trwlog.h"
#include "pagematch/reform/trwparam.h"

namespace trw::is {

// For each row y0..y1, records the leftmost and rightmost x where the triangle's outline meets
// that row; out needs y1 - y0 + 1 entries. Each edge a→b adds either pa's x when pa lies on the
// row, or an interpolated x when the edge's ends lie strictly on opposite sides of it. Example
// with (0,0), (10,10), (0,10) at row 5: edge 0→1 gives 0 + (10·5 + 5)/10 = 5, edge 2→0 gives 0, so
// the span is 0..5.
void tri_spans(int32_t y0, int32_t y1, const int32_t p[3][2], SPAN* out) {
  for (int32_t y = y0; y <= y1; ++y) {
    int32_t xs[3];
    int n = 0;
    for (int a = 0; a < 3; ++a) {
      const int32_t* pa = p[a];
      const int32_t* pb = p[(a + 1) % 3];
      // A vertex on the row is added only as the start of its edge; the pb[1] != y test keeps the
      // edge ending there from adding it again, so each vertex counts once, and a flat edge
      // contributes both ends.
      if (y == pa[1]) {
        xs[n++] = pa[0];
      } else if (pb[1] != y && int64_t{y - pa[1]} * (y - pb[1]) < 0) {
        const int32_t dy = pb[1] - pa[1];
        // Adding dy/2 before dividing rounds the interpolated x rather than truncating it.
        xs[n++] = pa[0] + static_cast<int32_t>((int64_t{pb[0] - pa[0]} * (y - pa[1]) + dy / 2) / dy);
      }
    }
    SPAN& s = out[y - y0];
    s.any = n > 0;
    s.left = s.right = 0;
    // Rows the outline does not meet keep any false and a 0..0 span.
    if (n == 0) continue;
    // One value gives a single point, two a span.
    s.left = *std::min_element(xs, xs + n);
    s.right = *std::max_element(xs, xs + n);
  }
}

// Scores every triangle below 10001 as 10000 minus (mean distance of its sides from D plus longest
// minus shortest side). Example, D = 100, sides 100, 110, 90: 20/3 + 20 = 26.7, score 9974. Off
// values above 10000 give negative scores; the 1e9 cap keeps the int conversion in range.
// Triangles kept with check set get a tenth of their score.
void tri_score_sort(TRI_WORK* w, int count, int32_t D) {
  for (int r = 0; r < count; ++r) {
    TRI_WORK& t = w[r];
    if (t.score >= 10001) continue;
    const double longest = std::max({t.ij, t.jk, t.ki}), shortest = std::min({t.ij, t.jk, t.ki});
    const double off = (std::fabs(t.ij - D) + std::fabs(t.jk - D) + std::fabs(t.ki - D)) / 3 + (longest - shortest);
    t.score = 10000 - static_cast<int32_t>(std::min(off, 1e9));
    if (t.check) t.score /= 10;
  }
  // The stable sort keeps generation order among equal scores.
  std::stable_sort(w, w + count, [](const TRI_WORK& a, const TRI_WORK& b) { return a.score > b.score; });
  // Mark triangles (10001) sort first; when there are any, every other triangle gets -1 so the
  // output loop skips it and the marks are used alone.
  if (count > 0 && w[0].score > 10000)
    for (int r = 0; r < count; ++r)
      if (w[r].score < 10001) w[r].score = -1;
}

namespace {

double side(const IS_ANCHOR& a, const IS_ANCHOR& b) { return std::hypot(double(a.x) - b.x, double(a.y) - b.y); }

}  // namespace

// Tries every triple i < j < k of anchors, keeps the acceptable ones in work, sorts them and
// writes those with a positive score among the first 100 into table. Up to 100 entries can be
// written, whatever limit is; only *tri_count is capped by limit. Returns kFewPoints for fewer
// than 3 anchors and kBadArg when a kept-so-far triangle's angle-based area comes out 0.
int Make_SLD_List(const IS_ANCHOR* an, int n, const CELL_CLASS* cells, int32_t cols, int32_t rows, IS_TRI* table,
                  int32_t D, int32_t limit, int32_t* tri_count, const TRW_PARAM* param) {
  *tri_count = 0;
  const TRW_STRATEGY& st = strategy();
  // Example: D = 200 gives a least side of 20 and a least height of 20 · is_triheight.
  const double min_side = 0.1 * D, min_height = 0.1 * D * st.is_triheight;
  if (n < 3) {
    IS_TRACE(kFewPoints, "Make_SLD_List()");
    return kFewPoints;
  }
  std::vector<TRI_WORK> work;
  // n(n - 1)(n - 2)/6 is the number of triples.
  work.reserve(static_cast<size_t>(n) * (n - 1) * (n - 2) / 6);
  // The halftone image: one pixel per cell, set for the halftone classes.
  std::vector<uint8_t> half(static_cast<size_t>(std::max(cols, 0)) * static_cast<size_t>(std::max(rows, 0)));
  // cells is read as cols × rows records, row by row; classes 1 and 2 count as halftone.
  for (size_t i = 0; i < half.size(); ++i) half[i] = cells[i].cls == 1 || cells[i].cls == 2;
  // Per anchor, the number of accepted triangles without check that use it. Triples are visited in
  // index order, so anchors with low indices use up their is_triuse share first.
  std::vector<int32_t> use(static_cast<size_t>(n));
  for (int i = 0; i < n; ++i)
    for (int j = i + 1; j < n; ++j)
      for (int k = j + 1; k < n; ++k) {
        const IS_ANCHOR &A = an[i], &B = an[j], &C = an[k];
        TRI_WORK t{};
        t.i = i;
        t.j = j;
        t.k = k;
        // A triple of three flag-8 anchors is kept with score 10001, skipping every test below.
        if ((A.flags & 8) && (B.flags & 8) && (C.flags & 8)) {
          t.ij = side(A, B);
          t.jk = side(B, C);
          t.ki = side(C, A);
          t.score = 10001;
          work.push_back(t);
          continue;
        }
        bool refuse = false;
        for (const int v : {i, j, k})
          refuse = refuse || (an[v].flags & 1) || an[v].state == -1 || use[static_cast<size_t>(v)] >= st.is_triuse;
        if (refuse) continue;
        t.ij = side(A, B);
        if (t.ij < min_side) continue;
        t.jk = side(B, C);
        if (t.jk < min_side) continue;
        t.ki = side(C, A);
        if (t.ki < min_side) continue;
        const double longest = std::max({t.ij, t.jk, t.ki});
        // cross is twice the area, so cross / longest is the height over the longest side.
        const double cross = std::fabs((double(B.x) - A.x) * (double(C.y) - A.y) - (double(B.y) - A.y) * (double(C.x) - A.x));
        t.height = longest > 0 ? cross / longest : 0;
        if (t.height < min_height) continue;
        if (!((A.flags & 0x10) && (B.flags & 0x10) && (C.flags & 0x10))) {
          // Area from the two sides at k and the angle between them.
          const double ux = double(A.x) - C.x, uy = double(A.y) - C.y, vx = double(B.x) - C.x, vy = double(B.y) - C.y;
          const double lu = std::hypot(ux, uy), lv = std::hypot(vx, vy);
          const double cs = std::clamp((ux * vx + uy * vy) / (lu * lv), -1.0, 1.0);
          const double area = 0.5 * lu * lv * std::sin(std::acos(cs));
          if (area == 0) {
            IS_TRACE(kBadArg, "Make_SLD_List()");
            return kBadArg;
          }
          const int32_t p[3][2] = {{A.x, A.y}, {B.x, B.y}, {C.x, C.y}};
          const int32_t y0 = std::min({A.y, B.y, C.y}), y1 = std::max({A.y, B.y, C.y});
          std::vector<SPAN> spans(static_cast<size_t>(y1 - y0 + 1));
          tri_spans(y0, y1, p, spans.data());
          int64_t halftone = 0, black = 0;
          // Every second row and column is sampled, each pixel mapped to cell (x/2, y/2), so
          // roughly one sample per cell; samples outside the grid are skipped.
          for (int32_t y = y0; y <= y1; y += 2) {
            const SPAN& s = spans[static_cast<size_t>(y - y0)];
            if (!s.any) continue;
            for (int32_t x = s.left; x <= s.right; x += 2) {
              const int32_t cx = x / 2, cy = y / 2;
              if (cx < 0 || cy < 0 || cx >= cols || cy >= rows) continue;
              const size_t at = static_cast<size_t>(cy) * static_cast<size_t>(cols) + static_cast<size_t>(cx);
              halftone += half[at];
              black += cells[at].black;
            }
          }
          // black / 16 is an integer division before the rate is divided by the area.
          const double ami = static_cast<double>(halftone) / area, rate = static_cast<double>(black / 16) / area;
          t.black = rate;
          if (ami > st.is_amimax || rate < st.is_blackmin || rate > st.is_blackmax) {
            // Out-of-limit triangles are dropped, unless no_refchk is set; then they are kept with
            // check set, which divides their score by ten and leaves the use counts unchanged.
            if (param->no_refchk == 0) continue;
            t.check = 1;
          }
        }
        work.push_back(t);
        if (!t.check)
          for (const int v : {i, j, k}) ++use[static_cast<size_t>(v)];
      }
  tri_score_sort(work.data(), static_cast<int>(work.size()), D);
  int written = 0;
  const int walk = std::min(static_cast<int>(work.size()), 100);
  for (int r = 0; r < walk; ++r) {
    const TRI_WORK& t = work[static_cast<size_t>(r)];
    // Skips the -1 of non-mark triangles and any score that went to zero or below.
    if (t.score <= 0) continue;
    IS_TRI& out = table[written++];
    out = IS_TRI{{t.i, t.j, t.k}, t.check, {0, 0, 0, 0}};
  }
  *tri_count = std::min(written, limit);
  return kOk;
}

}  // namespace trw::is
