// The device-independent bitmap header and colour-table entry, with the one
// serializer of the 40-byte header.
//
// The image-file library, the page library, the form-definition editor and
// the scanner library describe 1-bit pages with these records. In memory
// they are native structs with the Win32 field names; in a file (a BMP's
// info header) the header is 40 little-endian bytes:
//
//   +0  u32 biSize           +4  i32 biWidth         +8  i32 biHeight
//   +12 u16 biPlanes         +14 u16 biBitCount      +16 u32 biCompression
//   +20 u32 biSizeImage      +24 i32 biXPelsPerMeter +28 i32 biYPelsPerMeter
//   +32 u32 biClrUsed        +36 u32 biClrImportant
//
// A colour-table entry is 4 bytes: blue, green, red, reserved.
#pragma once
#include <cstddef>
#include <cstdint>

#include "platform/bytes.h"

struct BITMAPINFOHEADER {
  uint32_t biSize = 0;
  int32_t biWidth = 0;
  int32_t biHeight = 0;  // positive: rows bottom-up
  uint16_t biPlanes = 0;
  uint16_t biBitCount = 0;
  uint32_t biCompression = 0;  // 0: BI_RGB, no compression
  uint32_t biSizeImage = 0;
  int32_t biXPelsPerMeter = 0;
  int32_t biYPelsPerMeter = 0;
  uint32_t biClrUsed = 0;
  uint32_t biClrImportant = 0;
};

struct RGBQUAD {
  uint8_t rgbBlue = 0;
  uint8_t rgbGreen = 0;
  uint8_t rgbRed = 0;
  uint8_t rgbReserved = 0;
};

// A header followed by its colour table, as image descriptions point at it.
// Two entries are all a 1-bit page has.
struct BITMAPINFO_1BIT {
  BITMAPINFOHEADER bmiHeader;
  RGBQUAD bmiColors[2];
};

namespace plat {

inline constexpr size_t kBitmapInfoHeaderSize = 40;
inline constexpr size_t kRgbQuadSize = 4;

// Writes the 40 stored bytes of `h` at `out`.
inline void write_bitmap_info_header(const BITMAPINFOHEADER& h, uint8_t* out) {
  put_le32(out + 0, h.biSize);
  put_le32(out + 4, static_cast<uint32_t>(h.biWidth));
  put_le32(out + 8, static_cast<uint32_t>(h.biHeight));
  put_le16(out + 12, h.biPlanes);
  put_le16(out + 14, h.biBitCount);
  put_le32(out + 16, h.biCompression);
  put_le32(out + 20, h.biSizeImage);
  put_le32(out + 24, static_cast<uint32_t>(h.biXPelsPerMeter));
  put_le32(out + 28, static_cast<uint32_t>(h.biYPelsPerMeter));
  put_le32(out + 32, h.biClrUsed);
  put_le32(out + 36, h.biClrImportant);
}

// Reads the 40 stored bytes at the reader's position; false (the reader
// failed, `h` unchanged) when fewer are left.
inline bool read_bitmap_info_header(ByteReader& r, BITMAPINFOHEADER& h) {
  uint32_t f[11] = {};
  uint16_t planes = 0, count = 0;
  if (!r.le32(f[0]) || !r.le32(f[1]) || !r.le32(f[2]) || !r.le16(planes) || !r.le16(count) ||
      !r.le32(f[3]) || !r.le32(f[4]) || !r.le32(f[5]) || !r.le32(f[6]) || !r.le32(f[7]) ||
      !r.le32(f[8]))
    return false;
  h.biSize = f[0];
  h.biWidth = static_cast<int32_t>(f[1]);
  h.biHeight = static_cast<int32_t>(f[2]);
  h.biPlanes = planes;
  h.biBitCount = count;
  h.biCompression = f[3];
  h.biSizeImage = f[4];
  h.biXPelsPerMeter = static_cast<int32_t>(f[5]);
  h.biYPelsPerMeter = static_cast<int32_t>(f[6]);
  h.biClrUsed = f[7];
  h.biClrImportant = f[8];
  return true;
}

}  // namespace plat
