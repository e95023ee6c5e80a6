// The selection the pointer makes, the selection class and enable rules of
// the edit and field commands, the display switches, and undo of
// reading-area operations.
#include <gtest/gtest.h>

#include <functional>

#include "Sheetwright/Commands.h"
#include "Sheetwright/SheetwrightView.h"
#include "Sheetwright/tests/fields_helpers.h"

namespace sheetwright {
namespace {

struct Selection : testing::FieldView {
  // Adds one positioning frame of the given type. m_nCurType is swapped to that type around the
  // AddFrame call and then put back, so a later test that reads m_nCurType sees its earlier value.
  // The new frame starts unselected, so each case picks its own selection.
  void AddPosFrame(uint32_t type, int32_t l, int32_t t, int32_t r, int32_t b) {
    const uint32_t cur = view->m_nCurType;
    view->m_nCurType = type;
    view->AddFrame(0, "", 0, 0, 0, l, t, r, b, FL_POSITION, 0, 0, 0)->m_bSelected = 0;
    view->m_nCurType = cur;
  }
};

// Collects display rectangles in list order: every frame's rectangle, or only the selected frames'
// rectangles. Tests compare selections by geometry, so an expected vector must follow the list
// order.
std::vector<CRect> views_of(const CSheetwrightView::FrameList& l, bool selected_only) {
  std::vector<CRect> out;
  for (const auto& f : l)
    if (!selected_only || f->m_bSelected) out.push_back(f->m_rcView);
  return out;
}

TEST_F(Selection, SelectionClassAndTheCopyAndDeleteRules) {
  Open();
  CFrameRec* free_area = Area(10, 10, 50, 40);
  CFrameRec* field = MakeField(FT_MARK, {Area(100, 10, 150, 40)});
  AddPosFrame(FT_IGNORE, 300, 10, 350, 40);
  CFrameRec* pos = view->m_PosFrameList.back().get();
  // Each row names a selection, the area-edit and partial-extract flags, and the expected
  // selection class and copy and delete enablement. For example, "a field, editing off" expects
  // class 1 with copy disabled but delete still enabled. "nothing while extracting" expects class
  // 3.
  struct Case {
    const char* what;
    std::function<void()> select;
    uint32_t area_edit, partial;
    int cls;
    bool copy, del;
  } cases[] = {
      {"nothing", [] {}, 1, 0, 0, false, false},
      {"a free area", [&] { free_area->m_bSelected = 1; }, 1, 0, 0, true, true},
      {"a free area, editing off", [&] { free_area->m_bSelected = 1; }, 0, 0, 0, false, false},
      {"an area and a field", [&] { free_area->m_bSelected = field->m_bSelected = 1; }, 1, 0, 0, true, true},
      {"a field", [&] { field->m_bSelected = 1; }, 1, 0, 1, true, true},
      {"a field, editing off", [&] { field->m_bSelected = 1; }, 0, 0, 1, false, true},
      {"a field and a positioning frame", [&] { field->m_bSelected = pos->m_bSelected = 1; }, 1, 0, 2, true, true},
      {"a field while extracting", [&] { field->m_bSelected = 1; }, 1, 1, 1, false, false},
      {"nothing while extracting", [] {}, 1, 1, 3, false, false},
  };
  for (const Case& c : cases) {
    // Clears every layer from FL_READAREA through FL_EXTRACT, so each case starts with nothing
    // selected. The loop relies on these layer constants being consecutive integers.
    for (int l = FL_READAREA; l <= FL_EXTRACT; ++l) view->ClearSelection(l);
    c.select();
    view->m_bAreaEdit = c.area_edit;
    view->m_bPartialExtract = c.partial;
    EXPECT_EQ(view->GetSelectionClass(), c.cls) << c.what;
    EXPECT_EQ(view->OnUpdateCopy() != 0, c.copy) << c.what;
    EXPECT_EQ(view->OnUpdateDelete() != 0, c.del) << c.what;
    // Knowledge and form information wait for the extraction.
    EXPECT_EQ(CommandRuleState(*view, 32790).enabled, c.partial == 0) << c.what;
    EXPECT_EQ(CommandRuleState(*view, 32816).enabled, c.partial == 0) << c.what;
  }
  // The class leaves the current type at the frame it found.
  view->ClearSelection(FL_READAREA);
  view->m_bPartialExtract = 0;
  view->ClearSelection(FL_POSITION);
  field->m_bSelected = 1;
  // Puts a different type in m_nCurType first, so the check below shows that GetSelectionClass
  // itself wrote FT_MARK.
  view->m_nCurType = FT_HANK;
  view->GetSelectionClass();
  EXPECT_EQ(view->m_nCurType, FT_MARK);
}

TEST_F(Selection, FieldCommandRules) {
  Open();
  CFrameRec* free_area = Area(10, 10, 50, 40);
  CFrameRec* mark = MakeField(FT_MARK, {Area(100, 10, 150, 40)});
  // The order here matches the enabled[6] columns. For example, the mark-field row turns off only
  // the FT_MARK and FT_IMAG commands.
  const uint32_t kinds[] = {FT_HANK, FT_TANK, FT_HJPN, FT_MARK, FT_IMAG, FT_TJPN};
  struct Case {
    const char* what;
    std::function<void()> select;
    bool enabled[6];
  } cases[] = {
      {"a free area", [&] { free_area->m_bSelected = 1; }, {true, true, true, true, true, true}},
      {"a mark field", [&] { mark->m_bSelected = 1; }, {true, true, true, false, false, true}},
      {"nothing", [] {}, {false, false, false, false, false, false}},
      {"the field's own area", [&] { view->m_ReadAreaList.back()->m_bSelected = 1; },
       {false, false, false, false, false, false}},
  };
  for (const Case& c : cases) {
    for (int l = FL_READAREA; l <= FL_EXTRACT; ++l) view->ClearSelection(l);
    c.select();
    // Each kind is checked on its own for the current selection. The message names the failing
    // kind.
    for (int k = 0; k < 6; ++k) EXPECT_EQ(view->UpdateFieldCommandState(kinds[k]) != 0, c.enabled[k]) << c.what << " kind " << kinds[k];
  }
  // Hidden field frames disable them all.
  free_area->m_bSelected = 1;
  // With field frames hidden, every field kind and the area command report disabled, even though a
  // free area is still selected.
  view->m_bShowFieldFrame = 0;
  for (uint32_t k : kinds) EXPECT_EQ(view->UpdateFieldCommandState(k), 0);
  EXPECT_EQ(view->UpdateAreaCommandState(), 0);
  view->m_bShowFieldFrame = 1;
  // Sets m_nCurType to FT_MARK before the area rule runs, so the check below shows that enabling
  // the area command switches it to FT_READAREA.
  view->m_nCurType = FT_MARK;
  EXPECT_EQ(view->UpdateAreaCommandState(), 1);
  EXPECT_EQ(view->m_nCurType, FT_READAREA);
}

TEST_F(Selection, FieldInformationRule) {
  Open();
  // Before any field exists, the field information command is disabled.
  EXPECT_EQ(view->UpdateFieldInfoCommandState(), 0) << "no field";
  CFrameRec* field = MakeField(FT_HANK, {Area(100, 10, 150, 40)});
  // The area the field was built from is the last read area.
  CFrameRec* used = view->m_ReadAreaList.back().get();
  AddPosFrame(FT_POSMARK, 300, 10, 350, 40);
  // Rows cover the cases checked below. A lone selected field enables field information unless
  // extraction is partial. During extraction, selecting the field's area enables it instead.
  // Adding a positioning frame to the field disables it.
  struct Case {
    const char* what;
    std::function<void()> select;
    uint32_t partial;
    int enabled;
  } cases[] = {
      {"a field", [&] { field->m_bSelected = 1; }, 0, 1},
      {"a field while extracting", [&] { field->m_bSelected = 1; }, 1, 0},
      {"a field's area while extracting", [&] { used->m_bSelected = 1; }, 1, 1},
      {"nothing", [] {}, 0, 0},
      {"a field and a positioning frame",
       [&] { field->m_bSelected = view->m_PosFrameList.back()->m_bSelected = 1; }, 0, 0},
  };
  for (const Case& c : cases) {
    for (int l = FL_READAREA; l <= FL_EXTRACT; ++l) view->ClearSelection(l);
    c.select();
    view->m_bPartialExtract = c.partial;
    EXPECT_EQ(view->UpdateFieldInfoCommandState(), c.enabled) << c.what;
  }
}

TEST_F(Selection, ACommandRunsOnlyWhenItsRuleAllowsItNow) {
  Open();
  Area(10, 10, 50, 40);
  // Nothing selected: the image field command is disabled, whatever the
  // menu showed before.
  EXPECT_EQ(view->DoCommand(ID_FIELD_IMAG), 0);
  // The refused command leaves no field, opens no message box and sets no exit code.
  EXPECT_EQ(view->GetFrameCount(FL_FIELD), 0);
  EXPECT_TRUE(boxes.boxes.empty());
  EXPECT_EQ(app.m_nExitCode, 0u);
  // Selected, it runs and sets the kind first.
  Select({view->m_ReadAreaList.front().get()});
  // Once the area is selected, the same command returns 1 and creates one field, with FT_IMAG as
  // its kind.
  EXPECT_EQ(view->DoCommand(ID_FIELD_IMAG), 1);
  EXPECT_EQ(view->GetFrameCount(FL_FIELD), 1);
  EXPECT_EQ(view->m_FieldList.front()->m_nType, FT_IMAG);
  // The area-edit switch also runs through DoCommand and leaves m_bAreaEdit at 1.
  EXPECT_EQ(view->DoCommand(ID_VIEW_AREA_EDIT), 1);
  EXPECT_EQ(view->m_bAreaEdit, 1u);
}

TEST_F(Selection, BandSelectsTheFirstClassInsideIt) {
  Open();
  Area(20, 20, 60, 60);
  CFrameRec* field = MakeField(FT_HANK, {Area(100, 20, 160, 60)});
  // MakeField leaves the new field selected, so it is cleared before the band cases run.
  view->ClearSelection(FL_FIELD);
  // The band around both frames selects only the field and leaves the free area unselected. A band
  // whose left edge equals the field's left edge, 100, selects nothing and returns 1. Hidden
  // fields or hidden areas are skipped, which also gives 1 with nothing selected.
  struct Case {
    const char* what;
    CRect band;
    uint32_t show_fields, show_areas;
    int result;
    std::vector<CRect> areas, fields;
  } cases[] = {
      {"around both", {10, 10, 200, 100}, 1, 1, 0, {}, {{100, 20, 160, 60}}},
      {"around the free area", {10, 10, 80, 100}, 1, 1, 0, {{20, 20, 60, 60}}, {}},
      {"sharing the field's edge", {100, 10, 200, 100}, 1, 1, 1, {}, {}},
      {"fields hidden", {10, 10, 200, 100}, 0, 1, 1, {}, {}},
      {"areas hidden", {10, 10, 80, 100}, 1, 0, 1, {}, {}},
  };
  for (const Case& c : cases) {
    for (int l = FL_READAREA; l <= FL_EXTRACT; ++l) view->ClearSelection(l);
    view->m_bShowFieldFrame = c.show_fields;
    view->m_bShowReadArea = c.show_areas;
    EXPECT_EQ(view->SelectFramesInBand(c.band), c.result) << c.what;
    EXPECT_EQ(views_of(view->m_ReadAreaList, true), c.areas) << c.what;
    EXPECT_EQ(views_of(view->m_FieldList, true), c.fields) << c.what;
  }
  (void)field;
}

TEST_F(Selection, CtrlClicksKeepTheAreaSelectionOfOneOwner) {
  Open();
  CFrameRec* free_area = Area(10, 10, 50, 40);
  CFrameRec* a = MakeField(FT_HANK, {Area(100, 10, 150, 40), Area(160, 10, 200, 40)});
  CFrameRec* b = MakeField(FT_HANK, {Area(300, 10, 350, 40)});
  // Returns the first read area whose m_nUsedBy equals the given field number, or nullptr if none
  // matches.
  auto area_of = [&](uint32_t no) {
    for (auto& f : view->m_ReadAreaList)
      if (f->m_nUsedBy == no) return f.get();
    return static_cast<CFrameRec*>(nullptr);
  };
  view->m_bAreaInField = 1;
  // Both areas of field a, then Ctrl on a free area: a's areas drop.
  Select({area_of(a->m_nNo), view->m_ReadAreaList.begin()->get()});
  view->m_bAddToSelection = 0;
  // A plain click on a's first area, then a Ctrl click on its second, leaves both of a's areas
  // selected.
  view->SelectReadAreaByRect(CRect{100, 10, 150, 40});
  view->m_bAddToSelection = 1;
  view->SelectReadAreaByRect(CRect{160, 10, 200, 40});
  EXPECT_EQ(view->CountSelectedFrames(FL_READAREA), 2);
  view->m_bAddToSelection = 1;
  // A Ctrl click on a free area returns 0 and drops a's areas, leaving only the free area
  // selected.
  EXPECT_EQ(view->SelectReadAreaByRect(free_area->m_rcView), 0);
  EXPECT_EQ(views_of(view->m_ReadAreaList, true), (std::vector<CRect>{free_area->m_rcView}));
  // Ctrl on another field's area drops every other selection.
  a->m_bSelected = 1;
  view->m_bAddToSelection = 1;
  // With field a also selected, a Ctrl click on b's area leaves only that area selected, clears
  // every field selection and makes b the selection owner.
  EXPECT_EQ(view->SelectReadAreaByRect(area_of(b->m_nNo)->m_rcView), 0);
  EXPECT_EQ(views_of(view->m_ReadAreaList, true), (std::vector<CRect>{CRect{300, 10, 350, 40}}));
  EXPECT_EQ(view->CountSelectedFrames(FL_FIELD), 0);
  EXPECT_EQ(view->m_nSelOwner, b->m_nNo);
  // Hidden areas are not selected.
  view->ToggleShowReadArea();
  EXPECT_EQ(view->CountSelectedFrames(FL_READAREA), 0);
  EXPECT_EQ(view->SelectReadAreaByRect(free_area->m_rcView), 1);
  EXPECT_EQ(view->CountSelectedFrames(FL_READAREA), 0);
}

TEST_F(Selection, SwitchingFieldFramesOffClearsTheirSelectionAndLabels) {
  Open();
  CFrameRec* field = MakeField(FT_HANK, {Area(100, 10, 150, 40)});
  view->m_bShowFieldInfo = 1;
  ASSERT_EQ(field->m_bSelected, 1u);
  // Turning the field frames off clears the field's selection and also switches the labels off.
  view->ToggleShowFieldFrame();
  EXPECT_EQ(field->m_bSelected, 0u);
  EXPECT_EQ(view->m_bShowFieldInfo, 0u);
  // Labels need the frames.
  view->ToggleShowFieldInfo();
  EXPECT_EQ(view->m_bShowFieldInfo, 0u);
}

TEST_F(Selection, UndoOfDeletedAndDrawnAreas) {
  Open();
  std::vector<CFrameRec*> areas = {Area(10, 10, 50, 40), Area(60, 10, 90, 40), Area(100, 10, 150, 40)};
  // A fourth, unselected area survives the delete and stays first in the list.
  Area(200, 10, 250, 40);
  view->m_bAreaEdit = 1;
  Select(areas);
  const std::vector<CRect> deleted = views_of(view->m_ReadAreaList, true);
  EXPECT_EQ(view->DoCommand(ID_EDIT_DELETE), 1);
  EXPECT_EQ(view->GetFrameCount(FL_READAREA), 1);
  EXPECT_EQ(CommandRuleState(*view, ID_EDIT_UNDO).enabled, true);
  EXPECT_EQ(view->DoCommand(ID_EDIT_UNDO), 1);
  ASSERT_EQ(view->GetFrameCount(FL_READAREA), 4);
  // At the end of the list, selected, with the same display rectangles.
  std::vector<CRect> tail;
  // Starts after that surviving area: the restored areas are appended behind it.
  for (auto it = std::next(view->m_ReadAreaList.begin()); it != view->m_ReadAreaList.end(); ++it) {
    EXPECT_EQ((*it)->m_bSelected, 1u);
    tail.push_back((*it)->m_rcView);
  }
  EXPECT_EQ(tail, deleted);
  // After one undo the buffer is spent: the rule reports disabled and a second undo is refused.
  EXPECT_EQ(view->OnUpdateUndo(), 0);
  EXPECT_EQ(view->DoCommand(ID_EDIT_UNDO), 0);
  // A drawn area is taken back by deleting it.
  view->ClearSelection(FL_READAREA);
  // A newly drawn area is recorded with SaveUndo(3). Undo removes it, taking the count from 5 back
  // to 4.
  view->AddFrame(0, "", 0, 0, 0, 400, 10, 450, 40, FL_READAREA, 1, 0, 0);
  EXPECT_EQ(view->SaveUndo(3), 1);
  view->Undo();
  EXPECT_EQ(view->GetFrameCount(FL_READAREA), 4);
}

TEST_F(Selection, FieldDeletionAndOversizedSelectionsRecordNothing) {
  Open();
  CFrameRec* area = Area(10, 10, 50, 40);
  Select({area});
  // Recording one selected area stores one undo record.
  ASSERT_EQ(view->SaveUndo(0), 1);
  ASSERT_EQ(view->m_nUndoCount, 1u);
  // A selected field: the buffer keeps what it held.
  CFrameRec* field = MakeField(FT_HANK, {Area(100, 10, 150, 40)});
  SelectField(field);
  // With a field selected, SaveUndo returns 0 and keeps the earlier record. DeleteSelection then
  // removes the field without recording anything.
  EXPECT_EQ(view->SaveUndo(0), 0);
  EXPECT_EQ(view->m_nUndoCount, 1u);
  view->DeleteSelection();
  EXPECT_EQ(view->GetFrameCount(FL_FIELD), 0);
  EXPECT_EQ(view->m_nUndoCount, 1u);
  // More areas than the buffer holds.
  view->ClearSelection(FL_FIELD);
  // Selects kUndoRecords + 1 areas, one more than the buffer holds. SaveUndo refuses, and the
  // first record still starts at left 10.
  for (size_t i = 0; i <= kUndoRecords; ++i) Area(500, 300, 510, 310)->m_bSelected = 1;
  EXPECT_EQ(view->SaveUndo(0), 0);
  EXPECT_EQ(view->m_nUndoCount, 1u);
  EXPECT_EQ(view->m_UndoRec[0].left, 10);
}

TEST_F(Selection, UndoOfAMoveAfterZoomAndAfterTheAreaWentAway) {
  Open();
  CFrameRec* area = view->AddFrame(0, "", 0, 0, 0, 101, 53, 207, 99, FL_READAREA, 1, 0, 0);
  view->m_pHitFrame = area;
  // SaveUndo(1) records the position of m_pHitFrame before the move.
  ASSERT_EQ(view->SaveUndo(1), 1);
  area->m_rcView = CRect{301, 153, 407, 199};
  // The moved view rectangle is turned into dots, so both rectangles hold the new place before the
  // zoom changes.
  view->SetDotsFromView(*area);
  view->m_Image.SetZoomStep(3);
  view->SetViewRects(FL_READAREA);
  view->Undo();
  EXPECT_EQ(area->m_rcDots, (CRect{101, 53, 207, 99}));
  // Undo restores the dots, and the view rectangle is rebuilt at the new zoom. The expected values
  // are the dots divided by 4 and truncated: 207 / 4 gives 51, and 99 / 4 gives 24.
  EXPECT_EQ(area->m_rcView, (CRect{25, 13, 51, 24}));
  // Moved, then every area deleted and another drawn: undo does nothing.
  view->m_pHitFrame = area;
  ASSERT_EQ(view->SaveUndo(1), 1);
  area->m_rcView = CRect{10, 10, 20, 20};
  view->DeleteAllFrames(FL_READAREA);
  CFrameRec* other = view->AddFrame(0, "", 0, 0, 0, 40, 40, 60, 60, FL_READAREA, 1, 0, 0);
  // The recorded area no longer exists, so undo leaves the newly drawn area where it is and
  // empties the buffer.
  view->Undo();
  EXPECT_EQ(other->m_rcView, (CRect{40, 40, 60, 60}));
  EXPECT_EQ(view->m_nUndoCount, 0u);
}

}  // namespace
}  // namespace sheetwright
