// OR-reduction of 1-bit images by 2 and by 4: an output pixel is black when
// any pixel of its 2 x 2 or 4 x 4 source block is black.
#pragma once
#include <cstdint>

#include "pagematch/trw.h"

namespace trw {

// Width and height halved (a last odd row or column is dropped), 32-bit
// rows, resolution (source + 1) / 2. dst bits: a new zero-filled heap buffer
// (free()). Returns 0 or 0xC0000008 (dst bits null).
uint32_t image_redor2(TRW_IMAGE* dst, const TRW_IMAGE* src);
// Width and height quartered, 32-bit rows, resolution source / 4. Rows of
// any length are accepted (the row buffer is sized from the source).
uint32_t image_redor4(TRW_IMAGE* dst, const TRW_IMAGE* src);

}  // namespace trw
