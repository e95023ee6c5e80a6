// The pointer over the form, driven with display points and key flags: the
// drag mode a press chooses, tracking, the status text, the cursor, the
// double click, the context menu's rows, the release's actions, and copy
// placement through the copy command.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <vector>

#include "Sheetwright/Commands.h"
#include "Sheetwright/SheetwrightView.h"
#include "Sheetwright/PositioningInfo.h"
#include "Sheetwright/dialogs.h"
#include "Sheetwright/tests/fields_helpers.h"

namespace sheetwright {
namespace {

using C = CSheetwrightView::Cursor;

// Drives the view through its pointer handlers on top of the FieldView fixture. Release always
// passes (0,0) with no flags, so a release's effect depends only on the state set up by the press
// and moves.
struct Pointer : testing::FieldView {
  void Press(int x, int y, uint32_t flags = 0) { view->OnLButtonDown(flags, CPoint{x, y}); }
  void Move(int x, int y, uint32_t flags = 0) { view->OnMouseMove(flags, CPoint{x, y}); }
  void Release() { view->OnLButtonUp(0, CPoint{}); }
  // A press, one move by (dx, dy) when it is not (0, 0), and the release.
  void Drag(int x, int y, int dx, int dy, uint32_t flags = 0) {
    Press(x, y, flags);
    if (dx != 0 || dy != 0) Move(x + dx, y + dy, flags);
    Release();
  }
  // Changing the zoom step alone leaves the display rectangles stale. Every list is recomputed so
  // that m_rcView follows the new divisor.
  void Zoom(uint32_t step) {
    view->m_Image.SetZoomStep(step);
    for (int l = FL_READAREA; l <= FL_EXTRACT; ++l) view->SetViewRects(l);
  }
  // Makes a positioning frame from a freshly selected reading area using the given type. The new
  // frame is last in m_PosFrameList, and the list owns it. Both the frame and the area are then
  // deselected, so that later presses start with nothing selected.
  CFrameRec* PosFrame(uint32_t type, int32_t l, int32_t t, int32_t r, int32_t b) {
    Select({Area(l, t, r, b)});
    view->m_nCurType = type;
    view->MakePositioningFrames();
    CFrameRec* p = view->m_PosFrameList.back().get();
    p->m_bSelected = 0;
    view->ClearSelection(FL_READAREA);
    return p;
  }
  void Unselect() {
    for (int l = FL_READAREA; l <= FL_EXTRACT; ++l) view->ClearSelection(l);
  }
  // Returns display rectangles in list order. Tests compare whole vectors, so order matters as
  // much as the values do.
  std::vector<CRect> Views(int list, bool selected_only = false) {
    std::vector<CRect> out;
    for (const auto& f : *view->m_pFrameList[list])
      if (!selected_only || f->m_bSelected) out.push_back(f->m_rcView);
    return out;
  }
  // Returns the dot rectangles of the reading areas whose m_nUsedBy is the given field number.
  std::vector<CRect> Dots(uint32_t used_by) {
    std::vector<CRect> out;
    for (const auto& a : view->m_ReadAreaList)
      if (a->m_nUsedBy == used_by) out.push_back(a->m_rcDots);
    return out;
  }
  // Follows the model's rectangle chain for the frame's field number. A field missing from the
  // model gives an empty list.
  std::vector<CRect> ModelRects(const CFrameRec* field) {
    std::vector<CRect> out;
    const CTBFMT_FIELD* f = view->m_Head.head_field_searchNO(field->m_nNo);
    for (const CTBFMT_RECT* r = f ? f->fld_Get_rectfp() : nullptr; r; r = r->rect_Get_np())
      out.push_back(CRect{r->rect_Get_leftx(), r->rect_Get_lefty(), r->rect_Get_rightx(), r->rect_Get_righty()});
    return out;
  }
  std::string Pane(int pane) {
    for (auto it = host.panes.rbegin(); it != host.panes.rend(); ++it)
      if (it->first == pane) return it->second;
    return "<none>";
  }
};

constexpr uint32_t kShift = MK_SHIFT, kCtrl = MK_CONTROL;

// Only a press 4 or more dots inside the image's border starts a band; at 3 dots the press chooses
// mode 0 and keeps the arrow cursor. Inside an area, the result depends on draw mode and Shift.
// With Draw Mode 1 and no Shift, the press starts a new band, while the area's border still
// resizes.
TEST_F(Pointer, PressChoosesTheDragModeCursorAndOutline) {
  Open();
  const CRect a{100, 100, 200, 160};
  Area(a.left, a.top, a.right, a.bottom);
  CFrameRec* one = MakeField(FT_HANK, {Area(300, 100, 400, 160)});
  CFrameRec* two = MakeField(FT_MARK, {Area(100, 300, 150, 340), Area(200, 300, 250, 340)});
  const CRect p = PosFrame(FT_IGNORE, 600, 100, 700, 160)->m_rcView;
  Unselect();
  // A sentinel that tells the loop to skip the outline check.
  const CRect none{-1, -1, -1, -1};  // the outline is not checked
  struct Case {
    const char* what;
    int x, y;
    uint32_t flags, edit, draw_mode, partial;
    uint32_t mode;
    C cursor;
    CRect track;
  } cases[] = {
      {"4 from the left border", 4, 300, 0, 1, 0, 0, 0x2, C::kCross, {4, 300, 4, 300}},
      {"4 from the top border", 300, 4, 0, 1, 0, 0, 0x2, C::kCross, {300, 4, 300, 4}},
      {"3 from the left border", 3, 300, 0, 1, 0, 0, 0, C::kArrow, none},
      {"3 from the top border", 300, 3, 0, 1, 0, 0, 0, C::kArrow, none},
      {"4 from the right border", 995, 300, 0, 1, 0, 0, 0x2, C::kCross, {995, 300, 995, 300}},
      {"3 from the right border", 996, 300, 0, 1, 0, 0, 0, C::kArrow, none},
      {"top-left corner", 100, 100, 0, 1, 0, 0, 0x10, C::kSizeNS, a},
      {"bottom-right corner", 200, 160, 0, 1, 0, 0, 0x20, C::kSizeNS, a},
      {"left edge", 99, 130, 0, 1, 0, 0, 0x40, C::kSizeWE, a},
      {"right edge", 201, 130, 0, 1, 0, 0, 0x80, C::kSizeWE, a},
      {"inside an area", 150, 130, 0, 1, 0, 0, 0x4, C::kSizeAll, a},
      {"inside an area, Draw Mode 1", 150, 130, 0, 1, 1, 0, 0x2, C::kCross, {150, 130, 150, 130}},
      {"inside an area, Draw Mode 1, Shift", 150, 130, kShift, 1, 1, 0, 0x4, C::kSizeAll, a},
      {"border of an area, Draw Mode 1", 150, 101, 0, 1, 1, 0, 0x10, C::kSizeNS, a},
      {"inside an area, Ctrl", 150, 130, kCtrl, 1, 0, 0, 0x8, C::kSizeAll, a},
      {"empty image, Ctrl", 500, 500, kCtrl, 1, 0, 0, 0x100, C::kCross, {500, 500, 500, 500}},
      {"empty image, editing off", 500, 500, 0, 0, 0, 0, 0x100, C::kCross, {500, 500, 500, 500}},
      {"inside an area, editing off", 150, 130, 0, 0, 0, 0, 0x400, C::kArrow, a},
      {"a field", 350, 130, 0, 1, 0, 0, 0x2000, C::kSizeAll, one->m_rcView},
      {"a field, editing off", 350, 130, 0, 0, 0, 0, 0x200, C::kArrow, one->m_rcView},
      {"a field, Ctrl", 350, 130, kCtrl, 1, 0, 0, 0x8000, C::kArrow, one->m_rcView},
      {"a field over its area, Shift", 350, 130, kShift, 1, 0, 0, 0x1000, C::kArrow, {300, 100, 400, 160}},
      {"a field between its areas, Shift", 175, 320, kShift, 1, 0, 0, 0x2000, C::kSizeAll, two->m_rcView},
      {"a positioning frame", 650, 130, 0, 1, 0, 0, 0x800, C::kSizeAll, p},
      {"a positioning frame, editing off", 650, 130, 0, 0, 0, 0, 0x4000, C::kArrow, p},
      {"a positioning frame, Ctrl", 650, 130, kCtrl, 1, 0, 0, 0x10000, C::kArrow, p},
      {"empty image, partial extraction, editing off", 500, 500, 0, 0, 0, 1, 0x2, C::kCross, {500, 500, 500, 500}},
      {"an area, partial extraction", 150, 130, 0, 1, 0, 1, 0x2, C::kCross, {150, 130, 150, 130}},
  };
  for (const Case& c : cases) {
    // Editing, draw mode, partial extraction and cursor state are reset before every press, so no
    // case inherits the previous one's state.
    view->m_bAreaEdit = c.edit;
    app.m_nDrawMode = c.draw_mode;
    view->m_bPartialExtract = c.partial;
    view->m_bCursorSet = 0;
    view->m_curPointer = C::kArrow;
    const auto areas = Views(FL_READAREA), fields = Views(FL_FIELD);
    Press(c.x, c.y, c.flags);
    EXPECT_EQ(view->m_nDragMode, c.mode) << c.what;
    EXPECT_EQ(view->m_curPointer, c.cursor) << c.what;
    if (c.track != none) { EXPECT_EQ(view->m_rcTrack, c.track) << c.what; }
    // A press that chose no mode is marked as a press outside.
    EXPECT_EQ(view->m_bPressOutside, c.mode == 0 ? 1u : 0u) << c.what;
    // A press that chose a mode holds the pointer until its release.
    EXPECT_EQ(view->m_Pointer.m_bCapture, c.mode == 0 ? 0u : 1u) << c.what;
    // Press and release without a move must change no rectangle in any case. A mode-0 press must
    // also leave nothing selected.
    Release();
    EXPECT_EQ(view->m_bButtonDown, 0u) << c.what;
    EXPECT_EQ(view->m_Pointer.m_bCapture, 0u) << c.what;
    EXPECT_EQ(Views(FL_READAREA), areas) << c.what;
    EXPECT_EQ(Views(FL_FIELD), fields) << c.what;
    if (c.mode == 0) { EXPECT_TRUE(Views(FL_READAREA, true).empty()) << c.what; }
    // Clicks select frames, so selection is cleared before the next case.
    Unselect();
  }
}

TEST_F(Pointer, TrackingKeepsReversedCornersAndRefusesTheMargin) {
  Open();
  view->m_bAreaEdit = 1;
  Press(500, 500);
  Move(450, 460);
  // The band keeps the press point as its first corner and the pointer as its second, without
  // normalising. The release later turns {500,500,20,410} into {20,410,500,500}.
  EXPECT_EQ(view->m_rcTrack, (CRect{500, 500, 450, 460})) << "drawn up and to the left";
  EXPECT_EQ(view->m_Pointer.m_rcRubber, view->m_rcTrack) << "the band follows";
  Move(10, 400);
  EXPECT_EQ(view->m_rcTrack, (CRect{500, 500, 10, 400}));
  // 3 from the border: refused, and the band stays.
  Move(3, 380);
  EXPECT_EQ(view->m_rcTrack, (CRect{500, 500, 10, 400}));
  // Measured from the last accepted point, not from the refused one.
  Move(20, 410);
  EXPECT_EQ(view->m_rcTrack, (CRect{500, 500, 20, 410}));
  Release();
  EXPECT_EQ(Views(FL_READAREA), (std::vector<CRect>{{20, 410, 500, 500}}));
  EXPECT_EQ(view->m_Pointer.m_rcRubber, CRect{}) << "nothing of the drag is left";

  // A moved area is refused in the same way.
  Press(250, 450);
  // The refused move leaves the outline where it was. The next move, to (260,450), is then
  // measured from the press point: it is +10 in x, giving {30,410,510,500}.
  Move(250 - 240, 450);  // the left side would reach 0
  EXPECT_EQ(view->m_rcTrack, (CRect{20, 410, 500, 500}));
  Move(260, 450);
  EXPECT_EQ(view->m_rcTrack, (CRect{30, 410, 510, 500}));
  Release();
  EXPECT_EQ(Views(FL_READAREA), (std::vector<CRect>{{30, 410, 510, 500}}));
}

TEST_F(Pointer, StatusTextInFormMillimetres) {
  Open(2480, 3508);
  // Open writes a 200-dpi page: 300 dpi here.
  testkit::Bitmap page(2480, 3508);
  ASSERT_TRUE(testkit::write_tiff_file(dir + "/form.tif",
                                       {testkit::TiffPage{page, 300, 300, COMPRESSION_CCITTFAX4, true, ""}}));
  view = std::make_unique<CSheetwrightView>(app, host);
  view->m_pMatcher = &testing::Quiet();
  view->OnInitialUpdate();
  ASSERT_EQ(view->m_Image.GetDpiX(), 300);
  view->m_Image.SetZoomStep(2);
  struct Case {
    int16_t skew, sx, sy;
    const char* text;
  } cases[] = {
      {100, 40, 20, "( 202, 250 )"},
      // No correction for a stored skew of 0.
      {0, 40, 20, "( 200, 252 )"},
      {8192, 0, 0, "( 203, 254 )"},
  };
  for (const Case& c : cases) {
    // Each case sets the extraction values, as shift x, shift y and skew, before the same move.
    // Pane 1 then shows the corrected millimetre position.
    view->m_Extr = ExtractionValues{c.sx, c.sy, c.skew};
    Move(1200, 1500);
    EXPECT_EQ(Pane(1), c.text) << c.skew;
  }
  // During a drag the outline's corners.
  view->m_bAreaEdit = 1;
  // Without extraction values the position reads the same as with a skew of 8192 and no shift.
  view->m_Extr.reset();
  Press(1200, 1500);
  Move(1210, 1520);
  // During a drag pane 1 shows both corners of the outline instead of a single point.
  EXPECT_EQ(Pane(1), "( 203, 254 ) - ( 205, 257 )");
  Release();
}

// In area editing UpdateFrameCursor returns 1 and chooses the cursor. An area's top or bottom edge
// gives north-south, its left or right edge gives west-east, and any other place gives the arrow.
// The case list shows y=161, one below the bottom, and x=199, one inside the right, both still
// count as edges.
TEST_F(Pointer, CursorRule) {
  Open();
  Area(100, 100, 200, 160);
  MakeField(FT_HANK, {Area(300, 100, 400, 160)});
  PosFrame(FT_IGNORE, 600, 100, 700, 160);
  Unselect();
  view->m_bAreaEdit = 1;
  struct Case {
    const char* what;
    int x, y;
    int answer;
    C cursor;
  } cases[] = {
      {"top edge", 150, 100, 1, C::kSizeNS},     {"bottom edge", 150, 161, 1, C::kSizeNS},
      {"left edge", 100, 130, 1, C::kSizeWE},    {"right edge", 199, 130, 1, C::kSizeWE},
      {"inside an area", 150, 130, 1, C::kArrow}, {"a field's edge", 350, 100, 1, C::kArrow},
      {"a positioning frame", 600, 130, 1, C::kArrow}, {"empty image", 500, 500, 1, C::kArrow},
  };
  for (const Case& c : cases) {
    // The cursor is preset to the cross, so each case shows that the call wrote the cursor.
    view->m_curPointer = C::kCross;
    EXPECT_EQ(view->UpdateFrameCursor(CPoint{c.x, c.y}), c.answer) << c.what;
    EXPECT_EQ(view->m_curPointer, c.cursor) << c.what;
  }
  // While a press is under way, and again with editing off, the call returns 0 and leaves the
  // cursor alone.
  Press(500, 500);
  EXPECT_EQ(view->UpdateFrameCursor(CPoint{150, 100}), 0) << "during a press";
  Release();
  view->m_bAreaEdit = 0;
  EXPECT_EQ(view->UpdateFrameCursor(CPoint{150, 100}), 0) << "editing off";
}

// Records the kind of every positioning dialog that is opened and answers Cancel, so the dialog
// changes nothing. The destructor removes the handler so it cannot outlive the test.
struct PosDialogs {
  std::vector<int> shown;
  PosDialogs() {
    SetDialogHandler([this](const DialogRequest& r) {
      if (POSITIONING_REC* rec = r.Record<POSITIONING_REC>()) shown.push_back(rec->m_nKind);
      return IDCANCEL;
    });
  }
  ~PosDialogs() { SetDialogHandler(nullptr); }
};

TEST_F(Pointer, DoubleClickOpensThePositioningDialogOfTheNarrowestFrame) {
  Open();
  PosDialogs dialogs;
  // Two equally wide frames under the point: the later one is taken.
  PosFrame(FT_IGNORE, 600, 100, 700, 160);
  PosFrame(FT_POSMARK, 600, 120, 700, 200);
  view->m_bAreaEdit = 1;
  // Each double click is press, release, double click, then a further release. That last release
  // must leave the selection and the button state as the double click left them.
  auto double_click = [&](int x, int y) {
    Press(x, y);
    Release();
    view->OnLButtonDblClk(0, CPoint{x, y});
    const auto selected = Views(FL_POSITION, true);
    Release();  // the release after the double click changes nothing
    EXPECT_EQ(Views(FL_POSITION, true), selected);
    EXPECT_EQ(view->m_bButtonDown, 0u);
  };
  // The anchor became a 128-dot square centred on its area.
  const CRect anchor = view->m_PosFrameList.back()->m_rcView;
  const int x = (anchor.left + anchor.right) / 2, y = 140;
  // The asserted point lies near the anchor, so the first double click is known to be over that
  // frame.
  ASSERT_TRUE(CSheetwrightView::PtNearRect(CPoint{x, y}, anchor));
  double_click(x, y);
  ASSERT_FALSE(dialogs.shown.empty());
  const size_t after_first = dialogs.shown.size();
  // The frame's own twin area does not keep the dialog closed; a free area
  // no wider than the frame does.
  Area(x - 20, 130, x + 20, 150);
  double_click(x, 140);
  EXPECT_EQ(dialogs.shown.size(), after_first) << "a narrower free area takes the double click";
  // Nothing during a partial extraction or with the frames hidden.
  view->m_ReadAreaList.pop_back();
  view->m_bPartialExtract = 1;
  view->OnLButtonDblClk(0, CPoint{x, y});
  view->m_bPartialExtract = 0;
  view->m_bShowFieldFrame = 0;
  view->OnLButtonDblClk(0, CPoint{x, y});
  view->m_bShowFieldFrame = 1;
  EXPECT_EQ(dialogs.shown.size(), after_first);
  // With both settings restored, the same double click opens exactly one more dialog.
  double_click(x, y);
  EXPECT_EQ(dialogs.shown.size(), after_first + 1);
}

TEST_F(Pointer, DoubleClickTypeIsTheLaterOfEquallyWideFrames) {
  Open();
  PosDialogs dialogs;
  // Frames of the same width: the press and release of the double click
  // take the later one, and the dialog comes up with its type.
  for (uint32_t type : {FT_IGNORE, FT_BASEMARK}) {
    view->m_nCurType = type;
    // Both frames span x 600..700, so they are equally wide. The second one, the base mark
    // starting at y 120, is added later and is the one taken.
    view->AddFrame(0, "", 0, 0, 0, 600, type == FT_IGNORE ? 100 : 120, 700, 200, FL_POSITION, 1, 0, 0)->m_bSelected =
        0;
  }
  view->m_bAreaEdit = 0;
  Press(650, 140);
  Release();
  view->OnLButtonDblClk(0, CPoint{650, 140});
  Release();
  ASSERT_EQ(dialogs.shown.size(), 1u);
  EXPECT_EQ(dialogs.shown[0], PositioningKindOfType(FT_BASEMARK));
  EXPECT_EQ(Views(FL_POSITION, true), (std::vector<CRect>{{600, 120, 700, 200}}));
}

TEST_F(Pointer, ContextMenuRowsAndPlace) {
  Open();
  // A 0 in the row list is a separator. The loop skips it, while every other id must name a
  // registered command.
  std::vector<uint32_t> rows(ContextMenuCommands().begin(), ContextMenuCommands().end());
  EXPECT_EQ(rows, (std::vector<uint32_t>{32803, 32804, 32805, 32806, 32807, 0, 32772, 32773, 32782, 0, 32789, 32790,
                                         32815, 0, 32791, 32819, 32820, 0, 32825, 32809}));
  for (uint32_t id : rows)
    if (id) { EXPECT_NE(FindCommand(id), nullptr) << id; }
  CPoint at;
  EXPECT_EQ(view->OnContextMenu(CPoint{40, 50}, 0, at), 1);
  EXPECT_EQ(at.x, 40);
  EXPECT_EQ(at.y, 50);
  // Called with the point (-1,-1) and a second argument of 1, the menu is placed at (2,2) instead
  // of at the point.
  EXPECT_EQ(view->OnContextMenu(CPoint{-1, -1}, 1, at), 1);
  EXPECT_EQ(at.x, 2);
  EXPECT_EQ(at.y, 2);
  view->m_bAreaEdit = 1;
  Press(500, 500);
  // While a press is under way the menu is refused and returns 0.
  EXPECT_EQ(view->OnContextMenu(CPoint{40, 50}, 0, at), 0) << "during a press";
  Release();
}

TEST_F(Pointer, ClickSelectsTheAreaUnderItAndCtrlAdds) {
  Open();
  view->m_bAreaEdit = 1;
  const CRect a{100, 100, 200, 160}, b{300, 100, 400, 160};
  Area(a.left, a.top, a.right, a.bottom);
  Area(b.left, b.top, b.right, b.bottom);
  // A plain click selects only the area under it. Ctrl adds to the selection, and a later plain
  // click replaces the selection again.
  Drag(150, 130, 0, 0);
  EXPECT_EQ(Views(FL_READAREA, true), (std::vector<CRect>{a}));
  Drag(350, 130, 0, 0, kCtrl);
  EXPECT_EQ(Views(FL_READAREA, true), (std::vector<CRect>{a, b}));
  Drag(350, 130, 0, 0);
  EXPECT_EQ(Views(FL_READAREA, true), (std::vector<CRect>{b}));
}

// A move of 2 dots is ignored and 3 dots moves the area. Ctrl copies only from 4 dots. A width of
// 6 dots is refused while 7 dots (1 mm) is kept. In every case m_rcView equals m_rcDots, so the
// default zoom shows dots one for one.
TEST_F(Pointer, MovesResizesCopiesAndBands) {
  Open();
  view->m_bAreaEdit = 1;
  const CRect a{100, 100, 200, 160};
  struct Case {
    const char* what;
    int x, y, dx, dy;
    uint32_t flags;
    CRect area;                  // the dragged area afterwards
    std::vector<CRect> added;    // new areas
    std::vector<CRect> selected;
  } cases[] = {
      {"2 right and down", 150, 130, 2, 2, 0, a, {}, {a}},
      {"2 left and up", 150, 130, -2, -2, 0, a, {}, {a}},
      {"3 right", 150, 130, 3, 0, 0, {103, 100, 203, 160}, {}, {{103, 100, 203, 160}}},
      {"3 up", 150, 130, 0, -3, 0, {100, 97, 200, 157}, {}, {{100, 97, 200, 157}}},
      {"Ctrl, 3 right", 150, 130, 3, 0, kCtrl, a, {}, {a}},
      {"Ctrl, 4 right", 150, 130, 4, 0, kCtrl, a, {{104, 100, 204, 160}}, {{104, 100, 204, 160}}},
      // 1 mm is 7 dots at 200 dpi.
      {"narrower than 1 mm", 200, 130, -94, 0, 0, a, {}, {a}},
      {"1 mm wide", 200, 130, -93, 0, 0, {100, 100, 107, 160}, {}, {{100, 100, 107, 160}}},
      {"bottom edge down", 150, 160, 0, 30, 0, {100, 100, 200, 190}, {}, {{100, 100, 200, 190}}},
  };
  for (const Case& c : cases) {
    // The list is emptied each time, so the dragged area is always first. Anything after it was
    // added by the drag.
    view->m_ReadAreaList.clear();
    CFrameRec* area = Area(a.left, a.top, a.right, a.bottom);
    Drag(c.x, c.y, c.dx, c.dy, c.flags);
    EXPECT_EQ(area->m_rcView, c.area) << c.what;
    EXPECT_EQ(area->m_rcDots, c.area) << c.what;
    std::vector<CRect> added = Views(FL_READAREA);
    added.erase(added.begin());
    EXPECT_EQ(added, c.added) << c.what;
    EXPECT_EQ(Views(FL_READAREA, true), c.selected) << c.what;
  }
  // Bands drawn either way give the same area.
  for (int way = 0; way < 2; ++way) {
    view->m_ReadAreaList.clear();
    if (way == 0)
      Drag(500, 400, 60, 50);
    else
      Drag(560, 450, -60, -50);
    EXPECT_EQ(Views(FL_READAREA), (std::vector<CRect>{{500, 400, 560, 450}})) << way;
  }
}

TEST_F(Pointer, ClicksOnEmptyImageAtDivisor8) {
  Open();
  view->m_bAreaEdit = 1;
  Area(100, 100, 200, 160)->m_bSelected = 1;
  CFrameRec* field = MakeField(FT_HANK, {Area(300, 100, 400, 160)});
  field->m_bSelected = 1;
  Zoom(4);
  ASSERT_EQ(view->m_Image.GetZoomDivisor(), 8);
  Area(600, 100, 700, 160)->m_bSelected = 1;
  const auto before = Views(FL_READAREA);
  // At divisor 8 a click without a move creates nothing. It still deselects every list and empties
  // pane 1.
  Drag(60, 60, 0, 0);
  EXPECT_EQ(Views(FL_READAREA), before) << "a click creates nothing";
  for (int l = FL_READAREA; l <= FL_EXTRACT; ++l) EXPECT_EQ(view->CountSelectedFrames(l) > 0, false) << l;
  EXPECT_EQ(Pane(1), "");
  // A one-pixel band at divisor 8 runs from display (60,60) to (61,61), which is dots
  // (480,480,488,488): 60 x 8 = 480 and 61 x 8 = 488.
  Drag(60, 60, 1, 1);
  ASSERT_EQ(view->m_ReadAreaList.size(), before.size() + 1);
  EXPECT_EQ(view->m_ReadAreaList.back()->m_rcDots, (CRect{480, 480, 488, 488}));
}

TEST_F(Pointer, FieldAndPositioningMovesTakeTheirAreas) {
  Open();
  view->m_bAreaEdit = 1;
  CFrameRec* field = MakeField(FT_HANK, {Area(100, 100, 150, 140), Area(170, 100, 220, 140)});
  Unselect();
  const auto before = Dots(field->m_nNo);
  // Dragging the field frame moves the frame, each of its areas' dots and the model's rectangles
  // by the same (30,20). The frame goes from (100,100,220,140) to (130,120,250,160).
  Drag(160, 120, 30, 20);
  ASSERT_EQ(field->m_rcView, (CRect{130, 120, 250, 160}));
  std::vector<CRect> moved;
  for (const CRect& r : before) moved.push_back(CRect{r.left + 30, r.top + 20, r.right + 30, r.bottom + 20});
  EXPECT_EQ(Dots(field->m_nNo), moved);
  EXPECT_EQ(ModelRects(field), moved);
  EXPECT_EQ(view->m_Pointer.m_nHiddenField, 0u);

  // A positioning frame takes exactly the areas that had its rectangle.
  CFrameRec* pos = PosFrame(FT_IGNORE, 400, 300, 500, 360);
  // This area is one dot wider on the left and one taller than the frame, so it does not share the
  // frame's rectangle and must stay where it is.
  CFrameRec* near = Area(395, 300, 500, 361);  // wider: the frame stays on top
  Drag(450, 330, -20, 10);
  EXPECT_EQ(pos->m_rcView, (CRect{380, 310, 480, 370}));
  int twins = 0;
  for (const auto& a : view->m_ReadAreaList) twins += a->m_rcView == pos->m_rcView;
  // Only the one area that shared the frame's rectangle moved with it.
  EXPECT_EQ(twins, 1);
  EXPECT_EQ(near->m_rcView, (CRect{395, 300, 500, 361}));
  EXPECT_EQ(app.m_bModified, 1u);

  // A moved area, then a click on empty image: nothing to undo.
  CFrameRec* a = Area(600, 500, 700, 560);
  Drag(650, 530, 10, 0);
  EXPECT_EQ(a->m_rcView.left, 610);
  EXPECT_EQ(view->OnUpdateUndo(), 1);
  // A plain click on empty image after the move leaves nothing to undo.
  Drag(800, 650, 0, 0);
  EXPECT_EQ(view->OnUpdateUndo(), 0);
}

struct Copy : Pointer {
  // The copy command, the pointer to (x, y) and a click there.
  void CopyTo(int x, int y) {
    ASSERT_EQ(view->DoCommand(ID_EDIT_COPY), 1);
    EXPECT_EQ(view->m_bCopyPending, 1u);
    EXPECT_EQ(Pane(0), "複写先の左上位置をﾏｳｽでｸﾘｯｸしてください．");
    Move(x, y);
    Press(x, y);
    Release();
    EXPECT_EQ(view->m_bCopyPending, 0u);
    EXPECT_EQ(Pane(0), "ﾍﾙﾌﾟを表示するには [F1] を押してください．");
  }
};

// The copy target is the selection's top-left, (100,100), plus the offset, so each copy is its
// source shifted by (dx,dy). Copies come out in reading order whatever the selection order. The
// left area, 4 dots lower than the right one, still counts in the upper row.
TEST_F(Copy, AreasCopyOnlyBeyondThreePixelsAndInReadingOrder) {
  Open();
  view->m_bAreaEdit = 1;
  CFrameRec* right = Area(300, 100, 350, 140);
  CFrameRec* lower = Area(100, 200, 150, 240);
  CFrameRec* left = Area(100, 104, 150, 144);
  struct Case {
    int dx, dy;
    bool copies;
  } cases[] = {{3, 2, false}, {-3, -3, false}, {4, 0, true}, {0, 40, true}};
  for (const Case& c : cases) {
    while (view->m_ReadAreaList.size() > 3) view->m_ReadAreaList.pop_back();
    Select({right, lower, left});
    CopyTo(100 + c.dx, 100 + c.dy);
    std::vector<CRect> copies = Views(FL_READAREA);
    copies.erase(copies.begin(), copies.begin() + 3);
    if (!c.copies) {
      EXPECT_TRUE(copies.empty()) << c.dx << "," << c.dy;
      continue;
    }
    // In reading order: the upper row left to right, then the lower row.
    auto shifted = [&](const CFrameRec* f) {
      const CRect& v = f->m_rcView;
      return CRect{v.left + c.dx, v.top + c.dy, v.right + c.dx, v.bottom + c.dy};
    };
    EXPECT_EQ(copies, (std::vector<CRect>{shifted(left), shifted(right), shifted(lower)})) << c.dx << "," << c.dy;
    EXPECT_EQ(Views(FL_READAREA, true), copies);
    // Undo deletes the copies.
    view->DoCommand(ID_EDIT_UNDO);
    EXPECT_EQ(view->m_ReadAreaList.size(), 3u);
  }
}

TEST_F(Copy, FieldsTakeTheirSourcesSettings) {
  Open();
  view->m_bAreaEdit = 1;
  CFrameRec* source = MakeField(FT_TANK, {Area(100, 100, 150, 140), Area(170, 100, 220, 140)});
  CTBFMT_FIELD* model = view->m_Head.head_field_searchNO(source->m_nNo);
  ASSERT_EQ(model->fld_Put_attr(0x04), 0);
  ASSERT_EQ(model->fld_Put_thres(7), 0);
  for (CTBFMT_RECT* r = model->fld_Get_rectfp(); r; r = r->rect_Get_np()) ASSERT_EQ(r->rect_Put_cols(3), 0);
  SelectField(source);
  // The field's frame (100,100,220,140) is placed with its top-left at (100,300). Every rectangle
  // moves by (0,200), and attribute, threshold and columns are carried over.
  CopyTo(100, 300);
  ASSERT_EQ(view->m_FieldList.size(), 2u);
  CFrameRec* copy = view->m_FieldList.back().get();
  EXPECT_EQ(copy->m_rcView, (CRect{100, 300, 220, 340}));
  EXPECT_EQ(copy->m_nType, FT_TANK);
  const CTBFMT_FIELD* made = view->m_Head.head_field_searchNO(copy->m_nNo);
  ASSERT_NE(made, nullptr);
  EXPECT_EQ(made->fld_Get_attr(), 0x04u);
  EXPECT_EQ(made->fld_Get_thres(), 7u);
  for (const CTBFMT_RECT* r = made->fld_Get_rectfp(); r; r = r->rect_Get_np()) EXPECT_EQ(r->rect_Get_cols(), 3u);
  EXPECT_EQ(ModelRects(copy), (std::vector<CRect>{{100, 300, 150, 340}, {170, 300, 220, 340}}));
  EXPECT_EQ(Dots(copy->m_nNo), ModelRects(copy));
  EXPECT_TRUE(boxes.boxes.empty());
}

TEST_F(Copy, AnImageFieldAndAHandwrittenFieldEachKeepTheirAreas) {
  Open();
  view->m_bAreaEdit = 1;
  CFrameRec* image = MakeField(FT_IMAG, {Area(100, 100, 200, 160)});
  ASSERT_NE(image, nullptr);
  CFrameRec* hank = MakeField(FT_HANK, {Area(100, 200, 150, 240), Area(170, 200, 220, 240)});
  Unselect();
  image->m_bSelected = hank->m_bSelected = 1;
  CopyTo(400, 100);
  ASSERT_EQ(view->m_FieldList.size(), 4u);
  // The third and fourth fields are the copies. Each keeps as many areas as its source had, and
  // its model rectangles match its areas' dots.
  for (auto it = std::next(view->m_FieldList.begin(), 2); it != view->m_FieldList.end(); ++it) {
    const CFrameRec& f = **it;
    const size_t expected = f.m_nType == FT_IMAG ? 1 : 2;
    EXPECT_EQ(Dots(f.m_nNo).size(), expected) << f.m_strName;
    EXPECT_EQ(ModelRects(&f), Dots(f.m_nNo)) << f.m_strName;
  }
  EXPECT_EQ(view->m_Head.head_Get_fldcnt(), 4u);
}

TEST_F(Copy, AnchorsStopAtTheLimit) {
  Open();
  view->m_bAreaEdit = 1;
  view->m_nCurType = FT_PREPRINT;
  // 16 frames plus the 3 made below give 19 anchor patterns, one short of 20.
  for (int i = 0; i < 16; ++i) view->AddFrame(0, "", 0, 0, 0, 10, 10, 20, 20, FL_POSITION, 1, 0, 0);
  for (int i = 0; i < 3; ++i) PosFrame(FT_POSMARK, 200 + 150 * i, 300, 230 + 150 * i, 330);
  Unselect();
  auto it = std::prev(view->m_PosFrameList.end(), 3);
  for (; it != view->m_PosFrameList.end(); ++it) (*it)->m_bSelected = 1;
  ASSERT_EQ(view->CountAnchorPatterns(), 19);
  boxes.boxes.clear();
  CopyTo(100, 450);
  // Only the first of the three copies is made: the count stops at 20 and one message box refuses
  // the rest.
  EXPECT_EQ(view->CountAnchorPatterns(), 20);
  ASSERT_EQ(boxes.boxes.size(), 1u);
  EXPECT_EQ(boxes.boxes[0].text, "ｱﾝｶｰﾊﾟﾀｰﾝは20個以上定義できません。");
  // The refused copy left no area behind.
  int below = 0;
  for (const auto& a : view->m_ReadAreaList) below += a->m_rcView.top >= 440;
  EXPECT_EQ(below, 1);
}

TEST_F(Copy, CommandsWaitDuringADragOrACopy) {
  Open();
  view->m_bAreaEdit = 1;
  CFrameRec* a = Area(100, 100, 200, 160);
  CFrameRec* b = Area(300, 100, 400, 160);
  Select({a, b});
  view->m_bPartialExtract = 0;
  const uint32_t commands[] = {ID_EDIT_DELETE, ID_EDIT_UNDO, ID_FIELD_HANK, ID_EDIT_COPY, ID_VIEW_AREA_EDIT};
  // While a drag or copy placement is under way, each command returns 0 and these states are
  // disabled, while 57664 and 57667 stay enabled. Enter and Escape typed in that time must not
  // delete or create anything.
  auto nothing_runs = [&](const char* when) {
    for (uint32_t id : commands) EXPECT_EQ(view->DoCommand(id), 0) << when << " " << id;
    for (uint32_t id : {32786u, 32787u, 32773u, 57643u, 32803u})
      EXPECT_FALSE(GetCommandState(*view, id).enabled) << when << " " << id;
    EXPECT_TRUE(GetCommandState(*view, 57664).enabled) << when;
    EXPECT_TRUE(GetCommandState(*view, 57667).enabled) << when;
    view->OnChar(13);
    view->OnChar(27);
    EXPECT_EQ(view->m_ReadAreaList.size(), 2u) << when;
    EXPECT_TRUE(view->m_FieldList.empty()) << when;
  };
  // A drag of an area.
  Press(150, 130);
  Move(160, 130);
  nothing_runs("drag");
  Release();
  // The commands refused during the drag did not stop the release from carrying out the 10-dot
  // move.
  EXPECT_EQ(a->m_rcView, (CRect{110, 100, 210, 160}));
  // A copy placement; the command's undo record must not survive a refused
  // undo either.
  Select({a, b});
  ASSERT_EQ(view->DoCommand(ID_EDIT_COPY), 1);
  Move(110, 300);
  nothing_runs("copy");
  Press(110, 300);
  Release();
  // The placement still makes its two copies after the refused commands.
  EXPECT_EQ(view->m_ReadAreaList.size(), 4u);
  // An extraction region dragged while Escape is typed survives.
  view->m_bPartialExtract = 1;
  Drag(500, 400, 50, 50);
  ASSERT_EQ(view->m_ExtractList.size(), 1u);
  Press(525, 425);
  Move(535, 425);
  // Escape typed during this drag leaves the extraction region in place, and the drag still moves
  // it by 10. Only a later Escape, with no drag under way, empties the list and ends partial
  // extraction.
  view->OnChar(27);
  Release();
  ASSERT_EQ(view->m_ExtractList.size(), 1u);
  EXPECT_EQ(view->m_ExtractList.front()->m_rcView, (CRect{510, 400, 560, 450}));
  view->OnChar(27);
  EXPECT_TRUE(view->m_ExtractList.empty());
  EXPECT_EQ(view->m_bPartialExtract, 0u);
}

TEST_F(Pointer, ThePictureLeavesOutTheDraggedFrameUntilTheRelease) {
  Open();
  view->m_bAreaEdit = 1;
  CFrameRec* a = Area(100, 100, 200, 160);
  // Counts outline items at a rectangle in a freshly built picture.
  auto outlines_at = [&](const CRect& r) {
    int n = 0;
    for (const PaintItem& i : view->OnDraw()) n += i.kind == PaintItem::kOutline && i.rect == r;
    return n;
  };
  ASSERT_EQ(outlines_at(a->m_rcView), 1);
  Press(150, 130);
  Move(170, 140);
  // During the drag the picture leaves out the dragged frame's old outline. It ends with a rubber
  // item at the outline moved by (20,10).
  EXPECT_EQ(outlines_at(CRect{100, 100, 200, 160}), 0);
  const PaintList during = view->OnDraw();
  ASSERT_FALSE(during.empty());
  EXPECT_EQ(during.back().kind, PaintItem::kRubber);
  EXPECT_EQ(during.back().rect, (CRect{120, 110, 220, 170}));
  Release();
  // After the release the frame is drawn at its new place and no rubber item is left.
  EXPECT_GT(outlines_at(CRect{120, 110, 220, 170}), 0);
  for (const PaintItem& i : view->OnDraw()) EXPECT_NE(i.kind, PaintItem::kRubber);
}

}  // namespace
}  // namespace sheetwright
