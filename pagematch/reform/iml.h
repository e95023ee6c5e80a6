// The matcher's image record operations: making, copying, combining and
// freeing 1-bit buffers described by TRW_IMAGE records.
//
// Buffers made here come in three kinds: heap buffers (malloc/free) of bits
// alone, virtual-memory blocks of bits alone, and single virtual-memory blocks
// holding the record followed by its bits (image_valloc). The receiver frees a
// virtual-memory block with one vm_free of the block.
//
// "0 / -1" results: 0 success, -1 allocation failure (bits left null).
// None of the operations checks that bytes per line covers the width; the
// exports check the records they receive from callers.
#pragma once
#include <cstdint>

#include "trw.h"

namespace trw {

// image_logic_op operations.
enum : int32_t { kLogicXor = 1, kLogicAnd = 2, kLogicOr = 3, kLogicAndNot = 4, kLogicNot = 5 };

int32_t image_set_record(TRW_IMAGE* img, uint8_t* bits, int32_t width, int32_t height, int32_t bytes,
                         uint32_t xdpi, uint32_t ydpi);
// Zeroes bytes per line x height bytes.
int32_t image_clear(TRW_IMAGE* img);
// Fills the record and takes an uncleared heap buffer (free() releases it).
int32_t image_create(TRW_IMAGE* img, int32_t width, int32_t height, int32_t bytes, uint32_t xdpi,
                     uint32_t ydpi);
// image_create with 32-bit rows: bytes per line = ((width + 31) / 32) * 4.
int32_t image_create32(TRW_IMAGE* img, int32_t width, int32_t height, uint32_t xdpi, uint32_t ydpi);
// A new heap buffer the size of the model's, with the model's record.
int32_t image_alloc_like(TRW_IMAGE* img, const TRW_IMAGE* model);
// One zero-filled virtual-memory block: the model's record, then its bits
// (bits word pointing just past the record). *out receives the block, null
// on failure.
int32_t image_valloc(TRW_IMAGE** out, const TRW_IMAGE* model);
// Frees a heap buffer made above and nulls the bits word.
void image_free(TRW_IMAGE* img);

// Copies the common rows and, of each, the common bytes.
int32_t image_copy(TRW_IMAGE* dst, const TRW_IMAGE* src);
// Operations 1 XOR, 2 AND, 3 OR, 4 AND NOT, 5 NOT (the source's bits are
// ignored, its size still bounds the area); others change nothing.
int32_t image_logic_op(TRW_IMAGE* dst, const TRW_IMAGE* src, int32_t op);
int32_t image_xor(TRW_IMAGE* dst, const TRW_IMAGE* src);
int32_t image_and(TRW_IMAGE* dst, const TRW_IMAGE* src);
int32_t image_or(TRW_IMAGE* dst, const TRW_IMAGE* src);
int32_t image_invert(TRW_IMAGE* dst);
// dst := src AND NOT mask over the common area (whole 32-bit words of the
// least width, never past the least bytes per line).
int32_t image_mask_out(TRW_IMAGE* dst, const TRW_IMAGE* src, const TRW_IMAGE* mask);

}  // namespace trw
