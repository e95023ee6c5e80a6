// Pages as packed DIBs in global blocks: the header (through the one
// serializer beside BITMAPINFOHEADER), the colour table, then the rows
// bottom row first, each a whole number of 32-bit words. Bits and bytes past
// the width are cleared.
#pragma once
#include <cstdint>
#include <vector>

#include "platform/globalmem.h"
#include "twainio/sources/common/pnm.h"

namespace twsrc {

enum class PaletteOrder { WhiteFirst, BlackFirst, GrayUp, GrayDown, NoRamp };

struct DibRequest {
  int pixel_type = 0;  // TWPT_BW, TWPT_GRAY, TWPT_RGB
  int x0 = 0, y0 = 0, x1 = 0, y1 = 0;  // crop, pixels, x1/y1 exclusive
  int threshold = 128;  // a grey value below it is black on a bilevel page
  double xdpi = 200, ydpi = 200;
  PaletteOrder palette = PaletteOrder::WhiteFirst;
};

// The packed DIB bytes of the cropped, converted page.
std::vector<uint8_t> make_dib(const Page& page, const DibRequest& request);
// The same in a new global block; null when memory runs out.
plat::HGLOBAL make_dib_block(const Page& page, const DibRequest& request);

}  // namespace twsrc
