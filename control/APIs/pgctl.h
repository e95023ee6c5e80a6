// PAGERUN, the page recognition library (libpagerun.so): its public interface.
//
// An outside application opens a library with its form definitions, hands
// over pages from BMP or TIFF files or from memory, and closes them again.
// Every export returns 1 or 0 (`Q4vaOpenLibrary` the block or null;
// `VeskGetFldKindCnt` a count) and leaves a 32-bit status code as the calling
// thread's last code (BASEKIT's `Q4vaGetError`); `Get_pgctl_Message` turns a
// code into its Shift-JIS text. A failure always leaves a code of severity 3
// (0xC1MMdddd: MM names the export, dddd a Windows error number or, with
// bit 29, a message number). No exception crosses an export.
//
// A library block serves one thread at a time.
//
// Index
//   block          PGCTL_LIBRARY, kPgctlLibrarySize
//   library        Q4vaOpenLibrary, Q4vaCloseLibrary
//   forms          Q4vaOpenFormat, Q4vaOpenFormatEx, Q4vaCloseFormat,
//                  Q4vaCloseFormatEx, VeskGetFldKindCnt, VeskGetFLDFMTBase
//   pages          Q4vaOpenPage, Q4vaSetPage, Q4vaClosePage
//   recognition    Q4vaRecogPage, Q4vaRecogPageAssumeFormat, Q4vaMakeTemplate
//   texts          Get_pgctl_Message
#pragma once
#include <cstdint>

#include "platform/export.h"

#if defined(PAGERUN_BUILD)
#define PAGERUN_API QUORREL_EXPORT
#else
#define PAGERUN_API QUORREL_IMPORT
#endif

struct PGCTL_CONTEXT;

// The caller's library block. Its size word is the version mark of the
// interface and must be 104 whatever the native size of the struct.
inline constexpr uint32_t kPgctlLibrarySize = 104;

struct PGCTL_LIBRARY {
  uint32_t size;            // 104
  uint8_t* bits;            // 1-bit page, byte order: 1 = black, first pixel in the high bit
  uint32_t width;           // dots
  uint32_t height;          // rows
  uint32_t bytes_per_line;  // non-zero, a multiple of 4
  uint32_t rotation;        // quarter turns 0 to 4 by which the given page is turned
  uint32_t x_resolution;    // dots per inch
  uint32_t y_resolution;
  uint32_t bits_per_pixel;  // 1
  PGCTL_CONTEXT* context;   // the open library; null when none is open
  char source_name[64];     // zero-terminated name of the image source (a scanner)
};

extern "C" {

// Opens a library with `count` forms named by `paths` (Shift-JIS paths of
// form definitions). With `block` null the library allocates a block (and
// frees it at close); otherwise the block's size word must be 104, else
// 0xC1010057 and the block stays as it was. A block that already holds an
// open library fails with 0xC1010057 and that library stays open. Builds
// the context (base field formats from the registry), opens the recognition
// dictionaries (their code, made severity 3, on failure), loads the sheet
// matcher's parameters and opens the forms. Answers the block, or null with
// everything this call built released.
PAGERUN_API PGCTL_LIBRARY* Q4vaOpenLibrary(PGCTL_LIBRARY* block, uint32_t count, const char* const* paths);
// Closes the page, every form and the recognition dictionaries and frees the
// context; a library-owned block is freed, a caller's block keeps a null
// context. 1, even when a page or form step failed (the last code shows it);
// 0 with 0xC1020057 for a null block or one without an open library.
PAGERUN_API int Q4vaCloseLibrary(PGCTL_LIBRARY* block);

// Opens `count` further forms into free slots: forms opened together are
// read only up to their sheet-ID field. 0 with the reader's code (severity
// 3), 0xC1030057 for a null block, a closed block or a null path.
PAGERUN_API int Q4vaOpenFormat(PGCTL_LIBRARY* block, uint32_t count, const char* const* paths);
// As Q4vaOpenFormat, registering a layout-identification dictionary file
// (null or empty: none); with one, every form is read in full. 0xC10C0057
// when one is registered already or the file cannot be opened.
PAGERUN_API int Q4vaOpenFormatEx(PGCTL_LIBRARY* block, uint32_t count, const char* const* paths,
                                 const char* layout_path);
// Closes the forms whose paths equal the given ones ignoring case (the
// highest slot first); count 0 closes every form. 1; 0 with 0xC1040057 for
// a null or closed block, or a null path array with a count.
PAGERUN_API int Q4vaCloseFormat(PGCTL_LIBRARY* block, uint32_t count, const char* const* paths);
// Q4vaCloseFormat, then releases the layout dictionary; 0xC10D0057 when the
// layout path differs from the registered one.
PAGERUN_API int Q4vaCloseFormatEx(PGCTL_LIBRARY* block, uint32_t count, const char* const* paths,
                                  const char* layout_path);
// The number of base field format kinds: 5.
PAGERUN_API uint32_t VeskGetFldKindCnt(uint32_t unused);
// Hands out the five base field format areas (count x 256 bytes each, in the
// order HA, PA, HK, PK, MK; the library's memory, valid until the library
// closes) and their counts. 0 with last code 87 for a null block, a size
// word other than 104, a closed block or null arrays.
PAGERUN_API int VeskGetFLDFMTBase(PGCTL_LIBRARY* block, uint8_t** areas, uint32_t* counts);

// Opens a page from a BMP or TIFF file (`source` names the image source, or
// null) and fills the block's page fields. 0xE1942236 for another extension
// or a resolution outside 120..600 dpi, 0xE1922230 for a missing file,
// 0xE1922237 for more than one bit per pixel, 0xE1922235 for a damaged file,
// 0xC1050057 for a null or closed block, a path of 260 bytes or more or a
// source name of 64 bytes or more.
PAGERUN_API int Q4vaOpenPage(PGCTL_LIBRARY* block, const char* path, const char* source);
// Copies the page the block's page fields describe and turns it upright by
// its rotation. 0xC1070057 for a block that does not describe a 1-bit page
// or whose source name has no terminator, 0xC1070008 without memory.
PAGERUN_API int Q4vaSetPage(PGCTL_LIBRARY* block);
// Releases the page. A page opened from a file that alignment turned or
// cleared is first written back over its file; a failed write keeps the
// page and answers 0 with its code.
PAGERUN_API int Q4vaClosePage(PGCTL_LIBRARY* block);

// Recognises the current page and writes its result document to
// `result_path` (Shift-JIS tagged text, replaced whole or left as it was).
// The form is chosen by the page's sheet ID when the first form has one
// (the highest slot whose ID equals the one read), else by its layout
// through SHEETKEN when a layout dictionary is registered, else it is the
// first form. 1 with last code 0, or 0x61232200 when alignment turned the
// page (the block then describes the turned page, written back at close).
// 0 with: 0xC1080057 (null block, no form), 0xC10803F4 (no KindOfCode),
// 0xC1610057 (KindOfCode other than 1 and 32), 0xE10822A0 (the sheet ID
// could not be read), 0xE10822A1 (no form has it), 0xE126224C (no form
// has the identified title), 0xC1260079 (the layout dictionary stayed
// locked), or the code of alignment, reading or writing. The page stays
// open, its bits in byte order 1, after every call.
PAGERUN_API int Q4vaRecogPage(PGCTL_LIBRARY* block, const char* result_path);
// As Q4vaRecogPage for the form whose sheet ID (or, with a layout
// dictionary, whose title) equals `text`; the document says the form was
// assumed, and the ID field holds the given ID. 0xC10E0057 for a null block
// or no form, 0xE10E22A1 for a text no form has, 0xC000000D for a form
// without an ID field.
PAGERUN_API int Q4vaRecogPageAssumeFormat(PGCTL_LIBRARY* block, const char* text, const char* result_path);
// Writes the empty result document of the form in slot 0: every field with
// its form coordinates and status OK, and the sheet ID in the ID field.
// Does not clear a stale code. 0 with: 0xC1080057 (null block or none
// open), 0xC10803F4 (no KindOfCode, no file written), 0xC1310057 (slot 0
// closed), 0xC1640032 (an image field of attribute 2). A BMP image field
// is written with an empty SRC="", which outside readers take as no image
// while the review side's parser refuses it.
PAGERUN_API int Q4vaMakeTemplate(PGCTL_LIBRARY* block, const char* result_path);

// The text of `code` (its low 16 bits) copied into `buffer` of `size` bytes,
// cut and always terminated within size. 1 when the table held a text; 0
// with the unexpected-error text for a number without one. Does not touch
// the last code.
PAGERUN_API int Get_pgctl_Message(uint32_t code, char* buffer, uint32_t size);

}  // extern "C"
