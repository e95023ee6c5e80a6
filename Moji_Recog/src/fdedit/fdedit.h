// Field result edit (internal): the CCBs of one recognised field become its
// FLDRSLT in the caller's buffer, in the normal form (one 52-byte record per
// output character) or in the compact form that the data editor reads.
//
// Index
//   record     FLDEDT_REC (what the field driver hands over per field)
//   entries    fldedt_ctl, fldedt_all_reject
//   marks      FLDEDT_MARKDEF (the part of a mark definition read here)
#pragma once
#include <cstddef>
#include <cstdint>

#include "Moji_Recog/src/fldfmt.h"

// The edit record. The driver fills it once per call and updates it per
// field; fldedt_ctl advances `out` and lowers `room` by what it wrote.
struct FLDEDT_REC {
  uint8_t mode;               // output code of the field ('A', 'E', 'J', 'S'; other
                              // letters: internal codes), 0 for the compact form
  uint8_t* out;               // where the field's result goes
  uint32_t room;              // bytes left at `out`
  CCB* ccbs;                  // the field's first CCB
  uint16_t positions;         // FLDFMT positions
  uint16_t outputs;           // FLDFMT outputs
  // Header sizes of the compact and the normal form. The compact header
  // holds a pointer, so its real size is used, never its 32-bit size.
  uint16_t compact_header = sizeof(FLDRSLT_COMPACT);
  uint16_t normal_header = sizeof(FLDRSLT_HDR);
  uint16_t kind;              // FLDFMT kind word (kind byte and +7)
  uint16_t cut_flags;         // FLDFMT cut_flags
  uint8_t space = 0x40;       // the one-byte space
  uint8_t all_ones = 0xFF;
  uint16_t digit_category;    // fld_paratbl_data row 0: a digit category
  uint16_t digit_exclude;     // fld_paratbl_data row 1: categories that are not digits
  const uint8_t* code_table;  // character-code table (928 bytes)
  const uint8_t* hw_kinds;    // its handwritten code-kind part (+32)
  const uint8_t* out_values;  // its output values (+544)
  const void* kind_def;       // FLDFMT kind_def (the mark definition of mark fields)
  const IMGDESC* image;
};

// The mark definition as the result edit reads it: the mark code and the
// row count, and for mark code 0x40 the code list of the rows.
using FLDEDT_MARKDEF = MARKDEF;

namespace glyphcore {
// Status codes of the result edit (log id 0x8761).
inline constexpr uint32_t kFdNoRoom = 0xB007FFFF;
inline constexpr uint32_t kFdOtherKind = 0xB007FFF7;
inline constexpr uint32_t kFdNoCandidates = 0xB007FFF8;
inline constexpr uint32_t kFdNoCodeList = 0xB007FFFB;
inline constexpr uint32_t kFdNoCodeTable = 0xB00700FD;
inline constexpr uint32_t kFdNoKindTable = 0xB00700FC;
inline constexpr uint32_t kFdTooManyPositions = 0xB00700FE;
inline constexpr uint32_t kFdNoMarkDef = 0xB00700FA;
inline constexpr uint16_t kFdPositionLimit = 140;
}  // namespace glyphcore

// Edits the field's CCBs into its result at rec->out. 0, or a status code
// (recorded in the error ring with the failing CCB's 2048 bytes).
uint32_t fldedt_ctl(FLDEDT_REC* rec);

// The all-reject result of `positions` records at `out`: {8 + 52 n, n} and
// n zeroed records with byte +0 = 2. Answers the bytes written, or 0 when
// the room does not hold them all (nothing is then written).
uint32_t fldedt_all_reject(uint8_t* out, uint32_t room, uint32_t positions);
