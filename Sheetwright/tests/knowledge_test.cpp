// Knowledge processing without a display: the dialog's record driven as an
// operator would, through the view's operations, over a definition with
// fields of every kind and two records ("氏名欄", then "送付先", an address
// whose kanji fields carry address limits).
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "Sheetwright/Commands.h"
#include "Sheetwright/Knowledge.h"
#include "Sheetwright/SheetwrightView.h"
#include "Sheetwright/dialogs.h"
#include "Sheetwright/errreport.h"
#include "Sheetwright/tests/fields_helpers.h"
#include "Sheetwright/tests/trace_helpers.h"

namespace sheetwright {
namespace {

using Texts = std::vector<std::string>;

// Opens the knowledge fixture over a blank page and sets up a dialog record on the view. Message
// boxes and close requests are recorded instead of shown.
struct Knowledge : testing::DefinitionView {
  // Number of close requests the view made.
  int closes = 0;
  // Answers given to the boxes in order; IDOK once they run out.
  std::vector<int> answers;
  // Every box request, in the order raised.
  std::vector<MessageBoxRequest> shown;
  CKnowledgeDlg dlg;

  // The handlers are installed before opening, so any box raised while loading is recorded. The
  // load must raise none and yield two records.
  void SetUp() override {
    SetCloseRequestHandler([this] { ++closes; });
    SetMessageBoxHandler([this](const MessageBoxRequest& r) {
      shown.push_back(r);
      if (answers.empty()) return IDOK;
      const int a = answers.front();
      answers.erase(answers.begin());
      return a;
    });
    ASSERT_NO_FATAL_FAILURE(testing::OpenOverBlankPage(app, host, view, dir, "knowledge",
                                                       std::string(SHEETWRIGHT_TEST_DATA) + "/knowledge.lyt"));
    // shown[0] is read only when the assertion fails, that is, only when shown is non-empty.
    ASSERT_TRUE(shown.empty()) << shown[0].text;
    ASSERT_EQ(view->m_Head.head_Get_aicnt(), 2u);
    // m_pView is set before OnInitDialog, which fills the lists the tests read from this view.
    dlg.m_pView = view.get();
    dlg.OnInitDialog();
  }
  // The handlers capture this, so they are cleared before the fixture goes away.
  void TearDown() override {
    SetMessageBoxHandler(nullptr);
    SetDialogHandler(nullptr);
    SetCloseRequestHandler(nullptr);
  }
  // Starts over within one test: captured boxes, answers and closes are dropped, the view and the
  // dialog record are reset, and SetUp loads the fixture again.
  void Reopen() {
    shown.clear();
    answers.clear();
    closes = 0;
    view.reset();
    // The dialog is reset along with the view, so no pointer to the destroyed view survives into
    // SetUp.
    dlg = CKnowledgeDlg{};
    SetUp();
  }
  // Shows a record as choosing its name would.
  void Show(const char* name) {
    dlg.m_strName = name;
    dlg.OnShow();
  }
  // A field's category flags, which registering sets from the chosen limit.
  uint32_t Flags(const char* name) { return Field(name).fld_Get_constCatp()->cat_Get_catflg(); }
  // Bit 0 of the status. Registering sets it on a record's fields and deleting the record clears
  // it.
  bool Marked(const char* name) { return (Field(name).fld_Get_sts() & 1) != 0; }
  // The mark of every field by name. A map compares equal regardless of list order.
  std::map<std::string, bool> Marks() {
    std::map<std::string, bool> m;
    for (CTBFMT_FIELD* f = view->m_Head.head_Get_fieldfcp(); f; f = f->fld_Get_np())
      m[static_cast<const char*>(f->fld_Get_constname())] = (f->fld_Get_sts() & 1) != 0;
    return m;
  }
  // Name of the last record in the head's list, or empty when there is none.
  std::string LastRecordName() {
    const CTBFMT_AI* last = view->m_Head.head_Get_ailcp();
    return last ? static_cast<const char*>(last->ai_Get_constname()) : "";
  }
};

// ---------------------------------------------------------------------------
// Lists.

TEST_F(Knowledge, FieldListsHoldTheFieldsOfTheirRolesSortedWithTheEmptyEntryFirst) {
  // Each list begins with the empty entry, followed by fields in SortKnowledgeList order. The
  // postal-code list has 型番, which the reading list lacks.
  const Texts zip{"", "型番", "電話", "郵便", "ﾌﾘｶﾞﾅ"};
  const Texts yomi{"", "電話", "郵便", "ﾌﾘｶﾞﾅ"};
  const Texts knj{"", "区分", "検査", "混在", "氏名", "住所", "都道府県", "番地", "方書"};
  // Every slot of one kind gets the same list.
  for (int i = 0; i < kZipSlots; ++i) EXPECT_EQ(dlg.Entries(IDC_AI_ZIP1 + i), zip) << i;
  for (int i = 0; i < kYomiSlots; ++i) EXPECT_EQ(dlg.Entries(IDC_AI_YOMI1 + i), yomi) << i;
  for (int i = 0; i < kKnjSlots; ++i) EXPECT_EQ(dlg.Entries(IDC_AI_KNJ1 + i), knj) << i;
  // Opened empty: no record shown, every limit list disabled, the names
  // listed only when their list drops down.
  EXPECT_TRUE(dlg.m_strName.empty());
  EXPECT_TRUE(dlg.Entries(IDC_AI_NAME).empty());
  for (bool on : dlg.m_bLimitEnabled) EXPECT_FALSE(on);
  dlg.OnDropDown(IDC_AI_NAME);
  EXPECT_EQ(dlg.Entries(IDC_AI_NAME), (Texts{"氏名欄", "送付先"}));
}

// "" comes first. A, a2, b and B1 sort as if lowercase, so a shorter prefix wins. The half-width
// ｱ, a single Shift JIS byte above the ASCII range, comes last.
TEST(KnowledgeSort, ByShiftJisBytesWithoutRegardToAsciiCase) {
  Texts t{"b", "ｱ", "A", "", "a2", "B1"};
  SortKnowledgeList(t);
  EXPECT_EQ(t, (Texts{"", "A", "a2", "b", "B1", "ｱ"}));
}

// The limit list of a slot offers only what may follow the limits of the slots before it, for the
// chosen type.
TEST_F(Knowledge, LimitListsOfferWhatTheEarlierSlotsLeave) {
  struct Case {
    const char* type;
    Texts earlier;  // limits of the slots before
    Texts later;    // limits of the slots after (never looked at)
    Texts offered;
  };
  const Case cases[] = {
      {"氏名", {"姓"}, {}, {"名"}},
      {"氏名", {}, {"姓名", "名"}, {"姓", "名", "姓名"}},
      {"氏名", {"名"}, {}, {"名"}},
      {"氏名", {"姓名"}, {}, {"姓名"}},
      {"住所", {}, {"方書き"}, {"都道府県", "住所", "丁目・番地", "方書き"}},
      {"住所", {"住所"}, {}, {"住所", "丁目・番地", "方書き"}},
      {"住所", {"都道府県", "丁目・番地"}, {}, {"丁目・番地", "方書き"}},
      {"個人", {}, {}, {}},
      {"", {}, {}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.type) + " after " + std::to_string(c.earlier.size()));
    // The type is chosen first and all limits are cleared, so each case starts from its own
    // earlier and later entries only.
    dlg.m_strType = c.type;
    dlg.OnTypeChosen();
    dlg.m_strKnjLimit.fill("");
    // The slot dropped down is the one right after the earlier limits, and later limits start one
    // past it, so the slot itself stays empty. With earlier {"姓"} the slot is IDC_AI_LIMIT1 + 1.
    const size_t slot = c.earlier.size();
    for (size_t i = 0; i < slot; ++i) dlg.m_strKnjLimit[i] = c.earlier[i];
    for (size_t i = 0; i < c.later.size(); ++i) dlg.m_strKnjLimit[slot + 1 + i] = c.later[i];
    dlg.OnDropDown(IDC_AI_LIMIT1 + static_cast<uint32_t>(slot));
    EXPECT_EQ(dlg.Entries(IDC_AI_LIMIT1 + static_cast<uint32_t>(slot)), c.offered);
  }
}

// Choosing 個人 clears and disables the postal-code slots and makes Register the default. Choosing
// 住所 enables them again.
TEST_F(Knowledge, PersonalTypeClearsAndDisablesThePostalCodes) {
  Show("送付先");
  EXPECT_EQ(dlg.m_strZip1, "郵便");
  dlg.m_strType = "個人";
  dlg.OnTypeChosen();
  EXPECT_FALSE(dlg.m_bZipEnabled);
  EXPECT_TRUE(dlg.m_strZip1.empty());
  EXPECT_EQ(dlg.m_nDefaultId, IDC_AI_REGISTER);
  dlg.m_strType = "住所";
  dlg.OnTypeChosen();
  EXPECT_TRUE(dlg.m_bZipEnabled);
}

// ---------------------------------------------------------------------------
// Showing.

TEST_F(Knowledge, ShowingARecordFillsItsSlotsAndLimits) {
  Show("送付先");
  EXPECT_EQ(dlg.m_strType, "住所");
  EXPECT_EQ(dlg.m_strZip1, "郵便");
  EXPECT_EQ(dlg.m_strKnj1, "都道府県");
  EXPECT_EQ(dlg.m_strKnj2, "住所");
  EXPECT_EQ(dlg.m_strKnjLimit[0], "都道府県");
  EXPECT_EQ(dlg.m_strKnjLimit[1], "住所");
  // Only the two filled kanji slots have their limits enabled. The third slot is empty and
  // disabled.
  EXPECT_TRUE(dlg.m_bLimitEnabled[0] && dlg.m_bLimitEnabled[1]);
  EXPECT_FALSE(dlg.m_bLimitEnabled[2]);
  // Before any drop-down narrows them, every limit list holds all of KnowledgeLimitTexts().
  for (int i = 0; i < kKnjSlots; ++i) EXPECT_EQ(dlg.Entries(IDC_AI_LIMIT1 + i), KnowledgeLimitTexts()) << i;

  // A kanji field chosen shows its own limit, unless it is a mark field or
  // its frames differ in their limits.
  struct Case {
    const char* field;
    const char* limit;
    bool enabled;
  };
  // 氏名 and 番地 show their own limits. The other four, including a name no field has and the empty
  // entry, show none and stay disabled.
  const Case cases[] = {{"氏名", "姓名", true}, {"番地", "丁目・番地", true}, {"区分", "", false},
                        {"混在", "", false},    {"無い", "", false},          {"", "", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.field);
    dlg.m_strKnj3 = c.field;
    // The slot is counted from 1, so 3 updates m_strKnjLimit[2].
    dlg.OnKanjiChosen(3);
    EXPECT_EQ(dlg.m_strKnjLimit[2], c.limit);
    EXPECT_EQ(dlg.m_bLimitEnabled[2], c.enabled);
  }

  // A name no record has clears the rest and keeps the name.
  Show("無し");
  EXPECT_EQ(dlg.m_strName, "無し");
  EXPECT_TRUE(dlg.m_strType.empty() && dlg.m_strZip1.empty() && dlg.m_strKnj1.empty());
}

TEST_F(Knowledge, ARecordNamingADeletedFieldEndsTheEditorWhenShown) {
  // The field is removed straight from the head, bypassing the view's delete, which refuses linked
  // fields. The record is left naming a field that no longer exists.
  ASSERT_EQ(view->m_Head.head_field_delete(Field("住所").fld_Get_no()), 0);
  dlg.m_strName = "送付先";
  // Showing returns 0, raises one box and asks once for the editor to close.
  EXPECT_EQ(view->ShowKnowledgeRecord(dlg), 0);
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(Q4vaGetError(), 0xE7692CA4u);  // location 1897
  EXPECT_EQ(closes, 1);
}

// ---------------------------------------------------------------------------
// Registering.

TEST_F(Knowledge, RegisteringStoresTheRecordAndLimitsAndMarksItsFields) {
  // A postal code in slot 3 only, and a chosen limit.
  dlg.m_strName = "新規";
  dlg.m_strType = "住所";
  dlg.OnTypeChosen();
  // Only slot 3 names a postal-code field. Registration packs it to the front: the count is 1,
  // zip[0] is its number, and the dialog shows it again in slot 1.
  dlg.m_strZip3 = "電話";
  dlg.m_strKnj1 = "番地";
  // Choosing 番地 fills in its own limit, which the next line overrides with 都道府県.
  dlg.OnKanjiChosen(1);
  EXPECT_EQ(dlg.m_strKnjLimit[0], "丁目・番地");
  dlg.m_strKnjLimit[0] = "都道府県";
  // Success returns 0 and makes Close the default button.
  ASSERT_EQ(dlg.OnRegister(), 0);
  EXPECT_TRUE(shown.empty()) << shown[0].text;
  EXPECT_EQ(dlg.m_nDefaultId, IDC_AI_CLOSE);
  const CTBFMT_AI* ai = view->m_Head.head_ai_search("新規");
  ASSERT_NE(ai, nullptr);
  EXPECT_EQ(ai->ai_Get_zipFLDcnt(), 1u);
  uint32_t zip[3] = {};
  ai->ai_Get_zipno(zip);
  EXPECT_EQ(zip[0], Field("電話").fld_Get_no());
  EXPECT_EQ(Flags("番地"), 0x400u);
  EXPECT_TRUE(Marked("番地"));
  EXPECT_TRUE(Marked("電話"));
  EXPECT_EQ(app.m_bModified, 1u);
  // The dialog shows the record as registered.
  EXPECT_EQ(dlg.m_strZip1, "電話");
  EXPECT_TRUE(dlg.m_strZip3.empty());

  // A linked field cannot be deleted.
  SelectFields({"番地"});
  // A marked field is refused: the call returns 1 and the field remains.
  EXPECT_EQ(view->DeleteSelectedFields(0), 1);
  EXPECT_NE(view->m_Head.head_field_search("番地"), nullptr);

  // Registered again without a limit, the field that had one reads every
  // class.
  dlg.m_strKnjLimit[0].clear();
  ASSERT_EQ(dlg.OnRegister(), 0);
  EXPECT_EQ(Flags("番地"), 0x8000u);
  EXPECT_EQ(LastRecordName(), "新規");
}

// Limits out of the advised order raise one yes/no question, and Yes registers them in the order
// entered.
TEST_F(Knowledge, OrderAdviceAsksAndYesRegistersAsEntered) {
  dlg.m_strName = "逆順";
  dlg.m_strType = "住所";
  dlg.m_strKnj1 = "番地";
  // 住所 in the first slot with 都道府県 after it runs against the advised order, so the question is
  // raised.
  dlg.m_strKnjLimit[0] = "住所";
  dlg.m_strKnj2 = "方書";
  dlg.m_strKnjLimit[1] = "都道府県";
  answers = {IDYES};
  ASSERT_EQ(dlg.OnRegister(), 0);
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].text,
            "字種限定の並び順に不適当な箇所が見つかりました。このまま登録することも可能ですが、認識精度を上げる為に、"
            "並び順を以下の様に変更されることをお勧めします。\n\n"
            "  処理ﾀｲﾌﾟが住所の場合 : 都道府県 → 住所 → 丁目・番地 → 方書き\n"
            "  処理ﾀｲﾌﾟが氏名の場合 : 姓 → 名、または、姓名のみ\n"
            "  処理ﾀｲﾌﾟが個人の場合 : 字種限定なし\n\n"
            "登録を続けますか?");
  EXPECT_EQ(shown[0].type, MB_YESNO | MB_ICONQUESTION);
  // The order entered is kept: 番地 gets the flags for 住所, and 方書 the 0x400 that 都道府県 gave 番地 above.
  EXPECT_EQ(Flags("番地"), 0x800u);
  EXPECT_EQ(Flags("方書"), 0x400u);

  // The right order asks nothing.
  Reopen();
  dlg.m_strName = "正順";
  // Type 氏名 with 姓 then 名 follows the advised order, so nothing is asked.
  dlg.m_strType = "氏名";
  dlg.m_strKnj1 = "番地";
  dlg.m_strKnjLimit[0] = "姓";
  dlg.m_strKnj2 = "方書";
  dlg.m_strKnjLimit[1] = "名";
  ASSERT_EQ(dlg.OnRegister(), 0);
  EXPECT_TRUE(shown.empty());
}

TEST_F(Knowledge, ARefusedRegistrationLeavesTheDefinitionAsItWas) {
  // edit alters the shown 送付先 record, and answers feed the boxes in order. select is the control
  // selected after the refusal, 0 for none.
  struct Case {
    const char* what;
    std::function<void(CKnowledgeDlg&)> edit;
    std::vector<int> answers;
    const char* message;  // the stop message, or null for the model's
    uint32_t select;
    uint16_t subcode;  // of the model's report
  };
  // Cases with a message stop in the dialog's own checks with an OK stop box. Cases with a null
  // message reach the model, which refuses with the listed sub-code.
  const Case cases[] = {
      {"empty type", [](CKnowledgeDlg& d) { d.m_strType.clear(); }, {}, nullptr, IDC_AI_TYPE, 2},
      {"missing postal-code field", [](CKnowledgeDlg& d) { d.m_strZip2 = "無い"; }, {},
       "郵便番号に指定されたﾌｨｰﾙﾄﾞは存在しません。ﾌｨｰﾙﾄﾞ名を修正してください。", IDC_AI_ZIP1 + 1, 0},
      {"missing reading field", [](CKnowledgeDlg& d) { d.m_strYomi4 = "無い"; }, {},
       "ﾌﾘｶﾞﾅに指定されたﾌｨｰﾙﾄﾞは存在しません。ﾌｨｰﾙﾄﾞ名を修正してください。", IDC_AI_YOMI1 + 3, 0},
      {"missing kanji field", [](CKnowledgeDlg& d) { d.m_strKnj7 = "無い"; }, {},
       "日本語に指定されたﾌｨｰﾙﾄﾞは存在しません。ﾌｨｰﾙﾄﾞ名を修正してください。", IDC_AI_KNJ1 + 6, 0},
      {"invalid limit text", [](CKnowledgeDlg& d) { d.m_strKnjLimit[1] = "県"; }, {},
       "字種限定に無効な情報が指定されています。字種限定を修正してください。", IDC_AI_LIMIT1 + 1, 0},
      {"a field of the other record", [](CKnowledgeDlg& d) { d.m_strKnj3 = "氏名"; }, {}, nullptr, IDC_AI_KNJ1, 5},
      {"personal without a dictionary",
       [](CKnowledgeDlg& d) {
         // Type 個人 with no postal code and no dictionary chosen is refused, and the selection goes
         // to IDC_AI_DICT.
         d.m_strType = "個人";
         d.m_strZip1.clear();
       },
       {}, nullptr, IDC_AI_DICT, 6},
      {"an address with a postal code only",
       [](CKnowledgeDlg& d) {
         // Clearing both kanji slots leaves an address record with only a postal code.
         d.m_strKnj1.clear();
         d.m_strKnj2.clear();
       },
       {}, nullptr, 0, 7},
      {"a checked field answered Yes, then the order advice No",
       [](CKnowledgeDlg& d) {
         // Answering Yes to the question about 検査 lets registration go on. 都道府県 after 都道府県 and 住所
         // then raises the order advice, which No refuses.
         d.m_strKnj3 = "検査";
         d.m_strKnjLimit[2] = "都道府県";
       },
       {IDYES, IDNO}, nullptr, IDC_AI_LIMIT1 + 2, 8},
      {"a checked field answered No", [](CKnowledgeDlg& d) { d.m_strKnj3 = "検査"; }, {IDNO}, nullptr, 0, 8},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case reloads the fixture, so a change left by an earlier case cannot hide this one's.
    Reopen();
    Show("送付先");
    const std::string before = DefinitionText();
    const auto marks = Marks();
    c.edit(dlg);
    answers = c.answers;
    // A refusal returns -1. The definition text, the marks, 検査's check status, the record list and
    // the close count all stay as they were.
    EXPECT_EQ(dlg.OnRegister(), -1);
    EXPECT_EQ(DefinitionText(), before);
    EXPECT_EQ(Marks(), marks);
    EXPECT_EQ(Field("検査").fld_Get_postcp()->post_Get_chksts(), 1u);
    EXPECT_EQ(LastRecordName(), "送付先");
    EXPECT_EQ(view->m_Head.head_Get_aicnt(), 2u);
    // No focus change is requested, and Register stays the default.
    EXPECT_EQ(dlg.m_nFocusId, 0u);
    EXPECT_EQ(dlg.m_nSelectId, c.select);
    EXPECT_EQ(dlg.m_nDefaultId, IDC_AI_REGISTER);
    ASSERT_FALSE(shown.empty());
    if (c.message) {
      EXPECT_EQ(shown.back().text, c.message);
      EXPECT_EQ(shown.back().type, MB_OK | MB_ICONSTOP);
    } else {
      // The model's refusal, reported at location 1898 with its sub-code.
      const uint8_t* rec = testing::find_trace_record(0x76A, 8);
      ASSERT_NE(rec, nullptr);
      // The sub-code is read as a little-endian 16-bit value four bytes into the trace record.
      EXPECT_EQ(plat::get_le16(rec + 4), c.subcode);
    }
    EXPECT_EQ(closes, 0);
  }
}

// ---------------------------------------------------------------------------
// Deleting, and the command.

TEST_F(Knowledge, DeletingARecordClearsItsFieldMarksAndTheName) {
  // The fixture marks both fields of 氏名欄.
  ASSERT_TRUE(Marked("氏名") && Marked("ﾌﾘｶﾞﾅ"));
  dlg.m_strName = "氏名欄";
  dlg.OnDelete();
  EXPECT_EQ(view->m_Head.head_ai_search("氏名欄"), nullptr);
  EXPECT_FALSE(Marked("氏名"));
  EXPECT_FALSE(Marked("ﾌﾘｶﾞﾅ"));
  // 郵便 stays marked because the other record, 送付先, still names it.
  EXPECT_TRUE(Marked("郵便"));
  // The name box is emptied once the record is gone.
  EXPECT_TRUE(dlg.m_strName.empty());
  EXPECT_EQ(app.m_bModified, 1u);
}

// The command runs the dialog through the dialog handler with the view attached. While a partial
// extraction is prepared, the command is disabled and does nothing.
TEST_F(Knowledge, CommandOpensTheDialogOverTheViewUnlessAnExtractionIsPrepared) {
  int runs = 0;
  SetDialogHandler([&](const DialogRequest& r) {
    // Record gives the dialog's record, or null, and a null record is answered with Cancel.
    CKnowledgeDlg* d = r.Record<CKnowledgeDlg>();
    EXPECT_EQ(r.dialog, IDD_KNOWLEDGE);
    if (!d) return IDCANCEL;
    ++runs;
    EXPECT_EQ(d->m_pView, view.get());
    EXPECT_EQ(d->Entries(IDC_AI_ZIP1).size(), 5u);
    // A request made while the dialog runs reaches the model.
    d->m_strName = "氏名欄";
    d->OnDelete();
    return IDCANCEL;
  });
  EXPECT_EQ(view->DoCommand(ID_KNOWLEDGE_INFO), 1);
  EXPECT_EQ(runs, 1);
  // One record is left, so the deletion made inside the dialog reached the view's head.
  EXPECT_EQ(view->m_Head.head_Get_aicnt(), 1u);
  // A prepared partial extraction disables the command. DoCommand then returns 0 and the handler
  // does not run.
  view->m_bPartialExtract = 1;
  EXPECT_FALSE(GetCommandState(*view, ID_KNOWLEDGE_INFO).enabled);
  EXPECT_EQ(view->DoCommand(ID_KNOWLEDGE_INFO), 0);
  EXPECT_EQ(runs, 1);
}

}  // namespace
}  // namespace sheetwright
