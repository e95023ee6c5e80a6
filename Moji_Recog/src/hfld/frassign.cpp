// Component assignment and character boxes: which groups become the
// characters of the field, what is too wide, and the box and own-pixel image
// of every character.
#include <algorithm>
#include <cstring>
#include <optional>
#include <vector>

#include "Moji_Recog/src/ctl/workmem.h"
#include "Moji_Recog/src/glyphcore.h"
#include "Moji_Recog/src/hfld/chrcut.h"
#include "Moji_Recog/src/hfld/frcut.h"
#include "Moji_Recog/src/tagen/tagen.h"
#include "Moji_Recog/src/tuzuki/tuzuki.h"
#include "platform/bitimage.h"

namespace {

constexpr int kTouchFunction = 0x8738;
constexpr int kImageFunction = 0x873C;
constexpr int kMaxGroups = 160;

// Cuts a CCB's character image out of a separate image holding only its
// own pixels; the CCB's box is borrowed for the cut and restored after.
uint32_t cut_from(CCB& c, const uint8_t* bits, int row_bytes, int height, const HF_BOX& inside) {
  const int form = glyphcore::tagen_img_mode(&c);
  if (form == 0) return 0;
  uint16_t saved[4];
  std::memcpy(saved, c.ink, sizeof saved);
  set_box(c.ink, inside);
  c.image_state &= static_cast<uint16_t>(~0x000E);
  CHR_CUT q{&c, bits, static_cast<uint16_t>(row_bytes), static_cast<uint16_t>(form),
            static_cast<uint16_t>(height)};
  const uint32_t rc = chr_imgnml(&q);
  std::memcpy(c.ink, saved, sizeof saved);
  return rc;
}

struct Assign {
  FR_LOCAL& l;
  int cursor = 0;
  int pitch = 1;
  uint32_t cut_status = 0;  // an image cut's failure inside the piece callback
};

CCB* at_cursor(Assign& a) { return a.cursor < a.l.count ? &a.l.ccbs[a.cursor] : nullptr; }

// Whether the ink just beyond a window edge (column `x`, going `dir`) is a
// part of the neighbouring character: it continues the box's own ink across
// the edge and reaches more than tolerance +80 wide and +82 tall.
bool neighbour_beyond(const Assign& a, const HF_BOX& box, int x, int dir) {
  const HF_FIELD& f = a.l.f;
  const HF_STATE& s = *a.l.s;
  const int img_w = f.row_bytes * 8;
  if (x < 0 || x >= img_w) return false;
  bool joined = false;
  for (int y = box.y0; y <= box.y1 && !joined; ++y) joined = f.ink(x, y) && f.ink(x - dir, y);
  if (!joined) return false;
  const int reach = std::max(2 * s.tol1 + 2, 2);
  const int x0 = dir > 0 ? x : std::max(0, x - reach), x1 = dir > 0 ? std::min(img_w - 1, x + reach) : x;
  uint16_t bx0 = static_cast<uint16_t>(x0), by0 = static_cast<uint16_t>(std::max(0, box.y0 - s.tol2));
  uint16_t bx1 = static_cast<uint16_t>(x1), by1 = static_cast<uint16_t>(std::min(f.image_height - 1, box.y1 + s.tol2));
  if (moji_kukei(f.bits, static_cast<uint32_t>(f.row_bytes), &bx0, &by0, &bx1, &by1) == 0) return false;
  return bx1 - bx0 + 1 > s.tol1 && by1 - by0 + 1 > s.tol2;
}

// Sets a character box from a start box inside its search window. In free
// mode the window's sides are the group's own box, which the ink always
// reaches: they say nothing about the character, so they are not marked
// (the result edit would take every such character for doubtful).
void set_char_box(Assign& a, CCB& c, HF_BOX box, const HF_BOX& window, bool own_sides = false) {
  const HF_FIELD& f = a.l.f;
  const int img_w = f.row_bytes * 8;
  HF_BOX w{std::max(window.x0, 0), std::max(window.y0, 0), std::min(window.x1, img_w - 1),
           std::min(window.y1, f.image_height - 1)};
  box = HF_BOX{std::max(box.x0, w.x0), std::max(box.y0, w.y0), std::min(box.x1, w.x1), std::min(box.y1, w.y1)};
  if (box.x1 < box.x0 || box.y1 < box.y0) {
    hf_set_blank(c);
    return;
  }
  // Take in ink that touches the box inside the window; once more when the
  // first pass reached a window edge.
  for (int pass = 0; pass < 2; ++pass) {
    uint16_t x0 = static_cast<uint16_t>(std::max(box.x0 - 1, w.x0)), y0 = static_cast<uint16_t>(std::max(box.y0 - 1, w.y0));
    uint16_t x1 = static_cast<uint16_t>(std::min(box.x1 + 1, w.x1)), y1 = static_cast<uint16_t>(std::min(box.y1 + 1, w.y1));
    if (moji_kukei(f.bits, static_cast<uint32_t>(f.row_bytes), &x0, &y0, &x1, &y1) == 0) break;
    const HF_BOX grown = box_union(box, HF_BOX{x0, y0, x1, y1});
    const bool edge = grown.x0 <= w.x0 || grown.x1 >= w.x1 || grown.y0 <= w.y0 || grown.y1 >= w.y1;
    box = grown;
    if (!edge) break;
  }
  uint16_t sides = 0;
  if (box.y0 <= w.y0) sides |= kPosTop;
  if (box.y1 >= w.y1) sides |= kPosBottom;
  if (box.x0 <= w.x0 && !own_sides) sides |= kPosLeft;
  if (box.x1 >= w.x1 && !own_sides) sides |= kPosRight;
  if ((c.image_state & kPosGivenCell) != 0)
    c.image_state = static_cast<uint16_t>((c.image_state & ~kPosSides) | (a.l.s->allowed(a.l.base + a.cursor) & sides));
  else
    c.image_state |= sides;
  // Ink that goes on past a side edge and is as wide and tall as a part of
  // the neighbouring character belongs to it: the box ends there, marked.
  for (int side : {-1, 1}) {
    if ((side < 0 ? box.x0 > w.x0 : box.x1 < w.x1)) continue;
    if (neighbour_beyond(a, box, side < 0 ? w.x0 - 1 : w.x1 + 1, side)) c.mode |= kCutBorder;
  }
  set_box(c.ink, box);
  c.state |= glyphcore::kCcbImage;
  c.image_state &= static_cast<uint16_t>(~kPosBlank);
  if (a.l.free_mode) std::memcpy(c.cell, c.ink, sizeof c.cell);
}

// Makes the character of a piece at the cursor: its marks, its box and its
// image cut from the piece's own image. 0, or the cut's failure (1).
int make_piece(Assign& a, const uint16_t* image, int words, int bx, int by, int bw, int bh, unsigned marks,
               int left, int top, bool touching);

// The piece callback of the touching separation.
int piece_cb(const uint16_t* image, int words, int bx, int by, int bw, int bh, unsigned marks, int left,
             int top, int /*number*/, int /*zero*/, void* context) {
  return make_piece(*static_cast<Assign*>(context), image, words, bx, by, bw, bh, marks, left, top, true);
}

int make_piece(Assign& a, const uint16_t* image, int words, int bx, int by, int bw, int bh, unsigned marks,
               int left, int top, bool touching) {
  CCB* cp = at_cursor(a);
  if (cp == nullptr) return 0;  // past the field's last CCB: nothing to build
  CCB& c = *cp;
  if ((marks & 0x80) != 0) {
    if ((marks & 1) != 0) c.mode |= kCutRight, c.image_state &= static_cast<uint16_t>(~kPosRight);
    if ((marks & 2) != 0) c.mode |= kCutLeft, c.image_state &= static_cast<uint16_t>(~kPosLeft);
  } else {
    if ((marks & 1) != 0) c.image_state |= kPosRight;
    if ((marks & 2) != 0) c.image_state |= kPosLeft;
    if ((marks & 3) != 0) c.mode |= kCutBorder;
  }
  if (touching) c.image_state |= kPosTouchPiece;
  c.image_state &= static_cast<uint16_t>(~kPosBlank);
  set_box(c.ink, HF_BOX{left + bx, top + by, left + bx + bw - 1, top + by + bh - 1});
  if (a.l.free_mode) std::memcpy(c.cell, c.ink, sizeof c.cell);
  c.state |= glyphcore::kCcbImage;
  ++a.cursor;
  const uint32_t rc = cut_from(c, reinterpret_cast<const uint8_t*>(image), words * 2, by + bh,
                               HF_BOX{bx, by, bx + bw - 1, by + bh - 1});
  if (rc != 0) a.cut_status = rc;
  return rc != 0 ? 1 : 0;
}

// A region of the field copied into its own word-order image.
struct Copy {
  std::optional<glyphcore::WorkArea> area;
  int words = 0;
  uint8_t* bits() { return static_cast<uint8_t*>(area->get()); }
  const uint16_t* image() { return static_cast<const uint16_t*>(area->get()); }
  bool ink(int x, int y) { return plat::bits::get_w(bits(), static_cast<size_t>(words) * 2, x, y); }
};

// Copies the columns x0..x1 of box `b` (the rest of the box left clear).
bool copy_region(const HF_FIELD& f, const HF_BOX& b, int x0, int x1, Copy& out) {
  out.words = (b.width() + 15) / 16;
  const size_t bytes = static_cast<size_t>(out.words) * 2 * static_cast<size_t>(b.height());
  out.area.emplace(bytes);
  if (!*out.area) return false;
  std::memset(out.area->get(), 0, bytes);
  for (int y = b.y0; y <= b.y1; ++y)
    for (int x = std::max(x0, b.x0); x <= std::min(x1, b.x1); ++x)
      if (f.ink(x, y)) plat::bits::set_w(out.bits(), static_cast<size_t>(out.words) * 2, x - b.x0, y - b.y0, true);
  return true;
}

// Ink runs along row y of a copy, over columns 0..w-1.
int copy_runs(Copy& c, int w, int y) {
  int runs = 0;
  bool prev = false;
  for (int x = 0; x < w; ++x) {
    const bool v = c.ink(x, y);
    runs += v && !prev;
    prev = v;
  }
  return runs;
}

// Border split of a character whose box touches its cell border (`sides`:
// position bits 14 and 15 of the border it touches): a tail along its
// bottom, one run high and short, under a two-run stretch, is cut off and
// the part above becomes the character. 1 split, 0 not, or a status.
int32_t border_split(Assign& a, const HF_BOX& box, uint16_t sides, uint16_t cut_sides) {
  constexpr int kSplitFunction = 0x873B;
  FR_LOCAL& l = a.l;
  HF_STATE& s = *l.s;
  if (box.width() <= 0 || box.height() <= 0)
    return static_cast<int32_t>(hf_fail(s, kSplitFunction, 0x103, kClassFailure, 0x80071103));
  if (box.x0 < 0 || box.y0 < 0 || box.x1 >= l.f.row_bytes * 8 || box.y1 >= l.f.image_height)
    return static_cast<int32_t>(hf_fail(s, kSplitFunction, 0x102, kClassFailure, 0x80071102));
  Copy img;
  if (!copy_region(l.f, box, box.x0, box.x1, img))
    return static_cast<int32_t>(hf_fail(s, kSplitFunction, 0x501, kClassFailure, 0xB0071501));
  const int w = box.width(), h = box.height();
  std::vector<int> runs(static_cast<size_t>(h));
  int ink_top = -1, ink_bottom = -1;
  for (int y = 0; y < h; ++y) {
    runs[y] = copy_runs(img, w, y);
    if (runs[y] > 0) {
      if (ink_top < 0) ink_top = y;
      ink_bottom = y;
    }
  }
  if (ink_bottom < 0) return 0;
  int y = ink_bottom, ones = 0, twos = 0;
  while (y >= ink_top && runs[y] == 1) ++ones, --y;
  const int split = y;  // the lowest row of two runs: it and the rows above stay
  while (y >= ink_top && runs[y] == 2) ++twos, --y;
  if (ones == 0 || twos == 0) return 0;
  if ((ink_bottom - ink_top + 1) * 100 < h * s.split(162)) return 0;
  if (ones > hf_row(s, 27)) return 0;
  int two_x0 = w, two_x1 = -1;
  for (int r = split - twos + 1; r <= split; ++r)
    for (int x = 0; x < w; ++x)
      if (img.ink(x, r)) two_x0 = std::min(two_x0, x), two_x1 = std::max(two_x1, x);
  if ((two_x1 - two_x0 + 1) * 100 > w * (100 + s.split(164))) return 0;
  if (twos * 100 > h * s.split(158)) return 0;
  // The run profile of a side not already cut: most rows above the split
  // hold ink (+160), and the border column is inked in at most +156 of them.
  const int above = split - ink_top + 1;
  for (int side : {0, 1}) {
    const uint16_t bit = side == 0 ? kPosLeft : kPosRight;
    if ((sides & bit) == 0 || (cut_sides & bit) != 0) continue;
    int inked = 0, edge = 0;
    for (int r = ink_top; r <= split; ++r) {
      inked += runs[r] > 0;
      edge += img.ink(side == 0 ? 0 : w - 1, r);
    }
    if (above <= 0 || inked * 100 < above * s.split(160) || edge * 100 > above * s.split(156)) return 0;
  }
  // The character: the ink down to the split row.
  int x0 = w, x1 = -1, y0 = h, y1 = -1;
  for (int r = ink_top; r <= split; ++r)
    for (int x = 0; x < w; ++x)
      if (img.ink(x, r)) x0 = std::min(x0, x), x1 = std::max(x1, x), y0 = std::min(y0, r), y1 = std::max(y1, r);
  if (x1 < 0) return 0;
  for (int r = split + 1; r < h; ++r)
    for (int x = 0; x < w; ++x) plat::bits::set_w(img.bits(), static_cast<size_t>(img.words) * 2, x, r, false);
  CCB* c = at_cursor(a);
  if (c == nullptr) return 0;
  c->mode |= kCutContinues;
  if ((sides & kPosLeft) != 0) c->mode |= kSplitLeftSide;
  if ((sides & kPosRight) != 0) c->mode |= kSplitRightSide;
  if (make_piece(a, img.image(), img.words, x0, y0, x1 - x0 + 1, y1 - y0 + 1, 0, box.x0, box.y0, false) != 0)
    return static_cast<int32_t>(a.cut_status);
  return 1;
}

// Column-gap split of a wide group: near each expected character boundary
// (one pitch on from the last cut, within +172 percent of the pitch), a
// column of little ink (at most paratbl row 28, or +184 percent of the
// height when that is set) between two parts at least paratbl row 11 tall is
// cut; the part on its left is relabelled and becomes a character, and the
// split goes on along the rest. The pieces made, or a negative status.
int32_t column_gap_split(Assign& a, const HF_BOX& gb, int positions) {
  FR_LOCAL& l = a.l;
  HF_STATE& s = *l.s;
  const int p = std::max(1, a.pitch);
  const int reach = std::max(1, p * s.gap_pct / 200);
  const int thin = std::max<int>(hf_row(s, 28), gb.height() * s.gap_option / 100);
  const int tall = hf_row(s, 11);
  auto column_ink = [&](int x) {
    int n = 0;
    for (int y = gb.y0; y <= gb.y1; ++y) n += l.f.ink(x, y);
    return n;
  };
  auto ink_height = [&](int x0, int x1) {
    uint16_t bx0 = static_cast<uint16_t>(x0), by0 = static_cast<uint16_t>(gb.y0);
    uint16_t bx1 = static_cast<uint16_t>(x1), by1 = static_cast<uint16_t>(gb.y1);
    if (x1 < x0 || moji_kukei(l.f.bits, static_cast<uint32_t>(l.f.row_bytes), &bx0, &by0, &bx1, &by1) == 0) return 0;
    return by1 - by0 + 1;
  };
  std::vector<int> cuts;
  int start = gb.x0;
  while (static_cast<int>(cuts.size()) + 1 < positions) {
    const int e = start + p;
    int best = -1, best_ink = 0;
    for (int x = std::max(start + 1, e - reach); x <= std::min(gb.x1 - 1, e + reach); ++x) {
      const int n = column_ink(x);
      if (best < 0 || n < best_ink || (n == best_ink && std::abs(x - e) < std::abs(best - e))) best = x, best_ink = n;
    }
    if (best < 0 || best_ink > thin) break;
    if (ink_height(start, best - 1) < tall || ink_height(best + 1, gb.x1) < tall) break;
    cuts.push_back(best);
    start = best + 1;
  }
  if (cuts.empty()) return 0;
  // Each part is relabelled on its own: the labels give its box.
  glyphcore::WorkArea buffer(kLabelWork);
  if (!buffer) return static_cast<int32_t>(hf_fail(s, 0x8738, 0x501, kClassFailure, kStNoMemory));
  int made = 0;
  int from = gb.x0;
  for (size_t k = 0; k <= cuts.size(); ++k) {
    const int to = k < cuts.size() ? cuts[k] - 1 : gb.x1;
    LABEL_ITEM items[64];
    FR_CHFRM_REQ q{};
    q.image = l.f.bits;
    q.words_per_row = static_cast<uint32_t>(l.f.row_bytes / 2);
    q.row_buffer = buffer.get();
    q.row_buffer_size = kLabelWork;
    q.x0 = static_cast<uint16_t>(from);
    q.y0 = static_cast<uint16_t>(gb.y0);
    q.width = static_cast<uint16_t>(to - from + 1);
    q.height = static_cast<uint16_t>(gb.height());
    q.label_limit = 64;
    q.items = items;
    const int found = fr_chfrm(&q);
    HF_BOX part{to, gb.y1, from, gb.y0};
    for (int i = 0; i < found; ++i) part = box_union(part, rect_box(items[i]));
    if (found <= 0 || part.x1 < part.x0) part = HF_BOX{from, gb.y0, to, gb.y1};
    Copy img;
    if (!copy_region(l.f, part, from, to, img))
      return static_cast<int32_t>(hf_fail(s, 0x8738, 0x501, kClassFailure, kStNoMemory));
    unsigned marks = 0;
    if (k < cuts.size()) marks |= 1;
    if (k > 0) marks |= 2;
    if (at_cursor(a) == nullptr) break;
    if (make_piece(a, img.image(), img.words, 0, 0, part.width(), part.height(), marks, part.x0, part.y0, true) != 0)
      return static_cast<int32_t>(a.cut_status);
    ++made;
    from = to + 2;
  }
  return made;
}

// Touching separation of a group marked too wide: the number of pieces
// made, 0 when nothing was separated, or a negative status.
int32_t separate(Assign& a, int head, const HF_BOX& gb, int positions) {
  FR_LOCAL& l = a.l;
  HF_STATE& s = *l.s;
  if ((l.flags & kHfSplitTouching) == 0 || positions < 2) return 0;
  (void)head;
  const int32_t gaps = column_gap_split(a, gb, positions);
  if (gaps != 0) return gaps;
  if (s.touching_allowed == 0) return 0;
  glyphcore::WorkArea work(kTuzukiWorkBytes);
  if (!work) return static_cast<int32_t>(hf_fail(s, kTouchFunction, 0x501, kClassFailure, kStNoMemory));
  std::memset(work.get(), 0, kTuzukiWorkBytes);
  const int rc = ff_tuzuki(reinterpret_cast<const uint16_t*>(l.f.bits), l.f.row_bytes * 8, positions, gb.x0,
                           gb.y0, gb.width(), gb.height(), 0, work.get(), kTuzukiWorkBytes, &piece_cb,
                           std::max<int>(1, hf_row(s, 17)), s.tuzuki_options, hf_row(s, 34), &a);
  // An image cut that failed inside the callback ends the call with its
  // own status, already in the error ring.
  if (a.cut_status != 0) return static_cast<int32_t>(a.cut_status);
  if (rc == -1 || rc == -30)
    return static_cast<int32_t>(hf_fail(s, kTouchFunction, 0x601, kClassFailure, kStTouchFailed));
  if (rc < 0) return 0;  // the map search failed: the group stays one character
  return rc;
}

// A wide group cut into n strips of equal width (free mode): the strips
// made.
int split_evenly(Assign& a, const HF_BOX& gb, int n) {
  int made = 0;
  for (int k = 0; k < n; ++k) {
    CCB* c = at_cursor(a);
    if (c == nullptr) break;
    const int x0 = gb.x0 + static_cast<int>(int64_t{gb.width()} * k / n);
    const int x1 = gb.x0 + static_cast<int>(int64_t{gb.width()} * (k + 1) / n) - 1;
    uint16_t bx0 = static_cast<uint16_t>(x0), by0 = static_cast<uint16_t>(gb.y0);
    uint16_t bx1 = static_cast<uint16_t>(x1), by1 = static_cast<uint16_t>(gb.y1);
    if (x1 < x0 || moji_kukei(a.l.f.bits, static_cast<uint32_t>(a.l.f.row_bytes), &bx0, &by0, &bx1, &by1) == 0)
      break;
    set_box(c->ink, HF_BOX{bx0, by0, bx1, by1});
    std::memcpy(c->cell, c->ink, sizeof c->cell);
    c->state |= glyphcore::kCcbImage;
    c->image_state &= static_cast<uint16_t>(~kPosBlank);
    if (k > 0) c->mode |= kCutBorder;
    if (k + 1 < n) c->mode |= kCutContinues;
    ++a.cursor;
    ++made;
  }
  return made;
}

// Even split of a wide group into strips (free mode): the strips made.
int even_split(Assign& a, const HF_BOX& gb) {
  const int p = a.pitch;
  if (int64_t{gb.width()} * 100 <= int64_t{p} * a.l.s->free_width_pct) return 0;
  const int unit = std::max(1, p * a.l.s->split(166) / 100);
  return split_evenly(a, gb, gb.width() / unit + 1);
}

// The own-pixel image of a group whose box overlaps another group's.
int32_t own_image(Assign& a, CCB& c, int head) {
  FR_LOCAL& l = a.l;
  const HF_BOX gb = ccb_ink(c);
  std::vector<HF_BOX> members;
  const int g = fr_group_no(l, head);
  for (int i = 0; i < l.n; ++i)
    if (i == head || (g != 0 && fr_group_no(l, i) == g)) members.push_back(entry_box(l, i));
  const int row_bytes = (gb.width() + 15) / 16 * 2;
  const size_t bytes = static_cast<size_t>(row_bytes) * gb.height();
  glyphcore::WorkArea img(bytes);
  if (!img) return static_cast<int32_t>(hf_fail(*l.s, kImageFunction, 0x501, kClassFailure, kStNoMemory));
  std::memset(img.get(), 0, bytes);
  auto* bits = static_cast<uint8_t*>(img.get());
  const int32_t rc = fr_relabel_window(l.f, gb, members.data(), static_cast<int>(members.size()), bits, row_bytes);
  if (rc == 1) return 0;  // too large a window: the classifier cuts from the field
  if (rc != 0) return static_cast<int32_t>(hf_fail(*l.s, kImageFunction, rc & 0xFFF, kClassFailure, static_cast<uint32_t>(rc)));
  return static_cast<int32_t>(cut_from(c, bits, row_bytes, gb.height(), HF_BOX{0, 0, gb.width() - 1, gb.height() - 1}));
}

// Border separation: every component whose ink crosses from its cell into
// a neighbouring one by more than tolerance +80 (and whose own part is not
// too narrow to hold the character) has its part beyond the border labelled
// on its own; the new parts that touch the cut border become components of
// that cell. `cut` collects, per cell, the sides at which a part was taken
// away (bit 0 left, bit 1 right). 0, or a negative status (function id 0x8737).
int32_t border_separation(FR_LOCAL& l, const std::vector<std::vector<int>>& per, std::vector<uint8_t>& cut) {
  constexpr int kBorderFunction = 0x8737;
  HF_STATE& s = *l.s;
  std::optional<glyphcore::WorkArea> buffer;
  for (int k = 0; k < l.count; ++k) {
    int left, right;
    hf_cell_columns(l.ccbs, l.count, k, left, right);
    for (int h : per[k]) {
      const HF_BOX gb = fr_group_box(l, h);
      for (int side : {-1, 1}) {
        const int nb = k + side;
        if (nb < 0 || nb >= l.count || (l.ccbs[nb].image_state & kPosNominal) != 0) continue;
        const int border = side < 0 ? left : right;
        if (side < 0 ? gb.x0 >= border : gb.x1 <= border) continue;
        // The ink beyond the border and the ink on this side of it.
        uint16_t ox0 = static_cast<uint16_t>(side < 0 ? gb.x0 : border + 1), oy0 = static_cast<uint16_t>(gb.y0);
        uint16_t ox1 = static_cast<uint16_t>(side < 0 ? border - 1 : gb.x1), oy1 = static_cast<uint16_t>(gb.y1);
        if (ox1 < ox0 || moji_kukei(l.f.bits, static_cast<uint32_t>(l.f.row_bytes), &ox0, &oy0, &ox1, &oy1) == 0)
          continue;
        const int outside = ox1 - ox0 + 1;
        const int inside = side < 0 ? gb.x1 - border + 1 : border - gb.x0 + 1;
        if (outside < s.tol1 || (outside > s.tol2 && inside < s.tol2)) continue;
        // A given border is cut only on the sides the side table allows.
        const uint16_t nb_side = side < 0 ? kPosRight : kPosLeft;
        if ((l.ccbs[nb].image_state & kPosGivenCell) != 0 && (s.allowed(l.base + nb) & nb_side) == 0) continue;
        const int room = std::min(kFrRects - l.rects, kFrEntries - l.n);
        if (room <= 0) return 0;
        if (!buffer) {
          buffer.emplace(kLabelWork);
          if (!*buffer) return static_cast<int32_t>(hf_fail(s, kBorderFunction, 0x501, kClassFailure, kStNoMemory));
        }
        FR_CHFRM_REQ q{};
        q.image = l.f.bits;
        q.words_per_row = static_cast<uint32_t>(l.f.row_bytes / 2);
        q.row_buffer = buffer->get();
        q.row_buffer_size = kLabelWork;
        q.x0 = ox0;
        q.y0 = static_cast<uint16_t>(gb.y0);
        q.width = static_cast<uint16_t>(ox1 - ox0 + 1);
        q.height = static_cast<uint16_t>(gb.height());
        q.label_limit = static_cast<uint16_t>(room);
        q.items = l.w->rects + l.rects;
        const int found = fr_chfrm(&q);
        if (found < 0) return static_cast<int32_t>(hf_fail(s, kBorderFunction, 0x602, kClassFailure, kStRelabel));
        const int edge = side < 0 ? ox1 : ox0;  // the column next to the cut border
        bool taken = false;
        for (int i = 0; i < found && l.n < kFrEntries; ++i) {
          const HF_BOX r = rect_box(l.w->rects[l.rects + i]);
          if (r.x0 != edge && r.x1 != edge) continue;
          FR_ENTRY& e = l.w->list[l.n++];
          e.flags = kEnFinal | kEnLast | kEnBorderPart;
          e.group = 0x1000;
          e.rect = static_cast<uint16_t>(l.rects + i);
          e.spare = 0;
          taken = true;
        }
        l.rects += found;
        if (!taken) continue;
        cut[k] |= side < 0 ? 1 : 2;
        l.ccbs[nb].image_state |= static_cast<uint16_t>(
            (l.ccbs[nb].image_state & kPosGivenCell) != 0 ? nb_side & s.allowed(l.base + nb) : nb_side);
      }
    }
  }
  return 0;
}

bool overlaps_other(const FR_LOCAL& l, int head, const HF_BOX& gb, const std::vector<int>& heads) {
  for (int h : heads) {
    if (h == head) continue;
    if (box_overlap(gb, fr_group_box(l, h))) return true;
  }
  return false;
}


// The groups of the component list, each to the cell whose columns hold
// its centre; a group reaching beyond both sides of its cell by more than
// tolerance +80 and covering the cell's centre is marked too wide.
std::vector<std::vector<int>> place_in_cells(FR_LOCAL& l, std::vector<int>& heads) {
  HF_STATE& s = *l.s;
  heads.clear();
  for (int i = 0; i < l.n; ++i)
    if (fr_head(l, i) == i) heads.push_back(i);
  std::vector<std::vector<int>> per(static_cast<size_t>(l.count));
  for (int h : heads) {
    const HF_BOX gb = fr_group_box(l, h);
    const int cx = box_cx(gb);
    for (int i = 0; i < l.count; ++i) {
      int left, right;
      hf_cell_columns(l.ccbs, l.count, i, left, right);
      if (cx < left || cx > right) continue;
      const HF_BOX cell = ccb_cell(l.ccbs[i]);
      const int mid = box_cx(cell);
      if (gb.x0 < cell.x0 - s.tol1 && gb.x1 > cell.x1 + s.tol1 && gb.x0 <= mid && gb.x1 >= mid)
        l.w->list[h].flags |= kEnTooWide;
      per[i].push_back(h);
      break;
    }
  }
  return per;
}

// The CCB fields a pass of the cell assignment writes, kept to start the
// repeated pass from the same CCBs.
struct CcbMarks {
  uint16_t state, mode, image_state;
  uint16_t ink[4];
};

// One pass of the cell assignment: boxes, touching separation and
// own-pixel images. `filled` tells which CCBs got a character.
int32_t assign_cells(Assign& a, const std::vector<std::vector<int>>& per, const std::vector<uint8_t>& cut,
                     const std::vector<int>& heads, std::vector<uint8_t>& filled) {
  FR_LOCAL& l = a.l;
  HF_STATE& s = *l.s;
  filled.assign(static_cast<size_t>(l.count), 0);
  for (int i = 0; i < l.count; ++i) {
    CCB& c = l.ccbs[i];
    if ((c.image_state & kPosNominal) != 0) {
      filled[i] = 1;
      continue;
    }
    a.cursor = i;
    if (per[i].empty()) continue;
    HF_BOX box = fr_group_box(l, per[i][0]);
    bool wide = false;
    for (int h : per[i]) {
      box = box_union(box, fr_group_box(l, h));
      wide = wide || (l.w->list[h].flags & kEnTooWide) != 0;
    }
    if (wide) {
      int spans = 0;
      for (int k = i; k < l.count; ++k) spans += box_overlap(box, ccb_cell(l.ccbs[k])) ? 1 : 0;
      const int32_t rc = separate(a, per[i][0], box, std::clamp(spans, 2, std::max(2, l.count - i)));
      if (rc < 0) return rc;
      if (rc > 0) {
        for (int k = i; k < a.cursor; ++k) filled[k] = 1;
        i = a.cursor - 1;  // the pieces took these cells
        continue;
      }
      for (int h : per[i]) l.w->list[h].flags &= static_cast<uint16_t>(~kEnTooWide);
    }
    int left, right;
    hf_cell_columns(l.ccbs, l.count, i, left, right);
    const HF_BOX cell = ccb_cell(c);
    // A stroke that crosses into the neighbour by less than the tolerance
    // stays with its character; a side that gave its crossing part to the
    // neighbour ends at the border.
    const HF_BOX window{(cut[i] & 1) != 0 ? left : left - s.tol1, cell.y0 - s.margin,
                        (cut[i] & 2) != 0 ? right : right + s.tol1, cell.y1 + s.margin};
    set_char_box(a, c, box, window);
    filled[i] = 1;
    if (cut[i] != 0) c.mode |= kCutBorder;
    if (per[i].size() == 1 && overlaps_other(l, per[i][0], box, heads)) {
      const int32_t rc = own_image(a, c, per[i][0]);
      if (rc != 0) return rc;
    }
  }
  return 0;
}

// Printed kana stand centred in their cells, so two neighbouring characters
// always span more than a pitch; strokes that together fit in 90 % of one
// (the tick and the long stroke of ｿ, the two of ﾘ) are one character. A
// mark sits in its own cell but at its left, close to its kana: the right
// part must be at least half as tall as the field's tallest group, which a
// mark never is.
void join_within_pitch(FR_LOCAL& l, int pitch) {
  std::vector<std::pair<HF_BOX, int>> groups;
  int tallest = 0;
  for (int i = 0; i < l.n; ++i)
    if (fr_head(l, i) == i) {
      groups.push_back({fr_group_box(l, i), i});
      tallest = std::max(tallest, groups.back().first.height());
    }
  std::sort(groups.begin(), groups.end(),
            [](const auto& a, const auto& b) { return a.first.x0 + a.first.x1 < b.first.x0 + b.first.x1; });
  for (size_t k = 1; k < groups.size(); ++k) {
    const HF_BOX &left = groups[k - 1].first, &right = groups[k].first;
    const HF_BOX u = box_union(left, right);
    if (u.width() * 10 > pitch * 9 || right.height() * 2 < tallest) continue;
    if (left.y0 > right.y1 || right.y0 > left.y1) continue;  // stacked, not side by side
    if (!fr_join(l, groups[k - 1].second, groups[k].second)) continue;
    groups[k].first = u;
  }
}

}  // namespace

int32_t fr_assign(FR_LOCAL& l) {
  Assign a{l};
  HF_STATE& s = *l.s;
  const HF_GEOMETRY& g = *l.g;
  a.pitch = std::max(1, g.width / std::max<int>(1, l.count));
  for (int i = 0; i < l.count; ++i) {
    std::memset(l.ccbs[i].ink, 0, sizeof l.ccbs[i].ink);
    l.ccbs[i].state &= static_cast<uint16_t>(~glyphcore::kCcbImage);
  }
  if (l.n == 0) {
    if (l.free_mode) hf_divide_cells(g, l.f, l.ccbs, l.count);
    for (int i = 0; i < l.count; ++i)
      if ((l.ccbs[i].image_state & kPosNominal) == 0) hf_set_blank(l.ccbs[i]);
    return 0;
  }
  const bool num_alpha = l.categories != 0 && (l.categories & ~(kCatNumeral | kCatAlphabet)) == 0;
  int floor_w = 0, floor_h = 0;
  if ((s.mode & 0x0210) == 0x0210 && num_alpha) floor_w = hf_row(s, 3), floor_h = hf_row(s, 2);

  if (l.free_mode && g.kana_pitch != 0) join_within_pitch(l, g.kana_pitch);

  // Group heads in list order.
  std::vector<int> heads;
  for (int i = 0; i < l.n; ++i)
    if (fr_head(l, i) == i) heads.push_back(i);

  if (!l.free_mode) {
    std::vector<CcbMarks> kept(static_cast<size_t>(l.count));
    for (int i = 0; i < l.count; ++i) {
      const CCB& c = l.ccbs[i];
      kept[i] = CcbMarks{c.state, c.mode, c.image_state, {c.ink[0], c.ink[1], c.ink[2], c.ink[3]}};
    }
    std::vector<uint8_t> cut(static_cast<size_t>(l.count), 0);  // bit 0 left, bit 1 right side cut
    std::vector<uint8_t> filled;
    std::vector<std::vector<int>> per = place_in_cells(l, heads);
    int32_t rc = assign_cells(a, per, cut, heads, filled);
    if (rc < 0) return rc;
    // A cell left without a character: the parts of components that cross
    // into cells are separated once, and the assignment is made again.
    if (std::find(filled.begin(), filled.end(), 0) != filled.end()) {
      const int before = l.n;
      rc = border_separation(l, per, cut);
      if (rc < 0) return rc;
      if (l.n != before) {
        for (int i = 0; i < l.count; ++i) {
          CCB& c = l.ccbs[i];
          c.state = kept[i].state;
          c.mode = kept[i].mode;
          // Sides the separation cut stay marked.
          c.image_state = static_cast<uint16_t>(kept[i].image_state | (c.image_state & (kPosLeft | kPosRight)));
          std::memcpy(c.ink, kept[i].ink, sizeof c.ink);
        }
        for (int i = 0; i < l.n; ++i) l.w->list[i].flags &= static_cast<uint16_t>(~kEnTooWide);
        per = place_in_cells(l, heads);
        rc = assign_cells(a, per, cut, heads, filled);
        if (rc < 0) return rc;
      }
    }
    for (int i = 0; i < l.count; ++i)
      if (filled[i] == 0) hf_set_blank(l.ccbs[i]);
    return 0;
  }

  // Free mode: the groups above the size floor, by the centre of their box.
  std::vector<SORT_ITEM> order;
  for (int h : heads) {
    if (static_cast<int>(order.size()) >= kMaxGroups) break;
    const HF_BOX gb = fr_group_box(l, h);
    if (gb.width() < floor_w && gb.height() < floor_h) continue;
    order.push_back(SORT_ITEM{static_cast<uint32_t>(h), static_cast<uint32_t>(gb.x0 + gb.x1)});
  }
  if (!order.empty()) heap_sort(0, static_cast<int32_t>(order.size()) - 1, order.data());
  std::vector<int> used;
  for (const SORT_ITEM& it : order) used.push_back(static_cast<int>(it.payload));
  a.cursor = 0;
  const int grow = hf_row(s, 20);
  for (size_t k = 0; k < order.size(); ++k) {
    CCB* c = at_cursor(a);
    if (c == nullptr) {
      // Surplus groups stay unassigned. One larger than a speck is a
      // character (or a mark) that the field has no position left for, so
      // the text came out a position short or with one too many before it:
      // the last position is marked as running on past its side, which the
      // result edit rejects, so the field never comes back as read. A
      // position that holds no more than a speck is read as a blank, which
      // the result writes as a blank even when rejected: the mark goes to
      // the last position that holds more.
      const int speck = std::max(2, std::max(l.typ_h, l.typ_w) / 4);
      auto more_than_speck = [&](const HF_BOX& b) { return b.width() > speck || b.height() > speck; };
      for (size_t r = k; r < order.size(); ++r) {
        if (!more_than_speck(fr_group_box(l, static_cast<int>(order[r].payload))) || l.count == 0) continue;
        int last = l.count - 1;
        while (last > 0 && !more_than_speck(ccb_ink(l.ccbs[last]))) --last;
        l.ccbs[last].image_state |= kPosRight;
        break;
      }
      break;
    }
    const int h = static_cast<int>(order[k].payload);
    const HF_BOX gb = fr_group_box(l, h);
    if ((l.w->list[h].flags & kEnTooWide) != 0) {
      const int remaining = l.count - a.cursor;
      // Printed characters at a known pitch stand centred in their cells, so
      // two that touch meet at the cell border, halfway across the pair: the
      // group is cut into as many equal parts as the pitches it spans (the
      // touching separation of handwriting cut a W touching an M in three).
      const int spans = g.print_pitch == 0 ? 0 : (gb.width() + g.print_pitch / 2) / g.print_pitch;
      if (spans >= 2 && spans <= remaining && split_evenly(a, gb, spans) > 0) continue;
      const int positions = std::clamp((gb.width() + a.pitch / 2) / a.pitch, 2, std::max(2, remaining));
      const int32_t rc = remaining >= 2 ? separate(a, h, gb, positions) : 0;
      if (rc < 0) return rc;
      if (rc > 0) continue;
      if (even_split(a, gb) > 0) continue;
    }
    // A character touching its cell border: its bottom tail cut off first.
    const uint16_t border_sides = l.ccbs[0].image_state & (kPosLeft | kPosRight);
    if ((l.flags & kHfSplitTouching) != 0 && border_sides != 0) {
      uint16_t cut_sides = 0;
      if ((c->mode & kCutLeft) != 0) cut_sides |= kPosLeft;
      if ((c->mode & kCutRight) != 0) cut_sides |= kPosRight;
      const int32_t rc = border_split(a, gb, border_sides, cut_sides);
      if (rc < 0) return rc;
      if (rc > 0) continue;
    }
    const HF_BOX window{gb.x0, gb.y0 - grow, gb.x1, gb.y1 + grow};
    set_char_box(a, *c, gb, window, true);
    ++a.cursor;
    if (overlaps_other(l, h, gb, used)) {
      const int32_t rc = own_image(a, *c, h);
      if (rc != 0) return rc;
    }
  }
  for (int i = a.cursor; i < l.count; ++i) {
    CCB& c = l.ccbs[i];
    if ((c.state & glyphcore::kCcbImage) == 0) {
      hf_set_blank(c);
      std::memset(c.ink, 0, sizeof c.ink);
    }
  }
  return 0;
}
