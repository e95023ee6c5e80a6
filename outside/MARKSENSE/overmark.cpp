// MARKSENSE stand-in: the overmark entry.
#include <algorithm>
#include <cstdint>
#include <vector>

#include "Moji_Recog/src/fldfmt.h"
#include "marksense.h"
#include "platform/bitimage.h"

namespace {

// Counts the samples taken in a cell (total) and those that land on black dots (black). A sample
// that falls off the image still counts in total but never as black, so it reads as white.
struct Share {
  uint32_t black = 0, total = 0;
};

// The black share of cell `i` of `n` along the quadrilateral, inside the
// inset, sampled once per pixel of the cell.
Share cell_share(const TRW_IMAGE& img, const FLDFMT_POINT (&q)[4], int i, int n) {
  // Corners: top-left, bottom-left, top-right, bottom-right.
  auto at = [&](double u, double v, double& x, double& y) {
    // Maps (u, v) bilinearly. u runs along the top edge q[0]→q[2] and the bottom edge q[1]→q[3]. v
    // then moves from the top point down to the bottom point at that u.
    const double tx = q[0].x + (q[2].x - q[0].x) * u, ty = q[0].y + (q[2].y - q[0].y) * u;
    const double bx = q[1].x + (q[3].x - q[1].x) * u, by = q[1].y + (q[3].y - q[1].y) * u;
    x = tx + (bx - tx) * v;
    y = ty + (by - ty) * v;
  };
  const double inset = kOvermarkInset / 100.0;
  // Cell i spans u from i/n to (i+1)/n, and the inset trims 15 per cent of that span from each
  // end. For example, n = 4 and i = 1 give u from 0.2875 to 0.4625.
  const double u0 = (i + inset) / n, u1 = (i + 1 - inset) / n;
  const double v0 = inset, v1 = 1 - inset;
  // Takes one sample per pixel, with the longer of the two opposite edges setting the count. A
  // 200-dot top edge gives 200 × 0.175 = 35 columns for the cell. A side under one dot still gets
  // one sample.
  const double width = std::max(std::abs(q[2].x - q[0].x), std::abs(q[3].x - q[1].x)) * (u1 - u0);
  const double height = std::max(std::abs(q[1].y - q[0].y), std::abs(q[3].y - q[2].y)) * (v1 - v0);
  const int nu = std::max(1, static_cast<int>(width)), nv = std::max(1, static_cast<int>(height));
  Share s;
  for (int b = 0; b < nv; ++b) {
    for (int a = 0; a < nu; ++a) {
      double x, y;
      at(u0 + (u1 - u0) * (a + 0.5) / nu, v0 + (v1 - v0) * (b + 0.5) / nv, x, y);
      const int px = static_cast<int>(x), py = static_cast<int>(y);
      ++s.total;
      if (px < 0 || py < 0 || px >= img.width || py >= img.height) continue;
      if (plat::bits::get_b(img.bits, static_cast<size_t>(img.bytes), px, py)) ++s.black;
    }
  }
  return s;
}

}  // namespace

extern "C" uint32_t Vesk_overmark_main(FLDFMT* head, uint32_t* results, uint32_t count) {
  // Without a head or a result array, nothing is written and the answer is still 0.
  if (head == nullptr || results == nullptr) return 0;
  const auto* head_block = static_cast<const TRW_OVMKBLK*>(head->overmark_block);
  std::vector<uint32_t*> marked;
  uint32_t k = 0;
  for (FLDFMT* f = head; f != nullptr && k < count; f = f->next) {
    // The group ends at the first record from another group, so later records of the same group
    // are never reached.
    if (f != head && f->overmark_group != head->overmark_group) break;
    const auto* block = static_cast<const TRW_OVMKBLK*>(f->overmark_block);
    if (block == nullptr) block = head_block;
    const int n = f->positions;
    for (int i = 0; i < n && k < count; ++i, ++k) {
      uint32_t& out = results[k];
      // Each position starts as doubtful and stays so when its block offers no working-page view.
      out = kOvermarkDoubtful;
      if (block == nullptr || block->work_image == nullptr || block->work_image->bits == nullptr) continue;
      const Share s = cell_share(*block->work_image, f->corners, i, n);
      // A threshold above 10 counts as 10. Threshold 8 gives a shift of 6, so on is 31 and off is
      // 14 per cent. Threshold 0 gives on 15 and off 0, because off is clamped at 0.
      const int shift = (static_cast<int>(std::min<uint16_t>(block->thres, 10)) - 5) *
                        static_cast<int>(kOvermarkThresholdStep);
      const int64_t on = std::max<int64_t>(1, static_cast<int64_t>(kOvermarkOnShare) + shift);
      const int64_t off = std::max<int64_t>(0, static_cast<int64_t>(kOvermarkOffShare) + shift);
      // Compares black × 100 against the limit × total in integers, so no percentage is rounded.
      const int64_t percent100 = static_cast<int64_t>(s.black) * 100;
      if (percent100 >= on * s.total) {
        out = f->ccb_values != nullptr ? f->ccb_values[i] : 0;
        // Keeps a pointer into results so that an over-count can overwrite the code afterwards.
        marked.push_back(&out);
      } else if (percent100 <= off * s.total) {
        out = 0;
      }
    }
  }
  // Only the head block's mark count limits the group. When the group goes over it, every marked
  // cell turns doubtful, not just the surplus.
  const uint16_t limit = head_block != nullptr ? head_block->markcnt : 0;
  if (limit != 0 && marked.size() > limit)
    for (uint32_t* m : marked) *m = kOvermarkDoubtful;
  return 0;
}
