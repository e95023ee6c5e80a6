// Page files: a BMP file, a TIFF file of its own, or the next page of the
// run's multi-page TIFF file, and the TW_SaveBMP export.
//
// Index
//   write_bmp_file         14-byte file header, then the DIB, as one replacement
//   write_tiff_page        ScanPageTiff: the tags, then the rows top first
//   write_tiff_file        one page, written beside its path and renamed over it
//   write_multipage_page   the run's file, renamed over its path when closed
//                          (both through the image-file code's TIFF writer,
//                          over the platform's replacing writer)
//   close_multipage
//   advance_file_name      the page counter in a file name
//   TW_SaveBMP
//
// A file that replaces another is written under a temporary name in the
// same folder and renamed over it, so a failure never leaves a partial page
// where a good file was.
#include <tiffio.h>

#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "outside/HARBORLIB/imfile.h"
#include "platform/errors.h"
#include "platform/files.h"
#include "platform/globalmem.h"
#include "twainio/SCANLINK/twint.h"
#include "twainio/SCANLINK/twpage.h"

namespace scanlink {

namespace {

constexpr uint32_t kErrorWriteFault = 29;

uint16_t file_failure(uint32_t error) { return set_status(TWST_FILE, static_cast<uint16_t>(error)); }

// The run's multi-page file while the run writes it.
harbor::TiffFileWriter& multipage() {
  static harbor::TiffFileWriter file;
  return file;
}

// The numbering string of the page's ImageDescription, or empty when
// numbering is off.
std::string description_text() {
  const TwainProperty& p = property();
  if (p.NumberingMode <= 0) return {};
  ensure_counter(property().NumberingData);
  return std::string("OPALITH#") + p.NumberingData;
}

std::string local_time_text() {
  const std::time_t now = std::time(nullptr);
  std::tm tm{};
  localtime_r(&now, &tm);
  char text[32];
  std::strftime(text, sizeof text, "%Y/%m/%d %H:%M:%S", &tm);
  return text;
}

std::string page_name_text() {
  const TwainProperty& p = property();
  char text[96];
  std::snprintf(text, sizeof text, "UI=%d;BF=%d;TH=%d;ST=%d;PG=%d;DP=%d", p.ShowUI ? 1 : 0, p.BlackFrame ? 1 : 0,
                p.Threshold, spec().ScannerType, p.PageCount + 1, p.Duplex ? 1 : 0);
  return text;
}

enum class PixelKind { Bilevel, Grey, Palette, Rgb };

// Writes one directory: the tags in order, then the rows top first.
uint16_t write_tiff_page(TIFF* tif, DibView& dib, double x_dpi, double y_dpi) {
  BITMAPINFOHEADER& h = dib.h;
  if (!(x_dpi > 0)) x_dpi = h.biXPelsPerMeter * 0.0254;
  if (!(y_dpi > 0)) y_dpi = h.biYPelsPerMeter * 0.0254;
  const bool grey = dib_normalise(dib);
  PixelKind kind;
  switch (h.biBitCount) {
    case 1: kind = PixelKind::Bilevel; break;
    case 4: kind = PixelKind::Palette; break;
    case 8: kind = grey ? PixelKind::Grey : PixelKind::Palette; break;
    case 24: kind = PixelKind::Rgb; break;
    default: return set_status(TWST_SYSTEM);
  }
  const uint32_t width = static_cast<uint32_t>(h.biWidth), height = static_cast<uint32_t>(h.biHeight);
  TIFFSetField(tif, TIFFTAG_SUBFILETYPE, 0);
  TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, width);
  TIFFSetField(tif, TIFFTAG_IMAGELENGTH, height);
  TIFFSetField(tif, TIFFTAG_RESOLUTIONUNIT, RESUNIT_INCH);
  TIFFSetField(tif, TIFFTAG_XRESOLUTION, static_cast<float>(x_dpi));
  TIFFSetField(tif, TIFFTAG_YRESOLUTION, static_cast<float>(y_dpi));
  TIFFSetField(tif, TIFFTAG_FILLORDER, FILLORDER_MSB2LSB);
  TIFFSetField(tif, TIFFTAG_ORIENTATION, ORIENTATION_TOPLEFT);
  TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
  TIFFSetField(tif, TIFFTAG_SOFTWARE, "Korvant Opalith ScanLib");
  const std::string description = description_text();
  if (!description.empty()) TIFFSetField(tif, TIFFTAG_IMAGEDESCRIPTION, description.c_str());
  TIFFSetField(tif, TIFFTAG_DATETIME, local_time_text().c_str());
  char model[sizeof(TW_STR32) + 1] = {};
  std::memcpy(model, session().ds.ProductName, sizeof(TW_STR32));
  TIFFSetField(tif, TIFFTAG_MODEL, model);
  TIFFSetField(tif, TIFFTAG_PAGENAME, page_name_text().c_str());

  const int c = property().Compression;
  const uint16_t plain_or_packbits = c == 3 ? COMPRESSION_NONE : COMPRESSION_PACKBITS;
  bool ccitt = false;
  std::vector<uint16_t> map;
  switch (kind) {
    case PixelKind::Bilevel: {
      static constexpr uint16_t kBilevel[] = {COMPRESSION_CCITTFAX4, COMPRESSION_CCITTFAX3, COMPRESSION_PACKBITS,
                                              COMPRESSION_NONE};
      const uint16_t comp = kBilevel[(c >= 0 && c <= 3) ? c : 0];
      ccitt = comp == COMPRESSION_CCITTFAX4 || comp == COMPRESSION_CCITTFAX3;
      TIFFSetField(tif, TIFFTAG_COMPRESSION, comp);
      TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 1);
      TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 1);
      TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISWHITE);
      break;
    }
    case PixelKind::Grey:
      TIFFSetField(tif, TIFFTAG_COMPRESSION, plain_or_packbits);
      TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 1);
      TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 8);
      TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISWHITE);
      break;
    case PixelKind::Palette: {
      const size_t n = size_t{1} << h.biBitCount;
      try {
        map.resize(3 * n);
      } catch (const std::bad_alloc&) {
        return set_status(TWST_NOMEMORY);
      }
      const uint8_t* pal = dib.palette();
      for (size_t i = 0; i < n; ++i) {
        map[i] = static_cast<uint16_t>(pal[4 * i + 2] * 257);
        map[n + i] = static_cast<uint16_t>(pal[4 * i + 1] * 257);
        map[2 * n + i] = static_cast<uint16_t>(pal[4 * i] * 257);
      }
      TIFFSetField(tif, TIFFTAG_COMPRESSION, plain_or_packbits);
      TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 1);
      TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, h.biBitCount);
      TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_PALETTE);
      TIFFSetField(tif, TIFFTAG_COLORMAP, map.data(), map.data() + n, map.data() + 2 * n);
      break;
    }
    case PixelKind::Rgb:
      TIFFSetField(tif, TIFFTAG_COMPRESSION, plain_or_packbits);
      TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 3);
      TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 8);
      TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
      break;
  }
  TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, ccitt ? 0xFFFFFFFFu : TIFFDefaultStripSize(tif, 0xFFFFFFFFu));

  std::vector<uint8_t> row;
  try {
    row.resize(dib.stride);
  } catch (const std::bad_alloc&) {
    return set_status(TWST_NOMEMORY);
  }
  for (uint32_t i = 0; i < height; ++i) {
    const uint8_t* src = dib.bits() + static_cast<size_t>(height - 1 - i) * dib.stride;
    std::memcpy(row.data(), src, dib.stride);
    if (kind == PixelKind::Rgb)
      for (size_t x = 0; x + 2 < static_cast<size_t>(width) * 3; x += 3)
        std::swap(row[x], row[x + 2]);
    if (TIFFWriteScanline(tif, row.data(), i, 0) < 0) return set_status(TWST_FILE, kErrorWriteFault);
  }
  if (!TIFFWriteDirectory(tif)) return set_status(TWST_FILE, kErrorWriteFault);
  return set_status(0);
}

}  // namespace

uint16_t write_bmp_file(const char* path, const DibView& dib) {
  const uint64_t dib_bytes = uint64_t{dib.h.biSize} + 4ull * dib.colours + dib.image_bytes;
  harbor::BITMAPFILEHEADER fh;
  fh.bfType = harbor::kBmpMagic;
  fh.bfSize = static_cast<uint32_t>(harbor::kBitmapFileHeaderSize + dib_bytes);
  fh.bfOffBits = static_cast<uint32_t>(harbor::kBitmapFileHeaderSize + dib.h.biSize + 4ull * dib.colours);
  uint8_t head[harbor::kBitmapFileHeaderSize];
  harbor::write_bmp_file_header(fh, head);
  plat::AtomicFile file;
  uint32_t rc = file.open(path);
  if (rc == 0) rc = file.write(head, sizeof head);
  if (rc == 0) rc = file.write(dib.block, static_cast<size_t>(dib_bytes));
  if (rc == 0) rc = file.commit(false);
  if (rc != 0) {
    file.abort();
    return file_failure(rc);
  }
  return set_status(0);
}

uint16_t write_tiff_file(const char* path, DibView& dib, double x_dpi, double y_dpi) {
  harbor::TiffFileWriter file;
  const uint32_t rc = file.open(path);
  if (rc != 0) return file_failure(rc);
  const uint16_t st = write_tiff_page(file.tiff(), dib, x_dpi, y_dpi);
  const uint32_t moved = file.finish(st == 0);
  if (st == 0 && moved != 0) return file_failure(moved);
  return st == 0 ? set_status(0) : st;
}

uint16_t write_multipage_page(const char* path, DibView& dib, double x_dpi, double y_dpi) {
  harbor::TiffFileWriter& file = multipage();
  if (!file.tiff()) {
    const uint32_t rc = file.open(path);
    if (rc != 0) return file_failure(rc);
    property().MultiPageTiff = file.tiff();
  }
  const uint16_t st = write_tiff_page(file.tiff(), dib, x_dpi, y_dpi);
  if (st != 0) {
    // The pages written before stay: the file is closed and put in place.
    close_multipage();
    set_status(st, condition());
  }
  return st;
}

void close_multipage() {
  property().MultiPageTiff = nullptr;
  (void)multipage().finish(true);
}

std::string advance_file_name(const std::string& name) {
  // The ending is looked for in the file name only, so a dot in a folder
  // name never moves the counter into another folder.
  size_t base = 0;
  const size_t sep = name.find_last_of("/\\");
  if (sep != std::string::npos) base = sep + 1;
  size_t dot = name.rfind('.');
  std::string stem = name, ending;
  if (dot != std::string::npos && dot >= base) {
    stem = name.substr(0, dot);
    ending = name.substr(dot, 31);
  }
  auto all_digits = [&](size_t from) {
    for (size_t i = from; i < stem.size(); ++i)
      if (stem[i] < '0' || stem[i] > '9') return false;
    return true;
  };
  if (stem.size() < 4 || !all_digits(stem.size() - 4)) stem += "0000";
  for (size_t i = stem.size(); i-- > stem.size() - 4;) {
    if (stem[i] != '9') {
      ++stem[i];
      break;
    }
    stem[i] = '0';
  }
  return stem + ending;
}

}  // namespace scanlink

using namespace scanlink;

SCANLINK_API int TW_SaveBMP(const char* path, plat::HGLOBAL handle) {
  if (!path || !handle) {
    set_status(TWST_BADARG);
    return 0;
  }
  auto* p = static_cast<uint8_t*>(plat::GlobalLock(handle));
  if (!p) {
    set_status(memory_status() == TWST_NOMEMORY ? TWST_NOMEMORY : TWST_BADARG);
    return 0;
  }
  DibView dib;
  if (!dib_check(p, plat::GlobalSize(handle), dib)) {
    plat::GlobalUnlock(handle);
    set_status(TWST_BADARG);
    return 0;
  }
  const uint16_t st = write_bmp_file(path, dib);
  plat::GlobalUnlock(handle);
  return st == 0 ? 1 : 0;
}
