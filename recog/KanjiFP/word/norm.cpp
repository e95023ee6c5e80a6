// Line-density normalisation of a word image, apart from the rest of word
// recognition: the dictionary builder trains the word templates on images
// normalised by this same code.
#include <algorithm>
#include <cstring>
#include <vector>

#include "recog/KanjiFP/word/word.h"

namespace loosehand {

namespace {

// Target index per source line: the running density scaled to 0 .. 63.
std::vector<int> density_map(const std::vector<int>& counts) {
  // Each inner count becomes the median of itself and its two neighbours, which removes one-line
  // spikes; the first and last counts stay as they are.
  const size_t n = counts.size();
  std::vector<int> smooth(counts);
  for (size_t i = 1; i + 1 < n; ++i) {
    int a = counts[i - 1], b = counts[i], c = counts[i + 1];
    smooth[i] = std::max(std::min(a, b), std::min(std::max(a, b), c));
  }
  std::vector<int> out(n, 0);
  long total = 0;
  // The total leaves out the last line, so the last line maps exactly to 63 whenever the total is
  // positive, and a single line maps to 0.
  for (size_t i = 0; i + 1 < n; ++i) total += smooth[i];
  long run = 0;
  for (size_t i = 0; i < n; ++i) {
    // Each line gets the share of density that comes before it: four smoothed counts of 1 give a
    // total of 3 and targets 0, 21, 42, 63.
    out[i] = total > 0 ? static_cast<int>(run * 63 / total) : 0;
    run += smooth[i];
  }
  return out;
}

}  // namespace

// Resamples the ink in box to 64×64 bits so that each target row and column holds an equal share
// of stroke crossings; out must hold 512 bytes. Sides longer than 1499 pixels, empty boxes and
// boxes outside the image are refused.
int Kf_norm(const EXS_IMAGE& image, const int32_t (&box)[4], uint8_t* out) {
  const int w = box[2] - box[0] + 1, h = box[3] - box[1] + 1;
  if (w > 1499 || h > 1499) return kWordNormSize;
  if (w < 1 || h < 1 || box[0] < 0 || box[1] < 0 || box[2] >= image.width || box[3] >= image.height)
    return kWordNormPosition;
  auto black = [&](int x, int y) {
    return image.labels[static_cast<size_t>(box[1] + y) * image.width + box[0] + x] != 0;
  };
  std::vector<int> cols(static_cast<size_t>(w)), rows(static_cast<size_t>(h));
  for (int x = 0; x < w; ++x) {
    int runs = 0;
    for (int y = 0; y < h; ++y)
      if (black(x, y) && (y == 0 || !black(x, y - 1))) ++runs;
    // A column's weight is its black runs plus one, so a blank column still keeps a share.
    cols[static_cast<size_t>(x)] = runs + 1;
  }
  for (int y = 0; y < h; ++y) {
    int runs = 0;
    for (int x = 0; x < w; ++x)
      if (black(x, y) && (x == 0 || !black(x - 1, y))) ++runs;
    rows[static_cast<size_t>(y)] = runs + 1;
  }
  const std::vector<int> tx = density_map(cols), ty = density_map(rows);
  bool cells[64][64] = {};
  bool hit_x[64] = {}, hit_y[64] = {};
  for (int x = 0; x < w; ++x) hit_x[tx[static_cast<size_t>(x)]] = true;
  for (int y = 0; y < h; ++y) hit_y[ty[static_cast<size_t>(y)]] = true;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      if (black(x, y)) cells[ty[static_cast<size_t>(y)]][tx[static_cast<size_t>(x)]] = true;
  // Target lines no source line reached repeat the one before them.
  for (int y = 1; y < 64; ++y)
    if (!hit_y[y]) std::memcpy(cells[y], cells[y - 1], sizeof cells[y]);
  for (int x = 1; x < 64; ++x)
    if (!hit_x[x])
      for (int y = 0; y < 64; ++y) cells[y][x] = cells[y][x - 1];
  std::memset(out, 0, 512);
  for (int y = 0; y < 64; ++y)
    for (int x = 0; x < 64; ++x)
      if (cells[y][x]) {
        // Each row is four 16-bit words stored low byte first, with the leftmost cell in the top
        // bit: x 17 on row 2 sets bit 0x4000 of word 9, that is 0x40 in byte 19.
        const size_t word = static_cast<size_t>(y) * 4 + static_cast<size_t>(x / 16);
        const uint16_t bit = static_cast<uint16_t>(0x8000u >> (x % 16));
        out[2 * word] |= static_cast<uint8_t>(bit);
        out[2 * word + 1] |= static_cast<uint8_t>(bit >> 8);
      }
  return 0;
}

}  // namespace loosehand
