// Image routines of the recognition library alone: the in-place quarter
// turn, the black-pixel box, the skew step table and the code check.
#include <cstring>

#include "Moji_Recog/src/common/param_row.h"
#include "Moji_Recog/src/ctl/params.h"
#include "Moji_Recog/src/ctl/workmem.h"
#include "Moji_Recog/src/glyphcore.h"
#include "platform/bitimage.h"

namespace glyphcore {
namespace {

constexpr uint32_t kRttcruError = 0xD6240000;
constexpr int kIdRttcru = 0xB604;

// True when row y holds a black pixel in x0..x1 (whole words, the end words
// masked to the range).
bool row_has_ink(const uint8_t* image, size_t stride, uint32_t y, uint32_t x0, uint32_t x1) {
  const uint32_t w0 = plat::bits::word_index(x0);
  const uint32_t w1 = plat::bits::word_index(x1);
  for (uint32_t w = w0; w <= w1; ++w) {
    uint16_t v = plat::bits::get_word(image, stride, w, y);
    if (w == w0) v &= plat::bits::mask_from_w(x0);
    if (w == w1) v &= plat::bits::mask_through_w(x1);
    if (v != 0) return true;
  }
  return false;
}

bool column_has_ink(const uint8_t* image, size_t stride, uint32_t x, uint32_t y0, uint32_t y1) {
  for (uint32_t y = y0; y <= y1; ++y)
    if (plat::bits::get_w(image, stride, x, y)) return true;
  return false;
}

// A 16 x 16 block as 16 words (word j = row j, bit 15 the leftmost pixel),
// turned a quarter counter-clockwise: pixel (x, y) goes to (y, 15 - x).
void turn_block(const uint16_t (&in)[16], uint16_t (&out)[16]) {
  for (int j = 0; j < 16; ++j) {
    uint16_t v = 0;
    // Output row j holds input column 15 - j, read from the top.
    for (int r = 0; r < 16; ++r)
      if (in[r] & plat::bits::mask_w(15 - j)) v = static_cast<uint16_t>(v | plat::bits::mask_w(r));
    out[j] = v;
  }
}

inline uint16_t word_at(const uint8_t* image, size_t index) { return le16(image + 2 * index); }
inline void set_word_at(uint8_t* image, size_t index, uint16_t v) { put16(image + 2 * index, v); }

// Each block row of the input (16 rows of `bw` words) becomes `bw` turned
// blocks of 16 consecutive words, through a buffer of one block row.
void turn_block_rows(uint8_t* image, uint32_t bw, uint32_t bh, uint16_t* temp) {
  for (uint32_t br = 0; br < bh; ++br) {
    const size_t base = static_cast<size_t>(br) * 16 * bw;
    for (uint32_t c = 0; c < bw; ++c) {
      uint16_t in[16], out[16];
      for (int r = 0; r < 16; ++r) in[r] = word_at(image, base + static_cast<size_t>(r) * bw + c);
      turn_block(in, out);
      for (int r = 0; r < 16; ++r) temp[16 * c + r] = out[r];
    }
    for (size_t i = 0; i < 16 * static_cast<size_t>(bw); ++i) set_word_at(image, base + i, temp[i]);
  }
}

// Moves the turned blocks into the order of the result: block (R', C') of the
// result (bw block rows of bh blocks) is input block (C', bw - 1 - R'). The
// permutation is followed cycle by cycle, each block moving once.
void permute_blocks(uint8_t* image, uint32_t bw, uint32_t bh, uint16_t* block, uint8_t* moved) {
  const size_t n = static_cast<size_t>(bw) * bh;
  std::memset(moved, 0, (n + 7) / 8);
  // The input block whose contents belong at result index d.
  auto source_of = [bw, bh](size_t d) {
    const size_t rr = d / bh, cc = d % bh;
    return cc * bw + (bw - 1 - rr);
  };
  auto copy_block = [image](size_t to, size_t from) {
    std::memmove(image + 32 * to, image + 32 * from, 32);
  };
  for (size_t start = 0; start < n; ++start) {
    if (moved[start / 8] & (1u << (start % 8))) continue;
    std::memcpy(block, image + 32 * start, 32);
    size_t d = start;
    for (;;) {
      moved[d / 8] = static_cast<uint8_t>(moved[d / 8] | (1u << (d % 8)));
      const size_t s = source_of(d);
      if (s == start) {
        std::memcpy(image + 32 * d, block, 32);
        break;
      }
      copy_block(d, s);
      d = s;
    }
  }
}

// Each result block row (`bh` blocks of 16 words) becomes 16 pixel rows of
// `bh` words, through a buffer of one block row.
void unpack_block_rows(uint8_t* image, uint32_t bh, uint32_t block_rows, uint16_t* temp) {
  for (uint32_t br = 0; br < block_rows; ++br) {
    const size_t base = static_cast<size_t>(br) * 16 * bh;
    for (uint32_t c = 0; c < bh; ++c)
      for (int r = 0; r < 16; ++r) temp[static_cast<size_t>(r) * bh + c] = word_at(image, base + 16 * c + r);
    for (size_t i = 0; i < 16 * static_cast<size_t>(bh); ++i) set_word_at(image, base + i, temp[i]);
  }
}

}  // namespace
}  // namespace glyphcore

extern "C" {

GLYPHCORE_API uint32_t lr_rttcru(LR_RTTCRU_REQ* r) {
  using namespace glyphcore;
  if (r == nullptr) return kRttcruError + 16;
  ocr_log(7, kIdRttcru, 2, static_cast<int32_t>(r->number));
  uint32_t status = 0;
  if (r->width == 0) {
    status = kRttcruError + 16;
  } else if (r->height == 0) {
    status = kRttcruError + 17;
  } else if (r->image == nullptr) {
    status = kRttcruError + 17;
  }
  if (status != 0) {
    ocr_log(static_cast<int>(status >> 24), kIdRttcru, 130, static_cast<int32_t>(status));
    return status;
  }
  const uint32_t w = r->width;
  const uint32_t h = r->height;
  const uint32_t w16 = (w + 15) & ~15u;
  const uint32_t h16 = (h + 15) & ~15u;
  r->height16 = static_cast<uint16_t>(h16);
  r->width16 = static_cast<uint16_t>(w16);
  uint8_t* image = static_cast<uint8_t*>(r->image);
  const size_t in_stride = w16 / 8;
  const size_t out_stride = h16 / 8;
  // The caller's buffer holds H16 rows; the rows past the height are padding.
  std::memset(image + h * in_stride, 0, (h16 - h) * in_stride);

  const uint32_t bw = w16 / 16;  // blocks across the input
  const uint32_t bh = h16 / 16;  // blocks down the input
  // One block row of extra memory (plus one bit per block for the walk).
  WorkArea row(static_cast<size_t>(16) * (bw > bh ? bw : bh) * 2 + 32 + (static_cast<size_t>(bw) * bh + 7) / 8);
  if (!row) {
    status = kRttcruError + 80;
    ocr_log(static_cast<int>(status >> 24), kIdRttcru, 130, static_cast<int32_t>(status));
    return status;
  }
  uint16_t* temp = static_cast<uint16_t*>(row.get());
  uint16_t* block_temp = temp + 16 * (bw > bh ? bw : bh);
  uint8_t* moved = reinterpret_cast<uint8_t*>(block_temp + 16);
  turn_block_rows(image, bw, bh, temp);
  permute_blocks(image, bw, bh, block_temp, moved);
  unpack_block_rows(image, bh, bw, temp);
  // The first W16 - W rows are the turned padding columns.
  const size_t drop = static_cast<size_t>(w16 - w) * out_stride;
  std::memmove(image, image + drop, static_cast<size_t>(w) * out_stride);
  ocr_log(0, kIdRttcru, 130, 0);
  return 0;
}

GLYPHCORE_API int moji_kukei(const void* image, uint32_t bytes_per_row, uint16_t* x0, uint16_t* y0,
                             uint16_t* x1, uint16_t* y1) {
  using namespace glyphcore;
  if (image == nullptr || x0 == nullptr || y0 == nullptr || x1 == nullptr || y1 == nullptr) return 0;
  if (*x1 < *x0 || *y1 < *y0) return 0;
  const uint8_t* img = static_cast<const uint8_t*>(image);
  uint32_t top = *y0, bottom = *y1, left = *x0, right = *x1;
  while (top <= bottom && !row_has_ink(img, bytes_per_row, top, left, right)) ++top;
  if (top > bottom) return 0;
  while (!row_has_ink(img, bytes_per_row, bottom, left, right)) --bottom;
  while (!column_has_ink(img, bytes_per_row, left, top, bottom)) ++left;
  while (!column_has_ink(img, bytes_per_row, right, top, bottom)) --right;
  *x0 = static_cast<uint16_t>(left);
  *y0 = static_cast<uint16_t>(top);
  *x1 = static_cast<uint16_t>(right);
  *y1 = static_cast<uint16_t>(bottom);
  return 1;
}

GLYPHCORE_API void skewt_mk(int16_t skew, uint16_t* table, uint32_t table_size,
                            uint32_t line_length) {
  if (table == nullptr) return;
  uint32_t entries = line_length / 16 + 1;
  if (entries > table_size / 2) entries = table_size / 2;
  // Skew 0 stands for 8192: level.
  const int32_t sk = skew == 0 ? 8192 : skew;
  if (sk >= static_cast<int64_t>(line_length)) {
    for (uint32_t i = 0; i < entries; ++i) table[i] = 0;
    return;
  }
  const int32_t s = sk < 0 ? -1 : 1;
  const int32_t k = sk < 0 ? -sk : sk;
  int32_t acc = 0;
  int32_t v = -s;
  for (uint32_t i = 0; i < entries; ++i) {
    if (acc < 16) {
      acc += k;
      v += s;
    }
    table[i] = static_cast<uint16_t>(v);
    while (acc <= 16) {
      acc += k;
      v += s;
    }
    acc -= 16;
  }
}

GLYPHCORE_API int ck_ebcdic(uint32_t code) {
  const uint8_t c = static_cast<uint8_t>(code);
  const auto& list = glyphcore::ocr_ebcdic;
  for (size_t i = 0; i + 1 < list.size() && list[i] != 0; i += 2)
    if (list[i] == c) return 0;
  return 1;
}

}  // extern "C"
