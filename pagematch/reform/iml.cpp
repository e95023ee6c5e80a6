// Image record operations of the matcher (see iml.h).
#include "iml.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "bitrow.h"
#include "platform/memory.h"

namespace trw {

int32_t image_set_record(TRW_IMAGE* img, uint8_t* bits, int32_t width, int32_t height, int32_t bytes,
                         uint32_t xdpi, uint32_t ydpi) {
  img->bits = bits;
  img->width = width;
  img->height = height;
  img->bytes = bytes;
  img->xdpi = xdpi;
  img->ydpi = ydpi;
  return 0;
}

int32_t image_clear(TRW_IMAGE* img) {
  if (img->bits && img->bytes > 0 && img->height > 0) std::memset(img->bits, 0, image_size(img));
  return 0;
}

int32_t image_create(TRW_IMAGE* img, int32_t width, int32_t height, int32_t bytes, uint32_t xdpi,
                     uint32_t ydpi) {
  image_set_record(img, nullptr, width, height, bytes, xdpi, ydpi);
  if (width < 0 || height < 0 || bytes < 0) return -1;
  // At least one byte, so that an empty image still has a buffer to free.
  const size_t size = std::max<size_t>(image_size(img), 1);
  img->bits = static_cast<uint8_t*>(std::malloc(size));
  return img->bits ? 0 : -1;
}

int32_t image_create32(TRW_IMAGE* img, int32_t width, int32_t height, uint32_t xdpi, uint32_t ydpi) {
  const int32_t bytes = static_cast<int32_t>(plat::bits::dword_aligned_stride(std::max(width, 0)));
  return image_create(img, width, height, bytes, xdpi, ydpi);
}

int32_t image_alloc_like(TRW_IMAGE* img, const TRW_IMAGE* model) {
  return image_create(img, model->width, model->height, model->bytes, model->xdpi, model->ydpi);
}

int32_t image_valloc(TRW_IMAGE** out, const TRW_IMAGE* model) {
  *out = nullptr;
  if (model->bytes < 0 || model->height < 0) return -1;
  const size_t size = sizeof(TRW_IMAGE) + image_size(model);
  auto* block = static_cast<uint8_t*>(vm_alloc(size));
  if (block == nullptr) return -1;
  auto* rec = reinterpret_cast<TRW_IMAGE*>(block);
  *rec = *model;
  rec->bits = block + sizeof(TRW_IMAGE);
  *out = rec;
  return 0;
}

void image_free(TRW_IMAGE* img) {
  std::free(img->bits);
  img->bits = nullptr;
}

int32_t image_copy(TRW_IMAGE* dst, const TRW_IMAGE* src) {
  const int rows = std::min(dst->height, src->height);
  const int bytes = std::min(dst->bytes, src->bytes);
  if (rows <= 0 || bytes <= 0) return 0;
  for (int y = 0; y < rows; ++y) std::memmove(row_of(dst, y), row_of(src, y), static_cast<size_t>(bytes));
  return 0;
}

namespace {

template <typename T>
T apply(int32_t op, T d, T s) {
  switch (op) {
    case kLogicXor: return static_cast<T>(d ^ s);
    case kLogicAnd: return static_cast<T>(d & s);
    case kLogicOr: return static_cast<T>(d | s);
    case kLogicAndNot: return static_cast<T>(d & ~s);
    default: return static_cast<T>(~d);
  }
}

}  // namespace

int32_t image_logic_op(TRW_IMAGE* dst, const TRW_IMAGE* src, int32_t op) {
  if (op < kLogicXor || op > kLogicNot) return 0;
  const int rows = std::min(dst->height, src->height);
  const int bytes = std::min(dst->bytes, src->bytes);
  if (rows <= 0 || bytes <= 0) return 0;
  const bool words = dst->bytes % 4 == 0 && src->bytes % 4 == 0;
  for (int y = 0; y < rows; ++y) {
    uint8_t* d = row_of(dst, y);
    const uint8_t* s = row_of(src, y);
    if (words) {
      // Whole words only; zero words that cannot change the result are
      // skipped. A byte remainder is left as it is.
      for (int i = 0; i + 4 <= bytes; i += 4) {
        const uint32_t dw = load_be32(d + i);
        const uint32_t sw = load_be32(s + i);
        if ((op == kLogicAnd || op == kLogicAndNot) && dw == 0) continue;
        if ((op == kLogicXor || op == kLogicOr) && sw == 0) continue;
        store_be32(d + i, apply<uint32_t>(op, dw, sw));
      }
    } else {
      for (int i = 0; i < bytes; ++i) d[i] = apply<uint8_t>(op, d[i], s[i]);
    }
  }
  return 0;
}

int32_t image_xor(TRW_IMAGE* dst, const TRW_IMAGE* src) { return image_logic_op(dst, src, kLogicXor); }
int32_t image_and(TRW_IMAGE* dst, const TRW_IMAGE* src) { return image_logic_op(dst, src, kLogicAnd); }
int32_t image_or(TRW_IMAGE* dst, const TRW_IMAGE* src) { return image_logic_op(dst, src, kLogicOr); }
int32_t image_invert(TRW_IMAGE* dst) { return image_logic_op(dst, dst, kLogicNot); }

int32_t image_mask_out(TRW_IMAGE* dst, const TRW_IMAGE* src, const TRW_IMAGE* mask) {
  const int width = std::min({dst->width, src->width, mask->width});
  const int rows = std::min({dst->height, src->height, mask->height});
  if (width <= 0 || rows <= 0) return 0;
  // Whole 32-bit words of the common width, but never past a row's end.
  const int bytes = std::min<int>({(width + 31) / 32 * 4, dst->bytes, src->bytes, mask->bytes});
  for (int y = 0; y < rows; ++y) {
    uint8_t* d = row_of(dst, y);
    const uint8_t* s = row_of(src, y);
    const uint8_t* m = row_of(mask, y);
    for (int i = 0; i < bytes; ++i) d[i] = static_cast<uint8_t>(s[i] & ~m[i]);
  }
  return 0;
}

}  // namespace trw
