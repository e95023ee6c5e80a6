// Component labelling of a handwritten field, the component list and its
// groups, and the small box and run-count operations the later stages share.
#include <algorithm>
#include <cstring>
#include <vector>

#include "Moji_Recog/src/ctl/workmem.h"
#include "Moji_Recog/src/glyphcore.h"
#include "Moji_Recog/src/hfld/frcut.h"
#include "platform/bitimage.h"

namespace {

constexpr int kLabelFunction = 0x8736;

bool ink(const HF_FIELD& f, int x, int y) { return f.ink(x, y); }

}  // namespace

bool HF_FIELD::ink(int x, int y) const {
  if (x < 0 || y < 0 || y >= image_height || x >= row_bytes * 8) return false;
  return plat::bits::get_w(bits, static_cast<size_t>(row_bytes), x, y);
}

int HF_FIELD::skew_at(int x) const {
  if (skew == nullptr || skew_entries <= 0) return 0;
  int i = x / 16;
  i = std::clamp(i, 0, skew_entries - 1);
  return skew[i];
}

HF_BOX entry_box(const FR_LOCAL& l, int e) { return rect_box(l.w->rects[l.w->list[e].rect]); }

HF_BOX box_union(const HF_BOX& a, const HF_BOX& b) {
  return {std::min(a.x0, b.x0), std::min(a.y0, b.y0), std::max(a.x1, b.x1), std::max(a.y1, b.y1)};
}
int box_gap_x(const HF_BOX& a, const HF_BOX& b) {
  if (a.x1 < b.x0) return b.x0 - a.x1 - 1;
  if (b.x1 < a.x0) return a.x0 - b.x1 - 1;
  return 0;
}
bool box_overlap(const HF_BOX& a, const HF_BOX& b) {
  return a.x0 <= b.x1 && b.x0 <= a.x1 && a.y0 <= b.y1 && b.y0 <= a.y1;
}
int64_t box_area(const HF_BOX& a) { return int64_t{a.width()} * a.height(); }
int box_cx(const HF_BOX& a) { return (a.x0 + a.x1) / 2; }
int box_cy(const HF_BOX& a) { return (a.y0 + a.y1) / 2; }

// --- groups ---------------------------------------------------------------

int fr_group_no(const FR_LOCAL& l, int e) { return l.w->list[e].group & 0x0FFF; }

int fr_head(const FR_LOCAL& l, int e) {
  const int g = fr_group_no(l, e);
  if (g == 0) return e;
  for (int i = 0; i < l.n; ++i)
    if (fr_group_no(l, i) == g) return i;
  return e;
}

int fr_members(const FR_LOCAL& l, int e) { return l.w->list[fr_head(l, e)].group >> 12; }

bool fr_same_group(const FR_LOCAL& l, int a, int b) {
  return a == b || (fr_group_no(l, a) != 0 && fr_group_no(l, a) == fr_group_no(l, b));
}

static void set_count(FR_LOCAL& l, int head, int count) {
  FR_ENTRY& h = l.w->list[head];
  h.group = static_cast<uint16_t>((h.group & 0x0FFF) | (count << 12));
}

bool fr_join(FR_LOCAL& l, int a, int b) {
  if (fr_same_group(l, a, b)) return false;
  const int ca = fr_members(l, a), cb = fr_members(l, b);
  if (ca + cb > kFrMembers) return false;
  int g = fr_group_no(l, a);
  if (g == 0) g = fr_group_no(l, b);
  if (g == 0) {
    if (l.s->next_group > kFrGroupLimit) return false;
    g = l.s->next_group++;
  }
  const int ga = fr_group_no(l, a), gb = fr_group_no(l, b);
  for (int i = 0; i < l.n; ++i) {
    const int gi = fr_group_no(l, i);
    const bool member = i == a || i == b || (ga != 0 && gi == ga) || (gb != 0 && gi == gb);
    if (!member) continue;
    l.w->list[i].group = static_cast<uint16_t>(g);
    l.w->list[i].flags |= kEnGrouped;
  }
  set_count(l, fr_head(l, a), ca + cb);
  return true;
}

void fr_single(FR_LOCAL& l, int e) {
  l.w->list[e].flags &= static_cast<uint16_t>(~(kEnFinal | kEnGrouped));
  l.w->list[e].group = 0x1000;
}

void fr_leave(FR_LOCAL& l, int e) {
  const int g = fr_group_no(l, e);
  if (g == 0) return;
  const int count = fr_members(l, e);
  if (count <= 2) {
    for (int i = 0; i < l.n; ++i)
      if (fr_group_no(l, i) == g) fr_single(l, i);
    return;
  }
  fr_single(l, e);
  // The head may have been `e`: the next member now carries the count.
  for (int i = 0; i < l.n; ++i)
    if (fr_group_no(l, i) == g) {
      set_count(l, i, count - 1);
      break;
    }
}

HF_BOX fr_group_box(const FR_LOCAL& l, int e) {
  const int g = fr_group_no(l, e);
  HF_BOX b = entry_box(l, e);
  if (g == 0) return b;
  for (int i = 0; i < l.n; ++i)
    if (fr_group_no(l, i) == g) b = box_union(b, entry_box(l, i));
  return b;
}

// --- run counts -------------------------------------------------------------

int runs_column(const HF_FIELD& f, const HF_BOX& b, int x) {
  // The neighbour toward the inside: the column nearer the box's centre.
  const int nx = x < box_cx(b) ? x + 1 : x - 1;
  int runs = 0;
  bool prev = false;
  for (int y = b.y0; y <= b.y1; ++y) {
    const bool v = ink(f, x, y) || (nx >= b.x0 && nx <= b.x1 && ink(f, nx, y));
    if (v && !prev) ++runs;
    prev = v;
  }
  return runs;
}

int runs_row(const HF_FIELD& f, const HF_BOX& b, int y) {
  const int ny = y < box_cy(b) ? y + 1 : y - 1;
  int runs = 0;
  bool prev = false;
  for (int x = b.x0; x <= b.x1; ++x) {
    const bool v = ink(f, x, y) || (ny >= b.y0 && ny <= b.y1 && ink(f, x, ny));
    if (v && !prev) ++runs;
    prev = v;
  }
  return runs;
}

int max_runs_columns(const HF_FIELD& f, const HF_BOX& b, int spacing) {
  spacing = std::max(spacing, 1);
  int best = 0;
  for (int x = b.x0 + spacing / 2; x <= b.x1; x += spacing) best = std::max(best, runs_column(f, b, x));
  return best;
}

int max_runs_rows(const HF_FIELD& f, const HF_BOX& b, int spacing) {
  spacing = std::max(spacing, 1);
  int best = 0;
  for (int y = b.y0 + spacing / 2; y <= b.y1; y += spacing) best = std::max(best, runs_row(f, b, y));
  return best;
}

// --- labelling ------------------------------------------------------------

namespace {

// Labels a window of the field into the free rectangles of the table (at
// most `limit`): the count, or a negative value.
int label_into(FR_LOCAL& l, const HF_BOX& w, void* buffer, int limit) {
  if (w.x1 < w.x0 || w.y1 < w.y0 || limit <= 0) return 0;
  FR_CHFRM_REQ q{};
  q.image = l.f.bits;
  q.words_per_row = static_cast<uint32_t>(l.f.row_bytes / 2);
  q.row_buffer = buffer;
  q.row_buffer_size = kLabelWork;
  q.x0 = static_cast<uint16_t>(w.x0);
  q.y0 = static_cast<uint16_t>(w.y0);
  q.width = static_cast<uint16_t>(w.width());
  q.height = static_cast<uint16_t>(w.height());
  q.label_limit = static_cast<uint16_t>(limit);
  q.items = l.w->rects + l.rects;
  return fr_chfrm(&q);
}

}  // namespace

// Re-cut of components that reach beyond the text rows: a component at
// least as wide as the expected character (+54) whose box leaves the rows of
// the skew-corrected field is labelled again inside those rows and in the
// strips above and below them. When the rows hold two or more parts of a
// character's height and the strips at most 12 components, the component
// was touching parts joined outside the text rows: a strip component over
// one part's columns goes with it, one over several (the join) is left out,
// and every part becomes a component of its own. Done once; the list is then built again.
void recut_beyond_rows(FR_LOCAL& l, int top, int bottom, void* buffer) {
  const HF_STATE& s = *l.s;
  const int tall = std::max<int>(1, hf_row(s, 11));
  const int n0 = l.n;
  bool changed = false;
  for (int e = 0; e < n0; ++e) {
    const HF_BOX b = entry_box(l, e);
    if (b.width() < std::max<int>(1, s.char_width)) continue;
    const int rt = top + std::max(l.f.skew_at(b.x0), l.f.skew_at(b.x1));
    const int rb = bottom + std::min(l.f.skew_at(b.x0), l.f.skew_at(b.x1));
    if ((b.y0 >= rt && b.y1 <= rb) || rb < rt) continue;
    const int base = l.rects;
    const int room = std::min(kFrRects - l.rects, 64);
    const HF_BOX rows{b.x0, std::max(b.y0, rt), b.x1, std::min(b.y1, rb)};
    const int in_rows = label_into(l, rows, buffer, room);
    if (in_rows < 2) continue;
    l.rects += in_rows;
    const int above = label_into(l, HF_BOX{b.x0, b.y0, b.x1, rt - 1}, buffer, std::min(kFrRects - l.rects, 13));
    if (above < 0) continue;
    l.rects += above;
    const int below = label_into(l, HF_BOX{b.x0, rb + 1, b.x1, b.y1}, buffer, std::min(kFrRects - l.rects, 13));
    if (below < 0) continue;
    l.rects += below;
    const int strips = above + below;
    // Parts of a character's height only, and none that is another
    // component lying inside this one's box.
    auto other_component = [&](const HF_BOX& r) {
      for (int i = 0; i < n0; ++i) {
        const HF_BOX o = entry_box(l, i);
        if (i != e && o.x0 == r.x0 && o.y0 == r.y0 && o.x1 == r.x1 && o.y1 == r.y1) return true;
      }
      return false;
    };
    std::vector<int> parts;
    for (int k = 0; k < in_rows; ++k) {
      const HF_BOX r = rect_box(l.w->rects[base + k]);
      if (r.height() >= std::min(tall, rows.height()) && !other_component(r)) parts.push_back(base + k);
    }
    if (parts.size() < 2 || strips > 12 || l.n + static_cast<int>(parts.size()) - 1 > kFrEntries) {
      l.rects = base;
      continue;
    }
    // A strip component over the columns of one part belongs to it; one
    // over several parts is what joined them, and is left out.
    std::vector<HF_BOX> boxes;
    for (int p : parts) boxes.push_back(rect_box(l.w->rects[p]));
    const std::vector<HF_BOX> row_parts = boxes;
    for (int k = 0; k < strips; ++k) {
      const HF_BOX r = rect_box(l.w->rects[base + in_rows + k]);
      int owner = -1, owners = 0;
      for (size_t i = 0; i < row_parts.size(); ++i)
        if (r.x0 <= row_parts[i].x1 && row_parts[i].x0 <= r.x1) owner = static_cast<int>(i), ++owners;
      if (owners == 1) boxes[static_cast<size_t>(owner)] = box_union(boxes[static_cast<size_t>(owner)], r);
    }
    // The parts take the rectangles of the row labels, grown over their
    // strip components.
    for (size_t i = 0; i < parts.size(); ++i) {
      LABEL_ITEM& r = l.w->rects[parts[i]];
      r.x0 = static_cast<uint16_t>(boxes[i].x0);
      r.y0 = static_cast<uint16_t>(boxes[i].y0);
      r.x1 = static_cast<uint16_t>(boxes[i].x1);
      r.y1 = static_cast<uint16_t>(boxes[i].y1);
      FR_ENTRY& entry = i == 0 ? l.w->list[e] : l.w->list[l.n++];
      entry.flags = static_cast<uint16_t>(l.w->list[e].flags & kEnEdgeRow);
      entry.group = 0x1000;
      entry.rect = static_cast<uint16_t>(parts[i]);
      entry.spare = 0;
    }
    changed = true;
  }
  if (!changed) return;
  // The list again, by left edge.
  std::vector<SORT_ITEM> order;
  std::vector<FR_ENTRY> copy(l.w->list, l.w->list + l.n);
  for (int i = 0; i < l.n; ++i)
    order.push_back(SORT_ITEM{static_cast<uint32_t>(i), static_cast<uint32_t>(rect_box(l.w->rects[copy[i].rect]).x0)});
  heap_sort(0, static_cast<int32_t>(order.size()) - 1, order.data());
  for (int i = 0; i < l.n; ++i) {
    l.w->list[i] = copy[order[i].payload];
    l.w->list[i].flags &= static_cast<uint16_t>(~kEnLast);
  }
  l.w->list[l.n - 1].flags |= kEnLast;
}

namespace {

// A rule of the form rather than a character: a thin component wider than
// two characters whose rows, followed along the skew, lie wholly in the
// margin beside the field's own rows [top, bottom]. On a turned page the
// frame or underline of the field's box runs along the line and its
// bounding box, made taller by the turn, reaches into the margin band; kept,
// it would join the characters it lies over into one component.
bool rule_beside_rows(const FR_LOCAL& l, const HF_BOX& b, int top, int bottom) {
  const int wide = 2 * std::max<int>(1, l.s->char_width);
  if (b.width() <= wide) return false;
  const int s0 = l.f.skew_at(b.x0), s1 = l.f.skew_at(b.x1);
  const int drift = std::abs(s1 - s0);
  if (b.height() > drift + std::max(2, (bottom - top + 1) / 4)) return false;
  // The rows of a rule that follows the skew, taken back to the line's
  // first column.
  const int a = b.y0 - std::min(s0, s1), z = b.y1 - std::max(s0, s1);
  return std::max(a, z) < top || std::min(a, z) > bottom;
}

}  // namespace

int32_t fr_label_field(FR_LOCAL& l) {
  const HF_GEOMETRY& g = *l.g;
  HF_STATE& s = *l.s;
  glyphcore::WorkArea buffer(kLabelWork);
  if (!buffer) return static_cast<int32_t>(hf_fail(s, kLabelFunction, 0x501, kClassFailure, kStNoMemory));

  const int img_w = l.f.row_bytes * 8;
  const int span0 = std::max<int>(g.x, 0);
  const int span1 = std::min<int>(g.x + g.width - 1, img_w - 1);
  l.span_x0 = span0;
  l.span_x1 = span1;
  if (span1 < span0) {
    l.n = 0;
    return 0;
  }
  // The window reaches out to the field's limits, so that components that
  // cross the span's edges are seen whole and judged by the filter.
  const int wx0 = std::clamp<int>(std::min<int>(g.left_limit, span0), 0, span0);
  const int wx1 = std::clamp<int>(std::max<int>(g.right_limit, span1), span1, img_w - 1);
  const int sk0 = l.f.skew_at(span0), sk1 = l.f.skew_at(span1);
  const int top = l.top, bottom = l.top + g.height - 1;
  const int wy0 = std::max(0, top + std::min(sk0, sk1) - s.margin);
  const int wy1 = std::min(l.f.image_height - 1, bottom + std::max(sk0, sk1) + s.margin);
  l.n = 0;
  l.rects = 0;
  if (wy1 < wy0) return 0;

  FR_CHFRM_REQ q{};
  q.image = l.f.bits;
  q.words_per_row = static_cast<uint32_t>(l.f.row_bytes / 2);
  q.row_buffer = buffer.get();
  q.row_buffer_size = kLabelWork;
  q.x0 = static_cast<uint16_t>(wx0);
  q.y0 = static_cast<uint16_t>(wy0);
  q.width = static_cast<uint16_t>(wx1 - wx0 + 1);
  q.height = static_cast<uint16_t>(wy1 - wy0 + 1);
  q.label_limit = kFrRects;
  q.items = l.w->rects;
  const int found = fr_chfrm(&q);
  if (found < 0) return 1;
  l.rects = found;

  // Filter bits.
  unsigned filter = 0;
  const uint16_t cat = l.categories;
  if ((s.black_frame & 1) != 0 || (s.filter_options & 1) != 0 ||
      ((cat & (kCatKatakana | kCatAlphabet | kCatSymbol | kCatHyphen)) != 0 && s.search_mode == 0))
    filter |= 3;
  if ((s.mode & 0x0400) != 0) filter |= 4;
  if ((cat & (kCatKatakana | kCatAlphabet | kCatSymbol)) != 0) filter |= 8;
  if ((cat & (kCatKatakana | kCatSymbol)) != 0) filter |= 16;

  const int row0 = hf_row(s, 0), row1 = hf_row(s, 1), row29 = hf_row(s, 29), row30 = hf_row(s, 30),
            row33 = hf_row(s, 33);
  std::vector<SORT_ITEM> keep;
  keep.reserve(kFrEntries);
  for (int k = 0; k < found && static_cast<int>(keep.size()) < kFrEntries; ++k) {
    const HF_BOX b = rect_box(l.w->rects[k]);
    if (b.x1 < span0 || b.x0 > span1) continue;
    if (b.x0 < span0 && (span0 - b.x0) * 2 >= b.width()) continue;
    if (b.x1 > span1 && (b.x1 - span1) * 2 > b.width()) continue;
    const int sk = l.f.skew_at(box_cx(b));
    const int ftop = top + sk - s.margin, fbot = bottom + sk + s.margin;
    if (b.y1 < ftop || b.y0 > fbot) continue;
    if (rule_beside_rows(l, b, top, bottom)) continue;
    if (b.y0 < ftop) {
      const int over = ftop - b.y0, inside = b.y1 - ftop + 1;
      const bool spared = ((filter & 1) != 0 && over < row33) || ((filter & 8) != 0 && b.height() < row0) ||
                          ((filter & 4) != 0 && b.height() < row1);
      if (inside < over && inside < s.margin && !spared) continue;
    }
    if (b.y1 > fbot) {
      const int over = b.y1 - fbot, inside = fbot - b.y0 + 1;
      const bool spared = ((filter & 2) != 0 && over < row33) || ((filter & 16) != 0 && b.height() < row0);
      if (inside < over && inside < s.margin && !spared) continue;
    }
    if (b.width() < row29 && b.height() < row30) continue;
    if (b.width() * 8 < g.print_pitch && b.height() * 8 < g.print_pitch) continue;
    // Beyond the field's rows, in the margin the cut looks into, no printed
    // character has a part of its own thinner than a stroke: a kana's marks
    // and small strokes lie within its rows. There such a speck is noise in
    // a katakana field too; kept, it took a position of its own or hung
    // from the character above it (ｶ read as ﾀ).
    const int pitch = g.print_pitch != 0 ? g.print_pitch : g.kana_pitch;
    if ((b.y0 > bottom + sk || b.y1 < top + sk) && b.width() * 8 < pitch && b.height() * 8 < pitch) continue;
    keep.push_back(SORT_ITEM{static_cast<uint32_t>(k), static_cast<uint32_t>(b.x0)});
  }
  if (!keep.empty()) heap_sort(0, static_cast<int32_t>(keep.size()) - 1, keep.data());
  l.n = static_cast<int>(keep.size());
  for (int i = 0; i < l.n; ++i) {
    FR_ENTRY& e = l.w->list[i];
    e.rect = static_cast<uint16_t>(keep[i].payload);
    e.group = 0x1000;
    e.flags = 0;
    e.spare = 0;
    const HF_BOX b = rect_box(l.w->rects[e.rect]);
    if (b.y0 <= wy0 || b.y1 >= wy1) e.flags |= kEnEdgeRow;
  }
  if (l.n > 0) l.w->list[l.n - 1].flags |= kEnLast;
  recut_beyond_rows(l, top, bottom, buffer.get());
  return 0;
}

int fr_window_labels(const HF_FIELD& f, const HF_BOX& window, uint8_t* work, LABEL_ITEM*& items, uint8_t*& map) {
  // Labels first (255 of 10 bytes), then the two label rows, then the map.
  constexpr uint32_t kItemBytes = 2560;
  constexpr uint32_t kRowBytes = kWindowWork - kItemBytes;
  items = reinterpret_cast<LABEL_ITEM*>(work);
  map = work + kWindowWork;
  FR_LBLNG_REQ q{};
  q.image = f.bits;
  q.words_per_row = static_cast<uint32_t>(f.row_bytes / 2);
  q.label_map = map;
  q.row_buffer = work + kItemBytes;
  q.row_buffer_size = kRowBytes;
  q.x0 = static_cast<uint16_t>(window.x0);
  q.y0 = static_cast<uint16_t>(window.y0);
  q.width = static_cast<uint16_t>(window.width());
  q.height = static_cast<uint16_t>(window.height());
  q.label_limit = 255;
  q.items = items;
  return fr_lblng(&q);
}

int fr_label_of(const LABEL_ITEM* items, int n, const HF_BOX& b) {
  for (int k = 0; k < n; ++k)
    if (items[k].x0 == b.x0 && items[k].y0 == b.y0 && items[k].x1 == b.x1 && items[k].y1 == b.y1) return k + 1;
  return 0;
}

int32_t fr_relabel_window(const HF_FIELD& f, const HF_BOX& window, const HF_BOX* keep, int keep_count,
                          uint8_t* out, int out_row_bytes) {
  const int64_t pixels = int64_t{window.width()} * window.height();
  if (window.width() <= 0 || window.height() <= 0) return 1;
  if (pixels > kWindowPixels) return 1;
  glyphcore::WorkArea work(static_cast<size_t>(pixels) + kWindowWork);
  if (!work) return static_cast<int32_t>(kStNoMemory);
  LABEL_ITEM* items = nullptr;
  uint8_t* map = nullptr;
  const int n = fr_window_labels(f, window, static_cast<uint8_t*>(work.get()), items, map);
  if (n < 0) return static_cast<int32_t>(kStRelabel);
  bool chosen[256] = {};
  for (int j = 0; j < keep_count; ++j) chosen[fr_label_of(items, n, keep[j])] = true;
  chosen[0] = false;
  for (int y = 0; y < window.height(); ++y)
    for (int x = 0; x < window.width(); ++x)
      if (chosen[map[static_cast<size_t>(y) * window.width() + x]])
        plat::bits::set_w(out, static_cast<size_t>(out_row_bytes), x, y, true);
  return 0;
}
