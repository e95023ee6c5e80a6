// The row edge search: where the sheet's left (and right) edge crosses one
// row, after the sheet search found the top edge and its slope. In the mark
// method the point follows from the first mark and the slope alone.
//
//   row_search        parameter check, edge or mark road, failure records
//   edge_row          the edge point on the row, with two retry rows
//   mark_row          the point computed from the first mark, or the mark
//                     beside the row that it predicts (method bit 0x80)
//   distance_stages   the distance measurements of method bits 0x80 and 0x20
#include <algorithm>
#include <iterator>

#include <cstdlib>
#include <vector>

#include "Tessaly/src/edge/edge_records.h"
#include "Tessaly/src/edge/mark_search.h"
#include "Moji_Recog/src/glyphcore_helpers.h"

namespace rimfind {
namespace {

constexpr int kLevel = 1;

uint32_t fail_reason(EDGE_SRCH& s, int reason, uint32_t code) {
  s.reason = static_cast<uint16_t>(reason);
  return code;
}

uint32_t check_row_params(EDGE_SRCH& s) {
  const uint16_t dir = s.direction;
  const int reach = s.top_y + s.row;
  if (s.words_per_line == 0) return fail_reason(s, 1, 0x80);
  if (s.width == 0) return fail_reason(s, 2, 0x80);
  if (s.row == 0 && !(s.method_bits & 0x10)) return fail_reason(s, 3, 0x80);
  if (s.top_slope == 0) return fail_reason(s, 4, 0x80);
  if (s.height == 0) return fail_reason(s, 6, 0xE104);
  if (dir == kRight && s.height <= s.margin_b) return fail_reason(s, 7, 0xE001);
  if (s.method_bits == 0 && (s.sides & 3) == 0) return fail_reason(s, 9, 0x80);
  if (s.expected == 0 && (s.method_bits & kMethodDistance)) return fail_reason(s, 11, 0xE101);
  if (dir == kTop && s.height < reach) return fail_reason(s, 12, 0xE104);
  if ((dir == kRight || dir == kBottom) && s.top_y < s.row) return fail_reason(s, 13, 0xE001);
  if (dir == kLeft && s.width < reach) return fail_reason(s, 14, 0xE001);
  if (s.method_bits == 0 && s.sides == 0) return fail_reason(s, 15, 0x80);
  if (dir != kTop && dir != kRight && dir != kBottom && dir != kLeft)
    return fail_reason(s, 16, 0x80);
  if (s.mark_flag & 0x80) {
    const EDGE_TUNING& t = s.tuning;
    if (s.mark_w == 0) s.mark_w = static_cast<uint16_t>(mm_to_dot(t.mm[mm_at(216)], s.dpi_x));
    if (s.mark_h == 0) s.mark_h = static_cast<uint16_t>(mm_to_dot(t.mm[mm_at(224)], s.dpi_y));
    if (s.dist_a == 0)
      s.dist_a = (s.method_bits & kMethodMarkBit)
                     ? static_cast<uint16_t>(mm_to_dot(t.mm[mm_at(200)], s.dpi_x))
                     : 0;
  }
  return 0;
}

// The distance stages of method bits 0x80 and 0x20 need a finder for small
// printed marks beside the row; no caller of this library asks for them, and
// the finder is not built. They answer "no mark found" (0x89), which the
// row search reports as its failed-mark code.
uint32_t distance_stages(EDGE_SRCH& s, EDGE_RESULT&) {
  s.fail[0] = s.direction;
  s.fail[1] = s.row;
  return 0x89;
}

// Finds and checks a side edge point on row y; answers 0 and the dot x.
uint32_t side_point(EDGE_SRCH& s, uint16_t dir, int y, int* x) {
  const uint16_t saved_margin = s.margin_a;
  if (dir == kRight) s.margin_a = s.margin_b;
  int pos = 0;
  uint32_t c = find_edge_point(s, dir, y, &pos);
  if (c == 0) c = verify_edge_point(s, dir, y, pos);
  s.margin_a = saved_margin;
  if (c == 0) *x = dir == kLeft ? pos : s.width - pos;
  return c;
}

// The side point on row r, then on r + t and r - 2t.
uint32_t side_point_near(EDGE_SRCH& s, uint16_t dir, int r, int* x, int* row) {
  const int t = std::max(static_cast<int>(DottoDot(16, 240, s.dpi_y)),
                         static_cast<int>(s.tuning.stage[stage_at(160)]));
  const int rows[3] = {r, r + t, r - 2 * t};
  uint32_t c = 0;
  for (int candidate : rows) {
    c = side_point(s, dir, candidate, x);
    if (c == 0) {
      *row = candidate;
      return 0;
    }
  }
  return c;
}

uint32_t edge_row(EDGE_SRCH& s, EDGE_RESULT& r) {
  --s.width;
  --s.height;
  struct Restore {
    EDGE_SRCH& s;
    ~Restore() {
      ++s.width;
      ++s.height;
    }
  } restore{s};
  const int slope = s.top_slope;
  const int row = s.top_y + s.row + s.handed_on;
  if (row < 0 || row > 8192) {
    s.fail[0] = kLeft;
    s.fail[1] = static_cast<uint16_t>(row);
    return 0x8E;
  }
  bool any = false;
  int x = 0, y = row;
  if (s.sides & 1) {
    if (const uint32_t c = side_point_near(s, kLeft, row, &x, &y); c != 0) return c;
    r.first_found = static_cast<uint16_t>(x);
    any = true;
  }
  if (s.method_bits & (kMethodBeside | kMethodDistance)) {
    if (const uint32_t c = distance_stages(s, r); c != 0) return c;
    const uint16_t words[8] = {r.left_x, r.left_row, r.left_corr, r.right_x,
                               r.right_row, r.right_corr, r.handed_on, r.distance};
    std::copy(std::begin(words), std::end(words), std::begin(s.row_result));
  }
  if (s.sides & 1) {
    r.left_x = static_cast<uint16_t>(x);
    r.left_row = static_cast<uint16_t>(y);
    r.left_corr = static_cast<uint16_t>(y / slope + x);
    s.sides &= static_cast<uint8_t>(~1);
  }
  if (s.sides & 2) {
    // The right side on the same sheet line: the row moves with the slope.
    const int right_row = (any ? y : row) + (s.width + 1) / slope;
    int rx = 0, ry = right_row;
    if (const uint32_t c = side_point_near(s, kRight, right_row, &rx, &ry); c != 0) return c;
    if (!any) r.first_found = static_cast<uint16_t>(s.width - rx);
    r.right_x = static_cast<uint16_t>(rx);
    r.right_row = static_cast<uint16_t>(ry);
    r.right_corr = static_cast<uint16_t>(ry / slope + rx);
    s.sides &= static_cast<uint8_t>(~2);
  }
  return 0;
}

// The mark beside the row (method bit 0x80): the candidate nearest the
// place the first mark and the slope predict, from the saved candidate list
// or, without one, from a window around that place.
uint32_t mark_beside(EDGE_SRCH& s, int px, int py, EDGE_RESULT& r) {
  const int slope = s.top_slope;
  const int W = s.mark_w, H = s.mark_h;
  const int cx = px + W / 2, cy = py + H / 2;
  if (s.cands.count == 0) {
    const int reach = mm_to_dot(5.39, s.dpi_y);
    const int line = std::min<int>(s.width, s.width_dots);
    const int x0 = std::max(0, (cx - 128) / 16 * 16);
    const int x1 = std::min(line, (cx + 128 + 15) / 16 * 16);
    const int y0 = std::max(0, cy - reach);
    const int y1 = std::min<int>(s.height, cy + reach);
    if (x1 - x0 < 16 || y1 - y0 < 8) return 0x8A;
    const MarkParams m = mark_params(s, x0, y0, x1 - x0, y1 - y0, 0);
    std::vector<Cand> cands, labelled;
    const int n = extract_candidates(s, m, 4, cands, &labelled);
    if (n == -0xF0) return 0xF0;
    if (n == -0x89) return 0x89;
    for (const Cand& c : labelled) {
      if (s.cands.count >= kStateCandidates) break;
      s.cands.items[s.cands.count++] = {static_cast<uint16_t>(c.x1 + x0), static_cast<uint16_t>(c.y1 + y0),
                                        static_cast<uint16_t>(c.x2 + x0), static_cast<uint16_t>(c.y2 + y0),
                                        static_cast<uint16_t>(c.score), c.label};
    }
  }
  if (s.cands.count == 0) return 0x8A;
  // The lower-mark rule: nearest in y within the tolerance, and close in x.
  const int tolerance = std::max(s.row * 10 / 100, static_cast<int>(mm_to_dot(5.08, s.dpi_y)));
  const int near_x = mm_to_dot(5.08, s.dpi_x);
  std::vector<SORT_ITEM> order;
  for (uint32_t i = 0; i < s.cands.count; ++i) {
    const MARK_CAND& c = s.cands.items[i];
    order.push_back({i, static_cast<uint32_t>(std::abs((c.y1 + c.y2) / 2 - cy))});
  }
  heap_sort(0, static_cast<int32_t>(order.size()) - 1, order.data());
  for (const SORT_ITEM& it : order) {
    const MARK_CAND& c = s.cands.items[it.payload];
    const int mx = (c.x1 + c.x2) / 2, my = (c.y1 + c.y2) / 2;
    if (static_cast<int>(it.key) > tolerance || std::abs(mx - cx) >= near_x) continue;
    // Back from the centre to the mark's left side along the mark line.
    const int x = mx - W / 2;
    const int y = my - H / 2 - (W / 2) / slope + s.handed_back;
    if (x < 0 || y < 0 || x >= 8193 || y >= 8193) return 0x8A;
    r.left_x = static_cast<uint16_t>(x);
    r.left_row = static_cast<uint16_t>(y);
    r.left_corr = static_cast<uint16_t>(y / slope + x);
    r.first_found = static_cast<uint16_t>(x);
    return 0;
  }
  return 0x8A;
}

uint32_t mark_row(EDGE_SRCH& s, EDGE_RESULT& r) {
  const int slope = s.top_slope;
  const int mx = s.dist_a, my = s.dist_b;
  const int row = s.row;
  // Where the first mark and the slope put the left point of this row.
  const int x = mx - row / slope;
  const int y = my + row + (row / slope) / slope + s.handed_on;
  if (s.method_bits & kMethodBeside) return mark_beside(s, x, y, r);
  if (s.method_bits & kMethodDistance) return distance_stages(s, r);
  r.first_found = static_cast<uint16_t>(x);
  r.left_x = static_cast<uint16_t>(x);
  r.left_row = static_cast<uint16_t>(y);
  r.left_corr = static_cast<uint16_t>(y / slope + x);
  return 0;
}

}  // namespace

uint32_t row_search(EDGE_SRCH& s, EDGE_RESULT& r) {
  s.dump_zero = 0;
  s.dump_size = 0;
  ocr_log(kLevel, kFnRowSearch, kPointEntry, s.row);
  if (const uint32_t c = check_row_params(s); c != 0) {
    uint32_t status;
    switch (c) {
      case 0xE001: status = 0xA000E001; break;
      case 0xE101: status = 0xA000E101; break;
      case 0xE104: status = 0xA000E104; break;
      default: status = c | 0x80000800; break;
    }
    status |= 0x50000;
    s.final_status = status;
    return record_failure(kFnRowSearch, status, 8, s);
  }
  s.tol_a = s.tuning.stage[stage_at(156)];
  s.tol_b = s.tuning.stage[stage_at(158)];
  const bool mark = (s.method_bits & 0x50) != 0 || (s.mark_flag & 0x80) != 0;
  const uint32_t c = mark ? mark_row(s, r) : edge_row(s, r);
  if (c == 0) {
    r.handed_on = s.handed_on;
    ocr_log(kLevel, kFnRowSearch, kPointExit, r.left_x);
    return 0;
  }
  s.final_status = c | 0x800;
  const uint32_t status = map_search_code(s, c, true) | 0x50000;
  return record_failure(kFnRowSearch, status, 10, s);
}

}  // namespace rimfind
