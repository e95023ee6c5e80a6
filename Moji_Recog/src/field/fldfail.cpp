// What the driver does with fields it cannot read, or that a loaded
// recogniser would read: the fallback boxes of a failed field, the CCB
// reset and the rejected box of a field, the availability marking, and the
// five recogniser passes as they run while their libraries are absent.
// Also the retry of doubtful characters and the mixed-field reading.
#include <algorithm>
#include <cstring>

#include "Moji_Recog/src/field/fldrcg.h"
#include "Moji_Recog/src/glyphcore.h"
#include "Moji_Recog/src/glyphcore_helpers.h"
#include "Moji_Recog/src/tagen/tagen.h"

namespace glyphcore {

void fallback_ccb_boxes(CCB* first, int left_x, int right_x, int centre_y, int height, int positions,
                        const int16_t* skew, size_t skew_entries, uint8_t bar_reject) {
  if (first == nullptr || positions <= 0) return;
  const int top = centre_y - height / 2;
  const int width = (right_x - left_x) / positions + 1;
  int x = left_x, y = top;
  CCB* out = first;
  for (CCB* c = first;; ++c) {
    const bool last = (c->state & kCcbLastOfField) != 0;
    if ((c->state & kCcbExtraPosition) == 0) {
      if (out != c) *out = *c;
      out->state = static_cast<uint16_t>((out->state & ~kCcbLastOfField) | 0x8010);
      out->image_state |= kPosNominal;
      out->position = static_cast<uint16_t>(out - first + 1);
      out->decided_count = 0;
      if ((out->kind & 0x30) != 0) {
        const uint16_t box[4] = {static_cast<uint16_t>(std::max(x, 0)), static_cast<uint16_t>(std::max(y, 0)),
                                 static_cast<uint16_t>(width), static_cast<uint16_t>(height)};
        std::memcpy(out->cell, box, sizeof box);
        std::memcpy(out->ink, box, sizeof box);
        x += width;
        const size_t col = static_cast<size_t>(std::max(0, x - left_x) / 16);
        y = top + (skew != nullptr && col < skew_entries ? skew[col] : 0);
      } else if ((out->kind & 0x08) != 0) {
        out->decided_count = 1;
        out->decided[0].code = bar_reject;
      }
      ++out;
    }
    if (last) break;
  }
  if (out != first) (out - 1)->state |= kCcbLastOfField;
}

void ccb_reset(CCB& c) {
  c.state &= 0x1B00;
  c.mode &= 0x230C;
  c.spare4 = c.image_state = c.cut_work1 = c.cut_work2 = c.spare18 = 0;
  std::memset(c.ink, 0, sizeof c.ink + sizeof c.norm_box);
  c.image_row_bytes = c.cut_value = c.history = c.step = 0;
  c.decided_count = c.alt_count = c.output_count = 0;
  std::memset(c.decided, 0, 80);
  std::memset(&c.raw, 0, 656);
  std::memset(c.image, 0, sizeof c.image);
  c.image_state |= kPosBlank;
}

namespace {

void field_box(const FLDFMT& f, uint16_t (&box)[4]) {
  const FLDFMT_POINT(&p)[4] = f.corners;
  const int x0 = std::min(p[0].x, p[1].x), y0 = std::min(p[0].y, p[2].y);
  const int x1 = std::max(p[2].x, p[3].x), y1 = std::max(p[1].y, p[3].y);
  box[0] = static_cast<uint16_t>(x0);
  box[1] = static_cast<uint16_t>(y0);
  box[2] = static_cast<uint16_t>(std::max(x1 - x0 + 1, 1));
  box[3] = static_cast<uint16_t>(std::max(y1 - y0 + 1, 1));
}

template <class F>
void each_ccb(FLDFMT& f, F&& fn) {
  if (f.first_ccb == nullptr) return;
  for (uint16_t i = 0; i < f.positions && i < kFieldPositionLimit; ++i) fn(f.first_ccb[i]);
}

}  // namespace

void field_reject_boxes(FLDFMT* chain, int n) {
  for (FLDFMT* f = chain; f != nullptr && n != 0; f = f->next, n = n > 0 ? n - 1 : n) {
    uint16_t box[4];
    field_box(*f, box);
    each_ccb(*f, [&](CCB& c) {
      ccb_reset(c);
      c.state |= 0x8010;
      c.image_state = static_cast<uint16_t>((c.image_state & ~kPosBlank) | kPosNominal);
      std::memcpy(c.cell, box, sizeof box);
      std::memcpy(c.ink, box, sizeof box);
    });
  }
}

void field_reject_box_plain(FLDFMT* f) {
  uint16_t box[4];
  field_box(*f, box);
  each_ccb(*f, [&](CCB& c) {
    ccb_reset(c);
    std::memcpy(c.cell, box, sizeof box);
    std::memcpy(c.ink, box, sizeof box);
    c.state |= kCcbDecided;
  });
}

void fld_mark_availability(FLDFMT** list, uint16_t suppress) {
  // Every loaded recogniser counts as absent: the fields get the "wanted"
  // bits, never "present".
  auto give = [&](FLDFMT* f, uint16_t bits) { f->options |= static_cast<uint16_t>(bits & ~suppress); };
  for (FLDFMT** p = list; *p != nullptr; ++p) {
    FLDFMT* f = *p;
    if (!fld_enabled(*f)) continue;
    if (fld_plain_kanji(*f))
      for (FLDFMT* c = f; c != nullptr; c = c->next) give(c, kWantClassread);
    if (fld_free_pitch(*f))
      for (FLDFMT* c = f; c != nullptr; c = c->next) give(c, kWantLoosehand);
    if (fld_overmark(*f) && f->group_pos <= 1) {
      give(f, kWantMarksense);
      for (FLDFMT* c = f->next; c != nullptr && c->overmark_group == f->overmark_group; c = c->next)
        give(c, kWantMarksense);
    }
  }
}

int pass_printed_kanji(FLDFMT** list) {
  // INKKANJI is absent: its fields become rejected boxes.
  for (FLDFMT** p = list; *p != nullptr; ++p)
    if (judge_typeknj_field(*p, 0) != 0) field_reject_boxes(*p, 1);
  return 1;
}

int pass_overmark(FLDFMT** list) {
  // MARKSENSE is absent: every overmark position is written as rejected,
  // with no candidate.
  int written = 0;
  for (FLDFMT** p = list; *p != nullptr; ++p) {
    FLDFMT* f = *p;
    if (!fld_overmark(*f)) continue;
    uint16_t box[4];
    field_box(*f, box);
    each_ccb(*f, [&](CCB& c) {
      c.state |= kCcbRejected | kCcbDecided;
      c.decided_count = 0;
      c.mode |= 0x4000;
      c.cut_work1 |= 0x0040;
      std::memcpy(c.cell, box, sizeof box);
      std::memcpy(c.ink, box, sizeof box);
    });
    ++written;
  }
  return written;
}

int pass_context(CCB*, uint32_t) { return 0; }

int pass_free_pitch(FLDFMT** list, uint32_t) {
  // LOOSEHAND is absent: its chains become rejected boxes, without an
  // error record.
  for (FLDFMT** p = list; *p != nullptr; ++p)
    if (fld_free_pitch(**p)) field_reject_boxes(*p, 1);
  return 0;
}

int pass_classread(FLDFMT**, uint32_t) { return 0; }

uint32_t field_retry(CCB* ccbs, const IMGDESC* image) {
  (void)ccbs, (void)image;
  ocr_log(7, kLogRetry, 0, 0);
  return 0;
}

uint32_t mixed_field_read(FLDFMT* field, CCB* ccbs, const IMGDESC* image, uint16_t option) {
  (void)field, (void)ccbs, (void)image, (void)option;
  return 0;
}

}  // namespace glyphcore
