// The pointer's drag: the choice of a press, the outline's tracking, the
// release and copy placement, as transitions of one state.
//
// Index
//   choice     ChooseDragMode, PressCursor, TrackCursor
//   press      Press, Aim, Take, TakeRect, Start
//   move       Tracking, Proposed, Accept
//   release    Up, End
//   copy       StartCopy, CopyFrom, TrackCopy, TargetAtTrack
//   reset      Cancel, Reset
#include "Sheetwright/LINK/MF_Pointer.h"

namespace sheetwright {

namespace {

// A reading area's zone in area editing: its edges resize it, its inside
// moves it (copies it with ctrl).
uint32_t area_zone_mode(int zone, bool ctrl) {
  switch (zone) {
    case HT_TOP: return DM_SIZETOP;
    case HT_BOTTOM: return DM_SIZEBOTTOM;
    case HT_LEFT: return DM_SIZELEFT;
    case HT_RIGHT: return DM_SIZERIGHT;
    case HT_INSIDE: return ctrl ? DM_COPYAREA : DM_MOVEAREA;
    default: return DM_NONE;
  }
}

}  // namespace

// Choice -------------------------------------------------------------------

uint32_t ChooseDragMode(const PressHit& h, const PressKeys& k) {
  const bool edit = k.area_edit;
  if (!h.found && h.zone == HT_NONE) return (edit && !k.ctrl) || k.partial ? DM_NEWAREA : DM_SELECTBAND;
  if (h.found && h.field_hit) {
    if (k.area_in_field) return DM_PICKAREAINFIELD;
    if (!edit) return DM_PICKFIELD;
    return k.ctrl ? DM_COPYFIELD : DM_MOVEFIELD;
  }
  if (h.found) {
    if (!edit) return DM_PICKPOS;
    return k.ctrl ? DM_COPYPOS : DM_MOVEPOS;
  }
  if (!edit) return DM_PICKAREA;
  return area_zone_mode(h.zone, k.ctrl);
}

// A pick of a field or a positioning frame, and a copy of one, keep the
// cursor the pointer had: the frame is not yet being changed.
std::optional<PointerCursor> PressCursor(uint32_t mode) {
  if (mode & kBandModes) return PointerCursor::kCross;
  if (mode & (DM_MOVEAREA | DM_COPYAREA | DM_MOVEPOS | DM_MOVEFIELD)) return PointerCursor::kSizeAll;
  if (mode & (DM_SIZETOP | DM_SIZEBOTTOM)) return PointerCursor::kSizeNS;
  if (mode & (DM_SIZELEFT | DM_SIZERIGHT)) return PointerCursor::kSizeWE;
  if (mode == DM_PICKAREA) return PointerCursor::kArrow;
  return std::nullopt;
}

std::optional<PointerCursor> TrackCursor(uint32_t mode) {
  if (mode & kBandModes) return PointerCursor::kCross;
  if (mode & kCarryModes) return PointerCursor::kSizeAll;
  if (mode & (DM_SIZETOP | DM_SIZEBOTTOM)) return PointerCursor::kSizeNS;
  if (mode & (DM_SIZELEFT | DM_SIZERIGHT)) return PointerCursor::kSizeWE;
  return std::nullopt;
}

// Press --------------------------------------------------------------------

bool PointerDrag::Press() {
  m_bButtonDown = 1;
  if (m_bCopyPending == 1) return false;
  m_bPressOutside = 0;
  m_nDragMode = DM_NONE;
  return true;
}

void PointerDrag::Aim() {
  m_pHitFrame = nullptr;
  m_bPosFrameHit = 0;
}

void PointerDrag::Take(CFrameRec* frame, bool positioning) {
  m_pHitFrame = frame;
  m_rcTrack = m_rcOrig = frame->m_rcView;
  if (positioning) m_bPosFrameHit = 1;
}

void PointerDrag::TakeRect(const CRect& rect) { m_rcTrack = m_rcOrig = rect; }

uint32_t PointerDrag::Start(const PressHit& hit, const PressKeys& keys, CPoint at) {
  m_nDragMode = ChooseDragMode(hit, keys);
  if (m_nDragMode & kBandModes) m_rcTrack = CRect{at.x, at.y, at.x, at.y};
  if (m_nDragMode == DM_NONE) return DM_NONE;
  m_ptDragOrg = at;
  m_bCapture = 1;
  return m_nDragMode;
}

// Move ---------------------------------------------------------------------

bool PointerDrag::Tracking(bool area_edit) const {
  return (m_bButtonDown == 1 || !area_edit) && m_nDragMode != DM_NONE && !(m_nDragMode & kPickModes) &&
         m_bCapture == 1;
}

// A band's far corner follows the pointer; a carried frame moves whole; a
// resize moves the one edge it took.
CRect PointerDrag::Proposed(CPoint p) const {
  CRect r = m_rcTrack;
  const int32_t dx = p.x - m_ptDragOrg.x, dy = p.y - m_ptDragOrg.y;
  const uint32_t mode = m_nDragMode;
  if (mode & kBandModes) {
    r.right += dx;
    r.bottom += dy;
  } else if (mode & kCarryModes) {
    r = CRect{r.left + dx, r.top + dy, r.right + dx, r.bottom + dy};
  } else if (mode & (DM_SIZETOP | DM_SIZEBOTTOM)) {
    (mode == DM_SIZETOP ? r.top : r.bottom) += dy;
  } else if (mode & (DM_SIZELEFT | DM_SIZERIGHT)) {
    (mode == DM_SIZELEFT ? r.left : r.right) += dx;
  }
  return r;
}

void PointerDrag::Accept(const CRect& r, CPoint p) {
  m_rcTrack = r;
  m_ptDragOrg = p;
}

// Release ------------------------------------------------------------------

PointerDrag::Release PointerDrag::Up() {
  if (m_bButtonDown == 0) return Release::kNone;
  m_bButtonDown = 0;
  m_bCapture = 0;
  if (m_bPressOutside == 1) {
    m_bPressOutside = 0;
    return Release::kOutside;
  }
  return m_bCopyPending == 1 ? Release::kCopy : Release::kDrag;
}

void PointerDrag::End() {
  m_nDragMode = DM_NONE;
  m_nCopyList = 0;
  m_bCopyPending = 0;
}

// Copy placement -----------------------------------------------------------

void PointerDrag::StartCopy(uint32_t list_bit) {
  m_bCapture = 1;
  m_nCopyList |= list_bit;
  m_bCopyPending = 1;
  m_rcCopy = CRect{};
}

void PointerDrag::TrackCopy(const CRect& r, CPoint p) {
  m_rcCopy = m_rcTrack = r;
  m_ptDragOrg = p;
}

void PointerDrag::CopyFrom(const CRect& origin) { m_rcOrig = origin; }

void PointerDrag::TargetAtTrack() { m_ptCopyTarget = CPoint{m_rcTrack.left, m_rcTrack.top}; }

// Reset --------------------------------------------------------------------

void PointerDrag::Cancel() {
  m_bButtonDown = m_bPressOutside = m_bCapture = 0;
  End();
}

// The band and the capture are the window's to end; a new view starts
// with neither.
void PointerDrag::Reset() {
  const CRect band = m_rcRubber;
  const uint32_t capture = m_bCapture;
  *this = PointerDrag{};
  m_rcRubber = band;
  m_bCapture = capture;
}

}  // namespace sheetwright
