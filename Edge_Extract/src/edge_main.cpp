// The sheet search driver: the work area, the two searches of the sheet
// (top and left edges, or the two mark passes), the corner, and the row
// search control; plus the library's exported switch.
//
//   Vesk_Edge_Main     request values -> work area -> upedg_ext_cntl -> results
//   upedg_ext_cntl     sheet search and corner
//   lredg_ext_cntl     row search control
#include <algorithm>
#include <iterator>

#include "Tessaly/src/edge/corner.h"
#include "Tessaly/src/edge/edge_records.h"
#include "Moji_Recog/src/glyphcore_helpers.h"
#include "Edge_Extract/src/rimfind.h"

extern "C" {
// Only the low 16 bits reach the work area's stripe_switch at each Vesk_Edge_Main call, so 0x10000
// acts as 0 and turns the stripe painting on.
RIMFIND_API int32_t image_entoru_extern_flag = 1;
}

namespace rimfind {
namespace {

constexpr int kLevel = 1;

// Each row's mask is tested against the low byte of the method word, and the first row that
// matches gives the pair of directions handed to sheet_img_point. Both 0x10 and 0x50 match the
// first row through mask 0x18.
constexpr DIR_ROW kDirections[4] = {
    {0x18, 0, kTop, kLeft, kTop, kLeft},
    {0x04, 0, kTop, kRight, kTop, kRight},
    {0x02, 0, kBottom, kLeft, kTop, kLeft},
    {0x01, 0, kBottom, kRight, kTop, kLeft},
};

// The first row whose mask shares a bit with the method's low byte wins. If none matches, for
// example 0x20 against 0x18, 0x04, 0x02 and 0x01, the first row is used.
const DIR_ROW& direction_row(uint16_t method) {
  for (const DIR_ROW& row : kDirections)
    if (row.mask & (method & 0xFF)) return row;
  return kDirections[0];
}

bool mark_method(const EDGE_WORK& w) { return (w.method & kMethodMarkBit) != 0; }

// Hands the first mark pass's findings to the second pass.
void prepare_second_pass(const EDGE_WORK& w, EDGE_SRCH& s) {
  // The first pass's state is kept in w.saved and its result in w.saved_result by sheet_search.
  // Calling this before that pass has run would hand over an empty state.
  const EDGE_SRCH& first = w.saved;
  s.tuning.flags = first.tuning.flags;
  std::copy(std::begin(first.saved_result), std::end(first.saved_result), std::begin(s.saved_result));
  s.lower_point[0] = first.lower_point[0];
  s.lower_point[1] = first.lower_point[1];
  std::copy(std::begin(first.box_a), std::end(first.box_a), std::begin(s.box_a));
  s.cands = first.cands;
  s.top_y = w.saved_result.position;
  s.top_slope = w.saved_result.slope;
  s.sides |= 1;
  // The 0x31 variant is taken when a lower gap was expected, so the second pass also measures that
  // distance.
  s.method_bits = w.exp_ubdist != 0 ? 0x31 : 0x30;
}

// The edge method first bounds the sheet with sheet_img_point and then searches its two spans. The
// mark method skips the area and runs two passes that are led by the expected gaps.
uint32_t sheet_search(EDGE_WORK& w) {
  ocr_log(kLevel, kFnSheetSearch, kPointEntry, w.method);
  EDGE_SRCH state{};
  EDGE_RESULT result{};
  w.area = SHEET_AREA{};
  const DIR_ROW& row = direction_row(w.method);
  const bool mark = mark_method(w);
  if (!mark) {
    // The caller's right margin counts from the image's right edge: the
    // dots past the width (a whole padding word, white or black as the
    // palette left them) are added to it, never taken out of it.
    const int scan_width = w.line_bytes * 8;
    // For example, line_bytes 34 gives a 272-dot scan. With width 260 that is a padding of 12, so
    // a caller margin of 6 becomes 18. The sum is capped to fit the 16-bit margin.
    const int padding = std::max(0, scan_width - static_cast<int>(w.width));
    const uint16_t right = static_cast<uint16_t>(std::min(0xFFFF, w.right_disable + padding));
    const uint32_t c = sheet_img_point(w.stripe_switch, w.image, w.line_bytes, w.height,
                                       w.top_disable, w.bottom_disable, w.left_disable, right,
                                       w.mm_inset, w.mm_band, w.mm_span, w.dpi_x, w.dpi_y,
                                       row.first_dir, row.second_dir, &w.area);
    // The area search's own code is replaced by the sheet-search code. The value 10 marks the
    // record as a failed search rather than a failed parameter check.
    if (c != 0) return record_failure(kFnSheetSearch, 0xA004E104, 10, state);
  }
  int position[2] = {0, 0};
  int slope[2] = {0, 0};
  for (int i = 0; i < 2; ++i) {
    uint16_t dir = kTop, expected = 0, from = 0, to = 0;
    if (!mark) {
      dir = i == 0 ? row.first_dir : row.second_dir;
      from = i == 0 ? w.area.xspan_from : w.area.yspan_from;
      to = i == 0 ? w.area.xspan_to : w.area.yspan_to;
      // An empty or inverted span cannot hold an edge, so it fails the same way as the area
      // search.
      if (to <= from) return record_failure(kFnSheetSearch, 0xA004E104, 10, state);
    } else {
      expected = i == 0 ? w.exp_lrdist : w.exp_ubdist;
    }
    build_state(w, w.height, w.method, expected, dir, 1, from, to, state);
    // The mark-pass settings are written after build_state, so they are what directional_search
    // sees.
    if (mark) {
      if (i == 0)
        state.method_bits = 0x30;
      else
        prepare_second_pass(w, state);
    }
    result = EDGE_RESULT{};
    // On failure the work area's top, left and slope words stay unset. Vesk_Edge_Main has already
    // zeroed the caller's outputs.
    if (const uint32_t c = directional_search(state, result); c != 0) return c;
    position[i] = result.position;
    slope[i] = result.slope;
    // The first pass's whole state and result are kept for the second pass and for later row
    // searches.
    if (mark && i == 0) {
      w.found_lrdist = result.distance;
      w.saved = state;
      w.saved_result = result;
    } else if (mark) {
      w.found_ubdist = result.distance;
    }
  }
  // Pass 0 gives the top line's y and slope, and pass 1 gives the left edge's x and slope, both
  // cut to 16 bits.
  w.top_y = static_cast<uint16_t>(position[0]);
  w.left_x = static_cast<uint16_t>(position[1]);
  w.top_slope = static_cast<int16_t>(slope[0]);
  w.left_slope = static_cast<int16_t>(slope[1]);
  if (mark) {
    // In the mark method the mark point is the same pair, with x from the second pass and y from
    // the first.
    w.mark_x = static_cast<uint16_t>(position[1]);
    w.mark_y = static_cast<uint16_t>(position[0]);
  }
  ocr_log(kLevel, kFnSheetSearch, kPointExit, slope[0]);
  return 0;
}

// The row search control: one row, the asked sides, and the distance pass.
uint32_t row_control(EDGE_WORK& w, uint16_t asked, uint16_t method, uint16_t record_method,
                     uint16_t row, LREDG_REQ& out) {
  EDGE_SRCH state{};
  if ((method & kMethodMarkBit) && (method & kMethodDistance))
    return record_failure(kFnRowControl, 0x80050821, 8, state);
  build_state(w, w.height, method, w.exp_lrdist, kTop, 0, 0, 0, state);
  state.row = row;
  uint8_t sides = 0;
  // The left side is dropped when the beside bit is set, and the right side when the distance bit
  // is set, unless the mark bit is present.
  if ((asked & 1) && ((method & kMethodMarkBit) || !(method & kMethodBeside))) sides |= 1;
  if ((asked & 2) && ((method & kMethodMarkBit) || !(method & kMethodDistance))) sides |= 2;
  state.sides = sides;
  state.top_y = w.top_y;
  state.left_x = w.left_x;
  state.top_slope = w.top_slope;
  state.left_slope = w.left_slope;
  state.found_lrdist = w.found_lrdist;
  // A mark-method row search starts from the mark point and the first pass's saved boxes and
  // candidates. Only four saved results are carried over.
  if (method & kMethodMarkBit) {
    state.dist_a = w.mark_x;
    state.dist_b = w.mark_y;
    std::copy(std::begin(w.saved.saved_result), std::begin(w.saved.saved_result) + 4,
              std::begin(state.saved_result));
    state.box_a[0] = w.saved.box_a[0];
    state.box_a[1] = w.saved.box_a[1];
    state.box_a[2] = w.saved.box_a[2];
    state.box_a[3] = w.saved.box_a[3];
    state.cands = w.saved.cands;
  }
  EDGE_RESULT result{};
  bool distance_only = false;
  // With no side asked, only a distance pass can run. It is allowed only when the caller's
  // original method word, given as record_method before lredg_ext_cntl stripped it, carries the
  // distance bit.
  if ((asked & 3) == 0) {
    if (!(record_method & kMethodDistance)) return record_failure(kFnRowControl, 0x80050821, 8, state);
    state.sides = 3;
    method |= kMethodDistance;
    distance_only = true;
  }
  if (!distance_only) {
    if (const uint32_t c = row_search(state, result); c != 0) return c;
    if (asked & 1) {
      out.left_x = static_cast<int16_t>(result.left_x);
      out.left_y = static_cast<int16_t>(result.left_row);
    }
    if (asked & 2) {
      out.right_x = static_cast<int16_t>(result.right_x);
      out.right_y = static_cast<int16_t>(result.right_row);
    }
    // The beside finding is kept in the work area for the calls that follow.
    if (method & kMethodBeside) w.handed_on = result.handed_on;
  }
  // The distance pass reruns the row search on the same state with the distance bit set. It
  // overwrites the work area's found_lrdist.
  if (method & kMethodDistance) {
    state.method_bits |= kMethodDistance;
    result = EDGE_RESULT{};
    if (const uint32_t c = row_search(state, result); c != 0) return c;
    w.found_lrdist = result.distance;
  }
  // The updated mark state replaces w.saved, so the next row call in the mark method continues
  // from it.
  if (method & kMethodMarkBit) w.saved = state;
  return 0;
}

}  // namespace
}  // namespace rimfind

using namespace rimfind;

extern "C" {

RIMFIND_API uint32_t upedg_ext_cntl(EDGE_WORK* w) {
  ocr_log(kLevel, kFnUpedg, kPointEntry, w->method);
  if (const uint32_t c = sheet_search(*w); c != 0) {
    ocr_log(kLevel, kFnUpedg, kPointExit, static_cast<int32_t>(c >> 16));
    return c;
  }
  int X = 0, Y = 0;
  // The corner is taken from the left x, the top y and the top line's slope alone. The left slope
  // is not passed.
  corner_point(w->left_x, w->top_y, w->top_slope, w->dpi_x, w->dpi_y, &X, &Y);
  w->corner_x = static_cast<uint16_t>(X);
  w->corner_y = static_cast<uint16_t>(Y);
  ocr_log(kLevel, kFnUpedg, kPointExit, w->top_slope);
  return 0;
}

RIMFIND_API uint32_t lredg_ext_cntl(LREDG_REQ* req) {
  ocr_log(kLevel, kFnLredg, kPointEntry, req->row);
  uint16_t sides = req->sides;
  uint16_t method = req->method;
  // The mark method never searches the right side. For example, sides 3 with method 0x50 becomes
  // sides 1, and the caller's right words are left as they were.
  if (method & kMethodMarkBit) sides = static_cast<uint16_t>(sides & ~2);
  // The distance pass is dropped unless the right side is still asked. row_control gets the
  // unstripped word separately for the no-side case.
  if (!(sides & 2)) method = static_cast<uint16_t>(method & ~kMethodDistance);
  const uint32_t c = row_control(*req->work, sides, method, req->method, req->row, *req);
  ocr_log(kLevel, kFnLredg, kPointExit, static_cast<int32_t>(c >> 16));
  return c;
}

RIMFIND_API uint32_t Vesk_Edge_Main(uint8_t* image, uint16_t line_bytes, uint16_t dpi_x,
                                    uint16_t dpi_y, uint16_t width, uint16_t height, double markw,
                                    double markh, double lrdist, double ubdist,
                                    uint16_t top_disable, uint16_t bottom_disable,
                                    uint16_t left_disable, uint16_t right_disable,
                                    uint16_t* pos_x, uint16_t* pos_y, uint16_t* found_lrdist,
                                    uint16_t* found_ubdist, uint16_t* found_swdth,
                                    uint16_t* found_shigh, uint16_t* sx, uint16_t* sy,
                                    int16_t* skew, EDGE_WORK* work) {
  EDGE_WORK local;
  // With a null work pointer the search runs in a stack area, and its results reach the caller
  // only through the output pointers.
  EDGE_WORK& w = work != nullptr ? *work : local;
  // The mark method needs all three values to be nonzero. The lower gap is optional.
  const bool mark = markw != 0.0 && markh != 0.0 && lrdist != 0.0;

  // The whole area is reset, so nothing from an earlier search in a caller's work area survives.
  w = EDGE_WORK{};
  w.stripe_switch = static_cast<uint16_t>(image_entoru_extern_flag);
  w.method = mark ? kMethodMark : kMethodEdge;
  w.line_bytes = line_bytes;
  w.dpi_x = dpi_x;
  w.dpi_y = dpi_y;
  w.width = width;
  w.height = height;
  w.image = image;
  if (mark) {
    // Mark sizes are kept as bytes, distances as words.
    w.mark_w = static_cast<uint8_t>(trunc_i32(markw));
    w.mark_h = static_cast<uint8_t>(trunc_i32(markh));
    w.exp_lrdist = static_cast<uint16_t>(trunc_i32(lrdist));
    w.exp_ubdist = ubdist != 0.0 ? static_cast<uint16_t>(trunc_i32(ubdist)) : 0;
  }
  w.mm_1 = 1.0;
  // The inset, band and span in millimetres are passed to sheet_img_point in that order.
  w.mm_inset = 26.35;
  w.mm_band = 2.5;
  w.mm_span = 20.0;
  w.mm_step = 15.0;
  w.top_disable = top_disable;
  w.left_disable = left_disable;
  w.right_disable = right_disable;
  w.bottom_disable = bottom_disable;
  std::copy(std::begin(kDirections), std::end(kDirections), std::begin(w.directions));

  // All nine result words are zeroed first, so a failed search leaves them 0.
  uint16_t* words[] = {pos_x, pos_y, found_lrdist, found_ubdist, found_swdth, found_shigh, sx, sy};
  for (uint16_t* p : words) *p = 0;
  *skew = 0;

  if (const uint32_t c = upedg_ext_cntl(&w); c != 0) return c;
  *sy = w.top_y;
  *sx = w.left_x;
  *skew = w.top_slope;
  // The sheet size counts both border dots. For example, right_x 1700 and left_x 100 give a width
  // of 1601.
  if (!mark) {
    *pos_x = w.corner_x;
    *pos_y = w.corner_y;
    *found_swdth = static_cast<uint16_t>(w.area.right_x - w.area.left_x + 1);
    *found_shigh = static_cast<uint16_t>(w.area.bottom_y - w.area.top_y + 1);
  } else {
    *pos_x = w.mark_x;
    *pos_y = w.mark_y;
    *found_lrdist = w.found_lrdist;
    *found_ubdist = w.found_ubdist;
  }
  return 0;
}

}  // extern "C"
