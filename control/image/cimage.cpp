// The page image object: construction and checks, resolution rules, byte
// order swaps and turns.
//
//   construction      CImage (from bits, from a TRW_IMAGE record, copy), check
//   resolution rules  GetDpi, GetDensityX, GetDensityY
//   setters           SetSourceName, SetSize, SetRotation, SetResolution
//   byte orders       Swap
//   turns             Rotate (quarter_turn, half_turn over 32-bit words)
#include "control/image/cimage.h"

#include <bit>
#include <cstring>

#include "control/image/pgframe.h"
#include "platform/bitimage.h"
#include "platform/memory.h"

namespace pb = plat::bits;

namespace {

// Builds and checks 1-bit page images, fills in resolution from density or density from
// resolution, converts the bits between the three byte orders, and turns the page. Each
// constructor, the check and SetSize validate through sound: non-null bits, nonzero sizes, rows of
// whole 4-byte groups wide enough for the width, a resolution or density on each axis, and one bit
// per pixel. Rotate builds on Swap. It brings the bits to dword order, writes the turned pixels
// into a new block, frees the old one, and swaps back to the caller's order.
constexpr uint32_t kBadImage = 0x01900057u;

uint32_t dpi_of(uint32_t resolution, uint32_t density) {
  if (resolution) return resolution;
  const uint64_t v = static_cast<uint64_t>(density) * 254;
  // Rounds half up. For example, density 15748 gives v = 3999992, which is 399 with remainder 9992
  // ≥ 5000, so the result is 400.
  return static_cast<uint32_t>(v / 10000 + (v % 10000 >= 5000 ? 1 : 0));
}
uint32_t density_of(uint32_t density, uint32_t resolution) {
  if (density) return density;
  const uint64_t v = static_cast<uint64_t>(resolution) * 10000;
  // Also rounds half up. For example, resolution 400 gives v = 4000000, which is 15748 with
  // remainder 8 < 128, so the result is 15748.
  return static_cast<uint32_t>(v / 254 + (v % 254 >= 128 ? 1 : 0));
}

bool sound(const uint8_t* bits, uint32_t width, uint32_t bpl, uint32_t height, uint32_t xr, uint32_t yr,
           uint32_t xd, uint32_t yd, uint32_t bpp) {
  // The width test runs in 64 bits, so a huge bytes per line cannot overflow it. A 1700-pixel row
  // needs at least 213 bytes, and the multiple-of-4 rule makes that 216.
  return bits && width && bpl && height && static_cast<uint64_t>(bpl) * 8 >= width && bpl % 4 == 0 &&
         (xr || xd) && (yr || yd) && bpp == 1;
}

}  // namespace

CImage::CImage(uint8_t* bits, uint32_t width, uint32_t bytes_per_line, uint32_t height, uint32_t x_resolution,
               uint32_t y_resolution, uint32_t x_density, uint32_t y_density, uint32_t rotation,
               uint32_t bits_per_pixel)
    : bits_(bits),
      width_(width),
      bytes_per_line_(bytes_per_line),
      height_(height),
      x_resolution_(x_resolution),
      y_resolution_(y_resolution),
      x_density_(x_density),
      y_density_(y_density),
      rotation_(rotation),
      bits_per_pixel_(bits_per_pixel) {
  if (!sound(bits, width, bytes_per_line, height, x_resolution, y_resolution, x_density, y_density,
             bits_per_pixel)) {
    bits_ = nullptr;  // the caller keeps its block
    pgctl::raise(kBadImage);
  }
}

// The densities stay 0 here, so sound accepts the record only when both of its dpi values are
// nonzero.
CImage::CImage(const TRW_IMAGE* record, uint32_t rotation, uint32_t bits_per_pixel) : rotation_(rotation) {
  if (!record || record->width <= 0 || record->height <= 0 || record->bytes <= 0 ||
      !sound(record->bits, static_cast<uint32_t>(record->width), static_cast<uint32_t>(record->bytes),
             static_cast<uint32_t>(record->height), record->xdpi, record->ydpi, 0, 0, bits_per_pixel))
    pgctl::raise(0x01910057u);
  width_ = static_cast<uint32_t>(record->width);
  height_ = static_cast<uint32_t>(record->height);
  bytes_per_line_ = static_cast<uint32_t>(record->bytes);
  x_resolution_ = record->xdpi;
  y_resolution_ = record->ydpi;
  bits_per_pixel_ = bits_per_pixel;
  bits_ = static_cast<uint8_t*>(vm_alloc(GetBitsSize()));
  if (!bits_) pgctl::raise(0xC1910008u);
  std::memcpy(bits_, record->bits, GetBitsSize());
}

// bits_ keeps its null initializer when the source has no bits, so the copy then has none either.
CImage::CImage(const CImage& other)
    : width_(other.width_),
      bytes_per_line_(other.bytes_per_line_),
      height_(other.height_),
      x_resolution_(other.x_resolution_),
      y_resolution_(other.y_resolution_),
      x_density_(other.x_density_),
      y_density_(other.y_density_),
      rotation_(other.rotation_),
      bits_per_pixel_(other.bits_per_pixel_),
      byte_order_(other.byte_order_),
      source_name_(other.source_name_) {
  if (other.bits_) {
    bits_ = static_cast<uint8_t*>(vm_alloc(GetBitsSize()));
    if (!bits_) pgctl::raise(0xC0000008u);
    std::memcpy(bits_, other.bits_, GetBitsSize());
  }
}

CImage::~CImage() {
  if (bits_) vm_free(bits_);
}

void CImage::check() const {
  if (!sound(bits_, width_, bytes_per_line_, height_, x_resolution_, y_resolution_, x_density_, y_density_,
             bits_per_pixel_))
    pgctl::raise(kBadImage);
}

void CImage::GetDpi(uint32_t* x, uint32_t* y) const {
  if (x) *x = dpi_of(x_resolution_, x_density_);
  if (y) *y = dpi_of(y_resolution_, y_density_);
}
uint32_t CImage::GetDensityX() const { return density_of(x_density_, x_resolution_); }
uint32_t CImage::GetDensityY() const { return density_of(y_density_, y_resolution_); }

int CImage::SetSourceName(const char* name) {
  if (!name) {
    pgctl::set_code(87);
    return 0;
  }
  source_name_ = name;
  return 1;
}

void CImage::SetSize(uint32_t width, uint32_t bytes_per_line, uint32_t height) {
  // Resolution is passed as 1 so that only the geometry is checked. The new rows must also fit the
  // current block. For example, a 216 x 100 block accepts 108 bytes per line with 200 rows.
  if (!sound(bits_, width, bytes_per_line, height, 1, 1, 0, 0, 1) ||
      static_cast<uint64_t>(bytes_per_line) * height > GetBitsSize())
    pgctl::raise(0x019C0057u);
  width_ = width;
  bytes_per_line_ = bytes_per_line;
  height_ = height;
  pgctl::trace(0x19C, 0);
}

void CImage::SetRotation(uint32_t rotation) {
  if (rotation > 4) pgctl::raise(0x019D0057u);
  rotation_ = rotation;
  pgctl::trace(0x19D, 0);
}

void CImage::SetResolution(uint32_t x_resolution, uint32_t y_resolution) {
  // A zero resolution is accepted on an axis that has a density, because GetDpi then derives it
  // from that density.
  if ((!x_resolution && !x_density_) || (!y_resolution && !y_density_)) pgctl::raise(0x019F0057u);
  x_resolution_ = x_resolution;
  y_resolution_ = y_resolution;
  pgctl::trace(0x19F, 0);
}

int CImage::Swap(uint32_t order) {
  if (order != kOrderByte && order != kOrderDword && order != kOrderWord) return 0;
  if (order == byte_order_) return 1;
  const uint32_t start = pgctl::tick();
  const size_t size = GetBitsSize();
  // The or of the two orders picks the conversion. Byte and dword reverse each 4 bytes, byte and
  // word swap each 2 bytes, and dword and word (2|4 = 6) exchange the 16-bit halves of each dword.
  const uint32_t pair = byte_order_ | order;
  if (pair == (kOrderByte | kOrderDword)) pb::reverse_dword_bytes(bits_, size);
  else if (pair == (kOrderByte | kOrderWord)) pb::swap_word_bytes(bits_, size);
  else pb::swap_dword_halves(bits_, size);
  byte_order_ = order;
  pgctl::print("イメージのスワップ  所要時間 = %d[ms]\n", static_cast<int>(pgctl::elapsed_ms(start)));
  return 1;
}

namespace {

// Calls f(x, y) for every black pixel of a dword-order image inside its
// width, skipping words without ink.
template <class F>
void for_each_black(const uint8_t* bits, size_t stride, uint32_t width, uint32_t height, F f) {
  const uint32_t words = static_cast<uint32_t>(stride / 4);
  for (uint32_t y = 0; y < height; ++y)
    for (uint32_t i = 0; i < words; ++i) {
      uint32_t w = pb::get_dword(bits, stride, i, y);
      while (w) {
        // The highest set bit is the leftmost remaining pixel of the 32-pixel group. Clearing it
        // lets the loop visit each black pixel once.
        const uint32_t lead = static_cast<uint32_t>(std::countl_zero(w));
        w &= ~(0x80000000u >> lead);
        const uint32_t x = i * 32 + lead;
        // Bits at or past the width are row padding, so they are skipped.
        if (x < width) f(x, y);
      }
    }
}

}  // namespace

int CImage::Rotate(uint32_t n) {
  if (n > 3) return 0;
  if (n == 0) return 1;
  const uint32_t start = pgctl::tick();
  const uint32_t order = byte_order_;
  Swap(kOrderDword);
  const uint32_t w = width_, h = height_;
  const size_t src_stride = bytes_per_line_;
  // After a quarter turn each new row is one old column, h pixels rounded up to whole 32-bit
  // words. For example, h = 100 takes 4 words, so each new row is 16 bytes, and there are w such
  // rows.
  const size_t dst_stride = n == 2 ? src_stride : static_cast<size_t>((h + 31) / 32) * 4;
  const size_t size = n == 2 ? GetBitsSize() : static_cast<size_t>(bits_per_pixel_) * dst_stride * w;
  uint8_t* dst = static_cast<uint8_t*>(vm_alloc(size));
  if (!dst) {
    pgctl::set_code(0xC0000008u);
    return 0;
  }
  if (n == 1) {
    // A clockwise quarter turn moves pixel (x, y) to column h-1-y of row x. For example, with w =
    // 3 and h = 2, pixel (0, 0) lands at (1, 0).
    for_each_black(bits_, src_stride, w, h,
                   [&](uint32_t x, uint32_t y) { pb::set_d(dst, dst_stride, h - 1 - y, x, true); });
  } else if (n == 3) {
    for_each_black(bits_, src_stride, w, h,
                   [&](uint32_t x, uint32_t y) { pb::set_d(dst, dst_stride, y, w - 1 - x, true); });
  } else {
    // A half turn moves (x, y) to (w-1-x, h-1-y) and keeps the same stride.
    for_each_black(bits_, src_stride, w, h,
                   [&](uint32_t x, uint32_t y) { pb::set_d(dst, dst_stride, w - 1 - x, h - 1 - y, true); });
  }
  vm_free(bits_);
  bits_ = dst;
  if (n != 2) {
    width_ = h;
    height_ = w;
    bytes_per_line_ = static_cast<uint32_t>(dst_stride);
    // The axes trade places, so each axis takes the other's resolution and density.
    std::swap(x_resolution_, y_resolution_);
    std::swap(x_density_, y_density_);
  }
  // For example, rotation 3 plus a quarter turn gives 0.
  rotation_ = (rotation_ + n) % 4;
  pgctl::print("イメージの回転　所用時間 = %d[ms]\n", static_cast<int>(pgctl::elapsed_ms(start)));
  Swap(order);
  return 1;
}
