// Changing the kind of fields and copying settings between fields.
#include <gtest/gtest.h>

#include <algorithm>

#include "Sheetwright/Commands.h"
#include "Sheetwright/SheetwrightView.h"
#include "Sheetwright/tests/fields_helpers.h"
#include "Sheetwright/tests/trace_helpers.h"

namespace sheetwright {
namespace {

// Fixture over a field view. Model finds a frame's model field by the frame's number, and rects_of
// takes a snapshot of a field's rectangles, so two fields can be compared whatever order their
// lists are in.
struct KindChange : testing::FieldView {
  CTBFMT_FIELD* Model(const CFrameRec* frame) { return view->m_Head.head_field_searchNO(frame->m_nNo); }
  // One rectangle as compared across a change: its number, its corners as a CRect and its
  // character count. The defaulted == lets whole vectors be compared with EXPECT_EQ.
  struct RectState {
    uint32_t no;
    CRect dots;
    uint16_t cols;
    bool operator==(const RectState&) const = default;
  };
  static std::vector<RectState> rects_of(const CTBFMT_FIELD& f) {
    std::vector<RectState> out;
    // Walks the list from fld_Get_rectfp through rect_Get_np until null, so a field with no
    // rectangles gives an empty vector.
    for (const CTBFMT_RECT* r = f.fld_Get_rectfp(); r; r = r->rect_Get_np())
      out.push_back({r->rect_Get_no(), {r->rect_Get_leftx(), r->rect_Get_lefty(), r->rect_Get_rightx(), r->rect_Get_righty()},
                     r->rect_Get_cols()});
    // Sorting by number makes the snapshot independent of list order. A field rebuilt with
    // rectangles 3 and 2, in either order, gives the same vector.
    std::sort(out.begin(), out.end(), [](const RectState& a, const RectState& b) { return a.no < b.no; });
    return out;
  }
};

// A field that another field's check expression names is changed to handwritten. No leaves the
// model byte for byte as it was. Yes keeps the name, sequence, frame number, rectangles and
// counts, and replaces the attribute and category.
TEST_F(KindChange, APrintedFieldNamedByAnotherBecomesHandwritten) {
  Open();
  // A third field, made before the target. The count checked after Yes includes it, so that count
  // shows the change replaced the field rather than adding one.
  MakeField(FT_HANK, {Area(10, 300, 100, 340)});
  CFrameRec* frame = MakeField(FT_TANK, {Area(10, 10, 100, 40), Area(120, 10, 200, 40)});
  CFrameRec* checker = MakeField(FT_HANK, {Area(10, 100, 100, 140)});
  CTBFMT_FIELD* old = Model(frame);
  // Rectangle numbers that are not 1 and 2, and character counts.
  ASSERT_EQ(old->fld_rect_delete(1), 0);
  // The deleted first rectangle is made again at the same corners, and fld_rect_creat writes its
  // new number into rno.
  const RECT_POINT p{10, 10, 100, 40};
  CTBFMT_RECT* r = nullptr;
  uint32_t rno = 0;
  ASSERT_EQ(old->fld_rect_creat(&p, 8, 1, 0x10, &r, &rno), 0);
  view->m_ReadAreaList.front()->m_bSelected = 0;
  // The read area over the remade rectangle is pointed at its new number, so each area again names
  // a rectangle of the field. The area check after Yes relies on this.
  for (auto& a : view->m_ReadAreaList)
    if (a->m_rcDots == CRect{10, 10, 100, 40}) a->m_nRectNo = rno;
  // The counts differ, 4 on rectangle 2 and 3 on the remade one, so a swap or reset of counts
  // would change the snapshot.
  ASSERT_EQ(old->fld_rect_searchNO(2)->rect_Put_cols(4), 0);
  ASSERT_EQ(r->rect_Put_cols(3), 0);
  CTBFMT_POST* post = nullptr;
  // The checker's expression names TANK00001, the target's name, which makes the target
  // referenced. After Yes the checker's chksts is expected to read 0.
  ASSERT_EQ(Model(checker)->fld_post_creat("TANK00001 > 0", nullptr, nullptr, nullptr, &post, nullptr), 0);
  // These snapshots are taken before either command runs.
  const std::vector<RectState> rects = rects_of(*old);
  const uint32_t seq = old->fld_Get_seq();
  const std::string before = ModelText();

  // No: nothing changes.
  boxes.answer = IDNO;
  SelectField(frame);
  EXPECT_EQ(view->DoCommand(ID_FIELD_HANK), 1);
  // A single box, the question. Answering No asks nothing more.
  ASSERT_EQ(boxes.boxes.size(), 1u);
  // The error word is checked in two parts. The mask keeps the top four bits and the low 16 bits,
  // and the next line reads bits 16 to 27 on their own.
  EXPECT_EQ(Q4vaGetError() & 0xF000FFFFu, 0x8000611Fu);
  EXPECT_EQ((Q4vaGetError() >> 16) & 0xFFF, 2004u);
  EXPECT_EQ(ModelText(), before);

  // Yes: the place, numbers, rectangles and counts stay; the rest is new.
  boxes.answer = IDYES;
  SelectField(frame);
  EXPECT_EQ(view->DoCommand(ID_FIELD_HANK), 1);
  // Boxes are not cleared between the two runs, so 2 means Yes raised exactly one more.
  EXPECT_EQ(boxes.boxes.size(), 2u);
  // Looking the new field up by the old name shows the name was kept.
  CTBFMT_FIELD* made = view->m_Head.head_field_search("TANK00001");
  ASSERT_NE(made, nullptr);
  // The attribute and category come out new: attr reads 1 and the category flags equal the view's
  // default m_Default.handCat.
  EXPECT_EQ(made->fld_Get_attr(), 1u);
  EXPECT_EQ(made->fld_Get_seq(), seq);
  EXPECT_EQ(made->fld_Get_Catp()->cat_Get_catflg(), view->m_Default.handCat);
  EXPECT_EQ(rects_of(*made), rects);
  EXPECT_EQ(made->fld_Get_rectfp()->rect_Get_type(), 1u);
  // Three fields, the same count as before, so the old field was replaced and not kept beside the
  // new one.
  EXPECT_EQ(view->m_Head.head_Get_fldcnt(), 3u);
  // The frame now carries the new field's number and the new kind, keeps the old name and
  // sequence, and stays selected.
  EXPECT_EQ(frame->m_nNo, made->fld_Get_no());
  EXPECT_EQ(frame->m_nType, FT_HANK);
  EXPECT_EQ(frame->m_strName, "TANK00001");
  EXPECT_EQ(frame->m_nSeq, seq);
  EXPECT_EQ(frame->m_bSelected, 1u);
  // Each area the frame uses must name a rectangle that exists in the new field. This holds only
  // if rectangle numbers survived the change.
  for (const auto& a : view->m_ReadAreaList)
    if (a->m_nUsedBy == frame->m_nNo) {
      EXPECT_NE(made->fld_rect_searchNO(a->m_nRectNo), nullptr);
    }
  EXPECT_EQ(Model(checker)->fld_Get_postcp()->post_Get_chksts(), 0u);
  // The areas still write back into the field.
  EXPECT_EQ(view->UpdateFieldRects(), 0);
  EXPECT_EQ(rects_of(*made), rects);
}

// Two refusals of a kind change, each with one stop box. Each must leave the model, the frame and
// the areas untouched, and the field usable afterwards.
TEST_F(KindChange, RefusalsAndFailuresLeaveTheFieldAsItWas) {
  Open();
  CFrameRec* frame = MakeField(FT_TANK, {Area(10, 10, 100, 40)});
  // status is written into the field's sts, limit becomes the default handwritten character limit,
  // and message is the one box expected.
  struct Case {
    const char* what;
    uint16_t status;
    const char* limit;
    const char* message;
  } cases[] = {
      {"knowledge", 1, "", "ﾌｨｰﾙﾄﾞが知識処理情報で関連付けされているため、記入ﾀｲﾌﾟを変更することはできません。"},
      {"refused default", 0, "あ", "字種限定に無効な文字が指示されています。"},
  };
  for (const Case& c : cases) {
    // Status 1 is the bit the knowledge tests read as the mark of a linked field. The first case
    // is refused on it.
    Model(frame)->fld_Put_sts(c.status);
    // The second case keeps the status clear and sets a default handwritten limit that the change
    // rejects.
    view->m_Default.strHJisyu = c.limit;
    const std::string before = ModelText();
    const uint32_t no = frame->m_nNo;
    // Boxes are cleared each round, so the size check counts only this case's box.
    boxes.boxes.clear();
    SelectField(frame);
    // m_nCurType names the kind to change to. ChangeFieldKind is called directly, without
    // DoCommand, and returns 1 on refusal.
    view->m_nCurType = FT_HANK;
    EXPECT_EQ(view->ChangeFieldKind(), 1) << c.what;
    ASSERT_EQ(boxes.boxes.size(), 1u) << c.what;
    EXPECT_EQ(boxes.boxes[0].text, c.message);
    EXPECT_EQ(ModelText(), before) << c.what;
    EXPECT_EQ(frame->m_nNo, no);
    EXPECT_EQ(frame->m_nType, FT_TANK);
    // Every area still belongs to the original field number, so no area was reassigned.
    for (const auto& a : view->m_ReadAreaList) EXPECT_EQ(a->m_nUsedBy, no) << c.what;
    // The status is cleared so that the next case, and the moves below, see an unmarked field.
    Model(frame)->fld_Put_sts(0);
  }
  // The frame still names a live field: moving and deleting it work.
  SelectField(frame);
  // Moving, writing back and deleting all find the field through the frame's number. They would
  // fail if the frame named a field the refusal had removed.
  view->MoveFieldAreas(frame->m_nNo, 3, 3);
  EXPECT_EQ(view->UpdateFieldRects(), 0);
  view->DeleteSelection();
  EXPECT_EQ(view->m_Head.head_Get_fldcnt(), 0u);
  // The exit code stays 0, so no path that ends the program ran.
  EXPECT_EQ(app.m_nExitCode, 0u);
}

// CopyFieldSettings copies the threshold, attribute and character counts between fields of one
// kind, and refuses across kinds with a box. SameFieldKind decides the kind from type and
// attribute.
TEST_F(KindChange, SettingsCopyWithinAKindOnly) {
  Open();
  CFrameRec* b = MakeField(FT_TANK, {Area(10, 10, 100, 40)});
  CFrameRec* w = MakeField(FT_TANK, {Area(10, 60, 100, 90), Area(120, 60, 200, 90), Area(220, 60, 300, 90)});
  CFrameRec* h = MakeField(FT_HANK, {Area(10, 110, 100, 140)});
  // The attributes 0x04 and 0x20 count as one kind (first case of the table below), so the copy is
  // allowed and overwrites 0x20 with 0x04.
  ASSERT_EQ(Model(b)->fld_Put_attr(0x04), 0);
  ASSERT_EQ(Model(w)->fld_Put_attr(0x20), 0);
  // The source's one rectangle has three characters; the target none.
  CTBFMT_RECT* src = Model(b)->fld_Get_rectfp();
  ASSERT_EQ(src->rect_Put_cols(3), 0);
  // Three characters are made on the source's rectangle, so its charcnt matches its cols of 3.
  for (int i = 0; i < 3; ++i) {
    CTBFMT_CHAR* c = nullptr;
    uint32_t n = 0;
    ASSERT_EQ(src->rect_char_creat(5, "", &c, &n), 0);
  }
  ASSERT_EQ(Model(b)->fld_Put_thres(7), 0);
  // key and ident start at 9 so that the call visibly writes them. A successful copy sets both to
  // 0.
  uint32_t key = 9, ident = 9;
  EXPECT_EQ(view->CopyFieldSettings(b->m_nNo, w->m_nNo, key, ident), 0);
  EXPECT_EQ(key, 0u);
  EXPECT_EQ(ident, 0u);
  EXPECT_EQ(Model(w)->fld_Get_thres(), 7u);
  EXPECT_EQ(Model(w)->fld_Get_attr(), 0x04u);
  // All three target rectangles take the source's single rectangle's count and characters, not
  // only the first one.
  for (const CTBFMT_RECT* r = Model(w)->fld_Get_rectfp(); r; r = r->rect_Get_np()) {
    EXPECT_EQ(r->rect_Get_cols(), 3u);
    EXPECT_EQ(r->rect_Get_charcnt(), 3u);
  }
  EXPECT_TRUE(boxes.boxes.empty());
  // The target is FT_HANK, so the copy returns 1 and shows one box.
  EXPECT_EQ(view->CopyFieldSettings(b->m_nNo, h->m_nNo, key, ident), 1);
  ASSERT_EQ(boxes.boxes.size(), 1u);
  EXPECT_EQ(boxes.boxes[0].text, "ﾌｨｰﾙﾄﾞの種類の異なるﾌｨｰﾙﾄﾞに複写することはできません。");
  // The attribute groups.
  struct Case {
    // The type and attribute of two fields, and whether SameFieldKind must call them one kind.
    uint16_t type_a, attr_a, type_b, attr_b;
    bool same;
  } cases[] = {{1, 0x04, 1, 0x20, true}, {1, 0x10, 1, 0x01, false}, {1, 0x02, 1, 0x02, true},
               {2, 1, 1, 1, false}, {4, 4, 4, 4, true}};
  // Type 1 with 0x04 and 0x20 is one kind; 0x10 with 0x01 is not; equal 0x02 is. Types 2 and 1
  // differ even with the same attribute 1, and type 4 with 4 matches.
  for (const Case& c : cases) {
    // A fresh head for each case, so the names A and B never clash between cases.
    CTBFMT_HEAD head;
    CTBFMT_FIELD *fa = nullptr, *fb = nullptr;
    uint32_t n = 0;
    ASSERT_EQ(head.head_field_creat("A", 0, 0, c.type_a, &fa, &n), 0);
    ASSERT_EQ(head.head_field_creat("B", 0, 0, c.type_b, &fb, &n), 0);
    ASSERT_EQ(fa->fld_Put_attr(c.attr_a), 0);
    ASSERT_EQ(fb->fld_Put_attr(c.attr_b), 0);
    EXPECT_EQ(SameFieldKind(*fa, *fb), c.same) << c.attr_a << " " << c.attr_b;
  }
}

}  // namespace
}  // namespace sheetwright
