// Jikan field segmentation: the passes of jkn_main.
//
// Index
//   rows and marks    row, jkn_ccb_mark, free_ccb, ccb_limit
//   pass 0            set_limits, label_window, select, group_lines,
//                     mark_between, first_cut
//   candidates        give_ccb (the candidate image, drawn and cut)
//   pitch             current_pitch, piece_count
//   division          divide, cut_columns, cut_path
//   pass 1            check_decisions
//   odd passes        check_pieces
//   closing           closing
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <iterator>

#include "Moji_Recog/src/common/param_row.h"
#include "Moji_Recog/src/ctl/params.h"
#include "Moji_Recog/src/ctl/workmem.h"
#include "Moji_Recog/src/glyphcore.h"
#include "Moji_Recog/src/hfld/chrcut.h"
#include "Moji_Recog/src/hfld/frcut.h"
#include "Moji_Recog/src/jikan/jikan.h"
#include "Moji_Recog/src/tagen/tagen.h"
#include "platform/bitimage.h"

namespace glyphcore {
namespace {

// The arguments of one pass, as the caller gives them.
struct Pass {
  FLDFMT* field;
  CCB* ccbs;
  uint16_t* bits;
  int row_bytes;
  int left, right, centre, height, image_height, image_right;
  const int16_t* skew;
  SORT_ITEM* sort;
  uint32_t sort_items;
  JKN_CONTEXT* c;
  int x_resolution, y_resolution;

  int row(int r) const { return le16(c->parameters + r * kParamRowSize + 18); }
  int skew_at(int x) const {
    if (skew == nullptr) return 0;
    const int last = std::max(image_right, 0) / 16;
    return skew[std::clamp(x / 16, 0, last)];
  }
  // The line's centre row at a column.
  int centre_at(int x) const { return centre + skew_at(x) - skew_at(left); }
  HF_FIELD image() const {
    HF_FIELD f;
    f.bits = reinterpret_cast<const uint8_t*>(bits);
    f.row_bytes = row_bytes;
    f.image_height = image_height;
    return f;
  }
};

int box_width(const JKN_BOX& b) { return b.right - b.left + 1; }
int box_height(const JKN_BOX& b) { return b.bottom - b.top + 1; }
// Products of table values and sizes are taken in 64 bits: a table from the
// settings may hold any 16-bit value.
int round_div(int64_t a, int64_t b) {
  return b <= 0 ? 0 : static_cast<int>(std::clamp<int64_t>((a + b / 2) / b, INT32_MIN, INT32_MAX));
}

const uint8_t* code_row(int code) { return jkn_code_tbl.data() + 12 * (code & 0xFF); }
int code_word(int code, int word) { return static_cast<int16_t>(le16(code_row(code) + 2 * word)); }
bool code_in_use(int code) { return (code & 0xFF) != 0 && code_word(code, 0) == (code & 0xFF); }
uint16_t code_flags(int code) { return code_in_use(code) ? static_cast<uint16_t>(code_word(code, 5)) : 0; }

// The CCBs of the field: FLDFMT +8 of them, or fewer when one before is
// marked the field's last.
int ccb_limit(const FLDFMT& f, const CCB* ccbs) {
  const int n = std::min<int>(f.positions, kFieldPositionLimit);
  for (int i = 0; i < n; ++i)
    if ((ccbs[i].state & kCcbLastOfField) != 0) return i + 1;
  return n;
}

int free_ccb(const Pass& p) {
  for (int i = 0; i < p.c->characters; ++i)
    if (p.c->ccb_used[i] == 0) return i;
  return -1;
}

int new_box(JKN_CONTEXT& c, const JKN_BOX& b) {
  if (c.boxes >= kJknBoxes) return -1;
  c.box[c.boxes] = b;
  return c.boxes++;
}

int new_link(JKN_CONTEXT& c, uint16_t id, int box) {
  if (c.links >= kJknLinks) return -1;
  JKN_LINK& l = c.link[c.links];
  l = JKN_LINK{id, kJlInUse, 1, -1, static_cast<int16_t>(box), -1, 0};
  return c.links++;
}

// ---------------------------------------------------------------------------
// Pass 0
// ---------------------------------------------------------------------------

// The field's class flags and the size limits the allowed codes change.
void set_limits(const Pass& p) {
  JKN_CONTEXT& c = *p.c;
  const CCB& first = p.ccbs[0];
  const uint8_t* kinds = moji_kind_table(0x60, first.dic);
  const uint32_t mask = tagen_ccb_rd_mod(&first);
  int min_w = p.row(11), min_h = p.row(12), factor = 100;
  c.class_flags = 0;
  for (int code = 1; code < 256; ++code) {
    if (!code_in_use(code)) continue;
    const bool allowed = (kinds != nullptr && (kinds[code] & mask) != 0 && (first.mode & kModeRestricted) == 0) ||
                         search_moji_list(0x60, static_cast<uint32_t>(code), first.restriction) != nullptr;
    if (!allowed) continue;
    c.class_flags = static_cast<uint16_t>(c.class_flags | code_flags(code));
    // A code's smallest sizes are sizes it may have: the "not above" tests
    // below must let them through.
    if (code_word(code, 2) > 0) min_w = std::min(min_w, code_word(code, 2) * p.x_resolution / 240 - 1);
    if (code_word(code, 3) > 0) min_h = std::min(min_h, code_word(code, 3) * p.y_resolution / 240 - 1);
    factor = std::max(factor, code_word(code, 4));
  }
  c.min_width = static_cast<uint16_t>(std::max(min_w, 0));
  c.min_height = static_cast<uint16_t>(std::max(min_h, 0));
  c.narrow_ref = static_cast<uint16_t>(int64_t{p.row(18)} * factor / 100);
  c.narrow_own = static_cast<uint16_t>(int64_t{p.row(19)} * factor / 100);
  c.thin_limit = static_cast<uint16_t>((c.class_flags & kJcBar) != 0 ? p.row(14) : p.row(13));
}

// The components below the noise size come out of the segment count too,
// marked, so that periods and commas reach the selection.
constexpr uint16_t kNoiseMark = 0x8000;

// Labels the widened window into candidate boxes; their count or -1.
int label_window(const Pass& p) {
  JKN_CONTEXT& c = *p.c;
  const int half = p.height / 2;
  const int c_left = p.centre;
  const int c_right = p.centre_at(p.right);
  c.win_left = std::max(p.left - p.row(7), 0);
  c.win_right = std::min(p.right + p.row(7), std::min(p.image_right, p.row_bytes * 8 - 1));
  c.win_top = std::max(std::min(c_left, c_right) - half, 0);
  c.win_bottom = std::min(std::max(c_left, c_right) + half, p.image_height - 1);
  if (c.win_right < c.win_left || c.win_bottom < c.win_top) return 0;
  const uint16_t w = static_cast<uint16_t>(c.win_right - c.win_left + 1);
  const uint16_t h = static_cast<uint16_t>(c.win_bottom - c.win_top + 1);

  WorkArea area(sizeof(LABEL_ITEM) * kJknBoxes * 2);
  if (!area) return -1;
  LABEL_ITEM* out = static_cast<LABEL_ITEM*>(area.get());
  LABEL_ITEM* map = out + kJknBoxes;
  bool mapped = false;
  int n;
  const bool merge = (p.field->kind & 0xFC) == 0x60 && (p.field->rcg_flags & 0x0008) == 0;
  if (merge) {
    uint16_t we = 0, he = 0;
    n = count_moji_segment(p.bits, static_cast<uint32_t>(p.row_bytes), static_cast<uint16_t>(c.win_left),
                           static_cast<uint16_t>(c.win_top), w, h, kJknBoxes, static_cast<uint16_t>(p.row(15)),
                           static_cast<uint16_t>(p.row(16)), static_cast<uint16_t>(p.row(20)),
                           static_cast<uint16_t>(p.row(21)), static_cast<uint16_t>(p.row(22)),
                           static_cast<uint16_t>(p.row(24)), static_cast<uint16_t>(p.row(25)),
                           static_cast<uint16_t>(p.row(27)), static_cast<uint16_t>(p.row(28)), &we, &he,
                           kNoiseMark, out, map);
    if (n < 0) return -1;
    mapped = true;
    c.segmented = true;
    // The count measures its segments, and a second text line in the window
    // chains them across both lines into blocks that are two lines high:
    // the sizes are measured the count's way over the components above
    // the noise size instead.
    uint16_t widths[kJknBoxes], heights[kJknBoxes];
    uint32_t live = 0;
    for (int i = 0; i < n && i < kJknBoxes; ++i) {
      const int cw = map[i].x1 - map[i].x0 + 1, ch = map[i].y1 - map[i].y0 + 1;
      if (cw <= p.row(15) && ch <= p.row(16)) continue;
      widths[live] = static_cast<uint16_t>(cw);
      heights[live++] = static_cast<uint16_t>(ch);
    }
    we = segment_extent_estimate(widths, live, static_cast<uint32_t>(std::max(p.row(27), 0)));
    he = segment_extent_estimate(heights, live, static_cast<uint32_t>(std::max(p.row(28), 0)));
    // Measured sizes replace the reference ones when they look like a
    // character's.
    if (we != 0 && he != 0 && he * 100 / we <= p.row(32)) {
      c.ref_width = we;
      c.ref_height = he;
    }
  } else {
    constexpr uint32_t kRowBuffer = 0x8000;
    WorkArea rows(kRowBuffer);
    if (!rows) return -1;
    FR_CHFRM_REQ q{};
    q.image = p.bits;
    q.words_per_row = static_cast<uint32_t>(p.row_bytes / 2);
    q.row_buffer = rows.get();
    q.row_buffer_size = kRowBuffer;
    q.x0 = static_cast<uint16_t>(c.win_left);
    q.y0 = static_cast<uint16_t>(c.win_top);
    q.width = w;
    q.height = h;
    q.label_limit = kJknBoxes;
    q.items = out;
    n = fr_chfrm(&q);
    if (n < 0) return -1;
  }
  // Every component keeps its own box, so that the text lines are told
  // apart; the merge map's links name the segment it belongs to.
  c.boxes = 0;
  for (int i = 0; i < n && i < kJknBoxes; ++i) {
    const LABEL_ITEM& it = mapped ? map[i] : out[i];
    int root = i;
    for (int guard = 0; mapped && map[root].label != 0xFFFF && map[root].label < n && guard < kJknBoxes; ++guard)
      root = map[root].label;
    new_box(c, JKN_BOX{0, it.x0, it.y0, it.x1, it.y1, static_cast<uint16_t>(root)});
  }
  return c.boxes;
}

uint16_t kind_of(const JKN_CONTEXT& c, const JKN_BOX& b) {
  const int w = box_width(b), h = box_height(b);
  const bool narrow = int64_t{w} * 100 < int64_t{c.narrow_own} * h ||
                      (c.ref_height != 0 && int64_t{w} * 100 < int64_t{c.narrow_ref} * c.ref_height);
  return narrow ? kJbNarrow : kJbWide;
}

// Rejects the components off the text line, groups the rest into text lines
// and keeps the group nearest the expected centre; the number kept.
int select(const Pass& p, int first, int last) {
  JKN_CONTEXT& c = *p.c;
  const int half = p.height / 2;
  const int64_t tall = int64_t{c.ref_height} * p.row(17) / 100;
  int groups = 0, prev_h = 0;
  int group_cy[kJknGroups], group_cx[kJknGroups];
  // Components in the order a raster scan meets them, so that the text
  // lines come one after the other.
  uint16_t order[kJknBoxes];
  for (int i = first; i < last; ++i) order[i - first] = static_cast<uint16_t>(i);
  std::stable_sort(order, order + (last - first), [&c](uint16_t a, uint16_t b) {
    return c.box[a].top != c.box[b].top ? c.box[a].top < c.box[b].top : c.box[a].left < c.box[b].left;
  });
  for (int o = 0; o < last - first; ++o) {
    JKN_BOX& b = c.box[order[o]];
    const int w = box_width(b), h = box_height(b);
    const int cx = (b.left + b.right) / 2, cy = (b.top + b.bottom) / 2;
    uint16_t reason = 0;
    if (b.left <= c.win_left || b.right >= c.win_right || b.top <= c.win_top || b.bottom >= c.win_bottom)
      reason = kJbTouchesWindow;
    else if (w <= c.min_width || (c.ref_height != 0 && h <= c.min_height && w < int64_t{c.thin_limit} * c.ref_height / 100))
      reason = kJbTooSmall;
    else if (c.ref_height != 0 && h > tall)
      reason = kJbTooTall;
    else if (cx < p.left || cx > p.right || std::abs(cy - p.centre_at(cx)) > half)
      reason = kJbOffLine;
    if (reason != 0) {
      b.flags = static_cast<uint16_t>(kJbRejected | reason | (h > tall && c.ref_height != 0 ? kJbTall : 0));
      continue;
    }
    const int limit = c.ref_height != 0 ? c.ref_height : std::max(h, prev_h);
    // A line is measured from its first component: measured from the one
    // before, the commas and periods that hang below one line chain it to
    // the next line down.
    if (groups == 0 || std::abs(cy - group_cy[groups - 1]) > limit) {
      if (groups == kJknGroups) {
        b.flags = kJbRejected | kJbOtherLine;
        continue;
      }
      group_cy[groups] = cy;
      group_cx[groups] = cx;
      ++groups;
    }
    b.flags = static_cast<uint16_t>(groups);
    prev_h = h;
  }
  if (groups == 0) return 0;
  int best = 1, best_d = 0x7FFFFFFF;
  for (int g = 0; g < groups; ++g) {
    const int d = std::abs(group_cy[g] - p.centre_at(group_cx[g]));
    if (d < best_d) {
      best_d = d;
      best = g + 1;
    }
  }
  int kept = 0;
  for (int i = first; i < last; ++i) {
    JKN_BOX& b = c.box[i];
    if ((b.flags & kJbRejected) != 0) continue;
    if (b.flags != best) {
      b.flags = kJbRejected | kJbOtherLine;
      continue;
    }
    b.flags = kind_of(c, b);
    ++kept;
  }
  return kept;
}

// Joins the kept components of one segment into one candidate box each
// (appended to the table; the components are then absorbed); the number of
// candidates, or -1 when the table is full.
//
// The segment count groups by columns alone, so a second text line in the
// window chains its groups across both lines: a glyph of the other line
// overlaps one of this line and the next, and whole characters of this line
// end up in one segment. Within a segment the kept components are therefore
// grouped again among themselves, by the count's own two rules: they join
// when they overlap by the overlap share or lie closer than the gap limit,
// or when a component's centre lies within the pitch threshold of its
// group's left edge.
int join_segments(const Pass& p, int n) {
  JKN_CONTEXT& c = *p.c;
  uint16_t order[kJknBoxes];
  int m = 0;
  for (int i = 0; i < n; ++i)
    if ((c.box[i].flags & kJbRejected) == 0) order[m++] = static_cast<uint16_t>(i);
  auto root_of = [&c, n](int i) { return c.box[i].root < n ? c.box[i].root : i; };
  std::stable_sort(order, order + m, [&](uint16_t a, uint16_t b) {
    const int ra = root_of(a), rb = root_of(b);
    return ra != rb ? ra < rb : c.box[a].left < c.box[b].left;
  });
  // The count's pitch threshold, from this line's components alone.
  uint16_t widths[kJknBoxes];
  for (int o = 0; o < m; ++o) widths[o] = static_cast<uint16_t>(box_width(c.box[order[o]]));
  const int64_t threshold =
      c.segmented ? int64_t{segment_extent_estimate(widths, static_cast<uint32_t>(m), static_cast<uint32_t>(p.row(27)))} *
                        p.row(24) / 100
                  : 0;
  int made = 0, head = -1, head_root = -1;
  for (int o = 0; o < m; ++o) {
    JKN_BOX& b = c.box[order[o]];
    const int r = root_of(order[o]);
    bool joins = false;
    if (head >= 0 && r == head_root) {
      const JKN_BOX& u = c.box[head];
      if (b.left <= u.right) {
        const int lo = std::max(u.left, b.left), hi = std::min(u.right, b.right);
        const int64_t overlap = std::abs(hi - lo + 1);
        const int narrow = std::min(box_width(u), box_width(b));
        joins = overlap * 100 >= int64_t{narrow} * p.row(25);
      } else {
        joins = b.left - u.right - 1 < p.row(22);
      }
      joins = joins || (b.left + b.right) / 2 < u.left + threshold;
    }
    if (!joins) {
      head = new_box(c, JKN_BOX{0, b.left, b.top, b.right, b.bottom, static_cast<uint16_t>(r)});
      if (head < 0) return -1;
      head_root = r;
      ++made;
    } else {
      JKN_BOX& u = c.box[head];
      u.left = std::min(u.left, b.left);
      u.top = std::min(u.top, b.top);
      u.right = std::max(u.right, b.right);
      u.bottom = std::max(u.bottom, b.bottom);
    }
    b.flags = kJbRejected;  // absorbed into its candidate
  }
  // A piece wholly inside another candidate's box (the dot of a dotted
  // zero, below the segment count's noise size) belongs to it.
  for (int i = n; i < c.boxes; ++i) {
    const JKN_BOX& b = c.box[i];
    for (int j = n; j < c.boxes; ++j) {
      const JKN_BOX& o = c.box[j];
      if (j == i || (o.flags & kJbRejected) != 0) continue;
      if (b.left >= o.left && b.right <= o.right && b.top >= o.top && b.bottom <= o.bottom &&
          box_width(o) * box_height(o) > box_width(b) * box_height(b)) {
        c.box[i].flags = kJbRejected;
        --made;
        break;
      }
    }
  }
  for (int i = n; i < c.boxes; ++i)
    if ((c.box[i].flags & kJbRejected) == 0) c.box[i].flags = kind_of(c, c.box[i]);
  return made;
}

// The row of the line through the centres of two neighbours at a column,
// the slope taken as a whole number (truncated).
int neighbour_line(const JKN_BOX& pb, const JKN_BOX& nb, int x) {
  const int x1 = (pb.left + pb.right) / 2, y1 = (pb.top + pb.bottom) / 2;
  const int x2 = (nb.left + nb.right) / 2, y2 = (nb.top + nb.bottom) / 2;
  // Neighbours with one centre column count as level.
  const int slope = x2 != x1 ? (y2 - y1) / (x2 - x1) : 0;
  return y1 + slope * (x - x1);
}

// Periods and commas between neighbours, over the link records in order.
void mark_between(const Pass& p) {
  JKN_CONTEXT& c = *p.c;
  for (int a = c.first_link; a >= 0; a = c.link[a].next) {
    const int m = c.link[a].next;
    if (m < 0) break;
    const int z = c.link[m].next;
    if (z < 0) break;
    JKN_BOX& pb = c.box[c.link[a].box];
    JKN_BOX& mb = c.box[c.link[m].box];
    JKN_BOX& nb = c.box[c.link[z].box];
    if ((mb.flags & kJbRejected) != 0) continue;
    const int w = box_width(mb), h = box_height(mb);
    if (int64_t{w} * 100 > int64_t{p.row(29)} * h || int64_t{h} * 100 > int64_t{p.row(30)} * w) continue;
    if (mb.top <= neighbour_line(pb, nb, mb.left)) continue;
    if (3 * h < 2 * box_height(pb) && 3 * h < 2 * box_height(nb)) {
      mb.flags = static_cast<uint16_t>(mb.flags | kJbMark);
      nb.flags = static_cast<uint16_t>(nb.flags | kJbMarkLeft);
      pb.flags = static_cast<uint16_t>(pb.flags | kJbMarkRight);
    } else {
      mb.flags = kJbRejected | kJbOffLine;
    }
  }
}

// ---------------------------------------------------------------------------
// The candidate image
// ---------------------------------------------------------------------------

// Draws the components that lie wholly inside the box (the candidate's own:
// a neighbour reaching in is cut by the window) into an image of the box
// and cuts it through chr_imgnml. 0, -1 no memory, -2 drawing failed.
int draw_and_cut(const Pass& p, CCB& ccb, const JKN_BOX& b) {
  const int w = box_width(b), h = box_height(b);
  const int out_bytes = (w + 15) / 16 * 2;
  WorkArea out(static_cast<size_t>(out_bytes) * h);
  if (!out) return -1;
  std::memset(out.get(), 0, static_cast<size_t>(out_bytes) * h);
  const HF_FIELD f = p.image();
  const HF_BOX window{std::max(b.left - 1, 0), std::max(b.top - 1, 0),
                      std::min(b.right + 1, p.row_bytes * 8 - 1), std::min(b.bottom + 1, p.image_height - 1)};
  const int64_t pixels = int64_t{window.width()} * window.height();
  if (pixels > kWindowPixels) return -2;
  WorkArea work(static_cast<size_t>(pixels) + kWindowWork);
  if (!work) return -1;
  LABEL_ITEM* items = nullptr;
  uint8_t* map = nullptr;
  const int n = fr_window_labels(f, window, static_cast<uint8_t*>(work.get()), items, map);
  if (n < 0) return -2;
  bool own[256] = {};
  for (int k = 0; k < n && k < 255; ++k)
    own[k + 1] = items[k].x0 >= b.left && items[k].x1 <= b.right && items[k].y0 >= b.top && items[k].y1 <= b.bottom;
  uint8_t* img = static_cast<uint8_t*>(out.get());
  for (int y = b.top; y <= b.bottom; ++y)
    for (int x = b.left; x <= b.right; ++x)
      if (own[map[static_cast<size_t>(y - window.y0) * window.width() + (x - window.x0)]])
        plat::bits::set_w(img, static_cast<size_t>(out_bytes), x - b.left, y - b.top, true);
  ccb.image_state = static_cast<uint16_t>(ccb.image_state & ~kImageFormBits & ~kImageReady);
  ccb.mode = static_cast<uint16_t>(ccb.mode | kCutContinues);
  const int form = tagen_img_mode(&ccb);
  if (form == 0) return 0;
  // The cut reads the box from the drawn image, whose corner is the box's.
  ccb.ink[0] = 0;
  ccb.ink[1] = 0;
  CHR_CUT cut{&ccb, img, static_cast<uint16_t>(out_bytes), static_cast<uint16_t>(form), static_cast<uint16_t>(h)};
  const uint32_t rc = chr_imgnml(&cut);
  ccb.ink[0] = b.left;
  ccb.ink[1] = b.top;
  return rc == 0 ? 0 : (rc == kCutNoMemory ? -1 : -2);
}

// Gives the candidate of a link record the next free CCB with its image; the
// record then waits for a decision. A candidate without a free CCB gets none.
void give_ccb(const Pass& p, int li) {
  JKN_CONTEXT& c = *p.c;
  JKN_LINK& l = c.link[li];
  const int k = free_ccb(p);
  if (k < 0) {
    // Nothing more can be done for it.
    l.state = static_cast<uint16_t>(l.state | kJlDecided);
    return;
  }
  const JKN_BOX& b = c.box[l.box];
  CCB& ccb = p.ccbs[k];
  c.ccb_used[k] = 1;
  ++c.ccbs_written;
  l.ccb = static_cast<int16_t>(k);
  l.state = static_cast<uint16_t>(l.state | kJlHoldsCcb | kJlWaiting);
  l.count = 1;
  jkn_ccb_mark(ccb, "IF", b.left, b.top, box_width(b), box_height(b));
  ccb.decided_count = 0;
  ccb.alt_count = 0;
  if (draw_and_cut(p, ccb, b) != 0) jkn_ccb_mark(ccb, "INF", b.left, b.top, box_width(b), box_height(b));
}

void release_ccb(const Pass& p, JKN_LINK& l) {
  if (l.ccb >= 0) {
    jkn_ccb_mark(p.ccbs[l.ccb], "I");
    p.ccbs[l.ccb].state = static_cast<uint16_t>(p.ccbs[l.ccb].state & ~kCcbImage);
    p.c->ccb_used[l.ccb] = 0;
    --p.c->ccbs_written;
  }
  l.ccb = -1;
  l.state = static_cast<uint16_t>(l.state & ~(kJlHoldsCcb | kJlWaiting));
}

// ---------------------------------------------------------------------------
// Pitch
// ---------------------------------------------------------------------------

int average_width(const JKN_CONTEXT& c) {
  if (c.accepted != 0) return static_cast<int>((c.width_sum + c.accepted / 2) / c.accepted);
  return c.carried;
}

void update_pitch(const Pass& p) {
  JKN_CONTEXT& c = *p.c;
  const int avg = average_width(c);
  if (avg > 0) {
    c.pitch = static_cast<uint16_t>(avg);
    c.pitch_estimated = false;
    return;
  }
  if (c.pitch != 0 && !c.pitch_estimated) return;
  int sum = 0, n = 0;
  for (int li = c.first_link; li >= 0; li = c.link[li].next) {
    const JKN_BOX& b = c.box[c.link[li].box];
    if ((b.flags & kJbRejected) != 0 || (b.flags & kJbMark) != 0) continue;
    sum += box_width(b);
    ++n;
  }
  c.pitch = static_cast<uint16_t>(
      std::clamp(n == 0 ? 1 : round_div(int64_t{sum} * p.row(33), int64_t{n} * 100), 1, int{UINT16_MAX}));
  c.pitch_estimated = true;
}

// The characters a wide candidate holds (at least 1).
int piece_count(const Pass& p, int li) {
  JKN_CONTEXT& c = *p.c;
  const JKN_LINK& l = c.link[li];
  const JKN_BOX& b = c.box[l.box];
  const int w = box_width(b);
  if ((c.class_flags & kJcSmallMark) != 0 && (b.flags & kJbMarkLeft) != 0 &&
      ((b.flags & kJbMarkRight) != 0 || l.next < 0)) {
    if (c.pitch_estimated) {
      c.pitch = static_cast<uint16_t>(std::max(round_div(w, 3), 1));
      c.pitch_estimated = false;
    }
    return 3;
  }
  return std::clamp(round_div(w, std::max<int>(c.pitch, 1)), 1, kJknCutLimit);
}

// ---------------------------------------------------------------------------
// Division
// ---------------------------------------------------------------------------

struct Profile {
  int top, bottom;
};

// White depth from the top and from the bottom of every column of the box.
void profiles(const Pass& p, const JKN_BOX& b, Profile* out) {
  const HF_FIELD f = p.image();
  const int h = box_height(b);
  for (int x = b.left; x <= b.right; ++x) {
    int t = 0;
    while (t < h && !f.ink(x, b.top + t)) ++t;
    int u = 0;
    while (u < h && !f.ink(x, b.bottom - u)) ++u;
    out[x - b.left] = Profile{t, u};
  }
}

// The cut columns of a division (box-relative), at most kJknCutLimit.
int cut_columns(const JKN_BOX& b, const Profile* pr, int pitch, int tolerance, int* cuts) {
  const int w = box_width(b);
  int n = 0, last = 0;
  while (n < kJknCutLimit && 2 * (w - last) >= 3 * pitch) {
    const int lo = std::max(last + pitch - tolerance, last + 1);
    const int hi = std::min(last + pitch + tolerance, w - 2);
    if (hi < lo) break;
    const int mid = (lo + hi) / 2;
    int best = lo, best_sum = -1;
    for (int x = lo; x <= hi; ++x) {
      const int s = pr[x].top + pr[x].bottom;
      if (x <= mid ? s >= best_sum : s > best_sum) {
        best_sum = s;
        best = x;
      }
    }
    cuts[n++] = best;
    last = best;
  }
  return n;
}

void whiten(const Pass& p, int x, int y) {
  if (x < 0 || y < 0 || x >= p.row_bytes * 8 || y >= p.image_height) return;
  plat::bits::set_w(reinterpret_cast<uint8_t*>(p.bits), static_cast<size_t>(p.row_bytes), x, y, false);
}

// Whitens a 4-connected run from (x1, y1) to (x2, y2) on adjacent rows (or
// one row): the components are labelled with 8 neighbours, so a path with a
// diagonal step would leave its two sides joined. The sideways part goes on
// the row where it cuts less ink.
void join_rows(const Pass& p, int x1, int y1, int x2, int y2) {
  const HF_FIELD f = p.image();
  const int lo = std::min(x1, x2), hi = std::max(x1, x2);
  int ink1 = 0, ink2 = 0;
  for (int x = lo; x <= hi; ++x) {
    ink1 += f.ink(x, y1);
    ink2 += f.ink(x, y2);
  }
  const int y = ink2 < ink1 ? y2 : y1;
  for (int x = lo; x <= hi; ++x) whiten(p, x, y);
  whiten(p, x1, y1);
  whiten(p, x2, y2);
}

// A 4-connected staircase from (ax, ay) down to (bx, by) along the straight
// line between them.
void staircase(const Pass& p, int ax, int ay, int bx, int by) {
  int cx = ax, cy = ay;
  whiten(p, cx, cy);
  const int dy = std::max(by - ay, 1);
  while (cy < by) {
    const int want = ax + (bx - ax) * (cy - ay) / dy;
    if (cx != want) cx += cx < want ? 1 : -1;
    else ++cy;
    whiten(p, cx, cy);
  }
  while (cx != bx) {
    cx += cx < bx ? 1 : -1;
    whiten(p, cx, cy);
  }
}

// Joins the traced ends (ax, ay) and (bx, by), by >= ay, by the 4-connected
// path, going down or sideways within `reach` columns of the ends, that
// whitens the least ink, and of those the one with the fewest sideways
// steps. Two glyphs kerned until they touch rarely leave a straight white
// column between their notches: one bulges past the other's tip (a round
// side beside the arm of a 3, a 2 or a 7), and the straight line between
// the ends then runs down a stroke. false when the band is too wide or no
// work area was had; the caller then draws the straight line.
bool cheapest_join(const Pass& p, const JKN_BOX& b, int ax, int ay, int bx, int by, int reach) {
  constexpr int kInk = 16;                 // one pixel of ink against sideways steps
  constexpr int kWidest = 128;             // columns of the band
  constexpr int64_t kLargest = 1 << 20;    // cells of the band
  const int lo = std::max<int>(b.left, std::min(ax, bx) - reach);
  const int hi = std::min<int>(b.right, std::max(ax, bx) + reach);
  const int m = hi - lo + 1, n = by - ay + 1;
  if (m <= 0 || m > kWidest || n <= 0 || int64_t{n} * m > kLargest || ax < lo || ax > hi || bx < lo || bx > hi)
    return false;
  // The costs of the row above, the sweeps from the left and from the
  // right with their entry columns, then per row and exit column the
  // column the path came down into the row at.
  WorkArea area(static_cast<size_t>(n) * m + sizeof(int) * 5 * static_cast<size_t>(m));
  if (!area) return false;
  int* above = static_cast<int*>(area.get());
  int* left = above + m;
  int* right = left + m;
  int* left_in = right + m;
  int* right_in = left_in + m;
  uint8_t* from = reinterpret_cast<uint8_t*>(right_in + m);
  const HF_FIELD f = p.image();
  constexpr int kFar = INT32_MAX / 4;
  for (int r = 0; r < n; ++r) {
    const int y = ay + r;
    auto enter = [&](int x) {
      const int before = r == 0 ? (x == ax - lo ? 0 : kFar) : above[x];
      return before >= kFar ? kFar : before + kInk * f.ink(lo + x, y);
    };
    for (int x = 0; x < m; ++x) {
      left[x] = enter(x);
      left_in[x] = x;
      const int step = x > 0 && left[x - 1] < kFar ? left[x - 1] + 1 + kInk * f.ink(lo + x, y) : kFar;
      if (step < left[x]) {
        left[x] = step;
        left_in[x] = left_in[x - 1];
      }
    }
    for (int x = m - 1; x >= 0; --x) {
      right[x] = enter(x);
      right_in[x] = x;
      const int step = x < m - 1 && right[x + 1] < kFar ? right[x + 1] + 1 + kInk * f.ink(lo + x, y) : kFar;
      if (step < right[x]) {
        right[x] = step;
        right_in[x] = right_in[x + 1];
      }
    }
    for (int x = 0; x < m; ++x) {
      const bool from_left = left[x] <= right[x];
      above[x] = from_left ? left[x] : right[x];
      from[static_cast<size_t>(r) * m + x] = static_cast<uint8_t>(from_left ? left_in[x] : right_in[x]);
    }
  }
  for (int r = n - 1, x = bx - lo; r >= 0; --r) {
    const int e = from[static_cast<size_t>(r) * m + x];
    for (int k = std::min(e, x); k <= std::max(e, x); ++k) whiten(p, lo + k, ay + r);
    x = e;
  }
  return true;
}

// Draws the white path of one cut at box-relative column `x`. `trail` has
// room for two columns per row of the box: the traced ends keep their paths
// there.
void cut_path(const Pass& p, const JKN_BOX& b, const Profile* pr, int x, int* trail) {
  const int w = box_width(b);
  const HF_FIELD f = p.image();
  // The ends: the deepest notches from the top and the bottom near the column.
  int xt = x, xb = x;
  for (int d = -p.row(1); d <= p.row(1); ++d) {
    const int k = x + d;
    if (k < 0 || k >= w) continue;
    if (pr[k].top > pr[xt].top) xt = k;
    if (pr[k].bottom > pr[xb].bottom) xb = k;
  }
  const int top_end = b.top + std::max(pr[xt].top - 1, 0);
  const int bottom_end = b.bottom - std::max(pr[xb].bottom - 1, 0);
  const int straight = p.row(6);
  if ((std::abs(xt - xb) <= straight && std::abs(top_end - bottom_end) <= straight) || bottom_end < top_end) {
    for (int y = b.top; y <= b.bottom; ++y) whiten(p, b.left + x, y);
    return;
  }
  // Trace each end into its notch: down (up) while a white pixel lies
  // below (above) within the row-4 reach. The column taken at each row is
  // kept: the cut follows the notch, not the column it started in.
  int* const down = trail;
  int* const up = trail + box_height(b);
  auto trace = [&](int& cx, int& cy, int step, int stop, int* kept) {
    kept[cy - b.top] = cx;
    while (cy != stop) {
      const int ny = cy + step;
      int found = -1;
      for (int d = 0; d <= p.row(4) && found < 0; ++d)
        for (int s : {cx + d, cx - d})
          if (found < 0 && s >= b.left && s <= b.right && !f.ink(s, ny)) found = s;
      if (found < 0) break;
      cx = found;
      cy = ny;
      kept[cy - b.top] = cx;
    }
  };
  int ax = b.left + xt, yt = top_end;
  int bx = b.left + xb, yb = bottom_end;
  trace(ax, yt, 1, yb, down);
  trace(bx, yb, -1, yt, up);
  // The columns above the top end and below the bottom end are white
  // already; the traced rows follow their notches; the path that cuts the
  // least ink joins the two traced ends.
  for (int y = b.top; y <= top_end; ++y) whiten(p, b.left + xt, y);
  for (int y = top_end; y < yt; ++y) join_rows(p, down[y - b.top], y, down[y + 1 - b.top], y + 1);
  for (int y = yb; y < bottom_end; ++y) join_rows(p, up[y - b.top], y, up[y + 1 - b.top], y + 1);
  for (int y = bottom_end; y <= b.bottom; ++y) whiten(p, b.left + xb, y);
  const int reach = p.row(2) + p.row(3);
  if (!cheapest_join(p, b, ax, yt, bx, yb, reach)) staircase(p, ax, yt, bx, yb);
}

// Relabels the divided box and gathers its components into the pieces
// between the cuts; false when a piece came out empty.
bool gather_pieces(const Pass& p, const JKN_BOX& b, const int* cuts, int n, JKN_BOX* pieces) {
  for (int k = 0; k <= n; ++k) pieces[k] = JKN_BOX{kJbNarrow, 0xFFFF, 0xFFFF, 0, 0, 0};
  const HF_FIELD f = p.image();
  const HF_BOX window{std::max(b.left - 1, 0), std::max(b.top - 1, 0),
                      std::min(b.right + 1, p.row_bytes * 8 - 1), std::min(b.bottom + 1, p.image_height - 1)};
  const int64_t pixels = int64_t{window.width()} * window.height();
  if (pixels > kWindowPixels) return false;
  WorkArea work(static_cast<size_t>(pixels) + kWindowWork);
  if (!work) return false;
  LABEL_ITEM* items = nullptr;
  uint8_t* map = nullptr;
  const int labels = fr_window_labels(f, window, static_cast<uint8_t*>(work.get()), items, map);
  if (labels < 0) return false;
  for (int k = 0; k < labels && k < 255; ++k) {
    const LABEL_ITEM& it = items[k];
    if (it.x0 < b.left || it.x1 > b.right || it.y0 < b.top || it.y1 > b.bottom) continue;
    const int cx = (it.x0 + it.x1) / 2 - b.left;
    int piece = 0;
    while (piece < n && cx >= cuts[piece]) ++piece;
    JKN_BOX& pc = pieces[piece];
    pc.left = std::min<uint16_t>(pc.left, it.x0);
    pc.top = std::min<uint16_t>(pc.top, it.y0);
    pc.right = std::max<uint16_t>(pc.right, it.x1);
    pc.bottom = std::max<uint16_t>(pc.bottom, it.y1);
  }
  for (int k = 0; k <= n; ++k)
    if (pieces[k].left == 0xFFFF) return false;
  return true;
}

// Divides the candidate of a link record into pieces with link records and
// CCBs of their own; false when the tables are full.
bool divide(const Pass& p, int li, int count) {
  JKN_CONTEXT& c = *p.c;
  const JKN_BOX b = c.box[c.link[li].box];
  const int w = box_width(b);
  int tolerance = p.row(0);
  if (c.accepted == 0 || count == 2) tolerance = (3 * tolerance + 1) / 2;
  const int h = box_height(b);
  WorkArea area(sizeof(Profile) * w + sizeof(int) * (kJknCutLimit + 2 * h) + sizeof(JKN_BOX) * (kJknCutLimit + 1));
  if (!area) return false;
  Profile* pr = static_cast<Profile*>(area.get());
  int* cuts = reinterpret_cast<int*>(pr + w);
  int* trail = cuts + kJknCutLimit;
  JKN_BOX* pieces = reinterpret_cast<JKN_BOX*>(trail + 2 * h);
  profiles(p, b, pr);
  // A candidate split in two after its whole reading was rejected is
  // narrower than one and a half pitches: it is divided by its own halves.
  const bool split = (c.link[li].state & kJlSplit) != 0;
  const int pitch = split ? std::max(round_div(w, count), 1) : std::max<int>(c.pitch, 1);
  int n = cut_columns(b, pr, pitch, tolerance, cuts);
  bool cut = n > 0;
  if (cut) {
    for (int k = 0; k < n; ++k) cut_path(p, b, pr, cuts[k], trail);
    cut = gather_pieces(p, b, cuts, n, pieces);
  }
  if (!cut) {
    // The division failed: pieces of the pitch width, each rejected.
    n = std::clamp(round_div(w, pitch), 1, kJknCutLimit) - 1;
    const int piece_w = std::max(round_div(w, n + 1), 1);
    for (int k = 0; k <= n; ++k) {
      const int x0 = b.left + k * piece_w;
      const int x1 = k == n ? b.right : std::min<int>(b.right, x0 + piece_w - 1);
      pieces[k] = JKN_BOX{static_cast<uint16_t>(kJbNarrow), static_cast<uint16_t>(x0), b.top,
                          static_cast<uint16_t>(std::max(x0, x1)), b.bottom, 0};
    }
  }
  // The first piece keeps the record; the others follow it in the chain.
  const uint16_t id = c.link[li].id;
  int at = li;
  for (int k = 0; k <= n; ++k) {
    int rec = li;
    if (k == 0) {
      c.box[c.link[li].box] = pieces[0];
    } else {
      const int bi = new_box(c, pieces[k]);
      if (bi < 0) return false;
      rec = new_link(c, id, bi);
      if (rec < 0) return false;
      c.link[rec].next = c.link[at].next;
      c.link[at].next = static_cast<int16_t>(rec);
    }
    c.link[rec].state = static_cast<uint16_t>(kJlInUse | kJlPiece | (split ? kJlWasSplit : 0));
    c.link[rec].pitch = static_cast<uint16_t>(pitch);
    give_ccb(p, rec);
    if (!cut && c.link[rec].ccb >= 0) {
      const JKN_BOX& pb = c.box[c.link[rec].box];
      jkn_ccb_mark(p.ccbs[c.link[rec].ccb], "INF", pb.left, pb.top, box_width(pb), box_height(pb));
    }
    at = rec;
  }
  return true;
}

// ---------------------------------------------------------------------------
// Decisions
// ---------------------------------------------------------------------------

bool ccb_decided(const CCB& ccb) { return (ccb.state & kCcbDecided) != 0; }
bool ccb_rejected(const CCB& ccb) { return (ccb.state & kCcbRejected) != 0; }
int decided_code(const CCB& ccb) { return ccb.decided_count == 0 ? 0 : ccb.decided[0].code & 0xFF; }

void accept(JKN_CONTEXT& c, JKN_LINK& l, const CCB& ccb) {
  l.state = static_cast<uint16_t>((l.state | kJlDecided) & ~kJlWaiting);
  // Periods and commas join their neighbours and a dash is as wide as it
  // likes: their widths say nothing of the pitch.
  if ((code_flags(decided_code(ccb)) & (kJcNoAverage | kJcSmallMark | kJcBar)) != 0) return;
  ++c.accepted;
  c.width_sum += static_cast<uint32_t>(box_width(c.box[l.box]));
}

void drop_record(const Pass& p, JKN_LINK& l) {
  release_ccb(p, l);
  p.c->box[l.box].flags = static_cast<uint16_t>(kJbRejected | kJbOffLine);
  l.state = 0;
}

// The nearest record in use before or after a record whose box stands.
int standing_link(const JKN_CONTEXT& c, int from, bool forward) {
  int found = -1;
  if (forward) {
    for (int li = c.link[from].next; li >= 0 && found < 0; li = c.link[li].next)
      if ((c.link[li].state & kJlInUse) != 0 && (c.box[c.link[li].box].flags & kJbRejected) == 0) found = li;
    return found;
  }
  for (int li = c.first_link; li >= 0 && li != from; li = c.link[li].next)
    if ((c.link[li].state & kJlInUse) != 0 && (c.box[c.link[li].box].flags & kJbRejected) == 0) found = li;
  return found;
}

// The classifier sees the candidate's image cut and normalised: a period
// and a raised dot, a comma and an apostrophe, a dash and an overline or
// underscore look alike and are told apart only by where they stand on the
// line. Returns the code-table flag the candidate's place asks for: a small
// mark for a mark between neighbours or a candidate whose top lies below its
// neighbours' centre line, a bar for a flat candidate about that line; 0
// when its place says nothing.
uint16_t place_flag(const Pass& p, int li) {
  const JKN_CONTEXT& c = *p.c;
  const JKN_BOX& b = c.box[c.link[li].box];
  if ((c.class_flags & kJcSmallMark) != 0 && (b.flags & kJbMark) != 0) return kJcSmallMark;
  const int before = standing_link(c, li, false), after = standing_link(c, li, true);
  if (before < 0 || after < 0) return 0;
  const JKN_BOX& pb = c.box[c.link[before].box];
  const JKN_BOX& nb = c.box[c.link[after].box];
  const int line = neighbour_line(pb, nb, b.left);
  const int h = box_height(b), low = std::min(box_height(pb), box_height(nb));
  const int middle = (b.top + b.bottom) / 2;
  // A dash stands within the middle half of its neighbours' height, even
  // where its top lies below their centres; an overline or underscore at
  // their top or foot.
  if ((c.class_flags & kJcBar) != 0 && box_width(b) > h && 3 * h < 2 * low && 4 * std::abs(middle - line) <= low)
    return kJcBar;
  if ((c.class_flags & kJcSmallMark) != 0 && b.top > line) return kJcSmallMark;
  return 0;
}

// Codes whose cut and normalised image the classifier cannot tell from a
// separator of the kind `want`: for a period or comma the other lone dots
// and ticks (apostrophe, grave accent, the half-width middle dot, full stop
// and comma), for a dash the other lone strokes (overline, underscore, the
// prolonged sound mark). Only where they stand on the line tells them apart.
bool looks_like(int code, uint16_t want) {
  static constexpr uint8_t kDots[] = {0x7D, 0x79, 0x45, 0x41, 0x44};
  static constexpr uint8_t kStrokes[] = {0xA1, 0x6D, 0x58};
  const uint8_t c = static_cast<uint8_t>(code & 0xFF);
  if (want == kJcSmallMark) return std::find(std::begin(kDots), std::end(kDots), c) != std::end(kDots);
  if (want == kJcBar) return std::find(std::begin(kStrokes), std::end(kStrokes), c) != std::end(kStrokes);
  return false;
}

// Decides a classified candidate by its place: a code of the kind its place
// asks for comes first when it is one of the two best codes, or further down
// when only its look-alikes rank above it (their order among themselves is
// chance: a small comma may rank below an apostrophe and a middle dot), and
// a reject that the likeness caused is lifted. Past the second code a digit
// or letter ranked above the separator keeps the candidate from being one,
// so a speck the classifier takes for a character is never made a mark.
void decide_by_place(const Pass& p, int li) {
  CCB& ccb = p.ccbs[p.c->link[li].ccb];
  if (!ccb_decided(ccb) || ccb.decided_count == 0) return;
  const uint16_t want = place_flag(p, li);
  if (want == 0) return;
  const int n = std::min<int>(ccb.decided_count, 8);
  const bool first_looks = looks_like(ccb.decided[0].code, want);
  for (int k = 0; k < n; ++k) {
    if ((code_flags(ccb.decided[k].code & 0xFF) & want) != 0) {
      std::rotate(&ccb.decided[0], &ccb.decided[k], &ccb.decided[k + 1]);
      ccb.state = static_cast<uint16_t>(ccb.state & ~kCcbRejected);
      return;
    }
    if (k >= 1 && (!first_looks || !looks_like(ccb.decided[k].code, want))) return;
  }
}

// Pass 1: every record waiting for a decision against its CCB; true when
// some record is still undecided.
bool check_decisions(const Pass& p) {
  JKN_CONTEXT& c = *p.c;
  bool undecided = false;
  for (int li = c.first_link; li >= 0; li = c.link[li].next) {
    JKN_LINK& l = c.link[li];
    if ((l.state & kJlInUse) == 0 || (l.state & kJlDecided) != 0) continue;
    JKN_BOX& b = c.box[l.box];
    if ((l.state & kJlWaiting) != 0 && l.ccb >= 0) {
      CCB& ccb = p.ccbs[l.ccb];
      decide_by_place(p, li);
      // A mark read where only a mark can stand keeps its reading.
      const bool is_mark = (b.flags & kJbMark) != 0 ||
                           (ccb_decided(ccb) && !ccb_rejected(ccb) && place_flag(p, li) == kJcSmallMark &&
                            (code_flags(decided_code(ccb)) & kJcSmallMark) != 0);
      if (ccb_rejected(ccb) || !ccb_decided(ccb)) {
        if (is_mark) {
          drop_record(p, l);
          continue;
        }
        release_ccb(p, l);
        b.flags = static_cast<uint16_t>((b.flags & ~kJbLow) | kJbWide);
      } else {
        const bool small_mark = (code_flags(decided_code(ccb)) & kJcSmallMark) != 0;
        if (small_mark && !is_mark) {
          // A mark read where no mark can stand: the marks leave the list
          // and the first other candidate is taken. Dropping only the first
          // would let a period ranked above a comma make the speck a comma.
          int kept = 0;
          const int n = std::min<int>(ccb.decided_count, 8);
          for (int k = 0; k < n; ++k)
            if ((code_flags(ccb.decided[k].code & 0xFF) & kJcSmallMark) == 0) ccb.decided[kept++] = ccb.decided[k];
          for (int k = kept; k < 8; ++k) ccb.decided[k] = CCB_CODE{0, 0xFFFF};
          ccb.decided_count = static_cast<uint16_t>(kept);
          if (ccb.decided_count == 0) ccb.state = static_cast<uint16_t>(ccb.state | kCcbRejected);
        } else if (is_mark && !small_mark) {
          drop_record(p, l);
          continue;
        }
        if (ccb_rejected(ccb)) {
          release_ccb(p, l);
          b.flags = static_cast<uint16_t>((b.flags & ~kJbLow) | kJbWide);
        } else {
          accept(c, l, ccb);
          continue;
        }
      }
    }
    undecided = true;
  }
  return undecided;
}

// Whether a record is the only piece of its candidate.
bool sole_piece(const JKN_CONTEXT& c, int li) {
  for (int k = c.first_link; k >= 0; k = c.link[k].next)
    if (k != li && (c.link[k].state & kJlInUse) != 0 && c.link[k].id == c.link[li].id) return false;
  return true;
}

// Odd passes from 3: the pieces of divided candidates. 1 when failed pieces
// were merged, or a candidate rejected whole is to be split, for another
// division; else 0.
int check_pieces(const Pass& p) {
  JKN_CONTEXT& c = *p.c;
  bool failed_any = false;
  for (int li = c.first_link; li >= 0; li = c.link[li].next) {
    JKN_LINK& l = c.link[li];
    if ((l.state & kJlInUse) == 0 || (l.state & kJlDecided) != 0 || (l.state & kJlWaiting) == 0) continue;
    if (l.ccb < 0) continue;
    CCB& ccb = p.ccbs[l.ccb];
    // A dash divided off the digit it touched stands where a dash stands,
    // and is told from its look-alikes as an undivided one is.
    decide_by_place(p, li);
    const int limit = code_word(decided_code(ccb), 1);
    bool failed = ccb_rejected(ccb) || !ccb_decided(ccb);
    if (!failed && limit > 0 && ccb.decided[0].score > limit) {
      ccb.state = static_cast<uint16_t>(ccb.state | kCcbRejected);
      failed = true;
    }
    if (failed) {
      l.state = static_cast<uint16_t>(l.state | kJlRejected);
      failed_any = true;
    }
  }
  // A failed piece takes an accepted neighbour piece of its candidate down.
  for (int li = c.first_link; li >= 0; li = c.link[li].next) {
    JKN_LINK& l = c.link[li];
    if ((l.state & kJlRejected) == 0 || (l.state & kJlDecided) != 0) continue;
    const int nx = l.next;
    if (nx >= 0 && c.link[nx].id == l.id && (c.link[nx].state & (kJlRejected | kJlPiece)) == kJlPiece &&
        (c.link[nx].state & kJlWaiting) != 0 && (c.link[nx].state & kJlDecided) == 0) {
      c.link[nx].state = static_cast<uint16_t>(c.link[nx].state | kJlRejected);
      if (c.link[nx].ccb >= 0) p.ccbs[c.link[nx].ccb].state |= kCcbRejected;
    }
  }
  // Accepted pieces join the average.
  for (int li = c.first_link; li >= 0; li = c.link[li].next) {
    JKN_LINK& l = c.link[li];
    if ((l.state & kJlInUse) == 0 || (l.state & (kJlDecided | kJlRejected)) != 0 || (l.state & kJlWaiting) == 0)
      continue;
    if (l.ccb >= 0) accept(c, l, p.ccbs[l.ccb]);
  }
  bool differs = false;
  for (int li = c.first_link; li >= 0; li = c.link[li].next) {
    const JKN_LINK& l = c.link[li];
    if ((l.state & kJlRejected) != 0 && (l.state & kJlDecided) == 0 && l.pitch != average_width(c)) differs = true;
  }
  if (failed_any && differs) {
    // Merge each run of failed pieces of one candidate into a new candidate.
    for (int li = c.first_link; li >= 0; li = c.link[li].next) {
      JKN_LINK& l = c.link[li];
      if ((l.state & kJlRejected) == 0 || (l.state & kJlDecided) != 0) continue;
      JKN_BOX& b = c.box[l.box];
      release_ccb(p, l);
      int nx = l.next;
      while (nx >= 0 && c.link[nx].id == l.id && (c.link[nx].state & kJlRejected) != 0 &&
             (c.link[nx].state & kJlDecided) == 0) {
        JKN_LINK& m = c.link[nx];
        const JKN_BOX& mb = c.box[m.box];
        b.left = std::min(b.left, mb.left);
        b.top = std::min(b.top, mb.top);
        b.right = std::max(b.right, mb.right);
        b.bottom = std::max(b.bottom, mb.bottom);
        release_ccb(p, m);
        c.box[m.box].flags = kJbRejected;
        m.state = 0;
        l.next = m.next;
        nx = l.next;
      }
      b.flags = kJbWide;
      l.state = static_cast<uint16_t>(kJlInUse | kJlJoined | (l.state & kJlWasSplit));
    }
    return 1;
  }
  // A candidate read whole and rejected though it is a pitch wide or more
  // may be two narrow glyphs kerned until they touch (two 1s): counted by
  // the pitch it stays one character, and reading it whole again would only
  // repeat the reject. It is divided in two, once.
  bool split = false;
  for (int li = c.first_link; li >= 0; li = c.link[li].next) {
    JKN_LINK& l = c.link[li];
    if ((l.state & kJlRejected) == 0 || (l.state & (kJlDecided | kJlWasSplit)) != 0 || l.pitch == 0) continue;
    JKN_BOX& b = c.box[l.box];
    if (box_width(b) < l.pitch || !sole_piece(c, li)) continue;
    release_ccb(p, l);
    b.flags = kJbWide;
    l.state = kJlInUse | kJlJoined | kJlSplit;
    split = true;
  }
  // Failed pieces stay rejected; the rest is settled.
  for (int li = c.first_link; li >= 0; li = c.link[li].next) {
    JKN_LINK& l = c.link[li];
    if ((l.state & kJlRejected) != 0 && (l.state & kJlDecided) == 0) {
      l.state = static_cast<uint16_t>((l.state | kJlDecided) & ~kJlWaiting);
      if (l.ccb >= 0) p.ccbs[l.ccb].state |= kCcbRejected;
    }
  }
  return split ? 1 : 0;
}

// Even passes: candidates still to be cut get CCBs or are divided. -3 when
// CCBs were written, 0 when there was nothing to do, -2 when the tables ran
// full.
int division_pass(const Pass& p) {
  JKN_CONTEXT& c = *p.c;
  update_pitch(p);
  bool wrote = false;
  for (int li = c.first_link; li >= 0;) {
    JKN_LINK& l = c.link[li];
    const int next = l.next;
    const JKN_BOX& b = c.box[l.box];
    if ((l.state & kJlInUse) == 0 || (l.state & kJlDecided) != 0 || (b.flags & kJbRejected) != 0 ||
        (l.state & kJlWaiting) != 0) {
      li = next;
      continue;
    }
    int count = (b.flags & kJbLow) == kJbNarrow ? 1 : piece_count(p, li);
    if ((l.state & kJlSplit) != 0) count = std::max(count, 2);
    l.state = static_cast<uint16_t>(l.state & ~kJlJoined);
    if (count <= 1) {
      l.pitch = c.pitch;
      l.state = static_cast<uint16_t>(l.state | kJlPiece);
      give_ccb(p, li);
    } else if (!divide(p, li, count)) {
      return -2;
    }
    wrote = true;
    li = next;
  }
  return wrote ? -3 : 0;
}

// ---------------------------------------------------------------------------
// Closing
// ---------------------------------------------------------------------------

void swap_ccbs(CCB& a, CCB& b) {
  // Whole CCBs move; the field's-last mark stays with the place.
  const uint16_t la = a.state & kCcbLastOfField, lb = b.state & kCcbLastOfField;
  std::swap(a, b);
  a.state = static_cast<uint16_t>((a.state & ~kCcbLastOfField) | la);
  b.state = static_cast<uint16_t>((b.state & ~kCcbLastOfField) | lb);
}

int closing(const Pass& p, uint16_t* carried) {
  JKN_CONTEXT& c = *p.c;
  if (c.accepted != 0) {
    const int avg = average_width(c);
    *carried = static_cast<uint16_t>(*carried == 0 ? avg : (*carried + avg + 1) / 2);
  }
  if (p.row(31) != 0) {
    for (int k = 0; k < c.characters; ++k) {
      CCB& ccb = p.ccbs[k];
      if (c.ccb_used[k] != 0 && ccb_decided(ccb) && !ccb_rejected(ccb) &&
          (code_flags(decided_code(ccb)) & kJcBlankable) != 0)
        ccb.image_state |= kPosBlank;
    }
  }
  // Tall rejected candidates over the field get a rejected CCB, so the
  // result shows that something stood there.
  for (int i = 0; i < c.boxes; ++i) {
    const JKN_BOX& b = c.box[i];
    if ((b.flags & (kJbRejected | kJbTall)) != (kJbRejected | kJbTall)) continue;
    const int overlap = std::min<int>(b.right, p.right) - std::max<int>(b.left, p.left) + 1;
    if (int64_t{overlap} * 100 < int64_t{p.row(34)} * box_width(b)) continue;
    const int k = free_ccb(p);
    if (k < 0) break;
    c.ccb_used[k] = 1;
    jkn_ccb_mark(p.ccbs[k], "INF", b.left, b.top, std::min(box_width(b), 255), std::min(box_height(b), 255));
  }
  // The CCBs that received a candidate, ordered by their left edge.
  int used = 0;
  for (int k = 0; k < c.characters; ++k) {
    if (c.ccb_used[k] == 0) continue;
    if (k != used) {
      swap_ccbs(p.ccbs[used], p.ccbs[k]);
      std::swap(c.ccb_used[used], c.ccb_used[k]);
    }
    ++used;
  }
  for (int i = 1; i < used; ++i)
    for (int j = i; j > 0 && p.ccbs[j].cell[0] < p.ccbs[j - 1].cell[0]; --j) swap_ccbs(p.ccbs[j], p.ccbs[j - 1]);
  for (int k = 0; k < c.characters; ++k) p.ccbs[k].position = static_cast<uint16_t>(k + 1);
  // The rest are blank.
  int x, y, w, h;
  if (used > 0) {
    const CCB& last = p.ccbs[used - 1];
    x = last.cell[0], y = last.cell[1], w = last.cell[2], h = last.cell[3];
  } else {
    x = p.left;
    y = std::max(p.centre - p.height / 2, 0);
    w = std::min((p.right - p.left + 1) / std::max<int>(c.characters, 1), 255);
    h = std::min(p.height, 255);
  }
  for (int k = used; k < c.characters; ++k) jkn_ccb_mark(p.ccbs[k], "IBF", x, y, w, h);
  return 0;
}

// Pass 0: the first cut.
int first_cut(const Pass& p, uint32_t sequence, uint16_t* carried) {
  JKN_CONTEXT& c = *p.c;
  const uint8_t* parameters = c.parameters;
  std::memset(static_cast<void*>(&c), 0, sizeof c);
  c.parameters = parameters;
  c.first_link = -1;
  c.ref_width = static_cast<uint16_t>(p.row(9));
  c.ref_height = static_cast<uint16_t>(p.row(10));
  set_limits(p);
  if (sequence == 0) *carried = 0;
  c.carried = *carried;
  c.characters = static_cast<uint16_t>(ccb_limit(*p.field, p.ccbs));
  for (int k = 0; k < c.characters; ++k) {
    jkn_ccb_mark(p.ccbs[k], "I");
    p.ccbs[k].state = static_cast<uint16_t>(p.ccbs[k].state & ~kCcbImage);
  }

  const int n = label_window(p);
  if (n < 0) return -2;
  if (select(p, 0, n) == 0) return closing(p, carried);
  const int kept = join_segments(p, n);
  if (kept < 0 || kept > kJknLinks || static_cast<uint32_t>(kept) > p.sort_items) return -2;
  int m = 0;
  for (int i = n; i < c.boxes; ++i)
    if ((c.box[i].flags & kJbRejected) == 0) p.sort[m++] = SORT_ITEM{static_cast<uint32_t>(i), c.box[i].left};
  heap_sort(0, m - 1, p.sort);
  int prev = -1;
  for (int k = 0; k < m; ++k) {
    const int li = new_link(c, static_cast<uint16_t>(k), static_cast<int>(p.sort[k].payload));
    if (prev < 0) c.first_link = static_cast<int16_t>(li);
    else c.link[prev].next = static_cast<int16_t>(li);
    prev = li;
  }
  c.candidates = static_cast<uint16_t>(m);
  if ((c.class_flags & kJcSmallMark) != 0) mark_between(p);
  for (int li = c.first_link; li >= 0; li = c.link[li].next) {
    const JKN_BOX& b = c.box[c.link[li].box];
    if ((b.flags & kJbRejected) == 0 && ((b.flags & kJbLow) == kJbNarrow || (b.flags & kJbMark) != 0))
      give_ccb(p, li);
  }
  return -3;
}

}  // namespace

void jkn_ccb_mark(CCB& ccb, const char* letters, int x, int y, int width, int height) {
  for (const char* l = letters; *l != 0; ++l) {
    switch (*l) {
      case 'I':
        ccb.state &= 0x7FE4;
        ccb.image_state &= 0x3BFE;
        break;
      case 'B':
        ccb.image_state |= kPosBlank;
        break;
      case 'N':
        ccb.state |= kCcbRejected;
        ccb.image_state |= 0x0400;
        break;
      case 'E':
        ccb.state |= kCcbRejected;
        break;
      case 'L':
        ccb.image_state |= 0x4000;
        break;
      case 'R':
        ccb.image_state |= 0x8000;
        break;
      case 'F': {
        const uint16_t box[4] = {static_cast<uint16_t>(std::max(x, 0)), static_cast<uint16_t>(std::max(y, 0)),
                                 static_cast<uint16_t>(std::max(width, 0)), static_cast<uint16_t>(std::max(height, 0))};
        std::memcpy(ccb.cell, box, sizeof box);
        std::memcpy(ccb.ink, box, sizeof box);
        break;
      }
      default:
        break;
    }
  }
  ccb.state |= kCcbImage;
}

int jkn_main(uint32_t sequence, int pass, SORT_ITEM* sort, uint32_t sort_size, FLDFMT* field, CCB* ccbs,
             uint16_t* bits, int row_bytes, int left, int right, int centre, int field_height,
             int image_height, int /*image_left*/, int image_right, uint16_t /*class_value*/,
             const int16_t* skew, int x_resolution, int y_resolution, uint16_t* carried,
             JKN_CONTEXT* ctx) {
  if (field == nullptr || ccbs == nullptr || bits == nullptr || ctx == nullptr || carried == nullptr ||
      ctx->parameters == nullptr || sort == nullptr || row_bytes <= 0 || image_height <= 0)
    return -2;
  const Pass p{field, ccbs, bits, row_bytes, left, right, centre, field_height, image_height, image_right,
               skew, sort, static_cast<uint32_t>(sort_size / sizeof(SORT_ITEM)), ctx,
               x_resolution > 0 ? x_resolution : 240, y_resolution > 0 ? y_resolution : 240};
  if (pass == 0) return first_cut(p, sequence, carried);
  if (pass >= kJknLastPass) return closing(p, carried);
  if (pass == 1) {
    if (!check_decisions(p)) return closing(p, carried);
    return -3;
  }
  if (pass % 2 == 0) {
    const int rc = division_pass(p);
    return rc == 0 ? closing(p, carried) : rc;
  }
  if (check_pieces(p) != 0) return -4;
  // Candidates still to be cut (rejected in pass 1) go to the next division.
  for (int li = ctx->first_link; li >= 0; li = ctx->link[li].next) {
    const JKN_LINK& l = ctx->link[li];
    if ((l.state & kJlInUse) != 0 && (l.state & (kJlDecided | kJlWaiting)) == 0 &&
        (ctx->box[l.box].flags & kJbRejected) == 0)
      return -3;
  }
  return closing(p, carried);
}

}  // namespace glyphcore
