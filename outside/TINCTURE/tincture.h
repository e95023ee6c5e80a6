// TINCTURE stand-in: the product's palette library (libtincture.so).
//
// The form-definition editor starts it when its image control is made, asks
// it for a palette of the image's two colours, and ends it when the control
// goes. The stand-in makes palettes of evenly spaced grey levels from white
// to black (two levels: white, black). Every palette it hands out stays its
// own until the last end call, which releases them all.
//
// What it leaves out: colour palettes, the device's system colours, and any
// realisation on a display (the editor paints its 1-bit page with the two
// entries as the colour table).
#pragma once
#include <cstdint>

#include "platform/dib.h"
#include "platform/export.h"

#if defined(TINCTURE_BUILD)
#define TINCTURE_API QUORREL_EXPORT
#else
#define TINCTURE_API QUORREL_IMPORT
#endif

// A palette: `count` entries, entry 0 white.
struct TC_PALETTE {
  uint32_t count;
  RGBQUAD entries[256];
};
using HPALETTE = TC_PALETTE*;

// The size of the work buffer the palette call may use.
inline constexpr uint32_t kTcWorkSize = 1024;

extern "C" {

// Start and end calls; they nest (each start wants one end).
TINCTURE_API void TcStartup();
TINCTURE_API void TcShutdown();

// Makes a palette of `levels` grey levels (2 to 256) from white to black and
// stores it in `*palette`. `work` (kTcWorkSize bytes) may be null. Answers 1,
// or 0 with `*palette` null for a bad argument, no memory, or a call outside
// a start and its end.
TINCTURE_API uint32_t TcMakeGreyPalette(HPALETTE* palette, uint32_t levels, void* work);

}  // extern "C"
