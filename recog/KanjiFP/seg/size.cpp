// Character size and guide lines: a height per line from groups of units,
// a width per line from the width/height ratios of the whole stretch, a
// pitch walk and even writing, and two least-squares guide lines.
#include <algorithm>
#include <cmath>

#include "recog/KanjiFP/seg/seg.h"
#include "recog/KanjiFP/seg/segutil.h"

using namespace loosehand;

namespace {

// A growable list of samples that fails past the table limit.
template <class T>
class Samples {
 public:
  // Begins a new collection: the count drops to zero, and the buffer is replaced by one of exactly
  // room entries only when the current capacity is smaller, so nothing needs copying.
  int start(int room) {
    n_ = 0;
    if (cap_ >= room) return 0;
    return reserve(room);
  }
  // When full, capacity doubles, starting from at least 1 and never past kSegMaxTable; a full
  // table already at that limit gives kSegTable, a failed allocation kSegMemory, and in both cases
  // the sample is not stored. Example: 300 full samples grow to 600.
  int add(T v) {
    if (n_ == cap_) {
      if (cap_ >= kSegMaxTable) return kSegTable;
      const int r = reserve(std::min(std::max(cap_ * 2, 1), kSegMaxTable));
      if (r != 0) return r;
    }
    buf_[static_cast<size_t>(n_++)] = v;
    return 0;
  }
  int size() const { return n_; }
  T operator[](int i) { return buf_[static_cast<size_t>(i)]; }

 private:
  // On allocation failure the old buffer and capacity stay as they were.
  int reserve(int room) {
    Buffer<T> grown;
    if (!grown.get(static_cast<size_t>(room))) return kSegMemory;
    for (int i = 0; i < n_; ++i) grown[static_cast<size_t>(i)] = buf_[static_cast<size_t>(i)];
    buf_.swap(grown);
    cap_ = room;
    return 0;
  }
  Buffer<T> buf_;
  int cap_ = 0, n_ = 0;
};

// Rounds half up for non-negative sums, e.g. sum 7 over 2 gives (7 + 1) / 2 = 4; count must be
// nonzero.
int rounded_mean(long sum, long count) { return static_cast<int>((sum + count / 2) / count); }

}  // namespace

namespace loosehand {

// One pitch walk of a line with width w: the new width.
int pitch_walk(const SEG_LINECTX& c, int w, const SEG_PARAM& p) {
  // Cuts the line into groups, each starting at a unit's left edge and ending at a unit whose
  // right edge lands near a multiple of w from there; the result is the total group width per
  // cell, rounded.
  const int n = c.unit_count;
  long cells = 0, total = 0;
  int last_cells = 0, last_width = 0;
  for (int i = 0; i < n;) {
    const int x0 = c.units[i].x0;
    long e = x0 + w;
    long t = static_cast<long>(w * p.pitch_tolerance);
    long s = t;
    int group_cells = 1;
    int cur = i;
    int end = n - 1;
    // If no round accepts an end, end stays n - 1 and the group runs to the line's end.
    for (int guard = 0; guard <= n + 1000; ++guard) {
      int best = cur;
      // Scans forward from cur for the unit whose right edge is nearest the expected end e,
      // stopping at the first unit that is no nearer and already past e.
      long best_d = std::labs(c.units[cur].x1 - e);
      for (int j = cur + 1; j < n; ++j) {
        const long d = std::labs(c.units[j].x1 - e);
        if (d < best_d) {
          best = j, best_d = d;
        } else if (c.units[j].x1 > e) {
          break;
        }
      }
      // Accepts within tolerance t, or when the nearest is the line's last unit and overshoots e
      // by less than w * short_cell.
      if (best_d <= t || (best == n - 1 && c.units[best].x1 - e < static_cast<long>(w * p.short_cell))) {
        end = best;
        break;
      }
      // Otherwise the group spans one more cell; the tolerance step scales by pitch_growth each
      // time. Example: w 40, pitch_tolerance 0.2, pitch_growth 1.5 give t = 8, then 20, then 38.
      s = static_cast<long>(p.pitch_growth * s);
      t += s;
      e += w;
      ++group_cells;
      cur = best;
    }
    const int width = c.units[end].x1 - x0 + 1;
    cells += group_cells;
    total += width;
    last_cells = group_cells;
    last_width = width;
    i = end + 1;
  }
  // A trailing group no wider than w * short_group is left out of the average.
  if (cells > 0 && last_width <= static_cast<int>(w * p.short_group)) {
    cells -= last_cells;
    total -= last_width;
  }
  if (cells <= 0) return w;
  // Example: 3 cells over 125 pixels give (1 + 125) / 3 = 42.
  return static_cast<int>((cells / 2 + total) / cells);
}

}  // namespace loosehand

extern "C" {

// For each start unit the union box grows over the following units until too wide or too tall; the
// last union at least min_h tall is that start's sample, which, as union heights never shrink, is
// the tallest allowed. Without samples the adjacent-pair height a is used.
int Seg_calc_height(int count, SEG_LINECTX* contexts, SEG_WORK* work) {
  const SEG_PARAM& p = *work->param;
  for (int l = 0; l < count; ++l) {
    SEG_LINECTX& c = contexts[l];
    const int a = line_height(c.units, c.unit_count);
    const int max_w = static_cast<int>(a * p.height_group_width);
    const int max_h = static_cast<int>(a * p.height_upper);
    const int min_h = static_cast<int>(a * p.height_lower);
    long sum = 0, samples = 0;
    for (int s = 0; s < c.unit_count; ++s) {
      int x0 = c.units[s].x0, x1 = c.units[s].x1, y0 = c.units[s].y0, y1 = c.units[s].y1;
      int sample = -1;
      for (int j = s; j < c.unit_count; ++j) {
        x0 = std::min<int>(x0, c.units[j].x0), x1 = std::max<int>(x1, c.units[j].x1);
        y0 = std::min<int>(y0, c.units[j].y0), y1 = std::max<int>(y1, c.units[j].y1);
        if (x1 - x0 + 1 > max_w || y1 - y0 + 1 > max_h) break;
        if (y1 - y0 + 1 >= min_h) sample = y1 - y0 + 1;
      }
      if (sample >= 0) sum += sample, ++samples;
    }
    c.height = samples > 0 ? rounded_mean(sum, samples) : a;
  }
  return 0;
}

// A run wider than ratio_upper ends its start's scan, since union widths only grow.
int Seg_calc_width(int count, SEG_LINECTX* contexts, SEG_WORK* work) {
  const SEG_PARAM& p = *work->param;
  Samples<float> ratios;
  if (int r = ratios.start(300); r != 0) return r;
  for (int l = 0; l < count; ++l) {
    const SEG_LINECTX& c = contexts[l];
    if (c.height <= 0) continue;
    for (int s = 0; s < c.unit_count; ++s) {
      int x0 = c.units[s].x0, x1 = c.units[s].x1;
      for (int j = s; j < c.unit_count; ++j) {
        x0 = std::min<int>(x0, c.units[j].x0), x1 = std::max<int>(x1, c.units[j].x1);
        const float ratio = static_cast<float>(x1 - x0 + 1) / static_cast<float>(c.height);
        if (ratio > p.ratio_upper) break;
        if (ratio >= p.ratio_lower)
          if (int r = ratios.add(ratio); r != 0) return r;
      }
    }
  }
  // Each ratio is weighted by the sum of 1 / (1 + ratio_spread * d * d) over all others, so
  // clustered ratios dominate. Example: 1.0, 1.0, 2.0 with spread 10 weigh about 1.09, 1.09, 0.18,
  // giving r near 1.08.
  float r = p.default_ratio;
  if (ratios.size() == 1) {
    r = ratios[0];
  } else if (ratios.size() > 1) {
    double wsum = 0, vsum = 0;
    for (int i = 0; i < ratios.size(); ++i) {
      double weight = 0;
      for (int j = 0; j < ratios.size(); ++j) {
        if (j == i) continue;
        const double d = static_cast<double>(ratios[i]) - ratios[j];
        weight += 1.0 / (1.0 + p.ratio_spread * d * d);
      }
      wsum += weight;
      vsum += weight * ratios[i];
    }
    if (wsum > 0) r = static_cast<float>(vsum / wsum);
  }
  Samples<int> widths;
  for (int l = 0; l < count; ++l) {
    SEG_LINECTX& c = contexts[l];
    int w = static_cast<int>(static_cast<float>(c.height) * r);
    if (c.height <= 0 || w <= 0) {
      c.width = std::max(w, 0);
      continue;
    }
    const int lo = static_cast<int>(w * p.width_lower), hi = static_cast<int>(w * p.width_upper);
    if (int e = widths.start(300); e != 0) return e;
    for (int s = 0; s < c.unit_count; ++s) {
      int x0 = c.units[s].x0, x1 = c.units[s].x1;
      for (int j = s; j < c.unit_count; ++j) {
        x0 = std::min<int>(x0, c.units[j].x0), x1 = std::max<int>(x1, c.units[j].x1);
        const int uw = x1 - x0 + 1;
        if (uw > hi) break;
        if (uw >= lo)
          if (int e = widths.add(uw); e != 0) return e;
      }
    }
    // Nearly equal widths (variance below 1) give their rounded mean; otherwise widths far from
    // the guess w are weighted down by squared distance over variance, and the weighted mean is
    // truncated.
    const int n = widths.size();
    if (n == 1) {
      w = widths[0];
    } else if (n > 1) {
      double sum = 0, sq = 0;
      long isum = 0;
      for (int i = 0; i < n; ++i) sum += widths[i], sq += double(widths[i]) * widths[i], isum += widths[i];
      const double mean = sum / n;
      const double variance = sq / n - mean * mean;
      if (variance < 1) {
        w = rounded_mean(isum, n);
      } else {
        double ws = 0, vs = 0;
        for (int i = 0; i < n; ++i) {
          const double d = widths[i] - w;
          const double weight = 1.0 / (1.0 + d * d * p.width_spread / variance);
          ws += weight;
          vs += weight * widths[i];
        }
        w = static_cast<int>(vs / ws);
      }
    }
    // Stops when the relative change is within pitch_converge, e.g. 40 then 42 is 2 / 42, about
    // 0.048.
    for (int it = 0; it < p.pitch_iterations && w > 0; ++it) {
      const int next = pitch_walk(c, w, p);
      const bool settled = next == 0 || std::abs(next - w) / static_cast<float>(next) <= p.pitch_converge;
      w = next;
      if (settled) break;
    }
    c.width = w;
  }
  return Seg_simple_width(count, contexts, work);
}

// Runs of units sharing columns with the growing span become one span, so spans never outnumber
// units.
int Seg_simple_width(int count, SEG_LINECTX* contexts, SEG_WORK* work) {
  const SEG_PARAM& p = *work->param;
  for (int l = 0; l < count; ++l) {
    SEG_LINECTX& c = contexts[l];
    if (c.unit_count == 0) continue;
    // The units merged with the following ones that overlap them.
    struct Span {
      int x0, x1;
    };
    Buffer<Span> spans;
    if (!spans.get(static_cast<size_t>(c.unit_count))) return kSegMemory;
    int n = 0;
    for (int i = 0; i < c.unit_count;) {
      Span s{c.units[i].x0, c.units[i].x1};
      int j = i + 1;
      while (j < c.unit_count && std::min<int>(s.x1, c.units[j].x1) - std::max<int>(s.x0, c.units[j].x0) >= 0) {
        s.x0 = std::min<int>(s.x0, c.units[j].x0), s.x1 = std::max<int>(s.x1, c.units[j].x1);
        ++j;
      }
      spans[static_cast<size_t>(n++)] = s;
      i = j;
    }
    long sum = 0;
    for (int i = 0; i < n; ++i) sum += spans[static_cast<size_t>(i)].x1 - spans[static_cast<size_t>(i)].x0 + 1;
    const int m = rounded_mean(sum, n);
    const int h = c.height;
    const int lo = std::max(static_cast<int>(m * p.even_min_mean), static_cast<int>(h * p.even_min_height));
    const int hi = std::min(static_cast<int>(h * p.even_max_height), static_cast<int>(m * p.even_max_mean));
    const int gap = static_cast<int>(m * p.even_gap);
    // The line counts as evenly written only if every span width lies in [lo, hi] and every gap to
    // the next span is at least gap; then its width becomes the mean span width m.
    bool even = true;
    for (int i = 0; i < n && even; ++i) {
      const Span& s = spans[static_cast<size_t>(i)];
      const int w = s.x1 - s.x0 + 1;
      if (w < lo || w > hi) even = false;
      if (i + 1 < n && spans[static_cast<size_t>(i + 1)].x0 - s.x1 < gap) even = false;
    }
    if (even) c.width = m;
  }
  return 0;
}

// Fits least-squares top and bottom lines over unit centres. The first pass takes only units sized
// within the guide bounds; the second, reached only when none qualified, takes every unit. With no
// units the guide fields stay untouched.
int Seg_calc_baseline(SEG_LINECTX* context, SEG_WORK* work) {
  const SEG_PARAM& p = *work->param;
  SEG_LINECTX& c = *context;
  const int h = c.height;
  const int wlo = static_cast<int>(h * p.guide_width_lo), whi = static_cast<int>(h * p.guide_width_hi);
  const int hlo = static_cast<int>(h * p.guide_height_lo), hhi = static_cast<int>(h * p.guide_height_hi);
  if (c.unit_count > kSegMaxTable) return kSegTable;
  struct Point {
    double x, top, bottom;
  };
  Buffer<Point> points;
  if (!points.get(static_cast<size_t>(std::max(c.unit_count, 1)))) return kSegMemory;
  int n = 0;
  for (int pass = 0; pass < 2 && n == 0; ++pass)
    for (int i = 0; i < c.unit_count; ++i) {
      const SEG_UNIT& u = c.units[i];
      if (pass == 0 && !(u.width >= wlo && u.width <= whi && u.height >= hlo && u.height <= hhi)) continue;
      // The centre is halved in integers before conversion, e.g. 11 and 20 give 15.
      points[static_cast<size_t>(n++)] = Point{static_cast<double>((u.x0 + u.x1) / 2), double(u.y0), double(u.y1)};
    }
  if (n == 0) return 0;
  double sx = 0, sxx = 0, st = 0, sb = 0, sxt = 0, sxb = 0;
  for (int i = 0; i < n; ++i) {
    const Point& q = points[static_cast<size_t>(i)];
    sx += q.x, sxx += q.x * q.x, st += q.top, sb += q.bottom, sxt += q.x * q.top, sxb += q.x * q.bottom;
  }
  // d is zero when all centres share one x: one point gives flat lines through its top and bottom,
  // several give kSegTable.
  const double d = n * sxx - sx * sx;
  if (d == 0) {
    if (n != 1) return kSegTable;
    c.upper_slope = c.lower_slope = 0;
    c.upper_intercept = static_cast<float>(points[0].top);
    c.lower_intercept = static_cast<float>(points[0].bottom);
    return 0;
  }
  c.upper_slope = static_cast<float>((n * sxt - sx * st) / d);
  c.upper_intercept = static_cast<float>((sxx * st - sx * sxt) / d);
  c.lower_slope = static_cast<float>((n * sxb - sx * sb) / d);
  c.lower_intercept = static_cast<float>((sxx * sb - sx * sxb) / d);
  return 0;
}

}  // extern "C"
