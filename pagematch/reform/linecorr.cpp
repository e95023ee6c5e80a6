// Pass 1 of the dropout: the dictionary lines of an area, clipped to it, are
// predicted on the page through the refined mesh and paired with the lines
// that the frame-line extractor finds in the area's cut-out of the page.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <numeric>
#include <vector>

#include "pagematch/reform/dropout.h"
#include "pagematch/reform/framext.h"
#include "pagematch/reform/iml.h"

namespace trw {

// Frees the three arrays and then zeroes the whole set, so the pointers and counts read empty and
// a second call frees nothing.
void free_line_set(LINE_SET* set) {
  std::free(set->lines);
  std::free(set->vruns);
  std::free(set->hruns);
  *set = LINE_SET{};
}

// Frees only the image bits; resetting the canvas clears its origin too, so a freed canvas reads
// as empty.
void canvas_free(CANVAS* canvas) {
  std::free(canvas->img.bits);
  *canvas = CANVAS{};
}

// The output takes the pointers that the dictionary view returns, not copies made here, and is
// filled only after every record passes the bounds check. Otherwise it is left empty, and an error
// return also leaves it empty.
uint32_t dict_line_table(TRW_DICT* dict, LINE_SET* out) {
  *out = LINE_SET{};
  const TrwDictView v(dict);
  const uint32_t n = v.frame_count();
  // A dictionary with no frame lines gives TRW_OK and an empty set, not an error.
  if (v.frame_lines() == 0 || n == 0) return TRW_OK;
  // A missing run list counts as zero runs, so any line of that direction with runs fails the
  // bounds check below.
  const uint32_t na = v.runs_a() ? v.count_a() : 0, nb = v.runs_b() ? v.count_b() : 0;
  auto* lines = v.at<FRAME_LINE>(v.frame_lines());
  // The table is outside data: every record must stay inside its run list
  // before anything walks the runs.
  for (uint32_t i = 0; i < n; ++i) {
    const FRAME_LINE& l = lines[i];
    if (l.direction > 1 || l.run_count < 0 || l.first_run < 0) return TRW_ERR_INTERNAL;
    // Direction 0 indexes the first run list (vertical runs) and 1 the second (horizontal runs).
    const uint32_t items = l.direction == 0 ? na : nb;
    // The sum is widened to 64 bits so a large first_run cannot wrap. For example, first_run 10
    // with run_count 5 against 14 runs gives 15 > 14, which is rejected.
    if (static_cast<int64_t>(l.first_run) + l.run_count > static_cast<int64_t>(items)) return TRW_ERR_INTERNAL;
  }
  out->lines = lines;
  out->count = static_cast<int32_t>(n);
  out->vruns = v.at<LINE_RUN>(v.runs_a());
  out->vcount = static_cast<int32_t>(na);
  out->hruns = v.at<LINE_RUN>(v.runs_b());
  out->hcount = static_cast<int32_t>(nb);
  return TRW_OK;
}

// ---- selection ---------------------------------------------------------------

int32_t clip_line_to_area(int32_t* x1, int32_t* y1, int32_t* x2, int32_t* y2, int32_t dir, const TRW_RECT& a) {
  // Quick rejection: a vertical line (dir 0) whose y-span misses the area's rows, or a horizontal
  // one whose x-span misses its columns, has nothing inside.
  if (dir == 0) {
    if (std::max(*y1, *y2) < a.y1 || std::min(*y1, *y2) > a.y2) return 0;
  } else {
    if (std::max(*x1, *x2) < a.x1 || std::min(*x1, *x2) > a.x2) return 0;
  }
  // Outcode bits: 1 is left of the area, 2 right, 4 above, 8 below. Zero means the point is
  // inside.
  auto code = [&](int32_t x, int32_t y) {
    int32_t c = 0;
    if (x < a.x1) c |= 1;
    if (x > a.x2) c |= 2;
    if (y < a.y1) c |= 4;
    if (y > a.y2) c |= 8;
    return c;
  };
  int32_t c1 = code(*x1, *y1), c2 = code(*x2, *y2);
  // Each pass moves one outside endpoint onto one area edge, so a few passes settle any line. The
  // guard caps the loop at eight passes.
  for (int guard = 0; guard < 8; ++guard) {
    if ((c1 | c2) == 0) break;
    // Both endpoints lie beyond the same edge, so no part of the line crosses the area.
    if (c1 & c2) return 0;
    const bool first = c1 != 0;
    const int32_t c = first ? c1 : c2;
    // The deltas and the products below are 64-bit so a long line's product cannot overflow int32.
    const int64_t dx = int64_t{*x2} - *x1, dy = int64_t{*y2} - *y1;
    int64_t x = 0, y = 0;
    if (c & 4) {
      y = a.y1;
      // For example, (10,0)-(10,100) against y1 = 20: dy is 100 and dx is 0, so the start moves to
      // (10,20). A zero dy keeps the start's x.
      x = *x1 + (dy ? dx * (a.y1 - *y1) / dy : 0);
    } else if (c & 8) {
      y = a.y2;
      x = *x1 + (dy ? dx * (a.y2 - *y1) / dy : 0);
    } else if (c & 1) {
      x = a.x1;
      y = *y1 + (dx ? dy * (a.x1 - *x1) / dx : 0);
    } else {
      x = a.x2;
      y = *y1 + (dx ? dy * (a.x2 - *x1) / dx : 0);
    }
    if (first) {
      *x1 = static_cast<int32_t>(x);
      *y1 = static_cast<int32_t>(y);
      c1 = code(*x1, *y1);
    } else {
      *x2 = static_cast<int32_t>(x);
      *y2 = static_cast<int32_t>(y);
      c2 = code(*x2, *y2);
    }
  }
  // If any endpoint is still outside after the guard, the line counts as not inside.
  if ((c1 | c2) != 0) return 0;
  // Endpoints are ordered so a vertical line runs top to bottom and a horizontal one left to
  // right. The run copying in select_area_lines relies on this.
  if (dir == 0 ? *y1 > *y2 : *x1 > *x2) {
    std::swap(*x1, *x2);
    std::swap(*y1, *y2);
  }
  return 1;
}

// The first pass writes mark 0 on each dictionary line it keeps and 1 on the rest, and counts
// lines and runs to size the arrays. The second pass clips the kept lines and copies their runs.
// Lines dropped by clipping leave unused slots, so the counts are only upper bounds.
uint32_t select_area_lines(const LINE_SET* dict, LINE_SET* out, const TRW_RECT& area, bool all) {
  *out = LINE_SET{};
  int32_t n = 0;
  int64_t nv = 0, nh = 0;
  for (int32_t i = 0; i < dict->count; ++i) {
    FRAME_LINE& l = dict->lines[i];
    l.mark = 1;
    // The width is read as a signed byte. Only a positive width counts as live, unless `all` is
    // set.
    const bool live = static_cast<int8_t>(l.width) > 0 || all;
    // The comparisons are strict, so a line that only touches an area edge is not kept.
    const bool meets = l.direction == 0 ? (l.y1 < area.y2 && area.y1 < l.y2) : (l.x1 < area.x2 && area.x1 < l.x2);
    if (!live || !meets) continue;
    l.mark = 0;
    ++n;
    (l.direction == 0 ? nv : nh) += l.run_count;
  }
  if (n == 0) return TRW_OK;
  // The +1 keeps every calloc size above zero, so an empty run list never comes back null and
  // looks like a memory failure.
  out->lines = static_cast<FRAME_LINE*>(std::calloc(static_cast<size_t>(n) + 1, sizeof(FRAME_LINE)));
  out->vruns = static_cast<LINE_RUN*>(std::calloc(static_cast<size_t>(nv) + 1, sizeof(LINE_RUN)));
  out->hruns = static_cast<LINE_RUN*>(std::calloc(static_cast<size_t>(nh) + 1, sizeof(LINE_RUN)));
  if (!out->lines || !out->vruns || !out->hruns) {
    free_line_set(out);
    return TRW_ERR_NOMEMORY;
  }
  for (int32_t i = 0; i < dict->count; ++i) {
    const FRAME_LINE& l = dict->lines[i];
    if (l.mark != 0) continue;
    int32_t x1 = l.x1, y1 = l.y1, x2 = l.x2, y2 = l.y2;
    if (!clip_line_to_area(&x1, &y1, &x2, &y2, l.direction, area)) continue;
    const bool vert = l.direction == 0;
    const LINE_RUN* src = (vert ? dict->vruns : dict->hruns) + l.first_run;
    LINE_RUN* dst = vert ? out->vruns : out->hruns;
    int32_t& used = vert ? out->vcount : out->hcount;
    const int32_t a = vert ? y1 : x1, b = vert ? y2 : x2;
    int32_t k = 0;
    // A run at or before the clipped start overwrites the first slot, so only the last such run is
    // kept. Later runs are appended up to the first one at or past the clipped end. With runs at
    // 5, 12, 20, 30 and a=15, b=25, the kept runs are 12, 20, 30, so k=3.
    for (int32_t j = 0; j < l.run_count; ++j) {
      const int32_t pos = src[j].position & LINE_RUN_POS_MASK;
      if (pos <= a) {
        dst[used] = src[j];
        k = 1;
        continue;
      }
      dst[used + k++] = src[j];
      if (pos >= b) break;
    }
    // With fewer than two runs the line is dropped. `used` does not advance, so the next line
    // reuses the slots.
    if (k < 2) continue;
    LINE_RUN& f = dst[used];
    LINE_RUN& e = dst[used + k - 1];
    // The flag bits are kept and the first and last positions are moved to the clipped ends (15
    // and 25 in the example above).
    f.position = static_cast<uint16_t>((f.position & ~LINE_RUN_POS_MASK) | (a & LINE_RUN_POS_MASK));
    e.position = static_cast<uint16_t>((e.position & ~LINE_RUN_POS_MASK) | (b & LINE_RUN_POS_MASK));
    FRAME_LINE& o = out->lines[out->count++];
    o = l;
    o.x1 = static_cast<int16_t>(x1);
    o.y1 = static_cast<int16_t>(y1);
    o.x2 = static_cast<int16_t>(x2);
    o.y2 = static_cast<int16_t>(y2);
    o.run_count = static_cast<int16_t>(k);
    // first_run now indexes the output's run array, not the dictionary's.
    o.first_run = used;
    o.mark = 0;
    used += k;
  }
  return TRW_OK;
}

// ---- mapping -------------------------------------------------------------------

TRW_POINT mesh_map_point(const MESH_NODE* nodes, int32_t cols, int32_t rows, int32_t x, int32_t y) {
  // The mesh holds one node per 16-pixel cell. A point maps to twice its node's coordinate plus
  // its offset within the cell, scaled by the gap to the next node.
  const int32_t qx = x / 16, qy = y / 16;
  // Points past the grid use the edge node. fx and fy come from the unclamped cell, so they can be
  // negative or larger than 15 there.
  const int32_t cx = std::clamp(qx, 0, cols - 1), cy = std::clamp(qy, 0, rows - 1);
  const int32_t fx = x - 16 * qx, fy = y - 16 * qy;
  const MESH_NODE& n = nodes[static_cast<size_t>(cy) * cols + cx];
  TRW_POINT p{};
  if (cx + 1 < cols) {
    const MESH_NODE& r = nodes[static_cast<size_t>(cy) * cols + cx + 1];
    // For example, fx=8, n.x=100 and r.x=108 give 8*2*9/16 + 200 = 209.
    p.x = fx * 2 * (r.x - n.x + 1) / 16 + 2 * n.x;
  } else {
    // In the last column there is no right neighbour, so the offset is added unscaled.
    p.x = fx + 2 * n.x;
  }
  if (cy + 1 < rows) {
    const MESH_NODE& d = nodes[static_cast<size_t>(cy + 1) * cols + cx];
    p.y = fy * 2 * (d.y - n.y + 1) / 16 + 2 * n.y;
  } else {
    p.y = fy + 2 * n.y;
  }
  return p;
}

// The corners are ordered top-left, top-right, bottom-left, bottom-right. cut_page_area and
// clip_segments_to_corners depend on this order.
void mesh_map_area(const MESH_NODE* nodes, int32_t cols, int32_t rows, const TRW_RECT& a, TRW_POINT c[4]) {
  c[0] = mesh_map_point(nodes, cols, rows, a.x1, a.y1);
  c[1] = mesh_map_point(nodes, cols, rows, a.x2, a.y1);
  c[2] = mesh_map_point(nodes, cols, rows, a.x1, a.y2);
  c[3] = mesh_map_point(nodes, cols, rows, a.x2, a.y2);
}

// ---- the page's lines --------------------------------------------------------

int32_t extractor_code_map(uint32_t status) {
  // Zero from the extractor is success. Any status not listed falls to kCorrInternal.
  if (status == 0) return kCorrOk;
  // Bits 16 to 27 are masked off before the status is compared with the TRW codes.
  switch ((status & 0xF000FFFFu) | 0x00000000u) {
    case TRW_ERR_NOMEMORY:
      return kCorrNoMemory;
    case TRW_ERR_INTERNAL:
      return kCorrInternal;
    case TRW_ERR_REJECT:
      return kCorrOffPage;
    case TRW_ERR_BADARG:
      return kCorrBadArg;
    default:
      return kCorrInternal;
  }
}

// An off-page cut becomes the warning TRW_WARN_NOLINES, not an error.
uint32_t correspond_code_map(int32_t code) {
  switch (code) {
    case kCorrOk:
      return TRW_OK;
    case kCorrNoMemory:
      return TRW_ERR_NOMEMORY;
    case kCorrOffPage:
      return TRW_WARN_NOLINES;
    case kCorrBadArg:
      return TRW_ERR_BADARG;
    default:
      return TRW_ERR_INTERNAL;
  }
}

// Cuts the bounding box of the mapped corners out of the page, in whole bytes, onto a blank canvas
// with a 32-pixel margin on every side. It runs the frame-line extractor on the canvas and moves
// the found lines and runs back into page coordinates. On failure, both outputs are left empty.
int32_t cut_page_area(const TRW_IMAGE* page, const TRW_POINT c[4], const TRW_PARAM* param, LINE_SET* lines,
                      CANVAS* canvas) {
  *lines = LINE_SET{};
  *canvas = CANVAS{};
  // Corners 0 and 2 give the left side and 1 and 3 the right side; corners 0 and 1 give the top
  // and 2 and 3 the bottom.
  int32_t xmin = std::min(c[0].x, c[2].x), ymin = std::min(c[0].y, c[1].y);
  int32_t xmax = std::max(c[1].x, c[3].x), ymax = std::max(c[2].y, c[3].y);
  if (page->bits == nullptr || page->width < 16 || page->height < 16) return kCorrBadArg;
  if (xmax < 0 || ymax < 0 || xmin >= page->width || ymin >= page->height) return kCorrOffPage;
  xmin = std::max(xmin, 0);
  ymin = std::max(ymin, 0);
  xmax = std::min(xmax, page->width - 1);
  ymax = std::min(ymax, page->height - 1);
  if (xmin > xmax || ymin > ymax) return kCorrBadArg;
  // For example, xmin=13 and xmax=50 cover bytes 1 to 6: width is 5*8+72 = 112, nbytes is 6, and
  // ox is 8-32 = -24, so canvas x 32 is page x 8.
  const int32_t width = (xmax / 8 - xmin / 8) * 8 + 72, height = ymax - ymin + 65;
  // Any nonzero result from image_create32 is reported as out of memory.
  if (image_create32(&canvas->img, width, height, page->xdpi, page->ydpi) != 0) return kCorrNoMemory;
  // The canvas is cleared first so only the copied rows carry page content.
  image_clear(&canvas->img);
  canvas->ox = 8 * (xmin / 8) - 32;
  canvas->oy = ymin - 32;
  const size_t nbytes = static_cast<size_t>(xmax / 8 - xmin / 8 + 1);
  // Page row y lands on canvas row y-ymin+32, starting at byte 4, which is 32 pixels in.
  for (int32_t y = ymin; y <= ymax; ++y)
    std::memcpy(canvas->img.bits + static_cast<size_t>(y - ymin + 32) * canvas->img.bytes + 4,
                page->bits + static_cast<size_t>(y) * page->bytes + xmin / 8, nbytes);
  FRAME_PRM prm;
  frame_prm_build(&prm, param, page->xdpi);
  prm.w[2] = prm.w[3] = prm.w[4] = 0;
  prm.b44 = 1;
  prm.b45 = 8;
  prm.b46 = 0;
  // The extractor works only inside the margins.
  const TRW_RECT region{32, 32, width - 33, height - 33};
  FRAME_OUT out{};
  const int32_t code = extractor_code_map(frame_extract_entry(&canvas->img, &region, &out, &prm));
  // On failure, both the extractor's output and the canvas are freed before the code is returned.
  if (code != kCorrOk) {
    frame_out_free(&out);
    canvas_free(canvas);
    return code;
  }
  // The line set takes over the extractor's arrays, so they are freed later through free_line_set.
  lines->lines = out.lines;
  lines->count = static_cast<int32_t>(out.count);
  lines->vruns = out.hruns;  // the extractor's row items cut the vertical lines
  lines->vcount = static_cast<int32_t>(out.hcount);
  lines->hruns = out.vruns;
  lines->hcount = static_cast<int32_t>(out.vcount);
  // Adding the canvas origin turns canvas coordinates into page coordinates.
  const int32_t ox = canvas->ox, oy = canvas->oy;
  for (int32_t i = 0; i < lines->count; ++i) {
    FRAME_LINE& l = lines->lines[i];
    l.x1 = static_cast<int16_t>(l.x1 + ox);
    l.x2 = static_cast<int16_t>(l.x2 + ox);
    l.y1 = static_cast<int16_t>(l.y1 + oy);
    l.y2 = static_cast<int16_t>(l.y2 + oy);
  }
  // `across` is added to start and end and `along` to the position bits; flag bits are kept.
  auto shift = [](LINE_RUN* r, int32_t n, int32_t across, int32_t along) {
    for (int32_t i = 0; i < n; ++i) {
      r[i].start = static_cast<int16_t>(r[i].start + across);
      r[i].end = static_cast<int16_t>(r[i].end + across);
      const int32_t pos = (r[i].position & LINE_RUN_POS_MASK) + along;
      r[i].position = static_cast<uint16_t>((r[i].position & ~LINE_RUN_POS_MASK) | (pos & LINE_RUN_POS_MASK));
    }
  };
  // For vertical runs, start and end are x and the position is y; for horizontal runs it is the
  // other way round.
  shift(lines->vruns, lines->vcount, ox, oy);
  shift(lines->hruns, lines->hcount, oy, ox);
  return kCorrOk;
}

// ---- segments, scales and candidates ------------------------------------------

namespace {

// Gives the Euclidean length truncated to an integer; (0,0)-(3,4) gives 5.
int16_t seg_len(int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
  const double dx = x2 - x1, dy = y2 - y1;
  return static_cast<int16_t>(std::sqrt(dx * dx + dy * dy));
}

// Must follow any endpoint change, since candidate search uses the midpoint and length.
void seg_refresh(SEGMENT* s) {
  s->mx = static_cast<int16_t>((s->x1 + s->x2) / 2);
  s->my = static_cast<int16_t>((s->y1 + s->y2) / 2);
  s->len = seg_len(s->x1, s->y1, s->x2, s->y2);
}

// Where the line (ux1, uy1)-(ux2, uy2) meets the edge p-q, as a fraction
// along the line; false when it does not cross it.
bool cross_at(const SEGMENT& s, const TRW_POINT& p, const TRW_POINT& q, double* t) {
  // den is the cross product of the line and the edge. Zero means they are parallel, so there is
  // no crossing.
  const int64_t rx = s.ux2 - s.ux1, ry = s.uy2 - s.uy1;
  const int64_t ex = q.x - p.x, ey = q.y - p.y;
  const int64_t den = rx * ey - ry * ex;
  if (den == 0) return false;
  const int64_t wx = p.x - s.ux1, wy = p.y - s.uy1;
  const int64_t tn = wx * ey - wy * ex;
  const int64_t un = wx * ry - wy * rx;
  // 0 <= tn / den <= 1 and 0 <= un / den <= 1 without dividing.
  auto within = [den](int64_t n) { return den > 0 ? (n >= 0 && n <= den) : (n <= 0 && n >= den); };
  // The sign-aware bounds also hold when den is negative.
  if (!within(tn) || !within(un)) return false;
  *t = static_cast<double>(tn) / static_cast<double>(den);
  return true;
}

}  // namespace

// The u fields keep the unclipped line, so cross_at always measures against the original line
// while x and y get clipped.
SEGMENT make_segment(const FRAME_LINE& l) {
  SEGMENT s{};
  s.x1 = s.ux1 = l.x1;
  s.y1 = s.uy1 = l.y1;
  s.x2 = s.ux2 = l.x2;
  s.y2 = s.uy2 = l.y2;
  s.dir = l.direction;
  seg_refresh(&s);
  return s;
}

// Vertical segments are cut by the top edge (c0-c1) and the bottom edge (c2-c3). Horizontal
// segments are cut by the left edge (c0-c2) and the right edge (c1-c3).
void clip_segments_to_corners(SEGMENT* segs, int32_t n, const TRW_POINT c[4]) {
  for (int32_t i = 0; i < n; ++i) {
    SEGMENT& s = segs[i];
    const bool vert = s.dir == 0;
    // Vertical lines are cut by the top and bottom edges, horizontal ones by
    // the left and right edges.
    const TRW_POINT* e1[2] = {vert ? &c[0] : &c[0], vert ? &c[1] : &c[2]};
    const TRW_POINT* e2[2] = {vert ? &c[2] : &c[1], vert ? &c[3] : &c[3]};
    double t = 0;
    const int32_t rx = s.ux2 - s.ux1, ry = s.uy2 - s.uy1;
    bool changed = false;
    if (cross_at(s, *e1[0], *e1[1], &t)) {
      // The start side of the edge: the part before it is outside.
      const int32_t x = s.ux1 + static_cast<int32_t>(rx * t), y = s.uy1 + static_cast<int32_t>(ry * t);
      // A crossing only moves the start inward; a crossing outside the segment's current span
      // never lengthens it.
      if (vert ? y > s.y1 : x > s.x1) {
        s.x1 = static_cast<int16_t>(x);
        s.y1 = static_cast<int16_t>(y);
        changed = true;
      }
    }
    if (cross_at(s, *e2[0], *e2[1], &t)) {
      const int32_t x = s.ux1 + static_cast<int32_t>(rx * t), y = s.uy1 + static_cast<int32_t>(ry * t);
      // Likewise, the end moves only toward the start.
      if (vert ? y < s.y2 : x < s.x2) {
        s.x2 = static_cast<int16_t>(x);
        s.y2 = static_cast<int16_t>(y);
        changed = true;
      }
    }
    if (changed) seg_refresh(&s);
  }
}

// Each scale is the length of the mapped area edge divided by the area's size. For example, width
// 100 with c0=(0,0) and c1=(199,0) gives trunc(sqrt(200*200+1)) = 200, so sx = 2.0.
int32_t area_scales(const TRW_RECT& a, const TRW_POINT c[4], double* sx, double* sy) {
  const int64_t w = std::llabs(int64_t{a.x2} - a.x1 + 1), h = std::llabs(int64_t{a.y2} - a.y1 + 1);
  *sx = *sy = 0.0;
  // A zero width or height gives -1 with both scales left at 0.
  if (w == 0 || h == 0) return -1;
  const double ax = std::abs(c[1].x - c[0].x + 1), ay = c[1].y - c[0].y + 1;
  const double bx = std::abs(c[2].x - c[0].x + 1), by = c[2].y - c[0].y + 1;
  // Ratios: a page printed slightly smaller than the form still has lines.
  *sx = std::trunc(std::sqrt(ax * ax + ay * ay)) / static_cast<double>(w);
  *sy = std::trunc(std::sqrt(bx * bx + by * by)) / static_cast<double>(h);
  return 0;
}

// The offset across the line counts double. For a vertical line with dx=3 and dy=4, the distance
// is 4+6 = 10.
int32_t line_distance(int32_t dir, int32_t px, int32_t py, const SEGMENT& s) {
  const int32_t dx = std::abs(s.mx - px), dy = std::abs(s.my - py);
  return dir == 0 ? dy + 2 * dx : dx + 2 * dy;
}

// For each dictionary segment, the search scales its length, maps its midpoint through the mesh,
// and scans page segments of the same direction whose midpoints lie within fvec_pos_difdot on both
// axes. It keeps the nearest two whose lengths fit.
int32_t find_line_candidates(const MESH_NODE* nodes, int32_t cols, int32_t rows, const SEGMENT* dsegs, int32_t nd,
                             const SEGMENT* psegs, int32_t np, const CANVAS& canvas, double sx, double sy,
                             uint32_t xdpi, const TRW_PARAM* param, CAND_PAIR* out) {
  // This is pixels per centimetre (1/2.54 of the dpi); 300 dpi gives 118.
  const int32_t cm = static_cast<int32_t>(xdpi * 0.39370078740157477);
  std::vector<int32_t> order(static_cast<size_t>(np));
  std::iota(order.begin(), order.end(), 0);
  // A single page midpoint outside the canvas columns fails the whole area.
  for (int32_t k : order)
    if (psegs[k].mx - canvas.ox < 0 || psegs[k].mx - canvas.ox >= canvas.img.width) return kCorrInternal;
  // By column, then down the column; equal places keep the extractor's
  // order, so the same page pairs the same way on every build.
  std::stable_sort(order.begin(), order.end(), [&](int32_t l, int32_t r) {
    return psegs[l].mx != psegs[r].mx ? psegs[l].mx < psegs[r].mx : psegs[l].my < psegs[r].my;
  });
  const int32_t pd = param->fvec_pos_difdot;
  struct Hit {
    int32_t k, d;
  };
  std::vector<Hit> hits;
  for (int32_t i = 0; i < nd; ++i) {
    out[i] = CAND_PAIR{};
    const SEGMENT& s = dsegs[i];
    // Vertical lengths scale by sy and horizontal ones by sx. A scaled length that truncates to 0
    // gives no candidates.
    const int32_t L = static_cast<int32_t>(s.len * (s.dir == 0 ? sy : sx));
    if (L == 0) continue;
    const TRW_POINT p = mesh_map_point(nodes, cols, rows, s.mx, s.my);
    hits.clear();
    // Because `order` is sorted by mx, lower_bound finds the first midpoint at or right of p.x-pd.
    // The loop then stops past p.x+pd.
    auto lo = std::lower_bound(order.begin(), order.end(), p.x - pd,
                               [&](int32_t k, int32_t v) { return psegs[k].mx < v; });
    for (auto it = lo; it != order.end() && psegs[*it].mx <= p.x + pd; ++it) {
      const SEGMENT& q = psegs[*it];
      if (q.my < p.y - pd || q.my > p.y + pd || q.dir != s.dir) continue;
      // Lines shorter than a centimetre use an absolute length tolerance; longer ones use a ratio.
      // For example, 210 against 200 is off by 0.05.
      const bool fits = s.len < cm ? std::abs(q.len - L) <= param->fvec_len_difdot
                                   : std::fabs(static_cast<double>(q.len) / L - 1.0) <= param->fvec_len_difrate;
      if (!fits) continue;
      hits.push_back(Hit{*it, line_distance(s.dir, p.x, p.y, q)});
    }
    // Ties keep the column order, so the choice does not depend on the sort's behaviour.
    std::stable_sort(hits.begin(), hits.end(), [](const Hit& l, const Hit& r) { return l.d < r.d; });
    // A line with no hits keeps the pair as reset by CAND_PAIR{}.
    if (!hits.empty()) out[i].best = hits[0].k;
    if (hits.size() > 1) out[i].second = hits[1].k;
  }
  return kCorrOk;
}

// ---- conflicts ---------------------------------------------------------------

int32_t resolve_line_conflicts(CAND_PAIR* cand, int32_t nd, const SEGMENT* dsegs, const TRW_POINT* pred,
                               const SEGMENT* psegs, int32_t np, const TRW_PARAM* param) {
  // claims[k] lists, in rising order, the dictionary lines that named page line k as best or
  // second.
  std::vector<std::vector<int32_t>> claims(static_cast<size_t>(np));
  for (int32_t i = 0; i < nd; ++i) {
    if (cand[i].best >= 0) claims[cand[i].best].push_back(i);
    if (cand[i].second >= 0) claims[cand[i].second].push_back(i);
  }
  auto dist = [&](int32_t i, int32_t k) { return line_distance(dsegs[i].dir, pred[i].x, pred[i].y, psegs[k]); };
  auto across = [&](int32_t i) { return dsegs[i].dir == 0 ? dsegs[i].mx : dsegs[i].my; };
  auto page_across = [&](int32_t i, int32_t k) { return dsegs[i].dir == 0 ? psegs[k].mx : psegs[k].my; };
  auto drop = [&](int32_t i, int32_t k) {
    if (cand[i].best == k) cand[i].best = -1;
    if (cand[i].second == k) cand[i].second = -1;
    // When best is removed, second moves up into it.
    if (cand[i].best < 0) std::swap(cand[i].best, cand[i].second);
  };
  auto has_any = [&](int32_t i) { return cand[i].best >= 0 || cand[i].second >= 0; };
  std::vector<int32_t> contested;
  // Every page line claimed by two or more lines is first taken from all its claimants.
  for (int32_t k = 0; k < np; ++k) {
    std::vector<int32_t>& c = claims[k];
    c.erase(std::unique(c.begin(), c.end()), c.end());
    if (c.size() < 2) continue;
    contested.push_back(k);
    for (int32_t i : c) drop(i, k);
  }
  // Each contested page line then goes to one claimant: the nearest one with nothing left, or else
  // the nearest overall.
  for (int32_t k : contested) {
    std::vector<int32_t> c = claims[k];
    std::stable_sort(c.begin(), c.end(), [&](int32_t l, int32_t r) { return dist(l, k) < dist(r, k); });
    int32_t winner = c[0];
    for (int32_t i : c)
      if (!has_any(i)) {
        winner = i;
        break;
      }
    // The winner holds the page line first, what it had left second.
    cand[winner].second = cand[winner].best;
    cand[winner].best = k;
    // With two claimants whose page lines lie in the opposite order to their dictionary lines, the
    // bests are swapped. For example, dictionary x 100 and 150 against page x 320 and 290 triggers
    // the swap.
    if (c.size() == 2) {
      const int32_t a = c[0], b = c[1];
      if (cand[a].best >= 0 && cand[b].best >= 0) {
        const bool dict_order = across(a) < across(b);
        const bool page_order = page_across(a, cand[a].best) < page_across(b, cand[b].best);
        if (across(a) != across(b) && dict_order != page_order) std::swap(cand[a].best, cand[b].best);
      }
    }
  }
  // Second look at the page lines two claimants wanted.
  for (int32_t k : contested) {
    const std::vector<int32_t>& c = claims[k];
    if (c.size() != 2) continue;
    const int32_t i0 = c[0], i1 = c[1];
    auto other = [&](int32_t i) { return cand[i].best == k ? cand[i].second : cand[i].best; };
    const bool two = (cand[i0].best >= 0 && cand[i0].second >= 0) || (cand[i1].best >= 0 && cand[i1].second >= 0);
    const bool holds0 = cand[i0].best == k || cand[i0].second == k;
    const bool holds1 = cand[i1].best == k || cand[i1].second == k;
    // Acts only when a claimant holds two candidates, one still holds k, and both have another
    // line.
    if (!two || !(holds0 || holds1) || other(i0) < 0 || other(i1) < 0) continue;
    const int32_t A = across(i0) <= across(i1) ? i0 : i1, B = A == i0 ? i1 : i0;
    const int32_t oA = other(A), oB = other(B);
    const int32_t sd = std::abs(across(B) - across(A)) + 1;
    const int32_t sp = std::abs(page_across(B, oB) - page_across(A, oA)) + 1;
    // If the spacing of the other lines matches the dictionary spacing, both take them. For
    // example, across positions 100 and 150 (sd 51) against 300 and 352 (sp 53) differ by 2.
    // Otherwise the cheaper split of k by summed distance is chosen.
    if (std::abs(sp - sd) < param->fvec_mindif_dist) {
      cand[A].best = oA;
      cand[B].best = oB;
    } else {
      const int32_t c1 = dist(A, k) + dist(B, oB), c2 = dist(B, k) + dist(A, oA);
      if (c1 > c2) {
        cand[A].best = oA;
        cand[B].best = k;
      } else {
        cand[A].best = k;
        cand[B].best = oB;
      }
    }
    // Both are left with a single candidate.
    cand[A].second = cand[B].second = -1;
  }
  // Any line left with only a second promotes it to best.
  for (int32_t i = 0; i < nd; ++i)
    if (cand[i].best < 0 && cand[i].second >= 0) std::swap(cand[i].best, cand[i].second);
  return kCorrOk;
}

// ---- the area ----------------------------------------------------------------

uint32_t line_correspond(const TRW_MESH& mesh, LINE_SET* area_lines, const TRW_IMAGE* page, const TRW_RECT& area,
                         LINE_SET* page_lines, const TRW_PARAM* param, CANVAS* canvas) {
  *page_lines = LINE_SET{};
  *canvas = CANVAS{};
  // All area marks start at -1, so every early return leaves them reading as unmatched.
  for (int32_t i = 0; i < area_lines->count; ++i) area_lines->lines[i].mark = static_cast<uint32_t>(-1);
  if (area.x2 < area.x1 || area.y2 < area.y1) return TRW_ERR_BADARG;
  const int32_t nd = area_lines->count;
  std::vector<SEGMENT> dsegs(static_cast<size_t>(nd));
  for (int32_t i = 0; i < nd; ++i) dsegs[i] = make_segment(area_lines->lines[i]);
  TRW_POINT corners[4];
  mesh_map_area(mesh.nodes, mesh.cols, mesh.rows, area, corners);
  int32_t code = cut_page_area(page, corners, param, page_lines, canvas);
  // With no page lines the result is TRW_OK, the marks stay -1, and the canvas is kept.
  if (code == kCorrOk && page_lines->count > 0) {
    const int32_t np = page_lines->count;
    std::vector<SEGMENT> psegs(static_cast<size_t>(np));
    for (int32_t k = 0; k < np; ++k) {
      psegs[k] = make_segment(page_lines->lines[k]);
      page_lines->lines[k].mark = static_cast<uint32_t>(-1);
    }
    clip_segments_to_corners(psegs.data(), np, corners);
    double sx = 0, sy = 0;
    // A degenerate area returns TRW_OK early; the page lines and canvas are kept and nothing is
    // matched.
    if (area_scales(area, corners, &sx, &sy) != 0) return TRW_OK;
    std::vector<CAND_PAIR> cand(static_cast<size_t>(nd));
    code = find_line_candidates(mesh.nodes, mesh.cols, mesh.rows, dsegs.data(), nd, psegs.data(), np, *canvas, sx,
                                sy, page->xdpi, param, cand.data());
    if (code == kCorrOk) {
      std::vector<TRW_POINT> pred(static_cast<size_t>(nd));
      // These are the same predicted midpoints find_line_candidates computed, so the conflict
      // distances agree with the candidate ranking.
      for (int32_t i = 0; i < nd; ++i) pred[i] = mesh_map_point(mesh.nodes, mesh.cols, mesh.rows, dsegs[i].mx, dsegs[i].my);
      code = resolve_line_conflicts(cand.data(), nd, dsegs.data(), pred.data(), psegs.data(), np, param);
    }
    if (code == kCorrOk) {
      for (int32_t i = 0; i < nd; ++i) {
        // The marks cross-reference each other: an area line stores its page line's index and that
        // page line stores the area line's index.
        area_lines->lines[i].mark = static_cast<uint32_t>(cand[i].best);
        if (cand[i].best >= 0) page_lines->lines[cand[i].best].mark = static_cast<uint32_t>(i);
      }
    }
  }
  // Any failure, including an off-page cut that maps to a warning, frees the page lines and
  // canvas.
  if (code != kCorrOk) {
    free_line_set(page_lines);
    canvas_free(canvas);
  }
  return correspond_code_map(code);
}

}  // namespace trw
