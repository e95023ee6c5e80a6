// Page defects with their truth.
#include "testkit/pagedefects.h"

#include <cmath>
#include <fstream>
#include <algorithm>
#include <random>

namespace testkit {

namespace {
// True when the box x0..x1, y0..y1 widened by `margin` is inside and white.
bool clear_around(const Bitmap& page, int x0, int y0, int x1, int y1, int margin) {
  // A pixel off the page counts as not clear, so specks never come within the margin of an edge.
  for (int y = y0 - margin; y <= y1 + margin; ++y)
    for (int x = x0 - margin; x <= x1 + margin; ++x)
      if (!page.in(x, y) || page.get(x, y)) return false;
  return true;
}
}  // namespace

std::vector<PlacedSpeck> add_specks(Bitmap& page, int count, const std::vector<SpeckShape>& shapes, uint32_t seed) {
  std::vector<PlacedSpeck> out;
  // Pages narrower or shorter than 8 px, or an empty shape list, give no specks.
  if (shapes.empty() || page.width() < 8 || page.height() < 8) return out;
  std::mt19937 rng(seed);
  // At most 1000 tries per requested speck; a crowded page ends with fewer than count.
  for (int tries = 0; static_cast<int>(out.size()) < count && tries < count * 1000; ++tries) {
    // The shape follows the number already placed, so a rejected try retries the same shape.
    const SpeckShape shape = shapes[out.size() % shapes.size()];
    const int x = static_cast<int>(rng() % static_cast<uint32_t>(page.width()));
    const int y = static_cast<int>(rng() % static_cast<uint32_t>(page.height()));
    // Dot2 and DiagonalPair both occupy a 2x2 footprint.
    const int extent = shape == SpeckShape::Dot1 ? 0 : 1;
    if (!clear_around(page, x, y, x + extent, y + extent, 2)) continue;
    switch (shape) {
      case SpeckShape::Dot1: page.set(x, y); break;
      case SpeckShape::Dot2: page.fill_rect(x, y, x + 1, y + 1); break;
      case SpeckShape::DiagonalPair:
        page.set(x, y);
        page.set(x + 1, y + 1);
        break;
    }
    out.push_back({shape, x, y});
  }
  return out;
}

std::vector<int> add_streaks(Bitmap& page, const std::vector<int>& columns) {
  for (const int x : columns)
    for (int y = 0; y < page.height(); ++y) page.set(x, y);
  // The columns are returned as given, as the truth for the test.
  return columns;
}

Bitmap speckled_blank_page(int width, int height, double black_share, uint32_t seed) {
  Bitmap page(width, height);
  // For example, a share of 0.01 on a 100 x 100 page gives 100 pixels.
  const long want = std::lround(black_share * width * height);
  std::mt19937 rng(seed);
  long placed = 0;
  // Candidate places on a grid of 2 so that no two specks touch.
  std::vector<std::pair<int, int>> cells;
  // Only even coordinates are candidates, so any two placed pixels have a white pixel between
  // them, diagonals included; a want beyond ceil(w/2) * ceil(h/2) candidates leaves fewer placed.
  for (int y = 0; y < height; y += 2)
    for (int x = 0; x < width; x += 2) cells.push_back({x, y});
  std::shuffle(cells.begin(), cells.end(), rng);
  for (const auto& [x, y] : cells) {
    if (placed == want) break;
    page.set(x, y);
    ++placed;
  }
  return page;
}

namespace {
bool write_pnm(const std::string& path, const char* magic, int width, int height, const std::vector<uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary);
  // A text header with the maximum 255, then the bytes exactly as given.
  out << magic << "\n" << width << " " << height << "\n255\n";
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  // False when the file could not be opened or a write failed.
  return static_cast<bool>(out);
}
}  // namespace

bool write_pgm(const std::string& path, int width, int height, const std::vector<uint8_t>& grey) {
  return write_pnm(path, "P5", width, height, grey);
}
bool write_ppm(const std::string& path, int width, int height, const std::vector<uint8_t>& rgb) {
  return write_pnm(path, "P6", width, height, rgb);
}

}  // namespace testkit
