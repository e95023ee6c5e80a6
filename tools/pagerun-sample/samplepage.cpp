/*
 * Both writers turn the page into a bottom-up 1-bit DIB with `dib_of`, encode it in memory through
 * harbor, and write the bytes to the file only if encoding succeeds. `over_backing` builds its
 * output by inverse mapping: for each output dot it finds the sheet dot under that dot's centre.
 */
#include "tools/pagerun-sample/samplepage.h"

#include <cmath>
#include <cstdint>
#include <vector>

#include "outside/HARBORLIB/imfile.h"
#include "platform/files.h"

namespace sample_page {

testkit::Bitmap over_backing(const testkit::Bitmap& sheet, int margin, double angle, double dx, double dy) {
  testkit::Bitmap out(sheet.width() + 2 * margin, sheet.height() + 2 * margin);
  const double a = angle * 3.14159265358979323846 / 180.0, c = std::cos(a), s = std::sin(a);
  const double cx = out.width() / 2.0 + dx, cy = out.height() / 2.0 + dy;
  for (int y = 0; y < out.height(); ++y)
    for (int x = 0; x < out.width(); ++x) {
      // The output dot's centre is measured from the shifted centre and turned back by `angle`
      // into sheet coordinates. For example, with angle 0, dx = dy = 0 and margin 10, x = 10 gives
      // u = 0.5, which is sheet column 0.
      const double px = x + 0.5 - cx, py = y + 0.5 - cy;
      const double u = c * px + s * py + sheet.width() / 2.0, v = -s * px + c * py + sheet.height() / 2.0;
      const int iu = static_cast<int>(std::floor(u)), iv = static_cast<int>(std::floor(v));
      // Dots that fall outside the sheet are set, so the backing is black.
      out.set(x, y, !sheet.in(iu, iv) || sheet.get(iu, iv));
    }
  return out;
}

namespace {

// The page as a bottom-up 1-bit DIB of `dpi`, white 0 and black 1.
harbor::DibPage dib_of(const testkit::Bitmap& page, int dpi) {
  harbor::DibPage dib;
  const size_t stride = harbor::dib_stride(static_cast<uint32_t>(page.width()));
  dib.bits.assign(stride * static_cast<size_t>(page.height()), 0);
  // Rows are stored bottom-up, so page row y goes to DIB row height-1-y. Within each byte the
  // leftmost dot is the high bit.
  for (int y = 0; y < page.height(); ++y)
    for (int x = 0; x < page.width(); ++x)
      if (page.get(x, y))
        dib.bits[static_cast<size_t>(page.height() - 1 - y) * stride + x / 8] |= static_cast<uint8_t>(0x80 >> (x % 8));
  const auto ppm = static_cast<int32_t>(harbor::ppm_from_dpi(static_cast<uint32_t>(dpi)));
  dib.info.bmiHeader =
      harbor::dib_page_header(static_cast<uint32_t>(page.width()), static_cast<uint32_t>(page.height()), ppm, ppm);
  // Palette index 0 is white and 1 is black, which matches the bits set above for black dots.
  dib.info.bmiColors[0] = {255, 255, 255, 0};
  dib.info.bmiColors[1] = {0, 0, 0, 0};
  dib.x_dpi = dib.y_dpi = static_cast<uint16_t>(dpi);
  return dib;
}

}  // namespace

bool write_g4_page(const testkit::Bitmap& page, int dpi, const char* path) {
  std::vector<uint8_t> bytes;
  return harbor::write_tiff_g4(dib_of(page, dpi), {}, bytes) == harbor::kImOk &&
         plat::write_file_atomic(path, bytes.data(), bytes.size(), false) == 0;
}

bool write_bmp_page(const testkit::Bitmap& page, int dpi, const char* path) {
  std::vector<uint8_t> bytes;
  return harbor::write_bmp(dib_of(page, dpi), bytes) == harbor::kImOk &&
         plat::write_file_atomic(path, bytes.data(), bytes.size(), false) == 0;
}

}  // namespace sample_page
