// The packed DIB of a transfer: its check against its block, completion of
// the sizes a source left 0, and normalisation of its colours.
//
// Sources are outside code: a header that promises more than its block
// holds would have every later step read and write past the block, so the
// check runs before anything else and sizes everything by the completion
// rule, in 64-bit arithmetic.
#include <cstring>

#include "platform/bytes.h"
#include "twainio/SCANLINK/twpage.h"

namespace scanlink {

namespace {
constexpr double kInchesPerMetre = 39.37007874015748;

bool allowed_bits(uint16_t b) { return b == 1 || b == 4 || b == 8 || b == 16 || b == 24 || b == 32; }

uint32_t brightness(const uint8_t* entry) { return uint32_t{entry[0]} + entry[1] + entry[2]; }
}  // namespace

bool dib_check(uint8_t* block, size_t size, DibView& view) {
  view = DibView{};
  if (!block || size < plat::kBitmapInfoHeaderSize) return false;
  plat::ByteReader r(block, size);
  BITMAPINFOHEADER h;
  if (!plat::read_bitmap_info_header(r, h)) return false;
  if (h.biSize < plat::kBitmapInfoHeaderSize || h.biSize > size) return false;
  if (h.biWidth <= 0 || h.biHeight <= 0 || h.biCompression != 0 || !allowed_bits(h.biBitCount)) return false;
  const uint64_t colours = h.biClrUsed != 0 ? h.biClrUsed : (h.biBitCount < 24 ? (uint64_t{1} << h.biBitCount) : 0);
  // Normalisation and the TIFF colour map read 2^bits entries of a 1-, 4-
  // or 8-bit palette, whatever biClrUsed says.
  const uint64_t read_entries = h.biBitCount <= 8 ? std::max<uint64_t>(colours, uint64_t{1} << h.biBitCount) : colours;
  const uint64_t stride = (uint64_t{h.biBitCount} * static_cast<uint64_t>(h.biWidth) + 31) / 32 * 4;
  const uint64_t rows = stride * static_cast<uint64_t>(h.biHeight);
  const uint64_t image = h.biSizeImage != 0 ? h.biSizeImage : rows;
  const uint64_t bits_offset = uint64_t{h.biSize} + 4 * colours;
  if (uint64_t{h.biSize} + 4 * read_entries > size) return false;
  if (bits_offset > size || rows > size - bits_offset || image > size - bits_offset) return false;
  view.h = h;
  view.colours = static_cast<uint32_t>(colours);
  view.palette_offset = h.biSize;
  view.bits_offset = static_cast<size_t>(bits_offset);
  view.stride = static_cast<size_t>(stride);
  view.image_bytes = static_cast<size_t>(image);
  view.block = block;
  return true;
}

void dib_complete(DibView& view, double x_dpi, double y_dpi) {
  BITMAPINFOHEADER& h = view.h;
  if (h.biXPelsPerMeter == 0) h.biXPelsPerMeter = static_cast<int32_t>(x_dpi * kInchesPerMetre);
  if (h.biYPelsPerMeter == 0) h.biYPelsPerMeter = static_cast<int32_t>(y_dpi * kInchesPerMetre);
  h.biClrUsed = view.colours;
  h.biSizeImage = static_cast<uint32_t>(view.image_bytes);
  plat::write_bitmap_info_header(h, view.block);
}

bool dib_normalise(DibView& view) {
  uint8_t* pal = view.palette();
  uint8_t* px = view.bits();
  const size_t pixel_bytes = view.stride * static_cast<size_t>(view.h.biHeight);
  if (view.h.biBitCount == 1) {
    if (brightness(pal + 4) >= brightness(pal)) {
      for (size_t i = 0; i < pixel_bytes; ++i) px[i] = static_cast<uint8_t>(~px[i]);
      uint8_t t[4];
      std::memcpy(t, pal, 4);
      std::memcpy(pal, pal + 4, 4);
      std::memcpy(pal + 4, t, 4);
    }
    return false;
  }
  if (view.h.biBitCount != 8) return false;
  bool up = true, down = true;
  for (int j = 0; j < 256; ++j) {
    const uint8_t* e = pal + 4 * j;
    if (e[0] != e[1] || e[1] != e[2]) return false;
    up = up && e[0] == j;
    down = down && e[0] == 255 - j;
  }
  if (!up && !down) return false;
  if (up) {
    for (int j = 0; j < 256; ++j) {
      uint8_t* e = pal + 4 * j;
      e[0] = e[1] = e[2] = static_cast<uint8_t>(255 - j);
    }
    for (size_t i = 0; i < pixel_bytes; ++i) px[i] = static_cast<uint8_t>(~px[i]);
  }
  return true;
}

}  // namespace scanlink
