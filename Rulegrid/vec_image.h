// The 1-bit image record shared by the rule-line library and the sheet
// matcher (which calls it TRW_IMAGE), so one record passes between them
// unchanged.
//
// One bit per pixel in byte order (platform/bitimage.h): 1 = black, the
// leftmost pixel in the most significant bit, rows top to bottom, `bytes`
// bytes apart. In memory the record is native (a real pointer); its order of
// fields is part of the interface.
#pragma once
#include <cstdint>

struct VEC_IMAGE {
  uint8_t* bits;      // first byte of the top row
  int32_t width;      // pixels per row
  int32_t height;     // rows
  int32_t bytes;      // bytes from one row to the next, at least (width + 7) / 8
  uint32_t xdpi;      // dots per inch across
  uint32_t ydpi;      // dots per inch down
};

using TRW_IMAGE = VEC_IMAGE;
