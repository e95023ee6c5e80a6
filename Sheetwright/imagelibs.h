// The outside libraries behind the image control, as one thin interface:
// the image-file library HARBORLIB, the palette library TINCTURE, the
// reduction library GRAVELINE and the clean-up library CLEANSCAN.
//
// The editor's own implementation loads the four libraries by name on first
// use; tests put recording or failing doubles behind the control instead.
// A library that cannot be loaded makes its calls fail (0, null or a
// non-zero status), as the control then reports.
#pragma once
#include <cstdint>

#include "outside/CLEANSCAN/cleanscan.h"
#include "outside/GRAVELINE/graveline.h"
#include "outside/HARBORLIB/harborlib.h"
#include "outside/TINCTURE/tincture.h"

namespace sheetwright {

class ImageLibs {
 public:
  virtual ~ImageLibs() = default;

  // HARBORLIB
  virtual uint32_t Read(const char* path, IM_IMAGE* image, uint32_t type, uint32_t mode, uint32_t* status) = 0;
  virtual uint32_t Free(IM_IMAGE* image, uint32_t* status) = 0;
  virtual uint32_t Create(uint32_t kind, const uint8_t* bits, uint32_t arg3, IM_IMAGE* image, int32_t width,
                          int32_t height, const RGBQUAD* palette, uint32_t arg8, uint32_t arg9, uint32_t xdpi,
                          uint32_t ydpi, uint32_t arg12, uint32_t* status) = 0;
  virtual uint32_t Write(const char* path, const IM_IMAGE* image, uint32_t type, const IM_WRITE_OPTIONS* options,
                         const IM_RESOLUTION* resolution, const char* const* path_arg, uint32_t* status) = 0;
  // TINCTURE
  virtual void PaletteStart() = 0;
  virtual void PaletteEnd() = 0;
  virtual void MakePalette(HPALETTE* palette, uint32_t levels, void* work) = 0;
  // GRAVELINE
  virtual GlBitmap* Reduce(void* window, const uint8_t* bits, int32_t width, int32_t height, int32_t planes,
                           int32_t code) = 0;
  // CLEANSCAN
  virtual int CsInit(void* window) = 0;
  virtual int CsDeSkew(const uint8_t* bits, int32_t width, int32_t height, int32_t planes, int32_t xdpi, int32_t ydpi,
                       CLEANSCAN_RESULT* result, int32_t black_frame) = 0;
  virtual int CsDeSpeck(const uint8_t* bits, int32_t width, int32_t height, int32_t planes, int32_t xdpi,
                        int32_t ydpi, CLEANSCAN_RESULT* result, int32_t unused) = 0;
  virtual int CsTerm() = 0;
};

// The shipped implementation: the four libraries loaded by name.
ImageLibs& SystemImageLibs();

}  // namespace sheetwright
