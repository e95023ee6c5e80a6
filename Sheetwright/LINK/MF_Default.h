// The default-settings sheet "ﾃﾞﾌｫﾙﾄ設定", apart from any widget.
//
// New fields take their categories, entry type, font and recognition
// options from the view's default block (`DefaultFieldSettings`). The sheet
// shows that block on one page per field kind; the view loads the pages
// from the block and, after OK, checks every kind on a throw-away model
// before it replaces the block (LINK/MF_Default.cpp).
//
// The pages are plain records with two-state boxes (0 off, 1 on). The page
// rules are functions over the sheet: what a page shows and enables
// (`DescribeDefaultPage`, in the field sheet's `PageDesc` form) and what a
// click on a box does to the others (`ClickDefaultBox`). Texts are
// Shift-JIS.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "Sheetwright/FieldPropSheet.h"

namespace sheetwright {

struct CHandDefPage {
  int32_t m_nAlpha = 0, m_nFree = 0, m_nCatLimit = 0, m_nKana = 0, m_nNum = 0, m_nSym = 0;
  std::string m_strCatLimit;
};

struct CTypeDefPage {
  int32_t m_nCatLimit = 0, m_nNum = 0, m_nSym = 0;
  std::string m_strCatLimit, m_strFont;
  int32_t m_nKana = 0, m_nAlpha = 0;
};

struct CJpnDefPage {
  int32_t m_nAlpha = 0, m_nHira = 0, m_nCatLimit = 0, m_nKana = 0, m_nKanji = 0, m_nNum = 0, m_nSym = 0;
  std::string m_strJpnLimit;
  int32_t m_nFree = 0;
};

// Printed Japanese: loaded and applied, never shown.
struct CTJpnDefPage {
  int32_t m_nAlpha = 0, m_nHira = 0, m_nKana = 0, m_nKanji = 0, m_nLangProc = 0, m_nNum = 0, m_nLower = 0,
          m_nSym = 0, m_nUserDic = 0;
  int32_t m_nLineDir = 0;  // 0 automatic, 1 horizontal, 2 vertical
};

struct CMarkDefPage {
  int32_t m_nNoReject = 0;
};

struct CImgDefPage {
  int32_t m_nErase = 0;  // shown, never editable
};

// The kinds by the index the sheet re-opens on after a failed check. The
// index is used as a tab index: printed Japanese, which has no tab, lands on
// the mark page.
enum : int32_t { kDefHandAnk = 0, kDefTypeAnk = 1, kDefHandJpn = 2, kDefTypeJpn = 3 };

class CDefPropSheet {
 public:
  CHandDefPage m_HandPage;
  CTypeDefPage m_TypePage;
  CJpnDefPage m_JpnPage;
  CTJpnDefPage m_TJpnPage;
  CMarkDefPage m_MarkPage;
  CImgDefPage m_ImgPage;

  // The tab to show first (after a failed check, the failing kind's).
  int32_t m_nErrPage = 0;
  // A control to focus and a text control to select wholly when the sheet
  // shows; cleared once shown.
  int32_t m_nFocusId = 0, m_nSelectId = 0;
  // The `Tanks Font Edit` value the font list and the letter boxes follow.
  uint32_t m_nFontEdit = 0;

  // The pages in the sheet, by their dialog ids, in tab order.
  static const std::vector<uint32_t>& Pages();
  // The first page's OK: the tab in front becomes the one to show first.
  void OnDefPageApply(int32_t active_tab) { m_nErrPage = active_tab; }
};

// The sheet's dialog id for `RunDialog`, its help topic, and its caption.
inline constexpr uint32_t IDD_DEFPROP = 190;
inline constexpr uint32_t kDefaultSheetHelp = 49120;
extern const char* const kTxtDefaultSheet;
extern const char* const kTxtDefaultGroup;

// Control ids of the default pages (ours).
enum : uint32_t {
  IDC_DEF_HAND_NUM = 1701, IDC_DEF_HAND_ALPHA = 1702, IDC_DEF_HAND_KANA = 1703, IDC_DEF_HAND_SYM = 1704,
  IDC_DEF_HAND_CATLIMIT = 1705, IDC_DEF_HAND_LIMIT = 1706, IDC_DEF_HAND_FREE = 1707,
  IDC_DEF_TYPE_NUM = 1711, IDC_DEF_TYPE_ALPHA = 1712, IDC_DEF_TYPE_KANA = 1713, IDC_DEF_TYPE_SYM = 1714,
  IDC_DEF_TYPE_CATLIMIT = 1715, IDC_DEF_TYPE_LIMIT = 1716, IDC_DEF_TYPE_FONT = 1717, IDC_DEF_TYPE_LBL_FONT = 1718,
  IDC_DEF_JPN_NUM = 1721, IDC_DEF_JPN_ALPHA = 1722, IDC_DEF_JPN_KANA = 1723, IDC_DEF_JPN_SYM = 1724,
  IDC_DEF_JPN_HIRA = 1725, IDC_DEF_JPN_KANJI = 1726, IDC_DEF_JPN_CATLIMIT = 1727, IDC_DEF_JPN_LIMIT = 1728,
  IDC_DEF_JPN_FREE = 1729,
  // The printed Japanese digits box: recorded by a failed check, carried by
  // no page of the sheet.
  IDC_DEF_TJPN_NUM = 1731,
  IDC_DEF_NOREJECT = 1741, IDC_DEF_ERASE = 1751,
};

// What the page at `tab` shows (dialog 0 for none): two-state boxes, the
// limit text (256 bytes) and the lists, enabled by the page rules.
PageDesc DescribeDefaultPage(CDefPropSheet& sheet, int tab);
// A click on box `id` of the page at `tab`: the box turns over and the
// boxes it governs follow. Answers the control to focus, 0 none.
uint32_t ClickDefaultBox(CDefPropSheet& sheet, int tab, uint32_t id);

// The printed ANKS font list as the page builds it from `Tanks Font Edit`.
std::vector<const char*> DefaultFontList(uint32_t font_edit);

}  // namespace sheetwright
