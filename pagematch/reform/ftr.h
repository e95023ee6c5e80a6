// The feature pass's records: the cell map (FTR_CELL, CELL_CLASS), the
// half-cell edge patches (EDGE_PATCH) and the work record FTR_WORK that holds
// them. The feature pass fills them; the dictionary keeps their planes and
// patches.
//
// FTR_CELL, CELL_CLASS and EDGE_PATCH have no pointers: their native layout
// is their documented one, pinned below, so arrays of them are read in place.
// FTR_WORK holds native pointers; only its fields are ever stored.
#pragma once
#include <cstddef>
#include <cstdint>

#include "pagematch/trw.h"

// One 8 x 8-pixel cell (8 bytes).
struct FTR_CELL {
  uint8_t spare0[4];    // 0-3: not used by the feature pass
  uint8_t edge_count;   // 4: edge pixels of the cell in the last edge pass
  uint8_t spare5;       // 5
  uint16_t flags;       // 6-7: FTR_* flag bits below
};
static_assert(sizeof(FTR_CELL) == 8 && offsetof(FTR_CELL, flags) == 6);

// Cell flag bits.
enum : uint16_t {
  FTR_EXCLUDED = 0x8000,    // not a candidate
  FTR_OUTSIDE = 0x4000,     // outside every reading field
  FTR_EDGE_LEFT = 0x0800,   // left edges of horizontal runs
  FTR_EDGE_RIGHT = 0x0400,  // right edges of horizontal runs
  FTR_EDGE_TOP = 0x0200,    // top edges of vertical runs
  FTR_EDGE_BOTTOM = 0x0100, // bottom edges of vertical runs
};

// The class of one cell (4 bytes).
struct CELL_CLASS {
  uint8_t black;     // 0: black pixels of the cell (0-64)
  uint8_t spare[2];  // 1-2
  uint8_t cls;       // 3: CELL_* class below
};
static_assert(sizeof(CELL_CLASS) == 4 && offsetof(CELL_CLASS, cls) == 3);

enum : uint8_t {
  CELL_PRINT = 0,
  CELL_HALFTONE_TEXTURE = 1,
  CELL_HALFTONE_SPECKS = 2,
  CELL_SOLID = 3,
  CELL_NEARLY_SOLID = 4,
  CELL_BLANK = 5,
};

// A 16 x 16-dot block of one edge image: 16 rows, each a 16-bit value whose
// most significant bit is the leftmost pixel, stored little-endian (32 bytes).
struct EDGE_PATCH {
  uint8_t rows[32];
};
static_assert(sizeof(EDGE_PATCH) == 32);

// Kind mask bits of a half-cell: which edge patches it owns, in this order.
enum : uint8_t { PATCH_LEFT = 1, PATCH_RIGHT = 2, PATCH_TOP = 4, PATCH_BOTTOM = 8 };

// The feature pass's work record (80 bytes in the stored layout).
struct FTR_WORK {
  int16_t cols;              // image width / 8
  int16_t rows;              // image height / 8
  FTR_CELL* cells;           // cols x rows, row by row
  CELL_CLASS* classes;       // cols x rows, row by row
  int16_t half_cols;         // cols / 2
  int16_t half_rows;         // rows / 2
  EDGE_PATCH** patch_table;  // half_cols x half_rows: a half-cell's first patch, or null
  uint8_t* kind_masks;       // half_cols x half_rows PATCH_* masks
  EDGE_PATCH* patch_area;    // the patches, half-cell after half-cell, in mask-bit order
  uint32_t patch_bytes;      // 32 x number of patches
  TRW_IMAGE image_a;         // the cleaned form image
  TRW_IMAGE image_b;         // spare image record
};
