// Positioning frames made from the selected reading areas: anchor patterns
// (squares of 128 dots centred on their areas, at most 20), ignore areas,
// base marks and non-recognition areas.
#include <algorithm>

#include "Sheetwright/SheetwrightView.h"
#include "Sheetwright/errreport.h"
#include "Sheetwright/msgbox.h"

namespace sheetwright {

namespace {

constexpr const char* kTxtTooManyAnchors = "ｱﾝｶｰﾊﾟﾀｰﾝは20個以上定義できません。";
constexpr int32_t kAnchorDots = 128;

}  // namespace

int CSheetwrightView::CountAnchorPatterns() const {
  int n = 0;
  for (const auto& p : m_PosFrameList) n += p->m_nType == FT_PREPRINT || p->m_nType == FT_POSMARK;
  return n;
}

void CSheetwrightView::MakePositioningFrames() {
  const int32_t z = std::max<int32_t>(1, m_Image.GetZoomDivisor());
  const CSize size = m_Image.GetImageSize();
  const int32_t w = (size.cx - 1) / z, h = (size.cy - 1) / z;
  const uint32_t type = m_nCurType;
  const bool anchor = type == FT_PREPRINT || type == FT_POSMARK;
  for (auto& a : m_ReadAreaList) {
    if (a->m_bSelected != 1) continue;
    CRect frame = a->m_rcView;
    if (anchor) {
      if (CountAnchorPatterns() >= static_cast<int>(kMaxAnchorPatterns)) {
        MessageBoxRequest r{kTxtTooManyAnchors, MB_OK | MB_ICONSTOP, 0};
        ShowMessageBox(r);
        break;
      }
      const int32_t s = kAnchorDots / z;
      const CRect& v = a->m_rcView;
      frame.left = v.left + (v.right - v.left) / 2 - s / 2;
      frame.top = v.top + (v.bottom - v.top) / 2 - s / 2;
      frame.right = frame.left + s;
      frame.bottom = frame.top + s;
      if (frame.left <= 0) frame.left = 0, frame.right = s;
      if (frame.top <= 0) frame.top = 0, frame.bottom = s;
      if (frame.right >= w) frame.left = w - s - 3, frame.right = w - 3;
      if (frame.bottom >= h) frame.top = h - s - 3, frame.bottom = h - 3;
      EraseFrameOutline(a->m_rcView);
      a->m_rcView = frame;
      SetDotsFromView(*a);
    }
    a->m_bSelected = 0;
    m_host.Repaint(CRect{a->m_rcView.left - 1, a->m_rcView.top - 1, a->m_rcView.right + 1, a->m_rcView.bottom + 1});
    if (CFrameRec* p = AddFrame(0, "", 0, 0, 0, frame.left, frame.top, frame.right, frame.bottom, FL_POSITION, 1, 0, 0))
      m_host.Repaint(CRect{p->m_rcView.left - 1, p->m_rcView.top - 1, p->m_rcView.right + 1, p->m_rcView.bottom + 1});
    ShowSelectedCoords(FL_POSITION);
  }
  m_bButtonDown = 0;
  SetModified();
}

}  // namespace sheetwright
