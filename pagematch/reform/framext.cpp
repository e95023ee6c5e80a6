// The matcher's frame-line extractor (see framext.h).
//
//   images        Axes, frame_preprocess, direction images
//   peaks         strip_profile, profile_peaks
//   presence      presence_runs (merging, dash test)
//   pieces        strip_find_pieces
//   skew          skew_estimate, vec_search_start
//   linking       piece_match, link_pieces, line_record_build
//   ends          line_end_refine, line_end_extend
//   output        size filter, frame_runs_build, frame_mark_halftone_runs,
//                 frame_extract, frame_extract_dict, frame_extract_entry
#include "pagematch/reform/framext.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

#include "pagematch/reform/bitops.h"
#include "pagematch/reform/bitrow.h"
#include "pagematch/reform/imgfilter.h"
#include "pagematch/reform/iml.h"
#include "pagematch/reform/trwparam.h"
#include "platform/bitimage.h"
#include "platform/clock.h"

namespace trw {

namespace {

void maybe_yield() {
  if (thread_trans()) plat::yield_thread();
}

// An image seen across and along the lines of one direction (1 vertical
// lines: across x, along y; 0 horizontal lines: across y, along x).
struct Axes {
  const TRW_IMAGE* img;
  int d;
  bool get(int32_t across, int32_t along) const {
    const int32_t x = d ? across : along, y = d ? along : across;
    if (x < 0 || y < 0 || x >= img->width || y >= img->height) return false;
    return plat::bits::get_b(img->bits, static_cast<size_t>(img->bytes), x, y);
  }
};

using Peak = FRAME_PEAK;

struct Piece {
  int32_t start, end, first, last;
  int32_t strength;  // 2, 1, 0; -1 taken; -9 rejected
  uint32_t flags;    // 1 touches strip start, 2 strip end, 4 dashed
  int32_t record;
};

struct Line {
  int32_t a1, b1, a2, b2;  // across, along of both ends
  int32_t width;
  int32_t mark;            // bit 0 open start, bit 1 open end, -1 deleted
  std::vector<Piece> pieces;
  std::vector<std::pair<int32_t, int>> refs;  // strip and index of each piece
  bool absorbed = false;   // taken into a dashed line that runs over it
};

struct Work {
  Axes proc, plain;
  int d;
  int32_t a0, a1;  // across range
  int32_t l0, l1;  // along range
  int32_t nstrips;
  const FRAME_PRM* prm;
  double angle;
  std::vector<std::vector<Piece>> strips;
  std::vector<Line> lines;
  int32_t dash_band;  // along length the dash test reads (see dash_band_of)
};

// The dash test asks for three dashes within the band it reads. A strip of
// 32 pixels holds three of a form's dashes at 200 dpi, but at 400 dpi the
// same dashes (0.8 mm on, 0.5 mm off: 21 pixels a period) give two in most
// strips, and a dashed line came out only in the stretches where the phase
// happened to put three in. So the test reads at least as many millimetres
// as a strip holds at 200 dpi, whatever the resolution along the lines.
int32_t dash_band_of(uint32_t dpi_along) {
  return std::max<int32_t>(32, static_cast<int32_t>((int64_t{32} * dpi_along + 100) / 200));
}

// Black pixels per across position a0..a1 over along g0..g1, read a byte
// at a time (blank bytes skipped); pixels outside the image count white.
void strip_profile(const Axes& ax, int32_t a0, int32_t a1, int32_t g0, int32_t g1, std::vector<int32_t>* out) {
  namespace pb = plat::bits;
  out->assign(static_cast<size_t>(std::max(a1 - a0 + 1, 0)), 0);
  const TRW_IMAGE* img = ax.img;
  // x0..x1: the columns read; y0..y1: the rows.
  const int32_t x0 = std::max(ax.d ? a0 : g0, 0), x1 = std::min(ax.d ? a1 : g1, img->width - 1);
  const int32_t y0 = std::max(ax.d ? g0 : a0, 0), y1 = std::min(ax.d ? g1 : a1, img->height - 1);
  if (x0 > x1 || y0 > y1) return;
  const int32_t b0 = pb::byte_index(x0), b1 = pb::byte_index(x1);
  for (int32_t y = y0; y <= y1; ++y) {
    const uint8_t* row = row_of(img, y);
    int32_t count = 0;
    for (int32_t b = b0; b <= b1; ++b) {
      uint8_t v = row[b];
      if (b == b0) v &= pb::mask_from_b(x0);
      if (b == b1) v &= pb::mask_through_b(x1);
      if (v == 0) continue;
      if (!ax.d) {
        count += std::popcount(v);
        continue;
      }
      for (int32_t x = std::max(x0, 8 * b); x <= std::min(x1, 8 * b + 7); ++x)
        if (v & pb::mask_b(x)) ++(*out)[static_cast<size_t>(x - a0)];
    }
    if (!ax.d) (*out)[static_cast<size_t>(y - a0)] = count;
  }
}

std::vector<Peak> profile_peaks(const std::vector<int32_t>& p, int32_t t, int32_t maxw, int32_t b45) {
  std::vector<Peak> out;
  const int32_t n = static_cast<int32_t>(p.size());
  if (n < 2) return out;
  const int32_t nd = n - 1;
  std::vector<int32_t> d(static_cast<size_t>(nd));
  for (int32_t k = 0; k < nd; ++k) d[static_cast<size_t>(k)] = p[static_cast<size_t>(k + 1)] - p[static_cast<size_t>(k)];
  auto D = [&](int32_t k) { return d[static_cast<size_t>(k)]; };
  auto P = [&](int32_t k) { return p[static_cast<size_t>(std::clamp(k, 0, n - 1))]; };
  // Follows an edge from step `from` in direction `dir` over the steps of
  // its sign (`sign` 1 rising, -1 falling) or flat ones. One step weaker
  // than t is let through, a second ends the walk, and so does a step more
  // than t weaker than the strongest so far. Gives the strongest step and,
  // in `stop`, the step the walk ended on.
  auto follow = [&](int32_t from, int dir, int sign, int32_t* stop) {
    int32_t best = from, strongest = sign * D(from);
    bool weak = false;
    int32_t i = from + dir;
    for (; i >= 0 && i < nd; i += dir) {
      const int32_t v = sign * D(i);
      if (v < 0 || v < strongest - t) break;
      if (v < t) {
        if (weak) break;
        weak = true;
      }
      if (v > strongest) {
        strongest = v;
        best = i;
      }
    }
    *stop = i;
    return best;
  };
  int32_t k = 0;
  while (k < nd) {
    if (D(k) < t) {
      ++k;
      continue;
    }
    // The falling step within the widest peak after the last rise.
    int32_t rise = k, fall = -1;
    for (int32_t j = k + 1; j < nd && j - rise <= maxw; ++j) {
      if (D(j) >= t) {
        rise = j;
      } else if (D(j) <= -t) {
        fall = j;
        break;
      }
    }
    if (fall < 0) {
      ++k;
      continue;
    }
    int32_t stop_rise = 0, stop_fall = 0;
    const int32_t start = follow(rise, -1, 1, &stop_rise) + 1;
    const int32_t end = follow(fall, 1, -1, &stop_fall);
    if (end - start + 1 <= maxw) {
      int32_t top = 0;
      for (int32_t i = start; i <= end; ++i) top = std::max(top, P(i));
      const int32_t before = std::min(P(start - 1), P(start - 2));
      const int32_t after = std::min(P(end + 1), P(end + 2));
      const int32_t c = top - before;
      const int32_t bg = std::max(before, after);
      const int32_t v = c - bg * b45 / 16;
      out.push_back(Peak{start, end, v >= 21 ? 2 : v >= 13 ? 1 : 0});
    }
    k = std::max(stop_fall, fall + 1);
  }
  return out;
}

struct Run {
  int32_t s, e;
  bool small;
};

// Where a line is present along a band: runs of positions whose count of
// black pixels across the band is high enough.
std::vector<Run> presence_runs(const Work& w, int32_t c0, int32_t c1, int32_t g0, int32_t g1, bool dash_test,
                               bool* dashed) {
  *dashed = false;
  const int32_t width = c1 - c0 + 1, len = g1 - g0 + 1;
  const int32_t u = len > 16 ? static_cast<int32_t>(len * std::fabs(w.angle) + 0.5) : 0;
  const int32_t thr = (width - u) * 400 / 1024;
  std::vector<Run> runs;
  int32_t open = -1;
  for (int32_t g = g0; g <= g1 + 1; ++g) {
    bool on = false;
    if (g <= g1) {
      int32_t cnt = 0;
      for (int32_t c = c0; c <= c1; ++c) cnt += w.plain.get(c, g);
      on = cnt > 0 && cnt >= thr;
    }
    if (on && open < 0) open = g;
    if (!on && open >= 0) {
      runs.push_back(Run{open, g - 1, false});
      open = -1;
    }
  }
  if (runs.size() >= 2) {
    // A dash at either end of the band is as short as the dashes inside it:
    // were it not, it would swallow its neighbours and hide the dash
    // pattern whenever the band starts or ends on a dash.
    for (Run& r : runs) r.small = r.e - r.s + 1 < 4;
    std::vector<Run> merged;
    for (size_t i = 0; i < runs.size();) {
      Run cur = runs[i++];
      while (i < runs.size() && runs[i].s - cur.e - 1 <= 2 && !(cur.small && runs[i].small)) {
        cur.e = runs[i].e;
        cur.small = false;
        ++i;
      }
      merged.push_back(cur);
    }
    runs.clear();
    for (const Run& r : merged)
      if (!(r.s == r.e && r.s > g0 && r.e < g1)) runs.push_back(r);
  }
  const FRAME_PRM& p = *w.prm;
  if (dash_test && width > 0 && width <= p.w[5] && runs.size() >= 3) {
    bool ok = runs.front().s - g0 <= p.w[10] && g1 - runs.back().e <= p.w[10];
    int32_t inner_min = INT32_MAX, inner_max = 0, end_max = 0;
    for (size_t i = 0; i < runs.size() && ok; ++i) {
      const int32_t l = runs[i].e - runs[i].s + 1;
      if (l > p.w[9]) ok = false;
      if (i > 0 && runs[i].s - runs[i - 1].e - 1 > p.w[10]) ok = false;
      if (runs[i].s > g0 && runs[i].e < g1) {
        inner_min = std::min(inner_min, l);
        inner_max = std::max(inner_max, l);
      } else {
        end_max = std::max(end_max, l);
      }
    }
    if (ok && inner_min != INT32_MAX && inner_max <= 2 * inner_min && end_max <= 2 * inner_min) {
      *dashed = true;
      return {Run{g0, g1, false}};
    }
  }
  return runs;
}

// Projection peaks of a band across c0..c1 and along g0..g1, in across
// coordinates of the image: peaks of the processed image, each narrowed to
// its true extent on the plain image when the processed one was thickened.
std::vector<Peak> band_peaks(const Work& w, int32_t c0, int32_t c1, int32_t g0, int32_t g1) {
  const FRAME_PRM& p = *w.prm;
  std::vector<int32_t> prof;
  strip_profile(w.proc, c0, c1, g0, g1, &prof);
  std::vector<Peak> peaks = profile_peaks(prof, p.w[8], p.w[7], p.b45);
  if (p.w[4] >= 1) {
    std::vector<int32_t> plain;
    strip_profile(w.plain, c0, c1, g0, g1, &plain);
    const std::vector<Peak> fine = profile_peaks(plain, p.w[8], p.w[7], p.b45);
    std::vector<Peak> out;
    for (const Peak& pk : peaks) {
      bool found = false;
      for (const Peak& f : fine)
        if (f.start >= pk.start - 1 && f.end <= pk.end + 1) {
          out.push_back(Peak{f.start, f.end, pk.strength});
          found = true;
        }
      if (!found) {
        Peak q = pk;
        if (q.end - q.start + 1 > 2 * p.w[4] + 1) {
          q.start += p.w[4];
          q.end -= p.w[4];
        }
        out.push_back(q);
      }
    }
    peaks.swap(out);
  }
  for (Peak& pk : peaks) {
    pk.start += c0;
    pk.end += c0;
  }
  return peaks;
}

// Of `peaks`, the one whose centre lies nearest to that of c0..c1 (the
// first on ties), among those overlapping it when `overlap` is set; null
// when there is none.
const Peak* nearest_peak(const std::vector<Peak>& peaks, int32_t c0, int32_t c1, bool overlap) {
  const Peak* best = nullptr;
  int32_t best_d = 0;
  for (const Peak& pk : peaks) {
    if (overlap && (pk.end < c0 || pk.start > c1)) continue;
    const int32_t dd = std::abs(pk.start + pk.end - c0 - c1);
    if (best == nullptr || dd < best_d) {
      best = &pk;
      best_d = dd;
    }
  }
  return best;
}

// The across window in which a cross-section is measured again: the span
// widened by the widest peak on both sides.
void measure_window(const Work& w, int32_t c0, int32_t c1, int32_t* lo, int32_t* hi) {
  *lo = std::max(w.a0, c0 - w.prm->w[7]);
  *hi = std::min(w.a1, c1 + w.prm->w[7]);
}

// The pieces of peak `pk` along g0..g1 (a strip, or a span examined again).
// A peak present in one stretch (or a dashed band) gives one piece; one
// present in several gives a piece per stretch, each with the cross-section
// measured over that stretch alone (the peak nearest to the main peak's
// centre), keeping the main peak's when the stretch shows none.
std::vector<Piece> peak_pieces(const Work& w, const Peak& pk, int32_t g0, int32_t g1) {
  std::vector<Piece> out;
  bool dashed = false;
  std::vector<Run> runs = presence_runs(w, pk.start, pk.end, g0, g1, true, &dashed);
  if (!dashed && g1 - g0 + 1 < w.dash_band && w.l1 - w.l0 + 1 >= w.dash_band) {
    // The band widened to the dash test's length, centred on it and kept
    // inside the region: dashes regular over that length make the band a
    // dashed stretch, as three in the band itself would.
    int32_t h0 = g0 - (w.dash_band - (g1 - g0 + 1)) / 2;
    h0 = std::clamp(h0, w.l0, w.l1 - w.dash_band + 1);
    bool wide = false;
    (void)presence_runs(w, pk.start, pk.end, h0, h0 + w.dash_band - 1, true, &wide);
    if (wide) {
      dashed = true;
      runs = {Run{g0, g1, false}};
    }
  }
  if (dashed && w.prm->b44) return out;
  for (const Run& r : runs) {
    Piece pc{pk.start, pk.end, r.s, r.e, pk.strength, dashed ? 4u : 0u, -1};
    if (runs.size() > 1) {
      int32_t lo = 0, hi = 0;
      measure_window(w, pk.start, pk.end, &lo, &hi);
      const std::vector<Peak> part = band_peaks(w, lo, hi, r.s, r.e);
      if (const Peak* q = nearest_peak(part, pk.start, pk.end, false)) {
        pc.start = q->start;
        pc.end = q->end;
        pc.strength = q->strength;
      }
    }
    out.push_back(pc);
  }
  if (!out.empty()) {
    if (out.front().first <= g0 + 3) out.front().flags |= 1;
    if (out.back().last >= g1 - 3) out.back().flags |= 2;
  }
  return out;
}

// A weak piece that touches one end of its strip only is measured again
// over 32 pixels running from it into the neighbouring strip: a line that
// merely starts or ends near the boundary shows its true strength there.
void piece_reexamine(const Work& w, Piece* pc) {
  const uint32_t ends = pc->flags & 3u;
  if ((ends != 1u && ends != 2u) || pc->strength >= 2 || pc->strength < 0) return;
  const int32_t g0 = std::max(w.l0, ends == 2u ? pc->first : pc->last - 31);
  const int32_t g1 = std::min(w.l1, ends == 2u ? pc->first + 31 : pc->last);
  if (g0 > g1) return;
  int32_t lo = 0, hi = 0;
  measure_window(w, pc->start, pc->end, &lo, &hi);
  const std::vector<Peak> peaks = band_peaks(w, lo, hi, g0, g1);
  const Peak* q = nearest_peak(peaks, pc->start, pc->end, true);
  if (q == nullptr) return;
  const std::vector<Piece> found = peak_pieces(w, *q, g0, g1);
  if (!found.empty()) pc->strength = ends == 2u ? found.front().strength : found.back().strength;
}

uint32_t strip_find_pieces(Work& w) {
  w.strips.assign(static_cast<size_t>(w.nstrips), {});
  for (int32_t s = 0; s < w.nstrips; ++s) {
    if (s % 8 == 0) maybe_yield();
    const int32_t g0 = w.l0 + 32 * s, g1 = std::min(g0 + 31, w.l1);
    std::vector<Piece>& list = w.strips[static_cast<size_t>(s)];
    for (const Peak& pk : band_peaks(w, w.a0, w.a1, g0, g1)) {
      std::vector<Piece> made = peak_pieces(w, pk, g0, g1);
      for (Piece& pc : made) piece_reexamine(w, &pc);
      list.insert(list.end(), made.begin(), made.end());
    }
    std::stable_sort(list.begin(), list.end(), [](const Piece& a, const Piece& b) { return a.start < b.start; });
  }
  return TRW_OK;
}

int32_t skew_estimate(const Work& w) {
  if (w.nstrips < 4) return 0;
  const int32_t extent = w.a1 - w.a0;
  int hist[13] = {};
  int counted = 0;
  for (int32_t s = 0; s + 1 < w.nstrips && counted < 512; ++s)
    for (const Piece& a : w.strips[static_cast<size_t>(s)]) {
      if (a.strength != 2 || !(a.flags & 2) || a.start - w.a0 < 8 || a.end - w.a0 > extent - 9) continue;
      int best = 99;
      int best_strength = 0;
      for (const Piece& b : w.strips[static_cast<size_t>(s + 1)]) {
        if (!(b.flags & 1) || std::abs(b.start - a.start) >= 66 || b.first - a.last >= 3) continue;
        const int dd = ((b.start + b.end) - (a.start + a.end) + 1) / 2;
        if (std::abs(dd) < std::abs(best)) {
          best = dd;
          best_strength = b.strength;
        }
      }
      if (std::abs(best) < 4 && best_strength > 0 && counted < 512) {
        ++hist[std::clamp(best, -6, 6) + 6];
        ++counted;
      }
    }
  if (counted == 0) return 0;
  int best = -5;
  for (int v = -5; v <= 5; ++v)
    if (hist[v + 6] > hist[best + 6]) best = v;
  return best;
}

// The continuation of `pc` in strip `s` (dir 1 forwards, -1 backwards).
int piece_match(Work& w, const Piece& pc, int32_t s, int dir, int32_t slope) {
  if (s < 0 || s >= w.nstrips) return -1;
  const int32_t sh = dir > 0 ? slope : -slope;
  std::vector<Piece>& list = w.strips[static_cast<size_t>(s)];
  int choice = -1;
  int32_t choice_d = 0;
  for (size_t i = 0; i < list.size(); ++i) {
    const Piece& c = list[i];
    if (c.strength < 0) continue;
    if (c.end < pc.start - 4 || c.start > pc.end + 4) continue;
    if (!(c.flags & (dir > 0 ? 1u : 2u))) continue;
    const int32_t gap = dir > 0 ? c.first - pc.last - 1 : pc.first - c.last - 1;
    if (gap >= 3) continue;
    if (std::abs(c.start - (pc.start + sh)) >= 4 || std::abs(c.end - (pc.end + sh)) >= 4) continue;
    if (std::abs((c.end - c.start) - (pc.end - pc.start)) > std::abs(slope) + 3) continue;
    const int32_t dd = std::abs((c.start + c.end - pc.start - pc.end + 1) / 2 - sh);
    if (choice < 0) {
      choice = static_cast<int>(i);
      choice_d = dd;
      continue;
    }
    const Piece& ch = list[static_cast<size_t>(choice)];
    if (c.strength > 0 && ch.strength == 0 && dd <= 4) {
      choice = static_cast<int>(i);
      choice_d = dd;
    } else if (dd < choice_d && !(c.strength == 0 && ch.strength > 0)) {
      choice = static_cast<int>(i);
      choice_d = dd;
    }
  }
  return choice >= 0 && choice_d < 4 ? choice : -1;
}

void line_record_build(Work& w, std::vector<std::pair<int32_t, int>>& chain, int32_t slope) {
  Line l;
  for (auto& [s, i] : chain) l.pieces.push_back(w.strips[static_cast<size_t>(s)][static_cast<size_t>(i)]);
  const Piece& f = l.pieces.front();
  const Piece& b = l.pieces.back();
  l.a1 = (f.start + f.end + 1 - slope * (f.last - f.first + 1) / 32) / 2;
  l.a2 = (b.start + b.end + 1 + slope * (b.last - b.first + 1) / 32) / 2;
  l.b1 = f.first;
  l.b2 = b.last;
  int64_t sum = 0;
  for (const Piece& p : l.pieces) sum += p.end - p.start + 1;
  const int64_t n = static_cast<int64_t>(l.pieces.size());
  l.width = static_cast<int32_t>((sum + n / 2) / n);
  l.mark = ((f.flags & 1) ? 1 : 0) | ((b.flags & 2) ? 2 : 0);
  for (auto& [s, i] : chain) w.strips[static_cast<size_t>(s)][static_cast<size_t>(i)].record = static_cast<int32_t>(w.lines.size());
  l.refs = chain;
  w.lines.push_back(std::move(l));
}

// A weak stroke that is no line of its own discredits the one-piece lines
// next to it in its strip (within byte 48 across): a short strong peak
// beside a weak one is most likely part of a character, not a rule.
void drop_neighbour_lines(Work& w, int32_t strip, const Piece& weak) {
  for (Line& l : w.lines) {
    if (l.mark == -1 || l.refs.size() != 1 || l.refs[0].first != strip) continue;
    const Piece& pc = w.strips[static_cast<size_t>(strip)][static_cast<size_t>(l.refs[0].second)];
    const int32_t gap = std::max(pc.start, weak.start) - std::min(pc.end, weak.end);
    if (gap > w.prm->b48) continue;
    l.mark = -1;
    Piece& gone = w.strips[static_cast<size_t>(strip)][static_cast<size_t>(l.refs[0].second)];
    gone.strength = -9;
    gone.record = -1;
  }
}

void link_pieces(Work& w, int32_t slope) {
  const FRAME_PRM& p = *w.prm;
  for (int level = 2; level >= 0; --level)
    for (int32_t s = 0; s < w.nstrips; ++s)
      for (size_t i = 0; i < w.strips[static_cast<size_t>(s)].size(); ++i) {
        Piece& start = w.strips[static_cast<size_t>(s)][i];
        if (start.strength != level) continue;
        std::vector<std::pair<int32_t, int>> chain{{s, static_cast<int>(i)}};
        std::vector<int> strengths{start.strength};
        start.strength = -1;
        // Forwards.
        int32_t cs = s;
        int ci = static_cast<int>(i);
        while (w.strips[static_cast<size_t>(cs)][static_cast<size_t>(ci)].flags & 2) {
          const int nx = piece_match(w, w.strips[static_cast<size_t>(cs)][static_cast<size_t>(ci)], cs + 1, 1, slope);
          if (nx < 0) break;
          ++cs;
          ci = nx;
          strengths.push_back(w.strips[static_cast<size_t>(cs)][static_cast<size_t>(ci)].strength);
          w.strips[static_cast<size_t>(cs)][static_cast<size_t>(ci)].strength = -1;
          chain.emplace_back(cs, ci);
        }
        // Backwards.
        cs = s;
        ci = static_cast<int>(i);
        while (w.strips[static_cast<size_t>(cs)][static_cast<size_t>(ci)].flags & 1) {
          const int pv = piece_match(w, w.strips[static_cast<size_t>(cs)][static_cast<size_t>(ci)], cs - 1, -1, slope);
          if (pv < 0) break;
          --cs;
          ci = pv;
          strengths.insert(strengths.begin(), w.strips[static_cast<size_t>(cs)][static_cast<size_t>(ci)].strength);
          w.strips[static_cast<size_t>(cs)][static_cast<size_t>(ci)].strength = -1;
          chain.insert(chain.begin(), {cs, ci});
        }
        auto piece_at = [&](size_t k) -> Piece& {
          return w.strips[static_cast<size_t>(chain[k].first)][static_cast<size_t>(chain[k].second)];
        };
        if (chain.size() == 2 && ((piece_at(0).flags & 4) != 0) != ((piece_at(1).flags & 4) != 0)) {
          const size_t drop = (piece_at(0).flags & 4) ? 0 : 1;
          piece_at(drop).strength = -9;
          chain.erase(chain.begin() + static_cast<long>(drop));
          strengths.erase(strengths.begin() + static_cast<long>(drop));
        }
        if (chain.size() == 1) {
          const Piece& one = piece_at(0);
          const bool weak = strengths[0] < p.b47;
          if (weak || (one.flags & 4) || one.last - one.first + 1 <= one.end - one.start + 1) {
            piece_at(0).strength = -9;
            if (weak && level == p.b47 - 1 && p.b48 > 0) drop_neighbour_lines(w, chain[0].first, one);
            continue;
          }
        }
        line_record_build(w, chain, slope);
      }
  // Remove the deleted lines; the pieces of the others learn their new
  // record numbers.
  std::vector<Line> kept;
  for (Line& l : w.lines) {
    if (l.mark == -1) continue;
    for (auto& [s, i] : l.refs)
      w.strips[static_cast<size_t>(s)][static_cast<size_t>(i)].record = static_cast<int32_t>(kept.size());
    kept.push_back(std::move(l));
  }
  w.lines.swap(kept);
}

void line_end_refine(Work& w) {
  for (Line& l : w.lines) {
    Piece& f = l.pieces.front();
    if (f.flags & 4) {
      bool dashed;
      const std::vector<Run> r = presence_runs(w, f.start, f.end, f.first, f.last, false, &dashed);
      if (!r.empty()) {
        f.first = l.b1 = r.front().s;
        const int32_t strip0 = w.l0 + 32 * ((f.first - w.l0) / 32);
        if (f.first - strip0 > 2) l.mark &= ~1;
      }
    }
    Piece& b = l.pieces.back();
    if (b.flags & 4) {
      bool dashed;
      const std::vector<Run> r = presence_runs(w, b.start, b.end, b.first, b.last, false, &dashed);
      if (!r.empty()) {
        b.last = l.b2 = r.back().e;
        const int32_t strip1 = w.l0 + 32 * ((b.last - w.l0) / 32) + 31;
        if (strip1 - b.last > 2) l.mark &= ~2;
      }
    }
  }
}

// An open end moves over the presence runs that follow it within 16
// pixels, as long as each comes within 3 pixels of the end so far (a stub
// past the last strip), or within the dash gap on a dashed line (its last
// dashes, which make no dashed piece of their own).
// Shortens the span g0..g1 beyond an end of line `li` (`forward` past its
// last end) so that it stops short of every live piece of another line that
// it would meet across `c0`..`c1`: a line must not grow into its neighbour.
// A dashed line (`dashed`) goes on over one-piece lines of plain pieces in
// its band: those are its own last dashes, which linking could not join
// across the gap, and the line takes them in (they are dropped).
void span_stop_at_pieces(Work& w, int32_t li, int32_t c0, int32_t c1, bool forward, bool dashed, int32_t* g0,
                         int32_t* g1) {
  if (*g0 > *g1) return;
  const int32_t s0 = std::max<int32_t>((*g0 - w.l0) / 32, 0);
  const int32_t s1 = std::min<int32_t>((*g1 - w.l0) / 32, w.nstrips - 1);
  for (int32_t s = s0; s <= s1; ++s)
    for (const Piece& pc : w.strips[static_cast<size_t>(s)]) {
      if (pc.record < 0 || pc.record == li || pc.end < c0 || pc.start > c1) continue;
      if (pc.last < *g0 || pc.first > *g1) continue;
      Line& other = w.lines[static_cast<size_t>(pc.record)];
      if (dashed && other.pieces.size() == 1 && !(pc.flags & 4)) {
        other.absorbed = true;
        continue;
      }
      if (forward)
        *g1 = std::min(*g1, pc.first - 1);
      else
        *g0 = std::max(*g0, pc.last + 1);
      if (*g0 > *g1) return;
    }
}

void line_end_extend(Work& w, int32_t slope) {
  for (size_t k = 0; k < w.lines.size(); ++k) {
    if (k % 64 == 0) maybe_yield();
    Line& l = w.lines[k];
    bool dashed;
    // The dashes of a dashed line lie up to the dash gap apart.
    bool has_dashes = false;
    for (const Piece& p : l.pieces) has_dashes = has_dashes || (p.flags & 4);
    const int32_t reach = has_dashes ? std::max(3, w.prm->w[10] + 1) : 3;
    const int32_t span = has_dashes ? 32 : 16;
    if ((l.mark & 1) || has_dashes) {
      const Piece& f = l.pieces.front();
      int32_t g0 = std::max(l.b1 - span, w.l0), g1 = l.b1 - 1;
      span_stop_at_pieces(w, static_cast<int32_t>(k), f.start, f.end, false, has_dashes, &g0, &g1);
      if (g0 <= g1) {
        const std::vector<Run> r = presence_runs(w, f.start, f.end, g0, g1, false, &dashed);
        int32_t end = l.b1;
        for (size_t i = r.size(); i-- > 0 && end - r[i].e <= reach;) end = r[i].s;
        l.a1 -= slope * (l.b1 - end) / 32;
        l.b1 = end;
      }
    }
    if ((l.mark & 2) || has_dashes) {
      const Piece& b = l.pieces.back();
      int32_t g0 = l.b2 + 1, g1 = std::min(l.b2 + span, w.l1);
      span_stop_at_pieces(w, static_cast<int32_t>(k), b.start, b.end, true, has_dashes, &g0, &g1);
      if (g0 <= g1) {
        const std::vector<Run> r = presence_runs(w, b.start, b.end, g0, g1, false, &dashed);
        int32_t end = l.b2;
        for (size_t i = 0; i < r.size() && r[i].s - end <= reach; ++i) end = r[i].e;
        l.a2 += slope * (end - l.b2) / 32;
        l.b2 = end;
      }
    }
  }
}

// The pieces of one direction: lines into `lines`, cross-sections into
// `runs`.
uint32_t frame_line_pipeline(Work& w, std::vector<FRAME_LINE>* lines, std::vector<LINE_RUN>* runs) {
  const FRAME_PRM& p = *w.prm;
  w.angle = std::fabs(p.skew) > 0.14 ? 0.0 : p.skew;
  w.nstrips = (w.l1 - w.l0 + 1) / 32;
  if (const uint32_t st = strip_find_pieces(w)) return st;
  maybe_yield();
  int32_t slope;
  if (w.angle == 0.0) {
    slope = skew_estimate(w);
  } else {
    slope = static_cast<int32_t>(std::floor(w.angle * 32 + 0.5));
    if (w.d == 1) slope = -slope;
  }
  link_pieces(w, slope);
  maybe_yield();
  line_end_refine(w);
  line_end_extend(w, slope);
  maybe_yield();
  for (Line& l : w.lines) {
    l.mark = 0;
    const int32_t length = l.b2 - l.b1 + 1;
    if (l.absorbed || length <= l.width || length < p.w[1] || l.width > p.w[0] || length < l.width * p.w[6])
      l.mark = -1;
  }
  for (const Line& l : w.lines) {
    if (l.mark == -1) continue;
    FRAME_LINE r{};
    if (w.d == 1) {
      r.x1 = static_cast<int16_t>(l.a1);
      r.y1 = static_cast<int16_t>(l.b1);
      r.x2 = static_cast<int16_t>(l.a2);
      r.y2 = static_cast<int16_t>(l.b2);
    } else {
      r.x1 = static_cast<int16_t>(l.b1);
      r.y1 = static_cast<int16_t>(l.a1);
      r.x2 = static_cast<int16_t>(l.b2);
      r.y2 = static_cast<int16_t>(l.a2);
    }
    r.width = static_cast<uint8_t>(std::min(l.width, 255));
    r.direction = static_cast<uint8_t>(w.d == 1 ? 0 : 1);
    r.first_run = static_cast<int32_t>(runs->size());
    // The cross-sections: one at each end and one between every two pieces.
    const std::vector<Piece>& pc = l.pieces;
    auto add = [&](int32_t s, int32_t e, int32_t pos) {
      runs->push_back(LINE_RUN{static_cast<int16_t>(s), static_cast<int16_t>(e),
                               static_cast<uint16_t>(pos & LINE_RUN_POS_MASK)});
    };
    const int32_t w0 = pc.front().end - pc.front().start;
    const int32_t s0 = l.a1 - (w0 + 2) / 2;
    add(s0, s0 + w0, l.b1);
    for (size_t k = 1; k < pc.size(); ++k)
      add((pc[k - 1].start + pc[k].start) / 2, (pc[k - 1].end + 1 + pc[k].end) / 2, (pc[k - 1].last + pc[k].first) / 2);
    const int32_t wn = pc.back().end - pc.back().start;
    const int32_t sn = l.a2 - (wn + 2) / 2;
    add(sn, sn + wn, l.b2);
    r.run_count = static_cast<int16_t>(pc.size() + 1);
    lines->push_back(r);
  }
  return TRW_OK;
}

// A noise cut takes the dashes of a fine dashed line for specks: at low
// resolution they are no bigger. Puts back into `cut` the pixels the cut
// removed from `before` that lie in a thin row of removed pixels: at least
// 4 within 6 pixels along a row (column) and at most 3 within 6 pixels
// across it. Shading loses its dots still, for its dots fill the rows
// above and below as well.
void spare_dashes(TRW_IMAGE* cut, TRW_IMAGE* before) {
  image_xor(before, cut);  // `before` becomes the removed pixels
  const int32_t w = cut->width, h = cut->height;
  constexpr int kReach = 6, kLinedUp = 4, kThin = 3;
  auto removed = [&](int32_t x, int32_t y) {
    return x >= 0 && y >= 0 && x < w && y < h && plat::bits::get_b(before->bits, static_cast<size_t>(before->bytes), x, y);
  };
  for (int32_t y = 0; y < h; ++y) {
    const uint8_t* row = row_of(before, y);
    for (int32_t x = 0; x < w; ++x) {
      if (row[x >> 3] == 0) {
        x |= 7;
        continue;
      }
      if (!removed(x, y)) continue;
      int along_row = 0, along_col = 0;
      for (int k = -kReach; k <= kReach; ++k) {
        along_row += removed(x + k, y);
        along_col += removed(x, y + k);
      }
      if ((along_row >= kLinedUp && along_col <= kThin) || (along_col >= kLinedUp && along_row <= kThin))
        plat::bits::set_b(cut->bits, static_cast<size_t>(cut->bytes), x, y, true);
    }
  }
}

// A noise cut of `size` that spares dashes.
uint32_t noisecut_sparing_dashes(TRW_IMAGE* img, int32_t size) {
  TRW_IMAGE before;
  if (image_alloc_like(&before, img) != 0) return TRW_ERR_NOMEMORY;
  image_copy(&before, img);
  const uint32_t st = noisecut_sq(img, nullptr, size);
  if (st == TRW_OK) spare_dashes(img, &before);
  image_free(&before);
  return st;
}

uint32_t frame_preprocess(TRW_IMAGE* copy, const uint8_t* classes, int32_t cols, int32_t rows) {
  maybe_yield();
  if (classes != nullptr) {
    TRW_IMAGE mask;
    if (image_alloc_like(&mask, copy) != 0) return TRW_ERR_NOMEMORY;
    std::memset(mask.bits, 0xFF, image_size(&mask));
    for (int32_t r = 0; r < rows; ++r)
      for (int32_t c = 0; c < cols; ++c) {
        const uint8_t k = classes[static_cast<size_t>(r) * cols + c];
        if (c >= copy->bytes || 8 * r + 7 >= copy->height) continue;
        for (int32_t y = 8 * r; y < 8 * r + 8; ++y) {
          if (k == CELL_HALFTONE_TEXTURE) row_of(copy, y)[c] = 0xFF;
          if (k == CELL_HALFTONE_SPECKS) row_of(&mask, y)[c] = row_of(copy, y)[c];
        }
      }
    const uint32_t st = noisecut_sparing_dashes(&mask, 5);
    if (st == TRW_OK) image_and(copy, &mask);
    image_free(&mask);
    if (st != TRW_OK) return st;
  }
  if (const uint32_t st = noisecut_sparing_dashes(copy, 2)) return st;
  if (const uint32_t st = noisecut_holes(copy->bits, copy->width, copy->height, copy->bytes, 1)) return st;
  maybe_yield();
  return smooth_filter(copy, nullptr);
}

void frame_mark_halftone_runs(std::vector<FRAME_LINE>& lines, std::vector<LINE_RUN>& hruns,
                              std::vector<LINE_RUN>& vruns, const uint8_t* classes, int32_t cols, int32_t rows) {
  for (const FRAME_LINE& l : lines) {
    std::vector<LINE_RUN>& runs = l.direction ? vruns : hruns;
    for (int32_t k = 0; k + 1 < l.run_count; ++k) {
      LINE_RUN& a = runs[static_cast<size_t>(l.first_run + k)];
      const LINE_RUN& b = runs[static_cast<size_t>(l.first_run + k + 1)];
      const int32_t c0 = std::min(a.start, b.start) / 8 - 2, c1 = std::max(a.end, b.end) / 8 + 2;
      const int32_t g0 = (a.position & LINE_RUN_POS_MASK) / 8, g1 = (b.position & LINE_RUN_POS_MASK) / 8;
      bool half = false;
      for (int32_t g = std::max(g0, 0); g <= g1 && !half; ++g)
        for (int32_t c = std::max(c0, 0); c <= c1 && !half; ++c) {
          const int32_t col = l.direction ? g : c, row = l.direction ? c : g;
          if (col >= cols || row >= rows) continue;
          const uint8_t k2 = classes[static_cast<size_t>(row) * cols + col];
          half = k2 == CELL_HALFTONE_TEXTURE || k2 == CELL_HALFTONE_SPECKS;
        }
      if (half) a.position |= LINE_RUN_FLAG;
    }
  }
}

template <class T>
T* heap_copy(const std::vector<T>& v) {
  T* p = static_cast<T*>(std::malloc(std::max<size_t>(v.size(), 1) * sizeof(T)));
  if (p && !v.empty()) std::memcpy(p, v.data(), v.size() * sizeof(T));
  return p;
}

}  // namespace

void frame_out_free(FRAME_OUT* out) {
  std::free(out->lines);
  std::free(out->hruns);
  std::free(out->vruns);
  *out = FRAME_OUT{};
}

std::vector<FRAME_PEAK> frame_profile_peaks(const std::vector<int32_t>& profile, const FRAME_PRM& prm) {
  return profile_peaks(profile, prm.w[8], prm.w[7], prm.b45);
}

std::vector<FRAME_PIECE> frame_strip_pieces(const TRW_IMAGE* image, int direction, const FRAME_PRM& prm) {
  Work w{Axes{image, direction}, Axes{image, direction}, direction, 0, 0, 0, 0, 0, &prm, 0.0, {}, {},
         dash_band_of(direction ? image->ydpi : image->xdpi)};
  w.a1 = (direction ? image->width : image->height) - 1;
  w.l1 = (direction ? image->height : image->width) - 1;
  w.nstrips = (w.l1 - w.l0 + 1) / 32;
  std::vector<FRAME_PIECE> out;
  strip_find_pieces(w);
  for (const std::vector<Piece>& list : w.strips)
    for (const Piece& pc : list) out.push_back(FRAME_PIECE{pc.start, pc.end, pc.first, pc.last, pc.strength, pc.flags});
  return out;
}

uint32_t frame_extract(const TRW_IMAGE* image, const TRW_RECT* region, const uint8_t* classes, int32_t cols,
                       int32_t rows, FRAME_OUT* out, FRAME_PRM* prm) {
  *out = FRAME_OUT{};
  if (prm->w[7] < 1) prm->w[7] = static_cast<int32_t>(image->xdpi * 0.06299212598425197 + 0.5);
  if (prm->w[8] < 1) prm->w[8] = 6;
  TRW_RECT r{0, 0, image->width - 1, image->height - 1};
  if (region != nullptr && (region->x1 | region->y1 | region->x2 | region->y2) != 0) {
    if (region->x1 > region->x2 || region->y1 > region->y2 || region->x2 < 0 || region->y2 < 0 ||
        region->x1 >= image->width || region->y1 >= image->height)
      return TRW_ERR_BADARG;
    r = TRW_RECT{std::max(region->x1, 0), std::max(region->y1, 0), std::min(region->x2, image->width - 1),
                 std::min(region->y2, image->height - 1)};
  }
  if (image->width < 32 || image->height < 32) return TRW_OK;
  // Whole 32-pixel strips in both directions, centred on the region.
  r.x1 &= ~31;
  r.x2 = (r.x2 & ~31) + 31;
  int32_t h = (r.y2 - r.y1 + 32) & ~31;
  if (h > image->height) h -= 32;
  r.y1 = (r.y1 + r.y2 + 1) / 2 - h / 2;
  r.y2 = r.y1 + h - 1;
  if (r.y1 < 0) {
    r.y2 -= r.y1;
    r.y1 = 0;
  }
  if (r.y2 > image->height - 1) {
    r.y1 -= r.y2 - (image->height - 1);
    r.y2 = image->height - 1;
  }
  TRW_IMAGE plain = *image;
  bool own_plain = false;
  if (classes != nullptr || prm->b46) {
    if (image_alloc_like(&plain, image) != 0) return TRW_ERR_NOMEMORY;
    own_plain = true;
    image_copy(&plain, image);
    if (const uint32_t st = frame_preprocess(&plain, classes, cols, rows)) {
      image_free(&plain);
      return st;
    }
  }
  std::vector<FRAME_LINE> lines[2];
  std::vector<LINE_RUN> hruns, vruns;
  uint32_t st = TRW_OK;
  try {
    for (int d = 1; d >= 0 && st == TRW_OK; --d) {
      const int32_t s = d == 1 ? prm->w[2] : prm->w[3];
      TRW_IMAGE proc = plain;
      bool own_proc = false;
      if (prm->w[4] >= 1 || s >= 1) {
        if (image_alloc_like(&proc, &plain) != 0) {
          st = TRW_ERR_NOMEMORY;
          break;
        }
        own_proc = true;
        image_copy(&proc, &plain);
        thicken(proc.bits, proc.width, proc.height, proc.bytes, prm->w[4]);
        if (d == 1)
          dilate_vertical(&proc, s);
        else
          dilate_horizontal(&proc, s);
      }
      Work w{Axes{&proc, d}, Axes{&plain, d}, d, 0, 0, 0, 0, 0, prm, 0.0, {}, {},
             dash_band_of(d == 1 ? image->ydpi : image->xdpi)};
      if (d == 1) {
        w.a0 = r.x1, w.a1 = std::min(r.x2, plain.bytes * 8 - 1), w.l0 = r.y1, w.l1 = r.y2;
      } else {
        w.a0 = r.y1, w.a1 = r.y2, w.l0 = r.x1, w.l1 = r.x2;
      }
      st = frame_line_pipeline(w, &lines[d], d == 1 ? &hruns : &vruns);
      if (own_proc) image_free(&proc);
    }
  } catch (const std::bad_alloc&) {
    st = TRW_ERR_NOMEMORY;
  }
  if (own_plain) image_free(&plain);
  if (st != TRW_OK) return st;
  std::vector<FRAME_LINE> all = lines[1];
  all.insert(all.end(), lines[0].begin(), lines[0].end());
  if (classes != nullptr) frame_mark_halftone_runs(all, hruns, vruns, classes, cols, rows);
  // The record block is one byte longer than its records, so that it exists
  // for a form without lines too.
  out->lines = static_cast<FRAME_LINE*>(std::malloc(all.size() * sizeof(FRAME_LINE) + 1));
  out->hruns = heap_copy(hruns);
  out->vruns = heap_copy(vruns);
  if (out->lines == nullptr || out->hruns == nullptr || out->vruns == nullptr) {
    frame_out_free(out);
    return TRW_ERR_NOMEMORY;
  }
  if (!all.empty()) std::memcpy(out->lines, all.data(), all.size() * sizeof(FRAME_LINE));
  out->count = static_cast<uint32_t>(all.size());
  out->hcount = static_cast<uint32_t>(hruns.size());
  out->vcount = static_cast<uint32_t>(vruns.size());
  return TRW_OK;
}

uint32_t frame_extract_entry(const TRW_IMAGE* image, const TRW_RECT* region, FRAME_OUT* out, FRAME_PRM* prm) {
  return frame_extract(image, region, nullptr, 0, 0, out, prm);
}

uint32_t frame_extract_dict(const TRW_IMAGE* image, const CELL_CLASS* classes, int32_t cols, int32_t rows,
                            FRAME_LINE* records, uint32_t* count, uint32_t* count2, uint32_t maximum, LINE_RUN** hruns,
                            uint32_t* hcount, LINE_RUN** vruns, uint32_t* vcount, FRAME_PRM* prm) {
  *count = 0;
  *count2 = 0;
  *hruns = *vruns = nullptr;
  *hcount = *vcount = 0;
  if (prm->b45 < 1) prm->b45 = 8;
  prm->b46 = 1;
  prm->b44 = 0;
  std::vector<uint8_t> bytes;
  if (classes != nullptr) {
    bytes.resize(static_cast<size_t>(cols) * static_cast<size_t>(rows));
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = classes[i].cls;
  }
  FRAME_OUT out;
  const uint32_t st = frame_extract(image, nullptr, classes ? bytes.data() : nullptr, cols, rows, &out, prm);
  if (st != TRW_OK) return st;
  if (out.count > maximum) {
    frame_out_free(&out);
    return TRW_ERR_NOMEMORY;
  }
  if (out.count) std::memcpy(records, out.lines, out.count * sizeof(FRAME_LINE));
  *count = out.count;
  *hruns = out.hruns;
  *hcount = out.hcount;
  *vruns = out.vruns;
  *vcount = out.vcount;
  std::free(out.lines);
  return TRW_OK;
}

uint32_t mkdic_extract_frames(const TRW_IMAGE* image, const CELL_CLASS* classes, int32_t cols, int32_t rows,
                              FRAME_LIST* list, const TRW_PARAM* param) {
  *list = FRAME_LIST{};
  FRAME_PRM prm;
  frame_prm_build(&prm, param, image->xdpi);
  constexpr uint32_t kMaxLines = 10000;
  auto* records = static_cast<FRAME_LINE*>(std::malloc(kMaxLines * sizeof(FRAME_LINE)));
  if (records == nullptr) return TRW_ERR_NOMEMORY;
  uint32_t count = 0, count2 = 0, hc = 0, vc = 0;
  LINE_RUN *hr = nullptr, *vr = nullptr;
  const uint32_t st = frame_extract_dict(image, classes, cols, rows, records, &count, &count2, kMaxLines, &hr, &hc, &vr,
                                         &vc, &prm);
  if (st != TRW_OK) {
    std::free(records);
    return st;
  }
  list->lines = records;
  list->line_count = count;
  list->runs_a = hr;
  list->count_a = hc;
  list->runs_b = vr;
  list->count_b = vc;
  return TRW_OK;
}

void frame_list_free(FRAME_LIST* list) {
  std::free(list->lines);
  std::free(list->runs_a);
  std::free(list->runs_b);
  image_free(&list->erased);
  *list = FRAME_LIST{};
}

}  // namespace trw
