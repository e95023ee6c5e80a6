// GRAVELINE stand-in: OR reduction of a 1-bit page.
#include "outside/GRAVELINE/graveline.h"

#include <cstring>
#include <new>
#include <vector>

#include "platform/bitimage.h"

GlBitmap::GlBitmap(int32_t w, int32_t h, uint32_t bpl, uint8_t* b) : width(w), height(h), bytes_per_line(bpl), bits(b) {}

GlBitmap::~GlBitmap() { delete[] bits; }

// Codes 6 and 7 give 24 and 48, out of doubling order; any code outside 0 to 7 answers 0, which
// GlReduceImage refuses.
int32_t GlDivisorOf(int32_t code) {
  static constexpr int32_t kDivisors[8] = {1, 2, 4, 8, 16, 32, 24, 48};
  return code >= 0 && code < 8 ? kDivisors[code] : 0;
}

namespace {

// True when any dot from `from` to `to` (inclusive) of the row is black.
bool any_black(const uint8_t* row, int32_t from, int32_t to) {
  // b0 and b1 are the bytes holding the first and last dot. Within one byte the two masks keep
  // just the dots in range: dots 36 to 37 both lie in byte 4.
  const int32_t b0 = from >> 3, b1 = to >> 3;
  if (b0 == b1) return (row[b0] & plat::bits::mask_from_b(from) & plat::bits::mask_through_b(to)) != 0;
  if (row[b0] & plat::bits::mask_from_b(from)) return true;
  for (int32_t b = b0 + 1; b < b1; ++b)
    if (row[b]) return true;
  return (row[b1] & plat::bits::mask_through_b(to)) != 0;
}

}  // namespace

extern "C" GlBitmap* GlReduceImage(void*, const uint8_t* bits, int32_t width, int32_t height, int32_t,
                                   int32_t code, int32_t, int32_t, int32_t, int32_t, int32_t) {
  const int32_t d = GlDivisorOf(code);
  // The input rows have no padding, `width` / 8 bytes each, so a width that is not whole bytes is
  // refused.
  if (!bits || d == 0 || width <= 0 || height <= 0 || width % 8 != 0) return nullptr;
  // Rows and columns past the last whole cell are dropped. 64 x 4 by 2 gives 32 x 2, while by 48
  // the height is 0 and the call answers null.
  const int32_t ow = width / d, oh = height / d;
  if (ow <= 0 || oh <= 0) return nullptr;
  const size_t in_stride = static_cast<size_t>(width) / 8;
  const uint32_t out_stride = static_cast<uint32_t>(plat::bits::dword_aligned_stride(ow));
  uint8_t* out = new (std::nothrow) uint8_t[static_cast<size_t>(out_stride) * oh];
  if (!out) return nullptr;
  std::memset(out, 0, static_cast<size_t>(out_stride) * oh);
  std::vector<uint8_t> acc;
  try {
    acc.resize(in_stride);
  } catch (const std::bad_alloc&) {
    delete[] out;
    return nullptr;
  }
  // With divisor 1 the loop below is skipped; the rows are only turned from bottom-up to top-down.
  if (d == 1) {
    // No reduction: the rows turned top-down.
    for (int32_t y = 0; y < oh; ++y)
      std::memcpy(out + static_cast<size_t>(y) * out_stride, bits + static_cast<size_t>(height - 1 - y) * in_stride,
                  in_stride);
  }
  for (int32_t oy = 0; d > 1 && oy < oh; ++oy) {
    // The cell's rows, top-down: top row y is stored at height - 1 - y.
    std::memset(acc.data(), 0, in_stride);
    // OR-ing the cell's d rows into one row lets each display dot be decided by a single scan of d
    // bits.
    for (int32_t k = 0; k < d; ++k) {
      const int32_t y = oy * d + k;
      const uint8_t* src = bits + static_cast<size_t>(height - 1 - y) * in_stride;
      for (size_t i = 0; i < in_stride; ++i) acc[i] |= src[i];
    }
    uint8_t* dst = out + static_cast<size_t>(oy) * out_stride;
    for (int32_t ox = 0; ox < ow; ++ox)
      if (any_black(acc.data(), ox * d, ox * d + d - 1)) plat::bits::set_b(dst, out_stride, ox, 0, true);
  }
  GlBitmap* bm = new (std::nothrow) GlBitmap(ow, oh, out_stride, out);
  // Once the GlBitmap exists, its destructor frees `out`; otherwise it is freed here.
  if (!bm) delete[] out;
  return bm;
}
