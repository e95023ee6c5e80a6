// Vesk_Mark_InfMk: the blank form's ink in each mark rectangle, recorded in
// the definition model as the rectangle's first mark information.
#include <algorithm>

#include "outside/MARKSENSE/marksense.h"
#include "platform/bitimage.h"
#include "templex/tbformat.h"

namespace {

// Per mille of black dots in [left, right] x [top, bottom], rounded.
uint32_t BlackShare(const uint8_t* bits, uint32_t line_bytes, int32_t left, int32_t top, int32_t right,
                    int32_t bottom) {
  if (right < left || bottom < top || top < 0) return 0;
  const int64_t area = int64_t{right - left + 1} * (bottom - top + 1);
  const int32_t width = static_cast<int32_t>(line_bytes) * 8;
  int64_t black = 0;
  for (int32_t y = top; y <= bottom; ++y)
    for (int32_t x = std::max(left, 0); x <= std::min(right, width - 1); ++x)
      black += plat::bits::get_b(bits, line_bytes, x, y) ? 1 : 0;
  return static_cast<uint32_t>((black * 1000 + area / 2) / area);
}

}  // namespace

extern "C" MARKSENSE_API void Vesk_Mark_InfMk(CTBFMT_HEAD* model, const uint8_t* bits, uint32_t line_bytes,
                                              uint16_t, uint16_t, const MRK_RECT*, int32_t) {
  if (!model || !bits || line_bytes == 0) return;
  for (CTBFMT_FIELD* f = model->head_Get_fieldfcp(); f; f = f->fld_Get_np()) {
    if (f->fld_Get_type() != 2) continue;
    for (CTBFMT_RECT* r = f->fld_Get_rectfp(); r; r = r->rect_Get_np())
      r->rect_Put_markinf1(BlackShare(bits, line_bytes, r->rect_Get_leftx(), r->rect_Get_lefty(),
                                      r->rect_Get_rightx(), r->rect_Get_righty()));
  }
}
