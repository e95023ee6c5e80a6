// Coordinates: millimetres and dots at the image's density, the skew
// correction of the definition's extraction record, and the status-bar text
// of a selected frame.
#include <cstdio>

#include "Sheetwright/SheetwrightView.h"

namespace sheetwright {

namespace {
// The double nearest 1 / 25.4.
constexpr double kInchPerMm = 0.03937007874015748;
}  // namespace

int32_t SkewTerm(int32_t v, int16_t d) {
  // A stored skew of 0 means no skew correction.
  return d == 0 ? 0 : v / d;
}

int32_t CSheetwrightView::MmToDotsX(double mm) const {
  return static_cast<int32_t>(static_cast<double>(m_Image.GetDpiX()) * mm * kInchPerMm);
}

int32_t CSheetwrightView::MmToDotsY(double mm) const {
  return static_cast<int32_t>(static_cast<double>(m_Image.GetDpiY()) * mm * kInchPerMm);
}

double CSheetwrightView::DotsToMmX(int32_t dots) const {
  const uint16_t dpi = m_Image.GetDpiX();
  return dpi ? static_cast<double>(dots) * 25.4 / dpi + 0.5 : 0.5;
}

double CSheetwrightView::DotsToMmY(int32_t dots) const {
  const uint16_t dpi = m_Image.GetDpiY();
  return dpi ? static_cast<double>(dots) * 25.4 / dpi + 0.5 : 0.5;
}

int CSheetwrightView::ShowSelectedCoords(int list) {
  const int selected = CountSelectedFrames(list);
  if (selected <= 0) return 0;
  if (selected > 1) {
    m_host.SetPaneText(1, "");
    return 1;
  }
  const CFrameRec* f = GetSelectedFrame(list);
  const ExtractionValues e = m_Extr.value_or(ExtractionValues{0, 0, 8192});
  auto corner = [&](int32_t x, int32_t y, int& mx, int& my) {
    const int32_t xx = x + SkewTerm(y, e.skew) - e.sx;
    const int32_t yy = y - SkewTerm(x, e.skew) - e.sy;
    mx = static_cast<int>(DotsToMmX(xx));
    my = static_cast<int>(DotsToMmY(yy));
  };
  int x1, y1, x2, y2;
  corner(f->m_rcDots.left, f->m_rcDots.top, x1, y1);
  corner(f->m_rcDots.right, f->m_rcDots.bottom, x2, y2);
  char text[96];
  std::snprintf(text, sizeof text, "( %d, %d ) - ( %d, %d )", x1, y1, x2, y2);
  m_host.SetPaneText(1, text);
  return 1;
}

}  // namespace sheetwright
