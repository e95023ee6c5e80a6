// The field property sheet "ﾌｨｰﾙﾄﾞ情報" and its pages, apart from any widget.
//
// Each page is a plain record of the values it shows, with the values the
// view loaded kept beside them (`m_nOrg…`, `m_strOrg…`). The page rules are
// functions over the records: what the mode word enables and shows, the
// three-state clicks, the numeric check and the text limits. The sheet
// holds the pages of every kind and offers those of one kind at a time; the
// Qt sheet (widgets/FieldPropDlg) shows what `DescribePage` gives and passes
// clicks and typed texts back here.
//
// Tri-state values are 0 (off), 1 (on) or 2 (mixed: the selected fields
// differ). Texts are Shift-JIS.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace sheetwright {

// Mode-word bits.
inline constexpr uint16_t kModeSeveral = 0x01;    // several frames selected
inline constexpr uint16_t kModeReading = 0x02;    // reading frames of one field
inline constexpr uint16_t kModeColsFixed = 0x04;  // column count fixed
inline constexpr uint16_t kModeOcrFonts = 0x08;   // printed ANKS: the OCR font set
inline constexpr uint16_t kModeSheetId = 0x10;    // the form has a sheet ID
inline constexpr uint16_t kModeJpnId = 0x20;      // handwritten Japanese may be the form-ID field
inline constexpr uint16_t kModeKnowledge = 0x40;  // a field named by a knowledge record
inline constexpr uint16_t kModeWinFonts = 0x80;   // printed ANKS: the Windows fonts

// Field kinds of the sheet.
enum : int32_t {
  kPropNone = 0,
  kPropHandAnk = 1,
  kPropTypeAnk = 2,
  kPropHandJpn = 3,
  kPropMark = 4,
  kPropImage = 5,
  kPropTypeJpn = 6,
  kPropMixedKinds = 9,
  kPropNotTogether = 10,
};

// ---------------------------------------------------------------------------
// General pages.

struct CHandPropPage1 {
  std::string m_strOrgName;
  uint32_t m_nOrgCols = 0, m_nOrgOrder = 0;
  std::string m_strOrgCatLimit;
  int32_t m_nOrgNum = 0, m_nOrgAlpha = 0, m_nOrgKana = 0, m_nOrgSym = 0, m_nOrgCatLimit = 0, m_nOrgFree = 0;
  int32_t m_nOrgKeyword = 0, m_nOrgIdent = 0;
  std::string m_strOrgIdent;
  uint16_t m_wMode = 0;
  uint16_t m_nColsMax = 0, m_nColsMin = 0;
  uint32_t m_nOrderMax = 0, m_nOrderMin = 0;
  int32_t m_bFullExchange = 1;
  std::string m_strName;
  uint32_t m_nCols = 0, m_nOrder = 0;
  int32_t m_nNum = 0, m_nAlpha = 0, m_nKana = 0, m_nSym = 0, m_nCatLimit = 0;
  std::string m_strCatLimit;
  int32_t m_nFree = 0;
  int32_t m_nKeyword = 0, m_nIdent = 0;
  std::string m_strIdent;
};

struct CTypePropPage1 {
  std::string m_strOrgName;
  uint32_t m_nOrgCols = 0, m_nOrgOrder = 0;
  std::string m_strOrgCatLimit, m_strOrgFont;
  int32_t m_nOrgNum = 0, m_nOrgAlpha = 0, m_nOrgKana = 0, m_nOrgSym = 0, m_nOrgCatLimit = 0;
  int32_t m_nOrgKeyword = 0, m_nOrgIdent = 0;
  std::string m_strOrgIdent;
  uint16_t m_wMode = 0;
  uint16_t m_nColsMax = 0, m_nColsMin = 0;
  uint32_t m_nOrderMax = 0, m_nOrderMin = 0;
  int32_t m_bFullExchange = 1;
  std::string m_strName;
  uint32_t m_nCols = 0, m_nOrder = 0;
  int32_t m_nNum = 0, m_nAlpha = 0, m_nKana = 0, m_nSym = 0, m_nCatLimit = 0;
  std::string m_strCatLimit;
  std::string m_strFont;
  int32_t m_nKeyword = 0, m_nIdent = 0;
  std::string m_strIdent;
};

struct CJpnPropPage1 {
  std::string m_strOrgName;
  uint32_t m_nOrgCols = 0, m_nOrgOrder = 0;
  std::string m_strOrgJpnLimit;
  int32_t m_nOrgNum = 0, m_nOrgAlpha = 0, m_nOrgKana = 0, m_nOrgSym = 0, m_nOrgHira = 0, m_nOrgKanji = 0;
  int32_t m_nOrgCatLimit = 0, m_nOrgFree = 0;
  int32_t m_nOrgKeyword = 0, m_nOrgIdent = 0;
  std::string m_strOrgIdent;
  uint16_t m_wMode = 0;
  uint16_t m_nColsMax = 0, m_nColsMin = 0;
  uint32_t m_nOrderMax = 0, m_nOrderMin = 0;
  int32_t m_bFullExchange = 1;
  std::string m_strName;
  uint32_t m_nCols = 0, m_nOrder = 0;
  int32_t m_nNum = 0, m_nAlpha = 0, m_nKana = 0, m_nSym = 0, m_nHira = 0, m_nKanji = 0, m_nCatLimit = 0;
  std::string m_strJpnLimit;
  int32_t m_nFree = 0;
  int32_t m_nKeyword = 0, m_nIdent = 0;
  std::string m_strIdent;
};

struct CMarkPropPage1 {
  std::string m_strOrgName;
  uint32_t m_nOrgCols = 0, m_nOrgOrder = 0;
  std::string m_strOrgOutChar;
  uint32_t m_nOrgMarkCnt = 0;
  int32_t m_nOrgNoReject = 0;
  uint16_t m_wMode = 0;
  uint16_t m_nColsMax = 0, m_nColsMin = 0;
  uint32_t m_nOrderMax = 0, m_nOrderMin = 0;
  uint16_t m_nMarkCntMax = 0, m_nMarkCntMin = 0;
  int32_t m_bFullExchange = 1;
  std::string m_strName;
  uint32_t m_nCols = 0, m_nOrder = 0;
  std::string m_strOutChar;
  uint32_t m_nMarkCnt = 0;
  int32_t m_nNoReject = 0;
};

struct CImgPropPage1 {
  std::string m_strOrgName;
  uint32_t m_nOrgOrder = 0;
  int32_t m_nOrgErase = 0;
  uint16_t m_wMode = 0;
  uint32_t m_nOrderMax = 0, m_nOrderMin = 0;
  int32_t m_bFullExchange = 1;
  std::string m_strName;
  uint32_t m_nOrder = 0;
  int32_t m_nErase = 0;
};

// Printed Japanese general page: loaded, never shown.
struct CTJpnPropPage1 {
  std::string m_strName;
  uint32_t m_nCols = 0, m_nOrder = 0;
  int32_t m_nNum = 0, m_nAlpha = 0, m_nLower = 0, m_nKana = 0, m_nSym = 0, m_nHira = 0, m_nKanji = 0;
  int32_t m_nOrgNum = 0, m_nOrgAlpha = 0, m_nOrgLower = 0, m_nOrgKana = 0, m_nOrgSym = 0, m_nOrgHira = 0,
          m_nOrgKanji = 0;
  int32_t m_nIdent = 0;
  std::string m_strIdent;
  int32_t m_nKeyword = 0;
};

// ---------------------------------------------------------------------------
// Extension pages.

struct CHandPropPage3 {
  int32_t m_bOrgIdField = 0, m_bOrgDataCheck = 0;
  std::string m_strOrgDataCheck;
  uint16_t m_wMode = 0;
  int32_t m_bIdField = 0, m_bDataCheck = 0;
  std::string m_strDataCheck;
};
struct CTypePropPage3 : CHandPropPage3 {};

struct CJpnPropPage3 {
  int32_t m_bOrgIdField = 0;
  uint16_t m_wMode = 0;
  int32_t m_bIdField = 0;
};

struct CMarkPropPage3 {
  int32_t m_bOrgDataCheck = 0;
  std::string m_strOrgDataCheck;
  uint16_t m_wMode = 0;
  int32_t m_bDataCheck = 0;
  std::string m_strDataCheck;
};

struct CTJpnPropPage3 {
  int32_t m_nUserDic = 0, m_nLangProc = 0;
  int32_t m_nOrgUserDic = 0, m_nOrgLangProc = 0;
  uint32_t m_nLineDir = 0;  // 0 automatic, 1 horizontal, 2 vertical
};

// ---------------------------------------------------------------------------
// Option pages (and the two notice pages, which hold nothing).

struct COptionPage {
  std::string m_strOrgOption;
  uint16_t m_wMode = 0;
  std::string m_strOption;
};
struct CHandPropPage2 : COptionPage {};
struct CTypePropPage2 : COptionPage {};
struct CJpnPropPage2 : COptionPage {};
struct CMarkPropPage2 : COptionPage {};
struct CImgPropPage2 : COptionPage {};
struct CTJpnPropPage2 {
  std::string m_strOption;
};
struct CErrPropPage1 {};
struct CErrPropPage2 {};

// The sheet's window placement: the normal rectangle in screen pixels.
struct WINDOWPLACEMENT {
  uint32_t length = 44;
  int32_t left = 0, top = 0, right = 0, bottom = 0;
};

// ---------------------------------------------------------------------------
// The sheet.

class CFieldPropSheet {
 public:
  CFieldPropSheet();

  CHandPropPage1 m_HandPage1;
  CHandPropPage2 m_HandPage2;
  CHandPropPage3 m_HandPage3;
  CTypePropPage1 m_TypePage1;
  CTypePropPage2 m_TypePage2;
  CTypePropPage3 m_TypePage3;
  CJpnPropPage1 m_JpnPage1;
  CJpnPropPage2 m_JpnPage2;
  CJpnPropPage3 m_JpnPage3;
  CTJpnPropPage1 m_TJpnPage1;
  CTJpnPropPage2 m_TJpnPage2;
  CTJpnPropPage3 m_TJpnPage3;
  CMarkPropPage1 m_MarkPage1;
  CMarkPropPage2 m_MarkPage2;
  CMarkPropPage3 m_MarkPage3;
  CImgPropPage1 m_ImgPage1;
  CImgPropPage2 m_ImgPage2;
  CErrPropPage1 m_ErrPage1;
  CErrPropPage2 m_ErrPage2;

  uint16_t m_nColsMax = 0, m_nColsMin = 0;
  uint32_t m_nOrderMax = 0, m_nOrderMin = 0;
  uint16_t m_nMarkCntMax = 0, m_nMarkCntMin = 0;
  int32_t m_nPage = 0;
  int32_t m_nKind = kPropHandAnk;
  uint16_t m_wMode = 0;
  int32_t m_bFirstShow = 1;
  WINDOWPLACEMENT m_Placement;
  int32_t m_nFocusId = 0, m_nSelectId = 0;
  // Set by a click on "字種限定": from then on its text box follows the box
  // (enabled also when mixed); cleared at each showing.
  int32_t m_bLimitClicked = 0;

  // Replaces the offered pages by those of `kind` (1-5; any other kind
  // offers none) and hands them the mode word and the spin bounds.
  void SetKindPages(int32_t kind, uint16_t mode);
  int32_t GetKind() const { return m_nKind; }
  uint16_t GetMode() const { return m_wMode; }
  // The offered pages, by their dialog ids, in tab order.
  const std::vector<uint32_t>& Pages() const { return m_Pages; }
  // Whether the page with this dialog id is marked as having help.
  bool PageHasHelp(uint32_t dialog) const;
  // The tab that shows `page` (0 general, 1 extension, 2 option) of the
  // current kind; the image sheet has no extension page.
  int TabOfPage(int32_t page) const;

 private:
  std::vector<uint32_t> m_Pages;
  std::vector<uint32_t> m_HelpPages;
};

// The sheet's dialog id for `RunDialog` and the message the general pages
// send when OK is pressed.
inline constexpr uint32_t IDD_FIELDPROP = 133;
inline constexpr uint32_t WM_APPLY_FIELDPROP = 0x0400 + 5;

// ---------------------------------------------------------------------------
// Page rules.

// The next state of a three-state box: off → on → mixed → off, through
// mixed only when the box was loaded mixed.
int32_t NextTriState(int32_t current, int32_t loaded);

// A count or order as typed: a non-empty string of decimal digits whose
// signed 32-bit value is not negative. Digits beyond 2,147,483,647 count as
// negative.
bool ParsePositive(const std::string& text, uint32_t& value);
extern const char* const kTxtNotPositive;

// Whether a Shift-JIS text fits `bytes` bytes.
inline bool FitsBytes(const std::string& sjis, size_t bytes) { return sjis.size() <= bytes; }
inline constexpr size_t kNameBytes = 32, kCatLimitBytes = 256, kOutCharBytes = 2;

// What a page shows: its controls with their texts, values, enabling and
// visibility, as the mode word and the current values give them.
enum class CtlType : uint8_t { kLabel, kText, kNumber, kTri, kCheck, kCombo, kOption };
struct PageControl {
  uint32_t id = 0;
  CtlType type = CtlType::kLabel;
  const char* text = "";            // caption or label (Shift-JIS)
  std::string* str = nullptr;       // kText, kCombo, kOption
  uint32_t* num = nullptr;          // kNumber
  int32_t* value = nullptr;         // kTri, kCheck
  int32_t* org = nullptr;           // the loaded value of a kTri box
  size_t bytes = 0;                 // text limit; 0 none
  uint32_t low = 0, high = 0;       // spin bounds of a number
  std::vector<const char*> entries;  // drop-down entries, in order
  bool enabled = true, visible = true;
};
struct PageDesc {
  uint32_t dialog = 0;
  const char* caption = "";
  const char* kind_name = "";
  uint32_t help = 0;
  std::vector<PageControl> controls;
};
// Builders of a page's controls, shared by the field sheet and the default
// sheet, with the class boxes' captions both show.
namespace ctl {
PageControl label(uint32_t id, const char* text, bool enabled = true, bool visible = true);
PageControl text(uint32_t id, std::string& s, size_t bytes, bool enabled = true, bool visible = true);
PageControl check(uint32_t id, const char* caption, int32_t& v, bool enabled = true);
PageControl combo(uint32_t id, std::string& s, std::vector<const char*> entries, bool enabled);
extern const char* const kLblNum;
extern const char* const kLblAlpha;
extern const char* const kLblKana;
extern const char* const kLblSym;
extern const char* const kLblCatLimit;
extern const char* const kLblFree;
}  // namespace ctl
// The page of the sheet's kind at `tab`; dialog 0 when there is none.
PageDesc DescribePage(CFieldPropSheet& sheet, int tab);
PageDesc DescribePageById(CFieldPropSheet& sheet, uint32_t dialog);

// The handwritten Japanese class boxes, shared by the field page and the
// default page: digits, letters, katakana, symbols, hiragana and kanji, in
// this order. The limit on clears and disables all six; off, it sets them
// and leaves only kanji enabled; kanji on sets and disables the other five.
// A mixed limit puts back the loaded states (`loaded`, null for none).
struct JapaneseBoxesEnabled {
  bool five = false, kanji = false, list = false;
};
JapaneseBoxesEnabled JapaneseBoxesEnabling(int32_t limit, int32_t kanji, bool locked);
void FollowJapaneseLimit(int32_t* const six[6], const int32_t* loaded, int32_t limit);
void FollowJapaneseKanji(int32_t* const six[6], int32_t kanji);

// A click on a three-state box (id) of a page: the box's next state and
// its follow-up on the other boxes. Answers the control to focus, 0 none.
uint32_t ClickTriBox(CFieldPropSheet& sheet, uint32_t dialog, uint32_t id);
// A click on the data-check box of an extension page: the sentence to
// focus and select when the box went on, else 0.
uint32_t ClickCheckBox(CFieldPropSheet& sheet, uint32_t dialog, uint32_t id);

// The numeric check of a page's save exchange: the number boxes' texts in
// the page's order. Answers 0 and stores the values, or the id of the first
// box that fails (nothing stored).
uint32_t CheckPageNumbers(CFieldPropSheet& sheet, uint32_t dialog,
                          const std::vector<std::pair<uint32_t, std::string>>& texts);

// Texts the sheet shows (Shift-JIS, defined where the model is built with
// Shift-JIS literals).
extern const char* const kTxtFieldSheet;
extern const char* const kTxtReadingLabel;
extern const char* const kTxtSeveralLabel;
const char* SheetButtonText(int button);  // 0 OK, 1 cancel, 2 help

// Control ids the apply focuses, and the page labels.
enum : uint32_t {
  IDC_HAND_NAME = 1015, IDC_HAND_COLS = 1016, IDC_HAND_ORDER = 1017, IDC_HAND_NUM = 1005,
  IDC_HAND_LIMIT = 1013, IDC_HAND_FREE = 1019, IDC_HAND_IDFIELD = 1317, IDC_HAND_SENTENCE = 1316,
  IDC_HAND_OPTION = 1129,
  IDC_TYPE_NAME = 1004, IDC_TYPE_COLS = 1002, IDC_TYPE_ORDER = 1118, IDC_TYPE_NUM = 1018,
  IDC_TYPE_LIMIT = 1025, IDC_TYPE_FONT = 1030, IDC_TYPE_IDFIELD = 1328, IDC_TYPE_SENTENCE = 1330,
  IDC_TYPE_OPTION = 1128,
  IDC_JPN_NAME = 1033, IDC_JPN_COLS = 1045, IDC_JPN_ORDER = 1114, IDC_JPN_NUM = 1034, IDC_JPN_FREE = 1424,
  IDC_JPN_IDFIELD = 1331, IDC_JPN_OPTION = 1126,
  IDC_MARK_NAME = 1047, IDC_MARK_ORDER = 1116, IDC_MARK_OUTCHAR = 1135, IDC_MARK_MARKCNT = 1136,
  IDC_MARK_SENTENCE = 1333, IDC_MARK_OPTION = 1127,
  IDC_IMG_NAME = 1050, IDC_IMG_ORDER = 1112, IDC_IMG_OPTION = 1125,
  // Ids of our own.
  IDC_PAGE_KIND = 1600, IDC_PAGE_READING = 1601, IDC_PAGE_SEVERAL = 1602,
  IDC_LBL_NAME = 1603, IDC_LBL_COLS = 1604, IDC_LBL_ORDER = 1605, IDC_ALPHA = 1606, IDC_KANA = 1607,
  IDC_SYM = 1608, IDC_CATLIMIT = 1609, IDC_HIRA = 1610, IDC_KANJI = 1611, IDC_JPNLIMIT = 1612,
  IDC_JPNLIMIT_LIST = 1613, IDC_LBL_FONT = 1614, IDC_MARK_COLS = 1615, IDC_LBL_OUTCHAR = 1616,
  IDC_LBL_MARKCNT = 1617, IDC_NOREJECT = 1618, IDC_ERASE = 1619, IDC_DATACHECK = 1620, IDC_LBL_OPTION = 1621,
};

}  // namespace sheetwright
