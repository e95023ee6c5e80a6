// The match prefilter: before a page is matched, nearly solid regions
// (shading, halftone) are filled so that they look alike on every page,
// while the page's own pixels are always kept.
#pragma once
#include <cstdint>

#include "pagematch/trw.h"

namespace trw {

// Filters `page` into `out`, a record of the page's size with its own bits
// (ready, any content). `words` are filter_mode words 1 to 6: closing size,
// speck thickening, speck noise size, least black pixels of a solid 8 x 8
// block, the block map's noise size and its thickening.
// 0, or 0xC0000008 (out's content undefined; nothing else kept).
uint32_t image_prefilter(TRW_IMAGE* out, const TRW_IMAGE* page, const int16_t words[6]);

// Black pixels of each 8 x 8 block at least `least`: one map pixel per
// block, (width + 7) / 8 columns, height / 8 rows (32-bit rows, bits
// zeroed by the caller).
void block_map_count(TRW_IMAGE* map, const TRW_IMAGE* img, int32_t least);

}  // namespace trw
