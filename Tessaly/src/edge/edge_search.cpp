// The directional edge search: one straight sheet edge, searched from one
// side of the image across a span, returned as a position and a slope.
//
//   directional_search   parameter check, then the line fit (or the mark
//                        search), result copies and failure records
//   edge_line_fit        three probes, re-probing, slope and position
//   next_triple          the re-probe schedule
//   find_edge_point      one edge point on one probe line, per side
//   verify_edge_point    column check (top, bottom) and row check (sides)
#include <algorithm>
#include <vector>

#include "Tessaly/src/edge/edge_image.h"
#include "Tessaly/src/edge/edge_records.h"
#include "Moji_Recog/src/glyphcore_helpers.h"

namespace rimfind {
namespace {

constexpr int kLevel = 1;

bool is_side(uint16_t dir) { return dir == kLeft || dir == kRight; }
bool is_known(uint16_t dir) { return dir == kTop || dir == kRight || dir == kBottom || dir == kLeft; }

uint32_t fail_reason(EDGE_SRCH& s, int reason, uint32_t code) {
  s.reason = static_cast<uint16_t>(reason);
  return code;
}

// The checks every directional search makes; the span checks only in the
// edge method (the mark passes have no span).
uint32_t check_general(EDGE_SRCH& s, bool with_span) {
  const uint16_t dir = s.direction;
  if (with_span) {
    if (s.span_to < s.span_from) return fail_reason(s, 5, 0x80);
    if (s.span_from == 0 || s.span_to == 0) return fail_reason(s, 6, 0x80);
    if (dir == kTop || dir == kBottom) {
      if (s.width < s.span_from) return fail_reason(s, 7, 0x80);
      if (s.width < s.span_to) return fail_reason(s, 8, 0x80);
    } else if (is_side(dir)) {
      if (s.height < s.span_from) return fail_reason(s, 9, 0x80);
      if (s.height < s.span_to) return fail_reason(s, 10, 0x80);
    }
  }
  if (!is_known(dir)) return fail_reason(s, 11, 0x80);
  if (s.words_per_line == 0) return fail_reason(s, 13, 0x80);
  if (s.height == 0) return fail_reason(s, 14, 0xE107);
  if (s.width == 0) return fail_reason(s, 16, 0xE107);
  return 0;
}

// Lowers the width and height fields for a search and restores them.
class ShrinkGuard {
 public:
  explicit ShrinkGuard(EDGE_SRCH& s) : s_(s) {
    --s_.width;
    --s_.height;
  }
  ~ShrinkGuard() {
    ++s_.width;
    ++s_.height;
  }
  ShrinkGuard(const ShrinkGuard&) = delete;
  ShrinkGuard& operator=(const ShrinkGuard&) = delete;

 private:
  EDGE_SRCH& s_;
};

void note_failure(EDGE_SRCH& s, uint16_t dir, int p, int y) {
  s.fail[0] = dir;
  s.fail[1] = static_cast<uint16_t>(p);
  s.fail[2] = static_cast<uint16_t>(y);
}

// --- edge-point finders -----------------------------------------------------

// Top (down = +1) and bottom (down = -1) along column p.
uint32_t find_vertical(EDGE_SRCH& s, uint16_t dir, int p, int* position) {
  const PageWords page(s.image, s.words_per_line, s.height + 1);
  const bool top = dir == kTop;
  if (p < 0 || p > s.width) {
    note_failure(s, dir, p, 0);
    return 0x8B;
  }
  const int w = p / 16;
  const int step = top ? 1 : -1;
  const int start = top ? s.margin_a : s.height - s.margin_a;
  if (start < 0 || start > s.height) {
    note_failure(s, dir, p, start);
    return 0x8B;
  }
  if (page.word(w, start) == 0) {
    note_failure(s, dir, p, start);
    return top ? 0x82 : 0x8B;
  }
  const int t = mm_to_dot(0.8, s.dpi_x);
  const int n = std::clamp(16 - t, 0, 16);
  const uint16_t next_mask = n > 0 ? plat::bits::mask_span_w(0, n - 1) : 0;
  const uint16_t prev_mask = n > 0 ? plat::bits::mask_span_w(16 - n, 15) : 0;
  const uint16_t middle = plat::bits::mask_span_w(5, 10);
  int rejected = 0;
  for (int y = start;; y += step) {
    if (y < 0 || y > s.height) {
      note_failure(s, dir, p, y);
      return 0x84;
    }
    const uint16_t v = page.word(w, y);
    if (v == 0xFFFF || (v & middle) != 0) continue;
    if ((page.word(w + 1, y) & next_mask) == 0 || (page.word(w - 1, y) & prev_mask) == 0) {
      const int pos = top ? y : s.height - y;
      if (pos <= 0 || pos >= s.height) {
        note_failure(s, dir, p, y);
        return 0x8B;
      }
      *position = pos;
      return 0;
    }
    if (++rejected > 5) {
      note_failure(s, dir, p, y);
      return 0x85;
    }
  }
}

// Left (from the left margin rightward) and right (mirrored) along row p.
// Dots past the image width count as backing; the caller's image is only read.
uint32_t find_horizontal(EDGE_SRCH& s, uint16_t dir, int p, int* position) {
  const PageWords page(s.image, s.words_per_line, s.height + 1);
  const bool left = dir == kLeft;
  const int width = s.width + 1;  // the real width while the field is lowered
  if (p < 0 || p + 5 > s.height) {
    note_failure(s, dir, p, 0);
    return 0x8B;
  }
  const int t = std::max(1, static_cast<int>(mm_to_dot(0.8, s.dpi_x)));
  const int r0 = (p & ~15) - 8;
  if (r0 < 0 || r0 + t + 24 > s.height) {
    note_failure(s, dir, p, r0);
    return 0x8B;
  }
  // The band: a dot is white only when it is white in all six rows.
  std::vector<uint16_t> band(static_cast<size_t>(page.words()), 0);
  for (int y = p; y <= p + 5; ++y)
    for (int w = 0; w < page.words(); ++w) band[static_cast<size_t>(w)] |= page.word(w, y);
  const int margin = s.margin_a;
  auto black = [&](int x) {
    if (x < 0 || x >= width) return true;
    if (left ? x < margin : x > width - 1 - margin) return true;
    if (static_cast<size_t>(plat::bits::word_index(x)) >= band.size()) return true;  // width past the line
    return (band[static_cast<size_t>(plat::bits::word_index(x))] & plat::bits::mask_w(x)) != 0;
  };
  const int step = left ? 1 : -1;
  const int start = left ? margin : width - 1 - margin;
  if (start < 0 || start >= width || !black(start)) {
    note_failure(s, dir, p, start);
    return 0x82;
  }
  const int run = s.tuning.backing_end_run;
  int x = -1;
  for (int i = start; left ? i < width : i >= 0; i += step) {
    const int w = i / 16;
    // Whole words first: an all-black word is skipped, an all-white one
    // starts the sheet at its first dot in the scan direction.
    if (((left && i % 16 == 0) || (!left && i % 16 == 15)) &&
        static_cast<size_t>(w) < band.size()) {
      const uint16_t v = band[static_cast<size_t>(w)];
      const bool whole = left ? (w * 16 + 15 < width && w * 16 >= margin)
                              : (w * 16 + 15 <= width - 1 - margin);
      if (whole && v == 0xFFFF) {
        i += 15 * step;
        continue;
      }
      if (whole && v == 0) {
        x = i;
        break;
      }
    }
    if (black(i) && black(i + step)) continue;
    bool white_after = true;
    for (int k = 2; k < 2 + run; ++k) white_after = white_after && !black(i + k * step);
    if (white_after) {
      x = i;
      break;
    }
  }
  if (x < 0) {
    note_failure(s, dir, p, width);
    return 0x83;
  }
  // The found dot must leave the backing in one of two short bands near the
  // row; otherwise it moves one dot into the sheet.
  for (int moves = 0;; ++moves) {
    if (x < 0 || x >= width) {
      note_failure(s, dir, p, x);
      return 0x83;
    }
    bool band_a = false, band_b = false;
    for (int y = r0; y < r0 + t; ++y) band_a = band_a || page.dot(x, y);
    for (int y = r0 + 24; y < r0 + 24 + t; ++y) band_b = band_b || page.dot(x, y);
    if (!band_a || !band_b) break;
    if (moves == 5) {
      note_failure(s, dir, p, x);
      return 0x85;
    }
    x += step;
  }
  const int pos = left ? x : width - 1 - x;
  if (pos <= 0 || pos >= s.width) {
    note_failure(s, dir, p, x);
    return 0x8B;
  }
  *position = pos;
  return 0;
}

// --- checks -------------------------------------------------------------------

// Column check of a top (or, mirrored, bottom) edge point e on column p.
uint32_t column_check(EDGE_SRCH& s, uint16_t dir, int p, int e) {
  const PageWords page(s.image, s.words_per_line, s.height + 1);
  const bool top = dir == kTop;
  const int height = s.height + 1;
  // Row at distance d from the edge row: d < 0 toward the backing, d > 0
  // into the sheet.
  const int y_edge = top ? e : s.height - e;
  auto at = [&](int d) { return top ? y_edge + d : y_edge - d; };
  if (e < s.margin_a + 3 || e <= 3) {
    s.reason |= 0x10;
    return 0;
  }
  if (e >= height - 16) return 0x87;
  int k = s.tuning.top_verify_rows;
  if (e - k < 1) k = 2;
  const int w = p / 16;
  const uint16_t l2 = page.word(w - 1, at(-2)), lk = page.word(w - 1, at(-k));
  const uint16_t r2 = page.word(w + 1, at(-2)), rk = page.word(w + 1, at(-k));
  if (l2 == 0 || r2 == 0) {
    const bool left_white = (l2 & 0x00FF) == 0 && (lk & 0x00FF) == 0;
    const bool right_white = (r2 & 0xFF00) == 0 && (rk & 0xFF00) == 0;
    if (left_white || right_white) return 0x86;
  }
  const uint16_t lb = page.word(w - 1, at(2)), rb = page.word(w + 1, at(2));
  if (lb == 0 && rb == 0) return 0;
  const int run = s.tuning.stage[stage_at(154)];
  if (height - e < run + 2) return 0x87;
  // Black below the edge on a side that goes on for `run` rows is backing,
  // not print: the found row was a hole in the backing.
  auto continues = [&](int ww) {
    for (int d = 2; d < 2 + run; ++d) {
      if (page.word(ww, at(d)) != 0 && page.word(ww, at(d + 1)) == 0) return false;
    }
    return true;
  };
  int going_on = 0;
  if (lb != 0 && continues(w - 1)) ++going_on;
  if (rb != 0 && continues(w + 1)) ++going_on;
  return going_on == 2 ? 0x87 : 0;
}

// Row check of a side edge point at dot x (image coordinates) on row p.
uint32_t row_check(EDGE_SRCH& s, uint16_t dir, int p, int x) {
  const PageWords page(s.image, s.words_per_line, s.height + 1);
  const bool left = dir == kLeft;
  const int height = s.height + 1;
  const int width = s.width + 1;
  const int h = std::min(16, static_cast<int>(DottoDot(16, 240, s.dpi_y)));
  const int g = std::max(8, static_cast<int>(DottoDot(8, 240, s.dpi_y)));
  int a = std::max(0, p - h - g);
  int b = a + h + 2 * g;
  if (b + h > height) {
    const int up = b + h - height;
    a -= up;
    b -= up;
    if (a < 0) return 0;
  }
  const int from_side = left ? x : width - 1 - x;
  if (from_side < s.margin_a + 3) return 0;
  if (from_side >= width - 16) return 0x87;
  const int out = left ? -1 : 1;  // toward the backing
  auto count = [&](int band, int col) {
    int n = 0;
    for (int y = band; y < band + h; ++y) n += page.dot(col, y) ? 1 : 0;
    return n;
  };
  const int need = s.tuning.band_black_need;
  int ca = count(a, x + 2 * out), cb = count(b, x + 2 * out);
  if ((s.tuning.flags & 1) && (ca < need / 2 || cb < need / 2)) {
    const int k = std::min<int>(s.tuning.side_verify_cols, std::max(1, from_side - 1));
    auto either = [&](int band) {
      int n = 0;
      for (int y = band; y < band + h; ++y)
        n += (page.dot(x + 2 * out, y) || page.dot(x + k * out, y)) ? 1 : 0;
      return n;
    };
    ca = either(a);
    cb = either(b);
    if (ca < need || cb < need) return 0x86;
  }
  const int allow = s.tuning.sheet_black_allow;
  const int sa = count(a, x - 2 * out), sb = count(b, x - 2 * out);
  if (sa > allow && sb > allow) {
    auto has_bar = [&](int band) {
      for (int y = band; y < band + h; ++y) {
        bool all = true;
        for (int d = 2; d <= 6; ++d) all = all && page.dot(x - d * out, y);
        if (all) return true;
      }
      return false;
    };
    if (has_bar(a) && has_bar(b)) return 0x87;
  }
  return 0;
}

// --- re-probing ---------------------------------------------------------------

void plain_triple(const REPROBE& r, int p[3]) {
  p[0] = r.a;
  p[1] = (r.a + r.b + 1) / 2;
  p[2] = r.b;
}

// The next probe triple of the re-probe schedule; 0x88 when the span closed.
uint32_t next_triple(EDGE_SRCH& s, int p[3]) {
  REPROBE& r = s.reprobe;
  ++r.total;
  if (r.attempt == 0) {
    r.a = static_cast<uint16_t>(s.span_from + 16);
    r.b = static_cast<uint16_t>(s.span_to - 16);
    if (r.b < r.a) return 0x88;
    r.g = static_cast<uint16_t>((r.b - r.a + 1) / 8);
    r.g0 = r.g;
    r.step = 0;
    r.mid_offset = 0;
    r.narrow_turn = 0;
    r.attempt = 1;
  }
  for (;;) {
    if (r.g == 0 || r.a >= r.b) return 0x88;
    const int n = r.attempt++;
    const int which = (n - 1) % 3;
    if (which == 0) ++r.step;
    const int m = r.step * r.g;
    if (which == 1) r.mid_offset = static_cast<int16_t>(r.mid_offset + ((r.step & 1) ? m : -m));
    const int last_m = which == 2 ? m : (r.step - 1) * r.g;
    p[0] = r.a + m;
    p[1] = (r.a + r.b + 1) / 2 + r.mid_offset;
    p[2] = r.b - last_m;
    if (p[1] - p[0] >= r.g0 && p[2] - p[1] >= r.g0) return 0;
    // The probes crowd each other: narrow the span by one step, at its start
    // and its end by turns, and start over with its plain triple.
    if (r.narrow_turn == 0)
      r.a = static_cast<uint16_t>(r.a + r.g);
    else
      r.b = static_cast<uint16_t>(r.b - r.g);
    r.narrow_turn ^= 1;
    r.g = static_cast<uint16_t>(r.b >= r.a ? (r.b - r.a + 1) / 8 : 0);
    r.step = 0;
    r.mid_offset = 0;
    r.attempt = 1;
    if (r.g == 0 || r.a >= r.b) return 0x88;
    plain_triple(r, p);
    return 0;
  }
}

// --- the line fit ------------------------------------------------------------

uint32_t edge_line_fit(EDGE_SRCH& s, EDGE_RESULT& result) {
  ShrinkGuard shrink(s);
  const uint16_t dir = s.direction;
  int p[3] = {s.span_from + 16, 0, s.span_to - 16};
  p[1] = (p[0] + p[2]) / 2;
  int e[3] = {0, 0, 0};
  uint32_t last = 0x82;
  s.reprobe = REPROBE{};
  auto reprobe = [&]() -> uint32_t {
    if (s.reprobe.total >= 60) return last;
    const uint32_t c = next_triple(s, p);
    if (c != 0) last = c;
    return c;
  };
  for (;;) {
    bool all = true;
    for (int i = 0; i < 3 && all; ++i) {
      bool found = false;
      for (int tries = 1; tries <= 5; ++tries) {
        int pos = 0;
        ocr_log(kLevel, kFnDirSearch, kPointSearch, p[i]);
        uint32_t c = find_edge_point(s, dir, p[i], &pos);
        if (c == 0) c = verify_edge_point(s, dir, p[i], pos);
        if (c == 0) {
          e[i] = pos;
          found = true;
          break;
        }
        last = c;
        const int move = tries == 4 ? s.tuning.probe_move5 : 16;
        p[i] += i == 2 ? -move : move;
      }
      if (!found) all = false;
    }
    if (!all) {
      if (const uint32_t c = reprobe(); c != 0) return c;
      continue;
    }
    int slope = e[2] == e[0] ? 4096 : (p[2] - p[0]) / (e[2] - e[0]);
    if (slope == 0) {
      s.fail[0] = dir;
      return 0x87;
    }
    const int predicted = e[0] - (p[0] - p[1]) / slope;
    if (predicted < e[1] - s.mm1 || predicted > e[1] + s.mm1) {
      last = 0x86;
      if (const uint32_t c = reprobe(); c != 0) return c;
      continue;
    }
    result.slope = static_cast<int16_t>(slope);
    result.position = static_cast<uint16_t>(e[0] - p[0] / slope);
    for (int i = 0; i < 3; ++i) s.fail[1 + i] = static_cast<uint16_t>(p[i]);
    for (int i = 0; i < 3; ++i) s.fail[4 + i] = static_cast<uint16_t>(e[i]);
    ocr_log(kLevel, kFnDirSearch, kPointFound, result.position);
    return 0;
  }
}

}  // namespace

uint32_t find_edge_point(EDGE_SRCH& s, uint16_t dir, int p, int* position) {
  const uint32_t c = is_side(dir) ? find_horizontal(s, dir, p, position)
                                  : find_vertical(s, dir, p, position);
  if (c == 0) s.tuning.edge_pos = static_cast<uint16_t>(*position);
  return c;
}

uint32_t verify_edge_point(EDGE_SRCH& s, uint16_t dir, int p, int e) {
  uint32_t c;
  if (is_side(dir)) {
    const int x = dir == kLeft ? e : s.width - e;
    c = row_check(s, dir, p, x);
  } else {
    c = column_check(s, dir, p, e);
  }
  if (c != 0) note_failure(s, dir, p, e);
  return c;
}

uint32_t directional_search(EDGE_SRCH& s, EDGE_RESULT& result) {
  s.dump_zero = 0;
  s.dump_size = 0;
  ocr_log(kLevel, kFnDirSearch, kPointEntry, s.direction);
  const bool mark = (s.method_bits & 0x50) != 0;
  uint32_t code = mark ? check_mark_params(s) : 0;
  if (code == 0) code = check_general(s, !mark);
  if (code != 0) {
    uint32_t status;
    if (code == 0x89)
      status = 0xA000E001;
    else if (code == 0xE00B)
      status = (s.mark_flag & 0x80) ? 0xA000E00B : 0xA000E001;
    else if (code == 0xE107)
      status = 0xA000E107;
    else
      status = code | 0x80000700;
    status |= 0x40000;
    s.final_status = status;
    return record_failure(kFnDirSearch, status, 8, s);
  }
  if (s.direction == kRight) s.margin_b = s.margin_a;
  s.tuning.probe_move5 = static_cast<uint16_t>((s.span_to - s.span_from) / 10);
  const uint16_t along = s.tuning.stage[stage_at(156)], across = s.tuning.stage[stage_at(158)];
  s.tol_a = is_side(s.direction) ? across : along;
  s.tol_b = is_side(s.direction) ? along : across;

  code = mark ? mark_search(s, result) : edge_line_fit(s, result);
  if (code == 0) {
    if (is_side(s.direction)) result.slope = static_cast<int16_t>(-result.slope);
    if ((s.sides & 1) == 0) {
      const uint16_t words[11] = {result.p1x, result.p1y, result.p2x, result.p2y,
                                  static_cast<uint16_t>(result.slope), result.reserved3,
                                  result.position, result.reserved1, result.left_x,
                                  result.left_row, result.distance};
      for (int i = 0; i < 11; ++i) s.saved_result[i] = words[i];
      result.handed_back = s.handed_back;
    } else {
      s.lower_point[0] = result.p2x;
      s.lower_point[1] = result.p2y;
    }
    ocr_log(kLevel, kFnDirSearch, kPointExit, result.slope);
    return 0;
  }
  s.final_status = code | 0x700;
  const uint32_t status = map_search_code(s, code, false) | 0x40000;
  return record_failure(kFnDirSearch, status, 10, s);
}

}  // namespace rimfind
