// The pointer over the form: the press that classifies a point against the
// frames into a drag mode, the moves that track an outline and show form
// millimetres, the release that creates, selects, moves, resizes or copies
// frames, the cursor, the double click and the context menu's place; and
// copy placement, which the copy command starts and the next click ends.
//
// The drag's state and its transitions are the pointer machine's
// (MF_Pointer.h): these handlers ask it what a press starts and what a
// release carries out, and do the frame work. The outline is the band
// (`m_Pointer.m_rcRubber`), painted last over a picture that is repainted from the
// model: nothing of a drag is left once the release has ended it.
//
// Index
//   helpers          band, mode sets, form millimetres, smallest size
//   press            hit_extract_region, hit_frames, OnLButtonDown
//   move             OnMouseMove
//   release          end_press, place_copies, DragRelease (one action per
//                    drag mode), OnLButtonUp
//   cursor           UpdateFrameCursor
//   double click     OnLButtonDblClk
//   context menu     OnContextMenu
//   copy placement   StartCopy, TrackCopyOutline, PasteCopiedFrames
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "Sheetwright/Commands.h"
#include "Sheetwright/LINK/MF_Picture.h"
#include "Sheetwright/SheetwrightView.h"
#include "Sheetwright/msgbox.h"

namespace sheetwright {

namespace {

constexpr const char* kTxtPartialPrompt =
    "抽出範囲を指定してください．抽出を開始するときはﾘﾀｰﾝｷｰを押してください．";
constexpr const char* kTxtCopyPrompt = "複写先の左上位置をﾏｳｽでｸﾘｯｸしてください．";
constexpr const char* kTxtHelpPrompt = "ﾍﾙﾌﾟを表示するには [F1] を押してください．";
constexpr const char* kTxtTooManyAnchors = "ｱﾝｶｰﾊﾟﾀｰﾝは20個以上定義できません。";

CRect Normalised(CRect r) {
  if (r.top > r.bottom) std::swap(r.top, r.bottom);
  if (r.left > r.right) std::swap(r.left, r.right);
  return r;
}

CRect Grown(const CRect& v) { return CRect{v.left - 1, v.top - 1, v.right + 1, v.bottom + 1}; }

bool IsAnchor(uint32_t type) { return type == FT_PREPRINT || type == FT_POSMARK; }

bool IsFieldType(uint32_t type) {
  return type == FT_HANK || type == FT_TANK || type == FT_HJPN || type == FT_MARK || type == FT_IMAG ||
         type == FT_TJPN;
}

}  // namespace

// Helpers ------------------------------------------------------------------

// Shows the band at `r` (an empty rectangle hides it): the strips of the old
// and the new band are repainted.
static void ShowBand(CSheetwrightView& v, const CRect& r) {
  if (v.m_Pointer.m_rcRubber != CRect{}) v.EraseFrameOutline(Normalised(v.m_Pointer.m_rcRubber));
  v.m_Pointer.m_rcRubber = r;
  if (r != CRect{}) v.EraseFrameOutline(Normalised(r));
}

static void SetCursorTo(CSheetwrightView& v, CSheetwrightView::Cursor c) {
  v.m_curPointer = c;
  v.m_bCursorSet = 1;
}

// The view's handle of one of the pointer's cursors.
static CSheetwrightView::Cursor Handle(const CSheetwrightView& v, PointerCursor c) {
  switch (c) {
    case PointerCursor::kSizeNS: return v.m_hCurSizeNS;
    case PointerCursor::kSizeWE: return v.m_hCurSizeWE;
    case PointerCursor::kCross: return v.m_hCurCross;
    case PointerCursor::kArrow: return v.m_hCurArrow;
    case PointerCursor::kSizeAll: return v.m_hCurSizeAll;
  }
  return v.m_hCurArrow;
}

static void ShowCursor(CSheetwrightView& v, std::optional<PointerCursor> c) {
  if (c) SetCursorTo(v, Handle(v, *c));
}

// The form millimetres of a display point, as the status bar shows them.
static void DisplayToFormMm(const CSheetwrightView& v, CPoint p, int& x_mm, int& y_mm) {
  const int32_t z = std::max<int32_t>(1, v.m_Image.GetZoomDivisor());
  const ExtractionValues e = v.m_Extr.value_or(ExtractionValues{0, 0, 8192});
  // A stored skew of 0 means no correction (SkewTerm answers 0 for it).
  const int32_t x = z * p.x + SkewTerm(z * p.y, e.skew) - e.sx;
  const int32_t y = z * p.y - SkewTerm(z * p.x, e.skew) - e.sy;
  x_mm = static_cast<int>(v.DotsToMmX(x));
  y_mm = static_cast<int>(v.DotsToMmY(y));
}

// The smallest new or resized area, in display pixels.
static CSize SmallestAreaSize(const CSheetwrightView& v) {
  const int32_t z = std::max<int32_t>(1, v.m_Image.GetZoomDivisor());
  // At least one pixel each way: at a high divisor 1 mm is less than a
  // display pixel, and a click would otherwise make an area of no size.
  return CSize{std::max<int32_t>(1, v.MmToDotsX(1.0) / z), std::max<int32_t>(1, v.MmToDotsY(1.0) / z)};
}

static std::string CornersText(const CSheetwrightView& v, const CRect& r) {
  int x1, y1, x2, y2;
  DisplayToFormMm(v, CPoint{r.left, r.top}, x1, y1);
  DisplayToFormMm(v, CPoint{r.right, r.bottom}, x2, y2);
  char text[96];
  std::snprintf(text, sizeof text, "( %d, %d ) - ( %d, %d )", x1, y1, x2, y2);
  return text;
}

// Press --------------------------------------------------------------------

namespace {

// During a partial extraction only the extraction regions answer a press;
// every other selection goes.
PressHit hit_extract_region(CSheetwrightView& v, int32_t x, int32_t y, uint32_t inside) {
  PressHit h;
  v.DeselectFrames(FL_READAREA);
  v.DeselectFrames(FL_POSITION);
  v.DeselectFrames(FL_FIELD);
  int code = HT_NONE;
  if (CFrameRec* f = v.HitTestFrame(x, y, code, FL_EXTRACT, inside)) {
    v.m_Pointer.Take(f);
    h.zone = code;
  }
  return h;
}

// A field frame first (with shift, the reading area inside it), then a
// positioning frame, which takes the press from a field, then a reading
// area. A field press in area editing hides the field's areas while it
// lasts.
PressHit hit_frames(CSheetwrightView& v, int32_t x, int32_t y, uint32_t inside, bool ctrl, bool shift) {
  PressHit h;
  PointerDrag& drag = v.m_Pointer;
  if (v.m_bShowFieldFrame == 1) {
    int code = HT_NONE;
    if (CFrameRec* f = v.HitTestFrame(x, y, code, FL_FIELD, inside)) {
      drag.Take(f);
      h.field_hit = true;
      if (shift) {
        v.m_bAreaInField = 1;
        int area_code = HT_NONE;
        if (CFrameRec* a = v.HitTestFrame(x, y, area_code, FL_READAREA, inside)) {
          drag.TakeRect(a->m_rcView);
          h.zone = area_code;
        } else {
          v.m_bAreaInField = 0;
        }
      }
      if (v.m_bAreaEdit == 1 && v.m_bAreaInField == 0 && !ctrl) v.HighlightFieldAreas(f->m_nNo);
      h.found = true;
    }
  }
  if (h.zone == HT_NONE && v.m_bShowFieldFrame == 1) {
    int code = HT_NONE;
    if (CFrameRec* f = v.HitTestFrame(x, y, code, FL_POSITION, inside)) {
      if (h.field_hit && v.m_Pointer.m_nHiddenField != 0) v.DrawFieldAreas(v.m_Pointer.m_nHiddenField);
      drag.Take(f, true);
      h.found = true;
      h.field_hit = false;
    }
  }
  if (!h.found && h.zone == HT_NONE && v.m_bShowReadArea == 1) {
    int code = HT_NONE;
    if (CFrameRec* f = v.HitTestFrame(x, y, code, FL_READAREA, inside)) {
      drag.Take(f);
      h.zone = code;
    }
  }
  return h;
}

}  // namespace

void CSheetwrightView::OnLButtonDown(uint32_t flags, CPoint point) {
  if (!m_Pointer.Press()) return;
  const int32_t x = point.x, y = point.y;
  m_bAddToSelection = 0;
  m_bAreaInField = 0;
  const bool ctrl = (flags & MK_CONTROL) != 0, shift = (flags & MK_SHIFT) != 0;
  // A press at the image's edge starts nothing; its release only ends it.
  const CRect B = m_Image.DisplayBounds();
  if (x < 4 || x > B.right - 4 || y < 4 || y > B.bottom - 4) {
    m_Pointer.PressOutside();
    return;
  }
  // With shift a frame is hit only inside it, so its edges do not resize.
  const uint32_t inside = shift ? kHitInside : 0;
  m_Pointer.Aim();
  const PressHit hit =
      m_bPartialExtract == 1 ? hit_extract_region(*this, x, y, inside) : hit_frames(*this, x, y, inside, ctrl, shift);
  if (ctrl) m_bAddToSelection = 1;
  const PressKeys keys{ctrl, m_bAreaEdit == 1, m_bPartialExtract == 1, m_bAreaInField == 1};
  const uint32_t mode = m_Pointer.Start(hit, keys, point);
  ShowCursor(*this, PressCursor(mode));
  if (mode == DM_NONE) return;
  // The frame dragged leaves the picture; only its outline moves.
  if (mode & kErasingModes) EraseFrameOutline(m_rcTrack);
  if (!(mode & kPickModes)) ShowBand(*this, m_rcTrack);
}

// Move ---------------------------------------------------------------------

void CSheetwrightView::OnMouseMove(uint32_t, CPoint point) {
  if (m_bPartialExtract == 1) m_host.SetPaneText(0, kTxtPartialPrompt);
  if (m_bCopyPending == 1) {
    m_Pointer.m_bCapture = 1;
    switch (m_nCopyList) {
      case 1: TrackCopyOutline(point, FL_READAREA); break;
      case 2: TrackCopyOutline(point, FL_FIELD); break;
      case 4: TrackCopyOutline(point, FL_POSITION); break;
      case 8: TrackCopyOutline(point, FL_EXTRACT); break;
      default: break;
    }
    return;
  }
  if (m_Pointer.Tracking(m_bAreaEdit == 1)) {
    // An outline that would leave the image is refused: the band stays and
    // the next move is measured from the last accepted point.
    CRect r = m_Pointer.Proposed(point);
    ShowCursor(*this, TrackCursor(m_Pointer.mode()));
    const bool accepted = RectWithinImage(r, m_Image.DisplayBounds()) != 0;
    if (!accepted) r = m_rcTrack;
    m_host.SetPaneText(1, CornersText(*this, r));
    if (accepted) {
      m_Pointer.Accept(r, point);
      ShowBand(*this, r);
    }
    return;
  }
  int list = FL_READAREA;
  if (CountSelectedFrames(FL_READAREA) > 0)
    list = FL_READAREA;
  else if (CountSelectedFrames(FL_POSITION) > 0)
    list = FL_POSITION;
  else if (CountSelectedFrames(FL_FIELD) > 0)
    list = FL_FIELD;
  else if (m_bPartialExtract == 1 && CountSelectedFrames(FL_EXTRACT) > 0)
    list = FL_EXTRACT;
  SetCurTypeFromSelection(list);
  if (CountSelectedFrames(list) > 0) {
    ShowSelectedCoords(list);
    return;
  }
  int mx, my;
  DisplayToFormMm(*this, point, mx, my);
  char text[48];
  std::snprintf(text, sizeof text, "( %d, %d )", mx, my);
  m_host.SetPaneText(1, text);
}

// Release ------------------------------------------------------------------

namespace {

// The end of every press: the areas a field press hid come back wherever
// the release left them, the band goes, and the drag state is cleared.
void end_press(CSheetwrightView& v, uint32_t hidden) {
  if (hidden != 0 && v.m_Pointer.m_nHiddenField == hidden) v.DrawFieldAreas(hidden);
  v.m_Pointer.m_nHiddenField = 0;
  ShowBand(v, CRect{});
  v.m_Pointer.End();
  v.m_bAddToSelection = 0;
  v.m_bAreaInField = 0;
}

// The copy command's click: the copy-marked frames of its list are placed
// with their top-left corner at the outline's.
void place_copies(CSheetwrightView& v) {
  v.m_Pointer.TargetAtTrack();
  switch (v.m_nCopyList) {
    case 1:
      v.PasteCopiedFrames(FL_READAREA);
      v.ShowSelectedCoords(FL_READAREA);
      v.SaveUndo(2);
      break;
    case 2:
      v.PasteCopiedFrames(FL_FIELD);
      v.ShowSelectedCoords(FL_FIELD);
      if (v.m_bShowFieldInfo == 1) v.m_host.Repaint(CRect{});
      break;
    case 4:
      v.PasteCopiedFrames(FL_POSITION);
      v.ShowSelectedCoords(FL_POSITION);
      break;
    case 8: v.PasteCopiedFrames(FL_EXTRACT); break;
    default: break;
  }
  v.m_host.SetPaneText(0, kTxtHelpPrompt);
}

// The release of a drag, by the mode its press chose. A drag too short to
// be meant (a few pixels) picks the frame instead; a new or resized area
// smaller than the smallest size is not made.
class DragRelease {
 public:
  explicit DragRelease(CSheetwrightView& v)
      : v_(v),
        partial_(v.m_bPartialExtract == 1),
        z_(std::max<int32_t>(1, v.m_Image.GetZoomDivisor())) {
    v_.m_rcTrack = Normalised(v_.m_rcTrack);
    const CSize least = SmallestAreaSize(v_);
    big_enough_ = v_.m_rcTrack.Width() >= least.cx && v_.m_rcTrack.Height() >= least.cy;
    dx_ = v_.m_rcTrack.left - v_.m_rcOrig.left;
    dy_ = v_.m_rcTrack.top - v_.m_rcOrig.top;
  }

  void Run(uint32_t mode) {
    switch (mode) {
      case DM_NEWAREA: new_area(); break;
      case DM_COPYAREA: copy_area(); break;
      case DM_MOVEAREA:
      case DM_SIZETOP:
      case DM_SIZEBOTTOM:
      case DM_SIZELEFT:
      case DM_SIZERIGHT: move_or_size_area(); break;
      case DM_SELECTBAND: select_band(); break;
      case DM_PICKFIELD: pick_field(); break;
      case DM_PICKAREA:
      case DM_PICKAREAINFIELD: pick_area(); break;
      case DM_MOVEPOS: move_pos(); break;
      case DM_PICKPOS: pick_pos(); break;
      case DM_MOVEFIELD: move_field(); break;
      case DM_COPYFIELD:
      case DM_COPYPOS: copy_frame(mode == DM_COPYFIELD); break;
      default: break;
    }
  }

 private:
  bool within(int32_t limit) const { return std::abs(dx_) <= limit && std::abs(dy_) <= limit; }
  void back_to_origin() { v_.m_rcTrack = v_.m_rcOrig; }

  void deselect_all() {
    v_.DeselectFrames(FL_READAREA);
    v_.DeselectFrames(FL_POSITION);
    v_.DeselectFrames(FL_FIELD);
    v_.DeselectFrames(FL_EXTRACT);
  }
  // What the frame left behind is painted again, with the labels of the
  // fields beside it.
  void repair() {
    RedrawAfterErase(v_, v_.m_rcOrig);
    if (v_.m_bShowFieldInfo == 1 && v_.m_bShowFieldFrame == 1)
      for (const auto& f : v_.m_FieldList)
        if (CSheetwrightView::RectsNear(f->m_rcView, v_.m_rcOrig)) v_.m_host.Repaint(ViewPicture(v_).LabelRegion(*f));
  }
  // The frame takes the outline's place, selected.
  void place(CFrameRec* f) {
    v_.EraseFrame(f);
    f->m_bSelected = 1;
    const CRect& t = v_.m_rcTrack;
    f->m_rcView = t;
    f->m_rcDots = CRect{t.left * z_, t.top * z_, t.right * z_, t.bottom * z_};
    v_.m_host.Repaint(Grown(f->m_rcView));
  }
  // A new frame at the outline in `list`, selected.
  void add_at_track(int list) {
    const CRect& t = v_.m_rcTrack;
    v_.AddFrame(0, "", 0, 0, 0, t.left, t.top, t.right, t.bottom, list, 1, 0, 0);
    v_.m_host.Repaint(Grown(t));
  }

  void pick_area() {
    if (!partial_) {
      v_.DeselectFrames(FL_POSITION);
      v_.DeselectFrames(FL_FIELD);
      v_.DeselectFrames(FL_EXTRACT);
      if (v_.SelectReadAreaByRect(v_.m_rcTrack) == 0) v_.ShowSelectedCoords(FL_READAREA);
    } else {
      v_.DeselectFrames(FL_READAREA);
      v_.DeselectFrames(FL_POSITION);
      v_.DeselectFrames(FL_FIELD);
      if (v_.SelectExtractRegion(v_.m_rcTrack) == 0) v_.DrawFrames(FL_EXTRACT);
    }
  }
  void pick_field() {
    v_.DeselectFrames(FL_READAREA);
    v_.DeselectFrames(FL_POSITION);
    v_.DeselectFrames(FL_EXTRACT);
    if (v_.SelectFieldByRect(v_.m_rcTrack) == 0) {
      v_.DrawFrames(FL_FIELD);
      v_.ShowSelectedCoords(FL_FIELD);
    }
  }
  void pick_pos() {
    v_.m_Pointer.ForgetPositioning();
    v_.DeselectFrames(FL_FIELD);
    v_.DeselectFrames(FL_READAREA);
    v_.DeselectFrames(FL_EXTRACT);
    if (v_.m_pHitFrame && v_.SelectPositioningFrame(v_.m_rcTrack, v_.m_pHitFrame->m_nType) == 0) {
      v_.DrawFrames(FL_POSITION);
      v_.ShowSelectedCoords(FL_POSITION);
    }
  }

  // A new extraction region, or a new reading area (undoable); a click
  // too small for an area clears the selection's owner and the pane.
  void new_area() {
    deselect_all();
    if (partial_) {
      if (!big_enough_) return;
      add_at_track(FL_EXTRACT);
      v_.ShowSelectedCoords(FL_EXTRACT);
      return;
    }
    if (v_.m_bShowReadArea != 1) return;
    if (big_enough_) {
      const CRect& t = v_.m_rcTrack;
      v_.AddFrame(0, "", 0, 0, 0, t.left, t.top, t.right, t.bottom, FL_READAREA, 1, 0, 0);
      v_.SaveUndo(3);
      v_.m_host.Repaint(Grown(t));
      v_.ShowSelectedCoords(FL_READAREA);
    } else {
      v_.m_nSelOwner = 0;
      v_.m_Pointer.ForgetPositioning();
      v_.ClearCoordPane();
    }
  }

  void copy_area() {
    if (!partial_ && v_.m_bShowReadArea != 1) return;
    if (within(3)) {
      back_to_origin();
      pick_area();
      return;
    }
    deselect_all();
    add_at_track(partial_ ? FL_EXTRACT : FL_READAREA);
    v_.ShowSelectedCoords(partial_ ? FL_EXTRACT : FL_READAREA);
    if (!partial_) v_.SaveUndo(2);
  }

  void move_or_size_area() {
    if (!partial_ && v_.m_bShowReadArea != 1) return;
    const CRect& t = v_.m_rcTrack;
    const CRect& o = v_.m_rcOrig;
    const bool moved = std::abs(t.left - o.left) > 2 || std::abs(t.top - o.top) > 2 ||
                       std::abs(t.right - o.right) > 2 || std::abs(t.bottom - o.bottom) > 2;
    if (!big_enough_ || !moved || !v_.m_pHitFrame) {
      back_to_origin();
      if (v_.m_pHitFrame) v_.m_host.Repaint(Grown(v_.m_rcOrig));
      pick_area();
      return;
    }
    deselect_all();
    if (!CSheetwrightView::RectWithinImage(v_.m_rcTrack, v_.m_Image.DisplayBounds())) {
      v_.m_host.Repaint(Grown(v_.m_pHitFrame->m_rcView));
      return;
    }
    if (!partial_) v_.SaveUndo(1);
    place(v_.m_pHitFrame);
    repair();
    v_.RedrawExtractRegionsIn(v_.m_rcOrig);
    v_.ShowSelectedCoords(partial_ ? FL_EXTRACT : FL_READAREA);
    v_.DrawSheetFrame();
  }

  void select_band() {
    v_.ClearCoordPane();
    deselect_all();
    if (v_.SelectFramesInBand(v_.m_rcTrack) != 0) return;
    v_.DrawFrames(FL_READAREA);
    v_.DrawFrames(FL_FIELD);
    v_.DrawFrames(FL_POSITION);
    v_.ShowSelectedCoords(FL_READAREA);
    v_.ShowSelectedCoords(FL_FIELD);
    v_.ShowSelectedCoords(FL_POSITION);
  }

  // A positioning frame moves with the reading areas it was made from.
  void move_pos() {
    if (v_.m_bShowFieldFrame != 1 || !v_.m_pHitFrame) return;
    if (within(2)) {
      v_.m_host.Repaint(Grown(v_.m_rcOrig));
      back_to_origin();
      pick_pos();
      return;
    }
    deselect_all();
    place(v_.m_pHitFrame);
    v_.MoveAreasWithPosFrame();
    repair();
    v_.SetModified();
    v_.m_Pointer.ForgetPositioning();
    v_.DrawSheetFrame();
  }

  // A field frame moves with its reading areas, whose rectangles the
  // definition takes.
  void move_field() {
    if (v_.m_bShowFieldFrame != 1 || !v_.m_pHitFrame) return;
    if (within(2)) {
      v_.m_host.Repaint(Grown(v_.m_rcOrig));
      back_to_origin();
      pick_field();
      return;
    }
    deselect_all();
    place(v_.m_pHitFrame);
    v_.MoveFieldAreas(v_.m_pHitFrame->m_nNo, dx_, dy_);
    v_.UpdateFieldRects();
    repair();
    if (v_.m_bShowFieldInfo == 1) v_.m_host.Repaint(ViewPicture(v_).LabelRegion(*v_.m_pHitFrame));
    v_.DrawSheetFrame();
  }

  // A ctrl drag of a field or positioning frame places a copy of it.
  void copy_frame(bool field) {
    if (v_.m_bShowFieldFrame != 1 || !v_.m_pHitFrame) return;
    if (within(3)) {
      back_to_origin();
      field ? pick_field() : pick_pos();
      return;
    }
    v_.DeselectFrames(field ? FL_FIELD : FL_POSITION);
    v_.m_Pointer.TargetAtTrack();
    v_.m_rcCopy = v_.m_rcTrack;
    v_.m_pHitFrame->m_bCopyMark = 1;
    v_.PasteCopiedFrames(field ? FL_FIELD : FL_POSITION);
    v_.ShowSelectedCoords(field ? FL_FIELD : FL_POSITION);
    if (!field) v_.m_Pointer.ForgetPositioning();
  }

  CSheetwrightView& v_;
  const bool partial_;
  const int32_t z_;
  bool big_enough_ = false;
  int32_t dx_ = 0, dy_ = 0;
};

}  // namespace

void CSheetwrightView::OnLButtonUp(uint32_t, CPoint) {
  const PointerDrag::Release release = m_Pointer.Up();
  if (release == PointerDrag::Release::kNone) return;
  const uint32_t hidden = m_Pointer.m_nHiddenField;
  if (release != PointerDrag::Release::kOutside) ClearUndo();
  if (release == PointerDrag::Release::kCopy) {
    place_copies(*this);
  } else if (release == PointerDrag::Release::kDrag) {
    const uint32_t mode = m_Pointer.mode();
    if (!(mode & kPickModes)) ShowBand(*this, CRect{});
    DragRelease(*this).Run(mode);
  }
  end_press(*this, hidden);
}

// Cursor -------------------------------------------------------------------

int CSheetwrightView::UpdateFrameCursor(CPoint point) {
  if (m_bButtonDown == 1 || m_bAreaEdit == 0) return 0;
  int hit = HT_NONE;
  if (HitTestFrameCode(point.x, point.y, hit, FL_FIELD) || HitTestFrameCode(point.x, point.y, hit, FL_POSITION)) {
    SetCursorTo(*this, m_hCurArrow);
    return 1;
  }
  HitTestFrameCode(point.x, point.y, hit, m_bPartialExtract == 1 ? FL_EXTRACT : FL_READAREA);
  switch (hit) {
    case HT_TOP:
    case HT_BOTTOM: SetCursorTo(*this, m_hCurSizeNS); break;
    case HT_LEFT:
    case HT_RIGHT: SetCursorTo(*this, m_hCurSizeWE); break;
    default: SetCursorTo(*this, m_hCurArrow); break;
  }
  return 1;
}

// Double click -------------------------------------------------------------

void CSheetwrightView::OnLButtonDblClk(uint32_t, CPoint point) {
  if (m_bPartialExtract == 1 || m_bShowFieldFrame != 1) return;
  const CFrameRec* best = nullptr;
  for (const FrameList* l : {&m_PosFrameList, &m_FieldList})
    for (const auto& f : *l)
      if (PtNearRect(point, f->m_rcView) && (!best || best->m_rcView.Width() >= f->m_rcView.Width()))
        best = f.get();
  if (!best) return;
  const uint32_t type = best->m_nType;
  for (const auto& a : m_ReadAreaList) {
    if (a->m_nUsedBy != 0 || !PtNearRect(point, a->m_rcView)) continue;
    if (a->m_rcView.Width() > best->m_rcView.Width() || HoldsViewRect(m_PosFrameList, a->m_rcView)) continue;
    // The double click belongs to the free area, which has no dialog.
    return;
  }
  if (IsFieldType(type)) {
    ShowFieldProperties();
  } else if (type == FT_PREPRINT || type == FT_POSMARK || type == FT_IGNORE || type == FT_BASEMARK) {
    ShowPositioningInfo();
  }
  m_bShiftDown = 0;
  UpdateFrameCursor(point);
}

// Keys typed in the view -----------------------------------------------------

void CSheetwrightView::OnChar(uint32_t ch) {
  // The release would write to a region these keys remove.
  if (m_Pointer.Busy()) return;
  if (ch == 13) StartPartialExtraction();
  if (ch == 27) CancelPartialExtraction();
}

void CSheetwrightView::CancelPartialExtraction() {
  EraseExtractRegions();
  DeleteExtractRegions();
  m_bPartialExtract = 0;
  m_host.SetPaneText(0, kTxtHelpPrompt);
}

// Context menu -------------------------------------------------------------

int CSheetwrightView::OnContextMenu(CPoint point, int keyboard, CPoint& at) {
  if (m_Pointer.Busy()) return 0;
  at = keyboard ? CPoint{2, 2} : point;
  return 1;
}

// Copy placement -----------------------------------------------------------

void CSheetwrightView::StartCopy() {
  // The selection's class names the list whose frames are copied.
  constexpr uint32_t kListBits[] = {1, 2, 4, 8};
  const int selection = GetSelectionClass();
  m_Pointer.StartCopy(selection >= 0 && selection < 4 ? kListBits[selection] : 0);
  SetCursorTo(*this, m_hCurSizeAll);
  m_host.SetPaneText(0, kTxtCopyPrompt);
  ShowBand(*this, m_rcCopy);
}

void CSheetwrightView::TrackCopyOutline(CPoint point, int list) {
  CFrameRec* first = GetSelectedFrame(list);
  if (!first) return;
  m_Pointer.CopyFrom(first->m_rcView);
  CRect box = first->m_rcView;
  for (auto& f : *List(list)) {
    if (f->m_bSelected != 1) continue;
    const CRect& v = f->m_rcView;
    box = CRect{std::min(box.left, v.left), std::min(box.top, v.top), std::max(box.right, v.right),
                std::max(box.bottom, v.bottom)};
    if (m_bCopyPending == 1) f->m_bCopyMark = 1;
  }
  const CRect r{point.x, point.y, point.x + box.Width(), point.y + box.Height()};
  if (!RectWithinImage(r, m_Image.DisplayBounds())) return;
  m_host.SetPaneText(1, CornersText(*this, r));
  m_Pointer.TrackCopy(r, point);
  ShowBand(*this, r);
}

int CSheetwrightView::PasteCopiedFrames(int list) {
  const int marked = CountCopyMarks(list);
  if (marked <= 0) return 0;
  std::vector<COPY_REC> recs;
  recs.reserve(static_cast<size_t>(marked));
  ShowBand(*this, CRect{});
  DeselectFrames(FL_READAREA);
  DeselectFrames(FL_POSITION);
  DeselectFrames(FL_FIELD);
  DeselectFrames(FL_EXTRACT);
  int32_t min_left = 0, min_top = 0;
  for (const auto& f : *List(list)) {
    if (f->m_bCopyMark != 1) continue;
    recs.push_back(COPY_REC{static_cast<uint16_t>(f->m_nNo), f->m_nType, f->m_rcView});
    min_left = recs.size() == 1 ? f->m_rcView.left : std::min(min_left, f->m_rcView.left);
    min_top = recs.size() == 1 ? f->m_rcView.top : std::min(min_top, f->m_rcView.top);
  }
  const int32_t dx = m_ptCopyTarget.x - min_left, dy = m_ptCopyTarget.y - min_top;
  if (std::abs(dx) > 3 || std::abs(dy) > 3) {
    SortCellsReadingOrder(recs.data(), static_cast<int>(recs.size()));
    for (COPY_REC& r : recs) r.rect = CRect{r.rect.left + dx, r.rect.top + dy, r.rect.right + dx, r.rect.bottom + dy};
    for (const COPY_REC& r : recs) {
      const CRect& v = r.rect;
      bool stop = false;
      switch (list) {
        case FL_READAREA:
          AddFrame(0, "", 0, 0, 0, v.left, v.top, v.right, v.bottom, FL_READAREA, 1, 0, 0);
          m_host.Repaint(Grown(v));
          break;
        case FL_FIELD: {
          m_nCurType = r.type;
          CopyFieldAreas(r.no, dx, dy);
          uint32_t no = 0, seq = 0, key = 0, ident = 0;
          std::string name;
          if (MakeFieldsFromAreas(r.type, 0, 0, no, name, seq, key, ident) != 0) {
            DeleteSelectedReadAreas();
            stop = true;
            break;
          }
          CopyFieldSettings(r.no, no, key, ident);
          if (r.type != FT_IMAG) {
            CFrameRec* frame = AddFrame(no, name, seq, 0, 0, v.left, v.top, v.right, v.bottom, FL_FIELD, 1, key, ident);
            if (frame) m_host.Repaint(Grown(v));
            if (frame && m_bShowFieldInfo == 1) m_host.Repaint(ViewPicture(*this).LabelRegion(*frame));
          }
          // Every field's copies leave the selection, the image field's too:
          // the next record takes the selected areas as its own.
          DeselectFrames(FL_READAREA);
          break;
        }
        case FL_POSITION:
          m_nCurType = r.type;
          AddFrame(0, "", 0, 0, 0, v.left, v.top, v.right, v.bottom, FL_READAREA, 1, 0, 0);
          if (IsAnchor(r.type) && CountAnchorPatterns() >= static_cast<int>(kMaxAnchorPatterns)) {
            MessageBoxRequest req{kTxtTooManyAnchors, MB_OK | MB_ICONSTOP, 0};
            ShowMessageBox(req);
            DeleteSelectedReadAreas();
            stop = true;
            break;
          }
          AddFrame(0, "", 0, 0, 0, v.left, v.top, v.right, v.bottom, FL_POSITION, 1, 0, 0);
          DeselectFrames(FL_READAREA);
          m_host.Repaint(Grown(v));
          SetModified();
          break;
        case FL_EXTRACT:
          AddFrame(0, "", 0, 0, 0, v.left, v.top, v.right, v.bottom, FL_EXTRACT, 1, 0, 0);
          m_host.Repaint(Grown(v));
          break;
        default: break;
      }
      if (stop) break;
    }
  }
  ClearCopyMarks(list);
  return 1;
}

}  // namespace sheetwright
