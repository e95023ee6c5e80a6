// The field recognition driver of GLYPHCORE (public): the entry through
// which the page API, or any outside caller, has the fields of one page read
// and gets each field's result in its buffer; the single-character reader;
// the printed-kanji field test; and the one-record wrapper of the driver.
//
// Index
//   driver      field_rcg_cntl, FIELD_RECOGNIZE_REQ,
//               Vesk_MojiRecog_Field_Recognize_Control
//   characters  Moji1_CCB_Recog
//   tests       judge_typeknj_field
//
// Records (FLDFMT, CCB, IMGDESC, RCGHDR, FLDRSLT) are in fldfmt.h, the
// context DIC_LIST in diclist.h.
#pragma once
#include <cstdint>

#include "Moji_Recog/src/fldfmt.h"
#include "Moji_Recog/src/glyphcore_export.h"

// The wrapper's record: the driver's arguments that a page caller gives.
struct FIELD_RECOGNIZE_REQ {
  FLDFMT** fields;   // null-terminated list of the page's field records
  DIC_LIST* dic;     // open recognition context
  void* buffer;      // result buffer
  uint32_t size;     // its bytes
};

extern "C" {

// Reads every field of `fields` (a null-terminated list; each record's
// `image` is the page's IMGDESC) with the open context `dic`.
//   ccbs    the caller's CCB area (the sum of all fields' positions plus 4
//           CCBs), or null: the driver takes one for the call.
//   buffer  the results, `size` bytes: each field's `result` (+128) points
//           at its FLDRSLT there (or, under an edit header, at its edited
//           data).
//   header  an edit header, or null (the page API passes null).
// Answers 0; 0xE0002800 when no field was recognised and none failed (the
// results are then not written); 0xE0002841 when a work area cannot be had.
// With an edit header these become 0xA0070A10 and 0xB0070A03, and a failing
// result write answers its code. Without an edit header a stop (the stop key
// bits, or a failing result write) writes every field's all-reject result
// and answers 0. A field that fails is still written, its positions
// rejected; its cause is in the error ring. The context's `field_work` word
// is 0 again when the call returns. Nothing is handed out.
GLYPHCORE_API uint32_t field_rcg_cntl(FLDFMT** fields, DIC_LIST* dic, CCB* ccbs, void* buffer,
                                      uint32_t size, RCGHDR* header);

// `field_rcg_cntl(fields, dic, null, buffer, size, null)` over the record.
// A null record answers 0xE0002841.
GLYPHCORE_API uint32_t Vesk_MojiRecog_Field_Recognize_Control(FIELD_RECOGNIZE_REQ* request);

// Reads `count` single, already cut characters from `first` on; each CCB
// holds its cell box and flags. `image` is the field image the boxes lie
// on, or null (a zeroed 240 x 240 dpi descriptor is used, and a CCB that
// needs pixels gets state bits 13 and 15). A CCB that cannot be read gets
// state bits 13 and 15; state bits 8, 9, 11 and 12 are put back as they
// were; the last CCB read gets bit 11. Always answers 0.
GLYPHCORE_API uint32_t Moji1_CCB_Recog(CCB* first, uint32_t count, DIC_LIST* dic, IMGDESC* image);

// 1 when the field is a printed-kanji field that INKKANJI reads: enabled,
// kind 0x50 and positions present; with `strict` non-zero its recognition
// flags (+19) must also have bit 0 clear. 0 otherwise (also for null).
GLYPHCORE_API int judge_typeknj_field(const FLDFMT* field, int strict);

}  // extern "C"
