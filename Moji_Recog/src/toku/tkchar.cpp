// The per-character stage of the black-frame segmenter: gives each
// character component a CCB (by position with a fixed pitch, in reading
// order without one), sets the rest blank, takes the field's route and runs
// the two classification rounds: every kind of the route is tried and saved,
// one result is picked per character, characters touching the frame are
// re-checked, and the boxes of those not picked are adjusted for the second
// round.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <bit>
#include <cstdlib>
#include <cstring>

#include "Moji_Recog/src/bffld/bffld.h"
#include "Moji_Recog/src/ctl/params.h"
#include "Moji_Recog/src/field/fldrcg.h"
#include "Moji_Recog/src/hfld/chrcut.h"
#include "Moji_Recog/src/tagen/tagen.h"
#include "Moji_Recog/src/toku/toku.h"
#include "platform/bitimage.h"

namespace glyphcore {

int tk_rounds(const TK_CHAR_ARGS& a, int route);

namespace {

TkRoundsFn g_rounds = tk_rounds;
TkClassifyFn g_classify = tk_classify;

// The field's own image is cut again from the page; a field read straight
// from the page has nothing to restore and keeps its image.
uint32_t recut(IMGDESC* image) {
  if (image == nullptr || image->page_bits == nullptr || image->bits == nullptr ||
      static_cast<const void*>(image->bits) == image->page_bits)
    return 0;
  return field_image_cut(image, image->bits) == 0 ? 0 : 1;
}
TkRecutFn g_recut = recut;

constexpr uint16_t kTouchBits = kTkTouchLeft | kTkTouchTop | kTkTouchRight | kTkTouchBottom;
constexpr uint16_t kSizeBits = kTkWide | kTkNarrow | kTkTall | kTkLow;
constexpr uint16_t kDecision = kCcbRejected | kCcbDecided | kCcbError;

uint16_t clamp_size(int v) { return static_cast<uint16_t>(std::clamp(v, 1, 256)); }

void set_box(CCB& ccb, int x, int y, int w, int h) {
  const uint16_t box[4] = {static_cast<uint16_t>(std::max(x, 0)), static_cast<uint16_t>(std::max(y, 0)),
                           clamp_size(w), clamp_size(h)};
  std::memcpy(ccb.cell, box, sizeof box);
  std::memcpy(ccb.ink, box, sizeof box);
}

void give(CCB& ccb, const TK_COMP& c) {
  set_box(ccb, c.x0, c.y0, c.x1 - c.x0 + 1, c.y1 - c.y0 + 1);
  ccb.state = static_cast<uint16_t>(ccb.state & ~kCcbImage);
  ccb.image_state = static_cast<uint16_t>(ccb.image_state & ~kPosBlank);
}

void join(TK_COMP& a, const TK_COMP& b) {
  a.x0 = std::min(a.x0, b.x0);
  a.y0 = std::min(a.y0, b.y0);
  a.x1 = std::max(a.x1, b.x1);
  a.y1 = std::max(a.y1, b.y1);
  a.flags = static_cast<uint16_t>(a.flags | b.flags);
}

}  // namespace

TkRoundsFn set_tk_rounds(TkRoundsFn fn) {
  const TkRoundsFn old = g_rounds;
  g_rounds = fn != nullptr ? fn : tk_rounds;
  return old;
}

TkClassifyFn set_tk_classify(TkClassifyFn fn) {
  const TkClassifyFn old = g_classify;
  g_classify = fn != nullptr ? fn : tk_classify;
  return old;
}

TkRecutFn set_tk_recut(TkRecutFn fn) {
  const TkRecutFn old = g_recut;
  g_recut = fn != nullptr ? fn : recut;
  return old;
}

int tk_route(const CCB& ccb) {
  if ((ccb.state & 0x0110) != 0 || (ccb.char_flags & 0x0002) != 0 || (ccb.image_state & 0x0401) != 0) return -1;
  const bool dictionary = (ccb.mode & 0x0100) != 0;
  switch (ccb.kind & 0xFC) {
    case 0x60:
      if (dictionary) return 3;
      switch (ccb.cut_flags & 0x1C) {
        case 0:
          return 1;
        case 4:
          return 2;
        default:
          return -2;
      }
    case 0xA0:
      return dictionary ? 4 : 5;
    default:
      return -3;
  }
}

int tk_char_loop(const TK_CHAR_ARGS& a) {
  if (a.ccbs == nullptr || a.characters <= 0 || a.work == nullptr) return -13;
  const int positions = std::min(a.characters, kTkCharacters);
  // 1. Up to 136 components, by the edge the alignment reads from.
  const bool left_aligned = (a.ccbs[0].cut_flags & 0x03) == 1;
  TK_COMP comp[kTkCharacters];
  int m = std::min(a.count, kTkCharacters);
  std::copy(a.comp, a.comp + m, comp);
  std::stable_sort(comp, comp + m, [&](const TK_COMP& x, const TK_COMP& y) {
    return left_aligned ? x.x0 < y.x0 : x.x1 < y.x1;
  });
  bool given[kTkCharacters] = {};
  TK_COMP at[kTkCharacters] = {};
  if (a.pitch > 0) {
    // 2. Equal character boxes over the span; each component goes to the
    // box that holds its centre column, and those of one box are joined.
    const int span = a.right - a.left + 1;
    for (int k = 0; k < m; ++k) {
      const int cx = (comp[k].x0 + comp[k].x1) / 2;
      const int box = std::clamp((cx - a.left) * positions / std::max(span, 1), 0, positions - 1);
      if (given[box]) join(at[box], comp[k]);
      else at[box] = comp[k];
      given[box] = true;
    }
  } else {
    // 3. Consecutive CCBs in reading order; a right-aligned field fills
    // from the last CCB backwards.
    if (m > positions) {
      a.ccbs[positions - 1].image_state |= 0x0100;
      if (!left_aligned) std::copy(comp + (m - positions), comp + m, comp);
      m = positions;
    }
    for (int k = 0; k < m; ++k) {
      const int slot = left_aligned ? k : positions - m + k;
      at[slot] = comp[k];
      given[slot] = true;
    }
  }
  // 4, 5. Boxes of the given CCBs; the others are blank.
  bool first_blank = true;
  for (int step = 0; step < positions; ++step) {
    const int k = left_aligned ? step : positions - 1 - step;
    CCB& ccb = a.ccbs[k];
    if (given[k]) {
      give(ccb, at[k]);
      continue;
    }
    ccb.state |= kCcbImage;
    ccb.image_state |= kPosBlank;
    if (a.pitch > 0) continue;
    if (first_blank) {
      set_box(ccb, a.left, std::max(a.centre - a.height / 2, 0), (a.right - a.left + 1) / positions, a.height);
      first_blank = false;
    } else {
      const CCB& before = a.ccbs[left_aligned ? k - 1 : k + 1];
      std::memcpy(ccb.cell, before.cell, sizeof ccb.cell);
      std::memcpy(ccb.ink, before.ink, sizeof ccb.ink);
    }
  }
  std::copy(at, at + positions, a.work->chars);
  for (int k = 0; k < positions; ++k) a.work->given[k] = given[k] ? 1 : 0;
  // 6. The field's route and its row.
  int route = -1;
  for (int k = 0; k < positions; ++k) {
    const int r = tk_route(a.ccbs[k]);
    if (r == -1) continue;
    if (r < -1) return r;
    if (route != -1 && r != route) return -14;
    route = r;
  }
  if (route <= 0) return route;
  const uint8_t* row = nullptr;
  for (size_t i = 0; i + 10 <= tk_rcg_route.size() && tk_rcg_route[i] != 0xFF; i += 10)
    if (tk_rcg_route[i + 1] == route) {
      row = &tk_rcg_route[i];
      break;
    }
  if (row == nullptr) return -13;
  return g_rounds(a, route);
}


void tk_set_kind(CCB* ccbs, int count, int number, const uint8_t* want) {
  static constexpr struct {
    uint8_t kind, spacing;
  } kKinds[6] = {{0, 0}, {0x60, 3}, {0x60, 7}, {0x60, 0x1C}, {0xA0, 0}, {0xA0, 0}};
  if (number < 1 || number > 5) return;
  for (int k = 0; k < count; ++k) {
    if (want != nullptr && want[k] == 0) continue;
    CCB& c = ccbs[k];
    c.kind = static_cast<uint16_t>((c.kind & ~0xFCu) | kKinds[number].kind);
    c.cut_flags = static_cast<uint16_t>((c.cut_flags & 0xFF00u) | kKinds[number].spacing);
    c.mode = static_cast<uint16_t>(c.mode & ~kModeDictionary);
    if (number == 3) c.mode |= kModeDictionary;
    if (number == 4) c.mode |= ccb_dic_flag(c.kind, c.category, c.cut_flags, c.dic);
    c.state = static_cast<uint16_t>(c.state & ~kDecision);
    c.decided_count = c.alt_count = c.output_count = 0;
    c.raw.count = 0;
  }
}

void tk_state_move(CCB& c, TK_SLOT& s, bool save) {
  // One list of what a slot keeps, copied the way `save` says: fields by
  // value, arrays and the raw candidates byte for byte at the slot's size.
  const auto value = [save](auto& in_ccb, auto& in_slot) {
    if (save)
      in_slot = in_ccb;
    else
      in_ccb = in_slot;
  };
  const auto bytes = [save](void* in_ccb, void* in_slot, size_t size) {
    if (save)
      std::memcpy(in_slot, in_ccb, size);
    else
      std::memcpy(in_ccb, in_slot, size);
  };
  if (save) s.used = 1;
  value(c.state, s.state);
  value(c.mode, s.mode);
  value(c.image_state, s.image_state);
  value(c.kind, s.kind);
  value(c.cut_flags, s.cut_flags);
  bytes(c.cell, s.cell, sizeof s.cell);
  bytes(c.ink, s.ink, sizeof s.ink);
  value(c.decided_count, s.decided_count);
  value(c.alt_count, s.alt_count);
  bytes(c.decided, s.decided, sizeof s.decided);
  bytes(c.alternatives, s.alternatives, sizeof s.alternatives);
  bytes(reinterpret_cast<uint8_t*>(&c) + offsetof(CCB, raw), s.raw, sizeof s.raw);
  bytes(c.image, s.image, sizeof s.image);
  value(c.class_table, s.class_table);
}

uint32_t tk_classify(const TK_CHAR_ARGS& a, int kind) {
  const int positions = std::min(a.characters, kTkCharacters);
  if (kind >= 3) {
    // The whole field at once; CCBs already decided are passed over.
    a.ccbs[positions - 1].state |= kCcbLastOfField;
    return tagen_rcg(a.ccbs, a.image);
  }
  for (int k = 0; k < positions; ++k) {
    CCB& c = a.ccbs[k];
    if (tk_route(c) <= 0) continue;
    if (const int form = tagen_img_mode(&c); form != 0) {
      if (const uint32_t st = tagen_img_cut(&c, form, a.image); st != 0) return st;
    }
    if ((c.state & kCcbImage) != 0 || (c.image_state & kPosBlank) != 0) continue;
    const int x0 = c.cell[0], x1 = c.cell[0] + std::max<int>(c.cell[2], 1) - 1;
    c.decided_count = c.alt_count = 0;
    std::memset(c.decided, 0, sizeof c.decided);
    std::memset(c.alternatives, 0, sizeof c.alternatives);
    if (const uint32_t st = typank_read_alone(c, a.image, a.skew, x0, x1, c.cell[1] + c.cell[3] / 2); st != 0) return st;
  }
  return 0;
}

int tk_touch_pattern(uint16_t f) {
  const bool l = (f & kTkTouchLeft) != 0, t = (f & kTkTouchTop) != 0;
  const bool r = (f & kTkTouchRight) != 0, b = (f & kTkTouchBottom) != 0;
  const int n = l + t + r + b;
  if (n == 0) return 0;
  if (n == 1) return b ? 0x01 : r ? 0x02 : t ? 0x04 : 0x08;
  if (n == 2 && l && t) return 0x10;
  if (n == 2 && t && r) return 0x20;
  if (n == 2 && r && b) return 0x40;
  return 0x80;
}

namespace {

bool decided(const TK_SLOT& s) { return s.used != 0 && (s.state & (kCcbRejected | kCcbDecided)) == kCcbDecided; }
bool rejected(const TK_SLOT& s) { return s.used == 0 || (s.state & kCcbRejected) != 0 || s.decided_count == 0; }
bool by_dictionary(const TK_SLOT& s) { return s.used != 0 && (s.mode & kModeDictionary) != 0; }

// A result whose runner-up is close to its best counts as rejected.
bool doubtful(TK_SLOT& s) {
  if (rejected(s)) return true;
  if (s.decided_count >= 2 && s.decided[1].score * 2 < s.decided[0].score * 3) {
    s.state |= kCcbRejected;
    return true;
  }
  return false;
}

}  // namespace

int tk_pick(TK_SLOT* slots, const TK_COMP& comp, int round) {
  TK_SLOT& first = slots[3];
  TK_SLOT& second = slots[3 + 6];
  // 1. A divided piece stays rejected.
  if ((comp.flags & kTkDivided) != 0) {
    first.state |= kCcbRejected;
    if (first.used == 0) {
      first.used = 1;
      first.decided_count = 0;
    }
    return 3;
  }
  const bool touching = (comp.flags & kTouchBits) != 0;
  // 2. In the first round, a touching component of odd size, or a rejected
  // dictionary result, waits for the adjusted box.
  if (round == 0 && touching && (comp.flags & kSizeBits) != 0) return -1;
  if (round == 0 && by_dictionary(first) && rejected(first)) return -1;
  // 3. Without a dictionary result, the highest decided kind of the round.
  if (!by_dictionary(first)) {
    const int base = round * 6;
    for (int k = 5; k >= 0; --k)
      if (decided(slots[base + k])) return base + k;
    // Nothing decided: the round's own result stands, rejected.
    for (int k = 5; k >= 0; --k)
      if (slots[base + k].used != 0) return base + k;
    return -1;
  }
  if (round == 1) {
    // 4. Both rounds' dictionary results: the surer one.
    if (!by_dictionary(second)) {
      first.state |= kCcbRejected;
      return 3;
    }
    const bool r1 = doubtful(first), r2 = doubtful(second);
    const bool same = !rejected(first) && !rejected(second) && first.decided[0].code == second.decided[0].code;
    if (same || (r1 && r2)) {
      const uint32_t s1 = first.decided_count > 0 ? first.decided[0].score : 0xFFFFFFFFu;
      const uint32_t s2 = second.decided_count > 0 ? second.decided[0].score : 0xFFFFFFFFu;
      return s1 < s2 ? 3 : 3 + 6;
    }
    return r1 ? 3 + 6 : 3;
  }
  // 5. A touching character the touch table distrusts waits.
  if (touching && first.decided_count > 0) {
    const uint8_t code = static_cast<uint8_t>(first.decided[0].code & 0xFF);
    for (size_t i = 0; i < tk_catg.size() && tk_catg[i] != 0; ++i)
      if (tk_catg[i] == code && (tk_dic4[i] & tk_touch_pattern(comp.flags)) != 0) return -1;
  }
  return 3;
}

namespace {

bool ink(const TK_CHAR_ARGS& a, int x, int y) {
  const int width = a.row_bytes * 8;
  if (x < 0 || y < 0 || x >= width || y >= a.image_height || a.bits == nullptr) return false;
  return plat::bits::get_w(reinterpret_cast<const uint8_t*>(a.bits), static_cast<size_t>(a.row_bytes), x, y);
}

// Black pixels along a column (vertical) or row, inclusive ends.
int run(const TK_CHAR_ARGS& a, int fixed, int from, int to, bool vertical) {
  int n = 0;
  for (int v = from; v <= to; ++v) n += vertical ? ink(a, fixed, v) : ink(a, v, fixed);
  return n;
}

// Distance of a point to the line through two corners.
int distance(const FLDFMT_POINT& p, const FLDFMT_POINT& q, int x, int y) {
  const int64_t dx = int64_t{q.x} - p.x, dy = int64_t{q.y} - p.y;
  const int64_t cross = std::llabs(dx * (y - p.y) - dy * (x - p.x));
  const int64_t len2 = dx * dx + dy * dy;
  if (len2 == 0) {
    // Both corners at one point: the distance to that point.
    const int64_t ex = x - p.x, ey = y - p.y;
    return static_cast<int>(std::sqrt(static_cast<double>(ex * ex + ey * ey)));
  }
  const auto len = static_cast<int64_t>(std::sqrt(static_cast<double>(len2)));
  return static_cast<int>(cross / std::max<int64_t>(len, 1));
}

}  // namespace

void tk_touch_mark(const TK_CHAR_ARGS& a, TK_COMP* comp, int count) {
  for (int i = 0; i < count; ++i) {
    TK_COMP& c = comp[i];
    c.flags = static_cast<uint16_t>(c.flags & ~kTouchBits);
    const int w = c.x1 - c.x0 + 1, h = c.y1 - c.y0 + 1;
    if (h >= 7) {
      if (run(a, c.x0 - 1, c.y0, c.y1, true) > 2) c.flags |= kTkTouchLeft;
      if (run(a, c.x1 + 1, c.y0, c.y1, true) > 2) c.flags |= kTkTouchRight;
    }
    if (w >= 7) {
      if (run(a, c.y0 - 1, c.x0, c.x1, false) > 2) c.flags |= kTkTouchTop;
      if (run(a, c.y1 + 1, c.x0, c.x1, false) > 2) c.flags |= kTkTouchBottom;
    }
  }
}

void tk_touch_clean(const TK_CHAR_ARGS& a, TK_COMP* comp, const uint8_t* given, int count) {
  const TK_WORK* w = a.work;
  for (int i = 0; i < count; ++i) {
    if (given != nullptr && given[i] == 0) continue;
    TK_COMP& c = comp[i];
    if (std::popcount(static_cast<unsigned>(c.flags & kTouchBits)) < 2) continue;
    bool known = false;
    for (int k = 0; w != nullptr && k < std::min(w->count[0], kTkComponents) && !known; ++k) {
      const TK_COMP& o = w->comp[k];
      known = o.x0 == c.x0 && o.x1 == c.x1 && o.y0 == c.y0 && o.y1 == c.y1;
    }
    if (known) continue;
    // The four corners: top-left, bottom-left, top-right, bottom-right.
    FLDFMT_POINT q[4];
    if (a.corners != nullptr) {
      std::memcpy(q, a.corners->inner, sizeof q);
    } else {
      const CCB& box = a.ccbs[i];
      const auto x0 = box.cell[0], y0 = box.cell[1];
      const auto x1 = static_cast<uint16_t>(box.cell[0] + std::max<int>(box.cell[2], 1) - 1);
      const auto y1 = static_cast<uint16_t>(box.cell[1] + std::max<int>(box.cell[3], 1) - 1);
      q[0] = {x0, y0};
      q[1] = {x0, y1};
      q[2] = {x1, y0};
      q[3] = {x1, y1};
    }
    auto side = [&](int s, int x, int y) {
      const int from = tk_to[static_cast<size_t>(s)] / 2;
      const int to = tk_to[static_cast<size_t>(s) + 1] / 2;
      return distance(q[std::clamp(from, 0, 3)], q[std::clamp(to, 0, 3)], x, y);
    };
    const int my = (c.y0 + c.y1) / 2, mx = (c.x0 + c.x1) / 2;
    if ((c.flags & kTkTouchLeft) != 0 && (c.flags & kTkTouchRight) != 0) {
      const int dl = side(0, c.x0, my), dr = side(2, c.x1, my);
      c.flags = static_cast<uint16_t>(c.flags & ~(dl > dr ? kTkTouchLeft : kTkTouchRight));
    }
    if ((c.flags & kTkTouchTop) != 0 && (c.flags & kTkTouchBottom) != 0) {
      const int dt = side(1, mx, c.y0), db = side(3, mx, c.y1);
      c.flags = static_cast<uint16_t>(c.flags & ~(dt > db ? kTkTouchTop : kTkTouchBottom));
    }
  }
}

namespace {

// A character touches the frame at a corner: two neighbouring sides.
bool at_corner(uint16_t f) {
  const bool l = (f & kTkTouchLeft) != 0, t = (f & kTkTouchTop) != 0;
  const bool r = (f & kTkTouchRight) != 0, b = (f & kTkTouchBottom) != 0;
  return (l && t) || (t && r) || (l && b) || (r && b);
}

// The character width and height for the box adjustment, measured again
// from the picked characters.
void tk_measure(const TK_CHAR_ARGS& a, const uint8_t* picked, int positions, int* cw, int* ch) {
  const TK_WORK& w = *a.work;
  bool corner = false, all_low = true, none_free = true;
  long free_h = 0;
  int free_n = 0;
  for (int k = 0; k < positions; ++k) {
    if (w.given[k] == 0 || picked[k] == 0) continue;
    const TK_COMP& c = w.chars[k];
    corner = corner || at_corner(c.flags);
    const bool low = (c.flags & kTkLow) != 0;
    all_low = all_low && low;
    if (!low) {
      none_free = false;
      free_h += c.y1 - c.y0 + 1;
      ++free_n;
    }
  }
  if (!corner) {
    if (all_low) *cw += a.T[7];
    if (none_free) *ch += a.T[8];
  } else if (free_n > 0) {
    *ch = static_cast<int>(free_h / free_n);
  } else {
    *ch += a.T[8];
  }
  *cw = std::max(*cw, 1);
  *ch = std::max(*ch, 1);
}

// Moves the box of a character not yet picked towards the strokes it cut
// off, or back to the pitch when it took in too much.
void tk_box_adjust(const TK_CHAR_ARGS& a, TK_COMP& c, int pitch, int height) {
  const int width = a.row_bytes * 8;
  pitch = std::max(pitch, 1);
  const bool touching = (c.flags & kTouchBits) != 0;
  if ((c.flags & kTkLow) != 0 && (c.flags & kTkWide) == 0 && touching) {
    // A short piece of a character cut by the frame: follow the strokes to
    // the right over the character height.
    c.flags = static_cast<uint16_t>((c.flags | kTkTouchBottom) & ~kTkTouchTop);
    int h = height;
    if (h > 2 * a.T[8]) h -= 2 * a.T[8];
    const int top = std::max(0, c.y1 - h + 1);
    const int limit = std::min(width - 1, c.x0 + pitch - 1);
    while (c.x1 < limit && run(a, c.x1 + 1, top, c.y1, true) > 0) ++c.x1;
  }
  const int w = c.x1 - c.x0 + 1, h = c.y1 - c.y0 + 1;
  if ((c.flags & kTkTouchLeft) != 0 && w < pitch)
    for (int n = 0; c.x0 > 0 && c.x1 - c.x0 + 1 < pitch && run(a, c.x0 - 1, c.y0, c.y1, true) > 0 && n < pitch; ++n)
      --c.x0;
  if ((c.flags & kTkTouchRight) != 0 && w < pitch)
    for (int n = 0; c.x1 < width - 1 && c.x1 - c.x0 + 1 < pitch && run(a, c.x1 + 1, c.y0, c.y1, true) > 0 && n < pitch; ++n)
      ++c.x1;
  if ((c.flags & kTkTouchTop) != 0 && h < height)
    for (int n = 0; c.y0 > 0 && c.y1 - c.y0 + 1 < height && run(a, c.y0 - 1, c.x0, c.x1, false) > 0 && n < height; ++n)
      --c.y0;
  if ((c.flags & kTkTouchBottom) != 0 && h < height)
    for (int n = 0; c.y1 < a.image_height - 1 && c.y1 - c.y0 + 1 < height &&
                    run(a, c.y1 + 1, c.x0, c.x1, false) > 0 && n < height;
         ++n)
      ++c.y1;
  if (!touching && (c.x1 - c.x0 + 1) * 4 > pitch * 5) c.x1 = static_cast<uint16_t>(c.x0 + pitch - 1);
  if (a.corners != nullptr) {
    // Sides near the frame are kept within the pitch and height.
    const FLDFMT_POINT* in = a.corners->inner;
    const int fr = std::max(in[2].x, in[3].x), fb = std::max(in[1].y, in[3].y);
    if (c.x1 - c.x0 + 1 > pitch && fr - c.x1 < pitch / 4) c.x1 = static_cast<uint16_t>(c.x0 + pitch - 1);
    if (c.y1 - c.y0 + 1 > height && fb - c.y1 < height / 4) c.y1 = static_cast<uint16_t>(c.y0 + height - 1);
  }
}

}  // namespace

int tk_rounds(const TK_CHAR_ARGS& a, int route) {
  TK_WORK& w = *a.work;
  const int positions = std::min(a.characters, kTkCharacters);
  const uint8_t* row = nullptr;
  for (size_t i = 0; i + 10 <= tk_rcg_route.size() && tk_rcg_route[i] != 0xFF; i += 10)
    if (tk_rcg_route[i + 1] == route) {
      row = &tk_rcg_route[i];
      break;
    }
  if (row == nullptr) return -13;
  int kinds[5] = {route, 0, 0, 0, 0};
  int nk = 1;
  for (int i = 0; i < 4; ++i) {
    const int k = row[(a.pass == 0 ? 2 : 6) + i];
    if (k == 0) break;
    if (k >= 1 && k <= 5 && k != route) kinds[nk++] = k;
  }
  for (int k = 0; k < positions; ++k)
    for (TK_SLOT& s : w.slots[k]) s.used = 0;
  uint8_t picked[kTkCharacters] = {};
  int cw = a.char_width, ch = a.char_height;
  for (int round = 0; round < 2; ++round) {
    for (int k = 0; k < positions; ++k) w.want[k] = tk_route(a.ccbs[k]) > 0 ? 1 : 0;
    // 7. Every kind of the route, each saved in its slot.
    for (int i = 0; i < nk; ++i) {
      if (i > 0 || round > 0) tk_set_kind(a.ccbs, positions, kinds[i], w.want);
      if (const uint32_t st = g_classify(a, kinds[i]); st != 0) {
        a.T[10] = static_cast<int32_t>(st);
        return -104;
      }
      for (int k = 0; k < positions; ++k)
        if (w.want[k] != 0) tk_state_move(a.ccbs[k], w.slots[k][kinds[i] + 6 * round], true);
    }
    // 8. The final pass looks at the frame again before judging touches.
    if (a.pass == 1 && round == 0) {
      if (const uint32_t st = g_recut(a.image); st != 0) {
        a.T[10] = static_cast<int32_t>(st);
        return -103;
      }
      for (int k = 0; k < positions; ++k)
        if (w.given[k] != 0) tk_touch_mark(a, &w.chars[k], 1);
      tk_touch_clean(a, w.chars, w.given, positions);
    }
    // 9. One result per character.
    bool again = false;
    int now = 0;
    for (int k = 0; k < positions; ++k) {
      if (w.want[k] == 0) continue;
      CCB& c = a.ccbs[k];
      const TK_COMP none{};
      const int s = tk_pick(w.slots[k], w.given[k] != 0 ? w.chars[k] : none, round);
      if (s >= 0 && w.slots[k][s].used != 0) {
        tk_state_move(c, w.slots[k][s], false);
        c.state |= kCcbDecided;
        picked[k] = 1;
        ++now;
      } else {
        c.state = static_cast<uint16_t>(c.state & ~kDecision);
        again = true;
      }
    }
    // The trace shows how many characters each round settled.
    ocr_log(0, kTraceTk, 0x40 + round, now);
    if (!again) return 0;
    if (round == 1) break;
    // 10. Measure again and move the boxes of the characters still open.
    tk_measure(a, picked, positions, &cw, &ch);
    const int pitch = a.pitch > 0 ? a.pitch : cw;
    for (int k = 0; k < positions; ++k) {
      if (picked[k] != 0 || w.want[k] == 0 || w.given[k] == 0) continue;
      tk_box_adjust(a, w.chars[k], pitch, ch);
      give(a.ccbs[k], w.chars[k]);
      a.ccbs[k].image_state = static_cast<uint16_t>(a.ccbs[k].image_state & ~0x000Eu);
    }
  }
  for (int k = 0; k < positions; ++k)
    if (w.want[k] != 0 && picked[k] == 0) a.ccbs[k].state |= kCcbRejected | kCcbDecided;
  return 0;
}

}  // namespace glyphcore
