// CImage, the page image object of the page library (and of the definition
// checker, which compiles this folder into itself): a 1-bit page in one
// virtual-memory block of exactly bytes-per-line x height bytes, with its
// resolutions, rotation, byte order and source name.
//
// Byte orders of the bits (platform/bitimage.h):
//   1  byte order: raster bytes, the first pixel of a row in the high bit
//      (sheet matching, image files);
//   2  dword order: each 32-bit group's bytes reversed (the turns);
//   4  word order: each 16-bit group's bytes swapped (edge detection and
//      character recognition).
// A new object is in order 1.
//
// Failures are raised as pgctl::Failure with the codes given below.
#pragma once
#include <cstdint>
#include <string>

#include "pagematch/trw.h"

class CImage {
 public:
  static constexpr uint32_t kOrderByte = 1;
  static constexpr uint32_t kOrderDword = 2;
  static constexpr uint32_t kOrderWord = 4;

  // Takes over `bits` (a vm_alloc block of bytes_per_line x height bytes).
  // Raises 0x01900057 when bits are null; width, bytes per line or height 0;
  // bytes per line x 8 below the width; bytes per line not a multiple of 4;
  // both x resolution and x density 0 (likewise y); bits per pixel not 1.
  // The caller keeps the block when the constructor raises.
  CImage(uint8_t* bits, uint32_t width, uint32_t bytes_per_line, uint32_t height, uint32_t x_resolution,
         uint32_t y_resolution, uint32_t x_density, uint32_t y_density, uint32_t rotation,
         uint32_t bits_per_pixel);
  // Copies the record's bits into a new block: 0x01910057 for a null record
  // (or one the first constructor refuses), 0xC1910008 without memory.
  CImage(const TRW_IMAGE* record, uint32_t rotation, uint32_t bits_per_pixel);
  // Copies every field and the bits; 0xC0000008 without memory.
  CImage(const CImage& other);
  CImage& operator=(const CImage&) = delete;
  ~CImage();

  uint8_t* GetBits() const { return bits_; }
  // Stores a bits pointer without freeing the old block (detaching it).
  void SetBits(uint8_t* bits) { bits_ = bits; }
  uint32_t GetWidth() const { return width_; }
  uint32_t GetHeight() const { return height_; }
  uint32_t GetBytesPerLine() const { return bytes_per_line_; }
  uint32_t GetRotation() const { return rotation_; }
  uint32_t GetBitsPerPixel() const { return bits_per_pixel_; }
  uint32_t GetByteOrder() const { return byte_order_; }
  size_t GetBitsSize() const { return static_cast<size_t>(bytes_per_line_) * height_; }

  // Resolution rules: the stored resolution, else the density x 254 / 10000
  // rounded half up; the stored density, else the resolution x 10000 / 254
  // rounded half up.
  void GetDpi(uint32_t* x, uint32_t* y) const;
  uint32_t GetDensityX() const;
  uint32_t GetDensityY() const;

  // 1, or 0 with last code 87 for a null name.
  int SetSourceName(const char* name);
  const char* GetSourceName() const { return source_name_.c_str(); }

  // Setters that check as the constructor does (raising 0x019C0057,
  // 0x019D0057 or 0x019F0057) and leave a trace record.
  void SetSize(uint32_t width, uint32_t bytes_per_line, uint32_t height);
  void SetRotation(uint32_t rotation);
  void SetResolution(uint32_t x_resolution, uint32_t y_resolution);

  // Converts the bits to byte order 1, 2 or 4 (nothing when already there);
  // 1, or 0 for another order.
  int Swap(uint32_t order);
  // Turns the page by n clockwise quarter turns on 32-bit words, skipping
  // words without ink. n 0: 1 and nothing done; n above 3: 0. A quarter turn
  // exchanges width and height (the new bytes per line whole 32-bit words of
  // the old height) and the resolutions and densities; a half turn keeps the
  // unused bits at each row's end. Rotation becomes (rotation + n) mod 4 and
  // the byte order is restored. Without memory: last code 0xC0000008, 0, the
  // pixels unchanged.
  int Rotate(uint32_t n);

 private:
  void check() const;  // raises 0x01900057
  uint8_t* bits_ = nullptr;
  uint32_t width_ = 0;
  uint32_t bytes_per_line_ = 0;
  uint32_t height_ = 0;
  uint32_t x_resolution_ = 0;
  uint32_t y_resolution_ = 0;
  uint32_t x_density_ = 0;
  uint32_t y_density_ = 0;
  uint32_t rotation_ = 0;
  uint32_t bits_per_pixel_ = 1;
  uint32_t byte_order_ = kOrderByte;
  std::string source_name_;
};
