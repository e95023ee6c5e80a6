// One extraction pass: strips, pieces and line tracing.
//
// A pass finds the lines of one direction inside an aligned band. The band
// is cut into strips 16 pixels long along the lines; in each strip the
// projection profile across shows every crossing line as a narrow peak.
// Peaks become pieces, pieces of neighbouring strips are traced into lines,
// the line ends are refined on the image, then the lines are filtered,
// joined and listed with their outline.
//
//   BitView               counting black pixels of rows and columns
//   find_runs             the peaks of one profile
//   along_runs            the along runs of a window (threshold and tidy)
//   Pass::make_pieces     strips to pieces
//   Pass::estimate_slope  the across shift of lines from strip to strip
//   Pass::trace           pieces to lines
//   Pass::refine_ends     dotted ends, extension and trimming
//   Pass::filter, join    the line list; joining also bridges inked gaps
//   run_pass              the driver
//
// "along" is the lines' direction (y for vertical lines, x for horizontal
// ones), "across" the other coordinate.
#include <algorithm>
#include <bit>
#include <cstdlib>
#include <new>
#include <vector>

#include "platform/bitimage.h"
#include "platform/memory.h"
#include "Rulegrid/rulegrid_internal.h"

namespace rulegrid {

int BitView::row_count(int y, int x0, int x1) const {
  if (x1 < x0 || y < 0 || y >= rows) return 0;
  const uint8_t* row = bits + static_cast<size_t>(y) * stride;
  const long last_byte = std::min<long>(plat::bits::byte_index(x1), static_cast<long>(stride) - 1);
  int n = 0;
  for (long bx = plat::bits::byte_index(x0); bx <= last_byte; ++bx) {
    unsigned b = row[bx];
    if (b == 0) continue;
    if (bx == plat::bits::byte_index(x0)) b &= plat::bits::mask_from_b(x0);
    if (bx == plat::bits::byte_index(x1)) b &= plat::bits::mask_through_b(x1);
    n += std::popcount(b);
  }
  return n;
}

void BitView::add_col_counts(int x0, int x1, int y0, int y1, int* out) const {
  if (x1 < x0) return;
  const long last_byte = std::min<long>(plat::bits::byte_index(x1), static_cast<long>(stride) - 1);
  for (int y = std::max(y0, 0); y <= y1 && y < rows; ++y) {
    const uint8_t* row = bits + static_cast<size_t>(y) * stride;
    for (long bx = plat::bits::byte_index(x0); bx <= last_byte; ++bx) {
      unsigned b = row[bx];
      if (b == 0) continue;
      if (bx == plat::bits::byte_index(x0)) b &= plat::bits::mask_from_b(x0);
      if (bx == plat::bits::byte_index(x1)) b &= plat::bits::mask_through_b(x1);
      while (b != 0) {
        const int bit = 7 - std::countr_zero(b);  // pixel within the byte, 0 = leftmost
        ++out[bx * 8 + bit - x0];
        b &= b - 1;
      }
    }
  }
}

namespace {

constexpr int kStrip = 16;
constexpr int kMaxStrips = 512;
constexpr size_t kMaxRunsPerStrip = 4097;
constexpr size_t kMaxRemeasuredRuns = 160;
constexpr size_t kMaxAreaRuns = 4096;

constexpr uint16_t kFlagStart = 1;   // starts within 2 pixels of its strip's start
constexpr uint16_t kFlagEnd = 2;     // ends within 3 pixels of its strip's end
constexpr uint16_t kFlagDotted = 4;

constexpr int16_t kTakenRejected = -9;
constexpr int16_t kTakenAccepted = -1;

struct Piece {
  int16_t af;   // across first
  int16_t al;   // across last
  int16_t lf;   // along first
  int16_t ll;   // along last
  int16_t cls;  // 0..2, or taken
  uint16_t flags;
  int32_t index;
};

struct Run {
  int first;
  int last;
  int cls;
};

struct Seg {
  int s;
  int e;
};

struct StripEntry {
  int first;
  int count;
};

struct TLine {
  int as, ls, ae, le;  // across and along of start and end
  int width;
  int work;
  std::vector<int> pieces;
};

// The peaks of profile P[0..n-1] whose position 0 is `offset`. False when
// more than `limit` runs are found.
bool find_runs(const int* P, int n, int offset, const VCT_PRM& prm, std::vector<Run>& out,
               size_t limit) {
  if (n < 3) return true;
  const int es = prm.edge_step;
  auto D = [P](int i) { return P[i + 1] - P[i]; };
  int r = -1;
  int i = 0;
  while (i < n - 1) {
    const int d = D(i);
    if (d >= es) {
      r = i;
      ++i;
      continue;
    }
    if (d <= -es && r >= 0) {
      const int f = i;
      if (f - r + 1 > prm.max_peak_width) {
        r = -1;
        ++i;
        continue;
      }
      int best_rise = D(r);
      int start = r;
      for (int j = r - 1; j >= 0; --j) {
        const int dj = D(j);
        if (dj < es || dj < best_rise - es) break;
        if (dj >= best_rise) {
          best_rise = dj;
          start = j;
        }
      }
      int best_fall = D(f);
      int end = f;
      for (int j = f + 1; j < n - 1; ++j) {
        const int dj = D(j);
        if (dj > -es || dj > best_fall + es) break;
        if (dj <= best_fall) {
          best_fall = dj;
          end = j;
        }
      }
      int high = 0;
      for (int j = start + 1; j <= end; ++j) high = std::max(high, P[j]);
      const int left = P[start];
      const int right = end + 1 < n ? P[end + 1] : 0;
      const int c = high - std::min(left, right) - prm.contrast_weight * std::max(left, right) / 16;
      if (c >= es) {
        if (out.size() >= limit) return false;
        out.push_back({start + 1 + offset, end + offset, c > 10 ? 2 : (c > 6 ? 1 : 0)});
      }
      r = -1;
      i = end + 1;
      continue;
    }
    ++i;
  }
  return true;
}

// Runs of nonzero counts of A[0..n-1].
void nonzero_runs(const int* A, int n, std::vector<Seg>& out) {
  out.clear();
  for (int i = 0; i < n;) {
    if (A[i] == 0) {
      ++i;
      continue;
    }
    int j = i;
    while (j + 1 < n && A[j + 1] != 0) ++j;
    out.push_back({i, j});
    i = j + 1;
  }
}

// The along runs of a window `width` positions wide: weak counts cleared,
// then neighbouring runs tidied into strokes. A is changed.
void along_runs(int* A, int n, int width, std::vector<Seg>& out) {
  const int threshold = width * 400 / 1024;
  if (threshold >= 2)
    for (int i = 0; i < n; ++i)
      if (A[i] < threshold) A[i] = 0;
  std::vector<Seg> raw;
  nonzero_runs(A, n, raw);
  if (raw.size() <= 1) {
    out = raw;
    return;
  }
  auto inner = [n](const Seg& s) { return s.s > 0 && s.e < n - 1; };
  auto small = [&](const Seg& s) { return s.e - s.s + 1 <= 3 && inner(s); };
  out.clear();
  for (size_t i = 0; i < raw.size();) {
    Seg cur = raw[i];
    size_t j = i + 1;
    while (j < raw.size() && raw[j].s <= cur.e + 3 && !(small(cur) && small(raw[j]))) {
      cur.e = raw[j].e;
      ++j;
    }
    if (!(cur.s == cur.e && inner(cur))) out.push_back(cur);
    i = j;
  }
}

class Pass {
 public:
  Pass(const BitView& work, const BitView& image, const VEC_RECT& band, const VCT_PRM& prm, int d)
      : work_(work), image_(image), prm_(prm), d_(d) {
    if (d == 0) {
      a0_ = band.x1; a1_ = band.x2; l0_ = band.y1; l1_ = band.y2;
    } else {
      a0_ = band.y1; a1_ = band.y2; l0_ = band.x1; l1_ = band.x2;
    }
    nstrips_ = (l1_ - l0_ + 1) / kStrip;
  }

  uint32_t run(HALFVEC_LINE* out, int* count, int room, HALFVEC_POINT** points, int* point_count);

 private:
  // Counts per across position a_lo..a_hi over along l_lo..l_hi.
  void across_profile(const BitView& v, int a_lo, int a_hi, int l_lo, int l_hi, int* out) const {
    std::fill(out, out + (a_hi - a_lo + 1), 0);
    if (d_ == 0) {
      v.add_col_counts(a_lo, a_hi, l_lo, l_hi, out);
    } else {
      for (int y = a_lo; y <= a_hi; ++y) out[y - a_lo] = v.row_count(y, l_lo, l_hi);
    }
  }
  // Counts per along position l_lo..l_hi over across a_lo..a_hi (image).
  void along_profile(int a_lo, int a_hi, int l_lo, int l_hi, int* out) const {
    std::fill(out, out + (l_hi - l_lo + 1), 0);
    if (a_hi < a_lo) return;
    if (d_ == 0) {
      for (int y = l_lo; y <= l_hi; ++y) out[y - l_lo] = image_.row_count(y, a_lo, a_hi);
    } else {
      image_.add_col_counts(l_lo, l_hi, a_lo, a_hi, out);
    }
  }

  bool strip_runs(int s, std::vector<Run>& runs);
  bool pieces_of_run(int s, const std::vector<Run>& runs, size_t j);
  bool make_pieces();
  void estimate_slope();
  int first_near(const StripEntry& st, int across) const;
  int best_next(int strip, const Piece& cur, int slope, bool forward) const;
  bool trace(int room);
  void dotted_ends();
  void refine_end(TLine& line, bool at_start);
  void filter();
  bool ink_between(const TLine& a, const TLine& b) const;
  void join();
  void write_out(HALFVEC_LINE* out, int* count, HALFVEC_POINT** points, int* point_count);

  const BitView& work_;
  const BitView& image_;
  const VCT_PRM& prm_;
  int d_;
  int a0_, a1_, l0_, l1_;
  int nstrips_;
  int slope_ = 0;
  std::vector<Piece> pieces_;
  std::vector<StripEntry> strips_;
  std::vector<TLine> lines_;
  std::vector<int> prof_;  // scratch profile
};

bool Pass::strip_runs(int s, std::vector<Run>& runs) {
  runs.clear();
  const int l_lo = l0_ + s * kStrip;
  const int n = a1_ - a0_ + 1;
  prof_.resize(static_cast<size_t>(std::max(n, kStrip)) + 32);
  across_profile(work_, a0_, a1_, l_lo, l_lo + kStrip - 1, prof_.data());
  if (!find_runs(prof_.data(), n, a0_, prm_, runs, kMaxRunsPerStrip)) return false;
  if (prm_.dilate_rounds < 1 || runs.empty()) return true;

  // The work copy was dilated: measure every run again on the image.
  const int dr = prm_.dilate_rounds;
  std::vector<Run> measured;
  std::vector<Run> found;
  int local[64];
  std::vector<int> big;
  for (const Run& run : runs) {
    const int lo = std::max(run.first - 1, a0_);
    const int hi = std::min(run.last + 1, a1_);
    const int m = hi - lo + 1;
    int* p = local;
    if (m > 64) {
      big.resize(static_cast<size_t>(m));
      p = big.data();
    }
    across_profile(image_, lo, hi, l_lo, l_lo + kStrip - 1, p);
    found.clear();
    find_runs(p, m, lo, prm_, found, kMaxRemeasuredRuns);
    if (!found.empty()) {
      measured.insert(measured.end(), found.begin(), found.end());
    } else {
      Run r = run;
      if (r.last - r.first + 1 > 2 * dr + 1) {
        r.first += dr;
        r.last -= dr;
      }
      measured.push_back(r);
    }
  }
  // Neighbouring runs may measure into the same image run; keep one.
  runs.clear();
  for (const Run& r : measured) {
    if (!runs.empty() && r.first <= runs.back().last) continue;
    runs.push_back(r);
  }
  return runs.size() <= kMaxRunsPerStrip;
}

bool Pass::pieces_of_run(int s, const std::vector<Run>& runs, size_t j) {
  const Run& run = runs[j];
  const int l_lo = l0_ + s * kStrip;
  const int prev_last = j > 0 ? runs[j - 1].last : a0_ - 1;
  const int next_first = j + 1 < runs.size() ? runs[j + 1].first : a1_ + 1;

  int wa = std::max(run.first - 1, a0_);
  int wb = std::min(run.last + 1, a1_);
  if (wb - wa + 1 < 5) {
    const int c = (run.first + run.last) / 2;
    wa = std::max(c - 2, a0_);
    wb = std::min(c + 2, a1_);
  }
  wa = std::max(wa, prev_last + 1);
  wb = std::min(wb, next_first - 1);
  if (wa > wb) return true;

  int A[kStrip];
  along_profile(wa, wb, l_lo, l_lo + kStrip - 1, A);

  const size_t first_piece = pieces_.size();
  std::vector<Seg> segs;
  const int run_width = run.last - run.first + 1;
  bool dotted = false;
  if (prm_.dot_width_max >= run_width) {
    nonzero_runs(A, kStrip, segs);
    // A dash of one black pixel is a speck, not a dot of a printed line:
    // counted, two specks, or a speck beside a stroke, pass for a dotted
    // line, and neighbouring strips of them chain into lines of specks.
    std::erase_if(segs, [&A](const Seg& sg) { return sg.s == sg.e && A[sg.s] == 1; });
    dotted = segs.size() >= 2;
    for (size_t k = 0; dotted && k < segs.size(); ++k) {
      if (segs[k].e - segs[k].s + 1 > prm_.dot_dash_max) dotted = false;
      const int gap = k == 0 ? segs[k].s : segs[k].s - segs[k - 1].e - 1;
      if (gap > prm_.dot_gap_max) dotted = false;
    }
    if (dotted && kStrip - 1 - segs.back().e > prm_.dot_gap_max) dotted = false;
  }
  if (dotted) {
    pieces_.push_back({static_cast<int16_t>(run.first), static_cast<int16_t>(run.last),
                       static_cast<int16_t>(l_lo), static_cast<int16_t>(l_lo + kStrip - 1),
                       static_cast<int16_t>(run.cls), kFlagDotted, 0});
  } else {
    along_runs(A, kStrip, wb - wa + 1, segs);
    if (segs.size() == 1) {
      pieces_.push_back({static_cast<int16_t>(run.first), static_cast<int16_t>(run.last),
                         static_cast<int16_t>(l_lo + segs[0].s), static_cast<int16_t>(l_lo + segs[0].e),
                         static_cast<int16_t>(run.cls), 0, 0});
    } else if (segs.size() > 1) {
      // Several strokes along: measure each on its own small area.
      int ca = std::max(run.first - 5, a0_);
      int cb = std::min(run.last + 5, a1_);
      ca = std::max(ca, prev_last + 1);
      cb = std::min(cb, next_first - 1);
      if (ca <= cb) {
        std::vector<int> prof(static_cast<size_t>(cb - ca + 1));
        std::vector<Run> found;
        for (const Seg& sg : segs) {
          across_profile(image_, ca, cb, l_lo + sg.s, l_lo + sg.e, prof.data());
          found.clear();
          find_runs(prof.data(), cb - ca + 1, ca, prm_, found, kMaxAreaRuns);
          const Run* best = nullptr;
          int best_dist = 0;
          for (const Run& f : found) {
            const int dist = std::abs((f.first + f.last) - (run.first + run.last));
            if (best == nullptr || dist < best_dist) {
              best = &f;
              best_dist = dist;
            }
          }
          if (best != nullptr)
            pieces_.push_back({static_cast<int16_t>(best->first), static_cast<int16_t>(best->last),
                               static_cast<int16_t>(l_lo + sg.s), static_cast<int16_t>(l_lo + sg.e),
                               static_cast<int16_t>(best->cls), 0, 0});
        }
      }
    }
  }
  if (pieces_.size() > first_piece) {
    Piece& first = pieces_[first_piece];
    if ((first.lf - l0_) % kStrip <= 2) first.flags |= kFlagStart;
    Piece& last = pieces_.back();
    if ((last.ll - l0_) % kStrip > 12) last.flags |= kFlagEnd;
  }
  return true;
}

bool Pass::make_pieces() {
  pieces_.reserve(static_cast<size_t>(nstrips_) * 150);
  strips_.assign(static_cast<size_t>(nstrips_), StripEntry{0, 0});
  std::vector<Run> runs;
  for (int s = 0; s < nstrips_; ++s) {
    if (!strip_runs(s, runs)) return false;
    const int first = static_cast<int>(pieces_.size());
    for (size_t j = 0; j < runs.size(); ++j) pieces_of_run(s, runs, j);
    strips_[static_cast<size_t>(s)] = {first, static_cast<int>(pieces_.size()) - first};
  }
  return true;
}

void Pass::estimate_slope() {
  slope_ = 0;
  if (nstrips_ < 4) return;
  int hist[21] = {};
  int samples = 0;
  for (int s = 1; s <= nstrips_ - 2 && samples < 512; ++s) {
    const StripEntry& st = strips_[static_cast<size_t>(s)];
    const StripEntry& nx = strips_[static_cast<size_t>(s + 1)];
    for (int i = st.first; i < st.first + st.count && samples < 512; ++i) {
      const Piece& p = pieces_[static_cast<size_t>(i)];
      if (!(p.flags & kFlagEnd) || p.cls < 1 || p.af <= 7 || p.al > a1_ - 9) continue;
      const Piece* best = nullptr;
      int best_shift = 0;
      for (int k = first_near(nx, p.af - 64); k < nx.first + nx.count; ++k) {
        const Piece& q = pieces_[static_cast<size_t>(k)];
        if (q.af > p.al + 64 + 16) break;
        if (!(q.flags & kFlagStart)) continue;
        if (q.al < p.af - 64 || q.af > p.al + 64) continue;
        if (q.lf - p.ll - 1 > 2) continue;
        const int sft = (q.af + q.al - p.af - p.al + 1) / 2;
        if (best == nullptr || std::abs(sft) < std::abs(best_shift)) {
          best = &q;
          best_shift = sft;
        }
      }
      if (best != nullptr && std::abs(best_shift) <= 10 && best->cls >= 1) {
        ++hist[best_shift + 10];
        ++samples;
      }
    }
  }
  int mode = 0;
  int mode_count = 0;
  for (int sft = -9; sft <= 9; ++sft)
    if (hist[sft + 10] > mode_count) {
      mode_count = hist[sft + 10];
      mode = sft;
    }
  slope_ = mode;
}

// The first piece of a strip that may reach `across` or beyond. Pieces are
// ordered by peak, and the pieces of one peak stay within a few pixels of
// it, so a coarse forward search (16, then 8 pieces at a time) with a margin
// of a peak's width cannot skip a piece that reaches `across`.
int Pass::first_near(const StripEntry& st, int across) const {
  const int end = st.first + st.count;
  const int limit = across - prm_.max_peak_width - 16;
  int k = st.first;
  if (st.count >= 24) {
    while (k + 16 < end && pieces_[static_cast<size_t>(k + 16)].af < limit) k += 16;
    while (k + 8 < end && pieces_[static_cast<size_t>(k + 8)].af < limit) k += 8;
  }
  return k;
}

// The best continuation of `cur` in `strip`: forward looks for a piece that
// starts where cur ends, backward for one that ends where cur starts. The
// expected across shift (of first + last) is 2 x slope. -1 when none.
int Pass::best_next(int strip, const Piece& cur, int slope, bool forward) const {
  if (strip < 0 || strip >= nstrips_) return -1;
  const StripEntry& st = strips_[static_cast<size_t>(strip)];
  const int lo = std::max(cur.af - 64, 0);
  const int hi = std::min(cur.al + 64, a1_ - 1);
  const int thick = cur.al - cur.af + 1;
  int best = -1;
  int best_dev = 0;
  int best_cls = 0;
  for (int k = first_near(st, lo); k < st.first + st.count; ++k) {
    const Piece& q = pieces_[static_cast<size_t>(k)];
    if (q.af > hi + 16) break;
    if (q.cls < 0) continue;
    if (forward ? !(q.flags & kFlagStart) : !(q.flags & kFlagEnd)) continue;
    if (q.al < lo || q.af > hi) continue;
    const int gap = forward ? q.lf - cur.ll - 1 : cur.lf - q.ll - 1;
    if (gap > 2) continue;
    if (std::abs((q.al - q.af + 1) - thick) > 5) continue;
    const int dev = std::abs(q.af + q.al - cur.af - cur.al - 2 * slope);
    if (best < 0 || dev < best_dev || (dev == best_dev && q.cls > best_cls)) {
      best = k;
      best_dev = dev;
      best_cls = q.cls;
    }
  }
  if (best >= 0 && best_dev >= 7) return -1;
  return best;
}

bool Pass::trace(int room) {
  const int c = slope_;
  std::vector<int> back;
  std::vector<int> fwd;
  std::vector<int> chain;
  std::vector<int16_t> classes;
  for (int seed_cls = 2; seed_cls >= prm_.seed_class_min; --seed_cls) {
    for (int s = 0; s < nstrips_; ++s) {
      const StripEntry& st = strips_[static_cast<size_t>(s)];
      for (int i = st.first; i < st.first + st.count; ++i) {
        if (pieces_[static_cast<size_t>(i)].cls != seed_cls) continue;
        // Forward.
        fwd.clear();
        int cur = i;
        int cs = s;
        while ((pieces_[static_cast<size_t>(cur)].flags & kFlagEnd) && cs + 1 < nstrips_) {
          const int nx = best_next(cs + 1, pieces_[static_cast<size_t>(cur)], c, true);
          if (nx < 0) break;
          if (best_next(cs, pieces_[static_cast<size_t>(nx)], -c, false) != cur) break;
          fwd.push_back(nx);
          cur = nx;
          ++cs;
        }
        // Backward.
        back.clear();
        cur = i;
        cs = s;
        while ((pieces_[static_cast<size_t>(cur)].flags & kFlagStart) && cs - 1 >= 0) {
          const int pv = best_next(cs - 1, pieces_[static_cast<size_t>(cur)], -c, false);
          if (pv < 0) break;
          if (best_next(cs, pieces_[static_cast<size_t>(pv)], c, true) != cur) break;
          back.push_back(pv);
          cur = pv;
          --cs;
        }
        chain.assign(back.rbegin(), back.rend());
        chain.push_back(i);
        chain.insert(chain.end(), fwd.begin(), fwd.end());
        classes.clear();
        for (int k : chain) {
          classes.push_back(pieces_[static_cast<size_t>(k)].cls);
          pieces_[static_cast<size_t>(k)].cls = kTakenRejected;
        }

        // Rejection.
        auto dotted = [this](int k) { return (pieces_[static_cast<size_t>(k)].flags & kFlagDotted) != 0; };
        if (chain.size() == 2 && dotted(chain[0]) != dotted(chain[1])) {
          const size_t drop = dotted(chain[0]) ? 0 : 1;
          chain.erase(chain.begin() + static_cast<long>(drop));
          classes.erase(classes.begin() + static_cast<long>(drop));
        }
        bool accept = true;
        if (chain.size() == 1) {
          const Piece& p = pieces_[static_cast<size_t>(chain[0])];
          if (classes[0] == 0 || dotted(chain[0]) || (p.al - p.af) >= (p.ll - p.lf)) accept = false;
        }
        if (accept && static_cast<int>(chain.size()) < prm_.chain_min &&
            std::all_of(classes.begin(), classes.end(), [](int16_t k) { return k == 0; }))
          accept = false;
        if (!accept) continue;

        if (static_cast<int>(lines_.size()) >= room) return false;
        for (int k : chain) pieces_[static_cast<size_t>(k)].cls = kTakenAccepted;
        const Piece& fp = pieces_[static_cast<size_t>(chain.front())];
        const Piece& lp = pieces_[static_cast<size_t>(chain.back())];
        const int kf = (fp.ll - fp.lf + 1 == kStrip) ? 1 : 0;
        const int kl = (lp.ll - lp.lf + 1 == kStrip) ? 1 : 0;
        TLine line;
        line.as = (fp.af + fp.al - c * kf + 1) / 2;
        line.ls = fp.lf;
        line.ae = (lp.af + lp.al + c * kl + 1) / 2;
        line.le = lp.ll;
        int sum = 0;
        for (int k : chain) sum += pieces_[static_cast<size_t>(k)].al - pieces_[static_cast<size_t>(k)].af + 1;
        const int n = static_cast<int>(chain.size());
        line.width = (sum + n / 2) / n;
        line.work = ((fp.flags & kFlagStart) ? 1 : 0) | ((lp.flags & kFlagEnd) ? 2 : 0);
        line.pieces = chain;
        lines_.push_back(std::move(line));
      }
    }
  }
  return true;
}

void Pass::dotted_ends() {
  int A[kStrip];
  std::vector<Seg> segs;
  for (int side = 0; side < 2; ++side) {
    for (TLine& line : lines_) {
      Piece& p = pieces_[static_cast<size_t>(side == 0 ? line.pieces.front() : line.pieces.back())];
      if (!(p.flags & kFlagDotted)) continue;
      const int n = p.ll - p.lf + 1;
      if (n > kStrip || n <= 0) continue;
      along_profile(p.af, p.al, p.lf, p.ll, A);
      along_runs(A, n, p.al - p.af + 1, segs);
      if (segs.empty()) continue;
      if (side == 0) {
        const int v = p.lf + segs.front().s;
        p.lf = static_cast<int16_t>(v);
        if ((v - l0_) % kStrip > 2) line.work &= ~1;
        line.ls = v;
      } else {
        const int v = p.lf + segs.back().e;
        p.ll = static_cast<int16_t>(v);
        if ((v - l0_) % kStrip < 13) line.work &= ~2;
        line.le = v;
      }
    }
  }
}

void Pass::refine_end(TLine& line, bool at_start) {
  const int pi = at_start ? line.pieces.front() : line.pieces.back();
  Piece& p = pieces_[static_cast<size_t>(pi)];
  const int old_end = at_start ? p.lf : p.ll;

  // Extension: a line end cut at a strip boundary may go on a few pixels
  // into a strip where it made no peak of its own.
  const bool open = at_start ? (line.work & 1) != 0 : (line.work & 2) != 0;
  const bool at_edge = at_start ? p.lf <= l0_ : p.ll >= l1_;
  if (open && !at_edge) {
    int near_pos = at_start ? p.lf - 1 : p.ll + 1;
    int far_pos = at_start ? std::max(p.lf - 8, l0_) : std::min(p.ll + 8, l1_);
    const int shift = at_start ? -slope_ : slope_;
    const int aa = std::max(p.af + shift, a0_);
    const int ab = std::min(p.al + shift, a1_);
    const int fs = (far_pos - l0_) / kStrip;
    if (fs >= 0 && fs < nstrips_) {
      const StripEntry& st = strips_[static_cast<size_t>(fs)];
      for (int k = st.first; k < st.first + st.count; ++k) {
        if (k == pi) continue;
        const Piece& q = pieces_[static_cast<size_t>(k)];
        if (q.cls == kTakenRejected) continue;
        if (q.al < aa - 4 || q.af > ab + 4) continue;
        if (at_start) {
          if (q.lf <= near_pos && q.ll >= far_pos) far_pos = std::max(far_pos, q.ll + 1);
        } else {
          if (q.ll >= near_pos && q.lf <= far_pos) far_pos = std::min(far_pos, q.lf - 1);
        }
      }
    }
    const int lo = at_start ? far_pos : near_pos;
    const int hi = at_start ? near_pos : far_pos;
    if (lo <= hi && aa <= ab) {
      int A[kStrip];
      std::vector<Seg> segs;
      const int n = hi - lo + 1;
      along_profile(aa, ab, lo, hi, A);
      along_runs(A, n, ab - aa + 1, segs);
      if (!segs.empty()) {
        if (at_start) {
          const Seg& sg = segs.back();
          if (hi - sg.e - lo < 3) p.lf = static_cast<int16_t>(lo + sg.s);
        } else {
          const Seg& sg = segs.front();
          if (sg.s < 3) p.ll = static_cast<int16_t>(lo + sg.e);
        }
      }
    }
  }

  // Trimming: an end that runs into a solid black area is cut back to the
  // area's edge.
  const int w = prm_.max_width + 2;
  const int centre = (p.af + p.al) / 2;
  const int wa = std::max(centre - w / 2, a0_);
  const int wb = std::min(centre - w / 2 + w - 1, a1_);
  const int n = p.ll - p.lf + 1;
  if (n > 0 && wa <= wb) {
    std::vector<int> C(static_cast<size_t>(n));
    along_profile(wa, wb, p.lf, p.ll, C.data());
    std::vector<int> M(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) {
      int m = C[static_cast<size_t>(i)];
      if (i > 0) m = std::max(m, C[static_cast<size_t>(i - 1)]);
      if (i + 1 < n) m = std::max(m, C[static_cast<size_t>(i + 1)]);
      M[static_cast<size_t>(i)] = m;
    }
    const int need = (prm_.max_width + 1) / 2;
    int stretch = 0;
    for (int step = 0; step < n; ++step) {
      const int i = at_start ? step : n - 1 - step;
      if (M[static_cast<size_t>(i)] >= w) {
        ++stretch;
        continue;
      }
      if (stretch >= need) {
        if (at_start) p.lf = static_cast<int16_t>(p.lf + i);
        else p.ll = static_cast<int16_t>(p.lf + i);
        break;
      }
      stretch = 0;
    }
  }

  const int new_end = at_start ? p.lf : p.ll;
  if (at_start) {
    line.ls = new_end;
    line.as += slope_ * (new_end - old_end) / kStrip;
  } else {
    line.le = new_end;
    line.ae += slope_ * (new_end - old_end) / kStrip;
  }
}

void Pass::filter() {
  std::vector<TLine> kept;
  kept.reserve(lines_.size());
  for (TLine& l : lines_) {
    const int len = l.le - l.ls + 1;
    if (l.width >= len || len < prm_.min_length || l.width > prm_.max_width ||
        len < prm_.min_aspect * l.width)
      continue;
    kept.push_back(std::move(l));
  }
  lines_.swap(kept);
}

// Whether the ink of a line runs unbroken from the end of a to the start of
// b: at every along position between them, at least half of the line's
// width is black on the straight track from one end to the other.
bool Pass::ink_between(const TLine& a, const TLine& b) const {
  const int w = std::max(a.width, 1);
  const int span = b.ls - a.le;
  for (int pos = a.le + 1; pos < b.ls; ++pos) {
    const int centre = a.ae + (b.as - a.ae) * (pos - a.le) / span;
    const int lo = centre - w / 2;  // centres of even widths are rounded up
    const int hi = lo + w - 1;
    int count = 0;
    if (d_ == 0) count = image_.row_count(pos, std::max(lo, a0_), std::min(hi, a1_));
    else image_.add_col_counts(pos, pos, std::max(lo, a0_), std::min(hi, a1_), &count);
    if (2 * count < w) return false;
  }
  return true;
}

void Pass::join() {
  const size_t n = lines_.size();
  if (n < 2) return;
  const int span = l1_ - l0_ + 1;
  // Lines by the along position of their start.
  std::vector<int> head(static_cast<size_t>(span) + 1, 0);
  for (const TLine& l : lines_) ++head[static_cast<size_t>(l.ls - l0_) + 1];
  for (int i = 0; i < span; ++i) head[static_cast<size_t>(i) + 1] += head[static_cast<size_t>(i)];
  std::vector<int> by_start(n);
  {
    std::vector<int> fill(head.begin(), head.end() - 1);
    for (size_t k = 0; k < n; ++k) by_start[static_cast<size_t>(fill[static_cast<size_t>(lines_[k].ls - l0_)]++)] = static_cast<int>(k);
  }
  auto len = [this](size_t k) { return lines_[k].le - lines_[k].ls + 1; };
  std::vector<int> succ(n, -1);
  std::vector<char> is_succ(n, 0);
  // The first line starting at along positions from..to that may follow a.
  auto find_successor = [&](size_t a, int from, int to, bool through_ink) {
    const TLine& A = lines_[a];
    for (int pos = std::max(from, l0_); pos <= std::min(to, l1_); ++pos) {
      for (int e = head[static_cast<size_t>(pos - l0_)]; e < head[static_cast<size_t>(pos - l0_) + 1]; ++e) {
        const size_t b = static_cast<size_t>(by_start[static_cast<size_t>(e)]);
        if (b == a || is_succ[b] || len(b) < prm_.join_min) continue;
        if (len(a) < prm_.join_short && len(b) < prm_.join_short) continue;
        const TLine& B = lines_[b];
        if (std::abs(A.width - B.width) > prm_.width_diff_max) continue;
        if (std::abs(B.as - A.ae) > prm_.join_gap) continue;
        if (through_ink && !ink_between(A, B)) continue;
        return static_cast<int>(b);
      }
    }
    return -1;
  };
  for (size_t a = 0; a < n; ++a) {
    const TLine& A = lines_[a];
    if (len(a) < prm_.join_min) continue;
    int b = find_successor(a, A.le, A.le + prm_.join_gap + 1, false);
    // Where a line crosses another, the work copy spreads the crossing
    // stroke over much of the strip, and the line's peak there keeps little
    // contrast: a speck or a slant beside it, or a crossing stroke of 4
    // pixels at 200 dpi, takes it away, and the trace breaks. The end
    // refinement cannot close such a gap (the trimming cuts an end back to
    // the crossing stroke), but the line's own ink runs on through it, so a
    // gap of up to a strip and a line's width that is inked along the track
    // joins as well.
    if (b < 0) b = find_successor(a, A.le + prm_.join_gap + 2, A.le + kStrip + prm_.max_width + 1, true);
    if (b >= 0) {
      succ[a] = b;
      is_succ[static_cast<size_t>(b)] = 1;
    }
  }
  std::vector<TLine> joined;
  joined.reserve(n);
  for (size_t a = 0; a < n; ++a) {
    if (is_succ[a]) continue;
    TLine line = std::move(lines_[a]);
    size_t steps = 0;
    for (int b = succ[a]; b >= 0 && steps < n; b = succ[static_cast<size_t>(b)], ++steps) {
      TLine& B = lines_[static_cast<size_t>(b)];
      line.pieces.insert(line.pieces.end(), B.pieces.begin(), B.pieces.end());
      line.ae = B.ae;
      line.le = B.le;
      line.work = (line.work & 1) | (B.work & 2);
    }
    joined.push_back(std::move(line));
  }
  lines_.swap(joined);
}

void Pass::write_out(HALFVEC_LINE* out, int* count, HALFVEC_POINT** points, int* point_count) {
  size_t total = 0;
  for (const TLine& l : lines_) total += l.pieces.size() + 1;
  HALFVEC_POINT* pts = total > 0 ? static_cast<HALFVEC_POINT*>(vm_alloc(total * sizeof(HALFVEC_POINT))) : nullptr;
  size_t next = 0;
  for (size_t k = 0; k < lines_.size(); ++k) {
    const TLine& l = lines_[k];
    HALFVEC_LINE& h = out[k];
    if (d_ == 0) {
      h.x1 = static_cast<int16_t>(l.as); h.y1 = static_cast<int16_t>(l.ls);
      h.x2 = static_cast<int16_t>(l.ae); h.y2 = static_cast<int16_t>(l.le);
    } else {
      h.x1 = static_cast<int16_t>(l.ls); h.y1 = static_cast<int16_t>(l.as);
      h.x2 = static_cast<int16_t>(l.le); h.y2 = static_cast<int16_t>(l.ae);
    }
    h.width = static_cast<uint8_t>(l.width);
    h.kind = static_cast<uint8_t>(d_);
    h.work_bits = l.work;
    if (pts == nullptr) {
      h.point_count = 0;
      h.first_point = 0;
      continue;
    }
    h.first_point = static_cast<int32_t>(next);
    h.point_count = static_cast<int16_t>(l.pieces.size() + 1);
    for (int pi : l.pieces) {
      const Piece& p = pieces_[static_cast<size_t>(pi)];
      pts[next++] = {p.af, p.al, static_cast<int16_t>(p.lf + ((p.flags & kFlagDotted) ? HALFVEC_DOTTED : 0))};
    }
    const Piece& lp = pieces_[static_cast<size_t>(l.pieces.back())];
    pts[next++] = {lp.af, lp.al, lp.ll};
  }
  *count = static_cast<int>(lines_.size());
  *points = pts;
  *point_count = pts != nullptr ? static_cast<int>(total) : 0;
}

uint32_t Pass::run(HALFVEC_LINE* out, int* count, int room, HALFVEC_POINT** points, int* point_count) {
  if (nstrips_ > kMaxStrips) return RULEGRID_BAD_ARGUMENT;
  if (!make_pieces()) return RULEGRID_NO_MEMORY;
  estimate_slope();
  if (!trace(room)) return RULEGRID_NO_MEMORY;
  dotted_ends();
  for (TLine& l : lines_) {
    refine_end(l, true);
    refine_end(l, false);
  }
  filter();
  if (prm_.join_pieces) {
    try {
      join();
    } catch (const std::bad_alloc&) {
      // Short of memory the lines simply stay unjoined.
    }
  }
  write_out(out, count, points, point_count);
  return 0;
}

}  // namespace

uint32_t run_pass(const BitView& work, const BitView& image, const VEC_RECT& band, VCT_PRM& prm,
                  int direction, HALFVEC_LINE* lines, int* count, int room,
                  HALFVEC_POINT** points, int* point_count) {
  *count = 0;
  *points = nullptr;
  *point_count = 0;
  try {
    const VCT_PRM bounded = bounded_params(prm);
    Pass pass(work, image, band, bounded, direction);
    return pass.run(lines, count, room, points, point_count);
  } catch (const std::bad_alloc&) {
    *count = 0;
    return RULEGRID_NO_MEMORY;
  }
}

}  // namespace rulegrid
