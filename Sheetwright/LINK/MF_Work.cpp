// Operations over the reading-area list that the pointer, the field
// operations, copy, undo and the region settings share: selecting an area by
// its rectangle, deleting the selected areas, freeing, copying, moving and
// hiding the areas of a field, keeping areas with their positioning frames,
// and turning extracted cells into areas.
#include <vector>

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
  RemoveSelectedFrames(*this, m_ReadAreaList);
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
  // The release that moves them ends their hiding.
  if (m_Pointer.m_nHiddenField == field) m_Pointer.m_nHiddenField = 0;
  for (auto& a : m_ReadAreaList) {
    if (a->m_nUsedBy != field) continue;
    CRect& v = a->m_rcView;
    v = CRect{v.left + dx, v.top + dy, v.right + dx, v.bottom + dy};
    if (m_bShowReadArea == 1) m_host.Repaint(CRect{v.left - 1, v.top - 1, v.right + 1, v.bottom + 1});
    SetDotsFromView(*a);
  }
  return 1;
}

namespace {

CRect Grown(const CRect& v) { return CRect{v.left - 1, v.top - 1, v.right + 1, v.bottom + 1}; }

}  // namespace

void CSheetwrightView::ClearReadAreasForExtraction() {
  for (auto it = m_ReadAreaList.begin(); it != m_ReadAreaList.end();) {
    bool keep = false;
    // A free area under a positioning frame is what the frame was made
    // from; the frame keeps needing it.
    if ((*it)->m_nUsedBy == 0)
      for (const auto& p : m_PosFrameList)
        if (p->m_rcDots == (*it)->m_rcDots) keep = true;
    if (keep) {
      ++it;
      continue;
    }
    if (m_pHitFrame == it->get()) m_pHitFrame = nullptr;
    it = m_ReadAreaList.erase(it);
  }
}

int CSheetwrightView::CopyFieldAreas(uint32_t field, int32_t dx, int32_t dy) {
  // Collected first: the copies are free areas appended to the same list.
  std::vector<CRect> from;
  for (const auto& a : m_ReadAreaList)
    if (a->m_nUsedBy == field) from.push_back(a->m_rcView);
  for (const CRect& v : from)
    AddFrame(0, "", 0, 0, 0, v.left + dx, v.top + dy, v.right + dx, v.bottom + dy, FL_READAREA, 1, 0, 0);
  return 1;
}

int CSheetwrightView::MoveAreasWithPosFrame() {
  for (auto& a : m_ReadAreaList) {
    if (a->m_rcView != m_rcOrig) continue;
    a->m_rcView = m_rcTrack;
    m_host.Repaint(Grown(a->m_rcView));
    SetDotsFromView(*a);
  }
  return 1;
}

int CSheetwrightView::HighlightFieldAreas(uint32_t field) {
  if (m_ReadAreaList.empty()) return 0;
  m_Pointer.m_nHiddenField = field;
  for (const auto& a : m_ReadAreaList)
    if (a->m_nUsedBy == field) EraseFrameOutline(a->m_rcView);
  return 1;
}

int CSheetwrightView::DrawFieldAreas(uint32_t field) {
  if (m_ReadAreaList.empty()) return 0;
  if (m_Pointer.m_nHiddenField == field) m_Pointer.m_nHiddenField = 0;
  for (const auto& a : m_ReadAreaList)
    if (a->m_nUsedBy == field) m_host.Repaint(Grown(a->m_rcView));
  return 1;
}

int CSheetwrightView::AddCellAreas(const AUTO_CELL_REC* source, AUTO_CELL_REC* out, int count) {
  if (count <= 0) return 0;
  for (int i = 0; i < count; ++i) {
    const AUTO_CELL_REC& c = source[i];
    out[i] = c;
    AddFrame(0, "", 0, 0, c.no, c.rect.left, c.rect.top, c.rect.right, c.rect.bottom, FL_READAREA, 0, 0, 0);
  }
  ClearSelection(FL_READAREA);
  return 1;
}

int CSheetwrightView::AddFieldCellAreas(const AUTO_FIELD_REC* fields, AUTO_FIELD_REC* out_fields,
                                        const AUTO_CELL_REC* cells, AUTO_CELL_REC* out_cells, int field_count,
                                        int cell_count) {
  if (field_count <= 0 && cell_count <= 0) return -1;
  int n = 0;
  for (int f = 0; f < field_count; ++f) {
    out_fields[f] = fields[f];
    for (int c = 0; c < cell_count; ++c) {
      if (cells[c].no != fields[f].no) continue;
      out_cells[n++] = cells[c];
      const CRect& r = cells[c].rect;
      AddFrame(0, "", 0, 0, cells[c].no, r.left, r.top, r.right, r.bottom, FL_READAREA, 0, 0, 0);
    }
  }
  ClearSelection(FL_READAREA);
  return field_count < 0 ? 0 : field_count;
}

}  // namespace sheetwright
