// The field engine's commands: the view's set-up, the selection class, the
// enable rules of the edit and field commands, the selections the pointer
// makes, and the dispatch that checks a command's rule at the moment it runs.
//
// Index
//   set-up              InitFieldModelState, g_pView
//   selection class     GetSelectionClass
//   enable rules        OnUpdateCopy, OnUpdateDelete, UpdateFieldCommandState,
//                       UpdateAreaCommandState, UpdateFieldInfoCommandState,
//                       UpdatePosInfoCommandState
//   status bar          ClearCoordPane
//   selections          SelectFieldByRect, SelectFramesInBand
//   command bodies      DeleteSelection, ToggleAreaEdit, DoCommand
#include "Sheetwright/Commands.h"
#include "Sheetwright/SheetwrightView.h"
#include "Sheetwright/errreport.h"

namespace sheetwright {

CSheetwrightView* g_pView = nullptr;

void CSheetwrightView::InitFieldModelState() {
  g_pView = this;
  ResetNameCounters();
  // The field property sheet's comparisons, by selection mode.
  m_pfnSameCheck[0] = &CSheetwrightView::IsSameInField;
  m_pfnSameCheck[1] = &CSheetwrightView::IsSameInFields;
  m_pfnSameCheck[2] = &CSheetwrightView::IsSameInRects;
}

void CSheetwrightView::InitPointerState() {
  m_Pointer.Reset();
  m_bAreaInField = m_bAddToSelection = 0;
  m_nSelOwner = 0;
  m_bShiftDown = 0;
  m_bPartialExtract = 0;
  m_nCurType = FT_HANK;
  m_bShowSheetFrame = 1;
  m_hCurSizeNS = Cursor::kSizeNS;
  m_hCurSizeWE = Cursor::kSizeWE;
  m_hCurCross = Cursor::kCross;
  m_hCurArrow = Cursor::kArrow;
  m_hCurSizeAll = Cursor::kSizeAll;
}

int CSheetwrightView::GetSelectionClass() {
  if (SetCurTypeFromSelection(FL_READAREA) == 0) return 0;
  if (SetCurTypeFromSelection(FL_POSITION) == 0) return 2;
  if (SetCurTypeFromSelection(FL_FIELD) == 0) return 1;
  if (m_bPartialExtract == 1) return 3;
  return 0;
}

namespace {

// The copy and delete rules differ only in whether fields and positioning
// frames need area editing.
int copy_or_delete(CSheetwrightView& v, bool copy) {
  if (v.m_ReadAreaList.empty() && v.m_FieldList.empty() && v.m_PosFrameList.empty() && v.m_ExtractList.empty())
    return 0;
  const int cls = v.GetSelectionClass();
  if (v.m_bPartialExtract == 1 && cls != 3) return 0;
  switch (cls) {
    case 0:
      for (const auto& a : v.m_ReadAreaList)
        if (a->m_bSelected == 1 && a->m_nUsedBy == 0) return v.m_bAreaEdit == 1;
      return 0;
    case 1:
    case 2: return (!copy || v.m_bAreaEdit == 1) ? 1 : 0;
    case 3:
      for (const auto& e : v.m_ExtractList)
        if (e->m_bSelected == 1) return v.m_bAreaEdit == 1;
      return 0;
    default: return 0;
  }
}

}  // namespace

int CSheetwrightView::OnUpdateCopy() { return copy_or_delete(*this, true); }
int CSheetwrightView::OnUpdateDelete() { return copy_or_delete(*this, false); }

int CSheetwrightView::UpdateFieldCommandState(uint32_t kind) {
  if (m_bShowFieldFrame == 0 || m_ReadAreaList.empty()) return 0;
  for (const auto& a : m_ReadAreaList)
    if (a->m_bSelected == 1 && a->m_nUsedBy == 0) return 1;
  if (kind == FT_IMAG) return 0;
  bool any = false;
  for (const auto& f : m_FieldList) {
    if (f->m_bSelected != 1) continue;
    // The command would change the kind of the selected fields; an image
    // field never changes, and a field of this kind has nothing to change.
    if (f->m_nType == kind || f->m_nType == FT_IMAG) return 0;
    any = true;
  }
  return any ? 1 : 0;
}

int CSheetwrightView::UpdateAreaCommandState() {
  if (m_bShowFieldFrame != 1) return 0;
  for (const auto& a : m_ReadAreaList)
    if (a->m_bSelected == 1 && a->m_nUsedBy == 0) {
      m_nCurType = a->m_nType;
      return 1;
    }
  return 0;
}

int CSheetwrightView::UpdateFieldInfoCommandState() {
  int enabled = m_FieldList.empty() ? 0 : 1;
  if (SetCurTypeFromSelection(FL_POSITION) == 0) enabled = 0;
  if (IsReadAreaSelectionFree() == 1 || m_ReadAreaList.empty()) {
    if (SetCurTypeFromSelection(FL_FIELD) != 0) enabled = 0;
    if (m_bPartialExtract == 1) enabled = 0;
  }
  return enabled;
}

int CSheetwrightView::UpdatePosInfoCommandState() {
  if (m_PosFrameList.empty() || SetCurTypeFromPosFrame() != 0 || m_bPartialExtract == 1) return 0;
  return 1;
}

void CSheetwrightView::ClearCoordPane() { m_host.SetPaneText(1, ""); }

int CSheetwrightView::SelectFieldByRect(const CRect& view) {
  if (m_FieldList.empty()) return 0;
  if (m_bAddToSelection != 1) {
    DeselectFrames(FL_POSITION);
    DeselectFrames(FL_FIELD);
    DeselectFrames(FL_READAREA);
  }
  bool selected = false;
  for (auto& f : m_FieldList) {
    if (f->m_rcView != view) continue;
    if (m_bShowFieldFrame != 1) return 1;
    if (m_bShowReadArea == 1) DrawFieldAreas(f->m_nNo);
    f->m_bSelected = 1;
    m_bAddToSelection = 0;
    selected = true;
  }
  return selected ? 0 : 1;
}

int CSheetwrightView::SelectFramesInBand(const CRect& band) {
  // The classes in the order they are tried; the first with a frame inside
  // the band is the only one selected.
  struct Class {
    FrameList* list;
    bool shown;
    bool (*member)(const CFrameRec&);
  };
  const Class classes[] = {
      {&m_PosFrameList, m_bShowFieldFrame == 1, [](const CFrameRec& f) { return f.m_nType == FT_EXCLUDE; }},
      {&m_PosFrameList, m_bShowFieldFrame == 1, [](const CFrameRec& f) { return f.m_nType != FT_EXCLUDE; }},
      {&m_FieldList, m_bShowFieldFrame == 1, [](const CFrameRec&) { return true; }},
      {&m_ReadAreaList, m_bShowReadArea == 1, [](const CFrameRec& f) { return f.m_nUsedBy == 0; }},
  };
  for (const Class& c : classes) {
    bool found = false;
    for (auto& f : *c.list) {
      if (!c.member(*f) || !RectInsideBand(band, f->m_rcView)) continue;
      if (!c.shown) return 1;
      f->m_bSelected = 1;
      found = true;
    }
    if (found) return 0;
  }
  return 1;
}

void CSheetwrightView::DeleteSelection() {
  bool refused = false;
  switch (GetSelectionClass()) {
    case 0: DeleteSelectedReadAreas(); break;
    case 1:
      if (DeleteSelectedFieldsAsk() == 0)
        DeleteSelectedFieldFrames();
      else
        refused = true;
      break;
    case 2: DeleteSelectedPositioningFrames(); break;
    case 3: DeleteSelectedExtractRegions(); break;
    default: break;
  }
  if (!refused) ClearCoordPane();
}

void CSheetwrightView::ToggleAreaEdit() { m_bAreaEdit = m_bAreaEdit == 0 ? 1 : 0; }

int CSheetwrightView::DoCommand(uint32_t id) {
  // The rule is asked at this moment: a key may reach a command whose menu
  // state is stale.
  if (!GetCommandState(*this, id).enabled) return 0;
  if (const CommandRow* row = FindCommand(id); row && row->location) LogLocation(row->location);
  switch (id) {
    case ID_EDIT_UNDO: Undo(); break;
    case ID_EDIT_DELETE:
      SaveUndo(0);
      DeleteSelection();
      break;
    case ID_VIEW_AREA_EDIT: ToggleAreaEdit(); break;
    case ID_EDIT_COPY:
      SaveUndo(2);
      StartCopy();
      break;
    case ID_FORM_AREASET:
      ResetNameCounters();
      RunAreaSetting();
      break;
    case ID_FORM_EXTRACT_START: StartPartialExtraction(); break;
    case ID_FORM_EXTRACT_CANCEL: CancelPartialExtraction(); break;
    case ID_FORM_INFO: RunFormInfo(); break;
    case ID_POS_REGISTER: RegisterPositioning(); break;
    case ID_POS_INFO: ShowPositioningInfo(); break;
    case ID_FIELD_INFO: ShowFieldProperties(); break;
    case ID_OPTIONS_DEFAULT: RunDefaultSheet(); break;
    case ID_KNOWLEDGE_INFO: ShowKnowledgeDialog(); break;
    case ID_ENV_SETTINGS: RunEnvSettings(); break;
    case ID_FIELD_EXCLUDE:
      m_nCurType = FT_EXCLUDE;
      MakePositioningFrames();
      break;
    case ID_FIELD_HANK:
    case ID_FIELD_TANK:
    case ID_FIELD_HJPN:
    case ID_FIELD_MARK:
    case ID_FIELD_IMAG: {
      const uint32_t kind = id - ID_FIELD_HANK + FT_HANK;
      m_nCurType = kind;
      if (SetCurTypeFromSelection(FL_FIELD) == 1) {
        CreateField();
      } else {
        m_nCurType = kind;
        ChangeFieldKind();
      }
      break;
    }
    default: return 0;
  }
  return 1;
}

}  // namespace sheetwright
