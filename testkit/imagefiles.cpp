// Test-side BMP bytes and TIFF files (libtiff used directly).
#include "testkit/imagefiles.h"

#include <tiffio.h>

#include <algorithm>
#include <cstdio>
#include <fstream>

namespace testkit {
namespace {

void le16(std::vector<uint8_t>& b, uint32_t v) {
  b.push_back(static_cast<uint8_t>(v));
  b.push_back(static_cast<uint8_t>(v >> 8));
}
void le32(std::vector<uint8_t>& b, uint32_t v) {
  for (int i = 0; i < 4; ++i) b.push_back(static_cast<uint8_t>(v >> (8 * i)));
}
// Dots per inch become pixels per metre, rounded; 300 dpi gives 11811.
uint32_t ppm(int dpi) { return static_cast<uint32_t>((dpi * 10000 + 127) / 254); }

std::vector<uint8_t> bmp_head(int width, int height, int bits, int dpi_x, int dpi_y, uint32_t colours,
                              size_t stride) {
  std::vector<uint8_t> b;
  // Pixel data follows the 14-byte file header, the 40-byte info header and 4 bytes per palette
  // entry; with 2 colours that is offset 62.
  const uint32_t off = 14 + 40 + colours * 4;
  const uint32_t image = static_cast<uint32_t>(stride * height);
  b.push_back('B');
  b.push_back('M');
  le32(b, off + image);
  le32(b, 0);
  le32(b, off);
  le32(b, 40);
  le32(b, static_cast<uint32_t>(width));
  // A positive height means rows are stored bottom-up, which is why the callers write the last row
  // first.
  le32(b, static_cast<uint32_t>(height));
  le16(b, 1);
  le16(b, static_cast<uint32_t>(bits));
  // Compression 0 means uncompressed. The trailing zeros mean no important-colour count.
  le32(b, 0);
  le32(b, image);
  le32(b, ppm(dpi_x));
  le32(b, ppm(dpi_y));
  le32(b, colours);
  le32(b, 0);
  return b;
}

}  // namespace

std::vector<uint8_t> bmp_bytes(const Bitmap& page, int x_dpi, int y_dpi, bool black_first) {
  // Rows are padded to 4 bytes: a width of 100 gives 16 bytes per row.
  const size_t stride = (static_cast<size_t>(page.width()) + 31) / 32 * 4;
  std::vector<uint8_t> b = bmp_head(page.width(), page.height(), 1, x_dpi, y_dpi, 2, stride);
  // Palette entries are blue, green, red, reserved. Their order decides which index value means
  // black.
  const uint8_t black[4] = {0, 0, 0, 0}, white[4] = {255, 255, 255, 0};
  b.insert(b.end(), black_first ? black : white, (black_first ? black : white) + 4);
  b.insert(b.end(), black_first ? white : black, (black_first ? white : black) + 4);
  for (int y = page.height() - 1; y >= 0; --y) {
    std::vector<uint8_t> row(stride, 0);
    for (int x = 0; x < page.width(); ++x) {
      // With black first, value 0 is ink; otherwise value 1 is.
      const bool one = black_first ? !page.get(x, y) : page.get(x, y);
      // The leftmost pixel is the most significant bit of its byte.
      if (one) row[x / 8] |= static_cast<uint8_t>(0x80 >> (x % 8));
    }
    b.insert(b.end(), row.begin(), row.end());
  }
  return b;
}

std::vector<uint8_t> bmp_bytes_deep(int width, int height, int bit_count, int dpi) {
  const size_t stride = (static_cast<size_t>(width) * bit_count + 31) / 32 * 4;
  // Only depths up to 8 bits get a palette, a grey ramp from 0 to 255. Filling with 0xFF gives the
  // last palette index, or white for 24 bits, so the image comes out blank white.
  const uint32_t colours = bit_count <= 8 ? (1u << bit_count) : 0;
  std::vector<uint8_t> b = bmp_head(width, height, bit_count, dpi, dpi, colours, stride);
  for (uint32_t i = 0; i < colours; ++i) {
    const uint8_t g = static_cast<uint8_t>(i * 255 / (colours - 1));
    b.insert(b.end(), {g, g, g, 0});
  }
  b.insert(b.end(), stride * height, 0xFF);
  return b;
}

bool write_bytes(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::ofstream f(path, std::ios::binary | std::ios::trunc);
  f.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  // The stream state after writing reports both open and write failures as false.
  return static_cast<bool>(f);
}

bool write_tiff_file(const std::string& path, const std::vector<TiffPage>& pages) {
  TIFF* t = TIFFOpen(path.c_str(), "w");
  if (!t) return false;
  bool ok = true;
  for (const TiffPage& p : pages) {
    const int w = p.image.width(), h = p.image.height();
    TIFFSetField(t, TIFFTAG_IMAGEWIDTH, static_cast<uint32_t>(w));
    TIFFSetField(t, TIFFTAG_IMAGELENGTH, static_cast<uint32_t>(h));
    TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, 1);
    TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, 1);
    // Each page becomes its own directory, closed by TIFFWriteDirectory, so pages are read back by
    // index.
    TIFFSetField(t, TIFFTAG_COMPRESSION, p.compression);
    TIFFSetField(t, TIFFTAG_PHOTOMETRIC, p.min_is_white ? PHOTOMETRIC_MINISWHITE : PHOTOMETRIC_MINISBLACK);
    TIFFSetField(t, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    // Several strips, so that readers meet more than one.
    TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, static_cast<uint32_t>(h > 64 ? 64 : h));
    TIFFSetField(t, TIFFTAG_XRESOLUTION, static_cast<float>(p.x_dpi));
    TIFFSetField(t, TIFFTAG_YRESOLUTION, static_cast<float>(p.y_dpi));
    TIFFSetField(t, TIFFTAG_RESOLUTIONUNIT, RESUNIT_INCH);
    if (!p.description.empty()) TIFFSetField(t, TIFFTAG_IMAGEDESCRIPTION, p.description.c_str());
    std::vector<uint8_t> row((static_cast<size_t>(w) + 7) / 8);
    for (int y = 0; y < h && ok; ++y) {
      std::fill(row.begin(), row.end(), 0);
      for (int x = 0; x < w; ++x)
        if (p.image.get(x, y) == p.min_is_white) row[x / 8] |= static_cast<uint8_t>(0x80 >> (x % 8));
      // After a failed scanline the remaining rows and the directory write are skipped, and false
      // is returned.
      ok = TIFFWriteScanline(t, row.data(), static_cast<uint32_t>(y), 0) >= 0;
    }
    ok = ok && TIFFWriteDirectory(t);
  }
  TIFFClose(t);
  return ok;
}

bool read_tiff_page(const std::string& path, int index, TiffPage& out) {
  TIFF* t = TIFFOpen(path.c_str(), "r");
  if (!t) return false;
  // The index is zero-based; a missing page makes the call return false.
  bool ok = TIFFSetDirectory(t, static_cast<tdir_t>(index)) != 0;
  uint32_t w = 0, h = 0;
  // photometric starts at 0, which is PHOTOMETRIC_MINISWHITE, so a file without the tag reads as
  // min-is-white.
  uint16_t photometric = 0, bps = 1, unit = RESUNIT_INCH;
  float xr = 0, yr = 0;
  const char* desc = nullptr;
  ok = ok && TIFFGetField(t, TIFFTAG_IMAGEWIDTH, &w) && TIFFGetField(t, TIFFTAG_IMAGELENGTH, &h);
  TIFFGetFieldDefaulted(t, TIFFTAG_BITSPERSAMPLE, &bps);
  TIFFGetField(t, TIFFTAG_PHOTOMETRIC, &photometric);
  TIFFGetField(t, TIFFTAG_XRESOLUTION, &xr);
  TIFFGetField(t, TIFFTAG_YRESOLUTION, &yr);
  TIFFGetFieldDefaulted(t, TIFFTAG_RESOLUTIONUNIT, &unit);
  out.description = TIFFGetField(t, TIFFTAG_IMAGEDESCRIPTION, &desc) && desc ? desc : "";
  // Only bilevel pages are accepted; deeper images return false with out.image unchanged.
  ok = ok && bps == 1;
  if (ok) {
    out.image = Bitmap(static_cast<int>(w), static_cast<int>(h));
    out.min_is_white = photometric == PHOTOMETRIC_MINISWHITE;
    // Resolutions are rounded to whole dpi; a missing tag gives 0.
    out.x_dpi = static_cast<int>(xr + 0.5f);
    out.y_dpi = static_cast<int>(yr + 0.5f);
    std::vector<uint8_t> row(static_cast<size_t>(TIFFScanlineSize(t)));
    for (uint32_t y = 0; y < h && ok; ++y) {
      ok = TIFFReadScanline(t, row.data(), y, 0) >= 0;
      for (uint32_t x = 0; x < w; ++x) {
        const bool one = (row[x / 8] & (0x80 >> (x % 8))) != 0;
        // This is the inverse of the writer's bit rule, so a round trip restores the same ink.
        out.image.set(static_cast<int>(x), static_cast<int>(y), one == out.min_is_white);
      }
    }
  }
  TIFFClose(t);
  return ok;
}

int tiff_page_count(const std::string& path) {
  TIFF* t = TIFFOpen(path.c_str(), "r");
  if (!t) return 0;
  // An unopenable file counts as zero pages.
  const int n = TIFFNumberOfDirectories(t);
  TIFFClose(t);
  return n;
}

}  // namespace testkit
