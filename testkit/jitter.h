// What the handwriting generators share: a small deterministic random
// source (the same numbers on every platform, no library distributions) and
// the one-pixel thickening of a stroke. Internal to testkit_render.
#pragma once
#include <cstdint>

#include "testkit/bitdraw.h"

namespace testkit {

struct Rng {
  uint64_t s;
  explicit Rng(uint32_t seed) : s(0x2545F4914F6CDD1Dull ^ (uint64_t{seed} * 0x9E3779B97F4A7C15ull)) { next(); }
  uint32_t next() {
    s ^= s << 13;
    s ^= s >> 7;
    s ^= s << 17;
    return static_cast<uint32_t>(s >> 11);
  }
  double unit() { return (next() % 2001) / 1000.0 - 1.0; }  // -1 .. 1
  double chance() { return (next() % 1000) / 1000.0; }
  int range(int lo, int hi) { return lo + static_cast<int>(next() % static_cast<uint32_t>(hi - lo + 1)); }
};

// Every black pixel also blackens its right and lower neighbours.
inline Bitmap thicken(const Bitmap& b) {
  Bitmap out(b.width() + 1, b.height() + 1);
  for (int y = 0; y < b.height(); ++y)
    for (int x = 0; x < b.width(); ++x)
      if (b.get(x, y)) {
        out.set(x, y);
        out.set(x + 1, y);
        out.set(x, y + 1);
      }
  return out;
}

}  // namespace testkit
