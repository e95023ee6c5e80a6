// The default-settings sheet without a display: the sheet is answered
// through the dialog hook, which edits the pages as an operator would; the
// defaults then reach the fields the field commands make, and the profile.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "Sheetwright/AreaSetting.h"
#include "Sheetwright/Commands.h"
#include "Sheetwright/SheetwrightView.h"
#include "Sheetwright/dialogs.h"
#include "Sheetwright/profile.h"
#include "Sheetwright/tests/fields_helpers.h"

namespace sheetwright {
namespace {

// One showing of the sheet: the pages as shown and where it put the focus.
struct Showing {
  // A copy taken before the edit runs, so it shows the pages as they were presented at that
  // showing.
  CDefPropSheet sheet;
  uint32_t focus = 0, select = 0;
};

struct Defaults : testing::FieldView {
  // Clears the handler even when a test fails inside Run before Run clears it.
  void TearDown() override { SetDialogHandler(nullptr); }

  // Runs command 32817: `edits[i]` fills the pages at showing i and OK is
  // pressed; the showing after the last edit is cancelled. Every showing is
  // kept.
  std::vector<Showing> Run(const std::vector<std::function<void(CDefPropSheet&)>>& edits) {
    std::vector<Showing> shown;
    // The handler captures shown and edits by reference; this holds only because the handler is
    // cleared before Run returns.
    SetDialogHandler([&](const DialogRequest& r) {
      CDefPropSheet* s = r.Record<CDefPropSheet>();
      EXPECT_EQ(r.dialog, IDD_DEFPROP);
      // Requests that do not carry the sheet are cancelled without being recorded.
      if (!s) return IDCANCEL;
      shown.push_back({*s, r.focus, r.select});
      // With n edits, showings 1 to n get their edit and OK, and showing n + 1 is cancelled; with
      // no edits the only showing is cancelled.
      if (shown.size() > edits.size()) return IDCANCEL;
      edits[shown.size() - 1](*s);
      return IDOK;
    });
    // The command reports 1 whether the sheet was accepted or cancelled.
    EXPECT_EQ(view->DoCommand(ID_OPTIONS_DEFAULT), 1);
    SetDialogHandler(nullptr);
    return shown;
  }
  // A field of `kind` made by its command from a new area.
  CTBFMT_FIELD& NewField(uint32_t kind, int32_t left) {
    // A 60 by 40 area from x = left and y = 100; the frame's number then finds the field in the
    // head.
    CFrameRec* frame = MakeField(kind, {Area(left, 100, left + 60, 140)});
    EXPECT_NE(frame, nullptr);
    return *view->m_Head.head_field_searchNO(frame->m_nNo);
  }
  static std::string Chars(const CTBFMT_CAT& cat) {
    // The buffer is zero-filled with 2 bytes beyond the selected length; resizing at the first
    // zero byte drops the unused tail.
    std::string out(cat.cat_Get_catslctlen() + 2, '\0');
    cat.cat_Get_catslctchr(reinterpret_cast<unsigned char*>(out.data()));
    out.resize(std::strlen(out.c_str()));
    return out;
  }
};

TEST_F(Defaults, PagesShowTheStoredBlock) {
  struct Case {
    const char* what;
    uint32_t font_edit;
    std::function<void(DefaultFieldSettings&)> stored;
    std::function<void(const CDefPropSheet&)> check;
  };
  // Each case stores one value in the view's block after Open and checks how the first page
  // showing presents it; font_edit is set on the app before Open.
  const Case cases[] = {
      {"group 16 with the OCR font set", 1, [](DefaultFieldSettings& d) { d.typeAttr = 16; },
       [](const CDefPropSheet& s) { EXPECT_EQ(s.m_TypePage.m_strFont, "ｵﾑﾆ"); }},
      {"group 16 without it", 0, [](DefaultFieldSettings& d) { d.typeAttr = 16; },
       [](const CDefPropSheet& s) { EXPECT_EQ(s.m_TypePage.m_strFont, "OCR-B"); }},
      {"the stored Windows fonts", 0, [](DefaultFieldSettings& d) { d.typeAttr = 32, d.typeWtafont = 6; },
       [](const CDefPropSheet& s) { EXPECT_EQ(s.m_TypePage.m_strFont, "MS明朝/MSｺﾞｼｯｸ"); }},
      {"a Japanese limit code", 0, [](DefaultFieldSettings& d) { d.jpnCat = 0x300; },
       [](const CDefPropSheet& s) {
         const CJpnDefPage& p = s.m_JpnPage;
         EXPECT_EQ(p.m_strJpnLimit, "姓名");
         EXPECT_EQ(p.m_nCatLimit, 1);
         EXPECT_EQ(p.m_nNum + p.m_nAlpha + p.m_nKana + p.m_nSym + p.m_nHira + p.m_nKanji, 0);
       }},
      {"all Japanese classes", 0, [](DefaultFieldSettings& d) { d.jpnCat = 0x8000; },
       [](const CDefPropSheet& s) {
         const CJpnDefPage& p = s.m_JpnPage;
         EXPECT_EQ(p.m_strJpnLimit, "住所");
         EXPECT_EQ(p.m_nCatLimit, 0);
         for (int32_t v : {p.m_nNum, p.m_nAlpha, p.m_nKana, p.m_nSym, p.m_nHira, p.m_nKanji}) EXPECT_EQ(v, 1);
       }},
      {"ANKS classes, limits and entry types", 0,
       [](DefaultFieldSettings& d) {
         // handCat 0x14 shows as numbers and kana with the limit box on; jpnCat 0x22 shows as
         // symbols and hiragana with no limit.
         d.handCat = 0x14, d.strHJisyu = "AB", d.handCuttype = 2, d.jpnCat = 0x22, d.jpnCuttype = 0x20;
         d.typeJpnLineForm = 16, d.markReject = 1;
       },
       [](const CDefPropSheet& s) {
         const CHandDefPage& h = s.m_HandPage;
         EXPECT_EQ(std::vector<int32_t>({h.m_nNum, h.m_nAlpha, h.m_nKana, h.m_nSym, h.m_nCatLimit, h.m_nFree}),
                   std::vector<int32_t>({1, 0, 1, 0, 1, 1}));
         EXPECT_EQ(h.m_strCatLimit, "AB");
         const CJpnDefPage& j = s.m_JpnPage;
         EXPECT_EQ(std::vector<int32_t>({j.m_nSym, j.m_nHira, j.m_nKanji, j.m_nCatLimit, j.m_nFree}),
                   std::vector<int32_t>({1, 1, 0, 0, 1}));
         EXPECT_EQ(s.m_TJpnPage.m_nLineDir, 2);
         EXPECT_EQ(s.m_TJpnPage.m_nKanji, 1);
         EXPECT_EQ(s.m_MarkPage.m_nNoReject, 1);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    app.m_nTanksFontEdit = c.font_edit;
    Open();
    c.stored(view->m_Default);
    const std::vector<Showing> shown = Run({});
    ASSERT_EQ(shown.size(), 1u);
    // A first showing names no error page.
    EXPECT_EQ(shown[0].sheet.m_nErrPage, 0);
    c.check(shown[0].sheet);
  }
}

TEST_F(Defaults, AcceptedSettingsReachNewFieldsAndTheProfile) {
  Open();
  // One accepted edit: numbers only with the limit "-", the ﾏﾙﾁ font, a Japanese limit and no mark
  // rejection; nothing is refused, so there is no box and no second showing.
  const std::vector<Showing> shown = Run({[](CDefPropSheet& s) {
    CHandDefPage& h = s.m_HandPage;
    h.m_nNum = 1, h.m_nAlpha = h.m_nKana = h.m_nSym = 0;
    h.m_nCatLimit = 1, h.m_strCatLimit = "-", h.m_nFree = 1;
    s.m_TypePage.m_strFont = "ﾏﾙﾁ";
    s.m_JpnPage.m_nCatLimit = 1, s.m_JpnPage.m_strJpnLimit = "姓名";
    s.m_MarkPage.m_nNoReject = 1;
  }});
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_TRUE(boxes.boxes.empty());

  CTBFMT_FIELD& hand = NewField(FT_HANK, 10);
  // The new fields carry the accepted defaults: flag 4 with "-" for the handwritten field,
  // attribute 8 and type 4 for the printed one, 0x300 for Japanese and threshold 0 for marks,
  // matching the profile values checked below.
  EXPECT_EQ(hand.fld_Get_constCatp()->cat_Get_catflg(), 4u);
  EXPECT_EQ(Chars(*hand.fld_Get_constCatp()), "-");
  EXPECT_EQ(hand.fld_Get_rectfp()->rect_Get_type(), 2);
  CTBFMT_FIELD& type = NewField(FT_TANK, 110);
  EXPECT_EQ(type.fld_Get_attr(), 8);
  EXPECT_EQ(type.fld_Get_rectfp()->rect_Get_type(), 4);
  EXPECT_EQ(NewField(FT_HJPN, 210).fld_Get_constCatp()->cat_Get_catflg(), 0x300u);
  EXPECT_EQ(NewField(FT_MARK, 310).fld_Get_thres(), 0);

  // At the view's end the block goes to the profile.
  view.reset();
  const struct {
    const char* name;
    uint32_t value;
  } stored[] = {{"Default HandCat", 4},       {"Default HandCuttype", 2}, {"Default TypeAttr", 8},
                {"Default TypeCuttype", 4},   {"Default JpnCat", 0x300},  {"Default JpnInt", 1},
                {"Default MarkReject", 1}};
  for (const auto& v : stored) EXPECT_EQ(GetProfileInt("Make Field", v.name, 0xFFFF), v.value) << v.name;
  EXPECT_EQ(GetProfileString("Make Field", "Default StrHJisyu", "?"), "-");
}

TEST_F(Defaults, ImageEraseComesFromTheProfileAndSurvives) {
  // Written before Open so the view loads it into its block.
  WriteProfileInt("Make Field", "Default ImgPre", 1);
  Open();
  const std::vector<Showing> shown = Run({[](CDefPropSheet&) {}});
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].sheet.m_ImgPage.m_nErase, 1);
  // The box cannot be changed on its page.
  CDefPropSheet s = shown[0].sheet;
  // Page 4 has one control, the erase box, and it is disabled.
  PageDesc image = DescribeDefaultPage(s, 4);
  ASSERT_EQ(image.controls.size(), 1u);
  EXPECT_FALSE(image.controls[0].enabled);
  // Clicking the disabled box returns 0 and does not change its value.
  EXPECT_EQ(ClickDefaultBox(s, 4, IDC_DEF_ERASE), 0u);
  EXPECT_EQ(s.m_ImgPage.m_nErase, 1);
  EXPECT_EQ(view->m_Default.imgPre, 1u);
  // A new image field takes the erase default as rect pp 1.
  EXPECT_EQ(NewField(FT_IMAG, 10).fld_Get_rectfp()->rect_Get_pp(), 1);
}

TEST_F(Defaults, RefusedSettingsBringTheSheetBackAndKeepTheBlock) {
  struct Case {
    const char* what;
    std::function<void(DefaultFieldSettings&)> stored;
    std::function<void(CDefPropSheet&)> edit;
    int32_t page;
    uint32_t focus, select;
    const char* message;  // the box shown first; null for the model's own
  };
  const Case cases[] = {
      {"hiragana in the handwritten ANKS limit", nullptr,
       [](CDefPropSheet& s) { s.m_HandPage.m_nCatLimit = 1, s.m_HandPage.m_strCatLimit = "1あ"; }, kDefHandAnk, 0,
       IDC_DEF_HAND_LIMIT, "字種限定に無効な文字が指示されています。"},
      {"no handwritten Japanese class", nullptr,
       [](CDefPropSheet& s) {
         CJpnDefPage& p = s.m_JpnPage;
         p.m_nNum = p.m_nAlpha = p.m_nKana = p.m_nSym = p.m_nHira = p.m_nKanji = p.m_nCatLimit = 0;
       },
       kDefHandJpn, IDC_DEF_JPN_NUM, 0, nullptr},
      // The printed Japanese settings have no page: the sheet comes back on
      // the mark page, and nothing there carries the control.
      {"stored printed Japanese settings the check refuses", [](DefaultFieldSettings& d) { d.typeJpnCat = 0; },
       [](CDefPropSheet& s) { s.m_MarkPage.m_nNoReject = 1; }, kDefTypeJpn, IDC_DEF_TJPN_NUM, 0, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    boxes.boxes.clear();
    Open();
    if (c.stored) c.stored(view->m_Default);
    // A snapshot that shows the refused entries never reach the block.
    const DefaultFieldSettings before = view->m_Default;
    // OK twice with the same entries, then Cancel.
    const std::vector<Showing> shown = Run({c.edit, [](CDefPropSheet&) {}});
    // Two refused OKs and the final Cancel make three showings.
    ASSERT_EQ(shown.size(), 3u);
    // Both reopened showings point to the same page, focus and selection.
    for (size_t i = 1; i < 3; ++i) {
      EXPECT_EQ(shown[i].sheet.m_nErrPage, c.page);
      EXPECT_EQ(shown[i].focus, c.focus);
      EXPECT_EQ(shown[i].select, c.select);
    }
    // The operator's entries are still in the pages.
    CDefPropSheet entered = shown[0].sheet;
    c.edit(entered);
    for (size_t i = 1; i < 3; ++i) {
      EXPECT_EQ(shown[i].sheet.m_HandPage.m_strCatLimit, entered.m_HandPage.m_strCatLimit);
      EXPECT_EQ(shown[i].sheet.m_JpnPage.m_nKanji, entered.m_JpnPage.m_nKanji);
      EXPECT_EQ(shown[i].sheet.m_MarkPage.m_nNoReject, entered.m_MarkPage.m_nNoReject);
    }
    // At least one box is shown; for the model's own checks its text is not asserted.
    ASSERT_FALSE(boxes.boxes.empty());
    if (c.message) {
      EXPECT_EQ(boxes.boxes[0].text, c.message);
    }
    // The cancel after the refusals leaves every checked part of the block as it was.
    const DefaultFieldSettings& after = view->m_Default;
    EXPECT_EQ(after.handCat, before.handCat);
    EXPECT_EQ(after.strHJisyu, before.strHJisyu);
    EXPECT_EQ(after.jpnCat, before.jpnCat);
    EXPECT_EQ(after.markReject, before.markReject);
    EXPECT_EQ(after.typeJpnCat, before.typeJpnCat);
  }
}

TEST_F(Defaults, AnEmptyLimitIsNoLimitAndAnUnlistedFontNoGroup) {
  app.m_nTanksFontEdit = 0;
  Open();
  // The handwritten limit box is on with an empty text, the Japanese page has kanji only with no
  // limit, and the font is empty.
  Run({[](CDefPropSheet& s) {
    s.m_HandPage.m_nCatLimit = 1, s.m_HandPage.m_strCatLimit.clear();
    s.m_JpnPage.m_nCatLimit = 0, s.m_JpnPage.m_nKanji = 1;
    s.m_TypePage.m_strFont.clear();
  }});
  // The empty limit is stored as an empty string, and an empty font clears typeAttr to 0.
  EXPECT_EQ(view->m_Default.strHJisyu, "");
  EXPECT_EQ(view->m_Default.typeAttr, 0);
  const std::vector<Showing> again = Run({});
  ASSERT_EQ(again.size(), 1u);
  // Reopened, the empty stored limit shows its box off, and the Japanese limit text is the same
  // one shown when 0x8000 is stored.
  EXPECT_EQ(again[0].sheet.m_HandPage.m_nCatLimit, 0);
  EXPECT_EQ(again[0].sheet.m_JpnPage.m_strJpnLimit, "住所");
  // A new printed field keeps what field creation gives it.
  CTBFMT_FIELD& type = NewField(FT_TANK, 10);
  // With typeAttr 0 the field keeps attribute 0x10 and type 8 from field creation.
  EXPECT_EQ(type.fld_Get_attr(), 0x10);
  EXPECT_EQ(type.fld_Get_rectfp()->rect_Get_type(), 8);
}

TEST_F(Defaults, PageRulesCoupleTheBoxes) {
  // A default-constructed sheet driven by ClickDefaultBox and DescribeDefaultPage alone, without a
  // view.
  CDefPropSheet s;
  // The limit text follows its box, and turning it on goes to the text.
  EXPECT_EQ(ClickDefaultBox(s, 0, IDC_DEF_HAND_CATLIMIT), static_cast<uint32_t>(IDC_DEF_HAND_LIMIT));
  auto enabled = [&](int tab, uint32_t id) {
    for (const PageControl& c : DescribeDefaultPage(s, tab).controls)
      if (c.id == id) return c.enabled;
    // Reporting the failure and returning false lets a missing control fail the test without
    // stopping it.
    ADD_FAILURE() << "no control " << id;
    return false;
  };
  auto bytes = [&](int tab, uint32_t id) {
    for (const PageControl& c : DescribeDefaultPage(s, tab).controls)
      if (c.id == id) return c.bytes;
    return size_t{0};
  };
  EXPECT_TRUE(enabled(0, IDC_DEF_HAND_LIMIT));
  // The limit edit holds 256 bytes.
  EXPECT_EQ(bytes(0, IDC_DEF_HAND_LIMIT), 256u);
  EXPECT_EQ(ClickDefaultBox(s, 0, IDC_DEF_HAND_CATLIMIT), 0u);
  EXPECT_FALSE(enabled(0, IDC_DEF_HAND_LIMIT));

  // The Japanese boxes: limit on clears and disables all six; off sets them
  // with only kanji enabled; kanji off frees the other five.
  CJpnDefPage& j = s.m_JpnPage;
  auto six = [&] { return std::vector<int32_t>{j.m_nNum, j.m_nAlpha, j.m_nKana, j.m_nSym, j.m_nHira, j.m_nKanji}; };
  // Limit on: all six classes become 0 and kanji is disabled; limit off: all six become 1 with
  // only kanji enabled; kanji off then enables the other five.
  ClickDefaultBox(s, 2, IDC_DEF_JPN_CATLIMIT);
  EXPECT_EQ(six(), std::vector<int32_t>(6, 0));
  EXPECT_FALSE(enabled(2, IDC_DEF_JPN_KANJI));
  EXPECT_TRUE(enabled(2, IDC_DEF_JPN_LIMIT));
  ClickDefaultBox(s, 2, IDC_DEF_JPN_CATLIMIT);
  EXPECT_EQ(six(), std::vector<int32_t>(6, 1));
  EXPECT_TRUE(enabled(2, IDC_DEF_JPN_KANJI));
  EXPECT_FALSE(enabled(2, IDC_DEF_JPN_NUM));
  EXPECT_FALSE(enabled(2, IDC_DEF_JPN_LIMIT));
  ClickDefaultBox(s, 2, IDC_DEF_JPN_KANJI);
  EXPECT_TRUE(enabled(2, IDC_DEF_JPN_NUM));
  // A disabled box does not turn over.
  ClickDefaultBox(s, 2, IDC_DEF_JPN_CATLIMIT);
  ClickDefaultBox(s, 2, IDC_DEF_JPN_NUM);
  EXPECT_EQ(j.m_nNum, 0);

  // The font list and the letter boxes follow `Tanks Font Edit`.
  const struct {
    uint32_t font_edit;
    std::vector<std::string> fonts;
    bool letters;
  } lists[] = {
      {0, {"MS明朝/MSｺﾞｼｯｸ", "OCR-B"}, false},
      {1, {"MS明朝/MSｺﾞｼｯｸ", "OCR-B/K", "ﾏﾙﾁ", "ｵﾑﾆ"}, true},
      {3, {"MS明朝/MSｺﾞｼｯｸ", "MS明朝", "MSｺﾞｼｯｸ", "OCR-B/K", "ﾏﾙﾁ", "ｵﾑﾆ"}, true},
  };
  // Font edit 0 lists two fonts and disables the letter boxes; 1 lists four and 3 lists six, both
  // with the letter boxes enabled.
  for (const auto& l : lists) {
    s.m_nFontEdit = l.font_edit;
    const std::vector<const char*> got = DefaultFontList(l.font_edit);
    EXPECT_EQ(std::vector<std::string>(got.begin(), got.end()), l.fonts);
    EXPECT_EQ(enabled(1, IDC_DEF_TYPE_ALPHA), l.letters);
    EXPECT_EQ(enabled(1, IDC_DEF_TYPE_KANA), l.letters);
  }
}

TEST_F(Defaults, CommandAndDetailButtonOpenTheSheet) {
  Open();
  EXPECT_TRUE(GetCommandState(*view, ID_OPTIONS_DEFAULT).enabled);
  // While the button is down the command is disabled and DoCommand refuses it with 0.
  view->m_bButtonDown = 1;
  EXPECT_FALSE(GetCommandState(*view, ID_OPTIONS_DEFAULT).enabled);
  EXPECT_EQ(view->DoCommand(ID_OPTIONS_DEFAULT), 0);
  view->m_bButtonDown = 0;

  // Both detail dialogs: the button runs the sheet over the open dialog,
  // whose own values are then still taken.
  for (const bool mark : {false, true}) {
    SCOPED_TRACE(mark ? "mark details" : "character details");
    view->m_Default.markReject = 0;
    std::vector<uint32_t> requests;
    // The sheet gets no-reject and OK; a detail dialog calls its defaults callback, which opens
    // the sheet inside it, then clears join and answers OK.
    SetDialogHandler([&](const DialogRequest& r) {
      requests.push_back(r.dialog);
      if (CDefPropSheet* s = r.Record<CDefPropSheet>()) {
        s->m_MarkPage.m_nNoReject = 1;
        return IDOK;
      }
      if (CHARFRAME_REC* c = r.Record<CHARFRAME_REC>()) {
        EXPECT_TRUE(c->m_fnDefaults);
        c->m_fnDefaults();
        c->m_bJoin = 0;
      }
      if (MARKFRAME_REC* m = r.Record<MARKFRAME_REC>()) {
        EXPECT_TRUE(m->m_fnDefaults);
        m->m_fnDefaults();
        m->m_bJoin = 0;
      }
      return IDOK;
    });
    if (mark)
      view->OpenMarkFrameDetails();
    else
      view->OpenCharFrameDetails();
    SetDialogHandler(nullptr);
    // The detail dialog's request comes first, and the sheet's request follows it while the dialog
    // is still open.
    EXPECT_EQ(requests, std::vector<uint32_t>({mark ? IDD_MARKFRAME : IDD_CHARFRAME, IDD_DEFPROP}));
    // The sheet's accepted no-reject reaches the block.
    EXPECT_EQ(view->m_Default.markReject, 1u);
    // The detail dialog's own join 0 is still applied after the sheet closes.
    EXPECT_EQ(mark ? view->m_AutoFrame.markFld : view->m_AutoFrame.fieldCnct, 0u);
  }
}

}  // namespace
}  // namespace sheetwright
