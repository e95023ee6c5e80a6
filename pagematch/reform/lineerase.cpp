// Line erasure and stroke bridging over runs (see lineerase.h).
//
//   level          line_erase_set_level, line_erase_get_level
//   one line       LineAxes, refine_end, edge_probe, Tracker, seg_finish,
//                  seg_pair_bridge, seg_bridge_fill, line_erase_one
//   all lines      line_erase_runs
#include "pagematch/reform/lineerase.h"

#include <algorithm>
#include <cstdlib>
#include <vector>

#include "pagematch/reform/bitrow.h"
#include "platform/bitimage.h"

namespace trw {

namespace {

// How far outward the border probe looks; process-wide, like the rest of
// the matcher's settings.
int32_t g_level = 4;

constexpr int kEndRows = 3;
constexpr int kSegRoom = 1023;
constexpr int kSegLongest = 80;
constexpr int kWidenCap = 100;
// A cross-section is recorded this many rows after it is probed.
constexpr int kDelay = 3;
constexpr int kRing = 8;
constexpr int kNarrowRows = 3;

// The image seen along and across one line.
struct LineAxes {
  TRW_IMAGE* img;
  bool vertical;
  int32_t across_len() const { return vertical ? img->width : img->height; }
  int32_t along_len() const { return vertical ? img->height : img->width; }
  bool get(int32_t across, int32_t along) const {
    const int32_t x = vertical ? across : along, y = vertical ? along : across;
    if (x < 0 || y < 0 || x >= img->width || y >= img->height) return false;
    return plat::bits::get_b(img->bits, static_cast<size_t>(img->bytes), x, y);
  }
  void put(int32_t across, int32_t along, bool black) const {
    const int32_t x = vertical ? across : along, y = vertical ? along : across;
    // Bridges start one pixel beyond a border, which at the image's edge lies
    // outside: only pixels of the image are painted.
    if (x < 0 || y < 0 || x >= img->width || y >= img->height) return;
    plat::bits::set_b(img->bits, static_cast<size_t>(img->bytes), x, y, black);
  }
};

struct Seg {
  int32_t across0, across1, along0, along1;
};

// A border stepper: moves a value from `from` to `to` over `rows` steps, at
// most one pixel a step.
struct Stepper {
  int32_t dir = 0, delta = 0, rows = 1, acc = 0;
  void start(int32_t from, int32_t to, int32_t n) {
    delta = std::abs(to - from);
    dir = to > from ? 1 : to < from ? -1 : 0;
    rows = std::max(n, 1);
    acc = rows / 2;
  }
  int32_t step() {
    acc += delta;
    if (acc >= rows) {
      acc -= rows;
      return dir;
    }
    return 0;
  }
};

// The first white byte row (vertical) or all-white column span
// (horizontal) going outward from `along` by up to 3 steps.
int32_t refine_end(const LineAxes& ax, const LINE_RUN& run, int dir) {
  const int32_t along = run.position & LINE_RUN_POS_MASK;
  if (dir < 0 && along == 0) return along;
  if (dir > 0 && along == 0 && !ax.vertical) return along;
  auto white_at = [&](int32_t a, int32_t lo, int32_t hi) {
    for (int32_t c = lo; c <= hi; ++c)
      if (ax.get(c, a)) return false;
    return true;
  };
  auto search = [&](int32_t lo, int32_t hi) {
    for (int k = 0; k <= kEndRows; ++k) {
      const int32_t a = along + dir * k;
      if (a < 0 || a >= ax.along_len()) break;
      if (white_at(a, lo, hi)) return a;
    }
    return along;
  };
  if (ax.vertical) {
    // Whole bytes around each border pixel.
    const int32_t b0 = run.start & ~7, b1 = run.end & ~7;
    const int32_t r0 = search(b0, b0 + 7), r1 = search(b1, b1 + 7);
    return dir < 0 ? std::min(r0, r1) : std::max(r0, r1);
  }
  return search(run.start, run.end);
}

// Probes outward from border pixel `p` (dir -1 toward lower across). Found:
// the inner position just inside the white met.
bool edge_probe(const LineAxes& ax, int32_t along, int32_t p, int dir, int32_t level, int32_t* inner) {
  int32_t k = 0;
  for (; k < level; ++k)
    if (!ax.get(p + dir * k, along)) break;
  if (k >= level) {
    *inner = p + dir * (level - 1);
    return false;
  }
  int32_t white = p + dir * k;
  // A second white right after ends the walk; black in between moves the
  // find to the next white within reach.
  if (k + 1 < level && ax.get(white + dir, along)) {
    for (int32_t j = k + 1; j < level; ++j)
      if (!ax.get(p + dir * j, along)) {
        white = p + dir * j;
        break;
      }
  }
  *inner = white - dir;
  return true;
}

struct SegStore {
  std::vector<Seg> side[2];
  bool found[2] = {true, true};
  Seg open[2]{};
  void state(int s, bool f, int32_t across, int32_t along) {
    if (found[s] == f) return;
    found[s] = f;
    if (!f) {
      open[s] = Seg{across, across, along, along};
    } else if (static_cast<int>(side[s].size()) < kSegRoom) {
      open[s].across1 = across;
      open[s].along1 = along - 1;
      side[s].push_back(open[s]);
    }
  }
  void close(int s, int32_t across, int32_t along) {
    if (!found[s] && static_cast<int>(side[s].size()) < kSegRoom) {
      open[s].across1 = across;
      open[s].along1 = along;
      side[s].push_back(open[s]);
    }
    found[s] = true;
  }
};

void seg_finish(std::vector<Seg>& v, int side, int32_t first_along, int32_t last_along) {
  std::vector<Seg> kept;
  for (const Seg& s : v)
    if (s.along1 - s.along0 >= 0 && s.along1 - s.along0 <= kSegLongest) kept.push_back(s);
  const int32_t first = first_along + 1, last = last_along - 1;
  v.clear();
  if (first >= last) return;
  size_t b = 0, e = kept.size();
  while (b < e && kept[b].along1 <= first) ++b;
  while (e > b && kept[e - 1].along0 >= last) --e;
  for (size_t i = b; i < e; ++i) v.push_back(kept[i]);
  if (!v.empty()) {
    if (v.front().along0 <= first) v.front().along0 = first + 1;
    if (v.back().along1 >= last) v.back().along1 = last - 1;
  }
  for (Seg& s : v) {
    const int32_t outer = side == 0 ? std::min(s.across0, s.across1) - 1 : std::max(s.across0, s.across1) + 1;
    s.across0 = s.across1 = outer;
  }
}

void seg_bridge_fill(const LineAxes& ax, const Seg& s0, const Seg& s1) {
  const int32_t a0 = s0.across0, a1 = s1.across0;
  const int32_t n = std::abs(a1 - a0);
  const int dir = a1 >= a0 ? 1 : -1;
  Stepper st, en;
  st.start(s0.along0, s1.along0, n);
  en.start(s0.along1, s1.along1, n);
  int32_t from = s0.along0, to = s0.along1;
  for (int32_t k = 0; k <= n; ++k) {
    const int32_t across = a0 + dir * k;
    for (int32_t a = std::min(from, to); a <= std::max(from, to); ++a) ax.put(across, a, true);
    from += st.step();
    to += en.step();
  }
}

void seg_pair_bridge(const LineAxes& ax, std::vector<Seg> side[2], int32_t mean_width, const HOKAN_PRM* prm) {
  int32_t limit = std::max(mean_width, prm->near_limit);
  limit = std::min(limit, prm->far_limit);
  const int64_t tol = int64_t{limit} * prm->overlap_pct / 100;
  const int64_t p3 = prm->opening_max;
  std::vector<uint8_t> matched(side[1].size(), 0);
  auto run_pass = [&](int from) {
    const std::vector<Seg>& a = side[from];
    const std::vector<Seg>& b = side[1 - from];
    for (size_t i = 0; i < a.size(); ++i) {
      const Seg& s = a[i];
      if (from == 1 && matched[i]) continue;
      if (int64_t{s.along1} - s.along0 + 1 >= p3) continue;
      int best = -1;
      int64_t best_d = 0;
      for (size_t j = 0; j < b.size(); ++j) {
        const int64_t d = std::llabs((int64_t{s.along0} + s.along1 - b[j].along0 - b[j].along1) / 2);
        if (best < 0 || d < best_d) {
          best = static_cast<int>(j);
          best_d = d;
        }
      }
      if (best < 0 || best_d > limit) continue;
      const Seg& t = b[static_cast<size_t>(best)];
      if (int64_t{t.along1} - t.along0 + 1 >= p3) continue;
      if (t.along0 < s.along0 && t.along1 > s.along1) continue;
      const bool close = (t.along0 >= s.along0 && t.along0 <= s.along1) || (t.along1 >= s.along0 && t.along1 <= s.along1) ||
                         (t.along1 < s.along0 && int64_t{s.along0} - t.along1 - 1 <= tol) ||
                         (t.along0 > s.along1 && int64_t{t.along0} - s.along1 - 1 <= tol);
      if (!close) continue;
      if (from == 0) matched[static_cast<size_t>(best)] = 1;
      if (from == 0)
        seg_bridge_fill(ax, s, t);
      else
        seg_bridge_fill(ax, t, s);
    }
  };
  run_pass(0);
  run_pass(1);
}

// One tracked row (column) of a line: both borders, the probe's inner
// positions and whether each border was found.
struct Xsect {
  int32_t along = 0, lo = 0, hi = 0;
  int32_t in_lo = 0, in_hi = 0;
  bool found[2] = {true, true};
  bool stopped = false;
};

// Walks one line row by row. The cross-section is set once at the first
// run and then carried from row to row, each border moved by its stepper
// towards the next run; it is recorded (segments noted, pixels cleared)
// three rows late, out of a ring of eight.
class Tracker {
 public:
  Tracker(const LineAxes& ax, int32_t level, int32_t rstart, int32_t rend, int32_t last_along)
      : ax_(ax), level_(level), rstart_(rstart), rend_(rend), last_(last_along) {}

  void begin(int32_t along, int32_t lo, int32_t hi) {
    cur_ = Xsect{};
    cur_.along = along;
    cur_.lo = lo;
    cur_.hi = hi;
    cur_.stopped = along > last_;
  }

  // The rows from run `a` towards run `b`.
  void cover(const LINE_RUN& a, const LINE_RUN& b, int32_t rows) {
    Stepper slo, shi;
    slo.start(a.start, b.start, rows);
    shi.start(a.end, b.end, rows);
    const bool flagged = (a.position & LINE_RUN_FLAG) != 0;
    for (int32_t k = 0; k < rows; ++k) {
      probe(flagged);
      ring_[done_ % kRing] = cur_;
      if (done_ >= kDelay) record(ring_[(done_ - kDelay) % kRing]);
      ++done_;
      advance(slo.step(), shi.step());
    }
  }

  // Closes what is still open on either side at the last recorded row.
  void finish() {
    if (!have_last_) return;
    store.close(0, last_rec_.lo, last_rec_.along);
    store.close(1, last_rec_.hi, last_rec_.along);
  }

  SegStore store;

 private:
  void probe(bool flagged) {
    Xsect& x = cur_;
    x.in_lo = x.lo;
    x.in_hi = x.hi;
    if (x.stopped || flagged || x.along < rstart_ || x.along > rend_) {
      x.found[0] = x.found[1] = true;
      return;
    }
    x.found[0] = edge_probe(ax_, x.along, x.lo, -1, level_, &x.in_lo);
    x.found[1] = edge_probe(ax_, x.along, x.hi, 1, level_, &x.in_hi);
    // An open side erases only up to the tracked border: the stroke that
    // leaves there stays.
    if (!x.found[0]) x.in_lo = x.lo;
    if (!x.found[1]) x.in_hi = x.hi;
  }

  void record(const Xsect& x) {
    store.state(0, x.found[0], x.lo, x.along);
    store.state(1, x.found[1], x.hi, x.along);
    if (!x.stopped)
      for (int32_t c = x.in_lo; c <= x.in_hi; ++c) ax_.put(c, x.along, false);
    last_rec_ = x;
    have_last_ = true;
  }

  // The next cross-section: one row on, each border moved by its step,
  // outward only while the band is narrower than the cap, inward only
  // while it stays open. A narrowing on both sides three rows running is
  // not followed: the next cross-section is then the one of the first of
  // those rows, moved three rows on.
  void advance(int dlo, int dhi) {
    const bool inward = dlo > 0 && dhi < 0;
    if (inward && narrowing_ == 0) saved_ = cur_;
    Xsect next = cur_;
    if (dlo < 0 && next.hi - next.lo < kWidenCap) next.lo += dlo;
    if (dlo > 0 && next.lo < next.hi) next.lo += dlo;
    if (dhi > 0 && next.hi - next.lo < kWidenCap) next.hi += dhi;
    if (dhi < 0 && next.lo < next.hi) next.hi += dhi;
    if (!inward) {
      narrowing_ = 0;
    } else if (++narrowing_ == kNarrowRows) {
      next = saved_;
      next.along = saved_.along + kNarrowRows - 1;
      narrowing_ = 0;
    }
    next.along += 1;
    next.stopped = next.stopped || next.along > last_;
    cur_ = next;
  }

  const LineAxes& ax_;
  const int32_t level_, rstart_, rend_, last_;
  Xsect cur_, saved_, last_rec_;
  Xsect ring_[kRing];
  int64_t done_ = 0;
  int narrowing_ = 0;
  bool have_last_ = false;
};

}  // namespace

int32_t line_erase_set_level(int32_t level) {
  if (level < 0 || level > 16) return -1;
  const int32_t old = g_level;
  g_level = level;
  return old;
}

int32_t line_erase_get_level() { return g_level; }

uint32_t line_erase_one(TRW_IMAGE* image, const LINE_RUN* runs, int32_t count, bool vertical, const HOKAN_PRM* prm) {
  if (count <= 0) return TRW_OK;
  const LineAxes ax{image, vertical};
  auto along_of = [&](int32_t i) { return static_cast<int32_t>(runs[i].position & LINE_RUN_POS_MASK); };
  const int32_t first_along = along_of(0), last_along = along_of(count - 1);
  Tracker t(ax, g_level, refine_end(ax, runs[0], -1), refine_end(ax, runs[count - 1], 1), last_along);
  t.begin(first_along, runs[0].start, runs[0].end);
  for (int32_t i = 0; i < count; ++i) {
    const LINE_RUN& a = runs[i];
    // The last run is followed by a pseudo-run three rows on, whose rows
    // flush the delayed cross-sections.
    const LINE_RUN b = i + 1 < count ? runs[i + 1]
                                     : LINE_RUN{a.start, a.end, static_cast<uint16_t>(along_of(i) + kDelay)};
    const int32_t n = (b.position & LINE_RUN_POS_MASK) - along_of(i);
    if (n < 0) continue;
    t.cover(a, b, std::max(n, 1));
  }
  t.finish();
  seg_finish(t.store.side[0], 0, first_along, last_along);
  seg_finish(t.store.side[1], 1, first_along, last_along);
  if (!t.store.side[0].empty() && !t.store.side[1].empty()) {
    int64_t sum = 0;
    for (int32_t i = 0; i < count; ++i) sum += int64_t{runs[i].end} - runs[i].start + 1;
    const int32_t mean = static_cast<int32_t>((sum + count / 2) / count);
    seg_pair_bridge(ax, t.store.side, mean, prm);
  }
  return TRW_OK;
}

uint32_t line_erase_runs(TRW_IMAGE* image, const FRAME_LINE* lines, int32_t count, const LINE_RUN* vruns, uint32_t nv,
                         const LINE_RUN* hruns, uint32_t nh, const int32_t options[6], const HOKAN_PRM* prm) {
  std::vector<LINE_RUN> triples;
  for (int32_t i = 0; i < count; ++i) {
    const FRAME_LINE& l = lines[i];
    const bool vertical = l.direction == 0;
    const LINE_RUN* table = vertical ? vruns : hruns;
    const uint32_t total = vertical ? nv : nh;
    const int32_t across_len = vertical ? image->width : image->height;
    const int32_t along_len = vertical ? image->height : image->width;
    if (l.run_count <= 0 || l.first_run < 0 || int64_t{l.first_run} + l.run_count > total || table == nullptr) continue;
    triples.clear();
    bool ok = true;
    for (int32_t k = 0; k < l.run_count && ok; ++k) {
      const LINE_RUN& r = table[l.first_run + k];
      const int32_t along = r.position & LINE_RUN_POS_MASK;
      if (r.start >= across_len || r.end < 0 || r.start > r.end || along >= along_len) {
        ok = false;
        break;
      }
      const bool flag = (r.position & LINE_RUN_FLAG) || options[2] != 0;
      triples.push_back(LINE_RUN{static_cast<int16_t>(std::max<int32_t>(r.start, 0)),
                                 static_cast<int16_t>(std::min<int32_t>(r.end, across_len - 1)),
                                 static_cast<uint16_t>(along | (flag ? LINE_RUN_FLAG : 0))});
    }
    if (!ok) continue;
    line_erase_one(image, triples.data(), static_cast<int32_t>(triples.size()), vertical, prm);
  }
  return TRW_OK;
}

}  // namespace trw
