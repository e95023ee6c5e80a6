// Field data editor (internal): under an edit header (RCGHDR) the compact
// result of each field becomes fixed-length data items in the caller's
// buffer, each behind a status byte, with blank handling, character-count
// tests, check digits and decimal calculations in registers kept across
// fields.
//
// Index
//   records    DTEDIT_ITEM, DTEDIT_REGISTER, operation codes
//   entry      dtedit_field
//   helpers    dtedit_check_digit (for tests and tools)
//
// The edit items (FLDFMT edit_items, edit_count of them) and the parameter
// data (RCGHDR edit_params) are the caller's and come without a size: a
// parameter record is 16 bytes at the item's offset, read byte by byte.
//
// Parameter record:
//   +0  position of the item in the field's characters
//   +1  its length
//   +2  blank handling: bit 0 remove blanks; bit 3 then keep one blank
//       between groups; bit 2 keep blank runs between groups (bits 2 and 3
//       together are refused); bit 1 close up to the left (left-justified),
//       else to the right; bit 4 remaining blanks become the digit 0;
//       bits 1-0 = 1 pads on the left (right-justified)
//   +3  checks: bit 0 an all-blank text fails; bit 1 an empty text passes
//       the count test; bit 2 a blank inside the text fails; bit 3 a text
//       changed by the blank handling fails; bit 4 the count is an upper bound
//   +4  required count of non-blank characters (0 = no test)
//   +5  bit 7 a calculation is present; bit 2 an all-blank text skips the
//       calculation and the check digit
//   +6  check-digit method (high nibble) and flags (low nibble): bit 0 the
//       remainder is the check digit; bit 1 a product above 9 adds its two
//       digits; bit 2 the check digit comes first; bit 3 the weights start
//       at the first digit
//   +7  high nibble: weight count 1..9; +7 low .. +11: the weights, the
//       last weight in the low nibble of +11
//   +12 operation (high nibble) and comparison condition (low nibble)
//   +13, +14, +15 register numbers r1, r2, r3
//
// Operations of +12 (high nibble), on the item's value v:
//   1 store        r1 = v
//   2 add          r1 = r1 + v
//   3 subtract     r1 = r1 - v
//   4 multiply     r1 = r1 x v
//   5 accumulate   r3 = r1 + r2
//   6 write back   the item's text becomes r1 (right-aligned digits)
//   7 compare      r1 against r2 by the condition: 1 and 7 equal, 6 and 8
//                  unequal, 2 less, 3 less or equal, 4 greater, 5 greater
//                  or equal; a comparison with an empty register passes
// Any other operation fails the call with 0xA007E248, a comparison
// condition outside 1..8 with 0xA007E24A.
//
// Registers: the work area at RCGHDR editor_work holds 256 registers of 16
// bytes (a register number is a byte): 15 zoned decimal digits (EBCDIC
// 0xF0-0xF9, a blank read as 0xF0), the sign in the zone of the last digit
// (0xD0 negative), byte 15 = 1 when the register holds a value. A result
// that needs more than 15 digits fails the item's check and leaves the
// register as it was.
#pragma once
#include <cstdint>

#include "Moji_Recog/src/fldfmt.h"

// An edit item (16 bytes).
struct DTEDIT_ITEM {
  uint8_t flags;         // bit 7 continues the previous item; bit 1 converted
                         // candidates; bits 4-2 type: 0 one-byte text, 4 and
                         // 16 numeric, 8 two-byte text
  uint8_t length;        // output length of the item
  uint8_t spare2;
  uint8_t check_mask;    // ANDed with RCGHDR check_mask: bit 0 check digit,
                         // bit 1 calculation, bit 2 count test, bit 3 blanks
  uint16_t param_offset; // offset of the parameter record; 0 = none
  uint8_t spare6[3];
  uint8_t options;       // bit 6 a numeric item is written as text
  uint8_t spare10;
  uint8_t plain_length;  // characters taken when there is no parameter record
  uint8_t spare12[4];
};
static_assert(sizeof(DTEDIT_ITEM) == 16);

inline constexpr int kDteditRegisters = 256;
inline constexpr int kDteditRegisterSize = 16;

namespace glyphcore {
// Status codes of the data editor (log id 0x8931).
inline constexpr uint32_t kDtOutsideField = 0xA007E310;
inline constexpr uint32_t kDtTooLong = 0xA007E308;
inline constexpr uint32_t kDtBadType = 0xA007E240;
inline constexpr uint32_t kDtNumericConverted = 0xA007E242;
inline constexpr uint32_t kDtBlankModes = 0xA007E246;
inline constexpr uint32_t kDtNoRoom = 0xA007E311;
inline constexpr uint32_t kDtBadCondition = 0xA007E24A;
inline constexpr uint32_t kDtBadOperation = 0xA007E248;
inline constexpr uint32_t kDtBadWeights = 0xA007E35C;
inline constexpr uint32_t kDtBadMethod = 0xA0070445;
}  // namespace glyphcore

// Edits one field's compact result (`result`, written by fldedt_ctl for
// `field`) into `out`. `code_table` is the character-code table (928
// bytes). Answers 0 with the bytes written in *written, or a status code
// (recorded in the error ring); a failed test only marks its item.
uint32_t dtedit_field(const FLDFMT* field, const FLDRSLT_COMPACT* result, RCGHDR* header,
                      const uint8_t* code_table, uint8_t* out, uint32_t room, uint32_t* written);

// The check-digit test of one digit string (EBCDIC digits) under the
// parameter record's bytes +6 .. +11: 0 and *passed, or a status code.
uint32_t dtedit_check_digit(const uint8_t* digits, uint32_t length, const uint8_t* method_and_weights,
                            bool* passed);
