// The field property sheet's pages and their rules.
//
// Index
//   the sheet             CFieldPropSheet, SetKindPages, TabOfPage
//   rules                 NextTriState, ParsePositive, CheckPageNumbers
//   what a page shows     DescribePage, DescribePageById
//   clicks                ClickTriBox, ClickCheckBox
#include "Sheetwright/FieldPropSheet.h"

#include <algorithm>
#include <cstdint>

namespace sheetwright {

// The message for a typed count or order that ParsePositive rejects.
const char* const kTxtNotPositive = "正の整数を入力してください。";
const char* const kTxtFieldSheet = "ﾌｨｰﾙﾄﾞ情報";
const char* const kTxtReadingLabel = "読取枠";
const char* const kTxtSeveralLabel = "一括";

namespace {

// One kind's three page dialog ids and, in the same order, their help numbers, which equal the
// help contexts kPageRows gives the same dialogs; SetKindPages reads only the dialog ids, and an
// extension id of 0 marks a kind without that page, as the image row shows.
struct KindPages {
  uint32_t general, extension, option;  // dialog ids; 0 none
  uint32_t help_general, help_extension, help_option;
};

// Pages of kinds 1 to 5.
constexpr KindPages kKindPages[] = {
    {130, 198, 136, 49020, 49022, 49021},
    {131, 202, 137, 49030, 49032, 49031},
    {133, 203, 138, 49040, 49042, 49041},
    {134, 204, 139, 49050, 49052, 49051},
    {135, 0, 140, 49060, 0, 49061},
};

// Kinds 1 to 5 map to rows 0 to 4; kPropNone, kPropTypeJpn, kPropMixedKinds, kPropNotTogether and
// any other value give null, so such kinds offer no pages.
const KindPages* pages_of(int32_t kind) { return kind >= 1 && kind <= 5 ? &kKindPages[kind - 1] : nullptr; }

// Indexed by kind - 1 in head_labels, so only kinds 1 to 5 may reach it; kJpnLimits holds the
// Japanese limit drop-down's fixed entries in list order.
constexpr const char* kKindNames[] = {"手書きANKS", "活字ANKS", "手書き日本語", "ﾏｰｸ", "ｲﾒｰｼﾞ"};
constexpr const char* kJpnLimits[] = {"都道府県", "住所", "丁目・番地", "方書き", "姓", "名", "姓名"};

}  // namespace

// Starts with the handwritten ANKS pages to match m_nKind's default kPropHandAnk and the zero
// mode, so the first SetKindPages removes exactly these three; m_HelpPages starts empty, so
// PageHasHelp answers false until SetKindPages adds pages.
CFieldPropSheet::CFieldPropSheet() { m_Pages = {130, 198, 136}; }

void CFieldPropSheet::SetKindPages(int32_t kind, uint16_t mode) {
  // Erases every copy of an id from both lists; 0 stands for a missing page and is skipped.
  auto remove = [this](uint32_t id) {
    if (id == 0) return;
    m_Pages.erase(std::remove(m_Pages.begin(), m_Pages.end(), id), m_Pages.end());
    m_HelpPages.erase(std::remove(m_HelpPages.begin(), m_HelpPages.end(), id), m_HelpPages.end());
  };
  // The extension and option pages are in only when no reading frame was.
  if (const KindPages* old = pages_of(m_nKind)) {
    remove(old->general);
    // m_wMode still holds the previous call's mode here, as it is overwritten only at the end, so
    // this removes exactly the extension and option pages that call added.
    if (!(m_wMode & kModeReading)) {
      remove(old->extension);
      remove(old->option);
    }
  }
  // The general page of the new kind, with the ranges its numbers are
  // checked against.
  const KindPages* p = pages_of(kind);
  // Only a known kind adds pages, and its general page goes in first so it is always tab 0.
  if (p) {
    m_Pages.push_back(p->general);
    m_HelpPages.push_back(p->general);
    // Hands a general page the new mode and the sheet's order bounds, and the column bounds only
    // when asked and only for page types that have m_nColsMax; the compile-time test lets the
    // image page, which has no column fields, go through the same lambda.
    auto bounds = [&](auto& page, bool cols) {
      page.m_wMode = mode;
      page.m_nOrderMax = m_nOrderMax;
      page.m_nOrderMin = m_nOrderMin;
      if constexpr (requires { page.m_nColsMax; }) {
        if (cols) page.m_nColsMax = m_nColsMax, page.m_nColsMin = m_nColsMin;
      }
    };
    switch (kind) {
      case kPropHandAnk: bounds(m_HandPage1, true); break;
      case kPropTypeAnk: bounds(m_TypePage1, true); break;
      case kPropHandJpn: bounds(m_JpnPage1, true); break;
      case kPropMark:
        bounds(m_MarkPage1, true);
        // Only the mark page has a mark-count spin, so its bounds are copied besides the common
        // ones.
        m_MarkPage1.m_nMarkCntMax = m_nMarkCntMax;
        m_MarkPage1.m_nMarkCntMin = m_nMarkCntMin;
        break;
      case kPropImage: bounds(m_ImgPage1, false); break;
      default: break;
    }
    m_nKind = kind;
  } else {
    // For example SetKindPages(9, m) after a handwritten ANKS sheet leaves Pages() empty and the
    // kind at kPropNone.
    m_nKind = kPropNone;
  }
  // The extension and option pages only for fields, not reading frames.
  if (p && !(mode & kModeReading)) {
    // Extension before option gives tabs 0 general, 1 extension, 2 option; for the image kind,
    // whose extension id is 0, the option page lands at tab 1, as TabOfPage expects.
    for (uint32_t id : {p->extension, p->option}) {
      if (id == 0) continue;
      m_Pages.push_back(id);
      m_HelpPages.push_back(id);
    }
    switch (kind) {
      case kPropHandAnk: m_HandPage3.m_wMode = m_HandPage2.m_wMode = mode; break;
      case kPropTypeAnk: m_TypePage3.m_wMode = m_TypePage2.m_wMode = mode; break;
      case kPropHandJpn: m_JpnPage3.m_wMode = m_JpnPage2.m_wMode = mode; break;
      case kPropMark: m_MarkPage3.m_wMode = m_MarkPage2.m_wMode = mode; break;
      // The image kind has no extension page, so only its option record takes the mode.
      case kPropImage: m_ImgPage2.m_wMode = mode; break;
      default: break;
    }
  }
  // Stored last so the next call can tell which extension and option pages this one added.
  m_wMode = mode;
}

// A linear search of the help list, which receives the same ids SetKindPages adds to m_Pages.
bool CFieldPropSheet::PageHasHelp(uint32_t dialog) const {
  return std::find(m_HelpPages.begin(), m_HelpPages.end(), dialog) != m_HelpPages.end();
}

// For the image kind page 0 is tab 0 and every other page tab 1; other kinds keep pages 0 to 2 as
// their own tabs and send anything else to tab 0, so page 5 gives 0.
int CFieldPropSheet::TabOfPage(int32_t page) const {
  if (m_nKind == kPropImage) return page == 0 ? 0 : 1;
  return page < 0 || page > 2 ? 0 : page;
}

// With loaded 2 the cycle is 0, 1, 2, 0; with loaded 0 or 1 it is 0, 1, 0. A current 2, or any
// other value, goes to 0.
int32_t NextTriState(int32_t current, int32_t loaded) {
  if (current == 0) return 1;
  if (current == 1) return loaded == 2 ? 2 : 0;
  return 0;
}

// Empty text and any non-digit, a sign or space included, fail, and value is written only on
// success; "0" passes and gives 0, while "2147483648" fails on its last digit as v reaches
// 0x80000000.
bool ParsePositive(const std::string& text, uint32_t& value) {
  if (text.empty()) return false;
  uint64_t v = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return false;
    // v is at most 0x7FFFFFFF before each step, so v * 10 + 9 fits in 64 bits and cannot wrap.
    v = v * 10 + static_cast<uint64_t>(c - '0');
    // Beyond the signed 32-bit range the value reads as negative.
    if (v > 0x7FFFFFFFu) return false;
  }
  value = static_cast<uint32_t>(v);
  return true;
}

// Out-of-range button numbers give an empty string rather than a null pointer.
const char* SheetButtonText(int button) {
  static const char* const texts[] = {"OK", "ｷｬﾝｾﾙ", "ﾍﾙﾌﾟ"};
  return button >= 0 && button < 3 ? texts[button] : "";
}

namespace ctl {

PageControl label(uint32_t id, const char* text, bool enabled, bool visible) {
  PageControl c;
  c.id = id;
  c.type = CtlType::kLabel;
  c.text = text;
  c.enabled = enabled;
  c.visible = visible;
  return c;
}
// The control points at the page's own string, so edits through it change the page record
// directly; bytes is the text limit, 0 for none.
PageControl text(uint32_t id, std::string& s, size_t bytes, bool enabled, bool visible) {
  PageControl c;
  c.id = id;
  c.type = CtlType::kText;
  c.str = &s;
  c.bytes = bytes;
  c.enabled = enabled;
  c.visible = visible;
  return c;
}
// Check boxes are always visible; their value is a two-state int that ClickCheckBox flips.
PageControl check(uint32_t id, const char* caption, int32_t& v, bool enabled) {
  PageControl c;
  c.id = id;
  c.type = CtlType::kCheck;
  c.text = caption;
  c.value = &v;
  c.enabled = enabled;
  return c;
}
// The entries are moved in, and the chosen or typed entry lands in the page's string through str.
PageControl combo(uint32_t id, std::string& s, std::vector<const char*> entries, bool enabled) {
  PageControl c;
  c.id = id;
  c.type = CtlType::kCombo;
  c.str = &s;
  c.entries = std::move(entries);
  c.enabled = enabled;
  return c;
}

// Captions shared with the default sheet through the header's declarations in ctl.
const char* const kLblNum = "数字(&N)";
const char* const kLblAlpha = "英字(&L)";
const char* const kLblKana = "ｶﾀｶﾅ(&K)";
const char* const kLblSym = "記号(&S)";
const char* const kLblCatLimit = "字種限定(&C):";
const char* const kLblFree = "ﾌﾘｰ記入(&R)";

}  // namespace ctl

namespace {

using namespace ctl;

// Points at the page's value with its spin bounds; CheckPageNumbers finds these controls by type
// and writes through num.
PageControl number(uint32_t id, uint32_t& n, uint32_t low, uint32_t high, bool enabled, bool visible = true) {
  PageControl c;
  c.id = id;
  c.type = CtlType::kNumber;
  c.num = &n;
  c.low = low;
  c.high = high;
  c.enabled = enabled;
  c.visible = visible;
  return c;
}
// Carries both the current and the loaded value, since NextTriState needs the loaded one to decide
// whether mixed can be reached.
PageControl tri(uint32_t id, const char* caption, int32_t& v, int32_t& org, bool enabled = true, bool visible = true) {
  PageControl c;
  c.id = id;
  c.type = CtlType::kTri;
  c.text = caption;
  c.value = &v;
  c.org = &org;
  c.enabled = enabled;
  c.visible = visible;
  return c;
}
constexpr const char* kLblName = "ﾌｨｰﾙﾄﾞ名(&F):";
constexpr const char* kLblCols = "桁数(&E):";
constexpr const char* kLblOrder = "出力順(&Q):";
constexpr const char* kLblIdField = "帳票IDﾌｨｰﾙﾄﾞ(&I)";
constexpr const char* kLblDataCheck = "ﾃﾞｰﾀﾁｪｯｸ(&D):";
constexpr const char* kLblOption = "ｵﾌﾟｼｮﾝ情報(&O):";

// The labels every page carries at its top.
void head_labels(PageDesc& d, int kind, uint16_t mode, bool reading_label) {
  // kind must be 1 to 5 as it indexes kKindNames. The reading label is added only when asked, the
  // image pages not asking, and shows only in reading mode; the several label is always added and
  // shows only in several mode.
  d.kind_name = kKindNames[kind - 1];
  d.controls.push_back(label(IDC_PAGE_KIND, d.kind_name));
  if (reading_label) d.controls.push_back(label(IDC_PAGE_READING, kTxtReadingLabel, true, (mode & kModeReading) != 0));
  d.controls.push_back(label(IDC_PAGE_SEVERAL, kTxtSeveralLabel, true, (mode & kModeSeveral) != 0));
}

// Name, column count and order of a general page.
template <class Page>
void name_cols_order(PageDesc& d, Page& p, uint32_t name_id, uint32_t cols_id, uint32_t order_id, bool cols_on) {
  // The name is editable only for one field, neither several nor reading frames; the order is
  // disabled only for several; the column enabling comes from the caller, since each kind masks
  // different bits.
  const uint16_t m = p.m_wMode;
  const bool name_on = !(m & (kModeSeveral | kModeReading));
  d.controls.push_back(label(IDC_LBL_NAME, kLblName, name_on));
  d.controls.push_back(text(name_id, p.m_strName, kNameBytes, name_on));
  d.controls.push_back(label(IDC_LBL_COLS, kLblCols, cols_on));
  d.controls.push_back(number(cols_id, p.m_nCols, p.m_nColsMin, p.m_nColsMax, cols_on));
  const bool order_on = !(m & kModeSeveral);
  d.controls.push_back(label(IDC_LBL_ORDER, kLblOrder, order_on));
  d.controls.push_back(number(order_id, p.m_nOrder, p.m_nOrderMin, p.m_nOrderMax, order_on));
}

template <class Page>
void ank_classes(PageDesc& d, Page& p, uint32_t num_id, bool letters_on) {
  // Digits and symbols are always enabled; letters and katakana follow letters_on.
  d.controls.push_back(tri(num_id, kLblNum, p.m_nNum, p.m_nOrgNum));
  d.controls.push_back(tri(IDC_ALPHA, kLblAlpha, p.m_nAlpha, p.m_nOrgAlpha, letters_on));
  d.controls.push_back(tri(IDC_KANA, kLblKana, p.m_nKana, p.m_nOrgKana, letters_on));
  d.controls.push_back(tri(IDC_SYM, kLblSym, p.m_nSym, p.m_nOrgSym));
}

template <class Page>
void cat_limit(PageDesc& d, Page& p, uint32_t text_id, bool clicked) {
  d.controls.push_back(tri(IDC_CATLIMIT, kLblCatLimit, p.m_nCatLimit, p.m_nOrgCatLimit));
  // At opening only an "on" box enables its text; after a click a mixed one
  // does too.
  const bool on = p.m_nCatLimit == 1 || (clicked && p.m_nCatLimit != 0);
  // For example a mixed box (2) leaves the text disabled at opening and enables it once
  // m_bLimitClicked is set.
  d.controls.push_back(text(text_id, p.m_strCatLimit, kCatLimitBytes, on));
}

// The option text has no byte limit and is always enabled and visible; its kOption control is
// built by hand, as no builder makes that type.
void option_page(PageDesc& d, int kind, COptionPage& p, uint32_t id, bool reading_label) {
  head_labels(d, kind, p.m_wMode, reading_label);
  d.controls.push_back(label(IDC_LBL_OPTION, kLblOption));
  PageControl c;
  c.id = id;
  c.type = CtlType::kOption;
  c.str = &p.m_strOption;
  d.controls.push_back(c);
}

template <class Page>
void data_check(PageDesc& d, Page& p, uint32_t sentence_id, bool on) {
  // The sentence is enabled only when the page allows the check and the box is exactly 1.
  d.controls.push_back(check(IDC_DATACHECK, kLblDataCheck, p.m_bDataCheck, on));
  d.controls.push_back(text(sentence_id, p.m_strDataCheck, 0, on && p.m_bDataCheck == 1));
}

}  // namespace

namespace {

// Each page's controls, by the page it describes; the caption and help
// context come from the table below.

void hand_general(PageDesc& d, CFieldPropSheet& s) {
  CHandPropPage1& p = s.m_HandPage1;
  const uint16_t m = p.m_wMode;
  head_labels(d, kPropHandAnk, m, true);
  // Columns lock for several frames or a fixed count; reading frames keep them editable here,
  // unlike on the mark page.
  name_cols_order(d, p, IDC_HAND_NAME, IDC_HAND_COLS, IDC_HAND_ORDER, !(m & (kModeSeveral | kModeColsFixed)));
  ank_classes(d, p, IDC_HAND_NUM, true);
  cat_limit(d, p, IDC_HAND_LIMIT, s.m_bLimitClicked != 0);
  d.controls.push_back(tri(IDC_HAND_FREE, kLblFree, p.m_nFree, p.m_nOrgFree));
}

void type_general(PageDesc& d, CFieldPropSheet& s) {
  CTypePropPage1& p = s.m_TypePage1;
  const uint16_t m = p.m_wMode;
  head_labels(d, kPropTypeAnk, m, true);
  name_cols_order(d, p, IDC_TYPE_NAME, IDC_TYPE_COLS, IDC_TYPE_ORDER, !(m & (kModeSeveral | kModeColsFixed)));
  // The printed page ties letters and katakana to the OCR font set.
  ank_classes(d, p, IDC_TYPE_NUM, (m & kModeOcrFonts) != 0);
  cat_limit(d, p, IDC_TYPE_LIMIT, s.m_bLimitClicked != 0);
  // The list is unsorted: the template's entry, then the Windows fonts,
  // then the OCR set or OCR-B alone.
  std::vector<const char*> fonts = {"MS明朝/MSｺﾞｼｯｸ"};
  // For example kModeWinFonts alone gives four entries: the template's, the two Windows fonts,
  // then OCR-B.
  if (m & kModeWinFonts) fonts.insert(fonts.end(), {"MS明朝", "MSｺﾞｼｯｸ"});
  if (m & kModeOcrFonts)
    fonts.insert(fonts.end(), {"OCR-B/K", "ﾏﾙﾁ", "ｵﾑﾆ"});
  else
    fonts.push_back("OCR-B");
  // The font is chosen only for fields, never for reading frames.
  const bool font_on = !(m & kModeReading);
  d.controls.push_back(label(IDC_LBL_FONT, "ﾌｫﾝﾄ(&T):", font_on));
  d.controls.push_back(combo(IDC_TYPE_FONT, p.m_strFont, std::move(fonts), font_on));
}

void jpn_general(PageDesc& d, CFieldPropSheet& s) {
  CJpnPropPage1& p = s.m_JpnPage1;
  const uint16_t m = p.m_wMode;
  head_labels(d, kPropHandJpn, m, true);
  name_cols_order(d, p, IDC_JPN_NAME, IDC_JPN_COLS, IDC_JPN_ORDER, !(m & (kModeSeveral | kModeColsFixed)));
  // A field named by a knowledge record locks the limit box, its list and all six class boxes.
  const bool knowledge = (m & kModeKnowledge) != 0;
  const JapaneseBoxesEnabled on = JapaneseBoxesEnabling(p.m_nCatLimit, p.m_nKanji, knowledge);
  const bool kanji_on = on.kanji, five_on = on.five;
  d.controls.push_back(tri(IDC_JPN_NUM, kLblNum, p.m_nNum, p.m_nOrgNum, five_on));
  d.controls.push_back(tri(IDC_ALPHA, kLblAlpha, p.m_nAlpha, p.m_nOrgAlpha, five_on));
  d.controls.push_back(tri(IDC_KANA, kLblKana, p.m_nKana, p.m_nOrgKana, five_on));
  d.controls.push_back(tri(IDC_SYM, kLblSym, p.m_nSym, p.m_nOrgSym, five_on));
  d.controls.push_back(tri(IDC_HIRA, "ひらがな(&X)", p.m_nHira, p.m_nOrgHira, five_on));
  d.controls.push_back(tri(IDC_KANJI, "漢字(&J)", p.m_nKanji, p.m_nOrgKanji, kanji_on));
  // The limit box itself stays enabled unless knowledge locks it.
  d.controls.push_back(tri(IDC_JPNLIMIT, "日本語字種限定(&I):", p.m_nCatLimit, p.m_nOrgCatLimit, !knowledge));
  d.controls.push_back(combo(IDC_JPNLIMIT_LIST, p.m_strJpnLimit, std::vector<const char*>(std::begin(kJpnLimits), std::end(kJpnLimits)),
                             on.list));
  d.controls.push_back(tri(IDC_JPN_FREE, kLblFree, p.m_nFree, p.m_nOrgFree));
}

void mark_general(PageDesc& d, CFieldPropSheet& s) {
  CMarkPropPage1& p = s.m_MarkPage1;
  const uint16_t m = p.m_wMode;
  head_labels(d, kPropMark, m, true);
  name_cols_order(d, p, IDC_MARK_NAME, IDC_MARK_COLS, IDC_MARK_ORDER,
                  !(m & (kModeSeveral | kModeReading | kModeColsFixed)));
  // Reading frames show and enable only the output character; a field shows the mark count and
  // no-reject box instead, so only one group is visible.
  const bool reading = (m & kModeReading) != 0;
  d.controls.push_back(label(IDC_LBL_OUTCHAR, "出力文字(&C):", reading, reading));
  d.controls.push_back(text(IDC_MARK_OUTCHAR, p.m_strOutChar, kOutCharBytes, reading, reading));
  d.controls.push_back(label(IDC_LBL_MARKCNT, "記入ﾏｰｸ数(&N):", !reading, !reading));
  d.controls.push_back(number(IDC_MARK_MARKCNT, p.m_nMarkCnt, p.m_nMarkCntMin, p.m_nMarkCntMax, !reading, !reading));
  d.controls.push_back(tri(IDC_NOREJECT, "ﾘｼﾞｪｸﾄ出力なし(&R)", p.m_nNoReject, p.m_nOrgNoReject, !reading, !reading));
}

void image_general(PageDesc& d, CFieldPropSheet& s) {
  CImgPropPage1& p = s.m_ImgPage1;
  const uint16_t m = p.m_wMode;
  // The image page carries no reading label.
  head_labels(d, kPropImage, m, false);
  const bool name_on = !(m & (kModeSeveral | kModeReading));
  d.controls.push_back(label(IDC_LBL_NAME, kLblName, name_on));
  d.controls.push_back(text(IDC_IMG_NAME, p.m_strName, kNameBytes, name_on));
  const bool order_on = !(m & kModeSeveral);
  d.controls.push_back(label(IDC_LBL_ORDER, kLblOrder, order_on));
  d.controls.push_back(number(IDC_IMG_ORDER, p.m_nOrder, p.m_nOrderMin, p.m_nOrderMax, order_on));
  // The erase box is always added disabled, whatever the mode.
  d.controls.push_back(tri(IDC_ERASE, "ﾌﾟﾚ印刷の消去(&D)", p.m_nErase, p.m_nOrgErase, false));
}

// The extended pages of the two single-byte kinds differ only in their
// control identifiers.
void ank_extended(PageDesc& d, CHandPropPage3& p, int kind, uint32_t id_field, uint32_t sentence) {
  // The ID-field box needs one field and a form with a sheet ID; the data check needs only one
  // field.
  const uint16_t m = p.m_wMode;
  head_labels(d, kind, m, true);
  const bool one = !(m & kModeSeveral);
  d.controls.push_back(check(id_field, kLblIdField, p.m_bIdField, one && (m & kModeSheetId)));
  data_check(d, p, sentence, one);
}

void hand_extended(PageDesc& d, CFieldPropSheet& s) {
  ank_extended(d, s.m_HandPage3, kPropHandAnk, IDC_HAND_IDFIELD, IDC_HAND_SENTENCE);
}

void type_extended(PageDesc& d, CFieldPropSheet& s) {
  // m_TypePage3 binds to the CHandPropPage3 parameter because CTypePropPage3 derives from it.
  ank_extended(d, s.m_TypePage3, kPropTypeAnk, IDC_TYPE_IDFIELD, IDC_TYPE_SENTENCE);
}

void jpn_extended(PageDesc& d, CFieldPropSheet& s) {
  CJpnPropPage3& p = s.m_JpnPage3;
  head_labels(d, kPropHandJpn, p.m_wMode, true);
  // Only the ID-field box, enabled by kModeJpnId alone, whatever the several-frame bit.
  d.controls.push_back(check(IDC_JPN_IDFIELD, kLblIdField, p.m_bIdField, (p.m_wMode & kModeJpnId) != 0));
}

void mark_extended(PageDesc& d, CFieldPropSheet& s) {
  CMarkPropPage3& p = s.m_MarkPage3;
  head_labels(d, kPropMark, p.m_wMode, true);
  data_check(d, p, IDC_MARK_SENTENCE, !(p.m_wMode & kModeSeveral));
}

void hand_option(PageDesc& d, CFieldPropSheet& s) { option_page(d, kPropHandAnk, s.m_HandPage2, IDC_HAND_OPTION, true); }
void type_option(PageDesc& d, CFieldPropSheet& s) { option_page(d, kPropTypeAnk, s.m_TypePage2, IDC_TYPE_OPTION, true); }
void jpn_option(PageDesc& d, CFieldPropSheet& s) { option_page(d, kPropHandJpn, s.m_JpnPage2, IDC_JPN_OPTION, true); }
void mark_option(PageDesc& d, CFieldPropSheet& s) { option_page(d, kPropMark, s.m_MarkPage2, IDC_MARK_OPTION, true); }
void image_option(PageDesc& d, CFieldPropSheet& s) { option_page(d, kPropImage, s.m_ImgPage2, IDC_IMG_OPTION, false); }

// Every page of the sheet: its dialog, tab caption, help context and the
// function that lists its controls.
struct PageRow {
  uint32_t dialog;
  const char* caption;
  uint32_t help;
  void (*describe)(PageDesc&, CFieldPropSheet&);
};

// Searched linearly by DescribePageById; each dialog id appears once.
constexpr PageRow kPageRows[] = {
    {130, "一般", 49020, hand_general},   {131, "一般", 49030, type_general},
    {133, "一般", 49040, jpn_general},    {134, "一般", 49050, mark_general},
    {135, "一般", 49060, image_general},  {198, "拡張", 49022, hand_extended},
    {202, "拡張", 49032, type_extended},  {203, "拡張", 49042, jpn_extended},
    {204, "拡張", 49052, mark_extended},  {136, "ｵﾌﾟｼｮﾝ", 49021, hand_option},
    {137, "ｵﾌﾟｼｮﾝ", 49031, type_option},  {138, "ｵﾌﾟｼｮﾝ", 49041, jpn_option},
    {139, "ｵﾌﾟｼｮﾝ", 49051, mark_option}, {140, "ｵﾌﾟｼｮﾝ", 49061, image_option},
};

}  // namespace

// An unknown id gives an empty PageDesc with dialog 0. The controls point into s's page records,
// so the result must not outlive s; each call rebuilds them from current values, which is how
// clicks see new enabling.
PageDesc DescribePageById(CFieldPropSheet& s, uint32_t dialog) {
  PageDesc d;
  for (const PageRow& row : kPageRows) {
    if (row.dialog != dialog) continue;
    d.dialog = dialog;
    d.caption = row.caption;
    d.help = row.help;
    row.describe(d, s);
    return d;
  }
  return d;
}

// A tab out of range, an empty page list included, gives the empty description.
PageDesc DescribePage(CFieldPropSheet& s, int tab) {
  const std::vector<uint32_t>& pages = s.Pages();
  if (tab < 0 || static_cast<size_t>(tab) >= pages.size()) return PageDesc{};
  return DescribePageById(s, pages[static_cast<size_t>(tab)]);
}

// For example limit 0, kanji 1, unlocked: kanji enabled, the five and the list disabled. Limit 1:
// only the list enabled. Limit 2: all disabled.
JapaneseBoxesEnabled JapaneseBoxesEnabling(int32_t limit, int32_t kanji, bool locked) {
  JapaneseBoxesEnabled on;
  on.kanji = !locked && limit == 0;
  on.five = on.kanji && kanji != 1;
  on.list = !locked && limit == 1;
  return on;
}

// Limit 1 clears each of the six, limit 0 sets each, and any other limit restores loaded[i], or
// leaves the box as it is when loaded is null.
void FollowJapaneseLimit(int32_t* const six[6], const int32_t* loaded, int32_t limit) {
  for (int i = 0; i < 6; ++i) *six[i] = limit == 1 ? 0 : limit == 0 ? 1 : loaded ? loaded[i] : *six[i];
}

// Kanji on sets the first five; off or mixed leaves them as they are.
void FollowJapaneseKanji(int32_t* const six[6], int32_t kanji) {
  if (kanji == 1)
    for (int i = 0; i < 5; ++i) *six[i] = 1;
}

// The box is looked up on a freshly described page, so an id not on it, or not a tri box, does
// nothing and answers 0; the new state is written through the control's pointer into the sheet.
uint32_t ClickTriBox(CFieldPropSheet& s, uint32_t dialog, uint32_t id) {
  PageDesc d = DescribePageById(s, dialog);
  auto find = [&](uint32_t want) -> PageControl* {
    for (PageControl& c : d.controls)
      if (c.id == want && c.type == CtlType::kTri) return &c;
    return nullptr;
  };
  PageControl* box = find(id);
  if (!box) return 0;
  *box->value = NextTriState(*box->value, *box->org);
  const int32_t v = *box->value;
  // Only the category-limit box answers a focus, its text when it just turned on: dialog 130 gives
  // the handwritten text, any other the printed one.
  if (id == IDC_CATLIMIT) {
    s.m_bLimitClicked = 1;
    if (v == 1) return dialog == 130 ? IDC_HAND_LIMIT : IDC_TYPE_LIMIT;
    return 0;
  }
  // On the handwritten Japanese general page the limit and kanji boxes push their new state onto
  // the six class boxes, the loaded values serving to restore after a mixed limit.
  if (dialog == 133) {
    CJpnPropPage1& p = s.m_JpnPage1;
    int32_t* six[] = {&p.m_nNum, &p.m_nAlpha, &p.m_nKana, &p.m_nSym, &p.m_nHira, &p.m_nKanji};
    const int32_t orgs[] = {p.m_nOrgNum, p.m_nOrgAlpha, p.m_nOrgKana, p.m_nOrgSym, p.m_nOrgHira, p.m_nOrgKanji};
    if (id == IDC_JPNLIMIT) FollowJapaneseLimit(six, orgs, v);
    if (id == IDC_KANJI) FollowJapaneseKanji(six, v);
  }
  return 0;
}

// Any nonzero value flips to 0, and 0 to 1. When data check goes on, 198 gives the handwritten
// sentence, 202 the printed one, and any other dialog the mark sentence.
uint32_t ClickCheckBox(CFieldPropSheet& s, uint32_t dialog, uint32_t id) {
  PageDesc d = DescribePageById(s, dialog);
  for (PageControl& c : d.controls) {
    if (c.id != id || c.type != CtlType::kCheck) continue;
    *c.value = *c.value ? 0 : 1;
    if (id == IDC_DATACHECK && *c.value == 1)
      return dialog == 198 ? IDC_HAND_SENTENCE : dialog == 202 ? IDC_TYPE_SENTENCE : IDC_MARK_SENTENCE;
    return 0;
  }
  return 0;
}

// A number box with no entry in texts is skipped and keeps its value; when several entries share
// an id the last one wins.
uint32_t CheckPageNumbers(CFieldPropSheet& s, uint32_t dialog,
                          const std::vector<std::pair<uint32_t, std::string>>& texts) {
  PageDesc d = DescribePageById(s, dialog);
  // The numbers are checked in the order the page lays out its controls
  // (count, output place, marks), so the operator is sent to the first box
  // that is wrong; nothing is stored until every number has passed.
  std::vector<std::pair<uint32_t*, uint32_t>> values;
  for (const PageControl& c : d.controls) {
    if (c.type != CtlType::kNumber) continue;
    // The image page checks only its order; it has no other number.
    std::string t;
    bool given = false;
    for (const auto& [id, s_text] : texts)
      if (id == c.id) t = s_text, given = true;
    if (!given) continue;
    uint32_t v = 0;
    // For example order "12" and marks "-1" on the mark page: order parses, marks fails, so the
    // marks box's id comes back and the order is not stored either.
    if (!ParsePositive(t, v)) return c.id;
    values.emplace_back(c.num, v);
  }
  // Every given number passed, so the values are written through the controls' pointers into the
  // page records.
  for (auto& [p, v] : values) *p = v;
  return 0;
}

}  // namespace sheetwright
