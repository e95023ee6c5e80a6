// Page files by their first bytes.
#include "twainio/sources/virtual/pagefile.h"

#include <vector>

#include "outside/HARBORLIB/imfile.h"
#include "platform/bitimage.h"
#include "platform/files.h"

namespace twvirtual {

// Picks the reader from the first bytes: "BM" means BMP, and "II" or "MM" means TIFF. Anything
// else goes to the PNM reader, which decides for itself whether it takes the bytes. An unreadable
// file, or one shorter than four bytes, gives false. The file reader is given a limit of 256u <<
// 20 bytes.
bool read_page_file(const std::string& path, twsrc::Page& page) {
  std::vector<uint8_t> bytes;
  if (plat::read_file(path, bytes, 256u << 20) != 0 || bytes.size() < 4) return false;
  const bool bmp = bytes[0] == 'B' && bytes[1] == 'M';
  const bool tiff = (bytes[0] == 'I' && bytes[1] == 'I') || (bytes[0] == 'M' && bytes[1] == 'M');
  if (!bmp && !tiff) return twsrc::read_pnm(bytes.data(), bytes.size(), page);
  harbor::DibPage dib;
  const uint32_t rc = bmp ? harbor::read_bmp(bytes, dib) : harbor::read_tiff(bytes, dib);
  if (rc != harbor::kImOk) return false;
  const BITMAPINFOHEADER& h = dib.info.bmiHeader;
  if (h.biWidth <= 0 || h.biHeight <= 0) return false;
  // The colour table says which bit value is black.
  const RGBQUAD* colors = dib.info.bmiColors;
  // Each of the first two palette entries becomes one gray level, the mean of its red, green and
  // blue: (255,255,255) gives 255 and (0,0,0) gives 0. A bit of 0 or 1 then takes the shade of its
  // entry, whichever order the palette has.
  const uint8_t shade[2] = {static_cast<uint8_t>((colors[0].rgbRed + colors[0].rgbGreen + colors[0].rgbBlue) / 3),
                            static_cast<uint8_t>((colors[1].rgbRed + colors[1].rgbGreen + colors[1].rgbBlue) / 3)};
  twsrc::Page out;
  out.width = h.biWidth;
  out.height = h.biHeight;
  out.channels = 1;
  out.bilevel = true;
  out.samples.resize(static_cast<size_t>(out.width) * out.height);
  // The DIB holds one bit per pixel in rows of stride bytes, stored bottom-up, so output row y
  // reads stored row height-1-y.
  const size_t stride = harbor::dib_stride(static_cast<uint32_t>(h.biWidth));
  for (int y = 0; y < out.height; ++y)
    for (int x = 0; x < out.width; ++x)
      out.samples[static_cast<size_t>(y) * out.width + x] =
          shade[plat::bits::get_b(dib.bits.data(), stride, x, out.height - 1 - y) ? 1 : 0];
  page = std::move(out);
  return true;
}

}  // namespace twvirtual
