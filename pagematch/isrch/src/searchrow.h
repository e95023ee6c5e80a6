// Rows of a byte-order image read 32 pixels at a time from any column, for
// the pattern searches.
#pragma once
#include <cstdint>

#include "pagematch/isrch/src/isrch.h"
#include "pagematch/reform/bitrow.h"

namespace trw::is {

// The 32 pixels from column x of `row` (bytes long) as a big-endian word;
// pixels past the row read as white.
inline uint32_t window32(const uint8_t* row, int32_t bytes, int32_t x) {
  const int32_t b = x >> 3, sh = x & 7;
  uint64_t v = 0;
  for (int32_t i = 0; i < 5; ++i) v = (v << 8) | (b + i < bytes && b + i >= 0 ? row[b + i] : 0u);
  return static_cast<uint32_t>(v >> (8 - sh));
}

// Counted through the byte table of popcount8.
inline int popcount32(uint32_t w) {
  return popcount8(static_cast<uint8_t>(w >> 24)) + popcount8(static_cast<uint8_t>(w >> 16)) +
         popcount8(static_cast<uint8_t>(w >> 8)) + popcount8(static_cast<uint8_t>(w));
}

// The 32 rows of a 32 x 32 pattern as big-endian words.
inline void pattern_words(const TRW_IMAGE* pat, uint32_t words[32]) {
  for (int32_t y = 0; y < 32; ++y) words[y] = plat::get_be32(row_of(pat, y));
}

// True when the box map lets position (x, y) be visited.
inline bool map_allows(const TRW_IMAGE* map, int32_t x, int32_t y) {
  return map == nullptr || map->bits == nullptr || plat::bits::get_b(map->bits, static_cast<size_t>(map->bytes), x, y);
}

// The ten-candidate update for a position scoring s above the tenth: the
// first candidate nearer than `near` in both axes decides, else the tenth
// takes it; then nine bubble passes keep the list best first with equal
// scores in order. Only x, y and score move.
void cands_offer(IS_CAND* c, int32_t x, int32_t y, int32_t s, int32_t near);
void cands_bubble(IS_CAND* c);

}  // namespace trw::is
