// Undo of the last operation on reading areas, and the work list's end.
//
// One buffer of records is filled just before an operation on reading areas
// runs and emptied by the undo, by the next release, or by a new recording.
// Each record keeps the zoom divisor it was taken at, so an undo after a
// zoom change gives the area back its old dots; a move record names its
// frame, and a frame deleted since is skipped.
#include <algorithm>

#include "Sheetwright/SheetwrightView.h"

namespace sheetwright {

void CSheetwrightView::ClearUndo() {
  m_nUndoCount = 0;
  std::fill(m_UndoRec.begin(), m_UndoRec.end(), UNDO_REC{});
}

int CSheetwrightView::SaveUndo(uint32_t op) {
  if (GetSelectionClass() != 0) return 0;
  int selected = 0;
  for (const auto& a : m_ReadAreaList) selected += a->m_bSelected == 1;
  if (selected > static_cast<int>(kUndoRecords)) return 0;
  const uint16_t divisor = std::max<uint16_t>(1, m_Image.GetZoomDivisor());
  auto record = [&](uint32_t n, const CFrameRec& f, CFrameRec* frame) {
    UNDO_REC& r = m_UndoRec[n];
    r.op = op;
    r.list = FL_READAREA;
    r.left = static_cast<int16_t>(f.m_rcView.left);
    r.top = static_cast<int16_t>(f.m_rcView.top);
    r.right = static_cast<int16_t>(f.m_rcView.right);
    r.bottom = static_cast<int16_t>(f.m_rcView.bottom);
    r.divisor = divisor;
    r.frame = frame;
    r.serial = frame ? frame->m_nSerial : 0;
  };
  switch (op) {
    case 0:
    case 2:
    case 3: {
      uint32_t n = 0;
      for (const auto& a : m_ReadAreaList)
        if (a->m_bSelected == 1) record(n++, *a, nullptr);
      m_nUndoCount = n;
      break;
    }
    case 1:
      if (!m_pHitFrame) {
        m_nUndoCount = 0;
        break;
      }
      record(0, *m_pHitFrame, m_pHitFrame);
      m_nUndoCount = 1;
      break;
    default: m_nUndoCount = 0; break;
  }
  return 1;
}

void CSheetwrightView::Undo() {
  for (uint32_t i = 0; i < m_nUndoCount; ++i) {
    const UNDO_REC& r = m_UndoRec[i];
    const CRect dots{r.left * r.divisor, r.top * r.divisor, r.right * r.divisor, r.bottom * r.divisor};
    if (r.op == 2 || r.op == 3) {
      DeleteSelectedReadAreas();
      break;
    }
    if (r.op == 0) {
      if (CFrameRec* f = AddFrame(0, "", 0, 0, 0, dots.left, dots.top, dots.right, dots.bottom,
                                  static_cast<int>(r.list), 0, 0, 0))
        m_host.Repaint(CRect{f->m_rcView.left - 1, f->m_rcView.top - 1, f->m_rcView.right + 1, f->m_rcView.bottom + 1});
      continue;
    }
    if (r.op == 1) {
      CFrameRec* frame = nullptr;
      for (auto& a : m_ReadAreaList)
        if (a.get() == r.frame && a->m_nSerial == r.serial) frame = a.get();
      if (!frame) continue;
      const CRect old = frame->m_rcView;
      EraseFrameOutline(old);
      frame->m_rcDots = dots;
      SetViewFromDots(*frame);
      m_host.Repaint(CRect{frame->m_rcView.left - 1, frame->m_rcView.top - 1, frame->m_rcView.right + 1,
                           frame->m_rcView.bottom + 1});
      RedrawAfterErase(*this, old);
    }
  }
  ClearUndo();
}

void CSheetwrightView::ClearWorkList() { m_WorkList.clear(); }

}  // namespace sheetwright
