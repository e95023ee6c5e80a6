// The two 32 x 32 pattern searches: by mismatch count (with the early stop
// and the final threshold) and by the a.d - b.c correlation; the candidate
// list they share.
#include <algorithm>

#include "pagematch/isrch/src/isrch.h"
#include "pagematch/isrch/src/searchrow.h"
#include "pagematch/reform/trwlog.h"
#include "pagematch/reform/trwparam.h"

namespace trw::is {

// Sets x, y and score of every entry to kUnfilled; the searches then compare each new score
// against the last entry's score.
void cands_reset(IS_CAND* c) {
  for (int i = 0; i < kCands; ++i) {
    c[i].x = kUnfilled;
    c[i].y = kUnfilled;
    c[i].score = kUnfilled;
  }
}

// Bubble sort, highest score first; only a strictly higher score swaps, so equal scores keep their
// order.
void cands_bubble(IS_CAND* c) {
  for (int pass = 0; pass < kCands - 1; ++pass)
    for (int i = kCands - 1; i > 0; --i)
      if (c[i].score > c[i - 1].score) {
        std::swap(c[i].x, c[i - 1].x);
        std::swap(c[i].y, c[i - 1].y);
        std::swap(c[i].score, c[i - 1].score);
      }
}

// An entry within near pixels in both axes counts as the same place: with near 8, an offer at
// (105, 53) matches an entry at (100, 50), but one at (108, 53) does not.
void cands_offer(IS_CAND* c, int32_t x, int32_t y, int32_t s, int32_t near) {
  for (int i = 0; i < kCands; ++i) {
    if (std::abs(c[i].x - x) < near && std::abs(c[i].y - y) < near) {
      // A same-place offer that is not higher is dropped.
      if (s <= c[i].score) return;
      c[i].x = x;
      c[i].y = y;
      c[i].score = s;
      cands_bubble(c);
      return;
    }
  }
  // With no entry near, the last (worst) entry is overwritten and the sort lifts it into place.
  c[kCands - 1].x = x;
  c[kCands - 1].y = y;
  c[kCands - 1].score = s;
  cands_bubble(c);
}

namespace {

bool search_args_ok(const TRW_IMAGE* img, int32_t x0, int32_t y0, int32_t x1, int32_t y1, const TRW_IMAGE* map) {
  if (x0 < 0 || y0 < 0 || x1 >= img->width || y1 >= img->height || x0 > x1 || y0 > y1) return false;
  // A map with bits must share the image's row stride and height.
  if (map && map->bits && (map->bytes != img->bytes || map->height != img->height)) return false;
  return true;
}

enum class Score { mismatch, adbc };

int search32(const TRW_IMAGE* img, const TRW_IMAGE* pat, int32_t x0, int32_t y0, int32_t x1, int32_t y1,
             IS_CAND* cand, const TRW_IMAGE* map, Score kind) {
  cands_reset(cand);
  uint32_t p[32];
  pattern_words(pat, p);
  int32_t T = 0;
  for (uint32_t w : p) T += popcount32(w);
  // Top-left corners run up to (x1 - 32, y1 - 32).
  for (int32_t y = y0; y <= y1 - 32; ++y)
    for (int32_t x = x0; x <= x1 - 32; ++x) {
      if (!map_allows(map, x, y)) continue;
      if (kind == Score::mismatch) {
        // Rows stop once m passes limit, because such a window cannot beat the last entry: with a
        // last score of 1000, limit is 24.
        const int32_t limit = 1024 - cand[kCands - 1].score;
        int32_t m = 0;
        for (int32_t r = 0; r < 32 && m <= limit; ++r)
          m += popcount32(p[r] ^ window32(row_of(img, y + r), img->bytes, x));
        const int32_t s = 1024 - m;
        if (s > cand[kCands - 1].score) cands_offer(cand, x, y, s, 8);
      } else {
        int32_t m = 0, I = 0;
        for (int32_t r = 0; r < 32; ++r) {
          const uint32_t q = window32(row_of(img, y + r), img->bytes, x);
          I += popcount32(q);
          m += popcount32(p[r] ^ q);
        }
        // With a black in both, b image only, c pattern only and d neither, T = a + c, I = a + b
        // and m = b + c, so this equals 1024a - T.I = a.d - b.c; a perfect match with T = I = 100
        // gives 92400.
        const double v = (T + I - 2.0 * T * I / 1024.0 - m) * 512.0;
        const int32_t s = static_cast<int32_t>(v);
        if (s > cand[kCands - 1].score) cands_offer(cand, x, y, s, 8);
      }
    }
  return kOk;
}

}  // namespace

int I_Search_XOR(const TRW_IMAGE* img, const TRW_IMAGE* pat, int32_t x0, int32_t y0, int32_t x1, int32_t y1,
                 IS_CAND* cand, const TRW_IMAGE* map) {
  if (!search_args_ok(img, x0, y0, x1, y1, map)) {
    IS_TRACE(kBadArg, "I_Search_XOR()");
    return kBadArg;
  }
  search32(img, pat, x0, y0, x1, y1, cand, map, Score::mismatch);
  const int32_t thr = strategy().is_threxor;
  // Scores under is_threxor become -1, which ReMatch skips.
  for (int i = 0; i < kCands; ++i)
    if (cand[i].score < thr) cand[i].score = -1;
  return kOk;
}

int I_Search_adbc(const TRW_IMAGE* img, const TRW_IMAGE* pat, int32_t x0, int32_t y0, int32_t x1, int32_t y1,
                  IS_CAND* cand, const TRW_IMAGE* map) {
  if (!search_args_ok(img, x0, y0, x1, y1, map)) {
    IS_TRACE(kBadArg, "I_Search_adbc()");
    return kBadArg;
  }
  return search32(img, pat, x0, y0, x1, y1, cand, map, Score::adbc);
}

int isearch_by_mode(const TRW_IMAGE* img, int32_t x0, int32_t y0, int32_t x1, int32_t y1, const TRW_IMAGE* pat,
                    IS_CAND* cand, int mode, const TRW_IMAGE* map) {
  if (mode == 0) return I_Search_XOR(img, pat, x0, y0, x1, y1, cand, map);
  if (mode == 2) return I_Search_adbc(img, pat, x0, y0, x1, y1, cand, map);
  return kBadArg;
}

int search_by_flags(const TRW_IMAGE* img, const TRW_IMAGE* pat, int32_t flags, int32_t x0, int32_t y0,
                    int32_t x1, int32_t y1, IS_CAND* cand, const TRW_IMAGE* map) {
  if (flags & 8) return Mark_Search(img, pat, x0, y0, x1, y1, cand, map);
  if (flags & (2 | 0x20)) return isearch_by_mode(img, x0, y0, x1, y1, pat, cand, 2, map);
  // A failed search returns before ReMatch, which reorders the list by a.d - b.c but keeps the
  // scores.
  if (const int rc = isearch_by_mode(img, x0, y0, x1, y1, pat, cand, 0, map)) return rc;
  return ReMatch(img, pat, cand, false);
}

}  // namespace trw::is
