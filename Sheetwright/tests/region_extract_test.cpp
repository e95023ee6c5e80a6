// The region extraction over rendered forms: frames become reading areas
// within their size limits, neighbouring character or mark boxes become
// fields, block boxes propose free entry, and the work copy is left as it
// was; a partial extraction starts with Return and keeps a failed region.
#include <gtest/gtest.h>
#include <tiffio.h>

#include <cstring>
#include <vector>

#include "Rulegrid/rulegrid.h"
#include "Sheetwright/SheetwrightView.h"
#include "Sheetwright/tests/fields_helpers.h"
#include "testkit/formgen.h"

namespace sheetwright {
namespace {

struct Extraction : testing::FieldView {
  // A view over a rendered form, shown at divisor 1.
  void OpenForm(testkit::FormCanvas& form) {
    // The canvas bits are turned into a Bitmap and written as a single-page CCITT G4 TIFF at the
    // canvas's own dpi, so the view opens the drawn form the way it opens a scanned one.
    testkit::Bitmap page = testkit::Bitmap::from_byte_order(form.bits(), form.stride(), form.width(), form.height());
    ASSERT_TRUE(testkit::write_tiff_file(
        dir + "/form.tif", {testkit::TiffPage{page, form.dpi(), form.dpi(), COMPRESSION_CCITTFAX4, true, ""}}));
    // The arguments are the new-definition switch, then the image, definition and dictionary
    // names, in that order.
    app.m_CommandArgs = {"-new", dir + "/form.tif", dir + "/form.lyt", dir + "/form.skl"};
    view = std::make_unique<CSheetwrightView>(app, host);
    // The matcher is set before OnInitialUpdate so that opening already goes through it.
    view->m_pMatcher = &testing::Quiet();
    view->OnInitialUpdate();
    // The streamed text is evaluated only when the assertion fails, so boxes[0] is read only when
    // a box exists.
    ASSERT_TRUE(boxes.boxes.empty()) << boxes.boxes[0].text;
    view->m_Image.SetZoomStep(1);
  }
  void CharacterForm(int dpi);
  // Copies line bytes times rows of the work bitmap, so two copies can be compared byte for byte
  // around an extraction.
  std::vector<uint8_t> WorkCopy() {
    const uint8_t* b = view->m_Image.GetWorkBits();
    return std::vector<uint8_t>(b, b + view->m_Image.GetWorkLineBytes() * view->m_Image.GetWorkSize().cy);
  }
  void AddRegion(const CRect& dots) {
    // Adds an extraction region (FL_EXTRACT) with an empty name and zero attributes;
    // ExtractRegionLines and Return act on these frames.
    view->AddFrame(0, "", 0, 0, 0, dots.left, dots.top, dots.right, dots.bottom, FL_EXTRACT, 0, 0, 0);
  }
  // Collects the reading areas whose m_nUsedBy equals the field number, that is, the cells that
  // belong to one field.
  std::vector<CRect> Cells(uint32_t field) {
    std::vector<CRect> out;
    for (const auto& a : view->m_ReadAreaList)
      if (a->m_nUsedBy == field) out.push_back(a->m_rcDots);
    return out;
  }
  // The union of the frames a direct run of the rule-line calls gives on
  // the work copy, inside `box`.
  CRect DirectUnion(const CRect& box) {
    // The rule-line calls run over the whole work copy, from (0, 0) to (width - 1, height - 1),
    // independently of any extraction region.
    int count = 0;
    std::vector<VEC_FRAME> frames = view->ExtractFrames(CRect{0, 0, view->m_Image.GetWorkSize().cx - 1,
                                                              view->m_Image.GetWorkSize().cy - 1},
                                                        count);
    CRect u{};
    bool any = false;
    // Frames are read from index 1 through count, so element 0 of the returned vector is never
    // used here.
    for (int i = 1; i <= count; ++i) {
      const VEC_FRAME& f = frames[static_cast<size_t>(i)];
      const CRect r{f.x_min, f.y_min, f.x_max, f.y_max};
      // Only frames lying wholly inside `box` count; a frame that crosses its edge is skipped
      // rather than clipped.
      if (r.left < box.left || r.right > box.right || r.top < box.top || r.bottom > box.bottom) continue;
      // The first accepted frame seeds the union, and each later one widens it; when no frame
      // qualifies, the result stays the empty CRect{}.
      u = any ? CRect{std::min(u.left, r.left), std::min(u.top, r.top), std::max(u.right, r.right),
                      std::max(u.bottom, r.bottom)}
              : r;
      any = true;
    }
    return u;
  }
};

// With setSize 0 and setAuto 1, each frame is tested against the dpi-dependent size limits. Width
// and height are taken as x_max - x_min and y_max - y_min.
TEST_F(Extraction, FramesWithinTheSizeLimitsBecomeAreas) {
  Open();
  view->m_AutoFrame.setSize = 0;
  view->m_AutoFrame.setAuto = 1;
  // At 200 dpi the limits are 19 to 82 dots wide and 27 to 82 high.
  struct Case {
    int32_t w, h;
    bool kept;
  } cases[] = {{40, 40, true}, {20, 20, false}, {19, 40, true}, {82, 40, true}, {18, 40, false}, {83, 40, false},
               {40, 27, true}, {40, 26, false}, {40, 82, true}, {40, 83, false}};
  for (const Case& c : cases) {
    view->m_ReadAreaList.clear();
    VEC_FRAME f{};
    f.x_min = 100;
    f.y_min = 100;
    f.x_max = 100 + c.w;
    f.y_max = 100 + c.h;
    // For a single frame the return value and the list size agree, giving 1 when the frame is kept
    // and 0 when it is dropped.
    EXPECT_EQ(view->MakeAreasFromFrames(&f, 1), c.kept ? 1 : 0) << c.w << "x" << c.h;
    EXPECT_EQ(view->m_ReadAreaList.size(), c.kept ? 1u : 0u) << c.w << "x" << c.h;
  }
  // Sizes not specified: everything is taken; no frame at all gives 1.
  view->m_AutoFrame.setSize = 1;
  view->m_ReadAreaList.clear();
  VEC_FRAME tiny{};
  tiny.x_max = tiny.y_max = 5;
  EXPECT_EQ(view->MakeAreasFromFrames(&tiny, 1), 1);
  // With sizes not specified, even a null list with count 0 reports 1, so the return value here is
  // not a count of areas.
  EXPECT_EQ(view->MakeAreasFromFrames(nullptr, 0), 1);
}

TEST_F(Extraction, BlockFramesCountCharactersWithoutDividingByZero) {
  Open();
  // setAuto 0 makes fields instead of free areas, and freeCheck lets a block-sized work frame
  // become a free-entry field whose column count depends on freeWidth.
  view->m_AutoFrame.setAuto = 0;
  view->m_AutoFrame.freeCheck = 1;
  struct Case {
    double avg_mm;
    int32_t w, h;
    uint16_t chars;
  } cases[] = {{0.0, 480, 60, 9}, {0.1, 480, 60, 136}, {2.0, 480, 60, 33}};
  for (const Case& c : cases) {
    view->m_AutoFrame.freeWidth = c.avg_mm;
    view->m_ReadAreaList.clear();
    view->m_FieldList.clear();
    // MakeCharFields works on FL_WORK frames, so the frame is added as one.
    view->AddFrame(0, "", 0, 0, 0, 100, 100, 100 + c.w, 100 + c.h, FL_WORK, 0, 0, 0);
    ASSERT_EQ(view->MakeCharFields(), 1) << c.avg_mm;
    ASSERT_EQ(view->m_FieldList.size(), 1u) << c.avg_mm;
    const CTBFMT_FIELD* f = view->m_Head.head_field_searchNO(view->m_FieldList.back()->m_nNo);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->fld_Get_rectfp()->rect_Get_cols(), c.chars) << c.avg_mm;
    // Selecting and deleting every field and field frame empties the lists, so the next case again
    // makes exactly one field.
    view->SelectAllFieldFrames();
    view->DeleteSelectedFields(0);
    view->DeleteSelectedFieldFrames();
  }
  // Once the work frames are gone, MakeCharFields has nothing to build from and returns 0.
  EXPECT_EQ(view->MakeCharFields(), 0) << "an empty work list";
}

TEST_F(Extraction, TheCharacterFormGivesFourFieldsInReadingOrder) {
  for (int dpi : {200, 300}) {
    SCOPED_TRACE(dpi);
    // The box log is cleared at each dpi because CharacterForm asserts that opening and extraction
    // raise no box.
    boxes.boxes.clear();
    CharacterForm(dpi);
  }
}

void Extraction::CharacterForm(int dpi) {
  testkit::FormCanvas form(150.0, 110.0, dpi);
  // Draws five 5x6 mm boxes 2 mm apart, giving 5*5 + 4*2 = 33 mm in all; below them come an
  // eight-cell 40x6 mm row, an 85x10 mm block, a single 8x6 mm box and a halftone patch.
  form.box_row(10.0, 10.0, 5, 5.0, 6.0, 2.0, 1);
  form.grid(10.0, 30.0, {5.0, 5.0, 5.0, 5.0, 5.0, 5.0, 5.0, 5.0}, {6.0}, 2);
  form.grid(10.0, 50.0, {85.0}, {10.0}, 2);
  form.grid(10.0, 75.0, {8.0}, {6.0}, 2);
  form.halftone(100.0, 80.0, 30.0, 20.0, 8);
  OpenForm(form);
  view->m_AutoFrame.setSize = 1;
  view->m_AutoFrame.setAuto = 0;
  view->m_AutoFrame.setFld = 0;
  // With fieldCnct on and cnctWidth 2.0 mm, the boxes of the first row, 2 mm apart, join into one
  // field of five characters instead of five fields.
  view->m_AutoFrame.fieldCnct = 1;
  view->m_AutoFrame.cnctWidth = 2.0;
  view->m_AutoFrame.freeCheck = 1;
  // Taken before extraction so that the comparison after it shows the halftone removal was
  // reverted on the work copy.
  const std::vector<uint8_t> before = WorkCopy();
  const CSize size = view->m_Image.GetImageSize();
  AddRegion(CRect{0, 0, size.cx - 1, size.cy - 1});
  view->ExtractRegionLines();
  EXPECT_TRUE(boxes.boxes.empty()) << boxes.boxes[0].text;
  // A successful extraction also empties the list of extraction regions.
  EXPECT_TRUE(view->m_ExtractList.empty());
  EXPECT_EQ(WorkCopy(), before) << "the halftone removal is undone";
  struct Expect {
    const char* name;
    uint16_t chars;
    uint32_t free_entry;
    double x, y, w, h;  // the drawn box, mm
  } expected[] = {
      {"HANK00001", 5, 0, 10.0, 10.0, 5 * 5.0 + 4 * 2.0, 6.0},
      {"HANK00002", 8, 0, 10.0, 30.0, 40.0, 6.0},
      {"HANK00003", 9, 1, 10.0, 50.0, 85.0, 10.0},
      {"HANK00004", 1, 0, 10.0, 75.0, 8.0, 6.0},
  };
  // Fields come top to bottom, numbered HANK00001 through HANK00004, and each field has exactly
  // one cell.
  ASSERT_EQ(view->m_FieldList.size(), 4u);
  auto frame = view->m_FieldList.begin();
  for (const Expect& e : expected) {
    const CFrameRec& f = **frame++;
    SCOPED_TRACE(e.name);
    EXPECT_EQ(f.m_strName, e.name);
    const std::vector<CRect> cells = Cells(f.m_nNo);
    ASSERT_EQ(cells.size(), 1u);
    const CTBFMT_FIELD* model = view->m_Head.head_field_searchNO(f.m_nNo);
    ASSERT_NE(model, nullptr);
    EXPECT_EQ(model->fld_Get_rectfp()->rect_Get_cols(), e.chars);
    // Within 2 dots of the drawn centre lines (2-pixel strokes).
    const CRect& r = cells[0];
    // form.px converts millimetres to dots at the form's dpi; the 2-dot tolerance covers the
    // 2-pixel strokes.
    const int x1 = form.px(e.x), y1 = form.px(e.y), x2 = form.px(e.x + e.w), y2 = form.px(e.y + e.h);
    EXPECT_NEAR(r.left, x1, 2);
    EXPECT_NEAR(r.top, y1, 2);
    EXPECT_NEAR(r.right, x2, 2);
    EXPECT_NEAR(r.bottom, y2, 2);
    // The field's cell must equal the union of the frames that a direct ExtractFrames call finds
    // within 5 dots of the drawn box.
    EXPECT_EQ(r, DirectUnion(CRect{x1 - 5, y1 - 5, x2 + 5, y2 + 5}));
  }
  // Four areas for four fields means the halftone patch produced no area.
  EXPECT_EQ(view->m_ReadAreaList.size(), 4u) << "nothing from the halftone";
}

TEST_F(Extraction, MarkBoxesJoinInTheirDirection) {
  testkit::FormCanvas form(120.0, 90.0, 200);
  form.box_row(10.0, 10.0, 6, 4.0, 4.0, 2.0, 1);
  // Three single 4 mm boxes stacked at 6 mm pitch leave a 2 mm vertical gap, the same as the
  // horizontal gap in the row of six.
  for (int i = 0; i < 3; ++i) form.grid(80.0, 30.0 + 6.0 * i, {4.0}, {4.0}, 1);
  struct Case {
    uint32_t direction;
    std::vector<uint16_t> marks;  // marks per field, in order
  } cases[] = {{1, {6, 1, 1, 1}}, {0, {1, 1, 1, 1, 1, 1, 3}}};
  for (const Case& c : cases) {
    // Each case reopens the form, so fields from the previous direction do not carry over.
    OpenForm(form);
    view->m_AutoFrame.setSize = 1;
    view->m_AutoFrame.setAuto = 0;
    view->m_AutoFrame.setFld = 1;
    view->m_AutoFrame.markFld = 1;
    view->m_AutoFrame.markWh = 2.0;
    view->m_AutoFrame.jyoint = c.direction;
    view->m_bPartialExtract = 1;
    AddRegion(CRect{form.px(5.0), form.px(5.0), form.px(100.0), form.px(60.0)});
    // Return (13) runs the partial extraction over the added regions, and success clears
    // m_bPartialExtract.
    view->OnChar(13);
    EXPECT_TRUE(boxes.boxes.empty()) << boxes.boxes[0].text;
    EXPECT_EQ(view->m_bPartialExtract, 0u);
    std::vector<uint16_t> marks;
    for (const auto& f : view->m_FieldList) {
      EXPECT_EQ(f->m_nType, FT_MARK);
      marks.push_back(static_cast<uint16_t>(Cells(f->m_nNo).size()));
    }
    EXPECT_EQ(marks, c.marks) << "direction " << c.direction;
    if (c.direction == 1) {
      const CTBFMT_FIELD* first = view->m_Head.head_field_searchNO(view->m_FieldList.front()->m_nNo);
      ASSERT_NE(first, nullptr);
      EXPECT_STREQ(view->m_FieldList.front()->m_strName.c_str(), "MARK00001");
      std::string on;
      // The mark-on values of the row's rectangles are concatenated in chain order and read 1
      // through 6 along the row.
      for (const CTBFMT_RECT* r = first->fld_Get_rectfp(); r; r = r->rect_Get_np())
        on += static_cast<const char*>(r->rect_Get_constmarkon());
      EXPECT_EQ(on, "123456");
    }
  }
}

TEST_F(Extraction, AutomaticSettingOffGivesFreeAreas) {
  testkit::FormCanvas form(120.0, 90.0, 200);
  form.box_row(10.0, 10.0, 3, 5.0, 6.0, 2.0, 2);
  OpenForm(form);
  view->m_AutoFrame.setSize = 1;
  // With setAuto 1, every box becomes a free reading area tied to no field (m_nUsedBy 0) and no
  // field is made.
  view->m_AutoFrame.setAuto = 1;
  AddRegion(CRect{0, 0, form.width() - 1, form.height() - 1});
  view->ExtractRegionLines();
  EXPECT_TRUE(view->m_FieldList.empty());
  ASSERT_EQ(view->m_ReadAreaList.size(), 3u);
  for (const auto& a : view->m_ReadAreaList) EXPECT_EQ(a->m_nUsedBy, 0u);
}

TEST_F(Extraction, AFailedRegionStaysDrawnAndTheOthersFieldsStay) {
  testkit::FormCanvas form(120.0, 90.0, 200);
  form.box_row(10.0, 10.0, 3, 5.0, 6.0, 2.0, 1);
  OpenForm(form);
  view->m_AutoFrame.setSize = 1;
  view->m_AutoFrame.setAuto = 0;
  view->m_AutoFrame.cnctWidth = 2.0;
  view->m_bPartialExtract = 1;
  AddRegion(CRect{form.px(5.0), form.px(5.0), form.px(40.0), form.px(20.0)});
  // This region covers blank paper, so extraction inside it fails.
  const CRect empty{form.px(5.0), form.px(40.0), form.px(60.0), form.px(80.0)};
  AddRegion(empty);
  view->OnChar(13);
  ASSERT_EQ(boxes.boxes.size(), 1u);
  EXPECT_EQ(boxes.boxes[0].text, "読取り領域の抽出に失敗した枠が存在します。枠の指定範囲を変更してください。");
  // After the failure, partial extraction stays on, only the failed region remains listed, and the
  // field from the good region is kept.
  EXPECT_EQ(view->m_bPartialExtract, 1u);
  ASSERT_EQ(view->m_ExtractList.size(), 1u);
  EXPECT_EQ(view->m_ExtractList.front()->m_rcDots, empty);
  EXPECT_EQ(view->m_FieldList.size(), 1u);
}

TEST_F(Extraction, OverlappingRegionsAskFirst) {
  Open();
  view->m_bPartialExtract = 1;
  // Return with no extraction region shows no box.
  view->OnChar(13);
  EXPECT_TRUE(boxes.boxes.empty()) << "Return with no region does nothing";
  AddRegion(CRect{100, 100, 300, 300});
  // The two regions share only the dot (300, 300), which still counts as an overlap, so Return
  // asks a yes/no question first.
  AddRegion(CRect{300, 300, 400, 400});
  boxes.answer = IDNO;
  view->OnChar(13);
  ASSERT_EQ(boxes.boxes.size(), 1u);
  EXPECT_EQ(boxes.boxes[0].type, MB_YESNO | MB_ICONQUESTION);
  // The No answer leaves partial extraction on and both regions in place.
  EXPECT_EQ(view->m_bPartialExtract, 1u);
  EXPECT_EQ(view->m_ExtractList.size(), 2u);
}

TEST_F(Extraction, ARegionPastTheImageReadsOnlyTheWorkCopy) {
  testkit::FormCanvas form(60.0, 40.0, 200);
  form.box_row(40.0, 25.0, 2, 5.0, 6.0, 2.0, 2);
  OpenForm(form);
  view->m_AutoFrame.setSize = 1;
  view->m_AutoFrame.setAuto = 1;
  // The region extends 500 and 700 dots past the image, yet extraction reads only the work copy
  // and finds the two boxes.
  AddRegion(CRect{0, 0, form.width() + 500, form.height() + 700});
  view->ExtractRegionLines();
  EXPECT_EQ(view->m_ReadAreaList.size(), 2u);
  int count = -1;
  // A rectangle lying wholly to the right of the image gives no frames, and count is overwritten
  // from -1 to 0.
  EXPECT_TRUE(view->ExtractFrames(CRect{form.width() + 10, 0, form.width() + 100, 50}, count).empty());
  EXPECT_EQ(count, 0);
}

}  // namespace
}  // namespace sheetwright
