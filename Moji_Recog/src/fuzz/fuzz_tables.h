// Parameter tables a fuzz input may replace.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace glyphcore_fuzz {

// Fills `table` with its defaults, or, when `wanted` and the input still
// holds a whole table at `at`, with the input's bytes (moving `at` on).
template <size_t N>
void take(std::array<uint8_t, N>& table, const std::array<uint8_t, N>& defaults, bool wanted, const uint8_t* data,
          size_t size, size_t& at) {
  table = defaults;
  if (!wanted || size < at + N) return;
  std::memcpy(table.data(), data + at, N);
  at += N;
}

}  // namespace glyphcore_fuzz
