// Pass 2 of the dropout: dictionary lines that found no page line (faint,
// broken or written over) are predicted cross-section by cross-section
// through the mesh, each fitted to the ink near its prediction, gaps filled
// from their neighbours, and handed to the eraser as traced page lines.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "pagematch/reform/bitops.h"
#include "pagematch/reform/dropout.h"
#include "pagematch/reform/framext.h"

namespace trw {

// Maps a point through the mesh by bilinear interpolation within its cell. A cell spans C = 8 *
// scale input units (any scale other than 2, 4 or 8 counts as 1), and the result is the
// interpolated node value times scale, rounded. With scale 2, x = 8 (half of C = 16), y = 0 and
// top-edge node x values 40 and 48: lx = 640, rgx = 768, so x = (644 + 64) / 8 = 88. A point left
// of or above the mesh, or past its last node, returns false and writes nothing.
bool mesh_map_point_bilinear(const TRW_MESH& mesh, int32_t scale, int32_t x, int32_t y, TRW_POINT* out) {
  const int32_t s = (scale == 2 || scale == 4 || scale == 8) ? scale : 1;
  const int32_t C = 8 * s;
  if (x < 0 || y < 0) return false;
  const int32_t cx = x / C, cy = y / C, fx = x % C, fy = y % C;
  if (cx >= mesh.cols || cy >= mesh.rows) return false;
  const MESH_NODE& n = mesh.at(cx, cy);
  // A neighbour past the last column or row is taken as the cell's node moved by 8 in that
  // direction, so points in the last cells still interpolate.
  auto node = [&](int32_t c, int32_t r, int32_t dx, int32_t dy, int32_t* ox, int32_t* oy) {
    if (c < mesh.cols && r < mesh.rows) {
      *ox = mesh.at(c, r).x;
      *oy = mesh.at(c, r).y;
    } else {
      *ox = n.x + dx;
      *oy = n.y + dy;
    }
  };
  int32_t dx, dy, rx, ry, qx, qy;
  node(cx, cy + 1, 0, 8, &dx, &dy);
  node(cx + 1, cy, 8, 0, &rx, &ry);
  node(cx + 1, cy + 1, 8, 8, &qx, &qy);
  // lx and rgx are the left and right column edges at this height, scaled by C; ly and rgy are the
  // top and bottom row edges at this column.
  const int64_t lx = int64_t{n.x} * C + int64_t{dx - n.x} * fy, rgx = int64_t{rx} * C + int64_t{qx - rx} * fy;
  const int64_t ly = int64_t{n.y} * C + int64_t{ry - n.y} * fx, rgy = int64_t{dy} * C + int64_t{qy - dy} * fx;
  out->x = static_cast<int32_t>((lx + 4 + fx * (rgx - lx) / C) / 8);
  out->y = static_cast<int32_t>((ly + 4 + fy * (rgy - ly) / C) / 8);
  return true;
}

// Builds the canvas window in which one cross-section is sought: margin units beyond the predicted
// run across, and window units centred on its position along.
int32_t run_search_window(TRW_RECT* win, const TRACED_RUN& run, const TRACE_REC& rec, int32_t end_mode,
                          const CANVAS& canvas, bool vertical) {
  int32_t a0 = run.lo - rec.margin, a1 = run.hi + rec.margin;
  int32_t l0 = run.pos - rec.window / 2, l1 = l0 + rec.window - 1;
  // The first cross-section's window moves 8 forward and the last one's 8 back, toward the inside
  // of the line; a single-run line (mode 3) stays centred. With window 32 at position 100, the
  // span 84..115 becomes 92..123 for the first run.
  if (end_mode == 1) l0 += 8, l1 += 8;
  if (end_mode == 2) l0 -= 8, l1 -= 8;
  // Canvas coordinates, clamped.
  const int32_t ao = vertical ? canvas.ox : canvas.oy, lo = vertical ? canvas.oy : canvas.ox;
  const int32_t amax = (vertical ? canvas.img.width : canvas.img.height) - 1;
  const int32_t lmax = (vertical ? canvas.img.height : canvas.img.width) - 1;
  a0 = std::clamp(a0 - ao, 0, amax);
  a1 = std::clamp(a1 - ao, 0, amax);
  l0 = std::clamp(l0 - lo, 0, lmax);
  l1 = std::clamp(l1 - lo, 0, lmax);
  *win = vertical ? TRW_RECT{a0, l0, a1, l1} : TRW_RECT{l0, a0, l1, a1};
  const int32_t across = a1 - a0 + 1, along = l1 - l0 + 1;
  // Returns 1 only when the clamped window is more than 8 both across and along and at least
  // rec.least along, so a window cut short by the canvas edge is not searched.
  return across > 8 && along > 8 && along >= rec.least ? 1 : 0;
}

namespace {

// Projects the window across the line: one count per column for a vertical line, otherwise one per
// row.
std::vector<int32_t> project(const TRW_IMAGE* img, int32_t x0, int32_t x1, int32_t y0, int32_t y1, bool vertical) {
  // Counts are bytes; the windows are at most 32 long, so they never wrap.
  std::vector<uint8_t> c(static_cast<size_t>(vertical ? x1 - x0 + 1 : y1 - y0 + 1), 0);
  if (vertical)
    proj_columns(img->bits, x0, x1, y0, y1, img->bytes, c.data());
  else
    proj_rows(img->bits, x0, x1, y0, y1, img->bytes, c.data());
  return std::vector<int32_t>(c.begin(), c.end());
}

}  // namespace

std::vector<RUN_CAND> find_run_candidates(const TRW_IMAGE* canvas, const TRW_RECT& win, bool vertical,
                                          const FRAME_PRM& prm) {
  // len is the window's length along the line, less one.
  const int32_t len = vertical ? win.y2 - win.y1 : win.x2 - win.x1;
  double skew = prm.skew;
  // A skew outside ±0.14, or a NaN, counts as none.
  if (!(skew >= -0.14 && skew <= 0.14)) skew = 0.0;
  int32_t shift = 0;
  // Only windows longer than 16 are split. With skew 0.05 and 32 units along, shift = floor(0.05 *
  // 0.5 * 32 + 0.5) = 1; its sign follows the skew and is reversed for vertical lines.
  if (len + 1 > 16) {
    shift = static_cast<int32_t>(std::fabs(skew) * 0.5 * (len + 1) + 0.5);
    if (skew < 0) shift = -shift;
    if (vertical) shift = -shift;
  }
  std::vector<int32_t> p;
  if (shift == 0) {
    p = project(canvas, win.x1, win.x2, win.y1, win.y2, vertical);
  } else {
    // The two halves along the line, the second moved back across by the
    // line's drift over half the window.
    std::vector<int32_t> h1, h2;
    if (vertical) {
      const int32_t mid = win.y1 + (len + 1) / 2;
      h1 = project(canvas, win.x1, win.x2, win.y1, mid - 1, true);
      h2 = project(canvas, win.x1, win.x2, mid, win.y2, true);
    } else {
      const int32_t mid = win.x1 + (len + 1) / 2;
      h1 = project(canvas, win.x1, mid - 1, win.y1, win.y2, false);
      h2 = project(canvas, mid, win.x2, win.y1, win.y2, false);
    }
    p = h1;
    const int32_t n = static_cast<int32_t>(p.size());
    // Counts of the first half whose partner lies outside the second half keep the first half
    // alone.
    for (int32_t k = 0; k < n; ++k)
      if (k + shift >= 0 && k + shift < n) p[k] += h2[static_cast<size_t>(k + shift)];
  }
  const int32_t start = vertical ? win.x1 : win.y1;
  std::vector<RUN_CAND> out;
  const int32_t last = static_cast<int32_t>(p.size()) - 1;
  for (const FRAME_PEAK& pk : frame_profile_peaks(p, prm)) {
    uint16_t f = 0;
    // A peak touching the window's low edge is marked 0xC000 and one touching its high edge 0x8000
    // (the low edge wins when it touches both), since the ink may go on past the window.
    if (pk.start <= 0)
      f = 0xC000;
    else if (pk.end >= last)
      f = 0x8000;
    out.push_back(RUN_CAND{static_cast<int16_t>(pk.start + start), static_cast<int16_t>(pk.end + start), f});
  }
  return out;
}

// Picks the candidate nearest the predicted run elo..ehi. Candidates cut at a window edge are
// first grown to the predicted width toward the cut side, but never into the next candidate and
// never inverted.
int32_t pick_run_candidate(std::vector<RUN_CAND>& c, int32_t elo, int32_t ehi, int32_t zure_max,
                           const TRACED_RUN* prev) {
  const int32_t n = static_cast<int32_t>(c.size());
  for (int32_t i = 0; i < n; ++i) {
    RUN_CAND& r = c[i];
    if ((r.flags & 0xC000) == 0x8000) {
      int32_t hi = r.lo + (ehi - elo);
      if (i + 1 < n) hi = std::min(hi, c[i + 1].lo - 1);
      r.hi = static_cast<int16_t>(std::max<int32_t>(hi, r.lo));
    } else if ((r.flags & 0xC000) == 0xC000) {
      int32_t lo = r.hi - (ehi - elo);
      if (i > 0) lo = std::max(lo, c[i - 1].hi + 1);
      r.lo = static_cast<int16_t>(std::min<int32_t>(lo, r.hi));
    }
  }
  // Midpoints doubled, so that halves compare exactly.
  const int32_t em = elo + ehi;
  int32_t best = -1, bd = 0;
  for (int32_t i = 0; i < n; ++i) {
    // A candidate whose doubled midpoint is more than 2 * zure_max from em is passed over. With
    // elo 100, ehi 104 and zure_max 3, run 101..104 gives d = |205 − 204| = 1 and stays.
    const int32_t d = std::abs(c[i].lo + c[i].hi - em);
    if (d > 2 * zure_max) continue;
    if (best < 0 || d < bd) {
      best = i;
      bd = d;
      continue;
    }
    if (d > bd) continue;
    // On a tie the flags compare as signed 16-bit values, so an uncut candidate (0) beats a
    // low-edge cut (0xC000, negative), which beats a high-edge cut (0x8000, most negative); equal
    // flags go to the one nearer the previous traced run, and otherwise the earlier one stays.
    const int16_t fi = static_cast<int16_t>(c[i].flags), fb = static_cast<int16_t>(c[best].flags);
    if (fi > fb) {
      best = i;
    } else if (fi == fb && prev != nullptr) {
      const int32_t pm = prev->lo + prev->hi;
      if (std::abs(c[i].lo + c[i].hi - pm) < std::abs(c[best].lo + c[best].hi - pm)) best = i;
    }
  }
  // Returns -1 when no candidate lies within reach.
  return best;
}

// Traces one dictionary line onto the page: each run's ends are mapped through the mesh, the ink
// near that prediction is searched and the best candidate taken, misses are filled from their
// neighbours, and runs off the canvas are flagged TRACE_OUTSIDE. A line whose runs leave the run
// table yields an empty result.
uint32_t trace_dict_line(std::vector<TRACED_RUN>* out, const FRAME_LINE& line, const LINE_SET* area_lines,
                         const CANVAS& canvas, TRACE_REC* rec, const TRW_MESH& mesh) {
  out->clear();
  const bool vert = line.direction == 0;
  const int32_t nruns = vert ? area_lines->vcount : area_lines->hcount;
  if (line.first_run < 0 || line.run_count < 1 || static_cast<int64_t>(line.first_run) + line.run_count > nruns)
    return TRW_OK;
  const LINE_RUN* r = (vert ? area_lines->vruns : area_lines->hruns) + line.first_run;
  const int32_t n = line.run_count;
  out->resize(static_cast<size_t>(n));
  const TRACED_RUN* prev = nullptr;
  for (int32_t j = 0; j < n; ++j) {
    TRACED_RUN& t = (*out)[j];
    const int32_t pos = r[j].position & LINE_RUN_POS_MASK;
    TRW_POINT p1, p2;
    const bool ok = vert ? mesh_map_point_bilinear(mesh, 2, r[j].start, pos, &p1) &&
                               mesh_map_point_bilinear(mesh, 2, r[j].end, pos, &p2)
                         : mesh_map_point_bilinear(mesh, 2, pos, r[j].start, &p1) &&
                               mesh_map_point_bilinear(mesh, 2, pos, r[j].end, &p2);
    t.flags = static_cast<uint16_t>(r[j].position & 0xC000u);
    // A run the mesh cannot place is zeroed; its all-zero fields mark it as unplaced for the
    // filling below.
    if (!ok) {
      t.lo = t.hi = t.mid = t.pos = 0;
      t.flags |= TRACE_NOTFOUND;
      prev = nullptr;
      continue;
    }
    int32_t lo = vert ? p1.x : p1.y, hi = vert ? p2.x : p2.y;
    // The ends are ordered so that lo <= hi even when the mesh reverses them.
    if (lo > hi) std::swap(lo, hi);
    t.lo = static_cast<int16_t>(lo);
    t.hi = static_cast<int16_t>(hi);
    // mid keeps the predicted centre and is not updated when ink is found; the gap filling below
    // relies on this.
    t.pos = static_cast<int16_t>(((vert ? p1.y + p2.y : p1.x + p2.x) + 1) / 2);
    t.mid = static_cast<int16_t>((lo + hi + 1) / 2);
    // Mode 3 is a single run, 1 the first, 2 the last and 0 any run between.
    const int32_t mode = n == 1 ? 3 : j == 0 ? 1 : j == n - 1 ? 2 : 0;
    TRW_RECT win;
    std::vector<RUN_CAND> cands;
    if (run_search_window(&win, t, *rec, mode, canvas, vert)) {
      const int32_t w = hi - lo + 1;
      // limit is the larger of two widths allowed from fit_senhaba: with w = 4 and fs = {2, 64,
      // 1}, w + 2 = 6 and 4 + (256 + 128) / 256 + 1 = 6. It stays in rec until the next run
      // overwrites it.
      const int32_t limit = std::max(w + rec->fs[0], w + (rec->fs[1] * w + 128) / 256 + rec->fs[2]);
      // The limit bounds the line's width and the peaks of its cross-section,
      // so that a section widened by writing is not taken for the line.
      rec->frame.w[0] = limit;
      rec->frame.w[7] = limit;
      cands = find_run_candidates(&canvas.img, win, vert, rec->frame);
    }
    // Candidates come back in canvas coordinates; adding the origin returns them to page
    // coordinates, like the prediction.
    const int32_t shift = vert ? canvas.ox : canvas.oy;
    for (RUN_CAND& c : cands) {
      c.lo = static_cast<int16_t>(c.lo + shift);
      c.hi = static_cast<int16_t>(c.hi + shift);
    }
    const int32_t pick = cands.empty() ? -1 : pick_run_candidate(cands, lo, hi, rec->zure_max, prev);
    // A miss keeps the prediction in lo and hi and clears prev, so the tie-break never reaches
    // across a gap.
    if (pick < 0) {
      t.flags |= TRACE_NOTFOUND;
      prev = nullptr;
      continue;
    }
    t.lo = cands[pick].lo;
    t.hi = cands[pick].hi;
    prev = &t;
  }
  // Gaps take their neighbours' places, moved by the difference of the
  // predictions.
  std::vector<TRACED_RUN>& v = *out;
  // Sweeps repeat until one changes nothing. A run filled in a sweep counts as found for the runs
  // after it, so fills spread outward from every found run. Runs on a line where nothing was found
  // keep their prediction and the NOTFOUND flag.
  for (bool changed = true; changed;) {
    changed = false;
    for (int32_t j = 0; j < n; ++j) {
      TRACED_RUN& t = v[j];
      if (!(t.flags & TRACE_NOTFOUND)) continue;
      const bool has_pos = !(t.lo == 0 && t.hi == 0 && t.pos == 0 && t.mid == 0);
      const TRACED_RUN* a = j > 0 && !(v[j - 1].flags & TRACE_NOTFOUND) ? &v[j - 1] : nullptr;
      const TRACED_RUN* b = j + 1 < n && !(v[j + 1].flags & TRACE_NOTFOUND) ? &v[j + 1] : nullptr;
      if (!a && !b) continue;
      if (a && b) {
        t.lo = static_cast<int16_t>((a->lo + b->lo + 1) / 2);
        t.hi = static_cast<int16_t>((a->hi + b->hi + 1) / 2);
      } else {
        const TRACED_RUN* s = a ? a : b;
        // With one neighbour, the run copies it shifted by the difference of the predicted
        // centres: a neighbour found at 50..53 with predicted centre 51, and this run predicted at
        // 54, give 53..56.
        const int32_t d = has_pos ? t.mid - s->mid : 0;
        t.lo = static_cast<int16_t>(s->lo + d);
        t.hi = static_cast<int16_t>(s->hi + d);
      }
      if (!has_pos) {
        // A run the mesh could not place sits between its neighbours.
        t.pos = static_cast<int16_t>(a && b ? (a->pos + b->pos) / 2 : (a ? a->pos + 1 : b->pos - 1));
        t.mid = static_cast<int16_t>((t.lo + t.hi + 1) / 2);
      }
      t.flags &= static_cast<uint16_t>(~TRACE_NOTFOUND);
      changed = true;
    }
  }
  // The canvas extent in page coordinates, across and along.
  const int32_t ax0 = vert ? canvas.ox : canvas.oy, al0 = vert ? canvas.oy : canvas.ox;
  const int32_t ax1 = ax0 + (vert ? canvas.img.width : canvas.img.height) - 1;
  const int32_t al1 = al0 + (vert ? canvas.img.height : canvas.img.width) - 1;
  for (TRACED_RUN& t : v) {
    // Runs still unplaced, or with either end or their position off the canvas, are flagged
    // outside; they later split the line into segments.
    const bool unplaced = (t.flags & TRACE_NOTFOUND) && t.lo == 0 && t.hi == 0 && t.pos == 0 && t.mid == 0;
    if (unplaced || t.lo < ax0 || t.lo > ax1 || t.hi < ax0 || t.hi > ax1 || t.pos < al0 || t.pos > al1)
      t.flags |= TRACE_OUTSIDE;
  }
  return TRW_OK;
}

namespace {

// Grows a realloc'd array to hold need items, by at least step; on failure the array and cap stay
// as they were and false is returned.
template <class T>
bool grow(T** p, int32_t* cap, int32_t need, int32_t step) {
  if (need <= *cap) return true;
  const int64_t want = std::max<int64_t>(int64_t{*cap} + step, need);
  void* q = std::realloc(*p, static_cast<size_t>(want) * sizeof(T));
  if (q == nullptr) return false;
  *p = static_cast<T*>(q);
  *cap = static_cast<int32_t>(want);
  return true;
}

}  // namespace

// Appends k consecutive traced runs as one line of set, growing the line and run arrays as needed.
// Its ends are the first and last runs' centres across (rounded down) and their positions along.
uint32_t add_traced_segment(LINE_SET* set, int32_t* vcap, int32_t* hcap, int32_t* lcap, const TRACED_RUN* runs,
                            int32_t k, bool vertical) {
  if (k < 1) return TRW_OK;
  if (!grow(&set->lines, lcap, set->count + 1, 512)) return TRW_ERR_NOMEMORY;
  LINE_RUN** arr = vertical ? &set->vruns : &set->hruns;
  int32_t* used = vertical ? &set->vcount : &set->hcount;
  if (!grow(arr, vertical ? vcap : hcap, *used + k, 512)) return TRW_ERR_NOMEMORY;
  const TRACED_RUN &f = runs[0], &e = runs[k - 1];
  FRAME_LINE& l = set->lines[set->count++];
  l = FRAME_LINE{};
  const int32_t fm = (f.lo + f.hi) / 2, em = (e.lo + e.hi) / 2;
  if (vertical) {
    l.x1 = static_cast<int16_t>(fm);
    l.y1 = f.pos;
    l.x2 = static_cast<int16_t>(em);
    l.y2 = e.pos;
  } else {
    l.x1 = f.pos;
    l.y1 = static_cast<int16_t>(fm);
    l.x2 = e.pos;
    l.y2 = static_cast<int16_t>(em);
  }
  int64_t sum = 0;
  for (int32_t i = 0; i < k; ++i) sum += runs[i].hi - runs[i].lo + 1;
  // The width is the rounded mean run width, at least 1, so erase_matched_lines does not skip the
  // line as width 0: widths 3, 4 and 4 give (11 + 1) / 3 = 4.
  l.width = static_cast<uint8_t>(std::clamp<int64_t>((sum + k / 2) / k, 1, 255));
  l.direction = vertical ? 0 : 1;
  l.run_count = static_cast<int16_t>(k);
  // first_run is the run count before appending, so the line owns the next k runs.
  l.first_run = *used;
  // Mark 1 is not negative, so erase_matched_lines accepts the line.
  l.mark = 1;
  for (int32_t i = 0; i < k; ++i) {
    LINE_RUN& o = (*arr)[(*used)++];
    o.start = runs[i].lo;
    o.end = runs[i].hi;
    o.position = static_cast<uint16_t>((runs[i].pos & LINE_RUN_POS_MASK) | (runs[i].flags & 0xC000u));
  }
  return TRW_OK;
}

// Replaces page_lines with traced lines for every dictionary line marked -1 (no page line found),
// skipping width 0 unless fld_allers is set. Whatever page_lines held is released first; on any
// failure the partial set is freed and page_lines stays released.
uint32_t trace_unmatched_lines(const TRW_MESH& mesh, const LINE_SET* area_lines, LINE_SET* page_lines,
                               const CANVAS& canvas, const TRW_PARAM* param) {
  free_line_set(page_lines);
  if (area_lines->count == 0) return TRW_OK;
  TRACE_REC rec{};
  // The window is 32 along, of which at least 16 must lie on the canvas; project relies on the 32.
  rec.margin = param->fit_tansaku_size;
  rec.window = 32;
  rec.least = 16;
  rec.zure_max = param->fit_zure_max;
  for (int i = 0; i < 3; ++i) rec.fs[i] = param->fit_senhaba[i];
  frame_prm_build(&rec.frame, param, canvas.img.xdpi);
  if (!(rec.frame.skew >= -0.14f && rec.frame.skew <= 0.14f)) rec.frame.skew = 0.0f;
  // A w[8] below 1 is taken as 6.
  if (rec.frame.w[8] < 1) rec.frame.w[8] = 6;
  LINE_SET set;
  int32_t vcap = 0, hcap = 0, lcap = 0;
  if (!grow(&set.lines, &lcap, 512, 512) || !grow(&set.vruns, &vcap, 1024, 1024) ||
      !grow(&set.hruns, &hcap, 1024, 1024)) {
    free_line_set(&set);
    return TRW_ERR_NOMEMORY;
  }
  std::vector<TRACED_RUN> traced;
  traced.reserve(512);
  for (int32_t i = 0; i < area_lines->count; ++i) {
    const FRAME_LINE& l = area_lines->lines[i];
    if (static_cast<int32_t>(l.mark) != -1 || !(l.width != 0 || param->fld_allers)) continue;
    if (const uint32_t st = trace_dict_line(&traced, l, area_lines, canvas, &rec, mesh)) {
      free_line_set(&set);
      return st;
    }
    const int32_t n = static_cast<int32_t>(traced.size());
    // Each maximal stretch of runs not flagged outside becomes its own page line.
    for (int32_t j = 0; j < n;) {
      if (traced[j].flags & TRACE_OUTSIDE) {
        ++j;
        continue;
      }
      int32_t e = j;
      while (e < n && !(traced[e].flags & TRACE_OUTSIDE)) ++e;
      if (add_traced_segment(&set, &vcap, &hcap, &lcap, traced.data() + j, e - j, l.direction == 0) != 0) {
        free_line_set(&set);
        return TRW_ERR_NOMEMORY;
      }
      j = e;
    }
  }
  *page_lines = set;
  return TRW_OK;
}

}  // namespace trw
