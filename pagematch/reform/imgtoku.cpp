// Measures of small quarter-resolution patches for window selection: stroke
// energy, the look-alike test with its threshold and search, the
// horizontal-edge image, and the cutting of one rectangle out of another.
#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <vector>

#include "pagematch/reform/bitops.h"
#include "pagematch/reform/bitrow.h"
#include "pagematch/reform/trwlog.h"
#include "pagematch/reform/winsel.h"
#include "platform/bitimage.h"

namespace trw {

namespace {

// Side of the square patch in pixels; a patch row is kept in the top 24 bits of a 32-bit word.
constexpr int kPatch = 24;

// The 24 pixels of row y from column x, in bits 31..8 (pixels outside the
// image white).
uint32_t patch_row(const TRW_IMAGE* img, int32_t x, int32_t y) {
  if (y < 0 || y >= img->height) return 0;
  const uint8_t* row = row_of(img, y);
  uint32_t v = 0;
  // The fast path serves when all 32 pixels lie inside the row's bytes. It reads five bytes and
  // shifts pixel x up to bit 31: for x = 13, bytes 1 to 5 are read and the result is shifted right
  // by 3. Otherwise each pixel is tested and checked against the width.
  if (x >= 0 && x + 31 < img->bytes * 8) {
    const int32_t b = x / 8, s = x % 8;
    uint64_t w = 0;
    for (int k = 0; k < 5; ++k) w = (w << 8) | (b + k < img->bytes ? row[b + k] : 0u);
    v = static_cast<uint32_t>(w >> (8 - s));
  } else {
    for (int k = 0; k < 32; ++k) {
      const int32_t px = x + k;
      if (px >= 0 && px < img->width && plat::bits::get_b(row, 0, px, 0)) v |= 0x80000000u >> k;
    }
  }
  return v & 0xFFFFFF00u;
}

void tmpl_extract(const TRW_IMAGE* img, WPOINT p, uint32_t t[kPatch]) {
  for (int r = 0; r < kPatch; ++r) t[r] = patch_row(img, p.x, p.y + r);
}

int32_t black_of(const uint32_t t[kPatch]) {
  int32_t n = 0;
  for (int r = 0; r < kPatch; ++r) n += std::popcount(t[r]);
  return n;
}

int32_t tmpl_threshold(const TRW_IMAGE* img, const uint32_t t[kPatch], WPOINT p) {
  // The threshold is the larger of a third of the patch's black count and 65% of the largest
  // mismatch between the patch and its eight one-pixel shifts. The shifts are only measured when
  // that one-pixel margin lies inside the image. For 90 black pixels and a largest shift mismatch
  // of 60, the threshold is max(30, 39) = 39.
  const int32_t b = black_of(t) / 3;
  if (!(p.x - 1 >= 0 && p.y - 1 >= 0 && p.x + 24 < img->width && p.y + 24 < img->height)) return b;
  int32_t m = 0;
  for (int dy = -1; dy <= 1; ++dy)
    for (int dx = -1; dx <= 1; ++dx) {
      if ((dx | dy) == 0) continue;
      int32_t n = 0;
      for (int r = 0; r < kPatch; ++r) n += std::popcount(t[r] ^ patch_row(img, p.x + dx, p.y + dy + r));
      m = std::max(m, n);
    }
  return std::max(b, m * 65 / 100);
}

int32_t lookalike_search(const TRW_IMAGE* img, const uint32_t t[kPatch], const WRECT& r, int32_t best, int32_t theta,
                         bool skip_odd, WPOINT* pos) {
  if (r.x1 > r.x2 || r.y1 > r.y2) return best;
  const int32_t tcount = black_of(t);
  const uint8_t* pc = popcount16();
  auto count32 = [pc](uint32_t v) { return pc[v >> 16] + pc[v & 0xFFFF]; };
  for (int32_t x = r.x1; x <= r.x2; ++x) {
    // Each column x reads its strip of rows once and keeps a sliding 24-row black count. A
    // position whose count differs from the template's by more than theta is skipped, since the
    // mismatch can be no smaller than that difference. The XOR sum stops as soon as it reaches
    // best. The search returns at the first sum under theta, leaving *pos at that position.
    std::vector<uint32_t> rows(static_cast<size_t>(r.y2 - r.y1 + kPatch));
    for (size_t k = 0; k < rows.size(); ++k) rows[k] = patch_row(img, x, r.y1 + static_cast<int32_t>(k));
    int32_t win = 0;
    for (int k = 0; k < kPatch; ++k) win += count32(rows[static_cast<size_t>(k)]);
    for (int32_t y = r.y1; y <= r.y2; ++y) {
      if (y > r.y1) {
        win -= count32(rows[static_cast<size_t>(y - 1 - r.y1)]);
        win += count32(rows[static_cast<size_t>(y - r.y1 + kPatch - 1)]);
      }
      if (skip_odd && (x & 1) && (y & 1)) continue;
      if (std::abs(win - tcount) > theta) continue;
      int32_t sum = 0;
      for (int k = 0; k < kPatch && sum < best; ++k) sum += count32(t[k] ^ rows[static_cast<size_t>(y - r.y1 + k)]);
      if (sum < best) {
        best = sum;
        *pos = WPOINT{x, y};
        if (sum < theta) return best;
      }
    }
  }
  return best;
}

}  // namespace

uint32_t stroke_energy(const TRW_IMAGE* image, int32_t x, int32_t y, int32_t* eh, int32_t* ev) {
  *eh = *ev = 0;
  if (x < 0 || y < 0 || x + kPatch > image->width || y + kPatch > image->height) {
    trw_logmsg("reform/imgtoku", __LINE__, TRW_ERR_INTERNAL, "");
    return TRW_ERR_INTERNAL;
  }
  uint32_t t[kPatch];
  tmpl_extract(image, WPOINT{x, y}, t);
  int64_t sh = 0, sv = 0;
  for (int r = 0; r < kPatch; ++r) {
    int32_t run = 0;
    // The extra step at c == kPatch closes a run that touches the patch edge. Each run adds its
    // squared length: runs of 3 and 4 add 25.
    for (int c = 0; c <= kPatch; ++c) {
      const bool b = c < kPatch && ((t[r] >> (31 - c)) & 1u);
      if (b) {
        ++run;
      } else if (run) {
        sh += int64_t{run} * run;
        run = 0;
      }
    }
  }
  for (int c = 0; c < kPatch; ++c) {
    int32_t run = 0;
    for (int r = 0; r <= kPatch; ++r) {
      const bool b = r < kPatch && ((t[r] >> (31 - c)) & 1u);
      if (b) {
        ++run;
      } else if (run) {
        sv += int64_t{run} * run;
        run = 0;
      }
    }
  }
  *eh = static_cast<int32_t>(std::sqrt(static_cast<double>(sh)) + 0.5);
  *ev = static_cast<int32_t>(std::sqrt(static_cast<double>(sv)) + 0.5);
  return TRW_OK;
}

WRECT search_rect(WPOINT c, int32_t r, int32_t width, int32_t height) {
  // The far limits are the width and height minus 33, so a 32-pixel read from any position stays
  // inside the image.
  return WRECT{std::max(c.x - r, 0), std::max(c.y - r, 0), std::min(c.x + r, width - 33), std::min(c.y + r, height - 33)};
}

// Returns the pieces of a outside b, at most four. The top and bottom pieces span a's full width,
// and the side pieces only the rows of the overlap. If a and b are disjoint, the result is a
// itself; if b covers a, there are no pieces.
int32_t rect_subtract(const WRECT& a, const WRECT& b, WRECT pieces[4]) {
  const bool top = b.y1 <= a.y1, left = b.x1 <= a.x1, right = b.x2 >= a.x2, bottom = b.y2 >= a.y2;
  const WRECT i{std::max(a.x1, b.x1), std::max(a.y1, b.y1), std::min(a.x2, b.x2), std::min(a.y2, b.y2)};
  if (i.x1 > i.x2 || i.y1 > i.y2) {
    pieces[0] = a;
    return 1;
  }
  if (top && left && right && bottom) return 0;
  int32_t n = 0;
  if (!top) pieces[n++] = WRECT{a.x1, a.y1, a.x2, i.y1 - 1};
  if (!left) pieces[n++] = WRECT{a.x1, i.y1, i.x1 - 1, i.y2};
  if (!right) pieces[n++] = WRECT{i.x2 + 1, i.y1, a.x2, i.y2};
  if (!bottom) pieces[n++] = WRECT{a.x1, i.y2 + 1, a.x2, a.y2};
  return n;
}

int32_t lookalike_test(const TRW_IMAGE* image, WPOINT p, WPOINT* q, int32_t dpm, int32_t mode) {
  if (p.x < 0 || p.x + 23 >= image->width || p.y < 0 || p.y + 23 >= image->height) return -1;
  uint32_t t[kPatch];
  tmpl_extract(image, p, t);
  const int32_t theta = tmpl_threshold(image, t, p);
  // The excluded square has radius dpm * 2 / 4000, for example 4 when dpm is 8000. It keeps the
  // patch from matching itself or its near shifts.
  const WRECT excl = search_rect(p, dpm * 2 / 4 / 1000, image->width, image->height);
  const WRECT zone = mode == 0 ? search_rect(p, dpm * 20 / 4 / 1000, image->width, image->height)
                               : search_rect(*q, 8, image->width, image->height);
  *q = WPOINT{zone.x1, zone.y1};
  WRECT parts[4];
  const int32_t n = rect_subtract(zone, excl, parts);
  int32_t best = 2147483647;
  for (int32_t i = 0; i < n && best >= theta; ++i) best = lookalike_search(image, t, parts[i], best, theta, mode == 0, q);
  // Returns 1 when some place matches with fewer than theta differing pixels, otherwise 1024.
  return best >= theta ? 1024 : 1;
}

void horz_boundary(uint8_t* out, const uint8_t* bits, int32_t bytes, int32_t height) {
  for (int32_t y = 0; y < height; ++y) {
    const uint8_t* cur = bits + static_cast<size_t>(y) * bytes;
    // The first and last rows compare with themselves, so outside the image counts as the same row
    // rather than as white.
    const uint8_t* up = y > 0 ? cur - bytes : cur;
    const uint8_t* dn = y + 1 < height ? cur + bytes : cur;
    uint8_t* o = out + static_cast<size_t>(y) * bytes;
    for (int32_t i = 0; i < bytes; ++i) o[i] = static_cast<uint8_t>(cur[i] & ((cur[i] ^ up[i]) | (cur[i] ^ dn[i])));
  }
}

}  // namespace trw
