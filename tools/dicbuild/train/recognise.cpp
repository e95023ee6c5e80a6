// Reading samples through tagen_rcg.
#include "tools/dicbuild/train/recognise.h"

#include <array>
#include <cstring>
#include <memory>

#include "Moji_Recog/src/fldfmt.h"
#include "Moji_Recog/src/tagen/tagen.h"
#include "tools/dicbuild/train/features.h"

namespace dicbuild {

Reading read_sample(DIC_LIST* context, const Sample& s, uint16_t category) {
  Reading out;
  const FieldImage f = field_image(s);
  if (f.width == 0) return out;
  const uint32_t kind = kind_of(s.kind);
  FLDFMT field{};
  field.field_no = 1;
  field.kind = static_cast<uint8_t>(kind);
  field.positions = 1;
  // Kanji fields without a category read every class of the whole-table
  // comparison (class-row bit 0x8000); a zero mask would finish the
  // character as empty.
  field.category = kind == 0x90 && category == 0 ? 0x8000 : category;
  field.strictness = 5;
  // Printed ANK is classified by dictionary features in the font of the
  // printed-ANK dictionaries (font bits 0x1C of the cutting flags).
  if (kind == 0x60) field.cut_flags = 0x001C;
  auto ccbs = std::make_unique<std::array<CCB, 5>>();
  std::memset(ccbs->data(), 0, sizeof(CCB) * 5);
  if (setup_ccb(ccbs->data(), &field, context, 1, nullptr) != 1) return out;
  CCB& c = (*ccbs)[0];
  c.ink[0] = static_cast<uint16_t>(f.x);
  c.ink[1] = static_cast<uint16_t>(f.y);
  c.ink[2] = static_cast<uint16_t>(f.width);
  c.ink[3] = static_cast<uint16_t>(f.height);
  IMGDESC image{};
  image.bits = reinterpret_cast<uint16_t*>(const_cast<uint8_t*>(f.packed.bits.data()));
  image.row_bytes = static_cast<uint16_t>(f.packed.stride);
  image.width = static_cast<uint16_t>(f.packed.width);
  image.height = static_cast<uint16_t>(f.packed.height);
  if (glyphcore::tagen_rcg(ccbs->data(), &image) != 0) return out;
  if (c.class_table == nullptr || c.raw.count == 0) {
    out.rejected = true;
    return out;
  }
  out.classified = true;
  for (uint32_t i = 0; i < c.raw.count && i < 20; ++i) {
    const CMP_CODETBL& row = c.class_table[c.raw.cand[i].row];
    Candidate k;
    k.code = glyphcore::tagen_row_code(kind, row);
    k.template_offset = row.template_offset;
    k.distance = c.raw.cand[i].distance;
    k.threshold = row.threshold;
    k.margin = row.margin;
    out.raw.push_back(k);
  }
  out.rejected = (c.state & glyphcore::kCcbRejected) != 0;
  if (kind == 0xA0 && !out.rejected) {
    // The handwritten decision skips the plain reject test; its own comes
    // later. Until then the test runs here at neutral strictness on the
    // library's raw candidates, with the first candidate's row thresholds.
    const CMP_CODETBL& first = c.class_table[c.raw.cand[0].row];
    out.rejected = glyphcore::tag_rjcchk(kind, c.raw.count, 5, first.threshold, first.margin, c.raw.cand,
                                         c.class_table) != 0;
  }
  return out;
}

}  // namespace dicbuild
