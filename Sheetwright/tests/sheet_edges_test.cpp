// Sheet edges at save, on rendered blanks: the edge method against a direct
// search of the edge library, the base marks' refinement and order, the
// frame-over check, and a work copy that every call leaves as it found it.
#include <gtest/gtest.h>
#include <tiffio.h>

#include <cmath>
#include <cstring>

#include "Edge_Extract/src/rimfind.h"
#include "Sheetwright/SheetEdges.h"
#include "Sheetwright/SheetwrightView.h"
#include "Sheetwright/tests/matcher_helpers.h"
#include "Sheetwright/errreport.h"
#include "Sheetwright/profile.h"
#include "Sheetwright/tests/box_recorder.h"
#include "Sheetwright/tests/fields_helpers.h"
#include "Sheetwright/tests/trace_helpers.h"
#include "common/VeskShare/basekit.h"
#include "platform/bitimage.h"
#include "testkit/imagefiles.h"
#include "testkit/sandbox.h"
#include "testkit/scangen.h"

namespace sheetwright {
namespace {

// Copies the whole work image as rows of GetWorkLineBytes bytes, GetWorkSize().cy rows in all.
// Tests compare this snapshot before and after a call to show the call left the work copy
// unchanged.
std::vector<uint8_t> WorkBytes(const CSheetwrightView& v) {
  const uint8_t* b = v.m_Image.GetWorkBits();
  return std::vector<uint8_t>(b, b + static_cast<size_t>(v.m_Image.GetWorkSize().cy) * v.m_Image.GetWorkLineBytes());
}

// Builds on the members that testing::ViewTest gives the tests here: dir, app, host, view and
// boxes.
struct EdgeFixture : testing::ViewTest {
  // A new definition over `page`, kept as scanned (no deskew), with the
  // given identification and page methods.
  void Open(const testkit::Bitmap& page, int dpi, uint16_t id_method, uint16_t page_method) {
    // The page goes to disk as a one-page Group 4 TIFF with the same resolution on both axes, so
    // the view can load it as a new form.
    ASSERT_TRUE(testkit::write_tiff_file(dir + "/form.tif",
                                         {testkit::TiffPage{page, dpi, dpi, COMPRESSION_CCITTFAX4, true, ""}}));
    // Written before the view is built. The view reads its settings when it is constructed, so it
    // sees this 0 in place of its default of 1.
    WriteProfileInt("Image Control", "Katamuki", 0);
    app.m_CommandArgs = {"-new", dir + "/form.tif", dir + "/form.lyt", dir + "/form.skl"};
    view = std::make_unique<CSheetwrightView>(app, host);
    // The quiet matcher keeps the matcher's warnings about blank or plain pages out of boxes.
    view->m_pMatcher = &testing::Quiet();
    view->OnInitialUpdate();
    // The streamed text is only evaluated when the assertion fails, and then at least one box
    // exists.
    ASSERT_TRUE(boxes.boxes.empty()) << boxes.boxes[0].text;
    CTBFMT_FSHT* fsht = nullptr;
    // A result of 0 means the sheet record was created. The sheet record is what carries the two
    // methods that DetectSheetEdges acts on.
    ASSERT_EQ(view->m_Head.head_fsht_creat(id_method, page_method, &fsht), 0);
  }
  // Sets FT_BASEMARK as the current type before AddFrame, so the new frame becomes a base-mark
  // frame on the FL_POSITION list. It is deselected so that later selection-driven operations
  // leave it alone.
  CFrameRec* AddMark(const CRect& dots) {
    view->m_nCurType = FT_BASEMARK;
    CFrameRec* f = view->AddFrame(0, "", 0, 0, 0, dots.left, dots.top, dots.right, dots.bottom, FL_POSITION, 0, 0, 0);
    f->m_bSelected = 0;
    return f;
  }
};

TEST_F(EdgeFixture, EdgeMethodRecordsWhatTheEdgeLibraryFinds) {
  for (int dpi : {200, 300}) {
    SCOPED_TRACE(dpi);
    testkit::ScanPlan plan;
    plan.dpi_x = plan.dpi_y = dpi;
    plan.angle_deg = 0.5;
    plan.sheet_w_mm = 120;
    plan.sheet_h_mm = 160;
    const testkit::Scan scan = testkit::render_scan(plan);
    // With methods 2 and 2, DetectSheetEdges runs the edge search; the direct search below is
    // compared against it.
    Open(scan.image, dpi, 2, 2);
    const std::vector<uint8_t> before = WorkBytes(*view);
    ASSERT_EQ(view->DetectSheetEdges(), 1);
    ASSERT_TRUE(boxes.boxes.empty()) << boxes.boxes[0].text;
    EXPECT_EQ(WorkBytes(*view), before);

    // The same search, made directly on a copy of the work copy.
    std::vector<uint8_t> words = before;
    // The length is rounded down to an even count, so an odd trailing byte has no partner and is
    // left as it is.
    plat::bits::swap_word_bytes(words.data(), words.size() / 2 * 2);
    // Value-initialised, so every field not set below starts at zero.
    EDGE_REQ req{};
    req.mode = 'L';
    req.image = words.data();
    // These casts truncate anything above 65535. For example, 160 mm at 300 dpi is about 1890
    // rows, well within range.
    req.line_bytes = static_cast<uint16_t>(view->m_Image.GetWorkLineBytes());
    req.dpi_x = req.dpi_y = static_cast<uint16_t>(dpi);
    req.width = static_cast<uint16_t>(view->m_Image.GetWorkSize().cx);
    req.height = static_cast<uint16_t>(view->m_Image.GetWorkSize().cy);
    // The search size is set to the whole work image, so the direct call searches the same area as
    // the method.
    req.swdth = req.width;
    req.shigh = req.height;
    // The library returns 1 when it finds the edges; the stored record must then match these
    // outputs field by field.
    ASSERT_EQ(Vesk_Edge_Extract(&req), 1);
    const CTBFMT_EXTR* extr = view->m_Head.head_Get_extrcp();
    ASSERT_NE(extr, nullptr);
    // The record keeps the origin as 16-bit values, so the library's results are narrowed the same
    // way before comparing.
    EXPECT_EQ(extr->extr_Get_sx(), static_cast<int16_t>(req.sx));
    EXPECT_EQ(extr->extr_Get_sy(), static_cast<int16_t>(req.sy));
    EXPECT_EQ(extr->extr_Get_skew(), req.skew);
    EXPECT_EQ(extr->extr_Get_swdth(), req.found_swdth);
    EXPECT_EQ(extr->extr_Get_crtx(), 1);
    EXPECT_EQ(extr->extr_Get_layout(), 1);
    const testkit::PointD corner = scan.corner();
    // The converted origin only has to fall within 2 pixels of the corner that the renderer
    // computed.
    EXPECT_NEAR(extr->extr_Get_cnvsx(), corner.x, 2.0);
    EXPECT_NEAR(extr->extr_Get_cnvsy(), corner.y, 2.0);

    // A record that holds edges is reused: a blanked page finds nothing,
    // yet the call succeeds on the stored values.
    std::memset(view->m_Image.GetWorkBits(), 0, before.size());
    // Saved from the record before the second call, to show that the call keeps the stored origin
    // rather than searching again.
    const int16_t sx = extr->extr_Get_sx();
    ASSERT_EQ(view->DetectSheetEdges(), 1);
    EXPECT_EQ(view->m_Head.head_Get_extrcp()->extr_Get_sx(), sx);
    EXPECT_TRUE(boxes.boxes.empty());
  }
}

TEST_F(EdgeFixture, MatchingOnlyDeletesTheRecordAndLeavesTheCopyAlone) {
  Open(testkit::Bitmap(400, 400), 200, 1, 1);
  CTBFMT_EXTR* extr = nullptr;
  // A result of 0 means an edge record now exists, which the matching-only methods are then
  // expected to remove.
  ASSERT_EQ(view->m_Head.head_extr_creat(2, 2, 1, 1, 8192, 1, 1, 600, 800, 0, 0, 0, 0, &extr), 0);
  const uint8_t* bits = view->m_Image.GetWorkBits();
  EXPECT_EQ(view->DetectSheetEdges(), 1);
  EXPECT_EQ(view->m_Head.head_Get_extrcp(), nullptr);
  // Comparing the pointer checks that the work buffer is not replaced. The bytes are not compared.
  EXPECT_EQ(view->m_Image.GetWorkBits(), bits);
}

TEST(BaseMarkOrder, AnyOrderComesOutTopLeftTopRightBottom) {
  // The top-right mark sits 5 dots lower than the top-left one, and the bottom mark 2 dots further
  // left. The ordering therefore cannot rely on coordinates being exactly equal.
  const CRect tl{100, 100, 140, 140}, tr{900, 105, 940, 145}, bottom{98, 1300, 138, 1340};
  const CRect orders[6][3] = {{tl, tr, bottom}, {tl, bottom, tr}, {tr, tl, bottom},
                              {tr, bottom, tl}, {bottom, tl, tr}, {bottom, tr, tl}};
  // All six permutations of the three marks must give the same order.
  for (const auto& o : orders) {
    CRect marks[3] = {o[0], o[1], o[2]};
    OrderBaseMarks(marks);
    EXPECT_EQ(marks[0], tl);
    EXPECT_EQ(marks[1], tr);
    EXPECT_EQ(marks[2], bottom);
  }
}

TEST_F(EdgeFixture, MarkFramesShrinkToTheirLargestBlob) {
  testkit::Bitmap page(400, 400);
  // Frame 1: blobs of 10 x 10 and 12 x 9 (area 100 against 108).
  page.fill_rect(20, 20, 29, 29);
  page.fill_rect(40, 22, 51, 30);
  // Frame 2: two blobs of equal area; the later in the list wins.
  page.fill_rect(120, 20, 129, 29);
  page.fill_rect(140, 40, 149, 49);
  Open(page, 200, 4, 4);
  // The two swaps bracket the call, so the work copy ends in the byte order it started with.
  view->m_Image.SwapWorkImageBytes();
  // The third frame covers blank page only, so there is no blob to shrink it to.
  CRect marks[3] = {{10, 10, 60, 60}, {110, 10, 160, 60}, {210, 10, 260, 60}};
  RefineBaseMarks(view->m_Image, marks);
  view->m_Image.SwapWorkImageBytes();
  // Blob rectangles are inclusive: 40..51 by 22..30 is 12 x 9 = 108, which beats the 10 x 10 = 100
  // blob.
  EXPECT_EQ(marks[0], (CRect{40, 22, 51, 30}));
  EXPECT_EQ(marks[1], (CRect{140, 40, 149, 49}));
  EXPECT_EQ(marks[2], (CRect{210, 10, 260, 60}));  // blank: as drawn
}

TEST_F(EdgeFixture, MarkFrameCountOtherThanThreeFails) {
  Open(testkit::Bitmap(400, 400), 200, 4, 4);
  struct Case {
    int frames;
    uint16_t step;
  } cases[] = {{2, 3}, {4, 2}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.frames);
    // Clears the base-mark list before each case, so frame counts do not build up from one case to
    // the next.
    view->DeleteAllFrames(FL_POSITION);
    // Frames 40 dots square, 20 dots apart, starting at x = 10, 70, 130 and 190.
    for (int i = 0; i < c.frames; ++i) AddMark(CRect{10 + 60 * i, 10, 50 + 60 * i, 50});
    // Clears the boxes so that only the box raised by this call is counted.
    boxes.boxes.clear();
    const std::vector<uint8_t> before = WorkBytes(*view);
    EXPECT_EQ(view->DetectSheetEdges(), 0);
    ASSERT_EQ(boxes.boxes.size(), 1u);
    EXPECT_EQ(Q4vaGetError(), 0xE7972C0Fu);  // location 1943
    // An 8-byte record; its 16-bit little-endian value at offset 4 is the step, 3 for two frames
    // and 2 for four.
    const uint8_t* rec = testing::find_trace_record(0x797, 8);
    ASSERT_NE(rec, nullptr);
    EXPECT_EQ(plat::get_le16(rec + 4), c.step);
    // The work copy is restored even though the call fails.
    EXPECT_EQ(WorkBytes(*view), before);
  }
}

TEST_F(EdgeFixture, BaseMarksGiveTheReferenceMarks) {
  const testkit::ScanPlan plan = testkit::base_mark_form(200, 0.5, 5.0, 150.0, 100.0);
  const testkit::Scan scan = testkit::render_scan(plan);
  Open(scan.image, 200, 4, 4);
  // Frames drawn loosely around each printed mark, in the order bottom,
  // top-right, top-left.
  std::vector<CRect> truth;
  // The frames are added in reverse plan order. Inserting each ink box at the front puts truth
  // back in plan order, so truth[0] is the top-left mark.
  for (int i = 2; i >= 0; --i) {
    const testkit::ScanMark& m = plan.marks[static_cast<size_t>(i)];
    // Rotation can swap which of the two mapped corners is smaller, hence min and max below.
    const testkit::PointD a = scan.page_point(m.x_mm, m.y_mm);
    const testkit::PointD b = scan.page_point(m.x_mm + m.w_mm, m.y_mm + m.h_mm);
    const CRect loose{static_cast<int32_t>(std::min(a.x, b.x)) - 15, static_cast<int32_t>(std::min(a.y, b.y)) - 15,
                      static_cast<int32_t>(std::max(a.x, b.x)) + 15, static_cast<int32_t>(std::max(a.y, b.y)) + 15};
    AddMark(loose);
    // The ink's own box inside the frame, counted on the page.
    CRect ink{loose.right, loose.bottom, loose.left, loose.top};
    // Both bounds are inclusive, matching how the frame rectangle is drawn.
    for (int y = loose.top; y <= loose.bottom; ++y)
      for (int x = loose.left; x <= loose.right; ++x)
        if (scan.image.get(x, y)) {
          ink.left = std::min(ink.left, x);
          ink.top = std::min(ink.top, y);
          ink.right = std::max(ink.right, x);
          ink.bottom = std::max(ink.bottom, y);
        }
    truth.insert(truth.begin(), ink);
  }
  const std::vector<uint8_t> before = WorkBytes(*view);
  ASSERT_EQ(view->DetectSheetEdges(), 1) << (boxes.boxes.empty() ? "" : boxes.boxes[0].text);
  EXPECT_EQ(WorkBytes(*view), before);
  const TRW_REFMARKS& r = view->m_RefMarks;
  const CTBFMT_EXTR* extr = view->m_Head.head_Get_extrcp();
  ASSERT_NE(extr, nullptr);
  const CRect& tl = truth[0];
  // Sizes count both end pixels: ink from x 100 to 139 gives a width of 40.
  EXPECT_EQ(r.mark_width, tl.right - tl.left + 1);
  EXPECT_EQ(r.mark_height, tl.bottom - tl.top + 1);
  EXPECT_EQ(r.mark_x, tl.left);
  EXPECT_EQ(r.mark_y, tl.top);
  EXPECT_EQ(r.dist_lr, extr->extr_Get_lrdist());
  EXPECT_EQ(r.dist_tb, extr->extr_Get_ubdist());
  EXPECT_EQ(extr->extr_Get_markw(), r.mark_width);
  // Guards the divisions in the slope checks below.
  ASSERT_GT(r.dist_lr, 0);
  ASSERT_GT(r.dist_tb, 0);
  // slope_lr is the top-right mark's drop below the top-left mark per dot of left-right distance.
  // slope_tb is the bottom mark's horizontal shift of its right side per dot of top-bottom
  // distance.
  EXPECT_EQ(r.slope_lr, static_cast<float>(truth[1].top - tl.top) / static_cast<float>(r.dist_lr));
  EXPECT_EQ(r.slope_tb, static_cast<float>(truth[2].right - tl.right) / static_cast<float>(r.dist_tb));
  EXPECT_NE(r.slope_lr, 0.0f);
  // Every reserved word must stay zero.
  for (int32_t w : r.reserved) EXPECT_EQ(w, 0);
}

TEST_F(EdgeFixture, FrameOverTestsEachFailTheirOwnStepUnderTheirBit) {
  Open(testkit::Bitmap(1000, 1000), 200, 2, 2);
  // Stored edges: origin (100, 100), sheet 600 x 700, so the right edge is
  // 699 and the bottom 799; no skew correction to speak of (8192).
  CTBFMT_EXTR* extr = nullptr;
  ASSERT_EQ(view->m_Head.head_extr_creat(2, 2, 100, 100, 8192, 100, 100, 600, 700, 0, 0, 0, 0, &extr), 0);
  // Each frame crosses one sheet edge by one dot or more. For example, top 90 lies above the sheet
  // top of 100, and right 700 lies past the right edge of 699. Reading areas report under bits 1,
  // 2, 4 and 8 at steps 10 to 13; position frames report under bits 16 to 128 at steps 14 to 17.
  struct Case {
    CRect dots;
    bool position;
    uint32_t bit;
    uint16_t step;
  } cases[] = {
      {{200, 90, 300, 200}, false, 4, 10},   {{200, 200, 300, 800}, false, 8, 11},
      {{90, 200, 300, 300}, false, 1, 12},   {{200, 200, 700, 300}, false, 2, 13},
      {{200, 90, 300, 200}, true, 64, 14},   {{200, 200, 300, 800}, true, 128, 15},
      {{90, 200, 300, 300}, true, 16, 16},   {{200, 200, 700, 300}, true, 32, 17},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.step);
    // Empties every list from FL_READAREA through FL_POSITION, so the one new frame is the only
    // one checked.
    for (int l = FL_READAREA; l <= FL_POSITION; ++l) view->DeleteAllFrames(l);
    view->m_nCurType = FT_IGNORE;
    // A reading area gets field 7, because a reading area with no field is not checked; a position
    // frame gets 0.
    CFrameRec* f = view->AddFrame(c.position ? 0 : 7, "", 0, 1, c.position ? 0 : 7, c.dots.left, c.dots.top,
                                  c.dots.right, c.dots.bottom, c.position ? FL_POSITION : FL_READAREA, 0, 0, 0);
    ASSERT_NE(f, nullptr);
    // Only its own bit fails it; all the others pass it.
    view->m_nFrameOverCheck = 255 & ~c.bit;
    EXPECT_EQ(view->DetectSheetEdges(), 1);
    // With 0, no check runs.
    view->m_nFrameOverCheck = 0;
    EXPECT_EQ(view->DetectSheetEdges(), 1);
    boxes.boxes.clear();
    view->m_nFrameOverCheck = c.bit;
    EXPECT_EQ(view->DetectSheetEdges(), 0);
    ASSERT_EQ(boxes.boxes.size(), 1u);
    EXPECT_EQ(Q4vaGetError(), 0xE7972C0Cu);
    // A 40-byte record that holds the step at offset 4, the frame's left at offset 8 and the
    // sheet's right edge at offset 18.
    const uint8_t* rec = testing::find_trace_record(0x797, 40);
    ASSERT_NE(rec, nullptr);
    EXPECT_EQ(plat::get_le16(rec + 4), c.step);
    EXPECT_EQ(plat::get_le16(rec + 8), c.dots.left);
    EXPECT_EQ(plat::get_le16(rec + 18), 699);  // the right edge
  }
  // A reading area of no field and a base-mark frame are never checked.
  for (int l = FL_READAREA; l <= FL_POSITION; ++l) view->DeleteAllFrames(l);
  // A reading area with field 0 that covers the whole page.
  view->AddFrame(0, "", 0, 0, 0, 0, 0, 999, 999, FL_READAREA, 0, 0, 0);
  view->m_nFrameOverCheck = 255;
  EXPECT_EQ(view->DetectSheetEdges(), 1);
}

TEST_F(EdgeFixture, SkewTermsOfTheFrameOverCheck) {
  Open(testkit::Bitmap(1000, 1000), 200, 2, 2);
  // 255 turns every check on.
  view->m_nFrameOverCheck = 255;
  struct Case {
    int16_t skew;
    int16_t sx;
    CRect dots;
    int expect;
  } cases[] = {
      // a = 4100 / 4096 = 1, b = 100 / 4096 = 0: the left test compares 100
      // with sx - 1.
      {4096, 101, {100, 4100, 200, 4150}, 1},
      {4096, 102, {100, 4100, 200, 4150}, 0},
      // A stored skew of 0: no correction, no fault.
      {0, 100, {100, 200, 200, 300}, 1},
      {0, 101, {100, 200, 200, 300}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.skew << " " << c.sx);
    view->DeleteAllFrames(FL_READAREA);
    // The reading area gets field 3, so the checks apply to it.
    view->AddFrame(3, "", 0, 1, 3, c.dots.left, c.dots.top, c.dots.right, c.dots.bottom, FL_READAREA, 0, 0, 0);
    // With skew 4096 and sx 102, the left test compares 100 with 101 and fails, giving 0. With sx
    // 101 it compares 100 with 100 and passes. With skew 0, the left 100 is compared with sx
    // itself.
    EXPECT_EQ(CheckFramesOnSheet(*view, c.skew, c.sx, 0, 30000, 30000), c.expect);
  }
}

}  // namespace
}  // namespace sheetwright
