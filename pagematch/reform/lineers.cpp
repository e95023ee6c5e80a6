// Erasing paired lines from an area's canvas: page cross-sections that
// writing has thickened are trimmed to the printed width first, then each
// line goes to the line eraser whole, as widened cross-sections.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

#include "pagematch/reform/dropout.h"
#include "pagematch/reform/lineerase.h"

namespace trw {

// For each dictionary line whose mark names a page line, realigns the page line's cross-sections
// with the dictionary's and cuts back those that ink has widened. Page run j takes dictionary run
// j * n / m, so runs pair by their share of the line even when the counts differ: with n = 10 and
// m = 20, page run 7 takes dictionary run 3.
void trim_thick_runs(const LINE_SET* dict, LINE_SET* page, const TRW_MESH& mesh, const TRW_PARAM* param) {
  for (int32_t i = 0; i < dict->count; ++i) {
    const FRAME_LINE& d = dict->lines[i];
    const int32_t k = static_cast<int32_t>(d.mark);
    // A negative mark (no page line) or one past the page table leaves the line alone.
    if (k < 0 || k >= page->count) continue;
    const FRAME_LINE& p = page->lines[k];
    const bool vert = d.direction == 0;
    const LINE_RUN* druns = (vert ? dict->vruns : dict->hruns) + d.first_run;
    LINE_RUN* pruns = (vert ? page->vruns : page->hruns) + p.first_run;
    const int32_t n = d.run_count, m = p.run_count;
    if (n < 1) continue;
    for (int32_t j = 0; j < m; ++j) {
      // The product is formed in 64 bits so that j * n cannot overflow before the division.
      const LINE_RUN& dr = druns[static_cast<int64_t>(j) * n / m];
      LINE_RUN& pr = pruns[j];
      // The page run keeps its own position but takes the dictionary run's two flag bits.
      pr.position = static_cast<uint16_t>((pr.position & LINE_RUN_POS_MASK) | (dr.position & 0xC000u));
      int32_t wd = dr.end - dr.start + 1;
      // A dictionary run whose end is one below its start has width 0; taking 1 keeps the ratio
      // below finite.
      if (wd == 0) wd = 1;
      const int32_t wp = pr.end - pr.start + 1;
      // A run is trimmed only when it is wider by more than fvec_maxdif_haba and more than twice
      // as wide: with wd = 3, wp = 10 and a limit of 4, 7 > 4 and 3.3 > 2, so it is cut.
      if (!(wp - wd > param->fvec_maxdif_haba && static_cast<double>(wp) / wd > 2.0)) continue;
      const int32_t pos = dr.position & LINE_RUN_POS_MASK;
      int32_t plo, phi;
      if (vert) {
        plo = mesh_map_point(mesh.nodes, mesh.cols, mesh.rows, dr.start, pos).x;
        phi = mesh_map_point(mesh.nodes, mesh.cols, mesh.rows, dr.end, pos).x;
      } else {
        plo = mesh_map_point(mesh.nodes, mesh.cols, mesh.rows, pos, dr.start).y;
        phi = mesh_map_point(mesh.nodes, mesh.cols, mesh.rows, pos, dr.end).y;
      }
      const int32_t dw = dr.end - dr.start;
      // The page end nearer its mapped place is kept and the other is pulled in to the dictionary
      // width; a tie keeps the start. With plo = 100, phi = 102 and a page run of 100..109, the
      // start is off by 0 and the end by 7, so the run becomes 100..102.
      if (std::abs(pr.end - phi) < std::abs(pr.start - plo))
        pr.start = static_cast<int16_t>(pr.end - dw);
      else
        pr.end = static_cast<int16_t>(pr.start + dw);
    }
  }
}

// Moves a line set from page to canvas coordinates by subtracting the canvas origin from both ends
// of every line and from every run.
void lines_to_canvas(LINE_SET* set, int32_t ox, int32_t oy) {
  for (int32_t i = 0; i < set->count; ++i) {
    FRAME_LINE& l = set->lines[i];
    l.x1 = static_cast<int16_t>(l.x1 - ox);
    l.x2 = static_cast<int16_t>(l.x2 - ox);
    l.y1 = static_cast<int16_t>(l.y1 - oy);
    l.y2 = static_cast<int16_t>(l.y2 - oy);
  }
  // Across is x for vertical-line runs and y for horizontal ones, and along is the other axis; the
  // flag bits above the position mask keep their values.
  auto shift = [](LINE_RUN* r, int32_t n, int32_t across, int32_t along) {
    for (int32_t i = 0; i < n; ++i) {
      r[i].start = static_cast<int16_t>(r[i].start - across);
      r[i].end = static_cast<int16_t>(r[i].end - across);
      const int32_t pos = (r[i].position & LINE_RUN_POS_MASK) - along;
      r[i].position = static_cast<uint16_t>((r[i].position & ~LINE_RUN_POS_MASK) | (pos & LINE_RUN_POS_MASK));
    }
  };
  shift(set->vruns, set->vcount, ox, oy);
  shift(set->hruns, set->hcount, oy, ox);
}

// Turns each eligible line's runs into erasing triples and hands the whole line to line_erase_one;
// a non-zero status from it stops the loop and is returned, leaving later lines unerased.
uint32_t erase_matched_lines(TRW_IMAGE* canvas, const LINE_SET* set, const int32_t w[6], const HOKAN_PRM* hokan,
                             bool all) {
  std::vector<LINE_RUN> triples;
  for (int32_t i = 0; i < set->count; ++i) {
    const FRAME_LINE& l = set->lines[i];
    // Lines of width 0 are erased only when all is set; unmatched lines (negative mark), lines
    // without runs and lines whose runs leave the run table are skipped.
    if (!(l.width != 0 || all) || static_cast<int32_t>(l.mark) < 0 || l.run_count < 1) continue;
    const bool vert = l.direction == 0;
    const int32_t limit = (vert ? canvas->width : canvas->height) - 1;
    const int32_t along_max = (vert ? canvas->height : canvas->width) - 1;
    const int32_t nruns = vert ? set->vcount : set->hcount;
    if (l.first_run < 0 || static_cast<int64_t>(l.first_run) + l.run_count > nruns) continue;
    const LINE_RUN* r = (vert ? set->vruns : set->hruns) + l.first_run;
    const int32_t n = l.run_count;
    // A long line is erased in one call, so that its stroke bridging and its
    // last cross-section are those of a short one.
    triples.assign(static_cast<size_t>(n), LINE_RUN{});
    for (int32_t j = 0; j < n; ++j) {
      const int32_t lo = r[j].start, hi = r[j].end, wdt = hi - lo;
      int32_t elo = 0, ehi = 0;
      // A neighbour wider by more than w[5] marks where ink meets the line: its overhang below lo
      // and above hi is noted, and on each side the larger of the two neighbours' overhangs is
      // kept.
      if (j > 0 && (r[j - 1].end - r[j - 1].start) - wdt > w[5]) {
        elo = lo - r[j - 1].start;
        ehi = r[j - 1].end - hi;
      }
      if (j + 1 < n && (r[j + 1].end - r[j + 1].start) - wdt > w[5]) {
        elo = std::max(elo, lo - r[j + 1].start);
        ehi = std::max(ehi, r[j + 1].end - hi);
      }
      // An overhang beyond w[3] widens that side by the overhang less w[4]. With w[0] = 1, w[3] =
      // 2, w[4] = 1 and w[5] = 3, run 10..12 next to 6..13 has widths 2 and 7, which differ by 5 >
      // 3: elo = 4 and ehi = 1, so dlo = 3, dhi = 0, and the triple spans 6..13.
      const int32_t dlo = elo > w[3] ? std::max(0, elo - w[4]) : 0;
      const int32_t dhi = ehi > w[3] ? std::max(0, ehi - w[4]) : 0;
      LINE_RUN& t = triples[j];
      t.start = static_cast<int16_t>(std::clamp(lo - w[0] - dlo, 0, limit));
      t.end = static_cast<int16_t>(std::clamp(hi + w[0] + dhi, 0, limit));
      const int32_t pos = std::clamp<int32_t>(r[j].position & LINE_RUN_POS_MASK, 0, along_max);
      // The triple carries the run's flag bits, and when w[2] is non-zero every run counts as
      // flagged.
      t.position = static_cast<uint16_t>(pos | (r[j].position & 0xC000u) | (w[2] ? 0x8000u : 0u));
    }
    auto move = [&](LINE_RUN& t, int32_t to) {
      t.position = static_cast<uint16_t>((t.position & 0xC000u) | std::clamp(to, 0, along_max));
    };
    // The first and last cross-sections move outward by w[1] along the line, clamped to the
    // canvas, so the erased band runs past the line's ends.
    move(triples[0], (triples[0].position & LINE_RUN_POS_MASK) - w[1]);
    move(triples[n - 1], (triples[n - 1].position & LINE_RUN_POS_MASK) + w[1]);
    if (const uint32_t st = line_erase_one(canvas, triples.data(), n, vert, hokan)) return st;
  }
  return TRW_OK;
}

uint32_t erase_lines(CANVAS* canvas, const LINE_SET* set, const TRW_PARAM* param) {
  // An empty set returns before any parameters are built.
  if (set->count == 0) return TRW_OK;
  int32_t erase[6];
  erase_prm_copy(erase, param);
  HOKAN_PRM hokan;
  hokan_prm_build(&hokan, param, canvas->img.xdpi);
  // fld_allers decides whether lines of width 0 are erased too.
  return erase_matched_lines(&canvas->img, set, erase, &hokan, param->fld_allers != 0);
}

}  // namespace trw
