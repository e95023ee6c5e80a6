// The alphanumeric feature core shared by `get_ftr_hanks` (float vector)
// and `get_ftr_tanks` (byte vector): outline planes of a 48-pixel image,
// directional outline elements on an equal-mass mesh, and resampled outline
// profiles. Both extractors take their integer intermediates from here, so
// the two vectors always describe one and the same outline.
//
// The dictionaries are trained on these choices; changing any of them moves
// every alphanumeric vector (the golden-vector test says so).
#pragma once
#include <cstdint>

#include "Moji_Recog/src/classify.h"

namespace glyphcore::ank {

inline constexpr int kSide = 48;          // image side in pixels
inline constexpr int kRowBytes = 6;       // bytes per image row
inline constexpr int kZones8 = 8;
inline constexpr int kZones4 = 4;
inline constexpr int kRelations = 4;      // right, lower, lower-left, lower-right
inline constexpr int kSpan = kSide + 2;   // positions of a row or column axis (box widened by 1)
inline constexpr int kDiagSpan = 2 * kSpan;  // positions of a diagonal axis
inline constexpr int kGroups = 12;        // a resampled profile: 48 positions in 12 groups of 4

// The resampling table: row L maps 48 positions onto L bins,
// entry p = p × L / 48 (row 0 all zero, row 48 the identity).
struct Resampling {
  uint8_t entry[kSide + 1][kSide];
};
const Resampling& resampling();
// Bin of position p for a profile of `length` bins; lengths past 48 (the
// diagonals) follow the same rule.
int resample_bin(int length, int p);

// Plane-B neighbour choice. A pixel of the 8-adjacent outline counts in a
// profile when the image pixel on either side of it across that profile's
// axis is black: the column profile looks above and below, the row profile
// left and right, the diagonal (x + y) profile up-left and down-right, the
// anti-diagonal (x - y) profile up-right and down-left. Each entry is
// {column step, row step}; both steps of a pair are looked at.
struct NeighbourPair {
  int8_t dx0, dy0, dx1, dy1;
};
inline constexpr NeighbourPair kColumnNeighbours{0, -1, 0, 1};
inline constexpr NeighbourPair kRowNeighbours{-1, 0, 1, 0};
inline constexpr NeighbourPair kDiagonalNeighbours{-1, -1, 1, 1};
inline constexpr NeighbourPair kAntiDiagonalNeighbours{1, -1, -1, 1};

// Integer intermediates of one character.
struct Core {
  int32_t outline_count;  // c: plane-A pixels in the widened box
  // Smoothed directional elements summed over the 8 zones of their axis:
  // [relation][counter (4-zone)][8-zone].
  int64_t mesh[kRelations][kZones4][kZones8];
  // Plane-B profiles resampled to 48 positions and summed in groups of 4:
  // column, row, diagonal, anti-diagonal.
  int32_t profile[4][kGroups];
  // Outline relations along the width and the height (printed form):
  // [0] right relations per column, [1] lower relations per column,
  // [2] right relations per row, [3] lower relations per row, resampled and
  // grouped the same way.
  int32_t relation_profile[4][kGroups];
};

// Checks the common request fields (image, bytes per row 6, box inside the
// 48-pixel square): 0 or 3.
int check_request(const FTR_REQ& q);
// Fills `core` from the request's box: 0, 1 without work memory, 5 without
// outline pixels.
int extract(const FTR_REQ& q, Core& core);

}  // namespace glyphcore::ank
