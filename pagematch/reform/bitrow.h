// Rows of a byte-order 1-bit image read as 32-bit words: the leftmost pixel
// is the most significant bit of the word (big-endian bit order), whatever
// the host's byte order. Single pixels go through platform/bitimage.h.
#pragma once
#include <cstddef>
#include <cstdint>

#include "pagematch/trw.h"
#include "platform/bitimage.h"
#include "platform/bytes.h"

namespace trw {

inline uint8_t* row_of(const TRW_IMAGE* img, int y) {
  return img->bits + static_cast<size_t>(y) * static_cast<size_t>(img->bytes);
}

// Bytes of an image's buffer.
inline size_t image_size(const TRW_IMAGE* img) {
  return static_cast<size_t>(img->bytes) * static_cast<size_t>(img->height);
}

// A record that an operation can work on without reading outside its
// buffer: non-negative sizes, bytes per line covering the width, bits
// present when there is anything to read. The word-wise operations read
// every whole word of a row, padding included, so a record of zero width
// still needs its bits when it has rows of some length.
inline bool image_usable(const TRW_IMAGE* img) {
  if (img == nullptr || img->width < 0 || img->height < 0 || img->bytes < 0) return false;
  if (static_cast<size_t>(img->bytes) < plat::bits::bytes_per_row(img->width)) return false;
  if (img->bits == nullptr && img->height > 0 && img->bytes > 0) return false;
  return true;
}

// True when the whole 32-bit words of a row hold every pixel of the width,
// so that an operation on words leaves no part of the image unprocessed.
inline bool words_cover_width(const TRW_IMAGE* img) {
  return static_cast<int64_t>(img->bytes / 4) * 32 >= static_cast<int64_t>(img->width);
}

// Hands each black run of `row` between columns x0 and x1 (both included)
// to `emit(first, last)`, from left to right. Whole white bytes outside a
// run are passed at once. Stops and answers false as soon as `emit` does.
template <class Emit>
bool for_each_run(const uint8_t* row, int32_t x0, int32_t x1, Emit emit) {
  int32_t start = -1;
  int32_t x = x0;
  while (x <= x1) {
    if (start < 0 && (x & 7) == 0 && x + 7 <= x1 && row[plat::bits::byte_index(x)] == 0) {
      x += 8;
      continue;
    }
    const bool black = plat::bits::get_b(row, 0, x, 0);
    if (black && start < 0) start = x;
    if (!black && start >= 0) {
      if (!emit(start, x - 1)) return false;
      start = -1;
    }
    ++x;
  }
  return start < 0 || emit(start, x1);
}

}  // namespace trw
