// Mesh correction and block-wise affine fill (see posmesh.h):
//
//   zure_correct                   nodes off their rule line searched again
//   mesh_blocks                    30 x 30-node blocks and their windows
//   area_fit_sample                fit of the reliable nodes of a rectangle
//   mesh_fill_from_fit             rules L and U
//   block_fit_local, block_refit_window,
//   block_fit_neighbours, block_fit_combine,
//   mesh_fit_global,
//   mesh_refit_global              the widening passes
//   mesh_block_repair              their driver
#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "pagematch/reform/posmesh.h"
#include "pagematch/reform/satconv.h"

namespace trw {

namespace {

constexpr int32_t kBlock = 30;
constexpr int32_t kMaxSamples = 500;

void zure_correct_axis(TRW_MESH* mesh, const MESH_WORK* work, const MESH_PRM* prm, bool xaxis) {
  const int32_t t = prm->zure[1], e = prm->zure[2];
  const uint16_t set = xaxis ? MESH_XSET : MESH_YSET;
  const uint16_t kinds = xaxis ? MESH_VEDGES : MESH_HEDGES;
  const uint16_t other = xaxis ? MESH_HEDGES : MESH_VEDGES;
  const uint16_t fixed = xaxis ? MESH_XFIXED : MESH_YFIXED;
  for (int32_t r = 1; r <= mesh->rows - 2; ++r)
    for (int32_t c = 1; c <= mesh->cols - 2; ++c) {
      MESH_NODE& n = mesh->at(c, r);
      if ((n.flags & MESH_FREE) || !(n.flags & set) || !(n.flags & kinds)) continue;
      if ((n.flags & fixed) && r % 2 == 0 && c % 2 == 0) continue;
      const MESH_NODE& na = xaxis ? mesh->at(c, r - 1) : mesh->at(c - 1, r);
      const MESH_NODE& nb = xaxis ? mesh->at(c, r + 1) : mesh->at(c + 1, r);
      if (!(na.flags & set) || !(nb.flags & set)) continue;
      const int32_t a = xaxis ? na.x : na.y, b = xaxis ? nb.x : nb.y, v = xaxis ? n.x : n.y;
      if (std::abs(a - v) < t && std::abs(b - v) < t && std::abs(a - b) < t) continue;
      int32_t radius = (std::abs(b - a) + 1) / 2 + e;
      if (radius <= 1) continue;
      radius = std::min(radius, 8);
      const MESH_NODE saved = n;
      if (xaxis) {
        n.x = static_cast<int16_t>((a + b + 1) / 2);
        n.xlevel = static_cast<int8_t>(radius);
      } else {
        n.y = static_cast<int16_t>((a + b + 1) / 2);
        n.ylevel = static_cast<int8_t>(radius);
      }
      n.flags &= static_cast<uint16_t>(~other);
      int32_t dx = 0, dy = 0;
      const int32_t found = measure_node(&n, &work->page, c, r, &mesh->ref, &dx, &dy);
      if (!(found & (xaxis ? MEASURE_X : MEASURE_Y))) {
        n = saved;
        continue;
      }
      n.flags = static_cast<uint16_t>((saved.flags | MESH_SEARCHED) & ~fixed);
      propagate_node(mesh->nodes, mesh->cols, mesh->rows, c, r, xaxis ? 2 : 1, n.x + dx, n.y + dy, nullptr,
                     &work->fit, prm->reach);
    }
}

bool sampled(const MESH_NODE& n) {
  return (n.flags & MESH_PLACED) && (n.flags & (MESH_XFIXED | MESH_YFIXED)) && !(n.xlevel > 3 && n.ylevel > 3);
}

// The page x (or y) that a fit gives node (c, r).
int16_t fitted(const MESH_FIT& f, int32_t c, int32_t r, bool y) {
  const double fx = 8.0 * c, fy = 8.0 * r;
  return y ? round_sat16w(f.m[2] * fx + f.m[3] * fy + (f.ty + f.ey))
           : round_sat16w(f.m[0] * fx + f.m[1] * fy + (f.tx + f.ex));
}

void fill_node(MESH_NODE& n, int32_t c, int32_t r, const MESH_FIT& f) {
  n.x = fitted(f, c, r, false);
  n.y = fitted(f, c, r, true);
  n.xlevel = n.ylevel = 8;
  n.flags |= MESH_YSET | MESH_XSET | MESH_PLACED;
}

bool all_even_free(const TRW_MESH* mesh, const MESH_BLOCK& b) {
  for (int32_t r = b.y0 + (b.y0 & 1); r <= b.y1; r += 2)
    for (int32_t c = b.x0 + (b.x0 & 1); c <= b.x1; c += 2)
      if (!(mesh->at(c, r).flags & MESH_FREE)) return false;
  return true;
}

void fill_block(TRW_MESH* mesh, MESH_BLOCK& b, const MESH_FIT& f, bool local) {
  b.fit = f;
  mesh_fill_from_fit(mesh, b.x0, b.y0, b.x1, b.y1, f, local);
}

}  // namespace

int32_t zure_correct(TRW_MESH* mesh, const MESH_WORK* work, const MESH_PRM* prm) {
  if (prm->zure[0] == 0) return 0;
  zure_correct_axis(mesh, work, prm, true);
  zure_correct_axis(mesh, work, prm, false);
  return 0;
}

void mesh_fill_from_fit(TRW_MESH* mesh, int32_t c0, int32_t r0, int32_t c1, int32_t r1, const MESH_FIT& fit,
                        bool local) {
  for (int32_t r = r0; r <= r1; ++r)
    for (int32_t c = c0; c <= c1; ++c) {
      MESH_NODE& n = mesh->at(c, r);
      const bool placed = (n.flags & MESH_PLACED) != 0;
      if (local) {
        if (n.flags & MESH_FREE) continue;
        if (placed && (n.flags & (MESH_XFIXED | MESH_YFIXED))) continue;
        if (placed && n.xlevel < 7 && n.ylevel < 7) continue;
      } else if (placed) {
        continue;
      }
      fill_node(n, c, r, fit);
    }
}

std::vector<MESH_BLOCK> mesh_blocks(const TRW_MESH* mesh) {
  std::vector<MESH_BLOCK> out;
  const int32_t bcols = (mesh->cols + kBlock - 1) / kBlock, brows = (mesh->rows + kBlock - 1) / kBlock;
  for (int32_t by = 0; by < brows; ++by)
    for (int32_t bx = 0; bx < bcols; ++bx) {
      MESH_BLOCK b{};
      b.x0 = bx * kBlock;
      b.y0 = by * kBlock;
      b.x1 = std::min(b.x0 + kBlock - 1, mesh->cols - 1);
      b.y1 = std::min(b.y0 + kBlock - 1, mesh->rows - 1);
      b.wx0 = std::max(b.x0 - kBlock, 0);
      b.wy0 = std::max(b.y0 - kBlock, 0);
      b.wx1 = std::min(b.x1 + kBlock, mesh->cols - 1);
      b.wy1 = std::min(b.y1 + kBlock, mesh->rows - 1);
      if (by == brows - 1) b.wy0 = std::max(b.y1 - 2 * kBlock, 0);
      if (bx == bcols - 1) b.wx0 = std::max(b.x1 - 2 * kBlock, 0);
      if (all_even_free(mesh, b)) b.flags = BLOCK_FREE;
      out.push_back(b);
    }
  return out;
}

// The three grids thin a mesh measured all over (a form of rule lines) to
// an even spread. A form measured only here and there (printed text, base
// marks) has few measured nodes, and the grids, which take one even node in
// three, pass most of them by: the measurements along one text line or
// around a mark never reach a fit, and a block is fitted from three or four
// nodes in a row and carried some 60 mm past them (a shear of 0.014 that
// put a corner of a turned page 9 px off). So when the grids give fewer
// than kSparseSamples, every other qualifying even node of the rectangle
// joins them. On the text forms 40 was not enough: a shifted page's
// right-hand nodes still drifted by 1.5 px.
int32_t area_fit_sample(const TRW_MESH* mesh, int32_t x0, int32_t y0, int32_t x1, int32_t y1, MESH_FIT* out) {
  static thread_local int32_t samples[kMaxSamples][4];
  x0 &= ~1;
  y0 &= ~1;
  int32_t n = 0;
  auto take = [&](int32_t c, int32_t r) {
    const MESH_NODE& nd = mesh->at(c, r);
    if (!sampled(nd)) return;
    samples[n][0] = 8 * c;
    samples[n][1] = 8 * r;
    samples[n][2] = nd.x;
    samples[n][3] = nd.y;
    ++n;
  };
  for (int32_t off = 0; off <= 4 && n < kMaxSamples; off += 2)
    for (int32_t r = y0 + off; r <= y1 && n < kMaxSamples; r += 6)
      for (int32_t c = x0 + off; c <= x1 && n < kMaxSamples; c += 6) take(c, r);
  if (n < kSparseSamples)
    for (int32_t r = y0; r <= y1 && n < kMaxSamples; r += 2)
      for (int32_t c = x0; c <= x1 && n < kMaxSamples; c += 2)
        // A node of the grids is on the same offset (0, 2 or 4) across and down.
        if ((c - x0) % 6 != (r - y0) % 6) take(c, r);
  if (n == 0) return -1;
  int32_t t[2];
  const int32_t st = affine_fit_points(samples, n, out->m, t);
  out->tx = t[0];
  out->ty = t[1];
  return st;
}

int32_t block_fit_local(TRW_MESH* mesh, std::vector<MESH_BLOCK>& blocks) {
  int32_t fitted = 0;
  for (MESH_BLOCK& b : blocks) {
    if (b.flags != 0) continue;
    int32_t lx = INT32_MAX, ly = INT32_MAX, hx = -1, hy = -1;
    for (int32_t r = b.y0 + (b.y0 & 1); r <= b.y1; r += 2)
      for (int32_t c = b.x0 + (b.x0 & 1); c <= b.x1; c += 2)
        if ((mesh->at(c, r).flags & (MESH_XFIXED | MESH_YFIXED)) == (MESH_XFIXED | MESH_YFIXED)) {
          lx = std::min(lx, c);
          hx = std::max(hx, c);
          ly = std::min(ly, r);
          hy = std::max(hy, r);
        }
    if (hx < 0) continue;
    if (hx - lx + 1 < 0.4 * (b.x1 - b.x0 + 1) || hy - ly + 1 < 0.4 * (b.y1 - b.y0 + 1)) continue;
    MESH_FIT f;
    if (area_fit_sample(mesh, b.wx0, b.wy0, b.wx1, b.wy1, &f) != 0) continue;
    fill_block(mesh, b, f, true);
    b.flags |= BLOCK_FITTED;
    ++fitted;
  }
  return fitted;
}

int32_t block_refit_window(TRW_MESH* mesh, std::vector<MESH_BLOCK>& blocks) {
  int32_t done = 0;
  for (MESH_BLOCK& b : blocks) {
    if (!(b.flags & BLOCK_FITTED) || (b.flags & BLOCK_FINAL)) continue;
    MESH_FIT f;
    if (area_fit_sample(mesh, b.wx0, b.wy0, b.wx1, b.wy1, &f) == 0) b.fit = f;
    fill_block(mesh, b, b.fit, false);
    b.flags |= BLOCK_FINAL;
    ++done;
  }
  return done;
}

int32_t block_fit_neighbours(TRW_MESH* mesh, std::vector<MESH_BLOCK>& blocks, int32_t mode) {
  const int32_t bcols = (mesh->cols + kBlock - 1) / kBlock, brows = (mesh->rows + kBlock - 1) / kBlock;
  int32_t fitted = 0;
  std::vector<const MESH_FIT*> near;
  for (int32_t by = 0; by < brows; ++by)
    for (int32_t bx = 0; bx < bcols; ++bx) {
      MESH_BLOCK& b = blocks[static_cast<size_t>(by) * bcols + bx];
      if ((b.flags & BLOCK_FINAL) || (mode == 1 && (b.flags & BLOCK_FREE))) continue;
      const int32_t gx0 = std::max(bx - 1, 0), gx1 = std::min(bx + 1, bcols - 1);
      const int32_t gy0 = std::max(by - 1, 0), gy1 = std::min(by + 1, brows - 1);
      near.clear();
      for (int32_t y = gy0; y <= gy1; ++y)
        for (int32_t x = gx0; x <= gx1; ++x) {
          const MESH_BLOCK& o = blocks[static_cast<size_t>(y) * bcols + x];
          if (&o != &b && (o.flags & BLOCK_FINAL)) near.push_back(&o.fit);
        }
      if (near.size() < 2) continue;
      MESH_FIT f;
      bool ok = false;
      if (!(b.flags & BLOCK_FREE)) {
        const MESH_BLOCK& tl = blocks[static_cast<size_t>(gy0) * bcols + gx0];
        const MESH_BLOCK& br = blocks[static_cast<size_t>(gy1) * bcols + gx1];
        ok = area_fit_sample(mesh, tl.wx0, tl.wy0, br.wx1, br.wy1, &f) == 0;
      }
      if (!ok) ok = block_fit_combine(&f, near.data(), static_cast<int32_t>(near.size())) == 0;
      if (!ok) continue;
      fill_block(mesh, b, f, mode == 1);
      b.flags |= BLOCK_FITTED | (mode == 0 ? BLOCK_FINAL : 0u);
      ++fitted;
    }
  return fitted;
}

int32_t block_fit_combine(MESH_FIT* out, const MESH_FIT* const* fits, int32_t count) {
  *out = MESH_FIT{};
  if (count < 1) return -1;
  std::vector<bool> in(static_cast<size_t>(count), true);
  int32_t divisor = count;
  while (true) {
    double m[4] = {0, 0, 0, 0}, whole_x = 0, whole_y = 0;
    int64_t tx = 0, ty = 0;
    for (int32_t i = 0; i < count; ++i) {
      if (!in[static_cast<size_t>(i)]) continue;
      for (int k = 0; k < 4; ++k) m[k] += fits[i]->m[k];
      tx += fits[i]->tx;
      ty += fits[i]->ty;
      whole_x += fits[i]->tx + fits[i]->ex;
      whole_y += fits[i]->ty + fits[i]->ey;
    }
    for (int k = 0; k < 4; ++k) out->m[k] = m[k] / divisor;
    out->tx = static_cast<int32_t>(tx / divisor);
    out->ty = static_cast<int32_t>(ty / divisor);
    // The integer mean is cut toward zero, up to a pixel short of the mean
    // (16, 16 and 15 make 15): the nodes a combined fit fills take the mean
    // of the whole translations, rounded once with the rest of their
    // position.
    out->ex = whole_x / divisor - out->tx;
    out->ey = whole_y / divisor - out->ty;
    if (divisor < 3) return 0;
    double dev[4] = {0, 0, 0, 0};
    int64_t dtx = 0, dty = 0;
    for (int32_t i = 0; i < count; ++i) {
      if (!in[static_cast<size_t>(i)]) continue;
      for (int k = 0; k < 4; ++k) dev[k] += (fits[i]->m[k] - out->m[k]) * (fits[i]->m[k] - out->m[k]);
      dtx += int64_t{fits[i]->tx - out->tx} * (fits[i]->tx - out->tx);
      dty += int64_t{fits[i]->ty - out->ty} * (fits[i]->ty - out->ty);
    }
    double sd[4];
    for (int k = 0; k < 4; ++k) sd[k] = std::sqrt(dev[k] / (divisor - 1));
    const int64_t sdx = static_cast<int64_t>(std::sqrt(static_cast<double>(dtx / (divisor - 1))));
    const int64_t sdy = static_cast<int64_t>(std::sqrt(static_cast<double>(dty / (divisor - 1))));
    int32_t kept = 0, dropped = 0;
    for (int32_t i = 0; i < count; ++i) {
      if (!in[static_cast<size_t>(i)]) continue;
      bool within = std::llabs(int64_t{fits[i]->tx} - out->tx) <= 2 * sdx &&
                    std::llabs(int64_t{fits[i]->ty} - out->ty) <= 2 * sdy;
      for (int k = 0; k < 4; ++k) within = within && std::fabs(fits[i]->m[k] - out->m[k]) <= 2 * sd[k];
      if (within) {
        ++kept;
      } else {
        in[static_cast<size_t>(i)] = false;
        ++dropped;
      }
    }
    if (kept < 3) return dropped == 0 ? 0 : -1;
    if (dropped == 0) return 0;
    divisor = kept;
  }
}

uint32_t mesh_fit_global(TRW_MESH* mesh, std::vector<MESH_BLOCK>& blocks, std::vector<uint8_t>* placed) {
  if (placed) placed->clear();
  if (std::all_of(blocks.begin(), blocks.end(), [](const MESH_BLOCK& b) { return (b.flags & BLOCK_FINAL) != 0; }))
    return 0;
  MESH_FIT f;
  if (area_fit_sample(mesh, 0, 0, mesh->cols - 1, mesh->rows - 1, &f) != 0) return TRW_ERR_REJECT;
  if (placed) {
    placed->assign(static_cast<size_t>(mesh->cols) * static_cast<size_t>(mesh->rows), 0);
    for (size_t i = 0; i < placed->size(); ++i) (*placed)[i] = (mesh->nodes[i].flags & MESH_PLACED) ? 0 : 1;
  }
  mesh_fill_from_fit(mesh, 0, 0, mesh->cols - 1, mesh->rows - 1, f, false);
  for (MESH_BLOCK& b : blocks)
    if (!(b.flags & BLOCK_FINAL)) {
      b.flags |= BLOCK_FITTED | BLOCK_FINAL;
      b.fit = f;
    }
  return 0;
}

// The search after the whole-mesh fit starts from the nodes that fit
// placed, so it is the first to reach printing far from the measurements
// that made the fit (on a form of text alone, the lines far down the
// page). Its measurements move only the nodes within their reach; every
// other node the fit placed would keep a fit made from one narrow band and
// carried across the page, where a shear too small to see in the band
// (0.0014 from the title lines of a form) puts the lowest fields 4 px off.
// So the whole mesh is fitted again from every measured node, and each
// coordinate that only the first fit gave takes the new fit. A search that
// measured nothing new gives the same fit, and the same nodes.
void mesh_refit_global(TRW_MESH* mesh, const std::vector<uint8_t>& placed) {
  if (placed.size() != static_cast<size_t>(mesh->cols) * static_cast<size_t>(mesh->rows)) return;
  MESH_FIT f;
  if (area_fit_sample(mesh, 0, 0, mesh->cols - 1, mesh->rows - 1, &f) != 0) return;
  for (int32_t r = 0; r < mesh->rows; ++r)
    for (int32_t c = 0; c < mesh->cols; ++c) {
      if (!placed[static_cast<size_t>(r) * mesh->cols + c]) continue;
      MESH_NODE& n = mesh->at(c, r);
      if (n.xlevel >= 8 && !(n.flags & MESH_XFIXED)) n.x = fitted(f, c, r, false);
      if (n.ylevel >= 8 && !(n.flags & MESH_YFIXED)) n.y = fitted(f, c, r, true);
    }
}

uint32_t mesh_block_repair(TRW_MESH* mesh, const MESH_WORK* work, const MESH_PRM* prm) {
  std::vector<MESH_BLOCK> blocks;
  std::vector<uint8_t> placed;
  try {
    blocks = mesh_blocks(mesh);
  } catch (const std::bad_alloc&) {
    return TRW_ERR_NOMEMORY;
  }
  // Every pass below finalises at least one block per round, so the rounds
  // are bounded by the number of blocks.
  const size_t rounds = blocks.size() + 1;
  for (size_t i = 0; i < rounds && block_fit_local(mesh, blocks) > 0; ++i) {
    coarse_mesh_search(mesh, work, prm);
    block_refit_window(mesh, blocks);
  }
  for (size_t i = 0; i < rounds && block_fit_neighbours(mesh, blocks, 1) > 0; ++i) {
    coarse_mesh_search(mesh, work, prm);
    block_refit_window(mesh, blocks);
  }
  for (size_t i = 0; i < rounds && block_fit_neighbours(mesh, blocks, 0) > 0; ++i) {
  }
  try {
    const uint32_t st = mesh_fit_global(mesh, blocks, &placed);
    if (st) return st;
  } catch (const std::bad_alloc&) {
    return TRW_ERR_NOMEMORY;
  }
  coarse_mesh_search(mesh, work, prm);
  mesh_refit_global(mesh, placed);
  return 0;
}

}  // namespace trw
