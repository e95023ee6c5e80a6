// The fuzz targets' page: an 80 x 60 mm page at 200 dpi with a small table,
// the form of the small dictionary among their seeds.
#pragma once
#include <cstdint>
#include <vector>

#include "pagematch/trw.h"
#include "platform/bitimage.h"

namespace pmfuzz {

struct SmallPage {
  static constexpr int kW = 630, kH = 472;
  static constexpr int kStride = (kW + 31) / 32 * 4;
  std::vector<uint8_t> bits;
  SmallPage() {
    bits.assign(static_cast<size_t>(kStride) * kH, 0);
    auto fill = [&](int x1, int y1, int x2, int y2) {
      for (int y = y1; y <= y2; ++y)
        for (int x = x1; x <= x2; ++x) plat::bits::set_b(bits.data(), static_cast<size_t>(kStride), x, y, true);
    };
    for (int r = 0; r < 4; ++r) fill(63, 63 + 94 * r, 536, 64 + 94 * r);
    for (int c = 0; c < 4; ++c) fill(63 + 157 * c, 63, 64 + 157 * c, 347);
    fill(63, 409, 535, 410);
  }
  // A record over `b` (these bits or a copy of them).
  static TRW_IMAGE record(std::vector<uint8_t>& b) { return TRW_IMAGE{b.data(), kW, kH, kStride, 200, 200}; }
};

}  // namespace pmfuzz
