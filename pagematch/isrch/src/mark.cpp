// The search of operator marks: a stricter mismatch threshold, duplicates
// merged over a wider reach, a correlation close to a perfect match, and
// little ink around the mark.
#include <algorithm>
#include <cmath>

#include "pagematch/isrch/src/isrch.h"
#include "pagematch/isrch/src/searchrow.h"
#include "pagematch/reform/imgfilter.h"
#include "pagematch/reform/trwlog.h"
#include "pagematch/reform/trwparam.h"

namespace trw::is {

namespace {

// Best first; equal scores keep their order, so the same page gives the
// same list on every build.
void sort_by_score(IS_CAND* c) {
  std::stable_sort(c, c + kCands, [](const IS_CAND& a, const IS_CAND& b) { return a.score > b.score; });
}

}  // namespace

// Rows stop once m passes limit, so any result above limit may be below the full count.
int32_t xor_count_at(const TRW_IMAGE* img, const uint32_t words[32], int32_t x, int32_t y, int32_t limit) {
  int32_t m = 0;
  for (int32_t r = 0; r < 32 && m <= limit; ++r) m += popcount32(words[r] ^ window32(row_of(img, y + r), img->bytes, x));
  return m;
}

int M_Search_XOR(const TRW_IMAGE* img, const TRW_IMAGE* pat, int32_t x0, int32_t y0, int32_t x1, int32_t y1,
                 IS_CAND* cand, const TRW_IMAGE* map) {
  if (x0 < 0 || y0 < 0 || x1 >= img->width || y1 >= img->height || x0 > x1 || y0 > y1 ||
      (map && map->bits && (map->bytes != img->bytes || map->height != img->height))) {
    IS_TRACE(kBadArg, "M_Search_XOR()");
    return kBadArg;
  }
  cands_reset(cand);
  uint32_t p[32];
  pattern_words(pat, p);
  for (int32_t y = y0; y <= y1 - 32; ++y)
    for (int32_t x = x0; x <= x1 - 32; ++x) {
      if (!map_allows(map, x, y)) continue;
      // The limit is the mismatch count at which s would no longer beat the last entry.
      const int32_t s = 1024 - xor_count_at(img, p, x, y, 1024 - cand[kCands - 1].score);
      if (s <= cand[kCands - 1].score) continue;
      int near = -1;
      // The first entry within 24 pixels in both axes is the same place, a wider reach than the
      // near 8 of the image search.
      for (int i = 0; i < kCands && near < 0; ++i)
        if (std::abs(cand[i].x - x) < 24 && std::abs(cand[i].y - y) < 24) near = i;
      if (near >= 0 && s <= cand[near].score) continue;
      // A better score at a known place overwrites that entry; a new place overwrites the last
      // entry. The list is re-sorted after every change.
      IS_CAND& t = cand[near >= 0 ? near : kCands - 1];
      t.x = x;
      t.y = y;
      t.score = s;
      sort_by_score(cand);
    }
  const int32_t thr = strategy().is_thremark;
  for (int i = 0; i < kCands; ++i)
    if (cand[i].score < thr) cand[i].score = -1;
  return kOk;
}

int mark_isolation_check(const TRW_IMAGE* img, IS_CAND* cand, uint32_t xdpi) {
  if (cand->score < 0) return kOk;
  // D and A are half-widths around the mark's centre (x + 16, y + 16): at 200 dpi, D = 16 and A =
  // 10.
  const int32_t D = static_cast<int32_t>(0.08 * xdpi), A = static_cast<int32_t>(0.65 * D);
  const int64_t x = cand->x, y = cand->y;
  // The outer box is the centre plus D each way, widened to cover the 32 x 32 window; if it
  // reaches past the image edge, the candidate is rejected.
  const int64_t ox0 = std::min(x + 16 - D, x), ox1 = std::max(x + 15 + D, x + 31);
  const int64_t oy0 = std::min(y + 16 - D, y), oy1 = std::max(y + 15 + D, y + 31);
  if (ox0 < 0 || oy0 < 0 || ox1 >= img->width || oy1 >= img->height) {
    cand->score = -1;
    return kOk;
  }
  // The outer box alone is copied: the blanking and the count stay inside it.
  TRW_IMAGE box{};
  if (image_blank(&box, static_cast<int32_t>(ox1 - ox0 + 1), static_cast<int32_t>(oy1 - oy0 + 1), img->xdpi,
                  img->ydpi) != kOk) {
    IS_TRACE(kNoMemory, "mark_isolation_check()");
    return kNoMemory;
  }
  const int64_t ix0 = std::max<int64_t>(x + 16 - A, 0), ix1 = std::min<int64_t>(x + 15 + A, img->width - 1);
  const int64_t iy0 = std::max<int64_t>(y + 16 - A, 0), iy1 = std::min<int64_t>(y + 15 + A, img->height - 1);
  for (int64_t r = oy0; r <= oy1; ++r)
    for (int64_t c = ox0; c <= ox1; ++c) {
      // Pixels inside the inner box, the mark itself, are left out of the count.
      if (r >= iy0 && r <= iy1 && c >= ix0 && c <= ix1) continue;
      if (plat::bits::get_b(img->bits, static_cast<size_t>(img->bytes), c, r))
        plat::bits::set_b(box.bits, static_cast<size_t>(box.bytes), c - ox0, r - oy0, true);
    }
  noisecut_sq(&box, nullptr, 2);
  const int64_t n = image_black_count(&box);
  image_free(&box);
  // Too much ink around the mark, more than is_gomirate times D pixels after the noise cut,
  // rejects the candidate.
  if (n > static_cast<int64_t>(strategy().is_gomirate * D)) cand->score = -1;
  return kOk;
}

int Mark_Search(const TRW_IMAGE* img, const TRW_IMAGE* pat, int32_t x0, int32_t y0, int32_t x1, int32_t y1,
                IS_CAND* cand, const TRW_IMAGE* map) {
  // Cleared first, so a failed search leaves no entry with a place.
  for (int i = 0; i < kCands; ++i) cand[i].score = -1;
  IS_CAND work[kCands] = {};
  if (const int rc = M_Search_XOR(img, pat, x0, y0, x1, y1, work, map)) {
    IS_TRACE(rc, "Mark_Search()");
    return rc;
  }
  std::copy(work, work + kCands, cand);
  // ReMatch with replace turns the scores into a.d - b.c; entries rejected by the threshold come
  // out at -999999.
  ReMatch(img, pat, cand, true);
  const int64_t k = image_black_count(pat);
  const int64_t full = int64_t{pat->width} * pat->height;
  // A perfect match has a = k, d = full - k and b = c = 0, so (full - k) k is the best value and
  // is_ratemark is the share of it required: a 32 x 32 mark of 100 blacks has 92400.
  const int64_t least = static_cast<int64_t>(static_cast<double>((full - k) * k) * strategy().is_ratemark);
  for (int i = 0; i < kCands; ++i)
    if (cand[i].score < least) cand[i].score = -1;
  for (int i = 0; i < kCands; ++i) {
    if (cand[i].score < 0) continue;
    if (const int rc = mark_isolation_check(img, &cand[i], img->xdpi)) {
      IS_TRACE(rc, "Mark_Search()");
      return rc;
    }
    // An isolation reject gets -99999, below the -1 of a low correlation.
    if (cand[i].score < 0) cand[i].score = -99999;
  }
  sort_by_score(cand);
  return kOk;
}

}  // namespace trw::is
