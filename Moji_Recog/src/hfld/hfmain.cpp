// Handwritten field segmentation: the field check, the vertical line search,
// the cell division and the runs of joined cells, the free cutting pipeline,
// the shift decision and the error record.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <vector>

#include "Moji_Recog/src/common/param_row.h"
#include "Moji_Recog/src/ctl/params.h"
#include "Moji_Recog/src/ctl/workmem.h"
#include "Moji_Recog/src/glyphcore.h"
#include "Moji_Recog/src/hfld/frcut.h"
#include "platform/bitimage.h"

namespace {

// Function identifier passed to ocr_log on entry and exit and recorded by hf_fail for checks made
// in hf_main.
constexpr int kMainFunction = 0x8731;
// Function identifier recorded by hf_fail when fr_main cannot get its work area.
constexpr int kFreeFunction = 0x8735;
// Byte size of the local copy of the parameter table that init_paratbl converts for the image
// resolution.
constexpr size_t kParatblSize = 840;

// Top row of a field of the given height around its centre. For example, centre 50 and height 20
// give 41, so rows 41..60; height 21 gives 40, so rows 40..60 with the centre in the middle.
int field_top(const HF_GEOMETRY& g) { return g.centre - g.height / 2 + (g.height % 2 == 0 ? 1 : 0); }

// Ink on a row of the field (corrected coordinates) across its width.
int row_ink(const HF_FIELD& f, const HF_GEOMETRY& g, int y) {
  // Each column x is read at row y + skew_at(x), so y is in skew-corrected coordinates and the
  // count is the number of inked columns.
  int n = 0;
  for (int x = g.x; x < g.x + g.width; ++x)
    if (f.ink(x, y + f.skew_at(x))) ++n;
  return n;
}

// The error record's data block: the two fixed values, the working
// geometry, the image record and the request, written field by field with
// 32-bit address slots (the error ring is dumped as bytes).
void error_record(const HF_STATE& s, uint32_t status, const HF_GEOMETRY& g, const HF_IMAGE& im,
                  const HF_REQUEST& q) {
  using glyphcore::put16;
  using glyphcore::put32;
  // The request's last slot ends at byte 72; the bytes after it stay zero from the initializer.
  uint8_t b[108] = {};
  // Keeps only the low 32 bits of an address, so on 64-bit builds the slot holds a truncated
  // pointer.
  auto slot = [](const void* p) { return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(p)); };
  put32(b + 0, 1794);
  put32(b + 4, 104);
  uint8_t* p = b + 8;
  put16(p + 0, static_cast<uint16_t>(g.x));
  put16(p + 2, static_cast<uint16_t>(g.centre));
  put16(p + 4, g.width);
  put16(p + 6, g.height);
  put16(p + 8, g.image_height);
  put16(p + 10, g.count);
  put16(p + 12, static_cast<uint16_t>(g.left_limit));
  put16(p + 14, static_cast<uint16_t>(g.right_limit));
  put32(p + 16, slot(g.skew));
  put16(p + 20, static_cast<uint16_t>(g.image_left));
  put16(p + 22, static_cast<uint16_t>(g.image_right));
  p += 24;
  put32(p + 0, slot(im.ccbs));
  put32(p + 4, slot(im.bits));
  put16(p + 8, im.unused);
  put16(p + 10, im.row_bytes);
  put16(p + 12, im.class_value);
  put16(p + 14, im.categories);
  p += 16;
  put16(p + 0, q.flags);
  put16(p + 2, q.search_mode);
  put16(p + 4, q.max_shift);
  put16(p + 6, q.mode);
  std::memcpy(p + 8, q.unused, 8);
  put32(p + 16, slot(q.geometry));
  put32(p + 20, slot(q.image));
  ocr_erset(s.fail_id, status, s.fail_detail, sizeof b, b);
}

// Reads the class that hf_fail stored in bits 24..26 of the status and folds the detail code into
// a class-specific base. A failure keeps the low 12 bits of the detail (0x501 gives 0xB0071501), a
// warning keeps 16 bits, and any other class keeps 12 bits.
uint32_t class_status(const HF_STATE& s) {
  const uint32_t cls = (s.status >> 24) & 7;
  const uint32_t code = s.fail_detail;
  if (cls == kClassFailure) return 0xB0071000u + (code & 0xFFF);
  if (cls == kClassWarning) return 0xA0070000u + (code & 0xFFFF);
  return 0x80071000u + (code & 0xFFF);
}

// The line search's answer.
struct LineFound {
  bool refused = true;
  int centre = 0;
  int flag = 1;  // 0 clear move, 1 uncertain, 2 kept at the image limits
};

// Looks for the text line's true vertical place. It marks each window row as ink or not, finds the
// run of ink rows nearest the old centre, and grows it across small gaps. The block's middle, or
// an edge pulled inward, becomes the new centre, with a flag saying how far to trust it.
LineFound line_search(const HF_FIELD& f, const HF_GEOMETRY& g, const HF_STATE& s) {
  LineFound out;
  const int h = g.height;
  // The window reaches row 33 beyond the half height only when search_mode is 0. For example, h 40
  // and row 33 of 6 give half 26, so the window runs from the centre -26 to +26, clipped to the
  // image.
  const int half = h / 2 + (s.search_mode == 0 ? hf_row(s, 33) : 0);
  const int w0 = std::max(0, g.centre - half);
  const int w1 = std::min<int>(f.image_height - 1, g.centre + half);
  const int rows = w1 - w0 + 1;
  // An empty window, or one over 597 rows, is refused.
  if (rows <= 0 || rows > 597) return out;
  // With flag bit 0x20 a row needs at least row 24 dots of ink; otherwise a single dot marks it.
  const int floor = (s.search_flags & 0x20) != 0 ? hf_row(s, 24) : 1;
  std::vector<uint8_t> p(static_cast<size_t>(rows));
  for (int r = 0; r < rows; ++r) p[r] = row_ink(f, g, w0 + r) >= floor ? 100 : 0;

  // Runs of ink rows over the window, top to bottom.
  struct Run {
    int a, b;
  };
  std::vector<Run> runs;
  // Collects maximal runs of ink rows, in increasing order and never overlapping, as inclusive
  // window indexes.
  for (int r = 0; r < rows;) {
    if (p[r] == 0) {
      ++r;
      continue;
    }
    int e = r;
    while (e + 1 < rows && p[e + 1] != 0) ++e;
    runs.push_back({r, e});
    r = e + 1;
  }
  if (runs.empty()) return out;
  // The old centre in window coordinates.
  const int c = g.centre - w0;
  // The run at the centre, or the nearest one.
  int k = 0, best = 1 << 30;
  for (int i = 0; i < static_cast<int>(runs.size()); ++i) {
    // Distance is 0 when c lies inside the run. The strict < keeps the upper run on a tie.
    const int d = c < runs[i].a ? runs[i].a - c : (c > runs[i].b ? c - runs[i].b : 0);
    if (d < best) best = d, k = i;
  }
  // Gap limits are percentages of the field height: h 40 with merge1_pct 25 allows gaps of up to
  // 10 blank rows.
  const int gap1 = h * s.merge1_pct / 100, gap2 = h * s.merge2_pct / 100;
  // Grow the kept block outward on each side, at most +148 runs per side:
  // short runs (two rows or less) are taken only within the short gap.
  int top = runs[k].a, bottom = runs[k].b;
  // Each side examines at most runs_recorded runs, clamped to 1..64.
  const int most = std::clamp<int>(s.runs_recorded, 1, 64);
  for (int i = k - 1, taken = 0; i >= 0 && taken < most; --i, ++taken) {
    const int gap = top - runs[i].b - 1;
    const bool shortrun = runs[i].b - runs[i].a + 1 <= 2;
    // The first gap too wide stops growth on that side. Runs of two rows or less are judged
    // against gap2.
    if (gap > (shortrun ? gap2 : gap1)) break;
    top = runs[i].a;
  }
  for (int i = k + 1, taken = 0; i < static_cast<int>(runs.size()) && taken < most; ++i, ++taken) {
    const int gap = runs[i].a - bottom - 1;
    const bool shortrun = runs[i].b - runs[i].a + 1 <= 2;
    if (gap > (shortrun ? gap2 : gap1)) break;
    bottom = runs[i].b;
  }
  // A side is open when the block touches the window edge while the image goes on past it, so the
  // ink may continue outside the window.
  const bool top_open = top == 0 && w0 > 0;
  const bool bottom_open = bottom == rows - 1 && w1 < f.image_height - 1;
  const int spread = bottom - top + 1;
  // A block open on both sides gives no edge to place the line by.
  if (top_open && bottom_open) return out;
  int centre;
  // With one open side, the centre is set pull rows in from the closed edge. For example, h 40 and
  // row 25 of 4 give pull 16, so a closed bottom at 30 gives centre 14.
  const int pull = std::max(0, h / 2 - hf_row(s, 25));
  if (!top_open && !bottom_open)
    centre = (top + bottom) / 2;
  else if (top_open)
    centre = bottom - pull;
  else
    centre = top + pull;
  // Blocks shorter than row 23 are refused, even though a centre was already computed.
  if (spread < hf_row(s, 23)) return out;
  // With flag bit 4, ink that stays inside the nominal field on both sides
  // of the old centre gives no reason to move.
  const int up = c - top, down = bottom - c;
  if ((s.search_flags & 0x10) != 0 && up < h / 2 && down < h / 2) return out;
  out.refused = false;
  out.centre = centre + w0;
  const int move = std::abs(out.centre - g.centre);
  // The move counts as certain (flag 0) only when it exceeds certain_pct of h and the block is at
  // least half of row 22 tall. For example, h 40 and certain_pct 10 need a move of 5 rows or more.
  out.flag = (move * 100 > h * s.certain_pct && spread * 2 >= hf_row(s, 22)) ? 0 : 1;
  // lo and hi keep the whole field inside the image. std::max(lo, hi) keeps the clamp range valid
  // when the image is shorter than the field.
  const int lo = h / 2, hi = f.image_height - 1 - h / 2;
  if (out.centre < lo || out.centre > hi) {
    // With flag bit 0x100 the centre is left outside the limits and flagged 2; otherwise it is
    // clamped and marked uncertain.
    if ((s.search_flags & 0x100) != 0) {
      out.flag = 2;
    } else {
      out.centre = std::clamp(out.centre, lo, std::max(lo, hi));
      out.flag = 1;
    }
  }
  return out;
}

}  // namespace

void hf_state_load(HF_STATE& s, const uint8_t* b) {
  using glyphcore::le16;
  // Clears every field to its default first, so anything not read below starts at its initializer
  // value.
  s = HF_STATE{};
  s.touching_allowed = le16(b + 32);
  s.remnant_runs = le16(b + 34);
  s.cell_margin_pct = le16(b + 42);
  s.floor_categories = le16(b + 44);
  s.tuzuki_options = le16(b + 60);
  s.search_flags = le16(b + 64);
  s.search_control = le16(b + 84);
  s.filter_options = le16(b + 86);
  // Reads little-endian 16-bit words at fixed byte offsets of the parameter block.
  for (int i = 0; i < 24; ++i) s.t[i] = le16(b + 88 + 2 * i);
  for (int i = 0; i < 6; ++i) s.accept[i] = le16(b + 136 + 2 * i);
  s.runs_recorded = le16(b + 148);
  s.merge1_pct = le16(b + 150);
  s.merge2_pct = le16(b + 152);
  s.certain_pct = le16(b + 154);
  for (int i = 0; i < 6; ++i) s.s156[i] = le16(b + 156 + 2 * i);
  s.free_width_pct = le16(b + 168);
  s.gap_pct = le16(b + 172);
  s.extra_width_pct = le16(b + 174);
  s.tol2_pct = le16(b + 176);
  s.free_margin_pct = le16(b + 178);
  s.v180 = le16(b + 180);
  s.v182 = le16(b + 182);
  s.gap_option = le16(b + 184);
  s.v186 = le16(b + 186);
  s.next_group = 1;
  // Every position starts out allowed all four sides until hf_side_table narrows the given cells.
  for (uint16_t& sides : s.sides) sides = kPosSides;
}

uint16_t hf_row(const HF_STATE& s, int row) {
  // Reads the 16-bit value at byte 18 of the parameter row. It answers 0 for every row until a
  // table is attached to s.paratbl.
  return s.paratbl == nullptr ? 0 : glyphcore::le16(s.paratbl + row * glyphcore::kParamRowSize + 18);
}

uint32_t hf_fail(HF_STATE& s, int function_id, int detail, uint32_t cls, uint32_t status) {
  s.fail_id = static_cast<uint16_t>(function_id);
  s.fail_detail = static_cast<uint16_t>(detail);
  // Replaces only the class bits 24..26 and keeps the rest of the status. The status argument is
  // returned unchanged so callers can return it directly.
  s.status = (s.status & ~0x07000000u) | ((cls & 7) << 24);
  return status;
}

int hf_ccb_count(const CCB* ccbs, int limit) {
  // Counts through the CCB that carries the last-of-field mark, inclusive: with limit 10 and the
  // mark on index 3 it answers 4. Without a mark it answers limit.
  for (int i = 0; i < limit; ++i)
    if ((ccbs[i].state & glyphcore::kCcbLastOfField) != 0) return i + 1;
  return limit;
}

void hf_reset_ccbs(CCB* ccbs, int count) {
  for (int i = 0; i < count; ++i) {
    CCB& c = ccbs[i];
    c.state &= static_cast<uint16_t>(~(glyphcore::kCcbImage | glyphcore::kCcbRejected));
    c.mode &= static_cast<uint16_t>(~(kCutBorder | kCutContinues));
    // Given cells keep their given bit and marked sides; all other cells lose every image-state
    // bit.
    c.image_state = (c.image_state & kPosGivenCell) != 0
                        ? static_cast<uint16_t>(c.image_state & (kPosGivenCell | kPosSides))
                        : 0;
  }
}

void hf_set_nominal(CCB& c) {
  // The ink box becomes the cell box, and the nominal bit makes hf_cell_inkbox skip the cell from
  // then on.
  std::memcpy(c.ink, c.cell, sizeof c.ink);
  c.state |= glyphcore::kCcbImage | glyphcore::kCcbRejected;
  c.image_state |= kPosNominal;
}

void hf_set_blank(CCB& c) {
  c.state |= glyphcore::kCcbImage;
  c.image_state |= kPosBlank;
}

void hf_divide_cells(const HF_GEOMETRY& g, const HF_FIELD& f, CCB* ccbs, int n) {
  const int top = field_top(g);
  for (int i = 0; i < n; ++i) {
    CCB& c = ccbs[i];
    if ((c.image_state & kPosGivenCell) != 0) continue;
    // Divides width - 1 equally among n cells, so neighbours share their boundary column. For
    // example, x 100, width 41 and n 4 give step 10, cells 100..110, 110..120, and so on.
    const double step = static_cast<double>(g.width - 1) / n;
    const int start = static_cast<int>(g.x + i * step);
    // The last cell adds 0.1 before truncating so that a product meant to equal width - 1 does not
    // round down a column.
    const int end = i + 1 == n ? static_cast<int>(g.x + (i + 1) * step + 0.1)
                               : static_cast<int>(g.x + (i + 1) * step);
    // The top follows the skew at the cell's first column.
    int x = start, y = top + f.skew_at(start);
    int w = end - start + 1, h = g.height;
    bool clamped = false;
    // A cell that is too small or reaches outside the image is forced to a valid box and then
    // marked nominal.
    if (w < 8 || h < 8 || x < 0 || y < 0 || y + h > f.image_height) {
      clamped = true;
      x = std::max(x, 0);
      y = std::max(y, 0);
      if (w < 2 || w > 32767) w = 2;
      h = std::max(h, 2);
      // The box is first moved up to fit; if the image is still shorter than the box, its height
      // is cut, though never below 2.
      if (y + h > f.image_height) y = std::max(0, f.image_height - h);
      if (y + h > f.image_height) h = std::max(2, f.image_height - y);
    }
    c.cell[0] = static_cast<uint16_t>(x);
    c.cell[1] = static_cast<uint16_t>(y);
    c.cell[2] = static_cast<uint16_t>(w);
    c.cell[3] = static_cast<uint16_t>(h);
    if (clamped) hf_set_nominal(c);
  }
}

// The ink box of a cell, clipped to the image.
void hf_side_table(HF_STATE& s, const CCB* ccbs, int count) {
  // Resets every position to all sides, then each given cell within the position limit takes only
  // the sides marked in its image state.
  for (int i = 0; i < kFieldPositionLimit; ++i) s.sides[i] = kPosSides;
  for (int i = 0; i < std::min<int>(count, kFieldPositionLimit); ++i)
    if ((ccbs[i].image_state & kPosGivenCell) != 0) s.sides[i] = ccbs[i].image_state & kPosSides;
}

void hf_cell_inkbox(const HF_FIELD& f, CCB& c, uint16_t allowed) {
  // Nominal cells keep the cell box as their ink box.
  if ((c.image_state & kPosNominal) != 0) return;
  const HF_BOX cell = ccb_cell(c);
  const int img_w = f.row_bytes * 8;
  uint16_t x0 = static_cast<uint16_t>(std::max(cell.x0, 0));
  uint16_t y0 = static_cast<uint16_t>(std::max(cell.y0, 0));
  const int cx1 = std::min(cell.x1, img_w - 1), cy1 = std::min(cell.y1, f.image_height - 1);
  // A cell wholly outside the image becomes blank.
  if (cx1 < x0 || cy1 < y0) {
    hf_set_blank(c);
    return;
  }
  uint16_t x1 = static_cast<uint16_t>(cx1), y1 = static_cast<uint16_t>(cy1);
  // moji_kukei narrows the four coordinates in place; a result of 0 is treated as a cell with no
  // ink.
  if (moji_kukei(f.bits, static_cast<uint32_t>(f.row_bytes), &x0, &y0, &x1, &y1) == 0) {
    hf_set_blank(c);
    return;
  }
  set_box(c.ink, HF_BOX{x0, y0, x1, y1});
  // A side is marked where the ink box reaches the cell's edge.
  uint16_t sides = 0;
  if (x0 <= cell.x0) sides |= kPosLeft;
  if (x1 >= cell.x1) sides |= kPosRight;
  if (y0 <= cell.y0) sides |= kPosTop;
  if (y1 >= cell.y1) sides |= kPosBottom;
  // A given cell's sides are replaced by the touched sides that its allowed mask permits; other
  // cells OR them into their state.
  if ((c.image_state & kPosGivenCell) != 0)
    c.image_state = static_cast<uint16_t>((c.image_state & ~kPosSides) | (allowed & sides));
  else
    c.image_state |= sides;
  c.state |= glyphcore::kCcbImage;
}

// The sides by which a cell's ink joins a run of cells. A given cell's
// marked side joins only where the ink goes on past the cell's edge: a
// stroke that crosses the frame line, not ink that merely reaches it.
static uint16_t hf_run_sides(const HF_FIELD& f, const CCB& c) {
  const uint16_t marked = c.image_state & kPosSides;
  // Cells that are not given, and cells with no marked side, keep their marks as they are.
  if ((c.image_state & kPosGivenCell) == 0 || marked == 0) return marked;
  const HF_BOX cell = ccb_cell(c), ink = ccb_ink(c);
  const int img_w = f.row_bytes * 8;
  // Tests the column just outside the cell, over the ink box's rows only; columns outside the
  // image count as empty.
  auto column = [&](int x) {
    if (x < 0 || x >= img_w) return false;
    for (int y = std::max(ink.y0, 0); y <= std::min(ink.y1, f.image_height - 1); ++y)
      if (f.ink(x, y)) return true;
    return false;
  };
  auto row = [&](int y) {
    if (y < 0 || y >= f.image_height) return false;
    for (int x = std::max(ink.x0, 0); x <= std::min(ink.x1, img_w - 1); ++x)
      if (f.ink(x, y)) return true;
    return false;
  };
  uint16_t sides = 0;
  if ((marked & kPosLeft) != 0 && column(cell.x0 - 1)) sides |= kPosLeft;
  if ((marked & kPosRight) != 0 && column(cell.x1 + 1)) sides |= kPosRight;
  if ((marked & kPosTop) != 0 && row(cell.y0 - 1)) sides |= kPosTop;
  if ((marked & kPosBottom) != 0 && row(cell.y1 + 1)) sides |= kPosBottom;
  return sides;
}

void hf_cell_columns(const CCB* ccbs, int count, int i, int& left, int& right) {
  const HF_BOX cell = ccb_cell(ccbs[i]);
  left = cell.x0;
  right = cell.x1;
  // Where this cell and its left neighbour touch each other's facing sides, the boundary moves to
  // the midpoint of their edges. For example, edges at 108 and 112 give 110.
  if (i > 0 && (ccbs[i].image_state & kPosLeft) != 0 && (ccbs[i - 1].image_state & kPosRight) != 0)
    left = (ccb_cell(ccbs[i - 1]).x1 + cell.x0) / 2;
  if (i + 1 < count && (ccbs[i].image_state & kPosRight) != 0 && (ccbs[i + 1].image_state & kPosLeft) != 0)
    right = (cell.x1 + ccb_cell(ccbs[i + 1]).x0) / 2;
}

bool hf_frame_remnant(const HF_FIELD& f, const HF_STATE& s, const CCB& c, uint16_t categories) {
  // Blank and nominal cells are never frame remnants.
  if ((c.image_state & (kPosBlank | kPosNominal)) != 0) return false;
  const HF_BOX cell = ccb_cell(c);
  const HF_BOX box = ccb_ink(c);
  const int step = std::max<int>(1, hf_row(s, 7));
  // Checks three columns outside the cell, step apart (row 7, at least 1), moving away from it;
  // each must hold at least remnant_runs runs.
  auto remnant_at = [&](int x0, int dir) {
    for (int k = 0; k < 3; ++k) {
      const int x = x0 + dir * k * step;
      if (runs_column(f, HF_BOX{x, cell.y0, x, cell.y1}, x) < s.remnant_runs) return false;
    }
    return true;
  };
  if ((c.image_state & kPosLeft) != 0 && box.x0 <= cell.x0 && remnant_at(cell.x0 - 1, -1)) return true;
  if ((c.image_state & kPosRight) != 0 && box.x1 >= cell.x1 && remnant_at(cell.x1 + 1, 1)) return true;
  // Ink touching all four sides counts as a remnant.
  if ((c.image_state & kPosSides) == kPosSides) return true;
  // A small ink box in a field that allows only numerals and letters counts as a remnant when mode
  // bits 0x0210 are both set.
  const bool num_alpha = categories != 0 && (categories & ~(kCatNumeral | kCatAlphabet)) == 0;
  if (num_alpha && (s.mode & 0x0210) == 0x0210 && box.width() < hf_row(s, 3) && box.height() < hf_row(s, 2))
    return true;
  return false;
}

int32_t fr_main(const HF_GEOMETRY& g, const HF_IMAGE& image, uint16_t flags, HF_STATE& s, CCB* first,
                int count, int base) {
  glyphcore::WorkArea area(sizeof(FR_WORK));
  // Fails before s.work is set, so s.work is left as it was.
  if (!area) return static_cast<int32_t>(hf_fail(s, kFreeFunction, 0x501, kClassFailure, kStNoMemory));
  // s.work points at this call's work area only until the return below clears it.
  s.work = area.get();
  FR_LOCAL l;
  l.w = static_cast<FR_WORK*>(area.get());
  l.g = &g;
  l.s = &s;
  l.f.bits = reinterpret_cast<const uint8_t*>(image.bits);
  l.f.row_bytes = image.row_bytes;
  l.f.image_height = g.image_height;
  l.f.skew = g.skew;
  l.f.skew_entries = image.row_bytes / 2;
  l.categories = image.categories & 0x1F;
  l.flags = flags;
  l.free_mode = (s.mode & kHfModeFree) != 0;
  l.field_height = g.height;
  l.top = field_top(g);
  l.ccbs = first;
  l.count = count;
  l.base = base;
  s.next_group = 1;
  if (l.free_mode) {
    s.char_width = static_cast<uint16_t>(g.height * s.free_width_pct / 100);
    s.margin = static_cast<uint16_t>(g.height * s.free_margin_pct / 100);
  } else {
    // Pitch is width over cell count: width 200, count 5 and extra_width_pct 25 give pitch 40 and
    // char_width 50.
    const int pitch = g.width / std::max<int>(1, g.count);
    s.char_width = static_cast<uint16_t>(pitch + pitch * s.extra_width_pct / 100);
    s.margin = static_cast<uint16_t>(g.height * s.cell_margin_pct / 100);
  }
  int32_t rc = fr_label_field(l);
  if (rc == 0 && l.n > 0) {
    // Kanji cell fields skip fr_handlers but still run fr_assign.
    const bool kanji_cells = !l.free_mode && (s.mode & 0x0002) != 0 && (s.mode & 0x0005) == 0;
    if (!kanji_cells) rc = fr_handlers(l, image.class_value);
  }
  if (rc == 0) rc = fr_assign(l);
  s.work = nullptr;
  return rc;
}

// Checks and clips the field, then optionally searches for a better vertical centre. Cell fields
// are divided, ink-boxed and cut in runs of joined cells; free fields are cut whole. Finally it
// decides whether to report a shift. Answers 0, 1 or 2, or an error status, and logs exit_value on
// every return.
uint32_t hf_main(const HF_REQUEST* request, HF_RESULT* result, const IMGDESC* desc) {
  const HF_REQUEST& q = *request;
  ocr_log(7, kMainFunction, 0, q.flags);
  HF_STATE s;
  hf_state_load(s, glyphcore::hf_param_data.data());
  // The copy is the one that is converted for the resolution, so the shared table stays as it is.
  std::array<uint8_t, kParatblSize> table = glyphcore::hf_paratbl_data;
  init_paratbl(table.data(), kParatblSize, desc->x_resolution, desc->y_resolution);
  s.paratbl = table.data();
  s.mode = q.mode;
  s.search_mode = q.search_mode;
  s.status = 0;

  HF_GEOMETRY g = *q.geometry;
  const HF_IMAGE& im = *q.image;
  HF_FIELD f;
  f.bits = reinterpret_cast<const uint8_t*>(im.bits);
  // Bytes per row are rounded down to an even number.
  f.row_bytes = im.row_bytes & ~1;
  f.image_height = g.image_height;
  f.skew = g.skew;
  f.skew_entries = f.row_bytes / 2;
  // Converts the centre to skew-corrected coordinates using the skew at the field's left column.
  g.centre = static_cast<int16_t>(g.centre - f.skew_at(g.x));
  CCB* ccbs = im.ccbs;
  uint32_t exit_value = 0;
  auto finish = [&](uint32_t rc) {
    ocr_log(0, kMainFunction, 128, static_cast<int32_t>(exit_value));
    return rc;
  };
  // Records a field-class failure with a detail code, writes the error record and returns the
  // mapped status.
  auto fail_field = [&](int detail) {
    hf_fail(s, kMainFunction, detail, kClassField, 0);
    const uint32_t status = class_status(s);
    error_record(s, status, g, im, q);
    exit_value = status;
    return finish(status);
  };

  if (g.count == 0) return fail_field(0x201);
  if (g.width == 0 || g.height == 0) return fail_field(0x301);
  // Limits within the image bounds, then the span within the limits.
  const int img_w = f.row_bytes * 8;
  // Clips the limits to the image first, then the span to the limits. For example, x -5 and width
  // 100 with left 0 give x 0 and width 95.
  int left = std::max<int>({g.left_limit, g.image_left, 0});
  int right = std::min<int>({g.right_limit, g.image_right, img_w - 1});
  g.left_limit = static_cast<int16_t>(left);
  g.right_limit = static_cast<int16_t>(right);
  int x0 = std::max<int>(g.x, left), x1 = std::min<int>(g.x + g.width - 1, right);
  if (x1 < x0 || f.bits == nullptr || ccbs == nullptr || g.image_height == 0)
    return fail_field(0x301);
  g.x = static_cast<int16_t>(x0);
  g.width = static_cast<uint16_t>(x1 - x0 + 1);
  const int n = hf_ccb_count(ccbs, g.count);
  // For given cells only the first and last are trimmed to the limits. A cell wholly outside gets
  // width 2.
  if ((ccbs[0].image_state & kPosGivenCell) != 0) {
    for (CCB* c : {&ccbs[0], &ccbs[n - 1]}) {
      const int a = std::max<int>(c->cell[0], left);
      const int b = std::min<int>(c->cell[0] + c->cell[2] - 1, right);
      c->cell[0] = static_cast<uint16_t>(a);
      c->cell[2] = static_cast<uint16_t>(b >= a ? b - a + 1 : 2);
    }
  }
  hf_reset_ccbs(ccbs, n);
  hf_side_table(s, ccbs, n);
  const bool free_mode = (s.mode & kHfModeFree) != 0;
  bool search = true;
  // Kind bit 0x02 on the first CCB sets the black-frame bit and turns the search off.
  if ((ccbs[0].kind & 0x02) != 0) {
    s.black_frame |= 1;
    search = false;
  }

  // Vertical search.
  const uint16_t ctl = s.search_control;
  // Control values 2 and 3 always turn the search off; value 1 turns it off outside free mode.
  if ((ctl & 3) >= 2 || ((ctl & 3) == 1 && !free_mode)) search = false;
  if ((s.search_flags & 1) == 0) search = false;
  if ((s.search_flags & 2) != 0 && q.search_mode == 0) search = false;
  bool edge_ink = false;
  LineFound found;
  const int old_centre = g.centre;
  // The geometry before any move, used later to judge whether the ink reached the old cell edges.
  HF_GEOMETRY before = g;
  if (search) {
    const int top = field_top(g), bottom = top + g.height - 1;
    // The search runs only when ink reaches the field's top or bottom row, or when control bit 4
    // forces it.
    edge_ink = row_ink(f, g, top) > 0 || row_ink(f, g, bottom) > 0;
    if (edge_ink || (ctl & 4) != 0) {
      found = line_search(f, g, s);
      // A move larger than max_shift percent of the height is refused. For example, height 40 and
      // max_shift 25 refuse moves over 10 rows.
      if (!found.refused && std::abs(found.centre - old_centre) * 100 > g.height * q.max_shift)
        found.refused = true;
      // Only certain moves reshape the cells; moves flagged 1 or 2 are only reported as a shift.
      if (!found.refused && found.flag == 0) g.centre = static_cast<int16_t>(found.centre);
    }
  }

  int32_t rc = 0;
  uint32_t answer = 0;
  int16_t out_count = static_cast<int16_t>(n);
  if (!free_mode) {
    hf_divide_cells(g, f, ccbs, n);
    for (int i = 0; i < n; ++i) hf_cell_inkbox(f, ccbs[i], s.allowed(i));
    // Given cells go through the runs too: a given cell keeps only the sides
    // its side table allows, so a run starts where a stroke goes on past a
    // side that the frame step found crossed, and the cutter takes the
    // stroke's ink beyond that side back into the character. A given cell's
    // run is widened only at a side so crossed: elsewhere its frame bounds it.
    const int cw = ccbs[0].cell[2];
    // Both tolerances are taken from the first cell's width.
    s.tol1 = static_cast<uint16_t>(cw * s.extra_width_pct / 100);
    s.tol2 = static_cast<uint16_t>(cw * s.tol2_pct / 100);
    // A run extends from cell j to j + 1 when j joins on the top, bottom or right and j + 1 joins
    // on the top, bottom or left.
    const uint16_t goes_on = kPosTop | kPosBottom | kPosRight;
    const uint16_t comes_in = kPosTop | kPosBottom | kPosLeft;
    std::vector<uint16_t> joins(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) joins[i] = hf_run_sides(f, ccbs[i]);
    // The loop stops at the first negative cutter result.
    for (int i = 0; i < n && rc >= 0;) {
      if (joins[i] == 0 || (ccbs[i].image_state & (kPosBlank | kPosNominal)) != 0) {
        ++i;
        continue;
      }
      int j = i;
      while (j + 1 < n && (joins[j] & goes_on) != 0 && (joins[j + 1] & comes_in) != 0 &&
             (ccbs[j + 1].image_state & (kPosBlank | kPosNominal)) == 0)
        ++j;
      int l0, r0, l1, r1;
      hf_cell_columns(ccbs, n, i, l0, r0);
      hf_cell_columns(ccbs, n, j, l1, r1);
      auto widened = [&](int k, uint16_t side) {
        return (ccbs[k].image_state & kPosGivenCell) == 0 || (joins[k] & side) != 0;
      };
      // An outer edge is widened by tol1 only where it was not already moved to a shared midpoint.
      if (l0 == ccbs[i].cell[0] && widened(i, kPosLeft)) l0 -= s.tol1;
      if (r1 == ccbs[j].cell[0] + ccbs[j].cell[2] - 1 && widened(j, kPosRight)) r1 += s.tol1;
      l0 = std::max(l0, left);
      r1 = std::min(r1, right);
      HF_GEOMETRY sub = g;
      sub.x = static_cast<int16_t>(l0);
      sub.width = static_cast<uint16_t>(std::max(1, r1 - l0 + 1));
      sub.count = static_cast<uint16_t>(j - i + 1);
      sub.left_limit = static_cast<int16_t>(l0);
      sub.right_limit = static_cast<int16_t>(r1);
      rc = fr_main(sub, im, q.flags, s, ccbs + i, j - i + 1, i);
      // A result of 1 leaves the run as divided cells: the ink boxes are recomputed and remnant
      // cells made nominal.
      if (rc == 1) {
        for (int k = i; k <= j; ++k) {
          hf_cell_inkbox(f, ccbs[k], s.allowed(k));
          if (hf_frame_remnant(f, s, ccbs[k], im.categories & 0x1F)) hf_set_nominal(ccbs[k]);
        }
        rc = 0;
      }
      i = j + 1;
    }
  } else {
    // Free fields are cut in one call. On result 1 they fall back to nominal equal cells, answer 2
    // and report no count.
    rc = fr_main(g, im, q.flags, s, ccbs, n, 0);
    if (rc == 1) {
      hf_divide_cells(g, f, ccbs, n);
      for (int i = 0; i < n; ++i) hf_set_nominal(ccbs[i]);
      answer = 2;
      exit_value = 0x200;
      out_count = 0;
      rc = 0;
    }
  }
  // Results below 0 or above 2 are returned as errors. When a class was recorded, the status is
  // mapped and an error record written; otherwise the raw code is returned.
  if (rc < 0 || rc > 2) {
    const uint32_t raw = static_cast<uint32_t>(rc);
    uint32_t status = raw;
    if (((s.status >> 24) & 7) != 0) {
      status = class_status(s);
      error_record(s, status, g, im, q);
    }
    exit_value = status;
    return finish(status);
  }

  // The shift.
  int shift = 0;
  // A shift is considered only when no fallback was taken, ink reached an edge and the search was
  // not refused.
  if (answer == 0 && edge_ink && !found.refused) {
    int nonblank = 0, tops = 0, bottoms = 0;
    for (int i = 0; i < n; ++i) {
      const CCB& c = ccbs[i];
      if ((c.image_state & (kPosBlank | kPosNominal)) != 0) continue;
      ++nonblank;
      // Compares each cell's ink with the cell top before the move, at the skew of the cell's
      // first column.
      const int cell_top = field_top(before) + f.skew_at(c.cell[0]);
      const int cell_bottom = cell_top + before.height - 1;
      if (c.ink[1] <= cell_top) ++tops;
      if (c.ink[1] + c.ink[3] - 1 >= cell_bottom) ++bottoms;
    }
    const bool numerals = (im.categories & 0x1F) == kCatNumeral;
    // Each triplet holds a minimum count of non-blank cells, a minimum percentage of non-blank
    // cells and a minimum percentage of cells touching an edge; numeral fields use the first
    // triplet.
    const uint16_t* a = numerals ? &s.accept[0] : &s.accept[3];
    bool keep = true;
    if (nonblank < a[0] || nonblank * 100 < n * a[1]) keep = false;
    // The shift is dropped only when both the top and the bottom counts fall short.
    if (tops * 100 < nonblank * a[2] && bottoms * 100 < nonblank * a[2]) keep = false;
    if (keep) {
      shift = found.centre - old_centre;
      // For a centre kept outside the image limits the answer is 1 unless control bit 2 is set,
      // and the exit value carries the shift's low byte.
      if (found.flag == 2) {
        answer = (ctl & 2) != 0 ? 0 : 1;
        exit_value = 0x100 + (static_cast<uint32_t>(shift) & 0xFF);
      }
    }
  }
  // Control bit 2 always reports a shift of 0.
  result->shift = static_cast<int16_t>((ctl & 2) != 0 ? 0 : shift);
  // With no count to report, the caller's count is left as it was.
  result->count = out_count != 0 ? out_count : result->count;
  result->zero = 0;
  return finish(answer);
}
