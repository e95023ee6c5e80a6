// Quarter turns of a 1-bit page (see imgrotate.h).
//
// Single and triple turns move 8 x 8 blocks of pixels at a time (one byte
// from each of eight rows, transposed) and skip white blocks, so a page of
// mostly white paper costs little more than one pass over its bytes.
#include "pagematch/reform/imgrotate.h"

#include <cstddef>
#include <cstring>

#include "platform/bitimage.h"
#include "platform/memory.h"

namespace trw {
namespace {

// The internal-inconsistency code of the matcher (bare, facility 0).
constexpr uint32_t kRefused = 0xE0002402u;

bool record_usable(const VEC_IMAGE* img) {
  if (img == nullptr || img->bits == nullptr) return false;
  if (img->width < 1 || img->height < 1 || img->bytes < 1) return false;
  return static_cast<size_t>(img->bytes) >= plat::bits::bytes_per_row(img->width);
}

// The byte with its pixels in the opposite order.
constexpr uint8_t reverse_bits(uint8_t v) {
  uint8_t r = 0;
  for (int x = 0; x < 8; ++x)
    if (v & plat::bits::mask_b(7 - x)) r = static_cast<uint8_t>(r | plat::bits::mask_b(x));
  return r;
}
struct ReverseTable {
  uint8_t t[256];
  constexpr ReverseTable() : t() {
    for (int i = 0; i < 256; ++i) t[i] = reverse_bits(static_cast<uint8_t>(i));
  }
};
constexpr ReverseTable kReverse;

// Transposes an 8 x 8 block (row j is byte j): pixel j of row i of the
// result is pixel i of row j.
void transpose8(const uint8_t in[8], uint8_t out[8]) {
  for (int i = 0; i < 8; ++i) {
    const uint8_t pixel = plat::bits::mask_b(i);
    uint8_t v = 0;
    for (int j = 0; j < 8; ++j) v = static_cast<uint8_t>(v | ((in[j] & pixel) ? plat::bits::mask_b(j) : 0));
    out[i] = v;
  }
}

// One or three turns, by 8 x 8 blocks: destination byte column k is made
// of eight source rows, one transposed block per source byte column.
//   clockwise, one turn: (x, y) goes to (H - 1 - y, x). Column k holds
//     source rows H - 1 - 8k - j (bit 7 - j); source column x lands in row x.
//   three turns: (x, y) goes to (y, W - 1 - x). Column k holds source rows
//     8k + j, and source column x lands in row W - 1 - x.
void turn_quarter(const VEC_IMAGE* src, uint8_t* out, size_t dstride, bool clockwise) {
  const int W = src->width, H = src->height;
  const size_t sstride = static_cast<size_t>(src->bytes);
  const int src_cols = static_cast<int>(plat::bits::bytes_per_row(W));
  const int dst_cols = static_cast<int>(plat::bits::bytes_per_row(H));
  for (int k = 0; k < dst_cols; ++k) {
    const uint8_t* rows[8];
    for (int j = 0; j < 8; ++j) {
      const int y = clockwise ? H - 1 - 8 * k - j : 8 * k + j;
      rows[j] = (y >= 0 && y < H) ? src->bits + static_cast<size_t>(y) * sstride : nullptr;
    }
    for (int bx = 0; bx < src_cols; ++bx) {
      uint8_t in[8];
      uint8_t any = 0;
      for (int j = 0; j < 8; ++j) any = static_cast<uint8_t>(any | (in[j] = rows[j] ? rows[j][bx] : 0));
      if (any == 0) continue;
      uint8_t t[8];
      transpose8(in, t);
      for (int i = 0; i < 8 && 8 * bx + i < W; ++i) {
        const int x = 8 * bx + i;
        out[static_cast<size_t>(clockwise ? x : W - 1 - x) * dstride + static_cast<size_t>(k)] = t[i];
      }
    }
  }
}

// Two turns: destination row r is source row H - 1 - r reversed. Bytes are
// reversed bit by bit, then shifted so the image starts at column 0; pixels
// past the width fall off the left end.
void turn_twice(const VEC_IMAGE* src, uint8_t* out, size_t dstride) {
  const int W = src->width, H = src->height;
  const size_t sstride = static_cast<size_t>(src->bytes);
  const int n = static_cast<int>(plat::bits::bytes_per_row(W));
  const int shift = 8 * n - W;  // 0..7
  for (int r = 0; r < H; ++r) {
    const uint8_t* s = src->bits + static_cast<size_t>(H - 1 - r) * sstride;
    uint8_t* d = out + static_cast<size_t>(r) * dstride;
    for (int j = 0; j < n; ++j) {
      const unsigned hi = kReverse.t[s[n - 1 - j]];
      const unsigned lo = j + 1 < n ? kReverse.t[s[n - 2 - j]] : 0u;
      d[j] = static_cast<uint8_t>(shift ? ((hi << shift) | (lo >> (8 - shift))) : hi);
    }
  }
}

}  // namespace

int32_t image_rot90(const VEC_IMAGE* src, VEC_IMAGE* dst, int32_t turns, RotateTrace trace) {
  if (dst == nullptr) return -2;
  if (!record_usable(src) || src->bytes % 4 != 0) {
    if (trace) trace(__FILE__, __LINE__, kRefused, "");
    dst->bits = nullptr;
    return -2;
  }
  const int t = ((turns % 4) + 4) % 4;
  VEC_IMAGE out = *src;
  if (t == 1 || t == 3) {
    out.width = src->height;
    out.height = src->width;
    out.bytes = static_cast<int32_t>(plat::bits::dword_aligned_stride(src->height));
  }
  const size_t dstride = static_cast<size_t>(out.bytes);
  const size_t size = dstride * static_cast<size_t>(out.height);
  // vm_alloc gives zero-filled memory: the destination starts white.
  out.bits = static_cast<uint8_t*>(vm_alloc(size));
  if (out.bits == nullptr) {
    *dst = out;
    return -1;
  }
  if (t == 0)
    std::memcpy(out.bits, src->bits, size);
  else if (t == 1)
    turn_quarter(src, out.bits, dstride, true);
  else if (t == 2)
    turn_twice(src, out.bits, dstride);
  else
    turn_quarter(src, out.bits, dstride, false);
  *dst = out;
  return 0;
}

}  // namespace trw
