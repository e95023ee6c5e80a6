// The reading-area operations the pointer, copy placement and the region
// settings call: clearing areas before a whole region setting, copying,
// moving and hiding the areas of a field, following a positioning frame,
// and turning extracted cells into areas.
#include <gtest/gtest.h>

#include <vector>

#include "Sheetwright/Commands.h"
#include "Sheetwright/SheetwrightView.h"
#include "Sheetwright/tests/fields_helpers.h"

namespace sheetwright {
namespace {

using ReadingAreas = testing::FieldView;

// The dot rectangles of a frame list, in list order.
std::vector<CRect> dots_of(const CSheetwrightView::FrameList& l) {
  std::vector<CRect> out;
  for (const auto& f : l) out.push_back(f->m_rcDots);
  return out;
}

// True when the paint list holds an outline of exactly `r`, a view rectangle.
bool painted(const PaintList& dc, const CRect& r) {
  for (const PaintItem& i : dc)
    if (i.kind == PaintItem::kOutline && i.rect == r) return true;
  return false;
}

// At zoom step 2, dots 100..201 and 100..200 both map to view 50..100, yet clearing keeps only the
// area whose dots equal the frame's dots. The other free area and the cell area go, and the frame
// stays.
TEST_F(ReadingAreas, AWholeRegionSettingKeepsOnlyFreeAreasUnderPositioningFrames) {
  Open();
  view->m_Image.SetZoomStep(2);
  // Two free areas with the positioning frame's display rectangle; only one
  // has its dots.
  Area(100, 100, 201, 201);
  Area(100, 100, 200, 200);
  Area(400, 300, 480, 340);
  // A cell area used by 3, which the clearing also removes.
  const AUTO_CELL_REC cells[] = {{3, {500, 500, 540, 530}}};
  AUTO_CELL_REC out[1];
  view->AddCellAreas(cells, out, 1);
  view->m_nCurType = FT_IGNORE;
  view->AddFrame(0, "", 0, 0, 0, 100, 100, 201, 201, FL_POSITION, 0, 0, 0);
  // Precondition: the frame's view rectangle equals that of each of the first two areas.
  ASSERT_EQ(view->m_PosFrameList.front()->m_rcView, view->m_ReadAreaList.front()->m_rcView);
  ASSERT_EQ(view->m_PosFrameList.front()->m_rcView, (*std::next(view->m_ReadAreaList.begin()))->m_rcView);
  view->ClearReadAreasForExtraction();
  EXPECT_EQ(dots_of(view->m_ReadAreaList), (std::vector<CRect>{{100, 100, 201, 201}}));
  EXPECT_EQ(view->GetFrameCount(FL_POSITION), 1);
}

TEST_F(ReadingAreas, UndoOfAMoveAfterAWholeRegionSettingDoesNothing) {
  Open();
  CFrameRec* area = view->AddFrame(0, "", 0, 0, 0, 10, 10, 60, 40, FL_READAREA, 1, 0, 0);
  Area(100, 100, 150, 130);
  view->m_pHitFrame = area;
  // Records the hit area's position for undo before it is moved.
  ASSERT_EQ(view->SaveUndo(1), 1);
  area->m_rcView = CRect{20, 20, 70, 50};
  view->SetDotsFromView(*area);
  // Clearing also clears m_pHitFrame, so nothing is left pointing at the freed area.
  view->ClearReadAreasForExtraction();
  EXPECT_EQ(view->m_pHitFrame, nullptr);
  ASSERT_TRUE(view->m_ReadAreaList.empty());
  // A new area may take the freed memory; the record still names the old one.
  CFrameRec* drawn = view->AddFrame(0, "", 0, 0, 0, 300, 300, 340, 330, FL_READAREA, 1, 0, 0);
  view->Undo();
  EXPECT_EQ(drawn->m_rcView, (CRect{300, 300, 340, 330}));
  EXPECT_EQ(view->GetFrameCount(FL_READAREA), 1);
  // Nothing is left to undo after the clearing.
  EXPECT_EQ(view->OnUpdateUndo(), 0);
}

// Copying a field's areas with offsets 10 and 5 appends new free, selected areas. Dots
// 100,100,160,140 are view 50,50,80,70 and are copied to view 60,55,90,75.
TEST_F(ReadingAreas, CopiesOfAFieldsAreasAreNewFreeAreas) {
  Open();
  view->m_Image.SetZoomStep(2);
  CFrameRec* field = MakeField(FT_HANK, {Area(100, 100, 160, 140), Area(200, 100, 260, 140)});
  ASSERT_NE(field, nullptr);
  Area(400, 400, 420, 420);
  view->ClearSelection(FL_READAREA);
  EXPECT_EQ(view->CopyFieldAreas(field->m_nNo, 10, 5), 1);
  ASSERT_EQ(view->GetFrameCount(FL_READAREA), 5);
  // Areas 0 and 1 are the field's and area 2 is the free one, so the copies are at 3 and 4.
  auto it = std::next(view->m_ReadAreaList.begin(), 3);
  const CRect expected[] = {{60, 55, 90, 75}, {110, 55, 140, 75}};
  for (const CRect& v : expected) {
    const CFrameRec& copy = **it++;
    EXPECT_EQ(copy.m_rcView, v);
    // The copy's dots are its view rectangle doubled, at zoom step 2.
    EXPECT_EQ(copy.m_rcDots, (CRect{v.left * 2, v.top * 2, v.right * 2, v.bottom * 2}));
    EXPECT_EQ(copy.m_nUsedBy, 0u);
    EXPECT_EQ(copy.m_bSelected, 1u);
  }
  // The field's own areas stay where they were.
  EXPECT_EQ(view->m_ReadAreaList.front()->m_rcDots, (CRect{100, 100, 160, 140}));
  EXPECT_EQ(view->m_ReadAreaList.front()->m_nUsedBy, field->m_nNo);
}

// ID_FIELD_EXCLUDE turns the selected area into a positioning frame. Moving from m_rcOrig to
// m_rcTrack then moves that area and rescales its dots, while the other area stays.
TEST_F(ReadingAreas, TheAreaOfAPositioningFrameFollowsItsDrag) {
  Open();
  view->m_Image.SetZoomStep(2);
  CFrameRec* a = Area(100, 100, 160, 140);
  CFrameRec* other = Area(300, 100, 360, 140);
  Select({a});
  ASSERT_EQ(view->DoCommand(ID_FIELD_EXCLUDE), 1);
  view->m_rcOrig = view->m_PosFrameList.front()->m_rcView;
  view->m_rcTrack = CRect{70, 60, 100, 80};
  // Area view 50,50,80,70 moves to 70,60,100,80, so its dots become 140,120,200,160.
  EXPECT_EQ(view->MoveAreasWithPosFrame(), 1);
  EXPECT_EQ(a->m_rcView, (CRect{70, 60, 100, 80}));
  EXPECT_EQ(a->m_rcDots, (CRect{140, 120, 200, 160}));
  EXPECT_EQ(other->m_rcDots, (CRect{300, 100, 360, 140}));
  // Drawn whether reading areas are shown or not.
  view->m_bShowReadArea = 0;
  host.repaints.clear();
  view->m_rcOrig = a->m_rcView;
  view->m_rcTrack = CRect{10, 10, 40, 30};
  view->MoveAreasWithPosFrame();
  // View 10,10,40,30 doubled.
  EXPECT_EQ(a->m_rcDots, (CRect{20, 20, 80, 60}));
  EXPECT_FALSE(host.repaints.empty());
}

// While the button is down, HighlightFieldAreas hides the field's areas from OnDraw; free areas
// and the field frame are still drawn. A release or DrawFieldAreas shows them again.
TEST_F(ReadingAreas, AFieldsAreasStayOutOfThePictureWhileItsPressLasts) {
  Open();
  CFrameRec* a = Area(100, 100, 160, 140);
  CFrameRec* b = Area(200, 100, 260, 140);
  CFrameRec* field = MakeField(FT_TANK, {a, b});
  ASSERT_NE(field, nullptr);
  CFrameRec* free_area = Area(400, 100, 460, 140);
  view->m_bButtonDown = 1;
  host.repaints.clear();
  EXPECT_EQ(view->HighlightFieldAreas(field->m_nNo), 1);
  EXPECT_FALSE(host.repaints.empty());
  PaintList dc = view->OnDraw();
  EXPECT_FALSE(painted(dc, a->m_rcView));
  EXPECT_FALSE(painted(dc, b->m_rcView));
  EXPECT_TRUE(painted(dc, free_area->m_rcView));
  EXPECT_TRUE(painted(dc, field->m_rcView));
  // The release ends the press: the areas are painted again.
  view->m_bButtonDown = 0;
  dc = view->OnDraw();
  EXPECT_TRUE(painted(dc, a->m_rcView));
  // Drawing them ends their hiding at once, and asks for their repaint.
  view->m_bButtonDown = 1;
  view->HighlightFieldAreas(field->m_nNo);
  host.repaints.clear();
  EXPECT_EQ(view->DrawFieldAreas(field->m_nNo), 1);
  // One repaint for each of the field's two areas.
  EXPECT_EQ(host.repaints.size(), 2u);
  EXPECT_TRUE(painted(view->OnDraw(), b->m_rcView));
  view->DeleteAllFrames(FL_READAREA);
  // With no areas left, both calls return 0.
  EXPECT_EQ(view->HighlightFieldAreas(field->m_nNo), 0);
  EXPECT_EQ(view->DrawFieldAreas(field->m_nNo), 0);
}

// Each field record is copied through, and each cell whose number names a given field becomes an
// unselected area used by that number. The areas are grouped in field order (2 then 1), and cell 9
// is dropped. The result is the field count, 0 for cells alone and -1 for neither.
TEST_F(ReadingAreas, ExtractedCellsBecomeAreasOfTheirFields) {
  Open();
  const AUTO_FIELD_REC fields[] = {{2, 3, 1, 0, {10, 10, 300, 50}}, {1, 1, 4, 0, {10, 100, 100, 150}}};
  const AUTO_CELL_REC cells[] = {{1, {10, 100, 100, 150}},
                                 {2, {10, 10, 100, 50}},
                                 {9, {500, 500, 520, 520}},
                                 {2, {110, 10, 200, 50}}};
  struct Case {
    const char* what;
    int fields, cells;
    int result;
    std::vector<uint16_t> out_cells;  // the numbers, in output order
  } cases[] = {
      {"fields and cells", 2, 4, 2, {2, 2, 1}},
      {"fields without cells", 2, 0, 2, {}},
      {"cells without fields", 0, 4, 0, {}},
      {"nothing", 0, 0, -1, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    view->DeleteAllFrames(FL_READAREA);
    AUTO_FIELD_REC out_fields[2];
    AUTO_CELL_REC out_cells[4];
    EXPECT_EQ(view->AddFieldCellAreas(fields, out_fields, cells, out_cells, c.fields, c.cells), c.result);
    // Every member of each output field equals the input.
    for (int f = 0; f < c.fields; ++f) {
      EXPECT_EQ(out_fields[f].no, fields[f].no);
      EXPECT_EQ(out_fields[f].chars, fields[f].chars);
      EXPECT_EQ(out_fields[f].kind, fields[f].kind);
      EXPECT_EQ(out_fields[f].rect, fields[f].rect);
    }
    ASSERT_EQ(view->GetFrameCount(FL_READAREA), static_cast<int>(c.out_cells.size()));
    auto it = view->m_ReadAreaList.begin();
    for (size_t i = 0; i < c.out_cells.size(); ++i, ++it) {
      EXPECT_EQ(out_cells[i].no, c.out_cells[i]);
      EXPECT_EQ((*it)->m_nUsedBy, c.out_cells[i]);
      // out_cells and the area list run in the same order.
      EXPECT_EQ((*it)->m_rcDots, out_cells[i].rect);
      EXPECT_EQ((*it)->m_bSelected, 0u);
    }
  }
  // Plain cells: each an area used by its number, none selected.
  view->DeleteAllFrames(FL_READAREA);
  AUTO_CELL_REC out[4];
  // A count of 0 returns 0 and adds nothing.
  EXPECT_EQ(view->AddCellAreas(cells, out, 0), 0);
  // Unlike the field version, this turns cell 9 into an area too.
  EXPECT_EQ(view->AddCellAreas(cells, out, 4), 1);
  ASSERT_EQ(view->GetFrameCount(FL_READAREA), 4);
  int i = 0;
  for (const auto& a : view->m_ReadAreaList) {
    EXPECT_EQ(out[i].no, cells[i].no);
    EXPECT_EQ(out[i].rect, cells[i].rect);
    EXPECT_EQ(a->m_nUsedBy, cells[i].no);
    EXPECT_EQ(a->m_rcDots, cells[i].rect);
    EXPECT_EQ(a->m_bSelected, 0u);
    ++i;
  }
}

}  // namespace
}  // namespace sheetwright
