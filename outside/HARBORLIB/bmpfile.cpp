// BMP reading and writing of the image-file code: the file header's
// serializer, the reader of uncompressed BMPs and the writer of 1-bit ones.
#include <algorithm>
#include <cstring>
#include <new>

#include "outside/HARBORLIB/imfile.h"
#include "platform/bitimage.h"

namespace harbor {

// Writes the five fields little-endian at offsets 0, 2, 6, 8 and 10, so `out` must hold 14 bytes.
void write_bmp_file_header(const BITMAPFILEHEADER& h, uint8_t* out) {
  plat::put_le16(out + 0, h.bfType);
  plat::put_le32(out + 2, h.bfSize);
  plat::put_le16(out + 6, h.bfReserved1);
  plat::put_le16(out + 8, h.bfReserved2);
  plat::put_le32(out + 10, h.bfOffBits);
}

// Reads the fields in the same order. It fails if the reader runs out, and `h` is left untouched
// then.
bool read_bmp_file_header(plat::ByteReader& r, BITMAPFILEHEADER& h) {
  uint16_t type = 0, r1 = 0, r2 = 0;
  uint32_t size = 0, off = 0;
  if (!r.le16(type) || !r.le32(size) || !r.le16(r1) || !r.le16(r2) || !r.le32(off)) return false;
  h = {type, size, r1, r2, off};
  return true;
}

// A positive height makes the page bottom-up, and a one-bit uncompressed page has two colour
// entries.
BITMAPINFOHEADER dib_page_header(uint32_t width, uint32_t height, int32_t xppm, int32_t yppm) {
  const size_t image_size = dib_stride(width) * height;
  BITMAPINFOHEADER h;
  h.biSize = static_cast<uint32_t>(plat::kBitmapInfoHeaderSize);
  h.biWidth = static_cast<int32_t>(width);
  h.biHeight = static_cast<int32_t>(height);
  h.biPlanes = 1;
  h.biBitCount = 1;
  h.biCompression = 0;
  h.biSizeImage = static_cast<uint32_t>(image_size);
  h.biXPelsPerMeter = xppm;
  h.biYPelsPerMeter = yppm;
  h.biClrUsed = 2;
  return h;
}

namespace {

// Packs a two-colour page of 4 or 8 bits per pixel (rows bottom-up of
// `src_stride` bytes) into 1-bit rows; an index past the two entries is a
// damaged file.
uint32_t pack_two_colour(const uint8_t* src, size_t src_stride, uint16_t bit_count, bool top_down, uint32_t width,
                         uint32_t height, DibPage& page) {
  const size_t stride = dib_stride(width);
  for (uint32_t y = 0; y < height; ++y) {
    // The source is read in file order when it is already bottom-up, and from its last row when it
    // is top-down, so the page is always bottom-up.
    const uint32_t from = top_down ? height - 1 - y : y;
    const uint8_t* row = src + static_cast<size_t>(from) * src_stride;
    uint8_t* out = page.bits.data() + static_cast<size_t>(y) * stride;
    for (uint32_t x = 0; x < width; ++x) {
      // At 4 bits an even x takes the high nibble; x = 5 takes the low nibble of byte 2.
      const unsigned v = bit_count == 8 ? row[x] : (x & 1) ? (row[x >> 1] & 0x0F) : (row[x >> 1] >> 4);
      // The page is left half filled, but the caller returns this status without handing the page
      // out.
      if (v > 1) return kImDamaged;
      if (v) plat::bits::set_b(out, stride, x, 0, true);
    }
  }
  return kImOk;
}

}  // namespace

uint32_t read_bmp(std::span<const uint8_t> file, DibPage& out, size_t max_bits, DeepPages deep) {
  plat::ByteReader r(file);
  BITMAPFILEHEADER fh;
  if (!read_bmp_file_header(r, fh) || fh.bfType != kBmpMagic) return kImUnsupported;
  BITMAPINFOHEADER ih;
  const size_t info_at = r.pos();
  if (!plat::read_bitmap_info_header(r, ih)) return kImTruncated;
  // Later header versions (V4, V5) begin with the same 40 bytes.
  if (ih.biSize < plat::kBitmapInfoHeaderSize || ih.biSize > file.size() - info_at) return kImDamaged;
  if (ih.biPlanes != 1) return kImDamaged;
  if (ih.biBitCount == 0) return kImDamaged;
  // Heights are turned positive in 64 bits, and INT32_MIN is refused, so every accepted height
  // fits a positive int32 for the page header.
  if (ih.biWidth <= 0 || ih.biHeight == 0 || ih.biHeight == INT32_MIN) return kImDamaged;
  const uint32_t width = static_cast<uint32_t>(ih.biWidth);
  const bool top_down = ih.biHeight < 0;
  const uint32_t height = static_cast<uint32_t>(top_down ? -static_cast<int64_t>(ih.biHeight) : ih.biHeight);
  if (ih.biBitCount != 1) {
    if (deep == DeepPages::Refuse) return kImNotTwoValued;
    const bool packable = (ih.biBitCount == 4 || ih.biBitCount == 8) && ih.biClrUsed == 2;
    // Other depths are only described: the header comes back with a positive height and no bits,
    // before compression, size or table are checked.
    if (!packable) {
      out = DibPage{};
      out.info.bmiHeader = ih;
      out.info.bmiHeader.biHeight = static_cast<int32_t>(height);
      return kImDescribed;
    }
  }
  if (ih.biCompression != 0) return kImUnsupported;
  if (width > kMaxSide || height > kMaxSide) return kImUnsupported;
  // The colour table follows the info header; a 1-bit page has two entries.
  const uint64_t colours = ih.biClrUsed == 0 ? 2 : ih.biClrUsed;
  if (colours > 2) return kImDamaged;
  const uint64_t table_at = info_at + ih.biSize;
  if (table_at + colours * plat::kRgbQuadSize > file.size()) return kImTruncated;
  const size_t stride = dib_stride(width);
  const uint64_t image_size = static_cast<uint64_t>(stride) * height;
  // Source rows are padded to 32-bit words. At width 100 and 4 bits this is (400 + 31) / 32 * 4 =
  // 52 bytes.
  const size_t src_stride = (static_cast<size_t>(width) * ih.biBitCount + 31) / 32 * 4;
  const uint64_t src_size = static_cast<uint64_t>(src_stride) * height;
  // `max_bits` caps only the 1-bit page; kMaxBitsBytes also caps the source, which at 8 bits is
  // larger.
  if (image_size > std::min(max_bits, kMaxBitsBytes) || src_size > kMaxBitsBytes) return kImUnsupported;
  if (fh.bfOffBits < table_at + colours * plat::kRgbQuadSize) return kImDamaged;
  // Comparing against the room left after the offset avoids overflow in adding the two.
  if (fh.bfOffBits > file.size() || src_size > file.size() - fh.bfOffBits) return kImTruncated;

  DibPage page;
  r.seek(static_cast<size_t>(table_at));
  for (uint64_t i = 0; i < colours; ++i) {
    RGBQUAD& q = page.info.bmiColors[i];
    // These reads are not checked, because the table was bounded above.
    r.u8(q.rgbBlue);
    r.u8(q.rgbGreen);
    r.u8(q.rgbRed);
    r.u8(q.rgbReserved);
  }
  if (colours == 1) page.info.bmiColors[1] = page.info.bmiColors[0];
  try {
    page.bits.assign(static_cast<size_t>(image_size), 0);
  } catch (const std::bad_alloc&) {
    return kImNoMemory;
  }
  const uint8_t* src = file.data() + fh.bfOffBits;
  if (ih.biBitCount == 1) {
    for (uint32_t y = 0; y < height; ++y) {
      const uint32_t from = top_down ? height - 1 - y : y;
      std::memcpy(page.bits.data() + static_cast<size_t>(y) * stride, src + static_cast<size_t>(from) * stride,
                  stride);
    }
  } else if (uint32_t rc = pack_two_colour(src, src_stride, ih.biBitCount, top_down, width, height, page)) {
    return rc;
  }
  // Negative or zero densities become 0.
  const uint32_t xppm = ih.biXPelsPerMeter > 0 ? static_cast<uint32_t>(ih.biXPelsPerMeter) : 0;
  const uint32_t yppm = ih.biYPelsPerMeter > 0 ? static_cast<uint32_t>(ih.biYPelsPerMeter) : 0;
  page.info.bmiHeader =
      dib_page_header(width, height, static_cast<int32_t>(xppm), static_cast<int32_t>(yppm));
  const uint32_t xdpi = dpi_from_ppm(xppm), ydpi = dpi_from_ppm(yppm);
  // Densities beyond 16 bits are clamped to 0xFFFF.
  page.x_dpi = static_cast<uint16_t>(xdpi > 0xFFFF ? 0xFFFF : xdpi);
  page.y_dpi = static_cast<uint16_t>(ydpi > 0xFFFF ? 0xFFFF : ydpi);
  // `out` changes only on success or on a described page; every other failure leaves it as it was.
  out = std::move(page);
  return kImOk;
}

uint32_t write_bmp(const DibPage& page, std::vector<uint8_t>& out) {
  const BITMAPINFOHEADER& ih = page.info.bmiHeader;
  // Only bottom-up 1-bit pages whose bits are exactly stride x height bytes are written.
  if (ih.biWidth <= 0 || ih.biHeight <= 0 || ih.biBitCount != 1) return kImBadParameter;
  const size_t stride = dib_stride(static_cast<uint32_t>(ih.biWidth));
  const size_t image_size = stride * static_cast<size_t>(ih.biHeight);
  if (page.bits.size() != image_size) return kImBadParameter;
  // Pixels follow the two headers and a two-entry colour table.
  const size_t off = kBitmapFileHeaderSize + plat::kBitmapInfoHeaderSize + 2 * plat::kRgbQuadSize;
  try {
    out.assign(off + image_size, 0);
  } catch (const std::bad_alloc&) {
    return kImNoMemory;
  }
  BITMAPFILEHEADER fh;
  fh.bfType = kBmpMagic;
  fh.bfSize = static_cast<uint32_t>(out.size());
  fh.bfOffBits = static_cast<uint32_t>(off);
  write_bmp_file_header(fh, out.data());
  // The caller's header is kept apart from the fields forced to match what is written.
  BITMAPINFOHEADER h = ih;
  h.biSize = static_cast<uint32_t>(plat::kBitmapInfoHeaderSize);
  h.biSizeImage = static_cast<uint32_t>(image_size);
  h.biClrUsed = 2;
  h.biPlanes = 1;
  h.biCompression = 0;
  plat::write_bitmap_info_header(h, out.data() + kBitmapFileHeaderSize);
  uint8_t* q = out.data() + kBitmapFileHeaderSize + plat::kBitmapInfoHeaderSize;
  // Entries are written blue, green, red, reserved, as a RGBQUAD lies in a file.
  for (const RGBQUAD& c : page.info.bmiColors) {
    *q++ = c.rgbBlue;
    *q++ = c.rgbGreen;
    *q++ = c.rgbRed;
    *q++ = c.rgbReserved;
  }
  std::memcpy(out.data() + off, page.bits.data(), image_size);
  return kImOk;
}

}  // namespace harbor
