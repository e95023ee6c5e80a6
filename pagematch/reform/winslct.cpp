// Window selection (see winsel.h) and its dictionary stage.
//
//   reduction     quarter_reduce
//   blocks        field shrink, winsel_field_blocks, winsel_user_windows,
//                 winsel_edge_images, winsel_block_measures
//   candidates    winsel_candidates, winsel_score, look-alike marking
//   picking       winsel_cmp_rank, winsel_suppress, winsel_pick, winsel_align
//   the stage     mkdic_select_windows
#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

#include "pagematch/isrch/src/isplace.h"
#include "pagematch/reform/bitops.h"
#include "pagematch/reform/bitrow.h"
#include "pagematch/reform/imgfilter.h"
#include "pagematch/reform/iml.h"
#include "pagematch/reform/mkstage.h"
#include "pagematch/reform/trwlog.h"
#include "pagematch/reform/winsel.h"
#include "platform/bitimage.h"

namespace trw {

// Builds a quarter-size image in which each pixel is set when the black pixels of its 4 x 4 source
// cell, widened by `margin` on every side and clipped at the image edges, number at least
// `threshold`. Rows are padded to whole 32-bit words, so width 100 gives 16 bytes per row. For
// each output row the black pixels are counted per column and turned into running totals, so each
// output pixel costs one subtraction.
uint32_t quarter_reduce(TRW_IMAGE* out, const TRW_IMAGE* src, int32_t threshold, int32_t margin) {
  const int32_t w = src->width / 4, h = src->height / 4;
  const int32_t bytes = ((w + 31) & ~31) / 8;
  if (image_create(out, w, h, bytes, src->xdpi / 4, src->ydpi / 4) != 0) return TRW_ERR_NOMEMORY;
  image_clear(out);
  const int32_t sw = src->width;
  // One slot more than the width, so that col[0] stays zero and col[x + 1] can hold the total for
  // columns 0 to x.
  std::vector<int32_t> col(static_cast<size_t>(sw) + 1);
  for (int32_t Y = 0; Y < h; ++Y) {
    // With margin 2, output row 0 reads source rows 0 to 5 and output row 1 reads rows 2 to 9. The
    // last row is clipped to the image height.
    const int32_t y0 = std::max(4 * Y - margin, 0), y1 = std::min(4 * Y + 3 + margin, src->height - 1);
    std::fill(col.begin(), col.end(), 0);
    for (int32_t y = y0; y <= y1; ++y) {
      const uint8_t* row = row_of(src, y);
      // The whole-byte test skips white bytes before any single bit is read.
      for (int32_t x = 0; x < sw; ++x)
        if (row[x >> 3] && plat::bits::get_b(row, 0, x, 0)) ++col[static_cast<size_t>(x) + 1];
    }
    // After this step col[x + 1] holds the black pixels in columns 0 to x over rows y0 to y1.
    for (int32_t x = 0; x < sw; ++x) col[static_cast<size_t>(x) + 1] += col[static_cast<size_t>(x)];
    uint8_t* orow = row_of(out, Y);
    for (int32_t X = 0; X < w; ++X) {
      const int32_t x0 = std::max(4 * X - margin, 0), x1 = std::min(4 * X + 3 + margin, sw - 1);
      // The count over columns x0 to x1 is col[x1 + 1] - col[x0]. With margin 2, X = 1 covers
      // columns 2 to 9, so with threshold 3 the pixel is set when the 8 x 8 window holds at least
      // 3 black pixels.
      if (col[static_cast<size_t>(x1) + 1] - col[static_cast<size_t>(x0)] >= threshold)
        plat::bits::set_b(orow, 0, X, 0, true);
    }
  }
  return TRW_OK;
}

namespace {

// Measures for one grid block, which is one byte column (8 pixels) by 8 rows of the reduced image.
// o, v, h and black count the set pixels of O, V, H and the image. colocc is the OR of the block's
// bytes, so it shows the occupied columns. rowocc has one bit per occupied row, with the top row
// in the high bit.
struct Block {
  uint16_t o, v, h, black;
  uint8_t colocc, rowocc, halftone;
  uint8_t field[4];  // kind 1/5, 2, 3, 4
};

// One entry for each grid block, in the same row-major order as the blocks. s6..s9 sum the block
// measures over the 3 x 3 window whose top-left block is this one. r6..r9 sum them over the 16
// blocks around that window. ihalf/ik and rhalf/rk count halftone blocks and field blocks inside
// the window and in the ring. xext and yext count occupied pixel columns and rows, at most 24
// each.
struct Cand {
  int32_t x, y;
  int32_t index;
  // Becomes 0 when the window passes the candidate tests, and later takes the weighted score.
  int32_t score;  // -1 not a candidate
  uint32_t flags;
  int32_t s6, s7, s8, s9;
  int32_t xext, yext;
  int32_t ihalf, ik[4];
  int32_t r6, r7, r8, r9;
  int32_t rhalf, rk[4];
  int32_t link;  // ranking entry, -1 none
};

// A window given through the field list. cx and cy are the rectangle's midpoint divided by 4 and
// rounded.
struct UserWin {
  int32_t priority, cx, cy, flags;
};

// score is copied from the candidate. rank is the entry's position after sorting, and a larger
// rank means a better entry. cand is the grid index of the block.
struct Rank {
  int32_t score;
  int32_t rank;
  int32_t cand;  // -1 once suppressed
  bool ambiguous;
};

// Only the low byte of the flags reaches the output, so kAmbiguous and kFieldRich are reported and
// kHandedOn is not.
constexpr uint32_t kAmbiguous = 1, kFieldRich = 2, kHandedOn = 0x1000;

// Kinds 1 and 5 share slot 0. Any other kind returns -1 and is skipped by the caller.
int field_slot(int kind) {
  switch (kind) {
    case 1:
    case 5: return 0;
    case 2: return 1;
    case 3: return 2;
    case 4: return 3;
    default: return -1;
  }
}

// State shared by the stages, which run in the order set by winsel_select. a supplies all the
// measures and b serves only the look-alike tests. gw and gh are the grid size in blocks. V and H
// are released by the destructor, so every early return and any bad_alloc frees them.
struct Selector {
  const TRW_IMAGE* a;
  const TRW_IMAGE* b;
  int32_t dpm;
  int32_t gw, gh;
  std::vector<Block> blocks;
  std::vector<Cand> cands;
  std::vector<UserWin> users;
  std::vector<Rank> ranks;
  TRW_IMAGE V{}, H{};

  // There is no bounds check here, so callers must keep bx below gw and by below gh.
  Block& blk(int32_t bx, int32_t by) { return blocks[static_cast<size_t>(by) * gw + bx]; }
  Cand& cand(int32_t bx, int32_t by) { return cands[static_cast<size_t>(by) * gw + bx]; }
  ~Selector() {
    image_free(&V);
    image_free(&H);
  }
};

// Field rectangles shrink before they are rounded to blocks: kinds 1 and 2
// across by up to 2 mm keeping 10 mm, kind 3 both ways by up to 3 mm
// keeping 30 mm.
void winsel_field_blocks(Selector& s, const TRW_FLDRECT_LIST* fields) {
  // A null list counts as an empty one.
  const uint32_t n = fields ? fields->count : 0;
  // Converts millimetres to pixels from dots per metre. At dpm 3937, mm(2) is 7 and mm(10) is 39.
  auto mm = [&](int32_t v) { return static_cast<int32_t>(int64_t{v} * s.dpm / 1000); };
  for (uint32_t i = 0; i < n; ++i) {
    const TRW_FLDRECT& f = fields->rects[i];
    // Only the low five bits give the kind. The 0x40 bit is read later by winsel_user_windows.
    const int kind = f.kind & 31;
    const int slot = field_slot(kind);
    if (slot < 0) continue;
    int64_t x1 = f.left, y1 = f.top, x2 = f.right, y2 = f.bottom;
    auto shrink = [&](int64_t& lo, int64_t& hi, int32_t limit, int32_t keep) {
      // If the rectangle is narrower than `keep`, half is negative and nothing moves. Width 60
      // with keep 39 and limit 7 gives half 10, so each edge moves 7. Width 45 gives half 3, which
      // leaves exactly 39.
      const int64_t half = (hi - lo + 1 - keep) / 2;
      if (half >= 0) {
        const int64_t sft = std::min<int64_t>(limit, half);
        lo += sft;
        hi -= sft;
      }
    };
    if (kind == 1 || kind == 2) shrink(x1, x2, mm(2), mm(10));
    if (kind == 3) {
      shrink(x1, x2, mm(3), mm(30));
      shrink(y1, y2, mm(3), mm(30));
    }
    // One block spans 32 field units. The first block is rounded up only when the edge lies more
    // than 16 units into it (v = 50 gives block 2). The last block is rounded up when the edge
    // reaches unit 15 of it (v = 47 gives block 2, v = 46 gives block 1).
    auto first_block = [](int64_t v) { return v / 32 + ((v % 32) > 16 ? 1 : 0); };
    auto last_block = [](int64_t v) { return v / 32 + ((v % 32) + 1 >= 16 ? 1 : 0); };
    const int64_t bx1 = std::max<int64_t>(first_block(x1), 0), by1 = std::max<int64_t>(first_block(y1), 0);
    // The range is clamped to the grid. A rectangle lying wholly outside it leaves an empty range
    // and marks nothing.
    const int64_t bx2 = std::min<int64_t>(last_block(x2), s.gw - 1), by2 = std::min<int64_t>(last_block(y2), s.gh - 1);
    for (int64_t by = by1; by <= by2; ++by)
      for (int64_t bx = bx1; bx <= bx2; ++bx) s.blk(static_cast<int32_t>(bx), static_cast<int32_t>(by)).field[slot] = 1;
  }
}

// Turns field kinds 6 and 7 into operator windows. Kind 7 gets priority 4096 and flags 24. Kind 6
// gets priority 3800, with flags 16 if bit 0x40 of the kind is set and 0 otherwise.
uint32_t winsel_user_windows(Selector& s, const TRW_FLDRECT_LIST* fields, int32_t limit) {
  const uint32_t n = fields ? fields->count : 0;
  for (uint32_t i = 0; i < n; ++i) {
    const TRW_FLDRECT& f = fields->rects[i];
    const int kind = f.kind & 31;
    if (kind != 6 && kind != 7) continue;
    UserWin u{};
    u.cx = static_cast<int32_t>((int64_t{f.left} + f.right + 4) / 8);
    u.cy = static_cast<int32_t>((int64_t{f.top} + f.bottom + 4) / 8);
    u.priority = kind == 7 ? 4096 : 3800;
    u.flags = kind == 7 ? 24 : (f.kind & 0x40) ? 16 : 0;
    int flagged = 0;
    // Looks at the blocks near the window centre. For cx = 41 these are block columns 3 to 7. When
    // at least 7 of those blocks lie in any field, flag bit 1 is set.
    const int32_t bx1 = std::max((u.cx - 16) / 8, 0), by1 = std::max((u.cy - 16) / 8, 0);
    const int32_t bx2 = std::min((u.cx + 22) / 8, s.gw - 1), by2 = std::min((u.cy + 22) / 8, s.gh - 1);
    for (int32_t by = by1; by <= by2; ++by)
      for (int32_t bx = bx1; bx <= bx2; ++bx) {
        const Block& b = s.blk(bx, by);
        flagged += (b.field[0] | b.field[1] | b.field[2] | b.field[3]) != 0;
      }
    if (flagged >= 7) u.flags |= 1;
    s.users.push_back(u);
  }
  // The sort is stable, so windows of equal priority keep their list order and every kind 7 window
  // comes before any kind 6.
  std::stable_sort(s.users.begin(), s.users.end(), [](const UserWin& l, const UserWin& r) { return l.priority > r.priority; });
  // Having more operator windows than `limit` fails the whole selection rather than dropping some
  // of them.
  if (static_cast<int32_t>(s.users.size()) > limit) {
    trw_logmsg("reform/winslct", __LINE__, TRW_ERR_BADARG, "nuplst > maxbox");
    return TRW_ERR_BADARG;
  }
  return TRW_OK;
}

// V and H are given the shape of a. V is filled by contour_lr and H by horz_boundary, then single
// specks are erased from both. The first failing status is returned.
uint32_t winsel_edge_images(Selector& s) {
  if (image_alloc_like(&s.V, s.a) != 0 || image_alloc_like(&s.H, s.a) != 0) return TRW_ERR_NOMEMORY;
  contour_lr(s.a, &s.V);
  horz_boundary(s.H.bits, s.a->bits, s.a->bytes, s.a->height);
  if (const uint32_t st = erase_specks(&s.V, 1, 1)) return st;
  return erase_specks(&s.H, 1, 1);
}

// O must already hold V OR H. Halftone blocks are skipped and keep all-zero measures, so they add
// nothing to any window sum.
void winsel_block_measures(Selector& s, const TRW_IMAGE& O) {
  for (int32_t by = 0; by < s.gh; ++by)
    for (int32_t bx = 0; bx < s.gw; ++bx) {
      Block& b = s.blk(bx, by);
      if (b.halftone) continue;
      int o = 0, v = 0, h = 0, k = 0;
      uint8_t col = 0, rowocc = 0;
      for (int r = 0; r < 8; ++r) {
        const int32_t y = 8 * by + r;
        // Block column bx is byte bx of the row, so a block is 8 pixels wide.
        const uint8_t av = row_of(s.a, y)[bx];
        o += std::popcount(static_cast<unsigned>(row_of(&O, y)[bx]));
        v += std::popcount(static_cast<unsigned>(row_of(&s.V, y)[bx]));
        h += std::popcount(static_cast<unsigned>(row_of(&s.H, y)[bx]));
        k += std::popcount(static_cast<unsigned>(av));
        col = static_cast<uint8_t>(col | av);
        if (av) rowocc = static_cast<uint8_t>(rowocc | (0x80 >> r));
      }
      b.o = static_cast<uint16_t>(o);
      b.v = static_cast<uint16_t>(v);
      b.h = static_cast<uint16_t>(h);
      b.black = static_cast<uint16_t>(k);
      b.colocc = col;
      b.rowocc = rowocc;
    }
}

// A block counts only under the first slot it is marked in, so a block in several fields is
// counted once.
void count_fields(const Block& b, int32_t k[4]) {
  for (int i = 0; i < 4; ++i)
    if (b.field[i]) {
      ++k[i];
      return;
    }
}

// Each window is 3 x 3 blocks (24 x 24 pixels). The block range leaves room for the one-block ring
// around it. The sums add onto the zeroed entries, so this must run once per Selector.
void winsel_candidates(Selector& s) {
  for (int32_t by = 2; by <= s.gh - 6; ++by)
    for (int32_t bx = 2; bx <= s.gw - 6; ++bx) {
      Cand& c = s.cand(bx, by);
      uint8_t colocc[3] = {}, rowocc[3] = {};
      for (int dy = 0; dy < 3; ++dy)
        for (int dx = 0; dx < 3; ++dx) {
          const Block& b = s.blk(bx + dx, by + dy);
          c.s6 += b.o;
          c.s7 += b.v;
          c.s8 += b.h;
          c.s9 += b.black;
          c.ihalf += b.halftone;
          count_fields(b, c.ik);
          colocc[dx] = static_cast<uint8_t>(colocc[dx] | b.colocc);
          rowocc[dy] = static_cast<uint8_t>(rowocc[dy] | b.rowocc);
        }
      for (int i = 0; i < 3; ++i) {
        c.xext += std::popcount(static_cast<unsigned>(colocc[i]));
        c.yext += std::popcount(static_cast<unsigned>(rowocc[i]));
      }
      // A window is rejected if it has any halftone block or any kind 4 block, fewer than 12
      // pixels in V or H, a black count outside 46..530 of its 576 pixels, or fewer than 8
      // occupied columns or rows.
      if (c.ihalf || c.ik[3] || c.s8 < 12 || c.s7 < 12 || c.s9 < 46 || c.s9 > 530 || c.xext < 8 || c.yext < 8) continue;
      // Walks the 5 x 5 blocks around the window, skipping the inner 3 x 3, which leaves the 16
      // ring blocks.
      for (int dy = -1; dy <= 3; ++dy)
        for (int dx = -1; dx <= 3; ++dx) {
          if (dx >= 0 && dx < 3 && dy >= 0 && dy < 3) continue;
          const Block& b = s.blk(bx + dx, by + dy);
          c.r6 += b.o;
          c.r7 += b.v;
          c.r8 += b.h;
          c.r9 += b.black;
          c.rhalf += b.halftone;
          count_fields(b, c.rk);
        }
      // r6 * 9 / 16 scales the ring's average per block to nine blocks. With r6 = 160 the window
      // needs s6 of at least 90, and the ring must also be free of halftone.
      if (c.rhalf == 0 && c.r6 * 9 / 16 <= c.s6) c.score = 0;
    }
}

// w[0] to w[4] weight the terms and w[5] is the cost per field block. w[6] is the least stroke
// energy accepted in each direction.
void winsel_score(Selector& s, const double w[7]) {
  double w5 = w[5];
  auto score_of = [&](const Cand& c, int32_t eh, int32_t ev) {
    // Peaks at 400 black pixels. A black count of 300 or 500 both give 300.
    const int32_t t = 400 - std::abs(400 - c.s9);
    int64_t sc = static_cast<int64_t>(t * w[0]) + static_cast<int64_t>(c.s7 * w[1]) + static_cast<int64_t>(c.s8 * w[2]) +
                 static_cast<int64_t>(ev * w[3]) + static_cast<int64_t>(eh * w[4]) + (c.s6 > 0 ? c.s9 * 10 / c.s6 : 0);
    // Field blocks inside the window cost twice as much as those in the ring. Slot 3 never appears
    // here, because such windows were rejected earlier.
    sc -= static_cast<int64_t>((c.rk[0] + 2 * c.ik[0]) * w5);
    sc -= static_cast<int64_t>((c.rk[2] + 2 * c.ik[2]) * w5);
    sc -= static_cast<int64_t>((c.rk[1] + 2 * c.ik[1]) * w5);
    return sc;
  };
  std::vector<int32_t> eh(s.cands.size(), 0), ev(s.cands.size(), 0);
  std::vector<uint8_t> ok(s.cands.size(), 0);
  int scoring = 0;
  for (size_t i = 0; i < s.cands.size(); ++i) {
    Cand& c = s.cands[i];
    if (c.score < 0) continue;
    // A window whose stroke measure fails, or falls below w[6] in either direction, stops being a
    // candidate.
    if (stroke_energy(s.a, c.x, c.y, &eh[i], &ev[i]) != TRW_OK || ev[i] < w[6] || eh[i] < w[6]) {
      c.score = -1;
      continue;
    }
    ok[i] = 1;
    if (score_of(c, eh[i], ev[i]) >= 0) ++scoring;
  }
  // A first pass counts the windows that would score nonnegative. If fewer than 200 do, the field
  // penalty is halved for the final pass.
  if (scoring < 200 || s.gh == 0) w5 /= 2;
  for (size_t i = 0; i < s.cands.size(); ++i) {
    Cand& c = s.cands[i];
    if (!ok[i]) continue;
    const int64_t sc = score_of(c, eh[i], ev[i]);
    c.score = sc < 0 ? -1 : static_cast<int16_t>(sc);
    if (c.score >= 0 && c.ik[0] + c.ik[1] + c.ik[2] >= 4) c.flags |= kFieldRich;
  }
}

// Pixel positions in c.x and c.y start at the block origin. A marked block hands its matched
// position q, shifted by 8, to its right and lower neighbours, which come later in this row-major
// scan. Those neighbours then try mode 1 before mode 0. The block under q is marked ambiguous as
// well.
void winsel_lookalikes(Selector& s) {
  for (int32_t by = 0; by < s.gh; ++by)
    for (int32_t bx = 0; bx < s.gw; ++bx) {
      Cand& c = s.cand(bx, by);
      if (c.score < 0 || (c.flags & kAmbiguous)) continue;
      const WPOINT p{8 * bx, 8 * by};
      WPOINT q{c.x, c.y};
      bool marked = false;
      if (c.flags & kHandedOn) marked = lookalike_test(s.b, p, &q, s.dpm, 1) == 1;
      if (!marked) {
        q = WPOINT{c.x, c.y};
        marked = lookalike_test(s.b, p, &q, s.dpm, 0) == 1;
      }
      if (!marked) continue;
      c.flags |= kAmbiguous;
      if (bx < s.gw - 1) {
        Cand& r = s.cand(bx + 1, by);
        r.x = q.x + 8;
        r.y = q.y;
        r.flags |= kHandedOn;
      }
      if (by < s.gh - 1) {
        Cand& d = s.cand(bx, by + 1);
        d.x = q.x;
        d.y = q.y + 8;
        d.flags |= kHandedOn;
      }
      const int32_t qx = q.x / 8, qy = q.y / 8;
      if (qx >= 0 && qy >= 0 && qx < s.gw && qy < s.gh) s.cand(qx, qy).flags |= kAmbiguous;
    }
}

// With ambiguous_only false every live entry counts. With it true, only live entries whose flag
// equals `ambiguous` count.
int32_t live_count(const Selector& s, bool ambiguous_only, bool ambiguous) {
  int32_t n = 0;
  for (const Rank& r : s.ranks)
    if (r.cand >= 0 && (!ambiguous_only || r.ambiguous == ambiguous)) ++n;
  return n;
}

// Suppresses entries with a live entry of higher rank nearby or an operator
// window over them; stops at `target` live entries (-1: none) or after a
// pass that suppressed nothing.
void winsel_suppress(Selector& s, int32_t radius, int32_t target, bool ambiguous_only) {
  for (;;) {
    bool any = false;
    for (Rank& e : s.ranks) {
      // With ambiguous_only set, unique entries are never suppressed.
      if (e.cand < 0 || (ambiguous_only && !e.ambiguous)) continue;
      if (target >= 0 && live_count(s, false, false) <= target) return;
      const int32_t bx = e.cand % s.gw, by = e.cand / s.gw;
      bool hit = false;
      for (int32_t y = std::max(by - radius, 0); y <= std::min(by + radius, s.gh - 1) && !hit; ++y)
        for (int32_t x = std::max(bx - radius, 0); x <= std::min(bx + radius, s.gw - 1) && !hit; ++x) {
          if (x == bx && y == by) continue;
          const Cand& o = s.cand(x, y);
          // Neighbours without a ranking entry cannot suppress this one.
          if (o.score < 0 || o.link < 0) continue;
          const Rank& orank = s.ranks[static_cast<size_t>(o.link)];
          hit = orank.cand >= 0 && orank.rank > e.rank;
        }
      // The centre of the 24-pixel window. An operator window within 8 * radius pixels on both
      // axes suppresses the entry.
      const int32_t cx = 8 * bx + 12, cy = 8 * by + 12;
      for (const UserWin& u : s.users)
        if (std::abs(u.cx - cx) <= 8 * radius && std::abs(u.cy - cy) <= 8 * radius) hit = true;
      if (hit) {
        e.cand = -1;
        any = true;
        if (target >= 0 && live_count(s, false, false) <= target) return;
      }
    }
    if (!any) return;
  }
}

// Restores every candidate's position to its block origin, which undoes the positions handed on
// during look-alike marking. It then makes one ranking entry per scored candidate and links each
// candidate back to its entry.
std::vector<int32_t> winsel_pick(Selector& s, int32_t wanted) {
  for (int32_t by = 0; by < s.gh; ++by)
    for (int32_t bx = 0; bx < s.gw; ++bx) {
      Cand& c = s.cand(bx, by);
      c.x = 8 * bx;
      c.y = 8 * by;
      c.link = -1;
      if (c.score >= 0) s.ranks.push_back(Rank{c.score, 0, by * s.gw + bx, (c.flags & kAmbiguous) != 0});
    }
  // Ambiguous before unique, then the lower score first: the later an
  // entry, the higher its rank.
  std::stable_sort(s.ranks.begin(), s.ranks.end(), [](const Rank& l, const Rank& r) {
    if (l.ambiguous != r.ambiguous) return l.ambiguous;
    return l.score < r.score;
  });
  for (size_t i = 0; i < s.ranks.size(); ++i) {
    s.ranks[i].rank = static_cast<int32_t>(i);
    s.cands[static_cast<size_t>(s.ranks[i].cand)].link = static_cast<int32_t>(i);
  }
  const int32_t max_radius = std::max(s.gw, s.gh) + 1;
  // For small requests a first sweep with no target keeps only entries that are the best live
  // entry within 4 blocks.
  if (wanted <= 30) winsel_suppress(s, 4, -1, false);
  // Widens the radius one block at a time until at most `wanted` entries are live or the radius
  // passes the grid size.
  for (int32_t r = 5; live_count(s, false, false) > wanted && r <= max_radius; ++r) winsel_suppress(s, r, wanted, false);
  // cap is 0.75 * wanted, rounded, so wanted 30 gives 23.
  const int32_t cap = static_cast<int32_t>(std::floor(wanted * 0.75 + 0.5));
  const int32_t a = live_count(s, true, true), u = live_count(s, true, false);
  const int32_t half = static_cast<int32_t>(std::floor(u * 0.5 + 0.5));
  // If too many ambiguous entries remain, only ambiguous ones are removed, down to max(half + u,
  // cap). For example, with wanted 30, u 16 and a 14: half is 8, 30 > 23 and 14 > 8, so the target
  // is 24 and up to 6 ambiguous entries go.
  if (live_count(s, false, false) > cap && a > half) {
    const int32_t target = std::max(half + u, cap);
    for (int32_t r = 5; live_count(s, false, false) > target && r <= max_radius; ++r) winsel_suppress(s, r, target, true);
  }
  std::vector<int32_t> picked;
  std::vector<Rank> live;
  for (const Rank& e : s.ranks)
    if (e.cand >= 0) live.push_back(e);
  // The result lists unique entries first, then each group by falling score, and hands back grid
  // indexes.
  std::stable_sort(live.begin(), live.end(), [](const Rank& l, const Rank& r) {
    if (l.ambiguous != r.ambiguous) return !l.ambiguous;
    return l.score > r.score;
  });
  for (const Rank& e : live) picked.push_back(e.cand);
  return picked;
}

// Pixels outside the image count as white. out gets one entry per row from y0 to y1.
void profile_rows(const TRW_IMAGE* img, int32_t x0, int32_t x1, int32_t y0, int32_t y1, std::vector<int32_t>* out) {
  out->assign(static_cast<size_t>(y1 - y0 + 1), 0);
  for (int32_t y = y0; y <= y1; ++y)
    for (int32_t x = x0; x <= x1; ++x)
      if (x >= 0 && y >= 0 && x < img->width && y < img->height &&
          plat::bits::get_b(img->bits, static_cast<size_t>(img->bytes), x, y))
        ++(*out)[static_cast<size_t>(y - y0)];
}
void profile_cols(const TRW_IMAGE* img, int32_t x0, int32_t x1, int32_t y0, int32_t y1, std::vector<int32_t>* out) {
  out->assign(static_cast<size_t>(x1 - x0 + 1), 0);
  for (int32_t y = y0; y <= y1; ++y)
    for (int32_t x = x0; x <= x1; ++x)
      if (x >= 0 && y >= 0 && x < img->width && y < img->height &&
          plat::bits::get_b(img->bits, static_cast<size_t>(img->bytes), x, y))
        ++(*out)[static_cast<size_t>(x - x0)];
}

}  // namespace

// Chooses where a window of `size` entries should start, within `range` of `start`. g(k) is the
// larger step of p0 on either side of k. cost adds g over five entries around each window edge, so
// a low cost puts both edges where p0 changes least. Alternatives need p1 and p2 sums of at least
// 12 inside the window. Start itself is taken without that test, and ties keep the earlier choice.
int32_t winsel_align(const int32_t* p0, const int32_t* p1, const int32_t* p2, int32_t n, int32_t start, int32_t size,
                     int32_t range) {
  auto g = [&](int32_t k) {
    int32_t v = 0;
    if (k - 1 >= 0 && k < n) v = std::abs(p0[k] - p0[k - 1]);
    if (k >= 0 && k + 1 < n) v = std::max(v, std::abs(p0[k + 1] - p0[k]));
    return v;
  };
  auto cost = [&](int32_t s) {
    int32_t c = 0;
    for (int32_t k = s - 2; k <= s + 2; ++k) c += g(k);
    for (int32_t k = s + size - 3; k <= s + size + 1; ++k) c += g(k);
    return c;
  };
  int32_t best = start, best_cost = cost(start);
  for (int32_t j = -range; j <= range; ++j) {
    if (j == 0) continue;
    const int32_t s = start - j;
    if (s < 0 || s + size > n) continue;
    int32_t a = 0, b = 0;
    for (int32_t k = s; k < s + size; ++k) {
      a += p1[k];
      b += p2[k];
    }
    if (a < 12 || b < 12) continue;
    const int32_t c = cost(s);
    if (c < best_cost) {
      best = s;
      best_cost = c;
    }
  }
  return best;
}

uint32_t winsel_select(const TRW_IMAGE* a, const TRW_IMAGE* b, int32_t, int32_t dpm, const TRW_FLDRECT_LIST* fields,
                       const CELL_CLASS* classes, int32_t cols, int32_t rows, const double weights[7], WINSEL_OUT* out,
                       int32_t* count, int32_t limit) {
  // A request outside 1..50 becomes 50. count is cleared so that any failure reports no windows.
  int32_t wanted = *count;
  if (wanted < 1 || wanted > 50) wanted = 50;
  *count = 0;
  try {
    Selector s;
    s.a = a;
    s.b = b ? b : a;
    s.dpm = dpm;
    // One block column is one byte of the image row.
    s.gw = a->width / 8;
    s.gh = a->height / 8;
    s.blocks.assign(static_cast<size_t>(std::max(s.gw, 0)) * static_cast<size_t>(std::max(s.gh, 0)), Block{});
    s.cands.assign(s.blocks.size(), Cand{});
    for (size_t i = 0; i < s.cands.size(); ++i) {
      Cand& c = s.cands[i];
      c.index = static_cast<int32_t>(i);
      c.score = -1;
      c.link = -1;
      // max(gw, 1) prevents a division by zero on an image narrower than 8 pixels.
      c.x = 8 * (static_cast<int32_t>(i) % std::max(s.gw, 1));
      c.y = 8 * (static_cast<int32_t>(i) / std::max(s.gw, 1));
    }
    for (int32_t by = 0; by < s.gh; ++by)
      for (int32_t bx = 0; bx < s.gw; ++bx) {
        bool half = false;
        // A block is marked halftone if any of its 4 x 4 class cells is either halftone class. The
        // break leaves only the column loop; `!half` ends the row loop.
        for (int32_t r = 4 * by; r < 4 * by + 4 && r < rows && !half; ++r)
          for (int32_t c = 4 * bx; c < 4 * bx + 4 && c < cols; ++c) {
            const uint8_t k = classes[static_cast<size_t>(r) * cols + c].cls;
            if (k == CELL_HALFTONE_TEXTURE || k == CELL_HALFTONE_SPECKS) {
              half = true;
              break;
            }
          }
        s.blk(bx, by).halftone = half;
      }
    // Field blocks must be marked before the operator windows, because those count marked blocks.
    // The edge images must exist before the block measures.
    winsel_field_blocks(s, fields);
    if (const uint32_t st = winsel_user_windows(s, fields, limit)) return st;
    if (const uint32_t st = winsel_edge_images(s)) return st;
    TRW_IMAGE O;
    if (image_alloc_like(&O, a) != 0) return TRW_ERR_NOMEMORY;
    image_copy(&O, &s.V);
    image_or(&O, &s.H);
    winsel_block_measures(s, O);
    image_free(&O);
    // Operator windows use up the request first. If they fill it, no automatic windows are chosen.
    const int32_t room = wanted - static_cast<int32_t>(s.users.size());
    std::vector<int32_t> picked;
    std::vector<WPOINT> aligned;
    if (room > 0) {
      winsel_candidates(s);
      winsel_score(s, weights);
      winsel_lookalikes(s);
      picked = winsel_pick(s, room);
      if (static_cast<int32_t>(picked.size()) > room) picked.resize(static_cast<size_t>(room));
      std::vector<int32_t> pa, pv, ph;
      for (int32_t i : picked) {
        const int32_t x = 8 * (i % s.gw), y = 8 * (i / s.gw);
        // Takes 48 rows around the 24-pixel window, so alignment moves the 32-row window to start
        // between y - 8 and y. A choice of 8 gives y - 4, centring it. The columns are then
        // aligned in the same way over the chosen rows.
        profile_rows(s.a, x - 4, x + 27, y - 12, y + 35, &pa);
        profile_rows(&s.V, x - 4, x + 27, y - 12, y + 35, &pv);
        profile_rows(&s.H, x - 4, x + 27, y - 12, y + 35, &ph);
        const int32_t ny = y - 12 + winsel_align(pa.data(), pv.data(), ph.data(), 48, 8, 32, 4);
        profile_cols(s.a, x - 12, x + 35, ny, ny + 31, &pa);
        profile_cols(&s.V, x - 12, x + 35, ny, ny + 31, &pv);
        profile_cols(&s.H, x - 12, x + 35, ny, ny + 31, &ph);
        const int32_t nx = x - 12 + winsel_align(pa.data(), pv.data(), ph.data(), 48, 8, 32, 4);
        aligned.push_back(WPOINT{nx, ny});
      }
    }
    // Operator windows come first as 32 x 32 squares centred on (cx, cy), followed by the picked
    // windows. `limit` bounds both.
    int32_t n = 0;
    for (const UserWin& u : s.users) {
      if (n >= limit) break;
      out[n++] = WINSEL_OUT{u.cx - 16, u.cy - 16, 32, 32, u.priority, u.flags & 255};
    }
    for (size_t k = 0; k < picked.size() && n < limit; ++k) {
      const Cand& c = s.cands[static_cast<size_t>(picked[k])];
      out[n++] = WINSEL_OUT{aligned[k].x, aligned[k].y, 32, 32, c.score, static_cast<int32_t>(c.flags & 255)};
    }
    *count = n;
  } catch (const std::bad_alloc&) {
    return TRW_ERR_NOMEMORY;
  }
  return TRW_OK;
}

// Reduces the form twice. In a a pixel needs 3 black pixels in its 8 x 8 window, and in b 2 in its
// 4 x 4 cell. Both images are cleaned, windows are selected, and at least three of them are
// returned in a newly allocated list.
uint32_t mkdic_select_windows(const FTR_WORK* ftr, const TRW_FLDRECT_LIST* fields, const TRW_PARAM* param,
                              TRW_WINLIST** out) {
  *out = nullptr;
  const TRW_IMAGE* form = &ftr->image_a;
  TRW_IMAGE a{}, b{};
  auto cleanup = [&] {
    image_free(&a);
    image_free(&b);
  };
  uint32_t st = quarter_reduce(&a, form, 3, 2);
  if (st == TRW_OK) st = quarter_reduce(&b, form, 2, 0);
  // Once a step fails, the remaining cleaning steps and images are skipped.
  for (TRW_IMAGE* q : {&a, &b}) {
    if (st != TRW_OK) break;
    st = noisecut_sq(q, nullptr, 1);
    if (st == TRW_OK) st = noisecut_holes(q->bits, q->width, q->height, q->bytes, 1);
    if (st == TRW_OK) st = smooth_filter(q, nullptr);
  }
  if (st != TRW_OK) {
    cleanup();
    return st;
  }
  const uint32_t dpi = std::min(form->xdpi, form->ydpi);
  // Dots per metre from the lower resolution, so 400 dpi gives 15748.
  const int32_t dpm = static_cast<int32_t>(dpi * 39.37007874015748);
  double w[7];
  for (int i = 0; i < 7; ++i) w[i] = param->sld_pp[i];
  // Between 100 and 239 dpi the least stroke energy is scaled by dpi / 240, so 200 dpi scales it
  // by about 0.83.
  if (dpi >= 100 && dpi < 240) w[6] *= dpi * 0.004166666666666667;
  WINSEL_OUT recs[50];
  int32_t count = param->sldout_max;
  // The third argument of winsel_select is unnamed and has no effect. At most 50 records come
  // back.
  st = winsel_select(&a, &b, 4, dpm, fields, ftr->classes, ftr->cols, ftr->rows, w, recs, &count, 50);
  cleanup();
  if (st != TRW_OK) return st;
  if (count < 3) return TRW_ERR_NOPOSITION;
  auto* list = static_cast<TRW_WINLIST*>(std::calloc(1, sizeof(TRW_WINLIST)));
  if (list == nullptr) return TRW_ERR_NOMEMORY;
  list->count = static_cast<uint32_t>(count);
  // Width and height are not copied, since every window is 32 x 32.
  for (int32_t i = 0; i < count; ++i) list->win[i] = TRW_WINDOW{recs[i].x, recs[i].y, recs[i].score, recs[i].flags};
  *out = list;
  return TRW_OK;
}

}  // namespace trw
