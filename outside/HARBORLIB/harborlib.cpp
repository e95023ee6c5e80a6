// HARBORLIB stand-in entries over the image-file code.
#include "outside/HARBORLIB/harborlib.h"

#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "outside/HARBORLIB/imfile.h"
#include "platform/files.h"

namespace {

// Detail in the upper 16 bits: 21 (no memory) gives 0x00150000.
constexpr uint32_t status_word(uint32_t detail) { return detail << 16; }

// Stores the status word when the caller gave a place for it and answers 0, the failure result of
// every entry.
uint32_t fail(uint32_t* status, uint32_t detail) {
  if (status) *status = status_word(detail);
  return 0;
}

// The page behind a description: the DibPage owns the bits, the header
// block the description points at.
struct Held {
  harbor::DibPage page;
  // The copy that the description's dib points at; it lives as long as the Held.
  BITMAPINFO_1BIT info{};
};

// Sorts the platform's error numbers into three statuses: 2 becomes kImCannotRead (14), 8 becomes
// kImNoMemory (21), and any number not listed becomes kImReadFault.
uint32_t read_status(uint32_t err) {
  switch (err) {
    case 0: return harbor::kImOk;
    case 8: case 14: return harbor::kImNoMemory;
    case 2: case 3: case 5: case 32: return harbor::kImCannotRead;
    default: return harbor::kImReadFault;
  }
}

// Only the byte-order mark decides: an empty or one-byte file goes to the BMP reader, which
// answers kImUnsupported for it.
bool is_tiff(const std::vector<uint8_t>& f) {
  return f.size() >= 2 && ((f[0] == 'I' && f[1] == 'I') || (f[0] == 'M' && f[1] == 'M'));
}

}  // namespace

extern "C" {

uint32_t ImReadFile(const char* path, IM_IMAGE* image, uint32_t type, uint32_t mode, uint32_t* status) {
  if (status) *status = 0;
  // Any type but 0, 0x100 and 0x300 is a bad parameter.
  if (!path || !image || (type != 0 && type != kImFormatTiff && type != kImFormatBmp))
    return fail(status, harbor::kImBadParameter);
  // Zeroed before the read, so a failure below hands back a null dib, null bits and a null owner.
  std::memset(image, 0, sizeof *image);
  std::vector<uint8_t> file;
  std::string resolved;
  if (uint32_t e = plat::resolve_path(path, resolved)) return fail(status, read_status(e));
  if (uint32_t e = plat::read_file(resolved, file)) return fail(status, read_status(e));
  uint32_t format = type;
  if (format == 0) format = is_tiff(file) ? kImFormatTiff : kImFormatBmp;
  Held* held = new (std::nothrow) Held;
  if (!held) return fail(status, harbor::kImNoMemory);
  // Only mode 1 describes deep pages; any other mode, such as the page library's 2, refuses them.
  const harbor::DeepPages deep = mode == kImModeEditor ? harbor::DeepPages::Describe : harbor::DeepPages::Refuse;
  const uint32_t rc = format == kImFormatTiff ? harbor::read_tiff(file, held->page, harbor::kMaxBitsBytes, deep)
                                              : harbor::read_bmp(file, held->page, harbor::kMaxBitsBytes, deep);
  // bits, bytes_per_line and the resolutions keep the memset's zeros; owner is still set so
  // ImDestroyImage frees the Held.
  if (rc == harbor::kImDescribed) {
    // A deep page comes as its header alone; the bits stay null.
    held->info = held->page.info;
    image->dib = &held->info;
    image->owner = held;
    return format;
  }
  if (rc != harbor::kImOk) {
    // Freed here because no description owns it.
    delete held;
    return fail(status, rc);
  }
  held->info = held->page.info;
  image->dib = &held->info;
  // Points into the Held's vector; valid until ImDestroyImage deletes the owner.
  image->bits = held->page.bits.data();
  // Width 77 gives (77 + 31) / 32 * 4 = 12 bytes a row.
  image->bytes_per_line = static_cast<uint32_t>(harbor::dib_stride(static_cast<uint32_t>(held->info.bmiHeader.biWidth)));
  image->x_resolution = held->page.x_dpi;
  image->y_resolution = held->page.y_dpi;
  image->owner = held;
  return format;
}

uint32_t ImWriteFile(const char* path, const IM_IMAGE* image, uint32_t type, const IM_WRITE_OPTIONS* options,
                     uint32_t, uint32_t, const IM_RESOLUTION* resolution, void*, uint32_t, uint32_t* status) {
  if (status) *status = 0;
  if (!path || !image || !image->dib || !image->bits || !options) return fail(status, harbor::kImBadParameter);
  // The format word must go with the type: 50 with TIFF, 16 with BMP; a mismatch writes nothing.
  const bool tiff = type == kImFormatTiff && options->kind == kImWriteTiffG4;
  const bool bmp = type == kImFormatBmp && options->kind == kImWriteBmp;
  if (!tiff && !bmp) return fail(status, harbor::kImBadParameter);
  const BITMAPINFOHEADER& h = image->dib->bmiHeader;
  // Only 1-bit, bottom-up pages within kMaxSide on both sides are written.
  if (h.biWidth <= 0 || h.biHeight <= 0 || h.biBitCount != 1 ||
      static_cast<uint32_t>(h.biWidth) > harbor::kMaxSide || static_cast<uint32_t>(h.biHeight) > harbor::kMaxSide)
    return fail(status, harbor::kImBadParameter);
  const size_t stride = harbor::dib_stride(static_cast<uint32_t>(h.biWidth));
  // A wider caller row is allowed; each row is copied at stride bytes and the extra is left
  // behind.
  if (image->bytes_per_line < stride) return fail(status, harbor::kImBadParameter);

  harbor::DibPage page;
  try {
    // At most 4096 * 32767 bytes after the side checks; a failed allocation answers kImNoMemory.
    page.bits.resize(stride * static_cast<size_t>(h.biHeight));
  } catch (const std::bad_alloc&) {
    return fail(status, harbor::kImNoMemory);
  }
  for (int32_t y = 0; y < h.biHeight; ++y)
    std::memcpy(page.bits.data() + static_cast<size_t>(y) * stride,
                image->bits + static_cast<size_t>(y) * image->bytes_per_line, stride);
  page.info = *image->dib;
  // Rebuilt from width, height and the caller's pixels per metre so the header describes the
  // copied bits; the colour table comes from the caller's block.
  page.info.bmiHeader = harbor::dib_page_header(static_cast<uint32_t>(h.biWidth), static_cast<uint32_t>(h.biHeight),
                                                h.biXPelsPerMeter, h.biYPelsPerMeter);
  page.x_dpi = image->x_resolution;
  page.y_dpi = image->y_resolution;
  // Per inch, dpi is numerator over denominator (240 / 1 gives 240); a zero denominator keeps the
  // description's dpi.
  if (resolution && resolution->unit == kImUnitInch && resolution->x_den && resolution->y_den) {
    page.x_dpi = static_cast<uint16_t>(resolution->x_num / resolution->x_den);
    page.y_dpi = static_cast<uint16_t>(resolution->y_num / resolution->y_den);
  } else if (resolution && resolution->unit == kImUnitMetre) {
    page.info.bmiHeader.biXPelsPerMeter = static_cast<int32_t>(resolution->x_num);
    page.info.bmiHeader.biYPelsPerMeter = static_cast<int32_t>(resolution->x_den);
  }

  std::string resolved;
  if (plat::resolve_path(path, resolved)) return fail(status, harbor::kImCannotWrite);
  std::vector<uint8_t> bytes;
  uint32_t rc = harbor::kImOk;
  if (tiff) {
    // A file of several pages keeps its pages after the first.
    std::vector<uint8_t> old;
    // A missing or unreadable target gives no pages to keep, so the file holds the new page alone.
    if (plat::read_file(resolved, old) != 0) old.clear();
    rc = harbor::write_tiff_g4(page, old, bytes);
  } else {
    rc = harbor::write_bmp(page, bytes);
  }
  if (rc != harbor::kImOk) return fail(status, rc);
  // replace_file puts the bytes in place as one replacement; on failure the target stays as it
  // was.
  if (const uint32_t e = harbor::replace_file(resolved, bytes)) return fail(status, e);
  return 1;
}

uint32_t ImCreateImage(uint32_t, const uint8_t* bits, uint32_t, IM_IMAGE* image, int32_t width, int32_t height,
                       const RGBQUAD* palette, uint32_t, uint32_t, uint32_t xdpi, uint32_t ydpi, uint32_t,
                       uint32_t* status) {
  if (status) *status = 0;
  if (!image) return fail(status, harbor::kImBadParameter);
  std::memset(image, 0, sizeof *image);
  // The dpi must fit the 16-bit resolution fields.
  if (!bits || !palette || width <= 0 || height <= 0 || static_cast<uint32_t>(width) > harbor::kMaxSide ||
      static_cast<uint32_t>(height) > harbor::kMaxSide || xdpi > 0xFFFF || ydpi > 0xFFFF)
    return fail(status, harbor::kImBadParameter);
  const size_t stride = harbor::dib_stride(static_cast<uint32_t>(width));
  const size_t size = stride * static_cast<size_t>(height);
  if (size > harbor::kMaxBitsBytes) return fail(status, harbor::kImBadParameter);
  Held* held = new (std::nothrow) Held;
  if (!held) return fail(status, harbor::kImNoMemory);
  try {
    // Copies stride * height bytes, so the caller's block must be at least that long.
    held->page.bits.assign(bits, bits + size);
  } catch (const std::bad_alloc&) {
    delete held;
    return fail(status, harbor::kImNoMemory);
  }
  held->page.x_dpi = static_cast<uint16_t>(xdpi);
  held->page.y_dpi = static_cast<uint16_t>(ydpi);
  // 300 dpi becomes 3000000 / 254 = 11811 remainder 6, so 11811 pixels per metre.
  held->page.info.bmiHeader =
      harbor::dib_page_header(static_cast<uint32_t>(width), static_cast<uint32_t>(height),
                              static_cast<int32_t>(harbor::ppm_from_dpi(xdpi)),
                              static_cast<int32_t>(harbor::ppm_from_dpi(ydpi)));
  held->page.info.bmiColors[0] = palette[0];
  held->page.info.bmiColors[1] = palette[1];
  held->info = held->page.info;
  image->dib = &held->info;
  image->bits = held->page.bits.data();
  image->bytes_per_line = static_cast<uint32_t>(stride);
  image->x_resolution = held->page.x_dpi;
  image->y_resolution = held->page.y_dpi;
  image->owner = held;
  return 1;
}

uint32_t ImDestroyImage(IM_IMAGE* image, uint32_t* status) {
  if (status) *status = 0;
  if (!image) return fail(status, harbor::kImBadParameter);
  // Deleting a null owner does nothing, so a zeroed or already released description also answers
  // 1.
  delete static_cast<Held*>(image->owner);
  std::memset(image, 0, sizeof *image);
  return 1;
}

}  // extern "C"
