// OR-reduction by 2 and 4 (see imgreduce.h).
#include "pagematch/reform/imgreduce.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>

#include "pagematch/reform/bitrow.h"
#include "pagematch/reform/iml.h"

namespace trw {
namespace {

// Four output pixels (high nibble order) from the 8 pixels of a byte, each
// output the OR of a pixel pair.
constexpr std::array<uint8_t, 256> make_pairs() {
  std::array<uint8_t, 256> t{};
  for (int v = 0; v < 256; ++v) {
    uint8_t r = 0;
    for (int k = 0; k < 4; ++k)
      if (v & (0xC0 >> (2 * k))) r = static_cast<uint8_t>(r | (0x8 >> k));
    t[v] = r;
  }
  return t;
}
// Two output pixels from the 8 pixels of a byte, each the OR of four.
constexpr std::array<uint8_t, 256> make_quads() {
  std::array<uint8_t, 256> t{};
  for (int v = 0; v < 256; ++v) t[v] = static_cast<uint8_t>(((v & 0xF0) ? 2 : 0) | ((v & 0x0F) ? 1 : 0));
  return t;
}
constexpr std::array<uint8_t, 256> kPairs = make_pairs();
constexpr std::array<uint8_t, 256> kQuads = make_quads();

}  // namespace

uint32_t image_redor2(TRW_IMAGE* dst, const TRW_IMAGE* src) {
  TRW_IMAGE out;
  if (image_create32(&out, src->width / 2, src->height / 2, (src->xdpi + 1) / 2, (src->ydpi + 1) / 2) != 0) {
    dst->bits = nullptr;
    return TRW_ERR_NOMEMORY;
  }
  image_clear(&out);
  const int rows = std::min(src->height / 2, out.height);
  // Every output byte takes two source bytes. A source row of an odd byte
  // count still has pixels in its last byte, so it is covered by rounding up
  // and reading that last byte alone.
  const int bytes = std::min(src->bytes / 2 + (src->bytes & 1), out.bytes);
  for (int y = 0; y < rows; ++y) {
    const uint8_t* a = row_of(src, 2 * y);
    const uint8_t* b = row_of(src, 2 * y + 1);
    uint8_t* d = row_of(&out, y);
    for (int j = 0; j < bytes; ++j) {
      const uint8_t hi = static_cast<uint8_t>(a[2 * j] | b[2 * j]);
      const bool has_lo = 2 * j + 1 < src->bytes;
      const uint8_t lo = has_lo ? static_cast<uint8_t>(a[2 * j + 1] | b[2 * j + 1]) : uint8_t{0};
      if ((hi | lo) == 0) continue;
      d[j] = static_cast<uint8_t>((kPairs[hi] << 4) | kPairs[lo]);
    }
  }
  *dst = out;
  return TRW_OK;
}

uint32_t image_redor4(TRW_IMAGE* dst, const TRW_IMAGE* src) {
  TRW_IMAGE out;
  if (image_create32(&out, src->width / 4, src->height / 4, src->xdpi / 4, src->ydpi / 4) != 0) {
    dst->bits = nullptr;
    return TRW_ERR_NOMEMORY;
  }
  image_clear(&out);
  // The row buffer holds a whole source row, rounded up to whole 4-byte
  // groups so that every output byte reads inside it.
  const size_t sbytes = static_cast<size_t>(std::max(src->bytes, 0));
  const size_t buf_len = (sbytes + 3) / 4 * 4 + 4;
  std::unique_ptr<uint8_t[]> buf(new (std::nothrow) uint8_t[buf_len]);
  if (!buf) {
    image_free(&out);
    dst->bits = nullptr;
    return TRW_ERR_NOMEMORY;
  }
  const size_t valid = plat::bits::bytes_per_row(src->width);
  const int tail = src->width % 8;
  for (int y = 0; y < out.height; ++y) {
    std::memset(buf.get(), 0, buf_len);
    const int last = std::min(4 * y + 3, src->height - 1);
    for (int r = 4 * y; r <= last; ++r) {
      const uint8_t* s = row_of(src, r);
      for (size_t i = 0; i < valid; ++i) buf[i] = static_cast<uint8_t>(buf[i] | s[i]);
    }
    // Pixels past the width are not part of the image.
    if (tail) buf[valid - 1] = static_cast<uint8_t>(buf[valid - 1] & plat::bits::mask_through_b(src->width - 1));
    uint8_t* d = row_of(&out, y);
    const size_t out_bytes = std::min<size_t>(static_cast<size_t>(out.bytes), buf_len / 4);
    for (size_t j = 0; j < out_bytes; ++j) {
      const uint8_t* q = buf.get() + 4 * j;
      if ((q[0] | q[1] | q[2] | q[3]) == 0) continue;
      d[j] = static_cast<uint8_t>((kQuads[q[0]] << 6) | (kQuads[q[1]] << 4) | (kQuads[q[2]] << 2) | kQuads[q[3]]);
    }
  }
  *dst = out;
  return TRW_OK;
}

}  // namespace trw
