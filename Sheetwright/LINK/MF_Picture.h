// The view's picture: the paint list the window paints, built from the
// model alone.
//
// The picture reads the view (its frame lists, display switches, colours,
// the sheet rectangle, the pointer's drag and band) and changes nothing;
// the window paints its list in order over the image. The view's Draw
// operations forward here.
#pragma once
#include <cstdint>
#include <string>

#include "Sheetwright/SheetwrightView.h"

namespace sheetwright {

class ViewPicture {
 public:
  explicit ViewPicture(const CSheetwrightView& view) : v_(view) {}

  // The label font at a zoom divisor: pixel height and character width;
  // 0 high where labels are too small to show.
  struct LabelFont {
    int height, width;
  };
  static LabelFont LabelFontFor(uint16_t divisor);
  // The sheet rectangle in display pixels.
  static CRect SheetRect(const CSheetwrightView& view);
  // The region a frame's label may cover.
  CRect LabelRegion(const CFrameRec& frame) const;
  // What a frame's removal repaints: its display rectangle grown by one
  // pixel, widened for a field label (`field`, or a frame of a field).
  CRect RepaintRegion(const CFrameRec& frame, bool field) const;

  // The whole picture in painting order: the image, the sheet rectangle,
  // the frames by list, the labels, the selected frames over them, the
  // extraction regions, and the band last.
  PaintList Paint() const;

  // The parts, each appended to `dc`; each answers 1 when it had something
  // to draw (a label too small or too wide, an empty list: 0).
  int Outline(PaintList& dc, const CRect& rect, RGB3 colour) const;
  int RubberBand(PaintList& dc, const CRect& rect) const;
  int Frame(PaintList& dc, const CFrameRec* frame) const;
  int FrameList(PaintList& dc, int list) const;
  int SelectedFrames(PaintList& dc, int list) const;
  int FieldText(PaintList& dc, int32_t x, int32_t y, const std::string& text, RGB3 colour) const;
  int FieldLabel(PaintList& dc, const CFrameRec& frame) const;
  int FieldLabels(PaintList& dc) const;
  int SheetFrame(PaintList& dc) const;

 private:
  // The frame being moved or resized, and the areas of a field being
  // dragged, stay out of the picture until the press ends: only the
  // outline moves.
  bool HiddenDuringPress(int list, const CFrameRec& f) const;

  const CSheetwrightView& v_;
};

}  // namespace sheetwright
