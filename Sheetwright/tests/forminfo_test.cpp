// The form-information command over the dialog hook.
#include <gtest/gtest.h>

#include <deque>
#include <functional>

#include "Sheetwright/Commands.h"
#include "Sheetwright/FormInfo.h"
#include "Sheetwright/SheetwrightView.h"
#include "Sheetwright/dialogs.h"
#include "Sheetwright/tests/fields_helpers.h"

namespace sheetwright {
namespace {

// Answers the dialogs in turn: each step edits the record and gives the
// button; the requests are kept as they arrived.
struct DialogScript {
  // The copy in rec is taken as the dialog was shown, before the step edits it.
  struct Shown {
    uint32_t dialog, focus;
    FORMINFO_REC rec;
  };
  std::deque<std::function<int(FORMINFO_REC&)>> steps;
  std::vector<Shown> shown;
  DialogScript() {
    // The handler is installed for the whole process, so only one script may exist at a time; the
    // destructor removes it.
    SetDialogHandler([this](const DialogRequest& r) {
      FORMINFO_REC* rec = r.Record<FORMINFO_REC>();
      EXPECT_NE(rec, nullptr);
      shown.push_back({r.dialog, r.focus, *rec});
      // Once the steps run out, every further showing is cancelled, which ends any loop that shows
      // the dialog again.
      if (steps.empty()) return IDCANCEL;
      auto step = std::move(steps.front());
      steps.pop_front();
      return step(*rec);
    });
  }
  ~DialogScript() { SetDialogHandler(nullptr); }
};

struct FormInfo : testing::FieldView {
  DialogScript dialogs;
};

TEST_F(FormInfo, BoxesGiveMethodsAndComeBackFromTheRecord) {
  Open();
  // A black frame is needed for drop-out and ID forms. Without it the method boxes are refused.
  app.m_nBlackFrame = 1;
  struct Case {
    uint32_t drop, base, id;
    uint16_t id_method, page_method;
  } cases[] = {{0, 0, 0, 1, 1}, {1, 0, 0, 2, 2}, {1, 0, 1, 2, 2}, {1, 1, 0, 4, 4},
               {1, 1, 1, 4, 4}, {0, 0, 1, 2, 1}, {0, 1, 1, 4, 1}};
  for (const Case& c : cases) {
    dialogs.steps.push_back([&](FORMINFO_REC& r) {
      r.m_bDropOut = c.drop;
      r.m_bBaseMark = c.base;
      r.m_bIdForm = c.id;
      r.m_strFormId = c.id ? "101" : "";
      r.m_strTitle = "売上伝票";
      return IDOK;
    });
    // RunFormInfo returns 1 when an OK is stored, and 0 when the second showing is cancelled by
    // the empty script.
    EXPECT_EQ(view->RunFormInfo(), 1);
    const CTBFMT_FSHT* f = view->m_Head.head_Get_fshtcp();
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->fsht_Get_idrcg(), c.id_method) << c.drop << c.base << c.id;
    EXPECT_EQ(f->fsht_Get_pagercg(), c.page_method) << c.drop << c.base << c.id;
    EXPECT_EQ(std::string(static_cast<const char*>(view->m_Head.head_Get_bodycp()->body_Get_consttitle())), "売上伝票");
    // Shown again, the boxes are those that were stored.
    EXPECT_EQ(view->RunFormInfo(), 0);
    const FORMINFO_REC& again = dialogs.shown.back().rec;
    EXPECT_EQ(again.m_bDropOut, c.drop);
    EXPECT_EQ(again.m_bBaseMark, c.base);
    EXPECT_EQ(again.m_bIdForm, c.id);
    EXPECT_EQ(again.m_strFormId, c.id ? "101" : "");
  }
  EXPECT_EQ(app.m_bModified, 1u);
}

TEST_F(FormInfo, RefusalsShowTheDialogAgainWithTheirControl) {
  Open();
  struct Case {
    const char* what;
    uint32_t black_frame, drop, base, id;
    const char* form_id;
    const char* message;  // null: the model's own text
    uint32_t focus;
  } cases[] = {
      {"base marks alone", 1, 0, 1, 0, "",
       "基準ﾏｰｸ付き帳票は単独では指定できません。ﾄﾞﾛｯﾌﾟｱｳﾄｶﾗｰ帳票、帳票IDﾌｨｰﾙﾄﾞ付き帳票と組み合わせてください。",
       IDC_FORMINFO_METHODS},
      {"drop-out without a black frame", 0, 1, 0, 0, "",
       "ﾄﾞﾛｯﾌﾟｱｳﾄｶﾗｰ帳票、帳票IDﾌｨｰﾙﾄﾞ付き帳票を指定する場合は、基準ﾏｰｸと組み合わせてください。", IDC_FORMINFO_METHODS},
      {"sheet ID field without a black frame", 0, 0, 0, 1, "101",
       "ﾄﾞﾛｯﾌﾟｱｳﾄｶﾗｰ帳票、帳票IDﾌｨｰﾙﾄﾞ付き帳票を指定する場合は、基準ﾏｰｸと組み合わせてください。", IDC_FORMINFO_METHODS},
      {"empty sheet ID", 1, 0, 0, 1, "", "帳票IDを入力してください。", IDC_FORMINFO_FORMID},
      {"sheet ID the model refuses", 1, 0, 0, 1, "A!1", nullptr, IDC_FORMINFO_FORMID},
  };
  for (const Case& c : cases) {
    app.m_nBlackFrame = c.black_frame;
    app.m_bModified = 0;
    boxes.boxes.clear();
    dialogs.shown.clear();
    const std::string before = ModelText();
    // Each case's single step answers OK. The refused dialog is shown again with no step left and
    // is cancelled.
    dialogs.steps.push_back([&](FORMINFO_REC& r) {
      r.m_bDropOut = c.drop;
      r.m_bBaseMark = c.base;
      r.m_bIdForm = c.id;
      r.m_strFormId = c.form_id;
      r.m_strTitle = "T";
      return IDOK;
    });
    EXPECT_EQ(view->RunFormInfo(), 0) << c.what;
    ASSERT_EQ(boxes.boxes.size(), 1u) << c.what;
    if (c.message) {
      EXPECT_EQ(boxes.boxes[0].text, c.message);
    }
    // Shown again with the user's entries and the control, then cancelled.
    ASSERT_EQ(dialogs.shown.size(), 2u) << c.what;
    EXPECT_EQ(dialogs.shown[1].focus, c.focus) << c.what;
    EXPECT_EQ(dialogs.shown[1].rec.m_strFormId, c.form_id);
    EXPECT_EQ(dialogs.shown[1].dialog, IDD_FORMINFO);
    EXPECT_EQ(ModelText(), before) << c.what;
    EXPECT_EQ(app.m_bModified, 0u) << c.what;
  }
}

TEST_F(FormInfo, TheCommandWaitsForAPartialExtraction) {
  Open();
  view->m_bPartialExtract = 1;
  // During partial extraction the command returns 0 and shows no dialog.
  EXPECT_EQ(view->DoCommand(ID_FORM_INFO), 0);
  EXPECT_TRUE(dialogs.shown.empty());
  view->m_bPartialExtract = 0;
  // The command returns 1 even though the empty script cancels its dialog.
  EXPECT_EQ(view->DoCommand(ID_FORM_INFO), 1);
  EXPECT_EQ(dialogs.shown.size(), 1u);
  // Without a handler a dialog is cancelled.
  FORMINFO_REC rec;
  // SetDialogHandler returns the previous handler. It is restored so the fixture's script is still
  // installed when its destructor runs.
  const DialogHandler saved = SetDialogHandler(nullptr);
  EXPECT_EQ(RunDialog(IDD_FORMINFO, rec), IDCANCEL);
  SetDialogHandler(saved);
}

}  // namespace
}  // namespace sheetwright
