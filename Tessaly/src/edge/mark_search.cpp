// The base-mark search: the directional search's road when the state's
// method bits select marks. The first pass finds the top pair of solid marks
// at the expected left-right gap and gives the mark line's position and
// slope; the second pass finds the lower mark at the expected top-bottom gap.
//
//   check_mark_params    the mark pass's own parameter checks
//   mark_search          first and second pass
//   extract_candidates   strips, 8:1 reduction, seeds, labelling, shape test
//   pair_candidates      the pair at the expected gap and the marks on its line
#include "Tessaly/src/edge/mark_search.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <new>
#include <vector>

#include "Tessaly/src/edge/edge_image.h"
#include "Moji_Recog/src/glyphcore_helpers.h"

namespace rimfind {
namespace {

constexpr int kMaxCandidates = 162;
constexpr int kMaxFrames = 30;

int centre_x(const Cand& c) { return (c.x1 + c.x2) / 2; }
int centre_y(const Cand& c) { return (c.y1 + c.y2) / 2; }

bool same_box(const Cand& a, const Cand& b) {
  return a.x1 == b.x1 && a.y1 == b.y1 && a.x2 == b.x2 && a.y2 == b.y2;
}

// A bit image of our own (word order) with its pitch in dots.
struct Bits {
  int width = 0, height = 0, pitch = 0;
  std::vector<uint8_t> data;
  void make(int w, int h) {
    width = w;
    height = h;
    pitch = (w + 15) / 16 * 16;
    data.assign(static_cast<size_t>(pitch / 8) * static_cast<size_t>(std::max(h, 1)), 0);
  }
  size_t stride() const { return static_cast<size_t>(pitch / 8); }
  bool dot(int x, int y) const { return plat::bits::get_w(data.data(), stride(), x, y); }
};

// The most frequent value among `values`, counted over at most 121 values
// from `low` upward; a tie goes to the value nearer the middle of the range.
int most_frequent(const std::vector<int>& values, int low, int high) {
  if (values.empty()) return (low + high) / 2;
  high = std::min(high, low + 120);
  const int middle = (low + high) / 2;
  int best = middle, best_count = -1;
  for (int v = low; v <= high; ++v) {
    int n = 0;
    for (int x : values) n += x == v ? 1 : 0;
    if (n > best_count || (n == best_count && std::abs(v - middle) < std::abs(best - middle))) {
      best = v;
      best_count = n;
    }
  }
  return best;
}

void rescore(std::vector<Cand>& cands, const MarkParams& m) {
  std::vector<int> ws, hs;
  for (const Cand& c : cands) {
    ws.push_back(c.x2 - c.x1 + 1);
    hs.push_back(c.y2 - c.y1 + 1);
  }
  const int wm = most_frequent(ws, m.W - m.aW, m.W + m.aW);
  const int hm = most_frequent(hs, m.H - m.aH, m.H + m.aH);
  for (Cand& c : cands)
    c.score = std::abs(c.x2 - c.x1 + 1 - wm) + std::abs(c.y2 - c.y1 + 1 - hm);
}

// The refined size along one axis: the count v that most counts lie within
// v - 2 .. v + 2 of (the largest such v on a tie).
int refined(const std::vector<int>& counts) {
  int top = 0;
  for (int c : counts) top = std::max(top, c);
  int best = 0, best_n = -1;
  for (int v = 0; v <= top; ++v) {
    int n = 0;
    for (int c : counts) n += (c >= v - 2 && c <= v + 2) ? 1 : 0;
    if (n >= best_n) {
      best = v;
      best_n = n;
    }
  }
  return best;
}

bool size_fits(const MarkParams& m, int w, int h, int black) {
  if (std::abs(w - m.W) > m.tW || std::abs(h - m.H) > m.tH) return false;
  return static_cast<double>(black) >= static_cast<double>(m.fill) * w * h;
}

// The shape test of one labelled part (box inclusive, in `box` coordinates).
bool shape_ok(const MarkParams& m, const Bits& box, int x0, int y0, int x1, int y1) {
  int bw = x1 - x0 + 1, bh = y1 - y0 + 1;
  if (std::abs(bw - m.W) > m.aW || std::abs(bh - m.H) > m.aH) return false;
  if (bw > 2) ++x0, --x1;
  if (bh > 2) ++y0, --y1;
  bw = x1 - x0 + 1;
  bh = y1 - y0 + 1;
  if (bw >= 256 || bh >= 256) return false;
  std::vector<int> cols(static_cast<size_t>(bw), 0), rows(static_cast<size_t>(bh), 0);
  int black = 0;
  for (int y = y0; y <= y1; ++y)
    for (int x = x0; x <= x1; ++x)
      if (box.dot(x, y)) {
        ++cols[static_cast<size_t>(x - x0)];
        ++rows[static_cast<size_t>(y - y0)];
        ++black;
      }
  const int rh = refined(cols);
  const int rw = refined(rows);
  // Lines along the longer side must mostly span the refined size across.
  int lines = 0, good = 0;
  if (bw >= bh) {
    for (int x = x0; x <= x1; ++x) {
      int first = -1, last = -1;
      for (int y = y0; y <= y1; ++y)
        if (box.dot(x, y)) {
          if (first < 0) first = y;
          last = y;
        }
      ++lines;
      if (first >= 0 && std::abs(last - first + 1 - rh) <= 5) ++good;
    }
  } else {
    for (int y = y0; y <= y1; ++y) {
      int first = -1, last = -1;
      for (int x = x0; x <= x1; ++x)
        if (box.dot(x, y)) {
          if (first < 0) first = x;
          last = x;
        }
      ++lines;
      if (first >= 0 && std::abs(last - first + 1 - rw) <= 5) ++good;
    }
  }
  if (static_cast<double>(good) < static_cast<double>(m.share) * lines) return false;
  if (size_fits(m, rw, rh, black)) return true;
  // Try the smaller side a little off, the other side following from the
  // black count.
  const bool width_smaller = rw <= rh;
  const int side = width_smaller ? rw : rh;
  for (int v = side - 2; v <= side + 2; ++v) {
    if (v <= 0) continue;
    const int other = black / v;
    if (width_smaller ? size_fits(m, v, other, black) : size_fits(m, other, v, black)) return true;
  }
  return false;
}

struct Extraction {
  const MarkParams& m;
  const PageWords& page;
  std::vector<Cand>& cands;

  // Adds a candidate (window coordinates) unless its box is held already.
  void add(const Cand& c) {
    for (const Cand& h : cands)
      if (same_box(h, c)) return;
    if (static_cast<int>(cands.size()) < kMaxCandidates) {
      cands.push_back(c);
      return;
    }
    rescore(cands, m);
    std::vector<Cand> probe = cands;
    probe.push_back(c);
    rescore(probe, m);
    const int new_score = probe.back().score;
    auto worst = std::max_element(cands.begin(), cands.end(),
                                  [](const Cand& a, const Cand& b) { return a.score < b.score; });
    if (new_score < worst->score) *worst = c;
  }

  // Cuts the box around a seed, labels it and keeps the parts that pass.
  void cut(int page_x0, int page_y0, int page_x1, int page_y1) {
    page_x0 = std::max(page_x0, m.win_x);
    page_y0 = std::max(page_y0, m.win_y);
    page_x1 = std::min(page_x1, m.win_x + m.win_w - 1);
    page_y1 = std::min(page_y1, m.win_y + m.win_h - 1);
    if (page_x1 <= page_x0 || page_y1 <= page_y0) return;
    Bits box;
    box.make(page_x1 - page_x0 + 1, page_y1 - page_y0 + 1);
    const IMG_RECT rect{static_cast<uint16_t>(page_x0), static_cast<uint16_t>(page_y0),
                        static_cast<uint16_t>(page_x1), static_cast<uint16_t>(page_y1)};
    IMG_SIZE size{};
    if (img_move(0x10, &rect, page.bits(), static_cast<uint32_t>(page.width_dots()),
                 box.data.data(), static_cast<uint32_t>(box.pitch), &size) != 0)
      return;
    std::vector<uint8_t> rowbuf(static_cast<size_t>(box.pitch + 16) * 4);
    LABEL_ITEM items[kMaxFrames] = {};
    FR_CHFRM_REQ req{};
    req.image = box.data.data();
    req.words_per_row = static_cast<uint32_t>(box.pitch / 16);
    req.row_buffer = rowbuf.data();
    req.row_buffer_size = static_cast<uint32_t>(rowbuf.size());
    req.x0 = 0;
    req.y0 = 0;
    req.width = static_cast<uint16_t>(box.width);
    req.height = static_cast<uint16_t>(box.height);
    req.label_limit = kMaxFrames;
    req.items = items;
    const int found = std::min(fr_chfrm(&req), kMaxFrames);
    std::vector<LABEL_ITEM> inner;
    for (int i = 0; i < found; ++i) {
      const LABEL_ITEM& f = items[i];
      if (f.x0 == 0 || f.y0 == 0 || f.x1 >= box.width - 1 || f.y1 >= box.height - 1) continue;
      inner.push_back(f);
    }
    for (const LABEL_ITEM& f : inner) {
      if (!shape_ok(m, box, f.x0, f.y0, f.x1, f.y1)) continue;
      bool crossed = false;
      for (const LABEL_ITEM& g : inner) {
        if (&g == &f) continue;
        const bool overlap = g.x0 <= f.x1 && f.x0 <= g.x1 && g.y0 <= f.y1 && f.y0 <= g.y1;
        const bool inside = g.x0 >= f.x0 && g.x1 <= f.x1 && g.y0 >= f.y0 && g.y1 <= f.y1;
        if (overlap && !inside) crossed = true;
      }
      if (crossed) continue;
      Cand c;
      c.x1 = page_x0 + f.x0 - m.win_x;
      c.y1 = page_y0 + f.y0 - m.win_y;
      c.x2 = page_x0 + f.x1 - m.win_x;
      c.y2 = page_y0 + f.y1 - m.win_y;
      add(c);
    }
  }
};

}  // namespace

int pair_candidates(std::vector<Cand>& cands, const MarkParams& m, int flags,
                    std::vector<Cand>* labelled) {
  if (labelled) labelled->clear();
  if (cands.empty()) return -2;
  for (Cand& c : cands) c.label = 0;
  rescore(cands, m);
  const int n = static_cast<int>(cands.size());
  std::vector<SORT_ITEM> order(static_cast<size_t>(n));
  for (int i = 0; i < n; ++i)
    order[static_cast<size_t>(i)] = {static_cast<uint32_t>(i),
                                     static_cast<uint32_t>(centre_y(cands[static_cast<size_t>(i)]))};
  heap_sort(0, n - 1, order.data());
  auto at = [&](int k) -> Cand& { return cands[order[static_cast<size_t>(k)].payload]; };

  int label = 0;
  std::vector<int> by_label;  // sort positions in label order
  if (flags & 4) {
    for (int k = 0; k < n; ++k) {
      at(k).label = static_cast<uint16_t>(++label);
      by_label.push_back(k);
    }
  } else {
    int best_a = -1, best_b = -1;
    long best_cost = 0;
    for (int i = 0; i < n && !(best_a >= 0 && (flags & 2)); ++i) {
      const Cand& a = at(i);
      if (a.x2 + m.D >= m.win_w) continue;
      for (int j = 0; j < n; ++j) {
        const Cand& b = at(j);
        if (b.x1 <= a.x2) continue;
        const int dy = centre_y(b) - centre_y(a);
        if (std::abs(dy) > m.L) continue;
        const double gap = b.x1 - a.x2;
        const int d = static_cast<int>(std::sqrt(gap * gap + static_cast<double>(dy) * dy));
        if (std::abs(d - m.D) > m.tD) continue;
        const long cost = std::abs(d - m.D) + std::abs(a.score - b.score);
        if (best_a < 0 || cost < best_cost) {
          best_a = i;
          best_b = j;
          best_cost = cost;
          if (flags & 2) break;
        }
      }
    }
    if (best_a < 0) return -3;
    at(best_a).label = 1;
    at(best_b).label = 2;
    by_label = {best_a, best_b};
    label = 2;
    // Further marks on the line through the labelled centres: a box the
    // line passes through at the box's centre gets the next label. The line
    // is read along its longer axis, so that a level mark line (whose x for
    // a given y is undefined) labels the squares standing on it.
    for (int k = 0; k < n; ++k) {
      Cand& c = at(k);
      if (c.label != 0) continue;
      const Cand& first = at(by_label.front());
      const Cand& latest = at(by_label.back());
      const double dx = centre_x(latest) - centre_x(first);
      const double dy = centre_y(latest) - centre_y(first);
      bool on_line;
      if (std::abs(dx) >= std::abs(dy)) {
        const double y = centre_y(first) + (centre_x(c) - centre_x(first)) * (dx != 0 ? dy / dx : 0.0);
        on_line = y >= c.y1 && y <= c.y2;
      } else {
        const double x = centre_x(first) + (centre_y(c) - centre_y(first)) * (dx / dy);
        on_line = x >= c.x1 && x <= c.x2;
      }
      if (!on_line) continue;
      c.label = static_cast<uint16_t>(++label);
      by_label.push_back(k);
    }
  }
  if (labelled)
    for (int k : by_label) labelled->push_back(at(k));
  return label;
}

int extract_candidates(const EDGE_SRCH& s, const MarkParams& m, int flags,
                       std::vector<Cand>& cands, std::vector<Cand>* labelled) {
  cands.clear();
  if (labelled) labelled->clear();
  if (m.win_w <= 0 || m.win_h <= 0) return -2;
  const PageWords page(s.image, s.words_per_line, s.height);
  const size_t scratch_size = static_cast<size_t>(s.tuning.scratch_size) + 16;
  std::unique_ptr<uint8_t[]> scratch(new (std::nothrow) uint8_t[scratch_size]);
  if (!scratch) return -0xF0;
  const int pitch = (m.win_w + 15) / 16 * 16;
  const size_t bpl = static_cast<size_t>(pitch / 8);
  // A strip and its 8:1 reduction share the scratch area.
  const int fit = static_cast<int>(s.tuning.scratch_size / (bpl + bpl / 8 + 1)) / 8 * 8;
  if (fit < 256) return -0x89;
  // Strips overlap by a mark's height, so that a mark cut by a strip's end
  // still seeds in the next strip; candidates with the same box are one.
  const int overlap = ((m.aH + m.H) / 8 + 4) * 8;
  // A seed's run must stay black over the reduced lines that any mark of at
  // least H - aH rows covers from its first line; more lines than that run
  // past the bottom of a true mark and would refuse every mark.
  const int and_lines = std::max(1, (m.H - m.aH + 7) / 8);
  const int need = s.tuning.stage[stage_at(166)];
  Extraction ex{m, page, cands};
  int result = 0;
  for (int y0 = 0; y0 < m.win_h;) {
    const int lines = std::min(fit, m.win_h - y0);
    uint8_t* strip = scratch.get();
    uint8_t* reduced = scratch.get() + bpl * static_cast<size_t>(fit);
    const IMG_RECT rect{static_cast<uint16_t>(m.win_x), static_cast<uint16_t>(m.win_y + y0),
                        static_cast<uint16_t>(m.win_x + m.win_w - 1),
                        static_cast<uint16_t>(m.win_y + y0 + lines - 1)};
    IMG_SIZE size{};
    if (img_move(0x10, &rect, page.bits(), static_cast<uint32_t>(page.width_dots()), strip,
                 static_cast<uint32_t>(pitch), &size) != 0)
      return -0x89;
    LR_LAYOUT_REQ lay{};
    lay.kind = 0;
    lay.factor = 8;
    lay.source = strip;
    lay.pitch = static_cast<uint16_t>(pitch);
    lay.width = static_cast<uint16_t>(m.win_w);
    lay.height = static_cast<uint16_t>(lines);
    lay.destination = reduced;
    if (lr_layout(&lay) != 0) return -0x89;
    const int rlines = (lines + 7) / 8;
    auto rdot = [&](int x, int k) { return plat::bits::get_w(reduced, bpl, x, k); };
    for (int k = 0; k < rlines; ++k) {
      for (int x = 0; x < m.win_w;) {
        if (!rdot(x, k)) {
          ++x;
          continue;
        }
        int e = x;
        while (e + 1 < m.win_w && rdot(e + 1, k)) ++e;
        const int len = e - x + 1;
        if (std::abs(len - m.W) <= m.aW && k + and_lines <= rlines) {
          int kept = 0;
          for (int xx = x; xx <= e; ++xx) {
            bool all = true;
            for (int kk = k; kk < k + and_lines && all; ++kk) all = rdot(xx, kk);
            kept += all ? 1 : 0;
          }
          if (kept > need) {
            const int row = m.win_y + y0 + k * 8;
            ex.cut(m.win_x + x - m.aW, row - m.aH, m.win_x + e + m.aW, row + m.H + m.aH + 8);
          }
        }
        x = e + 1;
      }
    }
    if ((flags & 1) && cands.size() > 1) {
      result = pair_candidates(cands, m, flags, labelled);
      if (result > 1) return result;
    }
    if (y0 + lines >= m.win_h) break;
    y0 += std::max(8, lines - overlap);
  }
  return pair_candidates(cands, m, flags, labelled);
}

MarkParams mark_params(const EDGE_SRCH& s, int win_x, int win_y, int win_w, int win_h, int D) {
  MarkParams m;
  m.win_x = win_x;
  m.win_y = win_y;
  m.win_w = win_w;
  m.win_h = win_h;
  m.W = s.mark_w;
  m.H = s.mark_h;
  const EDGE_TUNING& t = s.tuning;
  m.tW = std::max(m.W * 10 / 100, static_cast<int>(mm_to_dot(t.mm[mm_at(184)], s.dpi_x)));
  m.tH = std::max(m.H * 10 / 100, static_cast<int>(mm_to_dot(t.mm[mm_at(192)], s.dpi_y)));
  m.D = D;
  m.tD = std::max(D * 10 / 100, static_cast<int>(mm_to_dot(t.mm[mm_at(200)], s.dpi_y)));
  m.L = s.mm15;
  m.aW = std::min(60, (D > 0 ? m.L * m.H / D : 0) + m.tW);
  m.aH = std::min(60, (D > 0 ? m.L * m.W / D : 0) + m.tH);
  m.fill = t.fill_ratio;
  m.share = t.extent_share;
  return m;
}

uint32_t check_mark_params(EDGE_SRCH& s) {
  if (s.mark_w == 0) s.mark_w = static_cast<uint16_t>(mm_to_dot(s.tuning.mm[mm_at(248)], s.dpi_x));
  if (s.mark_h == 0) s.mark_h = static_cast<uint16_t>(mm_to_dot(s.tuning.mm[mm_at(256)], s.dpi_y));
  const bool second_with_distance = (s.sides & 1) && (s.method_bits & 0x01);
  if (!second_with_distance && s.width < s.expected) {
    s.reason = 4;
    return 0xE00B;
  }
  if (second_with_distance && s.height < s.expected) {
    s.reason = 18;
    return 0xE00B;
  }
  if (s.width < s.dist_a || s.height < s.dist_b) {
    s.reason = 17;
    return 0x89;
  }
  return 0;
}

namespace {

// The slope the search gives a pair of marks on one row or column.
constexpr int kUpright = 8192;

// A point of the page to a fraction of a dot; dot x covers x .. x + 1.
struct Spot {
  double x = 0, y = 0;
};

// The centre of the ink inside a mark's box (page coordinates, inclusive).
// The box of a turned mark jumps by a whole dot as its corners cross dot
// rows and columns, and its corner is not the mark's own: the centre of the
// ink moves with the mark by fractions of a dot.
Spot ink_centre(const EDGE_SRCH& s, int x1, int y1, int x2, int y2) {
  const PageWords page(s.image, s.words_per_line, s.height);
  double sx = 0, sy = 0;
  long n = 0;
  for (int y = y1; y <= y2; ++y)
    for (int x = x1; x <= x2; ++x)
      if (page.dot(x, y)) {
        sx += x + 0.5;
        sy += y + 0.5;
        ++n;
      }
  if (n == 0) return {(x1 + x2 + 1) / 2.0, (y1 + y2 + 1) / 2.0};
  return {sx / static_cast<double>(n), sy / static_cast<double>(n)};
}

// The slope of the line through two centres as dots of run per dot of
// drift, to the nearest whole number; 8,192 for a level line.
int run_per_drift(const Spot& a, const Spot& b) {
  const double dx = b.x - a.x, dy = b.y - a.y;
  if (std::fabs(dy) * kUpright <= std::fabs(dx)) return kUpright;
  return static_cast<int>(std::lround(dx / dy));
}

// The mark's own top-left corner: its ink centre less half its size, turned
// with the mark line (`slope` as the mapping reads it).
Spot mark_corner(const EDGE_SRCH& s, const Spot& centre, int slope) {
  const double t = 1.0 / (slope != 0 ? slope : kUpright);  // drift per dot of run
  const double n = std::sqrt(1.0 + t * t);
  const double hw = s.mark_w / 2.0, hh = s.mark_h / 2.0;
  // Along the line (1, t) and down across it (-t, 1), both of unit length.
  return {centre.x - (hw - hh * t) / n, centre.y - (hw * t + hh) / n};
}

// The mapping's origin for a corner: the y where the mark line through the
// corner meets x = 0, and the x where the line across it through the corner
// meets y = 0. The mapping then sends the corner to (0, 0).
uint16_t origin_y(const Spot& c, int slope) {
  return static_cast<uint16_t>(std::clamp(std::lround(c.y - c.x / slope), 0L, 0xFFFFL));
}
uint16_t origin_x(const Spot& c, int slope) {
  return static_cast<uint16_t>(std::clamp(std::lround(c.x + c.y / slope), 0L, 0xFFFFL));
}

// The gap between the facing sides of two marks, from their ink centres
// and the mark's side along the line between them, as the point mapping
// reads the sheet. A box gap loses a dot or two on a turned page, where the
// marks' boxes grow with the turn and the page's axes leave the sheet's.
//
// The mapping's sheet coordinates are not lengths along the sheet: with the
// mark line's slope t = 1 / `mapping_slope`, a length d along the sheet
// (either way) reads as d * sqrt(1 + t * t) there, and the mapping back to
// the page shrinks it by as much. The scale taken from the gap undoes that
// only when the gap is read the mapping's way.
uint16_t mapped_gap(const Spot& a, const Spot& b, int side, int mapping_slope) {
  double gap = std::hypot(b.x - a.x, b.y - a.y) - side;
  if (mapping_slope != 0 && std::abs(mapping_slope) < kUpright) {
    const double t = 1.0 / mapping_slope;
    gap *= std::sqrt(1.0 + t * t);
  }
  return static_cast<uint16_t>(std::clamp(std::lround(gap), 0L, 0xFFFFL));
}

uint32_t first_pass(EDGE_SRCH& s, EDGE_RESULT& r) {
  const int win_h = std::min(s.height / 4 + 512, static_cast<int>(s.height));
  // The window never reaches past the line, whatever width the caller gave.
  const int win_w = std::min<int>(s.width, s.width_dots);
  const MarkParams m = mark_params(s, 0, 0, win_w, win_h, s.expected);
  std::vector<Cand> cands, pair;
  const int n = extract_candidates(s, m, 3, cands, &pair);
  if (n == -0xF0) return 0xF0;
  if (n == -0x89) return 0x89;
  if (n == -2) return 0x8A;
  if (n < 2) {
    // Candidates but no pair: look at every candidate to tell a pair that
    // only failed its other tests from a pair that is not there.
    std::vector<Cand> all, unused;
    const int k = extract_candidates(s, m, 4, all, &unused);
    if (k < 0) return 0x89;
    for (const Cand& a : all)
      for (const Cand& b : all)
        if (&a != &b && std::abs(std::abs(centre_x(b) - centre_x(a)) - m.D) <= m.tD + m.W)
          return 0x89;
    return 0x8D;
  }
  const Cand& a = pair[0];
  const Cand& b = pair[1];
  if (a.y2 >= m.win_h - 1) return 0x89;
  if (b.y2 >= m.win_h - 1) return 0x8D;
  const int ax = centre_x(a), ay = centre_y(a) + m.win_y;
  const int bx = centre_x(b), by = centre_y(b) + m.win_y;
  const int dy = by - ay;
  if (std::abs(dy) > m.L) {
    s.reason = 8;
    return 0x89;
  }
  // The slope and the origin come from the marks' ink, not their boxes:
  // on a page turned by a degree or two, a dot of drift between the boxes'
  // centres turns the mark line by a tenth of a degree, and the turned
  // box's corner lies a dot from the mark's.
  const Spot ca = ink_centre(s, a.x1 + m.win_x, a.y1 + m.win_y, a.x2 + m.win_x, a.y2 + m.win_y);
  const Spot cb = ink_centre(s, b.x1 + m.win_x, b.y1 + m.win_y, b.x2 + m.win_x, b.y2 + m.win_y);
  const int slope = run_per_drift(ca, cb);
  if (slope == 0) return 0x8A;
  const int top = a.y1 + m.win_y;
  if (a.x1 >= 8193 || top >= 8193) return 0x8A;
  r.p1x = static_cast<uint16_t>(ax);
  r.p1y = static_cast<uint16_t>(ay);
  r.p2x = static_cast<uint16_t>(bx);
  r.p2y = static_cast<uint16_t>(by);
  r.slope = static_cast<int16_t>(slope);
  r.position = origin_y(mark_corner(s, ca, slope), slope);
  r.distance = mapped_gap(ca, cb, s.mark_w, slope);
  s.box_a[0] = static_cast<uint16_t>(a.x1);
  s.box_a[1] = static_cast<uint16_t>(top);
  s.box_a[2] = static_cast<uint16_t>(a.x2);
  s.box_a[3] = static_cast<uint16_t>(a.y2 + m.win_y);
  // Keep the candidates, in page coordinates, for the row search.
  s.cands = CAND_LIST{};
  for (const Cand& c : cands) {
    if (s.cands.count >= kStateCandidates) break;
    MARK_CAND& out = s.cands.items[s.cands.count++];
    out = {static_cast<uint16_t>(c.x1), static_cast<uint16_t>(c.y1 + m.win_y),
           static_cast<uint16_t>(c.x2), static_cast<uint16_t>(c.y2 + m.win_y),
           static_cast<uint16_t>(c.score), c.label};
  }
  return 0;
}

// The x origin of the first mark's corner, found again from its box.
uint16_t mark_origin_x(const EDGE_SRCH& s) {
  const int slope = s.top_slope != 0 ? s.top_slope : kUpright;
  const Spot centre = ink_centre(s, s.box_a[0], s.box_a[1], s.box_a[2], s.box_a[3]);
  return origin_x(mark_corner(s, centre, slope), slope);
}

uint32_t second_pass(EDGE_SRCH& s, EDGE_RESULT& r) {
  // The first pass's result, as the driver handed it over.
  r.p1x = s.saved_result[0];
  r.p1y = s.saved_result[1];
  r.p2x = s.saved_result[2];
  r.p2y = s.saved_result[3];
  r.slope = s.top_slope;
  r.position = mark_origin_x(s);
  r.distance = 0;
  if ((s.method_bits & 0x01) == 0 || s.expected == 0) return 0;

  const int E = s.expected;
  const int s1 = s.top_slope != 0 ? s.top_slope : 8192;
  const int H = s.mark_h;
  const int px = r.p1x - E / s1;
  const int py = r.p1y + H + E;
  const int tE = std::max(E * 10 / 100, static_cast<int>(mm_to_dot(s.tuning.mm[mm_at(200)], s.dpi_y)));
  int x0 = (px - 128 + 15) / 16 * 16;
  if (px - 128 < 0) x0 = 0;
  int x1 = std::min({px + 128, static_cast<int>(s.width), static_cast<int>(s.width_dots)});
  int y0 = std::max(0, py - H - tE);
  int y1 = std::min(py + H + tE, static_cast<int>(s.height));
  if (x1 - x0 < 16 || y1 - y0 < 8) return 0x8D;
  const MarkParams m = mark_params(s, x0, y0, x1 - x0, y1 - y0, E);
  std::vector<Cand> cands, labelled;
  const int n = extract_candidates(s, m, 4, cands, &labelled);
  if (n == -0xF0) return 0xF0;
  if (n <= 0) return 0x8D;
  const int near_x = mm_to_dot(s.tuning.mm[mm_at(200)], s.dpi_x);
  std::vector<SORT_ITEM> order;
  for (size_t i = 0; i < labelled.size(); ++i)
    order.push_back({static_cast<uint32_t>(i),
                     static_cast<uint32_t>(std::abs(centre_y(labelled[i]) + y0 - py))});
  heap_sort(0, static_cast<int32_t>(order.size()) - 1, order.data());
  for (const SORT_ITEM& it : order) {
    const Cand& c = labelled[it.payload];
    const int cx = centre_x(c) + x0, cy = centre_y(c) + y0;
    if (static_cast<int>(it.key) > tE || std::abs(cx - px) >= near_x) continue;
    const int dx = cx - r.p1x, dy = cy - r.p1y;
    r.p2x = static_cast<uint16_t>(cx);
    r.p2y = static_cast<uint16_t>(cy);
    r.slope = static_cast<int16_t>(dx == 0 ? 8192 : ((dy * 10 / dx) + 5) / 10);
    const Spot upper = ink_centre(s, s.box_a[0], s.box_a[1], s.box_a[2], s.box_a[3]);
    const Spot lower = ink_centre(s, c.x1 + x0, c.y1 + y0, c.x2 + x0, c.y2 + y0);
    r.distance = mapped_gap(upper, lower, s.mark_h, s1);
    return 0;
  }
  return 0x8D;
}

}  // namespace

uint32_t mark_search(EDGE_SRCH& s, EDGE_RESULT& r) {
  s.tol_a = static_cast<uint16_t>(s.mark_w / 3);
  s.mark_h23 = static_cast<uint16_t>(2 * s.mark_h / 3);
  s.tol_b = s.mark_h23;
  uint16_t& v146 = s.tuning.stage[stage_at(146)];
  uint16_t& v150 = s.tuning.stage[stage_at(150)];
  if (s.mark_h < v146 && s.mark_h >= 2) v146 = static_cast<uint16_t>(s.mark_h - 2);
  if (s.mark_w < v150 && s.mark_w >= 10) v150 = static_cast<uint16_t>(s.mark_w - 10);
  return (s.sides & 1) ? second_pass(s, r) : first_pass(s, r);
}

}  // namespace rimfind
