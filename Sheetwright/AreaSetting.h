// The records of the region settings dialog and the two frame detail
// dialogs, and the checks the model applies to what was typed.
//
// An edit's text is kept as typed, so a check sees it; numbers are read as
// one decimal number of digits and points, without any locale.
#pragma once
#include <cstdint>
#include <functional>
#include <string>

namespace sheetwright {

// Dialog ids and the edits a refusal selects.
inline constexpr uint32_t IDD_AREASET = 181;
inline constexpr uint32_t IDD_CHARFRAME = 182;
inline constexpr uint32_t IDD_MARKFRAME = 183;
inline constexpr uint32_t IDC_MAXW = 1276, IDC_MAXH = 1277, IDC_MINW = 1278, IDC_MINH = 1279;
inline constexpr uint32_t IDC_CHARGAP = 1280, IDC_AVGWIDTH = 1281, IDC_MARKGAP = 1284;
// The answer of "部分抽出(&P)".
inline constexpr int IDPARTIAL = 100;
// Edits take at most this many characters.
inline constexpr int kEditLimit = 7;

// "領域設定".
struct AREASET_REC {
  int m_nSizeMode = -1, m_nAutoMode = -1, m_nEntryKind = -1;
  std::string m_strMaxH, m_strMinH, m_strMaxW, m_strMinW;
  double m_dMaxH = 0.0, m_dMinH = 0.0, m_dMaxW = 0.0, m_dMinW = 0.0;
  double m_dWidthLow = 0.0, m_dWidthHigh = 0.0, m_dHeightLow = 0.0, m_dHeightHigh = 0.0;
  // The size edits are enabled while sizes are specified.
  bool SizesEnabled() const { return m_nSizeMode != 1; }
  // The entry kind and the detail button while automatic setting is on.
  bool EntryKindEnabled() const { return m_nAutoMode != 1; }
};

// "詳細設定-文字".
struct CHARFRAME_REC {
  std::string m_strBlockWidth, m_strGap;
  double m_dBlockWidth = 0.0, m_dGap = 0.0;
  int m_nDefaultType = -1, m_nBlockType = -1, m_nJoinType = -1;
  int m_bBlock = 0, m_bJoin = 0;
  double m_dGapMin = 0.0, m_dGapMax = 0.0, m_dWidthMin = 0.0, m_dWidthMax = 0.0;
  bool GapEnabled() const { return m_bJoin != 0; }
  bool WidthEnabled() const { return m_bBlock != 0; }
  // "ﾃﾞﾌｫﾙﾄ設定(&D)...": the default-settings sheet over this dialog; the
  // button is disabled without one.
  std::function<void()> m_fnDefaults;
};

// "詳細設定-ﾏｰｸ".
struct MARKFRAME_REC {
  std::string m_strGap;
  double m_dGap = 0.0;
  int m_nDirection = -1, m_bJoin = 0;
  double m_dGapMin = 0.0, m_dGapMaxH = 0.0, m_dGapMaxV = 0.0;
  bool GapEnabled() const { return m_bJoin != 0; }
  double GapMax() const { return m_nDirection == 1 ? m_dGapMaxH : m_dGapMaxV; }
  // "ﾃﾞﾌｫﾙﾄ設定(&D)...", as in the character frame details.
  std::function<void()> m_fnDefaults;
};

// The dialogs' texts (Shift-JIS).
struct AreaSetTexts {
  const char *caption, *size_group, *size_label, *size_yes, *size_no, *max_h, *min_h, *max_w, *min_w, *mm;
  const char *auto_group, *auto_label, *auto_yes, *auto_no, *field_group, *entry_label, *entry_char, *entry_mark;
  const char *whole, *partial, *cancel, *help, *details;
  const char *char_caption, *avg_width, *avg_note, *char_gap, *gap_note, *block_box, *join_box, *entry_type;
  const char *hand_anks_1, *hand_jpn_2, *hand_anks_3, *type_anks_4, *hand_jpn_5, *hand_anks_6, *type_anks_7,
      *hand_jpn_8, *default_group, *conditions, *close, *defaults;
  const char *mark_caption, *mark_gap, *direction, *vertical, *horizontal, *mark_join;
};
const AreaSetTexts& AreaSetText();
// Help topics of the three dialogs.
inline constexpr uint32_t kAreaSetHelp = 49010, kCharFrameHelp = 49011, kMarkFrameHelp = 49012;

// One decimal number of digits and points ("1.2.3" and "." are none).
bool ParseDecimal(const std::string& text, double& value);
// A number as an edit shows it.
std::string FormatDecimal(double value);

// The input check of the region settings: 0 passed (the numbers read), or
// the edit that failed after its message; a disabled edit that holds no
// number becomes "1".
uint32_t CheckAreaSetInput(AREASET_REC& rec);
// The detail dialogs' decimal check: 0 passed, or the failing edit after
// its message; a disabled edit that holds no number becomes "0".
uint32_t CheckCharFrameInput(CHARFRAME_REC& rec);
uint32_t CheckMarkFrameInput(MARKFRAME_REC& rec);
// A click on a direction button: the gap lowered to the direction's
// maximum, cut to a whole number, when it lies above it. 0, or the edit
// that failed the check.
uint32_t SetMarkDirection(MARKFRAME_REC& rec, int direction);

}  // namespace sheetwright
