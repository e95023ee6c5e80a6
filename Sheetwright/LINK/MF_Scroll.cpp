// Zooming: one reduction step in or out, keeping the image point at the
// window's top-left corner.
//
// A reduction that fails is reported; the old step is then set again and its
// display bitmap rebuilt, so the step, the display rectangles and the dots of
// new frames keep agreeing.
#include "Sheetwright/SheetwrightView.h"
#include "Sheetwright/errreport.h"

namespace sheetwright {

namespace {

constexpr uint32_t kLocZoomIn = 1936;
constexpr uint32_t kLocZoomOut = 1937;

}  // namespace

static int Zoom(CSheetwrightView& v, int direction) {
  ImageControl& image = v.m_Image;
  const uint32_t step = image.GetZoomStep();
  if (!image.HasImage() || (direction < 0 ? step <= 1 : step >= 8)) return 0;
  ViewHost& host = v.m_host;
  host.BeginWaitCursor();
  const int32_t d0 = image.GetZoomDivisor();
  const CPoint pos = host.GetScrollPosition();
  image.SetZoomStep(step + direction);
  if (const int rc = image.MakeReducedImage(host.WindowHandle())) {
    g_ErrBlock.code = kErrNoMemory;
    g_ErrBlock.subcode = 1;
    PutErrDetail32(g_ErrBlock, 0, *image.GetLibStatus());
    PutErrDetail32(g_ErrBlock, 4, static_cast<uint32_t>(rc));
    ReportError(kErrNoMemory, direction < 0 ? kLocZoomIn : kLocZoomOut, &g_ErrBlock, 24);
    image.SetZoomStep(step);
    image.MakeReducedImage(host.WindowHandle());
    host.Repaint(CRect{});
    host.EndWaitCursor();
    return 0;
  }
  for (int l = FL_READAREA; l <= FL_EXTRACT; ++l) v.SetViewRects(l);
  const int32_t d1 = image.GetZoomDivisor();
  const CPoint moved{pos.x * d0 / d1, pos.y * d0 / d1};
  v.m_sizeScroll = image.GetDispSize();
  if (direction < 0) {
    host.SetScrollSizes(v.m_sizeScroll);
    host.ScrollToPosition(moved);
  } else {
    host.ScrollToPosition(moved);
    host.SetScrollSizes(v.m_sizeScroll);
  }
  host.Repaint(CRect{});
  host.EndWaitCursor();
  return 1;
}

int CSheetwrightView::ZoomIn() { return Zoom(*this, -1); }

int CSheetwrightView::ZoomOut() { return Zoom(*this, 1); }

}  // namespace sheetwright
