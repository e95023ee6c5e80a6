// Dilation, projections, bit-block copy and clean-up wrappers (see bitops.h).
#include "pagematch/reform/bitops.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <new>
#include <vector>

#include "pagematch/reform/bitrow.h"
#include "pagematch/reform/imgfilter.h"
#include "pagematch/reform/iml.h"

namespace trw {
namespace {

// The horizontal 3-pixel dilation of a row of words.
void dilate_row(const uint32_t* in, uint32_t* out, int n) {
  // Each pixel is ORed with its left and right neighbours; next >> 31 carries the next word's
  // first pixel into this word's last bit and prev << 31 the previous word's last pixel into the
  // first bit, with white beyond both ends.
  for (int i = 0; i < n; ++i) {
    const uint32_t w = in[i];
    const uint32_t prev = i > 0 ? in[i - 1] : 0;
    const uint32_t next = i + 1 < n ? in[i + 1] : 0;
    out[i] = w | (w << 1) | (next >> 31) | (w >> 1) | (prev << 31);
  }
}

}  // namespace

// Each pass ORs the horizontal dilations of the rows above, at and below each row. hu and hc were
// loaded before their rows were written and hd before this row is, so a pass dilates its own
// input. Pixels of a last partial word are never touched, and a width under 32 changes nothing.
int32_t thicken(uint8_t* bits, int32_t width, int32_t height, int32_t bytes, int32_t n) {
  if (width < 0 || height < 0 || bytes < 0) return -2;
  if (width >= 8193 || static_cast<int64_t>(width) > 8 * static_cast<int64_t>(bytes)) return -2;
  if (width == 0 || height == 0 || n <= 0) return 0;
  const int nw = width / 32;
  if (nw == 0) return 0;
  const size_t stride = static_cast<size_t>(bytes);
  // Row buffers of the call: the source words and the dilations of the rows
  // above, at and below the one being written.
  std::vector<uint32_t> src(static_cast<size_t>(nw)), hu(static_cast<size_t>(nw)), hc(static_cast<size_t>(nw)),
      hd(static_cast<size_t>(nw));
  auto load_row = [&](int y, std::vector<uint32_t>& h) {
    const uint8_t* row = bits + static_cast<size_t>(y) * stride;
    for (int i = 0; i < nw; ++i) src[static_cast<size_t>(i)] = plat::get_be32(row + 4 * i);
    dilate_row(src.data(), h.data(), nw);
  };
  for (int pass = 0; pass < n; ++pass) {
    std::fill(hu.begin(), hu.end(), 0u);
    load_row(0, hc);
    for (int y = 0; y < height; ++y) {
      // The row below is read before this row is written.
      if (y + 1 < height)
        load_row(y + 1, hd);
      else
        std::fill(hd.begin(), hd.end(), 0u);
      uint8_t* row = bits + static_cast<size_t>(y) * stride;
      for (int i = 0; i < nw; ++i) {
        const uint32_t w = hu[static_cast<size_t>(i)] | hc[static_cast<size_t>(i)] | hd[static_cast<size_t>(i)];
        // The dilation contains the original word, so a zero result means the word was already
        // zero and the write can be skipped.
        if (w) plat::put_be32(row + 4 * i, w);
      }
      // The two swaps move the row dilations up one row without copying; hd then holds the stale
      // row above, overwritten by the next load.
      std::swap(hu, hc);
      std::swap(hc, hd);
    }
  }
  return 0;
}

// Each round copies one word column into col and writes back, for every row, the OR of the rows
// within k of it. Rounds compose (±8 then ±2 equals ±10 for n = 10), so splitting n into rounds of
// at most 8 gives the full reach. A failed allocation returns with the image unchanged.
void dilate_vertical(TRW_IMAGE* img, int32_t n) {
  if (n < 1 || img->bytes < 4 || img->bytes % 4 != 0 || img->height < 1) return;
  const int nw = img->bytes / 4;
  const int h = img->height;
  std::vector<uint32_t> col;
  try {
    col.resize(static_cast<size_t>(h));
  } catch (const std::bad_alloc&) {
    return;
  }
  for (int remaining = n; remaining > 0;) {
    const int k = std::min(remaining, 8);
    remaining -= k;
    for (int i = 0; i < nw; ++i) {
      for (int y = 0; y < h; ++y)
        col[static_cast<size_t>(y)] = plat::get_be32(row_of(img, y) + 4 * i);
      for (int y = 0; y < h; ++y) {
        uint32_t w = 0;
        for (int d = std::max(0, y - k); d <= std::min(h - 1, y + k); ++d) w |= col[static_cast<size_t>(d)];
        plat::put_be32(row_of(img, y) + 4 * i, w);
      }
    }
  }
}

// Each round copies the row to in, so spreading reads the round's original pixels and not bytes
// already widened. Shifts of up to 7 take in only pixels of the neighbouring bytes in the 24-pixel
// window; rounds compose, so n = 10 runs as 7 then 3. Only the bytes covering the width are
// touched.
void dilate_horizontal(TRW_IMAGE* img, int32_t n) {
  if (n < 1 || img->width < 1) return;
  const size_t len = plat::bits::bytes_per_row(img->width);
  std::vector<uint8_t> in;
  try {
    in.resize(len);
  } catch (const std::bad_alloc&) {
    return;
  }
  for (int remaining = n; remaining > 0;) {
    const int k = std::min(remaining, 7);
    remaining -= k;
    for (int y = 0; y < img->height; ++y) {
      uint8_t* row = row_of(img, y);
      std::memcpy(in.data(), row, len);
      for (size_t i = 0; i < len; ++i) {
        // This byte's pixels spread left (from the next byte) and right
        // (from the previous byte) by up to k.
        const uint32_t here = in[i];
        const uint32_t prev = i > 0 ? in[i - 1] : 0;
        const uint32_t next = i + 1 < len ? in[i + 1] : 0;
        const uint32_t wide = (prev << 16) | (here << 8) | next;  // 24 pixels, this byte in the middle
        uint32_t acc = wide;
        for (int s = 1; s <= k; ++s) acc |= (wide << s) | (wide >> s);
        // The middle 8 bits of acc are the widened byte.
        row[i] = static_cast<uint8_t>(acc >> 8);
      }
    }
  }
}

// Tests each pixel singly; counts needs x1 - x0 + 1 bytes and the buffer must hold rows y0..y1.
int32_t proj_columns(const uint8_t* bits, int32_t x0, int32_t x1, int32_t y0, int32_t y1, int32_t bytes,
                     uint8_t* counts) {
  if (x0 < 0 || y0 < 0 || x0 > x1 || y0 > y1 || static_cast<int64_t>(x1) >= 8 * static_cast<int64_t>(bytes)) return -1;
  std::memset(counts, 0, static_cast<size_t>(x1 - x0 + 1));
  const size_t stride = static_cast<size_t>(bytes);
  for (int32_t y = y0; y <= y1; ++y)
    for (int32_t x = x0; x <= x1; ++x)
      if (plat::bits::get_b(bits, stride, x, y)) ++counts[x - x0];
  return 0;
}

// Counts each row byte by byte; the first and last bytes are masked to x0..x1 (both masks when
// they are the same byte). Example, x0 = 3, x1 = 12: byte 0 keeps pixels 3..7, byte 1 pixels
// 8..12. Only the first 256 table entries, the byte counts, are used.
int32_t proj_rows(const uint8_t* bits, int32_t x0, int32_t x1, int32_t y0, int32_t y1, int32_t bytes,
                  uint8_t* counts) {
  if (x0 < 0 || y0 < 0 || x0 > x1 || y0 > y1 || static_cast<int64_t>(x1) >= 8 * static_cast<int64_t>(bytes)) return -1;
  const uint8_t* pc = popcount16();
  const size_t stride = static_cast<size_t>(bytes);
  for (int32_t y = y0; y <= y1; ++y) {
    const uint8_t* row = bits + static_cast<size_t>(y) * stride;
    uint32_t n = 0;
    const int32_t first = plat::bits::byte_index(x0), last = plat::bits::byte_index(x1);
    for (int32_t i = first; i <= last; ++i) {
      uint8_t b = row[i];
      if (i == first) b = static_cast<uint8_t>(b & plat::bits::mask_from_b(x0));
      if (i == last) b = static_cast<uint8_t>(b & plat::bits::mask_through_b(x1));
      n += pc[b];
    }
    counts[y - y0] = static_cast<uint8_t>(n);
  }
  return 0;
}

const uint8_t* popcount16() {
  // Built once, on first use, by whichever thread comes first.
  static const std::array<uint8_t, 65536>* table = [] {
    auto* t = new std::array<uint8_t, 65536>();
    // popcount(i) = popcount(i >> 1) + (i & 1); filling in increasing order means i >> 1 is always
    // ready, and entry 0 is zero from value-initialisation.
    for (size_t i = 1; i < t->size(); ++i) (*t)[i] = static_cast<uint8_t>((*t)[i >> 1] + (i & 1));
    return t;
  }();
  return table->data();
}

void popcount16_build() { (void)popcount16(); }

// Each row is copied with memcpy when x0 starts a byte; otherwise each output byte joins the rest
// of s[j] shifted up with the top of s[j + 1], and s[j + 1] is read only while it is at or before
// x1's byte. Example, x0 = 3: d[0] = s[0] << 3 | s[1] >> 5. Source rows y0..y1 must exist; they
// land in destination rows 0..y1 - y0.
int32_t bitblt_copy(const uint8_t* src, int32_t src_bytes, int32_t x0, int32_t y0, int32_t x1, int32_t y1,
                    uint8_t* dst, int32_t dst_bytes) {
  if (x0 < 0 || y0 < 0 || x0 > x1 || y0 > y1 || src_bytes < 0 || dst_bytes < 0) return -2;
  if (static_cast<int64_t>(x1) >= 8 * static_cast<int64_t>(src_bytes)) return -2;
  const int32_t w = x1 - x0 + 1;
  if (static_cast<int64_t>(w) > 8 * static_cast<int64_t>(dst_bytes)) return -2;
  const int32_t out_bytes = (w + 7) / 8;
  const int shift = x0 & 7;
  const size_t sstride = static_cast<size_t>(src_bytes);
  const int32_t last_src = plat::bits::byte_index(x1);
  for (int32_t y = y0; y <= y1; ++y) {
    const uint8_t* s = src + static_cast<size_t>(y) * sstride + plat::bits::byte_index(x0);
    uint8_t* d = dst + static_cast<size_t>(y - y0) * static_cast<size_t>(dst_bytes);
    if (shift == 0) {
      std::memcpy(d, s, static_cast<size_t>(out_bytes));
    } else {
      const int32_t avail = last_src - plat::bits::byte_index(x0);  // last index of s that is inside the source row
      for (int32_t j = 0; j < out_bytes; ++j) {
        const uint8_t hi = s[j];
        const uint8_t lo = j + 1 <= avail ? s[j + 1] : 0;
        d[j] = static_cast<uint8_t>((hi << shift) | (lo >> (8 - shift)));
      }
    }
    // Pixels past the width in the last byte are cleared.
    d[out_bytes - 1] = static_cast<uint8_t>(d[out_bytes - 1] & plat::bits::mask_through_b(w - 1));
  }
  return 0;
}

// Wraps the caller's buffer in a record at 100 dpi so the noise cut works on the bits in place.
uint32_t noisecut_plain(uint8_t* bits, int32_t width, int32_t height, int32_t bytes, int32_t size) {
  TRW_IMAGE img;
  image_set_record(&img, bits, width, height, bytes, 100, 100);
  const TRW_RECT whole{0, 0, 0, 0};
  return noisecut_sq(&img, &whole, size);
}

uint32_t noisecut_holes(uint8_t* bits, int32_t width, int32_t height, int32_t bytes, int32_t size) {
  TRW_IMAGE img;
  image_set_record(&img, bits, width, height, bytes, 100, 100);
  // Inversion turns white holes into black specks for the cut; the second inversion restores the
  // image with those holes filled, whatever status the cut returned.
  image_invert(&img);
  const uint32_t st = noisecut_plain(bits, width, height, bytes, size);
  image_invert(&img);
  return st;
}

// Wraps the caller's buffer in a record at 100 dpi so the smoothing filter works on the bits in
// place.
uint32_t smooth_plain(uint8_t* bits, int32_t width, int32_t height, int32_t bytes) {
  TRW_IMAGE img;
  image_set_record(&img, bits, width, height, bytes, 100, 100);
  const TRW_RECT whole{0, 0, 0, 0};
  return smooth_filter(&img, &whole);
}

}  // namespace trw
