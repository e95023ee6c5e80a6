// PHRASEBANK stand-in: the product's TIFF tag library (libphrasebank.so).
//
// The review controls read and write TIFF page images through it: the
// result management control reads and rewrites the numbering identifier and
// cuts fields out of the page, the recognition control copies one page of a
// multi-page file for the engine. They bind its entries by ordinal; here
// each ordinal is one entry with a name of ours, listed below.
//
//   ordinal  entry                 what it does
//   35       pb_open               opens a file: "r" to read, "w" a new file
//   2        pb_close              closes; a written file is complete after it
//   5        pb_get_tag            a tag of the current page when present
//   7        pb_get_tag_defaulted  a tag, or the TIFF default it has
//   9        pb_next_page          moves to the next page of the file
//   10       pb_row_size           the byte size of a row of the page
//   29       pb_set_tag            a tag of the page being written
//   32       pb_read_row           reads a row (rows in order from 0)
//   33       pb_write_row          writes a row (rows in order from 0)
//
// The tags and the form of their values (the variadic arguments):
//
//   text    270 ImageDescription, 272 Model, 285 PageName, 305 Software,
//           306 DateTime                       get: char**   set: const char*
//   16-bit  255 SubfileType, 258 BitsPerSample, 259 Compression,
//           262 PhotometricInterpretation, 266 FillOrder, 274 Orientation,
//           277 SamplesPerPixel, 281 MaxSampleValue, 284 PlanarConfiguration,
//           296 ResolutionUnit                 get: uint16_t* set: int
//   32-bit  254 NewSubfileType, 256 ImageWidth, 257 ImageLength,
//           278 RowsPerStrip, 293 T6Options    get: uint32_t* set: uint32_t
//   real    282 XResolution, 283 YResolution   get: float*    set: double
//
// Any other tag is refused (0, last error 87) without reading an argument.
// A text handed out by a get stays valid until the page changes or the
// file is closed, and belongs to the library.
//
// It works over libtiff. Its inner working is libtiff's: a tag that libtiff
// does not know for the page (T6Options before Compression is 4) is not
// there. libtiff's errors and warnings are written to the trace console
// (plat::cprintf), never to standard output.
//
// A failure leaves the thread's last Windows error (plat::GetLastError): the
// error of opening the file, 13 for a file that is no readable TIFF or a row
// that cannot be read or written, 87 for a bad argument, 8 when memory runs
// out.
//
// What it leaves out: tiles, tags with several values (ColorMap and its
// kind), appending to a file ("a"), and the library's other ordinals.
#pragma once
#include <cstdint>

#include "platform/export.h"

#if defined(PHRASEBANK_BUILD)
#define PHRASEBANK_API QUORREL_EXPORT
#else
#define PHRASEBANK_API QUORREL_IMPORT
#endif

// One open TIFF file.
struct PbTiff;

extern "C" {

// Ordinal 35. Opens `path` with `mode` "r" (read, at page 0) or "w" (a new
// file, which replaces any file of that name when it is closed whole: until
// then, and after a failed close, the old file stays as it was). Answers the
// handle, or null with the last error set: the open's error (2, 3, 5, ...),
// 13 for a file that is no TIFF, 87 for another mode or a null argument.
PHRASEBANK_API PbTiff* pb_open(const char* path, const char* mode);

// Ordinal 2. Writes what is pending (the page directory of a file opened
// with "w"), closes the file and puts a written file in place; the handle is
// gone either way. Answers 1, or 0 with the last error when the pending
// write or the replacement failed (or for null).
PHRASEBANK_API int32_t pb_close(PbTiff* tif);

// Ordinal 5. Stores the value of `tag` through the pointer that follows
// (its form in the table above). Answers 1 when the page has the tag, 0
// when it has not or the tag is not in the table.
PHRASEBANK_API int32_t pb_get_tag(PbTiff* tif, uint32_t tag, ...);

// Ordinal 7. As pb_get_tag, and for a tag the page lacks its TIFF default
// when it has one (SamplesPerPixel 1, BitsPerSample 1, ResolutionUnit 2,
// PlanarConfiguration 1, FillOrder 1, ...). 0 when it has neither.
PHRASEBANK_API int32_t pb_get_tag_defaulted(PbTiff* tif, uint32_t tag, ...);

// Ordinal 9. Makes the next page current: 1, or 0 when there is none.
PHRASEBANK_API int32_t pb_next_page(PbTiff* tif);

// Ordinal 10. The byte size of one row of the current page; 0 when it
// cannot be told (or passes 2^31 - 1).
PHRASEBANK_API int32_t pb_row_size(PbTiff* tif);

// Ordinal 29. Sets `tag` of the page being written to the value that
// follows (its form in the table above). 1, or 0 when refused.
PHRASEBANK_API int32_t pb_set_tag(PbTiff* tif, uint32_t tag, ...);

// Ordinal 32. Reads row `row` into `buffer`, which holds pb_row_size bytes;
// `sample` is 0. 1, or -1 with the last error.
PHRASEBANK_API int32_t pb_read_row(PbTiff* tif, void* buffer, uint32_t row, uint16_t sample);

// Ordinal 33. Writes row `row` from `buffer`. 1, or -1 with the last error.
PHRASEBANK_API int32_t pb_write_row(PbTiff* tif, void* buffer, uint32_t row, uint16_t sample);

}  // extern "C"
