// The pointer over the form: the press that classifies a point against the
// frames into a drag mode, the moves that track an outline and show form
// millimetres, the release that creates, selects, moves, resizes or copies
// frames, the cursor, the double click and the context menu's place; and
// copy placement, which the copy command starts and the next click ends.
//
// The outline is the view's band (`m_rcRubber`), painted last over a
// picture that is repainted from the model: nothing of a drag is left once
// the release has ended it.
//
// Index
//   helpers          band, mode sets, form millimetres, smallest size
//   press            OnLButtonDown
//   move             OnMouseMove
//   release          OnLButtonUp and its actions by drag mode
//   cursor           UpdateFrameCursor
//   double click     OnLButtonDblClk
//   context menu     OnContextMenu
//   copy placement   StartCopy, TrackCopyOutline, PasteCopiedFrames
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "Sheetwright/Commands.h"
#include "Sheetwright/SheetwrightView.h"
#include "Sheetwright/msgbox.h"

namespace sheetwright {

namespace {

enum : uint32_t {
  DM_NEWAREA = 0x2,
  DM_MOVEAREA = 0x4,
  DM_COPYAREA = 0x8,
  DM_SIZETOP = 0x10,
  DM_SIZEBOTTOM = 0x20,
  DM_SIZELEFT = 0x40,
  DM_SIZERIGHT = 0x80,
  DM_SELECTBAND = 0x100,
  DM_PICKFIELD = 0x200,
  DM_PICKAREA = 0x400,
  DM_MOVEPOS = 0x800,
  DM_PICKAREAINFIELD = 0x1000,
  DM_MOVEFIELD = 0x2000,
  DM_PICKPOS = 0x4000,
  DM_COPYFIELD = 0x8000,
  DM_COPYPOS = 0x10000,
};

constexpr uint32_t kPickModes = DM_PICKFIELD | DM_PICKAREA | DM_PICKAREAINFIELD | DM_PICKPOS;
constexpr uint32_t kSizeModes = DM_SIZETOP | DM_SIZEBOTTOM | DM_SIZELEFT | DM_SIZERIGHT;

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
  if (v.m_rcRubber != CRect{}) v.EraseFrameOutline(Normalised(v.m_rcRubber));
  v.m_rcRubber = r;
  if (r != CRect{}) v.EraseFrameOutline(Normalised(r));
}

static void SetCursorTo(CSheetwrightView& v, CSheetwrightView::Cursor c) {
  v.m_curPointer = c;
  v.m_bCursorSet = 1;
}

void CSheetwrightView::DisplayToFormMm(CPoint p, int& x_mm, int& y_mm) const {
  const int32_t z = std::max<int32_t>(1, m_Image.GetZoomDivisor());
  const ExtractionValues e = m_Extr.value_or(ExtractionValues{0, 0, 8192});
  // A stored skew of 0 means no correction (SkewTerm answers 0 for it).
  const int32_t x = z * p.x + SkewTerm(z * p.y, e.skew) - e.sx;
  const int32_t y = z * p.y - SkewTerm(z * p.x, e.skew) - e.sy;
  x_mm = static_cast<int>(DotsToMmX(x));
  y_mm = static_cast<int>(DotsToMmY(y));
}

CSize CSheetwrightView::SmallestAreaSize() const {
  const int32_t z = std::max<int32_t>(1, m_Image.GetZoomDivisor());
  // At least one pixel each way: at a high divisor 1 mm is less than a
  // display pixel, and a click would otherwise make an area of no size.
  return CSize{std::max<int32_t>(1, MmToDotsX(1.0) / z), std::max<int32_t>(1, MmToDotsY(1.0) / z)};
}

static std::string CornersText(const CSheetwrightView& v, const CRect& r) {
  int x1, y1, x2, y2;
  v.DisplayToFormMm(CPoint{r.left, r.top}, x1, y1);
  v.DisplayToFormMm(CPoint{r.right, r.bottom}, x2, y2);
  char text[96];
  std::snprintf(text, sizeof text, "( %d, %d ) - ( %d, %d )", x1, y1, x2, y2);
  return text;
}

// Press --------------------------------------------------------------------

void CSheetwrightView::OnLButtonDown(uint32_t flags, CPoint point) {
  m_bButtonDown = 1;
  const int32_t x = point.x, y = point.y;
  if (m_bCopyPending == 1) return;
  m_bAddToSelection = 0;
  m_bPressOutside = 0;
  m_bAreaInField = 0;
  m_nDragMode = 0;
  int zone = HT_NONE;
  int found = 0;
  const bool ctrl = (flags & MK_CONTROL) != 0, shift = (flags & MK_SHIFT) != 0;
  const CRect B = ImageDisplayBounds();
  if (x < 4 || x > B.right - 4 || y < 4 || y > B.bottom - 4) {
    m_bPressOutside = 1;
    return;
  }
  const uint32_t inside = shift ? kHitInside : 0;
  m_pHitFrame = nullptr;
  m_bPosFrameHit = 0;
  bool field_hit = false;
  auto take = [&](CFrameRec* f) {
    m_pHitFrame = f;
    m_rcTrack = m_rcOrig = f->m_rcView;
  };
  if (m_bPartialExtract == 1) {
    DeselectFrames(FL_READAREA);
    DeselectFrames(FL_POSITION);
    DeselectFrames(FL_FIELD);
    int code = HT_NONE;
    if (CFrameRec* f = HitTestFrame(x, y, code, FL_EXTRACT, inside)) {
      take(f);
      zone = code;
    }
  } else {
    if (m_bShowFieldFrame == 1) {
      int code = HT_NONE;
      if (CFrameRec* f = HitTestFrame(x, y, code, FL_FIELD, inside)) {
        take(f);
        field_hit = true;
        if (shift) {
          m_bAreaInField = 1;
          int area_code = HT_NONE;
          if (CFrameRec* a = HitTestFrame(x, y, area_code, FL_READAREA, inside)) {
            m_rcTrack = m_rcOrig = a->m_rcView;
            zone = area_code;
          } else {
            m_bAreaInField = 0;
          }
        }
        if (m_bAreaEdit == 1 && m_bAreaInField == 0 && !ctrl) HighlightFieldAreas(f->m_nNo);
        found = 1;
      }
    }
    if (zone == HT_NONE && m_bShowFieldFrame == 1) {
      int code = HT_NONE;
      if (CFrameRec* f = HitTestFrame(x, y, code, FL_POSITION, inside)) {
        // A positioning frame under the point takes the press from a field.
        if (field_hit && m_nHiddenField != 0) DrawFieldAreas(m_nHiddenField);
        take(f);
        found = 1;
        field_hit = false;
        m_bPosFrameHit = 1;
      }
    }
    if (found == 0 && zone == HT_NONE && m_bShowReadArea == 1) {
      int code = HT_NONE;
      if (CFrameRec* f = HitTestFrame(x, y, code, FL_READAREA, inside)) {
        take(f);
        zone = code;
      }
    }
  }
  if (ctrl) m_bAddToSelection = 1;

  const bool edit = m_bAreaEdit == 1;
  uint32_t mode = 0;
  if (found == 0 && zone == HT_NONE) {
    m_rcTrack = CRect{x, y, x, y};
    SetCursorTo(*this, m_hCurCross);
    mode = (edit && !ctrl) ? DM_NEWAREA : (m_bPartialExtract == 1 ? DM_NEWAREA : DM_SELECTBAND);
  } else if (found == 1 && field_hit) {
    if (m_bAreaInField == 1) {
      mode = DM_PICKAREAINFIELD;
    } else if (edit) {
      mode = ctrl ? DM_COPYFIELD : DM_MOVEFIELD;
      if (!ctrl) SetCursorTo(*this, m_hCurSizeAll);
    } else {
      mode = DM_PICKFIELD;
    }
  } else if (found == 1) {
    if (edit) {
      mode = ctrl ? DM_COPYPOS : DM_MOVEPOS;
      if (!ctrl) SetCursorTo(*this, m_hCurSizeAll);
    } else {
      mode = DM_PICKPOS;
    }
  } else if (!edit) {
    mode = DM_PICKAREA;
    SetCursorTo(*this, m_hCurArrow);
  } else {
    switch (zone) {
      case HT_TOP: mode = DM_SIZETOP; break;
      case HT_BOTTOM: mode = DM_SIZEBOTTOM; break;
      case HT_LEFT: mode = DM_SIZELEFT; break;
      case HT_RIGHT: mode = DM_SIZERIGHT; break;
      case HT_INSIDE: mode = ctrl ? DM_COPYAREA : DM_MOVEAREA; break;
      default: break;
    }
    if (mode & (DM_SIZETOP | DM_SIZEBOTTOM)) SetCursorTo(*this, m_hCurSizeNS);
    if (mode & (DM_SIZELEFT | DM_SIZERIGHT)) SetCursorTo(*this, m_hCurSizeWE);
    if (mode & (DM_COPYAREA | DM_MOVEAREA)) SetCursorTo(*this, m_hCurSizeAll);
  }
  m_nDragMode = mode;
  if (mode == 0) return;
  m_ptDragOrg = CPoint{x, y};
  // The frame dragged leaves the picture; only its outline moves.
  if (mode & (DM_MOVEAREA | kSizeModes | DM_MOVEPOS | DM_MOVEFIELD)) EraseFrameOutline(m_rcTrack);
  if (!(mode & kPickModes)) ShowBand(*this, m_rcTrack);
  m_bCapture = 1;
}

// Move ---------------------------------------------------------------------

void CSheetwrightView::OnMouseMove(uint32_t, CPoint point) {
  const int32_t x = point.x, y = point.y;
  if (m_bPartialExtract == 1) m_host.SetPaneText(0, kTxtPartialPrompt);
  if (m_bCopyPending == 1) {
    m_bCapture = 1;
    switch (m_nCopyList) {
      case 1: TrackCopyOutline(point, FL_READAREA); break;
      case 2: TrackCopyOutline(point, FL_FIELD); break;
      case 4: TrackCopyOutline(point, FL_POSITION); break;
      case 8: TrackCopyOutline(point, FL_EXTRACT); break;
      default: break;
    }
    return;
  }
  const uint32_t mode = m_nDragMode;
  if ((m_bButtonDown == 1 || m_bAreaEdit == 0) && mode != 0 && !(mode & kPickModes) && m_bCapture == 1) {
    CRect r = m_rcTrack;
    const int32_t dx = x - m_ptDragOrg.x, dy = y - m_ptDragOrg.y;
    if (mode & (DM_NEWAREA | DM_SELECTBAND)) {
      r.right += dx;
      r.bottom += dy;
      SetCursorTo(*this, m_hCurCross);
    } else if (mode & (DM_MOVEAREA | DM_COPYAREA | DM_MOVEPOS | DM_MOVEFIELD | DM_COPYFIELD | DM_COPYPOS)) {
      r = CRect{r.left + dx, r.top + dy, r.right + dx, r.bottom + dy};
      SetCursorTo(*this, m_hCurSizeAll);
    } else if (mode & (DM_SIZETOP | DM_SIZEBOTTOM)) {
      (mode == DM_SIZETOP ? r.top : r.bottom) += dy;
      SetCursorTo(*this, m_hCurSizeNS);
    } else if (mode & (DM_SIZELEFT | DM_SIZERIGHT)) {
      (mode == DM_SIZELEFT ? r.left : r.right) += dx;
      SetCursorTo(*this, m_hCurSizeWE);
    }
    const bool accepted = RectWithinImage(r, ImageDisplayBounds()) != 0;
    if (!accepted) r = m_rcTrack;
    m_host.SetPaneText(1, CornersText(*this, r));
    if (accepted) {
      m_rcTrack = r;
      ShowBand(*this, r);
      m_ptDragOrg = CPoint{x, y};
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
  DisplayToFormMm(point, mx, my);
  char text[48];
  std::snprintf(text, sizeof text, "( %d, %d )", mx, my);
  m_host.SetPaneText(1, text);
}

// Release ------------------------------------------------------------------

void CSheetwrightView::OnLButtonUp(uint32_t, CPoint) {
  if (m_bButtonDown == 0) return;
  m_bButtonDown = 0;
  m_bCapture = 0;
  const uint32_t hidden = m_nHiddenField;
  auto finish = [&] {
    // The areas a field press hid come back wherever the release left them.
    if (hidden != 0 && m_nHiddenField == hidden) DrawFieldAreas(hidden);
    m_nHiddenField = 0;
    ShowBand(*this, CRect{});
    m_nDragMode = 0;
    m_nCopyList = 0;
    m_bAddToSelection = 0;
    m_bAreaInField = 0;
    m_bCopyPending = 0;
  };
  if (m_bPressOutside == 1) {
    m_bPressOutside = 0;
    finish();
    return;
  }
  ClearUndo();
  if (m_bCopyPending == 1) {
    m_ptCopyTarget = CPoint{m_rcTrack.left, m_rcTrack.top};
    switch (m_nCopyList) {
      case 1:
        PasteCopiedFrames(FL_READAREA);
        ShowSelectedCoords(FL_READAREA);
        SaveUndo(2);
        break;
      case 2:
        PasteCopiedFrames(FL_FIELD);
        ShowSelectedCoords(FL_FIELD);
        if (m_bShowFieldInfo == 1) m_host.Repaint(CRect{});
        break;
      case 4:
        PasteCopiedFrames(FL_POSITION);
        ShowSelectedCoords(FL_POSITION);
        break;
      case 8: PasteCopiedFrames(FL_EXTRACT); break;
      default: break;
    }
    m_host.SetPaneText(0, kTxtHelpPrompt);
    finish();
    return;
  }
  const uint32_t mode = m_nDragMode;
  if (!(mode & kPickModes)) ShowBand(*this, CRect{});
  m_rcTrack = Normalised(m_rcTrack);
  const bool partial = m_bPartialExtract == 1;
  const CRect B = ImageDisplayBounds();
  const int32_t z = std::max<int32_t>(1, m_Image.GetZoomDivisor());
  auto deselect_all = [&] {
    DeselectFrames(FL_READAREA);
    DeselectFrames(FL_POSITION);
    DeselectFrames(FL_FIELD);
    DeselectFrames(FL_EXTRACT);
  };
  auto repair = [&] {
    RedrawAfterErase(m_rcOrig);
    if (m_bShowFieldInfo == 1 && m_bShowFieldFrame == 1)
      for (const auto& f : m_FieldList)
        if (RectsNear(f->m_rcView, m_rcOrig)) m_host.Repaint(LabelRegion(*f));
  };
  auto place = [&](CFrameRec* f) {
    EraseFrame(f);
    f->m_bSelected = 1;
    f->m_rcView = m_rcTrack;
    f->m_rcDots = CRect{m_rcTrack.left * z, m_rcTrack.top * z, m_rcTrack.right * z, m_rcTrack.bottom * z};
    m_host.Repaint(Grown(f->m_rcView));
  };
  const CSize least = SmallestAreaSize();
  const bool big_enough = m_rcTrack.Width() >= least.cx && m_rcTrack.Height() >= least.cy;
  const int32_t dx = m_rcTrack.left - m_rcOrig.left, dy = m_rcTrack.top - m_rcOrig.top;

  auto pick_area = [&] {
    if (!partial) {
      DeselectFrames(FL_POSITION);
      DeselectFrames(FL_FIELD);
      DeselectFrames(FL_EXTRACT);
      if (SelectReadAreaByRect(m_rcTrack) == 0) ShowSelectedCoords(FL_READAREA);
    } else {
      DeselectFrames(FL_READAREA);
      DeselectFrames(FL_POSITION);
      DeselectFrames(FL_FIELD);
      if (SelectExtractRegion(m_rcTrack) == 0) DrawFrames(FL_EXTRACT);
    }
  };
  auto pick_field = [&] {
    DeselectFrames(FL_READAREA);
    DeselectFrames(FL_POSITION);
    DeselectFrames(FL_EXTRACT);
    if (SelectFieldByRect(m_rcTrack) == 0) {
      DrawFrames(FL_FIELD);
      ShowSelectedCoords(FL_FIELD);
    }
  };
  auto pick_pos = [&] {
    m_bPosFrameHit = 0;
    DeselectFrames(FL_FIELD);
    DeselectFrames(FL_READAREA);
    DeselectFrames(FL_EXTRACT);
    if (m_pHitFrame && SelectPositioningFrame(m_rcTrack, m_pHitFrame->m_nType) == 0) {
      DrawFrames(FL_POSITION);
      ShowSelectedCoords(FL_POSITION);
    }
  };

  switch (mode) {
    case DM_NEWAREA:
      deselect_all();
      if (partial) {
        if (big_enough) {
          AddFrame(0, "", 0, 0, 0, m_rcTrack.left, m_rcTrack.top, m_rcTrack.right, m_rcTrack.bottom, FL_EXTRACT, 1,
                   0, 0);
          m_host.Repaint(Grown(m_rcTrack));
          ShowSelectedCoords(FL_EXTRACT);
        }
      } else if (m_bShowReadArea == 1) {
        if (big_enough) {
          AddFrame(0, "", 0, 0, 0, m_rcTrack.left, m_rcTrack.top, m_rcTrack.right, m_rcTrack.bottom, FL_READAREA, 1,
                   0, 0);
          SaveUndo(3);
          m_host.Repaint(Grown(m_rcTrack));
          ShowSelectedCoords(FL_READAREA);
        } else {
          m_nSelOwner = 0;
          m_bPosFrameHit = 0;
          ClearCoordPane();
        }
      }
      break;
    case DM_COPYAREA:
      if (!partial && m_bShowReadArea != 1) break;
      if (std::abs(dx) <= 3 && std::abs(dy) <= 3) {
        m_rcTrack = m_rcOrig;
        pick_area();
        break;
      }
      deselect_all();
      AddFrame(0, "", 0, 0, 0, m_rcTrack.left, m_rcTrack.top, m_rcTrack.right, m_rcTrack.bottom,
               partial ? FL_EXTRACT : FL_READAREA, 1, 0, 0);
      m_host.Repaint(Grown(m_rcTrack));
      ShowSelectedCoords(partial ? FL_EXTRACT : FL_READAREA);
      if (!partial) SaveUndo(2);
      break;
    case DM_MOVEAREA:
    case DM_SIZETOP:
    case DM_SIZEBOTTOM:
    case DM_SIZELEFT:
    case DM_SIZERIGHT: {
      if (!partial && m_bShowReadArea != 1) break;
      const bool moved = std::abs(m_rcTrack.left - m_rcOrig.left) > 2 || std::abs(m_rcTrack.top - m_rcOrig.top) > 2 ||
                         std::abs(m_rcTrack.right - m_rcOrig.right) > 2 ||
                         std::abs(m_rcTrack.bottom - m_rcOrig.bottom) > 2;
      if (!big_enough || !moved || !m_pHitFrame) {
        m_rcTrack = m_rcOrig;
        if (m_pHitFrame) m_host.Repaint(Grown(m_rcOrig));
        pick_area();
        break;
      }
      deselect_all();
      if (!RectWithinImage(m_rcTrack, B)) {
        m_host.Repaint(Grown(m_pHitFrame->m_rcView));
        break;
      }
      if (!partial) SaveUndo(1);
      place(m_pHitFrame);
      repair();
      RedrawExtractRegionsIn(m_rcOrig);
      ShowSelectedCoords(partial ? FL_EXTRACT : FL_READAREA);
      DrawSheetFrame();
      break;
    }
    case DM_SELECTBAND:
      ClearCoordPane();
      deselect_all();
      if (SelectFramesInBand(m_rcTrack) == 0) {
        DrawFrames(FL_READAREA);
        DrawFrames(FL_FIELD);
        DrawFrames(FL_POSITION);
        ShowSelectedCoords(FL_READAREA);
        ShowSelectedCoords(FL_FIELD);
        ShowSelectedCoords(FL_POSITION);
      }
      break;
    case DM_PICKFIELD: pick_field(); break;
    case DM_PICKAREA:
    case DM_PICKAREAINFIELD: pick_area(); break;
    case DM_MOVEPOS:
      if (m_bShowFieldFrame != 1 || !m_pHitFrame) break;
      if (std::abs(dx) <= 2 && std::abs(dy) <= 2) {
        m_host.Repaint(Grown(m_rcOrig));
        m_rcTrack = m_rcOrig;
        pick_pos();
        break;
      }
      deselect_all();
      place(m_pHitFrame);
      MoveAreasWithPosFrame();
      repair();
      SetModified();
      m_bPosFrameHit = 0;
      DrawSheetFrame();
      break;
    case DM_PICKPOS: pick_pos(); break;
    case DM_MOVEFIELD:
      if (m_bShowFieldFrame != 1 || !m_pHitFrame) break;
      if (std::abs(dx) <= 2 && std::abs(dy) <= 2) {
        m_host.Repaint(Grown(m_rcOrig));
        m_rcTrack = m_rcOrig;
        pick_field();
        break;
      }
      deselect_all();
      place(m_pHitFrame);
      MoveFieldAreas(m_pHitFrame->m_nNo, dx, dy);
      UpdateFieldRects();
      repair();
      if (m_bShowFieldInfo == 1) m_host.Repaint(LabelRegion(*m_pHitFrame));
      DrawSheetFrame();
      break;
    case DM_COPYFIELD:
    case DM_COPYPOS: {
      if (m_bShowFieldFrame != 1 || !m_pHitFrame) break;
      const bool field = mode == DM_COPYFIELD;
      if (std::abs(dx) <= 3 && std::abs(dy) <= 3) {
        m_rcTrack = m_rcOrig;
        field ? pick_field() : pick_pos();
        break;
      }
      DeselectFrames(field ? FL_FIELD : FL_POSITION);
      m_ptCopyTarget = CPoint{m_rcTrack.left, m_rcTrack.top};
      m_rcCopy = m_rcTrack;
      m_pHitFrame->m_bCopyMark = 1;
      PasteCopiedFrames(field ? FL_FIELD : FL_POSITION);
      ShowSelectedCoords(field ? FL_FIELD : FL_POSITION);
      if (!field) m_bPosFrameHit = 0;
      break;
    }
    default: break;
  }
  finish();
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
    if (a->m_rcView.Width() > best->m_rcView.Width() || EqualsPositioningFrame(a->m_rcView)) continue;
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
  if (PointerBusy()) return;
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
  if (PointerBusy()) return 0;
  at = keyboard ? CPoint{2, 2} : point;
  return 1;
}

// Copy placement -----------------------------------------------------------

void CSheetwrightView::StartCopy() {
  m_bCapture = 1;
  switch (GetSelectionClass()) {
    case 0: m_nCopyList |= 1; break;
    case 1: m_nCopyList |= 2; break;
    case 2: m_nCopyList |= 4; break;
    case 3: m_nCopyList |= 8; break;
    default: break;
  }
  SetCursorTo(*this, m_hCurSizeAll);
  m_host.SetPaneText(0, kTxtCopyPrompt);
  m_bCopyPending = 1;
  m_rcCopy = CRect{};
  ShowBand(*this, m_rcCopy);
}

void CSheetwrightView::TrackCopyOutline(CPoint point, int list) {
  CFrameRec* first = GetSelectedFrame(list);
  if (!first) return;
  m_rcOrig = first->m_rcView;
  CRect box = first->m_rcView;
  for (auto& f : *List(list)) {
    if (f->m_bSelected != 1) continue;
    const CRect& v = f->m_rcView;
    box = CRect{std::min(box.left, v.left), std::min(box.top, v.top), std::max(box.right, v.right),
                std::max(box.bottom, v.bottom)};
    if (m_bCopyPending == 1) f->m_bCopyMark = 1;
  }
  const CRect r{point.x, point.y, point.x + box.Width(), point.y + box.Height()};
  if (!RectWithinImage(r, ImageDisplayBounds())) return;
  m_host.SetPaneText(1, CornersText(*this, r));
  m_rcCopy = r;
  ShowBand(*this, r);
  m_rcTrack = r;
  m_ptDragOrg = point;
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
            if (frame && m_bShowFieldInfo == 1) m_host.Repaint(LabelRegion(*frame));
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
