// Halftone-dot removal.
//
// Screened (halftone) areas are dot patterns that the strip profiles would
// read as many short lines. A cell of 8 x 8 pixels is halftone when its
// pixels change often both along its rows and between its rows; such cells
// are cleared before rule lines are extracted.
#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>

#include "Rulegrid/rulegrid.h"

namespace {

struct CellTables {
  std::array<uint8_t, 256> bits{};     // black pixels of a byte
  std::array<uint8_t, 256> changes{};  // unequal neighbouring pixel pairs within a byte
  constexpr CellTables() {
    for (unsigned b = 0; b < 256; ++b) {
      bits[b] = static_cast<uint8_t>(std::popcount(b));
      changes[b] = static_cast<uint8_t>(std::popcount((b ^ (b >> 1)) & 0x7Fu));
    }
  }
};
constexpr CellTables kTables;

}  // namespace

extern "C" int ami_delete(uint8_t* bits, int bytes_per_row, int rows) {
  if (bits == nullptr || bytes_per_row <= 0 || rows < 8) return 0;
  const size_t stride = static_cast<size_t>(bytes_per_row);
  for (int band = 0; band < rows / 8; ++band) {
    uint8_t* top = bits + static_cast<size_t>(band) * 8 * stride;
    for (size_t col = 0; col < stride; ++col) {
      uint8_t* cell = top + col;
      int first = 0;
      while (first < 8 && cell[static_cast<size_t>(first) * stride] == 0) ++first;
      // An empty cell, or one with at most two rows from its first black row
      // on, cannot be told from the edge of a stroke.
      if (first >= 6) continue;
      int vertical = 0;
      int horizontal = 0;
      for (int i = 0; i < 8; ++i) {
        const uint8_t r = cell[static_cast<size_t>(i) * stride];
        horizontal += kTables.changes[r];
        if (i > 0) vertical += kTables.bits[static_cast<uint8_t>(r ^ cell[static_cast<size_t>(i - 1) * stride])];
      }
      if (horizontal >= 16 && vertical >= 16)
        for (int i = 0; i < 8; ++i) cell[static_cast<size_t>(i) * stride] = 0;
    }
  }
  return 0;
}
