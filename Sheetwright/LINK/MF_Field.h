// The records the field engine hands between its operations, and what a new
// field of each kind gets.
//
// Nothing here is stored: the records are native structs with named
// fields. The reading-order sorts are member templates of the view over any
// record with a `rect` member (LINK/MF_Field.cpp instantiates them).
#pragma once
#include <cstddef>
#include <cstdint>

#include "Sheetwright/LINK/MF_Frame.h"

namespace sheetwright {

// One selected reading area collected for a new field; `rect` in dots.
struct AREA_ENTRY {
  uint16_t no = 0, chars = 0, kind = 0;
  uint32_t free_entry = 0;
  CRect rect;
};

// A field proposed by the region settings: its proposal number, character
// count, kind value, free-entry flag and rectangle in dots.
struct AUTO_FIELD_REC {
  uint16_t no = 0, chars = 0, kind = 0;
  uint32_t free_entry = 0;
  CRect rect;
};

// A cell of a proposed field: the proposal number and the rectangle in dots.
struct AUTO_CELL_REC {
  uint16_t no = 0;
  CRect rect;
};

// What a new field of one kind gets in the model.
struct FieldKindInfo {
  uint32_t kind;
  uint16_t field_type;  // RECOG 1, MARK 2, IMAGE 4
  uint16_t attr;
  uint16_t rect_type;
  const char* prefix;
  int counter;  // index of the kind's default-name counter
};

// The row of a kind (1-5 and 10); null for any other value.
const FieldKindInfo* FindFieldKind(uint32_t kind);

// The number of default-name counters, one per kind.
inline constexpr int kNameCounters = 6;

// Rectangle type of a single free-entry handwritten ANKS rectangle.
inline constexpr uint16_t kFreeHandAnk = 2;

}  // namespace sheetwright

namespace sheetwright {

// One record of the undo buffer: the operation (0 areas deleted, 1 one area
// moved or sized, 2 copies placed, 3 new area drawn), the frame list, the
// frame's display rectangle and the zoom divisor it was taken at, and for a
// move the frame itself.
struct UNDO_REC {
  uint32_t op = 0;
  uint32_t list = 0;
  int16_t left = 0, top = 0, right = 0, bottom = 0;
  uint16_t divisor = 1;
  CFrameRec* frame = nullptr;
  uint64_t serial = 0;
};
inline constexpr size_t kUndoRecords = 4000;

// The most anchor patterns a definition holds.
inline constexpr size_t kMaxAnchorPatterns = 20;

}  // namespace sheetwright
