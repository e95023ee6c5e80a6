// The scanner library's own operations on packed 1-bit images: the
// primitives that page post-processing is built from, speck removal, the
// skew estimate and the small-angle rotation.
//
// Index
//   tables             kBitCount, kRunStep, kEndMask
//   records            Area, Run
//   primitives         column_projection, black_count, make_runs, clear_run,
//                      cut_rectangle, combine, copy_rows, make_image, free_image
//   speck removal      remove_specks
//   skew               estimate_skew, rotate_small_angle, shear_rotate
//
// An image is a VEC_IMAGE: 1 = black, the leftmost pixel in the most
// significant bit, rows `bytes` apart; `xdpi` and `ydpi` are two spare words
// carried along when a record is made from another. Rows are taken in the
// order they lie in memory: for a page DIB row 0 is the page's bottom row.
// Coordinates are int32 at the interface; runs hold them in 16 bits, so the
// operations that make runs refuse images of more than 32 767 pixels a side.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>

#include "Rulegrid/vec_image.h"

namespace scanlink::img {

// Result codes of the operations.
inline constexpr int32_t kNoMemory = static_cast<int32_t>(0xC0000008u);
inline constexpr int32_t kBadSkewArea = static_cast<int32_t>(0xE0002401u);
inline constexpr int32_t kBadSpeckArea = static_cast<int32_t>(0xE0002402u);
inline constexpr int32_t kMaxRunCoord = 32767;

// For each byte value, its number of 1 bits.
inline constexpr std::array<uint8_t, 256> kBitCount = [] {
  std::array<uint8_t, 256> t{};
  for (int v = 0; v < 256; ++v) {
    int n = 0;
    for (int b = v; b != 0; b >>= 1) n += b & 1;
    t[static_cast<size_t>(v)] = static_cast<uint8_t>(n);
  }
  return t;
}();

// For each byte value: high nibble the number of leading 0 bits, low nibble
// the number of leading 1 bits, from the most significant bit.
inline constexpr std::array<uint8_t, 256> kRunStep = [] {
  std::array<uint8_t, 256> t{};
  for (int v = 0; v < 256; ++v) {
    int zeros = 0, ones = 0;
    while (zeros < 8 && ((v >> (7 - zeros)) & 1) == 0) ++zeros;
    while (ones < 8 && ((v >> (7 - ones)) & 1) == 1) ++ones;
    t[static_cast<size_t>(v)] = static_cast<uint8_t>((zeros << 4) | ones);
  }
  return t;
}();

// For n = 0..7 the byte keeping the n leftmost bits; n = 0 keeps all 8.
inline constexpr std::array<uint8_t, 8> kEndMask = {0xFF, 0x80, 0xC0, 0xE0, 0xF0, 0xF8, 0xFC, 0xFE};

// Inclusive pixel coordinates.
struct Area {
  int32_t x0, y0, x1, y1;
};

// A maximal horizontal sequence of black pixels, x0..x1 of row y, in a
// 12-byte item (the last 6 bytes unused).
struct Run {
  int16_t x0 = 0, x1 = 0, y = 0;
  uint8_t unused[6] = {};
};
static_assert(sizeof(Run) == 12);

// Counts the black pixels of columns x0..x1 over rows y0..y1 into
// counts[x - x0]. 0; -1 when x1 < x0, x0 < 0, x1 lies beyond the row, or
// y1 < y0 (counts untouched).
int32_t column_projection(const uint8_t* rows, int32_t x0, int32_t x1, int32_t y0, int32_t y1,
                          int32_t row_bytes, uint16_t* counts);

// The number of black pixels in x0..x1 of rows y0..y1. 0; -2 (count 0) for
// a negative start, x1 beyond the row, x1 < x0 or y1 < y0.
int32_t black_count(const uint8_t* rows, int32_t x0, int32_t y0, int32_t x1, int32_t y1,
                    int32_t row_bytes, uint32_t* count);

// The runs of one row of `width` pixels, each marked with row `y`, appended
// to runs[0..capacity). 0; kNoMemory when the array is full (`count` then
// holds the runs found so far). Runs reaching past the width are cut at
// width - 1; a run that starts past it is dropped.
int32_t make_runs(const uint8_t* row, int32_t width, int32_t y, Run* runs, int32_t* count,
                  int32_t capacity);

// Clears pixels x0..x1 of row y.
void clear_run(uint8_t* rows, int32_t row_bytes, const Run& run);

// Copies pixels x0..x1 of rows y0..y1 so that x0 lands on the first pixel of
// each destination row; the last byte of each destination row keeps only
// the copied pixels. 0; -2 for a bad rectangle or a destination row too
// short.
int32_t cut_rectangle(const uint8_t* src, int32_t src_bytes, int32_t x0, int32_t y0, int32_t x1,
                      int32_t y1, uint8_t* dst, int32_t dst_bytes);

// dst = dst op src over the smaller height and row length: 1 XOR, 2 AND,
// 3 OR, 4 AND-NOT (dst & ~src), 5 NOT of the destination. 0.
enum class Combine : int32_t { Xor = 1, And = 2, Or = 3, AndNot = 4, Not = 5 };
int32_t combine(VEC_IMAGE& dst, const VEC_IMAGE& src, Combine op);
// Copies src's rows over dst's (smaller height and row length). 0.
int32_t copy_rows(VEC_IMAGE& dst, const VEC_IMAGE& src);

// A zero-filled image (vm_alloc) of this size with the two spare words.
// 0; -1 when the pixel memory cannot be had (bits null).
int32_t make_image(VEC_IMAGE& out, int32_t width, int32_t height, int32_t row_bytes,
                   uint32_t spare1, uint32_t spare2);
void free_image(VEC_IMAGE& image);

// Removes from `image` every 8-connected black component whose bounding box
// is at most max_w pixels wide and max_h rows high and lies inside `area`
// (null: the whole image). The area's x0 is rounded down and x1 up to 32
// pixels. 0; kBadSpeckArea for an area outside the image, a negative
// maximum or an image too large for runs; kNoMemory. A maximum of 0 does
// nothing.
int32_t remove_specks(VEC_IMAGE& image, const Area* area, int32_t max_w, int32_t max_h);

// The skew of the text lines in `area` (null: whole image), in degrees; a
// positive angle means edges whose row number grows to the right. 1 found;
// 0 none (angle 0); kBadSkewArea for a bad area or an image too large for
// runs; kNoMemory.
int32_t estimate_skew(const VEC_IMAGE& image, const Area* area, double* angle);

// Rotates `in` by `radians` into a new image `out` (its pixels the caller's,
// free_image); `in` is never changed. A positive angle moves content to
// larger x as the row number grows. 0; kNoMemory when an image cannot be
// had; -1 when the shear's scratch cannot be had or the cut fails; -2 when
// the padded image is too large for the shear.
int32_t rotate_small_angle(VEC_IMAGE& out, const VEC_IMAGE& in, double radians);

// Rotates rows in place by two shears in fixed point. 0; -1 no memory; -2
// bad size (row length beyond 2 048 bytes, height outside 1..16 384).
int32_t shear_rotate(uint8_t* rows, int32_t row_bytes, int32_t height, double radians, double scale);

}  // namespace scanlink::img
