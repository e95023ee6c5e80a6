// The rebuilding of the line set by writing regions and by suffix marks.
//
// Seg_remake_multi
//   1 a new set with one line per region
//   2-3 every piece to the writing region around its centre with the
//       largest overlap, copied in order
//   4-5 empty lines dropped; pieces sorted, numbered, boxed
//   6 each group's position: the line of the writing region just before
//     the group's mark area
// Seg_remake_single
//   1-2 split points at the groups inside each line, counted, then filled
//   3 the line each group follows, and the lines before each group
//   4 lines left without a group: the suffix group they most likely precede
//   5 lines ordered by their groups
//   6 group positions
//   7 regions of the new lines
#include "recog/KanjiFP/seg/remake.h"

#include <algorithm>
#include <cstdlib>

#include "recog/KanjiFP/exs/geom.h"

namespace loosehand {
namespace {

constexpr uint16_t kFollows = 0x8000;
constexpr uint16_t kSuffix = 0x4000;
constexpr uint16_t kGroupBits = 0x3FFF;

constexpr uint16_t kSuffixTables[3][4] = {
    {0xC5D4, 0xC6BB, 0xC9DC, 0xB8A9},  // 都 道 府 県
    {0xBBD4, 0xB6E8, 0xB7B4, 0},       // 市 区 郡
    {0xB6E8, 0xC4AE, 0xC2BC, 0},       // 区 町 村
};

Box line_box(const HKANJI_STR& l) { return Box{l.x0, l.y0, l.x1, l.y1}; }
Box piece_box(const HKANJI_PIECE& p) { return Box{p.x0, p.y0, p.x1, p.y1}; }

// Two vertical extents are on one row when the centre of either lies within
// the other.
bool same_row(int a0, int a1, int b0, int b1) {
  const int ca = (a0 + a1) / 2, cb = (b0 + b1) / 2;
  return within(ca, b0, b1) || within(cb, a0, a1);
}
bool same_row(const Box& a, const Box& b) { return same_row(a.y0, a.y1, b.y0, b.y1); }
bool meets_vertically(const Box& a, const Box& b) { return a.y0 <= b.y1 && b.y0 <= a.y1; }
int vertical_overlap(const Box& a, const Box& b) { return std::min(a.y1, b.y1) - std::max(a.y0, b.y0) + 1; }

int fail(EXS_REQUEST* r) {
  freeknj_log(r->ring, kExsNoMemorySet);
  return 1;
}

// Sorts a line's pieces by x0 and then x1 (stable), numbers those not
// dropped by their place and boxes the line around them.
void finish_line(HKANJI_STR& line) {
  HKANJI_PIECE* p = line.pieces;
  for (int i = 1; i < line.piece_count; ++i) {
    const HKANJI_PIECE moving = p[i];
    int j = i;
    for (; j > 0 && (p[j - 1].x0 > moving.x0 || (p[j - 1].x0 == moving.x0 && p[j - 1].x1 > moving.x1)); --j)
      p[j] = p[j - 1];
    p[j] = moving;
  }
  bool any = false;
  Box b{0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF};
  for (int i = 0; i < line.piece_count; ++i) {
    if (p[i].number == 0) continue;
    p[i].number = static_cast<uint16_t>(i + 1);
    if (!any) b = piece_box(p[i]);
    else b.unite(piece_box(p[i]));
    any = true;
  }
  line.x0 = static_cast<uint16_t>(b.x0);
  line.y0 = static_cast<uint16_t>(b.y0);
  line.x1 = static_cast<uint16_t>(b.x1);
  line.y1 = static_cast<uint16_t>(b.y1);
}

// The writing region (1-based) with the largest overlap with a box, the first
// on a tie; 0 when none overlaps.
int best_region(const EXS_FIELD& f, const Box& b) {
  int best = 0;
  int64_t best_area = 0;
  for (uint32_t r = 0; r < f.region_count; ++r) {
    if (!is_writing_region(f.regions[r])) continue;
    const int64_t area = overlap_area(b, outer_box(f.regions[r], f.origin_x, f.origin_y));
    if (area > best_area) {
      best_area = area;
      best = static_cast<int>(r) + 1;
    }
  }
  return best;
}

// A new set's lines: the field's image, order 0, regions 1, 2, ...
HKANJI_STRSET* new_set(const EXS_REQUEST* r, size_t lines) {
  const HKANJI_STRHEAD& old = r->result->head;
  HKANJI_STRSET* set = strset_alloc(lines, static_cast<size_t>(std::max(old.group_count, 0)), old.groups);
  if (set == nullptr) return nullptr;
  for (size_t i = 0; i < lines; ++i) {
    set->head.lines[i].image = r->field->image;
    set->head.lines[i].region = static_cast<uint16_t>(i + 1);
  }
  return set;
}

void install(EXS_REQUEST* r, HKANJI_STRSET* set) {
  exs_free_strset(r->result);
  r->result = set;
}

// ---------------------------------------------------------------------------
// By regions
// ---------------------------------------------------------------------------

int remake_multi(EXS_REQUEST* r) {
  const EXS_FIELD& f = *r->field;
  const HKANJI_STRHEAD& old = r->result->head;
  const size_t R = f.region_count;
  size_t total = 0;
  for (int32_t i = 0; i < old.line_count; ++i) total += old.lines[i].piece_count;

  // Each piece's region (0: dropped).
  Buffer<uint32_t> region_of, counts;
  if (!region_of.get(total) || !counts.get(R)) return fail(r);
  for (size_t i = 0; i < R; ++i) counts[i] = 0;
  size_t at = 0;
  for (int32_t li = 0; li < old.line_count; ++li) {
    const HKANJI_STR& line = old.lines[li];
    for (int pi = 0; pi < line.piece_count; ++pi, ++at) {
      const HKANJI_PIECE& p = line.pieces[pi];
      const int cx = (p.x0 + p.x1) / 2, cy = (p.y0 + p.y1) / 2;
      uint32_t best = 0;
      int64_t best_area = -1;
      for (size_t k = 0; k < R; ++k) {
        if (!is_writing_region(f.regions[k])) continue;
        const Box ob = outer_box(f.regions[k], f.origin_x, f.origin_y);
        if (!within(cx, ob.x0, ob.x1) || !within(cy, ob.y0, ob.y1)) continue;
        const int64_t area = overlap_area(piece_box(p), ob);
        if (area > best_area) {
          best_area = area;
          best = static_cast<uint32_t>(k) + 1;
        }
      }
      region_of[at] = best;
      if (best != 0) ++counts[best - 1];
    }
  }

  HKANJI_STRSET* set = new_set(r, R);
  if (set == nullptr) return fail(r);
  HKANJI_STRHEAD& head = set->head;
  for (size_t k = 0; k < R; ++k) {
    if (!line_alloc_pieces(head.lines[k], counts[k])) {
      exs_free_strset(set);
      return fail(r);
    }
    head.lines[k].piece_count = 0;  // filled below
  }
  at = 0;
  for (int32_t li = 0; li < old.line_count; ++li) {
    const HKANJI_STR& line = old.lines[li];
    for (int pi = 0; pi < line.piece_count; ++pi, ++at) {
      if (region_of[at] == 0) continue;
      HKANJI_STR& dst = head.lines[region_of[at] - 1];
      dst.pieces[dst.piece_count++] = line.pieces[pi];
    }
  }
  // Lines without pieces go; the block keeps its room for them.
  int32_t kept = 0;
  for (size_t k = 0; k < R; ++k) {
    if (head.lines[k].piece_count == 0) {
      freeknj_free(head.lines[k].pieces);
      continue;
    }
    head.lines[kept++] = head.lines[k];
  }
  head.line_count = kept;
  for (int32_t k = 0; k < kept; ++k) finish_line(head.lines[k]);

  // Group positions: the line of the writing region just before the first
  // mark area whose best-overlapping group is this one.
  for (int32_t gi = 0; gi < head.group_count; ++gi) {
    int position = 0;
    for (size_t k = 0; k < R; ++k) {
      if (f.regions[k].kind != kRegionMarks) continue;
      const Box area = outer_box(f.regions[k]);
      int32_t best = -1;
      int64_t best_area = 0;
      for (int32_t g = 0; g < head.group_count; ++g) {
        const int64_t a = overlap_area(area, group_box(head.groups[g]));
        if (a > best_area) {
          best_area = a;
          best = g;
        }
      }
      if (best != gi) continue;
      if (k >= 1 && is_writing_region(f.regions[k - 1]))
        for (int32_t l = 0; l < kept; ++l)
          if (head.lines[l].region == k) position = l + 1;  // region k is the one before, 1-based
      break;
    }
    head.positions[gi] = static_cast<uint16_t>(position);
  }
  install(r, set);
  return 0;
}

// ---------------------------------------------------------------------------
// By suffix marks
// ---------------------------------------------------------------------------

class SuffixSplit {
 public:
  explicit SuffixSplit(EXS_REQUEST* r)
      : r_(r), f_(*r->field), old_(r->result->head), G_(std::max(old_.group_count, 0)) {}
  int run();

 private:
  Box group(int32_t j) const { return group_box(old_.groups[j], f_.origin_x, f_.origin_y); }
  bool splits(const HKANJI_STR& line, const Box& g) const;
  // Walks the split points; fills `set` when given. The segment count, or -1
  // for a segment without pieces.
  long walk(HKANJI_STRSET* set);
  void mark_groups(HKANJI_STRHEAD& head);
  void place_leftovers(HKANJI_STRHEAD& head);
  void order_lines(HKANJI_STRHEAD& head);
  void set_positions(HKANJI_STRHEAD& head);

  EXS_REQUEST* r_;
  const EXS_FIELD& f_;
  const HKANJI_STRHEAD& old_;
  int32_t G_;
};

bool SuffixSplit::splits(const HKANJI_STR& line, const Box& g) const {
  const Box lb = line_box(line);
  if (!(lb.x0 < g.x0 && g.x1 < lb.x1) || !meets_vertically(lb, g)) return false;
  bool any_left = false, any_right = false;
  Box left{}, right{};
  for (int i = 0; i < line.piece_count; ++i) {
    const Box p = piece_box(line.pieces[i]);
    if (p.x0 < g.x0) {
      if (!any_left) left = p;
      else left.unite(p);
      any_left = true;
    }
    if (g.x1 < p.x1) {
      if (!any_right) right = p;
      else right.unite(p);
      any_right = true;
    }
  }
  return any_left && any_right && same_row(left, g) && same_row(right, g);
}

long SuffixSplit::walk(HKANJI_STRSET* set) {
  long segments = 0;
  for (int32_t li = 0; li < old_.line_count; ++li) {
    const HKANJI_STR& line = old_.lines[li];
    int32_t cursor = 0;
    int piece = 0;
    for (;;) {
      while (cursor < G_ && !splits(line, group(cursor))) ++cursor;
      const bool last = cursor >= G_;
      int end = line.x1;
      if (!last) {
        const Box g = group(cursor++);
        end = (g.x0 + g.x1) / 2;
      }
      const int first = piece;
      while (piece < line.piece_count &&
             (last || (line.pieces[piece].x0 + line.pieces[piece].x1) / 2 <= end))
        ++piece;
      if (piece == first) return -1;
      if (set != nullptr) {
        HKANJI_STR& dst = set->head.lines[segments];
        if (!line_alloc_pieces(dst, static_cast<size_t>(piece - first))) return -2;
        std::copy(line.pieces + first, line.pieces + piece, dst.pieces);
        finish_line(dst);
      }
      ++segments;
      if (last) break;
    }
  }
  return segments;
}

// The lines before each group, and the line each group follows.
void SuffixSplit::mark_groups(HKANJI_STRHEAD& head) {
  const int n = head.line_count;
  HKANJI_STR* L = head.lines;
  Box prev{0, 0, 0, 0};
  for (int32_t j = 0; j < G_; ++j) {
    const Box g = group(j);
    const uint16_t word = static_cast<uint16_t>((j + 1) | (seg_suffix_table(&old_.groups[j]) != 0 ? kSuffix : 0));
    const int prev_x1 = same_row(prev, g) ? prev.x1 : 0;
    int h = -1, gr = -1, fl = -1;
    for (int i = 0; i < n; ++i) {
      const Box lb = line_box(L[i]);
      const int u = (lb.x0 + lb.x1) / 2;
      const bool row = same_row(lb, g);
      if (row && prev_x1 < u && u < g.x0) {
        if (L[i].order == G_ + 1) L[i].order = word;
        h = i;
      } else if (row && g.x1 < u) {
        if (gr < 0) gr = i;
      }
      if (!row && ((g.x1 < u && lb.y0 >= g.y0) || g.y1 < lb.y0))
        if (fl < 0) fl = i;
    }
    if (h >= 0) {
      const int limit = gr > h ? gr - 1 : fl > h ? fl - 1 : n - 1;
      int follows = h;
      for (int i = h + 1; i <= limit; ++i) {
        const Box lb = line_box(L[i]);
        const Box before = line_box(L[i - 1]);
        const int u = (lb.x0 + lb.x1) / 2;
        if (u > before.x1 && u < g.x0 && meets_vertically(lb, g) && same_row(lb, before)) follows = i;
      }
      L[follows].order |= kFollows;
    }
    prev = g;
  }
}

void SuffixSplit::place_leftovers(HKANJI_STRHEAD& head) {
  for (int i = 0; i < head.line_count; ++i) {
    HKANJI_STR& line = head.lines[i];
    if (line.order != G_ + 1) continue;
    const Box lb = line_box(line);
    const int cx = (lb.x0 + lb.x1) / 2, cy = (lb.y0 + lb.y1) / 2;
    int32_t g0 = -1;
    for (int32_t j = 0; j < G_ && g0 < 0; ++j) {
      const Box g = group(j);
      if (seg_suffix_table(&old_.groups[j]) != 0 && g.x1 >= cx && g.y1 >= cy) g0 = j;
    }
    if (g0 < 0) continue;
    int32_t most = -1, nearest = -1;
    int most_overlap = 0, nearest_distance = 0;
    for (int32_t j = 0; j < G_; ++j) {
      if (seg_suffix_table(&old_.groups[j]) == 0) continue;
      const Box g = group(j);
      int prev_x1 = 0;
      if (j > 0 && same_row(group(j - 1), g)) prev_x1 = group(j - 1).x1;
      if (!(cx < g.x0 && cx > prev_x1)) continue;
      const int ov = vertical_overlap(lb, g);
      if (ov > 0 && ov > most_overlap) {
        most_overlap = ov;
        most = j;
      }
      const int distance = std::abs((lb.y0 + lb.y1) / 2 - (g.y0 + g.y1) / 2);
      if (nearest < 0 || distance < nearest_distance) {
        nearest_distance = distance;
        nearest = j;
      }
    }
    if (most >= 0) line.order = static_cast<uint16_t>((most + 1) | kFollows | kSuffix);
    else if (nearest >= 0) line.order = static_cast<uint16_t>((nearest + 1) | kSuffix);
    else line.order = static_cast<uint16_t>((g0 + 1) | kSuffix);
  }
}

// Lines of which one is tied to a suffix group go by their groups; all
// others keep the order of the split. The rule is not transitive, so a
// stable insertion sort applies it pair by pair.
void SuffixSplit::order_lines(HKANJI_STRHEAD& head) {
  HKANJI_STR* L = head.lines;
  const int n = head.line_count;
  // The split order rides in the region word until step 7 sets the regions.
  for (int i = 0; i < n; ++i) L[i].region = static_cast<uint16_t>(i);
  auto before = [](const HKANJI_STR& a, const HKANJI_STR& b) {
    const int ga = a.order & kGroupBits, gb = b.order & kGroupBits;
    if (((a.order | b.order) & kSuffix) != 0 && ga != gb) return ga < gb;
    return a.region < b.region;
  };
  for (int i = 1; i < n; ++i) {
    const HKANJI_STR moving = L[i];
    int j = i;
    for (; j > 0 && before(moving, L[j - 1]); --j) L[j] = L[j - 1];
    L[j] = moving;
  }
}

void SuffixSplit::set_positions(HKANJI_STRHEAD& head) {
  const int n = head.line_count;
  for (int i = 0; i < n; ++i) head.lines[i].order &= static_cast<uint16_t>(~kSuffix);
  for (int32_t j = 0; j < G_; ++j) {
    int position = 0;
    for (int i = 0; i < n && position == 0; ++i)
      if (head.lines[i].order == ((j + 1) | kFollows)) position = i + 1;
    head.positions[j] = static_cast<uint16_t>(position);
  }
  for (int32_t j = 0; j < G_; ++j)
    for (int32_t k = j + 1; k < G_; ++k) {
      if (head.positions[j] == 0 || head.positions[j] != head.positions[k]) continue;
      const Box line = line_box(head.lines[head.positions[j] - 1]);
      const int oj = vertical_overlap(group(j), line), ok = vertical_overlap(group(k), line);
      if (oj < ok) head.positions[j] = 0;
      else head.positions[k] = 0;
    }
  for (int32_t j = 1; j < G_; ++j)
    if (head.positions[j] == 0) head.positions[j] = static_cast<uint16_t>(n + 2);
}

int SuffixSplit::run() {
  const long count = walk(nullptr);
  if (count <= 0) return 1;
  HKANJI_STRSET* set = new_set(r_, static_cast<size_t>(count));
  if (set == nullptr) return fail(r_);
  const long filled = walk(set);
  if (filled < 0) {
    exs_free_strset(set);
    return filled == -2 ? fail(r_) : 1;
  }
  HKANJI_STRHEAD& head = set->head;
  for (int i = 0; i < head.line_count; ++i) head.lines[i].order = static_cast<uint16_t>(G_ + 1);
  mark_groups(head);
  place_leftovers(head);
  order_lines(head);
  set_positions(head);
  for (int i = 0; i < head.line_count; ++i) {
    head.lines[i].region = static_cast<uint16_t>(best_region(f_, line_box(head.lines[i])));
    head.lines[i].order = 0;
  }
  install(r_, set);
  return 0;
}

}  // namespace
}  // namespace loosehand

extern "C" {

int seg_suffix_table(const HKANJI_MARKGROUP* g) {
  const uint16_t words[6] = {g->codes[0], g->codes[1], g->codes[2], g->codes[3], g->codes[4], g->spare};
  for (int t = 0; t < 3; ++t) {
    bool all = true;
    for (uint16_t code : loosehand::kSuffixTables[t])
      if (code != 0 && std::find(words, words + 6, code) == words + 6) all = false;
    if (all) return t + 1;
  }
  return 0;
}

int Seg_remake_multi(EXS_REQUEST* request) {
  if (request == nullptr || request->result == nullptr || request->field == nullptr) return 1;
  return loosehand::remake_multi(request);
}

int Seg_remake_single(EXS_REQUEST* request) {
  if (request == nullptr || request->result == nullptr || request->field == nullptr) return 1;
  loosehand::SuffixSplit split(request);
  return split.run();
}

int Seg_remake_main(EXS_REQUEST* request) {
  const int result = exs_extstr(request);
  if (result != 1 || request->enable != 1 || request->result == nullptr) return result;
  const EXS_FIELD& f = *request->field;
  uint32_t writing = 0;
  for (uint32_t k = 0; k < f.region_count; ++k) writing += loosehand::is_writing_region(f.regions[k]);
  if (writing > 1) {
    if (Seg_remake_multi(request) == 0) Seg_remake_single(request);
  } else {
    Seg_remake_single(request);
  }
  return result;
}

}  // extern "C"
