// The view's picture, built from the model: outlines, labels, the sheet
// rectangle and the band, in the order the window paints them.
//
// Index
//   sizes             LabelFontFor, SheetRect, LabelRegion, RepaintRegion
//   primitives        Outline, RubberBand, Frame, FrameList, SelectedFrames
//   labels            FieldText, FieldLabel, FieldLabels
//   sheet rectangle   SheetFrame
//   the picture       Paint
#include "Sheetwright/LINK/MF_Picture.h"

#include <cstdio>

namespace sheetwright {

// Only zoom divisors 1, 2 and 4 have a label font; any other divisor gives zeros, and FieldText
// and FieldLabel then add nothing.
ViewPicture::LabelFont ViewPicture::LabelFontFor(uint16_t divisor) {
  switch (divisor) {
    case 1: return {20, 10};
    case 2: return {15, 8};
    case 4: return {10, 5};
    default: return {0, 0};
  }
}

// m_rcSheet is in image dots and is scaled to the display by the zoom divisor with integer
// division: divisor 2 turns (100, 40, 500, 301) into (50, 20, 250, 150). A divisor of 0 leaves it
// unscaled.
CRect ViewPicture::SheetRect(const CSheetwrightView& view) {
  const CRect& r = view.m_rcSheet;
  const uint16_t d = view.m_Image.GetZoomDivisor();
  if (d == 0) return r;
  return CRect{r.left / d, r.top / d, r.right / d, r.bottom / d};
}

CRect ViewPicture::LabelRegion(const CFrameRec& frame) const {
  const LabelFont font = LabelFontFor(v_.m_Image.GetZoomDivisor());
  // " %u %s" at most: one character cell per byte, and a margin for the
  // glyphs' overhang.
  const int32_t bytes = static_cast<int32_t>(frame.m_strName.size()) + 12;
  // The label font's width is multiplied by the name's byte count plus 12, and 1 pixel before and
  // 4 after are added. With a 4-byte name and a width of 10, the region ends 1 + 160 + 4 = 165
  // pixels right of the frame's left edge.
  return CRect{frame.m_rcView.left, frame.m_rcView.top, frame.m_rcView.left + 1 + font.width * bytes + 4,
               frame.m_rcView.top + 1 + font.height + 4};
}

CRect ViewPicture::RepaintRegion(const CFrameRec& frame, bool field) const {
  CRect r = frame.m_rcView;
  // A field frame's label may reach beyond a narrow frame.
  const int label = v_.GetLabelMinWidth();
  // Only field frames, or frames with a nonzero number, are widened to the label's minimum width.
  // Every region then grows one pixel on each side so the outline's own pixels are repainted.
  if ((field || frame.m_nNo != 0) && r.Width() < label) r.right = r.left + label;
  return CRect{r.left - 1, r.top - 1, r.right + 1, r.bottom + 1};
}

// Primitives ---------------------------------------------------------------

int ViewPicture::Outline(PaintList& dc, const CRect& rect, RGB3 colour) const {
  // Appends one outline item; it always returns 1.
  PaintItem item;
  item.kind = PaintItem::kOutline;
  item.rect = rect;
  item.colour = colour;
  dc.push_back(std::move(item));
  return 1;
}

int ViewPicture::RubberBand(PaintList& dc, const CRect& rect) const {
  PaintItem item;
  item.kind = PaintItem::kRubber;
  item.rect = rect;
  // The band's colour comes from the "Rubber Frame" entry. Paint adds this item last so it lies
  // over everything else.
  item.colour = v_.ColourEntry("Rubber Frame");
  dc.push_back(std::move(item));
  return 1;
}

int ViewPicture::Frame(PaintList& dc, const CFrameRec* frame) const {
  if (!frame) return 0;
  // A selected frame takes the active colour instead of the colour of its type.
  const RGB3 colour = frame->m_bSelected ? v_.ColourEntry("Active Frame") : v_.FrameTypeColour(frame->m_nType);
  return Outline(dc, frame->m_rcView, colour);
}

bool ViewPicture::HiddenDuringPress(int list, const CFrameRec& f) const {
  const PointerDrag& drag = v_.m_Pointer;
  // While the button is down, the frame being dragged in an erasing mode is left out, so only the
  // band shows it. The reading areas of the field hidden by the press are left out too.
  if (drag.m_bButtonDown == 1 && drag.m_pHitFrame == &f && (drag.mode() & kErasingModes) != 0) return true;
  return list == FL_READAREA && drag.m_bButtonDown == 1 && drag.m_nHiddenField != 0 && f.m_nUsedBy == drag.m_nHiddenField;
}

int ViewPicture::FrameList(PaintList& dc, int list) const {
  // A list index outside 0 to FL_COUNT, or an empty list, adds nothing and returns 0.
  const CSheetwrightView::FrameList* l = list >= 0 && list < FL_COUNT ? v_.m_pFrameList[list] : nullptr;
  if (!l || l->empty()) return 0;
  for (const auto& f : *l)
    if (!HiddenDuringPress(list, *f)) Frame(dc, f.get());
  return 1;
}

int ViewPicture::SelectedFrames(PaintList& dc, int list) const {
  const CSheetwrightView::FrameList* l = list >= 0 && list < FL_COUNT ? v_.m_pFrameList[list] : nullptr;
  if (!l || l->empty()) return 0;
  for (const auto& f : *l)
    if (f->m_bSelected && !HiddenDuringPress(list, *f)) Outline(dc, f->m_rcView, v_.ColourEntry("Active Frame"));
  return 1;
}

// Labels -------------------------------------------------------------------

int ViewPicture::FieldText(PaintList& dc, int32_t x, int32_t y, const std::string& text, RGB3 colour) const {
  const LabelFont font = LabelFontFor(v_.m_Image.GetZoomDivisor());
  // With no font for this zoom, no text item is added.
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

int ViewPicture::FieldLabel(PaintList& dc, const CFrameRec& frame) const {
  const LabelFont font = LabelFontFor(v_.m_Image.GetZoomDivisor());
  if (font.height == 0) return 0;
  char text[512];
  std::snprintf(text, sizeof text, " %u %s", frame.m_nSeq, frame.m_strName.c_str());
  std::string label = text;
  // A frame too narrow for the name shows the sequence alone.
  if (frame.m_rcView.Width() < font.width * static_cast<int32_t>(label.size())) {
    std::snprintf(text, sizeof text, " %u", frame.m_nSeq);
    label = text;
  }
  const RGB3 colour = frame.m_bIdentField ? v_.ColourEntry("Code Field")
                      : frame.m_bKeyField ? v_.ColourEntry("FreeKey Field")
                                          : v_.ColourEntry("InfoDef Field");
  // A frame no taller than the font gets no label at all.
  if (frame.m_rcView.Height() <= font.height) return 0;
  return FieldText(dc, frame.m_rcView.left + 1, frame.m_rcView.top + 1, label, colour);
}

int ViewPicture::FieldLabels(PaintList& dc) const {
  if (v_.m_FieldList.empty()) return 0;
  for (const auto& f : v_.m_FieldList)
    if (!f->m_strName.empty()) FieldLabel(dc, *f);
  return 1;
}

// Sheet rectangle ----------------------------------------------------------

int ViewPicture::SheetFrame(PaintList& dc) const {
  // With no sheet rectangle, or with the sheet frame switched off, nothing is added.
  if (v_.m_rcSheet == CRect{} || v_.m_bShowSheetFrame != 1) return 0;
  return Outline(dc, SheetRect(v_), v_.ColourEntry("Sheet Frame"));
}

// The picture --------------------------------------------------------------

PaintList ViewPicture::Paint() const {
  PaintList dc;
  // When a display bitmap exists, a default item goes first, before every outline.
  if (v_.m_Image.GetDispBitmap()) dc.push_back(PaintItem{});
  SheetFrame(dc);
  const bool areas = v_.m_bShowReadArea == 1, frames = v_.m_bShowFieldFrame == 1;
  if (!v_.m_ReadAreaList.empty() && areas) FrameList(dc, FL_READAREA);
  if (!v_.m_FieldList.empty() && frames) {
    FrameList(dc, FL_POSITION);
    FrameList(dc, FL_FIELD);
    if (v_.m_bShowFieldInfo == 1) FieldLabels(dc);
  }
  if (!v_.m_PosFrameList.empty() && frames) FrameList(dc, FL_POSITION);
  // The selected outlines come after all the lists and the labels, so the active colour stays on
  // top.
  if (areas) SelectedFrames(dc, FL_READAREA);
  if (frames) {
    SelectedFrames(dc, FL_POSITION);
    SelectedFrames(dc, FL_FIELD);
  }
  // Extraction regions are painted only during a partial extraction.
  if (v_.m_bPartialExtract == 1) FrameList(dc, FL_EXTRACT);
  // The band is painted last, over the fresh picture.
  if (v_.m_Pointer.m_rcRubber != CRect{}) RubberBand(dc, v_.m_Pointer.m_rcRubber);
  return dc;
}

}  // namespace sheetwright
