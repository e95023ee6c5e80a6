// The region settings: the dialog's checks, the command that starts a
// whole or a partial extraction, and the two detail dialogs' launchers.
#include "Sheetwright/AreaSetting.h"

#include <charconv>
#include <cmath>
#include <cstdio>

#include "Sheetwright/SheetwrightView.h"
#include "Sheetwright/dialogs.h"
#include "Sheetwright/msgbox.h"

namespace sheetwright {

namespace {

constexpr const char* kTxtPositive = "正の整数を入力してください。";
constexpr const char* kTxtHeights = "最小および最大文字枠高さに正しい値を設定してください。";
constexpr const char* kTxtWidths = "最小および最大文字枠幅に正しい値を設定してください。";
constexpr const char* kTxtCharGap = "文字枠間の隙間に正しい値を設定してください。";
constexpr const char* kTxtAvgWidth = "平均文字幅に正しい値を設定してください。";
constexpr const char* kTxtMarkGap = "ﾏｰｸ枠間の隙間に正しい値を設定してください。";
constexpr const char* kTxtReplace =
    "読取り領域、ﾌｨｰﾙﾄﾞのいずれかが定義されています。\nこれらの情報は削除されますが、領域設定を開始してよろしいですか?";
constexpr const char* kTxtPartialPrompt =
    "抽出範囲を指定してください．抽出を開始するときはﾘﾀｰﾝｷｰを押してください．";

// The modal box has only OK; each caller then answers the failing edit's id so the dialog reopens
// with that edit selected.
void Stop(const char* text) {
  MessageBoxRequest r{text, MB_OK | MB_ICONSTOP, 0};
  ShowMessageBox(r);
}

// One edit of a check: an enabled edit must hold a number; a disabled one
// that holds none takes `fallback`.
bool CheckEdit(std::string& text, double& value, bool enabled, const char* fallback) {
  // Parsing comes first, so a valid number passes whether or not the edit is enabled; a disabled
  // edit holding "abc" with fallback "1" becomes "1" and 1.0.
  if (ParseDecimal(text, value)) return true;
  if (enabled) {
    Stop(kTxtPositive);
    return false;
  }
  text = fallback;
  // The fallbacks passed in are plain digits, so this parse is not checked.
  ParseDecimal(text, value);
  return true;
}

}  // namespace

const AreaSetTexts& AreaSetText() {
  static const AreaSetTexts t{
      "領域設定", "抽出する文字枠の幅／高さ", "ｻｲｽﾞ :", "指定する(&Y)", "指定しない(&N)", "最大高さ(&4):",
      "最小高さ(&2):", "最大幅(&3):", "最小幅(&1):", "mm", "読取り領域の自動抽出", "自動抽出 :", "行う(&A)",
      "行わない(&H)", "フィールドの自動設定", "記入ﾀｲﾌﾟ  :", "文字(&C)", "ﾏｰｸ(&M)", "全体抽出(&F)", "部分抽出(&P)",
      "ｷｬﾝｾﾙ", "ﾍﾙﾌﾟ", "詳細設定(&E)...", "詳細設定-文字", "平均文字幅(&A):", "(０で文字枠高さ分)",
      "文字枠間の隙間(&G):", "(０ではしご枠のみ)", "横長の文字枠は，ﾌﾞﾛｯｸ枠とする(&B)",
      "隣合った同じｻｲｽﾞの文字枠同士を１ﾌｨｰﾙﾄﾞとする(&C)", "記入ﾀｲﾌﾟ :", "手書きANKS(&1)", "手書き日本語(&2)",
      "手書きANKS(&3)", "活字ANKS(&4)", "手書き日本語(&5)", "手書きANKS(&6)", "活字ANKS(&7)", "手書き日本語(&8)",
      "ﾃﾞﾌｫﾙﾄ記入ﾀｲﾌﾟ", "設定条件", "閉じる", "ﾃﾞﾌｫﾙﾄ設定(&D)...", "詳細設定-ﾏｰｸ", "ﾏｰｸ枠間の隙間(&G):",
      "接続方向 :", "縦方向(&V)", "横方向(&H)", "隣合った同じｻｲｽﾞのﾏｰｸ枠同士を１ﾌｨｰﾙﾄﾞとする(&C)"};
  return t;
}

bool ParseDecimal(const std::string& text, double& value) {
  // The filter lets only digits and points through; from_chars then refuses "." outright and stops
  // "1.2.3" at the second point, so ptr != end refuses it too.
  if (text.empty() || text.find_first_not_of("0123456789.") != std::string::npos) return false;
  const char* end = text.data() + text.size();
  const auto [ptr, ec] = std::from_chars(text.data(), end, value, std::chars_format::fixed);
  return ec == std::errc{} && ptr == end;
}

std::string FormatDecimal(double value) {
  char text[32];
  // %g keeps at most six significant digits and drops trailing zeros: 12.5 gives "12.5", 3.0 gives
  // "3".
  std::snprintf(text, sizeof text, "%g", value);
  return text;
}

uint32_t CheckAreaSetInput(AREASET_REC& rec) {
  // One flag decides all four edits; they are checked minimum width, minimum height, maximum
  // width, maximum height, and the first failure stops the rest, leaving the edits before it
  // already parsed.
  const bool on = rec.SizesEnabled();
  if (!CheckEdit(rec.m_strMinW, rec.m_dMinW, on, "1")) return IDC_MINW;
  if (!CheckEdit(rec.m_strMinH, rec.m_dMinH, on, "1")) return IDC_MINH;
  if (!CheckEdit(rec.m_strMaxW, rec.m_dMaxW, on, "1")) return IDC_MAXW;
  if (!CheckEdit(rec.m_strMaxH, rec.m_dMaxH, on, "1")) return IDC_MAXH;
  return 0;
}

uint32_t CheckCharFrameInput(CHARFRAME_REC& rec) {
  if (!CheckEdit(rec.m_strGap, rec.m_dGap, rec.GapEnabled(), "0")) return IDC_CHARGAP;
  if (!CheckEdit(rec.m_strBlockWidth, rec.m_dBlockWidth, rec.WidthEnabled(), "0")) return IDC_AVGWIDTH;
  return 0;
}

uint32_t CheckMarkFrameInput(MARKFRAME_REC& rec) {
  if (!CheckEdit(rec.m_strGap, rec.m_dGap, rec.GapEnabled(), "0")) return IDC_MARKGAP;
  return 0;
}

uint32_t SetMarkDirection(MARKFRAME_REC& rec, int direction) {
  if (const uint32_t failed = CheckMarkFrameInput(rec)) return failed;
  rec.m_nDirection = direction;
  // The direction is set before GapMax is read, so the new direction's maximum applies: a gap of
  // 30.7 against a maximum of 20.4 becomes 20 and the text "20".
  const double max = rec.GapMax();
  if (max < rec.m_dGap) {
    rec.m_dGap = std::trunc(max);
    rec.m_strGap = FormatDecimal(rec.m_dGap);
  }
  return 0;
}

void CSheetwrightView::RunAreaSetting() {
  AutoFrameSettings& s = m_AutoFrame;
  AREASET_REC rec;
  rec.m_nSizeMode = static_cast<int>(s.setSize);
  rec.m_nAutoMode = static_cast<int>(s.setAuto);
  rec.m_nEntryKind = static_cast<int>(s.setFld);
  rec.m_strMaxH = FormatDecimal(s.htMax);
  rec.m_strMinH = FormatDecimal(s.htMin);
  rec.m_strMaxW = FormatDecimal(s.whMax);
  rec.m_strMinW = FormatDecimal(s.whMin);
  const CSize work = m_Image.GetWorkSize();
  // The size checks accept 1 mm up to the work image's width and height in millimetres.
  rec.m_dWidthLow = 1.0;
  rec.m_dWidthHigh = DotsToMmX(work.cx);
  rec.m_dHeightLow = 1.0;
  rec.m_dHeightHigh = DotsToMmY(work.cy);
  uint32_t select = 0;
  int answer = 0;
  for (;;) {
    // `select` carries the edit that failed in the last round so the dialog reopens on it; it is 0
    // on the first round.
    answer = RunDialog(IDD_AREASET, rec, 0, select);
    // Any other answer leaves the stored settings untouched.
    if (answer != IDOK && answer != IDPARTIAL) return;
    // The dialog's own check of what was typed.
    if ((select = CheckAreaSetInput(rec)) != 0) continue;
    // The range checks run only for size mode 0; other modes keep whatever the input check read or
    // fell back to.
    if (rec.m_nSizeMode != 0) break;
    struct Check {
      bool fails;
      const char* text;
      uint32_t edit;
    } const checks[] = {
        {rec.m_dMinH < 1.0, kTxtHeights, IDC_MINH},
        {rec.m_dHeightHigh < rec.m_dMaxH, kTxtHeights, IDC_MAXH},
        {rec.m_dMaxH < rec.m_dMinH, kTxtHeights, IDC_MINH},
        {rec.m_dMinW < 1.0, kTxtWidths, IDC_MINW},
        {rec.m_dWidthHigh < rec.m_dMaxW, kTxtWidths, IDC_MAXW},
        {rec.m_dMaxW < rec.m_dMinW, kTxtWidths, IDC_MINW},
    };
    select = 0;
    // Only the first failing row in table order reports: with a minimum height of 0.5 and a
    // maximum width beyond the image, only the heights message shows, with the minimum height edit
    // selected.
    for (const Check& c : checks)
      if (c.fails) {
        Stop(c.text);
        select = c.edit;
        break;
      }
    if (select == 0) break;
  }
  // The settings are stored for both answers before anything else happens, so a later refusal
  // below does not undo them.
  s.setSize = static_cast<uint32_t>(rec.m_nSizeMode);
  s.setAuto = static_cast<uint32_t>(rec.m_nAutoMode);
  s.setFld = static_cast<uint32_t>(rec.m_nEntryKind);
  s.htMax = rec.m_dMaxH;
  s.htMin = rec.m_dMinH;
  s.whMax = rec.m_dMaxW;
  s.whMin = rec.m_dMinW;
  // A partial extraction only shows the prompt in pane 0 and sets the flag that CommandRuleState
  // treats as not idle, which enables extraction cancel and disables save, close and area setting.
  if (answer == IDPARTIAL) {
    m_host.SetPaneText(0, kTxtPartialPrompt);
    m_bPartialExtract = 1;
    return;
  }
  // Confirmation is asked unless there are no fields and as many read areas as position frames; a
  // No, or a delete that answers 0, ends here with the settings already stored.
  if (!(m_FieldList.empty() && m_ReadAreaList.size() == m_PosFrameList.size())) {
    MessageBoxRequest q{kTxtReplace, MB_YESNO | MB_ICONQUESTION, 0};
    if (ShowMessageBox(q) != IDYES) return;
    if (DeleteAllFieldsForRegion() == 0) return;
    ClearReadAreasForExtraction();
  }
  m_host.Repaint(CRect{});
  const CSize image = m_Image.GetImageSize();
  // An empty m_rcSheet means the whole image, with right and bottom inclusive: a 1000 by 800 image
  // gives (0, 0, 999, 799).
  const CRect sheet = m_rcSheet != CRect{} ? m_rcSheet : CRect{0, 0, image.cx - 1, image.cy - 1};
  // The extraction frame is added first; ExtractRegionLines runs after it.
  AddFrame(0, "", 0, 0, 0, sheet.left, sheet.top, sheet.right, sheet.bottom, FL_EXTRACT, 0, 0, 0);
  ExtractRegionLines();
}

void CSheetwrightView::OpenCharFrameDetails() {
  AutoFrameSettings& s = m_AutoFrame;
  CHARFRAME_REC rec;
  rec.m_bJoin = static_cast<int>(s.fieldCnct);
  rec.m_dGap = s.cnctWidth;
  rec.m_strGap = FormatDecimal(s.cnctWidth);
  rec.m_nJoinType = static_cast<int>(s.oneAtr);
  rec.m_bBlock = static_cast<int>(s.freeCheck);
  rec.m_dBlockWidth = s.freeWidth;
  rec.m_strBlockWidth = FormatDecimal(s.freeWidth);
  rec.m_nBlockType = static_cast<int>(s.blkAtr);
  rec.m_nDefaultType = static_cast<int>(s.allAtr);
  // The gap and the average width may each range from 0 to the work width in millimetres.
  rec.m_dGapMin = rec.m_dWidthMin = 0.0;
  rec.m_dGapMax = rec.m_dWidthMax = DotsToMmX(m_Image.GetWorkSize().cx);
  // The sheet opens over the dialog, which stays open underneath.
  rec.m_fnDefaults = [this] { RunDefaultSheet(); };
  uint32_t select = 0;
  for (;;) {
    if (RunDialog(IDD_CHARFRAME, rec, 0, select) != IDOK) return;
    if ((select = CheckCharFrameInput(rec)) != 0) continue;
    // An out-of-range value is refused only while its box holds 1; otherwise it is set to 0 and
    // stored without a message.
    if (rec.m_dGap < 0.0 || rec.m_dGap > rec.m_dGapMax) {
      if (rec.m_bJoin == 1) {
        Stop(kTxtCharGap);
        select = IDC_CHARGAP;
        continue;
      }
      rec.m_dGap = 0.0;
    }
    if (rec.m_dBlockWidth < 0.0 || rec.m_dBlockWidth > rec.m_dWidthMax) {
      if (rec.m_bBlock == 1) {
        Stop(kTxtAvgWidth);
        select = IDC_AVGWIDTH;
        continue;
      }
      rec.m_dBlockWidth = 0.0;
    }
    break;
  }
  // The settings are written back only after OK and both range checks pass.
  s.fieldCnct = static_cast<uint32_t>(rec.m_bJoin);
  s.cnctWidth = rec.m_dGap;
  s.oneAtr = static_cast<uint32_t>(rec.m_nJoinType);
  s.freeCheck = static_cast<uint32_t>(rec.m_bBlock);
  s.freeWidth = rec.m_dBlockWidth;
  s.blkAtr = static_cast<uint32_t>(rec.m_nBlockType);
  s.allAtr = static_cast<uint32_t>(rec.m_nDefaultType);
}

void CSheetwrightView::OpenMarkFrameDetails() {
  AutoFrameSettings& s = m_AutoFrame;
  MARKFRAME_REC rec;
  rec.m_dGap = s.markWh;
  rec.m_strGap = FormatDecimal(s.markWh);
  rec.m_nDirection = static_cast<int>(s.jyoint);
  rec.m_bJoin = static_cast<int>(s.markFld);
  rec.m_dGapMin = 0.0;
  // Direction 1 takes the width-based maximum and any other direction the height-based one, as
  // GapMax chooses.
  rec.m_dGapMaxH = DotsToMmX(m_Image.GetWorkSize().cx);
  rec.m_dGapMaxV = DotsToMmY(m_Image.GetWorkSize().cy);
  rec.m_fnDefaults = [this] { RunDefaultSheet(); };
  uint32_t select = 0;
  for (;;) {
    if (RunDialog(IDD_MARKFRAME, rec, 0, select) != IDOK) return;
    if ((select = CheckMarkFrameInput(rec)) != 0) continue;
    // The same rule as the character details, against the maximum of the current direction.
    if (rec.m_dGap < 0.0 || rec.m_dGap > rec.GapMax()) {
      if (rec.m_bJoin == 1) {
        Stop(kTxtMarkGap);
        select = IDC_MARKGAP;
        continue;
      }
      rec.m_dGap = 0.0;
    }
    break;
  }
  s.markWh = rec.m_dGap;
  s.jyoint = static_cast<uint32_t>(rec.m_nDirection);
  s.markFld = static_cast<uint32_t>(rec.m_bJoin);
}

}  // namespace sheetwright
