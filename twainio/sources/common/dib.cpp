// Building the packed DIB of a page.
#include "twainio/sources/common/dib.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "platform/bitimage.h"
#include "platform/dib.h"

namespace twsrc {

namespace {
// A palette that is no ramp: index i shows grey i ^ 0x55, so the grey value
// is read only through the table.
constexpr uint8_t kNoRampMask = 0x55;
}  // namespace

// The crop is clamped to the page, with x1 never below x0. For example, x0 -5 and x1 900 on an
// 800-wide page give columns 0 to 800, and an empty crop gives an image with no pixel rows.
std::vector<uint8_t> make_dib(const Page& page, const DibRequest& r) {
  const int x0 = std::clamp(r.x0, 0, page.width), x1 = std::clamp(r.x1, x0, page.width);
  const int y0 = std::clamp(r.y0, 0, page.height), y1 = std::clamp(r.y1, y0, page.height);
  const int w = x1 - x0, h = y1 - y0;
  // pixel_type 0 gives 1 bit with 2 colours, 2 gives 24 bits with no table, and any other value
  // gives 8-bit grey with 256 entries.
  int bits = 8, colors = 256;
  if (r.pixel_type == 0) {
    bits = 1;
    colors = 2;
  } else if (r.pixel_type == 2) {
    bits = 24;
    colors = 0;
  }
  // Rows are padded to 4 bytes; for example, a width of 10 is 2 bytes at 1 bit and pads to 4, and
  // 30 bytes at 24 bits pads to 32.
  const size_t stride = plat::bits::dword_aligned_stride(w * bits);
  const size_t head = plat::kBitmapInfoHeaderSize + colors * plat::kRgbQuadSize;
  std::vector<uint8_t> out(head + stride * h, 0);
  BITMAPINFOHEADER bh;
  bh.biSize = 40;
  bh.biWidth = w;
  // A positive height marks the rows as stored bottom-up.
  bh.biHeight = h;
  bh.biPlanes = 1;
  bh.biBitCount = static_cast<uint16_t>(bits);
  bh.biSizeImage = static_cast<uint32_t>(stride * h);
  // Converts dots per inch to pixels per metre; for example, 300 dpi gives about 11811.
  bh.biXPelsPerMeter = static_cast<int32_t>(std::lround(r.xdpi / 0.0254));
  bh.biYPelsPerMeter = static_cast<int32_t>(std::lround(r.ydpi / 0.0254));
  bh.biClrUsed = static_cast<uint32_t>(colors);
  plat::write_bitmap_info_header(bh, out.data());
  uint8_t* table = out.data() + plat::kBitmapInfoHeaderSize;
  const bool black_first = r.palette == PaletteOrder::BlackFirst;
  for (int i = 0; i < colors; ++i) {
    uint8_t g;
    if (bits == 1)
      g = (i == 0) == black_first ? 0 : 255;
    else if (r.palette == PaletteOrder::GrayDown)
      g = static_cast<uint8_t>(255 - i);
    else if (r.palette == PaletteOrder::NoRamp)
      g = static_cast<uint8_t>(i ^ kNoRampMask);
    else
      g = static_cast<uint8_t>(i);
    table[i * 4] = table[i * 4 + 1] = table[i * 4 + 2] = g;
  }
  uint8_t* pixels = out.data() + head;
  for (int y = 0; y < h; ++y) {
    uint8_t* row = pixels + stride * (h - 1 - y);  // bottom row first
    for (int x = 0; x < w; ++x) {
      const int sx = x0 + x, sy = y0 + y;
      if (bits == 1) {
        // A grey value below the threshold counts as black.
        const bool black = page.gray(sx, sy) < r.threshold;
        // White-first tables show index 1 as black.
        if (black != black_first) plat::bits::set_b(pixels, stride, x, h - 1 - y, true);
      } else if (bits == 8) {
        const uint8_t g = page.gray(sx, sy);
        // The stored byte is the table index that shows g. XOR with the mask undoes itself, so
        // table[g ^ 0x55] is g again.
        row[x] = r.palette == PaletteOrder::GrayDown ? static_cast<uint8_t>(255 - g)
                 : r.palette == PaletteOrder::NoRamp ? static_cast<uint8_t>(g ^ kNoRampMask)
                                                     : g;
      } else {
        for (int c = 0; c < 3; ++c)
          row[x * 3 + (2 - c)] = page.channels == 3 ? page.at(sx, sy, c) : page.at(sx, sy);
      }
    }
  }
  return out;
}

// Copies the DIB into a new movable block and returns null if allocation or locking fails. On
// success, the caller owns the handle.
plat::HGLOBAL make_dib_block(const Page& page, const DibRequest& request) {
  const std::vector<uint8_t> bytes = make_dib(page, request);
  plat::HGLOBAL h = plat::GlobalAlloc(plat::GHND, bytes.size());
  if (!h) return nullptr;
  void* p = plat::GlobalLock(h);
  if (!p) {
    plat::GlobalFree(h);
    return nullptr;
  }
  std::memcpy(p, bytes.data(), bytes.size());
  plat::GlobalUnlock(h);
  return h;
}

}  // namespace twsrc
