// The one set of 1-bit pixel accessors and order conversions.
//
// Two pixel orders meet in the system, and a mirrored image passes many tests:
//
//   byte order  1 = black; each row a whole number of bytes; the leftmost
//               pixel is the most significant bit of its byte. Used by the
//               matcher's image record, the rule-line library, the editor,
//               TIFF and BMP data, and black-frame removal.
//   word order  1 = black; rows of whole 16-bit words; the leftmost pixel is
//               bit 15 of its word; words little-endian in memory. Used by the
//               recognition library, the edge library and field images.
//   dword order 1 = black; rows of whole 32-bit words; the leftmost pixel of
//               each group of 32 is bit 31 of its little-endian 32-bit word.
//               Used by the page library's quarter and half turns, which
//               work on whole words.
//
// A row of word order is a row of byte order with the two bytes of every word
// exchanged, so the conversion is a byte swap of each pair (and its own
// inverse). `stride` is always the row size in bytes.
#pragma once
#include <cstddef>
#include <cstdint>
#include <type_traits>

namespace plat::bits {

// Row sizes.
constexpr size_t bytes_per_row(int width) { return (static_cast<size_t>(width) + 7) / 8; }
constexpr size_t words_per_row(int width) { return (static_cast<size_t>(width) + 15) / 16; }
constexpr size_t word_order_stride(int width) { return words_per_row(width) * 2; }
constexpr size_t dword_aligned_stride(int width) { return (static_cast<size_t>(width) + 31) / 32 * 4; }

// Coordinates may be of any integer type: the recognition library counts in
// unsigned 32-bit numbers, the others in int. They are never negative.
template <class T>
concept Coord = std::is_integral_v<T>;

// Byte order.
template <Coord X, Coord Y>
constexpr bool get_b(const uint8_t* bits, size_t stride, X x, Y y) {
  return (bits[static_cast<size_t>(y) * stride + (static_cast<size_t>(x) >> 3)] >> (7 - (x & 7))) & 1;
}
template <Coord X, Coord Y>
constexpr void set_b(uint8_t* bits, size_t stride, X x, Y y, bool black) {
  uint8_t& b = bits[static_cast<size_t>(y) * stride + (static_cast<size_t>(x) >> 3)];
  const uint8_t m = static_cast<uint8_t>(0x80u >> (x & 7));
  b = black ? static_cast<uint8_t>(b | m) : static_cast<uint8_t>(b & ~m);
}

// Word order: pixel x lies in word x/16 at bit 15 - x%16; the word's high byte
// is the second byte in memory, so pixel x lies in byte x/8 of byte order
// with the two bytes of its word exchanged.
template <Coord X>
constexpr size_t word_order_byte(X x) { return (static_cast<size_t>(x) >> 3) ^ 1; }
template <Coord X, Coord Y>
constexpr bool get_w(const uint8_t* bits, size_t stride, X x, Y y) {
  return (bits[static_cast<size_t>(y) * stride + word_order_byte(x)] >> (7 - (x & 7))) & 1;
}
template <Coord X, Coord Y>
constexpr void set_w(uint8_t* bits, size_t stride, X x, Y y, bool black) {
  uint8_t& b = bits[static_cast<size_t>(y) * stride + word_order_byte(x)];
  const uint8_t m = static_cast<uint8_t>(0x80u >> (x & 7));
  b = black ? static_cast<uint8_t>(b | m) : static_cast<uint8_t>(b & ~m);
}

// Whole units of a row: the index of the byte or word that holds pixel x (in
// x's own type), and the words themselves. Word order seen through 16-bit
// words reads each word little-endian; byte order seen through 16-bit words
// reads the first byte as the high half (its leftmost pixel is bit 15 either
// way).
template <Coord X>
constexpr X byte_index(X x) { return static_cast<X>(x >> 3); }
template <Coord X>
constexpr X word_index(X x) { return static_cast<X>(x >> 4); }
template <Coord W, Coord Y>
constexpr uint16_t get_word(const uint8_t* bits, size_t stride, W word_index, Y y) {
  const uint8_t* p = bits + static_cast<size_t>(y) * stride + static_cast<size_t>(word_index) * 2;
  return static_cast<uint16_t>(p[0] | (p[1] << 8));
}
template <Coord W, Coord Y>
constexpr void put_word(uint8_t* bits, size_t stride, W word_index, Y y, uint16_t v) {
  uint8_t* p = bits + static_cast<size_t>(y) * stride + static_cast<size_t>(word_index) * 2;
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
}
template <Coord W, Coord Y>
constexpr uint16_t get_word_b(const uint8_t* bits, size_t stride, W word_index, Y y) {
  const uint8_t* p = bits + static_cast<size_t>(y) * stride + static_cast<size_t>(word_index) * 2;
  return static_cast<uint16_t>((p[0] << 8) | p[1]);
}
template <Coord W, Coord Y>
constexpr void put_word_b(uint8_t* bits, size_t stride, W word_index, Y y, uint16_t v) {
  uint8_t* p = bits + static_cast<size_t>(y) * stride + static_cast<size_t>(word_index) * 2;
  p[0] = static_cast<uint8_t>(v >> 8);
  p[1] = static_cast<uint8_t>(v);
}

// Masks of pixels within the unit that holds column x (a byte, a 16-bit word
// as get_word reads it, or a 32-bit word of byte order read big-endian). Only
// x's place in its unit counts, so a place (0 = leftmost) serves as well.
//   mask_*          pixel x alone
//   mask_from_*     pixel x and those right of it in the unit
//   mask_through_*  pixel x and those left of it in the unit
template <Coord X>
constexpr uint8_t mask_b(X x) { return static_cast<uint8_t>(0x80u >> (x & 7)); }
template <Coord X>
constexpr uint8_t mask_from_b(X x) { return static_cast<uint8_t>(0xFFu >> (x & 7)); }
template <Coord X>
constexpr uint8_t mask_through_b(X x) { return static_cast<uint8_t>(0xFFu << (7 - (x & 7))); }
template <Coord X>
constexpr uint16_t mask_w(X x) { return static_cast<uint16_t>(0x8000u >> (x & 15)); }
template <Coord X>
constexpr uint16_t mask_from_w(X x) { return static_cast<uint16_t>(0xFFFFu >> (x & 15)); }
template <Coord X>
constexpr uint16_t mask_through_w(X x) { return static_cast<uint16_t>(0xFFFFu << (15 - (x & 15))); }
// Pixels from..to of one word (none when from lies right of to).
template <Coord X, Coord Z>
constexpr uint16_t mask_span_w(X from, Z to) {
  return static_cast<uint16_t>(mask_from_w(from) & mask_through_w(to));
}
template <Coord X>
constexpr uint32_t mask_d(X x) { return 0x80000000u >> (x & 31); }

// Dword order: byte order with the four bytes of every 32-bit group
// reversed. Rows are whole 32-bit words (stride a multiple of 4).
template <Coord X>
constexpr size_t dword_order_byte(X x) { return (static_cast<size_t>(x) >> 3) ^ 3; }
template <Coord X, Coord Y>
constexpr bool get_d(const uint8_t* bits, size_t stride, X x, Y y) {
  return (bits[static_cast<size_t>(y) * stride + dword_order_byte(x)] & (0x80u >> (x & 7))) != 0;
}
template <Coord X, Coord Y>
constexpr void set_d(uint8_t* bits, size_t stride, X x, Y y, bool black) {
  uint8_t& b = bits[static_cast<size_t>(y) * stride + dword_order_byte(x)];
  const uint8_t m = static_cast<uint8_t>(0x80u >> (x & 7));
  b = black ? static_cast<uint8_t>(b | m) : static_cast<uint8_t>(b & ~m);
}
template <Coord X>
constexpr X dword_index(X x) { return static_cast<X>(x >> 5); }
// The 32-bit word `index` of row y in dword order (its leftmost pixel in
// bit 31), and its store.
template <Coord W, Coord Y>
constexpr uint32_t get_dword(const uint8_t* bits, size_t stride, W index, Y y) {
  const uint8_t* p = bits + static_cast<size_t>(y) * stride + static_cast<size_t>(index) * 4;
  return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
         (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}
template <Coord W, Coord Y>
constexpr void put_dword(uint8_t* bits, size_t stride, W index, Y y, uint32_t v) {
  uint8_t* p = bits + static_cast<size_t>(y) * stride + static_cast<size_t>(index) * 4;
  for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}

// Converts between the orders in place: `size` bytes, rows of even size.
inline void swap_word_bytes(uint8_t* bits, size_t size) {
  for (size_t i = 0; i + 1 < size; i += 2) {
    const uint8_t t = bits[i];
    bits[i] = bits[i + 1];
    bits[i + 1] = t;
  }
}
inline void byte_to_word_order(uint8_t* bits, size_t size) { swap_word_bytes(bits, size); }
inline void word_to_byte_order(uint8_t* bits, size_t size) { swap_word_bytes(bits, size); }
// Byte order <-> dword order: the four bytes of each 32-bit group reversed
// (its own inverse). `size` a multiple of 4; a tail is left alone.
inline void reverse_dword_bytes(uint8_t* bits, size_t size) {
  for (size_t i = 0; i + 3 < size; i += 4) {
    uint8_t t = bits[i];
    bits[i] = bits[i + 3];
    bits[i + 3] = t;
    t = bits[i + 1];
    bits[i + 1] = bits[i + 2];
    bits[i + 2] = t;
  }
}
// Dword order <-> word order: the two 16-bit halves of each 32-bit group
// exchanged (its own inverse).
inline void swap_dword_halves(uint8_t* bits, size_t size) {
  for (size_t i = 0; i + 3 < size; i += 4) {
    uint8_t t = bits[i];
    bits[i] = bits[i + 2];
    bits[i + 2] = t;
    t = bits[i + 1];
    bits[i + 1] = bits[i + 3];
    bits[i + 3] = t;
  }
}

// Copies an image between orders and row sizes: rows of `width` pixels,
// pixels past the width are left white in the destination.
inline void copy_byte_to_word(const uint8_t* src, size_t src_stride, uint8_t* dst,
                              size_t dst_stride, int width, int height) {
  for (int y = 0; y < height; ++y) {
    for (size_t i = 0; i < dst_stride; ++i) dst[static_cast<size_t>(y) * dst_stride + i] = 0;
    for (int x = 0; x < width; ++x)
      if (get_b(src, src_stride, x, y)) set_w(dst, dst_stride, x, y, true);
  }
}
inline void copy_word_to_byte(const uint8_t* src, size_t src_stride, uint8_t* dst,
                              size_t dst_stride, int width, int height) {
  for (int y = 0; y < height; ++y) {
    for (size_t i = 0; i < dst_stride; ++i) dst[static_cast<size_t>(y) * dst_stride + i] = 0;
    for (int x = 0; x < width; ++x)
      if (get_w(src, src_stride, x, y)) set_b(dst, dst_stride, x, y, true);
  }
}

}  // namespace plat::bits
