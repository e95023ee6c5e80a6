// Frame painting: colours, the Draw operations (forwarded to the picture,
// MF_Picture.cpp), the repaint requests of the erase and redraw
// operations, and the extraction-region operations.
//
// The view never draws over the old picture. An operation that would erase
// a frame asks the window to repaint the strips its outline covered; a
// redraw near a rectangle asks for the outlines of the frames it would draw.
// The window then paints those regions from OnDraw's list, so whatever
// sequence of operations ran, the picture is what the model gives.
//
// Index
//   colours            ColourEntry, FrameTypeColour
//   the picture        DrawFrameList, DrawSelectedFrames, DrawFieldLabel,
//                      DrawFieldLabels, DrawSheetFrame, OnDraw
//   sheet rectangle    DrawSheetFrame, EraseSheetFrame
//   erasing            EraseFrameOutline, EraseFrameArea
//   redraws            RedrawFreeAreasIn ... RedrawExtractRegionsIn,
//                      RedrawAfterErase, IsViewRectFree
//   extraction regions DeleteExtractRegions, SelectExtractRegion,
//                      EraseExtractRegions, DeleteSelectedExtractRegions,
//                      SelectExtractRegionsInBand
#include <algorithm>
#include <cstdio>
#include <cstring>

#include "Sheetwright/LINK/MF_Picture.h"
#include "Sheetwright/SheetwrightView.h"

namespace sheetwright {

RGB3 CSheetwrightView::ColourEntry(const char* name) const {
  for (int i = 0; i < kFrameColourCount; ++i)
    if (std::strcmp(FrameColourName(i), name) == 0) return m_app.m_rgbFrame[i];
  return RGB3{0, 0, 0};
}

RGB3 CSheetwrightView::FrameTypeColour(uint32_t type) const {
  switch (type) {
    case FT_HANK: return ColourEntry("HandAnks Field");
    case FT_TANK: return ColourEntry("TypeAnks Field");
    case FT_HJPN: return ColourEntry("Japan Field");
    case FT_MARK: return ColourEntry("Mark Field");
    case FT_IMAG: return ColourEntry("Image Field");
    case FT_PREPRINT: return ColourEntry("PrePrt Frame");
    case FT_POSMARK: return ColourEntry("Ichi Frame");
    case FT_IGNORE: return ColourEntry("Mukou Frame");
    case FT_BASEMARK: return ColourEntry("BaseM Frame");
    case FT_TJPN: return ColourEntry("TypeJapan Field");
    case FT_EXTRACT: return ColourEntry("Part Frame");
    case FT_EXCLUDE: return ColourEntry("Recog Frame");
    default: return ColourEntry("ReadArea Frame");
  }
}

// The Draw operations are the picture's (MF_Picture.cpp).

int CSheetwrightView::DrawFrameList(PaintList& dc, int list) { return ViewPicture(*this).FrameList(dc, list); }

int CSheetwrightView::DrawSelectedFrames(PaintList& dc, int list) {
  return ViewPicture(*this).SelectedFrames(dc, list);
}

int CSheetwrightView::DrawFieldLabel(PaintList& dc, const CFrameRec& frame) {
  return ViewPicture(*this).FieldLabel(dc, frame);
}

int CSheetwrightView::DrawFieldLabels(PaintList& dc) { return ViewPicture(*this).FieldLabels(dc); }

int CSheetwrightView::DrawSheetFrame(PaintList& dc) { return ViewPicture(*this).SheetFrame(dc); }

int CSheetwrightView::DrawSheetFrame() {
  if (m_rcSheet == CRect{} || m_bShowSheetFrame != 1) return 0;
  return EraseFrameOutline(ViewPicture::SheetRect(*this));
}

int CSheetwrightView::EraseSheetFrame() {
  if (m_rcSheet == CRect{}) return 0;
  return EraseFrameOutline(ViewPicture::SheetRect(*this));
}

PaintList CSheetwrightView::OnDraw() {
  // The press that hid a field's areas has ended.
  if (m_bButtonDown == 0) m_Pointer.m_nHiddenField = 0;
  return ViewPicture(*this).Paint();
}

int CSheetwrightView::EraseFrameOutline(const CRect& r) {
  // Four strips of 5 pixels over the 2-pixel pen, inclusive ranges.
  const CRect strips[4] = {{r.left - 2, r.top - 2, r.right + 2, r.top + 2},
                           {r.right - 2, r.top - 2, r.right + 2, r.bottom + 2},
                           {r.left - 2, r.bottom - 2, r.right + 2, r.bottom + 2},
                           {r.left - 2, r.top + 2, r.left + 2, r.bottom - 2}};
  for (const CRect& s : strips) m_host.Repaint(s);
  return 1;
}

int CSheetwrightView::EraseFrameArea(const CRect& r) {
  m_host.Repaint(CRect{r.left - 1, r.top - 1, r.right + 1, r.bottom + 1});
  return 1;
}

int CSheetwrightView::IsViewRectFree(const CRect& view) const {
  for (const auto& p : m_PosFrameList)
    if (p->m_rcView == view) return 0;
  return 1;
}

namespace {

template <typename Pick>
int RedrawNear(CSheetwrightView& v, const CSheetwrightView::FrameList& list, const CRect& rect, Pick pick,
               bool labels) {
  if (list.empty()) return 0;
  for (const auto& f : list) {
    if (!pick(*f) || !CSheetwrightView::RectsNear(f->m_rcView, rect)) continue;
    v.EraseFrameOutline(f->m_rcView);
    if (labels) v.m_host.Repaint(ViewPicture(v).LabelRegion(*f));
  }
  return 1;
}

}  // namespace

int CSheetwrightView::RedrawFreeAreasIn(const CRect& rect) {
  return RedrawNear(*this, m_ReadAreaList, rect,
                    [this](const CFrameRec& f) { return f.m_nUsedBy == 0 && IsViewRectFree(f.m_rcView) == 1; }, false);
}

int CSheetwrightView::RedrawFieldAreasIn(const CRect& rect) {
  return RedrawNear(*this, m_ReadAreaList, rect, [](const CFrameRec& f) { return f.m_nUsedBy != 0; }, false);
}

int CSheetwrightView::RedrawPosAreasIn(const CRect& rect) {
  return RedrawNear(*this, m_ReadAreaList, rect,
                    [this](const CFrameRec& f) { return f.m_nUsedBy == 0 && IsViewRectFree(f.m_rcView) == 0; }, false);
}

int CSheetwrightView::RedrawFieldFramesIn(const CRect& rect) {
  return RedrawNear(*this, m_FieldList, rect, [](const CFrameRec&) { return true; }, m_bShowFieldInfo == 1);
}

int CSheetwrightView::RedrawPosFramesIn(const CRect& rect) {
  return RedrawNear(*this, m_PosFrameList, rect, [](const CFrameRec&) { return true; }, false);
}

int CSheetwrightView::RedrawExtractRegionsIn(const CRect& rect) {
  return RedrawNear(*this, m_ExtractList, rect, [](const CFrameRec&) { return true; }, false);
}

void RedrawAfterErase(CSheetwrightView& v, const CRect& rect) {
  if (v.m_bShowReadArea == 1) {
    v.RedrawFreeAreasIn(rect);
    v.RedrawFieldAreasIn(rect);
    v.RedrawPosAreasIn(rect);
  }
  if (v.m_bShowFieldFrame == 1) {
    v.RedrawFieldFramesIn(rect);
    v.RedrawPosFramesIn(rect);
  }
}

void CSheetwrightView::DeleteExtractRegions() { m_ExtractList.clear(); }

int RemoveSelectedFrames(CSheetwrightView& v, CSheetwrightView::FrameList& list) {
  int removed = 0;
  for (auto it = list.begin(); it != list.end();) {
    if ((*it)->m_bSelected == 0) {
      ++it;
      continue;
    }
    const CRect rect = (*it)->m_rcView;
    v.EraseFrameOutline(rect);
    // The press that took the frame must not reach it once it is gone.
    if (v.m_pHitFrame == it->get()) v.m_pHitFrame = nullptr;
    it = list.erase(it);
    RedrawAfterErase(v, rect);
    ++removed;
  }
  return removed;
}

int CSheetwrightView::SelectExtractRegion(const CRect& rect) {
  if (m_ExtractList.empty()) return 0;
  if (m_bAddToSelection == 0)
    for (auto& f : m_ExtractList) f->m_bSelected = 0;
  int selected = 0;
  for (auto& f : m_ExtractList)
    if (f->m_rcView == rect) {
      f->m_bSelected = 1;
      selected = 1;
    }
  m_bAddToSelection = 0;
  return selected ? 0 : 1;
}

int CSheetwrightView::EraseExtractRegions() {
  if (m_ExtractList.empty()) return 0;
  for (const auto& f : m_ExtractList) {
    EraseFrameOutline(f->m_rcView);
    RedrawAfterErase(*this, f->m_rcView);
  }
  return 1;
}

int CSheetwrightView::DeleteSelectedExtractRegions() {
  if (m_ExtractList.empty()) return 0;
  RemoveSelectedFrames(*this, m_ExtractList);
  return 1;
}

int CSheetwrightView::SelectExtractRegionsInBand(const CRect& band) {
  int selected = 0;
  for (auto& f : m_ExtractList)
    if (RectInsideBand(band, f->m_rcView)) {
      f->m_bSelected = 1;
      selected = 1;
    }
  return selected ? 0 : 1;
}

}  // namespace sheetwright
