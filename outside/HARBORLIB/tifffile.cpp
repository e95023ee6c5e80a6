// TIFF reading and writing of the image-file code, through libtiff over
// files held in memory (so that one code path serves files, tests and the
// fuzzer, and a write replaces its target only when it is complete).
//
//   memory streams      MemStream and libtiff's client procedures
//   opening             open_memory (libtiff's messages are kept quiet)
//   reading page 0      read_tiff
//   writing             write_tiff_g4, copy_page (the kept pages)
//   writing files       replace_file, TiffFileWriter (the platform's
//                       replacing writer under both)
#include <tiffio.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>

#include "outside/HARBORLIB/imfile.h"

namespace harbor {
namespace {

// A file in memory: read from a fixed block, or written into a vector.
struct MemStream {
  // The block a read-only stream serves; it is used only while `out` is null.
  const uint8_t* data = nullptr;
  size_t size = 0;
  // When set, reads, seeks and the size all use this vector instead of data and size, and writes
  // grow it; when null, every write fails with -1.
  std::vector<uint8_t>* out = nullptr;
  // May lie past the end: a read there returns 0, and a write there first grows the vector,
  // zero-filling the gap.
  uint64_t pos = 0;
};

// Copies at most n bytes from pos, fewer near the end: with size 10, pos 8 and n 5, take is 2 and
// pos becomes 10. A read at or past the end, or with n <= 0, returns 0 rather than an error.
tmsize_t mem_read(thandle_t h, void* buf, tmsize_t n) {
  auto* s = static_cast<MemStream*>(h);
  const uint64_t size = s->out ? s->out->size() : s->size;
  const uint8_t* data = s->out ? s->out->data() : s->data;
  if (n <= 0 || s->pos >= size) return 0;
  const uint64_t take = std::min<uint64_t>(static_cast<uint64_t>(n), size - s->pos);
  std::memcpy(buf, data + s->pos, static_cast<size_t>(take));
  s->pos += take;
  return static_cast<tmsize_t>(take);
}

tmsize_t mem_write(thandle_t h, void* buf, tmsize_t n) {
  auto* s = static_cast<MemStream*>(h);
  // A read-only stream refuses every write.
  if (!s->out || n < 0) return -1;
  try {
    const uint64_t end = s->pos + static_cast<uint64_t>(n);
    // No write may carry the end past twice kMaxBitsBytes, and a failed resize also becomes -1, so
    // the vector's growth stays bounded.
    if (end > kMaxBitsBytes * 2) return -1;
    // The vector only ever grows, so an overwrite inside it keeps whatever lies beyond the written
    // bytes.
    if (s->out->size() < end) s->out->resize(static_cast<size_t>(end));
  } catch (const std::bad_alloc&) {
    return -1;
  }
  if (n > 0) std::memcpy(s->out->data() + s->pos, buf, static_cast<size_t>(n));
  s->pos += static_cast<uint64_t>(n);
  return n;
}

// Any whence other than SEEK_CUR or SEEK_END counts from 0. With a size of 100, SEEK_END with off
// 0 gives 100. A seek may pass the end without growing anything and is held to the same cap as
// writes.
toff_t mem_seek(thandle_t h, toff_t off, int whence) {
  auto* s = static_cast<MemStream*>(h);
  const uint64_t size = s->out ? s->out->size() : s->size;
  uint64_t base = 0;
  if (whence == SEEK_CUR) base = s->pos;
  else if (whence == SEEK_END) base = size;
  const uint64_t to = base + off;
  if (to > kMaxBitsBytes * 2) return static_cast<toff_t>(-1);
  s->pos = to;
  return to;
}

// The MemStream belongs to the caller, so closing releases nothing.
int mem_close(thandle_t) { return 0; }
toff_t mem_size(thandle_t h) {
  auto* s = static_cast<MemStream*>(h);
  return s->out ? s->out->size() : s->size;
}
// Returning 0 refuses mapping, so libtiff reads through mem_read.
int mem_map(thandle_t, void**, toff_t*) { return 0; }
void mem_unmap(thandle_t, void*, toff_t) {}

// libtiff reports through handlers; the stand-in answers status words
// instead, so its messages go nowhere (and never to a program's output).
int quiet(TIFF*, void*, const char*, const char*, va_list) { return 1; }

// Lets TiffPtr close the handle on every return path; closing a write handle also flushes what
// libtiff still holds.
struct TiffCloser {
  void operator()(TIFF* t) const { TIFFClose(t); }
};
using TiffPtr = std::unique_ptr<TIFF, TiffCloser>;

// The handlers are set in per-open options, so the quiet routing applies only to this handle.
// libtiff keeps &s as its client handle, so s must outlive the returned TiffPtr. The reading
// callers pass "rm", whose 'm' keeps libtiff from asking to map. A failed open yields a null
// TiffPtr.
TiffPtr open_memory(MemStream& s, const char* mode) {
  TIFFOpenOptions* opts = TIFFOpenOptionsAlloc();
  if (!opts) return nullptr;
  TIFFOpenOptionsSetErrorHandlerExtR(opts, quiet, nullptr);
  TIFFOpenOptionsSetWarningHandlerExtR(opts, quiet, nullptr);
  TIFF* t = TIFFClientOpenExt("memory", mode, &s, mem_read, mem_write, mem_seek, mem_close, mem_size,
                              mem_map, mem_unmap, opts);
  TIFFOpenOptionsFree(opts);
  return TiffPtr(t);
}

// Accepts only the byte-order marks "II" or "MM", each followed by the version word 42 or 43
// written in that byte order; anything shorter than four bytes fails.
bool tiff_magic(std::span<const uint8_t> f) {
  return f.size() >= 4 && ((f[0] == 'I' && f[1] == 'I' && f[2] == 42 && f[3] == 0) ||
                           (f[0] == 'M' && f[1] == 'M' && f[2] == 0 && f[3] == 42) ||
                           (f[0] == 'I' && f[1] == 'I' && f[2] == 43 && f[3] == 0) ||
                           (f[0] == 'M' && f[1] == 'M' && f[2] == 0 && f[3] == 43));
}

// Dots per inch of a resolution in the file's unit, rounded and kept to 16 bits.
uint16_t to_dpi(float res, uint16_t unit) {
  // Any unit other than centimetres counts as inches. For example, 118.11 per cm times 2.54 is
  // 299.999, which rounds to 300. NaN, zero and negative values give 0, and anything from 65535 up
  // is clamped.
  double dpi = res;
  if (unit == RESUNIT_CENTIMETER) dpi = res * 2.54;
  if (!(dpi > 0)) return 0;
  if (dpi >= 65535) return 65535;
  return static_cast<uint16_t>(dpi + 0.5);
}

// Every strip must lie inside the file before anything is decoded.
bool strips_inside(TIFF* t, uint64_t file_size) {
  // Each strip is checked as count <= size - offset after offset <= size, so adding offset and
  // count cannot overflow. With a size of 1000, offset 900 and count 200 fails. A missing offsets
  // or counts tag also fails.
  uint64_t* offs = nullptr;
  uint64_t* counts = nullptr;
  if (!TIFFGetField(t, TIFFTAG_STRIPOFFSETS, &offs) || !TIFFGetField(t, TIFFTAG_STRIPBYTECOUNTS, &counts) ||
      !offs || !counts)
    return false;
  const uint32_t n = TIFFNumberOfStrips(t);
  for (uint32_t i = 0; i < n; ++i)
    if (offs[i] > file_size || counts[i] > file_size - offs[i]) return false;
  return true;
}

}  // namespace

// Returns 0 when the header is not TIFF or libtiff cannot open the file.
uint32_t tiff_page_count(std::span<const uint8_t> file) {
  if (!tiff_magic(file)) return 0;
  MemStream s{file.data(), file.size()};
  TiffPtr t = open_memory(s, "rm");
  if (!t) return 0;
  return TIFFNumberOfDirectories(t.get());
}

// Reads only the first directory. On success, out is replaced whole; each refusal leaves out
// untouched, except the described path, which resets it.
uint32_t read_tiff(std::span<const uint8_t> file, DibPage& out, size_t max_bits, DeepPages deep) {
  if (!tiff_magic(file)) return kImUnsupported;
  MemStream s{file.data(), file.size()};
  TiffPtr t = open_memory(s, "rm");
  if (!t) return kImDamaged;
  TIFF* tif = t.get();
  if (TIFFIsTiled(tif)) return kImUnsupported;
  uint32_t width = 0, height = 0;
  uint16_t bps = 1, spp = 1, photometric = 0, planar = PLANARCONFIG_CONTIG;
  if (!TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &width) || !TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &height))
    return kImDamaged;
  TIFFGetFieldDefaulted(tif, TIFFTAG_BITSPERSAMPLE, &bps);
  TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLESPERPIXEL, &spp);
  TIFFGetFieldDefaulted(tif, TIFFTAG_PLANARCONFIG, &planar);
  if (bps != 1 || spp != 1) {
    // A page that is not one bit per pixel is either refused or only described: out gets a header
    // with no bits, and its bit count is bps times spp, capped at 0xFFFF.
    if (deep == DeepPages::Refuse) return kImNotTwoValued;
    if (width == 0 || height == 0 || width > kMaxSide || height > kMaxSide) return kImDamaged;
    out = DibPage{};
    BITMAPINFOHEADER& h = out.info.bmiHeader;
    h.biSize = static_cast<uint32_t>(plat::kBitmapInfoHeaderSize);
    h.biWidth = static_cast<int32_t>(width);
    h.biHeight = static_cast<int32_t>(height);
    h.biPlanes = 1;
    h.biBitCount = static_cast<uint16_t>(std::min<uint32_t>(uint32_t{bps} * spp, 0xFFFF));
    return kImDescribed;
  }
  // A missing photometric tag is read as min-is-white.
  if (!TIFFGetField(tif, TIFFTAG_PHOTOMETRIC, &photometric)) photometric = PHOTOMETRIC_MINISWHITE;
  if (photometric != PHOTOMETRIC_MINISWHITE && photometric != PHOTOMETRIC_MINISBLACK) return kImUnsupported;
  if (width == 0 || height == 0) return kImDamaged;
  if (width > kMaxSide || height > kMaxSide) return kImUnsupported;
  const size_t stride = dib_stride(width);
  const size_t image_size = stride * height;
  // The whole DIB must fit within the smaller of the caller's limit and kMaxBitsBytes.
  if (image_size > std::min(max_bits, kMaxBitsBytes)) return kImUnsupported;
  if (!strips_inside(tif, file.size())) return kImTruncated;
  const uint64_t strip_size = TIFFStripSize64(tif);
  // Packed TIFF rows carry no padding, unlike the DIB stride: a width of 1700 gives 213 bytes.
  const size_t row_bytes = (static_cast<size_t>(width) + 7) / 8;
  uint32_t rps = height;
  TIFFGetFieldDefaulted(tif, TIFFTAG_ROWSPERSTRIP, &rps);
  if (rps == 0 || rps > height) rps = height;
  // A strip smaller than one row could never deliver a whole row.
  if (strip_size == 0 || strip_size > kMaxBitsBytes || strip_size < row_bytes) return kImDamaged;

  DibPage page;
  std::vector<uint8_t> strip;
  try {
    page.bits.assign(image_size, 0);
    strip.assign(static_cast<size_t>(strip_size), 0);
  } catch (const std::bad_alloc&) {
    return kImNoMemory;
  }
  const uint32_t strips = TIFFNumberOfStrips(tif);
  for (uint32_t st = 0; st < strips; ++st) {
    // With a height of 100 and rps 30, the strips start at rows 0, 30, 60 and 90, and the last one
    // supplies 10 rows.
    const uint64_t first = static_cast<uint64_t>(st) * rps;
    if (first >= height) break;
    const tmsize_t got = TIFFReadEncodedStrip(tif, st, strip.data(), static_cast<tmsize_t>(strip.size()));
    if (got < 0) return kImUndecodable;
    // A short decode copies only its complete rows; the rows it misses stay zero.
    const uint64_t rows = std::min<uint64_t>(std::min<uint64_t>(rps, height - first),
                                             static_cast<uint64_t>(got) / row_bytes);
    for (uint64_t i = 0; i < rows; ++i) {
      const uint64_t y = first + i;
      // The DIB is stored bottom-up, so TIFF row y lands in DIB row height-1-y.
      std::memcpy(page.bits.data() + (height - 1 - y) * stride, strip.data() + i * row_bytes, row_bytes);
    }
  }
  float xres = 0, yres = 0;
  uint16_t unit = RESUNIT_INCH;
  // An absent resolution leaves 0, which to_dpi turns into 0 dpi.
  TIFFGetField(tif, TIFFTAG_XRESOLUTION, &xres);
  TIFFGetField(tif, TIFFTAG_YRESOLUTION, &yres);
  TIFFGetFieldDefaulted(tif, TIFFTAG_RESOLUTIONUNIT, &unit);
  page.x_dpi = to_dpi(xres, unit);
  page.y_dpi = to_dpi(yres, unit);
  page.info.bmiHeader = dib_page_header(width, height, static_cast<int32_t>(ppm_from_dpi(page.x_dpi)),
                                        static_cast<int32_t>(ppm_from_dpi(page.y_dpi)));
  const RGBQUAD white{255, 255, 255, 0}, black{0, 0, 0, 0};
  // Min-is-white means bit value 0 is white, so the palette follows the photometric value.
  page.info.bmiColors[0] = photometric == PHOTOMETRIC_MINISWHITE ? white : black;
  page.info.bmiColors[1] = photometric == PHOTOMETRIC_MINISWHITE ? black : white;
  const char* desc = nullptr;
  if (TIFFGetField(tif, TIFFTAG_IMAGEDESCRIPTION, &desc) && desc)
    page.description.assign(desc, desc + std::strlen(desc));
  out = std::move(page);
  return kImOk;
}

namespace {

// Copies the current page of `in` into a new directory of `out` with its
// strips as stored.
uint32_t copy_page(TIFF* in, TIFF* out, uint64_t in_size) {
  // Tags in the first two lists must copy or the page fails. Resolution, fax options and the
  // description are copied only when present and their set is not checked.
  if (TIFFIsTiled(in)) return kImCannotWrite;
  uint32_t u32 = 0;
  uint16_t u16 = 0;
  float f = 0;
  const char* text = nullptr;
  for (ttag_t tag : {TIFFTAG_IMAGEWIDTH, TIFFTAG_IMAGELENGTH, TIFFTAG_ROWSPERSTRIP})
    if (TIFFGetField(in, tag, &u32) && !TIFFSetField(out, tag, u32)) return kImCannotWrite;
  for (ttag_t tag : {TIFFTAG_BITSPERSAMPLE, TIFFTAG_SAMPLESPERPIXEL, TIFFTAG_COMPRESSION, TIFFTAG_PHOTOMETRIC,
                     TIFFTAG_FILLORDER, TIFFTAG_PLANARCONFIG, TIFFTAG_RESOLUTIONUNIT, TIFFTAG_ORIENTATION})
    if (TIFFGetField(in, tag, &u16) && !TIFFSetField(out, tag, u16)) return kImCannotWrite;
  for (ttag_t tag : {TIFFTAG_XRESOLUTION, TIFFTAG_YRESOLUTION})
    if (TIFFGetField(in, tag, &f)) TIFFSetField(out, tag, f);
  for (ttag_t tag : {TIFFTAG_GROUP3OPTIONS, TIFFTAG_GROUP4OPTIONS})
    if (TIFFGetField(in, tag, &u32)) TIFFSetField(out, tag, u32);
  if (TIFFGetField(in, TIFFTAG_IMAGEDESCRIPTION, &text) && text) TIFFSetField(out, TIFFTAG_IMAGEDESCRIPTION, text);
  // Checked before counts[st] is trusted to size the buffer.
  if (!strips_inside(in, in_size)) return kImCannotWrite;
  uint64_t* counts = nullptr;
  TIFFGetField(in, TIFFTAG_STRIPBYTECOUNTS, &counts);
  const uint32_t strips = TIFFNumberOfStrips(in);
  std::vector<uint8_t> raw;
  for (uint32_t st = 0; st < strips; ++st) {
    try {
      raw.assign(static_cast<size_t>(counts[st]), 0);
    } catch (const std::bad_alloc&) {
      return kImNoMemory;
    }
    // Raw strips are passed through undecoded, so the page keeps its compression.
    const tmsize_t got = TIFFReadRawStrip(in, st, raw.data(), static_cast<tmsize_t>(raw.size()));
    if (got < 0) return kImCannotWrite;
    if (TIFFWriteRawStrip(out, st, raw.data(), got) < 0) return kImCannotWrite;
  }
  // Closes this page in out, so the next copy starts a new directory.
  return TIFFWriteDirectory(out) ? kImOk : kImCannotWrite;
}

}  // namespace

// Needs a positive-size, one-bit DIB whose bits are exactly stride times height. Page 0 becomes
// the new page, and pages 1 onward of keep follow it unchanged.
uint32_t write_tiff_g4(const DibPage& page, std::span<const uint8_t> keep, std::vector<uint8_t>& out) {
  const BITMAPINFOHEADER& ih = page.info.bmiHeader;
  if (ih.biWidth <= 0 || ih.biHeight <= 0 || ih.biBitCount != 1) return kImBadParameter;
  const uint32_t width = static_cast<uint32_t>(ih.biWidth), height = static_cast<uint32_t>(ih.biHeight);
  const size_t stride = dib_stride(width);
  if (page.bits.size() != stride * height) return kImBadParameter;
  // Written with white as 0: rows whose value 0 is the darker colour are inverted.
  const RGBQUAD& c0 = page.info.bmiColors[0];
  const RGBQUAD& c1 = page.info.bmiColors[1];
  // Colour 0 black (sum 0) and colour 1 white (sum 765) gives invert true, so black ink, stored as
  // 0 bits, is written as the 1 that min-is-white needs.
  const bool invert = c0.rgbRed + c0.rgbGreen + c0.rgbBlue < c1.rgbRed + c1.rgbGreen + c1.rgbBlue;

  std::vector<uint8_t> result;
  MemStream s{nullptr, 0, &result};
  {
    // The inner scope closes the handle before result is moved, so everything libtiff still holds
    // has already been written into result.
    TiffPtr t = open_memory(s, "w");
    if (!t) return kImCannotWrite;
    TIFF* tif = t.get();
    TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, width);
    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, height);
    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 1);
    TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 1);
    TIFFSetField(tif, TIFFTAG_COMPRESSION, COMPRESSION_CCITTFAX4);
    TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISWHITE);
    TIFFSetField(tif, TIFFTAG_FILLORDER, FILLORDER_MSB2LSB);
    TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, height);
    TIFFSetField(tif, TIFFTAG_XRESOLUTION, static_cast<float>(page.x_dpi));
    TIFFSetField(tif, TIFFTAG_YRESOLUTION, static_cast<float>(page.y_dpi));
    TIFFSetField(tif, TIFFTAG_RESOLUTIONUNIT, RESUNIT_INCH);
    if (!page.description.empty()) {
      // The description's bytes are copied into a string for a terminated c_str.
      std::string d(page.description.begin(), page.description.end());
      TIFFSetField(tif, TIFFTAG_IMAGEDESCRIPTION, d.c_str());
    }
    std::vector<uint8_t> row(stride);
    for (uint32_t y = 0; y < height; ++y) {
      std::memcpy(row.data(), page.bits.data() + (height - 1 - y) * stride, stride);
      if (invert)
        for (uint8_t& b : row) b = static_cast<uint8_t>(~b);
      if (TIFFWriteScanline(tif, row.data(), y, 0) < 0) return kImCannotWrite;
    }
    if (!TIFFWriteDirectory(tif)) return kImCannotWrite;
    // A keep that is empty, not TIFF, or only one page contributes nothing.
    if (tiff_page_count(keep) > 1) {
      MemStream ks{keep.data(), keep.size()};
      TiffPtr k = open_memory(ks, "rm");
      if (!k) return kImCannotWrite;
      // Runs until TIFFSetDirectory fails past the last page; the first failing copy ends the
      // write with its code.
      for (tdir_t d = 1; TIFFSetDirectory(k.get(), d); ++d)
        if (uint32_t e = copy_page(k.get(), tif, keep.size())) return e;
    }
  }
  // out changes only when the whole file was built.
  out = std::move(result);
  return kImOk;
}

uint32_t replace_file(const std::string& path, std::span<const uint8_t> bytes) {
  const uint32_t e = plat::write_file_atomic(path, bytes.data(), bytes.size(), false);
  // Two of the platform's codes are reported as kImNoMemory; every other nonzero code becomes
  // kImCannotWrite.
  if (e == 8 || e == 14) return kImNoMemory;
  return e == 0 ? kImOk : kImCannotWrite;
}

uint32_t TiffFileWriter::open(const std::string& path, TIFFOpenOptions* options) {
  (void)finish(false);
  if (const uint32_t rc = file_.open(path)) return rc;
  // libtiff writes to the writer's writing path, not to path itself.
  tif_ = TIFFOpenExt(file_.writing_path().c_str(), "w", options);
  if (tif_ == nullptr) {
    file_.abort();
    return kLibtiffRefused;
  }
  // libtiff keeps the pointer, not a copy.
  name_ = path;
  TIFFSetFileName(tif_, name_.c_str());
  return 0;
}

// Returns 0 when nothing is open. The handle is closed before commit, so libtiff has finished
// writing before the file replaces its target; with keep false the file is aborted and the target
// stays unchanged.
uint32_t TiffFileWriter::finish(bool keep) {
  if (tif_ == nullptr) return 0;
  TIFFClose(tif_);
  tif_ = nullptr;
  if (!keep) {
    file_.abort();
    return 0;
  }
  return file_.commit(false);
}

}  // namespace harbor
