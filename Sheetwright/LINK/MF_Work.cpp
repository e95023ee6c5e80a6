// Operations over the reading-area list that the pointer, the field
// operations, copy and undo share: selecting an area by its rectangle,
// deleting the selected areas, and freeing or moving the areas of a field.
#include "Sheetwright/SheetwrightView.h"

namespace sheetwright {

int CSheetwrightView::SelectReadAreaByRect(const CRect& view) {
  if (m_ReadAreaList.empty()) return 0;
  if (m_bAddToSelection != 1) {
    DeselectFrames(FL_POSITION);
    DeselectFrames(FL_READAREA);
    DeselectFrames(FL_FIELD);
  }
  bool matched = false;
  for (auto& a : m_ReadAreaList) {
    if (a->m_rcView != view) continue;
    if (m_bShowReadArea != 1) return 1;
    // The selection holds free areas, or the areas of one field.
    if (a->m_nUsedBy == 0) {
      if (m_nSelOwner != 0) ClearSelection(FL_READAREA);
      m_nSelOwner = 0;
    } else {
      if (a->m_nUsedBy != m_nSelOwner) {
        ClearSelection(FL_READAREA);
        ClearSelection(FL_FIELD);
        ClearSelection(FL_POSITION);
      }
      m_nSelOwner = a->m_nUsedBy;
    }
    a->m_bSelected = 1;
    m_bAddToSelection = 0;
    m_host.Repaint(CRect{a->m_rcView.left - 1, a->m_rcView.top - 1, a->m_rcView.right + 1, a->m_rcView.bottom + 1});
    matched = true;
  }
  return matched ? 0 : 1;
}

int CSheetwrightView::DeleteSelectedReadAreas() {
  if (m_ReadAreaList.empty()) return 0;
  for (auto it = m_ReadAreaList.begin(); it != m_ReadAreaList.end();) {
    if ((*it)->m_bSelected != 1) {
      ++it;
      continue;
    }
    const CRect rect = (*it)->m_rcView;
    EraseFrameOutline(rect);
    if (m_pHitFrame == it->get()) m_pHitFrame = nullptr;
    it = m_ReadAreaList.erase(it);
    RedrawAfterErase(rect);
  }
  return 1;
}

int CSheetwrightView::IsReadAreaSelectionFree() const {
  if (m_ReadAreaList.empty()) return 0;
  for (const auto& a : m_ReadAreaList)
    if (a->m_bSelected == 1 && a->m_nUsedBy != 0) return 0;
  return 1;
}

int CSheetwrightView::ReleaseFieldAreas(uint32_t field, int select) {
  if (m_ReadAreaList.empty()) return 0;
  for (auto& a : m_ReadAreaList) {
    if (a->m_nUsedBy != field) continue;
    a->m_nUsedBy = 0;
    if (select == 1) a->m_bSelected = 1;
  }
  return 1;
}

int CSheetwrightView::MoveFieldAreas(uint32_t field, int32_t dx, int32_t dy) {
  for (auto& a : m_ReadAreaList) {
    if (a->m_nUsedBy != field) continue;
    CRect& v = a->m_rcView;
    v = CRect{v.left + dx, v.top + dy, v.right + dx, v.bottom + dy};
    if (m_bShowReadArea == 1) m_host.Repaint(CRect{v.left - 1, v.top - 1, v.right + 1, v.bottom + 1});
    SetDotsFromView(*a);
  }
  return 1;
}

}  // namespace sheetwright
