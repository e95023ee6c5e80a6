// Frame erasure: the frame lines of the boxes found are cleared side by
// side, and strokes of handwriting that crossed a line are drawn back across
// the cleared band.
//
// One side eraser serves all four sides: it works in (along, across)
// coordinates, which are (x, y) for the top and bottom sides and (y, x) for
// the left and right sides.
#include <algorithm>
#include <cstdint>
#include <cstdlib>

#include "Moji_Recog/src/bffld/bffld.h"
#include "Moji_Recog/src/common/param_row.h"
#include "Moji_Recog/src/ctl/params.h"
#include "Moji_Recog/src/glyphcore_helpers.h"
#include "platform/bitimage.h"

namespace glyphcore {
namespace {

constexpr int kMaxEnds = 135;
constexpr int kLongestEnd = 80;

struct ErsTables {
  int beyond;      // black beyond an edge that makes a crossing
  int thicken;     // added to the measured width
  int reach_low, reach_high;
  int gap_share;   // per cent of the reach
  int widest;      // widest stroke end reconnected
};

// The 16-bit values of the reconnection table: two lengths in tenths of a
// millimetre (the smaller is the lower bound), a share and a width.
void bf_cnct(ErsTables& t, int x_resolution) {
  const uint8_t* h = bf_hokan_data.data();
  int a = le16(h) * x_resolution / 254;
  int b = le16(h + 2) * x_resolution / 254;
  t.reach_low = std::min(a, b);
  t.reach_high = std::max(a, b);
  t.gap_share = std::min<int>(le16(h + 4), 100);
  t.widest = le16(h + 6);
}

// The image seen along one side: `transposed` exchanges the axes.
struct SideView {
  uint8_t* bits;
  size_t stride;
  int width, height;
  bool transposed;
  int along_size() const { return transposed ? height : width; }
  int across_size() const { return transposed ? width : height; }
  bool get(int u, int v) const {
    const int x = transposed ? v : u, y = transposed ? u : v;
    if (x < 0 || y < 0 || x >= width || y >= height) return false;
    return plat::bits::get_w(bits, stride, x, y);
  }
  void set(int u, int v, bool black) const {
    const int x = transposed ? v : u, y = transposed ? u : v;
    if (x < 0 || y < 0 || x >= width || y >= height) return;
    plat::bits::set_w(bits, stride, x, y, black);
  }
};

struct StrokeEnd {
  int u0, u1;
};

// One side: the line runs along u from u0 to u1; at u0 its edges are lo0 and
// hi0 (lo <= hi, inclusive rows of the line), at u1 lo1 and hi1. `lo_outer`
// tells which edge faces out of the box. The ends of the span within
// `keep0` and `keep1` dots are the corners of sides that are erased too:
// there the line is cleared without a crossing test.
struct SideSpec {
  int u0, u1;
  int lo0, hi0, lo1, hi1;
  int keep0, keep1;
};

void record(StrokeEnd* ends, int& n, int u) {
  if (n > 0 && ends[n - 1].u1 + 1 >= u) {
    ends[n - 1].u1 = u;
    return;
  }
  if (n >= kMaxEnds) return;
  ends[n++] = {u, u};
}

int erase_side(const SideView& view, const SideSpec& s, int width, const ErsTables& t) {
  const int along = view.along_size();
  const int u0 = std::max(0, s.u0), u1 = std::min(along - 1, s.u1);
  if (u1 < u0) return 0;
  const int thick = width + t.thicken;
  StrokeEnd lo_ends[kMaxEnds], hi_ends[kMaxEnds];
  int nlo = 0, nhi = 0;
  const int span = std::max(1, s.u1 - s.u0);
  auto interp = [&](int a, int b, int u) { return a + (b - a) * (u - s.u0) / span; };
  int band_lo = 1 << 30, band_hi = -(1 << 30);
  for (int u = u0; u <= u1; ++u) {
    int lo = interp(s.lo0, s.lo1, u);
    int hi = interp(s.hi0, s.hi1, u);
    if (hi < lo) hi = lo;
    // The line itself, followed where it lies thicker or moved by a dot.
    while (lo > 0 && hi - lo + 1 < thick && view.get(u, lo - 1) && !view.get(u, lo - 1 - t.beyond)) --lo;
    while (hi - lo + 1 < thick && view.get(u, hi + 1) && !view.get(u, hi + 1 + t.beyond)) ++hi;
    band_lo = std::min(band_lo, lo);
    band_hi = std::max(band_hi, hi);
    int ext_lo = 0, ext_hi = 0;
    while (ext_lo <= t.beyond && view.get(u, lo - 1 - ext_lo)) ++ext_lo;
    while (ext_hi <= t.beyond && view.get(u, hi + 1 + ext_hi)) ++ext_hi;
    // Black beyond the line belongs to the strokes that reach it; only the
    // corners of sides erased too are cleared a little beyond.
    const bool corner = (u - s.u0) < s.keep0 || (s.u1 - u) < s.keep1;
    const bool cross_lo = !corner && ext_lo > t.beyond;
    const bool cross_hi = !corner && ext_hi > t.beyond;
    int from = lo - (corner ? std::min(ext_lo, t.beyond) : 0);
    int to = hi + (corner ? std::min(ext_hi, t.beyond) : 0);
    const int mid = (lo + hi) / 2;
    // Ink that reaches the line from one side only keeps the half of the
    // line it lies on, so that a stroke along the line is not cut.
    const bool touch_lo = !corner && !cross_lo && ext_lo > 0;
    const bool touch_hi = !corner && !cross_hi && ext_hi > 0;
    // Ink on both sides is a stroke that passes the line: nothing is cleared.
    if ((cross_lo || touch_lo) && (cross_hi || touch_hi)) {
      from = 1;
      to = 0;
    } else if (cross_lo || touch_lo) {
      from = mid + 1;
    } else if (cross_hi || touch_hi) {
      to = mid - 1;
    }
    for (int v = from; v <= to; ++v) view.set(u, v, false);
    if (cross_lo) record(lo_ends, nlo, u);
    if (cross_hi) record(hi_ends, nhi, u);
  }
  if (band_hi < band_lo) return 0;
  // Reconnection: stroke ends on both sides paired across the band.
  auto usable = [&](const StrokeEnd& e) {
    return e.u1 >= e.u0 && e.u1 - e.u0 + 1 <= kLongestEnd && e.u1 - e.u0 + 1 <= t.widest;
  };
  const int reach = std::clamp(thick, t.reach_low, std::max(t.reach_low, t.reach_high));
  auto joinable = [&](const StrokeEnd& a, const StrokeEnd& b) {
    if (!usable(a) || !usable(b)) return false;
    const int ca = a.u0 + a.u1, cb = b.u0 + b.u1;
    if (std::abs(ca - cb) <= 2 * reach) return true;
    if (a.u0 <= b.u1 && b.u0 <= a.u1) return true;
    const int gap = a.u0 > b.u1 ? a.u0 - b.u1 - 1 : b.u0 - a.u1 - 1;
    return gap * 100 <= reach * t.gap_share;
  };
  auto draw = [&](const StrokeEnd& a, const StrokeEnd& b) {
    // a at the low edge, b at the high edge.
    const int v0 = band_lo - 1, v1 = band_hi + 1;
    const int dv = std::max(1, v1 - v0);
    for (int v = v0; v <= v1; ++v) {
      const int l = a.u0 + (b.u0 - a.u0) * (v - v0) / dv;
      const int r = a.u1 + (b.u1 - a.u1) * (v - v0) / dv;
      for (int u = std::min(l, r); u <= std::max(l, r); ++u) view.set(u, v, true);
    }
  };
  auto nearest = [](const StrokeEnd& e, const StrokeEnd* list, int n) {
    int best = -1;
    for (int i = 0; i < n; ++i) {
      const int d = std::abs((list[i].u0 + list[i].u1) - (e.u0 + e.u1));
      if (best < 0 || d < std::abs((list[best].u0 + list[best].u1) - (e.u0 + e.u1))) best = i;
    }
    return best;
  };
  bool partnered[kMaxEnds] = {};
  for (int i = 0; i < nlo; ++i) {
    const int j = nearest(lo_ends[i], hi_ends, nhi);
    if (j >= 0 && joinable(lo_ends[i], hi_ends[j])) {
      draw(lo_ends[i], hi_ends[j]);
      partnered[j] = true;
    }
  }
  for (int j = 0; j < nhi; ++j) {
    if (partnered[j]) continue;
    const int i = nearest(hi_ends[j], lo_ends, nlo);
    if (i >= 0 && joinable(lo_ends[i], hi_ends[j])) draw(lo_ends[i], hi_ends[j]);
  }
  return 0;
}

// The right line of box a is the left line of box b: the same columns at
// the top and at the bottom.
bool same_line(const BF_BOX& a, const BF_BOX& b) {
  const BF_POINT* p = a.corner;
  const BF_POINT* q = b.corner;
  return p[kOuterTopRight].x == q[kInnerTopLeft].x - 1 && p[kInnerTopRight].x + 1 == q[kOuterTopLeft].x &&
         p[kOuterBottomRight].x == q[kInnerBottomLeft].x - 1 &&
         p[kInnerBottomRight].x + 1 == q[kOuterBottomLeft].x;
}

bool box_sound(const BF_BOX& b, int width, int height) {
  const BF_POINT* k = b.corner;
  for (int i = 0; i < 8; ++i)
    if (k[i].x < 0 || k[i].y < 0 || k[i].x >= width || k[i].y >= height) return false;
  if (k[kOuterTopLeft].x > k[kInnerTopLeft].x || k[kOuterTopLeft].y > k[kInnerTopLeft].y) return false;
  if (k[kOuterBottomLeft].x > k[kInnerBottomLeft].x || k[kOuterBottomLeft].y < k[kInnerBottomLeft].y)
    return false;
  if (k[kOuterBottomRight].x < k[kInnerBottomRight].x || k[kOuterBottomRight].y < k[kInnerBottomRight].y)
    return false;
  if (k[kOuterTopRight].x < k[kInnerTopRight].x || k[kOuterTopRight].y > k[kInnerTopRight].y) return false;
  return b.width_left > 0 && b.width_right > 0 && b.width_top > 0 && b.width_bottom > 0;
}

}  // namespace

int ers_main(BF_ERSPARAM* param) {
  ocr_log(7, kTraceErase, 0, param->boxes);
  const int width = param->width, height = param->height;
  if (param->bits == nullptr || param->box_list == nullptr || width == 0 || height == 0) {
    ocr_log(7, kTraceErase, 0x80, 0);
    return 0;
  }
  const uint8_t* e = ers_extrn_para.data();
  ErsTables t{};
  t.beyond = std::max<int>(1, e[0]);
  t.thicken = e[1];
  const int inset = e[3];
  bf_cnct(t, param->x_resolution);
  const size_t stride = static_cast<size_t>(width / 8);
  auto* bits = reinterpret_cast<uint8_t*>(param->bits);
  const SideView across_rows{bits, stride, width, height, false};
  const SideView across_cols{bits, stride, width, height, true};
  BF_BOX* list = param->box_list;
  int count = 0;
  for (BF_BOX* b = list;; ++b) {
    ++count;
    if ((b->flags & kBoxLast) != 0 || count >= param->boxes) break;
  }
  // Shared lines are erased once, with the box on their left.
  for (int i = 1; i < count; ++i) {
    BF_BOX& b = list[i];
    const BF_BOX& a = list[i - 1];
    if ((a.flags & kBoxEraseRight) != 0 && (b.flags & kBoxEraseLeft) != 0 && same_line(a, b)) {
      b.flags = static_cast<uint16_t>((b.flags & ~kBoxEraseLeft) | kBoxSharedLeft);
    }
  }
  for (int i = 0; i < count; ++i)
    if (!box_sound(list[i], width, height)) list[i].flags &= 0xFFF0;
  for (int i = 0; i < count; ++i) {
    const BF_BOX& b = list[i];
    const BF_POINT* k = b.corner;
    const bool left_gone = (b.flags & (kBoxEraseLeft | kBoxSharedLeft)) != 0;
    const bool right_gone = (b.flags & kBoxEraseRight) != 0;
    const int lx0 = std::min(k[kOuterTopLeft].x, k[kOuterBottomLeft].x);
    const int rx1 = std::max(k[kOuterTopRight].x, k[kOuterBottomRight].x);
    const int keep_l = left_gone ? k[kInnerTopLeft].x - lx0 : 0;
    const int keep_r = right_gone ? rx1 - k[kInnerTopRight].x : 0;
    if ((b.flags & kBoxEraseTop) != 0 && b.width_top > 0) {
      SideSpec s{lx0 + inset, rx1 - inset,
                 k[kOuterTopLeft].y, k[kInnerTopLeft].y - 1, k[kOuterTopRight].y, k[kInnerTopRight].y - 1,
                 keep_l, keep_r};
      if (int rc = erase_side(across_rows, s, b.width_top, t); rc != 0) return rc;
    }
    if ((b.flags & kBoxEraseBottom) != 0 && b.width_bottom > 0) {
      SideSpec s{lx0 + inset, rx1 - inset,
                 k[kInnerBottomLeft].y + 1, k[kOuterBottomLeft].y, k[kInnerBottomRight].y + 1,
                 k[kOuterBottomRight].y, keep_l, keep_r};
      if (int rc = erase_side(across_rows, s, b.width_bottom, t); rc != 0) return rc;
    }
    if ((b.flags & kBoxEraseLeft) != 0 && b.width_left > 0) {
      SideSpec s{k[kInnerTopLeft].y, k[kInnerBottomLeft].y,
                 k[kOuterTopLeft].x, k[kInnerTopLeft].x - 1, k[kOuterBottomLeft].x, k[kInnerBottomLeft].x - 1,
                 0, 0};
      if (int rc = erase_side(across_cols, s, b.width_left, t); rc != 0) return rc;
    }
    if ((b.flags & kBoxEraseRight) != 0 && b.width_right > 0) {
      SideSpec s{k[kInnerTopRight].y, k[kInnerBottomRight].y,
                 k[kInnerTopRight].x + 1, k[kOuterTopRight].x, k[kInnerBottomRight].x + 1,
                 k[kOuterBottomRight].x, 0, 0};
      if (int rc = erase_side(across_cols, s, b.width_right, t); rc != 0) return rc;
    }
  }
  ocr_log(7, kTraceErase, 0x80, 0);
  return 0;
}

}  // namespace glyphcore
