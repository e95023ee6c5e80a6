// HARBORLIB stand-in: the product's image-file library (libharborlib.so).
//
// The page library and the form-definition editor load it by name and call
// three entries: read a file into an image description, write a description
// to a file, and release what a read made. This stand-in reads and writes
// 1-bit BMP and TIFF files with the system's own image-file code
// (outside/HARBORLIB/imfile.h: BMP by our own code, TIFF through libtiff).
//
// The form-definition editor reads with mode 1 and makes a new image from
// the bits of its clean-up library with `ImCreateImage`.
//
// What it leaves out: colour and grey images (a read answers status 4; the
// editor's read describes them by their header alone), compressed BMPs and
// tiled TIFFs (status 11), writing anything but uncompressed 1-bit BMP and
// G4 TIFF, and the product's further entries.
//
// Status: every entry stores a 32-bit status word whose upper 16 bits hold
// the detail of a failure (0 on success):
//   1  bad parameter            4  not a 2-value image    10 damaged header
//   11 unsupported file kind    12 data beyond the end    14 cannot open
//   15 read fault               16 cannot write           17 undecodable data
//   21 no memory
#pragma once
#include <cstdint>

#include "platform/dib.h"
#include "platform/export.h"

#if defined(HARBORLIB_BUILD)
#define HARBORLIB_API QUORREL_EXPORT
#else
#define HARBORLIB_API QUORREL_IMPORT
#endif

// Format codes (the read's type argument and result, the write's type).
inline constexpr uint32_t kImFormatTiff = 0x100;
inline constexpr uint32_t kImFormatBmp = 0x300;

// The image description a read fills (zero it before the call). The bits
// and the header belong to the library until ImDestroyImage.
struct IM_IMAGE {
  BITMAPINFO_1BIT* dib;     // the header followed by its two colour entries
  uint8_t* bits;            // rows bottom-up (device-independent bitmap order)
  uint32_t bytes_per_line;  // a multiple of 4
  uint16_t x_resolution;    // dots per inch (BMP: from the pixels per metre)
  uint16_t y_resolution;
  void* owner;              // the stand-in's own: the block behind the pointers
};

// The read's mode argument of the form-definition editor.
inline constexpr uint32_t kImModeEditor = 1;

// The write's options record: {format word, 0, 0, 0}. Format word 16 writes
// an uncompressed BMP, 50 a G4 TIFF; any other answers status 1.
struct IM_WRITE_OPTIONS {
  uint16_t kind;
  uint16_t reserved[3];
};
inline constexpr uint16_t kImWriteBmp = 16;
inline constexpr uint16_t kImWriteTiffG4 = 50;

// The write's resolution record. For a TIFF: x and y resolution as
// numerator and denominator in dots per inch, the unit word 1 (per inch)
// and a hint of 20 that this stand-in ignores. For a BMP: the x and y
// pixels per metre in the first two words and the unit word 3 (per metre).
// A null record, a zero denominator or an unknown unit word takes the
// description's own resolution.
struct IM_RESOLUTION {
  uint32_t x_num;
  uint32_t x_den;
  uint32_t y_num;
  uint32_t y_den;
  uint16_t unit;
  uint32_t hint;
};
inline constexpr uint16_t kImUnitInch = 1;
inline constexpr uint16_t kImUnitMetre = 3;

extern "C" {

// Reads `path` into `image`. `type` is 0x100 (TIFF), 0x300 (BMP) or 0 (either,
// told by the file's first bytes). Answers the file's format code, or 0 with
// the status stored (the description is then left zeroed). A TIFF gives its
// page 0; either colour meaning of a 1-bit page comes back as the matching
// colour table.
// `mode` 1 is the editor's read: a BMP of 4 or 8 bits per pixel with a
// colour table of two entries comes packed to 1 bit per pixel (biBitCount
// 1, biClrUsed 2, its two entries); any other image of more than one bit per
// pixel comes as its header alone (its bit count, biClrUsed 0 or above 2)
// with null bits, for the editor to refuse. Any other mode answers status 4
// for such images.
HARBORLIB_API uint32_t ImReadFile(const char* path, IM_IMAGE* image, uint32_t type, uint32_t mode,
                                  uint32_t* status);

// Writes `image` to `path` as `type` with the options record's format word;
// `arg5`, `arg6`, `arg9` and `scratch` are not used. The file is written
// under a temporary name beside the target and renamed over it. When a TIFF
// of several pages is replaced, the new page comes first and the old pages
// from the second on are kept as they were. Answers 1, or 0 with the status.
HARBORLIB_API uint32_t ImWriteFile(const char* path, const IM_IMAGE* image, uint32_t type,
                                   const IM_WRITE_OPTIONS* options, uint32_t arg5, uint32_t arg6,
                                   const IM_RESOLUTION* resolution, void* scratch, uint32_t arg9,
                                   uint32_t* status);

// Makes a description from a copy of `bits` (rows bottom-up of
// ((width + 31) / 32 * 4) bytes, 1 bit per pixel) with the two colour
// entries at `palette` and the densities in dots per inch. `kind` (1),
// `arg3` (2), `arg8`, `arg9` (2, 2) and `arg12` (1) are not used. Answers 1,
// or 0 with status 1 for a bad argument or 21 without memory (the
// description zeroed). ImDestroyImage releases it.
HARBORLIB_API uint32_t ImCreateImage(uint32_t kind, const uint8_t* bits, uint32_t arg3, IM_IMAGE* image,
                                     int32_t width, int32_t height, const RGBQUAD* palette, uint32_t arg8,
                                     uint32_t arg9, uint32_t xdpi, uint32_t ydpi, uint32_t arg12,
                                     uint32_t* status);

// Releases what ImReadFile or ImCreateImage made and zeroes the description; 1 (0 with status
// 1 for a null description).
HARBORLIB_API uint32_t ImDestroyImage(IM_IMAGE* image, uint32_t* status);

}  // extern "C"
