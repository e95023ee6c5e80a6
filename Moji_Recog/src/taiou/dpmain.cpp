// The DP contour matcher.
//
// Index
//   trace       grid_of, fill, trace_contour, trace_all
//   angles      chord_turn, turn_angles, smooth_marks
//   parts       cut_parts, describe_parts, check_limits, dp_analyse
//   models      ModelView, read_model, dp_part_directions, dp_describe
//   matching    passes_filters, part_cost, match_model
//   decision    digit_rules, dp_main
//
// Images are at most 48 × 48, so the whole analysis runs on a padded grid
// of one byte a pixel inside the work area; regions are filled by repeated
// raster passes, which needs no stack.
#include "Moji_Recog/src/taiou/dpmain.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>

#include "Moji_Recog/src/dicfile.h"
#include "Moji_Recog/src/taiou/dpcost.h"
#include "platform/bitimage.h"
#include "platform/bytes.h"

namespace glyphcore {
namespace {

constexpr double kPi = 3.14159265358979323846;
// The cost that stands for no acceptable assignment. match_model starts from it and dp_main seeds
// every slot with it, so a code whose models never pass keeps it.
constexpr double kNoCost = 50000.0;
// dp_main takes at most this many of the eight ranked codes as candidates.
constexpr int kMaxCandidates = 5;
// An assignment whose mean bearing difference per pair, in radians, exceeds this is skipped,
// unless the model's flags carry kModelAnyDirection.
constexpr double kMeanDirectionLimit = 1.05;
// Taken in place of the bearing difference when a positional model part lies more than 10 pixels
// from its character part (squared distance over 100).
constexpr double kPositionalDifference = 1.57;
// Added to a pair's DP cost when the two sequences differ in their count of sharp turns of either
// sense.
constexpr double kPatternPenalty = 22.91832;
// Turn in degrees beyond which sharp_of counts a turn, positive above it and negative below its
// negation.
constexpr double kPatternTurn = 28.6479;
// When the two parts' end-to-end direction changes differ by more than this many degrees, the
// difference itself is added to the pair's cost.
constexpr double kEndDifference = 57.2958;
// The cost of a part left without a partner, before its weight.
constexpr double kUnassignedCost = 90.0;
// Assignments tried per model at most: the combinations of 16 parts are
// bounded so that a damaged model cannot stall the chain.
constexpr int kMaxAssignments = 4096;
// Bit of a model's flags byte that keeps assignments whatever their mean bearing difference.
constexpr uint8_t kModelAnyDirection = 0x20;
// Bit of a stored part's flags: read_model leaves the part out of the view, but its record still
// advances the walk to the next record.
constexpr uint8_t kModelPartUnmatched = 0x01;
// Bit of a stored part's flags: the part's stored position is checked against the character part's
// mean.
constexpr uint8_t kModelPartPositional = 0x02;

// Eight neighbour offsets. Index 0 points right, and each index turns 45 degrees from the one
// before. Opposite directions are four apart, so (d + 4) & 7 reverses d.
constexpr int kDx[8] = {1, 1, 0, -1, -1, -1, 0, 1};
constexpr int kDy[8] = {0, 1, 1, 1, 0, -1, -1, -1};

// Inverse of kDx/kDy. An offset that is not a neighbour, such as (0, 0), falls back to 0.
int dir_index(int dx, int dy) {
  for (int d = 0; d < 8; ++d)
    if (kDx[d] == dx && kDy[d] == dy) return d;
  return 0;
}

// An angle in (-pi, pi]; a stored angle may be any float, so no loop.
double wrap_pi(double a) {
  // NaN or infinity gives 0, since remainder would otherwise carry NaN on.
  if (!std::isfinite(a)) return 0.0;
  // remainder lands in [-pi, pi], and -pi is moved to pi below. For example, 3pi/2 gives -pi/2.
  a = std::remainder(a, 2 * kPi);
  return a <= -kPi ? a + 2 * kPi : a;
}

// The work area's bytes viewed as a grid padded by one cell on each side, so neighbour reads at
// the image's edges stay in bounds. Cells hold 0 for white not yet reached, 1 for ink, 2 for
// background reached from the border, 3 for a filled hole, 0x81 for ink whose outer contour has
// been traced, and 0x41 for ink added by close_gaps.
struct Grid {
  uint8_t* g;
  int gw, gh;  // padded
  uint8_t& at(int x, int y) const { return g[y * gw + x]; }
  // Masks the high bit so that traced ink (0x81) still counts as ink, while 0x41 does not.
  bool ink(int x, int y) const { return (at(x, y) & 0x7F) == 1; }
};

// Sets every cell equal to `match` that touches a cell equal to `set` (4-
// or 8-neighbours) to `set`, until nothing changes.
void fill(const Grid& gr, uint8_t match, uint8_t set, bool eight) {
  const int nn = eight ? 8 : 4;
  // With four neighbours only the axis directions are used.
  static constexpr int kOrder4[4] = {0, 2, 4, 6};
  bool changed = true;
  while (changed) {
    changed = false;
    // Each round makes a forward and a backward raster pass, so spreading in either direction
    // needs few rounds. A cell set in a pass spreads at once to later cells of the same pass. The
    // loop ends after a round with no change.
    for (int pass = 0; pass < 2; ++pass) {
      for (int i = 0; i < gr.gw * gr.gh; ++i) {
        const int c = pass == 0 ? i : gr.gw * gr.gh - 1 - i;
        if (gr.g[c] != match) continue;
        const int x = c % gr.gw, y = c / gr.gw;
        for (int k = 0; k < nn; ++k) {
          const int d = eight ? k : kOrder4[k];
          const int nx = x + kDx[d], ny = y + kDy[d];
          if (nx < 0 || ny < 0 || nx >= gr.gw || ny >= gr.gh) continue;
          if (gr.at(nx, ny) == set) {
            gr.g[c] = set;
            changed = true;
            break;
          }
        }
      }
    }
  }
}

// Follows the boundary of the ink at (sx, sy) with the white cell in
// direction `back` on its left, storing its points. False when the
// contour has too many points or does not close.
bool trace_contour(const Grid& gr, DpWork& w, int sx, int sy, int back, bool marked) {
  DpAnalysis& an = w.an;
  // Running out of contour slots fails the whole trace.
  if (an.contours >= kDpMaxContours) return false;
  DpContour& ct = w.contours[an.contours];
  // The contour starts at the current end of the point store, and its count stays 0 until it
  // closes.
  ct = DpContour{static_cast<uint16_t>(an.points), 0, static_cast<uint8_t>(marked ? 1 : 0), 0, 0, 0};
  // Points are stored in image coordinates (minus the padding), tagged with their contour. Returns
  // false when the point store is full.
  auto add = [&](int x, int y) {
    if (an.points >= kDpMaxPoints) return false;
    w.points[an.points++] = DpPoint{static_cast<uint8_t>(x - 1), static_cast<uint8_t>(y - 1),
                                     static_cast<uint8_t>(an.contours), 0, 0.0f};
    return true;
  };
  if (!add(sx, sy)) return false;
  int x = sx, y = sy, b = back, first = -1;
  // The guard bounds the walk, so a boundary that never closes ends in failure instead of looping.
  for (int guard = 0; guard < 4 * kDpMaxPoints + 8; ++guard) {
    int found = -1;
    // The next step is the first ink neighbour found after the back direction, in index order.
    for (int k = 1; k <= 8 && found < 0; ++k) {
      const int d = (b + k) & 7;
      if (gr.ink(x + kDx[d], y + kDy[d])) found = d;
    }
    // No ink neighbour means an isolated pixel; it is kept after the loop as a one-point contour.
    if (found < 0) break;  // a single pixel
    if (x == sx && y == sy && found == first) break;
    if (first < 0) first = found;
    // The new back direction points from the new cell to the neighbour checked just before the one
    // found, which was not ink. For example, found 0 (a step right) makes prev 7 at offset (1,
    // -1); from the new cell that is (0, -1), index 6.
    const int prev = (found + 7) & 7;
    const int nx = x + kDx[found], ny = y + kDy[found];
    b = dir_index(x + kDx[prev] - nx, y + kDy[prev] - ny);
    x = nx;
    y = ny;
    // Reaching the start is not enough, since a one-pixel-wide stroke passes its start more than
    // once. The contour closes only when the next step would repeat the first, and the start is
    // not stored twice.
    if (x == sx && y == sy) {
      // Closed once the next step repeats the first.
      int next = -1;
      for (int k = 1; k <= 8 && next < 0; ++k) {
        const int d = (b + k) & 7;
        if (gr.ink(x + kDx[d], y + kDy[d])) next = d;
      }
      if (next == first) {
        // The count runs from the contour's first point to the end of the store.
        ct.count = static_cast<uint16_t>(an.points - ct.first);
        ++an.contours;
        return true;
      }
    }
    if (!add(x, y)) return false;
  }
  // first stays negative only when the start had no ink neighbour.
  if (first < 0) {
    ct.count = 1;
    ++an.contours;
    return true;
  }
  // Reached when the guard runs out.
  return false;
}

// Outer boundaries first, in raster order of their pieces, then the holes.
bool trace_all(const Grid& gr, DpWork& w) {
  for (int y = 1; y < gr.gh - 1; ++y)
    for (int x = 1; x < gr.gw - 1; ++x) {
      // Only untraced ink (1) starts a trace. After each trace the whole 8-connected piece becomes
      // 0x81, so each piece gives exactly one outer contour, started at its first pixel in raster
      // order.
      if (gr.at(x, y) != 1) continue;
      // Back direction 4 (left) is not ink: the first raster pixel of an untraced piece has no ink
      // of its piece to its left. Outer contours are marked.
      if (!trace_contour(gr, w, x, y, 4, true)) return false;
      gr.at(x, y) = 0x81;
      fill(gr, 1, 0x81, true);
    }
  for (int y = 1; y < gr.gh - 1; ++y)
    for (int x = 1; x < gr.gw - 1; ++x) {
      // White still 0 after the border fill is enclosed. Each hole is filled to 3 with
      // four-connectivity, so it starts one trace.
      if (gr.at(x, y) != 0) continue;
      gr.at(x, y) = 3;
      fill(gr, 0, 3, false);
      // The cell above a hole's first raster cell is ink: it cannot be background, or the hole
      // would have been reached from the border. The trace starts there with the hole below (back
      // 2), and hole contours are unmarked.
      if (!trace_contour(gr, w, x, y - 1, 2, false)) return false;
    }
  return true;
}

// A stroke of ink between two points of the box, one pixel wide and
// 8-connected.
struct Bridge {
  // Endpoints in image coordinates, without the padding.
  int x0, y0, x1, y1;
};

// Copies the box (x0, y0, wd, ht) of the one-bit image into the grid as 0/1 and counts the ink
// into black. It then draws the bridge, if any, and marks white reachable from the border as 2, so
// cells still 0 are holes.
void load_grid(const uint8_t* image, size_t row_bytes, int x0, int y0, int wd, int ht, const Grid& gr,
               int* black, const Bridge* bridge) {
  std::memset(gr.g, 0, static_cast<size_t>(gr.gw * gr.gh));
  *black = 0;
  for (int y = 0; y < ht; ++y)
    for (int x = 0; x < wd; ++x)
      if (plat::bits::get_w(image, row_bytes, x0 + x, y0 + y)) {
        gr.at(x + 1, y + 1) = 1;
        ++*black;
      }
  if (bridge != nullptr) {
    const int dx = bridge->x1 - bridge->x0, dy = bridge->y1 - bridge->y0;
    // The step count is the larger axis distance, so consecutive points are 8-neighbours. For
    // example, (0,0) to (3,1) gives 3 steps and the points (0,0), (1,0), (2,1), (3,1).
    const int steps = std::max(std::abs(dx), std::abs(dy));
    auto along = [steps](int d, int k) {
      return steps == 0 ? 0 : static_cast<int>(std::lround(static_cast<double>(d) * k / steps));
    };
    for (int k = 0; k <= steps; ++k) {
      const int x = bridge->x0 + along(dx, k), y = bridge->y0 + along(dy, k);
      // Points outside the box, or already ink, are skipped, so black grows only by new ink.
      if (x < 0 || y < 0 || x >= wd || y >= ht || gr.at(x + 1, y + 1) == 1) continue;
      gr.at(x + 1, y + 1) = 1;
      ++*black;
    }
  }
  // The padding ring is seeded as background before the fill.
  for (int x = 0; x < gr.gw; ++x) gr.at(x, 0) = gr.at(x, gr.gh - 1) = 2;
  for (int y = 0; y < gr.gh; ++y) gr.at(0, y) = gr.at(gr.gw - 1, y) = 2;
  fill(gr, 0, 2, false);
}

// One step of closing across the rows: a white cell between ink on its
// left and right, or above and below, becomes ink.
void close_gaps(const Grid& gr) {
  for (int y = 1; y < gr.gh - 1; ++y)
    for (int x = 1; x < gr.gw - 1; ++x) {
      // Reads mask the high bit, so cells made 0x41 earlier in this pass do not count as ink: each
      // step uses only the ink present when it began.
      const uint8_t c = gr.at(x, y) & 0x7F;
      if (c == 1) continue;
      const bool row = (gr.at(x - 1, y) & 0x7F) == 1 && (gr.at(x + 1, y) & 0x7F) == 1;
      const bool col = (gr.at(x, y - 1) & 0x7F) == 1 && (gr.at(x, y + 1) & 0x7F) == 1;
      if (row || col) gr.at(x, y) = 0x41;  // new ink, set apart until the pass ends
    }
  // Ink, new or traced, becomes plain ink; every white cell is unfilled.
  for (int i = 0; i < gr.gw * gr.gh; ++i) gr.g[i] = gr.g[i] == 0x41 || (gr.g[i] & 0x7F) == 1 ? 1 : 0;
}

// Point i of contour c with wraparound; negative i is allowed. For example, count 10 and i = -1
// give point 9.
const DpPoint& pt(const DpWork& w, const DpContour& c, int i) {
  const int n = c.count;
  return w.points[c.first + ((i % n) + n) % n];
}

// The turn at point i of contour c between the chord from k points before
// and the chord to k points after; convex turns of the ink are negative,
// a reversal counts as -180.
double chord_turn(const DpWork& w, const DpContour& c, int i, int k) {
  const DpPoint& a = pt(w, c, i - k);
  const DpPoint& p = pt(w, c, i);
  const DpPoint& b = pt(w, c, i + k);
  const int ix = p.x - a.x, iy = p.y - a.y, ox = b.x - p.x, oy = b.y - p.y;
  // A zero-length chord, where point i ± k has the same position as point i, counts as a reversal.
  if ((ix == 0 && iy == 0) || (ox == 0 && oy == 0)) return -180.0;
  const double d = wrap_pi(dp_direction(ox, oy) - dp_direction(ix, iy)) * kDegreesPerRadian;
  // Turns within half a degree of 180 count as reversals, at -180 whatever their sign.
  if (std::fabs(d) >= 179.5) return -180.0;
  return -d;
}

// p[1] for outer contours and p[7] for holes. Contours with this many points or fewer are left out
// of the analysis, and cut_parts keeps cuts more than this far apart.
int limit_of(const DpContour& c, const uint8_t (&p)[8]) { return c.marked ? p[1] : p[7]; }

// Marks the unmarked stretches between two marks that are at most g long,
// and the stretch around the start when its two ends together are.
void smooth_marks(DpWork& w, const DpContour& c, int g) {
  const int n = c.count;
  DpPoint* q = &w.points[c.first];
  int firstmark = -1, lastmark = -1;
  for (int i = 0; i < n; ++i)
    if (q[i].mark != 0) {
      if (firstmark < 0) firstmark = i;
      else if (i - lastmark - 1 > 0 && i - lastmark - 1 <= g)
        for (int j = lastmark + 1; j < i; ++j) q[j].mark = 1;
      lastmark = i;
    }
  if (firstmark < 0) return;
  // wrap counts the unmarked points before the first mark plus those after the last. For example,
  // with n 20 and marks at 2 and 17, wrap is 2 + 2 = 4. With a single mark it is n - 1.
  const int wrap = firstmark + (n - 1 - lastmark);
  if (wrap > 0 && wrap <= g) {
    for (int j = 0; j < firstmark; ++j) q[j].mark = 1;
    for (int j = lastmark + 1; j < n; ++j) q[j].mark = 1;
  }
}

int ring(int i, int n) { return ((i % n) + n) % n; }

// Cuts a contour at the middles of its runs of sharp turns.
bool cut_parts(DpWork& w, int ci, const uint8_t (&p)[8]) {
  DpAnalysis& an = w.an;
  DpContour& c = w.contours[ci];
  const int n = c.count;
  const int limit = limit_of(c, p);
  const DpPoint* q = &w.points[c.first];
  // Cut positions, as point indices within the contour.
  int cuts[kDpMaxPoints];
  int nc = 0;
  bool all = true;
  // When every point is marked, or none is, no cut is made and the contour becomes one closed
  // part.
  for (int i = 0; i < n; ++i) all = all && q[i].mark != 0;
  if (!all) {
    // Start at an unmarked point so that no run of marks wraps.
    int s = 0;
    while (q[s].mark != 0) ++s;
    // Walking from an unmarked start s means no run of marks is split across the end of the walk.
    for (int k = 0; k < n;) {
      const int i = ring(s + k, n);
      if (q[i].mark == 0) {
        ++k;
        continue;
      }
      int len = 0;
      while (k + len < n && q[ring(s + k + len, n)].mark != 0) ++len;
      // The cut is the run's middle. For example, a run of 5 beginning at offset k is cut at
      // offset k + 2.
      const int mid = ring(s + k + len / 2, n);
      // A cut at most limit points after the previous cut is dropped.
      if (nc == 0 || ring(mid - cuts[nc - 1], n) > limit) cuts[nc++] = mid;
      k += len;
    }
    // The gap from the last cut round to the first is checked as well, and a last cut that is too
    // close is dropped.
    if (nc > 1 && ring(cuts[0] - cuts[nc - 1], n) <= limit) --nc;
  }
  c.first_part = static_cast<uint8_t>(an.parts);
  const int count = std::max(nc, 1);
  if (an.parts + count > kDpMaxCharParts) return false;
  for (int j = 0; j < count; ++j) {
    DpPartRec& r = w.parts[an.parts + j];
    r = DpPartRec{};
    r.contour = static_cast<uint8_t>(ci);
    // With no cut, the whole contour is one closed part.
    if (nc == 0) {
      r.first = 0;
      r.last = static_cast<uint16_t>(n - 1);
      r.length = static_cast<uint16_t>(n);
      r.flags = kDpPartClosed;
    } else {
      const int a = cuts[j], b = cuts[(j + 1) % nc];
      r.first = static_cast<uint16_t>(a);
      // With one cut, the part runs all the way round, from the cut to the point before it. With
      // several cuts, neighbouring parts share their cut point. For example, n 30 with cuts 5 and
      // 20 gives 5..20 (length 16) and 20..5 (length 16).
      r.last = static_cast<uint16_t>(nc == 1 ? ring(a - 1, n) : b);
      r.length = static_cast<uint16_t>(nc == 1 ? n : ring(b - a, n) + 1);
    }
    // prev and next link a contour's parts in a ring, by their index in w.parts.
    r.prev = static_cast<uint8_t>(an.parts + ring(j - 1, count));
    r.next = static_cast<uint8_t>(an.parts + ring(j + 1, count));
  }
  c.parts = static_cast<uint8_t>(count);
  an.parts += count;
  return true;
}

// Point k of a part, counted from its first point and wrapping around its contour.
const DpPoint& part_point(const DpWork& w, const DpPartRec& r, int k) {
  const DpContour& c = w.contours[r.contour];
  return pt(w, c, r.first + k);
}

int square(int v) { return v * v; }

// Gives each part its rounded mean and middle points, the bearing of the middle from the centre,
// its end-to-end direction change and its class bits.
void describe_parts(DpWork& w, int wd, int ht, const uint8_t (&p)[8]) {
  DpAnalysis& an = w.an;
  // The centre averages every point of the contours that produced parts.
  long sx = 0, sy = 0, n = 0;
  for (int ci = 0; ci < an.contours; ++ci) {
    const DpContour& c = w.contours[ci];
    if (c.parts == 0) continue;
    for (int i = 0; i < c.count; ++i) {
      sx += w.points[c.first + i].x;
      sy += w.points[c.first + i].y;
      ++n;
    }
  }
  // Adding n / 2 rounds half up: a sum of 7 over 2 points gives 4.
  an.centre[0] = n == 0 ? 0 : static_cast<int>((sx + n / 2) / n);
  an.centre[1] = n == 0 ? 0 : static_cast<int>((sy + n / 2) / n);
  const int step = std::max<int>(1, p[4]);
  for (int j = 0; j < an.parts; ++j) {
    DpPartRec& r = w.parts[j];
    long mx = 0, my = 0;
    for (int k = 0; k < r.length; ++k) {
      mx += part_point(w, r, k).x;
      my += part_point(w, r, k).y;
    }
    r.mean[0] = static_cast<uint8_t>((mx + r.length / 2) / r.length);
    r.mean[1] = static_cast<uint8_t>((my + r.length / 2) / r.length);
    const DpPoint& mid = part_point(w, r, r.length / 2);
    r.middle[0] = mid.x;
    r.middle[1] = mid.y;
    // The bearing, in radians, of the part's middle point as seen from the centre.
    r.direction = static_cast<float>(dp_direction(mid.x - an.centre[0], mid.y - an.centre[1]));
    // A middle within 5 pixels of the centre (squared distance under 25) makes the part central.
    if (square(mid.x - an.centre[0]) + square(mid.y - an.centre[1]) < 25) r.flags |= kDpPartCentral;
    // The chord for the end directions is p[4] points long, shortened to length - 1 but at least
    // 1. For example, step 3 on a part of length 3 gives 2.
    const int s = std::min(step, std::max(1, r.length - 1));
    const DpPoint& a0 = part_point(w, r, 0);
    const DpPoint& a1 = part_point(w, r, s);
    const DpPoint& b0 = part_point(w, r, r.length - 1 - s);
    const DpPoint& b1 = part_point(w, r, r.length - 1);
    const double d0 = dp_direction(a1.x - a0.x, a1.y - a0.y), d1 = dp_direction(b1.x - b0.x, b1.y - b0.y);
    // The change, in degrees, from the first chord's direction to the last chord's.
    r.ends = static_cast<float>(wrap_pi(d1 - d0) * kDegreesPerRadian);
    r.end_turn[0] = a0.turn;
    r.end_turn[1] = b1.turn;
    // Upper when the mean row lies in the top half of the box.
    if (r.mean[1] * 2 < ht) r.cls |= kDpClassUpper;
    // Ends open when the part is not closed and either end point turns less than kDpStrokeEnd.
    if ((r.flags & kDpPartClosed) == 0 && (a0.turn < kDpStrokeEnd || b1.turn < kDpStrokeEnd))
      r.cls |= kDpClassEndsOpen;
  }
  (void)wd;
}

// Counts the outer (marked) and hole (unmarked) contours that have parts, rejects shapes outside
// the limits and records the row range. It then sets the join state: for two outer pieces their
// nearest ends, otherwise end pairs of one piece that nearly touch, and every hole by its half of
// the box.
bool check_limits(DpWork& w, int wd, int ht, const uint8_t (&p)[8]) {
  DpAnalysis& an = w.an;
  int total = 0;
  an.marked = an.unmarked = 0;
  // Indices of the first outer contours, in trace order.
  int marked[kDpMaxMarked] = {-1, -1};
  for (int ci = 0; ci < an.contours; ++ci) {
    const DpContour& c = w.contours[ci];
    if (c.parts == 0) continue;
    total += c.count;
    if (c.marked) {
      if (an.marked < kDpMaxMarked) marked[an.marked] = ci;
      ++an.marked;
    } else {
      ++an.unmarked;
    }
  }
  // Rejects when the kept contours have p[5] points or fewer, when there is no outer contour, or
  // when there are too many outer or hole contours.
  if (total <= p[5] || an.marked == 0 || an.marked > kDpMaxMarked || an.unmarked > kDpMaxUnmarked) return false;
  // The rows the filters read: the holes' when there are holes, else the ink's.
  an.top = ht;
  an.bottom = -1;
  for (int ci = 0; ci < an.contours; ++ci) {
    const DpContour& c = w.contours[ci];
    if (c.parts == 0 || (an.unmarked > 0 && c.marked)) continue;
    for (int i = 0; i < c.count; ++i) {
      an.top = std::min<int>(an.top, w.points[c.first + i].y);
      an.bottom = std::max<int>(an.bottom, w.points[c.first + i].y);
    }
  }
  if (an.marked == 2) {
    // The two nearest part ends of the two pieces join them.
    int best = 1 << 30;
    const DpPoint* ends[2] = {nullptr, nullptr};
    for (int i = 0; i < an.parts; ++i)
      for (int j = 0; j < an.parts; ++j) {
        const DpPartRec &a = w.parts[i], &b = w.parts[j];
        // Ordered pairs: a from the first piece and b from the second, so each pair of parts is
        // compared once.
        if (a.contour != marked[0] || b.contour != marked[1]) continue;
        // A part that closes on itself may open anywhere: every point of it
        // is an end.
        const int na = (a.flags & kDpPartClosed) != 0 ? a.length : 2;
        const int nb = (b.flags & kDpPartClosed) != 0 ? b.length : 2;
        for (int ea = 0; ea < na; ++ea)
          for (int eb = 0; eb < nb; ++eb) {
            // With two ends, index 1 maps to the part's last point.
            const DpPoint& pa = part_point(w, a, na == 2 && ea == 1 ? a.length - 1 : ea);
            const DpPoint& pb = part_point(w, b, nb == 2 && eb == 1 ? b.length - 1 : eb);
            const int d = square(pa.x - pb.x) + square(pa.y - pb.y);
            if (d < best) {
              best = d;
              ends[0] = &pa;
              ends[1] = &pb;
            }
          }
      }
    // Nearest ends farther apart than p[2] (compared as squares) reject the character. Otherwise
    // the pieces count as joined, and the ends are kept for dp_describe_joined's bridge.
    if (best > square(p[2]) || ends[0] == nullptr) return false;
    an.joined = true;
    for (int e = 0; e < 2; ++e) {
      an.join_ends[e][0] = ends[e]->x;
      an.join_ends[e][1] = ends[e]->y;
    }
    w.contours[marked[0]].joined = w.contours[marked[1]].joined = 1;
  } else {
    // Two ends of one piece that nearly meet close it.
    for (int i = 0; i < an.parts; ++i)
      for (int j = i + 1; j < an.parts; ++j) {
        const DpPartRec &a = w.parts[i], &b = w.parts[j];
        // Skips parts of different contours, ring neighbours (which share a cut point) and parts
        // of holes.
        if (a.contour != b.contour || a.next == j || a.prev == j || !w.contours[a.contour].marked) continue;
        for (int ea = 0; ea < 2; ++ea)
          for (int eb = 0; eb < 2; ++eb) {
            const DpPoint& pa = part_point(w, a, ea == 0 ? 0 : a.length - 1);
            const DpPoint& pb = part_point(w, b, eb == 0 ? 0 : b.length - 1);
            // Only ends closer than p[3] count.
            if (square(pa.x - pb.x) + square(pa.y - pb.y) >= square(p[3])) continue;
            // Upper when the pair's mean row lies above half the height.
            an.join |= (pa.y + pb.y) < ht ? kDpJoinUpper : kDpJoinLower;
          }
      }
  }
  // Each kept hole adds a join bit by its half.
  for (int ci = 0; ci < an.contours; ++ci) {
    const DpContour& c = w.contours[ci];
    if (c.parts == 0 || c.marked) continue;
    int top = ht, bottom = 0;
    long sy = 0;
    for (int i = 0; i < c.count; ++i) {
      top = std::min<int>(top, w.points[c.first + i].y);
      bottom = std::max<int>(bottom, w.points[c.first + i].y);
      sy += w.points[c.first + i].y;
    }
    // The hole is upper when its mean row lies above half the height. An upper hole also sets
    // kDpClosedUpper.
    const bool upper = sy * 2 < static_cast<long>(ht) * c.count;
    an.join |= upper ? (kDpJoinUpper | kDpClosedUpper) : kDpJoinLower;
    // With exactly one hole: it is small when it holds at most a quarter of all kept points, and
    // big when it spans more than half the height.
    if (an.unmarked == 1) {
      if (c.count * 4 <= total) an.end_flags |= kDpEndSmallHole;
      if ((bottom - top + 1) * 2 > ht) an.end_flags |= kDpEndBigHole;
    }
  }
  // marked[0] is set here, since an.marked is at least 1 after the first check.
  if (w.contours[marked[0]].parts > kDpMaxFirstParts) return false;
  // With no holes, join flags can only come from nearly meeting ends. The parts on outer contours
  // are then limited to kDpMaxJoinedParts.
  if ((an.join & (kDpJoinUpper | kDpJoinLower)) != 0 && an.unmarked == 0) {
    int joined = 0;
    for (int i = 0; i < an.parts; ++i) joined += w.contours[w.parts[i].contour].marked ? 1 : 0;
    if (joined > kDpMaxJoinedParts) return false;
  }
  (void)wd;
  return true;
}

}  // namespace

namespace {

// One step of closing, then the background found again; answers the ink.
int close_and_refill(const Grid& gr) {
  close_gaps(gr);
  int inked = 0;
  // After close_gaps every cell is 0 or 1, so this counts the ink before the fill marks the
  // background again.
  for (int i = 0; i < gr.gw * gr.gh; ++i) inked += gr.g[i] == 1 ? 1 : 0;
  for (int x = 0; x < gr.gw; ++x) gr.at(x, 0) = gr.at(x, gr.gh - 1) = 2;
  for (int y = 0; y < gr.gh; ++y) gr.at(0, y) = gr.at(gr.gw - 1, y) = 2;
  fill(gr, 0, 2, false);
  return inked;
}

// The analysis of the image, with a bridge drawn in (and the gaps closed
// first, as the character's own analysis closed them) when one is given.
bool analyse(const uint8_t* image, size_t row_bytes, int x0, int y0, int wd, int ht, const uint8_t (&p)[8],
             DpWork* work, const Bridge* bridge, bool close_first) {
  DpWork& w = *work;
  // The padded grid lives in the work area, so the box is bounded by kDpMaxSide.
  if (wd <= 0 || ht <= 0 || wd > kDpMaxSide || ht > kDpMaxSide) return false;
  const Grid gr{w.grid, wd + 2, ht + 2};
  load_grid(image, row_bytes, x0, y0, wd, ht, gr, &w.an.black, bridge);
  bool closed = false;
  if (close_first) {
    closed = true;
    w.an.black = close_and_refill(gr);
  }
  // Traces. If gaps are not yet closed and the second outer contour has more than p[1] points, it
  // closes once and traces again. closed stops the check, so this happens at most once.
  for (;;) {
    const int black = w.an.black;
    // The analysis is reset, but the ink count is kept, since tracing does not recount it.
    w.an = DpAnalysis{};
    w.an.black = black;
    if (!trace_all(gr, w)) return false;
    int marked = 0;
    bool retrace = false;
    for (int ci = 0; ci < w.an.contours && !closed; ++ci)
      if (w.contours[ci].marked && ++marked == 2 && w.contours[ci].count > p[1]) retrace = true;
    if (!retrace) break;
    closed = true;
    w.an.black = close_and_refill(gr);
  }
  w.an.closed = closed;
  DpAnalysis& an = w.an;
  const int k = std::max<int>(1, p[4]);
  int kept = 0;
  for (int ci = 0; ci < an.contours; ++ci) {
    const DpContour& c = w.contours[ci];
    if (c.count > limit_of(c, p)) kept += c.count;
  }
  if (kept == 0) return false;
  // g, the longest unmarked stretch that smooth_marks fills, is twice the ink over the kept
  // points. For example, black 300 and kept 200 give g = 3.
  const int g = 2 * an.black / kept;
  for (int ci = 0; ci < an.contours; ++ci) {
    const DpContour& c = w.contours[ci];
    if (c.count <= limit_of(c, p)) continue;
    for (int i = 0; i < c.count; ++i) {
      DpPoint& q = w.points[c.first + i];
      q.turn = static_cast<float>(chord_turn(w, c, i, k));
      // Each kept point gets its turn at chord step p[4], and turns below kDpSharpTurn are marked.
      q.mark = q.turn < kDpSharpTurn ? 1 : 0;
    }
    smooth_marks(w, c, g);
  }
  // Only kept contours are cut. Later loops skip contours whose parts stays 0.
  for (int ci = 0; ci < an.contours; ++ci)
    if (w.contours[ci].count > limit_of(w.contours[ci], p) && !cut_parts(w, ci, p)) return false;
  describe_parts(w, wd, ht, p);
  return check_limits(w, wd, ht, p);
}

}  // namespace

// The character's own analysis: no bridge, and gaps are closed only when the retrace rule asks.
bool dp_analyse(const uint8_t* image, size_t row_bytes, int x0, int y0, int wd, int ht, const uint8_t (&p)[8],
                DpWork* work) {
  return analyse(image, row_bytes, x0, y0, wd, ht, p, work, nullptr, false);
}

// Analyses again with a stroke between the join ends that the previous analysis in work found. The
// ends and the closed flag are read before the call because analyse resets work->an.
bool dp_describe_joined(const uint8_t* image, size_t row_bytes, int x0, int y0, int wd, int ht,
                        const uint8_t (&p)[8], DpWork* work) {
  const DpAnalysis& an = work->an;
  if (!an.joined) return false;
  // Bridge endpoints are in image coordinates, as load_grid expects.
  const Bridge bridge{an.join_ends[0][0], an.join_ends[0][1], an.join_ends[1][0], an.join_ends[1][1]};
  const bool closed = an.closed;
  if (!analyse(image, row_bytes, x0, y0, wd, ht, p, work, &bridge, closed)) return false;
  // One outline, or the stroke did not join the pieces.
  return work->an.marked == 1;
}

// Directions of chords s points apart along the part, at most `most` of them. s grows until the
// length - 1 steps fit. For example, length 21, step 3 and most 5: s grows to 4, giving 5 chords.
int dp_part_directions(const DpWork& w, const DpPartRec& part, int step, int most, float* out) {
  int s = std::max(1, step);
  while ((part.length - 1 + s - 1) / s > most) ++s;
  int n = 0;
  int at = 0;
  while (at < part.length - 1 && n < most) {
    // The last chord may be shorter than s.
    const int to = std::min<int>(at + s, part.length - 1);
    const DpPoint& a = part_point(w, part, at);
    const DpPoint& b = part_point(w, part, to);
    out[n++] = static_cast<float>(dp_direction(b.x - a.x, b.y - a.y));
    at = to;
  }
  // A one-point part yields a single direction of 0.
  if (n == 0) out[n++] = 0.0f;
  return n;
}

namespace {

// Quantises an angle to a byte, 256 steps to the turn, rounded. For example, pi/2 gives 64 and
// -pi/2 gives 192.
uint8_t bearing_of(double radians) {
  const double turn = wrap_pi(radians) / (2 * kPi);
  return static_cast<uint8_t>(static_cast<int>(std::lround((turn < 0 ? turn + 1.0 : turn) * 256.0)) & 0xFF);
}

// Inverse of bearing_of, wrapped into (-pi, pi].
double bearing_radians(uint8_t b) { return wrap_pi(b * 2 * kPi / 256.0); }

// The turning angles (degrees) of a list of directions: convex turns of
// the ink negative, as the contour's own turns.
int turns_of(const float* dir, int n, double* out) {
  // Zero or one direction gives a single turn of 0, so every sequence holds at least one angle,
  // which dp_cost requires.
  if (n <= 1) {
    out[0] = 0.0;
    return 1;
  }
  // n directions give n - 1 turns.
  for (int i = 0; i + 1 < n; ++i) out[i] = -wrap_pi(static_cast<double>(dir[i + 1]) - dir[i]) * kDegreesPerRadian;
  return n - 1;
}

// A stored part as matching reads it: its turning angles, its end-to-end change in degrees, its
// bearing in radians, its position, its flags, and its count of stored directions, which sets its
// share of the model.
struct PartView {
  double seq[kDpMaxModelAngles];
  int n = 0;
  double ends = 0;
  double bearing = 0;
  int pos[2] = {};
  uint8_t flags = 0;
  int angles = 0;
};

// code, flags, contours (holes) and pieces come from the model's index entry. Only parts without
// kModelPartUnmatched are kept.
struct ModelView {
  uint8_t code = 0, flags = 0, contours = 0, pieces = 0;
  int parts = 0;
  PartView part[kDpMaxParts];
};

// Reads model i of the member, every offset checked against its size.
bool read_model(const uint8_t* m, uint64_t size, uint32_t i, ModelView* out) {
  // Entry layout: bytes 0-1 give the part list's offset, 2 the pieces, 3 the contours, 4 the code
  // and 5 the flags.
  const uint64_t e = kDpModelIndex + static_cast<uint64_t>(i) * kDpModelEntry;
  if (e + kDpModelEntry > size) return false;
  ModelView& v = *out;
  v.code = m[e + 4];
  v.flags = m[e + 5];
  v.contours = m[e + 3];
  v.pieces = m[e + 2];
  const int16_t list = static_cast<int16_t>(plat::get_le16(m + e));
  if (list < 0 || static_cast<uint64_t>(list) + 3 > size) return false;
  // The list gives the first record's offset and, in its third byte, the record count.
  const int16_t first = static_cast<int16_t>(plat::get_le16(m + list));
  const int count = m[list + 2];
  if (first < 0 || count == 0 || count > static_cast<int>(kDpMaxParts)) return false;
  uint64_t rec = static_cast<uint64_t>(first);
  v.parts = 0;
  for (int k = 0; k < count; ++k) {
    if (rec + kDpPartRecord > size) return false;
    const int16_t at = static_cast<int16_t>(plat::get_le16(m + rec));
    // Record layout: bytes 0-1 give the directions' offset, 2 their count, 3 the flags, 4 the
    // bearing byte, 5 the step to the next record, and 6-7 the position.
    const int n = m[rec + 2];
    if (at < 0 || n == 0 || n > static_cast<int>(kDpMaxModelAngles) || static_cast<uint64_t>(at) + 4ull * n > size)
      return false;
    const uint8_t flags = m[rec + 3];
    if ((flags & kModelPartUnmatched) == 0) {
      PartView& p = v.part[v.parts++];
      float dir[kDpMaxModelAngles];
      for (int a = 0; a < n; ++a) {
        // Directions are little-endian floats. A non-finite one rejects the whole model.
        dir[a] = std::bit_cast<float>(plat::get_le32(m + at + 4 * a));
        if (!std::isfinite(dir[a])) return false;
      }
      p.n = turns_of(dir, n, p.seq);
      p.ends = wrap_pi(static_cast<double>(dir[n - 1]) - dir[0]) * kDegreesPerRadian;
      p.bearing = bearing_radians(m[rec + 4]);
      p.pos[0] = m[rec + 6];
      p.pos[1] = m[rec + 7];
      p.flags = flags;
      p.angles = n;
    }
    // Records are walked by byte 5, counted in records.
    rec += static_cast<uint64_t>(m[rec + 5]) * kDpPartRecord;
  }
  // A model needs at least one matched part.
  return v.parts > 0;
}

}  // namespace

// Builds a dictionary model from a finished analysis: the hole and piece counts read back by
// read_model, the centre, and for each part its mean position, its quantised bearing and its chord
// directions at the given step.
dicw::DpModel dp_describe(const DpWork& w, uint8_t code, int step) {
  dicw::DpModel m;
  m.code = code;
  m.contours = static_cast<uint8_t>(w.an.unmarked);
  m.pieces = static_cast<uint8_t>(w.an.marked);
  m.centre[0] = static_cast<uint8_t>(w.an.centre[0]);
  m.centre[1] = static_cast<uint8_t>(w.an.centre[1]);
  for (int j = 0; j < w.an.parts; ++j) {
    const DpPartRec& r = w.parts[j];
    dicw::DpPart p;
    p.position[0] = r.mean[0];
    p.position[1] = r.mean[1];
    p.bearing = bearing_of(r.direction);
    float dir[kDpMaxModelAngles];
    const int n = dp_part_directions(w, r, step, static_cast<int>(kDpMaxModelAngles), dir);
    p.angles.assign(dir, dir + n);
    m.parts.push_back(std::move(p));
  }
  return m;
}

namespace {

// share is the part's fraction of all part points. Costs are weighted by its square.
struct CharPart {
  double seq[kDpMaxCharAngles];
  int n = 0;
  double share = 0;
};

// The member opens with a bitmap of codes, 16 to a little-endian word, and codes 32 to 63 always
// answer false. For example, code 0xF3 reads word 15, bit 3.
bool model_has(const uint8_t* m, uint64_t size, uint8_t code) {
  if (m == nullptr || size < kDpModelIndex || (code >= 32 && code < 64)) return false;
  // Offsets run up to 2 × 15 + 1, inside kDpModelIndex bytes.
  const uint16_t word = plat::get_le16(m + 2 * (code / 16));
  return ((word >> (code & 15)) & 1) != 0;
}

// Counts of turns beyond kPatternTurn in each sense. Two sequences agree only when both counts
// match.
struct Sharp {
  int pos = 0, neg = 0;
  bool operator==(const Sharp&) const = default;
};
Sharp sharp_of(const double* s, int n) {
  Sharp r;
  for (int i = 0; i < n; ++i) {
    if (s[i] > kPatternTurn) ++r.pos;
    if (s[i] < -kPatternTurn) ++r.neg;
  }
  return r;
}

// Rejects a model by comparing its hole count M with the character's L and, for some codes, by the
// rows the hole covers.
bool passes_filters(const DpWork& w, const ModelView& v, int ht) {
  const DpAnalysis& an = w.an;
  const int L = an.unmarked, M = v.contours;
  if (L != M) {
    if (M < 2 && L > 1) return false;
    if (M == 2 && L == 0) return false;
    if (v.code == 0xF4 && v.flags == 3) return false;
  }
  if (L == 1) {
    if (v.code == 0xF1) return false;
    // With one hole, 0xF0 needs it to start in the top half and reach the lower third. 0xF9 only
    // needs the start, and 0xF6 only the reach.
    if (v.code == 0xF0 && (an.top > ht / 2 || an.bottom < 2 * ht / 3)) return false;
    if (v.code == 0xF9 && an.top > ht / 2) return false;
    if (v.code == 0xF6 && an.bottom < 2 * ht / 3) return false;
  }
  // A model with no holes against a character with one hole passes only for 0xF2 or 0xF3, or when
  // the hole is small, and never when it is big.
  if (M == 0 && L == 1) {
    const bool allowed = v.code == 0xF2 || v.code == 0xF3 || (an.end_flags & kDpEndSmallHole) != 0;
    if (!allowed || (an.end_flags & kDpEndBigHole) != 0) return false;
  }
  return true;
}

// The character as the matching reads it: its parts and their turning
// angles, of its own analysis or of its joined outline.
struct CharView {
  // part copies the analysis records, since work is analysed again after the joined view is built.
  int parts = 0;
  DpPartRec part[kDpMaxCharParts];
  CharPart cp[kDpMaxCharParts];
};

// The parts of the analysis in `w`, with their turning angles at chord
// step p4 and their shares of the contour points.
void view_of(const DpWork& w, int p4, CharView* out) {
  CharView& v = *out;
  v.parts = w.an.parts;
  int all = 0;
  for (int j = 0; j < w.an.parts; ++j) all += w.parts[j].length;
  for (int j = 0; j < w.an.parts; ++j) {
    v.part[j] = w.parts[j];
    float dir[kDpMaxCharAngles + 1];
    // One more direction than angles is allowed, since n directions give n - 1 turns.
    const int n = dp_part_directions(w, w.parts[j], p4, kDpMaxCharAngles + 1, dir);
    v.cp[j].n = turns_of(dir, n, v.cp[j].seq);
    // Parts have at least one point, so all is positive.
    v.cp[j].share = static_cast<double>(w.parts[j].length) / all;
  }
}

// The cost of one model: the best assignment's weighted sum times one and
// a half of its mean direction difference; kNoCost when none passes.
double match_model(const CharView& ch, const ModelView& v) {
  const CharPart* cp = ch.cp;
  const int k = ch.parts, n = v.parts;
  // All parts of the smaller side are paired, against q parts chosen from the larger side.
  const bool char_larger = k >= n;
  const int q = std::min(k, n), big = std::max(k, n);
  int model_angles = 0;
  for (int j = 0; j < n; ++j) model_angles += v.part[j].angles;
  double best = kNoCost;
  int tried = 0;
  int pair_c[kDpMaxParts], pair_m[kDpMaxParts];
  // Every q of the larger side's parts, in order (the next set of q bits
  // after `mask` each time).
  for (uint32_t mask = (1u << q) - 1; mask < (1u << big) && tried < kMaxAssignments;) {
    int chosen[kDpMaxParts], nc = 0;
    for (int b = 0; b < big; ++b)
      if ((mask >> b) & 1u) chosen[nc++] = b;
    // For each subset, q rotations of the pairing are tried. tried caps all assignments of the
    // model at kMaxAssignments.
    for (int r = 0; r < q && tried < kMaxAssignments; ++r, ++tried) {
      for (int j = 0; j < q; ++j) {
        pair_c[j] = char_larger ? chosen[j] : j;
        // The smaller side's parts in order meet the chosen parts, rotated by r. For example, with
        // a larger model, q 2 and chosen {0, 2}: r 0 pairs character 0 with 0 and 1 with 2; r 1
        // pairs 0 with 2 and 1 with 0.
        pair_m[j] = char_larger ? (j + r) % n : chosen[(j + r) % q];
      }
      double mean = 0;
      for (int j = 0; j < q; ++j) {
        const DpPartRec& c = ch.part[pair_c[j]];
        const PartView& m = v.part[pair_m[j]];
        const int dx = c.mean[0] - m.pos[0], dy = c.mean[1] - m.pos[1];
        // Per pair, the bearing difference in radians, or kPositionalDifference for a positional
        // part lying far off.
        if ((m.flags & kModelPartPositional) != 0 && dx * dx + dy * dy > 100) mean += kPositionalDifference;
        else mean += std::fabs(wrap_pi(static_cast<double>(c.direction) - m.bearing));
      }
      mean /= q;
      if (mean > kMeanDirectionLimit && (v.flags & kModelAnyDirection) == 0) continue;
      // The factor scales the whole sum: mean 1.0 gives 1.5.
      const double factor = 1.0 + mean / 2.0;
      double sum = 0;
      // Parts left without a partner.
      for (int i = 0; i < k; ++i) {
        bool used = false;
        for (int j = 0; j < q; ++j) used = used || pair_c[j] == i;
        // An unpaired part costs kUnassignedCost times its share squared. A character part holding
        // half the points adds 22.5.
        if (!used) sum += kUnassignedCost * cp[i].share * cp[i].share;
      }
      for (int i = 0; i < n; ++i) {
        bool used = false;
        for (int j = 0; j < q; ++j) used = used || pair_m[j] == i;
        // A model part's share comes from its count of stored directions.
        const double share = static_cast<double>(v.part[i].angles) / model_angles;
        if (!used) sum += kUnassignedCost * share * share;
      }
      // Costs only grow, so once the partial sum times the factor passes the best, the assignment
      // is dropped.
      bool abandoned = sum * factor > best;
      for (int j = 0; j < q && !abandoned; ++j) {
        const CharPart& c = cp[pair_c[j]];
        const PartView& m = v.part[pair_m[j]];
        double cost = dp_cost(c.seq, static_cast<size_t>(c.n), m.seq, static_cast<size_t>(m.n));
        if (!(sharp_of(c.seq, c.n) == sharp_of(m.seq, m.n))) cost += kPatternPenalty;
        // The difference of end changes is wrapped into (-180, 180] degrees through radians.
        const double ends = std::fabs(wrap_pi((ch.part[pair_c[j]].ends - m.ends) / kDegreesPerRadian)) *
                            kDegreesPerRadian;
        if (ends > kEndDifference) cost += ends;
        // A pair at or above kNoCost, such as dp_cost's no-match, ends the whole model with
        // kNoCost.
        if (cost >= kNoCost) return kNoCost;
        sum += cost * c.share * c.share;
        abandoned = sum * factor > best;
      }
      if (!abandoned) best = std::min(best, sum * factor);
    }
    // Moves to the next larger mask with as many set bits. For example, 0011 gives 0101, then
    // 0110, then 1001.
    const uint32_t low = mask & (0u - mask), ripple = mask + low;
    mask = ripple | (((ripple ^ mask) >> 2) / low);
  }
  return best;
}

bool has_digit(uint16_t digits, int d) { return ((digits >> d) & 1) != 0; }

// The rules of the digit codes, in their order; answers the new code.
uint8_t digit_rules(const DpWork& w, uint16_t D, uint8_t c, double second, int W, int H) {
  const DpAnalysis& an = w.an;
  // L holes; T and B are the row range found by check_limits.
  const int L = an.unmarked, T = an.top, B = an.bottom;
  bool open_above = false, open_below = false;
  // Open ends are the end points of open-ended outer parts turning below kDpStrokeEnd. An end is
  // above when it lies in the top half left of the centre, and below when it lies in the lower
  // third.
  for (int i = 0; i < an.parts; ++i) {
    const DpPartRec& r = w.parts[i];
    if ((r.cls & kDpClassEndsOpen) == 0 || !w.contours[r.contour].marked) continue;
    for (int e = 0; e < 2; ++e) {
      if (r.end_turn[e] >= kDpStrokeEnd) continue;
      const DpPoint& p = part_point(w, r, e == 0 ? 0 : r.length - 1);
      if (p.y * 2 < H && p.x < an.centre[0]) open_above = true;
      if (p.y * 3 > 2 * H) open_below = true;
    }
  }
  // both: join flags in both halves; closing: in either.
  const bool both = (an.join & (kDpJoinUpper | kDpJoinLower)) == (kDpJoinUpper | kDpJoinLower);
  const bool closing = (an.join & (kDpJoinUpper | kDpJoinLower)) != 0;
  // live: some second code was matched below kNoCost.
  const bool live = second < kNoCost;
  // Each rule applies only when both of its digit codes were matched (bit d of D for code 0xF0 +
  // d). Later rules see the code left by earlier ones.
  if (has_digit(D, 2) && has_digit(D, 3) && c == 0xF3 && L == 1 && H / 2 < T) c = 0xF2;
  if (has_digit(D, 5) && has_digit(D, 8) && c == 0xF5 && L == 1 && live && !open_below) c = 0xF8;
  // For 0xF1, an upper hole gives 0xF5; otherwise join flags in both halves reject it.
  if (has_digit(D, 1) && has_digit(D, 5) && c == 0xF1) {
    if ((an.join & kDpClosedUpper) != 0) c = 0xF5;
    else if (both) c = 0;
  }
  if (has_digit(D, 0) && has_digit(D, 8) && L == 2 && !both) c = 0xF0;
  if (has_digit(D, 5) && has_digit(D, 6) && c == 0xF6 && L == 1 && live && open_above) c = 0xF5;
  if (has_digit(D, 2) && has_digit(D, 8) && L == 1 && c == 0xF8 && live) {
    if (an.marked + an.unmarked == 1) c = 0;
    else if (open_above) c = 0xF2;
  }
  if (has_digit(D, 2) && has_digit(D, 8) && L == 1 && c == 0xF2 && live && T < H / 2 && !closing) c = 0xF8;
  if (has_digit(D, 8) && has_digit(D, 9) && c == 0xF9 && L == 1) {
    // Measures the outer ink on the row halfway between the hole's bottom and the box's bottom. A
    // width of two to three times T turns 0xF9 into 0xF8.
    const int row = (B + H) / 2;
    int lo = W, hi = -1;
    for (int i = 0; i < an.points; ++i) {
      const DpPoint& p = w.points[i];
      if (p.y != row || !w.contours[p.contour].marked || w.contours[p.contour].parts == 0) continue;
      lo = std::min<int>(lo, p.x);
      hi = std::max<int>(hi, p.x);
    }
    const int width = hi >= lo ? hi - lo + 1 : 0;
    if (width >= 2 * T && width <= 3 * T) c = 0xF8;
  }
  if (has_digit(D, 0) && has_digit(D, 6) && L == 1) {
    if (c == 0xF0 && T > 12) c = 0xF6;
    else if (c == 0xF6 && T < 8) c = 0xF0;
  }
  // No holes and two pieces: when the mean positions of the two pieces' parts lie within 10
  // pixels, the answer is 0xF0.
  if (has_digit(D, 0) && has_digit(D, 6) && L == 0 && an.marked == 2) {
    long s[2][3] = {};
    int idx = 0;
    for (int ci = 0; ci < an.contours && idx < 2; ++ci) {
      const DpContour& ct = w.contours[ci];
      if (!ct.marked || ct.parts == 0) continue;
      for (int j = ct.first_part; j < ct.first_part + ct.parts; ++j) {
        s[idx][0] += w.parts[j].mean[0];
        s[idx][1] += w.parts[j].mean[1];
        ++s[idx][2];
      }
      ++idx;
    }
    if (idx == 2 && s[0][2] > 0 && s[1][2] > 0) {
      // Means use integer division.
      const long dx = s[0][0] / s[0][2] - s[1][0] / s[1][2], dy = s[0][1] / s[0][2] - s[1][1] / s[1][2];
      if (dx * dx + dy * dy < 100) c = 0xF0;
    }
  }
  // A narrow, tall box (under 12 wide, more than twice as tall) turns 0xF7 into 0xF1.
  if (has_digit(D, 1) && has_digit(D, 7) && c == 0xF7 && W < 12 && W > 0 && H > 2 * W) c = 0xF1;
  // Digit codes other than 0xF1, without holes, in boxes under 16 tall: rejected below 12, or with
  // two pieces whose parts span within 3 of the full width.
  if (H < 16 && c >= 0xF0 && c <= 0xF9 && c != 0xF1 && L == 0) {
    if (H < 12) {
      c = 0;
    } else if (an.marked == 2) {
      int lo = W, hi = -1;
      for (int i = 0; i < an.parts; ++i)
        for (int k = 0; k < w.parts[i].length; ++k) {
          lo = std::min<int>(lo, part_point(w, w.parts[i], k).x);
          hi = std::max<int>(hi, part_point(w, w.parts[i], k).x);
        }
      if (hi - lo >= W - 3) c = 0;
    }
  }
  return c;
}

}  // namespace

// Runs the analysis in the caller's work area, matches the candidates' models in index order and
// answers the best code after the digit rules, or a kDp status.
uint8_t dp_main(DpRequest* req) {
  // The area must exceed kDpLeastWork, hold a DpWork and be aligned for it. A DpWork is then
  // constructed there with placement new.
  if (req->work_size <= kDpLeastWork || req->work == nullptr) return kDpWorkTooSmall;
  if (req->work_size < sizeof(DpWork) || reinterpret_cast<uintptr_t>(req->work) % alignof(DpWork) != 0)
    return kDpWorkTooSmall;
  DpWork& w = *new (req->work) DpWork;
  // Candidates.
  uint8_t cand[kMaxCandidates];
  int nc = 0;
  // Candidates are the leading codes scoring at most params[0] percent of the first score. For
  // example, a top score of 200 with params[0] 120 gives a cut of 240. The list stops at the first
  // zero code or the first score above the cut.
  const uint32_t cut = static_cast<uint32_t>(req->scores[0]) * req->params[0] / 100;
  for (int i = 0; i < 8 && nc < kMaxCandidates; ++i) {
    if (req->codes[i] == 0 || req->scores[i] > cut) break;
    // A candidate absent from the models makes the whole call unable to judge.
    if (!model_has(req->models, req->models_size, req->codes[i])) return kDpCannotJudge;
    cand[nc++] = req->codes[i];
  }
  if (nc == 0) return kDpCannotJudge;
  const int W = req->box[0], H = req->box[1], x0 = req->box[2], y0 = req->box[3];
  if (W == 0 || H == 0) return kDpReject;
  // The box must lie inside the image's rows and bit width.
  if (req->image == nullptr || req->row_bytes == 0 || x0 + W > static_cast<int>(req->row_bytes) * 8 ||
      static_cast<uint64_t>(y0 + H) * req->row_bytes > req->image_size)
    return kDpReject;
  if (!dp_analyse(req->image, req->row_bytes, x0, y0, W, H, req->params, &w)) return kDpReject;

  // A character of two joined pieces is also described as one outline,
  // for the models of one piece; its own analysis is then made again, for
  // the other models, the filters and the digit rules.
  CharView joined;
  bool have_joined = false;
  // The joined view is taken before the character is analysed again, since both analyses use the
  // same work area.
  if (w.an.joined) {
    if (dp_describe_joined(req->image, req->row_bytes, x0, y0, W, H, req->params, &w)) {
      view_of(w, req->params[4], &joined);
      have_joined = true;
    }
    if (!dp_analyse(req->image, req->row_bytes, x0, y0, W, H, req->params, &w)) return kDpReject;
  }
  // The character's turning angles, and each part's share of the points.
  CharView own;
  view_of(w, req->params[4], &own);
  // The own view's turning angles are also kept in the work area.
  for (int j = 0; j < own.parts; ++j) {
    w.seq_len[j] = static_cast<uint8_t>(own.cp[j].n);
    for (int a = 0; a < own.cp[j].n; ++a) w.seq[j][a] = static_cast<float>(own.cp[j].seq[a]);
  }

  // Matching and the decision, over the models in index order.
  for (float& b : w.best_cost) b = static_cast<float>(kNoCost);
  uint8_t best_code = 0, second_code = 0;
  double best_cost = kNoCost, second_cost = kNoCost;
  uint16_t digits = 0;
  // The model count is at offset 4 of the member, and zero when the member is shorter than its
  // index start.
  const uint32_t count = req->models_size >= kDpModelIndex ? plat::get_le32(req->models + 4) : 0;
  ModelView v;
  for (uint32_t i = 0; i < count; ++i) {
    // The walk stops at the first entry running past the member.
    if (kDpModelIndex + static_cast<uint64_t>(i + 1) * kDpModelEntry > req->models_size) break;
    const uint8_t code = req->models[kDpModelIndex + static_cast<uint64_t>(i) * kDpModelEntry + 4];
    int slot = -1;
    for (int c = 0; c < nc && slot < 0; ++c)
      if (cand[c] == code) slot = c;
    if (slot < 0) continue;
    if (!read_model(req->models, req->models_size, i, &v) || !passes_filters(w, v, H)) continue;
    // A model of one piece against a character of two joined pieces: the
    // joined outline, or nothing when it could not be described.
    const bool one_piece = w.an.joined && v.pieces == 1;
    if (one_piece && !have_joined) continue;
    // digits records which digit codes reached matching, for digit_rules.
    if (code >= 0xF0 && code <= 0xF9) digits |= static_cast<uint16_t>(1u << (code - 0xF0));
    const double cost = match_model(one_piece ? joined : own, v);
    // A model counts only when it improves its code's slot and beats the current second cost.
    if (!(cost < w.best_cost[slot] && cost < second_cost)) continue;
    w.best_cost[slot] = static_cast<float>(cost);
    // The best code's own improvement lowers best. Any other code becomes best, pushing the old
    // best to second, or becomes second.
    if (code == best_code) {
      best_cost = cost;
    } else if (best_code == 0) {
      best_code = code;
      best_cost = cost;
    } else if (cost < best_cost) {
      second_code = best_code;
      second_cost = best_cost;
      best_code = code;
      best_cost = cost;
    } else {
      second_code = code;
      second_cost = cost;
    }
  }
  (void)second_code;
  if (best_code == 0) return kDpReject;
  // The digit rules run only when some digit model was matched.
  if (digits != 0) best_code = digit_rules(w, digits, best_code, second_cost, W, H);
  return best_code;
}

}  // namespace glyphcore
