// The displacement mesh of a match (see posmesh.h):
//
//   affine_fit_points, affine_fit_pairs,
//   pairs_skew_sine, global_fit_init       fits over the pairs
//   reset_search_radii, odd_node_search,
//   mesh_smooth, mesh_accept, untangle_mesh   the refinement's steps
//   fit_posmesh, refine_posmesh            the refinement
//   make_posmesh                           the match's driver: parameters,
//                                          the working copy of the mesh,
//                                          the dropout image
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cmath>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "pagematch/reform/dropout.h"
#include "pagematch/reform/iml.h"
#include "pagematch/reform/imgreduce.h"
#include "pagematch/reform/lineerase.h"
#include "pagematch/reform/mkstage.h"
#include "pagematch/reform/posmesh.h"
#include "pagematch/reform/satconv.h"
#include "pagematch/reform/trwparam.h"
#include "platform/bytes.h"
#include "platform/clock.h"
#include "platform/memory.h"

namespace trw {

// This is a least-squares affine map from form points to page points, solved by Cramer's rule on
// the 2x2 normal equations for each page axis.
int32_t affine_fit_points(const int32_t (*pts)[4], int32_t n, double m[4], int32_t t[2]) {
  m[0] = 1.0;
  m[1] = 0.0;
  m[2] = 0.0;
  m[3] = 1.0;
  t[0] = t[1] = 0;
  if (n < 3) return -1;
  // The points are taken relative to the first one, which keeps the sums of squares small for
  // large page coordinates.
  const double x0 = pts[0][0], y0 = pts[0][1], u0 = pts[0][2], v0 = pts[0][3];
  double sx = 0, sy = 0, su = 0, sv = 0, sxx = 0, syy = 0, sxy = 0, sxu = 0, syu = 0, sxv = 0, syv = 0;
  for (int32_t i = 0; i < n; ++i) {
    const double x = pts[i][0] - x0, y = pts[i][1] - y0, u = pts[i][2] - u0, v = pts[i][3] - v0;
    sx += x;
    sy += y;
    su += u;
    sv += v;
    sxx += x * x;
    syy += y * y;
    sxy += x * y;
    sxu += x * u;
    syu += y * u;
    sxv += x * v;
    syv += y * v;
  }
  const double w = 1.0 / n;
  // These are the centred cross sums (n times the covariances). A zero determinant d means the
  // form points are collinear or coincide, and the identity is kept.
  const double cxx = sxx - sx * sx * w, cyy = syy - sy * sy * w, cxy = sxy - sx * sy * w;
  const double cxu = sxu - sx * su * w, cyu = syu - su * sy * w, cxv = sxv - sv * sx * w, cyv = syv - sy * sv * w;
  const double d = cxx * cyy - cxy * cxy;
  if (d == 0) return -1;
  m[0] = (cxu * cyy - cxy * cyu) / d;
  m[1] = (cxx * cyu - cxy * cxu) / d;
  m[2] = (cxv * cyy - cxy * cyv) / d;
  m[3] = (cyv * cxx - cxv * cxy) / d;
  // The translation rounds to the nearest whole pixel, halves upward, on
  // either side of zero. Cutting value + 0.5 toward zero rounds a negative
  // translation (a page shifted left or up) up by as much as a whole pixel,
  // and every node a block fit fills carries that pixel.
  t[0] = trunc_sat32(std::floor((su - m[0] * sx - m[1] * sy) * w - x0 * m[0] - y0 * m[1] + 0.5 + u0));
  t[1] = trunc_sat32(std::floor((sv - m[2] * sx - m[3] * sy) * w - x0 * m[2] - y0 * m[3] + 0.5 + v0));
  return 0;
}

// Pairs are 1-based: pairs[1..n] are read, and entry 0 is skipped.
int32_t affine_fit_pairs(const PTPAIR* pairs, int32_t n, double m[4], int32_t t[2]) {
  std::vector<int32_t> pts(static_cast<size_t>(std::max(n, 0)) * 4);
  for (int32_t i = 0; i < n; ++i) {
    const PTPAIR& p = pairs[i + 1];
    pts[4 * static_cast<size_t>(i)] = p.form_x;
    pts[4 * static_cast<size_t>(i) + 1] = p.form_y;
    pts[4 * static_cast<size_t>(i) + 2] = p.page_x;
    pts[4 * static_cast<size_t>(i) + 3] = p.page_y;
  }
  return affine_fit_points(reinterpret_cast<const int32_t(*)[4]>(pts.data()), n, m, t);
}

// This averages the two off-diagonal terms. For a small rotation θ, m1 ≈ -sin θ and m2 ≈ sin θ, so
// the result is about sin θ. A failed fit gives 0.
double pairs_skew_sine(const PTPAIR* pairs, int32_t n) {
  double m[4];
  int32_t t[2];
  if (affine_fit_pairs(pairs, n, m, t) != 0) return 0.0;
  return (m[2] - m[1]) / 2;
}

// The whole record is zeroed first, so est and the translation are defined even when a fit refuses
// the pairs. A failed affine fit falls back to the identity with no shift.
void global_fit_init(GLOBAL_FIT* fit, const PTPAIR* pairs, int32_t n) {
  std::memset(fit, 0, sizeof *fit);
  remap_global_fit(pairs, n, fit->est);
  int32_t t[2];
  if (affine_fit_pairs(pairs, n, fit->m, t) != 0) {
    fit->m[0] = fit->m[3] = 1.0;
    fit->m[1] = fit->m[2] = 0.0;
    t[0] = t[1] = 0;
  }
  fit->tx = t[0];
  fit->ty = t[1];
}

void reset_search_radii(TRW_MESH* mesh) {
  // Level 8 is the "not placed" level, so each node's next search starts at its widest radius.
  for (int32_t i = 0; i < mesh->cols * mesh->rows; ++i) mesh->nodes[i].xlevel = mesh->nodes[i].ylevel = 8;
}

namespace {

void clear_low_flags(TRW_MESH* mesh) {
  // Only the high byte (the edge kinds, OUTSIDE and FREE from the dictionary) survives. The fixed,
  // searched, set and placed marks are cleared before reseeding.
  for (int32_t i = 0; i < mesh->cols * mesh->rows; ++i) mesh->nodes[i].flags &= 0xFF00u;
}

// This revisits nodes with an odd column or row that are already placed. A node is measured only
// if it has vertical edges still at level 6 or more on x, or horizontal edges likewise on y. found
// & 3 hands over the MEASURE_Y/MEASURE_X bits, which match propagate_node's bit 0 y, bit 1 x.
void odd_node_search(TRW_MESH* mesh, const MESH_WORK* work, const MESH_PRM* prm) {
  for (int32_t r = 2; r <= mesh->rows - 2; ++r)
    for (int32_t c = 2; c <= mesh->cols - 1; ++c) {
      if (r % 2 == 0 && c % 2 == 0) continue;
      MESH_NODE& n = mesh->at(c, r);
      if (!(n.flags & MESH_PLACED)) continue;
      if (!((n.flags & MESH_VEDGES) && n.xlevel >= 6) && !((n.flags & MESH_HEDGES) && n.ylevel >= 6)) continue;
      int32_t dx = 0, dy = 0;
      const int32_t found = measure_node(&n, &work->page, c, r, &mesh->ref, &dx, &dy);
      if (found & (MEASURE_X | MEASURE_Y))
        propagate_node(mesh->nodes, mesh->cols, mesh->rows, c, r, found & 3, n.x + dx, n.y + dy, nullptr,
                       &work->fit, prm->reach);
    }
}

bool is_cross(uint16_t f) { return (f & MESH_HEDGES) && (f & MESH_VEDGES); }

// Counts the non-free cross nodes (both edge kinds), those fixed on both axes (nb), and unfixed
// ones whose even partner, rounded up to even, is off the mesh or not a cross (nd). For example,
// nc 10, nb 4, nd 5 gives rates 0.4 and 0.8. The mesh is refused only when both rates fall below
// their minimums, and always when nc is 0 or every cross is nd.
bool fixation_ok(const TRW_MESH* mesh, const MESH_PRM* prm) {
  int64_t nc = 0, nb = 0, nd = 0;
  for (int32_t r = 0; r < mesh->rows; ++r)
    for (int32_t c = 0; c < mesh->cols; ++c) {
      const uint16_t f = mesh->at(c, r).flags;
      if ((f & MESH_FREE) || !is_cross(f)) continue;
      ++nc;
      if ((f & (MESH_XFIXED | MESH_YFIXED)) == (MESH_XFIXED | MESH_YFIXED)) {
        ++nb;
        continue;
      }
      const int32_t pc = (c + 1) & ~1, pr = (r + 1) & ~1;
      if (pc >= mesh->cols || pr >= mesh->rows || !is_cross(mesh->at(pc, pr).flags)) ++nd;
    }
  if (nc == 0 || nc == nd) return false;
  const double all = static_cast<double>(nb) / static_cast<double>(nc);
  const double sure = static_cast<double>(nb) / static_cast<double>(nc - nd);
  return !(all < prm->srate_min && sure < prm->srtru_min);
}

bool spacing_ok(const TRW_MESH* mesh, const MESH_PRM* prm) {
  int64_t hn = 0, hx = 0, hy = 0, vn = 0, vx = 0, vy = 0;
  for (int32_t r = 0; r < mesh->rows; ++r)
    for (int32_t c = 0; c < mesh->cols; ++c) {
      const MESH_NODE& n = mesh->at(c, r);
      if (!(n.flags & MESH_PLACED) || (n.flags & MESH_FREE)) continue;
      if (c + 1 < mesh->cols) {
        const MESH_NODE& o = mesh->at(c + 1, r);
        ++hn;
        const int32_t dx = o.x - n.x, dy = o.y - n.y;
        if (dx < 0 || dx > 16) ++hx;
        if (dy < -8 || dy > 8) ++hy;
      }
      if (r + 1 < mesh->rows) {
        const MESH_NODE& o = mesh->at(c, r + 1);
        ++vn;
        const int32_t dx = o.x - n.x, dy = o.y - n.y;
        if (dy < 0 || dy > 16) ++vy;
        if (dx < -8 || dx > 8) ++vx;
      }
    }
  if (hn == 0 || vn == 0) return false;
  const double lim = prm->misrate_max;
  auto over = [&](int64_t a, int64_t b) { return static_cast<double>(a) / static_cast<double>(b) > lim; };
  return !(over(hx, hn) || over(vy, vn) || over(vx, hn) || over(hy, vn));
}

}  // namespace

bool mesh_accept(const TRW_MESH* mesh, const MESH_PRM* prm) {
  // Both tests are always run.
  const bool a = fixation_ok(mesh, prm);
  const bool b = spacing_ok(mesh, prm);
  return a && b;
}

namespace {

// The rounded mean of a node's four neighbours. Smoothing runs in place,
// row after row and three times over, so whatever a single rounding adds
// is carried into the next node and piles up: rounding every half up moved
// a straight, well placed mesh by two half-resolution pixels, and cutting
// toward zero moved the nodes left of or above the page (negative
// positions) toward it. A mean that lies exactly half way keeps the node
// where it is, and the rounding is downward on either side of zero; any
// other mean rounds as before.
int16_t smoothed(int32_t own, int32_t a, int32_t b, int32_t c, int32_t d) {
  const int32_t s = a + b + c + d;
  // An exact half is kept. For example, own 10 with a neighbour sum of 42 (mean 10.5) stays 10.
  if (s - 4 * own == 2) return static_cast<int16_t>(own);
  const int32_t t = s + 2;
  // This is floor((s + 2) / 4). For example, s -7 gives t -5 and -((5 + 3) / 4) = -2, which is
  // floor(-1.25).
  return static_cast<int16_t>(t >= 0 ? t / 4 : -((-t + 3) / 4));
}

}  // namespace

// Only inner nodes whose four neighbours are all placed are smoothed. A non-free node fixed on
// both axes is skipped, and a fixed axis of a non-free node is kept. The update is in place, so
// later nodes in the same pass see the new values.
void mesh_smooth(TRW_MESH* mesh) {
  for (int pass = 0; pass < 3; ++pass)
    for (int32_t r = 1; r <= mesh->rows - 2; ++r)
      for (int32_t c = 1; c <= mesh->cols - 2; ++c) {
        MESH_NODE& n = mesh->at(c, r);
        const MESH_NODE &l = mesh->at(c - 1, r), &rt = mesh->at(c + 1, r), &u = mesh->at(c, r - 1),
                        &d = mesh->at(c, r + 1);
        if (!(l.flags & rt.flags & u.flags & d.flags & MESH_PLACED)) continue;
        const bool free = (n.flags & MESH_FREE) != 0;
        const bool both = (n.flags & (MESH_XFIXED | MESH_YFIXED)) == (MESH_XFIXED | MESH_YFIXED);
        if (!free && both) continue;
        if (free || !(n.flags & MESH_XFIXED)) n.x = smoothed(n.x, l.x, rt.x, u.x, d.x);
        if (free || !(n.flags & MESH_YFIXED)) n.y = smoothed(n.y, l.y, rt.y, u.y, d.y);
      }
}

// The first pass orders x along rows: when C is not right of B, either B moves to the midpoint of
// A and C, or C to the midpoint of B and D. B is chosen when B is unfixed or C is fixed too, and A
// lies left of C. When both are fixed, C is chosen if its distance from its neighbours' rounded
// mean exceeds B's. Otherwise nothing moves. The second pass orders y down every column the same
// way.
void untangle_mesh(TRW_MESH* mesh) {
  for (int32_t r = 1; r <= mesh->rows - 2; ++r)
    for (int32_t c = 1; c <= mesh->cols - 3; ++c) {
      MESH_NODE &a = mesh->at(c - 1, r), &b = mesh->at(c, r), &cc = mesh->at(c + 1, r), &d = mesh->at(c + 2, r);
      if (cc.x > b.x) continue;
      const bool bfix = (b.flags & MESH_XFIXED) != 0, cfix = (cc.flags & MESH_XFIXED) != 0;
      int target = (!bfix || cfix) && a.x < cc.x ? 1 : 0;  // 1 moves B, 2 moves C
      if (bfix && cfix) {
        const int32_t db = std::abs((a.x + cc.x + mesh->at(c, r - 1).x + mesh->at(c, r + 1).x + 2) / 4 - b.x);
        const int32_t dc = std::abs((b.x + d.x + mesh->at(c + 1, r - 1).x + mesh->at(c + 1, r + 1).x + 2) / 4 - cc.x);
        if (db < dc) target = 2;
      }
      if (target == 1) {
        int32_t v = (a.x + cc.x) / 2;
        // If the midpoint falls left of the anchor, the node is set 4 pixels right of it instead.
        if (v < a.x) v = a.x + 4;
        b.x = static_cast<int16_t>(v);
      } else if (target == 2) {
        int32_t v = (b.x + d.x) / 2;
        if (v < b.x) v = b.x + 4;
        cc.x = static_cast<int16_t>(v);
      }
    }
  for (int32_t r = 1; r <= mesh->rows - 2; ++r)
    for (int32_t c = 0; c < mesh->cols; ++c) {
      MESH_NODE &up = mesh->at(c, r - 1), &n = mesh->at(c, r), &down = mesh->at(c, r + 1);
      if (n.y > up.y) continue;
      int32_t v = (up.y + down.y) / 2;
      // If the midpoint is not below the upper node, the node is set 4 pixels below it.
      if (v <= up.y) v = up.y + 4;
      n.y = static_cast<int16_t>(v);
    }
}

MESH_PRM mesh_prm(const TRW_PARAM* p) {
  MESH_PRM m{};
  m.srate_min = p->srate_min;
  m.srtru_min = p->srtru_min;
  m.misrate_max = p->misrate_max;
  m.reach[0] = p->denpan_size[0];
  m.reach[1] = p->denpan_size[1];
  for (int i = 0; i < 3; ++i) m.zure[i] = p->zure_hosei[i];
  return m;
}

// With pairs, the mesh is reseeded: a thinned copy (entries 0..n, since pairs are 1-based) must
// keep at least 3 pairs, then the search marks are cleared, the triangles place the nodes and the
// radii are reset. Without pairs, the current positions are refined. Acceptance is judged before
// untangling, and untangling runs even on a rejected mesh.
uint32_t fit_posmesh(TRW_MESH* mesh, MESH_WORK* work, const PTPAIR* pairs, int32_t n, const MESH_PRM* prm) {
  if (pairs) {
    std::vector<PTPAIR> thin(pairs, pairs + n + 1);
    int32_t k = n;
    refpt_thin(thin.data(), &k, 16);
    if (k < 3) return TRW_ERR_REJECT;
    clear_low_flags(mesh);
    if (const uint32_t st = remap_by_triangles(mesh, thin.data(), k)) return st;
    reset_search_radii(mesh);
  }
  coarse_mesh_search(mesh, work, prm);
  zure_correct(mesh, work, prm);
  odd_node_search(mesh, work, prm);
  if (const uint32_t st = mesh_block_repair(mesh, work, prm)) return st;
  mesh_smooth(mesh);
  const bool ok = mesh_accept(mesh, prm);
  untangle_mesh(mesh);
  return ok ? 0 : TRW_ERR_REJECT;
}

uint32_t refine_posmesh(TRW_MESH* mesh, const TRW_IMAGE* page, const PTPAIR* pairs, int32_t n,
                        const TRW_PARAM* param) {
  MESH_WORK work;
  global_fit_init(&work.fit, pairs, n);
  // image_redor2 makes the half-resolution page, and hold frees its bits on every return below.
  // The global fit above uses the full-resolution pairs.
  if (const uint32_t st = image_redor2(&work.page, page)) return st;
  std::unique_ptr<uint8_t, decltype(&free)> hold(work.page.bits, &free);
  std::vector<PTPAIR> half;
  try {
    half.assign(static_cast<size_t>(n) + 1, PTPAIR{});
  } catch (const std::bad_alloc&) {
    return TRW_ERR_NOMEMORY;
  }
  // Each coordinate is halved by division toward zero, and entry 0 stays zeroed.
  for (int32_t i = 1; i <= n; ++i)
    half[static_cast<size_t>(i)] =
        PTPAIR{pairs[i].form_x / 2, pairs[i].form_y / 2, pairs[i].page_x / 2, pairs[i].page_y / 2, {0, 0, 0}};
  MESH_PRM prm = mesh_prm(param);
  return fit_posmesh(mesh, &work, half.data(), n, &prm);
}

namespace {

// The working copy of the dictionary's mesh, or false when it has none.
bool mesh_of(const TrwDictView& v, TRW_MESH* mesh, std::vector<MESH_NODE>* nodes) {
  // There is no mesh without a coarse map, entries and a positive size. Each entry is 8 bytes: x
  // and y at offsets 0 and 2, and flags at offset 6.
  if (v.coarse_map() == 0 || v.coarse_entries() == 0 || v.coarse_cols() <= 0 || v.coarse_rows() <= 0) return false;
  mesh->cols = v.coarse_cols();
  mesh->rows = v.coarse_rows();
  const size_t count = static_cast<size_t>(mesh->cols) * static_cast<size_t>(mesh->rows);
  nodes->resize(count);
  const uint8_t* e = v.at(v.coarse_entries());
  for (size_t i = 0; i < count; ++i, e += 8) {
    MESH_NODE& n = (*nodes)[i];
    // A match starts from nowhere: nothing an earlier page left counts.
    n.x = n.y = 0;
    n.xlevel = n.ylevel = 8;
    n.flags = plat::get_le16(e + 6);
  }
  mesh->nodes = nodes->data();
  // ref and content are views of dictionary images, not copies.
  mesh->ref = v.native(v.coarse_form());
  mesh->content = v.native(v.coarse_lineless());
  return true;
}

// Writes the node positions (never the flags) back into the dictionary.
void mesh_store(const TrwDictView& v, const TRW_MESH& mesh) {
  // The levels are not written either, only x and y at offsets 0 and 2 of each entry.
  uint8_t* e = v.at(v.coarse_entries());
  for (int32_t i = 0; i < mesh.cols * mesh.rows; ++i, e += 8) {
    plat::put_le16(e, static_cast<uint16_t>(mesh.nodes[i].x));
    plat::put_le16(e + 2, static_cast<uint16_t>(mesh.nodes[i].y));
  }
}

// The parameter copy the refinement and the later passes read.
void adjust_params(TRW_PARAM* p, const PTPAIR* pairs, int32_t n) {
  // Words 1 and 2 of zure_hosei are halved, rounding up. For example, 5 gives 3 and -3 gives -1.
  // Word 0 is left as is.
  p->wakusen_para[3] -= static_cast<int8_t>(p->waku_lenhosei);
  p->waku_byte267 = 1;
  p->waku_nbrdist = 0;
  p->waku_skew = static_cast<float>(pairs_skew_sine(pairs, n));
  p->zure_hosei[1] = static_cast<int16_t>((p->zure_hosei[1] + 1) / 2);
  p->zure_hosei[2] = static_cast<int16_t>((p->zure_hosei[2] + 1) / 2);
}

}  // namespace

// The order is: the mesh copy, the private parameter copy, the line-erase level chosen from
// erasing_para 7..9 by the page's x resolution, the refinement, then the dropout image. The
// positions are stored back before the refinement status is checked, so a rejected match still
// leaves its positions in the dictionary.
uint32_t make_posmesh(TRW_DICT* dict, const TRW_IMAGE* page, TRW_IMAGE** dropout, const PTPAIR* pairs, int32_t n,
                      const TRW_PARAM* param) {
  *dropout = nullptr;
  const TrwDictView v(dict);
  TRW_MESH mesh;
  std::vector<MESH_NODE> nodes;
  try {
    if (!mesh_of(v, &mesh, &nodes)) return TRW_RESTAMP(TRW_ERR_INTERNAL, TRW_FAC_MATCHONE);
  } catch (const std::bad_alloc&) {
    return TRW_RESTAMP(TRW_ERR_NOMEMORY, TRW_FAC_MATCHONE);
  }
  TRW_PARAM prm = *param;
  adjust_params(&prm, pairs, n);
  const int32_t levels[3] = {prm.erasing_para[7], prm.erasing_para[8], prm.erasing_para[9]};
  line_erase_set_level(pick_by_dpi3(levels, page->xdpi));
  const uint32_t st = refine_posmesh(&mesh, page, pairs, n, &prm);
  mesh_store(v, mesh);
  if (st) return TRW_RESTAMP(st, TRW_FAC_MATCHONE);
  TRW_IMAGE* out = nullptr;
  // The dropout image starts as a copy of the page, and the passes clear pixels in it. It is freed
  // on any pass failure.
  if (image_valloc(&out, page) != 0 || out == nullptr) return TRW_RESTAMP(TRW_ERR_NOMEMORY, TRW_FAC_MATCHONE);
  image_copy(out, page);
  uint32_t dst = TRW_ERR_NOMEMORY;
  try {
    dst = run_dropout_passes(dict, mesh, page, out, &prm);
  } catch (const std::bad_alloc&) {
    dst = TRW_RESTAMP(TRW_ERR_NOMEMORY, TRW_FAC_MESH1);
  }
  if (dst != 0) {
    vm_free(out);
    return dst;
  }
  *dropout = out;
  return 0;
}

// ---- the dropout passes ---------------------------------------------------------

void mask_merge(TRW_IMAGE* dropout, const CANVAS& mask) {
  // The canvas has a 32-pixel margin on each side. sx and sy place its first inner pixel on the
  // dropout image, and src skips 4 bytes (32 bits) of the left margin. The merge ANDs the two
  // images, so a zero mask bit clears the dropout pixel.
  const int32_t sx = mask.ox + 32, sy = mask.oy + 32;
  if (sx < 0 || sy < 0 || mask.img.bits == nullptr) return;
  const int32_t w = std::min(mask.img.width - 64, dropout->width - sx);
  const int32_t h = std::min(mask.img.height - 64, dropout->height - sy);
  if (w <= 0 || h <= 0) return;
  for (int32_t y = 0; y < h; ++y) {
    const uint8_t* src = mask.img.bits + static_cast<size_t>(y + 32) * mask.img.bytes + 4;
    uint8_t* dst = dropout->bits + static_cast<size_t>(sy + y) * dropout->bytes + sx / 8;
    int32_t x = 0;
    for (; x + 32 <= w; x += 32) {
      uint32_t a, b;
      std::memcpy(&a, src + x / 8, 4);
      std::memcpy(&b, dst + x / 8, 4);
      b &= a;
      std::memcpy(dst + x / 8, &b, 4);
    }
    for (; x < w; x += 8) {
      uint8_t m = src[x / 8];
      // Pixels past the clipped width are kept.
      if (w - x < 8) m = static_cast<uint8_t>(m | (0xFFu >> (w - x)));
      dst[x / 8] &= m;
    }
  }
}

std::vector<TRW_RECT> dropout_areas(TRW_DICT* dict, const TRW_PARAM* param) {
  const TrwDictView v(dict);
  std::vector<TRW_RECT> out;
  // Without field rectangles, or with fld_allers set, the one area is the whole form image.
  if (v.field_rects() == 0 || param->fld_allers != 0) {
    const TRW_DICT_IMAGE f = v.form_image();
    out.push_back(TRW_RECT{0, 0, f.width - 1, f.height - 1});
    return out;
  }
  const uint32_t n = v.rect_count();
  out.reserve(n);
  for (uint32_t i = 0; i < n; ++i) out.push_back(v.rect(i));
  return out;
}

namespace {

void maybe_yield(bool on) {
  if (on) plat::yield_thread();
}

// One area: pass 1, pass 2 and the merge of its erase mask. 0, a stamped
// failure, or 1 when the area is skipped.
uint32_t dropout_area(const LINE_SET& table, const TRW_MESH& mesh, const TRW_IMAGE* page, TRW_IMAGE* dropout,
                      const TRW_RECT& area, const TRW_PARAM* param, bool yield) {
  LINE_SET lines;
  // An area with no lines (or a failed selection) is passed over with 0.
  if (select_area_lines(&table, &lines, area, param->fld_allers != 0) != 0 || lines.count == 0) {
    free_line_set(&lines);
    return 0;
  }
  maybe_yield(yield);
  LINE_SET found;
  CANVAS canvas;
  // Frees both line sets and the canvas on every return from here on.
  struct Hold {
    LINE_SET* a;
    LINE_SET* b;
    CANVAS* c;
    ~Hold() {
      free_line_set(a);
      free_line_set(b);
      canvas_free(c);
    }
  } hold{&lines, &found, &canvas};
  uint32_t st = line_correspond(mesh, &lines, page, area, &found, param, &canvas);
  if (st != 0) {
    // Warnings (top two bits 10) are swallowed. The exception is TRW_WARN_NOLINES, which rejects
    // the match when bit 0 of reject_mode is set.
    if ((st >> 30) == 2) {
      if ((param->reject_mode & 1) && st == TRW_WARN_NOLINES) return TRW_RESTAMP(TRW_ERR_REJECT, TRW_FAC_MESH1);
      return 0;
    }
    return TRW_RESTAMP(st, TRW_FAC_MESH1);
  }
  if (canvas.img.bits == nullptr) return 0;
  trim_thick_runs(&lines, &found, mesh, param);
  // found is moved into canvas coordinates before each erase. The second pass traces lines pass 1
  // did not match and erases again before the merge.
  lines_to_canvas(&found, canvas.ox, canvas.oy);
  if ((st = erase_lines(&canvas, &found, param)) != 0) return TRW_RESTAMP(st, TRW_FAC_MESH1);
  maybe_yield(yield);
  if ((st = trace_unmatched_lines(mesh, &lines, &found, canvas, param)) != 0) return TRW_RESTAMP(st, TRW_FAC_MESH2);
  lines_to_canvas(&found, canvas.ox, canvas.oy);
  if ((st = erase_lines(&canvas, &found, param)) != 0) return TRW_RESTAMP(st, TRW_FAC_MESH2);
  maybe_yield(yield);
  mask_merge(dropout, canvas);
  return 0;
}

}  // namespace

// The first area that fails ends the loop with its status. After all the areas, a half-resolution
// erase runs over the whole list. Yielding happens only when thread_trans() is nonzero.
uint32_t run_dropout_passes(TRW_DICT* dict, const TRW_MESH& mesh, const TRW_IMAGE* page, TRW_IMAGE* dropout,
                            const TRW_PARAM* param) {
  LINE_SET table;
  if (const uint32_t st = dict_line_table(dict, &table)) return TRW_RESTAMP(st, TRW_FAC_MESH1);
  const std::vector<TRW_RECT> areas = dropout_areas(dict, param);
  const bool yield = thread_trans() != 0;
  for (const TRW_RECT& area : areas)
    if (const uint32_t st = dropout_area(table, mesh, page, dropout, area, param, yield)) return st;
  maybe_yield(yield);
  if (const uint32_t st =
          erase_halfres_pass(dropout, mesh, areas.data(), static_cast<int32_t>(areas.size()), param))
    return TRW_RESTAMP(st, TRW_FAC_POSGRID);
  return 0;
}

}  // namespace trw
