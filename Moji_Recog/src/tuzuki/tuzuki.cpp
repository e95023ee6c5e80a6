// Touching-character separation: the valley cut along the lower contour and
// the map search with cut paths, piece labelling and the merge rule.
//
// A cut is kept as one band per image row: pixels left of `a` belong to the
// piece on the left, pixels from `b` on to the piece on the right, and the
// band between them (the cut itself) to neither.
//
// Work-area layout: the first 19,104 bytes hold the piece list, the column
// counts and the lower contour; after them come the reduced byte map, the
// cut bands, the path search's back pointers and the piece image.
#include "Moji_Recog/src/tuzuki/tuzuki.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "platform/bitimage.h"

namespace {

constexpr int kMaxWidth = 4096;
constexpr int kMaxHeight = 300;
constexpr int kPathReach = 32;  // how far a map path may wander from its column, map cells
constexpr int kInkPenalty = 64;

// Merge rule of over-split pieces.
constexpr double kHeightRatioLimit = 2.0;
constexpr double kMergeRatio = 1.7;
constexpr double kShapeLimit = 4.0;
constexpr double kAreaRatio = 3.3;

struct PieceBox {
  int16_t x0, y0, x1, y1;  // box-relative, inclusive; x1 < x0 when empty
};

struct Fixed {
  PieceBox pieces[kTuzukiMaxPieces + 1];
  int16_t column_ink[kMaxWidth];
  int16_t contour[kMaxWidth];
};
static_assert(sizeof(Fixed) <= kTuzukiFixedBytes);

struct Band {
  int16_t a, b;
};

struct Job {
  const uint8_t* bits;
  size_t stride;
  int x, y, w, h;
  int expected;
  double C;  // expected character width
  Fixed* fx;
  uint8_t* free;  // after the fixed part
  size_t free_size;
  Band* cuts = nullptr;  // cuts × h
  int ncuts = 0;
  int max_cuts = 0;
  uint16_t* piece = nullptr;  // piece image
  int piece_words = 0;
  int pen = 1;  // stroke width in dots
  int stage = 0;
  uint8_t* scratch_end = nullptr;  // the free part before the bands: dense-run records of the valley cut
  int lo = 0, hi = -1;  // columns the first valley may start in (hi < lo: anywhere)
  bool marked = false;  // the first piece passed the two-run test and lost its tail
  int tail_cut = -1;    // column of the first cut, for the tail removal
  TUZUKI_PIECE cb;
  void* context;
};

bool ink(const Job& j, int cx, int cy) {
  return plat::bits::get_w(j.bits, j.stride, j.x + cx, j.y + cy);
}

// Ink runs of one row of a piece image between two columns.
int row_runs(const uint8_t* img, size_t stride, int x0, int x1, int r) {
  int runs = 0;
  bool prev = false;
  for (int c = x0; c <= x1; ++c) {
    const bool v = plat::bits::get_w(img, stride, c, r);
    runs += v && !prev;
    prev = v;
  }
  return runs;
}

// The two-run test of the first piece: read upward from its bottom row
// through its lower half, a stretch of one-run rows followed by a stretch of
// two-run rows (two exceptions in a row end a stretch). Such a piece stands
// on a joining stroke along the bottom.
bool two_run_test(const uint8_t* img, size_t stride, const PieceBox& b) {
  const int h = b.y1 - b.y0 + 1;
  if (h <= 7) return false;
  const int stop = b.y1 - h / 2;
  int r = b.y1;
  auto stretch = [&](int want) {
    int len = 0, misses = 0;
    for (; r >= stop; --r) {
      if (row_runs(img, stride, b.x0, b.x1, r) == want) {
        ++len;
        misses = 0;
      } else if (++misses == 2) {
        r += 1;  // the first exception belongs to the next stretch
        break;
      }
    }
    return len;
  };
  const int ones = stretch(1);
  if (ones == 0) return false;
  return stretch(2) > 0;
}

// Tail removal of a marked first piece: walking left from the cut column,
// every column holding a single ink run loses that run when it is at most
// twice the cut column's ink; the walk stops at a column of two runs or
// more. Answers the new ink box.
PieceBox remove_tail(uint8_t* img, size_t stride, PieceBox b) {
  auto column = [&](int c, int& runs, int& count, int& first) {
    runs = 0, count = 0, first = -1;
    bool prev = false;
    for (int r = b.y0; r <= b.y1; ++r) {
      const bool v = plat::bits::get_w(img, stride, c, r);
      if (v && !prev) ++runs;
      if (v && first < 0) first = r;
      count += v;
      prev = v;
    }
  };
  int runs = 0, base = 0, base_first = 0, first = 0;
  column(b.x1, runs, base, base_first);
  // The tail is the joining stroke along the bottom: a cut column whose ink
  // lies in the upper half holds none.
  if (base == 0 || base_first < (b.y0 + b.y1 + 1) / 2) return b;
  int prev_first = base_first, prev_last = base_first + base - 1;
  for (int c = b.x1; c >= b.x0; --c) {
    int count = 0;
    column(c, runs, count, first);
    // A column of the body ends it: two runs, one longer than the tail, or
    // one that does not run on level with the tail (a stroke's run moves
    // by a row at most from column to column; a curve's runs move more).
    const int last = first + count - 1;
    if (runs >= 2 || count > 2 * base || std::abs(first - prev_first) > 1 || std::abs(last - prev_last) > 1 ||
        last < b.y1 - 2 * base)
      break;
    prev_first = first, prev_last = last;
    if (runs == 1)
      for (int r = first; r < first + count; ++r) plat::bits::set_w(img, stride, c, r, false);
  }
  PieceBox out{INT16_MAX, INT16_MAX, -1, -1};
  for (int r = b.y0; r <= b.y1; ++r)
    for (int c = b.x0; c <= b.x1; ++c)
      if (plat::bits::get_w(img, stride, c, r)) {
        out.x0 = static_cast<int16_t>(std::min<int>(out.x0, c));
        out.y0 = static_cast<int16_t>(std::min<int>(out.y0, r));
        out.x1 = static_cast<int16_t>(std::max<int>(out.x1, c));
        out.y1 = static_cast<int16_t>(std::max<int>(out.y1, r));
      }
  return out.x1 >= out.x0 ? out : b;
}

// Copies piece k (between cuts k-1 and k) into the piece image; answers its
// ink box (empty when it holds none).
PieceBox copy_piece(Job& j, int k) {
  const size_t stride = static_cast<size_t>(j.piece_words) * 2;
  auto* out = reinterpret_cast<uint8_t*>(j.piece);
  std::memset(out, 0, stride * static_cast<size_t>(j.h));
  PieceBox box{INT16_MAX, INT16_MAX, -1, -1};
  for (int r = 0; r < j.h; ++r) {
    const int from = k == 0 ? 0 : j.cuts[(k - 1) * j.h + r].b;
    const int to = k == j.ncuts ? j.w : j.cuts[k * j.h + r].a;
    for (int c = std::max(from, 0); c < std::min(to, j.w); ++c) {
      if (!ink(j, c, r)) continue;
      plat::bits::set_w(out, stride, c, r, true);
      box.x0 = static_cast<int16_t>(std::min<int>(box.x0, c));
      box.y0 = static_cast<int16_t>(std::min<int>(box.y0, r));
      box.x1 = static_cast<int16_t>(std::max<int>(box.x1, c));
      box.y1 = static_cast<int16_t>(std::max<int>(box.y1, r));
    }
  }
  if (k == 0 && j.marked && box.x1 >= box.x0) box = remove_tail(out, stride, box);
  return box;
}

// Hands the pieces between the cuts to the callback: the count, or -30.
int32_t hand_on(Job& j, bool mark_first) {
  const int n = j.ncuts + 1;
  for (int k = 0; k < n; ++k) {
    const PieceBox b = copy_piece(j, k);
    if (b.x1 < b.x0) continue;
    unsigned marks = 0;
    if (k + 1 < n) marks |= 1;
    if (k > 0) marks |= 2;
    if (k == 0 && (mark_first || j.marked)) marks |= 0x80;
    const int rc = j.cb(j.piece, j.piece_words, b.x0, b.y0, b.x1 - b.x0 + 1, b.y1 - b.y0 + 1, marks, j.x, j.y, k, 0,
                        j.context);
    if (rc != 0) return -30;
  }
  return n;
}

// The ink boxes of the pieces between the current cuts, without copying.
bool piece_boxes(Job& j) {
  const int n = j.ncuts + 1;
  for (int k = 0; k < n; ++k) {
    PieceBox box{INT16_MAX, INT16_MAX, -1, -1};
    for (int r = 0; r < j.h; ++r) {
      const int from = k == 0 ? 0 : j.cuts[(k - 1) * j.h + r].b;
      const int to = k == j.ncuts ? j.w : j.cuts[k * j.h + r].a;
      for (int c = std::max(from, 0); c < std::min(to, j.w); ++c)
        if (ink(j, c, r)) {
          box.x0 = static_cast<int16_t>(std::min<int>(box.x0, c));
          box.y0 = static_cast<int16_t>(std::min<int>(box.y0, r));
          box.x1 = static_cast<int16_t>(std::max<int>(box.x1, c));
          box.y1 = static_cast<int16_t>(std::max<int>(box.y1, r));
        }
    }
    j.fx->pieces[k] = box;
    if (box.x1 < box.x0) return false;
  }
  return true;
}

// A run of dense columns in one band of the valley cut's stroke search.
struct DenseRun {
  int16_t band_top, band_rows, first, last;
  int32_t peak;
};

// The stroke that bounds the first character: the columns the first valley
// may start in (lo..hi), from the dense strokes of the mass. Without a usable
// stroke the valley may start anywhere.
void choose_stroke(Job& j) {
  j.lo = 0, j.hi = -1;
  int inked = 0;
  for (int r = 0; r < j.h; ++r)
    for (int c = 0; c < j.w; ++c) inked += ink(j, c, r);
  const double d = static_cast<double>(inked) / (static_cast<double>(j.w) * j.h);
  double H = j.stage == 1 ? j.h : 2.0 * j.h;
  if (d > 0.4)
    H *= 1.5;
  else if (d >= 0.35)
    H *= 1.5 - 25 * (0.4 - d);
  else
    H *= 0.25;
  const int band = std::clamp(static_cast<int>(std::min<double>(H, j.w)), 1, j.h);
  const int g = std::max(1, static_cast<int>(H * 0.035));
  // The run records live in the free part, before the bands and the piece.
  auto* runs = reinterpret_cast<DenseRun*>(j.free);
  const int room = static_cast<int>(std::min<size_t>(1024, static_cast<size_t>(j.scratch_end - j.free) / sizeof(DenseRun)));
  int nruns = 0;
  int16_t* col = j.fx->column_ink;
  for (int top = 0; top < j.h; top += std::max(1, band / 2)) {
    const int rows = std::min(band, j.h - top);
    for (int c = 0; c < j.w; ++c) {
      int n = 0;
      for (int r = top; r < top + rows; ++r) n += ink(j, c, r);
      col[c] = static_cast<int16_t>(n);
    }
    int open = -1;
    int32_t peak = 0;
    for (int c = 0; c <= j.w; ++c) {
      bool dense = false;
      int32_t sum = 0;
      if (c < j.w) {
        bool full = false;
        for (int k = std::max(0, c - g); k <= std::min(j.w - 1, c + g); ++k) {
          sum += col[k];
          full = full || col[k] == rows;
        }
        dense = full || sum > 0.7 * (2 * g + 1) * rows;
      }
      if (dense) {
        if (open < 0) open = c, peak = 0;
        peak = std::max(peak, sum);
        continue;
      }
      if (open < 0) continue;
      if (nruns >= room) return;  // too many strokes: no limit
      runs[nruns++] = DenseRun{static_cast<int16_t>(top), static_cast<int16_t>(rows), static_cast<int16_t>(open),
                               static_cast<int16_t>(c - 1), peak};
      open = -1;
    }
    if (top + rows >= j.h) break;
  }
  double width_sum = 0;
  int tries_ok = 0;
  int lo = 0, hi = -1;
  for (int t = 0; t < 2; ++t) {
    int tall = 0, best = -1;
    for (int k = 0; k < nruns; ++k) {
      const DenseRun& r = runs[k];
      if (r.band_rows > 0.7 * j.h && ++tall == 2) break;
      if (r.band_rows < 0.4 * j.h) continue;
      if (r.last >= (t == 0 ? 0.8 : 1.0) * j.C || r.first >= 0.5 * j.C) continue;
      if (best < 0 || r.band_rows > runs[best].band_rows ||
          (r.band_rows == runs[best].band_rows && r.peak > runs[best].peak))
        best = k;
    }
    if (tall >= 2 || best < 0) continue;
    const DenseRun& r = runs[best];
    width_sum += r.last - r.first + 1;
    ++tries_ok;
    const int sw = static_cast<int>(width_sum / tries_ok);
    lo = r.first - 2 * sw;
    hi = (t == 0 ? r.last : (r.first + r.last) / 2) + 2 * sw;
  }
  if (tries_ok > 0) j.lo = std::max(0, lo), j.hi = std::min(j.w - 1, hi);
}

// The valley cut: pieces found along the lower contour. Answers the number
// of pieces it would hand on (0 when it found no usable cut).
int valley_cut(Job& j) {
  int16_t* low = j.fx->contour;
  for (int c = 0; c < j.w; ++c) {
    low[c] = -1;
    for (int r = j.h - 1; r >= 0; --r)
      if (ink(j, c, r)) {
        low[c] = static_cast<int16_t>(r);
        break;
      }
  }
  j.ncuts = 0;
  const int drop = j.h / 6;
  for (int c = 1; c < j.w && j.ncuts < j.max_cuts; ++c) {
    if (low[c - 1] < 0 || low[c] < 0) continue;
    if (low[c] - low[c - 1] <= drop) continue;
    if (j.expected > 0 && c < (j.ncuts + 0.5) * j.C) continue;
    if (j.ncuts == 0 && j.hi >= j.lo && (c < j.lo || c > j.hi)) continue;
    if (j.expected > 0 && j.ncuts + 1 >= j.expected) break;
    // Trace the cut upward from the contour point through background,
    // moving right where the pixel above is ink.
    Band* cut = j.cuts + j.ncuts * j.h;
    const int limit = std::min(j.w - 1, c + static_cast<int>(j.C / 2));
    int p = c;
    bool blocked = false;
    for (int r = j.h - 1; r >= 0; --r) {
      if (r > low[c - 1]) {
        cut[r] = Band{static_cast<int16_t>(c), static_cast<int16_t>(c)};
        continue;
      }
      while (p <= limit && ink(j, p, r)) ++p;
      if (p > limit) {
        blocked = true;
        break;
      }
      cut[r] = Band{static_cast<int16_t>(p), static_cast<int16_t>(p)};
    }
    if (blocked) continue;
    // Below the contour point the cut runs straight down through the next
    // character's ink: more than two strokes' worth there is no valley but
    // a descender of the same character.
    int crossed = 0;
    for (int r = low[c - 1] + 1; r < j.h; ++r) crossed += ink(j, c, r) ? 1 : 0;
    if (crossed > 2 * j.pen) continue;
    // Cuts never cross: each band lies right of the previous cut's.
    if (j.ncuts > 0) {
      const Band* prev = j.cuts + (j.ncuts - 1) * j.h;
      bool crossed = false;
      for (int r = 0; r < j.h; ++r) crossed = crossed || cut[r].a <= prev[r].b;
      if (crossed) continue;
    }
    ++j.ncuts;
    c = std::max(c, static_cast<int>(cut[0].a));
  }
  if (j.ncuts == 0) return 0;
  if (!piece_boxes(j)) return 0;
  const int n = j.ncuts + 1;
  // The first piece: the two-run test, and the tail removal of a marked one.
  j.marked = false;
  const PieceBox whole = j.fx->pieces[0];  // the first piece with its tail
  {
    const size_t stride = static_cast<size_t>(j.piece_words) * 2;
    j.fx->pieces[0] = copy_piece(j, 0);
    if (two_run_test(reinterpret_cast<const uint8_t*>(j.piece), stride, j.fx->pieces[0])) {
      j.marked = true;
      j.fx->pieces[0] = copy_piece(j, 0);
    }
  }
  // The first piece must reach down to half the box height; with a known
  // count no piece may be wider than twice the expected width (a marked
  // first piece 1.5 times, nor may it run past the count's share). The
  // first piece is held to twice the width with its tail as well: a cut
  // whose piece only fits once its tail is gone lies in the wrong valley.
  if (j.fx->pieces[0].y1 < j.h / 2) return 0;
  if (j.expected > 0 && whole.x1 - whole.x0 + 1 > 2.0 * j.C) return 0;
  for (int k = 0; k < n; ++k) {
    const PieceBox& p = j.fx->pieces[k];
    const double limit = k == 0 && j.marked ? 1.5 : 2.0;
    if (j.expected > 0 && p.x1 - p.x0 + 1 > limit * j.C) return 0;
    if (k == 0 && j.marked && j.expected > 0 && p.x1 + 1 > j.expected * j.C) return 0;
    // A piece much lower than the mass is a descender cut off its own
    // character, not a character of its own.
    if ((p.y1 - p.y0 + 1) * 10 < j.h * 6) return 0;
  }
  return n;
}

// One cut path through the reduced map near column `cc`: rows top to
// bottom, moving at most one cell sideways per row, cheapest through
// background and near the column. Writes the bands at full resolution and
// answers the number of ink cells the path crosses.
int map_path(Job& j, const uint8_t* map, int mw, int mh, int r, int cc, uint8_t* back, Band* cut) {
  const int lo = std::max(0, cc - kPathReach), hi = std::min(mw - 1, cc + kPathReach);
  const int width = hi - lo + 1;
  int32_t cost[2 * kPathReach + 1], next[2 * kPathReach + 1];
  for (int k = 0; k < width; ++k)
    cost[k] = (map[lo + k] != 0 ? kInkPenalty : 0) + std::abs(lo + k - cc);
  for (int y = 1; y < mh; ++y) {
    for (int k = 0; k < width; ++k) {
      int best = -1;
      int32_t bc = INT32_MAX;
      for (int dk = -1; dk <= 1; ++dk) {
        const int from = k + dk;
        if (from < 0 || from >= width) continue;
        const int32_t v = cost[from] + (dk != 0 ? 1 : 0);
        if (v < bc) bc = v, best = from;
      }
      back[static_cast<size_t>(y) * width + k] = static_cast<uint8_t>(best);
      next[k] = bc + (map[static_cast<size_t>(y) * mw + lo + k] != 0 ? kInkPenalty : 0) + std::abs(lo + k - cc);
    }
    std::memcpy(cost, next, sizeof(int32_t) * width);
  }
  int k = 0;
  for (int i = 1; i < width; ++i)
    if (cost[i] < cost[k]) k = i;
  int crossed = 0;
  for (int y = mh - 1; y >= 0; --y) {
    const int col = lo + k;
    crossed += map[static_cast<size_t>(y) * mw + col] != 0;
    for (int rr = y * r; rr < std::min(j.h, (y + 1) * r); ++rr)
      cut[rr] = Band{static_cast<int16_t>(col * r), static_cast<int16_t>(std::min(j.w, col * r + r))};
    if (y > 0) k = back[static_cast<size_t>(y) * width + k];
  }
  return crossed;
}

double height_of(const PieceBox& b, int aspect) { return (b.y1 - b.y0 + 1) * aspect / 1000.0; }
double width_of(const PieceBox& b) { return b.x1 - b.x0 + 1; }

// 1 when piece k and k+1 should merge by the merge rule.
bool should_merge(const PieceBox& a, const PieceBox& b, int aspect) {
  const double ha = height_of(a, aspect), hb = height_of(b, aspect);
  const double wa = width_of(a), wb = width_of(b);
  const double ratio = std::max(ha, hb) / std::max(1e-9, std::min(ha, hb));
  const bool flat = wa > kHeightRatioLimit * ha || wb > kHeightRatioLimit * hb;
  if (ratio > kHeightRatioLimit && flat) return true;
  if (ratio < kMergeRatio) return false;
  const double area_a = wa * ha, area_b = wb * hb;
  const double aratio = std::max(area_a, area_b) / std::max(1e-9, std::min(area_a, area_b));
  return wa > kShapeLimit * ha || wb > kShapeLimit * hb || aratio >= kAreaRatio;
}

// The map search: the number of pieces, 0 (not split) or -3.
int32_t map_search(Job& j, int r, int aspect) {
  const int mw = (j.w + r - 1) / r, mh = (j.h + r - 1) / r;
  uint8_t* map = j.free;
  std::memset(map, 0, static_cast<size_t>(mw) * mh);
  for (int cy = 0; cy < j.h; ++cy)
    for (int cx = 0; cx < j.w; ++cx)
      if (ink(j, cx, cy)) map[static_cast<size_t>(cy / r) * mw + cx / r] = 1;
  int16_t* col = j.fx->column_ink;
  for (int c = 0; c < mw; ++c) {
    int n = 0;
    for (int y = 0; y < mh; ++y) n += map[static_cast<size_t>(y) * mw + c];
    col[c] = static_cast<int16_t>(n);
  }
  int n = j.expected > 0 ? j.expected : std::max(1, static_cast<int>(std::lround(j.w / j.C)));
  if (n < 2) return 0;
  if (n - 1 > j.max_cuts) return 0;
  uint8_t* back = map + static_cast<size_t>(mw) * mh;
  j.ncuts = 0;
  const double cm = j.C / r;
  for (int k = 1; k < n; ++k) {
    const int e = static_cast<int>(k * cm);
    const int reach = std::max(1, static_cast<int>(cm * 0.35));
    int cc = -1;
    for (int c = std::max(1, e - reach); c <= std::min(mw - 2, e + reach); ++c)
      if (cc < 0 || col[c] < col[cc] || (col[c] == col[cc] && std::abs(c - e) < std::abs(cc - e))) cc = c;
    if (cc < 0) return -3;
    Band* cut = j.cuts + j.ncuts * j.h;
    if (col[cc] == 0) {
      for (int rr = 0; rr < j.h; ++rr)
        cut[rr] = Band{static_cast<int16_t>(cc * r), static_cast<int16_t>(std::min(j.w, cc * r + r))};
    } else if (map_path(j, map, mw, mh, r, cc, back, cut) * r > 2 * j.pen) {
      return -3;  // no way through but across more ink than two strokes: one character
    }
    if (j.ncuts > 0) {
      const Band* prev = j.cuts + (j.ncuts - 1) * j.h;
      for (int rr = 0; rr < j.h; ++rr)
        if (cut[rr].a < prev[rr].b) return -3;  // the paths cross
    }
    ++j.ncuts;
  }
  if (!piece_boxes(j)) return -3;
  // Merge over-split pieces until nothing changes.
  for (bool changed = true; changed && j.ncuts > 0;) {
    changed = false;
    for (int k = 0; k < j.ncuts; ++k) {
      if (!should_merge(j.fx->pieces[k], j.fx->pieces[k + 1], aspect)) continue;
      // A closer pair on the right goes first.
      if (k + 1 < j.ncuts && should_merge(j.fx->pieces[k + 1], j.fx->pieces[k + 2], aspect) &&
          j.fx->pieces[k + 2].x0 - j.fx->pieces[k + 1].x1 < j.fx->pieces[k + 1].x0 - j.fx->pieces[k].x1)
        continue;
      std::memmove(j.cuts + k * j.h, j.cuts + (k + 1) * j.h, sizeof(Band) * j.h * (j.ncuts - k - 1));
      --j.ncuts;
      if (!piece_boxes(j)) return -3;
      changed = true;
      break;
    }
  }
  const int pieces = j.ncuts + 1;
  if (j.expected > 0 && pieces != j.expected) return 0;
  return pieces;
}

}  // namespace

int32_t ff_tuzuki(const uint16_t* image, int width_bits, int expected, int x, int y, int width, int height,
                  int stage, void* work, size_t work_size, TUZUKI_PIECE piece, int aspect, uint32_t options,
                  int pen, void* context) {
  if (work == nullptr || work_size < kTuzukiFixedBytes) return -1;
  if (width > kMaxWidth || height > kMaxHeight || width < 2 || height < 8) return 0;
  if (image == nullptr || piece == nullptr || x < 0 || y < 0 || x + width > width_bits) return 0;
  aspect = std::max(aspect, 1);
  Job j;
  j.bits = reinterpret_cast<const uint8_t*>(image);
  j.stride = static_cast<size_t>(width_bits / 16) * 2;
  j.x = x;
  j.y = y;
  j.w = width;
  j.h = height;
  j.expected = std::max(expected, 0);
  j.C = expected > 0 ? static_cast<double>(width) / expected : std::max(1.0, 800.0 / aspect * height);
  j.fx = static_cast<Fixed*>(work);
  j.free = static_cast<uint8_t*>(work) + kTuzukiFixedBytes;
  j.free_size = work_size - kTuzukiFixedBytes;
  j.cb = piece;
  j.context = context;
  j.stage = stage;
  j.pen = (aspect < 1000 ? pen * aspect / 1000 : pen) + 1;
  j.piece_words = (width + 15) / 16 + 1;
  const size_t piece_bytes = static_cast<size_t>(j.piece_words) * 2 * (height + 2);
  const int wanted = j.expected > 0 ? j.expected : std::max(2, static_cast<int>(std::lround(width / j.C)) + 1);
  const int cuts = std::min(wanted, kTuzukiMaxPieces);
  const size_t band_bytes = sizeof(Band) * static_cast<size_t>(height) * cuts;
  auto need = [&](int r) {
    const size_t mw = (width + r - 1) / r, mh = (height + r - 1) / r;
    return mw * mh + mh * (2 * kPathReach + 1) + band_bytes + piece_bytes + 16;
  };
  int r = 0;
  if (need(1) <= j.free_size)
    r = 1;
  else if (need(2) <= j.free_size)
    r = 2;
  if (r == 0) return 0;
  // The bands and the piece image sit at the end of the free part, aligned.
  uint8_t* end = j.free + j.free_size;
  uint8_t* piece_at = end - piece_bytes;
  piece_at -= reinterpret_cast<uintptr_t>(piece_at) % 2;
  j.piece = reinterpret_cast<uint16_t*>(piece_at);
  uint8_t* band_at = piece_at - band_bytes;
  band_at -= reinterpret_cast<uintptr_t>(band_at) % alignof(Band);
  j.cuts = reinterpret_cast<Band*>(band_at);
  j.max_cuts = cuts;

  j.scratch_end = band_at;
  if ((options & kTuzukiSkipValley) == 0) {
    // First within the columns the bounding stroke allows; failing that,
    // anywhere along the contour.
    choose_stroke(j);
    int n = valley_cut(j);
    if (!(n >= 2 && (j.expected == 0 || n == j.expected)) && j.hi >= j.lo) {
      j.lo = 0, j.hi = -1;
      n = valley_cut(j);
    }
    if (n >= 2 && (j.expected == 0 || n == j.expected)) return hand_on(j, false);
  }
  j.marked = false;
  if ((options & kTuzukiSkipMap) != 0) return 0;
  const int32_t n = map_search(j, r, aspect);
  if (n <= 0) return n;
  if (n == 1 && (j.fx->pieces[0].y1 - j.fx->pieces[0].y0 + 1) * 2 < width) return 0;
  if (n > kTuzukiMaxPieces) return 0;
  return hand_on(j, false);
}
