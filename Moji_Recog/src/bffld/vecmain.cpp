// Frame-line search: the top and bottom lines of the frame row, then its
// vertical lines, and the list of frame boxes with their corners.
//
// The horizontal lines are found in 32-dot column strips: per strip a row
// profile, its line segments, segments linked from strip to strip into
// lines, the skew from the longest lines, and the pair of lines that best
// fits the expected frame. The vertical lines are found in the column
// profile between the two lines, taken along the skew so that a slanted
// side stays in one column.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <new>

#include "Moji_Recog/src/bffld/bffld.h"
#include "Moji_Recog/src/common/param_row.h"
#include "Moji_Recog/src/ctl/params.h"
#include "Moji_Recog/src/glyphcore_helpers.h"
#include "platform/bitimage.h"

namespace glyphcore {
namespace {

constexpr int kHistBytes = 153088;
constexpr int kHistEntries = kHistBytes / 2;
constexpr int kMaxSegments = 15104;
constexpr int kMaxStripSegments = 254;
constexpr int kMaxLines = 589;
constexpr int kMaxCandidates = 59;
constexpr int kMaxRuns = 1024;
constexpr int kMaxInner = 272;

struct VecSeg {
  int16_t top, bottom;
  int32_t strength;
  int16_t line;
  int16_t strip;
  int16_t length;  // dots of the strip the segment covers
  int16_t spare;
};

struct VecLine {
  int16_t first, last;  // strips
  int16_t strips;       // strips covered
  int16_t last_c2;      // top + bottom of the last segment
  int16_t thick;        // of the last segment
  int16_t spare;
  int32_t dots;         // dots covered along the line
  double n, sx, sy, sxx, sxy, sthick;
};

struct VecCand {
  double centre;  // at the reference column
  double slope;   // rows per dot
  int length;     // dots
  int line;
};

struct VecRun {
  int16_t x0, x1;  // columns along the skew, at the middle row
  int16_t peak;    // per cent of the inner height
  int16_t made_up;
};

struct VecSide {
  VecRun a, b;  // left and right run (the same for a single line)
  bool dbl;
};

// The direction parameter sets for one tolerance step, in dots.
struct VecSet {
  int s0, s1, s3, s4, s5, s6, s7, s12, s16, s18;
  int s21;
  int s23h, s23v;  // thickest line across, horizontal and vertical
  int s24, s25, s28, s29, s30, s31, s32, s38, s39;
};

// The search context and its tables. The line search takes it from the
// work area that the driver hands over.
struct VEC_WORK {
  // window
  int wl, wr, ns, width, height, left_strip;
  int ec, el, er, ew, eh;
  VecSet set;
  int step;
  double slope;
  int16_t skew_table[kVecStrips];
  // horizontal lines, per strip: top line rows and bottom line rows
  int16_t tt[kVecStrips], tb[kVecStrips], bt[kVecStrips], bb[kVecStrips];
  int thickness;
  double top_c, bot_c, top_slope, bot_slope;  // the chosen pair at the window's left
  bool top_made, bot_made;
  // tables
  uint16_t hist[kHistEntries];
  VecSeg seg[kMaxSegments];
  int16_t strip_first[kVecStrips + 1];
  VecLine line[kMaxLines];
  VecCand cand[kMaxCandidates + 1];
  uint16_t column[kVecMaxWidth];
  VecRun run[kMaxRuns];
  VecSide inner[kMaxInner];
};
static_assert(sizeof(VEC_WORK) <= kVecWorkAnnounced, "the line search fits its work area");

int clamp_pct(int v) { return std::clamp(v, 0, 100); }

// Millimetres of a stored double in dots; a value that is not a number or
// lies outside 0 .. 100 mm counts as its bound.
int mm_dots(const uint8_t* table, int index, int resolution) {
  double v = load_f64(table + 32 + 8 * index);
  if (!(v >= 0.0)) v = 0.0;
  if (v > 100.0) v = 100.0;
  return static_cast<int>(v * resolution / 25.4);
}

bool black(const BF_PARAM& p, int x, int y) {
  return plat::bits::get_w(reinterpret_cast<const uint8_t*>(p.bits), p.row_bytes, x, y);
}

int image_width(const BF_PARAM& p) { return p.row_bytes * 8; }

// Builds both direction sets for tolerance step k (4 .. 1, 0 none).
void vec_thresholds(VEC_WORK& w, const BF_PARAM& p, int k) {
  const uint8_t* t = vecextern.data();
  const int xr = p.x_resolution, yr = p.y_resolution;
  VecSet& s = w.set;
  s.s0 = t[0];
  s.s1 = clamp_pct(t[1]);
  s.s3 = t[4];
  s.s4 = t[5];
  s.s5 = t[6];
  s.s6 = t[7];
  s.s7 = t[8];
  s.s12 = clamp_pct(t[15]);
  s.s16 = clamp_pct(t[19]);
  s.s18 = clamp_pct(t[21]);
  const int base = mm_dots(t, 0, yr);
  s.s21 = std::min(k * base / 4, std::max(1, p.height / 2));
  s.s23h = std::max(1, mm_dots(t, 3, yr));
  s.s23v = std::max(1, mm_dots(t, 3, xr));
  s.s24 = mm_dots(t, 4, yr);
  s.s25 = mm_dots(t, 5, yr);
  s.s28 = mm_dots(t, 8, yr);
  s.s29 = mm_dots(t, 9, yr);
  s.s30 = mm_dots(t, 10, xr);
  s.s31 = mm_dots(t, 11, xr);
  s.s32 = std::max(1, mm_dots(t, 12, xr));
  s.s38 = mm_dots(t, 17, xr);
  s.s39 = mm_dots(t, 18, yr);
  w.step = k;
}

// The window of the search from the expected edges and the limits.
void vec_window(VEC_WORK& w, const BF_PARAM& p) {
  const int iw = image_width(p);
  int wl = std::max<int>(p.left - w.set.s38, p.left_limit);
  wl = std::max(0, wl) / 16 * 16;
  int wr = std::min<int>(p.right + w.set.s38, p.right_limit);
  wr = std::min(wr, iw - 1);
  wr = std::min(wr, wl + kVecMaxWidth - 1);
  w.wl = wl;
  w.wr = std::max(wl, wr);
  w.width = w.wr - w.wl + 1;
  w.ns = (w.width + 31) / 32;
  w.height = p.image_height;
  w.left_strip = std::clamp((p.left - wl) / 32, 0, w.ns - 1);
  w.ec = p.centre;
  w.el = p.left;
  w.er = p.right;
  w.ew = std::max(1, p.right - p.left + 1);
  w.eh = std::max<int>(1, p.height);
}

int strip_dots(const VEC_WORK& w, int s) { return std::min(32, w.wr - (w.wl + 32 * s) + 1); }

// Black pixels per row in each 32-dot strip.
int vec_mkhist(VEC_WORK& w, const BF_PARAM& p) {
  if (static_cast<int64_t>(w.ns) * w.height * 2 > kHistBytes) return -87;
  const auto* b = reinterpret_cast<const uint8_t*>(p.bits);
  for (int y = 0; y < w.height; ++y) {
    for (int s = 0; s < w.ns; ++s) {
      const int x0 = w.wl + 32 * s;
      const int x1 = x0 + strip_dots(w, s);
      int n = 0;
      for (int x = x0; x < x1; ++x) n += plat::bits::get_w(b, p.row_bytes, x, y);
      w.hist[s * w.height + y] = static_cast<uint16_t>(n);
    }
  }
  return 0;
}

// Segments of each strip's profile: runs of rows at least half filled to
// the step's share whose sum reaches the share of the strip.
int vec_segments(VEC_WORK& w, int& count) {
  count = 0;
  const int share = w.set.s12 * (w.step + 4) / 8;
  for (int s = 0; s < w.ns; ++s) {
    w.strip_first[s] = static_cast<int16_t>(count);
    const int dots = strip_dots(w, s);
    const int need = std::max(1, dots * share / 100);
    const int low = std::max(1, need / 2);
    const uint16_t* h = &w.hist[s * w.height];
    int here = 0;
    for (int y = 0; y < w.height;) {
      if (h[y] < low) {
        ++y;
        continue;
      }
      int y1 = y;
      int32_t sum = 0;
      int peak = 0;
      while (y1 < w.height && h[y1] >= low) {
        sum += h[y1];
        peak = std::max<int>(peak, h[y1]);
        ++y1;
      }
      const int thick = y1 - y;
      const int32_t strength = thick > w.set.s6 + 2 ? peak : sum;
      if (thick <= w.set.s23h + w.set.s21 && strength >= need) {
        if (++here > kMaxStripSegments) return -93;
        if (count >= kMaxSegments) return -82;
        // A thin line that the skew spreads over two rows covers the sum of
        // them; a thicker one about its sum over all rows but one.
        const int len = std::min(dots, std::max(peak, thick <= 2 ? sum : sum / (thick - 1)));
        w.seg[count++] = {static_cast<int16_t>(y), static_cast<int16_t>(y1 - 1), strength, -1,
                          static_cast<int16_t>(s), static_cast<int16_t>(len), 0};
      }
      y = y1;
    }
  }
  w.strip_first[w.ns] = static_cast<int16_t>(count);
  return 0;
}

void line_add(VecLine& l, const VecSeg& g, int s) {
  const double x = 32.0 * s + 16.0;
  const double c = (g.top + g.bottom) / 2.0;
  l.n += 1;
  l.sx += x;
  l.sy += c;
  l.sxx += x * x;
  l.sxy += x * c;
  l.sthick += g.bottom - g.top + 1;
  l.last = static_cast<int16_t>(s);
  l.strips = static_cast<int16_t>(l.strips + 1);
  l.last_c2 = static_cast<int16_t>(g.top + g.bottom);
  l.dots += g.length;
  l.thick = static_cast<int16_t>(g.bottom - g.top + 1);
}

double line_slope(const VecLine& l) {
  const double d = l.n * l.sxx - l.sx * l.sx;
  if (l.n < 2 || d <= 0) return 0.0;
  return (l.n * l.sxy - l.sx * l.sy) / d;
}

// The line's centre row at window column x.
double line_at(const VecLine& l, double x, double slope) {
  return l.sy / l.n + slope * (x - l.sx / l.n);
}

// Links the segments of neighbouring strips into lines; a line may skip up
// to two strips (a broken line). Within a strip the closest continuations
// are linked first: a line that has lost its own ink there (the bottoms of
// a row of characters above a frame line) takes no segment that continues
// another line better, and so does not drift onto that line.
int vec_conect(VEC_WORK& w, int segments, int& lines) {
  lines = 0;
  const int allow = std::max(2, w.set.s24 + w.set.s25) * 2;  // in half rows
  struct Link {
    int cost, off, line, seg;
  };
  // The continuations of one strip; a segment lies within reach of a few
  // lines at most, so only a page of noise fills this, and a continuation
  // left out then starts a line of its own.
  Link links[1024];
  for (int s = 0; s < w.ns; ++s) {
    for (int gap = 1; gap <= 3; ++gap) {
      int nl = 0;
      for (int li = 0; li < lines; ++li) {
        const VecLine& l = w.line[li];
        if (l.last != s - gap) continue;
        for (int g = w.strip_first[s]; g < w.strip_first[s + 1]; ++g) {
          const VecSeg& sg = w.seg[g];
          if (sg.line >= 0) continue;
          const int off = std::abs(sg.top + sg.bottom - l.last_c2);
          const int cost = off + 2 * std::abs(sg.bottom - sg.top + 1 - l.thick);
          if (off > allow + 2 * (gap - 1)) continue;
          if (nl < 1024) links[nl++] = {cost, off, li, g};
        }
      }
      // Cheapest first, then the smaller offset; between equal links of one
      // line the later segment, between lines the earlier line.
      std::stable_sort(links, links + nl, [](const Link& a, const Link& b) {
        if (a.cost != b.cost) return a.cost < b.cost;
        if (a.off != b.off) return a.off < b.off;
        if (a.line != b.line) return a.line < b.line;
        return a.seg > b.seg;
      });
      for (int i = 0; i < nl; ++i) {
        const Link& k = links[i];
        VecLine& l = w.line[k.line];
        VecSeg& sg = w.seg[k.seg];
        if (sg.line >= 0 || l.last >= s) continue;
        sg.line = static_cast<int16_t>(k.line);
        line_add(l, sg, s);
      }
    }
    for (int g = w.strip_first[s]; g < w.strip_first[s + 1]; ++g) {
      if (w.seg[g].line >= 0) continue;
      if (lines >= kMaxLines) return -81;
      VecLine& l = w.line[lines];
      l = VecLine{};
      l.first = static_cast<int16_t>(s);
      w.seg[g].line = static_cast<int16_t>(lines);
      line_add(l, w.seg[g], s);
      ++lines;
    }
  }
  (void)segments;
  return lines == 0 ? -92 : 0;
}

int line_length(const VecLine& l, bool strips) { return strips ? 32 * l.strips : l.dots; }

// Lines long enough for the frame row.
bool line_kept(const VEC_WORK& w, const VecLine& l, uint32_t mode) {
  const int span = l.last - l.first + 1;
  if (static_cast<int64_t>(line_length(l, false)) * 100 < static_cast<int64_t>(w.set.s1) * w.ew) return false;
  const int share = (mode & kBfStripLengths) != 0 ? w.set.s16 : 50;
  return l.strips * 100 >= share * span;
}

// The skew from the longest line above and below the expected centre.
void vec_skew(VEC_WORK& w, int lines, uint32_t mode, BF_VECOUT* out) {
  int up = -1, down = -1;
  const double ref = 32.0 * w.left_strip + 16.0;
  for (int i = 0; i < lines; ++i) {
    const VecLine& l = w.line[i];
    if (!line_kept(w, l, mode)) continue;
    const double c = line_at(l, ref, line_slope(l));
    int& pick = c <= w.ec ? up : down;
    if (pick < 0 || l.strips > w.line[pick].strips) pick = i;
  }
  double slope = 0.0;
  if (up >= 0 && down >= 0) {
    const double a = line_slope(w.line[up]);
    const double b = line_slope(w.line[down]);
    slope = std::abs(a - b) < 0.02 ? (a + b) / 2 : line_slope(w.line[w.line[up].strips >= w.line[down].strips ? up : down]);
  } else if (up >= 0 || down >= 0) {
    slope = line_slope(w.line[up >= 0 ? up : down]);
  }
  slope = std::clamp(slope, -0.035, 0.035);
  w.slope = slope;
  for (int s = 0; s < kVecStrips; ++s)
    w.skew_table[s] = static_cast<int16_t>(std::lround(slope * 32.0 * s));
  if (std::abs(slope) < 32.0 / 32767.0) {
    out->skew = 4096;
  } else {
    out->skew = static_cast<int16_t>(std::clamp<long>(std::lround(32.0 / slope), -32767, 32767));
  }
}

struct PairCost {
  int64_t cost;
  int top, bottom;
};

// Pairs a top and a bottom candidate; the index of the winner in `cand`
// order through top/bottom, 0 found, 1 retry with strip lengths, -1 none.
int vec_pair(VEC_WORK& w, int ncand, uint32_t mode, bool strips, int& top, int& bottom) {
  PairCost best[10];
  int kept = 0;
  const bool boxed = (mode & kBfNotBoxed) == 0;
  for (int t = 0; t < ncand; ++t) {
    for (int b = t + 1; b < ncand; ++b) {
      if (w.cand[b].centre < w.cand[t].centre + 2) continue;
      const VecCand& a = w.cand[t];
      const VecCand& c = w.cand[b];
      const int lt = strips ? 32 * w.line[a.line].strips : a.length;
      const int lb = strips ? 32 * w.line[c.line].strips : c.length;
      const double dist = c.centre - a.centre;
      const int64_t short_t = std::max(0, w.ew - lt) * 100 / w.ew;
      const int64_t short_b = std::max(0, w.ew - lb) * 100 / w.ew;
      const int64_t diff = std::abs(lt - lb) * 100 / w.ew;
      const int64_t off =
          static_cast<int64_t>(std::abs((a.centre + c.centre) / 2 - w.ec) * 100 / std::max(1, w.height));
      const int64_t dev = boxed ? static_cast<int64_t>(std::abs(dist - w.eh) * 100 / w.eh)
                                : static_cast<int64_t>(dist);
      const int64_t cost = w.set.s3 * (short_t + short_b + diff) + w.set.s4 * off + w.set.s5 * dev;
      PairCost pc{cost, t, b};
      int at = kept < 10 ? kept++ : 10;
      if (at == 10) {
        if (cost >= best[9].cost) continue;
        at = 9;
      }
      best[at] = pc;
      while (at > 0 && best[at].cost < best[at - 1].cost) {
        std::swap(best[at], best[at - 1]);
        --at;
      }
    }
  }
  if (kept == 0) return -1;
  if (!boxed) {
    top = best[0].top;
    bottom = best[0].bottom;
    return 0;
  }
  for (int i = 0; i < kept; ++i) {
    const double dev = std::abs(w.cand[best[i].bottom].centre - w.cand[best[i].top].centre - w.eh);
    if (dev > w.set.s28) continue;
    top = best[i].top;
    bottom = best[i].bottom;
    return dev > w.set.s29 ? 1 : 0;
  }
  return -1;
}

// Follows one line strip by strip: its top and bottom rows per strip.
// Strips where a stroke lies on the line, or the line is broken, take the
// line's own thickness on the straight line through the clean strips.
void vec_follow(VEC_WORK& w, double c_left, double slope, int16_t* top, int16_t* bottom) {
  const int reach = w.set.s23h + 2;
  int thick[kVecStrips];
  int found = 0;
  for (int s = 0; s < w.ns; ++s) {
    const double c = c_left + slope * 32.0 * (s - w.left_strip);
    const int low = std::max(1, strip_dots(w, s) / 3);
    const uint16_t* h = &w.hist[s * w.height];
    const int ci = static_cast<int>(std::lround(c));
    int best_t = -1, best_b = -1, best_d = 0;
    for (int y = std::max(0, ci - reach); y <= std::min(w.height - 1, ci + reach); ++y) {
      if (h[y] < low) continue;
      int y1 = y;
      while (y1 + 1 < w.height && h[y1 + 1] >= low) ++y1;
      const int d = ci < y ? y - ci : (ci > y1 ? ci - y1 : 0);
      if (best_t < 0 || d < best_d) {
        best_t = y;
        best_b = y1;
        best_d = d;
      }
      y = y1;
    }
    top[s] = static_cast<int16_t>(best_t);
    bottom[s] = static_cast<int16_t>(best_b);
    thick[s] = best_t >= 0 ? best_b - best_t + 1 : 0;
    if (best_t >= 0) ++found;
  }
  // The line's thickness: the median over the strips that hold it.
  int sorted[kVecStrips];
  int m = 0;
  for (int s = 0; s < w.ns; ++s)
    if (thick[s] > 0) sorted[m++] = thick[s];
  int mt = 1;
  if (m > 0) {
    std::nth_element(sorted, sorted + m / 2, sorted + m);
    mt = std::max(1, sorted[m / 2]);
  }
  // The straight line through the strips of that thickness.
  double n = 0, sx = 0, sy = 0, sxx = 0, sxy = 0;
  for (int s = 0; s < w.ns; ++s) {
    if (thick[s] <= 0 || thick[s] > mt + 1) continue;
    const double x = s, c = (top[s] + bottom[s]) / 2.0;
    n += 1;
    sx += x;
    sy += c;
    sxx += x * x;
    sxy += x * c;
  }
  double fit_a = c_left - slope * 32.0 * w.left_strip, fit_b = slope * 32.0;
  if (n >= 2 && n * sxx - sx * sx > 0) {
    fit_b = (n * sxy - sx * sy) / (n * sxx - sx * sx);
    fit_a = (sy - fit_b * sx) / n;
  } else if (n == 1) {
    fit_a = sy - fit_b * sx;
  }
  (void)found;
  for (int s = 0; s < w.ns; ++s) {
    const double fc = fit_a + fit_b * s;
    const bool clean = thick[s] > 0 && thick[s] <= mt + 1 && std::abs((top[s] + bottom[s]) / 2.0 - fc) <= 1.5;
    if (clean) continue;
    const int t = static_cast<int>(std::lround(fc - (mt - 1) / 2.0));
    top[s] = static_cast<int16_t>(std::clamp(t, 0, w.height - 1));
    bottom[s] = static_cast<int16_t>(std::clamp(t + mt - 1, 0, w.height - 1));
  }
}

// A line's edge row at image column x, between the strip middles.
int edge_at(const VEC_WORK& w, const int16_t* e, int x) {
  const double u = (x - w.wl - 16) / 32.0;
  int s0 = static_cast<int>(std::floor(u));
  if (s0 < 0) {
    return static_cast<int>(std::lround(e[0] + w.slope * (x - w.wl - 16)));
  }
  if (s0 >= w.ns - 1) {
    return static_cast<int>(std::lround(e[w.ns - 1] + w.slope * (x - w.wl - 16 - 32.0 * (w.ns - 1))));
  }
  const double f = u - s0;
  return static_cast<int>(std::lround(e[s0] * (1 - f) + e[s0 + 1] * f));
}

// Top and bottom lines: 0, or a negative code.
int vec_hsearch(VEC_WORK& w, const BF_PARAM& p, BF_PARAM& work_param, BF_VECOUT* out) {
  if (int rc = vec_mkhist(w, p); rc != 0) return rc;
  int segments = 0;
  if (int rc = vec_segments(w, segments); rc != 0) return rc;
  int lines = 0;
  if (int rc = vec_conect(w, segments, lines); rc != 0) return rc;
  uint32_t mode = work_param.mode;
  if ((mode & kBfStripMeasure) != 0) mode |= kBfStripLengths;
  work_param.mode = mode;
  vec_skew(w, lines, mode, out);
  const double ref = 32.0 * w.left_strip + 16.0;
  int ncand = 0;
  for (int i = 0; i < lines; ++i) {
    const VecLine& l = w.line[i];
    if (!line_kept(w, l, mode)) continue;
    if (ncand >= kMaxCandidates) return -83;
    const double sl = l.n >= 3 ? line_slope(l) : w.slope;
    w.cand[ncand++] = {std::clamp(line_at(l, ref, sl), 0.0, w.height - 1.0), sl, line_length(l, false), i};
  }
  if (ncand == 0) return -84;
  std::sort(w.cand, w.cand + ncand, [](const VecCand& a, const VecCand& b) { return a.centre < b.centre; });
  int top = -1, bottom = -1;
  int rc = vec_pair(w, ncand, mode, false, top, bottom);
  if (rc == 1) {
    work_param.mode |= kBfStripLengths;
    rc = vec_pair(w, ncand, work_param.mode, true, top, bottom);
    if (rc == 1) return -1;
  }
  w.top_made = w.bot_made = false;
  if (rc < 0) {
    bool has_top = false, has_bottom = false;
    if (ncand == 1) (w.cand[0].centre <= w.ec ? has_top : has_bottom) = true;
    if ((mode & (kBfHlinesFirst | kBfSegmentMode)) != 0) {
      // vec_line_choice and vec_line_copy: the longest line, and the other
      // one made up at the expected height from it.
      int best = -1;
      for (int i = 0; i < ncand; ++i)
        if (best < 0 || w.cand[i].length > w.cand[best].length) best = i;
      if (best < 0) return -100;
      const VecCand c = w.cand[best];
      if (c.centre <= w.ec) {
        w.top_c = c.centre;
        w.bot_c = c.centre + w.eh;
        w.bot_made = true;
      } else {
        w.bot_c = c.centre;
        w.top_c = c.centre - w.eh;
        w.top_made = true;
      }
      if (w.top_c < 0 || w.bot_c > w.height - 1) return -100;
      w.top_slope = w.bot_slope = w.slope;
    } else if (has_top && !has_bottom) {
      out->displacement = static_cast<int16_t>(w.cand[0].centre / 2);
      return 1;
    } else if (has_bottom && !has_top) {
      out->displacement = static_cast<int16_t>(-(w.height - 1 - w.cand[ncand - 1].centre) / 2);
      return 2;
    } else {
      return -86;
    }
  } else {
    w.top_c = w.cand[top].centre;
    w.bot_c = w.cand[bottom].centre;
    w.top_slope = w.slope;
    w.bot_slope = w.slope;
  }
  vec_follow(w, w.top_c, w.top_slope, w.tt, w.tb);
  vec_follow(w, w.bot_c, w.bot_slope, w.bt, w.bb);
  int sum = 0;
  for (int s = 0; s < w.ns; ++s) {
    if (w.tb[s] >= w.bt[s]) return -99;
    sum += (w.tb[s] - w.tt[s] + 1) + (w.bb[s] - w.bt[s] + 1);
  }
  int thick = sum / (2 * w.ns);
  if (thick > w.set.s23h + w.set.s21) thick = 0;
  w.thickness = std::max(1, thick);
  return 0;
}

// Rows between the two lines at column x (along the skew, from the middle).
int shift_at(const VEC_WORK& w, int y, int ymid) {
  return static_cast<int>(std::lround(-w.slope * (y - ymid)));
}

// Column profile between the lines and its runs of line-like columns.
int vec_columns(VEC_WORK& w, const BF_PARAM& p, int pct, int& ymid, int& nrun) {
  const int x_mid = (w.wl + w.wr) / 2;
  ymid = (edge_at(w, w.tb, x_mid) + edge_at(w, w.bt, x_mid)) / 2;
  const int iw = image_width(p);
  nrun = 0;
  int start = -1, peak = 0;
  for (int x = w.wl; x <= w.wr + 1; ++x) {
    int ratio = 0;
    if (x <= w.wr) {
      const int ya = edge_at(w, w.tb, x) + 2;
      const int yb = edge_at(w, w.bt, x) - 2;
      const int hh = yb - ya + 1;
      int n = 0;
      if (hh >= 3) {
        for (int y = std::max(0, ya); y <= std::min(w.height - 1, yb); ++y) {
          const int xx = x + shift_at(w, y, ymid);
          if (xx >= 0 && xx < iw && black(p, xx, y)) ++n;
        }
        ratio = n * 100 / hh;
      }
      w.column[x - w.wl] = static_cast<uint16_t>(ratio);
    }
    if (x <= w.wr && ratio >= pct) {
      if (start < 0) {
        start = x;
        peak = 0;
      }
      peak = std::max(peak, ratio);
    } else if (start >= 0) {
      if (x - start <= w.set.s23v + 1) {
        if (nrun >= kMaxRuns) return -82;
        w.run[nrun++] = {static_cast<int16_t>(start), static_cast<int16_t>(x - 1),
                         static_cast<int16_t>(peak), 0};
      }
      start = -1;
    }
  }
  return 0;
}

double run_centre(const VecRun& r) { return (r.x0 + r.x1) / 2.0; }

// The end line nearest the outside within the search width of an expected
// edge; -1 when none.
int vec_vline(const VEC_WORK& w, int nrun, int expected, bool leftmost) {
  int pick = -1;
  for (int i = 0; i < nrun; ++i) {
    const double c = run_centre(w.run[i]);
    if (std::abs(c - expected) > w.set.s30) continue;
    if (pick < 0 || (leftmost ? c < run_centre(w.run[pick]) : c > run_centre(w.run[pick]))) pick = i;
  }
  return pick;
}

BF_POINT pt(int x, int y, const VEC_WORK& w, int iw) {
  return {static_cast<int16_t>(std::clamp(x, 0, iw - 1)),
          static_cast<int16_t>(std::clamp(y, 0, w.height - 1))};
}

// Boxes from the lines; the number of boxes or -95.
int vec_box_build(const VEC_WORK& w, const BF_PARAM& p, const VecRun& left, const VecRun& right,
                  int n, int ymid, BF_BOX* list) {
  const int iw = image_width(p);
  for (int i = 0; i < n; ++i) {
    const VecRun& a = i == 0 ? left : w.inner[i - 1].b;
    const VecRun& b = i == n - 1 ? right : w.inner[i].a;
    BF_BOX& box = list[i];
    box = BF_BOX{};
    // A corner: column of the side at the row of the line there.
    auto corner = [&](int col, const int16_t* e, int dy) {
      int x = col;
      int y = edge_at(w, e, x) + dy;
      x = col + shift_at(w, y, ymid);
      y = edge_at(w, e, x) + dy;
      return pt(col + shift_at(w, y, ymid), y, w, iw);
    };
    box.corner[kInnerTopLeft] = corner(a.x1 + 1, w.tb, 1);
    box.corner[kOuterTopLeft] = corner(a.x0, w.tt, 0);
    box.corner[kInnerBottomLeft] = corner(a.x1 + 1, w.bt, -1);
    box.corner[kOuterBottomLeft] = corner(a.x0, w.bb, 0);
    box.corner[kInnerBottomRight] = corner(b.x0 - 1, w.bt, -1);
    box.corner[kOuterBottomRight] = corner(b.x1, w.bb, 0);
    box.corner[kInnerTopRight] = corner(b.x0 - 1, w.tb, 1);
    box.corner[kOuterTopRight] = corner(b.x1, w.tt, 0);
    const int mid = (a.x1 + b.x0) / 2;
    const int ms = std::clamp((mid - w.wl) / 32, 0, w.ns - 1);
    box.width_top = static_cast<uint8_t>(std::clamp(w.top_made ? 0 : w.tb[ms] - w.tt[ms] + 1, 0, 255));
    box.width_bottom = static_cast<uint8_t>(std::clamp(w.bot_made ? 0 : w.bb[ms] - w.bt[ms] + 1, 0, 255));
    box.width_left = static_cast<uint8_t>(a.made_up ? 0 : std::clamp(a.x1 - a.x0 + 1, 0, 255));
    box.width_right = static_cast<uint8_t>(b.made_up ? 0 : std::clamp(b.x1 - b.x0 + 1, 0, 255));
    box.left_state = a.made_up ? kLineMadeUp : 0;
    box.right_state = b.made_up ? kLineMadeUp : 0;
    if (!a.made_up) box.flags |= kBoxLeftFound; else box.absent |= kAbsentLeft;
    if (!b.made_up) box.flags |= kBoxRightFound; else box.absent |= kAbsentRight;
    if (w.top_made) box.absent |= kAbsentTop;
    if (w.bot_made) box.absent |= kAbsentBottom;
    const BF_POINT* k = box.corner;
    if (k[kInnerTopLeft].x >= k[kInnerTopRight].x || k[kInnerBottomLeft].x >= k[kInnerBottomRight].x ||
        k[kInnerTopLeft].y >= k[kInnerBottomLeft].y || k[kInnerTopRight].y >= k[kInnerBottomRight].y)
      return -95;
  }
  list[n - 1].flags |= kBoxLast;
  if ((p.mode & kBfOpenEnds) != 0) {
    list[0].flags |= kBoxOpenFirst;
    list[n - 1].flags |= kBoxOpenLast;
  }
  return n;
}

// Vertical lines for both layouts; the number of boxes (in `list` for the
// kept layout) or a negative code.
int vec_vsearch(VEC_WORK& w, const BF_PARAM& p, int layouts, BF_BOX* list, int n) {
  const int pct = 50 + 10 * (std::max(1, w.step) - 1);
  int ymid = 0, nrun = 0;
  if (int rc = vec_columns(w, p, pct, ymid, nrun); rc != 0) return rc;
  const uint32_t mode = p.mode;
  const int li = vec_vline(w, nrun, w.el, true);
  const int ri = vec_vline(w, nrun, w.er, false);
  VecRun left{}, right{};
  if (li < 0 && ri < 0) return (mode & kBfSegmentMode) != 0 ? -101 : -92;
  const int lw = std::max(1, w.set.s23v / 2);
  if (li >= 0) {
    left = w.run[li];
  } else {
    const int c = static_cast<int>(run_centre(w.run[ri])) - w.ew;
    left = {static_cast<int16_t>(c - lw / 2), static_cast<int16_t>(c - lw / 2 + lw - 1), 0, 1};
  }
  if (ri >= 0 && ri != li) {
    right = w.run[ri];
  } else {
    const int c = static_cast<int>(run_centre(left)) + w.ew;
    right = {static_cast<int16_t>(c - lw / 2), static_cast<int16_t>(c - lw / 2 + lw - 1), 0, 1};
  }
  if (right.x0 <= left.x1) return -92;
  // The frame's centre at its middle column.
  const int fm = (left.x0 + right.x1) / 2;
  // The frame's centre row, measured as the displacement is.
  const int fc = (edge_at(w, w.tb, fm) + 1 + edge_at(w, w.bt, fm) - 1 + 1) / 2;
  if (std::abs(fc - w.ec) > w.set.s39) return -96;
  // Inner lines at the pitch.
  const double pitch = (run_centre(right) - run_centre(left)) / n;
  const double tol = std::max(2.0, pitch / 3);
  double prev = run_centre(left);
  int singles = 0, doubles = 0;
  if (n - 1 > kMaxInner) return -94;
  for (int i = 0; i + 1 < n; ++i) {
    const double pos = prev + pitch;
    int best = -1;
    for (int r = 0; r < nrun; ++r) {
      if (r == li || r == ri) continue;
      const double c = run_centre(w.run[r]);
      if (std::abs(c - pos) > tol) continue;
      if (best < 0 || std::abs(c - pos) < std::abs(run_centre(w.run[best]) - pos)) best = r;
    }
    VecSide& side = w.inner[i];
    if (best < 0) {
      const int c = static_cast<int>(std::lround(pos));
      side.a = {static_cast<int16_t>(c - lw / 2), static_cast<int16_t>(c - lw / 2 + lw - 1), 0, 1};
      side.b = side.a;
      side.dbl = false;
    } else {
      // A partner run within the double-line reach makes a double line.
      int partner = -1;
      const VecRun& r0 = w.run[best];
      for (int r = 0; r < nrun; ++r) {
        if (r == best || r == li || r == ri) continue;
        const VecRun& q = w.run[r];
        const int gap = q.x0 > r0.x1 ? q.x0 - r0.x1 - 1 : r0.x0 - q.x1 - 1;
        if (gap < 1 || gap > w.set.s32) continue;
        if (std::abs(run_centre(q) - pos) > tol) continue;
        if (partner < 0 || std::abs(run_centre(q) - pos) < std::abs(run_centre(w.run[partner]) - pos)) partner = r;
      }
      if (partner >= 0) {
        const VecRun& q = w.run[partner];
        side.a = q.x0 < r0.x0 ? q : r0;
        side.b = q.x0 < r0.x0 ? r0 : q;
        side.dbl = true;
        ++doubles;
      } else {
        side.a = side.b = r0;
        side.dbl = false;
        ++singles;
      }
    }
    if (side.b.x1 >= right.x0) return -94;
    prev = (side.a.x0 + side.b.x1) / 2.0;
  }
  // Layouts: 1 single shared lines, 2 double lines.
  int found = 0, fit_found = 0, layout_found = 0;
  const bool loose = (mode & (kBfSegmentMode | kBfInnerBoxes | kBfDoubleOnly | kBfLooseEnds)) != 0;
  for (int li2 = layouts - 1; li2 >= 0; --li2) {
    const int layout = li2 == 0 ? ((layouts == 1 && (mode & kBfDoubleOnly) != 0) ? 2 : 1) : 2;
    ocr_log(7, kTraceVec, 1, layout);
    if (n > 1 && !loose) {
      if (singles + doubles == 0) continue;
      if (layout == 2 && singles > doubles) continue;
      if (layout == 1 && doubles > singles) continue;
    }
    const int fit = layout == 2 ? singles : doubles;
    BF_BOX* own = list + static_cast<size_t>(n) * layout;
    const int got = vec_box_build(w, p, left, right, n, ymid, own);
    if (got <= 0) {
      if (found == 0) found = got;
      continue;
    }
    if (found <= 0 || (layout == 2 && fit <= fit_found) ||
        (layout == 1 && layout_found == 2 && fit < fit_found)) {
      found = got;
      fit_found = fit;
      layout_found = layout;
    }
  }
  if (found <= 0) return found < 0 ? found : -97;
  std::memmove(list, list + static_cast<size_t>(n) * layout_found, sizeof(BF_BOX) * n);
  return found;
}

// Erases the horizontal lines found, as one box spanning the window.
int vec_hline_erase(VEC_WORK& w, BF_PARAM& p) {
  BF_BOX box{};
  const int iw = image_width(p);
  const int l = w.wl, r = w.wr;
  box.corner[kOuterTopLeft] = pt(l, edge_at(w, w.tt, l), w, iw);
  box.corner[kInnerTopLeft] = pt(l, edge_at(w, w.tb, l) + 1, w, iw);
  box.corner[kInnerBottomLeft] = pt(l, edge_at(w, w.bt, l) - 1, w, iw);
  box.corner[kOuterBottomLeft] = pt(l, edge_at(w, w.bb, l), w, iw);
  box.corner[kOuterTopRight] = pt(r, edge_at(w, w.tt, r), w, iw);
  box.corner[kInnerTopRight] = pt(r, edge_at(w, w.tb, r) + 1, w, iw);
  box.corner[kInnerBottomRight] = pt(r, edge_at(w, w.bt, r) - 1, w, iw);
  box.corner[kOuterBottomRight] = pt(r, edge_at(w, w.bb, r), w, iw);
  const int ms = w.ns / 2;
  box.width_top = static_cast<uint8_t>(std::clamp(w.tb[ms] - w.tt[ms] + 1, 1, 255));
  box.width_bottom = static_cast<uint8_t>(std::clamp(w.bb[ms] - w.bt[ms] + 1, 1, 255));
  box.width_left = box.width_right = 1;  // sides kept: their erase bits are clear
  box.flags = kBoxEraseTop | kBoxEraseBottom | kBoxLast;
  BF_ERSPARAM e{p.x_resolution, p.y_resolution, 1, static_cast<uint16_t>(std::min(iw, 0xFFFF)),
                p.image_height, p.p5, p.bits, &box};
  if (ers_main(&e) != 0) return -102;
  p.mode |= kBfHlinesErased;
  return 0;
}

}  // namespace

int vec_main(BF_PARAM* param, BF_VECOUT* out, void* work) {
  BF_PARAM& p = *param;
  ocr_log(7, kTraceVec, 0, p.boxes);
  *out = BF_VECOUT{};
  auto finish = [&](int result) {
    out->result = static_cast<int16_t>(result);
    ocr_log(0, kTraceVec, 0x80, result);
    return result;
  };
  const int iw = image_width(p);
  if (p.bits == nullptr || p.box_list == nullptr || p.boxes == 0 || iw <= 0 || p.image_height == 0 ||
      p.right < p.left || p.left >= iw) {
    out->hresult = -92;
    return finish(3);
  }
  VEC_WORK& w = *new (work) VEC_WORK;
  const uint32_t mode = p.mode;
  // 1. Layouts to try.
  int layouts = 2;
  if ((mode & (kBfHandOptions | kBfInnerBoxes)) != 0 || p.boxes == 1 || (mode & kBfDoubleOnly) != 0)
    layouts = 1;
  const int n = p.boxes;
  // 2. Horizontal search at four tolerance steps.
  int h = -92;
  int hstep = 0, vstep = 0;
  for (int k = 4; k >= 1; --k) {
    hstep = k;
    vec_thresholds(w, p, k);
    vec_window(w, p);
    h = vec_hsearch(w, p, p, out);
    if (h == 0) break;
  }
  out->hresult = static_cast<int16_t>(h);
  if (h != 0) return finish(h < 0 ? 3 : h);
  // 3. Vertical search.
  int v = -92;
  auto vertical = [&]() {
    for (int k = 4; k >= 1; --k) {
      const int keep_thick = w.thickness;
      vec_thresholds(w, p, k);
      w.thickness = keep_thick;
      v = vec_vsearch(w, p, layouts, p.box_list, n);
      vstep = k;
      if (v > 0) return;
    }
  };
  if ((mode & kBfHlinesFirst) == 0) vertical();
  // 4. Horizontal lines erased first.
  if ((p.mode & kBfHlinesErased) == 0 &&
      ((mode & kBfHlinesFirst) != 0 || ((mode & kBfSegmentMode) != 0 && v == -101))) {
    ocr_log(7, kTraceVec, 2, 0);
    if (vec_hline_erase(w, p) != 0) {
      v = -102;
    } else {
      vertical();
    }
  }
  out->vresult = static_cast<int16_t>(v);
  if (v <= 0) return finish(4);
  // 5. The result record.
  const BF_BOX& first = p.box_list[0];
  const BF_BOX& last = p.box_list[n - 1];
  out->inner[0] = first.corner[kInnerTopLeft];
  out->inner[1] = first.corner[kInnerBottomLeft];
  out->inner[2] = last.corner[kInnerTopRight];
  out->inner[3] = last.corner[kInnerBottomRight];
  out->outer[0] = first.corner[kOuterTopLeft];
  out->outer[1] = first.corner[kOuterBottomLeft];
  out->outer[2] = last.corner[kOuterTopRight];
  out->outer[3] = last.corner[kOuterBottomRight];
  out->centre = static_cast<int16_t>((out->inner[0].y + out->inner[1].y + 1) / 2);
  out->height = static_cast<int16_t>(out->inner[1].y - out->inner[0].y + 1);
  out->displacement = static_cast<int16_t>(out->centre - p.centre);
  // The tolerance steps at which the lines were found.
  ocr_log(7, kTraceVec, 3, hstep * 16 + vstep);
  return finish(0);
}

}  // namespace glyphcore
