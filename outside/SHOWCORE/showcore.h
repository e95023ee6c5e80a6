// SHOWCORE stand-in: the product's image display engine (libshowcore.so).
//
// The result library loads it by name and hands it a field's image through
// a file: `ts_start` expands the image into a handle, `ts_end` releases the
// handle. This stand-in decodes bilevel TIFF pages and 1-bit BMPs with the
// system's one BMP and TIFF reader (outside/HARBORLIB/imfile.h) into a
// handle that owns the pixels.
//
// What it leaves out: painting, scrolling and zoom (`ts_ScrollRanges`,
// `ts_prints`, `ts_setbuf`), which come with the image view control, and
// images of more than one bit per pixel (refused as unreadable).
//
// Failures also leave the thread's last Windows error (plat::GetLastError):
// 8 when memory ran out, 13 for anything that cannot be read, so that a
// caller reporting "the Windows error code" never reports success.
#pragma once
#include <cstdint>

#include "platform/export.h"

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

// For tests: the number of handles given and not yet released.
SHOWCORE_API int32_t ts_live_handles();

}  // extern "C"

// The entries as the result library looks them up by name.
using PFN_ts_start = int32_t (*)(char* path, void** handle);
using PFN_ts_end = int32_t (*)(void* handle);
using PFN_ts_live_handles = int32_t (*)();
