// The page steps over CImage: loading an image file through the image-file
// library HARBORLIB, filling the matcher's image record and the library
// block's page fields, writing a page back to a file, and black-frame
// clearing. Each step returns 1, or 0 with its status code left as the
// thread's last code (and a trace record in area 0).
//
// HARBORLIB is loaded by name ("HARBORLIB") at the first file operation and
// stays loaded for the process; pimg_ReleaseHarbor unloads it (the page
// library's unload hook calls it).
#pragma once
#include <cstdint>

#include "control/image/cimage.h"
#include "outside/HARBORLIB/harborlib.h"
#include "pagematch/trw.h"

struct PGCTL_LIBRARY;

// Reads a "bmp", "tif" or "tiff" file (the extension without regard to
// case; another one, or none, fails with 0xE1942236) into a new page whose
// source name is `source` (null: empty). Codes:
//   0xE1922230 no such file, 0xE1922231 bad path, 0xE1922234 access denied,
//   0xE1922232 other open failure; HARBORLIB's status mapped under 0x0192
//   (0xE1922237 not a 2-value image, 0xE1922235 damaged, 0xE1922236
//   unsupported, 0xE1922232 cannot read, 0xC1920008 memory, else 0x01920057);
//   0x01980057 header and bits disagree, 0xE1982236 a side above 8192 dots,
//   0xE1982237 more than one bit per pixel, 0x0198000D a colour table other
//   than black/white, 0xC1980008 memory; 0xE1942236 a resolution outside
//   120..600 dpi; 0xC1940008 memory; HARBORLIB that cannot be loaded gives
//   the Windows error under 0x0194.
// The caller owns *out.
int pimg_ReadImageFile(const char* path, const char* source, CImage** out);

// Fills {bits, width, height, bytes per line, x dpi, y dpi}; the bits stay
// the page's. 0 with 87 for null arguments.
int pimg_SetTrwImage(const CImage* page, TRW_IMAGE* record);

// Writes the page's bits pointer, width, height, bytes per line, rotation,
// resolutions (the resolution rules) and bits per pixel into the block.
int pimg_SetParam(const CImage* page, PGCTL_LIBRARY* block);

// Writes the page to a "bmp" or "tif"/"tiff" file (another extension:
// 0xE1952236), through HARBORLIB: 1-bit, G4 for TIFF. The page is left in
// byte order 1. Codes of the test open: 0xE1932231 bad path, 0xE1932234
// access denied, 0xC1930070 disk full, 0xE1932233 other; HARBORLIB's status
// under 0x0193; 0xC1990008 memory.
int pimg_Save(CImage* page, const char* path);

// Clears the black frame around the sheet in place when the settings ask
// for it (`BlackFrame` under `Scanner\<source>`, else `Scanner`; 10 when
// neither holds it): margins `TopDisableLines` ... `RightDisableLines` read
// the same way. The page must be in byte order 1. 0x019A0057 for a page
// without bits or size.
int pimg_BGclear(CImage* page);

// The image-file library's entries, typed as HARBORLIB's header declares
// them (a call through an address bound by name has the entry's own type),
// and a seam through which tests put a double in its place (null restores
// loading the library by name).
struct HarborEntries {
  decltype(&ImReadFile) read;
  decltype(&ImWriteFile) write;
  decltype(&ImDestroyImage) destroy;
};
void pimg_SetHarborForTest(const HarborEntries* entries);
void pimg_ReleaseHarbor();

// The code a HARBORLIB status word gives under `module` (0x192 read, 0x193 write).
uint32_t pimg_HarborCode(uint32_t status, uint32_t module);
