// GRAVELINE stand-in: the product's reduction library (libgraveline.so).
//
// The form-definition editor asks it for the display bitmap of its form
// image at each zoom step. The stand-in reduces a 1-bit device-independent
// bitmap (rows bottom-up, 1 = black after the editor's palette
// normalisation) by OR sampling: a display dot is black when any dot of its
// cell is black, so thin rule lines survive every step.
//
// What it leaves out: grey-scale reduction, the window argument (a device to
// build the bitmap for), and the four trailing arguments.
#pragma once
#include <cstdint>

#include "platform/export.h"

#if defined(GRAVELINE_BUILD)
#define GRAVELINE_API QUORREL_EXPORT
#else
#define GRAVELINE_API QUORREL_IMPORT
#endif

// A reduced bitmap: top line first, 1 bit per dot (1 = black, the leftmost
// dot in the high bit), each line `bytes_per_line` bytes, a multiple of 4.
// The caller deletes it (the destructor is virtual, so it runs here).
class GRAVELINE_API GlBitmap {
 public:
  GlBitmap(int32_t width, int32_t height, uint32_t bytes_per_line, uint8_t* bits);
  virtual ~GlBitmap();
  GlBitmap(const GlBitmap&) = delete;
  GlBitmap& operator=(const GlBitmap&) = delete;

  int32_t width;
  int32_t height;
  uint32_t bytes_per_line;
  uint8_t* bits;
};

// Divisor of a reduction code: codes 0 to 7 give 1, 2, 4, 8, 16, 32, 24, 48;
// 0 for any other code.
GRAVELINE_API int32_t GlDivisorOf(int32_t code);

extern "C" {

// Reduces `bits` (rows bottom-up, `width` / 8 bytes each, `width` a multiple
// of 8, `height` rows) by the divisor of `code` into a new bitmap of
// (width / divisor) x (height / divisor) dots. `window`, `planes` (1) and the
// last four arguments are not used. Answers null for another code, an empty
// result, a bad argument or no memory.
GRAVELINE_API GlBitmap* GlReduceImage(void* window, const uint8_t* bits, int32_t width, int32_t height,
                                      int32_t planes, int32_t code, int32_t arg7, int32_t arg8, int32_t arg9,
                                      int32_t arg10, int32_t arg11);

}  // extern "C"
