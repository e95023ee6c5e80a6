// MARKSENSE stand-in: the product's outside mark library (libmarksense.so).
//
// The page library hands it the mark fields of a page in one call of
// trw_chkovrmrks: one mark-information record per field, one rectangle entry
// per reading rectangle, each with the rectangle's corners on the aligned
// page. The library judges every rectangle and writes its verdict into the
// entry; it keeps no pointer after it returns.
//
// The records below cross between the page library, the recognition library
// and this one, so their one copy is this header. They are native structs
// in their documented field order; the offsets quoted in the comments are
// those of the 32-bit layout, which the static_asserts check where pointers
// allow (with 8-byte pointers every field after a pointer moves along).
//
// How the stand-in judges a box, and what it leaves out, is said at
// trw_chkovrmrks below.
#pragma once
#include <cstddef>
#include <cstdint>

#include "pagematch/trw.h"
#include "platform/export.h"

#if defined(MARKSENSE_BUILD)
#define MARKSENSE_API QUORREL_EXPORT
#else
#define MARKSENSE_API QUORREL_IMPORT
#endif

// Mark-field attributes (the field's attribute word).
inline constexpr uint16_t kMarkAttrCheck = 1;   // CHECK
inline constexpr uint16_t kMarkAttrRound = 2;   // ROUND
inline constexpr uint16_t kMarkAttrNumber = 4;  // NUMBER

// Mark states the library writes into a rectangle entry.
inline constexpr uint8_t kMarkStateOff = 0;       // not marked
inline constexpr uint8_t kMarkStateOn = 1;        // marked
inline constexpr uint8_t kMarkStateReject = 2;    // rejected
inline constexpr uint8_t kMarkStateOnAlt = 4;     // marked (the product's other form)

// A corner on the aligned page.
struct TRW_MRKPOINT {
  uint16_t x;
  uint16_t y;
};

// One reading rectangle of a mark field (64 bytes, zeroed when allocated).
struct TRW_MRKRECT {
  TRW_MRKPOINT corner[4];  // +0  top-left, bottom-left, bottom-right, top-right
  uint32_t markinf1;       // +16 first mark information (blank share, per mille)
  uint32_t markinf2;       // +20 second mark information
  uint8_t state;           // +24 written by the library: 0 off, 1 or 4 on, 2 rejected
  uint8_t spare25;         // +25
  uint16_t value;          // +26 written by the library
  uint8_t spare28[36];     // +28 0, left to the library
};
static_assert(sizeof(TRW_MRKRECT) == 64, "the rectangle entry is 64 bytes");
static_assert(offsetof(TRW_MRKRECT, corner) == 0);
static_assert(offsetof(TRW_MRKRECT, markinf1) == 16);
static_assert(offsetof(TRW_MRKRECT, markinf2) == 20);
static_assert(offsetof(TRW_MRKRECT, state) == 24);
static_assert(offsetof(TRW_MRKRECT, value) == 26);
static_assert(offsetof(TRW_MRKRECT, spare28) == 28);

// One mark field (28 bytes in the 32-bit layout).
struct TRW_MRKINFO {
  uint16_t seq;         // +0  the field's output sequence number
  uint16_t markcnt;     // +2  mark count (0: any number of marks)
  uint16_t rectcnt;     // +4  number of rectangle entries
  uint16_t attr;        // +6  CHECK 1, ROUND 2, NUMBER 4
  uint16_t thres;       // +8  threshold, 0 to 10 (5 neutral)
  uint16_t spare10;     // +10 not set
  TRW_MRKRECT* rects;   // +12 the rectangle entries
  uint32_t markform1;   // +16 first mark form value
  uint32_t markform2;   // +20 second mark form value
  uint32_t result;      // +24 0 when built; 1 when the library rejects the field
};
static_assert(offsetof(TRW_MRKINFO, seq) == 0);
static_assert(offsetof(TRW_MRKINFO, markcnt) == 2);
static_assert(offsetof(TRW_MRKINFO, rectcnt) == 4);
static_assert(offsetof(TRW_MRKINFO, attr) == 6);
static_assert(offsetof(TRW_MRKINFO, thres) == 8);
static_assert(offsetof(TRW_MRKINFO, spare10) == 10);
static_assert(offsetof(TRW_MRKINFO, rects) == (sizeof(void*) == 4 ? 12 : 16));
static_assert(offsetof(TRW_MRKINFO, markform1) == offsetof(TRW_MRKINFO, rects) + sizeof(void*));
static_assert(offsetof(TRW_MRKINFO, markform2) == offsetof(TRW_MRKINFO, markform1) + 4);
static_assert(offsetof(TRW_MRKINFO, result) == offsetof(TRW_MRKINFO, markform1) + 8);
static_assert(sizeof(TRW_MRKINFO) == (sizeof(void*) == 4 ? 28 : 40),
              "the mark-information record is 28 bytes with 4-byte pointers");

// The overmark block of one field record of an overmark field (44 bytes in
// the 32-bit layout). The recognition library hands it to the library's
// overmark routine while it reads the field.
struct TRW_OVMKBLK {
  const TRW_IMAGE* cur_image;   // +0  view of the current page (null when none)
  const TRW_IMAGE* work_image;  // +4  view of the working page
  const TRW_PARAM* param;       // +8  the sheet matcher's parameter block
  uint32_t pagemark_form;       // +12 the form's page-mark form value
  uint32_t markform1;           // +16 the field's first mark form value
  uint32_t markform2;           // +20 the field's second mark form value
  uint32_t zero;                // +24 0
  uint32_t markinf1;            // +28 the rectangle's first mark information
  uint32_t markinf2;            // +32 the rectangle's second mark information
  uint16_t markcnt;             // +36 the field's mark count
  uint16_t rectcnt;             // +38 the field's number of valid rectangles
  uint16_t attr;                // +40 CHECK 1, ROUND 2, NUMBER 4
  uint16_t thres;               // +42 the field's threshold
};
static_assert(offsetof(TRW_OVMKBLK, cur_image) == 0);
static_assert(offsetof(TRW_OVMKBLK, work_image) == sizeof(void*));
static_assert(offsetof(TRW_OVMKBLK, param) == 2 * sizeof(void*));
static_assert(offsetof(TRW_OVMKBLK, pagemark_form) == 3 * sizeof(void*));
static_assert(offsetof(TRW_OVMKBLK, markform1) == 3 * sizeof(void*) + 4);
static_assert(offsetof(TRW_OVMKBLK, markform2) == 3 * sizeof(void*) + 8);
static_assert(offsetof(TRW_OVMKBLK, zero) == 3 * sizeof(void*) + 12);
static_assert(offsetof(TRW_OVMKBLK, markinf1) == 3 * sizeof(void*) + 16);
static_assert(offsetof(TRW_OVMKBLK, markinf2) == 3 * sizeof(void*) + 20);
static_assert(offsetof(TRW_OVMKBLK, markcnt) == 3 * sizeof(void*) + 24);
static_assert(offsetof(TRW_OVMKBLK, rectcnt) == 3 * sizeof(void*) + 26);
static_assert(offsetof(TRW_OVMKBLK, attr) == 3 * sizeof(void*) + 28);
static_assert(offsetof(TRW_OVMKBLK, thres) == 3 * sizeof(void*) + 30);
static_assert(sizeof(TRW_OVMKBLK) == 3 * sizeof(void*) + 32,
              "the overmark block is 44 bytes with 4-byte pointers");

// How the stand-in judges (trw_chkovrmrks).
//
// For each rectangle entry it counts the black pixels of `work` inside the
// quadrilateral of the entry's four corners and takes their share of the
// quadrilateral's pixels, in per mille, so that the same mark gives the same
// share either way:
//   - when the entry's first mark information is not 0 it is the blank
//     form's share of the same quadrilateral (per mille, recorded when the
//     form is saved); the added share is the page's share less that one;
//   - when it is 0, the quadrilateral is first shrunk toward its centre by
//     the inset (per cent of its size on each side) before the black pixels
//     are counted, so that a printed box border does not count, and the
//     whole share counts as added.
// The added share is then held against two limits: at or above the upper
// one the entry is marked (state 1), at or below the lower one not marked
// (state 0), between them rejected (state 2). The entry's value is the
// added share in per cent.
//
// A thin stroke that goes round the box, a ring of a fine pen around the
// label, adds less ink than the printed border's scanned thickness varies
// by, so the share alone misses it. An entry is therefore also marked when
// ink crosses at least kMarkBandCover per mille of the box's rows in its
// left and right bands and of its columns in its top and bottom bands (the
// outer kMarkBandWidth per cent of each side), counted after the border is
// taken away: dots of columns and rows in the outer kMarkBandOuter per cent
// that, three neighbouring lines together, run along kMarkBandLine per cent
// of the box (a border slanting on a turned page), and a margin of
// kMarkBandMargin per cent along each edge. A printed label in the middle
// of the box, a speck or a short stray line end crosses few rows and
// columns there; a label that reaches into all four bands would count as
// ink too, so a box's label must keep to its middle. Boxes smaller than
// kMarkBandMinSide dots are judged by their share alone.
//
// Limits and inset: 40 and 15 per mille and 15 per cent, unless the
// parameter block's markrcg_para words 0, 1 and 2 give others (not 0). The
// field's threshold (0 to 10, 5 neutral; above 10 counts as 10) scales both
// limits by (5 + threshold) / 10: a higher threshold wants more ink.
//
// A record's result word becomes 1 when one of its entries is rejected, or
// when more entries are marked than its mark count allows (0: any number).
//
// CHECK, ROUND and NUMBER fields are judged alike. Left out: the current
// page (`cur` may be null and is not used), the page-mark form value, the
// mark form values and the second mark information, which are carried and
// not used; the overmark routine, which the recognition library's overmark
// pass brings; any judging of a mark's shape.
inline constexpr int kMarkUpperDefault = 40;  // per mille
inline constexpr int kMarkLowerDefault = 15;  // per mille
inline constexpr int kMarkInsetDefault = 15;  // per cent of the size, each side
inline constexpr int kMarkBandCover = 500;    // per mille of rows and of columns
inline constexpr int kMarkBandWidth = 30;     // per cent of the size, each side
inline constexpr int kMarkBandOuter = 20;     // per cent: where border lines are looked for
inline constexpr int kMarkBandLine = 60;      // per cent of the box a border line runs along
inline constexpr int kMarkBandMargin = 6;     // per cent of the size, each side
inline constexpr int kMarkBandMinSide = 12;   // dots

extern "C" {

// Judges every rectangle entry of every record of `list` (NULL-terminated)
// on `work`, the aligned page in byte order, as said above; `param` may be
// null. Answers 0, or TRW_ERR_INTERNAL with nothing written when `work` or
// `list` is missing or bad, or a record with entries has no entry array.
MARKSENSE_API TRW_STATUS trw_chkovrmrks(const TRW_IMAGE* cur, const TRW_IMAGE* work,
                                        TRW_MRKINFO** list, const TRW_PARAM* param,
                                        int32_t pagemark_form);

}  // extern "C"

// ---------------------------------------------------------------------------
// The overmark entry
// ---------------------------------------------------------------------------
// The recognition library hands over an overmark group: its head field
// record and the records chained after it with the same group number
// (FLDFMT `next`, `overmark_group`), each with its overmark block (FLDFMT
// `overmark_block`, a TRW_OVMKBLK), its quadrilateral (`corners`) and the
// expected code of each position (`ccb_values`). The entry writes one
// 32-bit result per position, in chain order, into `results` (`count`
// of them at most) and answers a status, 0 for success.
//
// The stand-in divides each field's quadrilateral into as many equal cells
// as the field has positions and measures the black share of each cell on
// the block's working-page view (byte order), inside an inset. A cell whose
// share reaches the marked share gives the position's expected code, one
// at or below the empty share gives 0, one between gives 0x80000000. The
// block's threshold (0 to 10, 5 neutral) moves both shares by
// kOvermarkThresholdStep per step, upwards for higher thresholds. When the
// group has more marked cells than the head block's mark count allows (0:
// any number), every marked cell gives 0x80000000. It leaves out the
// current page, the sheet matcher's parameters, the mark form values and
// the mark information, which it does not read.
struct FLDFMT;
inline constexpr uint32_t kOvermarkOnShare = 25;       // percent of the cell
inline constexpr uint32_t kOvermarkOffShare = 8;       // percent of the cell
inline constexpr uint32_t kOvermarkThresholdStep = 2;  // percent per step from 5
inline constexpr uint32_t kOvermarkInset = 15;         // percent of a cell's side, each side
inline constexpr uint32_t kOvermarkDoubtful = 0x80000000u;

extern "C" {
MARKSENSE_API uint32_t Vesk_overmark_main(FLDFMT* head, uint32_t* results, uint32_t count);
}  // extern "C"

// ---------------------------------------------------------------------------
// The definition editor's entry: recording the blank form's mark information.

class CTBFMT_HEAD;

// A rectangle in image dots (the Win32 RECT's four words).
struct MRK_RECT {
  int32_t left;
  int32_t top;
  int32_t right;
  int32_t bottom;
};

extern "C" {

// Records, for each reading rectangle of each mark field of `model`, the
// blank form's share of black dots inside the rectangle (inclusive corners),
// in per mille rounded to the nearest, as the rectangle's first mark
// information (MARK_INF1). trw_chkovrmrks subtracts that share from what it
// measures on a filled page, so a printed box border or label does not count
// as a mark.
//
// `bits` is the blank form in byte order (first dot in the high bit of its
// byte, 1 = black, top line first), `line_bytes` bytes a line: the editor's
// work copy. The call carries no height: the editor holds every reading
// rectangle inside the image before it calls. Columns past the line's dots
// count as white.
//
// Left out: the second mark information stays as it is; the mark forms, the
// page mark and `anchors` (the positioning frames, `count` of them) are read
// and not used; the densities are carried. No result. A null model or image
// does nothing.
MARKSENSE_API void Vesk_Mark_InfMk(CTBFMT_HEAD* model, const uint8_t* bits, uint32_t line_bytes, uint16_t x_dpi,
                                   uint16_t y_dpi, const MRK_RECT* anchors, int32_t count);

}  // extern "C"
