// The field property sheet without a display: loading a selection into the
// pages, the page rules, the comparison items, the category transfer and
// the category backup.
#include <gtest/gtest.h>
#include <tiffio.h>

#include <cstdio>
#include <fstream>
#include <functional>
#include <sstream>

#include "Sheetwright/SheetwrightView.h"
#include "Sheetwright/dialogs.h"
#include "Sheetwright/errreport.h"
#include "Sheetwright/tests/box_recorder.h"
#include "Sheetwright/tests/fields_helpers.h"
#include "Sheetwright/tests/matcher_helpers.h"
#include "Sheetwright/tests/trace_helpers.h"
#include "platform/bytes.h"
#include "testkit/imagefiles.h"
#include "testkit/sandbox.h"

namespace sheetwright {
namespace {

// The code and sub-code of the last failure reported at a location, from
// its trace record (the 40-byte error block).
std::pair<uint32_t, uint16_t> reported(uint32_t location) {
  // Records of each of the four lengths are searched at the location's low 12 bits, and the one at
  // the highest address is taken as the last.
  const uint8_t* last = nullptr;
  for (uint16_t length : {40, 24, 12, 8})
    if (const uint8_t* r = testing::find_trace_record(static_cast<uint16_t>(location & 0xFFF), length))
      if (r > last) last = r;
  // With no record found the result is {0, 0}, so a test expecting a report fails on the
  // comparison rather than crashing.
  if (!last) return {0, 0};
  // The code is a little-endian 32-bit word at the start of the record, and the sub-code a 16-bit
  // word at offset 4.
  return {plat::get_le32(last), plat::get_le16(last + 4)};
}

// Reads the whole file as bytes; a file that cannot be opened gives an empty string.
std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

struct PropFixture : testing::DefinitionView {
  int closes = 0;

  // Tests call SetUp again to get a fresh model, so the old view is released first.
  void SetUp() override {
    SetCloseRequestHandler([this] { ++closes; });
    view.reset();
    ASSERT_NO_FATAL_FAILURE(testing::OpenOverBlankPage(app, host, view, dir, "props",
                                                       std::string(SHEETWRIGHT_TEST_DATA) + "/props.lyt"));
    // Any box shown while opening fails the fixture, with the layout's error file appended.
    ASSERT_TRUE(boxes.boxes.empty()) << boxes.boxes[0].text << " " << ReadFile(dir + "/props.err");
  }
  void TearDown() override { SetCloseRequestHandler(nullptr); }
};

// ---------------------------------------------------------------------------
// The page records as text, and whether their snapshots hold what was loaded.

std::string fmt(const char* f, ...) __attribute__((format(printf, 1, 2)));
// Formats into a 1024-byte buffer; longer output is cut short by vsnprintf, not overflowed.
std::string fmt(const char* f, ...) {
  char text[1024];
  va_list args;
  va_start(args, f);
  std::vsnprintf(text, sizeof text, f, args);
  va_end(args);
  return text;
}

// Writes one line per kind, in the order page 1, page 3, page 2, with "|" between pages. Kinds
// without pages give "", so for them a case only checks the kind and the mode.
std::string describe(const CFieldPropSheet& s, int32_t kind) {
  switch (kind) {
    case kPropHandAnk: {
      const auto& p = s.m_HandPage1;
      return fmt("'%s' c%u o%u num%d alp%d kat%d sym%d lim%d'%s' free%d key%d id%d'%s' | idf%d dc%d'%s' | '%s'",
                 p.m_strName.c_str(), p.m_nCols, p.m_nOrder, p.m_nNum, p.m_nAlpha, p.m_nKana, p.m_nSym, p.m_nCatLimit,
                 p.m_strCatLimit.c_str(), p.m_nFree, p.m_nKeyword, p.m_nIdent, p.m_strIdent.c_str(),
                 s.m_HandPage3.m_bIdField, s.m_HandPage3.m_bDataCheck, s.m_HandPage3.m_strDataCheck.c_str(),
                 s.m_HandPage2.m_strOption.c_str());
    }
    case kPropTypeAnk: {
      const auto& p = s.m_TypePage1;
      return fmt("'%s' c%u o%u num%d alp%d kat%d sym%d lim%d'%s' font'%s' | idf%d dc%d | '%s'", p.m_strName.c_str(),
                 p.m_nCols, p.m_nOrder, p.m_nNum, p.m_nAlpha, p.m_nKana, p.m_nSym, p.m_nCatLimit,
                 p.m_strCatLimit.c_str(), p.m_strFont.c_str(), s.m_TypePage3.m_bIdField, s.m_TypePage3.m_bDataCheck,
                 s.m_TypePage2.m_strOption.c_str());
    }
    case kPropHandJpn: {
      const auto& p = s.m_JpnPage1;
      return fmt("'%s' c%u o%u num%d alp%d kat%d sym%d hir%d kan%d lim%d'%s' free%d | idf%d | '%s'",
                 p.m_strName.c_str(), p.m_nCols, p.m_nOrder, p.m_nNum, p.m_nAlpha, p.m_nKana, p.m_nSym, p.m_nHira,
                 p.m_nKanji, p.m_nCatLimit, p.m_strJpnLimit.c_str(), p.m_nFree, s.m_JpnPage3.m_bIdField,
                 s.m_JpnPage2.m_strOption.c_str());
    }
    case kPropMark: {
      const auto& p = s.m_MarkPage1;
      return fmt("'%s' c%u o%u out'%s' cnt%u norej%d | dc%d | '%s'", p.m_strName.c_str(), p.m_nCols, p.m_nOrder,
                 p.m_strOutChar.c_str(), p.m_nMarkCnt, p.m_nNoReject, s.m_MarkPage3.m_bDataCheck,
                 s.m_MarkPage2.m_strOption.c_str());
    }
    case kPropImage: {
      const auto& p = s.m_ImgPage1;
      return fmt("'%s' o%u erase%d | '%s'", p.m_strName.c_str(), p.m_nOrder, p.m_nErase, s.m_ImgPage2.m_strOption.c_str());
    }
    default: return "";
  }
}

// After a load, each Org copy must equal the value it snapshots, so later comparisons see no
// change. Kinds without pages have nothing to check and pass.
bool snapshots_hold(const CFieldPropSheet& s, int32_t kind) {
  switch (kind) {
    case kPropHandAnk: {
      const auto& p = s.m_HandPage1;
      return p.m_strOrgName == p.m_strName && p.m_nOrgCols == p.m_nCols && p.m_nOrgOrder == p.m_nOrder &&
             p.m_strOrgCatLimit == p.m_strCatLimit && p.m_nOrgNum == p.m_nNum && p.m_nOrgAlpha == p.m_nAlpha &&
             p.m_nOrgKana == p.m_nKana && p.m_nOrgSym == p.m_nSym && p.m_nOrgCatLimit == p.m_nCatLimit &&
             p.m_nOrgFree == p.m_nFree && p.m_nOrgKeyword == p.m_nKeyword && p.m_nOrgIdent == p.m_nIdent &&
             p.m_strOrgIdent == p.m_strIdent && s.m_HandPage3.m_bOrgIdField == s.m_HandPage3.m_bIdField &&
             s.m_HandPage3.m_bOrgDataCheck == s.m_HandPage3.m_bDataCheck &&
             s.m_HandPage3.m_strOrgDataCheck == s.m_HandPage3.m_strDataCheck &&
             s.m_HandPage2.m_strOrgOption == s.m_HandPage2.m_strOption;
    }
    case kPropTypeAnk: {
      const auto& p = s.m_TypePage1;
      return p.m_strOrgName == p.m_strName && p.m_nOrgCols == p.m_nCols && p.m_nOrgOrder == p.m_nOrder &&
             p.m_strOrgCatLimit == p.m_strCatLimit && p.m_strOrgFont == p.m_strFont && p.m_nOrgNum == p.m_nNum &&
             p.m_nOrgAlpha == p.m_nAlpha && p.m_nOrgKana == p.m_nKana && p.m_nOrgSym == p.m_nSym &&
             p.m_nOrgCatLimit == p.m_nCatLimit && s.m_TypePage2.m_strOrgOption == s.m_TypePage2.m_strOption;
    }
    case kPropHandJpn: {
      const auto& p = s.m_JpnPage1;
      return p.m_strOrgName == p.m_strName && p.m_nOrgCols == p.m_nCols && p.m_nOrgOrder == p.m_nOrder &&
             p.m_strOrgJpnLimit == p.m_strJpnLimit && p.m_nOrgNum == p.m_nNum && p.m_nOrgAlpha == p.m_nAlpha &&
             p.m_nOrgKana == p.m_nKana && p.m_nOrgSym == p.m_nSym && p.m_nOrgHira == p.m_nHira &&
             p.m_nOrgKanji == p.m_nKanji && p.m_nOrgCatLimit == p.m_nCatLimit && p.m_nOrgFree == p.m_nFree &&
             s.m_JpnPage3.m_bOrgIdField == s.m_JpnPage3.m_bIdField &&
             s.m_JpnPage2.m_strOrgOption == s.m_JpnPage2.m_strOption;
    }
    case kPropMark: {
      const auto& p = s.m_MarkPage1;
      return p.m_strOrgName == p.m_strName && p.m_nOrgCols == p.m_nCols && p.m_nOrgOrder == p.m_nOrder &&
             p.m_strOrgOutChar == p.m_strOutChar && p.m_nOrgMarkCnt == p.m_nMarkCnt &&
             p.m_nOrgNoReject == p.m_nNoReject && s.m_MarkPage2.m_strOrgOption == s.m_MarkPage2.m_strOption;
    }
    case kPropImage: {
      const auto& p = s.m_ImgPage1;
      return p.m_strOrgName == p.m_strName && p.m_nOrgOrder == p.m_nOrder && p.m_nOrgErase == p.m_nErase &&
             s.m_ImgPage2.m_strOrgOption == s.m_ImgPage2.m_strOption;
    }
    default: return true;
  }
}

TEST_F(PropFixture, LoadsTheSelectionIntoThePages) {
  struct Case {
    const char* what;
    std::function<void(PropFixture&)> select;
    int32_t kind;
    uint16_t mode;
    const char* values;
    uint32_t cols_max, order_min, order_max;
  };
  // Copies the names into the selector it returns.
  auto fields = [](std::vector<const char*> n) { return [n](PropFixture& t) { t.SelectFields(n); }; };
  // Several fields load an empty name and 0 for columns and place, and a class the fields disagree
  // on loads as 2. For a reading frame the place ceiling is the field's frame count: 3 for 三枠, 1
  // for 区分.
  const Case cases[] = {
      {"digits and letters", fields({"数字欄", "英字欄"}), kPropHandAnk, 1,
       "'' c0 o0 num2 alp2 kat0 sym0 lim0'' free0 key0 id0'' | idf0 dc0'' | 'OUT_CODE=JIS8'", 136, 1, 14},
      {"three rectangles as one field", fields({"三枠"}), kPropHandAnk, 4,
       "'三枠' c9 o3 num1 alp2 kat0 sym0 lim0'' free0 key0 id0'' | idf0 dc0'' | 'OUT_CODE=JIS8'", 136, 1, 14},
      {"the second of three reading frames", [](PropFixture& t) { t.SelectFrames("三枠", {2}); }, kPropHandAnk, 2,
       "'三枠' c3 o2 num1 alp1 kat0 sym0 lim0'' free0 key0 id0'' | idf0 dc0'' | ''", 136, 1, 3},
      {"the reading frame of a one-rectangle field", [](PropFixture& t) { t.SelectFrames("数字欄", {1}); },
       kPropHandAnk, 0, "'数字欄' c2 o1 num1 alp0 kat0 sym0 lim0'' free0 key0 id0'' | idf0 dc0'' | 'OUT_CODE=JIS8'", 136, 1, 14},
      {"character records that differ", fields({"二枠"}), kPropHandAnk, 4,
       "'二枠' c2 o4 num2 alp2 kat0 sym0 lim0'' free0 key0 id0'' | idf0 dc0'' | 'OUT_CODE=JIS8'", 136, 1, 14},
      {"the reading frame of a one-rectangle mark field", [](PropFixture& t) { t.SelectFrames("区分", {1}); },
       kPropMark, 6, "'区分' c1 o1 out'1' cnt0 norej0 | dc0 | ''", 136, 1, 1},
      {"printed in Windows fonts", fields({"活字W"}), kPropTypeAnk, 0,
       "'活字W' c1 o5 num1 alp0 kat0 sym0 lim0'' font'MS明朝/MSｺﾞｼｯｸ' | idf0 dc0 | 'OUT_CODE=JIS8'", 136, 1, 14},
      {"printed attributes 4 and 8", fields({"活字B", "活字M"}), kPropTypeAnk, 1,
       "'' c0 o0 num1 alp0 kat0 sym0 lim0'' font'' | idf0 dc0 | 'OUT_CODE=JIS8'", 136, 1, 14},
      {"a full name", fields({"氏名"}), kPropHandJpn, 0,
       "'氏名' c1 o8 num0 alp0 kat0 sym0 hir0 kan0 lim1'姓名' free0 | idf0 | 'OUT_CODE=S_JIS'", 136, 1, 14},
      {"all characters", fields({"住所"}), kPropHandJpn, 0,
       "'住所' c1 o9 num1 alp1 kat1 sym1 hir1 kan1 lim0'住所' free0 | idf0 | 'OUT_CODE=S_JIS'", 136, 1, 14},
      {"several image fields", fields({"印影", "署名"}), kPropImage, 1, "'' o0 erase1 | ''", 136, 1, 14},
      {"nothing", fields({}), kPropNone, 0, "", 0, 0, 0},
      {"a handwritten field with a mark field", fields({"数字欄", "区分"}), kPropMixedKinds, 0, "", 0, 0, 0},
      {"printed Japanese", fields({"品名"}), kPropTypeJpn, 0, "", 136, 1, 14},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    c.select(*this);
    // A fresh sheet for each case, so no value from the previous load can make a case pass.
    view->m_PropSheet = CFieldPropSheet();
    // A fresh backup, which ShowFieldProperties also has while the sheet is shown.
    view->m_pCatBackup = std::make_unique<CAT_BACKUP>();
    // Sentinels that no case expects, so a load that writes nothing is caught.
    int32_t kind = -1;
    uint16_t mode = 0xFFFF;
    EXPECT_EQ(view->LoadFieldPages(kind, mode), 1);
    EXPECT_EQ(kind, c.kind);
    EXPECT_EQ(mode, c.mode);
    const CFieldPropSheet& s = view->m_PropSheet;
    EXPECT_EQ(describe(s, kind), c.values);
    EXPECT_TRUE(snapshots_hold(s, kind));
    EXPECT_EQ(s.m_nColsMax, c.cols_max);
    // The column floor is 1 whenever there is a ceiling, and 0 for kinds without pages.
    EXPECT_EQ(s.m_nColsMin, c.cols_max ? 1 : 0);
    EXPECT_EQ(s.m_nOrderMin, c.order_min);
    EXPECT_EQ(s.m_nOrderMax, c.order_max);
    if (kind == kPropMark) {
      // For a mark field the count range is 1 to 1 here, since 区分 has one rectangle.
      EXPECT_EQ(s.m_nMarkCntMin, 1);
      EXPECT_EQ(s.m_nMarkCntMax, 1) << "the field's rectangle count";
    }
  }
  EXPECT_EQ(closes, 0);
  EXPECT_TRUE(boxes.boxes.empty());
}

TEST_F(PropFixture, LoadsValuesTheModelWasGiven) {
  struct Case {
    const char* what;
    std::function<void(PropFixture&)> set;
    int32_t kind;
    uint16_t mode;
    const char* values;
  };
  const Case cases[] = {
      {"Windows font bit 1 alone",
       [](PropFixture& t) {
         // The fixture's font bits are 6, and the page shows both Windows fonts. Bit 2 alone shows
         // one font.
         t.Field("活字W").fld_Get_rectfp()->rect_Put_wtafont(2);
         t.SelectFields({"活字W"});
       },
       kPropTypeAnk, 0, "'活字W' c1 o5 num1 alp0 kat0 sym0 lim0'' font'MS明朝' | idf0 dc0 | 'OUT_CODE=JIS8'"},
      {"attribute 0x10 without the OCR font set",
       [](PropFixture& t) {
         // Attribute 0x10 shows as OCR-B, unless the application's font setting is on, which makes
         // the same attribute show 'ｵﾑﾆ'.
         t.Field("活字B").fld_Put_attr(0x10, 0);
         t.SelectFields({"活字B"});
       },
       kPropTypeAnk, 0, "'活字B' c1 o6 num1 alp0 kat0 sym0 lim0'' font'OCR-B' | idf0 dc0 | 'OUT_CODE=JIS8'"},
      {"attribute 0x10 with the OCR font set",
       [](PropFixture& t) {
         t.app.m_nTanksFontEdit = 1;
         t.Field("活字B").fld_Put_attr(0x10, 0);
         t.SelectFields({"活字B"});
       },
       kPropTypeAnk, 0, "'活字B' c1 o6 num1 alp0 kat0 sym0 lim0'' font'ｵﾑﾆ' | idf0 dc0 | 'OUT_CODE=JIS8'"},
      {"given name and surname",
       [](PropFixture& t) {
         CTBFMT_FIELD& a = t.Field("氏名");
         CTBFMT_FIELD& b = t.Field("住所");
         // Each field is given a different category bit, so the limit box loads as the mixed state
         // 2.
         ASSERT_EQ(a.fld_Get_Catp()->cat_Put_catflg(0x100, a.fld_Get_type(), a.fld_Get_attr()), 0);
         ASSERT_EQ(b.fld_Get_Catp()->cat_Put_catflg(0x200, b.fld_Get_type(), b.fld_Get_attr()), 0);
         t.SelectFields({"氏名", "住所"});
       },
       kPropHandJpn, 1, "'' c0 o0 num0 alp0 kat0 sym0 hir0 kan0 lim2'住所' free0 | idf0 | 'OUT_CODE=S_JIS'"},
      {"a sheet ID and a knowledge record",
       [](PropFixture& t) {
         CTBFMT_FSHT* fsht = t.view->m_Head.head_Get_fshtcp();
         ASSERT_NE(fsht, nullptr);
         // A sheet ID in the definition and a status on one field add their bits to the
         // several-fields bit, giving a mode of 0x51.
         ASSERT_EQ(fsht->fsht_Put_sid("07"), 0);
         t.Field("英字欄").fld_Put_sts(1);
         t.SelectFields({"数字欄", "英字欄"});
       },
       kPropHandAnk, 0x51, "'' c0 o0 num2 alp2 kat0 sym0 lim0'' free0 key0 id0'' | idf0 dc0'' | 'OUT_CODE=JIS8'"},
      {"a limit text and free entry",
       [](PropFixture& t) {
         CTBFMT_FIELD& f = t.Field("数字欄");
         // A limit text and rectangle type 2 load as limit 1 with that text, and as free entry.
         ASSERT_EQ(f.fld_Get_Catp()->cat_Put_cattbl("123", f.fld_Get_type(), f.fld_Get_attr()), 0);
         ASSERT_EQ(f.fld_Get_rectfp()->rect_Put_type(2), 0);
         t.SelectFields({"数字欄"});
       },
       kPropHandAnk, 0, "'数字欄' c2 o1 num1 alp0 kat0 sym0 lim1'123' free1 key0 id0'' | idf0 dc0'' | 'OUT_CODE=JIS8'"},
      {"a form-ID field among several", [](PropFixture& t) {
         // A form-ID field cannot be edited together with others, so the sheet is not given pages.
         t.Field("英字欄").fld_Put_id(1, 0);
         t.SelectFields({"数字欄", "英字欄"});
       },
       kPropNotTogether, 0, ""},
      {"a data check among several mark fields", [](PropFixture& t) {
         CTBFMT_POST* post = nullptr;
         // A data check on one of several mark fields has the same effect.
         ASSERT_EQ(t.Field("選択").fld_post_creat("区分='1'", nullptr, nullptr, nullptr, &post, nullptr), 0);
         t.SelectFields({"区分", "選択"});
       },
       kPropNotTogether, 0, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // set changes the model, so each case reopens the fixture first.
    SetUp();
    c.set(*this);
    int32_t kind = -1;
    uint16_t mode = 0;
    view->m_pCatBackup = std::make_unique<CAT_BACKUP>();
    EXPECT_EQ(view->LoadFieldPages(kind, mode), 1);
    EXPECT_EQ(kind, c.kind);
    EXPECT_EQ(mode, c.mode);
    EXPECT_EQ(describe(view->m_PropSheet, kind), c.values);
    EXPECT_TRUE(snapshots_hold(view->m_PropSheet, kind));
  }
}

TEST_F(PropFixture, AFreeReadingAreaAloneIsAnInconsistency) {
  ClearSelection();
  // A reading area that belongs to no field is the only selection.
  CFrameRec* free_area = view->AddFrame(0, "", 0, 0, 0, 600, 900, 700, 950, FL_READAREA, 0, 0, 0);
  free_area->m_bSelected = 1;
  int shown = 0;
  // The handler uses the comma operator: it counts the showing, then cancels.
  SetDialogHandler([&](const DialogRequest&) { return ++shown, IDCANCEL; });
  view->ShowFieldProperties();
  SetDialogHandler(nullptr);
  // The sheet is never shown. Instead a failure is reported at this location, the exit code is set
  // to all ones, the editor is asked to close, and the backup is released.
  EXPECT_EQ(shown, 0);
  EXPECT_EQ(reported(1895), std::make_pair(0xE0002CA3u, uint16_t{4}));
  EXPECT_EQ(app.m_nExitCode, 0xFFFFFFFFu);
  EXPECT_EQ(closes, 1);
  EXPECT_EQ(view->m_pCatBackup, nullptr);
}

TEST_F(PropFixture, TheCommandShowsTheSheetOnlyForKindsWithPages) {
  struct Case {
    const char* what;
    std::vector<const char*> fields;
    int shown;
    const char* message;
  };
  const Case cases[] = {
      {"one field", {"数字欄"}, 1, nullptr},
      {"mixed kinds", {"数字欄", "区分"}, 0,
       "ﾌｨｰﾙﾄﾞを複数選択するときは、同じﾀｲﾌﾟのﾌｨｰﾙﾄﾞを選択してください。"},
      {"printed Japanese", {"品名"}, 0, nullptr},
      {"nothing", {}, 0, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The selection replaces the previous case's selection, and the boxes are cleared so only this
    // case's message is counted.
    SelectFields(c.fields);
    boxes.boxes.clear();
    int shown = 0;
    SetDialogHandler([&](const DialogRequest& r) {
      EXPECT_EQ(r.dialog, IDD_FIELDPROP);
      // The dialog is given the view's own sheet record, and the backup exists while it is shown.
      EXPECT_EQ(r.Record<CFieldPropSheet>(), &view->m_PropSheet);
      EXPECT_NE(view->m_pCatBackup, nullptr);
      ++shown;
      return IDOK;
    });
    view->ShowFieldProperties();
    SetDialogHandler(nullptr);
    EXPECT_EQ(shown, c.shown);
    // Only mixed kinds show a message; printed Japanese and an empty selection close without any
    // box and without the sheet.
    ASSERT_EQ(boxes.boxes.size(), c.message ? 1u : 0u);
    if (c.message) {
      EXPECT_EQ(boxes.boxes[0].text, c.message);
      EXPECT_EQ(boxes.boxes[0].type, MB_OK | MB_ICONSTOP);
    }
    // The backup is released after the command, whether or not the sheet was shown.
    EXPECT_EQ(view->m_pCatBackup, nullptr);
  }
  EXPECT_EQ(closes, 0);
}

TEST_F(PropFixture, ProfileBitsJoinTheModeWord) {
  // Both profile settings add bits to the mode. With a single field the several-fields bit is
  // absent, giving 0x08 | 0x80 | 0x20.
  app.m_nTanksFontEdit = 3;
  app.m_nJapanID = 1;
  SelectFields({"活字W"});
  uint16_t seen = 0;
  SetDialogHandler([&](const DialogRequest& r) {
    seen = r.Record<CFieldPropSheet>()->GetMode();
    // Page 1 holds a copy of the sheet's mode word, and the two must agree.
    EXPECT_EQ(r.Record<CFieldPropSheet>()->m_TypePage1.m_wMode, seen);
    return IDCANCEL;
  });
  view->ShowFieldProperties();
  SetDialogHandler(nullptr);
  EXPECT_EQ(seen, 0x08 | 0x80 | 0x20);
}

// ---------------------------------------------------------------------------
// Pages.

TEST(FieldPropPages, OfferOnlyThePagesOfTheKind) {
  CFieldPropSheet s;
  // A new sheet offers the handwritten pages without help, until SetKindPages chooses a kind.
  EXPECT_EQ(s.Pages(), (std::vector<uint32_t>{130, 198, 136}));
  EXPECT_FALSE(s.PageHasHelp(130));
  struct Step {
    int32_t kind;
    uint16_t mode;
    std::vector<uint32_t> pages;
  };
  const Step steps[] = {
      {kPropMark, kModeReading | kModeColsFixed, {134}},
      {kPropHandAnk, 0, {130, 198, 136}},
      {kPropHandAnk, kModeReading, {130}},
      {kPropImage, 0, {135, 140}},
      {kPropTypeJpn, 0, {}},
      {kPropHandJpn, kModeSeveral, {133, 203, 138}},
  };
  for (const Step& st : steps) {
    // s is reused across steps, so each step shows that SetKindPages replaces the pages of the
    // step before.
    s.SetKindPages(st.kind, st.mode);
    EXPECT_EQ(s.Pages(), st.pages) << st.kind;
    EXPECT_EQ(s.GetMode(), st.mode);
    // Printed Japanese has no pages, so the sheet reports no kind for it.
    EXPECT_EQ(s.GetKind(), st.kind == kPropTypeJpn ? kPropNone : st.kind);
    for (uint32_t p : st.pages) EXPECT_TRUE(s.PageHasHelp(p));
  }
}

// A box loaded as mixed (2) cycles 2, 0, 1, 2. A box loaded as 0 or 1 only toggles between 0 and
// 1.
TEST(FieldPropPages, ATriStateBoxPassesThroughMixedOnlyWhenLoadedMixed) {
  struct Case {
    int32_t loaded;
    std::vector<int32_t> states;
  };
  const Case cases[] = {
      {2, {2, 0, 1, 2, 0}},
      {0, {0, 1, 0, 1}},
      {1, {1, 0, 1, 0}},
  };
  for (const Case& c : cases) {
    CFieldPropSheet s;
    s.SetKindPages(kPropHandAnk, kModeSeveral);
    // The Org copy is set too, because the cycle depends on the loaded value rather than the
    // current one.
    s.m_HandPage1.m_nNum = s.m_HandPage1.m_nOrgNum = c.loaded;
    std::vector<int32_t> seen = {s.m_HandPage1.m_nNum};
    for (size_t i = 1; i < c.states.size(); ++i) {
      ClickTriBox(s, 130, IDC_HAND_NUM);
      seen.push_back(s.m_HandPage1.m_nNum);
    }
    EXPECT_EQ(seen, c.states) << c.loaded;
  }
}

// Linear search by id; null when the page has no such control.
const PageControl* control(const PageDesc& d, uint32_t id) {
  for (const PageControl& c : d.controls)
    if (c.id == id) return &c;
  return nullptr;
}

TEST(FieldPropPages, TheModeWordEnablesAndShows) {
  struct Case {
    const char* what;
    uint32_t dialog;
    uint16_t mode;
    uint32_t id;
    bool enabled, visible;
  };
  const Case cases[] = {
      {"mark output character with a reading frame", 134, kModeReading, IDC_MARK_OUTCHAR, true, true},
      {"mark count with a reading frame", 134, kModeReading, IDC_MARK_MARKCNT, false, false},
      {"no reject with a reading frame", 134, kModeReading, IDC_NOREJECT, false, false},
      {"mark output character for a field", 134, 0, IDC_MARK_OUTCHAR, false, false},
      {"mark count for a field", 134, 0, IDC_MARK_MARKCNT, true, true},
      {"mark columns with a reading frame", 134, kModeReading, IDC_MARK_COLS, false, true},
      {"reading-frame label", 130, kModeReading, IDC_PAGE_READING, true, true},
      {"several label hidden", 130, kModeReading, IDC_PAGE_SEVERAL, true, false},
      {"name with several fields", 130, kModeSeveral, IDC_HAND_NAME, false, true},
      {"columns fixed", 130, kModeColsFixed, IDC_HAND_COLS, false, true},
      {"order with a reading frame", 130, kModeReading, IDC_HAND_ORDER, true, true},
      {"Japanese classes under a knowledge record", 133, kModeKnowledge, IDC_KANJI, false, true},
      {"Japanese limit under a knowledge record", 133, kModeKnowledge, IDC_JPNLIMIT, false, true},
      {"letters without the OCR fonts", 131, 0, IDC_ALPHA, false, true},
      {"katakana with the OCR fonts", 131, kModeOcrFonts, IDC_KANA, true, true},
      {"font with a reading frame", 131, kModeReading, IDC_TYPE_FONT, false, true},
      {"form ID with a sheet ID", 198, kModeSheetId, IDC_HAND_IDFIELD, true, true},
      {"form ID with a sheet ID and several fields", 198, kModeSheetId | kModeSeveral, IDC_HAND_IDFIELD, false, true},
      {"Japanese form ID by its own bit", 203, kModeJpnId | kModeSeveral, IDC_JPN_IDFIELD, true, true},
      {"erasing pre-print", 135, 0, IDC_ERASE, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CFieldPropSheet s;
    // Picks, by its number, the kind whose pages include the dialog: 130 and 198 give 1, 131 gives
    // 2, 133 and 203 give 3, 134 gives 4, and any other gives 5.
    const int32_t kind = c.dialog == 130 || c.dialog == 198 ? 1 : c.dialog == 131 ? 2 : c.dialog == 133 || c.dialog == 203 ? 3 : c.dialog == 134 ? 4 : 5;
    s.SetKindPages(kind, c.mode);
    const PageDesc d = DescribePageById(s, c.dialog);
    const PageControl* ctl = control(d, c.id);
    ASSERT_NE(ctl, nullptr);
    EXPECT_EQ(ctl->enabled, c.enabled);
    EXPECT_EQ(ctl->visible, c.visible);
  }
}

// The limit and kanji boxes drive the class boxes. With the limit on, every class is 0 and
// disabled and the list is enabled. With the limit off, every class is 1 and only kanji can be
// changed. With kanji off, the other classes become editable.
TEST(FieldPropPages, TheJapaneseLimitAndKanjiDriveTheClasses) {
  CFieldPropSheet s;
  s.SetKindPages(kPropHandJpn, 0);
  CJpnPropPage1& p = s.m_JpnPage1;
  p.m_nCatLimit = p.m_nOrgCatLimit = 1;
  auto states = [&] {
    const PageDesc d = DescribePageById(s, 133);
    std::string out;
    for (uint32_t id : {IDC_JPN_NUM, IDC_ALPHA, IDC_KANA, IDC_SYM, IDC_HIRA, IDC_KANJI}) {
      const PageControl* c = control(d, id);
      // The value is dereferenced unchecked, so every listed control must carry a value.
      out += std::to_string(*c->value) + (c->enabled ? "e " : "d ");
    }
    out += control(d, IDC_JPNLIMIT_LIST)->enabled ? "list" : "-";
    return out;
  };
  EXPECT_EQ(states(), "0d 0d 0d 0d 0d 0d list");
  ClickTriBox(s, 133, IDC_JPNLIMIT);  // off
  EXPECT_EQ(states(), "1d 1d 1d 1d 1d 1e -");
  ClickTriBox(s, 133, IDC_KANJI);  // kanji off
  EXPECT_EQ(states(), "1e 1e 1e 1e 1e 0e -");
  ClickTriBox(s, 133, IDC_KANJI);  // kanji on again
  EXPECT_EQ(states(), "1d 1d 1d 1d 1d 1e -");
  ClickTriBox(s, 133, IDC_JPNLIMIT);  // on
  EXPECT_EQ(states(), "0d 0d 0d 0d 0d 0d list");
}

TEST(FieldPropPages, FontListFollowsTheProfileBits) {
  struct Case {
    uint16_t mode;
    std::vector<std::string> fonts;
  };
  // Without profile bits only the combined Windows font and OCR-B are offered. The Windows bit
  // adds the single fonts. The OCR bit replaces OCR-B with the three OCR entries.
  const Case cases[] = {
      {0, {"MS明朝/MSｺﾞｼｯｸ", "OCR-B"}},
      {kModeOcrFonts | kModeWinFonts, {"MS明朝/MSｺﾞｼｯｸ", "MS明朝", "MSｺﾞｼｯｸ", "OCR-B/K", "ﾏﾙﾁ", "ｵﾑﾆ"}},
      {kModeWinFonts, {"MS明朝/MSｺﾞｼｯｸ", "MS明朝", "MSｺﾞｼｯｸ", "OCR-B"}},
  };
  for (const Case& c : cases) {
    CFieldPropSheet s;
    s.SetKindPages(kPropTypeAnk, c.mode);
    const PageDesc d = DescribePageById(s, 131);
    const PageControl* font = control(d, IDC_TYPE_FONT);
    ASSERT_NE(font, nullptr);
    EXPECT_EQ(std::vector<std::string>(font->entries.begin(), font->entries.end()), c.fonts) << c.mode;
  }
}

TEST(FieldPropPages, NumbersMustBePositiveSigned32BitValues) {
  struct Case {
    const char* text;
    bool passes;
    uint32_t value;
  };
  // Accepted values run from 0 to 2147483647, with leading zeros allowed. Empty text, non-digits,
  // a sign and values past that ceiling fail.
  const Case cases[] = {{"", false, 0},          {"abc", false, 0},         {"-1", false, 0},
                        {"2147483648", false, 0}, {"99999999999", false, 0}, {"0", true, 0},
                        {"2147483647", true, 2147483647u}, {"007", true, 7}};
  for (const Case& c : cases) {
    uint32_t v = 12345;
    EXPECT_EQ(ParsePositive(c.text, v), c.passes) << c.text;
    // The value is only compared on success; a failed parse may leave it untouched or not.
    if (c.passes) {
      EXPECT_EQ(v, c.value);
    }
  }
  // The first failing box in the page's order, and nothing stored then.
  CFieldPropSheet s;
  s.SetKindPages(kPropMark, 0);
  s.m_MarkPage1.m_nCols = 5;
  // Both the order and the mark count fail here, and the order is reported because it comes first
  // in the page's order.
  EXPECT_EQ(CheckPageNumbers(s, 134, {{IDC_MARK_COLS, "3"}, {IDC_MARK_ORDER, "x"}, {IDC_MARK_MARKCNT, ""}}),
            uint32_t{IDC_MARK_ORDER});
  // A failure stores none of the boxes, so the valid 3 columns are not written either.
  EXPECT_EQ(s.m_MarkPage1.m_nCols, 5u);
  EXPECT_EQ(CheckPageNumbers(s, 134, {{IDC_MARK_COLS, "3"}, {IDC_MARK_ORDER, "2"}, {IDC_MARK_MARKCNT, "-2"}}),
            uint32_t{IDC_MARK_MARKCNT});
  // 0 means every box parsed, and then all of them are stored.
  EXPECT_EQ(CheckPageNumbers(s, 134, {{IDC_MARK_COLS, "3"}, {IDC_MARK_ORDER, "2"}, {IDC_MARK_MARKCNT, "1"}}), 0u);
  EXPECT_EQ(s.m_MarkPage1.m_nCols, 3u);
  EXPECT_EQ(s.m_MarkPage1.m_nMarkCnt, 1u);
  // The image page has an order box only.
  s.SetKindPages(kPropImage, 0);
  std::vector<uint32_t> numbers;
  for (const PageControl& c : DescribePageById(s, 135).controls)
    if (c.type == CtlType::kNumber) numbers.push_back(c.id);
  // The image page has a single number control, its order box.
  EXPECT_EQ(numbers, std::vector<uint32_t>{IDC_IMG_ORDER});
}

// ---------------------------------------------------------------------------
// Comparison items.

TEST(FieldCompare, EachItemSeesOnlyItsOwnBits) {
  struct Row {
    int item;
    std::function<void(FIELD_COMPARE_REC&)> change;
  };
  // Each row changes one part of the record. Items 0 to 13 are single flag bits, and later items
  // are the other members.
  const Row rows[] = {
      {0, [](auto& r) { r.flags ^= 4; }},          {1, [](auto& r) { r.flags ^= 8; }},
      {2, [](auto& r) { r.flags ^= 0x10; }},       {3, [](auto& r) { r.flags ^= 1; }},
      {4, [](auto& r) { r.flags ^= 0x20; }},       {5, [](auto& r) { r.flags ^= 0x8000; }},
      {6, [](auto& r) { r.flags ^= 1u << 31; }},   {7, [](auto& r) { r.flags ^= 1u << 30; }},
      {8, [](auto& r) { r.flags ^= 1u << 29; }},   {9, [](auto& r) { r.flags ^= 1u << 28; }},
      {10, [](auto& r) { r.flags ^= 1u << 27; }},  {11, [](auto& r) { r.flags ^= 1u << 26; }},
      {12, [](auto& r) { r.flags ^= 1u << 25; }},  {13, [](auto& r) { r.flags ^= 0x80000; }},
      {14, [](auto& r) { r.chars = "12", r.length = 2; }},
      {15, [](auto& r) { r.type = 2; }},           {16, [](auto& r) { r.font ^= 2; }},
      {17, [](auto& r) { r.font ^= 4; }},          {18, [](auto& r) { r.attr = 0x20; }},
      {19, [](auto& r) { r.id = 1; }},             {20, [](auto& r) { r.chksts = 1; }},
      {21, [](auto& r) { r.udic = 1; }},           {22, [](auto& r) { r.lang = 1; }},
      {23, [](auto& r) { r.lform = 8; }},          {24, [](auto& r) { r.thres = 0; }},
  };
  FIELD_COMPARE_REC base;
  base.flags = 0x0300 | 4;
  base.chars = "1";
  base.length = 1;
  base.type = 1;
  base.font = 6;
  base.attr = 1;
  base.thres = 5;
  for (const Row& row : rows) {
    FIELD_COMPARE_REC other = base;
    row.change(other);
    // CompareItem gives 0 (differs) only for the changed item. The out-of-range items -1 and 25
    // always give 1.
    for (int item = -1; item <= 25; ++item)
      EXPECT_EQ(CompareItem(item, base, other), item == row.item ? 0 : 1) << "row " << row.item << " item " << item;
  }
}

TEST_F(PropFixture, ComparisonsFollowTheSelectionMode) {
  // Within one field: the rectangles' character records differ.
  EXPECT_EQ(view->IsSameInField(0, &Field("二枠")), 0);
  EXPECT_EQ(view->IsSameInField(3, &Field("二枠")), 1);
  // An item past the rectangle items, or a null field, counts as the same.
  EXPECT_EQ(view->IsSameInField(18, &Field("二枠")), 1) << "beyond the rectangle items";
  EXPECT_EQ(view->IsSameInField(0, nullptr), 1);
  // Across fields, also the attribute.
  SelectFields({"活字B", "活字M"});
  // 活字B and 活字M differ at item 18 across fields, but agree at item 0.
  EXPECT_EQ(view->IsSameInFields(18, nullptr), 0);
  EXPECT_EQ(view->IsSameInFields(0, nullptr), 1);
  // Across reading frames of one field.
  SelectFrames("三枠", {1, 3});
  // Frames 1 and 3 of 三枠 differ at item 1; frames 1 and 2 agree.
  EXPECT_EQ(view->IsSameInRects(1, nullptr), 0);
  EXPECT_EQ(view->IsSameInRects(0, nullptr), 1);
  SelectFrames("三枠", {1, 2});
  EXPECT_EQ(view->IsSameInRects(1, nullptr), 1);
  // The comparison used depends on the selection mode, through this table; entry 2 compares
  // reading frames.
  EXPECT_EQ(view->m_pfnSameCheck[2], &CSheetwrightView::IsSameInRects);
}

// ---------------------------------------------------------------------------
// The category transfer.

TEST_F(PropFixture, CategoriesKeepWhatEachFieldHas) {
  // "数字" set on three fields whose "英字" is mixed.
  for (const char* name : {"数字欄", "英字欄", "三枠"}) {
    CTBFMT_FIELD& f = Field(name);
    // The letters bit (8) is read before the call, because each field must come out with its own.
    const uint32_t alpha = f.fld_Get_constCatp()->cat_Get_catflg() & 8;
    // 4 is set, and 8 is passed as the bits left as each field has them, so the result is 4 plus
    // that field's own letters bit.
    EXPECT_EQ(view->ApplyCategories(f, nullptr, 4, 8, nullptr, 0, 0, 0, 0), 0) << name;
    EXPECT_EQ(f.fld_Get_constCatp()->cat_Get_catflg(), 4 | alpha) << name;
  }
  // Both the field's category and the character records of a field where
  // only one rectangle has character records.
  CTBFMT_FIELD& three = Field("三枠");
  // Nothing is left mixed, so the field gets exactly 0x10, and so do the character records of its
  // one rectangle that has them.
  EXPECT_EQ(view->ApplyCategories(three, nullptr, 0x10, 0, nullptr, 0, 0, 0, 0), 0);
  EXPECT_EQ(three.fld_Get_constCatp()->cat_Get_catflg(), 0x10u);
  for (CTBFMT_CHAR* c = CSheetwrightView::GetRectAt(three, 3)->rect_Get_charfp(); c; c = c->char_Get_np())
    EXPECT_EQ(c->char_Get_constCatp()->cat_Get_catflg(), 0x10u);
  // Every class off with a limit text: the characters go in first.
  CTBFMT_FIELD& digits = Field("数字欄");
  // With every class off and a limit text, the flags become 0 and the text is stored as the limit
  // characters.
  EXPECT_EQ(view->ApplyCategories(digits, nullptr, 0, 0, "123", 0, 0, 0, 0), 0);
  EXPECT_EQ(digits.fld_Get_constCatp()->cat_Get_catflg(), 0u);
  // 300 zeroed bytes, so the copied limit text ends in a terminator.
  unsigned char chars[300] = {};
  digits.fld_Get_constCatp()->cat_Get_catslctchr(chars);
  EXPECT_STREQ(reinterpret_cast<char*>(chars), "123");
  EXPECT_TRUE(boxes.boxes.empty());
}

TEST_F(PropFixture, LimitTexts) {
  CTBFMT_FIELD& f = Field("英字欄");
  auto chars = [&] {
    unsigned char out[300] = {};
    f.fld_Get_constCatp()->cat_Get_catslctchr(out);
    return std::string(reinterpret_cast<char*>(out));
  };
  // Full-width katakana with voicing marks is stored as half-width pairs: "ガパ" becomes "ｶﾞﾊﾟ".
  EXPECT_EQ(view->ApplyCategories(f, nullptr, 0x10, 0, "ガパ", 0, 0, 0, 0), 0);
  EXPECT_EQ(chars(), "ｶﾞﾊﾟ");
  // Hiragana has no single-byte form: the editor's own message.
  EXPECT_EQ(view->ApplyCategories(f, nullptr, 0x10, 0, "あ", 0, 0, 0, 0), 2);
  ASSERT_EQ(boxes.boxes.size(), 1u);
  EXPECT_EQ(boxes.boxes[0].text, "字種限定に無効な文字が指示されています。");
  EXPECT_EQ(chars(), "ｶﾞﾊﾟ");
  // Lower-case letters are the model's to refuse.
  EXPECT_EQ(view->ApplyCategories(f, nullptr, 8, 0, "abc", 0, 0, 0, 0), 2);
  EXPECT_EQ(reported(1896).second, 2);
  EXPECT_EQ(closes, 0);
}

TEST_F(PropFixture, TypesAttributesAndFontBits) {
  CTBFMT_FIELD& w = Field("活字W");
  CTBFMT_RECT* r = w.fld_Get_rectfp();
  // The fixture's font bits are 6, which the traces below start from.
  ASSERT_EQ(r->rect_Get_wtafont(), 6);
  // (current & kept) | (new & ~kept)
  EXPECT_EQ(view->ApplyCategories(w, nullptr, 4, 0, nullptr, 0, 0x100, 0, 4), 0);
  EXPECT_EQ(r->rect_Get_wtafont(), 4);
  // Then (4 & 4) | (2 & ~4) gives 6.
  EXPECT_EQ(view->ApplyCategories(w, nullptr, 4, 0, nullptr, 0, 0x100, 2, 4), 0);
  EXPECT_EQ(r->rect_Get_wtafont(), 6);
  CTBFMT_FIELD& h = Field("数字欄");
  // 0x8000 in the seventh position is refused with return 4 and the model's sub-code 2.
  EXPECT_EQ(view->ApplyCategories(h, nullptr, 4, 0, nullptr, 0, 0x8000, 0, 0), 4);
  EXPECT_EQ(reported(1896).second, 2);
  // Attribute 0x40 in the sixth position is refused with return 3 and sub-code 1, and the
  // attribute stays 1.
  EXPECT_EQ(view->ApplyCategories(h, nullptr, 4, 0, nullptr, 0x40, 0, 0, 0), 3);
  EXPECT_EQ(reported(1896).second, 1);
  EXPECT_EQ(h.fld_Get_attr(), 1);
}

// ---------------------------------------------------------------------------
// The backup.

TEST_F(PropFixture, TheBackupPutsTheSelectionBackByteForByte) {
  // What an apply may change: flags, limit characters, attributes, font
  // bits, a type from boxed to free entry (which takes the registry's image
  // settings), and four characters replaced by six.
  auto replace_chars = [](CTBFMT_RECT& r) {
    // All character records are dropped before the columns change, then six new records are made,
    // each with only 8.
    r.rect_char_ALL_delete();
    ASSERT_EQ(r.rect_Put_cols(6), 0);
    for (int i = 0; i < 6; ++i) ASSERT_EQ(r.rect_char_creat(8, "", nullptr, nullptr), 0);
  };
  struct Case {
    const char* what;
    std::function<void(PropFixture&)> select;
    uint16_t mode;
    std::function<void(PropFixture&)> change;
  };
  const Case cases[] = {
      {"three fields", [](PropFixture& t) { t.SelectFields({"数字欄", "三枠", "活字W"}); }, 0,
       [&](PropFixture& t) {
         CTBFMT_FIELD& three = t.Field("三枠");
         // A limit text, font bits, an attribute and type 2 go through ApplyCategories, and type 2
         // on 数字欄 changes the rectangle's noise value.
         ASSERT_EQ(t.view->ApplyCategories(three, nullptr, 0x10, 0, "ｱｲ", 0, 0, 0, 0), 0);
         CTBFMT_FIELD& w = t.Field("活字W");
         ASSERT_EQ(t.view->ApplyCategories(w, nullptr, 4, 0, nullptr, 0, 0x100, 2, 0), 0);
         ASSERT_EQ(t.view->ApplyCategories(w, nullptr, 4, 0, nullptr, 0x10, 8, 0, 0), 0);
         CTBFMT_FIELD& digits = t.Field("数字欄");
         ASSERT_EQ(t.view->ApplyCategories(digits, nullptr, 0xC, 0, nullptr, 0, 2, 0, 0), 0);
         ASSERT_NE(digits.fld_Get_rectfp()->rect_Get_nr(), 3);
         replace_chars(*CSheetwrightView::GetRectAt(three, 3));
       }},
      {"two reading frames", [](PropFixture& t) { t.SelectFrames("三枠", {1, 3}); }, kModeReading | kModeSeveral,
       [&](PropFixture& t) {
         CTBFMT_FIELD& three = t.Field("三枠");
         CTBFMT_RECT* first = CSheetwrightView::GetRectAt(three, 1);
         // Applying type 2 to the first frame resets the filter the loop set to 1.
         ASSERT_EQ(t.view->ApplyCategories(three, first, 0x10, 0, "ｱｲ", 0, 2, 0, 0), 0);
         ASSERT_EQ(first->rect_Get_filter(), 0);
         CTBFMT_RECT* third = CSheetwrightView::GetRectAt(three, 3);
         ASSERT_EQ(t.view->ApplyCategories(three, third, 8, 0, "AB", 0, 0, 0, 0), 0);
         replace_chars(*third);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case starts from a fresh model before giving the first frame its own filter and noise
    // values.
    SetUp();
    // Image settings of the rectangles' own, unlike the registry's.
    CTBFMT_RECT* first = CSheetwrightView::GetRectAt(Field("三枠"), 1);
    first->rect_Put_filter(1);
    first->rect_Put_nr(3);
    c.select(*this);
    const std::string before = DefinitionText();
    view->m_pCatBackup = std::make_unique<CAT_BACKUP>();
    // The backup is taken after the selection and with the case's mode, because the restore walks
    // the same selection in that mode.
    view->SaveCategoryBackup(c.mode);
    c.change(*this);
    // The change must really alter the text, or the restore would prove nothing.
    ASSERT_NE(DefinitionText(), before);
    // A restore returns 1 on success.
    EXPECT_EQ(view->RestoreCategoryBackup(c.mode), 1);
    EXPECT_EQ(DefinitionText(), before);
    EXPECT_EQ(closes, 0);
    EXPECT_TRUE(boxes.boxes.empty());
  }
}

TEST_F(PropFixture, RestoringOntoAnotherSelectionIsAnInconsistency) {
  SelectFields({"数字欄"});
  view->m_pCatBackup = std::make_unique<CAT_BACKUP>();
  // The backup is saved for 数字欄, and then the selection changes.
  view->SaveCategoryBackup(0);
  SelectFields({"英字欄"});
  const std::string before = DefinitionText();
  // A restore onto a different selection returns 0, reports at location 1903 with sub-code 3, sets
  // the exit code to all ones and asks the editor to close.
  EXPECT_EQ(view->RestoreCategoryBackup(0), 0);
  EXPECT_EQ(reported(1903), std::make_pair(0xE0002CA3u, uint16_t{3}));
  EXPECT_EQ(app.m_nExitCode, 0xFFFFFFFFu);
  EXPECT_EQ(closes, 1);
  EXPECT_EQ(DefinitionText(), before) << "nothing is written onto the wrong field";
}

}  // namespace
}  // namespace sheetwright
