// Searches by black agreement for patterns of any size (the coarse offset
// and the reform check), the a.d - b.c counts and the re-ranking of a
// candidate list by them.
#include <algorithm>
#include <vector>

#include "pagematch/isrch/src/isrch.h"
#include "pagematch/isrch/src/searchrow.h"
#include "pagematch/reform/trwlog.h"

namespace trw::is {

namespace {

// A pattern of any size as rows of 32-pixel words, bits past its width 0.
struct Words {
  // Words per row, rounded up: a width of 40 gives 2.
  int32_t per_row = 0;
  std::vector<uint32_t> w;
  explicit Words(const TRW_IMAGE* pat) : per_row((pat->width + 31) / 32) {
    // A negative height leaves the vector empty.
    w.resize(static_cast<size_t>(per_row) * static_cast<size_t>(std::max(pat->height, 0)));
    for (int32_t y = 0; y < pat->height; ++y)
      for (int32_t k = 0; k < per_row; ++k) {
        uint32_t v = window32(row_of(pat, y), pat->bytes, 32 * k);
        const int32_t left = pat->width - 32 * k;
        // Keeps only the first left pixels, counted from the top bit: for width 40, the second
        // word has left 8 and the mask 0xFF000000.
        if (left < 32) v &= ~(0xFFFFFFFFu >> left);
        w[static_cast<size_t>(y) * per_row + k] = v;
      }
  }
};

// Counts pixels black in both pattern and image at (x, y); pixels white in both add nothing.
int32_t agreement(const TRW_IMAGE* img, const Words& p, int32_t ph, int32_t x, int32_t y) {
  int32_t n = 0;
  for (int32_t r = 0; r < ph; ++r) {
    const uint8_t* row = row_of(img, y + r);
    for (int32_t k = 0; k < p.per_row; ++k)
      n += popcount32(p.w[static_cast<size_t>(r) * p.per_row + k] & window32(row, img->bytes, x + 32 * k));
  }
  return n;
}

}  // namespace

int I_Search(const TRW_IMAGE* img, const TRW_IMAGE* pat, int32_t x0, int32_t y0, int32_t x1, int32_t y1,
             IS_CAND* cand, const TRW_IMAGE* map) {
  // Unlike the 32 x 32 searches, this search needs a map with bits.
  if (x0 < 0 || y0 < 0 || x1 >= img->width || y1 >= img->height || x0 > x1 || y0 > y1 || map == nullptr ||
      map->bits == nullptr || map->bytes != img->bytes || map->height != img->height) {
    IS_TRACE(kBadArg, "I_Search()");
    return kBadArg;
  }
  cands_reset(cand);
  const Words p(pat);
  for (int32_t y = y0; y <= y1 - pat->height; ++y)
    for (int32_t x = x0; x <= x1 - pat->width; ++x) {
      if (!map_allows(map, x, y)) continue;
      const int32_t s = agreement(img, p, pat->height, x, y);
      // With near 1, only an entry at the very same (x, y) is the same place, so adjacent offsets
      // can fill several entries.
      if (s > cand[kCands - 1].score) cands_offer(cand, x, y, s, 1);
    }
  return kOk;
}

// Keeps only the single best offset, in cand[0]; the other entries stay as reset. Ties keep the
// first in row order, and if no window shares a black pixel, cand[0] is (0, 0) with score 0.
int I_Search3(const TRW_IMAGE* img, const TRW_IMAGE* pat, int32_t x0, int32_t y0, int32_t x1, int32_t y1,
              IS_CAND* cand) {
  if (x0 < 0 || y0 < 0 || x1 >= img->width || y1 >= img->height) {
    IS_TRACE(kBadArg, "I_Search3()");
    return kBadArg;
  }
  cands_reset(cand);
  const Words p(pat);
  int32_t bx = 0, by = 0, best = 0;
  for (int32_t y = y0; y <= y1 - pat->height; ++y)
    for (int32_t x = x0; x <= x1 - pat->width; ++x) {
      const int32_t s = agreement(img, p, pat->height, x, y);
      if (s > best) {
        best = s;
        bx = x;
        by = y;
      }
    }
  cand[0].x = bx;
  cand[0].y = by;
  cand[0].score = best;
  return kOk;
}

// Builds the counts at (x, y) pixel by pixel, so the pattern may hang over the image edge: a is
// black in both, b image only, c pattern only, and d the rest of width x height. A 32 x 32 pattern
// with 100 blacks matched exactly gives a = 100, d = 924 and 92400.
int64_t adbc_counts(const TRW_IMAGE* img, const TRW_IMAGE* pat, int32_t x, int32_t y, int64_t* a, int64_t* b,
                    int64_t* c, int64_t* d) {
  const Words p(pat);
  int64_t both = 0, ionly = 0, ponly = 0;
  for (int32_t r = 0; r < pat->height; ++r) {
    const int64_t yy = int64_t{y} + r;
    const bool inside_row = yy >= 0 && yy < img->height;
    for (int32_t k = 0; k < p.per_row; ++k) {
      const uint32_t pw = p.w[static_cast<size_t>(r) * p.per_row + k];
      const int32_t left = pat->width - 32 * k;
      const uint32_t valid = left >= 32 ? 0xFFFFFFFFu : ~(0xFFFFFFFFu >> left);
      uint32_t q = 0;
      if (inside_row) {
        // Pixels outside the image read as white.
        for (int32_t i = 0; i < 32; ++i) {
          const int64_t xx = int64_t{x} + 32 * k + i;
          if (xx >= 0 && xx < img->width &&
              plat::bits::get_b(row_of(img, static_cast<int32_t>(yy)), 0, static_cast<int32_t>(xx), 0))
            q |= 0x80000000u >> i;
        }
      }
      // Image pixels under the padding bits are masked off, so they count in none of a, b or c.
      q &= valid;
      both += popcount32(pw & q);
      ionly += popcount32(q & ~pw);
      ponly += popcount32(pw & ~q);
    }
  }
  const int64_t n = int64_t{pat->width} * pat->height;
  *a = both;
  *b = ionly;
  *c = ponly;
  *d = n - both - ionly - ponly;
  return *a * *d - *b * *c;
}

// Candidates are reordered by a.d - b.c, highest first and stable on ties; with replace, that
// value becomes the score.
int ReMatch(const TRW_IMAGE* img, const TRW_IMAGE* pat, IS_CAND* cand, bool replace) {
  int64_t value[kCands];
  for (int i = 0; i < kCands; ++i) {
    // A candidate that entered without a place (or rejected) is not read.
    if (cand[i].score < 0) {
      // -999999 puts the entry at the back unless a counted value is lower still.
      value[i] = -999999;
      continue;
    }
    int64_t a, b, c, d;
    value[i] = adbc_counts(img, pat, cand[i].x, cand[i].y, &a, &b, &c, &d);
  }
  for (int pass = 0; pass < kCands - 1; ++pass)
    for (int i = kCands - 1; i > 0; --i)
      if (value[i] > value[i - 1]) {
        std::swap(value[i], value[i - 1]);
        std::swap(cand[i].x, cand[i - 1].x);
        std::swap(cand[i].y, cand[i - 1].y);
        std::swap(cand[i].score, cand[i - 1].score);
      }
  if (replace)
    for (int i = 0; i < kCands; ++i) cand[i].score = static_cast<int32_t>(value[i]);
  return kOk;
}

}  // namespace trw::is
