// Primitive units: one per piece, merged by containment, overlap, size and
// position into characters or clear parts of one; and the search for
// dash-like units, which end an address stretch.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "recog/KanjiFP/seg/seg.h"
#include "recog/KanjiFP/seg/segutil.h"

namespace loosehand {

// Rounded mean height of the union box of each adjacent pair; one unit gives its own height, none
// gives 0. Example: pair heights 30 and 33 give (63 + 1) / 2 = 32.
int line_height(const SEG_UNIT* units, int n) {
  if (n <= 0) return 0;
  if (n == 1) return units[0].height;
  long sum = 0;
  for (int i = 0; i + 1 < n; ++i)
    sum += std::max(units[i].y1, units[i + 1].y1) - std::min(units[i].y0, units[i + 1].y0) + 1;
  const long count = n - 1;
  return static_cast<int>((sum + count / 2) / count);
}

// Doubles from max(capacity, 1) until need fits, clamped to kSegMaxTable; returns false when the
// clamp is below need or allocation fails, leaving the old array in place.
bool grow_units(SEG_LINECTX& c, int need) {
  if (need <= c.unit_capacity) return true;
  long cap = std::max(c.unit_capacity, 1);
  while (cap < need) cap *= 2;
  cap = std::min<long>(cap, kSegMaxTable);
  if (cap < need) return false;
  auto* grown = static_cast<SEG_UNIT*>(freeknj_malloc(static_cast<size_t>(cap) * sizeof(SEG_UNIT)));
  if (grown == nullptr) return false;
  if (c.unit_count > 0) std::memcpy(grown, c.units, static_cast<size_t>(c.unit_count) * sizeof(SEG_UNIT));
  freeknj_free(c.units);
  c.units = grown;
  c.unit_capacity = static_cast<int32_t>(cap);
  return true;
}

// Merges unit `from` into unit `into` during integration: the union box,
// the pieces of `from` take the number of `into`, `from` leaves the list.
void merge_unit(SEG_LINECTX& c, int from, int into) {
  // Pieces are matched by unit number, not index, and first_piece of into is left as is; renumber
  // later re-sorts the pieces and reattaches them. Removing from shifts later units down one
  // index, which callers rely on by not advancing their index.
  SEG_UNIT& u = c.units[from];
  SEG_UNIT& v = c.units[into];
  set_box(v, std::min(u.x0, v.x0), std::min(u.y0, v.y0), std::max(u.x1, v.x1), std::max(u.y1, v.y1));
  for (int i = 0; i < c.piece_count; ++i)
    if (c.pieces[i].number == u.number) c.pieces[i].number = v.number;
  v.piece_count = static_cast<uint16_t>(v.piece_count + u.piece_count);
  remove_unit(c, from);
}

}  // namespace loosehand

using namespace loosehand;

namespace {

// Positive is the count of shared columns; otherwise a gap, e.g. x1 10 and x0 13 give -2 for two
// empty columns.
int overlap_x(const SEG_UNIT& a, const SEG_UNIT& b) { return std::min(a.x1, b.x1) - std::max(a.x0, b.x0) + 1; }
int overlap_y(const SEG_UNIT& a, const SEG_UNIT& b) { return std::min(a.y1, b.y1) - std::max(a.y0, b.y0) + 1; }

// Merges each unit into the unit within the index window whose column range contains it, choosing
// the smallest vertical distance (negative when rows overlap); the index stays put after a merge,
// so the unit shifted into place is tested next.
void containment(SEG_LINECTX& c, int window) {
  for (int i = 0; i < c.unit_count;) {
    const SEG_UNIT& u = c.units[i];
    int best = -1, best_d = 0;
    for (int j = std::max(0, i - window); j <= std::min(c.unit_count - 1, i + window); ++j) {
      if (j == i) continue;
      const SEG_UNIT& v = c.units[j];
      if (!(v.x0 <= u.x0 && u.x1 <= v.x1)) continue;
      const int d = std::max(u.y0 - v.y1, v.y0 - u.y1);
      if (best < 0 || d < best_d) best = j, best_d = d;
    }
    if (best < 0) {
      ++i;
      continue;
    }
    merge_unit(c, i, best);
  }
}

// One full pass of an overlap rule.
template <class Rule>
void overlap_pass(SEG_LINECTX& c, int window, Rule rule) {
  // The partner is the unit in the window with the widest positive column overlap, the first found
  // on ties; the rule then decides whether to merge.
  for (int i = 0; i < c.unit_count;) {
    const SEG_UNIT& u = c.units[i];
    int best = -1, best_a = 0;
    for (int j = std::max(0, i - window); j <= std::min(c.unit_count - 1, i + window); ++j) {
      if (j == i) continue;
      const int a = overlap_x(u, c.units[j]);
      if (a > 0 && (best < 0 || a > best_a)) best = j, best_a = a;
    }
    if (best >= 0 && rule(u, c.units[best], best_a)) {
      merge_unit(c, i, best);
      continue;
    }
    ++i;
  }
}

// Units at most h * small_size in both width and height are fragments: the first joins the second,
// the last the one before it. h is taken once, before any merge.
void small_units(SEG_LINECTX& c, const SEG_PARAM& p) {
  const int h = line_height(c.units, c.unit_count);
  const int limit = static_cast<int>(h * p.small_size);
  const int min_gap = static_cast<int>(h * p.small_gap);
  for (int i = 0; i < c.unit_count && c.unit_count > 1;) {
    const SEG_UNIT& u = c.units[i];
    if (!(u.width <= limit && u.height <= limit)) {
      ++i;
      continue;
    }
    if (i == 0) {
      merge_unit(c, 0, 1);
      continue;
    }
    if (i == c.unit_count - 1) {
      merge_unit(c, i, i - 1);
      continue;
    }
    const SEG_UNIT& pv = c.units[i - 1];
    const SEG_UNIT& nx = c.units[i + 1];
    const int gp = std::max(pv.x0 - u.x1, u.x0 - pv.x1);
    const int gn = std::max(nx.x0 - u.x1, u.x0 - nx.x1);
    const int hi = std::max(gp, gn), lo = std::min(gp, gn);
    // A middle fragment joins the nearer neighbour only when the larger gap is at least
    // small_contrast times the smaller and at least min_gap. Example: gaps 2 and 12, contrast 3,
    // min_gap 5 merge it into the previous unit.
    if (hi >= p.small_contrast * lo && hi >= min_gap) {
      merge_unit(c, i, gp < gn ? i - 1 : i + 1);
      continue;
    }
    ++i;
  }
}

// Only interior units are tested, and the line height is recomputed each round as merges change
// boxes. Merges into the neighbour with the larger overlap when that overlap covers d_overlap of
// both widths and the other overlap stays within h * d_smaller.
void rule_d(SEG_LINECTX& c, const SEG_PARAM& p) {
  for (int i = 1; i + 1 < c.unit_count;) {
    const int h = line_height(c.units, c.unit_count);
    const SEG_UNIT& u = c.units[i];
    const int op = overlap_x(u, c.units[i - 1]);
    const int on = overlap_x(u, c.units[i + 1]);
    const int partner = op > on ? i - 1 : i + 1;
    const int larger = std::max(op, on), smaller = std::min(op, on);
    if (larger >= p.d_overlap * u.width && larger >= p.d_overlap * c.units[partner].width &&
        smaller <= static_cast<int>(h * p.d_smaller)) {
      merge_unit(c, i, partner);
      continue;
    }
    ++i;
  }
}

void rule_e(SEG_LINECTX& c, const SEG_PARAM& p) {
  for (int i = 1; i + 1 < c.unit_count;) {
    const int h = line_height(c.units, c.unit_count);
    const SEG_UNIT& u = c.units[i];
    const SEG_UNIT& pv = c.units[i - 1];
    const SEG_UNIT& nx = c.units[i + 1];
    const int mp = static_cast<int>(p.e_margin * pv.height);
    const int mn = static_cast<int>(p.e_margin * nx.height);
    const int low = std::min(pv.y0 + mp, nx.y0 + mn);
    const int high = std::max(pv.y1 - mp, nx.y1 - mn);
    const int op = overlap_x(u, pv), on = overlap_x(u, nx);
    const int larger = std::max(op, on), smaller = std::min(op, on);
    // The band runs from the higher of the neighbours' margin-shrunk tops to the lower of their
    // shrunk bottoms; a unit reaching into it is kept separate.
    const bool crosses = u.y1 > low && u.y0 < high;
    if (crosses || u.width * p.e_overlap > larger || smaller > static_cast<int>(h * p.e_smaller)) {
      ++i;
      continue;
    }
    merge_unit(c, i, op > on ? i - 1 : i + 1);
  }
}

// Steps 1 to 5 on one run of units.
void integrate_run(SEG_LINECTX& c, const SEG_PARAM& p, int kind) {
  if (c.unit_count == 0) return;
  containment(c, p.contain_window);
  // Rule a: merges when the two share no rows, or when the overlap covers a_width_share of u's
  // width and the shared rows are at most a_vertical_ratio of the union height.
  overlap_pass(c, p.a_window, [&](const SEG_UNIT& u, const SEG_UNIT& v, int a) {
    const float r = static_cast<float>(overlap_y(u, v)) /
                    static_cast<float>(std::max(u.y1, v.y1) - std::min(u.y0, v.y0) + 1);
    return r <= 0 || (static_cast<float>(a) / u.width >= p.a_width_share && r <= p.a_vertical_ratio);
  });
  // Rule b: u is mostly covered by v and the union is barely wider than v.
  overlap_pass(c, p.b_window, [&](const SEG_UNIT& u, const SEG_UNIT& v, int a) {
    const float uw = static_cast<float>(std::max(u.x1, v.x1) - std::min(u.x0, v.x0) + 1);
    return static_cast<float>(a) / u.width >= p.b_width_share && (uw - v.width) / uw <= p.b_uncovered;
  });
  // Rule c: the overlap area is a large share of u's box, or the top or bottom edges differ
  // greatly while the overlap is a large share of the union width.
  overlap_pass(c, p.c_window, [&](const SEG_UNIT& u, const SEG_UNIT& v, int a) {
    const float x = static_cast<float>(a) * static_cast<float>(overlap_y(u, v)) /
                    (static_cast<float>(u.width) * static_cast<float>(u.height));
    const int e = std::max(std::abs(u.y0 - v.y0), std::abs(u.y1 - v.y1));
    const float uh = static_cast<float>(std::max(u.y1, v.y1) - std::min(u.y0, v.y0) + 1);
    const float uw = static_cast<float>(std::max(u.x1, v.x1) - std::min(u.x0, v.x0) + 1);
    return x >= p.c_area_ratio || (e / uh >= p.c_edge_ratio && a / uw >= p.c_width_share);
  });
  small_units(c, p);
  // Kinds 4 and 5 skip rules d and e.
  if (kind != 4 && kind != 5) {
    rule_d(c, p);
    rule_e(c, p);
  }
}

// Units numbered 1, 2, ... in order; the pieces sorted by unit and x0 + x1.
void renumber(SEG_LINECTX& c) {
  // Integration cannot fail, so the numbers map through a search rather
  // than a table; a line holds few units. The high bit marks a piece done.
  for (int i = 0; i < c.piece_count; ++i)
    for (int u = 0; u < c.unit_count; ++u)
      if (c.pieces[i].number == c.units[u].number) {
        // Each piece takes the new 1-based index of the unit holding its old number.
        c.pieces[i].number = static_cast<uint16_t>(0x8000 | (u + 1));
        break;
      }
  for (int i = 0; i < c.piece_count; ++i) c.pieces[i].number &= 0x7FFF;
  for (int u = 0; u < c.unit_count; ++u) c.units[u].number = static_cast<uint16_t>(u + 1);
  // Pieces ordered by unit, then by horizontal centre, so attach_pieces can give each unit a
  // contiguous range.
  std::stable_sort(c.pieces, c.pieces + c.piece_count, [](const HKANJI_PIECE& a, const HKANJI_PIECE& b) {
    if (a.number != b.number) return a.number < b.number;
    return a.x0 + a.x1 < b.x0 + b.x1;
  });
  attach_pieces(c);
}

}  // namespace

extern "C" {

// One unit per piece, numbered like it; capacity is at least the piece count and at least 1. Units
// are then ordered by horizontal centre while the pieces keep their order, so first_piece still
// indexes the piece array.
int Seg_make_table(int count, SEG_LINECTX* contexts, SEG_WORK* work) {
  const SEG_PARAM& p = *work->param;
  for (int l = 0; l < count; ++l) {
    SEG_LINECTX& c = contexts[l];
    const int n = c.piece_count;
    // A capacity ratio below 1 would leave pieces without a unit.
    const int cap = std::max({n, static_cast<int>(static_cast<float>(n) * p.unit_capacity), 1});
    c.units = static_cast<SEG_UNIT*>(freeknj_malloc(static_cast<size_t>(cap) * sizeof(SEG_UNIT)));
    if (c.units == nullptr) return kSegMemory;
    c.unit_capacity = cap;
    c.unit_count = n;
    for (int i = 0; i < n; ++i) {
      HKANJI_PIECE& pc = c.pieces[i];
      pc.number = static_cast<uint16_t>(i + 1);
      SEG_UNIT& u = c.units[i];
      u = SEG_UNIT{};
      u.number = static_cast<uint16_t>(i + 1);
      u.first_piece = i;
      u.piece_count = 1;
      set_box(u, pc.x0, pc.y0, pc.x1, pc.y1);
    }
    std::stable_sort(c.units, c.units + n,
                     [](const SEG_UNIT& a, const SEG_UNIT& b) { return a.x0 + a.x1 < b.x0 + b.x1; });
  }
  return 0;
}

// Integrates each line's units and renumbers them and their pieces.
int Seg_integrate_label(int count, SEG_LINECTX* contexts, SEG_WORK* work) {
  const SEG_PARAM& p = *work->param;
  const int kind = work->segparam->kind;
  for (int l = 0; l < count; ++l) {
    SEG_LINECTX& c = contexts[l];
    if (c.unit_count == 0) continue;
    // a and b share the units array: a covers the units before the first one numbered at least
    // first_piece, b the rest. Integrating a only shifts within its own range, so b's units are
    // intact and are moved down behind a's survivors. Example: 4 and 6 units shrinking to 3 and 5
    // give 8 units and first_unit 4.
    if (kind == 3 && l == work->first_context) {
      // The part before the start position and the rest are two lines here.
      int k = 0;
      while (k < c.unit_count && c.units[k].number < work->first_piece) ++k;
      SEG_LINECTX a = c, b = c;
      a.unit_count = k;
      b.units = c.units + k;
      b.unit_count = c.unit_count - k;
      integrate_run(a, p, kind);
      integrate_run(b, p, kind);
      std::memmove(c.units + a.unit_count, b.units, static_cast<size_t>(b.unit_count) * sizeof(SEG_UNIT));
      c.unit_count = a.unit_count + b.unit_count;
      work->first_unit = a.unit_count + 1;
    } else {
      integrate_run(c, p, kind);
    }
    renumber(c);
  }
  return 0;
}

}  // extern "C"

namespace {

// Per-column counts over a unit: the most set cells, the rounded mean of set cells, how many
// columns have at least the double-run count, and the most runs.
struct Profile {
  int max_count = 0;
  int mean = 0;
  int doubles = 0;
  int max_runs = 0;
};

// Only cells of the unit's own pieces count. Example: a column on, on, off, on gives count 3 and 2
// runs.
Profile column_profile(const SEG_LINECTX& c, const SEG_UNIT& u, int double_runs) {
  Profile r;
  long sum = 0;
  for (int x = u.x0; x <= u.x1; ++x) {
    int count = 0, runs = 0;
    bool in = false;
    for (int y = u.y0; y <= u.y1; ++y) {
      const bool on = unit_pixel(c, u, x, y);
      if (on) ++count;
      if (on && !in) ++runs;
      in = on;
    }
    sum += count;
    r.max_count = std::max(r.max_count, count);
    r.max_runs = std::max(r.max_runs, runs);
    if (runs >= double_runs) ++r.doubles;
  }
  r.mean = static_cast<int>((sum + u.width / 2) / u.width);
  return r;
}

// The crossing number of a neighbour: the largest run count that persists
// over `hold` consecutive rows (or columns), the larger direction.
int crossings(const SEG_LINECTX& c, const SEG_UNIT& n, int hold) {
  int best = 0;
  for (int dir = 0; dir < 2; ++dir) {
    const int lines = dir == 0 ? n.height : n.width;
    const int along = dir == 0 ? n.width : n.height;
    int prev = -1, streak = 0;
    for (int i = 0; i < lines; ++i) {
      int runs = 0;
      bool in = false;
      for (int j = 0; j < along; ++j) {
        const bool on = dir == 0 ? unit_pixel(c, n, n.x0 + j, n.y0 + i) : unit_pixel(c, n, n.x0 + i, n.y0 + j);
        if (on && !in) ++runs;
        in = on;
      }
      streak = runs == prev ? streak + 1 : 1;
      prev = runs;
      if (streak >= hold) best = std::max(best, runs);
    }
  }
  return best;
}

// Rejects a unit with a column taller than h * hy_column_height, with box height exceeding the
// mean column fill by more than hy_bend per unit of width, or with columns of more than one run
// beyond the allowed share. First and last units are then judged by aspect ratio alone.
bool hyphen_test(const SEG_LINECTX& c, int i, int h, const SEG_PARAM& p) {
  const SEG_UNIT& u = c.units[i];
  const Profile pr = column_profile(c, u, p.hy_double_runs);
  if (pr.max_count > static_cast<int>(h * p.hy_column_height)) return false;
  if (static_cast<float>(u.height - pr.mean) / u.width > p.hy_bend) return false;
  if (!(pr.max_runs <= 1 || (pr.max_runs == 2 && static_cast<float>(pr.doubles) / u.width <= p.hy_double_share)))
    return false;
  const float ratio = static_cast<float>(u.width) / u.height;
  if (i == 0 || i == c.unit_count - 1) return ratio >= p.hy_end_ratio;
  const SEG_UNIT& pv = c.units[i - 1];
  const SEG_UNIT& nx = c.units[i + 1];
  const int small = static_cast<int>(h * p.hy_small_size);
  // A small middle unit close to either neighbour is rejected.
  if (u.width <= small && u.height <= small) {
    const int close = static_cast<int>(h * p.hy_small_gap);
    if (u.x0 - pv.x1 <= close || nx.x0 - u.x1 <= close) return false;
  }
  // Unless the ratio reaches hy_override, the centre must lie inside both neighbours'
  // margin-shrunk bands and neither neighbour may reach hy_cross_limit crossings.
  const bool overriding = ratio >= p.hy_override;
  if (!overriding) {
    const int cy = (u.y0 + u.y1) / 2;
    for (const SEG_UNIT* n : {&pv, &nx}) {
      const int m = static_cast<int>(p.hy_band_margin * n->height);
      if (cy < n->y0 + m || cy > n->y1 - m) return false;
    }
  }
  if (overriding) return true;
  for (const SEG_UNIT* n : {&pv, &nx}) {
    const int hold = std::max(1, static_cast<int>(n->width * p.hy_persist));
    if (crossings(c, *n, hold) >= p.hy_cross_limit) return false;
  }
  return true;
}

struct Listed {
  int line, unit, width;
};

}  // namespace

// For kind 3 the scan starts at first_context and the 0-based form of first_unit. Each scanned
// line's height is overwritten with its pair height, and each unit's flag is cleared, set only for
// single-piece units passing the test.
extern "C" int Seg_search_hyphen(int count, SEG_LINECTX* contexts, SEG_WORK* work) {
  const SEG_PARAM& p = *work->param;
  const bool kind3 = work->segparam->kind == 3;
  const int first_line = kind3 ? work->first_context : 0;
  const int first_unit = kind3 ? std::max(work->first_unit - 1, 0) : 0;
  work->hyphen_line = 0;
  work->hyphen_unit = 0;
  Buffer<Listed> list;
  int cap = 20, n = 0;
  if (!list.get(static_cast<size_t>(cap))) return kSegMemory;
  for (int l = std::max(first_line, 0); l < count; ++l) {
    SEG_LINECTX& c = contexts[l];
    const int h = line_height(c.units, c.unit_count);
    c.height = h;
    for (int i = l == first_line ? first_unit : 0; i < c.unit_count; ++i) {
      SEG_UNIT& u = c.units[i];
      u.flag = 0;
      if (u.piece_count >= 2 || h == 0 || !hyphen_test(c, i, h, p)) continue;
      u.flag = 1;
      if (n == cap) {
        if (cap >= kSegMaxTable) return kSegTable;
        const int grown_cap = std::min(cap * 2, kSegMaxTable);
        Buffer<Listed> grown;
        if (!grown.get(static_cast<size_t>(grown_cap))) return kSegMemory;
        std::memcpy(grown.data(), list.data(), static_cast<size_t>(n) * sizeof(Listed));
        list.swap(grown);
        cap = grown_cap;
      }
      list[static_cast<size_t>(n++)] = Listed{l, i, u.width};
    }
  }
  int widest = 0;
  for (int k = 0; k < n; ++k) widest = std::max(widest, list[static_cast<size_t>(k)].width);
  // Candidates narrower than this share of the widest lose their flag. Example: widest 40, share
  // 0.5 drops a 15-wide one. The first survivor in line and unit order is reported 1-based; 0
  // means none.
  const int least = static_cast<int>(widest * p.hy_width_share);
  for (int k = 0; k < n; ++k) {
    const Listed& e = list[static_cast<size_t>(k)];
    if (e.width < least) {
      contexts[e.line].units[e.unit].flag = 0;
      continue;
    }
    if (work->hyphen_line == 0) {
      work->hyphen_line = e.line + 1;
      work->hyphen_unit = e.unit + 1;
    }
  }
  return 0;
}
