// The cutting core of the printed ANK reader: the sizes and the pitch, the
// text-line searches, the column projection, the pitch phase, fixed and
// block cutting with row gathering, the block search, the pitch cutter and
// the narrow-block rule, and the emission of CCBs into the save area.
//
// Index
//   image reads  ta_pixel, ta_window_row, ta_skew
//   sizes        ta_convert_sizes, ta_pitch
//   line search  find_line, newer_search, two_pass_search
//   projection   project_columns, pitch_phase
//   blocks       gather_rows, collect_blocks, search_blocks
//   emission     emit_blank, emit_char, emit_reject, emit_block
//   core         ta_cut
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "Moji_Recog/src/ctl/params.h"
#include "Moji_Recog/src/glyphcore_helpers.h"
#include "Moji_Recog/src/typeanks/typeanks.h"
#include "platform/bitimage.h"

namespace glyphcore {

bool ta_pixel(const IMGDESC& image, int x, int y) {
  const int width = std::min<int>(image.width, image.row_bytes * 8);
  if (image.bits == nullptr || x < 0 || y < 0 || x >= width || y >= image.height) return false;
  return plat::bits::get_w(reinterpret_cast<const uint8_t*>(image.bits), image.row_bytes, x, y);
}

uint16_t ta_window_row(const IMGDESC& image, int x, int y) {
  uint16_t w = 0;
  for (int k = 0; k < 16; ++k)
    if (ta_pixel(image, x + k, y)) w = static_cast<uint16_t>(w | (0x8000u >> k));
  return w;
}

int ta_skew(const TYPEANKS_CTX& ctx, int x) {
  if (ctx.skew == nullptr || ctx.skew_entries == 0) return 0;
  const int64_t i = std::clamp<int64_t>(x / 16, 0, int64_t{ctx.skew_entries} - 1);
  return ctx.skew[i];
}

namespace {

// Dots at 240 dpi to the field's resolution on one axis.
int at_res(int dots, int resolution) { return static_cast<int>(int64_t{dots} * resolution / 240); }

bool ink_at(const TYPEANKS_CTX& c, int x, int y) { return ta_pixel(*c.image, x, y + ta_skew(c, x)); }

// The columns of the span that lie in the image.
int col_first(const TYPEANKS_CTX& c) { return std::max(0, c.span_x0); }
int col_last(const TYPEANKS_CTX& c) {
  const int width = std::min<int>(c.image->width, c.image->row_bytes * 8);
  return std::min(width - 1, c.span_x1);
}

struct Run {
  int top, bottom;
  int height() const { return bottom - top + 1; }
  int centre() const { return (top + bottom) / 2; }
};

// Runs of rows in [top, bottom] for which `marked` holds.
template <typename F>
std::vector<Run> runs_of(int top, int bottom, F marked) {
  std::vector<Run> out;
  int start = -1;
  for (int y = top; y <= bottom + 1; ++y) {
    const bool m = y <= bottom && marked(y);
    if (m && start < 0) start = y;
    if (!m && start >= 0) {
      out.push_back({start, y - 1});
      start = -1;
    }
  }
  return out;
}

// The run nearest the centre among those high enough and close enough; the
// farther of two wins when it is taller by more than half a character.
bool nearest_run(const TYPEANKS_CTX& c, const std::vector<Run>& runs, int top, int bottom, Run& out) {
  const int reach = mm_to_dot(5.29, c.image->y_resolution);
  bool found = false;
  for (const Run& r : runs) {
    const bool at_edge = r.top <= top || r.bottom >= bottom;
    if (r.height() < (at_edge ? c.sizes.short_gap : c.sizes.shortest_run)) continue;
    if (std::abs(r.centre() - c.centre_row) > reach) continue;
    if (!found) {
      out = r;
      found = true;
      continue;
    }
    const int d_new = std::abs(r.centre() - c.centre_row);
    const int d_old = std::abs(out.centre() - c.centre_row);
    const Run& nearer = d_new < d_old ? r : out;
    const Run& farther = d_new < d_old ? out : r;
    out = farther.height() > nearer.height() + c.pattern_height / 2 ? farther : nearer;
  }
  return found;
}

// Whether a row holds ink within the span, following the skew.
bool row_has_ink(const TYPEANKS_CTX& c, int y) {
  for (int x = col_first(c); x <= col_last(c); ++x)
    if (ink_at(c, x, y)) return true;
  return false;
}
int row_ink_count(const TYPEANKS_CTX& c, int y) {
  int n = 0;
  for (int x = col_first(c); x <= col_last(c); ++x) n += ink_at(c, x, y) ? 1 : 0;
  return n;
}

enum class Line { None, Invalid, Found, Tall };

void window_around(const TYPEANKS_CTX& c, int height, int& top, int& bottom) {
  top = std::max(0, c.centre_row - height / 2);
  bottom = std::min<int>(c.image->height - 1, c.centre_row - height / 2 + height - 1);
}

void widen(TYPEANKS_CTX& c, const Run& r, int size) {
  int top = r.top, bottom = r.bottom;
  if (r.height() < size) {
    top = r.centre() - size / 2;
    bottom = top + size - 1;
  }
  c.line_top = top - 1;
  c.line_bottom = bottom + 1;
}

// The newer search: marked rows, the nearest run, widened to the normal
// line; a line as tall as the tall-line size gives up.
Line newer_search(TYPEANKS_CTX& c, int window) {
  int top = 0, bottom = 0;
  window_around(c, window, top, bottom);
  if (top > bottom) return Line::None;
  // A first pass marks pairs of rows; without a result it runs again row
  // by row.
  Run r{};
  bool found = false;
  {
    const auto pairs = runs_of(top / 2, bottom / 2, [&](int y) {
      return row_has_ink(c, 2 * y) || (2 * y + 1 <= bottom && row_has_ink(c, 2 * y + 1));
    });
    std::vector<Run> full;
    for (const Run& p : pairs) full.push_back({std::max(top, 2 * p.top), std::min(bottom, 2 * p.bottom + 1)});
    found = nearest_run(c, full, top, bottom, r);
  }
  if (!found) {
    const auto rows = runs_of(top, bottom, [&](int y) { return row_has_ink(c, y); });
    found = nearest_run(c, rows, top, bottom, r);
  }
  if (!found) return Line::None;
  // Trim the pair pass's rounding: the run's own ink rows.
  while (r.top < r.bottom && !row_has_ink(c, r.top)) ++r.top;
  while (r.bottom > r.top && !row_has_ink(c, r.bottom)) --r.bottom;
  if (r.height() >= c.sizes.tall_line) return Line::Tall;
  widen(c, r, c.sizes.normal_line);
  c.centre_row = r.centre();
  return Line::Found;
}

// The two-pass search: a narrower window, and for a tall line the rows
// with enough ink for the field's characters.
Line two_pass_search(TYPEANKS_CTX& c) {
  int top = 0, bottom = 0;
  window_around(c, std::max(c.sizes.tall_window, c.pattern_height + 2 * c.sizes.row_allowance), top, bottom);
  if (top > bottom) return Line::None;
  const auto rows = runs_of(top, bottom, [&](int y) { return row_has_ink(c, y); });
  Run r{};
  if (!nearest_run(c, rows, top, bottom, r)) return Line::None;
  if (r.height() > c.sizes.low_ink) {
    const int need = std::max(1, c.count * c.sizes.ink_density);
    const auto dense = runs_of(top, bottom, [&](int y) { return row_ink_count(c, y) >= need; });
    if (!nearest_run(c, dense, top, bottom, r)) return Line::Invalid;
    if (r.height() >= c.sizes.tall_line) return Line::Invalid;
  }
  widen(c, r, c.sizes.tall_window);
  c.centre_row = r.centre();
  return Line::Found;
}

Line find_line(TYPEANKS_CTX& c) {
  const int dx = std::abs(ta_skew(c, c.x_end) - ta_skew(c, c.x_start));
  const int limit = static_cast<int>(Init_Typeanks[18] * 0.039 * c.image->y_resolution / 25.4);
  int window = c.sizes.line_window;
  const int wide = dx + 2 * c.sizes.row_allowance + c.pattern_height + 2 * c.sizes.row_margin;
  if (wide > window || (c.option & 0x2) != 0) window = std::max(window, wide);
  if (dx <= limit) {
    const Line l = newer_search(c, window);
    if (l != Line::Tall) return l;
  }
  return two_pass_search(c);
}

// Presence bit per column of the line's rows (widened by the margins),
// following the skew.
std::vector<uint8_t> project_columns(const TYPEANKS_CTX& c) {
  std::vector<uint8_t> p(static_cast<size_t>(c.span_x1 - c.span_x0 + 1), 0);
  const int extra = Init_Typeanks[19] + c.sizes.row_margin;
  for (int x = col_first(c); x <= col_last(c); ++x)
    for (int y = c.line_top - extra; y <= c.line_bottom + extra; ++y)
      if (ink_at(c, x, y)) {
        p[static_cast<size_t>(x - c.span_x0)] = 1;
        break;
      }
  return p;
}

// The pitch phase: the presence folded modulo the pitch, the quarter-pitch
// window of least ink. Quality 0: a clear gap; 1 or 3: fixed pitch.
int pitch_phase(const TYPEANKS_CTX& c, const std::vector<uint8_t>& p, int& quality) {
  const int pitch = c.pitch;
  std::vector<int> ring(static_cast<size_t>(pitch), 0);
  for (size_t i = 0; i < p.size(); ++i) ring[i % static_cast<size_t>(pitch)] += p[i];
  const int q = std::max(1, pitch / 4);
  std::vector<int> sum(static_cast<size_t>(pitch), 0);
  for (int ph = 0; ph < pitch; ++ph)
    for (int k = 0; k < q; ++k) sum[static_cast<size_t>(ph)] += ring[static_cast<size_t>((ph + k) % pitch)];
  const int least = *std::min_element(sum.begin(), sum.end());
  // The middle of the longest stretch of equal least sums (around the ring).
  int best_start = 0, best_len = 0;
  for (int s = 0; s < pitch; ++s) {
    if (sum[static_cast<size_t>(s)] != least || sum[static_cast<size_t>((s + pitch - 1) % pitch)] == least)
      continue;
    int len = 0;
    while (len < pitch && sum[static_cast<size_t>((s + len) % pitch)] == least) ++len;
    if (len > best_len) {
      best_len = len;
      best_start = s;
    }
  }
  if (best_len == 0) best_len = pitch;  // all equal
  int phase = (best_start + best_len / 2) % pitch;
  const int largest = *std::max_element(ring.begin(), ring.end());
  const int gap = ring[static_cast<size_t>((phase + q / 2) % pitch)];
  // A clear gap: the least window holds, per column, at most a quarter of
  // the most inked phase (a block wider than the pitch inks every phase).
  if (least * 4 <= largest * q) quality = 0;
  else quality = largest >= 8 * std::max(1, gap) ? 1 : 3;
  if ((Init_Typeanks[0] & 0x01) != 0) {
    // Second evaluation: when less than three quarters of the pitch holds
    // ink, centre the phase in the uninked stretch.
    int first = -1, last = -1;
    for (int i = 0; i < pitch; ++i)
      if (ring[static_cast<size_t>(i)] != 0) {
        if (first < 0) first = i;
        last = i;
      }
    if (first >= 0 && last - first + 1 < pitch * 3 / 4) phase = ((last + first + pitch) / 2 + 0) % pitch;
  }
  return phase;
}

// The rows of a block: the run of inked rows nearest the line's centre,
// grown by its neighbours while the whole stays within the character
// height plus the allowance. False when there are none.
bool gather_rows(const TYPEANKS_CTX& c, TA_BLOCK& b) {
  const int extra = Init_Typeanks[19] + c.sizes.row_margin;
  const int top = c.line_top - extra, bottom = c.line_bottom + extra;
  auto marked = [&](int y) {
    for (int x = b.x0; x <= b.x1; ++x)
      if (ink_at(c, x, y)) return true;
    return false;
  };
  // A run of a single black pixel is a speck, not a piece of a character.
  std::vector<Run> runs;
  for (const Run& r : runs_of(top, bottom, marked)) {
    int pixels = 0;
    for (int y = r.top; y <= r.bottom && pixels < 2; ++y)
      for (int x = b.x0; x <= b.x1 && pixels < 2; ++x) pixels += ink_at(c, x, y) ? 1 : 0;
    if (pixels >= 2) runs.push_back(r);
  }
  if (runs.empty()) return false;
  const int centre = (c.line_top + c.line_bottom) / 2;
  size_t k = runs.size();
  int best = 0;
  for (size_t i = 0; i < runs.size(); ++i) {
    const int d = runs[i].bottom < centre ? centre - runs[i].bottom : runs[i].top > centre ? runs[i].top - centre : 0;
    if (d > c.sizes.block_centre_limit) continue;
    if (k == runs.size() || d < best) {
      k = i;
      best = d;
    }
  }
  if (k == runs.size()) return false;
  const int limit = c.pattern_height + c.sizes.row_allowance;
  int y0 = runs[k].top, y1 = runs[k].bottom;
  size_t lo = k, hi = k;
  for (;;) {
    const bool can_up = lo > 0 && y1 - runs[lo - 1].top + 1 <= limit;
    const bool can_down = hi + 1 < runs.size() && runs[hi + 1].bottom - y0 + 1 <= limit;
    if (!can_up && !can_down) break;
    const int gap_up = can_up ? y0 - runs[lo - 1].bottom : 1 << 30;
    const int gap_down = can_down ? runs[hi + 1].top - y1 : 1 << 30;
    if (gap_up <= gap_down) y0 = runs[--lo].top;
    else y1 = runs[++hi].bottom;
  }
  // Tighten the columns to the ink of these rows.
  // A column with a single black pixel at the block's edge is a speck.
  int x0 = b.x1 + 1, x1 = b.x0 - 1;
  for (int need : {2, 1}) {
    for (int x = b.x0; x <= b.x1; ++x) {
      int n = 0;
      for (int y = y0; y <= y1 && n < need; ++y) n += ink_at(c, x, y) ? 1 : 0;
      if (n >= need) {
        x0 = std::min(x0, x);
        x1 = std::max(x1, x);
      }
    }
    if (x0 <= x1) break;
  }
  if (x0 > x1) return false;
  // The rows were found along the line; the box is given in the image.
  const int skew = ta_skew(c, (x0 + x1) / 2);
  b.x0 = x0;
  b.x1 = x1;
  b.y0 = y0 + skew;
  b.y1 = y1 + skew;
  return true;
}

bool too_small(const TYPEANKS_CTX& c, const TA_BLOCK& b) {
  return b.x1 - b.x0 + 1 < c.min_width && b.y1 - b.y0 + 1 < c.min_height;
}

// ---------------------------------------------------------------------------
// Emission into the save area.
// ---------------------------------------------------------------------------
CCB* next_save(TYPEANKS_CTX& c) {
  if (c.emitted >= static_cast<int>(kTaSaveCcbs)) return nullptr;  // the surplus is dropped
  CCB* s = &c.save[c.emitted++];
  std::memset(static_cast<void*>(s), 0, sizeof(CCB));
  return s;
}

void set_box(uint16_t (&box)[4], int x, int y, int w, int h) {
  box[0] = static_cast<uint16_t>(std::max(0, x));
  box[1] = static_cast<uint16_t>(std::max(0, y));
  box[2] = static_cast<uint16_t>(std::max(0, w));
  box[3] = static_cast<uint16_t>(std::max(0, h));
}

// A cell of pitch width and character height with its left edge at x,
// following the skew, clipped to the image.
void cell_at(const TYPEANKS_CTX& c, CCB& s, int x) {
  const int width = std::min<int>(c.image->width, c.image->row_bytes * 8);
  const int y = c.centre_row - c.pattern_height / 2 + ta_skew(c, x + c.pitch / 2);
  const int x0 = std::clamp(x, 0, std::max(0, width - 1));
  const int x1 = std::clamp(x + c.pitch - 1, 0, std::max(0, width - 1));
  const int y0 = std::clamp(y, 0, std::max(0, c.image->height - 1));
  const int y1 = std::clamp(y + c.pattern_height - 1, 0, std::max(0, c.image->height - 1));
  set_box(s.cell, x0, y0, x1 - x0 + 1, y1 - y0 + 1);
}

void emit_blank(TYPEANKS_CTX& c, int x) {
  CCB* s = next_save(c);
  if (s == nullptr) return;
  s->state = kCcbImage | kCcbDecided;
  s->mode = 0x8000;
  s->image_state = kPosBlank;
  cell_at(c, *s, x);
  if (c.first_blank < 0 && c.characters > 0) c.first_blank = c.emitted - 1;
  ++c.blanks;
}

void emit_char(TYPEANKS_CTX& c, const TA_BLOCK& b) {
  CCB* s = next_save(c);
  if (s == nullptr) return;
  s->state = kCcbImage;
  const int centre = (b.x0 + b.x1) / 2;
  cell_at(c, *s, centre - c.pitch / 2);
  set_box(s->ink, b.x0, b.y0, b.x1 - b.x0 + 1, b.y1 - b.y0 + 1);
  ++c.characters;
}

// Blanks for the pitch positions between the last cut and a block.
void blanks_before(TYPEANKS_CTX& c, int x0) {
  const int n = (x0 - c.last_cut + c.pitch / 8) * 16 / c.pitch16;
  for (int k = 0; k < n; ++k) emit_blank(c, c.last_cut + k * c.pitch);
  if (n > 0) c.last_cut += n * c.pitch;
}

void advance_after(TYPEANKS_CTX& c, const TA_BLOCK& b) {
  const int w = b.x1 - b.x0 + 1;
  c.last_cut = w < c.pitch / 2 ? (b.x0 + b.x1) / 2 + c.pitch / 4 : b.x1 + 1;
}

void emit_one(TYPEANKS_CTX& c, const TA_BLOCK& b) {
  blanks_before(c, b.x0);
  emit_char(c, b);
  advance_after(c, b);
}

// Splits a block into n equal parts, each one character (rows gathered
// again for each part).
void emit_parts(TYPEANKS_CTX& c, const TA_BLOCK& b, int n) {
  const int w = b.x1 - b.x0 + 1;
  for (int k = 0; k < n; ++k) {
    TA_BLOCK part{b.x0 + w * k / n, b.y0, b.x0 + w * (k + 1) / n - 1, b.y1};
    if (!gather_rows(c, part)) continue;
    emit_one(c, part);
  }
}

// The pitch cutter: a block wider than one pitch becomes n equal parts.
void pitch_cut(TYPEANKS_CTX& c, const TA_BLOCK& b) {
  const int w = b.x1 - b.x0 + 1;
  const int n = (w + c.pitch / 4) * 16 / c.pitch16;
  if (n > 1) emit_parts(c, b, n);
  else emit_one(c, b);
}

// A block by its width.
void emit_block(TYPEANKS_CTX& c, const TA_BLOCK& b) {
  const int w = b.x1 - b.x0 + 1;
  if (too_small(c, b)) return;
  if (w < c.pattern_width + c.sizes.one_char_margin) emit_one(c, b);
  else if (w < 2 * c.pattern_width - 2) emit_parts(c, b, 2);
  else if (w < c.pitch + c.sizes.pitch_margin) emit_one(c, b);
  else pitch_cut(c, b);
}

// ---------------------------------------------------------------------------
// Block search.
// ---------------------------------------------------------------------------

// Column runs of the projection, cut where a run would pass the next pitch
// position, each with its rows gathered.
std::vector<TA_BLOCK> collect_blocks(const TYPEANKS_CTX& c, const std::vector<uint8_t>& p, int grid) {
  std::vector<TA_BLOCK> out;
  const int n = static_cast<int>(p.size());
  int i = std::max(0, grid - c.span_x0);
  while (i < n && out.size() < kTaBlocks) {
    if (p[static_cast<size_t>(i)] == 0) {
      ++i;
      continue;
    }
    int e = i;
    while (e + 1 < n && p[static_cast<size_t>(e + 1)] != 0) ++e;
    // The next pitch position after the run's start.
    const int x = c.span_x0 + i;
    const int next = grid + ((x - grid) / c.pitch + 1) * c.pitch;
    const int end = c.span_x0 + e;
    int cut_end = end;
    if (end - x + 1 < 2 * c.pitch && end >= next + 1) {
      // A run that reaches into the next cell by more than a few columns is
      // a touching pair: cut it at the pitch position.
      if (end - next >= c.sizes.phase_step && next - x >= c.sizes.phase_step) cut_end = next - 1;
    }
    TA_BLOCK b{x, 0, cut_end, 0};
    if (gather_rows(c, b)) out.push_back(b);
    i = cut_end - c.span_x0 + 1;
  }
  return out;
}

// Joins a block narrower than the pitch with its nearer neighbour when the
// union stays within the pitch and their centres lie close in height.
void join_narrow(const TYPEANKS_CTX& c, std::vector<TA_BLOCK>& blocks) {
  const int merge = c.sizes.merge_distance * Init_Typeanks[17] / 100;
  bool joined = true;
  while (joined) {
    joined = false;
    for (size_t i = 0; i < blocks.size(); ++i) {
      const TA_BLOCK& b = blocks[i];
      if (b.x1 - b.x0 + 1 >= c.pitch) continue;
      size_t best = blocks.size();
      int best_gap = 1 << 30;
      for (size_t j : {i - 1, i + 1}) {
        if (j >= blocks.size()) continue;
        const TA_BLOCK& o = blocks[j];
        const int x0 = std::min(b.x0, o.x0), x1 = std::max(b.x1, o.x1);
        if (x1 - x0 + 1 > c.pitch) continue;
        // Parts of one character: close together, the union no wider than
        // the wide-block limit allows, rows near each other.
        const int gap = std::max(o.x0 - b.x1, b.x0 - o.x1);
        if (gap >= c.pattern_width + c.width_allowance) continue;
        if (x1 - x0 + 1 > std::max(c.wide_limit, c.pattern_width)) continue;
        if (std::abs((o.y0 + o.y1) / 2 - (b.y0 + b.y1) / 2) > merge) continue;
        if (gap < best_gap) {
          best_gap = gap;
          best = j;
        }
      }
      if (best == blocks.size()) continue;
      TA_BLOCK& o = blocks[best];
      o = {std::min(b.x0, o.x0), std::min(b.y0, o.y0), std::max(b.x1, o.x1), std::max(b.y1, o.y1)};
      blocks.erase(blocks.begin() + static_cast<std::ptrdiff_t>(i));
      joined = true;
      break;
    }
  }
}

// Fixed pitch: one cell per pitch from the grid, each cell's rows gathered.
std::vector<TA_BLOCK> fixed_cells(TYPEANKS_CTX& c, int grid) {
  ocr_log(7, kTaFixedId, 0, 0);
  std::vector<TA_BLOCK> out;
  for (int x = grid; x <= c.span_x1 && out.size() < kTaBlocks; x += c.pitch) {
    TA_BLOCK b{x, 0, x + c.pitch - 1, 0};
    if (gather_rows(c, b)) out.push_back(b);
  }
  ocr_log(0, kTaFixedId, 128, static_cast<int32_t>(out.size()));
  return out;
}

}  // namespace

void ta_convert_sizes(TYPEANKS_CTX* ctx) {
  const int xr = ctx->image->x_resolution, yr = ctx->image->y_resolution;
  TA_SIZES& s = ctx->sizes;
  s.ink_density = at_res(4, xr);
  s.low_ink = at_res(32, yr);
  s.line_window = at_res(96, yr);
  s.tall_line = at_res(64, yr);
  s.normal_line = at_res(38, yr);
  s.far_line = at_res(32, yr);
  s.short_gap = at_res(8, yr);
  s.shortest_run = at_res(2, yr);
  s.rows5 = at_res(5, yr);
  s.narrow_block = at_res(3, xr);
  s.phase_step = at_res(2, xr);
  s.one_char_margin = at_res(5, xr);
  s.pitch_margin = at_res(2, xr);
  s.line_margin = at_res(12, yr);
  s.row_margin = at_res(8, yr);
  s.merge_distance = at_res(36, yr);
  s.tall_window = at_res(48, yr);
  s.block_centre_limit = at_res(34, yr);
  s.row_allowance = at_res(3, yr) + ctx->row_allowance_extra;
}

void ta_pitch(TYPEANKS_CTX* ctx) {
  const int64_t scale = ctx->pitch_scale == 0 ? 2048 : ctx->pitch_scale;
  ctx->pitch16 = static_cast<int>((scale * ctx->nominal_pitch * 16 + 1024) / 2048);
  ctx->pitch = (ctx->pitch16 + 8) / 16;
  ctx->pitch2 = 2 * ctx->pitch;
  if (ctx->pitch == 0) ctx->pitch16 = 0;
}

void ta_cut(TYPEANKS_CTX* ctx) {
  TYPEANKS_CTX& c = *ctx;
  c.emitted = c.characters = c.blanks = 0;
  c.first_blank = -1;
  c.line_found = c.line_valid = false;
  // The span keeps its unclipped start: positions count from it, and the
  // reads are clipped to the image.
  c.span_x0 = c.x_start - 2 * c.pitch;
  c.span_x1 = c.x_end + 2 * c.pitch;
  const Line line = find_line(c);
  if (line == Line::None) {
    for (int x = c.span_x0; x + c.pitch <= c.span_x1 + 1; x += c.pitch) emit_blank(c, x);
    return;
  }
  c.line_found = true;
  if (line == Line::Invalid) {
    CCB* s = next_save(c);
    if (s != nullptr) {
      s->state = 0x8014;
      s->image_state = kPosNominal;
      set_box(s->cell, std::max(0, c.x_start), std::max(0, c.line_top), c.x_end - c.x_start + 1,
              c.line_bottom - c.line_top + 1);
    }
    return;
  }
  c.line_valid = true;
  const std::vector<uint8_t> presence = project_columns(c);
  int quality = 0;
  const int phase = pitch_phase(c, presence, quality);
  // The grid of pitch positions: the first cut column moved back to the
  // span's first position.
  int grid = c.span_x0 + phase + c.sizes.phase_step;
  while (grid - c.span_x0 > c.pitch / 2) grid -= c.pitch;
  c.last_cut = grid;
  std::vector<TA_BLOCK> blocks = quality == 0 ? collect_blocks(c, presence, grid) : fixed_cells(c, grid);
  join_narrow(c, blocks);
  for (const TA_BLOCK& b : blocks) {
    const int w = b.x1 - b.x0 + 1;
    if (w < c.pitch && c.emitted > 0 && c.characters > 0) {
      // The narrow-block rule: a narrow block close to the previous
      // character joins it when the union stays within the wide-block
      // limit.
      CCB& prev = c.save[c.emitted - 1];
      if ((prev.image_state & kPosBlank) == 0 && prev.ink[2] != 0) {
        const int px0 = prev.ink[0], px1 = prev.ink[0] + prev.ink[2] - 1;
        const int gap = b.x0 - px1 - 1;
        const int ux0 = std::min(px0, b.x0), ux1 = std::max(px1, b.x1);
        if (gap < c.pattern_width + c.width_allowance && ux1 - ux0 + 1 <= c.wide_limit) {
          const int uy0 = std::min<int>(prev.ink[1], b.y0);
          const int uy1 = std::max<int>(prev.ink[1] + prev.ink[3] - 1, b.y1);
          set_box(prev.ink, ux0, uy0, ux1 - ux0 + 1, uy1 - uy0 + 1);
          advance_after(c, {ux0, uy0, ux1, uy1});
          continue;
        }
      }
    }
    emit_block(c, b);
  }
  // The positions the field and its spares still need, at pitch steps.
  const int need = c.count + 2 * kTaSpares;
  while (c.emitted < need && c.emitted < static_cast<int>(kTaSaveCcbs)) {
    emit_blank(c, c.last_cut);
    c.last_cut += c.pitch;
  }
}

}  // namespace glyphcore
