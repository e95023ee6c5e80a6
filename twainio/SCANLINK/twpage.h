// Pages inside the library: the packed DIB of a transfer (its check,
// completion and normalisation), the post-processing pipeline, the page
// files and the page counter of file names.
//
// Index
//   DibView, dib_check        where the parts of a DIB block lie, checked
//   dib_complete, dib_normalise
//   post_process              the image steps between transfer and save
//   write_bmp_file, write_tiff_file, write_multipage_page, close_multipage
//   advance_file_name
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/dib.h"
#include "twainio/SCANLINK/scanlink.h"

namespace scanlink {

// A packed DIB as it lies in its block, sized by the completion rule:
// sizes left 0 count as completion will set them.
struct DibView {
  BITMAPINFOHEADER h;
  uint32_t colours = 0;        // palette entries after completion
  size_t palette_offset = 0;   // biSize
  size_t bits_offset = 0;      // biSize + 4 x colours
  size_t stride = 0;           // bytes per row, whole 32-bit words
  size_t image_bytes = 0;      // biSizeImage after completion
  uint8_t* block = nullptr;
  uint8_t* bits() const { return block + bits_offset; }
  uint8_t* palette() const { return block + palette_offset; }
};

// Reads and checks the DIB at `block` (`size` bytes): header of at least 40
// bytes, width and height above 0, no compression, 1, 4, 8, 16, 24 or 32
// bits, and the header, the palette after completion, the 2^bits entries
// that 1-, 4- and 8-bit pages are read with, and every row (and
// biSizeImage) inside the block. False when it does not fit.
bool dib_check(uint8_t* block, size_t size, DibView& view);

// Sets the sizes left 0 (resolution from the transfer in dots per inch,
// colours, image size) in the header in the block and in `view`.
void dib_complete(DibView& view, double x_dpi, double y_dpi);

// Bilevel: bit 1 black, entry 0 the brighter colour. 8 bits: a grey ramp
// stored descending (0 white). Answers whether an 8-bit page is a grey ramp.
bool dib_normalise(DibView& view);

// The page state: non-zero skips the page.
// Runs the image steps over a bilevel page in the transfer's block; other
// pages pass unchanged. May replace the block (the old one is freed). 0, or
// the status that ends the page: the memory status, 0x8002 or 0x8010 from a
// failed quarter turn.
uint16_t post_process(TwainTransfer& transfer, TwainProperty& property, TwainSpec& spec,
                      uint32_t& page_state);

// Page files. Each answers a status (0, 0x8002, 0x8006 with the Windows
// error as condition, 0x8010) and sets the status word.
uint16_t write_bmp_file(const char* path, const DibView& dib);
uint16_t write_tiff_file(const char* path, DibView& dib, double x_dpi, double y_dpi);
uint16_t write_multipage_page(const char* path, DibView& dib, double x_dpi, double y_dpi);
void close_multipage();

// The next page file's name: the counter of four digits before the file
// name's extension advanced by one (added as 0000 + 1 when missing).
std::string advance_file_name(const std::string& name);

}  // namespace scanlink
