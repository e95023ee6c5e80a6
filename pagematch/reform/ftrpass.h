// The feature pass over a blank form: the 8 x 8-dot cell map with its
// classes (print, halftone, solid, blank), the cells whose strokes give
// positioning edges, and the 16 x 16-dot edge patches; and the packing of
// its record into the feature block that the editor keeps between
// trw_makeftr and trw_makedict2.
//
//   ftr_init, ftr_cellmap, ftr_free       the pass and its record
//   cell_classify, halftone_cleanup, halftone_drop_small_groups,
//   ftr_mark_candidates, ftr_clean_image, ftr_edge_passes,
//   ftr_index_patches                     its steps
//   cell_flags_clear_low, image_thicken   small operations of the match side
//   ftr_pack, ftr_block_record            the feature block
#pragma once
#include <cstddef>
#include <cstdint>

#include "pagematch/reform/ftr.h"
#include "pagematch/trw.h"

namespace trw {

// Clears the record. Returns 0.
int32_t ftr_init(FTR_WORK* w);
// Runs the pass over `image` (sizes checked by the caller). 0, 0xA0002580
// (too few usable cells), 0xA0002581 (much halftone), 0xC0000008 or a code of
// the image operations. Whatever was built stays in the record; ftr_free
// releases it in every case.
uint32_t ftr_cellmap(FTR_WORK* w, const TRW_IMAGE* image, const TRW_PARAM* param);
// Frees the record's arrays and image buffers (C heap) and zeroes their words.
void ftr_free(FTR_WORK* w);

// Classes of every cell of `image` into w->classes (cells and grid sized).
uint32_t cell_classify(FTR_WORK* w, const TRW_IMAGE* image);
// The halftone clean-up over the interior cells, with neighbour counts kept
// up to date as classes change.
void halftone_cleanup(FTR_WORK* w);
// Halftone groups too small to be shading go back to solid or print.
uint32_t halftone_drop_small_groups(FTR_WORK* w);
uint32_t ftr_mark_candidates(FTR_WORK* w, const TRW_IMAGE* image);
uint32_t ftr_clean_image(TRW_IMAGE* image, const TRW_PARAM* param);
uint32_t ftr_edge_passes(FTR_WORK* w);

// The class a cell falls back to when it stops being halftone.
uint8_t class_by_black(uint8_t black);

// Resolutions below 100 dpi count as unset: both unset become 300, one
// unset takes the other's.
void image_fix_resolution(TRW_IMAGE* image);

// Clears the low byte of every cell's flags. Returns 0.
int32_t cell_flags_clear_low(FTR_WORK* w);
// Thickens `image` by n pixels (3 x 3 dilation n times). Returns 0.
int32_t image_thicken(TRW_IMAGE* image, int32_t n);

// The feature block: one virtual-memory block of
//   u32 total size, u32 0, the native FTR_WORK, then the arrays, each on a
//   16-byte boundary: cells, classes, image A bits, image B bits, patch
//   pointer table, kind masks, patch area.
// The record's pointers point at the block's own arrays; the block is used
// in the process that made it only.
inline constexpr size_t kFtrRecordAt = 8;
// Packs `w` into a new block (*out, null on failure). 0 or 0xC0000008.
uint32_t ftr_pack(const FTR_WORK* w, void** out);
// The record of a feature block after checking that the block holds what
// its record says: null when it does not.
const FTR_WORK* ftr_block_record(const void* block);

}  // namespace trw
