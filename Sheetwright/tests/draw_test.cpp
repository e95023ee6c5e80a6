// Painting as a model: the paint list OnDraw gives, the colours and labels,
// the regions the erase and redraw operations ask to repaint, and zooming.
#include <gtest/gtest.h>
#include <tiffio.h>

#include <fstream>
#include <sstream>

#include "Sheetwright/LINK/MF_Picture.h"
#include "Sheetwright/SheetwrightView.h"
#include "Sheetwright/tests/matcher_helpers.h"
#include "Sheetwright/errreport.h"
#include "Sheetwright/msgbox.h"
#include "Sheetwright/tests/box_recorder.h"
#include "Sheetwright/tests/image_helpers.h"
#include "Sheetwright/tests/trace_helpers.h"
#include "common/VeskShare/basekit.h"
#include "platform/bytes.h"
#include "testkit/imagefiles.h"
#include "testkit/sandbox.h"

namespace sheetwright {
namespace {

// Stands in for the window. It records each requested repaint rectangle, returns a scroll position
// the test sets, and logs the order of scroll and size calls so the zoom tests can check it.
struct RecordingHost : ViewHost {
  std::vector<CRect> repaints;
  CPoint scroll;
  CSize sizes;
  std::vector<std::string> order;
  void Repaint(const CRect& r) override { repaints.push_back(r); }
  CPoint GetScrollPosition() override { return scroll; }
  void ScrollToPosition(CPoint p) override {
    scroll = p;
    order.push_back("scroll");
  }
  void SetScrollSizes(CSize s) override {
    sizes = s;
    order.push_back("sizes");
  }
};

struct DrawFixture : ::testing::Test {
  // Declared before dir, because dir's initializer calls sb.make_dir.
  testkit::Sandbox sb;
  std::string dir = sb.make_dir("forms");
  BoxRecorder boxes;
  RecordingHost host;
  testing::ForwardingLibs libs;
  CSheetwrightApp app;
  std::unique_ptr<CSheetwrightView> view;

  // Opens the committed fixture over a blank 800 x 1000 page.
  void Open() {
    testkit::Bitmap page(800, 1000);
    ASSERT_TRUE(testkit::write_tiff_file(dir + "/apply.tif",
                                         {testkit::TiffPage{page, 200, 200, COMPRESSION_CCITTFAX4, true, ""}}));
    // Copies the committed layout fixture into the sandbox, so the view opens a private copy.
    std::ifstream in(std::string(SHEETWRIGHT_TEST_DATA) + "/apply.lyt", std::ios::binary);
    std::ofstream(dir + "/apply.lyt", std::ios::binary) << in.rdbuf();
    // The settings are loaded before the view is built and before OnInitialUpdate reads the files
    // named in m_CommandArgs.
    app.LoadSettings();
    app.m_CommandArgs = {dir + "/apply.tif", dir + "/apply.lyt", dir + "/apply.skl"};
    view = std::make_unique<CSheetwrightView>(app, host, libs);
    view->m_pMatcher = &testing::Quiet();
    view->OnInitialUpdate();
    // Opening must raise no message box; the first box's text is printed only when one appeared.
    ASSERT_TRUE(boxes.boxes.empty()) << boxes.boxes[0].text;
    // Repaints caused by opening are dropped, so each test sees only its own requests.
    host.repaints.clear();
  }
  // Looks a frame up by m_nNo; returns null when no frame has that number.
  CFrameRec* Field(uint32_t no) {
    for (auto& f : view->m_FieldList)
      if (f->m_nNo == no) return f.get();
    return nullptr;
  }
};

// RGB3 has no comparison of its own in these tests, so colours are compared field by field.
bool operator==(RGB3 a, RGB3 b) { return a.red == b.red && a.green == b.green && a.blue == b.blue; }

TEST_F(DrawFixture, OnDrawPaintsTheImageThenTheListsInOrder) {
  Open();
  const PaintList items = view->OnDraw();
  ASSERT_FALSE(items.empty());
  EXPECT_EQ(items[0].kind, PaintItem::kImage);
  // The sheet rectangle (dots / 4) in its colour, second.
  EXPECT_EQ(items[1].rect, (CRect{1, 5, 201, 255}));
  EXPECT_TRUE(items[1].colour == (RGB3{255, 255, 0}));
  // Reading areas (12), positioning frames (4), field frames (6), the
  // positioning frames again; nothing selected, no labels, no band.
  ASSERT_EQ(items.size(), 2u + 12 + 4 + 6 + 4);
  // Every item after the image, the sheet rectangle included, is an outline.
  for (size_t i = 1; i < items.size(); ++i) EXPECT_EQ(items[i].kind, PaintItem::kOutline);
  EXPECT_TRUE(items[2].colour == (RGB3{0, 255, 0}));          // a reading area
  EXPECT_TRUE(items[14].colour == (RGB3{128, 0, 128}));       // the non-recognition frame
  EXPECT_TRUE(items[15].colour == (RGB3{0, 0, 255}));         // a base mark
  // Index 18 = 2 + 12 + 4 is the first field frame, and index 21 is the fourth.
  EXPECT_EQ(items[18].rect, (CRect{25, 25, 130, 37}));        // field 1
  EXPECT_TRUE(items[18].colour == (RGB3{0, 255, 255}));
  EXPECT_TRUE(items[21].colour == (RGB3{255, 0, 255}));       // the image field

  // A selected frame is drawn in the Active colour, and once more last.
  Field(1)->m_bSelected = 1;
  view->m_Pointer.m_rcRubber = CRect{5, 5, 40, 40};
  const PaintList selected = view->OnDraw();
  EXPECT_TRUE(selected[18].colour == (RGB3{255, 0, 0}));
  ASSERT_GE(selected.size(), 2u);
  EXPECT_EQ(selected[selected.size() - 2].rect, (CRect{25, 25, 130, 37}));
  EXPECT_EQ(selected.back().kind, PaintItem::kRubber);
  EXPECT_TRUE(selected.back().colour == (RGB3{255, 0, 255}));

  // Switched off, the lists are not painted.
  view->m_bShowReadArea = 0;
  view->m_bShowFieldFrame = 0;
  view->m_Pointer.m_rcRubber = CRect{};
  EXPECT_EQ(view->OnDraw().size(), 2u);
}

TEST_F(DrawFixture, LabelsByDivisor) {
  Open();
  view->m_bShowFieldInfo = 1;
  struct Case {
    uint32_t step;
    int height, width;  // 0: no text
  } cases[] = {{3, 10, 5}, {2, 15, 8}, {1, 20, 10}, {4, 0, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.step);
    view->m_Image.SetZoomStep(c.step);
    // Changing the step does not update m_rcView, so every list from FL_READAREA to FL_EXTRACT is
    // recomputed before drawing.
    for (int l = FL_READAREA; l <= FL_EXTRACT; ++l) view->SetViewRects(l);
    std::vector<PaintItem> texts;
    for (const PaintItem& p : view->OnDraw())
      if (p.kind == PaintItem::kText) texts.push_back(p);
    if (c.height == 0) {
      EXPECT_TRUE(texts.empty());
      // At step 4 FieldText refuses even a direct call and returns 0.
      EXPECT_EQ(ViewPicture(*view).FieldText(texts, 0, 0, "x", RGB3{}), 0);
      continue;
    }
    ASSERT_FALSE(texts.empty());
    EXPECT_EQ(texts[0].text, " 1 氏名");
    EXPECT_EQ(texts[0].font_height, c.height);
    EXPECT_EQ(texts[0].font_width, c.width);
    // The label starts one pixel inside the top-left corner of the frame's display rectangle.
    EXPECT_EQ(texts[0].x, Field(1)->m_rcView.left + 1);
    EXPECT_EQ(texts[0].y, Field(1)->m_rcView.top + 1);
    EXPECT_TRUE(texts[0].colour == (RGB3{0, 0, 0}));
  }
}

TEST_F(DrawFixture, LabelTextAndColourFollowTheFrame) {
  Open();
  CFrameRec f;
  // The label number comes from m_nSeq; m_nNo is left unset.
  f.m_nSeq = 12;
  f.m_strName = "受付番号";
  struct Case {
    CRect view;
    uint32_t key, ident;
    const char* text;  // null: nothing drawn
    RGB3 colour;
  } cases[] = {
      {{0, 0, 100, 30}, 0, 0, " 12 受付番号", {0, 0, 0}},
      {{0, 0, 100, 30}, 1, 0, " 12 受付番号", {0, 0, 255}},
      {{0, 0, 100, 30}, 1, 1, " 12 受付番号", {0, 255, 0}},
      // 12 bytes of 5 pixels do not fit 59 pixels.
      {{0, 0, 59, 30}, 0, 0, " 12", {0, 0, 0}},
      {{0, 0, 60, 30}, 0, 0, " 12 受付番号", {0, 0, 0}},
      // Not taller than the font: nothing.
      {{0, 0, 100, 10}, 0, 0, nullptr, {0, 0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.view.right << " " << c.view.bottom << " " << c.key << c.ident);
    f.m_rcView = c.view;
    f.m_bKeyField = c.key;
    f.m_bIdentField = c.ident;
    PaintList dc;
    // DrawFieldLabel returns 1 when it appends a text item and 0 when it appends nothing.
    EXPECT_EQ(view->DrawFieldLabel(dc, f), c.text ? 1 : 0);
    if (!c.text) {
      EXPECT_TRUE(dc.empty());
      continue;
    }
    ASSERT_EQ(dc.size(), 1u);
    EXPECT_EQ(dc[0].text, c.text);
    EXPECT_TRUE(dc[0].colour == c.colour);
  }
}

TEST_F(DrawFixture, ErasingAsksForTheStripsUnderTheOutline) {
  Open();
  // For {10, 10, 50, 30} the strips run 2 pixels either side of each edge. The left strip spans
  // only y 12..28, so it does not overlap the top and bottom strips.
  view->EraseFrameOutline(CRect{10, 10, 50, 30});
  const std::vector<CRect> strips = {{8, 8, 52, 12}, {48, 8, 52, 32}, {8, 28, 52, 32}, {8, 12, 12, 28}};
  EXPECT_EQ(host.repaints, strips);
  host.repaints.clear();
  // Erasing the area asks for one rectangle, the frame grown by 1 on each side.
  view->EraseFrameArea(CRect{10, 10, 50, 30});
  EXPECT_EQ(host.repaints, (std::vector<CRect>{{9, 9, 51, 31}}));
}

TEST_F(DrawFixture, RedrawsAskForTheOutlinesOfNearFramesOnly) {
  Open();
  // Near the non-recognition area (150, 100, 175, 110): its free reading
  // area lies under a positioning frame, so only the positioning-area and
  // positioning-frame redraws take it.
  const CRect near{170, 105, 172, 106};
  struct Case {
    int (CSheetwrightView::*redraw)(const CRect&);
    size_t strips;
  } cases[] = {
      {&CSheetwrightView::RedrawFreeAreasIn, 0},  {&CSheetwrightView::RedrawFieldAreasIn, 0},
      {&CSheetwrightView::RedrawPosAreasIn, 4},   {&CSheetwrightView::RedrawFieldFramesIn, 0},
      {&CSheetwrightView::RedrawPosFramesIn, 4},  {&CSheetwrightView::RedrawExtractRegionsIn, 0},
  };
  for (const Case& c : cases) {
    host.repaints.clear();
    (view.get()->*c.redraw)(near);
    EXPECT_EQ(host.repaints.size(), c.strips);
    for (const CRect& r : host.repaints)
      EXPECT_TRUE(CSheetwrightView::RectsNear(r, CRect{150, 100, 175, 110}));
  }
  // A field frame near the rectangle asks for its label's cell as well.
  view->m_bShowFieldInfo = 1;
  host.repaints.clear();
  // Field 1 sits at display (25, 25); with labels shown, its redraw adds a fifth rectangle at that
  // corner for the label cell.
  view->RedrawFieldFramesIn(CRect{30, 30, 31, 31});
  ASSERT_EQ(host.repaints.size(), 5u);
  EXPECT_EQ(host.repaints[4].left, 25);
  EXPECT_EQ(host.repaints[4].top, 25);
}

TEST_F(DrawFixture, ExtractionRegions) {
  Open();
  view->m_bPartialExtract = 1;
  for (int i = 0; i < 3; ++i) {
    // Makes three FL_EXTRACT regions at x 10..25, 30..45 and 50..65, y 200..220, each left
    // unselected.
    CFrameRec* f = view->AddFrame(0, "", 0, 0, 0, 10 + 20 * i, 200, 25 + 20 * i, 220, FL_EXTRACT, 1, 0, 0);
    f->m_bSelected = 0;
  }
  // A hit selects the region under the point and returns 0. A miss returns 1 and clears the
  // selection.
  EXPECT_EQ(view->SelectExtractRegion(CRect{30, 200, 45, 220}), 0);
  EXPECT_EQ(view->CountSelectedFrames(FL_EXTRACT), 1);
  EXPECT_EQ(view->SelectExtractRegion(CRect{1, 1, 2, 2}), 1);
  EXPECT_EQ(view->CountSelectedFrames(FL_EXTRACT), 0);
  // The band x 5..48 holds the first two regions, so two are selected.
  EXPECT_EQ(view->SelectExtractRegionsInBand(CRect{5, 195, 48, 225}), 0);
  EXPECT_EQ(view->CountSelectedFrames(FL_EXTRACT), 2);
  host.repaints.clear();
  EXPECT_EQ(view->DeleteSelectedExtractRegions(), 1);
  EXPECT_EQ(view->GetFrameCount(FL_EXTRACT), 1);
  // Eight repaints are four outline strips for each of the two deleted regions.
  EXPECT_GE(host.repaints.size(), 8u);
  // The remaining region is painted in the Part Frame colour.
  const PaintList items = view->OnDraw();
  // The remaining third region is painted last in the Part Frame colour.
  EXPECT_EQ(items.back().rect, (CRect{50, 200, 65, 220}));
  EXPECT_TRUE(items.back().colour == (RGB3{0, 128, 0}));
  view->DeleteExtractRegions();
  // With no regions left, erasing returns 0.
  EXPECT_EQ(view->EraseExtractRegions(), 0);
}

TEST_F(DrawFixture, ZoomKeepsTheTopLeftPointAndStopsAtItsLimits) {
  Open();
  ASSERT_EQ(view->m_Image.GetZoomStep(), 3u);
  host.scroll = CPoint{400, 200};
  host.order.clear();
  // Step 3 to step 2 halves the divisor from 4 to 2. The scroll position doubles (400, 200 → 800,
  // 400), so the same image point stays at the top left, and the sizes become 800 x 1000 / 2.
  ASSERT_EQ(view->ZoomIn(), 1);
  EXPECT_EQ(view->m_Image.GetZoomDivisor(), 2);
  EXPECT_EQ(host.scroll.x, 800);
  EXPECT_EQ(host.scroll.y, 400);
  // Zooming in sets the larger sizes before moving to the doubled position.
  EXPECT_EQ(host.order, (std::vector<std::string>{"sizes", "scroll"}));
  EXPECT_EQ(host.sizes, (CSize{400, 500}));
  EXPECT_EQ(Field(1)->m_rcView, (CRect{50, 50, 260, 75}));
  ASSERT_EQ(view->ZoomIn(), 1);
  EXPECT_EQ(host.scroll.x, 1600);
  // Step 1 is the last step, so a further ZoomIn returns 0 and changes nothing.
  EXPECT_EQ(view->ZoomIn(), 0);
  EXPECT_EQ(view->m_Image.GetZoomStep(), 1u);
  host.order.clear();
  // Zooming out scrolls first, then shrinks the scroll sizes.
  ASSERT_EQ(view->ZoomOut(), 1);
  EXPECT_EQ(host.order, (std::vector<std::string>{"scroll", "sizes"}));
  EXPECT_EQ(host.scroll.x, 800);
  EXPECT_EQ(host.scroll.y, 400);
  // Step 8 is the far end, where ZoomOut refuses. Neither limit shows a message box.
  view->m_Image.SetZoomStep(8);
  EXPECT_EQ(view->ZoomOut(), 0);
  EXPECT_TRUE(boxes.boxes.empty());
}

TEST_F(DrawFixture, FailedReductionKeepsTheOldStep) {
  Open();
  libs.fail_reduce = true;
  const CRect before = Field(1)->m_rcView;
  EXPECT_EQ(view->ZoomIn(), 0);
  ASSERT_EQ(boxes.boxes.size(), 1u);
  // The failure leaves this error code and one message box.
  EXPECT_EQ(Q4vaGetError(), 0xC7900008u);  // location 1936
  // A trace record for the failure is written; its little-endian field at offset 4 reads 1.
  const uint8_t* rec = testing::find_trace_record(0x790, 24);
  ASSERT_NE(rec, nullptr);
  EXPECT_EQ(plat::get_le16(rec + 4), 1u);
  // The step, the display rectangles and the dots agree.
  EXPECT_EQ(view->m_Image.GetZoomStep(), 3u);
  EXPECT_EQ(view->m_Image.GetZoomDivisor(), 4);
  EXPECT_EQ(Field(1)->m_rcView, before);
  CFrameRec probe;
  probe.m_rcView = CRect{25, 25, 130, 37};
  // At divisor 4, view to dots multiplies by 4: {25, 25, 130, 37} becomes {100, 100, 520, 148}.
  view->SetDotsFromView(probe);
  EXPECT_EQ(probe.m_rcDots, (CRect{100, 100, 520, 148}));
  libs.fail_reduce = false;
  // Once reduction works again zooming succeeds, so the failed try left nothing behind.
  EXPECT_EQ(view->ZoomIn(), 1);
}

}  // namespace
}  // namespace sheetwright
