// GLYPHCORE common helpers: the trace and error rings, packed bit-image
// moves, labelling, unit conversions, sorts and byte copies.
//
// These are the primitives that the field, segmentation and classification
// code of the recognition library shares. They are compiled once; the edge
// library takes the same objects in and exports them under the same names,
// and each library runs its own copy (-Bsymbolic) with one layout of every
// record.
//
// Images are packed bit images in word order: 1 bit per pixel, 1 = black,
// rows of whole 16-bit words, the leftmost pixel in bit 15 of its word, words
// little-endian in memory. Pitches are given in bits (a multiple of 16) or in
// words as each record says. Rectangles are inclusive pixel coordinates.
//
// Index
//   rings      logging_buffer, logging_buffer_size, ocr_log, ocr_erset
//   bytes      mem_clear, data_move
//   images     lr_shift, lr_rotate, img_move, lr_layout
//   labelling  fr_lblng, fr_chfrm
//   units      init_paratbl, inchi_to_dot, mm_to_dot, InchitoDot, DottoDot,
//              dot_to_dot, check_frame_size, Check_Mark
//   sorts      heap_sort, heap_fsort
#pragma once
#include <cstdint>

#include "Moji_Recog/src/glyphcore_export.h"

extern "C" {

// ---------------------------------------------------------------------------
// Trace ring and error ring (one exported block, dumped byte for byte)
//
//   +0      u32   log position: slot written last plus one (0 when empty)
//   +4      12    time stamp text of the last log entry (no terminator)
//   +16     u32   error-ring write offset (0 .. 0x4000)
//   +20     12    time stamp text of the last error record
//   +32     3072 x 16 bytes   log ring of entries
//   +49184  16384 bytes       error ring of records
//
// Log entry (16 bytes): +0 u8 point (0 entry, 0x80 exit), +1 u8 level,
// +2 six digits hhmmss, +8 u32 thread id, +12 u16 function id, +14 u16 low
// half of the logged value.
// Error record: +0 u32 size (data length + 32 rounded up to 4, at most
// 0x4000), +4 u32 0xABCDEFAB, +8 u32 status, +12 u32 0, +16 the exit entry,
// +32 the caller's data (zero-padded to the size).
// ---------------------------------------------------------------------------
GLYPHCORE_API extern uint8_t logging_buffer[0x10020];
GLYPHCORE_API extern const uint32_t logging_buffer_size;  // 0x10020

// Writes one log entry (time stamp, thread id and the four arguments).
GLYPHCORE_API void ocr_log(int level, int function_id, int point, int32_t value);
// Writes an exit entry (level = top byte of `status`, point 0x80) and an
// error record holding `length` bytes of `data` (none when data is null,
// the length taken as 16 bits, the record cut to 0x4000 bytes). Answers
// `status`; never fails.
GLYPHCORE_API uint32_t ocr_erset(int function_id, uint32_t status, int32_t value, uint32_t length,
                                 const void* data);

// ---------------------------------------------------------------------------
// Byte copies
// ---------------------------------------------------------------------------
GLYPHCORE_API void mem_clear(void* address, uint32_t count);
// Copies `count` bytes forward from `source` to `destination`; overlapping
// areas are copied as if through a buffer.
GLYPHCORE_API void data_move(const void* source, void* destination, uint32_t count);

// ---------------------------------------------------------------------------
// Bit-image moves. Each answers 0 or an error number, and writes nothing
// when a check fails: 2 odd source, 3 odd destination, 16 bad width, 17 bad
// height, 18 bad pitch, 32 reduction request not of kind 0, 33 bad factor,
// 34 bad rotation mode, 48 bad shift offset, 49 bad shift mode, 64 bad
// rotation offset.
// ---------------------------------------------------------------------------

// Copy of a width x height sub-image whose left edge lies `bit_offset` bits
// into the first source word, written left-aligned; the bits past the width
// in the last word of each destination row are cleared.
struct LR_SHIFT_REQ {
  uint32_t mode;          // must be 1
  const void* source;
  uint16_t source_pitch;  // bits per source row
  uint16_t width;
  uint16_t height;
  uint16_t flags;  // bit 0: rows are bytes, the first byte leftmost
  void* destination;
  uint16_t destination_pitch;  // bits per destination row
  uint16_t bit_offset;         // 0 .. 15
};
GLYPHCORE_API int lr_shift(LR_SHIFT_REQ* request);

// Turn of a sub-image into a cleared destination: mode 0 a quarter turn
// clockwise ((x, y) -> (height - 1 - y, x)), mode 1 counter-clockwise
// ((x, y) -> (y, width - 1 - x)), mode 2 a half turn.
struct LR_ROTATE_REQ {
  uint32_t mode;
  const void* source;
  uint16_t source_pitch;  // bits
  uint16_t width;
  uint16_t height;
  uint16_t bit_offset;    // 0 .. 15, of the first pixel in the first word
  void* destination;
  uint16_t destination_pitch;  // bits
  uint16_t result_width;       // out
  uint16_t result_height;      // out
};
GLYPHCORE_API int lr_rotate(LR_ROTATE_REQ* request);

struct IMG_RECT {
  uint16_t x0, y0, x1, y1;  // inclusive
};
struct IMG_SIZE {
  uint16_t width, height;
};
// Moves a rectangle of `source`: flags 0x08 or 0x10 a plain copy (lr_shift;
// 0x100 selects byte rows), otherwise a turn (lr_rotate): mode 1 with flag
// 0x04, mode 0 with flag 0x02, else mode 2. `size` receives the result size.
GLYPHCORE_API int img_move(uint32_t flags, const IMG_RECT* rect, const void* source,
                           uint32_t source_pitch, void* destination, uint32_t destination_pitch,
                           IMG_SIZE* size);

// Vertical reduction: destination row k is the OR of source rows
// k*factor .. k*factor + factor - 1. Answers 0, 32 (kind not 0) or 33.
struct LR_LAYOUT_REQ {
  uint16_t kind;    // must be 0
  uint16_t factor;  // 2, 4, 8 or 16
  const void* source;
  uint16_t pitch;   // bits per row of source and destination
  uint16_t width;
  uint16_t height;
  void* destination;
  uint16_t result_width;   // out
  uint16_t result_height;  // out
};
GLYPHCORE_API int lr_layout(LR_LAYOUT_REQ* request);

// ---------------------------------------------------------------------------
// Connected-component labelling (8-neighbourhood)
// ---------------------------------------------------------------------------
struct LABEL_ITEM {
  uint16_t label;  // label number, or a working mark
  uint16_t x0, y0, x1, y1;
};
struct FR_LBLNG_REQ {
  const void* image;
  uint32_t words_per_row;
  uint8_t* label_map;        // width bytes per row, height rows, or null
  void* row_buffer;          // two rows of 16-bit labels of the span
  uint32_t row_buffer_size;  // bytes
  uint16_t x0, y0, width, height;
  uint32_t label_limit;      // capped at 255
  LABEL_ITEM* items;
};
struct FR_CHFRM_REQ {
  const void* image;
  uint32_t words_per_row;
  void* row_buffer;
  uint32_t row_buffer_size;
  uint16_t x0, y0, width, height;
  uint16_t label_limit;
  LABEL_ITEM* items;
};
// Both answer the number of labels (item k - 1 holds label k, numbered in the
// order the components are met scanning rows top to bottom, left to right),
// or -1 when the row buffer holds less than 4 bytes per pixel of the span
// (width + x0 mod 16).
GLYPHCORE_API int fr_lblng(FR_LBLNG_REQ* request);
GLYPHCORE_API int fr_chfrm(FR_CHFRM_REQ* request);

// ---------------------------------------------------------------------------
// Units. All truncations are toward zero.
// ---------------------------------------------------------------------------
// Parameter rows (24 bytes each, stored layout): +0 axis letter ('H', 'W',
// 'X', 'Y', 'Z' or 0), +1 unit letter ('D', 'd', 'm'), +8 double value in
// millimetres, +16 u16 input value, +18 u16 result. Converts every row.
GLYPHCORE_API void init_paratbl(void* rows, uint32_t table_size, uint32_t x_resolution,
                                uint32_t y_resolution);
// resolution x value / units per inch; 0 (recorded in the error ring) for a
// zero unit.
GLYPHCORE_API int32_t inchi_to_dot(double value, double units_per_inch, uint16_t resolution);
GLYPHCORE_API int32_t mm_to_dot(double millimetres, uint16_t resolution);
GLYPHCORE_API int32_t InchitoDot(double inches, uint32_t resolution);
// dots x to / from; 0 (recorded in the error ring) for a zero source resolution.
GLYPHCORE_API int32_t DottoDot(uint16_t dots, uint32_t from_resolution, uint32_t to_resolution);
// dots of 240 per inch to the resolution.
GLYPHCORE_API int32_t dot_to_dot(uint16_t dots, uint16_t resolution);
// 1 when either side is below 8, else 0.
GLYPHCORE_API int check_frame_size(int16_t width, int16_t height);
// 0 when bit 0x40 is clear; else 129 with bit 0x20, 130 without.
GLYPHCORE_API int Check_Mark(uint8_t mark_flags);

// ---------------------------------------------------------------------------
// Heap sorts of items first..last (inclusive), ascending, not stable.
// ---------------------------------------------------------------------------
struct SORT_ITEM {
  uint32_t payload;
  uint32_t key;
};
struct SORT_FITEM {
  uint32_t payload;
  float key;
};
GLYPHCORE_API void heap_sort(int32_t first, int32_t last, SORT_ITEM* items);
GLYPHCORE_API void heap_fsort(int32_t first, int32_t last, SORT_FITEM* items);

}  // extern "C"

namespace glyphcore {

// A speck of a printed kana field: a piece that is on neither side larger
// than the thinnest stroke the field's characters have, an eighth of their
// typical height or of the pitch where that is less (a pitch of 0: none
// known). The ticks of a voiced mark, the ring of a semi-voiced one and the
// small strokes of a kana are larger than that.
inline bool kana_speck(int width, int height, int pitch, int typical_height) {
  const int stroke = pitch > 0 && pitch < typical_height ? pitch : typical_height;
  return width * 8 <= stroke && height * 8 <= stroke;
}

}  // namespace glyphcore
