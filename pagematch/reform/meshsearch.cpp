// Node window search and propagation (see posmesh.h):
//
//   profile_peak, edge_peak_offset   the offset of one edge window
//   edge_pair_offset                 two windows of opposite edges agreed
//   measure_node                     one node, y first, then x
//   propagate_node                   a measurement spread with falling confidence
//   coarse_mesh_search               flood search over the even nodes
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

#include "pagematch/reform/edgewin.h"
#include "pagematch/reform/posmesh.h"
#include "pagematch/reform/satconv.h"
#include "pagematch/reform/trwparam.h"
#include "platform/clock.h"

namespace trw {

namespace {

// The least edge pixels a window needs to be searched.
constexpr int32_t kMinEdgePixels = 19;
// The largest search radius, so a shift profile holds at most 2 * 16 + 1 = 33 offsets, from -16 to
// 16.
constexpr int32_t kMaxRadius = 16;

// Confidence by offset from the measured node: [(dr + 5) / 2][(dc + 5) / 2].
constexpr int8_t kDistance[7][8] = {
    {6, 6, 6, 6, 6, 6, 6, 6}, {6, 3, 3, 3, 6, 6, 6, 6}, {6, 3, 0, 3, 6, 6, 6, 6}, {6, 3, 3, 3, 6, 6, 6, 6},
    {6, 6, 6, 6, 6, 6, 6, 6}, {6, 6, 6, 6, 6, 6, 6, 6}, {6, 6, 6, 6, 6, 6, 6, 6},
};

// Maps a column and row offset to a confidence level, where lower means closer. Integer division
// truncates toward zero. For example, dc = 2, dr = 0 gives j = 3, i = 2, level 3, while dc = 4
// gives j = 4, level 6. Both dc = 0 and dc = -1 land on the level-0 cell.
int8_t distance_level(int32_t dc, int32_t dr) {
  const int32_t i = (dr + 5) / 2, j = (dc + 5) / 2;
  // A reach beyond the table's is far away.
  if (i < 0 || i >= 7 || j < 0 || j >= 8) return 6;
  return kDistance[i][j];
}

}  // namespace

// Scans the profile p[0..2r] for local maxima whose three-sample sum reaches a threshold taken
// from n. Touching maxima merge, keeping the better score. It returns 0 with no peak and -1 when
// two strong peaks compete. Otherwise it returns 1 and writes the best peak's offset from the
// centre r.
int32_t profile_peak(const int32_t* p, int32_t n, int32_t r, int32_t tie, int32_t* offset) {
  // For example, n = 40 gives t = 20 when r < 7 and t = 23 otherwise.
  const int32_t t = r < 7 ? (64 * n + 64) / 128 : (75 * n + 64) / 128;
  struct Peak {
    int32_t i, score;
  };
  std::vector<Peak> peaks;
  // i stays within 1..2r-1 so p[i - 1] and p[i + 1] exist. With r = 0 the loop never runs and the
  // result is 0.
  for (int32_t i = 1; i <= 2 * r - 1; ++i) {
    if (p[i] < p[i - 1] || p[i] < p[i + 1]) continue;
    const int32_t s = p[i - 1] + p[i] + p[i + 1];
    if (s < t) continue;
    // A peak far from the centre loses a little. For example, with r = 8 and i = 3 the penalty is
    // 5 / 2 = 2.
    const int32_t score = s - std::abs(r - i) / 2;
    if (!peaks.empty() && peaks.back().i == i - 1) {
      if (score > peaks.back().score) peaks.back() = Peak{i, score};
    } else {
      peaks.push_back(Peak{i, score});
    }
  }
  if (peaks.empty()) return 0;
  size_t best = 0;
  for (size_t k = 1; k < peaks.size(); ++k)
    if (peaks[k].score > peaks[best].score) best = k;
  const int32_t b = peaks[best].i;
  if (peaks.size() > 1) {
    bool close_score = false, high_other = false;
    for (size_t k = 0; k < peaks.size(); ++k) {
      if (k == best) continue;
      // Ambiguity needs both conditions from other peaks: a score above 166/256 of the best score,
      // and a height above half of the best's sample.
      if (int64_t{peaks[k].score} * 256 > int64_t{peaks[best].score} * 166) close_score = true;
      if (2 * p[peaks[k].i] > p[b]) high_other = true;
    }
    if (close_score && high_other) return -1;
  }
  int32_t pick = b;
  // Moves to the highest neighbour of the best peak. On equal heights, tie 0 prefers the lower
  // index and any other tie the higher.
  for (int32_t i = b - 1; i <= b + 1; ++i) {
    if (i < 0 || i > 2 * r || i == pick) continue;
    if (p[i] > p[pick] || (p[i] == p[pick] && (tie == 0 ? i < pick : i > pick))) pick = i;
  }
  *offset = pick - r;
  return 1;
}

int32_t edge_peak_offset(const uint32_t win[32], int32_t n, const TRW_IMAGE* page, int32_t x0, int32_t y0,
                         int32_t r, int32_t axis, int32_t tie, int32_t* offset) {
  // The clamp keeps 2r + 1 within the 33 slots of p.
  r = std::clamp(r, 0, kMaxRadius);
  int32_t p[2 * kMaxRadius + 1];
  if (axis == 0)
    shift_profile_y(win, page, x0, y0, r, p, tie);
  else
    shift_profile_x(win, page, x0, y0, r, p, tie);
  return profile_peak(p, n, r, tie, offset);
}

// Measures each window with its own tie direction. The result is 0 when either window is
// ambiguous, neither finds a peak, or the two disagree by more than 3. The average truncates
// toward zero, so o1 = 2 and o2 = -1 give 0.
int32_t edge_pair_offset(const uint32_t w1[32], int32_t n1, const uint32_t w2[32], int32_t n2,
                         const TRW_IMAGE* page, int32_t x0, int32_t y0, int32_t r, int32_t* offset, int32_t axis) {
  int32_t o1 = 0, o2 = 0, f1 = 0, f2 = 0;
  if (n1 > 0) f1 = edge_peak_offset(w1, n1, page, x0, y0, r, axis, 0, &o1);
  if (n2 > 0) f2 = edge_peak_offset(w2, n2, page, x0, y0, r, axis, 1, &o2);
  if (f1 < 0 || f2 < 0 || (f1 == 0 && f2 == 0)) return 0;
  if (f1 && f2) {
    if (std::abs(o1 - o2) > 3) return 0;
    *offset = (o1 + o2) / 2;
  } else {
    *offset = f1 ? o1 : o2;
  }
  return 1;
}

namespace {

// The windows of one axis; a window of too few edge pixels is dropped and
// its flag cleared in the node.
void axis_windows(MESH_NODE* node, const TRW_IMAGE* ref, int32_t c, int32_t r, uint16_t first_flag,
                  int32_t first_kind, uint16_t second_flag, int32_t second_kind, uint32_t w1[32], int32_t* n1,
                  uint32_t w2[32], int32_t* n2) {
  *n1 = *n2 = 0;
  // A window whose flag is cleared here is not searched again on later calls for this node.
  if (node->flags & first_flag) {
    *n1 = edge_window(w1, ref, c, r, first_kind);
    if (*n1 < kMinEdgePixels) {
      *n1 = 0;
      node->flags &= static_cast<uint16_t>(~first_flag);
    }
  }
  if (node->flags & second_flag) {
    *n2 = edge_window(w2, ref, c, r, second_kind);
    if (*n2 < kMinEdgePixels) {
      *n2 = 0;
      node->flags &= static_cast<uint16_t>(~second_flag);
    }
  }
}

}  // namespace

int32_t measure_node(MESH_NODE* node, const TRW_IMAGE* page, int32_t c, int32_t r, const TRW_IMAGE* ref,
                     int32_t* dx, int32_t* dy) {
  *dx = *dy = 0;
  const int32_t x = node->x, y = node->y;
  // The node needs 16 pixels of margin on every side. Outside that, 0 is returned and no flag is
  // set.
  if (x - 16 < 0 || x + 16 >= page->width || y - 16 < 0 || y + 16 >= page->height) return 0;
  int32_t ox = x - 16, oy = y - 16, found = 0;
  uint32_t w1[32], w2[32];
  int32_t n1 = 0, n2 = 0, off = 0;
  if (node->flags & MESH_HEDGES) {
    axis_windows(node, ref, c, r, MESH_TOP, 2, MESH_BOTTOM, 3, w1, &n1, w2, &n2);
    // Flags are re-tested because axis_windows may have cleared both edge flags.
    if ((node->flags & MESH_HEDGES) && edge_pair_offset(w1, n1, w2, n2, page, ox, oy, node->ylevel, &off, 0)) {
      *dy = off;
      found |= MEASURE_Y;
      // The found y shift moves the window origin, so the x search runs on the corrected rows.
      oy += off;
    }
  }
  if (node->flags & MESH_VEDGES) {
    axis_windows(node, ref, c, r, MESH_LEFT, 0, MESH_RIGHT, 1, w1, &n1, w2, &n2);
    if ((node->flags & MESH_VEDGES) && edge_pair_offset(w1, n1, w2, n2, page, ox, oy, node->xlevel, &off, 1)) {
      *dx = off;
      found |= MEASURE_X;
    }
  }
  // MEASURE_INSIDE is set even when no axis is found; only a node near the border yields 0.
  return found | MEASURE_INSIDE;
}

int32_t propagate_node(MESH_NODE* nodes, int32_t cols, int32_t rows, int32_t c, int32_t r, int32_t which,
                       int32_t tx, int32_t ty, MESH_WORKLIST* list, const GLOBAL_FIT* fit, const int16_t reach[2]) {
  // The reach rectangle is clipped to the mesh.
  const int32_t c0 = std::max(c - reach[0], 0), c1 = std::min(c + reach[0], cols - 1);
  const int32_t r0 = std::max(r - reach[1], 0), r1 = std::min(r + reach[1], rows - 1);
  for (int32_t rr = r0; rr <= r1; ++rr)
    for (int32_t cc = c0; cc <= c1; ++cc) {
      MESH_NODE& n = nodes[static_cast<size_t>(rr) * cols + cc];
      // Only axes requested in `which` and not masked by the node's low two flag bits are updated.
      const int32_t m = which & 3 & ~n.flags;
      if (m == 0) continue;
      const int32_t dc = cc - c, dr = rr - r;
      const int8_t d = distance_level(dc, dr);
      // This is recorded before the update, so a node is queued only when it first becomes near on
      // both axes.
      const bool far_before = n.xlevel > 3 || n.ylevel > 3;
      if ((m & 2) && d < n.xlevel) {
        // The position is predicted from the fit, in steps of 8. For example, m[0] = 3.5 with dc =
        // 2 and dr = 0 gives tx + 56.
        n.x = round_sat16w(tx + (dc * fit->m[0] + dr * fit->m[1]) * 8.0);
        n.xlevel = d;
        n.flags |= MESH_XSET;
        // Level 0 marks the measured node itself, so its axis is fixed and it is not searched
        // again.
        if (d == 0) n.flags |= MESH_XFIXED | MESH_SEARCHED;
      }
      if ((m & 1) && d < n.ylevel) {
        n.y = round_sat16w(ty + (dc * fit->m[2] + dr * fit->m[3]) * 8.0);
        n.ylevel = d;
        n.flags |= MESH_YSET;
        if (d == 0) n.flags |= MESH_YFIXED | MESH_SEARCHED;
      }
      if ((n.flags & (MESH_XSET | MESH_YSET)) == (MESH_XSET | MESH_YSET)) n.flags |= MESH_PLACED;
      // Only even nodes are queued, and only while the list has room; further nodes are then
      // dropped.
      if (list && list->count < kWorkListRoom && cc % 2 == 0 && rr % 2 == 0 && !(n.flags & MESH_FREE) && d < 4 &&
          far_before && n.xlevel < 4 && n.ylevel < 4) {
        list->c[list->count] = static_cast<int16_t>(cc);
        list->r[list->count] = static_cast<int16_t>(rr);
        ++list->count;
      }
    }
  return 0;
}

namespace {

// A node is searchable once both axes are placed, while it is neither free nor already searched.
bool searchable(const MESH_NODE& n) {
  return (n.flags & MESH_PLACED) && !(n.flags & (MESH_FREE | MESH_SEARCHED));
}

}  // namespace

int32_t coarse_mesh_search(TRW_MESH* mesh, const MESH_WORK* work, const MESH_PRM* prm) {
  const bool yield = thread_trans() != 0;
  // Runs at most 8 passes and stops after a pass that finds no searchable even node.
  for (int32_t scan = 0, busy = 1; scan < 8 && busy; ++scan) {
    busy = 0;
    for (int32_t r = 0; r < mesh->rows; r += 2)
      for (int32_t c = 2; c < mesh->cols; c += 2) {
        if (!searchable(mesh->at(c, r))) continue;
        busy = 1;
        MESH_WORKLIST list;
        list.c[0] = static_cast<int16_t>(c);
        list.r[0] = static_cast<int16_t>(r);
        list.count = 1;
        // The work list is used as a stack, so the nodes queued most recently are measured first.
        while (list.count > 0) {
          if (yield && c % 8 == 0) plat::yield_thread();
          --list.count;
          const int32_t pc = list.c[list.count], pr = list.r[list.count];
          MESH_NODE& n = mesh->at(pc, pr);
          if (!searchable(n)) continue;
          int32_t dx = 0, dy = 0;
          const int32_t found = measure_node(&n, &work->page, pc, pr, &mesh->ref, &dx, &dy);
          // Marks the node and its left, upper and upper-left neighbours as searched (k = 0..3).
          for (int32_t k = 0; k < 4; ++k) {
            const int32_t qc = pc - (k & 1), qr = pr - (k >> 1);
            if (qc >= 0 && qr >= 0) mesh->at(qc, qr).flags |= MESH_SEARCHED;
          }
          // Spreads the corrected position only when at least one axis was measured; otherwise
          // neighbours keep their estimates.
          if (found & (MEASURE_X | MEASURE_Y))
            propagate_node(mesh->nodes, mesh->cols, mesh->rows, pc, pr, found & 3, n.x + dx, n.y + dy, &list,
                           &work->fit, prm->reach);
        }
      }
  }
  return 0;
}

}  // namespace trw
