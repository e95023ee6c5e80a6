// The dictionary-making stages that need no module of their own, and the
// dictionary-making driver trw_makedict2 / trw_makedict (see mkstage.h).
//
//   parameters     centi_mm_dots, frame_prm_build, erase_prm_copy,
//                  hokan_prm_build, pick_by_dpi3
//   cells          field_margin_dots, mkdic_mark_field_cells
//   specks         erase_specks
//   lines          mkdic_erase_lines, mkdic_keep_field_lines
//   marks          refmark_locate, line_cross_point, mkdic_refmark_setup
//   the driver     trw_makedict2, trw_makedict
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "pagematch/almatch/aldicmk.h"
#include "pagematch/reform/bitops.h"
#include "pagematch/reform/bitrow.h"
#include "pagematch/reform/ftrpass.h"
#include "pagematch/reform/imgfilter.h"
#include "pagematch/reform/iml.h"
#include "pagematch/reform/lineerase.h"
#include "pagematch/reform/lsqfit.h"
#include "pagematch/reform/mkstage.h"
#include "pagematch/reform/runs.h"
#include "pagematch/reform/satconv.h"
#include "pagematch/reform/trwdict.h"
#include "pagematch/reform/trwlog.h"
#include "platform/memory.h"

namespace trw {

// Converts hundredths of a millimetre to dots. dpi × 39.370… is dots per metre, truncated, and the
// +50000 rounds the × 0.00001 step. Example: v = 100 at 300 dpi gives dpm 11811, then (1181100 +
// 50000) × 0.00001 = 12.311 before trunc_sat32.
int32_t centi_mm_dots(int32_t v, uint32_t dpi) {
  const double dpm = std::trunc(static_cast<double>(dpi) * 39.37007874015748);
  return trunc_sat32((static_cast<double>(v) * dpm + 50000.0) * 0.00001);
}

void frame_prm_build(FRAME_PRM* out, const TRW_PARAM* param, uint32_t dpi) {
  const int32_t* w = param->wakusen_para;
  *out = FRAME_PRM{};
  // Inputs 0, 2, 3, 7, 9 and 10 pass through centi_mm_dots and the others are copied unchanged.
  // Slots are reordered, so out->w[7] comes from w[0] and out->w[8] from w[1].
  out->w[0] = centi_mm_dots(w[2], dpi);
  out->w[1] = centi_mm_dots(w[3], dpi);
  out->w[2] = w[4];
  out->w[3] = w[5];
  out->w[4] = w[6];
  out->w[5] = centi_mm_dots(w[7], dpi);
  out->w[6] = w[8];
  out->w[7] = centi_mm_dots(w[0], dpi);
  out->w[8] = w[1];
  out->w[9] = centi_mm_dots(w[9], dpi);
  out->w[10] = centi_mm_dots(w[10], dpi);
  out->b44 = param->waku_byte264;
  out->b45 = param->waku_byte265;
  out->b46 = param->waku_byte266;
  out->b47 = param->waku_byte267;
  out->b48 = param->waku_nbrdist;
  out->skew = param->waku_skew;
}

// Only the first six erasing parameters are copied; the seventh goes to line_erase_set_level in
// mkdic_erase_lines.
void erase_prm_copy(int32_t out[6], const TRW_PARAM* param) {
  for (int i = 0; i < 6; ++i) out[i] = param->erasing_para[i];
}

void hokan_prm_build(HOKAN_PRM* out, const TRW_PARAM* param, uint32_t dpi) {
  // Only the resolution passed in is used, which callers here give as xdpi; entry 2 is copied
  // without conversion.
  out->near_limit = centi_mm_dots(param->hokan_para[0], dpi);
  out->far_limit = centi_mm_dots(param->hokan_para[1], dpi);
  out->overlap_pct = param->hokan_para[2];
  out->opening_max = centi_mm_dots(param->hokan_para[3], dpi);
}

int32_t pick_by_dpi3(const int32_t values[3], uint32_t dpi) {
  // Up to 250 dpi picks values[0], 251 to 350 picks values[1] and anything higher picks values[2];
  // 300 dpi gives values[1].
  return dpi < 251 ? values[0] : dpi < 351 ? values[1] : values[2];
}

bool is_reading_field(uint8_t kind) {
  // The kind is the low five bits; kind 2 always counts, while kinds 1, 3 and 5 count only without
  // bit 0x80.
  const int k = kind & 31;
  if (k == 2) return true;
  return (k == 1 || k == 3 || k == 5) && !(kind & 0x80);
}

// flders_mgn is scaled by dpi / 25.4, that is, read as millimetres: 2 at 300 dpi gives 23.6 before
// trunc_sat32.
void field_margin_dots(const TRW_IMAGE* image, const TRW_PARAM* param, int32_t* mx, int32_t* my) {
  *mx = trunc_sat32(static_cast<double>(param->flders_mgn) * image->xdpi / 25.4);
  *my = trunc_sat32(static_cast<double>(param->flders_mgn) * image->ydpi / 25.4);
}

// ---------------------------------------------------------------------------
// Cell flags
// ---------------------------------------------------------------------------
namespace {

// Sets, then clears, flags on each 8-by-8 cell from x1/8, y1/8 to x2/8, y2/8, clipped to the grid.
void flag_cells(FTR_CELL* cells, int cols, int rows, int64_t x1, int64_t y1, int64_t x2, int64_t y2, uint16_t set,
                uint16_t clear) {
  const int64_t c1 = std::max<int64_t>(x1 / 8, 0), r1 = std::max<int64_t>(y1 / 8, 0);
  const int64_t c2 = std::min<int64_t>(x2 / 8, cols - 1), r2 = std::min<int64_t>(y2 / 8, rows - 1);
  for (int64_t r = r1; r <= r2; ++r)
    for (int64_t c = c1; c <= c2; ++c) {
      uint16_t& f = cells[r * cols + c].flags;
      f = static_cast<uint16_t>((f | set) & ~clear);
    }
}

}  // namespace

// Order matters. Every cell starts outside, and kind 4 areas become excluded and outside. Reading
// fields widened by the margin then lose the outside flag but keep any excluded flag. Kind 8 areas
// are set excluded and outside last, so they override a reading field they overlap.
uint32_t mkdic_mark_field_cells(const FTR_WORK* ftr, FTR_CELL* cells, const TRW_FLDRECT_LIST* fields,
                                const TRW_PARAM* param) {
  const int cols = ftr->cols, rows = ftr->rows;
  for (int64_t i = 0; i < int64_t{cols} * rows; ++i) cells[i].flags |= FTR_OUTSIDE;
  const uint32_t n = fields ? fields->count : 0;
  const TRW_FLDRECT* f = n ? fields->rects : nullptr;
  for (uint32_t i = 0; i < n; ++i)
    if ((f[i].kind & 31) == 4)
      flag_cells(cells, cols, rows, f[i].left, f[i].top, f[i].right, f[i].bottom, FTR_EXCLUDED | FTR_OUTSIDE, 0);
  int32_t mx, my;
  field_margin_dots(&ftr->image_a, param, &mx, &my);
  for (uint32_t i = 0; i < n; ++i)
    if (is_reading_field(f[i].kind))
      flag_cells(cells, cols, rows, int64_t{f[i].left} - mx, int64_t{f[i].top} - my, int64_t{f[i].right} + mx,
                 int64_t{f[i].bottom} + my, 0, FTR_OUTSIDE);
  for (uint32_t i = 0; i < n; ++i)
    if ((f[i].kind & 31) == 8)
      flag_cells(cells, cols, rows, f[i].left, f[i].top, f[i].right, f[i].bottom, FTR_EXCLUDED | FTR_OUTSIDE, 0);
  return TRW_OK;
}

// ---------------------------------------------------------------------------
// Specks
// ---------------------------------------------------------------------------
uint32_t erase_specks(TRW_IMAGE* image, int32_t n, int32_t m) {
  TRW_IMAGE copy;
  if (image_alloc_like(&copy, image) != 0) return TRW_ERR_NOMEMORY;
  image_copy(&copy, image);
  thicken(copy.bits, copy.width, copy.height, copy.bytes, n);
  const uint32_t st = noisecut_sq(&copy, nullptr, m + 2 * n);
  if (st == TRW_OK) image_and(image, &copy);
  image_free(&copy);
  return st;
}

// ---------------------------------------------------------------------------
// Line erasing and keeping
// ---------------------------------------------------------------------------
uint32_t mkdic_erase_lines(FRAME_LIST* list, const TRW_IMAGE* image, const TRW_PARAM* param, bool keep_erased) {
  int32_t options[6];
  erase_prm_copy(options, param);
  HOKAN_PRM hokan;
  hokan_prm_build(&hokan, param, image->xdpi);
  TRW_IMAGE copy;
  if (image_alloc_like(&copy, image) != 0) return TRW_ERR_NOMEMORY;
  image_copy(&copy, image);
  line_erase_set_level(param->erasing_para[6]);
  const uint32_t st = line_erase_runs(&copy, list->lines, static_cast<int32_t>(list->line_count), list->runs_a,
                                      list->count_a, list->runs_b, list->count_b, options, &hokan);
  if (st != TRW_OK) {
    image_free(&copy);
    return st;
  }
  // XOR with the input leaves set exactly the pixels line_erase_runs changed, so with keep_erased
  // the stored image holds what was erased rather than what is left.
  if (keep_erased) image_xor(&copy, image);
  list->erased = copy;
  return TRW_OK;
}

// Gives each frame line a bounding box from its runs, then zeroes the width of any line that meets
// no reading field or lies wholly inside a kind 4 or kind 8 area. With no fields, every line is
// zeroed.
void mkdic_keep_field_lines(FRAME_LIST* list, const TRW_FLDRECT_LIST* fields, const TRW_IMAGE* image,
                            const TRW_PARAM* param) {
  int32_t mx, my;
  field_margin_dots(image, param, &mx, &my);
  const uint32_t n = fields ? fields->count : 0;
  const TRW_FLDRECT* f = n ? fields->rects : nullptr;
  for (uint32_t i = 0; i < list->line_count; ++i) {
    FRAME_LINE& l = list->lines[i];
    // A line with nonzero direction spans x1..x2 and takes its y extent from runs_b; otherwise it
    // spans y1..y2 and takes its x extent from runs_a.
    const LINE_RUN* runs = l.direction ? list->runs_b : list->runs_a;
    const uint32_t run_total = l.direction ? list->count_b : list->count_a;
    int32_t lo = INT32_MAX, hi = INT32_MIN;
    for (int32_t k = 0; k < l.run_count; ++k) {
      const int64_t j = int64_t{l.first_run} + k;
      // Runs past the list's end stop the scan, and a line with no runs gets the extent 0..0.
      if (j < 0 || j >= run_total) break;
      lo = std::min<int32_t>(lo, runs[j].start);
      hi = std::max<int32_t>(hi, runs[j].end);
    }
    if (lo > hi) lo = hi = 0;
    int32_t xmin, ymin, xmax, ymax;
    if (l.direction) {
      xmin = l.x1, xmax = l.x2, ymin = lo, ymax = hi;
    } else {
      ymin = l.y1, ymax = l.y2, xmin = lo, xmax = hi;
    }
    // The box is stored as int16.
    l.box[0] = static_cast<int16_t>(xmin);
    l.box[1] = static_cast<int16_t>(ymin);
    l.box[2] = static_cast<int16_t>(xmax);
    l.box[3] = static_cast<int16_t>(ymax);
    l.mark = 0;
    bool keep = false;
    // A line is kept if its box meets any reading field widened by the margin on every side.
    for (uint32_t k = 0; k < n && !keep; ++k)
      if (is_reading_field(f[k].kind))
        keep = xmax >= int64_t{f[k].left} - mx && ymax >= int64_t{f[k].top} - my &&
               xmin <= int64_t{f[k].right} + mx && ymin <= int64_t{f[k].bottom} + my;
    // A kept line is dropped again when its box lies wholly within a kind 4 or kind 8 rectangle.
    for (uint32_t k = 0; k < n && keep; ++k) {
      const int kind = f[k].kind & 31;
      if ((kind == 4 || kind == 8) && xmin >= f[k].left && ymin >= f[k].top && xmax <= f[k].right &&
          ymax <= f[k].bottom)
        keep = false;
    }
    if (!keep) l.width = 0;
  }
}

// ---------------------------------------------------------------------------
// Reference marks
// ---------------------------------------------------------------------------
namespace {

// Frees the labels on every return from refmark_locate.
struct LabelHold {
  LABEL* comps = nullptr;
  RUN_STORE store{};
  ~LabelHold() { run_label_free(comps, &store); }
};

// The crossing of x = a y + b and y = c x + d, rounded; false when the two
// are parallel or the crossing lies beyond 32 bits.
bool line_cross_point(double a, double b, double c, double d, int32_t* x, int32_t* y) {
  // From x = a(cx + d) + b it follows that x = (b + ad) / (1 - ac) and y = (d + cb) / (1 - ac); a
  // = 0, b = 5, c = 0, d = 7 gives (5, 7).
  const double det = 1.0 - a * c;
  if (det == 0 || !std::isfinite(det)) return false;
  const double fx = std::floor((b + a * d) / det + 0.5);
  const double fy = std::floor((d + c * b) / det + 0.5);
  if (!std::isfinite(fx) || !std::isfinite(fy) || std::fabs(fx) > 2147483647.0 || std::fabs(fy) > 2147483647.0)
    return false;
  *x = static_cast<int32_t>(fx);
  *y = static_cast<int32_t>(fy);
  return true;
}

// Fits x = slope * t + intercept through (t, x) points.
uint32_t fit(const std::vector<LSQ_POINT>& pts, double* slope, double* intercept) {
  // An empty list is refused; lsq_line_fit's -1 becomes out of memory and any other nonzero result
  // an internal error.
  if (pts.empty()) return TRW_ERR_INTERNAL;
  const int32_t st = lsq_line_fit(pts.data(), static_cast<int32_t>(pts.size()), slope, intercept, 0.05);
  if (st == -1) return TRW_ERR_NOMEMORY;
  return st == 0 ? TRW_OK : TRW_ERR_INTERNAL;
}

// Finds in area the labelled component closest in size to w by h and returns its four corners.
// Each corner is the crossing of two lines fitted to the outline, in the order left with top, left
// with bottom, right with bottom, right with top.
uint32_t refmark_locate(const TRW_IMAGE* image, const TRW_RECT& area, int32_t w, int32_t h, int32_t corners[8]) {
  if (w < 1 || h < 1) return TRW_ERR_BADARG;
  LabelHold lab;
  int32_t count = 0;
  TRW_RECT r = area;
  if (const uint32_t st = run_label(image, &r, &lab.comps, &count, &lab.store)) return st;
  // Candidates must be 0.7 to 1.3 times w wide and h high, with a pixel count from half the
  // smallest box to the largest box. Example: w = h = 40 allows 28..52 on each side and 392..2704
  // pixels.
  const int64_t wlo = static_cast<int64_t>(0.7 * w), whi = static_cast<int64_t>(1.3 * w);
  const int64_t hlo = static_cast<int64_t>(0.7 * h), hhi = static_cast<int64_t>(1.3 * h);
  const int64_t blo = static_cast<int64_t>(static_cast<double>(wlo * hlo) * 0.5), bhi = whi * hhi;
  int best = -1;
  double best_score = 32768.0;
  for (int32_t i = 0; i < count; ++i) {
    const LABEL& l = lab.comps[i];
    const int64_t bw = int64_t{l.max_x} - l.min_x + 1, bh = int64_t{l.max_y} - l.min_y + 1;
    if (bw < wlo || bw > whi || bh < hlo || bh > hhi || l.count < blo || l.count > bhi) continue;
    // The score adds the relative width and height errors and half the fill error. A 42 by 38
    // component of 1500 pixels against 40 by 40 scores 0.05 + 0.05 + 0.03125.
    const double s = std::fabs(1.0 - static_cast<double>(bw) / w) + std::fabs(1.0 - static_cast<double>(bh) / h) +
                     0.5 * std::fabs(1.0 - static_cast<double>(l.count) / (static_cast<double>(w) * h));
    if (s < best_score) {
      best_score = s;
      best = i;
    }
  }
  if (best < 0) return TRW_ERR_MARKS;
  const LABEL& m = lab.comps[best];
  std::vector<RUN> runs;
  // The component's runs are linked through store.nodes and the chain ends at -1.
  for (int32_t nd = m.head; nd != -1; nd = lab.store.nodes[nd].next) runs.push_back(lab.store.runs[lab.store.nodes[nd].run]);
  RUN_ROW* rows = nullptr;
  int32_t nrows = 0;
  if (runs_sort_rows(&rows, &nrows, runs.data(), static_cast<int32_t>(runs.size())) != 0) return TRW_ERR_NOMEMORY;
  std::unique_ptr<RUN_ROW, decltype(&std::free)> hold_rows(rows, &std::free);
  std::vector<LSQ_POINT> left, right, top, bottom;
  for (int32_t k = 0; k < nrows; ++k) {
    if (rows[k].count == 0) continue;
    const RUN* f = rows[k].first;
    // In each row, the first run's start and the last run's end give (row, x) points for the left
    // and right outline, so these fits are x = a y + b as line_cross_point expects.
    left.push_back({f[0].c, f[0].a});
    right.push_back({f[0].c, f[rows[k].count - 1].b});
  }
  RUN_ROW* cols = nullptr;
  RUN* col_runs = nullptr;
  int32_t ncol_runs = 0;
  if (runs_to_columns(rows, nrows, m.min_x, m.max_x, &cols, &col_runs, &ncol_runs) != TRW_OK) return TRW_ERR_NOMEMORY;
  std::unique_ptr<RUN_ROW, decltype(&std::free)> hold_cols(cols, &std::free);
  std::unique_ptr<RUN, decltype(&std::free)> hold_col_runs(col_runs, &std::free);
  // cols is indexed from min_x, and top and bottom points are (x, y), so these fits are y = c x +
  // d.
  for (int32_t x = 0; x <= m.max_x - m.min_x; ++x) {
    if (cols[x].count == 0) continue;
    const RUN* f = cols[x].first;
    top.push_back({f[0].c, f[0].a});
    bottom.push_back({f[0].c, f[cols[x].count - 1].b});
  }
  double a1, b1, a2, b2, c1, d1, c2, d2;
  if (uint32_t st = fit(left, &a1, &b1); st) return st;
  if (uint32_t st = fit(right, &a2, &b2); st) return st;
  if (uint32_t st = fit(top, &c1, &d1); st) return st;
  if (uint32_t st = fit(bottom, &c2, &d2); st) return st;
  int32_t pts[8];
  if (!line_cross_point(a1, b1, c1, d1, &pts[0], &pts[1]) || !line_cross_point(a1, b1, c2, d2, &pts[2], &pts[3]) ||
      !line_cross_point(a2, b2, c2, d2, &pts[4], &pts[5]) || !line_cross_point(a2, b2, c1, d1, &pts[6], &pts[7]))
    return TRW_ERR_MARKS;
  for (int k = 0; k < 4; ++k) {
    // Corners are clamped into the component's bounding box.
    corners[2 * k] = std::clamp<int32_t>(pts[2 * k], m.min_x, m.max_x);
    corners[2 * k + 1] = std::clamp<int32_t>(pts[2 * k + 1], m.min_y, m.max_y);
  }
  return TRW_OK;
}

}  // namespace

// Searches three windows for reference marks: one at (mark_x, mark_y), one height + dist_tb lower
// and shifted sideways by slope_tb, and one width + dist_lr to the right and shifted vertically by
// slope_lr. out->count becomes 3 only when all three are found; otherwise it stays 0.
uint32_t mkdic_refmark_setup(const TRW_IMAGE* image, const TRW_REFMARKS* marks, REFMARK_REC* out) {
  static_assert(sizeof(TRW_REFMARKS) == sizeof out->marks);
  TRW_REFMARKS rm = *marks;
  // A zero tb slope is taken as the negated lr slope.
  if (rm.slope_tb == 0.0f) rm.slope_tb = -rm.slope_lr;
  std::memcpy(out->marks, &rm, sizeof rm);
  out->count = 0;
  uint32_t xdpi = image->xdpi, ydpi = image->ydpi;
  // A resolution below 100 dpi counts as missing: if both are missing 300 is used, and a missing x
  // takes the y value.
  if (xdpi < 100 && ydpi < 100)
    xdpi = ydpi = 300;
  else if (xdpi < 100)
    xdpi = ydpi;
  // g is dots per centimetre (dpi / 2.54), the slack around each expected mark; it is 118 at 300
  // dpi.
  const int64_t g = static_cast<int64_t>(xdpi * 0.3937007874015748);
  // The slopes come from the caller and may be anything a float holds; the
  // expected corners are computed wide and refused when they leave 32 bits.
  if (!std::isfinite(rm.slope_lr) || !std::isfinite(rm.slope_tb)) return TRW_ERR_MARKS;
  const int64_t r0 = rm.mark_width, r1 = rm.mark_height, r2 = rm.mark_x, r3 = rm.mark_y;
  const int64_t r4 = rm.dist_lr, r5 = rm.dist_tb;
  const double r6 = rm.slope_lr, r7 = rm.slope_tb;
  const double ex[3] = {static_cast<double>(r2), std::trunc(static_cast<double>(r2) + static_cast<double>(r1 + r5) * r7),
                        static_cast<double>(r2 + r0 + r4)};
  const double ey[3] = {static_cast<double>(r3), static_cast<double>(r3 + r1 + r5),
                        std::trunc(static_cast<double>(r3) + static_cast<double>(r0 + r4) * r6)};
  for (int i = 0; i < 3; ++i) {
    if (std::fabs(ex[i]) > 2147483647.0 || std::fabs(ey[i]) > 2147483647.0) return TRW_ERR_MARKS;
    const int64_t x = static_cast<int64_t>(ex[i]), y = static_cast<int64_t>(ey[i]);
    const int64_t x1 = std::max<int64_t>(x - g, 0), y1 = std::max<int64_t>(y - g, 0);
    // The window runs from g before the expected corner to g past the mark's far side, clipped to
    // the image.
    const int64_t x2 = std::min<int64_t>(x + r0 + g, image->width - 1), y2 = std::min<int64_t>(y + r1 + g, image->height - 1);
    // The size check runs inside the loop, so a bad size returns on the first pass before any
    // search.
    if (r0 < 1 || r1 < 1) return TRW_ERR_BADARG;
    if (x1 > x2 || y1 > y2) return TRW_ERR_MARKS;
    const TRW_RECT area{static_cast<int32_t>(x1), static_cast<int32_t>(y1), static_cast<int32_t>(x2),
                        static_cast<int32_t>(y2)};
    if (const uint32_t st = refmark_locate(image, area, static_cast<int32_t>(r0), static_cast<int32_t>(r1),
                                           out->slots[i]))
      return st;
  }
  out->count = 3;
  return TRW_OK;
}

}  // namespace trw

// ---------------------------------------------------------------------------
// The driver
// ---------------------------------------------------------------------------
namespace {

bool record_checked(const TRW_IMAGE* image) {
  return trw::image_usable(image) && image->bits != nullptr && image->bytes % 4 == 0 && trw::words_cover_width(image);
}

// Everything the driver builds, released on every path.
struct MakeDict {
  TRW_DICT_CONTENT c{};
  std::vector<FTR_CELL> cells;
  TRW_WINLIST* windows = nullptr;
  ~MakeDict() {
    std::free(windows);
    trw::aldic_free(&c.aldic);
    trw::frame_list_free(&c.frames);
    trw::image_free(&c.ftr.image_a);
  }
};

// Builds a dictionary blob in numbered stages. A fatal status returns at once, while non-fatal
// ones are kept in status and returned along with the blob. *blob stays null on every failure.
TRW_STATUS makedict(TRW_IMAGE* image, void* features, TRW_FLDRECT_LIST* fields, TRW_REFMARKS* marks, void** blob,
                    TRW_PARAM* param) {
  if (blob == nullptr) return TRW_RESTAMP(TRW_ERR_BADARG, TRW_FAC_MAKEDICT);
  *blob = nullptr;
  if (image == nullptr || param == nullptr) {
    TRW_LOGMSG(0, "NULL ARGUMENT");
    return TRW_RESTAMP(TRW_ERR_BADARG, TRW_FAC_MAKEDICT);
  }
  if (image->width > TRW_MAX_SIDE || image->height > TRW_MAX_SIDE) {
    trw::trw_logmsg("trw_makedict", __LINE__, 0, "SIZE > 8192");
    return TRW_RESTAMP(TRW_ERR_BADARG, TRW_FAC_MAKEDICT);
  }
  if (!record_checked(image)) {
    TRW_LOGMSG(TRW_ERR_INTERNAL, "IMAGE");
    return TRW_RESTAMP(TRW_ERR_INTERNAL, TRW_FAC_MAKEDICT);
  }
  // The feature block must be one this library made from an image of this
  // size: a block of another grid would be read or written past its arrays.
  const FTR_WORK* ftr = trw::ftr_block_record(features);
  // The grid must match the image in 8-dot cells; a width of 2480 needs 310 columns.
  if (ftr == nullptr || ftr->cols != image->width / 8 || ftr->rows != image->height / 8) {
    TRW_LOGMSG(TRW_ERR_INTERNAL, "Size mismatch");
    return TRW_RESTAMP(TRW_ERR_INTERNAL, TRW_FAC_MAKEDICT);
  }
  if (fields != nullptr && fields->count != 0 && fields->rects == nullptr) {
    TRW_LOGMSG(TRW_ERR_INTERNAL, "FIELDS");
    return TRW_RESTAMP(TRW_ERR_INTERNAL, TRW_FAC_MAKEDICT);
  }
  TRW_FLDRECT_LIST no_fields{0, nullptr};
  if (fields == nullptr) fields = &no_fields;

  MakeDict m;
  TRW_DICT_CONTENT& c = m.c;
  // c.ftr starts as a shallow copy. Its image pointers are cleared so c.ftr shares no pixel buffer
  // with the caller's block when m's destructor frees image_a, which gets its own copy below.
  c.ftr = *ftr;
  c.ftr.image_a.bits = nullptr;
  c.ftr.image_b = TRW_IMAGE{};
  // The cell flags are marked in a copy: the caller's block serves every
  // save of an editing run and must not keep the areas of this one.
  const size_t ncells = static_cast<size_t>(ftr->cols) * static_cast<size_t>(ftr->rows);
  try {
    m.cells.assign(ftr->cells, ftr->cells + ncells);
  } catch (const std::bad_alloc&) {
    return 0xC2840008u;
  }
  c.ftr.cells = ncells ? m.cells.data() : nullptr;
  if (trw::image_alloc_like(&c.ftr.image_a, &ftr->image_a) != 0) return 0xC2840008u;
  trw::image_copy(&c.ftr.image_a, &ftr->image_a);
  c.field_count = fields->count;
  c.fields = fields->rects;

  uint32_t status = TRW_OK;
  // Keeps the latest non-OK status, restamped with the facility unless that is 0; a warning stays
  // recorded while later stages run.
  auto record = [&](uint32_t st, uint32_t facility) {
    if (st != TRW_OK) status = facility ? TRW_RESTAMP(st, facility) : st;
  };
  // 3. Positioning windows.
  uint32_t st = trw::mkdic_select_windows(&c.ftr, fields, param, &m.windows);
  // A missing position window is not recorded, while other non-fatal statuses are recorded and the
  // build goes on.
  if (st != TRW_OK && st != TRW_ERR_NOPOSITION) {
    record(st, TRW_FAC_WINSLCT);
    if (TRW_FAILED(st)) return status;
  }
  // 4. A list of one empty window when there is none.
  if (m.windows == nullptr) {
    // calloc gives a zeroed list, whose count is then set to 1.
    m.windows = static_cast<TRW_WINLIST*>(std::calloc(1, sizeof(TRW_WINLIST)));
    if (m.windows == nullptr) return TRW_ERR_NOMEMORY;
    m.windows->count = 1;
  }
  // 5. The strategy record and its sections.
  st = trw::TRW_mkdic_ALdic(&c.ftr.image_a, &c.aldic, c.ftr.classes, c.ftr.cols, c.ftr.rows, m.windows, param);
  record(st, 0);
  if (TRW_FAILED(st)) return status;
  // 6. Cell flags.
  st = trw::mkdic_mark_field_cells(&c.ftr, c.ftr.cells, fields, param);
  record(st, TRW_FAC_MAKEDICT);
  if (TRW_FAILED(st)) return status;
  // 7. Frame lines.
  if (param->wakusen_off) {
    c.frames.line_count = 0;
    c.frames.count_a = 0;
    c.frames.count_b = 0;
  } else {
    // waku_skew in the caller's parameters is reset before the extraction.
    param->waku_skew = 0.0f;
    st = trw::mkdic_extract_frames(image, c.ftr.classes, c.ftr.cols, c.ftr.rows, &c.frames, param);
    // An out-of-memory failure here drops the frame lines and goes on without them, recording
    // nothing.
    if (TRW_FAILED(st) && TRW_MESSAGE_ID(st) == TRW_MSG_NOMEMORY) {
      trw::frame_list_free(&c.frames);
    } else if (st != TRW_OK) {
      record(st, TRW_FAC_FRAMELINE);
      if (TRW_FAILED(st)) return status;
    }
  }
  // 8. The form image without specks.
  if (!(param->intpin[0] & 1)) {
    trw::image_copy(&c.ftr.image_a, image);
    st = trw::erase_specks(&c.ftr.image_a, 3, 2);
    if (st != TRW_OK) {
      record(st, TRW_FAC_MAKEDICT);
      return status;
    }
  }
  // 9. The erased-line image and the lines near fields.
  if (!param->wakusen_off && c.frames.line_count > 0) {
    // Lines are erased on the speck-free image_a, while the field margins use the caller's image
    // resolution.
    st = trw::mkdic_erase_lines(&c.frames, &c.ftr.image_a, param, true);
    record(st, TRW_FAC_LINEERASE);
    if (TRW_FAILED(st)) return status;
    trw::mkdic_keep_field_lines(&c.frames, fields, image, param);
  }
  // 10. Reference marks; a form whose marks are not found is matched without.
  if (marks != nullptr) {
    REFMARK_REC rec{};
    // A failure leaves c.refmarks zero-initialized, and the form is matched without marks.
    if (trw::mkdic_refmark_setup(image, marks, &rec) == TRW_OK) c.refmarks = rec;
  }
  // 11. The blob.
  void* out = nullptr;
  st = trw::dict_write(&c, &out, nullptr);
  record(st, TRW_FAC_MAKEDICT);
  // The blob is released with vm_free unless the write succeeded and no failure was recorded.
  if (st != TRW_OK || TRW_FAILED(status)) {
    vm_free(out);
    return status;
  }
  *blob = out;
  return status;
}

}  // namespace

// All four exported names run makedict; the two without marks pass null and skip stage 10.
extern "C" TRW_STATUS trw_makedict2(TRW_IMAGE* image, void* features, TRW_FLDRECT_LIST* fields, TRW_REFMARKS* marks,
                                    void** blob, TRW_PARAM* param) {
  return makedict(image, features, fields, marks, blob, param);
}
extern "C" TRW_STATUS TRW_makedict2(TRW_IMAGE* image, void* features, TRW_FLDRECT_LIST* fields, TRW_REFMARKS* marks,
                                    void** blob, TRW_PARAM* param) {
  return makedict(image, features, fields, marks, blob, param);
}
extern "C" TRW_STATUS trw_makedict(TRW_IMAGE* image, void* features, TRW_FLDRECT_LIST* fields, void** blob,
                                   TRW_PARAM* param) {
  return makedict(image, features, fields, nullptr, blob, param);
}
extern "C" TRW_STATUS TRW_makedict(TRW_IMAGE* image, void* features, TRW_FLDRECT_LIST* fields, void** blob,
                                   TRW_PARAM* param) {
  return makedict(image, features, fields, nullptr, blob, param);
}
