// Frame records and the five frame lists: adding, walking, counting,
// selecting, the hit tests, and the repaint requests of the operations that
// change what is shown (the view's painting draws the frames themselves).
#include <new>

#include "Sheetwright/LINK/MF_Picture.h"
#include "Sheetwright/SheetwrightView.h"
#include "Sheetwright/errreport.h"
#include "Sheetwright/msgbox.h"

namespace sheetwright {

namespace {

// The message shown when AddFrame cannot allocate the frame, its name or its list slot.
constexpr const char* kTxtNoMemory = "ﾒﾓﾘが不足しているため処理を行なうことができません。";

// Division that leaves the value as it is when the divisor is zero. For example, div0(300, 2) is
// 150 and div0(300, 0) is 300, so a zero zoom divisor makes the view coordinates equal the dots.
int32_t div0(int32_t v, int32_t d) { return d ? v / d : v; }

// The repaint rectangle reaches one unit past the view rectangle on every side: {10,10,20,20}
// becomes {9,9,21,21}.
CRect grown(const CRect& r) { return CRect{r.left - 1, r.top - 1, r.right + 1, r.bottom + 1}; }

}  // namespace

// The five list ids index m_pFrameList, so every list operation below finds its list through this
// table.
void CSheetwrightView::InitFrameLists() {
  m_pFrameList[FL_READAREA] = &m_ReadAreaList;
  m_pFrameList[FL_FIELD] = &m_FieldList;
  m_pFrameList[FL_POSITION] = &m_PosFrameList;
  m_pFrameList[FL_EXTRACT] = &m_ExtractList;
  m_pFrameList[FL_WORK] = &m_WorkList;
}

// The allocation, the name copy and the list's growth all happen inside the try block. When any of
// them throws, the list gains no entry and null comes back. A new frame starts selected. Fields
// and positioning frames take the current kind, extraction frames take FT_EXTRACT, and every other
// list takes FT_READAREA. in_view says which rectangle the caller gave, and the other rectangle is
// derived from it.
CFrameRec* CSheetwrightView::AddFrame(uint32_t no, const std::string& name, uint32_t seq, uint32_t rect_no,
                                      uint32_t used_by, int32_t left, int32_t top, int32_t right, int32_t bottom,
                                      int list, int in_view, uint32_t key_field, uint32_t ident_field) {
  FrameList* l = List(list);
  if (!l) return nullptr;
  std::unique_ptr<CFrameRec> f;
  try {
    f = std::make_unique<CFrameRec>();
    f->m_strName = name;
    // A null slot is reserved here so that nothing after the try block can throw; the slot takes
    // ownership of the finished frame at the end.
    l->push_back(nullptr);
  } catch (const std::bad_alloc&) {
    MessageBoxRequest r{kTxtNoMemory, MB_OK | MB_ICONSTOP, 0};
    ShowMessageBox(r);
    return nullptr;
  }
  f->m_nNo = no;
  f->m_nSeq = seq;
  f->m_nRectNo = rect_no;
  f->m_nUsedBy = used_by;
  f->m_bKeyField = key_field;
  f->m_bIdentField = ident_field;
  f->m_bSelected = 1;
  f->m_bCopyMark = 0;
  f->m_nType = (list == FL_FIELD || list == FL_POSITION) ? m_nCurType : list == FL_EXTRACT ? FT_EXTRACT : FT_READAREA;
  const CRect given{left, top, right, bottom};
  // With zoom divisor 2, a view rectangle {10,20,30,40} gives dots {20,40,60,80}.
  if (in_view) {
    f->m_rcView = given;
    SetDotsFromView(*f);
  } else {
    f->m_rcDots = given;
    SetViewFromDots(*f);
  }
  l->back() = std::move(f);
  return l->back().get();
}

POSITION CSheetwrightView::GetFrameHead(int list) {
  FrameList* l = List(list);
  // An empty or unknown list gives an empty POSITION, which tests false and so ends a walk before
  // it starts.
  if (!l || l->empty()) return POSITION{};
  return POSITION{l->begin(), true};
}

int CSheetwrightView::IsFrameListEmpty(int list) const {
  const FrameList* l = List(list);
  return !l || l->empty();
}

CFrameRec* CSheetwrightView::GetFrameAt(POSITION& pos, int) { return pos ? pos.it->get() : nullptr; }

// Returns the frame at pos, then moves pos on; past the last frame pos becomes empty. pos must
// come from the same list.
CFrameRec* CSheetwrightView::GetNextFrame(POSITION& pos, int list) {
  if (!pos) return nullptr;
  CFrameRec* f = pos.it->get();
  ++pos.it;
  if (pos.it == List(list)->end()) pos = POSITION{};
  return f;
}

int CSheetwrightView::DeleteFrameAt(POSITION& pos, int list) {
  FrameList* l = List(list);
  if (!pos || !l) return 1;
  // Erasing invalidates the iterator, so pos is emptied and a walk cannot go on from a deleted
  // frame.
  l->erase(pos.it);
  pos = POSITION{};
  return 1;
}

int CSheetwrightView::GetFrameCount(int list) const {
  const FrameList* l = List(list);
  return l ? static_cast<int>(l->size()) : 0;
}

int CSheetwrightView::CountSelectedFrames(int list) const {
  const FrameList* l = List(list);
  // -1 for a missing or empty list, which keeps it apart from a list with no frames selected.
  if (!l || l->empty()) return -1;
  int n = 0;
  for (const auto& f : *l) n += f->m_bSelected == 1;
  return n;
}

int CSheetwrightView::CountCopyMarks(int list) const {
  const FrameList* l = List(list);
  if (!l || l->empty()) return -1;
  int n = 0;
  for (const auto& f : *l) n += f->m_bCopyMark == 1;
  return n;
}

CFrameRec* CSheetwrightView::GetSelectedFrame(int list) {
  FrameList* l = List(list);
  if (!l) return nullptr;
  for (auto& f : *l)
    if (f->m_bSelected == 1) return f.get();
  return nullptr;
}

void CSheetwrightView::ClearSelection(int list) {
  if (FrameList* l = List(list))
    for (auto& f : *l) f->m_bSelected = 0;
}

void CSheetwrightView::ClearCopyMarks(int list) {
  if (FrameList* l = List(list))
    for (auto& f : *l) f->m_bCopyMark = 0;
}

int CSheetwrightView::DeselectFrames(int list) {
  FrameList* l = List(list);
  if (!l || l->empty()) return 0;
  // The repaint follows the display switches: read areas follow m_bShowReadArea, fields and
  // positioning frames follow m_bShowFieldFrame, and other lists always repaint.
  const bool shown = list == FL_READAREA ? m_bShowReadArea == 1
                     : (list == FL_FIELD || list == FL_POSITION) ? m_bShowFieldFrame == 1
                                                                 : true;
  const CFrameRec* last = nullptr;
  for (auto& f : *l) {
    if (f->m_bSelected != 1) continue;
    f->m_bSelected = 0;
    last = f.get();
    if (shown) m_host.Repaint(grown(f->m_rcView));
  }
  // A field frame must never stay covered by an area's outline.
  if (list == FL_READAREA && last && m_bShowFieldFrame == 1)
    for (auto& f : m_FieldList)
      if (RectsNear(f->m_rcView, last->m_rcView)) m_host.Repaint(ViewPicture(*this).RepaintRegion(*f, true));
  return 1;
}

// Only repaint requests are made here; the view's painting draws the frames.
int CSheetwrightView::DrawFrames(int list) {
  FrameList* l = List(list);
  if (!l || l->empty()) return 0;
  for (auto& f : *l) m_host.Repaint(grown(f->m_rcView));
  return 1;
}

int CSheetwrightView::EraseFrames(int list) {
  FrameList* l = List(list);
  if (!l || l->empty()) return 0;
  for (auto& f : *l) m_host.Repaint(ViewPicture(*this).RepaintRegion(*f, list == FL_FIELD));
  return 1;
}

int CSheetwrightView::EraseFrame(const CFrameRec* frame) {
  if (!frame) return 0;
  m_host.Repaint(ViewPicture(*this).RepaintRegion(*frame, false));
  return 1;
}

int CSheetwrightView::GetLabelMinWidth() const {
  // The minimum label width falls with the zoom divisor: 40 at 1, 32 at 2, 20 at 4, and 1 for any
  // other divisor.
  switch (m_Image.GetZoomDivisor()) {
    case 1: return 40;
    case 2: return 32;
    case 4: return 20;
    default: return 1;
  }
}

void CSheetwrightView::DeleteAllFrames(int list) {
  if (FrameList* l = List(list)) l->clear();
}

// The first selected frame sets the current kind; 1 means no frame is selected.
int CSheetwrightView::SetCurTypeFromSelection(int list) {
  if (CFrameRec* f = GetSelectedFrame(list)) {
    m_nCurType = f->m_nType;
    return 0;
  }
  return 1;
}

int CSheetwrightView::SetCurTypeFromReadArea() {
  // Only free reading areas, those no field uses, set the kind.
  for (auto& f : m_ReadAreaList)
    if (f->m_bSelected == 1 && f->m_nUsedBy == 0) {
      m_nCurType = f->m_nType;
      return 0;
    }
  return 1;
}

int CSheetwrightView::SetCurTypeFromPosFrame() {
  for (auto& f : m_PosFrameList)
    if (f->m_bSelected == 1 && f->m_nType != FT_EXCLUDE) {
      m_nCurType = f->m_nType;
      return 0;
    }
  return 1;
}

void CSheetwrightView::SetViewRects(int list) {
  if (FrameList* l = List(list))
    for (auto& f : *l) SetViewFromDots(*f);
}

// Integer division truncates. Dots 301 at divisor 2 give view 150, which SetDotsFromView turns
// back into 300.
void CSheetwrightView::SetViewFromDots(CFrameRec& f) const {
  const int32_t z = m_Image.GetZoomDivisor();
  f.m_rcView = CRect{div0(f.m_rcDots.left, z), div0(f.m_rcDots.top, z), div0(f.m_rcDots.right, z),
                     div0(f.m_rcDots.bottom, z)};
}

void CSheetwrightView::SetDotsFromView(CFrameRec& f) const {
  const int32_t z = m_Image.GetZoomDivisor();
  f.m_rcDots = CRect{f.m_rcView.left * z, f.m_rcView.top * z, f.m_rcView.right * z, f.m_rcView.bottom * z};
}

// True when any frame in the list has exactly this view rectangle.
bool HoldsViewRect(const CSheetwrightView::FrameList& list, const CRect& view) {
  for (const auto& p : list)
    if (p->m_rcView == view) return true;
  return false;
}

// On a miss, and when a free reading area covers the best frame, the result is null and hit stays
// HT_NONE. Read areas belonging to a field count only when m_bAreaInField is set.
CFrameRec* CSheetwrightView::HitTestFrame(int x, int y, int& hit, int list, uint32_t flags) {
  hit = HT_NONE;
  if (list < 0 || list > FL_EXTRACT || IsFrameListEmpty(list)) return nullptr;
  const CPoint p{x, y};
  const int inside = (flags & kHitInside) ? 1 : 0;
  CFrameRec* best = nullptr;
  int best_code = HT_NONE;
  // The narrowest frame wins; on equal widths the later one.
  auto consider = [&](CFrameRec* f) {
    const int code = FrameHitCode(p, f->m_rcView, inside);
    // Because the test is >=, later frames win ties. For example, among hit widths 50, 30 and 30,
    // the second 30 is taken.
    if (code != HT_NONE && (!best || best->m_rcView.Width() >= f->m_rcView.Width())) {
      best = f;
      best_code = code;
    }
  };
  for (auto& f : *List(list)) {
    if (list == FL_READAREA) {
      if (f->m_nUsedBy != 0 && m_bAreaInField == 0) continue;
      // A positioning frame read back from the dictionary comes with a
      // reading area of the same rectangle: the frame is the one to take.
      if (HoldsViewRect(m_PosFrameList, f->m_rcView)) continue;
    }
    consider(f.get());
  }
  if (!best) return nullptr;
  if (list == FL_FIELD || list == FL_POSITION) {
    // A free reading area no wider than the frame lies on top of it.
    for (auto& a : m_ReadAreaList) {
      if (a->m_nUsedBy != 0) continue;
      // For positioning frames, an area with the same rectangle as the chosen frame, or as any
      // positioning frame, does not hide it.
      if (list == FL_POSITION &&
          (a->m_rcView == best->m_rcView || HoldsViewRect(m_PosFrameList, a->m_rcView)))
        continue;
      // Width 30 at the point hides a chosen frame of width 30 or wider.
      if (FrameHitCode(p, a->m_rcView, inside) != HT_NONE && a->m_rcView.Width() <= best->m_rcView.Width())
        return nullptr;
    }
  }
  hit = best_code;
  return best;
}

int CSheetwrightView::HitTestFrameCode(int x, int y, int& hit, int list) {
  hit = HT_NONE;
  if (list < 0 || list > FL_EXTRACT || IsFrameListEmpty(list)) return 0;
  const CPoint p{x, y};
  // Here the shift key, not a flag, decides the inside test.
  const int inside = m_bShiftDown ? 1 : 0;
  const CFrameRec* best = nullptr;
  int best_code = HT_NONE;
  for (auto& f : *List(list)) {
    // Read areas and extraction frames that a field uses are skipped whatever the settings.
    if ((list == FL_READAREA || list == FL_EXTRACT) && f->m_nUsedBy != 0) continue;
    const int code = FrameHitCode(p, f->m_rcView, inside);
    if (code != HT_NONE && (!best || best->m_rcView.Width() >= f->m_rcView.Width())) {
      best = f.get();
      best_code = code;
    }
  }
  if (!best) return 0;
  if (list == FL_FIELD || list == FL_POSITION) {
    for (auto& a : m_ReadAreaList) {
      if (a->m_nUsedBy != 0 || HoldsViewRect(m_PosFrameList, a->m_rcView)) continue;
      if (FrameHitCode(p, a->m_rcView, inside) != HT_NONE && a->m_rcView.Width() <= best->m_rcView.Width()) return 0;
    }
  }
  hit = best_code;
  // 1 only when a frame is hit and no free area covers it.
  return hit != HT_NONE;
}

}  // namespace sheetwright
