// The field post-step: each kind's after-processing once a field has been
// cut and classified, and the check-box pass.
//
// Handwritten-ANK fields that may hold printed characters (cutting flags
// bit 5) are read both ways first, by the mixed-field reading.
#include "Moji_Recog/src/field/fldpost.h"
#include "Moji_Recog/src/common/param_row.h"
#include "Moji_Recog/src/ctl/params.h"
#include "Moji_Recog/src/field/fldrcg.h"
#include "Moji_Recog/src/glyphcore.h"
#include "Moji_Recog/src/glyphcore_helpers.h"
#include "Moji_Recog/src/recog/recanks.h"
#include "Moji_Recog/src/typeanks/typeanks.h"
#include "platform/bytes.h"

namespace glyphcore {
namespace {

constexpr int kLogPostStep = 0x870A;
constexpr uint16_t kCharCheckBox = 0x0010;   // per-character flag bit 4
constexpr uint16_t kCutPrintedEditor = 0x0080;  // FLDFMT +16 bit 7
constexpr uint8_t kAlreadyCut = 0x80;           // FLDFMT +24 bit 7
constexpr uint8_t kA5AfterProcessing = 0x02;    // class-record member, byte +0
constexpr int kSlotA5 = 5;

// True only when the first CCB's dictionary list has an A5 record, slot 5 of its map is larger
// than 32 bytes, and bit 1 of the record's first byte is set; a missing list or record answers
// false.
bool ank_after_processing(const CCB& first) {
  const DIC_LIST* dic = first.dic;
  return dic != nullptr && dic->a5 != nullptr && dic->map[kSlotA5].size > 32 &&
         (dic->a5[0] & kA5AfterProcessing) != 0;
}

}  // namespace

// Walks the CCBs up to the one flagged last of its field, and touches only those with the
// check-box flag: their top two state bits and mode bits 4 to 6 are cleared.
void fld_checkbox_pass(CCB* ccbs, const IMGDESC* image) {
  for (CCB* c = ccbs;; ++c) {
    if ((c->char_flags & kCharCheckBox) != 0) {
      c->state &= 0x3FFF;
      c->mode &= static_cast<uint16_t>(~0x0070);
      if ((c->image_state & kPosNominal) != 0) {
        bool found = false;
        // The cell must be non-empty and inside the image: a cell at x 100 of width 20 passes on
        // an image 120 wide (100+20 ≤ 120), but width 21 does not.
        if (image != nullptr && image->bits != nullptr && c->cell[2] != 0 && c->cell[3] != 0 &&
            static_cast<uint32_t>(c->cell[0]) + c->cell[2] <= image->width &&
            static_cast<uint32_t>(c->cell[1]) + c->cell[3] <= image->height) {
          uint16_t x0 = c->cell[0], y0 = c->cell[1];
          // The corners are inclusive, so that cell gives x1 = 119; the box is read back as the
          // ink box only when moji_kukei answers 1.
          uint16_t x1 = static_cast<uint16_t>(c->cell[0] + c->cell[2] - 1);
          uint16_t y1 = static_cast<uint16_t>(c->cell[1] + c->cell[3] - 1);
          found = moji_kukei(image->bits, image->row_bytes, &x0, &y0, &x1, &y1) == 1;
          if (found) {
            c->ink[0] = x0;
            c->ink[1] = y0;
            c->ink[2] = static_cast<uint16_t>(x1 - x0 + 1);
            c->ink[3] = static_cast<uint16_t>(y1 - y0 + 1);
          }
        }
        if (found) {
          c->image_state &= static_cast<uint16_t>(~(kPosNominal | kPosBlank));
        } else {
          // With no ink found, or no image to search, the nominal position becomes blank.
          c->image_state = static_cast<uint16_t>((c->image_state | kPosBlank) & ~kPosNominal);
        }
      } else {
        c->image_state &= 0x07FF;
      }
    }
    if ((c->state & kCcbLastOfField) != 0) break;
  }
}

uint32_t fld_post_step(FLDFMT* field, CCB* ccbs, const IMGDESC* image) {
  if (field == nullptr || ccbs == nullptr || field->positions == 0) return 0;
  ocr_log(7, kLogPostStep, 0, 0);
  uint32_t rc = 0;
  // The low two bits of the kind are masked, so kinds 0x60 to 0x63 share one case; each later pass
  // runs only while rc is still 0.
  switch (field->kind & 0xFC) {
    case 0x60:
      if ((field->cut_flags & kCutPrintedEditor) != 0 && (field->cut_state & kAlreadyCut) == 0)
        rc = type_edit(ccbs);
      if (rc == 0) fld_checkbox_pass(ccbs, image);
      break;
    case 0x90:
      if ((ccbs[0].image_state & kPosNominal) == 0) knj_post_process(ccbs, image);
      break;
    case 0xA0:
      // The last argument is the little-endian 16-bit value at byte 16 of parameter row 7.
      rc = mixed_field_read(field, ccbs, image, le16(fld_paratbl_data.data() + 7 * kParamRowSize + 16));
      if (rc == 0 && ank_after_processing(ccbs[0])) rc = recanks_af(ccbs);
      if (rc == 0) fld_checkbox_pass(ccbs, image);
      break;
    default:
      break;
  }
  ocr_log(0, kLogPostStep, 0x80, static_cast<int32_t>(rc));
  return rc;
}

}  // namespace glyphcore
