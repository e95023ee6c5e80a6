// Layout signatures: the content box, the density grid, the profiles, and
// the distance between two signatures.
//
// Steps of measure_layout:
//   1. check the record;
//   2. the backing: cells of 8 x 8 dots that are mostly black and joined to
//      the image's border, grown by one cell so that the sheet's edge, half
//      over the backing, goes with them;
//   3. the ink: black dots outside the backing with a black 4-neighbour
//      (noise specks of one dot are not printing); row and column counts;
//   4. the content box: the first and last rows and columns holding at
//      least `min_ink` dots of ink;
//   5. the grid and the profiles over that box, as ink shares.
#include "outside/SHEETKEN/layout.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstring>
#include <vector>

namespace sheetken {
namespace {

constexpr int kCell = 8;                  // backing cells: one byte across, eight rows down
constexpr int kDarkDots = 48;             // of 64: a cell this dark may be backing
constexpr int64_t kMaxSide = 32768;       // larger sides are no scan

struct Plane {
  const uint8_t* bits;
  int width;
  int height;
  size_t stride;
  size_t row_bytes;
  uint8_t last_mask;                      // the last byte's pixels inside the row

  uint8_t at(int y, size_t i) const {
    uint8_t b = bits[static_cast<size_t>(y) * stride + i];
    return i + 1 == row_bytes ? static_cast<uint8_t>(b & last_mask) : b;
  }
};

bool usable(const TRW_IMAGE& image) {
  if (image.bits == nullptr || image.width <= 0 || image.height <= 0) return false;
  if (image.width > kMaxSide || image.height > kMaxSide) return false;
  return static_cast<int64_t>(image.bytes) >= (static_cast<int64_t>(image.width) + 7) / 8;
}

// Step 2: one flag per cell, set for backing.
std::vector<uint8_t> find_backing(const Plane& p, int cols, int rows) {
  std::vector<uint8_t> dark(static_cast<size_t>(cols) * rows, 0);
  for (int cy = 0; cy < rows; ++cy) {
    const int y0 = cy * kCell;
    const int y1 = std::min(p.height, y0 + kCell);
    for (int cx = 0; cx < cols; ++cx) {
      int ink = 0;
      for (int y = y0; y < y1; ++y) ink += std::popcount(p.at(y, static_cast<size_t>(cx)));
      const int wide = std::min(kCell, p.width - cx * kCell);
      const int area = wide * (y1 - y0);
      dark[static_cast<size_t>(cy) * cols + cx] = ink * 64 >= kDarkDots * area ? 1 : 0;
    }
  }
  std::vector<uint8_t> backing(dark.size(), 0);
  std::vector<int> stack;
  auto seed = [&](int cx, int cy) {
    const size_t i = static_cast<size_t>(cy) * cols + cx;
    if (dark[i] && !backing[i]) {
      backing[i] = 1;
      stack.push_back(static_cast<int>(i));
    }
  };
  for (int cx = 0; cx < cols; ++cx) {
    seed(cx, 0);
    seed(cx, rows - 1);
  }
  for (int cy = 0; cy < rows; ++cy) {
    seed(0, cy);
    seed(cols - 1, cy);
  }
  while (!stack.empty()) {
    const int i = stack.back();
    stack.pop_back();
    const int cx = i % cols, cy = i / cols;
    if (cx > 0) seed(cx - 1, cy);
    if (cx + 1 < cols) seed(cx + 1, cy);
    if (cy > 0) seed(cx, cy - 1);
    if (cy + 1 < rows) seed(cx, cy + 1);
  }
  std::vector<uint8_t> grown(backing);
  for (int cy = 0; cy < rows; ++cy) {
    for (int cx = 0; cx < cols; ++cx) {
      if (!backing[static_cast<size_t>(cy) * cols + cx]) continue;
      for (int dy = -1; dy <= 1; ++dy) {
        for (int dx = -1; dx <= 1; ++dx) {
          const int nx = cx + dx, ny = cy + dy;
          if (nx >= 0 && ny >= 0 && nx < cols && ny < rows) grown[static_cast<size_t>(ny) * cols + nx] = 1;
        }
      }
    }
  }
  return grown;
}

// Step 3: the ink as a plane of its own (same row size, no padding bits).
std::vector<uint8_t> find_ink(const Plane& p, const std::vector<uint8_t>& backing, int cols,
                              std::vector<uint32_t>& row_ink, std::vector<uint32_t>& col_ink) {
  std::vector<uint8_t> ink(p.row_bytes * static_cast<size_t>(p.height), 0);
  row_ink.assign(static_cast<size_t>(p.height), 0);
  col_ink.assign(static_cast<size_t>(p.width), 0);
  for (int y = 0; y < p.height; ++y) {
    const int cy = y / kCell;
    for (size_t i = 0; i < p.row_bytes; ++i) {
      if (backing[static_cast<size_t>(cy) * cols + i]) continue;
      const uint8_t cur = p.at(y, i);
      if (cur == 0) continue;
      const uint8_t prev = i > 0 ? p.at(y, i - 1) : 0;
      const uint8_t next = i + 1 < p.row_bytes ? p.at(y, i + 1) : 0;
      const uint8_t left = static_cast<uint8_t>((cur >> 1) | (prev << 7));
      const uint8_t right = static_cast<uint8_t>((cur << 1) | (next >> 7));
      const uint8_t up = y > 0 ? p.at(y - 1, i) : 0;
      const uint8_t down = y + 1 < p.height ? p.at(y + 1, i) : 0;
      const uint8_t kept = static_cast<uint8_t>(cur & (left | right | up | down));
      if (kept == 0) continue;
      ink[static_cast<size_t>(y) * p.row_bytes + i] = kept;
      row_ink[static_cast<size_t>(y)] += static_cast<uint32_t>(std::popcount(kept));
      for (int bit = 0; bit < 8; ++bit) {
        if (kept & (0x80u >> bit)) ++col_ink[i * 8 + static_cast<size_t>(bit)];
      }
    }
  }
  return ink;
}

// Step 4: the first and last index holding at least `min_ink`; false when none.
bool extent(const std::vector<uint32_t>& counts, uint32_t min_ink, int& first, int& last) {
  first = -1;
  last = -1;
  for (size_t i = 0; i < counts.size(); ++i) {
    if (counts[i] >= min_ink) {
      if (first < 0) first = static_cast<int>(i);
      last = static_cast<int>(i);
    }
  }
  return first >= 0;
}

uint16_t share(uint64_t ink, uint64_t area) {
  if (area == 0) return 0;
  return static_cast<uint16_t>(std::min<uint64_t>(65535, ink * 65535 / area));
}

// Smoothed shares of a 2-D array of `cols` x `rows` values (weights 1 2 1
// each way), normalised to sum 1. A profile is a grid of one row.
std::vector<double> shape(const uint16_t* v, int cols, int rows) {
  std::vector<double> out(static_cast<size_t>(cols) * rows, 0.0);
  double total = 0;
  for (int y = 0; y < rows; ++y) {
    for (int x = 0; x < cols; ++x) {
      double sum = 0, weight = 0;
      for (int dy = -1; dy <= 1; ++dy) {
        for (int dx = -1; dx <= 1; ++dx) {
          const int nx = x + dx, ny = y + dy;
          if (nx < 0 || ny < 0 || nx >= cols || ny >= rows) continue;
          const double w = (dx == 0 ? 2.0 : 1.0) * (dy == 0 ? 2.0 : 1.0);
          sum += w * v[ny * cols + nx];
          weight += w;
        }
      }
      out[static_cast<size_t>(y) * cols + x] = sum / weight;
      total += sum / weight;
    }
  }
  if (total > 0) {
    for (double& d : out) d /= total;
  }
  return out;
}

// Half the L1 distance of two shapes: 0 to 1.
double apart(const std::vector<double>& a, const std::vector<double>& b) {
  double d = 0;
  for (size_t i = 0; i < a.size(); ++i) d += std::fabs(a[i] - b[i]);
  return d / 2;
}

}  // namespace

Measure measure_layout(const TRW_IMAGE& image, uint32_t min_ink, KSH_ENTRY& entry) {
  if (!usable(image)) return Measure::bad_image;
  Plane p{image.bits, image.width, image.height, static_cast<size_t>(image.bytes),
          static_cast<size_t>(image.width + 7) / 8,
          static_cast<uint8_t>(0xFFu << ((8 - image.width % 8) % 8))};
  const int cols = static_cast<int>(p.row_bytes);
  const int rows = (p.height + kCell - 1) / kCell;
  const std::vector<uint8_t> backing = find_backing(p, cols, rows);

  std::vector<uint32_t> row_ink, col_ink;
  const std::vector<uint8_t> ink = find_ink(p, backing, cols, row_ink, col_ink);
  int top, bottom, left, right;
  const uint32_t least = std::max<uint32_t>(1, min_ink);
  if (!extent(row_ink, least, top, bottom) || !extent(col_ink, least, left, right)) return Measure::blank;
  const int64_t bw = right - left + 1;
  const int64_t bh = bottom - top + 1;
  if (bw < KSH_PROFILE_BINS || bh < KSH_PROFILE_BINS) return Measure::blank;

  // Step 5: ink per grid cell and per profile band.
  std::array<uint64_t, KSH_GRID_ROWS * KSH_GRID_COLS> cell{};
  std::array<uint64_t, KSH_PROFILE_BINS> band_rows{}, band_cols{};
  for (int y = top; y <= bottom; ++y) {
    const int64_t gy = (y - top) * KSH_GRID_ROWS / bh;
    const uint8_t* row = ink.data() + static_cast<size_t>(y) * p.row_bytes;
    for (size_t i = static_cast<size_t>(left) / 8; i <= static_cast<size_t>(right) / 8; ++i) {
      if (row[i] == 0) continue;
      for (int bit = 0; bit < 8; ++bit) {
        const int x = static_cast<int>(i * 8) + bit;
        if (x < left || x > right || !(row[i] & (0x80u >> bit))) continue;
        const int64_t gx = (x - left) * KSH_GRID_COLS / bw;
        ++cell[static_cast<size_t>(gy * KSH_GRID_COLS + gx)];
        ++band_rows[static_cast<size_t>((y - top) * KSH_PROFILE_BINS / bh)];
        ++band_cols[static_cast<size_t>((x - left) * KSH_PROFILE_BINS / bw)];
      }
    }
  }
  for (int gy = 0; gy < KSH_GRID_ROWS; ++gy) {
    const int64_t h = (gy + 1) * bh / KSH_GRID_ROWS - gy * bh / KSH_GRID_ROWS;
    for (int gx = 0; gx < KSH_GRID_COLS; ++gx) {
      const int64_t w = (gx + 1) * bw / KSH_GRID_COLS - gx * bw / KSH_GRID_COLS;
      const size_t k = static_cast<size_t>(gy * KSH_GRID_COLS + gx);
      entry.grid[k] = share(cell[k], static_cast<uint64_t>(w * h));
    }
  }
  for (int b = 0; b < KSH_PROFILE_BINS; ++b) {
    const int64_t h = (b + 1) * bh / KSH_PROFILE_BINS - b * bh / KSH_PROFILE_BINS;
    const int64_t w = (b + 1) * bw / KSH_PROFILE_BINS - b * bw / KSH_PROFILE_BINS;
    entry.rows[b] = share(band_rows[static_cast<size_t>(b)], static_cast<uint64_t>(h * bw));
    entry.cols[b] = share(band_cols[static_cast<size_t>(b)], static_cast<uint64_t>(w * bh));
  }
  // The aspect in lengths on the sheet, so that unequal resolutions across
  // and down do not change it.
  const double xdpi = image.xdpi > 0 ? image.xdpi : 1.0;
  const double ydpi = image.ydpi > 0 ? image.ydpi : xdpi;
  const double aspect = (static_cast<double>(bw) / xdpi) / (static_cast<double>(bh) / ydpi);
  entry.aspect = static_cast<uint32_t>(std::clamp(aspect * 1000.0, 1.0, 1000000.0));
  entry.reserved = 0;
  return Measure::ok;
}

uint32_t layout_distance(const KSH_ENTRY& a, const KSH_ENTRY& b) {
  const double grid = apart(shape(a.grid, KSH_GRID_COLS, KSH_GRID_ROWS), shape(b.grid, KSH_GRID_COLS, KSH_GRID_ROWS));
  const double rows = apart(shape(a.rows, KSH_PROFILE_BINS, 1), shape(b.rows, KSH_PROFILE_BINS, 1));
  const double cols = apart(shape(a.cols, KSH_PROFILE_BINS, 1), shape(b.cols, KSH_PROFILE_BINS, 1));
  const double aspect = std::fabs(std::log(static_cast<double>(std::max<uint32_t>(a.aspect, 1)) /
                                           static_cast<double>(std::max<uint32_t>(b.aspect, 1))));
  const double d = 1000.0 * (0.5 * grid + 0.25 * rows + 0.25 * cols) + 1000.0 * aspect;
  return static_cast<uint32_t>(std::min(1000.0, d));
}

}  // namespace sheetken
