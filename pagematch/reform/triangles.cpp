// Seeding the mesh from the point pairs (see posmesh.h):
//
//   refpt_cmp_x, refpt_thin        thinning of close pairs
//   trig_check_points, trig_hull,
//   trig_advance, make_trig        triangulation of the page points
//   remap_triangle_affine,
//   remap_fill_triangle,
//   remap_by_triangles             nodes placed triangle by triangle
//   fit_affine_lsq, remap_global_fit   the whole-page estimate
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <new>
#include <vector>

#include "pagematch/reform/pairfit.h"
#include "pagematch/reform/posmesh.h"
#include "pagematch/reform/satconv.h"
#include "pagematch/reform/trwlog.h"

namespace trw {

// Orders pairs by page_x for qsort; it compares instead of subtracting, so values far apart cannot
// overflow the int result.
int refpt_cmp_x(const void* p, const void* q) {
  const int32_t a = static_cast<const PTPAIR*>(p)->page_x, b = static_cast<const PTPAIR*>(q)->page_x;
  return a < b ? -1 : (a > b ? 1 : 0);
}

// Thins pairs[1..*count], with slot 0 never read. Of any two pairs whose page x and page y each
// differ by at most limit, the one nearer the mean page position by city-block distance is
// dropped; on equal distance the later one in x order goes. Survivors are packed to the front and
// *count is updated. A count below 1 returns -1 with nothing changed. Example: mean (100, 100),
// limit 8, pairs (90, 100) and (95, 103) have distances 10 and 8, so the second is dropped.
int32_t refpt_thin(PTPAIR* pairs, int32_t* count, int32_t limit) {
  const int32_t n = *count;
  if (n < 1) return -1;
  int64_t sx = 0, sy = 0;
  for (int32_t i = 1; i <= n; ++i) {
    sx += pairs[i].page_x;
    sy += pairs[i].page_y;
  }
  // The mean is an integer, truncated toward zero.
  const int64_t mx = sx / n, my = sy / n;
  // Sorting by x lets the inner scan stop at the first pair more than limit to the right.
  qsort(pairs + 1, static_cast<size_t>(n), sizeof(PTPAIR), refpt_cmp_x);
  auto dist = [&](const PTPAIR& p) { return std::llabs(p.page_x - mx) + std::llabs(p.page_y - my); };
  for (int32_t i = 1; i < n; ++i) {
    // A pair dropped by an earlier i carries x = -1 and is compared with nothing.
    if (pairs[i].page_x == -1) continue;
    int64_t di = dist(pairs[i]);
    for (int32_t j = i + 1; j <= n; ++j) {
      // Pair i is read again at every step: once dropped, its x of -1 ends
      // the scan.
      if (int64_t{pairs[j].page_x} - pairs[i].page_x > limit) break;
      // A pair dropped earlier is gone: it competes with nobody.
      if (pairs[j].page_x == -1) continue;
      if (std::llabs(int64_t{pairs[j].page_y} - pairs[i].page_y) > limit) continue;
      const int64_t dj = dist(pairs[j]);
      // The pair farther from the mean survives; on an equal distance j is the one dropped.
      if (dj > di) {
        pairs[i].page_x = -1;
        di = dj;
      } else {
        pairs[j].page_x = -1;
      }
    }
  }
  // Compaction keeps the sorted order and only entries with a non-negative x.
  int32_t k = 0;
  for (int32_t i = 1; i <= n; ++i)
    if (pairs[i].page_x >= 0) pairs[++k] = pairs[i];
  *count = k;
  return 0;
}

namespace {

// The z part of u × v, positive when v lies on the positive side of u; the hull and the triangles
// are built with their inside on that side.
int64_t cross(int64_t ux, int64_t uy, int64_t vx, int64_t vy) { return ux * vy - uy * vx; }

// Returns 0 as soon as one point k ≥ 3 is off the line through points 1 and 2. Fewer than three
// points are refused. A set lying wholly on that line is logged and refused, and so is any set
// where points 1 and 2 coincide, since every test is then equal.
uint32_t trig_check_points(const TRIG_POINT* p, int32_t n) {
  if (n < 3) return TRW_ERR_REJECT;
  for (int32_t k = 3; k <= n; ++k)
    if (int64_t{p[k].y - p[1].y} * (p[2].x - p[1].x) != int64_t{p[k].x - p[1].x} * (p[2].y - p[1].y)) return 0;
  trw_logmsg("make_trig", __LINE__, 0, "Wrong Data Sequence");
  return TRW_ERR_INTERNAL;
}

// Gift wrapping: the hull vertices in order, every point on the positive
// side (or on) each hull edge. False when the walk does not close within n
// vertices (coincident points).
bool trig_hull(const TRIG_POINT* p, int32_t n, std::vector<int32_t>* hull) {
  // The point with the least x, the first on ties, is surely a hull vertex.
  int32_t start = 1;
  for (int32_t i = 2; i <= n; ++i)
    if (p[i].x < p[start].x) start = i;
  hull->assign(1, start);
  int32_t c = start, prev = 0;
  // (ex, ey) is the last edge walked; before the first edge it is (0, -1).
  int64_t ex = 0, ey = -1;
  while (true) {
    // The reference is the direction back to the previous vertex, or (0, 1) at the start. Each
    // candidate on the negative side of the current best replaces it, so the scan ends on the turn
    // that leaves every point on one side.
    int64_t rx = 0, ry = 1;
    if (prev) {
      rx = p[prev].x - p[c].x;
      ry = p[prev].y - p[c].y;
    }
    int32_t cand = 0;
    for (int32_t q = 1; q <= n; ++q) {
      if (q == c) continue;
      const int64_t dx = p[q].x - p[c].x, dy = p[q].y - p[c].y;
      const int64_t cr = cross(rx, ry, dx, dy);
      bool take = cr < 0;
      // For a candidate in line with the best: pointing the same way, the nearer one wins, so
      // points on a hull edge become vertices one by one. Pointing the opposite way, it wins only
      // if it does not point back against the last edge walked.
      if (cr == 0) {
        const int64_t dot = rx * dx + ry * dy;
        if (dot >= 0)
          take = dx * dx + dy * dy < rx * rx + ry * ry;
        else
          take = ex * dx + ey * dy >= 0;
      }
      if (take) {
        rx = dx;
        ry = dy;
        cand = q;
      }
    }
    if (cand == 0 || cand == start) return cand == start;
    // A walk longer than n vertices cycles without reaching start.
    if (static_cast<int32_t>(hull->size()) >= n) return false;
    ex = p[cand].x - p[c].x;
    ey = p[cand].y - p[c].y;
    hull->push_back(cand);
    prev = c;
    c = cand;
  }
}

// Holds edges[1..nedge] and tris[1..ntri] with slot 0 unused, so 0 means "none" and an index's
// sign gives an edge's direction. pos and neg hold the third vertex of the triangle on an edge's
// positive and negative side; 0 is not yet known and -1 marks the outer side of a hull edge.
struct Trig {
  const TRIG_POINT* p;
  int32_t n;
  TRIG_EDGE* edges;
  int32_t nedge = 0, edge_cap;
  TRIG_TRI* tris;
  int32_t ntri = 0, tri_cap;

  // The signed index of {a, b}: positive when stored a -> b, 0 when absent.
  int32_t find(int32_t a, int32_t b) const {
    // A linear scan, so each lookup costs O(nedge).
    for (int32_t i = 1; i <= nedge; ++i) {
      if (edges[i].a == a && edges[i].b == b) return i;
      if (edges[i].a == b && edges[i].b == a) return -i;
    }
    return 0;
  }
  bool add_edge(int32_t a, int32_t b, int32_t pos, int32_t neg) {
    // Refuses when full instead of writing past edge_cap; with edge_cap m + 1, up to m edges fit.
    if (nedge + 1 >= edge_cap) return false;
    edges[++nedge] = TRIG_EDGE{a, b, pos, neg};
    return true;
  }
  // Closes the side {a, b} with `opposite` as the triangle's third vertex;
  // the signed index of the side as stated (a -> b), or 0 when full.
  int32_t side(int32_t a, int32_t b, int32_t opposite) {
    int32_t s = find(a, b);
    if (s == 0) {
      // A new edge is stored a -> b with both sides open.
      if (!add_edge(a, b, 0, 0)) return 0;
      s = nedge;
    }
    // The opposite vertex lies on the negative side of a -> b as stated, so it goes to neg when
    // stored that way and to pos when stored b -> a.
    if (s > 0)
      edges[s].neg = opposite;
    else
      edges[-s].pos = opposite;
    return s;
  }
  int32_t have(int32_t a, int32_t b) const { return find(a, b) != 0 ? 1 : 0; }
  // Of two cocircular candidates, the one with more of the needed sides.
  int32_t pick_cocircular(int32_t a, int32_t b, int32_t w, int32_t q) const {
    // Equal counts keep w, the first candidate found.
    return have(a, w) + have(b, w) >= have(a, q) + have(b, q) ? w : q;
  }
  // A positive e[k] walks its stored edge a -> b and a negative one walks it b -> a. v[k] is where
  // edge k starts, so the vertices follow the edges around the triangle.
  bool add_tri(int32_t e0, int32_t e1, int32_t e2) {
    if (ntri + 1 >= tri_cap) return false;
    TRIG_TRI& t = tris[++ntri];
    const int32_t e[3] = {e0, e1, e2};
    for (int k = 0; k < 3; ++k) {
      t.e[k] = e[k];
      const TRIG_EDGE& s = edges[std::abs(e[k])];
      t.v[k] = e[k] > 0 ? s.a : s.b;
    }
    return true;
  }
  // The neighbour of a -> b on its positive side with the empty
  // circumcircle, 0 when none.
  int32_t neighbour(int32_t a, int32_t b) const {
    // t is four times the signed distance of the circumcentre of a, b, q from line ab, positive
    // toward q, divided by |ab|. The least t gives the circle that holds no other candidate.
    // Example: with a (0, 0) and b (2, 0), q (1, 1) gives u 0, v 2, d 4, t 0, while q (1, 2) gives
    // t = (16 - 4) / 8 = 1.5, so (1, 1) wins.
    const int64_t xa = p[a].x, ya = p[a].y, xb = p[b].x, yb = p[b].y;
    const int64_t len2 = (xb - xa) * (xb - xa) + (yb - ya) * (yb - ya);
    double best = 2147483647.0;
    int32_t win = 0, tie = 0;
    for (int32_t q = 1; q <= n; ++q) {
      if (q == a || q == b) continue;
      const int64_t u = 2 * int64_t{p[q].x} - xa - xb, v = 2 * int64_t{p[q].y} - ya - yb;
      const int64_t d = (xb - xa) * v - (yb - ya) * u;
      // d is twice the cross product of b - a and q - a, so only points strictly on the positive
      // side count.
      if (d <= 0) continue;
      const double t = static_cast<double>(u * u + v * v - len2) / static_cast<double>(d);
      // A later candidate with exactly the best t is a cocircular tie; only the last such is kept,
      // and a new best clears it.
      if (t < best) {
        best = t;
        win = q;
        tie = 0;
      } else if (t == best && win != 0) {
        tie = q;
      }
    }
    return win && tie ? pick_cocircular(a, b, win, tie) : win;
  }
  // The bound nedge is read again on each pass, so the sides a -> q and q -> b added here are
  // processed later in the same call. Hull edges start with pos 0 and neg -1, so only their inner
  // side is filled.
  bool advance() {
    for (int32_t i = 1; i <= nedge; ++i) {
      if (edges[i].pos != 0) continue;
      const int32_t a = edges[i].a, b = edges[i].b;
      const int32_t q = neighbour(a, b);
      // With no point on the positive side, the edge stays open and the loop moves on.
      if (q == 0) continue;
      edges[i].pos = q;
      const int32_t s1 = side(a, q, b);
      const int32_t s2 = s1 ? side(q, b, a) : 0;
      // The triangle runs a -> b, b -> q, q -> a, hence the negated side indices; any full array
      // aborts the whole triangulation.
      if (s1 == 0 || s2 == 0 || !add_tri(i, -s2, -s1)) return false;
    }
    return true;
  }
};

}  // namespace

// Triangulates pts[1..n] into arrays that the caller takes over and frees with delete[]. On any
// failure the outputs stay null and zero.
uint32_t make_trig(const TRIG_POINT* pts, int32_t n, TRIG_TRI** tris, int32_t* ntri, TRIG_EDGE** edges,
                   int32_t* nedge) {
  *tris = nullptr;
  *edges = nullptr;
  *ntri = *nedge = 0;
  if (const uint32_t st = trig_check_points(pts, n)) return st;
  // m counts the point pairs, the most edges n points can have. Example: n = 4 gives m = 6, so 7
  // edge slots and 2·6/3 + 2 = 6 triangle slots, slot 0 included.
  const int64_t m = int64_t{n} * (n - 1) / 2;
  std::unique_ptr<TRIG_TRI[]> t(new (std::nothrow) TRIG_TRI[static_cast<size_t>(2 * m / 3 + 2)]());
  std::unique_ptr<TRIG_EDGE[]> e(new (std::nothrow) TRIG_EDGE[static_cast<size_t>(m + 1)]());
  if (!t || !e) return TRW_ERR_NOMEMORY;
  std::vector<int32_t> hull;
  try {
    hull.reserve(static_cast<size_t>(n) + 1);
  } catch (const std::bad_alloc&) {
    return TRW_ERR_NOMEMORY;
  }
  Trig g{pts, n, e.get(), 0, static_cast<int32_t>(m + 1), t.get(), 0, static_cast<int32_t>(2 * m / 3 + 2)};
  // Coincident points leave the hull open or overfill the arrays: such a set
  // is refused like a collinear one instead of being walked without end.
  if (!trig_hull(pts, n, &hull)) return TRW_ERR_INTERNAL;
  // Hull edges go in walk order with neg = -1, so no triangle is ever sought outside the hull.
  for (size_t i = 0; i < hull.size(); ++i)
    if (!g.add_edge(hull[i], hull[(i + 1) % hull.size()], 0, -1)) return TRW_ERR_INTERNAL;
  if (!g.advance()) return TRW_ERR_INTERNAL;
  *ntri = g.ntri;
  *nedge = g.nedge;
  *tris = t.release();
  *edges = e.release();
  return 0;
}

// Solves by Cramer's rule for the matrix coef, row by row, that takes the form-side edges from
// vertex 0 to the page-side ones, so page = p0.page + coef (form - p0.form). Example: form edges
// (8, 0) and (0, 8) onto page edges (16, 0) and (0, 8) give det 64 and coef 2, 0, 0, 1.
int32_t remap_triangle_affine(const TRIG_TRI& tri, const PTPAIR* pairs, double coef[4], PTPAIR* p0) {
  const PTPAIR &a = pairs[tri.v[0]], &b = pairs[tri.v[1]], &p = pairs[tri.v[2]];
  const int64_t dx1 = b.form_x - a.form_x, dy1 = b.form_y - a.form_y;
  const int64_t dx2 = p.form_x - a.form_x, dy2 = p.form_y - a.form_y;
  const int64_t du1 = b.page_x - a.page_x, dv1 = b.page_y - a.page_y;
  const int64_t du2 = p.page_x - a.page_x, dv2 = p.page_y - a.page_y;
  const int64_t det = dx1 * dy2 - dx2 * dy1;
  // A zero or negative det means the form triangle is degenerate or turns the other way from the
  // page triangle, whose vertices the triangulation orders positively; a negative coef[0] or
  // coef[3] is refused as well.
  if (det <= 0) return -1;
  const double d = static_cast<double>(det);
  coef[0] = static_cast<double>(dy2 * du1 - dy1 * du2) / d;
  coef[1] = static_cast<double>(dx1 * du2 - dx2 * du1) / d;
  coef[2] = static_cast<double>(dy2 * dv1 - dy1 * dv2) / d;
  coef[3] = static_cast<double>(dx1 * dv2 - dx2 * dv1) / d;
  if (coef[0] < 0 || coef[3] < 0) return -1;
  *p0 = a;
  return 0;
}

namespace {

constexpr int32_t kFillRows = 1024;

// Rounds down to a multiple of 8, negatives included: floor8(-3) is -8 and ceil8(13) is 16.
int64_t floor8(int64_t v) { return v >= 0 ? v & ~int64_t{7} : -((-v + 7) & ~int64_t{7}); }
int64_t ceil8(int64_t v) { return -floor8(-v); }

}  // namespace

// Scans the triangle's form-side extent on rows at multiples of 8 and finds the span between its
// edges on each row. It then sets each node whose form position falls in a span to the page
// position given by the triangle's map. Nodes on a shared edge keep the value of the last triangle
// to fill them, and MESH_FREE nodes are left alone.
uint32_t remap_fill_triangle(TRW_MESH* mesh, const TRIG_TRI& tri, const PTPAIR* pairs) {
  int64_t xs[3], ys[3];
  for (int k = 0; k < 3; ++k) {
    xs[k] = pairs[tri.v[k]].form_x;
    ys[k] = pairs[tri.v[k]].form_y;
  }
  const int64_t y0 = ceil8(std::min({ys[0], ys[1], ys[2]})), y1 = floor8(std::max({ys[0], ys[1], ys[2]}));
  struct Span {
    int64_t y, xl, xr;
  };
  std::vector<Span> spans;
  for (int64_t y = y0; y <= y1; y += 8) {
    int64_t hit[2];
    int nh = 0;
    // A row through vertex k counts the vertex itself, and the strict test on edge k -> j keeps a
    // vertex from being counted twice; at most two hits are used.
    for (int k = 0; k < 3 && nh < 2; ++k) {
      const int j = (k + 1) % 3;
      if (y == ys[k]) {
        hit[nh++] = xs[k];
      } else if ((y > ys[k] && y < ys[j]) || (y < ys[k] && y > ys[j])) {
        const int64_t den = ys[j] - ys[k];
        // Rounded division: edge (0, 0) to (10, 16) at y = 8 gives 0 + (80 + 8) / 16 = 5.
        hit[nh++] = xs[k] + ((xs[j] - xs[k]) * (y - ys[k]) + den / 2) / den;
      }
    }
    if (nh == 0) continue;
    int64_t xl = hit[0], xr = nh > 1 ? hit[1] : hit[0];
    if (xl > xr) std::swap(xl, xr);
    // More than kFillRows rows is reported as out of memory.
    if (static_cast<int32_t>(spans.size()) >= kFillRows) return TRW_ERR_NOMEMORY;
    // Span ends round to the nearest multiple of 8, so 13 becomes 16 and 11 becomes 8.
    spans.push_back(Span{y, (xl + 4) & ~int64_t{7}, (xr + 4) & ~int64_t{7}});
  }
  double c[4];
  PTPAIR a{};
  // A triangle the map refuses is skipped without error.
  if (remap_triangle_affine(tri, pairs, c, &a) != 0) return 0;
  for (const Span& s : spans) {
    const int64_t row = s.y / 8;
    if (row < 0) continue;
    // Rows ascend, so once one is past the mesh all later ones are too; columns ascend within a
    // span, hence the break.
    if (row >= mesh->rows) return 0;
    for (int64_t x = s.xl; x <= s.xr; x += 8) {
      const int64_t col = x / 8;
      if (col < 0) continue;
      if (col >= mesh->cols) break;
      MESH_NODE& nd = mesh->at(static_cast<int32_t>(col), static_cast<int32_t>(row));
      if (nd.flags & MESH_FREE) continue;
      const double fx = static_cast<double>(x - a.form_x), fy = static_cast<double>(s.y - a.form_y);
      nd.x = trunc_sat16w(a.page_x + c[0] * fx + c[1] * fy);
      nd.y = trunc_sat16w(a.page_y + c[2] * fx + c[3] * fy);
      nd.flags |= MESH_YSET | MESH_XSET | MESH_PLACED;
    }
  }
  return 0;
}

// Triangulates the 1-based pairs on their page positions and fills the mesh triangle by triangle,
// stopping at the first failure.
uint32_t remap_by_triangles(TRW_MESH* mesh, const PTPAIR* pairs, int32_t n) {
  std::unique_ptr<TRIG_POINT[]> pts(new (std::nothrow) TRIG_POINT[static_cast<size_t>(std::max(n, 0)) + 1]());
  if (!pts) return TRW_ERR_NOMEMORY;
  for (int32_t i = 1; i <= n; ++i) pts[i] = TRIG_POINT{pairs[i].page_x, pairs[i].page_y};
  TRIG_TRI* tris = nullptr;
  TRIG_EDGE* edges = nullptr;
  int32_t ntri = 0, nedge = 0;
  const uint32_t st = make_trig(pts.get(), n, &tris, &ntri, &edges, &nedge);
  // The points are released before the fill, which needs only the triangles and the pairs.
  pts.reset();
  if (st) return st;
  uint32_t r = 0;
  for (int32_t i = 1; i <= ntri && r == 0; ++i) r = remap_fill_triangle(mesh, tris[i], pairs);
  delete[] tris;
  delete[] edges;
  return r;
}

// Each row of s holds form x, y and page X, Y; the sums go to solve_skew_fit, and its a, b, c and
// offset come back. Fewer than three rows or a singular system return -1 with a = b = 1, c = 0 and
// a zero offset.
int32_t fit_affine_lsq(const int32_t (*s)[4], int32_t n, double* a, double* b, double* c, int32_t offset[2]) {
  *a = 1.0;
  *b = 1.0;
  *c = 0.0;
  offset[0] = offset[1] = 0;
  if (n <= 2) return -1;
  PairSums sums;
  for (int32_t i = 0; i < n; ++i) {
    const double x = s[i][0], y = s[i][1], X = s[i][2], Y = s[i][3];
    sums.sx += x;
    sums.sy += y;
    sums.sX += X;
    sums.sY += Y;
    sums.sxx += x * x;
    sums.syy += y * y;
    sums.sxy += x * y;
    sums.sxX += x * X;
    sums.syY += y * Y;
    sums.sXy += X * y;
    sums.sxY += x * Y;
  }
  sums.n = n;
  SkewFit fit;
  if (solve_skew_fit(sums, &fit) == SkewFitResult::kSingular) return -1;
  *a = fit.a;
  *b = fit.b;
  *c = fit.c;
  offset[0] = fit.ox;
  offset[1] = fit.oy;
  return 0;
}

uint32_t remap_global_fit(const PTPAIR* pairs, int32_t n, double out[3]) {
  out[0] = 1.0;
  out[1] = 1.0;
  out[2] = 0.0;
  // At least one row is allocated, even when n is 0.
  std::unique_ptr<int32_t[][4]> d(new (std::nothrow) int32_t[static_cast<size_t>(std::max(n, 1))][4]);
  if (!d) return TRW_ERR_NOMEMORY;
  // Rows are differences from pair 1, so row 0 is all zeros; the offset the fit returns is
  // discarded.
  for (int32_t i = 0; i < n; ++i) {
    const PTPAIR& p = pairs[i + 1];
    d[i][0] = p.form_x - pairs[1].form_x;
    d[i][1] = p.form_y - pairs[1].form_y;
    d[i][2] = p.page_x - pairs[1].page_x;
    d[i][3] = p.page_y - pairs[1].page_y;
  }
  double a = 1, b = 1, c = 0;
  int32_t off[2];
  if (fit_affine_lsq(d.get(), n, &a, &b, &c, off) != 0) {
    trw_logmsg("remap8", __LINE__, 0, "Invalid points");
    return TRW_ERR_INTERNAL;
  }
  out[0] = a;
  out[1] = b;
  out[2] = c;
  return 0;
}

}  // namespace trw
