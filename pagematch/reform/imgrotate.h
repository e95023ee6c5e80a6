// Quarter turns of a 1-bit page (byte order, TRW_IMAGE / VEC_IMAGE record).
//
// Self-contained on purpose: the scanner library builds this same source, so
// it depends only on the image record and the platform layer.
#pragma once
#include <cstdint>

#include "Rulegrid/vec_image.h"

namespace trw {

// Receives the trace entry of a refused record (source file, line, code,
// text); null records nothing.
using RotateTrace = void (*)(const char* source, int32_t line, uint32_t code, const char* text);

// Turns `src` by `turns` quarter turns clockwise (taken modulo 4; negative
// counts turn the other way) into `dst`.
//
// `dst` starts as a copy of the source record; for 1 and 3 turns width and
// height are exchanged and bytes per line becomes ((source height + 31) / 32)
// * 4. Resolutions are copied as they are. The bits are one new zero-filled
// virtual-memory block (vm_alloc) that the caller frees with vm_free; padding
// bits are 0 for 1, 2 and 3 turns.
//
// Returns 0; -1 when the block cannot be had (dst bits null); -2 when the
// source's bytes per line is not a multiple of 4, or the record is unusable
// (null, empty, or bytes per line short of the width), after a trace entry
// with an empty text. Nothing is reserved then.
int32_t image_rot90(const VEC_IMAGE* src, VEC_IMAGE* dst, int32_t turns, RotateTrace trace = nullptr);

}  // namespace trw
