/*
 * Makes chosen page records members of overmark group 1. The group keeps a byte-order copy of the
 * page image and a view of it at the page's dpi. Each record gets one block that reads that view,
 * plus a pointer to its printed code, so the group must outlive the recognition call.
 */
#include "Moji_Recog/src/tests/overmarkpage.h"

#include <algorithm>

namespace gctest {

void attach_overmark_group(FieldPage& page, const std::vector<size_t>& units, const std::vector<uint16_t>& printed,
                           OvermarkGroup& out) {
  out.bytes = page.image.to_byte_order();
  out.view = TRW_IMAGE{out.bytes.bits.data(), out.bytes.width, out.bytes.height,
                       static_cast<int32_t>(out.bytes.stride), static_cast<uint32_t>(page.dpi),
                       static_cast<uint32_t>(page.dpi)};
  // Only the shortest of the two lists and the four units is attached. For example, five units and
  // three codes attach three records, and the rest keep their settings.
  const size_t n = std::min({units.size(), printed.size(), OvermarkGroup::kUnits});
  for (size_t k = 0; k < n; ++k) {
    FLDFMT& f = *page.records[units[k]];
    out.printed[k] = printed[k];
    f.overmark_group = 1;
    f.group_pos = static_cast<uint16_t>(k + 1);
    f.char_flags |= 0x0002;
    // The record points into the group, not at the caller's vector, so `printed` may go away after
    // the call while `out` may not.
    f.ccb_values = &out.printed[k];
    out.blocks[k].work_image = &out.view;
    out.blocks[k].thres = 5;
    // Every block allows one mark, so two marked units in a group are not both accepted as codes.
    out.blocks[k].markcnt = 1;
    f.overmark_block = &out.blocks[k];
  }
}

}  // namespace gctest
