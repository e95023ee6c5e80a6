// Component assignment and character boxes: which groups become the
// characters of the field, what is too wide, and the box and own-pixel image
// of every character.
#include <algorithm>
#include <cstring>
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

// Sets a character box from a start box inside its search window.
void set_char_box(Assign& a, CCB& c, HF_BOX box, const HF_BOX& window) {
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
  if (box.x0 <= w.x0) sides |= kPosLeft;
  if (box.x1 >= w.x1) sides |= kPosRight;
  if ((c.image_state & kPosGivenCell) != 0)
    c.image_state = static_cast<uint16_t>((c.image_state & ~kPosSides) | (c.image_state & sides));
  else
    c.image_state |= sides;
  set_box(c.ink, box);
  c.state |= glyphcore::kCcbImage;
  c.image_state &= static_cast<uint16_t>(~kPosBlank);
  if (a.l.free_mode) std::memcpy(c.cell, c.ink, sizeof c.cell);
}

// The piece callback of the touching separation.
int piece_cb(const uint16_t* image, int words, int bx, int by, int bw, int bh, unsigned marks, int left,
             int top, int /*number*/, int /*zero*/, void* context) {
  Assign& a = *static_cast<Assign*>(context);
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
  c.image_state |= kPosTouchPiece;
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

// Touching separation of a group marked too wide: the number of pieces
// made, 0 when nothing was separated, or a negative status.
int32_t separate(Assign& a, int head, const HF_BOX& gb, int positions) {
  FR_LOCAL& l = a.l;
  HF_STATE& s = *l.s;
  if ((l.flags & kHfSplitTouching) == 0 || s.touching_allowed == 0 || positions < 2) return 0;
  (void)head;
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

// Even split of a wide group into strips (free mode): the strips made.
int even_split(Assign& a, const HF_BOX& gb) {
  const int p = a.pitch;
  if (int64_t{gb.width()} * 100 <= int64_t{p} * a.l.s->free_width_pct) return 0;
  const int unit = std::max(1, p * a.l.s->split(166) / 100);
  const int n = gb.width() / unit + 1;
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

// Border separation: the part of a neighbour's component that reaches into
// cell i by more than the first tolerance is labelled on its own and becomes
// a component of cell i. 0, or a negative status (function id 0x8737).
int32_t border_separation(FR_LOCAL& l, std::vector<std::vector<int>>& per, std::vector<uint8_t>& cut, int i) {
  constexpr int kBorderFunction = 0x8737;
  HF_STATE& s = *l.s;
  int left, right;
  hf_cell_columns(l.ccbs, l.count, i, left, right);
  for (int side : {-1, 1}) {
    const int nb = i + side;
    if (nb < 0 || nb >= l.count) continue;
    for (int h : per[nb]) {
      const HF_BOX gb = fr_group_box(l, h);
      const HF_BOX part{std::max(gb.x0, left), gb.y0, std::min(gb.x1, right), gb.y1};
      if (part.x1 < part.x0 || part.width() <= s.tol1) continue;
      glyphcore::WorkArea buffer(kLabelWork);
      if (!buffer) return static_cast<int32_t>(hf_fail(s, kBorderFunction, 0x501, kClassFailure, kStNoMemory));
      const int room = std::min(kFrRects - l.rects, kFrEntries - l.n);
      if (room <= 0) return 0;
      FR_CHFRM_REQ q{};
      q.image = l.f.bits;
      q.words_per_row = static_cast<uint32_t>(l.f.row_bytes / 2);
      q.row_buffer = buffer.get();
      q.row_buffer_size = kLabelWork;
      q.x0 = static_cast<uint16_t>(part.x0);
      q.y0 = static_cast<uint16_t>(part.y0);
      q.width = static_cast<uint16_t>(part.width());
      q.height = static_cast<uint16_t>(part.height());
      q.label_limit = static_cast<uint16_t>(room);
      q.items = l.w->rects + l.rects;
      const int found = fr_chfrm(&q);
      if (found < 0) return static_cast<int32_t>(hf_fail(s, kBorderFunction, 0x602, kClassFailure, kStRelabel));
      const int edge = side < 0 ? part.x0 : part.x1;  // the border the part was cut at
      for (int k = 0; k < found && l.n < kFrEntries; ++k) {
        const HF_BOX r = rect_box(l.w->rects[l.rects + k]);
        if (r.x0 != edge && r.x1 != edge) continue;
        FR_ENTRY& e = l.w->list[l.n];
        e.flags = kEnFinal | kEnBorderPart;
        e.group = 0x1000;
        e.rect = static_cast<uint16_t>(l.rects + k);
        e.spare = 0;
        per[i].push_back(l.n++);
      }
      l.rects += found;
      if (!per[i].empty()) {
        l.ccbs[i].image_state |= side < 0 ? kPosLeft : kPosRight;
        cut[nb] |= side < 0 ? 2 : 1;  // the neighbour ends at its border on that side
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

  // Group heads in list order.
  std::vector<int> heads;
  for (int i = 0; i < l.n; ++i)
    if (fr_head(l, i) == i) heads.push_back(i);

  if (!l.free_mode) {
    // Each group to the cell whose columns hold its centre.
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
    // A cell left without a group takes the part of its neighbour's
    // component that crosses into it.
    std::vector<uint8_t> cut(static_cast<size_t>(l.count), 0);  // bit 0 left, bit 1 right side cut
    for (int i = 0; i < l.count; ++i) {
      if (!per[i].empty() || (l.ccbs[i].image_state & kPosNominal) != 0) continue;
      const int32_t rc = border_separation(l, per, cut, i);
      if (rc < 0) return rc;
    }
    for (int i = 0; i < l.count; ++i) {
      CCB& c = l.ccbs[i];
      if ((c.image_state & kPosNominal) != 0) continue;
      a.cursor = i;
      if (per[i].empty()) {
        hf_set_blank(c);
        continue;
      }
      HF_BOX box = fr_group_box(l, per[i][0]);
      bool wide = false;
      for (int h : per[i]) {
        box = box_union(box, fr_group_box(l, h));
        wide = wide || (l.w->list[h].flags & kEnTooWide) != 0;
      }
      if (wide) {
        int spans = 0;
        for (int k = i; k < l.count; ++k) spans += box_overlap(box, ccb_cell(l.ccbs[k])) ? 1 : 0;
        const int32_t rc = separate(a, per[i][0], box, std::clamp(spans, 2, l.count - i));
        if (rc < 0) return rc;
        if (rc > 0) {
          i = a.cursor - 1;  // the pieces took these cells
          continue;
        }
        for (int h : per[i]) l.w->list[h].flags &= static_cast<uint16_t>(~kEnTooWide);
      }
      int left, right;
      hf_cell_columns(l.ccbs, l.count, i, left, right);
      const HF_BOX cell = ccb_cell(c);
      // A stroke that crosses into the neighbour by less than the tolerance
      // stays with its character.
      // A side that gave its crossing part to the neighbour ends at the border.
      const HF_BOX window{(cut[i] & 1) != 0 ? cell.x0 : left - s.tol1, cell.y0 - s.margin,
                          (cut[i] & 2) != 0 ? cell.x1 : right + s.tol1, cell.y1 + s.margin};
      set_char_box(a, c, box, window);
      if (cut[i] != 0) c.mode |= kCutBorder;
      if (per[i].size() == 1 && overlaps_other(l, per[i][0], box, heads)) {
        const int32_t rc = own_image(a, c, per[i][0]);
        if (rc != 0) return rc;
      }
    }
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
    if (c == nullptr) break;  // surplus groups stay unassigned
    const int h = static_cast<int>(order[k].payload);
    const HF_BOX gb = fr_group_box(l, h);
    if ((l.w->list[h].flags & kEnTooWide) != 0) {
      const int remaining = l.count - a.cursor;
      const int positions = std::clamp((gb.width() + a.pitch / 2) / a.pitch, 2, std::max(2, remaining));
      const int32_t rc = remaining >= 2 ? separate(a, h, gb, positions) : 0;
      if (rc < 0) return rc;
      if (rc > 0) continue;
      if (even_split(a, gb) > 0) continue;
    }
    const HF_BOX window{gb.x0, gb.y0 - grow, gb.x1, gb.y1 + grow};
    set_char_box(a, *c, gb, window);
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
