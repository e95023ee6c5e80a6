// Image files written by tests themselves, as the oracle of the image-file
// readers: BMP bytes laid out by hand and TIFF files written straight
// through libtiff, from Bitmaps the test drew.
//
//   testkit::Bitmap page = ...;
//   testkit::write_bmp_file(path, page, 300, 300, /*black_first=*/false);
//   testkit::TiffPage p{page, 300, 300, COMPRESSION_CCITTFAX4, /*min_is_white=*/true};
//   testkit::write_tiff_file(path, {p});
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "testkit/bitdraw.h"

namespace testkit {

// The bytes of a 1-bit BMP of `page` (black = ink): colour entry 0 black and
// entry 1 white when `black_first`, else white then black; pixels per metre
// from the resolutions (dpi x 10000 / 254, rounded).
std::vector<uint8_t> bmp_bytes(const Bitmap& page, int x_dpi, int y_dpi, bool black_first);
// An uncompressed BMP of `bit_count` bits per pixel (4, 8 or 24), all white.
std::vector<uint8_t> bmp_bytes_deep(int width, int height, int bit_count, int dpi);
bool write_bytes(const std::string& path, const std::vector<uint8_t>& bytes);

struct TiffPage {
  Bitmap image;
  int x_dpi = 200;
  int y_dpi = 200;
  int compression = 1;        // libtiff's COMPRESSION_* code
  bool min_is_white = true;   // photometric interpretation 0 (else 1)
  std::string description;
};
// Writes the pages in order (one directory each); false on failure.
bool write_tiff_file(const std::string& path, const std::vector<TiffPage>& pages);
// Reads page `index` of a 1-bit TIFF through libtiff into a Bitmap (black =
// ink), with its resolution and description.
bool read_tiff_page(const std::string& path, int index, TiffPage& out);
int tiff_page_count(const std::string& path);

}  // namespace testkit
