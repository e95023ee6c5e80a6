// Frame geometry, frame lists, hit tests, coordinates and the repaint
// requests of the frame operations.
#include <gtest/gtest.h>

#include "Sheetwright/SheetwrightView.h"
#include "Sheetwright/msgbox.h"
#include "testkit/sandbox.h"

namespace sheetwright {
namespace {

// A host that records what the view asks of the screen.
struct RecordingHost : ViewHost {
  // Each rectangle the view asks to repaint, kept in call order; tests clear it just before the
  // operation whose requests they check.
  std::vector<CRect> repaints;
  // Each pane update as a pair of pane index and text, in call order, so a test can also see that
  // no update happened.
  std::vector<std::pair<int, std::string>> panes;
  void Repaint(const CRect& r) override { repaints.push_back(r); }
  void SetPaneText(int pane, const std::string& text) override { panes.emplace_back(pane, text); }
};

// An image library that answers nothing: the frame tests need no image.
struct NoImage final : ImageLibs {
  uint32_t Read(const char*, IM_IMAGE*, uint32_t, uint32_t, uint32_t*) override { return 0; }
  uint32_t Free(IM_IMAGE*, uint32_t*) override { return 1; }
  uint32_t Create(uint32_t, const uint8_t*, uint32_t, IM_IMAGE*, int32_t, int32_t, const RGBQUAD*, uint32_t, uint32_t,
                  uint32_t, uint32_t, uint32_t, uint32_t*) override {
    return 0;
  }
  uint32_t Write(const char*, const IM_IMAGE*, uint32_t, const IM_WRITE_OPTIONS*, const IM_RESOLUTION*,
                 const char* const*, uint32_t*) override {
    return 0;
  }
  void PaletteStart() override {}
  void PaletteEnd() override {}
  // Every member answers a fixed value and ignores its arguments; MakePalette also sets the handle
  // it is given to null.
  void MakePalette(HPALETTE* p, uint32_t, void*) override { *p = nullptr; }
  GlBitmap* Reduce(void*, const uint8_t*, int32_t, int32_t, int32_t, int32_t) override { return nullptr; }
  int CsInit(void*) override { return 0; }
  int CsDeSkew(const uint8_t*, int32_t, int32_t, int32_t, int32_t, int32_t, CLEANSCAN_RESULT*, int32_t) override {
    return 1;
  }
  int CsDeSpeck(const uint8_t*, int32_t, int32_t, int32_t, int32_t, int32_t, CLEANSCAN_RESULT*, int32_t) override {
    return 1;
  }
  int CsTerm() override { return 0; }
};

// The view is declared last because it is built from app, host and libs, which must already exist
// when it is constructed.
struct ViewFixture : ::testing::Test {
  testkit::Sandbox sb;
  CSheetwrightApp app;
  RecordingHost host;
  NoImage libs;
  CSheetwrightView view{app, host, libs};

  // Adds a read-area frame with number 0. Its corners are in view coordinates, so the trailing 1
  // gives view coordinates where 0 gives dots. The new frame comes back selected. used_by marks
  // the area as used, which keeps it out of hit tests unless m_bAreaInField is set.
  CFrameRec* area(int l, int t, int r, int b, uint32_t used_by = 0) {
    return view.AddFrame(0, "", 0, 0, used_by, l, t, r, b, FL_READAREA, 1, 0, 0);
  }
  // Adds a field frame named "F" with number no, its corners in view coordinates, and returns it
  // selected like every added frame.
  CFrameRec* field(uint32_t no, int l, int t, int r, int b) {
    return view.AddFrame(no, "F", 1, 0, 0, l, t, r, b, FL_FIELD, 1, 0, 0);
  }
};

TEST_F(ViewFixture, PointTestsOnAFrame) {
  const CRect r{10, 10, 30, 20};
  // On r = {10, 10, 30, 20} the edges reach one dot outside: x 9 hits the left edge but x 8
  // misses. At the corner (10, 10) the top wins over the left, and at (30, 20) the bottom wins
  // over the right. In draw mode 1 the interior counts only with shift down, while the borders
  // still hit.
  struct Case {
    CPoint p;
    uint32_t draw_mode;
    int shift;
    int code;
  } cases[] = {
      {{9, 15}, 0, 0, HT_LEFT},   {{8, 15}, 0, 0, HT_NONE},  {{10, 10}, 0, 0, HT_TOP},
      {{30, 20}, 0, 0, HT_BOTTOM}, {{31, 15}, 0, 0, HT_RIGHT}, {{20, 15}, 0, 0, HT_INSIDE},
      {{20, 15}, 1, 0, HT_NONE},  {{20, 15}, 1, 1, HT_INSIDE}, {{20, 9}, 1, 0, HT_TOP},
  };
  // FrameHitCode reads the draw mode from app, so each case sets it before the call.
  for (const Case& c : cases) {
    app.m_nDrawMode = c.draw_mode;
    // The message prints the point and mode so a failure names its case.
    EXPECT_EQ(view.FrameHitCode(c.p, r, c.shift), c.code) << c.p.x << "," << c.p.y << " mode " << c.draw_mode;
  }
  // A frame 2 pixels high: the top edge wins.
  app.m_nDrawMode = 0;
  EXPECT_EQ(view.FrameHitCode({15, 11}, CRect{10, 10, 30, 12}, 0), HT_TOP);
}

TEST_F(ViewFixture, BandsNearnessAndImageBounds) {
  // The inner rectangle must lie strictly inside the band; sharing an edge fails.
  EXPECT_EQ(CSheetwrightView::RectInsideBand({0, 0, 100, 100}, {1, 1, 99, 99}), 1);
  EXPECT_EQ(CSheetwrightView::RectInsideBand({0, 0, 100, 100}, {0, 1, 99, 99}), 0);  // a shared edge
  EXPECT_EQ(CSheetwrightView::RectsNear({0, 0, 10, 10}, {13, 0, 20, 10}), 1);  // 3 apart
  EXPECT_EQ(CSheetwrightView::RectsNear({0, 0, 10, 10}, {14, 0, 20, 10}), 0);  // 4 apart
  // Vertical gaps count too: the bottom at -3 and the top at 0 are 3 apart.
  EXPECT_EQ(CSheetwrightView::RectsNear({0, 0, 10, 10}, {0, -13, 10, -3}), 1);
  const CRect bounds{0, 0, 99, 99};
  // The margin is 4 dots: the right edge at 95 lies 4 inside 99, while 96 lies only 3 inside.
  EXPECT_EQ(CSheetwrightView::RectWithinImage({10, 10, 95, 50}, bounds), 1);  // right edge 4 inside
  EXPECT_EQ(CSheetwrightView::RectWithinImage({10, 10, 96, 50}, bounds), 0);  // 3 inside
  EXPECT_EQ(CSheetwrightView::RectWithinImage({95, 50, 10, 10}, bounds), 1);  // corners either order
  // The left edge at 3 is only 3 inside the image's left edge at 0, so the same 4-dot margin
  // refuses it.
  EXPECT_EQ(CSheetwrightView::RectWithinImage({3, 10, 50, 50}, bounds), 0);
}

TEST_F(ViewFixture, AddFrameInViewAndInDots) {
  // Zoom step 2 has divisor 2, so the view x 101 becomes the dot x 202.
  view.m_Image.SetZoomStep(2);
  CFrameRec* a = area(101, 10, 150, 20);
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a->m_rcDots.left, 202);
  EXPECT_EQ(a->m_bSelected, 1u);
  EXPECT_EQ(a->m_nPpElm, 1u);
  // A new field takes its type from m_nCurType.
  view.m_nCurType = FT_MARK;
  // The 0 after the list gives the corners in dots, so 203 / 2 truncates to the view x 101. The 1
  // after it makes this a key field.
  CFrameRec* f = view.AddFrame(3, "F", 1, 0, 0, 203, 20, 300, 40, FL_FIELD, 0, 1, 0);
  EXPECT_EQ(f->m_rcView.left, 101);
  EXPECT_EQ(f->m_nType, FT_MARK);
  EXPECT_EQ(f->m_bKeyField, 1u);
  // A frame in the extract list gets FT_EXTRACT even though m_nCurType is FT_MARK.
  CFrameRec* x = view.AddFrame(0, "", 0, 0, 0, 0, 0, 10, 10, FL_EXTRACT, 1, 0, 0);
  EXPECT_EQ(x->m_nType, FT_EXTRACT);
  // A zoom change recomputes the display rectangles.
  view.m_Image.SetZoomStep(3);
  // Step 3 has divisor 4, so the read-area list is rebuilt from dots: 202 / 4 = 50.5, truncated to
  // 50.
  view.SetViewRects(FL_READAREA);
  EXPECT_EQ(a->m_rcView.left, 50);
  // List 7 is not a frame list, so nothing is added and null comes back.
  EXPECT_EQ(view.AddFrame(0, "", 0, 0, 0, 0, 0, 1, 1, 7, 1, 0, 0), nullptr);
}

TEST_F(ViewFixture, ListsWalkCountAndDelete) {
  // An empty list answers -1 for both counts, which keeps it apart from a list where 0 frames
  // match.
  EXPECT_EQ(view.CountSelectedFrames(FL_FIELD), -1);
  EXPECT_EQ(view.CountCopyMarks(FL_FIELD), -1);
  EXPECT_EQ(view.IsFrameListEmpty(FL_FIELD), 1);
  EXPECT_EQ(view.CheckNoField(), 1);
  field(0, 0, 0, 10, 10);
  EXPECT_EQ(view.CheckNoField(), 1);  // no field number
  field(5, 20, 0, 30, 10)->m_bCopyMark = 1;
  field(6, 40, 0, 50, 10);
  EXPECT_EQ(view.CheckNoField(), 0);
  // All three fields count as selected because AddFrame selects every frame it adds.
  EXPECT_EQ(view.CountSelectedFrames(FL_FIELD), 3);
  EXPECT_EQ(view.CountCopyMarks(FL_FIELD), 1);
  view.ClearSelection(FL_FIELD);
  EXPECT_EQ(view.CountSelectedFrames(FL_FIELD), 0);
  EXPECT_EQ(view.SetCurTypeFromSelection(FL_FIELD), 1);
  std::vector<uint32_t> order;
  // here keeps the position of the frame just read, because GetNextFrame moves pos past it. That
  // lets DeleteFrameAt remove that frame without breaking the walk, and frame 6 is still visited.
  for (POSITION pos = view.GetFrameHead(FL_FIELD); pos;) {
    POSITION here = pos;
    CFrameRec* f = view.GetNextFrame(pos, FL_FIELD);
    order.push_back(f->m_nNo);
    if (f->m_nNo == 5) view.DeleteFrameAt(here, FL_FIELD);
  }
  EXPECT_EQ(order, (std::vector<uint32_t>{0, 5, 6}));
  EXPECT_EQ(view.GetFrameCount(FL_FIELD), 2);
  view.SetModified();
  EXPECT_EQ(app.m_bModified, 1u);
}

TEST_F(ViewFixture, HitTestsTakeTheNarrowestAndRespectWhatLiesOnTop) {
  // Nested areas: the narrower; equal widths: the later.
  CFrameRec* outer = area(0, 0, 100, 100);
  CFrameRec* inner = area(10, 10, 50, 50);
  int hit = 0;
  EXPECT_EQ(view.HitTestFrame(20, 20, hit, FL_READAREA, kHitInside), inner);
  EXPECT_EQ(hit, HT_INSIDE);
  CFrameRec* twin = area(10, 60, 50, 90);
  // The point (30, 55) falls between inner, which ends at y 50, and twin, which starts at y 60.
  // Only outer holds it.
  EXPECT_EQ(view.HitTestFrame(30, 55, hit, FL_READAREA, kHitInside), outer);
  EXPECT_EQ(view.HitTestFrame(200, 55, hit, FL_READAREA, kHitInside), nullptr);
  // same has the inner area's width and was added later, so it takes the hit from inner.
  CFrameRec* same = area(10, 10, 50, 50);
  EXPECT_EQ(view.HitTestFrame(20, 20, hit, FL_READAREA, kHitInside), same);
  (void)twin;
  // Without the inside permission only borders count.
  app.m_nDrawMode = 1;
  EXPECT_EQ(view.HitTestFrame(20, 20, hit, FL_READAREA, 0), nullptr);
  EXPECT_EQ(view.HitTestFrame(10, 20, hit, FL_READAREA, 0), same);
  EXPECT_EQ(hit, HT_LEFT);
  app.m_nDrawMode = 0;

  // A free area over a field, not wider: the field is not hit.
  field(1, 5, 5, 60, 60);
  EXPECT_EQ(view.HitTestFrame(20, 20, hit, FL_FIELD, kHitInside), nullptr);
  EXPECT_EQ(hit, HT_NONE);
  EXPECT_EQ(view.HitTestFrameCode(20, 20, hit, FL_FIELD), 0);
  // Away from the areas the field is hit.
  EXPECT_NE(view.HitTestFrame(58, 58, hit, FL_FIELD, kHitInside), nullptr);
}

TEST_F(ViewFixture, PositioningFrameBeatsItsTwinArea) {
  // The positioning frame and the read area get the same rectangle, 100..140 by 100..130.
  view.m_nCurType = FT_PREPRINT;
  CFrameRec* pos = view.AddFrame(0, "", 0, 0, 0, 100, 100, 140, 130, FL_POSITION, 1, 0, 0);
  area(100, 100, 140, 130);
  int hit = 0;
  EXPECT_EQ(view.HitTestFrame(120, 115, hit, FL_POSITION, kHitInside), pos);
  EXPECT_EQ(view.HitTestFrame(120, 115, hit, FL_READAREA, kHitInside), nullptr);
  // The code test keeps the twin area in list 0.
  EXPECT_EQ(view.HitTestFrameCode(100, 115, hit, FL_READAREA), 1);
  // List 4 is not a frame list, so the hit test finds nothing.
  EXPECT_EQ(view.HitTestFrame(1, 1, hit, 4, kHitInside), nullptr);
}

TEST_F(ViewFixture, UsedAreasTakePartOnlyWhileAreasInFieldsCount) {
  // An area with used_by 7 is not hit while m_bAreaInField is 0.
  area(0, 0, 50, 50, 7);
  int hit = 0;
  EXPECT_EQ(view.HitTestFrame(10, 10, hit, FL_READAREA, kHitInside), nullptr);
  view.m_bAreaInField = 1;
  EXPECT_NE(view.HitTestFrame(10, 10, hit, FL_READAREA, kHitInside), nullptr);
  view.m_bShiftDown = 1;
  EXPECT_EQ(view.HitTestFrameCode(10, 10, hit, FL_READAREA), 0);  // used areas never count here
}


TEST_F(ViewFixture, SelectedCoordinatesInThePane) {
  // The corners are given in dots, and the frame is then deselected, so no frame in the list is
  // selected.
  CFrameRec* f = view.AddFrame(0, "", 0, 0, 0, 300, 600, 900, 1200, FL_READAREA, 0, 0, 0);
  f->m_bSelected = 0;
  host.panes.clear();
  EXPECT_EQ(view.ShowSelectedCoords(FL_READAREA), 0);  // none: the pane stays
  EXPECT_TRUE(host.panes.empty());
  f->m_bSelected = 1;
  area(0, 0, 10, 10)->m_bSelected = 1;
  // With two frames selected the call returns 1 and blanks pane 1 instead of showing coordinates.
  EXPECT_EQ(view.ShowSelectedCoords(FL_READAREA), 1);  // two: blanked
  ASSERT_EQ(host.panes.size(), 1u);
  EXPECT_EQ(host.panes[0], (std::pair<int, std::string>{1, ""}));
}

TEST_F(ViewFixture, EraseFrameWidensANarrowFieldForItsLabel) {
  view.m_Image.SetZoomStep(1);
  // At zoom step 1, GetLabelMinWidth is 40 and the field is only 10 wide.
  CFrameRec* f = field(3, 100, 100, 110, 120);
  host.repaints.clear();
  EXPECT_EQ(view.EraseFrame(f), 1);
  ASSERT_EQ(host.repaints.size(), 1u);
  // The erase is widened to the label width, 100 + 40 = 140, and grown by one dot on each side:
  // {99, 99, 141, 121}.
  EXPECT_EQ(host.repaints[0], (CRect{99, 99, 141, 121}));
  EXPECT_EQ(view.EraseFrame(nullptr), 0);
  // The label minimum shrinks as the zoom step grows: 40 at step 1, 20 at step 3 and 1 at step 5.
  EXPECT_EQ(view.GetLabelMinWidth(), 40);
  view.m_Image.SetZoomStep(3);
  EXPECT_EQ(view.GetLabelMinWidth(), 20);
  view.m_Image.SetZoomStep(5);
  EXPECT_EQ(view.GetLabelMinWidth(), 1);
}

TEST_F(ViewFixture, DeselectingAnAreaRepaintsTheFieldsNearIt) {
  view.m_Image.SetZoomStep(1);
  area(10, 10, 50, 50);
  // This field starts at x 52, 2 dots from the area's right edge at 50, which is within the 3-dot
  // nearness of RectsNear.
  field(2, 52, 10, 60, 50);   // 2 apart: near
  field(3, 200, 10, 260, 50); // far
  host.repaints.clear();
  EXPECT_EQ(view.DeselectFrames(FL_READAREA), 1);
  EXPECT_EQ(view.CountSelectedFrames(FL_READAREA), 0);
  ASSERT_EQ(host.repaints.size(), 2u);
  EXPECT_EQ(host.repaints[0], (CRect{9, 9, 51, 51}));
  // The first request is the area grown by one dot. The second is the near field widened to its
  // 40-dot label, 52..92, then grown by one: {51, 9, 93, 51}. The far field gets no repaint.
  EXPECT_EQ(host.repaints[1], (CRect{51, 9, 93, 51}));
  // Hidden areas are deselected without a repaint.
  area(0, 0, 5, 5);
  view.m_bShowReadArea = 0;
  host.repaints.clear();
  view.DeselectFrames(FL_READAREA);
  EXPECT_EQ(view.CountSelectedFrames(FL_READAREA), 0);
  EXPECT_EQ(host.repaints.size(), 0u);
  // The extract list is empty, so there is nothing to deselect and the call returns 0.
  EXPECT_EQ(view.DeselectFrames(FL_EXTRACT), 0);
}

TEST(SkewTerm, ZeroMeansNoCorrection) {
  // The expected values match the first argument divided by the second and truncated toward zero:
  // 600 / 8192 gives 0 and 9000 / 8192 gives 1. A second argument of 0 gives 0.
  EXPECT_EQ(SkewTerm(600, 8192), 0);
  EXPECT_EQ(SkewTerm(9000, 8192), 1);
  EXPECT_EQ(SkewTerm(-9000, 8192), -1);
  EXPECT_EQ(SkewTerm(9000, 0), 0);
}

}  // namespace
}  // namespace sheetwright
