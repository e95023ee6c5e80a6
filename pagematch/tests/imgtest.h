// Test images for the matcher: a TRW_IMAGE over a buffer the test owns,
// built from and read back into testkit::Bitmap, plus naive references.
#pragma once
#include <cstdint>
#include <vector>

#include "platform/bitimage.h"
#include "testkit/bitdraw.h"
#include "pagematch/trw.h"

namespace pmtest {

struct OwnedImage {
  std::vector<uint8_t> buf;
  TRW_IMAGE rec{};

  // `stride` 0: 32-bit rows. `padding_fill`: the value of padding bits.
  static OwnedImage from(const testkit::Bitmap& bm, size_t stride = 0, bool padding_black = false,
                         uint32_t dpi = 200) {
    OwnedImage o;
    if (stride == 0) stride = plat::bits::dword_aligned_stride(bm.width());
    o.buf.assign(stride * static_cast<size_t>(bm.height()) + 1, 0);  // +1 keeps data() valid when empty
    for (int y = 0; y < bm.height(); ++y)
      for (size_t x = 0; x < stride * 8; ++x) {
        const bool inside = static_cast<int>(x) < bm.width();
        const bool black = inside ? bm.get(static_cast<int>(x), y) : padding_black;
        if (black) plat::bits::set_b(o.buf.data(), stride, static_cast<int>(x), y, true);
      }
    o.rec = TRW_IMAGE{o.buf.data(), bm.width(), bm.height(), static_cast<int32_t>(stride), dpi, dpi};
    return o;
  }
};

inline testkit::Bitmap to_bitmap(const TRW_IMAGE& img) {
  testkit::Bitmap bm(img.width, img.height);
  for (int y = 0; y < img.height; ++y)
    for (int x = 0; x < img.width; ++x)
      if (plat::bits::get_b(img.bits, static_cast<size_t>(img.bytes), x, y)) bm.set(x, y);
  return bm;
}

// True when every bit of each row past the width is white.
inline bool padding_clear(const TRW_IMAGE& img) {
  for (int y = 0; y < img.height; ++y)
    for (int x = img.width; x < img.bytes * 8; ++x)
      if (plat::bits::get_b(img.bits, static_cast<size_t>(img.bytes), x, y)) return false;
  return true;
}

inline bool px(const testkit::Bitmap& bm, int x, int y) { return bm.in(x, y) && bm.get(x, y); }

// Awkward sizes for property tests.
inline const std::vector<int>& awkward_widths() {
  static const std::vector<int> w = {1, 7, 8, 9, 31, 32, 33, 63, 100};
  return w;
}

}  // namespace pmtest
