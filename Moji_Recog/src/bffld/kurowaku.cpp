// The black-frame driver: frame search, character boxes or guide digits,
// frame erasure, and the printed segmenter inside one frame.
#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <optional>

#include "Moji_Recog/src/bffld/bffld.h"
#include "Moji_Recog/src/common/param_row.h"
#include "Moji_Recog/src/ctl/params.h"
#include "Moji_Recog/src/ctl/workmem.h"
#include "Moji_Recog/src/glyphcore.h"
#include "Moji_Recog/src/glyphcore_helpers.h"
#include "Moji_Recog/src/toku/toku.h"

namespace glyphcore {
namespace {

// Both calls to the printed segmenter go through this pointer; set_tk_main replaces it.
TkMainFn g_tk_main = tk_main;

constexpr int kPrintedAnk = 0x60;
constexpr int kHandKanji = 0x90;
constexpr int kHandAnk = 0xA0;

// Keeps only the low 12 bits of the detail. For example, detail 0x1005 gives kBfStatusBase +
// 0x005.
uint32_t status(uint32_t detail) { return kBfStatusBase + (detail & 0xFFF); }

int fail(uint32_t code, int32_t value) {
  return static_cast<int>(ocr_erset(kTraceKurowaku, code, value, 0, nullptr));
}

// Per-character frames come only from the hand kanji and hand ANK kinds; the low two bits of kind
// are ignored. Every other kind gets one frame and is not boxed. Bit 0 of mode_flags is applied
// after that, so it overrides the not-boxed rule. For hand ANK with cut flag 0x0002, bits 2 to 4
// of options land in mode bits 4 to 6. For example, options 0x14 gives 5 << 4, which is 0x50.
uint32_t frame_mode(const FLDFMT& f, const IMGDESC& image) {
  const int kind = f.kind & 0xFC;
  const bool per_char = kind == kHandKanji || kind == kHandAnk;
  uint32_t mode = 0;
  if (!per_char || (f.cut_flags & 0x0004) != 0) mode |= kBfOneFrame;
  if (kind == kPrintedAnk || !per_char) mode |= kBfNotBoxed;
  if ((f.mode_flags & 0x01) != 0) mode &= ~kBfNotBoxed;
  if (kind == kHandAnk && (f.cut_flags & 0x0002) != 0) mode |= ((f.options >> 2) & 0x7u) << 4;
  if (Check_Mark(static_cast<uint8_t>(image.flags & 0xFF)) != 0) mode |= kBfMarkedImage;
  const uint8_t layout = f.cut_state & 0x03;
  if (layout == 1) mode |= kBfHlinesFirst;
  if (layout == 2) mode |= kBfInnerBoxes;
  if (layout == 3) mode |= kBfDoubleOnly;
  if ((f.cut_state & 0x80) != 0) mode |= kBfSegmentMode;
  if ((f.cut_state & 0x04) != 0) mode |= kBfInnerStrips;
  if ((f.cut_state & 0x08) != 0) mode |= kBfStripMeasure;
  if ((f.cut_state & 0x20) != 0) mode |= kBfOpenEnds;
  return mode;
}

// Raises hi to lo when hi is lower, so std::clamp always gets an ordered range. For example,
// clamp16(-5, 0, 99) gives 0.
uint16_t clamp16(int v, int lo, int hi) { return static_cast<uint16_t>(std::clamp(v, lo, std::max(lo, hi))); }

// Clears the position marks of every CCB that the inner boxes set.
void kuro_box_reset(CCB* ccbs) {
  // Walks the CCB chain up to the one flagged last of field, keeping only the low 12 bits of
  // image_state.
  for (CCB* c = ccbs; c != nullptr; c = (c->state & kCcbLastOfField) != 0 ? nullptr : c + 1)
    c->image_state &= 0x0FFF;
}

}  // namespace

// Returns the previous function; null puts tk_main back.
TkMainFn set_tk_main(TkMainFn fn) {
  TkMainFn old = g_tk_main;
  g_tk_main = fn != nullptr ? fn : tk_main;
  return old;
}

void kuro_debug(const BF_PARAM*) {}

// Flags for right-side erasure each box whose right side is present, and counts them. The list
// must end with a box flagged kBoxLast. A count of zero makes the caller drop the inner boxes.
int kuro_box_mark(BF_BOX* list) {
  int n = 0;
  for (BF_BOX* b = list;; ++b) {
    if ((b->absent & kAbsentRight) == 0) {
      b->flags |= kBoxEraseRight;
      ++n;
    }
    if ((b->flags & kBoxLast) != 0) break;
  }
  return n;
}

int vec_cntl(BF_CTL* ctl) {
  switch (ctl->stage) {
    case 1:
      // Stage 1 needs at least kVecWorkLeast bytes of work.
      if (ctl->work_size <= kVecWorkLeast - 1) return 3;
      return vec_main(static_cast<BF_PARAM*>(ctl->param), ctl->out, ctl->work);
    case 2:
      return ers_main(static_cast<BF_ERSPARAM*>(ctl->param));
    default:
      return 3;
  }
}

// Results: -1 when the layout has several boxes or hand options, -2 for a bad window, too little
// work or a labelling failure, -3 when no component fits, and 0 after narrowing p. The window is
// widened by `widening` on each side, within the limits.
int kuro_window_set(BF_CTL* ctl, int widening) {
  BF_PARAM& p = *static_cast<BF_PARAM*>(ctl->param);
  if ((p.mode & kBfHandOptions) != 0) return -1;
  if ((p.mode & kBfOneFrame) == 0 && p.boxes != 1 && (p.mode & kBfInnerBoxes) == 0) return -1;
  const int wl = std::max({p.left - widening, 0, static_cast<int>(p.left_limit)});
  const int wr = std::min(p.right + widening, static_cast<int>(p.right_limit));
  if (wr < wl || p.image_height == 0) return -2;
  // The first 32 rows' worth of bytes is the labeller's area. The rest holds up to 0xFFFF
  // LABEL_ITEMs and must fit at least one.
  const size_t part = static_cast<size_t>(32) * p.row_bytes;
  if (ctl->work_size <= part + sizeof(LABEL_ITEM)) return -2;
  const size_t limit = std::min<size_t>((ctl->work_size - part) / sizeof(LABEL_ITEM), 0xFFFF);
  auto* items = reinterpret_cast<LABEL_ITEM*>(static_cast<uint8_t*>(ctl->work) + part);
  FR_CHFRM_REQ req{p.bits, static_cast<uint32_t>(p.row_bytes / 2), ctl->work, static_cast<uint32_t>(part),
                   static_cast<uint16_t>(wl), 0, static_cast<uint16_t>(wr - wl + 1), p.image_height,
                   static_cast<uint16_t>(limit), items};
  const int n = fr_chfrm(&req);
  if (n < 0) return -2;
  const int ew = p.right - p.left + 1;
  const int eh = p.height;
  const bool boxed = (p.mode & kBfNotBoxed) == 0;
  int best = -1;
  int best_score = 0;
  for (int i = 0; i < std::min<int>(n, static_cast<int>(limit)); ++i) {
    const LABEL_ITEM& c = items[i];
    // Components touching the window's sides or the image's first or last row are skipped. This
    // keeps the bounds set below, one dot outside the component, inside the image.
    if (c.x0 <= wl || c.x1 >= wr || c.y0 == 0 || c.y1 + 1 >= p.image_height) continue;
    const int w = c.x1 - c.x0 + 1, h = c.y1 - c.y0 + 1;
    if (w < ew || c.x1 < p.left || c.x0 > p.right) continue;
    if (boxed && (h < eh || c.y1 < p.centre - eh / 2 || c.y0 > p.centre + eh / 2)) continue;
    // The closest size wins, and ties keep the earlier component. Height counts only for boxed
    // fields.
    const int score = std::abs(w - ew) + (boxed ? std::abs(h - eh) : 0);
    if (best < 0 || score < best_score) {
      best = i;
      best_score = score;
    }
  }
  if (best < 0) return -3;
  const LABEL_ITEM c = items[best];
  p.comp_top = static_cast<uint16_t>(c.y0 - 1);
  p.comp_bottom = static_cast<uint16_t>(c.y1 + 1);
  p.comp_left = static_cast<uint16_t>(c.x0 - 1);
  p.comp_right = static_cast<uint16_t>(c.x1 + 1);
  // Shifts the field so that it keeps its width and lies inside the component. For example, left
  // 100, right 199, x0 110 and x1 205 give right 209, then left 110 - 4 = 106, then right 205.
  int right = p.right + std::max(0, c.x0 - p.left);
  int left = std::max<int>(p.left, c.x0) - std::max(0, right - c.x1);
  right = std::min<int>(c.x1, right);
  p.left = static_cast<uint16_t>(std::max(0, left));
  p.right = static_cast<uint16_t>(std::max(p.left, static_cast<uint16_t>(right)));
  // The limits snap to 16-dot multiples around the component and only tighten. For example, x0 110
  // gives 96, and x1 205 gives 208.
  const int lim_l = std::max<int>(p.left_limit, (c.x0 - 1) / 16 * 16);
  const int lim_r = std::min<int>(p.right_limit, (c.x1 + 1) / 16 * 16 + 16);
  p.left_limit = static_cast<uint16_t>(std::max(0, lim_l));
  p.right_limit = static_cast<uint16_t>(std::max(lim_l, lim_r));
  return 0;
}

int kurowaku_rcg(FLDFMT* f, IMGDESC* image, const int16_t* skew, CCB* ccbs, int left, int right,
                 int centre, uint16_t* displacement, FLD_FRAME_RESULT* result) {
  if (displacement != nullptr) *displacement = 0;
  if (f == nullptr || image == nullptr) return 3;
  ocr_log(7, kTraceKurowaku, 0, f->field_no);
  BF_VECOUT out{};
  int disp = 0;
  // Corners are copied out only for results 0 and 7. The log level is the top byte of rc, and
  // success logs the displacement.
  auto finish = [&](int rc) {
    if ((rc == 0 || rc == 7) && result != nullptr) {
      std::memcpy(result->inner, out.inner, sizeof result->inner);
      std::memcpy(result->outer, out.outer, sizeof result->outer);
    }
    ocr_log(static_cast<int>(static_cast<uint32_t>(rc) >> 24), kTraceKurowaku, 0x80, rc == 0 ? disp : rc);
    return rc;
  };
  // An image the stages cannot walk has no frame.
  const int width = std::min<int>(image->width, image->row_bytes * 8);
  if (image->bits == nullptr || width <= 0 || image->height == 0 || (image->row_bytes & 1) != 0 ||
      image->row_bytes * 8 < image->width || ccbs == nullptr)
    return finish(3);
  // 1, 2. Parameters at the image's resolutions.
  std::array<uint8_t, 168> para = bf_paratbl_data;
  // Each P[i] is the little-endian 16-bit value at offset 18 of row i of the table, after scaling
  // to the resolutions.
  init_paratbl(para.data(), static_cast<uint32_t>(para.size()), image->x_resolution, image->y_resolution);
  int P[7];
  for (int i = 0; i < 7; ++i) P[i] = le16(para.data() + i * kParamRowSize + 18);
  const int kind = f->kind & 0xFC;
  if ((f->kind & 0x80) == 0) P[0] = P[1] = 0;
  if ((f->mode_flags & 0x01) != 0) P[1] = 0;
  if (kind == kHandAnk && (f->cut_flags & 0x0002) != 0) P[0] = 0;
  // 3. Mode word; segmentation mode takes its work area.
  uint32_t mode = frame_mode(*f, *image);
  // tk_work exists only in segment mode, which both g_tk_main calls rely on.
  const bool segment = kind == kPrintedAnk && (f->cut_state & 0x80) != 0;
  std::optional<WorkArea> tk_work;
  if (segment) {
    tk_work.emplace(sizeof(TK_WORK));
    if (!*tk_work) return finish(fail(kBfNoMemory, 0));
  }
  // 4. Outer frame with inner boxes: a second box list.
  uint32_t inner_mode = 0;
  bool inner = false;
  // The outer frame is searched without kBfInnerBoxes; the saved mode drives a second search for
  // the boxes inside it.
  if ((mode & kBfOneFrame) != 0 && (mode & kBfInnerBoxes) != 0) {
    inner_mode = mode;
    mode &= ~kBfInnerBoxes;
    inner = true;
  }
  // Expected height, never negative. For example, height_used 60, P[1] 10 and P[0] 4 give 51.
  const int eh = std::max(0, static_cast<int>(f->height_used) - P[1] / 2 - P[0]);
  const int img_h = image->height;
  left = std::clamp(left, 0, width - 1);
  right = std::clamp(right, left, width - 1);
  centre = std::clamp(centre, 0, img_h - 1);
  // 5. Pre-pass of the printed segmenter.
  if (segment) {
    // Pre-pass with no corners or box list. -1 ends with 7, below -99 is an error, and any other
    // negative gives 4.
    const int r = g_tk_main(f, ccbs, image->bits, image->row_bytes, left, right, centre, eh, img_h, skew,
                          nullptr, image, nullptr, 0, inner ? 1 : 0, tk_work->get());
    if (r < 0) {
      if (r == -1) return finish(7);
      if (r < -99) return finish(fail(kBfSegmentFailed, r));
      return finish(4);
    }
  }
  // 6. Box list and line-search work.
  const int positions = std::min<int>(f->positions, kFieldPositionLimit);
  const int n1 = (mode & kBfOneFrame) != 0 ? 1 : positions;
  const int n2 = inner ? positions : 0;
  // Zero positions leave nothing to search.
  if (n1 == 0 || (inner && n2 == 0)) return finish(3);
  // Three boxes per position; the inner list starts right after the n1 main entries.
  WorkArea box_area(static_cast<size_t>(n1 + n2) * 3 * sizeof(BF_BOX) + 16);
  if (!box_area) return finish(fail(kBfNoMemory, 0));
  WorkArea vec_work(kVecWorkBytes);
  if (!vec_work) return finish(fail(kBfNoMemory, 0));
  auto* list = static_cast<BF_BOX*>(box_area.get());
  std::memset(list, 0, static_cast<size_t>(n1 + n2) * 3 * sizeof(BF_BOX));
  // 7. The search parameters.
  BF_PARAM p{};
  p.mode = mode;
  p.x_resolution = image->x_resolution;
  p.y_resolution = image->y_resolution;
  p.centre = static_cast<uint16_t>(centre);
  p.left = static_cast<uint16_t>(left);
  p.right = static_cast<uint16_t>(right);
  p.height = static_cast<uint16_t>(eh);
  p.left_limit = clamp16(left - P[4], 0, width - 1);
  p.right_limit = static_cast<uint16_t>(width - 1);
  p.image_height = image->height;
  p.boxes = static_cast<uint16_t>(n1);
  p.p5 = static_cast<uint16_t>(P[5]);
  p.row_bytes = image->row_bytes;
  p.bits = image->bits;
  p.box_list = list;
  // Allowed displacement: P[3] for unboxed fields, otherwise half the expected height.
  const int tolerance = (mode & kBfNotBoxed) != 0 ? P[3] : eh / 2;
  BF_CTL ctl{{0, 0, 0}, 1, &p, &out, vec_work.get(), kVecWorkAnnounced};
  // 8. Component pre-search.
  if (segment || (mode & kBfPreSearch) != 0) (void)kuro_window_set(&ctl, P[2]);
  // 9. Line search.
  const int v = vec_cntl(&ctl);
  // Results 1 and 2 mean no frame, 3 and 4 pass through, and anything else becomes an error
  // status.
  if (v == 1 || v == 2) return finish(3);
  if (v == 3 || v == 4) return finish(v);
  if (v >= 5 || v < 0) return finish(fail(status(static_cast<uint32_t>(v)), v));
  // 10. Displacement.
  disp = out.displacement;
  if (std::abs(disp) > tolerance) return finish(3);
  if (displacement != nullptr) *displacement = static_cast<uint16_t>(disp);
  // 11. Inner boxes.
  BF_BOX* list2 = list + n1;
  // p2 starts from the window as narrowed by the pre-search and line search.
  BF_PARAM p2 = p;
  if (inner) {
    BF_VECOUT out2{};
    p2.mode = inner_mode;
    p2.boxes = static_cast<uint16_t>(n2);
    p2.box_list = list2;
    BF_CTL ctl2{{0, 0, 0}, 1, &p2, &out2, vec_work.get(), kVecWorkAnnounced};
    // If the inner search fails or marks no right side, the inner boxes are dropped and only the
    // outer frame goes on.
    if (vec_cntl(&ctl2) != 0 || kuro_box_mark(list2) == 0) inner = false;
  }
  // 12. One frame per character: character boxes, or guide digits.
  if ((mode & (kBfOneFrame | kBfNotBoxed)) == 0) {
    if (const int r = box_set(list, ccbs, p.bits, p.row_bytes, p.image_height, P[6]); r != 0) return finish(r);
    if (kind == kHandAnk && (f->rcg_flags & 0x0002) != 0) {
      const int r = hinoji_ctl(&p, ccbs);
      return finish(r != 0 ? r : 0);
    }
  }
  // 13. Erasure.
  box_side_all(list);
  kuro_debug(&p);
  BF_ERSPARAM e{p.x_resolution, p.y_resolution, static_cast<uint16_t>(n1),
                static_cast<uint16_t>(std::min(p.row_bytes * 8, 0xFFFF)), p.image_height, p.p5, p.bits, list};
  BF_CTL ectl{{0, 0, 0}, 2, &e, &out, nullptr, 0};
  // A failed outer erasure is an error. A failed inner erasure below only drops the inner boxes.
  if (const int r = vec_cntl(&ectl); r != 0) return finish(fail(status(static_cast<uint32_t>(r)), r));
  if (inner) {
    box_side_all(list2);
    BF_ERSPARAM e2 = e;
    e2.boxes = static_cast<uint16_t>(n2);
    e2.box_list = list2;
    ectl.param = &e2;
    if (vec_cntl(&ectl) != 0) inner = false;
  }
  // 14. The printed segmenter inside the frame.
  if (!segment) return finish(0);
  // After the inner boxes set the CCB positions, their marks are cleared. Then the main list's
  // last flag is removed so that walking it runs on into list2, which follows it in the same area.
  if (inner) {
    if (const int r = box_set(list2, ccbs, p.bits, p.row_bytes, p.image_height, P[6]); r != 0) return finish(r);
    kuro_box_reset(ccbs);
    list[n1 - 1].flags &= static_cast<uint16_t>(~kBoxLast);
  }
  FLD_FRAME_RESULT corners{};
  std::memcpy(corners.inner, out.inner, sizeof corners.inner);
  std::memcpy(corners.outer, out.outer, sizeof corners.outer);
  // Final call with the corners and the joined box list. -1 gives 7, below -99 is an error, and
  // every other result, zero included, gives 4.
  const int r = g_tk_main(f, ccbs, p.bits, p.row_bytes, p.left, p.right, p.centre, eh, img_h, skew, &corners,
                        image, list, 1, inner ? 1 : 0, tk_work->get());
  if (r == -1) return finish(7);
  if (r < -99) return finish(fail(kBfSegmentFailed, r));
  return finish(4);
}

}  // namespace glyphcore
