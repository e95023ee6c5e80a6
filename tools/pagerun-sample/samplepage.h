// What the sample page programs share: a drawn sheet laid on a scanner's
// black backing, and a page written as a G4 TIFF or a BMP.
#pragma once

#include "testkit/bitdraw.h"

namespace sample_page {

// The sheet on a black backing `margin` dots wide, turned `angle` degrees
// clockwise about its centre and shifted: each dot takes the sheet dot under
// its centre.
testkit::Bitmap over_backing(const testkit::Bitmap& sheet, int margin, double angle, double dx, double dy);

// Writes `page` as a one-page G4 TIFF of `dpi`, replacing `path` whole;
// false when it cannot.
bool write_g4_page(const testkit::Bitmap& page, int dpi, const char* path);

// Writes `page` as an uncompressed 1-bit BMP of `dpi`, the same way.
bool write_bmp_page(const testkit::Bitmap& page, int dpi, const char* path);

}  // namespace sample_page
