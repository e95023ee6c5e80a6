// Bit-image moves: shifted copy, turns, rectangle move and vertical
// reduction on packed word-order images.
//
// Every routine checks its whole request before it writes a byte. Pitches
// are in bits; a row starts pitch / 8 bytes after the previous one.
#include <cstring>

#include "Moji_Recog/src/common/param_row.h"
#include "Moji_Recog/src/glyphcore_helpers.h"
#include "platform/bitimage.h"

namespace glyphcore {
namespace {

enum : int {
  kOddSource = 2,
  kOddDestination = 3,
  kBadWidth = 16,
  kBadHeight = 17,
  kBadPitch = 18,
  kLayoutKind = 32,
  kLayoutFactor = 33,
  kRotateMode = 34,
  kShiftOffset = 48,
  kShiftMode = 49,
  kRotateOffset = 64,
};

constexpr uint32_t kMaxExtent = 8192;

// The checks that shift and turn share, in their order.
int check_common(const void* src, uint32_t src_pitch, const void* dst, uint32_t dst_pitch,
                 uint32_t width, uint32_t height) {
  if (src_pitch == 0 || src_pitch > kMaxExtent || dst_pitch == 0 || dst_pitch > kMaxExtent)
    return kBadPitch;
  if (src == nullptr || (reinterpret_cast<uintptr_t>(src) & 1) != 0) return kOddSource;
  if (dst == nullptr || (reinterpret_cast<uintptr_t>(dst) & 1) != 0) return kOddDestination;
  if (width == 0 || width > kMaxExtent) return kBadWidth;
  if (height == 0 || height > kMaxExtent) return kBadHeight;
  if (src_pitch < width) return kBadPitch;
  return 0;
}

// Word i of a row of word order or of byte rows (the first byte leftmost).
inline uint16_t get_word(const uint8_t* row, size_t i, bool bytes) {
  return bytes ? plat::bits::get_word_b(row, 0, i, 0) : plat::bits::get_word(row, 0, i, 0);
}
inline void put_word(uint8_t* row, size_t i, uint16_t v, bool bytes) {
  if (bytes)
    plat::bits::put_word_b(row, 0, i, 0, v);
  else
    plat::bits::put_word(row, 0, i, 0, v);
}

}  // namespace
}  // namespace glyphcore

extern "C" {

GLYPHCORE_API int lr_shift(LR_SHIFT_REQ* r) {
  using namespace glyphcore;
  if (r == nullptr) return kBadPitch;
  if (int e = check_common(r->source, r->source_pitch, r->destination, r->destination_pitch,
                           r->width, r->height))
    return e;
  if (r->bit_offset > 15) return kShiftOffset;
  if (r->mode != 1) return kShiftMode;
  if (r->destination_pitch < r->width) return kBadPitch;

  const bool bytes = (r->flags & 1) != 0;
  const uint32_t off = r->bit_offset;
  const uint32_t width = r->width;
  const size_t words = (width + 15) / 16;
  const size_t src_stride = r->source_pitch / 8u;
  const size_t dst_stride = r->destination_pitch / 8u;
  const uint16_t tail = plat::bits::mask_through_w(width - 1);  // pixels of the width in the last word
  const uint8_t* src = static_cast<const uint8_t*>(r->source);
  uint8_t* dst = static_cast<uint8_t*>(r->destination);
  for (uint32_t y = 0; y < r->height; ++y) {
    const uint8_t* s = src + y * src_stride;
    uint8_t* d = dst + y * dst_stride;
    for (size_t i = 0; i < words; ++i) {
      uint16_t w = static_cast<uint16_t>(get_word(s, i, bytes) << off);
      // The next source word is read only when it holds pixels of the width.
      if (off != 0 && 16 * (i + 1) - off < width)
        w = static_cast<uint16_t>(w | (get_word(s, i + 1, bytes) >> (16 - off)));
      if (i + 1 == words) w &= tail;
      put_word(d, i, w, bytes);
    }
  }
  return 0;
}

GLYPHCORE_API int lr_rotate(LR_ROTATE_REQ* r) {
  using namespace glyphcore;
  if (r == nullptr) return kBadPitch;
  if (int e = check_common(r->source, r->source_pitch, r->destination, r->destination_pitch,
                           r->width, r->height))
    return e;
  if (r->bit_offset > 15) return kRotateOffset;
  if (r->mode > 2) return kRotateMode;
  const uint32_t width = r->width;
  const uint32_t height = r->height;
  const uint32_t out_w = (r->mode == 2) ? width : height;
  const uint32_t out_h = (r->mode == 2) ? height : width;
  if (r->destination_pitch < out_w) return kBadPitch;

  const size_t src_stride = r->source_pitch / 8u;
  const size_t dst_stride = r->destination_pitch / 8u;
  const uint8_t* src = static_cast<const uint8_t*>(r->source);
  uint8_t* dst = static_cast<uint8_t*>(r->destination);
  const size_t out_bytes = 2 * ((out_w + 15) / 16);
  for (uint32_t y = 0; y < out_h; ++y) std::memset(dst + y * dst_stride, 0, out_bytes);
  const uint32_t off = r->bit_offset;
  for (uint32_t y = 0; y < height; ++y) {
    for (uint32_t x = 0; x < width; ++x) {
      if (!plat::bits::get_w(src, src_stride, off + x, y)) continue;
      uint32_t nx, ny;
      switch (r->mode) {
        case 0:  // quarter turn clockwise
          nx = height - 1 - y;
          ny = x;
          break;
        case 1:  // quarter turn counter-clockwise
          nx = y;
          ny = width - 1 - x;
          break;
        default:  // half turn
          nx = width - 1 - x;
          ny = height - 1 - y;
          break;
      }
      plat::bits::set_w(dst, dst_stride, nx, ny, true);
    }
  }
  r->result_width = static_cast<uint16_t>(out_w);
  r->result_height = static_cast<uint16_t>(out_h);
  return 0;
}

GLYPHCORE_API int img_move(uint32_t flags, const IMG_RECT* rect, const void* source,
                           uint32_t source_pitch, void* destination, uint32_t destination_pitch,
                           IMG_SIZE* size) {
  using namespace glyphcore;
  if (rect == nullptr) return kBadWidth;
  // A reversed or oversized rectangle becomes a zero width or height, which
  // the move refuses.
  const int32_t w = static_cast<int32_t>(rect->x1) - rect->x0 + 1;
  const int32_t h = static_cast<int32_t>(rect->y1) - rect->y0 + 1;
  const uint16_t width = (w > 0 && w <= 0xFFFF) ? static_cast<uint16_t>(w) : 0;
  const uint16_t height = (h > 0 && h <= 0xFFFF) ? static_cast<uint16_t>(h) : 0;
  const uint16_t src_pitch = source_pitch <= 0xFFFF ? static_cast<uint16_t>(source_pitch) : 0;
  const uint16_t dst_pitch = destination_pitch <= 0xFFFF ? static_cast<uint16_t>(destination_pitch) : 0;
  const uint8_t* start = nullptr;
  if (source != nullptr)
    start = static_cast<const uint8_t*>(source) + static_cast<size_t>(rect->y0) * (src_pitch / 8u) +
            static_cast<size_t>(rect->x0 / 16) * 2;
  const uint16_t offset = static_cast<uint16_t>(rect->x0 % 16);

  if ((flags & 0x18) != 0) {
    LR_SHIFT_REQ req{};
    req.mode = 1;
    req.source = start;
    req.source_pitch = src_pitch;
    req.width = width;
    req.height = height;
    req.flags = (flags & 0x100) != 0 ? 1 : 0;
    req.destination = destination;
    req.destination_pitch = dst_pitch;
    req.bit_offset = offset;
    const int e = lr_shift(&req);
    if (e == 0 && size != nullptr) {
      size->width = width;
      size->height = height;
    }
    return e;
  }
  LR_ROTATE_REQ req{};
  req.mode = (flags & 0x04) != 0 ? 1 : (flags & 0x02) != 0 ? 0 : 2;
  req.source = start;
  req.source_pitch = src_pitch;
  req.width = width;
  req.height = height;
  req.bit_offset = offset;
  req.destination = destination;
  req.destination_pitch = dst_pitch;
  const int e = lr_rotate(&req);
  if (e == 0 && size != nullptr) {
    size->width = req.result_width;
    size->height = req.result_height;
  }
  return e;
}

GLYPHCORE_API int lr_layout(LR_LAYOUT_REQ* r) {
  using namespace glyphcore;
  if (r == nullptr) return kLayoutKind;
  if (r->kind != 0) return kLayoutKind;
  const uint32_t f = r->factor;
  if (f != 2 && f != 4 && f != 8 && f != 16) return kLayoutFactor;
  const uint32_t rows = r->height == 0 ? 0 : (r->height - 1u) / f + 1;
  r->result_width = r->width;
  r->result_height = static_cast<uint16_t>(rows);
  if (r->source == nullptr || r->destination == nullptr || r->width == 0) return 0;
  const size_t stride = r->pitch / 8u;
  // Whole words that cover the width (the OR does not care which pixel of a
  // word is which), never more than a row.
  size_t cover = 2 * ((static_cast<size_t>(r->width) + 15) / 16);
  if (cover > stride) cover = stride;
  const uint8_t* src = static_cast<const uint8_t*>(r->source);
  uint8_t* dst = static_cast<uint8_t*>(r->destination);
  // Row k is built whole before it is stored, so a reduction into the
  // source's own rows works too (rows k*f.. lie at or after row k).
  for (uint32_t k = 0; k < rows; ++k) {
    const uint32_t y_end = (k + 1) * f < r->height ? (k + 1) * f : r->height;
    uint8_t* d = dst + k * stride;
    for (size_t i = 0; i < cover; ++i) {
      uint8_t v = 0;
      for (uint32_t y = k * f; y < y_end; ++y) v = static_cast<uint8_t>(v | src[y * stride + i]);
      d[i] = v;
    }
  }
  return 0;
}

}  // extern "C"
