// The layout signature of a sheet image and the distance between two.
//
//   measure_layout   finds the sheet's content box on the image and fills
//                    an entry's aspect, grid and profiles;
//   layout_distance  compares two entries, 0 (alike) to 1000 (unlike).
//
// The content box is the extent of the printing: a dark backing round the
// sheet is found as the dark cells joined to the image's border and left
// out, and so are single specks, so a shift or a small turn of the sheet
// moves the box with the printing and leaves the signature nearly as it was.
#pragma once
#include <cstdint>

#include "outside/SHEETKEN/sheetken.h"

namespace sheetken {

enum class Measure { ok, bad_image, blank };

// Fills entry.aspect, grid, rows and cols (the title is left alone).
// `min_ink`: dots of ink a row or column of the box needs at least.
Measure measure_layout(const TRW_IMAGE& image, uint32_t min_ink, KSH_ENTRY& entry);

// Distance in per mille: the shapes of the density grid and the two
// profiles (each smoothed over its neighbours and taken as shares of its
// whole), and the difference of the boxes' aspects.
uint32_t layout_distance(const KSH_ENTRY& a, const KSH_ENTRY& b);

}  // namespace sheetken
