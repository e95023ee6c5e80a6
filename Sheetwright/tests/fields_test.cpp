// Fields made from reading areas, their names, defaults and deletion, the
// areas written back after a move, and the failures that must leave the
// definition as it was.
#include <gtest/gtest.h>
#include <tiffio.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <tuple>

#include "Sheetwright/SheetwrightView.h"
#include "Sheetwright/errreport.h"
#include "Sheetwright/tests/box_recorder.h"
#include "Sheetwright/tests/fields_helpers.h"
#include "Sheetwright/tests/trace_helpers.h"
#include "common/VeskShare/basekit.h"
#include "platform/bytes.h"
#include "platform/text.h"
#include "testkit/golden.h"

namespace sheetwright {
namespace {

using testing::FieldView;

// Fixture with nothing of its own; the tests use FieldView's Open, Area, Select, SelectField,
// MakeField and ModelText, its view and app, and the message boxes recorded in boxes.
struct Fields : FieldView {};

// Walks the field's rectangle chain from fld_Get_rectfp through rect_Get_np until it reaches null,
// copying each corner pair in chain order. This lets a test compare the model's stored order
// directly, and a field with no rectangles gives an empty vector.
std::vector<CRect> rects_of(const CTBFMT_FIELD& f) {
  std::vector<CRect> out;
  for (const CTBFMT_RECT* r = f.fld_Get_rectfp(); r; r = r->rect_Get_np())
    out.push_back(CRect{r->rect_Get_leftx(), r->rect_Get_lefty(), r->rect_Get_rightx(), r->rect_Get_righty()});
  return out;
}

TEST_F(Fields, AreasOfTwoRowsBecomeRectanglesInReadingOrder) {
  Open();
  // The centres of the upper row lie 5 dots apart (2 mm is 15 dots at 200
  // dots per inch); the areas are selected in no particular order.
  CFrameRec* lower = Area(50, 300, 90, 340);
  CFrameRec* right = Area(100, 100, 150, 140);
  CFrameRec* left = Area(20, 105, 60, 145);
  // The selection order is lower, right, left, but the rectangle numbers must follow reading
  // order. Left (centre y 125) and right (centre y 120) share a row and sort by left edge, 20
  // before 100. Lower (centre y 320) starts a second row.
  Select({lower, right, left});
  view->m_nCurType = FT_HANK;
  view->CreateField();
  // An empty list means CreateField showed no message box; the first handwritten field is then
  // named HANK00001.
  ASSERT_TRUE(boxes.boxes.empty());
  const CTBFMT_FIELD* f = view->m_Head.head_field_search("HANK00001");
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(rects_of(*f), (std::vector<CRect>{left->m_rcDots, right->m_rcDots, lower->m_rcDots}));
  EXPECT_EQ(left->m_nRectNo, 1u);
  EXPECT_EQ(right->m_nRectNo, 2u);
  EXPECT_EQ(lower->m_nRectNo, 3u);
  // The frame is the union of the areas, selected; the areas are not.
  ASSERT_EQ(view->GetFrameCount(FL_FIELD), 1);
  const CFrameRec& frame = *view->m_FieldList.front();
  // The union takes its left 20 from left, top 100 from right, right 150 from right and bottom 340
  // from lower.
  EXPECT_EQ(frame.m_rcView, (CRect{20, 100, 150, 340}));
  EXPECT_EQ(frame.m_bSelected, 1u);
  // The areas that went into the field are deselected, and the model is marked modified.
  EXPECT_EQ(view->CountSelectedFrames(FL_READAREA), 0);
  EXPECT_EQ(app.m_bModified, 1u);
}

TEST_F(Fields, RowToleranceIsTwoMillimetresInDotsOrInDisplayPixels) {
  Open();
  // The tolerance is 2 mm in dots, 15 at this resolution. Every case below is built on it.
  const int32_t t = view->MmToDotsY(2.0);
  ASSERT_EQ(t, 15);
  struct Case {
    int step;      // zoom step
    int in_view;
    int32_t gap;   // between the two centres
    bool same_row; // the entry further left comes first
  } cases[] = {
      {1, 0, t - 1, true}, {1, 0, t, true}, {1, 0, t + 1, false},
      {3, 1, t / 4 - 1, true}, {3, 1, t / 4, true}, {3, 1, t / 4 + 1, false},
      // Dots are not divided at another zoom.
      {3, 0, t, true},
  };
  // The upper entry's centre is at y 10 and the lower one's is at 10 + gap. A gap up to the
  // tolerance joins one row, so the entry at x 10 sorts first. A larger gap keeps the upper entry
  // at x 100 first. At step 3 in view coordinates the limit is t / 4, which is 15 / 4 = 3 by
  // integer division: gap 3 is one row and gap 4 is two.
  for (const Case& c : cases) {
    view->m_Image.SetZoomStep(c.step);
    AREA_ENTRY e[2];
    e[0].rect = CRect{100, 0, 140, 20};
    e[1].rect = CRect{10, c.gap, 50, 20 + c.gap};
    // The last argument says the rectangles are in display pixels, not dots.
    view->SortAreasReadingOrder(e, 2, c.in_view);
    EXPECT_EQ(e[0].rect.left, c.same_row ? 10 : 100) << "gap " << c.gap << " in view " << c.in_view;
    // The same rule over the proposals of the region settings.
    AUTO_FIELD_REC a[2];
    a[0].rect = CRect{100, 0, 140, 20};
    a[0].no = 1;
    a[1].rect = CRect{10, c.gap, 50, 20 + c.gap};
    a[1].no = 2;
    // The same overload name takes AUTO_FIELD_REC, and the outcome is read through each record's
    // number rather than its rectangle.
    view->SortAreasReadingOrder(a, 2, c.in_view);
    EXPECT_EQ(a[0].no, c.same_row ? 2 : 1);
  }
}

TEST_F(Fields, CellsWithinTwoMillimetresShareARowByLeftSide) {
  Open();
  const int32_t t = view->MmToDotsY(2.0);
  AUTO_CELL_REC c[3];
  c[0] = {1, CRect{300, 100, 340, 120}};          // centre 110
  c[1] = {2, CRect{10, 100 + t, 50, 120 + t}};    // exactly t lower
  c[2] = {3, CRect{5, 0, 45, 20}};                // the row above
  // Centres are 110 for cell 1, 110 + t for cell 2 and 10 for cell 3. Cell 3 forms the upper row
  // alone. Cells 1 and 2 lie exactly t apart, which still counts as one row, and sort by left
  // edge, 10 before 300. The order is therefore 3, 2, 1.
  view->SortCellsReadingOrder(c, 3);
  EXPECT_EQ(c[0].no, 3);
  EXPECT_EQ(c[1].no, 2);
  EXPECT_EQ(c[2].no, 1);
}

// What each field command gives on a fresh view with the shipped defaults.
TEST_F(Fields, EachFieldCommandGivesItsKindAndDefaults) {
  Open();
  const DefaultFieldSettings& d = view->m_Default;
  struct Case {
    uint32_t kind;
    const char* name;
    uint16_t type, attr, rect_type;
    uint32_t categories;
    uint16_t font, thres, pp;
  } cases[] = {
      // The handwritten entry type replaces the two low bits.
      {FT_HANK, "HANK00001", 1, 1, static_cast<uint16_t>((1 & ~3) | (d.handCuttype & 3)), d.handCat, 0, 5, 0},
      // The printed attribute and type take their bits from the defaults.
      {FT_TANK, "TANK00001", 1, static_cast<uint16_t>((0x10 & ~0x3C) | (d.typeAttr & 0x3C)),
       static_cast<uint16_t>((8 & ~0x10C) | (d.typeCuttype & 0x10C)), d.typeCat, d.typeWtafont, 5, 0},
      {FT_HJPN, "HJPN00001", 1, 2, static_cast<uint16_t>((0x10 & ~0x30) | (d.jpnCuttype & 0x30)), d.jpnCat, 0, 5, 0},
      {FT_MARK, "MARK00001", 2, 1, 1, 0, 0, 5, 0},
      {FT_IMAG, "IMAG00001", 4, 4, 0x8000, 0, 0, 5, 0},
  };
  // Each command gets its own area 60 dots below the last. The names all end in 00001 because each
  // kind counts separately.
  int n = 0;
  for (const Case& c : cases) {
    CFrameRec* a = Area(10, 10 + 60 * n, 200, 50 + 60 * n);
    Select({a});
    view->m_nCurType = c.kind;
    view->CreateField();
    // The streamed text is evaluated only when the assertion fails, that is, only when a box
    // exists to index.
    ASSERT_TRUE(boxes.boxes.empty()) << c.name << ": " << boxes.boxes[0].text;
    CTBFMT_FIELD* f = view->m_Head.head_field_search(c.name);
    ASSERT_NE(f, nullptr) << c.name;
    EXPECT_EQ(f->fld_Get_type(), c.type) << c.name;
    EXPECT_EQ(f->fld_Get_attr(), c.attr) << c.name;
    EXPECT_EQ(f->fld_Get_thres(), c.thres) << c.name;
    ASSERT_NE(f->fld_Get_dcvfcp(), nullptr) << c.name;
    const CTBFMT_RECT* r = f->fld_Get_rectfp();
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->rect_Get_type(), c.rect_type) << c.name;
    if (c.kind == FT_TANK) {
      EXPECT_EQ(r->rect_Get_wtafont(), c.font);
    }
    // Category flags are checked only for fields of type 1.
    if (c.type == 1) {
      EXPECT_EQ(f->fld_Get_Catp()->cat_Get_catflg(), c.categories) << c.name;
    }
    if (c.kind == FT_IMAG) {
      EXPECT_EQ(r->rect_Get_pp(), c.pp);
    }
    if (c.kind == FT_MARK) {
      EXPECT_EQ(f->fld_Get_markcnt(), 1u);
      EXPECT_STREQ(static_cast<const char*>(r->rect_Get_constmarkon()), "1");
    }
    // Each area records the field number and the rectangle number it became. The field frames
    // themselves carry zeros in both.
    EXPECT_EQ(a->m_nUsedBy, f->fld_Get_no());
    EXPECT_EQ(a->m_nRectNo, r->rect_Get_no());
    ++n;
  }
  // The frames, in the order they were made.
  struct Row {
    uint32_t type, no;
    const char* name;
    uint32_t seq;
    CRect dots;
  } rows[] = {
      {FT_HANK, 1, "HANK00001", 1, {10, 10, 200, 50}},   {FT_TANK, 2, "TANK00001", 2, {10, 70, 200, 110}},
      {FT_HJPN, 3, "HJPN00001", 3, {10, 130, 200, 170}}, {FT_MARK, 4, "MARK00001", 4, {10, 190, 200, 230}},
      {FT_IMAG, 5, "IMAG00001", 5, {10, 250, 200, 290}},
  };
  // Frames are numbered and sequenced 1 to 5 in creation order, one per command.
  ASSERT_EQ(view->GetFrameCount(FL_FIELD), 5);
  auto it = view->m_FieldList.begin();
  for (const Row& row : rows) {
    const CFrameRec& f = **it++;
    EXPECT_EQ(f.m_nType, row.type) << row.name;
    EXPECT_EQ(f.m_nNo, row.no) << row.name;
    EXPECT_EQ(f.m_strName, row.name);
    EXPECT_EQ(f.m_nSeq, row.seq) << row.name;
    EXPECT_EQ(f.m_nRectNo, 0u);
    EXPECT_EQ(f.m_nUsedBy, 0u);
    EXPECT_EQ(f.m_bKeyField, 0u);
    EXPECT_EQ(f.m_bIdentField, 0u);
    EXPECT_EQ(f.m_rcDots, row.dots) << row.name;
    EXPECT_EQ(f.m_rcView, row.dots) << row.name;  // divisor 1
  }
}

TEST_F(Fields, ImageAreasEachBecomeAFieldWithItsFrame) {
  Open();
  std::vector<CFrameRec*> areas = {Area(10, 200, 60, 240), Area(10, 10, 60, 50), Area(100, 10, 160, 50)};
  Select(areas);
  view->m_nCurType = FT_IMAG;
  // Each image area becomes a field of its own. The fields are named in reading order, not
  // selection order: areas[1] and areas[2] share the top row by left edge, and areas[0] comes
  // last.
  view->CreateField();
  ASSERT_EQ(view->GetFrameCount(FL_FIELD), 3);
  const char* names[] = {"IMAG00001", "IMAG00002", "IMAG00003"};
  const CRect dots[] = {areas[1]->m_rcDots, areas[2]->m_rcDots, areas[0]->m_rcDots};
  auto it = view->m_FieldList.begin();
  for (int i = 0; i < 3; ++i, ++it) {
    EXPECT_EQ((*it)->m_strName, names[i]);
    EXPECT_EQ((*it)->m_rcDots, dots[i]);
    EXPECT_EQ((*it)->m_nType, FT_IMAG);
    ASSERT_NE(view->m_Head.head_field_search(names[i]), nullptr);
  }
  EXPECT_EQ(view->CountSelectedFrames(FL_READAREA), 0);
}

TEST_F(Fields, TwelveMarkAreasCountOneToNineZeroOneTwo) {
  Open();
  std::vector<CFrameRec*> areas;
  for (int i = 0; i < 12; ++i) areas.push_back(Area(10 + 50 * i, 10, 40 + 50 * i, 40));
  Select(areas);
  view->m_nCurType = FT_MARK;
  // All twelve mark areas become one field. The rectangles' mark values run 1 to 9, then 0, then 1
  // and 2, so the digit after 9 is 0 and the cycle restarts.
  view->CreateField();
  const CTBFMT_FIELD* f = view->m_Head.head_field_search("MARK00001");
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(f->fld_Get_markcnt(), 12u);
  std::string marks;
  for (const CTBFMT_RECT* r = f->fld_Get_rectfp(); r; r = r->rect_Get_np()) marks += static_cast<const char*>(r->rect_Get_constmarkon());
  EXPECT_EQ(marks, "123456789012");
}

TEST_F(Fields, MarkRejectAndImagePreprocessingDefaults) {
  Open();
  struct Case {
    uint32_t kind, setting;
    uint16_t thres, pp;
  } cases[] = {{FT_MARK, 1, 0, 0}, {FT_MARK, 0, 5, 0}, {FT_MARK, 2, 5, 0}, {FT_IMAG, 1, 5, 1}, {FT_IMAG, 0, 5, 0}};
  int n = 0;
  for (const Case& c : cases) {
    // Both defaults are set from one value, so each case can read whichever one its kind uses.
    view->m_Default.markReject = view->m_Default.imgPre = c.setting;
    // Each case places its pair 100 dots lower than the last.
    std::vector<CFrameRec*> areas = {Area(10, 10 + 100 * n, 40, 40 + 100 * n), Area(60, 10 + 100 * n, 90, 40 + 100 * n)};
    Select(areas);
    view->m_nCurType = c.kind;
    view->CreateField();
    ++n;
    // The field is found through the area's m_nUsedBy, so the test need not know which default
    // name it received.
    const CTBFMT_FIELD* f = view->m_Head.head_field_searchNO(areas[0]->m_nUsedBy);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->fld_Get_thres(), c.thres) << c.kind << " " << c.setting;
    if (c.kind == FT_IMAG) {
      EXPECT_EQ(f->fld_Get_rectfp()->rect_Get_pp(), c.pp);
      for (CFrameRec* a : areas) EXPECT_EQ(a->m_nPpElm, c.pp) << "image setting " << c.setting;
    }
  }
}

TEST_F(Fields, DefaultNamesRunOnAndPassOverTakenNames) {
  Open();
  // Counter slot 0 serves HANK names. 9998 and 9999 are used, and then the counter wraps to 00001.
  view->m_nNameCounter[0] = 9998;
  EXPECT_EQ(view->MakeDefaultFieldName(FT_HANK), "HANK09998");
  EXPECT_EQ(view->MakeDefaultFieldName(FT_HANK), "HANK09999");
  EXPECT_EQ(view->MakeDefaultFieldName(FT_HANK), "HANK00001");
  // With HANK00001 taken the counter runs on to the next free name.
  CTBFMT_FIELD* f = nullptr;
  uint32_t no = 0;
  // head_field_creat returns 0 on success and fills in the field pointer and number.
  ASSERT_EQ(view->m_Head.head_field_creat("HANK00001", 0, 0, 1, &f, &no), 0);
  view->m_nNameCounter[0] = 9999;
  // The counter wraps past 9999 again, finds 00001 taken and moves on to 00002.
  EXPECT_EQ(view->MakeDefaultFieldName(FT_HANK), "HANK09999");
  EXPECT_EQ(view->MakeDefaultFieldName(FT_HANK), "HANK00002");
  // Each kind counts on its own.
  EXPECT_EQ(view->MakeDefaultFieldName(FT_TJPN), "TJPN00001");
  EXPECT_EQ(view->MakeDefaultFieldName(FT_IMAG), "IMAG00001");
}

TEST_F(Fields, TwoSelectedAreasWithOneRectangleBothBecomeTheFields) {
  Open();
  CFrameRec* a = Area(10, 10, 60, 40);
  CFrameRec* b = Area(10, 10, 60, 40);
  // Both areas are flagged as selected directly, even though their rectangles are identical.
  a->m_bSelected = b->m_bSelected = 1;
  view->m_nCurType = FT_HANK;
  view->CreateField();
  const CTBFMT_FIELD* f = view->m_Head.head_field_search("HANK00001");
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(a->m_nUsedBy, f->fld_Get_no());
  EXPECT_EQ(b->m_nUsedBy, f->fld_Get_no());
  // Duplicate areas are not merged; each gets its own rectangle in the field.
  EXPECT_NE(a->m_nRectNo, b->m_nRectNo);
}

TEST_F(Fields, TheFieldPastTheLimitTakesBackTheWholeCall) {
  Open();
  // These 959 fields, made straight in the model, fill the count, so the call's first image field
  // is the 960th.
  for (int i = 0; i < 959; ++i) {
    CTBFMT_FIELD* f = nullptr;
    uint32_t no = 0;
    const std::string name = "F" + std::to_string(i);
    ASSERT_EQ(view->m_Head.head_field_creat(name.c_str(), 0, 0, 1, &f, &no), 0);
  }
  const std::string before = ModelText();
  std::vector<CFrameRec*> areas = {Area(10, 10, 60, 40), Area(100, 10, 160, 40), Area(200, 10, 260, 40)};
  Select(areas);
  view->m_nCurType = FT_IMAG;
  view->CreateField();
  // The second field would be the 961st.
  ASSERT_EQ(boxes.boxes.size(), 1u);
  // The trace record for the refusal carries the refused name at byte 8.
  const uint8_t* rec = testing::find_trace_record(1891, 26);
  ASSERT_NE(rec, nullptr);
  EXPECT_EQ(plat::get_le16(rec + 4), 5u);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(rec + 8)), "IMAG00002");
  // The whole call is rolled back. The first field made in it leaves no frame, no area stays used
  // and the model text is unchanged.
  EXPECT_EQ(view->GetFrameCount(FL_FIELD), 0);
  for (CFrameRec* a : areas) EXPECT_EQ(a->m_nUsedBy, 0u);
  EXPECT_EQ(ModelText(), before);
  EXPECT_EQ(app.m_nExitCode, 0u);
}

// Refusals after the field was made take it back: no field without a frame.
TEST_F(Fields, ARefusedStepLeavesTheDefinitionAsItWas) {
  Open();
  const std::string before = ModelText();
  struct Case {
    const char* what;
    uint16_t chars;
    const char* limit;
    const char* message;  // null: the model's own
  } cases[] = {
      {"137 characters", 137, "", nullptr},
      {"hiragana limit", 0, "あいう", "字種限定に無効な文字が指示されています。"},
  };
  for (const Case& c : cases) {
    boxes.boxes.clear();
    // The hiragana limit string is read as a default when the field is made.
    view->m_Default.strHJisyu = c.limit;
    CFrameRec* a = Area(10, 10, 300, 40);
    Select({a});
    uint32_t no = 0, seq = 0, key = 0, ident = 0;
    std::string name;
    // MakeFieldsFromAreas returns 1 here even though it was refused. The outputs are the number,
    // name, sequence and key and ident flags.
    EXPECT_EQ(view->MakeFieldsFromAreas(FT_HANK, c.chars, 0, no, name, seq, key, ident), 1) << c.what;
    ASSERT_EQ(boxes.boxes.size(), 1u) << c.what;
    if (c.message) {
      EXPECT_EQ(boxes.boxes[0].text, c.message);
    }
    EXPECT_EQ(ModelText(), before) << c.what;
    // The loop also covers areas left over from earlier cases, so none of them may stay used.
    for (const auto& area : view->m_ReadAreaList) EXPECT_EQ(area->m_nUsedBy, 0u) << c.what;
    EXPECT_EQ(app.m_nExitCode, 0u);
  }
}

TEST_F(Fields, KnowledgeLinkedFieldsAreNotDeleted) {
  Open();
  CFrameRec* frame = MakeField(FT_HANK, {Area(10, 10, 100, 40)});
  // Setting status 1 on the model field is what marks it as linked.
  view->m_Head.head_field_searchNO(frame->m_nNo)->fld_Put_sts(1);
  const std::string before = ModelText();
  SelectField(frame);
  view->DeleteSelection();
  ASSERT_EQ(boxes.boxes.size(), 1u);
  // The deletion is refused with this text, and nothing changes in the model or the frames.
  EXPECT_EQ(boxes.boxes[0].text, "ﾌｨｰﾙﾄﾞが知識処理情報で関連付けされているため、削除することはできません。");
  EXPECT_EQ(ModelText(), before);
  EXPECT_EQ(view->GetFrameCount(FL_FIELD), 1);
}

TEST_F(Fields, DeletingNamedFieldsSwitchesOffTheChecksThatNameThem) {
  Open();
  CFrameRec* a = MakeField(FT_HANK, {Area(10, 10, 100, 40)});
  CFrameRec* b = MakeField(FT_HANK, {Area(10, 60, 100, 90)});
  CFrameRec* c = MakeField(FT_HANK, {Area(10, 110, 100, 140)});
  CTBFMT_FIELD* checker = view->m_Head.head_field_searchNO(c->m_nNo);
  CTBFMT_POST* post = nullptr;
  // The check on the third field names the first two. fld_Chk_postchk confirms that the first is
  // named.
  ASSERT_EQ(checker->fld_post_creat("HANK00001 > HANK00002", nullptr, nullptr, nullptr, &post, nullptr), 0);
  ASSERT_NE(view->m_Head.head_field_searchNO(a->m_nNo)->fld_Chk_postchk(1), 0);
  // No keeps everything.
  boxes.answer = IDNO;
  SelectField(a);
  view->m_bAddToSelection = 1;
  view->SelectFieldByRect(b->m_rcView);
  // Answering No still returns 1, with the question as the only box. The check stays on and all
  // three fields remain.
  EXPECT_EQ(view->DeleteSelectedFieldsAsk(), 1);
  EXPECT_EQ(boxes.boxes.size(), 1u);
  EXPECT_EQ(checker->fld_Get_postcp()->post_Get_chksts(), 1u);
  EXPECT_EQ(view->m_Head.head_Get_fldcnt(), 3u);
  // With No answered, region deletion returns 0, keeps the three frames and leaves no field frame
  // selected.
  EXPECT_EQ(view->DeleteAllFieldsForRegion(), 0);
  EXPECT_EQ(view->GetFrameCount(FL_FIELD), 3);
  EXPECT_EQ(view->CountSelectedFrames(FL_FIELD), 0);
  // Yes deletes both and switches the references off.
  boxes.answer = IDYES;
  SelectField(a);
  view->m_bAddToSelection = 1;
  view->SelectFieldByRect(b->m_rcView);
  const uint32_t freed = a->m_nNo;
  // Yes removes both selected fields. The survivor is renumbered to sequence 1, no area still
  // points at the freed number, and the check naming them is switched off.
  view->DeleteSelection();
  EXPECT_EQ(view->m_Head.head_Get_fldcnt(), 1u);
  ASSERT_EQ(view->GetFrameCount(FL_FIELD), 1);
  EXPECT_EQ(view->m_FieldList.front()->m_nNo, c->m_nNo);
  EXPECT_EQ(view->m_FieldList.front()->m_nSeq, 1u);
  for (const auto& area : view->m_ReadAreaList) EXPECT_NE(area->m_nUsedBy, freed);
  EXPECT_EQ(checker->fld_Get_postcp()->post_Get_chksts(), 0u) << "the check that named them is switched off";
  // With no field left the region deletion has nothing to ask.
  boxes.boxes.clear();
  // The first call deletes the last field. The second finds none, returns 1 and shows no box.
  EXPECT_EQ(view->DeleteAllFieldsForRegion(), 1);
  EXPECT_EQ(view->GetFrameCount(FL_FIELD), 0);
  EXPECT_EQ(view->DeleteAllFieldsForRegion(), 1);
  EXPECT_TRUE(boxes.boxes.empty());
}

TEST_F(Fields, MovedAreasAreWrittenBackInDots) {
  Open();
  // At zoom step 2 one display pixel is two dots, as the write-back below shows.
  view->m_Image.SetZoomStep(2);
  CFrameRec* frame = MakeField(FT_HANK, {Area(20, 20, 100, 60), Area(120, 20, 200, 60)});
  SelectField(frame);
  // The first area's dots (20,20,100,60) show as (10,10,50,30). A move of (5,-3) makes that
  // (15,7,55,27), which is written back as dots (30,14,110,54).
  view->MoveFieldAreas(frame->m_nNo, 5, -3);
  EXPECT_EQ(view->UpdateFieldRects(), 0);
  const CTBFMT_FIELD* f = view->m_Head.head_field_searchNO(frame->m_nNo);
  for (const auto& a : view->m_ReadAreaList) {
    const CTBFMT_RECT* r = f->fld_rect_searchNO(a->m_nRectNo);
    ASSERT_NE(r, nullptr);
    const CRect v = a->m_rcView;
    EXPECT_EQ((CRect{r->rect_Get_leftx(), r->rect_Get_lefty(), r->rect_Get_rightx(), r->rect_Get_righty()}),
              (CRect{2 * v.left, 2 * v.top, 2 * v.right, 2 * v.bottom}));
  }
  EXPECT_EQ(view->m_ReadAreaList.front()->m_rcView, (CRect{15, 7, 55, 27}));
}

TEST_F(Fields, FrameOrderFollowsTheModelAndSkipsLostFields) {
  Open();
  CFrameRec* a = MakeField(FT_HANK, {Area(10, 10, 100, 40)});
  CFrameRec* b = MakeField(FT_HANK, {Area(10, 60, 100, 90)});
  CTBFMT_FIELD* fb = view->m_Head.head_field_searchNO(b->m_nNo);
  // Moving b to sequence 1 and deleting a straight in the model leaves a's frame without a field.
  ASSERT_EQ(view->m_Head.head_field_reseq(fb, 1), 0);
  const uint32_t lost = a->m_nNo;
  ASSERT_EQ(view->m_Head.head_field_delete(lost), 0);
  a->m_nSeq = 7;
  // RefreshFrameOrder copies b's sequence from the model and leaves the lost field's frame at 7.
  view->RefreshFrameOrder();
  EXPECT_EQ(b->m_nSeq, 1u);
  EXPECT_EQ(a->m_nSeq, 7u);
}

}  // namespace
}  // namespace sheetwright

namespace sheetwright {
namespace {

struct AutoFields : testing::FieldView {
  // An area as the region settings add it: used by its proposal's number.
  CFrameRec* ProposalArea(uint16_t no, const CRect& r) {
    CFrameRec* a = Area(r.left, r.top, r.right, r.bottom);
    // The number ties the area to the AUTO_FIELD_REC and AUTO_CELL_REC entries that carry the same
    // number.
    a->m_nUsedBy = no;
    return a;
  }
};

TEST_F(AutoFields, ProposalsBecomeFieldsOfTheSettingsKinds) {
  Open();
  view->m_AutoFrame.allAtr = 3;
  view->m_AutoFrame.blkAtr = 1;
  AUTO_FIELD_REC fields[3];
  fields[0] = {1, 0, 3, 0, {10, 10, 200, 40}};
  fields[1] = {2, 0, 2, 0, {10, 60, 200, 90}};
  fields[2] = {3, 0, 4, 0, {10, 110, 200, 140}};
  AUTO_CELL_REC cells[] = {{1, {10, 10, 200, 40}}, {2, {10, 60, 100, 90}}, {2, {110, 60, 200, 90}},
                           {3, {10, 110, 40, 140}}};
  for (const AUTO_CELL_REC& c : cells) ProposalArea(c.no, c.rect);
  // With allAtr 3 and blkAtr 1, the third members 3, 2 and 4 give TJPN, TANK and MARK fields.
  // Proposal 2 has two cells, so its field gets two rectangles.
  view->CreateAutoFields(fields, 3, cells, 4);
  ASSERT_TRUE(boxes.boxes.empty()) << boxes.boxes[0].text;
  ASSERT_EQ(view->GetFrameCount(FL_FIELD), 3);
  const uint32_t kinds[] = {FT_TJPN, FT_TANK, FT_MARK};
  auto it = view->m_FieldList.begin();
  for (int i = 0; i < 3; ++i, ++it) {
    EXPECT_EQ((*it)->m_nType, kinds[i]);
    EXPECT_EQ((*it)->m_rcDots, fields[i].rect);
  }
  // The printed Japanese field takes the printed Japanese defaults.
  CTBFMT_FIELD* tjpn = view->m_Head.head_field_search("TJPN00001");
  ASSERT_NE(tjpn, nullptr);
  EXPECT_EQ(tjpn->fld_Get_Catp()->cat_Get_catflg(), 0xFE000000u);
  const CTBFMT_DCVF* d = tjpn->fld_Get_dcvfcp();
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(d->dcvf_Get_udic(), 1u);
  EXPECT_EQ(d->dcvf_Get_lang(), 1u);
  EXPECT_EQ(d->dcvf_Get_lform(), view->m_Default.typeJpnLineForm);
  EXPECT_EQ(view->m_Head.head_field_search("TANK00001")->fld_Get_rectcnt(), 2u);
  // Every proposal area ends up as a rectangle of its field.
  for (const auto& a : view->m_ReadAreaList) EXPECT_NE(a->m_nRectNo, 0u);
}

TEST_F(AutoFields, ARefusedProposalStopsAndFreesTheRest) {
  Open();
  CFrameRec* existing = MakeField(FT_HANK, {Area(10, 300, 100, 340)});
  ASSERT_EQ(existing->m_nNo, 1u);
  const std::string before = ModelText();
  // 137 characters are more than a field holds; the second proposal's
  // number is that of the existing field.
  AUTO_FIELD_REC fields[2];
  fields[0] = {1, 137, 1, 0, {10, 10, 400, 40}};
  fields[1] = {2, 0, 1, 0, {10, 60, 100, 90}};
  AUTO_CELL_REC cells[] = {{1, {10, 10, 400, 40}}, {2, {10, 60, 100, 90}}};
  CFrameRec* a = ProposalArea(1, cells[0].rect);
  CFrameRec* b = ProposalArea(2, cells[1].rect);
  // The first proposal is refused, so none is made. The model is left as it was and both proposal
  // areas are freed.
  view->CreateAutoFields(fields, 2, cells, 2);
  ASSERT_EQ(boxes.boxes.size(), 1u);
  EXPECT_EQ(ModelText(), before);
  EXPECT_EQ(view->GetFrameCount(FL_FIELD), 1);
  EXPECT_EQ(a->m_nUsedBy, 0u);
  EXPECT_EQ(b->m_nUsedBy, 0u);
  // Moving the existing field touches only its own area.
  SelectField(existing);
  // The moved field's write-back succeeds with the freed proposal areas present.
  view->MoveFieldAreas(existing->m_nNo, 2, 2);
  EXPECT_EQ(view->UpdateFieldRects(), 0);
  EXPECT_EQ(app.m_nExitCode, 0u);
}

}  // namespace
}  // namespace sheetwright

namespace sheetwright {
namespace {

struct FieldsText : testing::FieldView {};

TEST_F(FieldsText, TheDefinitionTextOfMadeFieldsAndItsOpenAgain) {
  Open();
  MakeField(FT_HANK, {Area(20, 20, 120, 60), Area(130, 20, 230, 60)});
  MakeField(FT_TANK, {Area(20, 80, 300, 120)});
  MakeField(FT_HJPN, {Area(20, 140, 300, 180)});
  MakeField(FT_MARK, {Area(20, 200, 60, 240), Area(80, 200, 120, 240), Area(140, 200, 180, 240)});
  Select({Area(20, 260, 200, 320), Area(220, 260, 400, 320)});
  view->m_nCurType = FT_IMAG;
  view->CreateField();
  // This area belongs to no field, so it is left out of the text and missing after reopening.
  Area(500, 500, 600, 560);  // a free area is no part of the definition
  const std::string text = ModelText();
  EXPECT_TRUE(testkit::matches_golden(std::string(SHEETWRIGHT_TEST_DATA) + "/fields.lyt", text));

  // Opened again, the definition gives the same areas and frames. Forms
  // told apart by their edges need no positioning dictionary.
  ASSERT_EQ(view->m_Head.head_fsht_creat(2, 2, nullptr), 0);
  CTBFMT_EXTR* extr = nullptr;
  // Before the model is written for reopening, it gets the sheet and extraction records; the test
  // does not explain their parameter values.
  ASSERT_EQ(view->m_Head.head_extr_creat(2, 2, 1, 1, 8192, 1, 1, 600, 600, 0, 0, 0, 0, &extr), 0);
  ASSERT_EQ(view->m_Head.head_Make_Text_Detail((dir + "/form.lyt").c_str()), 0);
  CSheetwrightApp again_app;
  again_app.m_CommandArgs = {dir + "/form.tif", dir + "/form.lyt", dir + "/form.skl"};
  auto again = std::make_unique<CSheetwrightView>(again_app, host);
  again->m_pMatcher = &testing::Quiet();
  // The second view reads back the image, definition and skeleton paths from its command
  // arguments.
  again->OnInitialUpdate();
  // On failure the box text is converted from Shift JIS so that it prints readably.
  ASSERT_TRUE(boxes.boxes.empty()) << plat::sjis_to_utf8(boxes.boxes[0].text);
  again->m_Image.SetZoomStep(1);
  again->SetViewRects(FL_READAREA);
  again->SetViewRects(FL_FIELD);
  struct Frame {
    uint32_t no, seq, type, rect_no, used_by;
    std::string name;
    CRect dots, view;
    bool operator==(const Frame&) const = default;
  };
  // Sorting by used_by, rect_no and number makes the comparison independent of list order. For
  // read areas, only used ones are compared and their own numbers are zeroed.
  auto frames = [](const CSheetwrightView::FrameList& l, bool used_only) {
    std::vector<Frame> out;
    for (const auto& f : l)
      if (!used_only || f->m_nUsedBy != 0)
        // An area's own number is not its field's business.
        out.push_back({used_only ? 0 : f->m_nNo, f->m_nSeq, f->m_nType, f->m_nRectNo, f->m_nUsedBy, f->m_strName,
                       f->m_rcDots, f->m_rcView});
    std::sort(out.begin(), out.end(), [](const Frame& a, const Frame& b) {
      return std::tie(a.used_by, a.rect_no, a.no) < std::tie(b.used_by, b.rect_no, b.no);
    });
    return out;
  };
  EXPECT_EQ(frames(again->m_FieldList, false), frames(view->m_FieldList, false));
  EXPECT_EQ(frames(again->m_ReadAreaList, true), frames(view->m_ReadAreaList, true));
  // The reopened view has one area fewer, the free area added above.
  EXPECT_EQ(again->GetFrameCount(FL_READAREA), view->GetFrameCount(FL_READAREA) - 1);
}

}  // namespace
}  // namespace sheetwright
