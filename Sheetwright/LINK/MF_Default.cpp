// The default-settings sheet: its page rules, and the view's side (running
// the sheet, loading the pages from the default block, and checking them on
// a throw-away model before they replace the block).
//
// Index
//   the sheet and its pages    Pages, DescribeDefaultPage, ClickDefaultBox,
//                              DefaultFontList
//   the view                   RunDefaultSheet, LoadDefaultPages, ApplyDefaultPages
#include <iterator>
#include <memory>
#include <new>

#include "Sheetwright/SheetwrightView.h"
#include "Sheetwright/dialogs.h"
#include "Sheetwright/errreport.h"

namespace sheetwright {

const char* const kTxtDefaultSheet = "ﾃﾞﾌｫﾙﾄ設定";
const char* const kTxtDefaultGroup = "ﾃﾞﾌｫﾙﾄ値";

namespace {

constexpr uint32_t kLocDefaults = 1901;

// The Japanese category limits in the list's order, with their codes.
struct JpnLimit {
  const char* name;
  uint32_t code;
};
constexpr JpnLimit kJpnLimits[] = {{"都道府県", 0x400}, {"住所", 0x800},  {"丁目・番地", 0x80000}, {"方書き", 0x100000},
                                   {"姓", 0x200},       {"名", 0x100},    {"姓名", 0x300}};
constexpr uint32_t kJpnLimitMask = 0x180F00;
constexpr uint32_t kJpnAllClasses = 0x8000;
constexpr const char* kJpnLimitUnset = "住所";

// The printed ANKS fonts: the list text, its font group, its rectangle
// font bits and the Windows font (0 for the OCR fonts).
struct FontRow {
  const char* text;
  uint16_t group, bits, windows;
};
constexpr FontRow kFonts[] = {
    {"ﾏﾙﾁ", 8, 4, 0},          {"ｵﾑﾆ", 16, 8, 0},         {"OCR-B", 16, 8, 0},         {"OCR-B/K", 4, 4, 0},
    {"MS明朝/MSｺﾞｼｯｸ", 32, 0x100, 6}, {"MS明朝", 32, 0x100, 2}, {"MSｺﾞｼｯｸ", 32, 0x100, 4},
};

// The ANKS class bits: digits 4, letters 8, katakana 0x10, symbols 3
// (either symbol bit counts as on).
struct AnkClasses {
  int32_t num, alpha, kana, sym;
};
AnkClasses ank_classes(uint32_t cat) {
  return {(cat & 4) ? 1 : 0, (cat & 8) ? 1 : 0, (cat & 0x10) ? 1 : 0, (cat & 3) ? 1 : 0};
}
uint32_t ank_bits(int32_t num, int32_t alpha, int32_t kana, int32_t sym) {
  return (num ? 4u : 0u) | (alpha ? 8u : 0u) | (kana ? 0x10u : 0u) | (sym ? 3u : 0u);
}

using namespace ctl;

// The Japanese page's six class boxes in the shared order.
void jpn_six(CJpnDefPage& p, int32_t* six[6]) {
  six[0] = &p.m_nNum, six[1] = &p.m_nAlpha, six[2] = &p.m_nKana;
  six[3] = &p.m_nSym, six[4] = &p.m_nHira, six[5] = &p.m_nKanji;
}

}  // namespace

const std::vector<uint32_t>& CDefPropSheet::Pages() {
  // The printed Japanese page (209) is loaded and applied but not shown.
  static const std::vector<uint32_t> pages = {191, 192, 193, 195, 196};
  return pages;
}

std::vector<const char*> DefaultFontList(uint32_t font_edit) {
  // Unsorted: the template's entry first.
  std::vector<const char*> fonts = {"MS明朝/MSｺﾞｼｯｸ"};
  if (font_edit & 2) fonts.insert(fonts.end(), {"MS明朝", "MSｺﾞｼｯｸ"});
  if (font_edit & 1)
    fonts.insert(fonts.end(), {"OCR-B/K", "ﾏﾙﾁ", "ｵﾑﾆ"});
  else
    fonts.push_back("OCR-B");
  return fonts;
}

PageDesc DescribeDefaultPage(CDefPropSheet& s, int tab) {
  PageDesc d;
  const std::vector<uint32_t>& pages = CDefPropSheet::Pages();
  if (tab < 0 || static_cast<size_t>(tab) >= pages.size()) return d;
  d.dialog = pages[static_cast<size_t>(tab)];
  d.help = kDefaultSheetHelp;
  switch (d.dialog) {
    case 191: {
      CHandDefPage& p = s.m_HandPage;
      d.caption = "手書きANKS";
      d.controls = {check(IDC_DEF_HAND_NUM, kLblNum, p.m_nNum), check(IDC_DEF_HAND_ALPHA, kLblAlpha, p.m_nAlpha),
                    check(IDC_DEF_HAND_KANA, kLblKana, p.m_nKana), check(IDC_DEF_HAND_SYM, kLblSym, p.m_nSym),
                    check(IDC_DEF_HAND_CATLIMIT, kLblCatLimit, p.m_nCatLimit),
                    text(IDC_DEF_HAND_LIMIT, p.m_strCatLimit, kCatLimitBytes, p.m_nCatLimit == 1),
                    check(IDC_DEF_HAND_FREE, kLblFree, p.m_nFree)};
      break;
    }
    case 192: {
      CTypeDefPage& p = s.m_TypePage;
      const bool letters = (s.m_nFontEdit & 1) != 0;
      d.caption = "活字ANKS";
      d.controls = {check(IDC_DEF_TYPE_NUM, kLblNum, p.m_nNum), check(IDC_DEF_TYPE_ALPHA, kLblAlpha, p.m_nAlpha, letters),
                    check(IDC_DEF_TYPE_KANA, kLblKana, p.m_nKana, letters), check(IDC_DEF_TYPE_SYM, kLblSym, p.m_nSym),
                    check(IDC_DEF_TYPE_CATLIMIT, kLblCatLimit, p.m_nCatLimit),
                    text(IDC_DEF_TYPE_LIMIT, p.m_strCatLimit, kCatLimitBytes, p.m_nCatLimit == 1)};
      PageControl font_label;
      font_label.id = IDC_DEF_TYPE_LBL_FONT;
      font_label.text = "ﾌｫﾝﾄ(&T):";
      d.controls.push_back(font_label);
      d.controls.push_back(combo(IDC_DEF_TYPE_FONT, p.m_strFont, DefaultFontList(s.m_nFontEdit), true));
      break;
    }
    case 193: {
      CJpnDefPage& p = s.m_JpnPage;
      const JapaneseBoxesEnabled on = JapaneseBoxesEnabling(p.m_nCatLimit, p.m_nKanji, false);
      d.caption = "手書き日本語";
      std::vector<const char*> names;
      for (const JpnLimit& l : kJpnLimits) names.push_back(l.name);
      d.controls = {check(IDC_DEF_JPN_NUM, kLblNum, p.m_nNum, on.five),
                    check(IDC_DEF_JPN_ALPHA, kLblAlpha, p.m_nAlpha, on.five),
                    check(IDC_DEF_JPN_KANA, kLblKana, p.m_nKana, on.five),
                    check(IDC_DEF_JPN_SYM, kLblSym, p.m_nSym, on.five),
                    check(IDC_DEF_JPN_HIRA, "ひらがな(&X)", p.m_nHira, on.five),
                    check(IDC_DEF_JPN_KANJI, "漢字(&J)", p.m_nKanji, on.kanji),
                    check(IDC_DEF_JPN_CATLIMIT, "日本語字種限定(&I):", p.m_nCatLimit),
                    combo(IDC_DEF_JPN_LIMIT, p.m_strJpnLimit, std::move(names), on.list),
                    check(IDC_DEF_JPN_FREE, kLblFree, p.m_nFree)};
      break;
    }
    case 195:
      d.caption = "ﾏｰｸ";
      d.controls = {check(IDC_DEF_NOREJECT, "ﾘｼﾞｪｸﾄ出力なし(&R)", s.m_MarkPage.m_nNoReject)};
      break;
    case 196:
      d.caption = "ｲﾒｰｼﾞ";
      // Erasing pre-printing is shown but cannot be changed here.
      d.controls = {check(IDC_DEF_ERASE, "ﾌﾟﾚ印刷の消去(&D)", s.m_ImgPage.m_nErase, false)};
      break;
    default: d.dialog = 0; break;
  }
  d.kind_name = d.caption;
  return d;
}

uint32_t ClickDefaultBox(CDefPropSheet& s, int tab, uint32_t id) {
  PageDesc d = DescribeDefaultPage(s, tab);
  for (PageControl& c : d.controls) {
    if (c.id != id || c.type != CtlType::kCheck || !c.enabled) continue;
    *c.value = *c.value ? 0 : 1;
    const int32_t v = *c.value;
    // Turning a limit on goes on to its text.
    if (id == IDC_DEF_HAND_CATLIMIT) return v ? static_cast<uint32_t>(IDC_DEF_HAND_LIMIT) : 0u;
    if (id == IDC_DEF_TYPE_CATLIMIT) return v ? static_cast<uint32_t>(IDC_DEF_TYPE_LIMIT) : 0u;
    int32_t* six[6];
    jpn_six(s.m_JpnPage, six);
    if (id == IDC_DEF_JPN_CATLIMIT) FollowJapaneseLimit(six, nullptr, v);
    if (id == IDC_DEF_JPN_KANJI) FollowJapaneseKanji(six, v);
    return 0;
  }
  return 0;
}

// ---------------------------------------------------------------------------
// The view's side.

void CSheetwrightView::RunDefaultSheet() {
  CDefPropSheet& s = m_DefSheet;
  // The pages from the default block, with the font lists the settings
  // allow.
  s.m_nFontEdit = m_app.m_nTanksFontEdit;
  LoadDefaultPages();
  // No failed page or control yet.
  s.m_nErrPage = 0;
  s.m_nFocusId = s.m_nSelectId = 0;
  // The pages keep what the operator left in them between showings.
  for (;;) {
    const int answer =
        RunDialog(IDD_DEFPROP, s, static_cast<uint32_t>(s.m_nFocusId), static_cast<uint32_t>(s.m_nSelectId));
    s.m_nFocusId = s.m_nSelectId = 0;
    if (answer != IDOK) break;
    if (ApplyDefaultPages() == 0) break;
  }
}

void CSheetwrightView::LoadDefaultPages() {
  const DefaultFieldSettings& b = m_Default;
  CDefPropSheet& s = m_DefSheet;
  // Handwritten ANKS.
  {
    CHandDefPage& p = s.m_HandPage;
    const AnkClasses c = ank_classes(b.handCat);
    p.m_nNum = c.num, p.m_nAlpha = c.alpha, p.m_nKana = c.kana, p.m_nSym = c.sym;
    p.m_nCatLimit = b.strHJisyu.empty() ? 0 : 1;
    p.m_strCatLimit = b.strHJisyu;
    p.m_nFree = (b.handCuttype & 1) ? 0 : 1;
  }
  // Printed ANKS.
  {
    CTypeDefPage& p = s.m_TypePage;
    const AnkClasses c = ank_classes(b.typeCat);
    p.m_nNum = c.num, p.m_nAlpha = c.alpha, p.m_nKana = c.kana, p.m_nSym = c.sym;
    p.m_nCatLimit = b.strTJisyu.empty() ? 0 : 1;
    p.m_strCatLimit = b.strTJisyu;
    switch (b.typeAttr) {
      case 4: p.m_strFont = "OCR-B/K"; break;
      case 8: p.m_strFont = "ﾏﾙﾁ"; break;
      case 16: p.m_strFont = (m_app.m_nTanksFontEdit & 1) ? "ｵﾑﾆ" : "OCR-B"; break;
      case 32:
        if (b.typeWtafont == 6) p.m_strFont = "MS明朝/MSｺﾞｼｯｸ";
        if (b.typeWtafont == 2) p.m_strFont = "MS明朝";
        if (b.typeWtafont == 4) p.m_strFont = "MSｺﾞｼｯｸ";
        break;
      default: break;
    }
  }
  // Handwritten Japanese.
  {
    CJpnDefPage& p = s.m_JpnPage;
    if (b.jpnCat == kJpnAllClasses) {
      p.m_nNum = p.m_nAlpha = p.m_nKana = p.m_nSym = p.m_nHira = p.m_nKanji = 1;
    } else {
      const AnkClasses c = ank_classes(b.jpnCat);
      p.m_nNum = c.num, p.m_nAlpha = c.alpha, p.m_nKana = c.kana, p.m_nSym = c.sym;
      p.m_nHira = (b.jpnCat & 0x20) ? 1 : 0;
      p.m_nKanji = 0;
    }
    const uint32_t code = b.jpnCat == kJpnAllClasses ? 0 : b.jpnCat & kJpnLimitMask;
    p.m_nCatLimit = code ? 1 : 0;
    if (!code) p.m_strJpnLimit = kJpnLimitUnset;
    for (const JpnLimit& l : kJpnLimits)
      if (l.code == code) p.m_strJpnLimit = l.name;
    p.m_nFree = (b.jpnCuttype & 0x10) ? 0 : 1;
  }
  // Printed Japanese.
  {
    CTJpnDefPage& p = s.m_TJpnPage;
    const uint32_t c = b.typeJpnCat;
    auto bit = [c](int n) { return (c >> n) & 1 ? 1 : 0; };
    p.m_nKanji = bit(31), p.m_nNum = bit(30), p.m_nAlpha = bit(29), p.m_nLower = bit(28);
    p.m_nKana = bit(27), p.m_nHira = bit(26), p.m_nSym = bit(25);
    p.m_nUserDic = static_cast<int32_t>(b.typeJpnUserDic);
    p.m_nLangProc = static_cast<int32_t>(b.typeJpnLang);
    if (b.typeJpnLineForm == 0) p.m_nLineDir = 0;
    if (b.typeJpnLineForm == 8) p.m_nLineDir = 1;
    if (b.typeJpnLineForm == 16) p.m_nLineDir = 2;
  }
  s.m_MarkPage.m_nNoReject = b.markReject == 1 ? 1 : 0;
  s.m_ImgPage.m_nErase = b.imgPre != 0 ? 1 : 0;
}

namespace {

// The pages in the block's form.
DefaultFieldSettings pages_as_block(const CDefPropSheet& s, const DefaultFieldSettings& current) {
  DefaultFieldSettings n = current;
  {
    const CHandDefPage& p = s.m_HandPage;
    n.handCat = ank_bits(p.m_nNum, p.m_nAlpha, p.m_nKana, p.m_nSym);
    n.strHJisyu = p.m_nCatLimit ? p.m_strCatLimit : std::string();
    n.handCuttype = p.m_nFree ? 2 : 1;
  }
  {
    const CTypeDefPage& p = s.m_TypePage;
    n.typeCat = ank_bits(p.m_nNum, p.m_nAlpha, p.m_nKana, p.m_nSym);
    n.strTJisyu = p.m_nCatLimit ? p.m_strCatLimit : std::string();
    // A text the list does not hold sets no font group.
    n.typeAttr = n.typeCuttype = 0;
    for (const FontRow& f : kFonts)
      if (p.m_strFont == f.text) {
        n.typeAttr = f.group;
        n.typeCuttype = f.bits;
        if (f.windows) n.typeWtafont = f.windows;
      }
  }
  {
    const CJpnDefPage& p = s.m_JpnPage;
    n.jpnCuttype = p.m_nFree ? 0x20 : 0x10;
    n.jpnInt = p.m_nCatLimit ? 1 : 0;
    if (p.m_nCatLimit) {
      n.jpnCat = 0;
      for (const JpnLimit& l : kJpnLimits)
        if (p.m_strJpnLimit == l.name) n.jpnCat = l.code;
    } else if (p.m_nKanji) {
      n.jpnCat = kJpnAllClasses;
    } else {
      n.jpnCat = ank_bits(p.m_nNum, p.m_nAlpha, p.m_nKana, p.m_nSym) | (p.m_nHira ? 0x20u : 0u);
    }
  }
  {
    const CTJpnDefPage& p = s.m_TJpnPage;
    auto bit = [](int32_t v, int n) { return v ? 1u << n : 0u; };
    n.typeJpnCat = bit(p.m_nKanji, 31) | bit(p.m_nNum, 30) | bit(p.m_nAlpha, 29) | bit(p.m_nLower, 28) |
                   bit(p.m_nKana, 27) | bit(p.m_nHira, 26) | bit(p.m_nSym, 25);
    n.typeJpnUserDic = static_cast<uint32_t>(p.m_nUserDic);
    n.typeJpnLang = static_cast<uint32_t>(p.m_nLangProc);
    if (p.m_nLineDir >= 0 && p.m_nLineDir <= 2) n.typeJpnLineForm = static_cast<uint16_t>(p.m_nLineDir * 8);
  }
  n.markReject = s.m_MarkPage.m_nNoReject ? 1 : 0;
  n.imgPre = s.m_ImgPage.m_nErase ? 1 : 0;
  return n;
}

// One kind's check: the dummy field's type, attribute and rectangle type,
// the category check's values, and the controls a refusal (1-5) points at.
struct Kind {
  int32_t page;
  uint16_t field_type, attr, rect_type;
  bool check;
  uint32_t set;
  const char* limit;
  uint16_t check_attr, check_type, font;
  uint32_t focus[5], select[5];
};

uint16_t with(uint16_t value, uint16_t mask, uint16_t bits) {
  return static_cast<uint16_t>((value & ~mask) | (bits & mask));
}

// A dummy field of the kind on `root`, with its attribute and one
// rectangle to carry the categories, takes the kind's categories: 0, or
// the refusal (reported) with the sheet's page and control set.
int check_kind(CSheetwrightView& v, CTBFMT_HEAD* root, const Kind& k, CDefPropSheet& s) {
  const RECT_POINT unit{0, 0, 10, 10};
  CTBFMT_FIELD* f = nullptr;
  uint32_t no = 0;
  int32_t rc = root->head_field_creat("Dummy", 0, 0, k.field_type, &f, &no);
  if (rc == 0 && f) rc = f->fld_Put_attr(k.attr);
  if (rc || !f) {
    g_ErrBlock.details[0] = static_cast<uint8_t>(k.field_type);
    g_ErrBlock.details[1] = static_cast<uint8_t>(k.field_type >> 8);
    ReportModelError(rc, 2, kLocDefaults, 10);
    return 1;
  }
  CTBFMT_RECT* r = nullptr;
  uint32_t rno = 0;
  if (int32_t rrc = f->fld_rect_creat(&unit, k.rect_type, k.field_type, k.attr, &r, &rno); rrc || !r) {
    const uint16_t values[] = {k.rect_type, k.field_type, k.attr};
    for (int i = 0; i < 3; ++i) {
      g_ErrBlock.details[2 * i] = static_cast<uint8_t>(values[i]);
      g_ErrBlock.details[2 * i + 1] = static_cast<uint8_t>(values[i] >> 8);
    }
    ReportModelError(rrc, 3, kLocDefaults, 14);
    return 1;
  }
  // Every class bit replaced, none kept.
  if (k.check) {
    const int result = v.ApplyCategories(*f, nullptr, k.set, 0, k.limit, k.check_attr, k.check_type, k.font, 0);
    if (result != 0) {
      s.m_nErrPage = k.page;
      if (result >= 1 && result <= 5) {
        s.m_nFocusId = static_cast<int32_t>(k.focus[result - 1]);
        s.m_nSelectId = static_cast<int32_t>(k.select[result - 1]);
      }
      return result;
    }
  }
  // The root goes with everything in it whatever this answers.
  (void)root->head_field_delete(no & 0xFFFFu);
  return 0;
}

}  // namespace

int CSheetwrightView::ApplyDefaultPages() {
  CDefPropSheet& s = m_DefSheet;
  // Written only when every kind passes.
  const DefaultFieldSettings n = pages_as_block(s, m_Default);

  // A root of its own for each check: nothing of the open definition is
  // touched.
  std::unique_ptr<CTBFMT_HEAD> root;
  try {
    root = std::make_unique<CTBFMT_HEAD>();
  } catch (const std::bad_alloc&) {
    g_ErrBlock.code = kErrNoMemory;
    ReportError(kErrNoMemory, kLocDefaults, &g_ErrBlock, 8);
    return 1;
  }

  const Kind kinds[] = {
      {kDefTypeJpn, 1, 0x100, 0x40, true, n.typeJpnCat, nullptr, 0, 0, 0, {IDC_DEF_TJPN_NUM, 0, 0, 0, 0}, {}},
      {kDefHandAnk, 1, 0x01, 0x01, true, n.handCat, n.strHJisyu.c_str(), 0x01, with(1, 0x03, n.handCuttype), 0,
       {IDC_DEF_HAND_NUM, 0, 0, IDC_DEF_HAND_FREE, 0}, {0, IDC_DEF_HAND_LIMIT, 0, 0, 0}},
      {kDefTypeAnk, 1, 0x10, 0x08, true, n.typeCat, n.strTJisyu.c_str(), with(0x10, 0x3C, n.typeAttr),
       with(0x08, 0x10C, n.typeCuttype), n.typeWtafont,
       {IDC_DEF_TYPE_NUM, 0, IDC_DEF_TYPE_FONT, IDC_DEF_TYPE_FONT, IDC_DEF_TYPE_FONT}, {0, IDC_DEF_TYPE_LIMIT, 0, 0, 0}},
      {kDefHandJpn, 1, 0x02, 0x10, true, n.jpnCat, nullptr, 0x02, with(0x10, 0x30, n.jpnCuttype), 0,
       {IDC_DEF_JPN_NUM, 0, 0, IDC_DEF_JPN_FREE, 0}, {}},
      {-1, 2, 0x01, 0x01, false, 0, nullptr, 0, 0, 0, {}, {}},
      {-1, 4, 0x04, 0x8000, false, 0, nullptr, 0, 0, 0, {}, {}},
  };
  for (const Kind& k : kinds)
    if (const int result = check_kind(*this, root.get(), k, s)) return result;
  // Every kind passed: the block is replaced.
  m_Default = n;
  return 0;
}

}  // namespace sheetwright
