// The image steps between a page's transfer and its file, in their order:
// blank test, vertical streaks, quarter turn, speck removal, deskew. They
// work on bilevel pages only, over the DIB's rows in stored order (row 0 is
// the page's bottom row); grey and colour pages pass unchanged.
//
// Index
//   blank_page       the share of white pixels against BlankSkip
//   clear_streaks    1-pixel vertical lines down the whole page
//   quarter_turn     the page turned as seen, with the black frame filled
//   remove_speckles  components of at most Despeckle x Despeckle pixels
//   deskew           the skew estimate and the small-angle rotation
//   post_process     the driver
#include <cmath>
#include <cstring>
#include <vector>

#include "pagematch/reform/imgrotate.h"
#include "platform/bitimage.h"
#include "platform/memory.h"
#include "twainio/SCANLINK/twbitimg.h"
#include "twainio/SCANLINK/twint.h"
#include "twainio/SCANLINK/twpage.h"

namespace scanlink {

namespace bits = plat::bits;

namespace {

constexpr double kRadiansPerDegree = 0.0174532925;
constexpr double kLeastSkew = 0.3;

VEC_IMAGE image_of(const DibView& dib) {
  return VEC_IMAGE{dib.bits(), dib.h.biWidth, dib.h.biHeight, static_cast<int32_t>(dib.stride), 0, 0};
}

bool blank_page(const VEC_IMAGE& im, int16_t per_mille) {
  uint32_t black = 0;
  if (img::black_count(im.bits, 0, 0, im.width - 1, im.height - 1, im.bytes, &black) != 0) return false;
  // Bit 1 is black after normalisation; padding bits are not pixels.
  const double area = static_cast<double>(im.width) * static_cast<double>(im.height);
  const double white = area - black;
  return white * 1000.0 / area >= per_mille;
}

void clear_streaks(VEC_IMAGE& im) {
  if (im.width < 3 || im.height > 65535) return;
  std::vector<uint16_t> n(static_cast<size_t>(im.width));
  if (img::column_projection(im.bits, 0, im.width - 1, 0, im.height - 1, im.bytes, n.data()) != 0) return;
  const int32_t full = static_cast<int32_t>(0.7 * im.height);
  const int32_t jump = static_cast<int32_t>(0.5 * im.height);
  const size_t stride = static_cast<size_t>(im.bytes);
  for (int32_t x = 1; x + 1 < im.width; ++x) {
    const int32_t c = n[static_cast<size_t>(x)];
    if (c < full || std::abs(c - n[static_cast<size_t>(x - 1)]) < jump ||
        std::abs(c - n[static_cast<size_t>(x + 1)]) < jump)
      continue;
    // Only the streak goes: where a stroke crosses it (ink beside the
    // column), the pixel stays so the stroke keeps whole.
    for (int32_t y = 0; y < im.height; ++y)
      if (!bits::get_b(im.bits, stride, x - 1, y) && !bits::get_b(im.bits, stride, x + 1, y))
        bits::set_b(im.bits, stride, x, y, false);
  }
}

// A new DIB block: the old header and two palette entries, then `im`'s rows.
plat::HGLOBAL new_block(const DibView& dib, const VEC_IMAGE& im, bool swap_density) {
  const size_t rows = static_cast<size_t>(im.bytes) * static_cast<size_t>(im.height);
  const size_t head = dib.palette_offset + 8;
  plat::HGLOBAL block = plat::GlobalAlloc(plat::GHND, head + rows);
  if (!block) return nullptr;
  auto* p = static_cast<uint8_t*>(plat::GlobalLock(block));
  if (!p) {
    plat::GlobalFree(block);
    return nullptr;
  }
  std::memcpy(p, dib.block, head);
  BITMAPINFOHEADER h = dib.h;
  h.biWidth = im.width;
  h.biHeight = im.height;
  h.biClrUsed = 2;
  h.biSizeImage = static_cast<uint32_t>(rows);
  if (swap_density) std::swap(h.biXPelsPerMeter, h.biYPelsPerMeter);
  plat::write_bitmap_info_header(h, p);
  std::memcpy(p + head, im.bits, rows);
  plat::GlobalUnlock(block);
  return block;
}

// Every bit after the last pixel of each row up to the row's 32-bit end is
// set, and the width rounded up to whole bytes, so the page keeps a black
// frame where it gained width.
void fill_frame(VEC_IMAGE& im) {
  const int32_t padded = im.bytes * 8;
  const size_t stride = static_cast<size_t>(im.bytes);
  for (int32_t y = 0; y < im.height; ++y)
    for (int32_t x = im.width; x < padded; ++x) bits::set_b(im.bits, stride, x, y, true);
  im.width = (im.width + 7) / 8 * 8;
}

// Turns the page q quarter turns clockwise as seen. The stored rows run
// bottom-up, so the matcher's turn, clockwise over rows top first, is
// called the other way round.
uint16_t quarter_turn(TwainTransfer& t, DibView& dib, int q, bool black_frame) {
  const VEC_IMAGE src = image_of(dib);
  VEC_IMAGE turned{};
  const int32_t rc = trw::image_rot90(&src, &turned, 4 - q);
  if (rc != 0) return rc == -1 ? TWST_NOMEMORY : TWST_SYSTEM;
  if (black_frame) fill_frame(turned);
  plat::HGLOBAL block = new_block(dib, turned, q != 2);
  ::vm_free(turned.bits);
  if (!block) return TWST_NOMEMORY;
  plat::GlobalUnlock(t.hDib);
  plat::GlobalFree(t.hDib);
  t.hDib = block;
  return 0;
}

// Straightens the page when its skew is above 0.3 degrees; any failure
// leaves it as it was. True when the (locked) block was replaced by a new
// unlocked one.
bool deskew(TwainTransfer& t, DibView& dib) {
  const VEC_IMAGE im = image_of(dib);
  double angle = 0;
  if (img::estimate_skew(im, nullptr, &angle) != 1 || std::fabs(angle) <= kLeastSkew) return false;
  VEC_IMAGE straight{};
  if (img::rotate_small_angle(straight, im, angle * kRadiansPerDegree) != 0) return false;
  plat::HGLOBAL block = new_block(dib, straight, false);
  img::free_image(straight);
  if (!block) return false;
  plat::GlobalUnlock(t.hDib);
  plat::GlobalFree(t.hDib);
  t.hDib = block;
  return true;
}

// Locks the transfer's block and views it; false (with the status) when it
// cannot be locked or no longer fits.
bool lock_page(TwainTransfer& t, DibView& dib, uint16_t& status) {
  auto* p = static_cast<uint8_t*>(plat::GlobalLock(t.hDib));
  if (!p) {
    status = memory_status();
    return false;
  }
  if (!dib_check(p, plat::GlobalSize(t.hDib), dib)) {
    plat::GlobalUnlock(t.hDib);
    status = TWST_SYSTEM;
    return false;
  }
  return true;
}

}  // namespace

uint16_t post_process(TwainTransfer& t, TwainProperty& prop, TwainSpec& spec, uint32_t& page_state) {
  page_state = 0;
  DibView dib;
  uint16_t status = 0;
  if (!lock_page(t, dib, status)) return status;
  if (dib.h.biBitCount != 1) {
    plat::GlobalUnlock(t.hDib);
    return 0;
  }
  if (prop.BlankSkip > 0 && prop.BlackFrame == 0 && blank_page(image_of(dib), prop.BlankSkip)) {
    page_state = 1;
    plat::GlobalUnlock(t.hDib);
    return 0;
  }
  if (prop.Tatesuji != 0) {
    VEC_IMAGE im = image_of(dib);
    clear_streaks(im);
  }
  if (prop.Rotation > 0) {
    int q = prop.Rotation & 0x0F;
    if ((prop.Rotation & 0x10) != 0 && (prop.PageCount + 1) % 2 == 0) q = (q + 2) % 4;
    q %= 4;
    if (q > 0) {
      status = quarter_turn(t, dib, q, prop.BlackFrame != 0);
      if (status != 0) {
        plat::GlobalUnlock(t.hDib);
        return status;
      }
      if (!lock_page(t, dib, status)) return status;
    }
  }
  if (spec.DespeckleSupported != 0 && (spec.DespeckleSupported & 0x80) == 0 && prop.Despeckle > 0) {
    VEC_IMAGE im = image_of(dib);
    (void)img::remove_specks(im, nullptr, prop.Despeckle, prop.Despeckle);
  }
  if (prop.Deskew != 0 && deskew(t, dib)) return 0;
  plat::GlobalUnlock(t.hDib);
  return 0;
}

}  // namespace scanlink
