// The PHRASEBANK entries the TIFF helpers call, as one table: the helpers
// run over the linked library, and tests run them over a table in which an
// entry fails on purpose.
#pragma once
#include <cstdint>

#include "OCX/RRMan/tiffop.h"
#include "outside/PHRASEBANK/phrasebank.h"

namespace tiffop {

struct Phrasebank {
  PbTiff* (*open)(const char* path, const char* mode);
  int32_t (*close)(PbTiff* tif);
  int32_t (*get_tag)(PbTiff* tif, uint32_t tag, ...);
  int32_t (*get_tag_defaulted)(PbTiff* tif, uint32_t tag, ...);
  int32_t (*set_tag)(PbTiff* tif, uint32_t tag, ...);
  int32_t (*read_row)(PbTiff* tif, void* buffer, uint32_t row, uint16_t sample);
  int32_t (*write_row)(PbTiff* tif, void* buffer, uint32_t row, uint16_t sample);
};

// The entries of the linked PHRASEBANK.
const Phrasebank& linked_phrasebank();

// The helpers of tiffop.h over the given entries.
uint32_t get_numbering(const Phrasebank& pb, const char* file, char* buffer, uint32_t size);
uint32_t set_numbering(const Phrasebank& pb, const char* file, const char* identifier);
uint32_t cut_rect(const Phrasebank& pb, const char* source, const char* target, RECT* rect);

// One row of a cut: `bits` bits of `source` from bit `left` (bit 7 of byte
// 0 is pixel 0) moved to the start of `out`, whose last byte keeps only the
// bits that belong to the row. `source` holds at least one byte past the
// last one that holds a bit of the range.
void shift_row(const uint8_t* source, int64_t left, int64_t bits, uint8_t* out);

}  // namespace tiffop
