// Page defects with their truth, for the scanner's post-processing tests:
// specks of given shapes at recorded places, 1-pixel vertical streaks at
// recorded columns, blank pages with a given share of black specks, and
// grey and colour pages written as PGM and PPM files.
//
//   testkit::Bitmap page = ...;
//   auto specks = testkit::add_specks(page, 40, {testkit::SpeckShape::Dot2}, 7);
//   auto streaks = testkit::add_streaks(page, {300, 811});
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "testkit/bitdraw.h"

namespace testkit {

enum class SpeckShape {
  Dot1,          // one pixel
  Dot2,          // 2 x 2 pixels
  DiagonalPair,  // (x, y) and (x + 1, y + 1)
};

struct PlacedSpeck {
  SpeckShape shape;
  int x, y;  // top-left pixel
};

// Adds `count` specks, their shapes taken in turn from `shapes`, each on
// white ground with at least 2 white pixels all round (so each stays a
// component of its own), at places chosen from `seed`. Answers where they
// went; fewer when the page has no room left.
std::vector<PlacedSpeck> add_specks(Bitmap& page, int count, const std::vector<SpeckShape>& shapes, uint32_t seed);

// Draws a 1-pixel black line down the whole page at each column; answers
// the columns.
std::vector<int> add_streaks(Bitmap& page, const std::vector<int>& columns);

// A white page with exactly round(share x width x height) black pixels,
// each apart from the others (none touches another, even at a corner).
Bitmap speckled_blank_page(int width, int height, double black_share, uint32_t seed);

// Grey (1 byte a pixel) and colour (red, green, blue) pages, rows top first,
// as binary PGM (P5) and PPM (P6) files with a maximum of 255.
bool write_pgm(const std::string& path, int width, int height, const std::vector<uint8_t>& grey);
bool write_ppm(const std::string& path, int width, int height, const std::vector<uint8_t>& rgb);

}  // namespace testkit
