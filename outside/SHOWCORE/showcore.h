// SHOWCORE stand-in: the product's image display engine (libshowcore.so).
//
// The result library loads it by name and hands it a field's image through
// a file: `ts_start` expands the image into a handle, `ts_end` releases the
// handle. This stand-in decodes bilevel TIFF pages and 1-bit BMPs with the
// system's one BMP and TIFF reader (outside/HARBORLIB/imfile.h) into a
// handle that owns the pixels.
//
// The image view control measures a handle's image at a zoom
// (`ts_ScrollRanges`) and paints part of it into a raster of its window
// (`ts_prints`), which it then shows. Scaling is exact integer arithmetic,
// the two zooms independent: a target dot is black when any image dot it
// covers is black, so thin rule lines survive a reduction; an enlargement
// repeats dots.
//
// What it leaves out: images of more than one bit per pixel (refused as
// unreadable), grey shading of reductions, and the image buffer of
// `ts_setbuf`, which no caller relies on.
//
// Failures also leave the thread's last Windows error (plat::GetLastError):
// 8 when memory ran out, 13 for anything that cannot be read, so that a
// caller reporting "the Windows error code" never reports success.
#pragma once
#include <cstddef>
#include <cstdint>

#include "platform/export.h"
#include "platform/winrect.h"

// A zoom: horizontal then vertical, in percent.
struct PAINTZOOM {
  int32_t x;
  int32_t y;
};

// What ts_prints paints into, in place of a window's device context: a
// bilevel raster, top row first, `stride` bytes a row, 1 = black, the
// leftmost dot in the most significant bit of its byte. The caller owns it
// and shows it (white for 0, black for 1).
struct TS_RASTER {
  uint8_t* bits;
  int32_t width;
  int32_t height;
  size_t stride;
};

#if defined(SHOWCORE_BUILD)
#define SHOWCORE_API QUORREL_EXPORT
#else
#define SHOWCORE_API QUORREL_IMPORT
#endif

extern "C" {

// Expands the image file at `path` (a TIFF page 0, or a BMP) into a new
// handle stored in `*handle`. Answers 0; -2 when memory runs out; -1 for a
// file that cannot be read or is no 1-bit BMP or TIFF (and for null
// arguments). On a failure `*handle` is left as it was.
SHOWCORE_API int32_t ts_start(char* path, void** handle);

// Releases a handle that ts_start gave. 0, or -1 for any other value (null,
// a handle released already, anything else); nothing is touched then.
SHOWCORE_API int32_t ts_end(void* handle);

// The size of the handle's image at `zoom`, in pixels, into `*size`: each
// extent times its zoom / 100 (integer division); an axis whose zoom is not
// above 0 gets the image's own extent, so (0, 0) gives the natural size.
// 0, or -1 for a handle that is not live or a null argument.
SHOWCORE_API int32_t ts_ScrollRanges(void* handle, PAINTZOOM* zoom, POINT* size);

// Paints the part `*area` of the handle's image as it is at `*zoom` (in
// zoomed pixels, right and bottom exclusive) into `*target`, its top-left
// dot at the top-left of `*bounds`, clipped to `*bounds` (right and bottom
// exclusive) and to the raster. Every dot written is black for ink and
// white otherwise, also where the area lies beyond the image's edge; dots
// outside the area are left as they were. `window` and `reserved` are not
// used. 0; -1 for a handle that is not live, a null argument, a zoom not
// above 0 or a raster whose rows do not hold its width; -2 when memory for
// the work rows runs out (nothing is drawn then).
SHOWCORE_API int32_t ts_prints(void* window, TS_RASTER* target, void* handle, RECT* area, RECT* bounds,
                               int32_t reserved, PAINTZOOM* zoom);

// Accepts an image buffer for a window and does nothing with it: 0.
SHOWCORE_API int32_t ts_setbuf(void* window, void* image, RECT* rect, char* buffer, int32_t size);

// For tests: the number of handles given and not yet released.
SHOWCORE_API int32_t ts_live_handles();

}  // extern "C"

// The entries as the result library and the image view look them up.
using PFN_ts_start = int32_t (*)(char* path, void** handle);
using PFN_ts_end = int32_t (*)(void* handle);
using PFN_ts_live_handles = int32_t (*)();
using PFN_ts_ScrollRanges = int32_t (*)(void* handle, PAINTZOOM* zoom, POINT* size);
using PFN_ts_prints = int32_t (*)(void* window, TS_RASTER* target, void* handle, RECT* area, RECT* bounds,
                                  int32_t reserved, PAINTZOOM* zoom);
using PFN_ts_setbuf = int32_t (*)(void* window, void* image, RECT* rect, char* buffer, int32_t size);
