// Pages for the tests of the image steps and page files: packed DIB blocks
// made from test bitmaps (as seen, top row first) and read back, and
// VEC_IMAGE records over test bitmaps.
#pragma once
#include <algorithm>
#include <cstring>
#include <utility>
#include <vector>

#include "platform/bitimage.h"
#include "platform/dib.h"
#include "platform/globalmem.h"
#include "Rulegrid/vec_image.h"
#include "testkit/bitdraw.h"

namespace twtest {

// A bit image over rows of whole 32-bit words, rows in the bitmap's order.
struct OwnedImage {
  std::vector<uint8_t> bits;
  VEC_IMAGE rec{};
  explicit OwnedImage(const testkit::Bitmap& b) {
    const testkit::PackedImage p = b.to_byte_order(plat::bits::dword_aligned_stride(b.width()));
    bits = p.bits;
    rec = VEC_IMAGE{bits.data(), b.width(), b.height(), static_cast<int32_t>(p.stride), 0, 0};
  }
  testkit::Bitmap bitmap() const {
    return testkit::Bitmap::from_byte_order(rec.bits, static_cast<size_t>(rec.bytes), rec.width, rec.height);
  }
};

inline testkit::Bitmap bitmap_of(const VEC_IMAGE& im) {
  return testkit::Bitmap::from_byte_order(im.bits, static_cast<size_t>(im.bytes), im.width, im.height);
}

// A 1-bit DIB block of `page`: bit 1 black with entry 0 white (normalised),
// or, with `white_is_one`, the source's other habit (bit 1 white, entry 1
// white). Header sizes are completed unless `leave_zero`.
inline plat::HGLOBAL dib_from(const testkit::Bitmap& page, int dpi = 200, bool white_is_one = false,
                              bool leave_zero = false) {
  const size_t stride = plat::bits::dword_aligned_stride(page.width());
  const size_t image = stride * static_cast<size_t>(page.height());
  plat::HGLOBAL block = plat::GlobalAlloc(plat::GHND, 40 + 8 + image);
  auto* p = static_cast<uint8_t*>(plat::GlobalLock(block));
  BITMAPINFOHEADER h;
  h.biSize = 40;
  h.biWidth = page.width();
  h.biHeight = page.height();
  h.biPlanes = 1;
  h.biBitCount = 1;
  if (!leave_zero) {
    h.biSizeImage = static_cast<uint32_t>(image);
    h.biClrUsed = 2;
    h.biXPelsPerMeter = h.biYPelsPerMeter = static_cast<int32_t>(dpi * 39.37007874015748);
  }
  plat::write_bitmap_info_header(h, p);
  uint8_t* pal = p + 40;
  std::memset(white_is_one ? pal + 4 : pal, 0xFF, 3);
  uint8_t* bits = pal + 8;
  for (int y = 0; y < page.height(); ++y) {
    uint8_t* row = bits + stride * static_cast<size_t>(page.height() - 1 - y);
    if (white_is_one) std::memset(row, 0xFF, stride);
    for (int x = 0; x < page.width(); ++x)
      if (page.get(x, y)) plat::bits::set_b(row, stride, x, 0, !white_is_one);
  }
  plat::GlobalUnlock(block);
  return block;
}

// A DIB of any bit count with the palette given (4 bytes an entry) and
// rows as seen (each `stride` bytes, top first).
inline plat::HGLOBAL dib_raw(int width, int height, int bit_count, const std::vector<uint8_t>& palette,
                             const std::vector<uint8_t>& rows_top_first) {
  const size_t stride = (static_cast<size_t>(bit_count) * width + 31) / 32 * 4;
  plat::HGLOBAL block = plat::GlobalAlloc(plat::GHND, 40 + palette.size() + stride * height);
  auto* p = static_cast<uint8_t*>(plat::GlobalLock(block));
  BITMAPINFOHEADER h;
  h.biSize = 40;
  h.biWidth = width;
  h.biHeight = height;
  h.biPlanes = 1;
  h.biBitCount = static_cast<uint16_t>(bit_count);
  h.biClrUsed = static_cast<uint32_t>(palette.size() / 4);
  h.biSizeImage = static_cast<uint32_t>(stride * height);
  plat::write_bitmap_info_header(h, p);
  if (!palette.empty()) std::memcpy(p + 40, palette.data(), palette.size());
  for (int y = 0; y < height; ++y)
    std::memcpy(p + 40 + palette.size() + stride * (height - 1 - y), rows_top_first.data() + stride * y, stride);
  plat::GlobalUnlock(block);
  return block;
}

inline BITMAPINFOHEADER header_of(plat::HGLOBAL block) {
  auto* p = static_cast<const uint8_t*>(plat::GlobalLock(block));
  plat::ByteReader r(p, plat::GlobalSize(block));
  BITMAPINFOHEADER h;
  (void)plat::read_bitmap_info_header(r, h);
  plat::GlobalUnlock(block);
  return h;
}

// The page of a 1-bit DIB as seen (black where the bit names the darker
// entry), over its header's width.
inline testkit::Bitmap page_of(plat::HGLOBAL block) {
  const BITMAPINFOHEADER h = header_of(block);
  auto* p = static_cast<const uint8_t*>(plat::GlobalLock(block));
  const uint8_t* pal = p + h.biSize;
  const bool one_is_black = pal[4] + pal[5] + pal[6] < pal[0] + pal[1] + pal[2];
  const uint32_t colours = h.biClrUsed ? h.biClrUsed : 2;
  const uint8_t* bits = pal + 4 * colours;
  const size_t stride = plat::bits::dword_aligned_stride(h.biWidth);
  testkit::Bitmap b(h.biWidth, h.biHeight);
  for (int y = 0; y < h.biHeight; ++y)
    for (int x = 0; x < h.biWidth; ++x)
      b.set(x, y, plat::bits::get_b(bits + stride * (h.biHeight - 1 - y), stride, x, 0) == one_is_black);
  plat::GlobalUnlock(block);
  return b;
}

// Removes every 8-connected component whose box is at most max_w x max_h:
// the flood-fill reference that speck removal is held against.
inline testkit::Bitmap flood_reference(testkit::Bitmap b, int max_w, int max_h) {
  std::vector<uint8_t> seen(static_cast<size_t>(b.width()) * b.height(), 0);
  auto mark = [&](int x, int y) -> uint8_t& { return seen[static_cast<size_t>(y) * b.width() + x]; };
  for (int y = 0; y < b.height(); ++y)
    for (int x = 0; x < b.width(); ++x) {
      if (!b.get(x, y) || mark(x, y)) continue;
      std::vector<std::pair<int, int>> stack{{x, y}}, comp;
      mark(x, y) = 1;
      int x0 = x, x1 = x, y0 = y, y1 = y;
      while (!stack.empty()) {
        const auto [cx, cy] = stack.back();
        stack.pop_back();
        comp.push_back({cx, cy});
        x0 = std::min(x0, cx);
        x1 = std::max(x1, cx);
        y0 = std::min(y0, cy);
        y1 = std::max(y1, cy);
        for (int dy = -1; dy <= 1; ++dy)
          for (int dx = -1; dx <= 1; ++dx) {
            const int nx = cx + dx, ny = cy + dy;
            if (!b.in(nx, ny) || !b.get(nx, ny) || mark(nx, ny)) continue;
            mark(nx, ny) = 1;
            stack.push_back({nx, ny});
          }
      }
      if (x1 - x0 + 1 <= max_w && y1 - y0 + 1 <= max_h)
        for (const auto& [px, py] : comp) b.set(px, py, false);
    }
  return b;
}

// The bytes of a block, to hold a page that must pass unchanged against.
inline std::vector<uint8_t> block_bytes(plat::HGLOBAL block) {
  auto* p = static_cast<const uint8_t*>(plat::GlobalLock(block));
  std::vector<uint8_t> out(p, p + plat::GlobalSize(block));
  plat::GlobalUnlock(block);
  return out;
}

}  // namespace twtest
