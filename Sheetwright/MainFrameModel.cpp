// Window placement, the close decision, the tool bar's entries and the wait
// dialog's placement.
#include "Sheetwright/MainFrameModel.h"

#include <cstdio>

#include "Sheetwright/SheetwrightView.h"
#include "Sheetwright/errreport.h"
#include "Sheetwright/msgbox.h"
#include "Sheetwright/profile.h"

namespace sheetwright {

namespace {

// Profile section that holds the `Rect`, `icon` and `max` values of the window placement.
constexpr const char* kSection = "Window size";
// The tool bar's state, in the toolkit's own bytes.
constexpr const char* kBarSection = "Tool Bar";
constexpr const char* kBarValue = "State";

// Command ids in tool-bar order, with 0 marking a gap between groups; the static_assert below pins
// the count at 23.
constexpr uint32_t kToolBar[] = {32818, 0,     32772, 32773, 0,     32782, 0,     32786,
                                 32787, 0,     32789, 32790, 0,     32791, 0,     32803,
                                 32804, 32805, 32806, 32807, 32809, 0,     57667};
static_assert(std::size(kToolBar) == 23);

// Reads an optionally signed decimal number starting at pos; a position past the end gives 0.
// Digits stop being taken once the value reaches 100000000, so "1234567890" reads as 123456789.
int digits_at(const std::string& text, size_t pos) {
  // The conversion stops at the first character that is not a digit.
  size_t i = pos;
  bool negative = false;
  if (i < text.size() && (text[i] == '-' || text[i] == '+')) negative = text[i++] == '-';
  long v = 0;
  while (i < text.size() && text[i] >= '0' && text[i] <= '9' && v < 100000000) v = v * 10 + (text[i++] - '0');
  return static_cast<int>(negative ? -v : v);
}

}  // namespace

std::string FormatPlacementRect(const CRect& r) {
  char buf[64];
  // The four-character padding places the fields at 0, 5, 10 and 15, but only while each value
  // lies in -999..9999; a wider value shifts every later field.
  std::snprintf(buf, sizeof buf, "%04d %04d %04d %04d", r.left, r.top, r.right, r.bottom);
  return buf;
}

bool ParsePlacementRect(const std::string& text, CRect& out) {
  // The four numbers stand at positions 0, 5, 10 and 15; a shorter text
  // counts as empty.
  if (text.size() < 16) return false;
  // A field whose first character is neither a sign nor a digit reads as 0.
  out = CRect{digits_at(text, 0), digits_at(text, 5), digits_at(text, 10), digits_at(text, 15)};
  return true;
}

WindowPlacement CSubFrame::LoadWindowPlacement() {
  WindowPlacement p;
  CRect r;
  if (ParsePlacementRect(GetProfileString(kSection, "Rect", ""), r)) p.normal = r;
  const uint32_t icon = GetProfileInt(kSection, "icon", 0);
  // `max` defaults to 1, so a profile without these values shows the window maximised.
  const uint32_t max = GetProfileInt(kSection, "max", 1);
  // With both `icon` and `max` set, the window starts minimised and is restored maximised.
  if (icon && max) {
    p.show = ShowState::Minimized;
    p.restoreToMaximized = true;
  } else if (icon) {
    p.show = ShowState::Minimized;
  } else if (max) {
    p.show = ShowState::Maximized;
  } else {
    p.show = ShowState::Normal;
  }
  return p;
}

bool CSubFrame::ActivateFrame(WindowPlacement& out) {
  // Clearing the flag makes only the first call read the profile.
  if (!m_bFirstActivate) return false;
  m_bFirstActivate = 0;
  out = LoadWindowPlacement();
  return true;
}

void CSubFrame::SaveWindowPlacement(const WindowPlacement& p, const std::vector<uint8_t>* bar_state) {
  WriteProfileString(kSection, "Rect", FormatPlacementRect(p.normal));
  uint32_t icon = 0, max = 0;
  if (p.show == ShowState::Maximized) max = 1;
  if (p.show == ShowState::Minimized) max = p.restoreToMaximized ? 1 : 0;
  WriteProfileInt(kSection, "icon", icon);
  WriteProfileInt(kSection, "max", max);
  if (bar_state) WriteProfileBinary(kBarSection, kBarValue, *bar_state);
}

bool CSubFrame::LoadBarState(std::vector<uint8_t>& out) { return GetProfileBinary(kBarSection, kBarValue, out); }

bool OnCloseDecision(CSheetwrightApp& app, CSheetwrightView& view, const CloseHooks& hooks) {
  LogLocation(kLocClose);
  // A partial extraction in progress keeps the window open before anything is asked; an unmodified
  // definition closes without a question.
  if (view.m_bPartialExtract) return false;
  if (app.m_bModified != 1) return true;
  if (view.CheckNoField()) {
    MessageBoxRequest q{"書式定義情報が更新されています。ﾌｨｰﾙﾄﾞが存在しないため\n保存することはできませんが、終了してよろしいですか?",
                        MB_YESNO | MB_ICONQUESTION, 0};
    // Any answer but No closes the window, even though nothing is saved.
    return ShowMessageBox(q) != IDNO;
  }
  MessageBoxRequest q{"書式定義情報が保存されていません。書式定義情報を保存しますか?", MB_YESNOCANCEL | MB_ICONQUESTION,
                      0};
  switch (ShowMessageBox(q)) {
    // Yes closes only when a save hook exists and returns 1; a missing hook or a failed save keeps
    // the window open, as Cancel does.
    case IDYES: return hooks.save && hooks.save() == 1;
    case IDNO: return true;
    default: return false;
  }
}

std::span<const uint32_t> ToolBarEntries() { return kToolBar; }

const char* AppTitle() { return "書式定義"; }
const char* HelpMenuTitle() { return "ﾍﾙﾌﾟ(&H)"; }
const char* AboutVersionText() { return "書式定義 Sheetwright Version 3.0"; }

const char* CommandMenuText(uint32_t id) {
  switch (id) {
    case 32818: return "上書き保存(&S)\tCtrl+S";
    case 32772: return "複写(&Y)\tCtrl+Y";
    case 32773: return "削除(&D)\tDelete";
    case 32782: return "領域編集(&E)\tCtrl+E";
    case 32786: return "拡大(&B)\t+";
    case 32787: return "縮小(&S)\t-";
    case 32789: return "ﾌｨｰﾙﾄﾞ情報(&F)...";
    case 32790: return "知識処理情報(&L)...";
    case 32791: return "領域設定(&A)...";
    case 32803: return "手書きANKSﾌｨｰﾙﾄﾞ作成(&H)\tCtrl+H";
    case 32804: return "活字ANKSﾌｨｰﾙﾄﾞ作成(&T)\tCtrl+T";
    case 32805: return "手書き日本語ﾌｨｰﾙﾄﾞ作成(&N)\tCtrl+N";
    case 32806: return "ﾏｰｸﾌｨｰﾙﾄﾞ作成(&M)\tCtrl+M";
    case 32807: return "ｲﾒｰｼﾞﾌｨｰﾙﾄﾞ作成(&I)\tCtrl+I";
    case 32809: return "位置決め登録(&E)...";
    case 57667: return "ﾄﾋﾟｯｸの検索(&H)";
    case 57664: return "ﾊﾞｰｼﾞｮﾝ情報(&A)...";
    default: return "";
  }
}
const char* ToolBarTitle() { return "標準"; }

const char* WaitDialogText(int templ) {
  switch (templ) {
    case kWaitLoading: return "書式定義の準備をしています。しばらくお待ちください。";
    case kWaitSaving: return "書式定義情報の確認、保存中です。しばらくお待ちください。";
    case kWaitExtracting: return "黒枠を自動抽出中です。しばらくお待ちください。";
    default: return "";
  }
}

// Only the loading dialog gets a caption.
const char* WaitDialogCaption(int templ) { return templ == kWaitLoading ? "書式定義" : ""; }

CPoint CenterOnScreen(int screen_w, int screen_h, int w, int h) {
  // Rounds the centred x to the nearest multiple of 8: with screen_w 1024 and w 300, (724 / 2) + 4
  // = 366, masked to 360. y is not rounded.
  const int x = ((screen_w - w) / 2 + 4) & ~7;
  return CPoint{x, (screen_h - h) / 2};
}

CPoint CenterOnParent(const CRect& parent, int w, int h) {
  const int cx = (parent.left + parent.right) / 2, cy = (parent.top + parent.bottom) / 2;
  // Same rounding around the parent's centre: for a parent spanning 0..800 with w 300, 400 + 4 -
  // 150 = 254, masked to 248.
  return CPoint{(cx + 4 - w / 2) & ~7, cy - h / 2};
}

}  // namespace sheetwright
