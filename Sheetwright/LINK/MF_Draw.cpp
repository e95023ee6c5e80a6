// Frame painting: colours, outlines, labels, the sheet rectangle, the
// picture's order (OnDraw), and the repaint requests of the erase and
// redraw operations, and the extraction-region operations.
//
// The view never draws over the old picture. An operation that would erase
// a frame asks the window to repaint the strips its outline covered; a
// redraw near a rectangle asks for the outlines of the frames it would draw.
// The window then paints those regions from OnDraw's list, so whatever
// sequence of operations ran, the picture is what the model gives.
//
// Index
//   colours            ColourEntry, FrameTypeColour
//   primitives         DrawFrameOutline, DrawRubberBand, DrawFrame,
//                      DrawFrameList, DrawSelectedFrames
//   labels             DrawFieldText, DrawFieldLabel, DrawFieldLabels
//   sheet rectangle    DrawSheetFrame, EraseSheetFrame
//   the picture        OnDraw
//   erasing            EraseFrameOutline, EraseFrameArea
//   redraws            RedrawFreeAreasIn ... RedrawExtractRegionsIn,
//                      RedrawAfterErase, IsViewRectFree
//   extraction regions DeleteExtractRegions, SelectExtractRegion,
//                      EraseExtractRegions, DeleteSelectedExtractRegions,
//                      SelectExtractRegionsInBand
#include <algorithm>
#include <cstdio>
#include <cstring>

#include "Sheetwright/SheetwrightView.h"

namespace sheetwright {

namespace {

// The label font by zoom divisor: pixel height and character width.
struct LabelFont {
  int height, width;
};
LabelFont LabelFontFor(uint16_t divisor) {
  switch (divisor) {
    case 1: return {20, 10};
    case 2: return {15, 8};
    case 4: return {10, 5};
    default: return {0, 0};
  }
}

}  // namespace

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

int CSheetwrightView::DrawFrameOutline(PaintList& dc, const CRect& rect, RGB3 colour) {
  PaintItem item;
  item.kind = PaintItem::kOutline;
  item.rect = rect;
  item.colour = colour;
  dc.push_back(std::move(item));
  return 1;
}

int CSheetwrightView::DrawRubberBand(PaintList& dc, const CRect& rect) {
  PaintItem item;
  item.kind = PaintItem::kRubber;
  item.rect = rect;
  item.colour = ColourEntry("Rubber Frame");
  dc.push_back(std::move(item));
  return 1;
}

int CSheetwrightView::DrawFrame(PaintList& dc, const CFrameRec* frame) {
  if (!frame) return 0;
  const RGB3 colour = frame->m_bSelected ? ColourEntry("Active Frame") : FrameTypeColour(frame->m_nType);
  return DrawFrameOutline(dc, frame->m_rcView, colour);
}

namespace {

// The frame being moved or resized, and the areas of a field being
// dragged, stay out of the picture until the press ends: only the outline
// moves.

bool HiddenDuringPress(const CSheetwrightView& v, int list, const CFrameRec& f) {
  if (v.m_bButtonDown == 1 && v.m_pHitFrame == &f && (v.m_nDragMode & kErasingModes) != 0) return true;
  return list == FL_READAREA && v.m_bButtonDown == 1 && v.m_nHiddenField != 0 && f.m_nUsedBy == v.m_nHiddenField;
}

}  // namespace

int CSheetwrightView::DrawFrameList(PaintList& dc, int list) {
  const FrameList* l = List(list);
  if (!l || l->empty()) return 0;
  for (const auto& f : *l)
    if (!HiddenDuringPress(*this, list, *f)) DrawFrame(dc, f.get());
  return 1;
}

int CSheetwrightView::DrawSelectedFrames(PaintList& dc, int list) {
  const FrameList* l = List(list);
  if (!l || l->empty()) return 0;
  for (const auto& f : *l)
    if (f->m_bSelected && !HiddenDuringPress(*this, list, *f))
      DrawFrameOutline(dc, f->m_rcView, ColourEntry("Active Frame"));
  return 1;
}

int CSheetwrightView::DrawFieldText(PaintList& dc, int32_t x, int32_t y, const std::string& text, RGB3 colour) {
  const LabelFont font = LabelFontFor(m_Image.GetZoomDivisor());
  if (font.height == 0) return 0;
  PaintItem item;
  item.kind = PaintItem::kText;
  item.x = x;
  item.y = y;
  item.text = text;
  item.colour = colour;
  item.font_height = font.height;
  item.font_width = font.width;
  dc.push_back(std::move(item));
  return 1;
}

int CSheetwrightView::DrawFieldLabel(PaintList& dc, const CFrameRec& frame) {
  const LabelFont font = LabelFontFor(m_Image.GetZoomDivisor());
  if (font.height == 0) return 0;
  char text[512];
  std::snprintf(text, sizeof text, " %u %s", frame.m_nSeq, frame.m_strName.c_str());
  std::string label = text;
  // A frame too narrow for the name shows the sequence alone.
  if (frame.m_rcView.Width() < font.width * static_cast<int32_t>(label.size())) {
    std::snprintf(text, sizeof text, " %u", frame.m_nSeq);
    label = text;
  }
  const RGB3 colour = frame.m_bIdentField ? ColourEntry("Code Field")
                      : frame.m_bKeyField ? ColourEntry("FreeKey Field")
                                          : ColourEntry("InfoDef Field");
  if (frame.m_rcView.Height() <= font.height) return 0;
  return DrawFieldText(dc, frame.m_rcView.left + 1, frame.m_rcView.top + 1, label, colour);
}

CRect CSheetwrightView::LabelRegion(const CFrameRec& frame) const {
  const LabelFont font = LabelFontFor(m_Image.GetZoomDivisor());
  // " %u %s" at most: one character cell per byte, and a margin for the
  // glyphs' overhang.
  const int32_t bytes = static_cast<int32_t>(frame.m_strName.size()) + 12;
  return CRect{frame.m_rcView.left, frame.m_rcView.top, frame.m_rcView.left + 1 + font.width * bytes + 4,
               frame.m_rcView.top + 1 + font.height + 4};
}

int CSheetwrightView::DrawFieldLabels(PaintList& dc) {
  if (m_FieldList.empty()) return 0;
  for (const auto& f : m_FieldList)
    if (!f->m_strName.empty()) DrawFieldLabel(dc, *f);
  return 1;
}

namespace {

CRect Divided(const CRect& r, uint16_t d) {
  if (d == 0) return r;
  return CRect{r.left / d, r.top / d, r.right / d, r.bottom / d};
}

}  // namespace

int CSheetwrightView::DrawSheetFrame(PaintList& dc) {
  if (m_rcSheet == CRect{} || m_bShowSheetFrame != 1) return 0;
  return DrawFrameOutline(dc, Divided(m_rcSheet, m_Image.GetZoomDivisor()), ColourEntry("Sheet Frame"));
}

int CSheetwrightView::DrawSheetFrame() {
  if (m_rcSheet == CRect{} || m_bShowSheetFrame != 1) return 0;
  return EraseFrameOutline(Divided(m_rcSheet, m_Image.GetZoomDivisor()));
}

int CSheetwrightView::EraseSheetFrame() {
  if (m_rcSheet == CRect{}) return 0;
  return EraseFrameOutline(Divided(m_rcSheet, m_Image.GetZoomDivisor()));
}

PaintList CSheetwrightView::OnDraw() {
  PaintList dc;
  // The press that hid a field's areas has ended.
  if (m_bButtonDown == 0) m_nHiddenField = 0;
  if (m_Image.GetDispBitmap()) dc.push_back(PaintItem{});
  DrawSheetFrame(dc);
  if (!m_ReadAreaList.empty() && m_bShowReadArea == 1) DrawFrameList(dc, FL_READAREA);
  if (!m_FieldList.empty() && m_bShowFieldFrame == 1) {
    DrawFrameList(dc, FL_POSITION);
    DrawFrameList(dc, FL_FIELD);
    if (m_bShowFieldInfo == 1) DrawFieldLabels(dc);
  }
  if (!m_PosFrameList.empty() && m_bShowFieldFrame == 1) DrawFrameList(dc, FL_POSITION);
  if (m_bShowReadArea == 1) DrawSelectedFrames(dc, FL_READAREA);
  if (m_bShowFieldFrame == 1) {
    DrawSelectedFrames(dc, FL_POSITION);
    DrawSelectedFrames(dc, FL_FIELD);
  }
  if (m_bPartialExtract == 1) DrawFrameList(dc, FL_EXTRACT);
  // The band is painted last, over the fresh picture.
  if (m_rcRubber != CRect{}) DrawRubberBand(dc, m_rcRubber);
  return dc;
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
    if (labels) v.m_host.Repaint(v.LabelRegion(*f));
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

void CSheetwrightView::RedrawAfterErase(const CRect& rect) {
  if (m_bShowReadArea == 1) {
    RedrawFreeAreasIn(rect);
    RedrawFieldAreasIn(rect);
    RedrawPosAreasIn(rect);
  }
  if (m_bShowFieldFrame == 1) {
    RedrawFieldFramesIn(rect);
    RedrawPosFramesIn(rect);
  }
}

void CSheetwrightView::DeleteExtractRegions() { m_ExtractList.clear(); }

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
    RedrawAfterErase(f->m_rcView);
  }
  return 1;
}

int CSheetwrightView::DeleteSelectedExtractRegions() {
  if (m_ExtractList.empty()) return 0;
  for (auto it = m_ExtractList.begin(); it != m_ExtractList.end();) {
    if (!(*it)->m_bSelected) {
      ++it;
      continue;
    }
    const CRect r = (*it)->m_rcView;
    EraseFrameOutline(r);
    it = m_ExtractList.erase(it);
    RedrawAfterErase(r);
  }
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
