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
  SampleField sf;
  if (!sample_field(s, category, context, sf)) return out;
  const uint32_t kind = kind_of(s.kind);
  CCB& c = sf.ccb();
  if (glyphcore::tagen_rcg(sf.ccbs->data(), &sf.image) != 0) return out;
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
