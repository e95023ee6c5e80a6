// Frame geometry tests: whether a pointer lies on a frame's border or inside
// it, a frame inside a rubber band, two rectangles near each other, and an
// outline inside the image. All in display pixels, bounds inclusive.
#include "Sheetwright/SheetwrightView.h"

namespace sheetwright {

int CSheetwrightView::PtNearRect(CPoint p, const CRect& r) {
  return r.left - 1 <= p.x && p.x <= r.right + 1 && r.top - 1 <= p.y && p.y <= r.bottom + 1;
}

int CSheetwrightView::OnTopEdge(CPoint p, const CRect& r) {
  return r.top - 1 <= p.y && p.y <= r.top + 1 && r.left <= p.x && p.x <= r.right;
}

int CSheetwrightView::OnBottomEdge(CPoint p, const CRect& r) {
  return r.bottom - 1 <= p.y && p.y <= r.bottom + 1 && r.left <= p.x && p.x <= r.right;
}

int CSheetwrightView::OnLeftEdge(CPoint p, const CRect& r) {
  return r.left - 1 <= p.x && p.x <= r.left + 1 && r.top <= p.y && p.y <= r.bottom;
}

int CSheetwrightView::OnRightEdge(CPoint p, const CRect& r) {
  return r.right - 1 <= p.x && p.x <= r.right + 1 && r.top <= p.y && p.y <= r.bottom;
}

int CSheetwrightView::FrameHitCode(CPoint p, const CRect& r, int shift) const {
  if (!PtNearRect(p, r)) return HT_NONE;
  // A corner counts as the top or bottom edge.
  if (OnTopEdge(p, r)) return HT_TOP;
  if (OnBottomEdge(p, r)) return HT_BOTTOM;
  if (OnLeftEdge(p, r)) return HT_LEFT;
  if (OnRightEdge(p, r)) return HT_RIGHT;
  // Draw Mode 1 takes a frame only by its border, unless Shift is held.
  if (m_app.m_nDrawMode != 0 && shift != 1) return HT_NONE;
  return HT_INSIDE;
}

int CSheetwrightView::RectInsideBand(const CRect& band, const CRect& r) {
  return band.left < r.left && band.right > r.right && band.top < r.top && band.bottom > r.bottom;
}

int CSheetwrightView::RectsNear(const CRect& a, const CRect& b) {
  return !(b.left > a.right + 3 || b.right < a.left - 3 || b.top > a.bottom + 3 || b.bottom < a.top - 3);
}

int CSheetwrightView::RectWithinImage(const CRect& r, const CRect& B) {
  auto in = [](int32_t v, int32_t lo, int32_t hi) { return lo <= v && v <= hi; };
  return in(r.left, B.left + 4, B.right - 4) && in(r.right, B.left + 4, B.right - 4) &&
         in(r.top, B.top + 4, B.bottom - 4) && in(r.bottom, B.top + 4, B.bottom - 4);
}

}  // namespace sheetwright
