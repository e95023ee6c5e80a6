// A page file of the virtual source: PBM, PGM and PPM through the PNM
// reader, 1-bit BMP and TIFF through the system's image-file code.
#pragma once
#include <string>

#include "twainio/sources/common/pnm.h"

namespace twvirtual {

bool read_page_file(const std::string& path, twsrc::Page& page);

}  // namespace twvirtual
