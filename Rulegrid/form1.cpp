// Line-list cleaning (ext_form1).
//
// Turns the raw line list of an extraction into the sides of the form's
// cells: lines that fail the process-wide limits go, nearby free ends are
// closed into junctions, every line is cut where it crosses a line of the
// other kind, duplicates and overlaps go, tiny connecting lines collapse
// into points, lines with a free end and short isolated chains go, and lines
// that merely continue each other are fused.
//
//   Cleaner::limit_filter        the process-wide limits
//   Cleaner::connection_counts   ends meeting each end
//   Cleaner::close_gaps          free ends moved onto junctions
//   Cleaner::partition           vertical lines before horizontal ones
//   Cleaner::cut_crossings       lines split at every crossing
//   Cleaner::collapse_tiny       lines of 4 pixels or less become points
//   Cleaner::remove_free_ends, remove_short_chains, fuse_chains
//   ext_form1                    the driver
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <new>
#include <vector>

#include "Rulegrid/rulegrid_internal.h"

namespace rulegrid {
namespace {

// Lengthening lets a line that stops just short of another line still cross it in cut_crossings.
// Afterwards each end is shortened back unless a crossing lies within its added part.
constexpr int kLengthen = 10;          // pixels added at both ends before cutting
// More cuts than this on one line make cut_crossings fail, and ext_form1 then returns -1.
constexpr int kMaxCutsPerLine = 512;
// close_gaps stops collecting ends from its search box once it holds this many.
constexpr int kMaxGapCandidates = 100;
// Upper bound on the neighbouring ends that collapse_tiny and remove_free_ends handle at one
// point.
constexpr int kMaxTouching = 20;
constexpr int kMaxChain = 1024;        // lines of one chain (a 4,096-byte work list)

// End classes: top and bottom end of a vertical line, left and right end of
// a horizontal line.
int end_class(const VEC_LINE& l, bool first) { return (is_horizontal(l) ? 2 : 0) + (first ? 0 : 1); }

// Works in place on the 1-based array lines[1..count]. n_ is the working count; the destructor
// writes it back to *count, so even a failed run reports the count reached. New pieces may fill
// the array up to index room_. idx_ goes stale whenever ends move or n_ changes, which is why run
// rebuilds the index before most steps.
class Cleaner {
 public:
  Cleaner(VEC_LINE* lines, int* count, int room) : l_(lines), n_(*count), count_(count), room_(room) {}
  ~Cleaner() { *count_ = n_; }

  int run();

 private:
  bool index() { return idx_.build(l_, n_); }
  // Steps mark the lines to drop with mark -1 and then compact the list.
  void compact() {
    vec_delete(l_, &n_);
  }
  void limit_filter();
  void connection_counts();
  void close_gaps(int along, int across);
  void partition();
  bool cut_crossings();
  void collapse_tiny();
  bool remove_free_ends();
  void chain_starts(std::vector<int>& starts) const;
  int follow_chain(int start, std::vector<int>& chain) const;
  bool remove_short_chains();
  void fuse_chains();

  VEC_LINE* l_;
  int n_;
  int* count_;
  int room_;
  EndpointIndex idx_;
};

// Drops lines that are wider than the width limit, shorter than the length limit, of zero extent,
// or steeper than the angle limit. Slopes are compared in units of 1/4096. With a 1 degree limit,
// tan times 4096 floors to 71. A line of extent 1000 and rise 20 scores 20 * 4096 / 1000 = 81 and
// goes; a rise of 17 scores 69 and stays.
void Cleaner::limit_filter() {
  const LineLimits& lim = line_limits();
  // Near 90 degrees the tangent is far beyond any slope a line can have (at
  // most 65535 x 4096); bounding it keeps the conversion exact.
  const double tangent = std::tan(lim.max_line_kakudo * 0.017453292519943295) * 4096.0;
  const double bounded = std::clamp(std::floor(tangent), -1e15, 1e15);
  const long long max_slope = std::llabs(static_cast<long long>(bounded));
  for (int k = 1; k <= n_; ++k) {
    VEC_LINE& l = l_[k];
    const int extent = is_horizontal(l) ? l.x2 - l.x1 : l.y2 - l.y1;
    const int rise = is_horizontal(l) ? l.y2 - l.y1 : l.x2 - l.x1;
    if (static_cast<int8_t>(l.width) > lim.max_line_width || extent < lim.min_line_len) {
      l.mark = -1;
    } else if (extent == 0) {
      // With a shortest-line limit of 0 or less a point has no slope.
      l.mark = -1;
    } else if (std::llabs(static_cast<long long>(rise) * 4096 / extent) > max_slope) {
      l.mark = -1;
    }
  }
  compact();
}

// Sets each end's state to the number of other ends at the same point, since the line's own end is
// among the entries found. An end where two other lines meet therefore gets state 2. A line whose
// two ends coincide finds only itself twice and is treated as free (state 0).
void Cleaner::connection_counts() {
  for (int k = 1; k <= n_; ++k) {
    for (int side = 0; side < 2; ++side) {
      const bool first = side == 0;
      VEC_LINE& l = l_[k];
      int ends = 0;
      bool other_line = false;
      idx_.at(end_x(l, first), end_y(l, first), [&](int m, bool) {
        ++ends;
        if (m != k) other_line = true;
      });
      end_state(l, first) = static_cast<int16_t>(ends == 2 && !other_line ? 0 : std::max(ends - 1, 0));
    }
  }
}

// Free ends (state 0) search a box reaching `a` pixels outward beyond the end along the line and
// `b` pixels to either side. For each other end class, the nearest end found there is kept. All
// chosen ends are moved onto one junction and given state 9, so that they do not search again.
void Cleaner::close_gaps(int a, int b) {
  for (int k = 1; k <= n_; ++k) l_[k].mark = line_length(l_[k]);
  struct EndRef {
    int line;
    bool first;
  };
  std::vector<EndRef> found;
  for (int k = 1; k <= n_; ++k) {
    for (int side = 0; side < 2; ++side) {
      const bool first = side == 0;
      if (end_state(l_[k], first) != 0) continue;
      const VEC_LINE& me = l_[k];
      const int x = end_x(me, first), y = end_y(me, first);
      const int cls = end_class(me, first);
      int x0, x1, y0, y1;
      switch (cls) {
        case 0: x0 = x - b; x1 = x + b; y0 = y - a; y1 = y; break;
        case 1: x0 = x - b; x1 = x + b; y0 = y; y1 = y + a; break;
        case 2: x0 = x - a; x1 = x; y0 = y - b; y1 = y + b; break;
        default: x0 = x; x1 = x + a; y0 = y - b; y1 = y + b; break;
      }
      // Only x is clipped, because the y range is compared against the entry keys.
      x0 = std::max(x0, 0);
      x1 = std::min(x1, idx_.max_x);
      found.clear();
      // Buckets are indexed by x and their entries are ordered by y key, so the scan can stop at
      // the first key past y1. A negative ref marks a line's first end.
      for (int px = x0; px <= x1 && found.size() < kMaxGapCandidates; ++px) {
        const VEC_BUCKET& bk = idx_.buckets[static_cast<size_t>(px)];
        if (bk.first == 0) continue;
        for (int e = bk.first; e <= bk.last && found.size() < kMaxGapCandidates; ++e) {
          const VEC_ENDPOINT& en = idx_.entries[static_cast<size_t>(e)];
          if (en.key < y0) continue;
          if (en.key > y1) break;
          const int m = std::abs(en.ref);
          if (m != k) found.push_back({m, en.ref < 0});
        }
      }
      EndRef slot[4] = {{0, false}, {0, false}, {0, false}, {0, false}};
      long long best[4] = {0, 0, 0, 0};
      slot[cls] = {k, first};
      bool other = false;
      for (const EndRef& r : found) {
        const VEC_LINE& o = l_[r.line];
        const int oc = end_class(o, r.first);
        // An end of the same class (two top ends, for example) cannot be closed onto, and ends of
        // lines of length 6 or less are ignored; mark still holds each line's length here.
        if (oc == cls || o.mark <= 6) continue;
        const long long dx = end_x(o, r.first) - x, dy = end_y(o, r.first) - y;
        const long long d2 = dx * dx + dy * dy;
        if (slot[oc].line == 0 || d2 < best[oc]) {
          slot[oc] = r;
          best[oc] = d2;
          other = true;
        }
      }
      if (!other) continue;
      auto px = [&](int c) { return end_x(l_[slot[c].line], slot[c].first); };
      auto py = [&](int c) { return end_y(l_[slot[c].line], slot[c].first); };
      const bool v0 = slot[0].line != 0, v1 = slot[1].line != 0;
      const bool h2 = slot[2].line != 0, h3 = slot[3].line != 0;
      int jx, jy;
      // x comes from the vertical ends and y from the horizontal ones, falling back to the other
      // kind when one kind is missing. A free top end at (100,50) with a left end at (101,49)
      // gives jx = 100 and jy = 49, and both ends are moved to (100,49).
      if (v0 && v1) jx = (px(0) + px(1) + 1) / 2;
      else if (v0 || v1) jx = px(v0 ? 0 : 1);
      else if (h2 && h3) jx = (px(2) + px(3) + 1) / 2;
      else continue;
      if (h2 && h3) jy = (py(2) + py(3) + 1) / 2;
      else if (h2 || h3) jy = py(h2 ? 2 : 3);
      else if (v0 && v1) jy = (py(0) + py(1) + 1) / 2;
      else continue;
      for (const EndRef& r : slot) {
        if (r.line == 0) continue;
        set_end(l_[r.line], r.first, jx, jy);
        end_state(l_[r.line], r.first) = 9;
      }
    }
  }
  zero_delete(l_, &n_);
}

// Swaps from both sides so that every vertical line comes before every horizontal one. The order
// within each kind is not kept.
void Cleaner::partition() {
  int front = 1;
  int back = n_;
  while (true) {
    while (front <= n_ && !is_horizontal(l_[front])) ++front;
    while (back >= 1 && is_horizontal(l_[back])) --back;
    if (front >= back) break;
    std::swap(l_[front], l_[back]);
  }
}

// The unused part of the array, room_ - n_, bounds both the stored cuts and the new pieces. Every
// crossing of a horizontal line with a vertical one records a cut on both lines.
bool Cleaner::cut_crossings() {
  const long long store = static_cast<long long>(room_) - n_;
  if (store <= 0) return false;
  struct Cut {
    int x, y, next;
  };
  std::vector<Cut> cuts;
  std::vector<int> head;
  try {
    cuts.reserve(static_cast<size_t>(store));
    head.assign(static_cast<size_t>(n_) + 1, -1);
  } catch (const std::bad_alloc&) {
    return false;
  }
  for (int k = 1; k <= n_; ++k) {
    VEC_LINE& l = l_[k];
    if (is_horizontal(l)) {
      l.x1 = static_cast<int16_t>(std::max(l.x1 - kLengthen, 0));
      l.x2 = static_cast<int16_t>(std::min(l.x2 + kLengthen, 32767));
    } else {
      l.y1 = static_cast<int16_t>(std::max(l.y1 - kLengthen, 0));
      l.y2 = static_cast<int16_t>(std::min(l.y2 + kLengthen, 32767));
    }
    l.mark = 0;
  }
  int first_h = 1;
  while (first_h <= n_ && !is_horizontal(l_[first_h])) ++first_h;
  // Pushes onto a per-line linked list (head/next), so the newest cut comes first. It fails once
  // the store is full.
  auto add_cut = [&](int line, int x, int y) {
    if (static_cast<long long>(cuts.size()) >= store) return false;
    cuts.push_back({x, y, head[static_cast<size_t>(line)]});
    head[static_cast<size_t>(line)] = static_cast<int>(cuts.size()) - 1;
    return true;
  };
  for (int h = first_h; h <= n_; ++h) {
    const VEC_LINE& H = l_[h];
    if (!is_horizontal(H)) continue;
    for (int v = 1; v < first_h; ++v) {
      const VEC_LINE& V = l_[v];
      if (std::max(H.x1, H.x2) < std::min(V.x1, V.x2) || std::max(V.x1, V.x2) < std::min(H.x1, H.x2) ||
          std::max(H.y1, H.y2) < std::min(V.y1, V.y2) || std::max(V.y1, V.y2) < std::min(H.y1, H.y2))
        continue;
      const long long hx = H.x2 - H.x1, hy = H.y2 - H.y1;
      const long long vx = V.x2 - V.x1, vy = V.y2 - V.y1;
      const long long d1 = hx * (V.y1 - H.y1) - hy * (V.x1 - H.x1);
      const long long d2 = hx * (V.y2 - H.y1) - hy * (V.x2 - H.x1);
      const long long d3 = vx * (H.y1 - V.y1) - vy * (H.x1 - V.x1);
      const long long d4 = vx * (H.y2 - V.y1) - vy * (H.x2 - V.x1);
      // A crossing must strictly change sign on both lines, so a mere touch (d == 0) is skipped;
      // the lengthening turns near-touches into real crossings. For H (0,10)-(100,10) and V
      // (40,0)-(40,50): d3 = 2000 and d4 = -3000, so t = 0.4 and the cut lands at (40,10).
      if (d1 == 0 || d2 == 0 || d3 == 0 || d4 == 0) continue;
      if ((d1 > 0) == (d2 > 0) || (d3 > 0) == (d4 > 0)) continue;
      const double t = static_cast<double>(d3) / static_cast<double>(d3 - d4);
      const int x = H.x1 + static_cast<int>(std::floor(t * static_cast<double>(hx) + 0.5));
      const int y = H.y1 + static_cast<int>(std::floor(t * static_cast<double>(hy) + 0.5));
      if (!add_cut(h, x, y) || !add_cut(v, x, y)) return false;
    }
  }
  // Only the lines present before splitting carry cut lists; the pieces are appended after them.
  const int original = n_;
  std::vector<Cut> pts;
  for (int k = 1; k <= original; ++k) {
    if (head[static_cast<size_t>(k)] < 0) continue;
    pts.clear();
    for (int c = head[static_cast<size_t>(k)]; c >= 0; c = cuts[static_cast<size_t>(c)].next) {
      if (static_cast<int>(pts.size()) >= kMaxCutsPerLine) return false;
      pts.push_back(cuts[static_cast<size_t>(c)]);
    }
    VEC_LINE& l = l_[k];
    const bool horiz = is_horizontal(l);
    std::stable_sort(pts.begin(), pts.end(), [horiz](const Cut& p, const Cut& q) {
      return horiz ? p.x < q.x : p.y < q.y;
    });
    // Ends: the lengthening goes again unless a crossing lies within it.
    const Cut& fp = pts.front();
    const Cut& lp = pts.back();
    // If the first cut lies more than kLengthen beyond the start, the lengthening is undone;
    // otherwise the end snaps onto the crossing. With x1 lengthened from 100 to 90, a cut at 105
    // (15 away) restores x1 = 100, while a cut at 98 becomes the new end.
    if (horiz ? fp.x - l.x1 > kLengthen : fp.y - l.y1 > kLengthen) {
      if (horiz) l.x1 = static_cast<int16_t>(l.x1 + kLengthen);
      else l.y1 = static_cast<int16_t>(l.y1 + kLengthen);
    } else {
      set_end(l, true, fp.x, fp.y);
    }
    if (horiz ? l.x2 - lp.x > kLengthen : l.y2 - lp.y > kLengthen) {
      if (horiz) l.x2 = static_cast<int16_t>(l.x2 - kLengthen);
      else l.y2 = static_cast<int16_t>(l.y2 - kLengthen);
    } else {
      set_end(l, false, lp.x, lp.y);
    }
    // Each stretch from the current start to the next cut is appended as a new line, and points
    // repeated at the same place are skipped. The original line keeps the last stretch. A line
    // from 0 to 100 cut at 30 and 70 yields 0-30 and 30-70, and the original becomes 70-100.
    int cx = l.x1, cy = l.y1;
    for (const Cut& p : pts) {
      if (p.x == cx && p.y == cy) continue;
      if (n_ >= room_) return false;
      VEC_LINE piece = l_[k];
      piece.x1 = static_cast<int16_t>(cx);
      piece.y1 = static_cast<int16_t>(cy);
      piece.x2 = static_cast<int16_t>(p.x);
      piece.y2 = static_cast<int16_t>(p.y);
      l_[++n_] = piece;
      cx = p.x;
      cy = p.y;
    }
    l_[k].x1 = static_cast<int16_t>(cx);
    l_[k].y1 = static_cast<int16_t>(cy);
  }
  zero_delete(l_, &n_);
  return true;
}

// A line of length 4 or less whose two ends both touch other lines has every touching end moved to
// its rounded-up midpoint; (10,20)-(13,20) gives (12,20). Mark bits 1 and 2 record which end of a
// neighbour has already moved, so each end moves only once.
void Cleaner::collapse_tiny() {
  for (int k = 1; k <= n_; ++k) l_[k].mark = 0;
  bool collapsed = false;
  struct EndRef {
    int line;
    bool first;
  };
  std::vector<EndRef> at_first, at_second;
  for (int t = 1; t <= n_; ++t) {
    VEC_LINE& T = l_[t];
    if (T.mark == -1 || line_length(T) > 4) continue;
    auto collect = [&](int x, int y, std::vector<EndRef>& out) {
      out.clear();
      idx_.at(x, y, [&](int m, bool first) {
        if (m == t || l_[m].mark == -1 || out.size() >= kMaxTouching) return;
        out.push_back({m, first});
      });
    };
    collect(T.x1, T.y1, at_first);
    collect(T.x2, T.y2, at_second);
    if (!at_first.empty() && !at_second.empty()) {
      const int mx = (T.x1 + T.x2 + 1) / 2, my = (T.y1 + T.y2 + 1) / 2;
      for (const auto* list : {&at_first, &at_second})
        for (const EndRef& r : *list) {
          VEC_LINE& o = l_[r.line];
          const int bit = r.first ? 1 : 2;
          if (o.mark & bit) continue;
          set_end(o, r.first, mx, my);
          o.mark |= bit;
        }
      collapsed = true;
    }
    T.mark = -1;
  }
  if (collapsed) compact();
}

// Drops every line that has a free end (state 0). Each neighbour at its other end loses one from
// that end's state and may become free in turn. Passes repeat until one of them removes nothing.
bool Cleaner::remove_free_ends() {
  bool removed = false;
  bool again = true;
  while (again) {
    again = false;
    for (int k = 1; k <= n_; ++k) {
      VEC_LINE& l = l_[k];
      if (l.mark == -1 || (l.start_state != 0 && l.end_state != 0)) continue;
      l.mark = -1;
      // When the start is free, the end is the side that may touch other lines, and the other way
      // round.
      const bool other_first = l.start_state != 0;  // the end that may still touch others
      int touched = 0;
      idx_.at(end_x(l, other_first), end_y(l, other_first), [&](int m, bool first) {
        if (m == k || touched >= kMaxTouching) return;
        ++touched;
        --end_state(l_[m], first);
      });
      again = true;
      removed = true;
    }
  }
  if (removed) compact();
  return removed;
}

// A line starts a chain when no other line with the same kind & 1 value has an end at its first
// point.
void Cleaner::chain_starts(std::vector<int>& starts) const {
  starts.clear();
  for (int k = 1; k <= n_; ++k) {
    const VEC_LINE& l = l_[k];
    bool joined = false;
    idx_.at(l.x1, l.y1, [&](int m, bool) {
      if (m != k && (l_[m].kind & 1) == (l.kind & 1)) joined = true;
    });
    if (!joined) starts.push_back(k);
  }
}

// Follows a chain from `start`; returns its length (1 + sum of extents).
int Cleaner::follow_chain(int start, std::vector<int>& chain) const {
  // Moves from each line's second point to a line of the same kind & 1 value whose first end lies
  // there. It stops when there is no such line, when a line repeats, or at kMaxChain lines.
  // Extents of 30 and 40 give a length of 71.
  chain.clear();
  chain.push_back(start);
  int length = 1;
  int cur = start;
  while (true) {
    const VEC_LINE& c = l_[cur];
    length += is_horizontal(c) ? c.x2 - c.x1 : c.y2 - c.y1;
    if (static_cast<int>(chain.size()) >= kMaxChain) break;  // every listed line counts
    int next = 0;
    idx_.at(c.x2, c.y2, [&](int m, bool first) {
      if (next == 0 && first && m != cur && (l_[m].kind & 1) == (c.kind & 1)) next = m;
    });
    if (next == 0 || std::find(chain.begin(), chain.end(), next) != chain.end()) break;
    chain.push_back(next);
    cur = next;
  }
  return length;
}

// A chain shorter than waku_width_min (when its start is horizontal) or waku_height_min
// (otherwise) is dropped as a whole.
bool Cleaner::remove_short_chains() {
  for (int k = 1; k <= n_; ++k) l_[k].mark = 0;
  std::vector<int> starts, chain;
  chain_starts(starts);
  const LineLimits& lim = line_limits();
  bool marked = false;
  for (int s : starts) {
    const int length = follow_chain(s, chain);
    const int min = is_horizontal(l_[s]) ? lim.waku_width_min : lim.waku_height_min;
    if (length < min) {
      for (int k : chain) l_[k].mark = -1;
      marked = true;
    }
  }
  if (marked) compact();
  return marked;
}

// Along each chain, a line whose end meets exactly one other end takes over the following lines,
// adopting their far end and end state, until it reaches a line whose end state is not 1. Given A
// (state 1), B (state 1) and C (state 2), A ends where C ended, with state 2, and B and C are
// dropped.
void Cleaner::fuse_chains() {
  for (int k = 1; k <= n_; ++k) l_[k].mark = 0;
  std::vector<int> starts, chain;
  chain_starts(starts);
  for (int s : starts) {
    follow_chain(s, chain);
    size_t i = 0;
    while (i < chain.size()) {
      VEC_LINE& head = l_[chain[i]];
      size_t j = i + 1;
      if (head.end_state == 1 && head.mark != -1) {
        while (j < chain.size()) {
          VEC_LINE& next = l_[chain[j]];
          if (next.mark == -1) break;  // already taken by another chain
          head.x2 = next.x2;
          head.y2 = next.y2;
          head.end_state = next.end_state;
          next.mark = -1;
          ++j;
          if (next.end_state != 1) break;
        }
      }
      i = j;
    }
  }
  compact();
}

int Cleaner::run() {
  if (!idx_.allocate()) return -1;
  for (int k = 1; k <= n_; ++k) {
    VEC_LINE& l = l_[k];
    l.mark = 0;
    if (l.y1 == 0) l.y1 = 1;
    if (l.y2 == 0) l.y2 = 1;
  }
  limit_filter();
  if (!index()) return -1;
  connection_counts();
  // Before any cutting, gaps are closed with a 2-pixel box; after cutting, the box reaches 6
  // pixels along the line.
  close_gaps(2, 2);
  partition();
  if (!cut_crossings()) return -1;
  // Partitioned again because the new pieces were appended after the horizontal lines.
  partition();
  if (!index()) return -1;
  double_delete(l_, &n_, idx_.buckets.data(), idx_.entries.data());
  if (!index()) return -1;
  connection_counts();
  close_gaps(6, 2);
  if (!index()) return -1;
  collapse_tiny();
  if (!index()) return -1;
  double_delete(l_, &n_, idx_.buckets.data(), idx_.entries.data());
  if (!index()) return -1;
  sdouble_delete(l_, &n_, idx_.buckets.data(), idx_.entries.data());
  // Alternates between removing free-ended lines and removing short chains until either step
  // removes nothing. Each step needs a fresh index and fresh counts, because the other step
  // changed the list.
  while (true) {
    if (!index()) return -1;
    connection_counts();
    if (!remove_free_ends()) break;
    if (!index()) return -1;
    connection_counts();
    if (!remove_short_chains()) break;
  }
  if (!index()) return -1;
  connection_counts();
  fuse_chains();
  if (!index()) return -1;
  double_delete(l_, &n_, idx_.buckets.data(), idx_.entries.data());
  if (!index()) return -1;
  sdouble_delete(l_, &n_, idx_.buckets.data(), idx_.entries.data());
  return 0;
}

}  // namespace
}  // namespace rulegrid

// Null or empty input returns 0 and changes nothing. A count larger than room, or a failed
// allocation, returns -1. Otherwise the result is run's result, and the count is always written
// back by the Cleaner's destructor, even during unwinding.
extern "C" int ext_form1(VEC_LINE* lines, int* count, int room) {
  if (lines == nullptr || count == nullptr || *count <= 0) return 0;
  if (*count > room) return -1;
  try {
    rulegrid::Cleaner cleaner(lines, count, room);
    return cleaner.run();
  } catch (const std::bad_alloc&) {
    return -1;
  }
}
