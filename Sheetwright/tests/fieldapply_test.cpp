// Applying the field property sheet after OK, without a display: the
// sheet is answered through the dialog hook, which edits the pages as an
// operator would, and the definition is compared as the writer puts it.
#include <gtest/gtest.h>
#include <tiffio.h>

#include <fstream>
#include <functional>
#include <sstream>

#include "Sheetwright/Commands.h"
#include "Sheetwright/SheetwrightView.h"
#include "Sheetwright/dialogs.h"
#include "Sheetwright/errreport.h"
#include "Sheetwright/tests/box_recorder.h"
#include "Sheetwright/tests/fields_helpers.h"
#include "Sheetwright/tests/matcher_helpers.h"
#include "Sheetwright/tests/trace_helpers.h"
#include "testkit/imagefiles.h"
#include "testkit/sandbox.h"

namespace sheetwright {
namespace {

// What the sheet came back with.
struct Returned {
  // Stays 0 if the handler never ran; page keeps -1 and focus and select keep 0 unless the sheet
  // is shown a second time, because Run records them only on a later showing.
  int shown = 0;
  int32_t page = -1;
  uint32_t focus = 0, select = 0;
};

// Counts close requests in `closes`; refusal cases expect 0, and a field deleted while the sheet
// is shown expects 1.
struct Apply : testing::DefinitionView {
  int closes = 0;

  void SetUp() override {
    // The handler is installed before the layout opens, so a close requested while loading is
    // counted too.
    SetCloseRequestHandler([this] { ++closes; });
    ASSERT_NO_FATAL_FAILURE(testing::OpenOverBlankPage(app, host, view, dir, "apply",
                                                       std::string(SHEETWRIGHT_TEST_DATA) + "/fieldapply.lyt"));
    // Any box recorded while opening fails the fixture, with the first box's text and the error
    // file written beside the layout.
    if (!boxes.boxes.empty()) {
      std::ifstream err(dir + "/apply.err", std::ios::binary);
      std::stringstream text;
      text << err.rdbuf();
      FAIL() << boxes.boxes[0].text << text.str();
    }
    // Every case below selects fields by name from this fixture, so a changed layout is caught
    // here rather than as a confusing failure in a case.
    ASSERT_EQ(view->m_FieldList.size(), 12u);
  }
  // A fresh view over the fixture for the next case of a table.
  void Reopen() {
    // A case may leave boxes, a non-default answer and close counts behind, so all three are reset
    // before the next case opens.
    boxes.boxes.clear();
    boxes.answer = IDOK;
    closes = 0;
    // The old view is destroyed before SetUp so that OpenOverBlankPage builds a new one over a
    // fresh copy of the fixture.
    view.reset();
    SetUp();
  }
  void TearDown() override {
    // Both handlers capture this fixture, so they are cleared to stop a later test from calling
    // into it.
    SetDialogHandler(nullptr);
    SetCloseRequestHandler(nullptr);
  }

  // Runs the sheet over the selection: `edit` fills the pages on the first
  // showing and OK is pressed; a second showing is noted and cancelled.
  // `before` receives the definition as the sheet was first shown.
  Returned Run(const std::function<void(CFieldPropSheet&)>& edit, std::string* before = nullptr) {
    // r is captured by reference, so the handler is removed before Run returns and never touches
    // it afterwards.
    Returned r;
    SetDialogHandler([&](const DialogRequest& req) {
      CFieldPropSheet* s = req.Record<CFieldPropSheet>();
      // ShowFieldProperties shows the sheet again after a refusal, so `shown` is 1 for an accepted
      // apply and 2 for a refused one.
      if (++r.shown == 1) {
        // The snapshot is taken inside the handler, after the sheet has loaded the selection and
        // before `edit` changes anything, so a refusal must put the text back to exactly this.
        if (before) *before = DefinitionText();
        edit(*s);
        return IDOK;
      }
      // On the second showing, the page, focus and selection are the ones the refusal asked for.
      r.page = s->m_nPage;
      r.focus = req.focus;
      r.select = req.select;
      // Cancel ends the second showing, so a refusal loop stops after one round.
      return IDCANCEL;
    });
    view->ShowFieldProperties();
    SetDialogHandler(nullptr);
    return r;
  }

  // Reads the category flags of the field's own category record, not those of its rectangles'
  // character records.
  uint32_t Flags(const char* name) { return Field(name).fld_Get_constCatp()->cat_Get_catflg(); }
  std::string Text(const String& s) { return std::string(static_cast<const char*>(s)); }
};

// ---------------------------------------------------------------------------
// What an accepted apply writes.

TEST_F(Apply, AcceptedChangesReachTheModel) {
  struct Case {
    const char* what;
    std::function<void(Apply&)> select;
    std::function<void(CFieldPropSheet&)> edit;
    std::function<void(Apply&)> check;
  };
  const Case cases[] = {
      {"digits on, letters mixed, over several fields", [](Apply& t) { t.SelectFields({"三枠", "乙"}); },
       [](CFieldPropSheet& s) {
         // 三枠 has letters and 乙 does not, so the letters box loads as 2, the mixed state.
         EXPECT_EQ(s.m_HandPage1.m_nAlpha, 2);
         s.m_HandPage1.m_nNum = 1;
         s.m_HandPage1.m_nKana = 1;
       },
       [](Apply& t) {
         // Digits and kana are added while letters stay mixed, so each field keeps its own letters
         // bit: 三枠 keeps 8 and 乙 stays without it.
         EXPECT_EQ(t.Flags("三枠"), 4u | 8u | 0x10u);
         EXPECT_EQ(t.Flags("乙"), 4u | 0x10u);
         // The first character of the third frame keeps its letters only.
         CTBFMT_RECT* third = CSheetwrightView::GetRectAt(t.Field("三枠"), 3);
         EXPECT_EQ(third->rect_Get_charfp()->char_Get_Catp()->cat_Get_catflg(), 4u | 8u | 0x10u);
         EXPECT_EQ(third->rect_Get_charfp()->char_Get_np()->char_Get_Catp()->cat_Get_catflg(), 4u | 0x10u);
         // The sequence and the name stay untouched because the sheet was shown for several
         // fields, which disables the name.
         EXPECT_EQ(t.Field("三枠").fld_Get_seq(), 3u);
         EXPECT_EQ(t.Text(t.Field("乙").fld_Get_constname()), "乙");
         // The option was not edited on the page, so the field's option text comes back unchanged.
         EXPECT_EQ(t.Text(t.Field("乙").fld_Get_constopt()), "OUT_CODE=JIS8");
       }},
      {"several mark fields", [](Apply& t) { t.SelectFields({"選択", "種別"}); },
       [](CFieldPropSheet& s) {
         s.m_MarkPage1.m_strOutChar = "Y";
         s.m_MarkPage1.m_nNoReject = 1;
         s.m_MarkPage1.m_nMarkCnt = 2;
         s.m_MarkPage2.m_strOption = "OUT_CODE=S_JIS";
       },
       [](Apply& t) {
         for (const char* n : {"選択", "種別"}) {
           CTBFMT_FIELD& f = t.Field(n);
           EXPECT_EQ(t.Text(f.fld_Get_constmarkon()), "Y") << n;
           // Setting no reject leaves each field with a threshold of 0.
           EXPECT_EQ(f.fld_Get_thres(), 0u) << n;
           EXPECT_EQ(t.Text(f.fld_Get_constopt()), "OUT_CODE=S_JIS") << n;
           // The page was given 2, but each field ends with a mark count of 1.
           EXPECT_EQ(f.fld_Get_markcnt(), 1u) << n;
         }
         // The name is not renamed across several fields.
         EXPECT_EQ(t.Text(t.Field("種別").fld_Get_constname()), "種別");
       }},
      {"columns 4 to 6 on a frame with four character records", [](Apply& t) { t.SelectFrames("三枠", {3}); },
       [](CFieldPropSheet& s) { s.m_HandPage1.m_nCols = 6; },
       [](Apply& t) {
         // The third frame had four character records; widening it to 6 columns leaves six
         // records, and each one carries the frame's set of 8.
         CTBFMT_RECT* third = CSheetwrightView::GetRectAt(t.Field("三枠"), 3);
         EXPECT_EQ(third->rect_Get_cols(), 6u);
         ASSERT_EQ(third->rect_Get_charcnt(), 6u);
         for (CTBFMT_CHAR* c = third->rect_Get_charfp(); c; c = c->char_Get_np())
           EXPECT_EQ(c->char_Get_Catp()->cat_Get_catflg(), 8u);
       }},
      {"a reading frame without character records", [](Apply& t) { t.SelectFrames("三枠", {2}); },
       [](CFieldPropSheet& s) { s.m_HandPage1.m_nNum = 0; },
       [](Apply& t) {
         // This frame had no character records. Turning digits off makes one record per column,
         // three here, each with only 8.
         CTBFMT_RECT* second = CSheetwrightView::GetRectAt(t.Field("三枠"), 2);
         ASSERT_EQ(second->rect_Get_charcnt(), 3u);
         for (CTBFMT_CHAR* c = second->rect_Get_charfp(); c; c = c->char_Get_np())
           EXPECT_EQ(c->char_Get_Catp()->cat_Get_catflg(), 8u);
         // The field's own set is the one the characters were made from.
         EXPECT_EQ(t.Flags("三枠"), 4u | 8u);
       }},
      {"a reading frame moved to the first place", [](Apply& t) { t.SelectFrames("三枠", {3}); },
       [](CFieldPropSheet& s) { s.m_HandPage1.m_nOrder = 1; },
       [](Apply& t) {
         // The frames are 2, 3 and 4 columns wide. Moving the third to place 1 gives the order 4,
         // 2, 3.
         EXPECT_EQ(CSheetwrightView::GetRectAt(t.Field("三枠"), 1)->rect_Get_cols(), 4u);
         EXPECT_EQ(CSheetwrightView::GetRectAt(t.Field("三枠"), 2)->rect_Get_cols(), 2u);
       }},
      {"a reading frame moved towards the end", [](Apply& t) { t.SelectFrames("三枠", {1}); },
       [](CFieldPropSheet& s) { s.m_HandPage1.m_nOrder = 2; },
       [](Apply& t) {
         // Moving the first frame to place 2 gives the order 3, 2, 4.
         EXPECT_EQ(CSheetwrightView::GetRectAt(t.Field("三枠"), 1)->rect_Get_cols(), 3u);
         EXPECT_EQ(CSheetwrightView::GetRectAt(t.Field("三枠"), 2)->rect_Get_cols(), 2u);
         EXPECT_EQ(CSheetwrightView::GetRectAt(t.Field("三枠"), 3)->rect_Get_cols(), 4u);
       }},
      {"OCR-B", [](Apply& t) { t.SelectFields({"活字"}); },
       [](CFieldPropSheet& s) { s.m_TypePage1.m_strFont = "OCR-B"; },
       [](Apply& t) {
         // Choosing OCR-B changes both the field attribute bits and every rectangle's type bits.
         EXPECT_EQ(t.Field("活字").fld_Get_attr() & 0x3C, 0x10);
         for (CTBFMT_RECT* r = t.Field("活字").fld_Get_rectfp(); r; r = r->rect_Get_np())
           EXPECT_EQ(r->rect_Get_type() & 0x10C, 8);
       }},
      {"a half-width identification code of a Japanese field",
       [](Apply& t) {
         // Stored as an older editor left it; the text reader takes only
         // full-width codes for Japanese fields.
         t.Field("住所").fld_Get_dcvfcp()->dcvf_Put_ident("ｶﾞｷ", 0);
         // The identification code is written straight into the model before selection, so the
         // sheet loads the half-width form.
         t.SelectFields({"住所"});
       },
       [](CFieldPropSheet&) {},
       [](Apply& t) { EXPECT_EQ(t.Text(t.Field("住所").fld_Get_dcvfcp()->dcvf_Get_constident()), "ガキ"); }},
      {"an image field's name, place and pre-print", [](Apply& t) { t.SelectFields({"印影"}); },
       [](CFieldPropSheet& s) {
         // The name is changed, the field is moved to place 1 and pre-print is left in.
         s.m_ImgPage1.m_strName = "印鑑";
         s.m_ImgPage1.m_nOrder = 1;
         s.m_ImgPage1.m_nErase = 0;
       },
       [](Apply& t) {
         CTBFMT_FIELD& f = t.Field("印鑑");
         EXPECT_EQ(f.fld_Get_seq(), 1u);
         // The frame record takes the new name and sequence too, and 数量 moves down to place 2.
         EXPECT_EQ(t.Frame("印鑑")->m_nSeq, 1u);
         EXPECT_EQ(t.Frame("数量")->m_nSeq, 2u);
         // Pre-print that is not erased leaves the first rectangle's pre-print value at 0.
         EXPECT_EQ(f.fld_Get_rectfp()->rect_Get_pp(), 0u);
       }},
  };
  // Each case starts over a freshly opened fixture, so changes from one case never reach the next.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Reopen();
    c.select(*this);
    const Returned r = Run(c.edit);
    // A single showing with no box and no close means the apply was accepted the first time.
    EXPECT_EQ(r.shown, 1);
    EXPECT_TRUE(boxes.boxes.empty()) << (boxes.boxes.empty() ? "" : boxes.boxes[0].text);
    EXPECT_EQ(closes, 0);
    // An accepted apply marks the document as modified.
    EXPECT_EQ(app.m_bModified, 1u);
    c.check(*this);
  }
}

// ---------------------------------------------------------------------------
// Refusals put the field back byte for byte and bring the sheet back.

TEST_F(Apply, ARefusalPutsTheDefinitionBackAndFocusesItsControl) {
  struct Case {
    const char* what;
    std::function<void(Apply&)> select;
    std::function<void(CFieldPropSheet&)> edit;
    // Yes or no answers a rename question; other cases take OK.
    int answer;  // to the questions asked on the way
    const char* message;  // the last box shown, null for the model's own text
    int32_t page;
    // The control the second showing focuses, and the one it selects; 0 means none.
    uint32_t focus, select_id;
  };
  // The names are copied into the returned selector, so it outlives the temporary vector.
  auto fields = [](std::vector<const char*> n) { return [n](Apply& t) { t.SelectFields(n); }; };
  const Case cases[] = {
      {"renamed with yes, new columns, free entry, a refused sentence", fields({"数量"}),
       [](CFieldPropSheet& s) {
         // The rename is accepted with yes and columns and free entry are changed, yet the
         // malformed sentence refuses everything, so all earlier changes must be undone.
         s.m_HandPage1.m_strName = "個数";
         s.m_HandPage1.m_nCols = 6;
         s.m_HandPage1.m_nFree = 1;
         s.m_HandPage3.m_strDataCheck = "LEN(個数";
       },
       IDYES, nullptr, 1, 0, IDC_HAND_SENTENCE},
      {"OCR-B on a rectangle with its own noise and filter, a refused sentence", fields({"活字"}),
       [](CFieldPropSheet& s) {
         // OCR-B rewrites the rectangle's type bits before the sentence is refused, and these too
         // must be put back.
         s.m_TypePage1.m_strFont = "OCR-B";
         s.m_TypePage3.m_strDataCheck = "活字 >";
       },
       IDOK, nullptr, 1, 0, IDC_TYPE_SENTENCE},
      {"columns below the identification code", fields({"住所"}),
       [](CFieldPropSheet& s) { s.m_JpnPage1.m_nCols = 1; }, IDOK, nullptr, 0, 0, 1415},
      {"output characters and no reject, a refused sentence", fields({"区分"}),
       [](CFieldPropSheet& s) {
         // The output character and no reject are written before the sentence is refused.
         s.m_MarkPage1.m_strOutChar = "Y";
         s.m_MarkPage1.m_nNoReject = 1;
         s.m_MarkPage3.m_strDataCheck = "区分 = = 1";
       },
       IDOK, nullptr, 1, 0, IDC_MARK_SENTENCE},
      {"every class off over three fields", fields({"甲", "乙", "丙"}),
       [](CFieldPropSheet& s) {
         // The three fields differ in limit, so the limit box loads as the mixed state 2.
         EXPECT_EQ(s.m_HandPage1.m_nCatLimit, 2);
         // With every class off the sheet is refused, and it comes back focusing the digits box
         // rather than selecting text.
         s.m_HandPage1.m_nNum = s.m_HandPage1.m_nAlpha = s.m_HandPage1.m_nKana = s.m_HandPage1.m_nSym = 0;
       },
       IDOK, nullptr, 0, IDC_HAND_NUM, 0},
      {"a rename answered no", fields({"数量"}),
       [](CFieldPropSheet& s) {
         // Answering no to the rename question refuses the whole apply and returns to the name
         // box.
         s.m_HandPage1.m_strName = "個数";
         s.m_HandPage1.m_nCols = 6;
       },
       IDNO, nullptr, 0, 0, IDC_HAND_NAME},
      {"a limit text with hiragana", fields({"乙"}),
       [](CFieldPropSheet& s) {
         // Hiragana has no single-byte form, so the editor refuses the limit with its own message.
         s.m_HandPage1.m_nCatLimit = 1;
         s.m_HandPage1.m_strCatLimit = "あ";
       },
       IDOK, "字種限定に無効な文字が指示されています。", 0, 0, IDC_HAND_LIMIT},
      {"a reading frame's place 0", [](Apply& t) { t.SelectFrames("三枠", {2}); },
       [](CFieldPropSheet& s) {
         // The columns are changed first, so a refused place must also put the columns back.
         s.m_HandPage1.m_nCols = 5;
         s.m_HandPage1.m_nOrder = 0;
       },
       IDOK, "読取り領域の出力順に0(ｾﾞﾛ)が指定されています。", 0, 0, IDC_HAND_ORDER},
      {"a reading frame's place beyond the count", [](Apply& t) { t.SelectFrames("三枠", {2}); },
       [](CFieldPropSheet& s) {
         // Place 4 is beyond the three frames of 三枠.
         s.m_HandPage1.m_nCols = 5;
         s.m_HandPage1.m_nOrder = 4;
       },
       IDOK, "変更した読取り領域の出力順がﾌｨｰﾙﾄﾞ内の読取り領域数を超えています。", 0, 0, IDC_HAND_ORDER},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Reopen();
    c.select(*this);
    // Every question asked during this case gets the case's answer.
    boxes.answer = c.answer;
    std::string before;
    const Returned r = Run(c.edit, &before);
    // Each refusal case expects the sheet to be shown once more and then cancelled by Run.
    EXPECT_EQ(r.shown, 2);
    EXPECT_EQ(r.page, c.page);
    EXPECT_EQ(r.focus, c.focus);
    EXPECT_EQ(r.select, c.select_id);
    // The definition text must match, byte for byte, the text taken when the sheet was first
    // shown.
    EXPECT_EQ(DefinitionText(), before);
    ASSERT_FALSE(boxes.boxes.empty());
    // For a null message, the model's own text is not checked; only that some box was shown.
    if (c.message) {
      EXPECT_EQ(boxes.boxes.back().text, c.message);
      EXPECT_EQ(boxes.boxes.back().type, MB_OK | MB_ICONSTOP);
    }
    EXPECT_EQ(closes, 0);
  }
}

TEST_F(Apply, ARenameAnsweredYesSwitchesOffTheChecksThatUseTheName) {
  // 合計's check refers to 数量, so renaming 数量 asks a yes/no question first.
  SelectFields({"数量"});
  boxes.answer = IDYES;
  const Returned r = Run([](CFieldPropSheet& s) { s.m_HandPage1.m_strName = "個数"; });
  EXPECT_EQ(r.shown, 1);
  ASSERT_EQ(boxes.boxes.size(), 1u);
  // Only the yes/no bits of the box type are compared, so icon bits do not matter here.
  EXPECT_EQ(boxes.boxes[0].type & MB_YESNO, static_cast<uint32_t>(MB_YESNO));
  EXPECT_EQ(Text(Field("個数").fld_Get_constname()), "個数");
  EXPECT_EQ(Frame("個数")->m_strName, "個数");
  // Answering yes switches off the check of the field that used the old name.
  EXPECT_EQ(Field("合計").fld_Get_postcp()->post_Get_chksts(), 0u);
}

TEST_F(Apply, TheRestoringPassRunsOnce) {
  // The check of 合計 names 数量, which goes after the sheet was loaded: the
  // old sentence cannot be put back.
  SelectFields({"合計"});
  // The frame number is taken before the sheet opens, because the field is deleted from inside the
  // handler.
  const uint32_t gone = Frame("数量")->m_nNo;
  const Returned r = Run([&](CFieldPropSheet& s) {
    // The field goes while the sheet is open, after the sheet has saved what it would restore.
    ASSERT_EQ(view->m_Head.head_field_delete(gone), 0);
    s.m_HandPage3.m_strDataCheck = "LEN(合計)>0";
    s.m_HandPage1.m_nCols = 2;
  });
  // The second showing means the apply was refused once, and no more than once.
  EXPECT_EQ(r.shown, 2);
  EXPECT_EQ(r.select, 1409u);
  // The identification code's refusal, then the old sentence's.
  ASSERT_EQ(boxes.boxes.size(), 2u);
  // The 2 columns were not kept: the field is back at its loaded 4.
  EXPECT_EQ(Field("合計").fld_Get_rectfp()->rect_Get_cols(), 4u);
  EXPECT_EQ(closes, 0);
}

TEST_F(Apply, AFieldGoneFromTheModelClosesTheEditor) {
  SelectFields({"乙"});
  // The selected field itself is deleted while the sheet is shown.
  const uint32_t gone = Frame("乙")->m_nNo;
  const Returned r = Run([&](CFieldPropSheet& s) {
    ASSERT_EQ(view->m_Head.head_field_delete(gone), 0);
    s.m_HandPage1.m_nNum = 0;
  });
  // No second showing and one close: the editor closes instead of bringing the sheet back.
  EXPECT_EQ(r.shown, 1);
  EXPECT_EQ(closes, 1);
  ASSERT_EQ(boxes.boxes.size(), 1u);
}

TEST_F(Apply, TheCommandReachesTheSheet) {
  SelectFields({"乙"});
  // The command is enabled while a field is selected.
  EXPECT_TRUE(GetCommandState(*view, 32789).enabled);
  int shown = 0;
  SetDialogHandler([&](const DialogRequest& r) {
    EXPECT_EQ(r.dialog, IDD_FIELDPROP);
    ++shown;
    return IDCANCEL;
  });
  // DoCommand returns 1 when it handles the command and shows the field property dialog once.
  EXPECT_EQ(view->DoCommand(32789), 1);
  EXPECT_EQ(shown, 1);
  ClearSelection();
  // With nothing selected it returns 0 and the sheet is not shown.
  EXPECT_EQ(view->DoCommand(32789), 0);
  EXPECT_EQ(shown, 1);
}

}  // namespace
}  // namespace sheetwright
