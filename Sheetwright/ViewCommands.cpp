// The view's commands that need no later operation: the display switches
// and the definition list viewer.
#include <cstdio>

#include "Sheetwright/SheetwrightView.h"
#include "Sheetwright/errreport.h"
#include "Sheetwright/msgbox.h"
#include "platform/process.h"

namespace sheetwright {

namespace {

constexpr const char* kTxtNoDefinition =
    "書式定義情報を見つけることができませんでした。\n上書き保存コマンドを選択して、書式定義情報を作成してから起動してください。";
constexpr const char* kTxtRosterFailed =
    "書式定義一覧表示の起動に失敗しました。\n起動するために必要なファイルがそろっているか確認してください。";

}  // namespace

void CSheetwrightView::ToggleShowReadArea() {
  LogLocation(1991);
  m_bShowReadArea = m_bShowReadArea ? 0 : 1;
  // Hidden areas cannot stay selected.
  if (m_bShowReadArea == 0) ClearSelection(FL_READAREA);
  m_host.Repaint(CRect{});
}

void CSheetwrightView::ToggleShowFieldFrame() {
  LogLocation(1992);
  m_bShowFieldFrame = m_bShowFieldFrame ? 0 : 1;
  if (m_bShowFieldFrame == 0) {
    // Hidden frames cannot stay selected.
    ClearSelection(FL_FIELD);
    ClearSelection(FL_POSITION);
  }
  m_bShowFieldInfo = 0;
  m_host.Repaint(CRect{});
}

void CSheetwrightView::ToggleShowFieldInfo() {
  LogLocation(1993);
  if (m_bShowFieldFrame != 1) return;
  m_bShowFieldInfo = m_bShowFieldInfo ? 0 : 1;
  m_host.Repaint(CRect{});
}

int CSheetwrightView::RunListViewer() {
  // A definition never saved has no file for the viewer to show.
  if (FILE* f = std::fopen(m_app.m_pszDefName.c_str(), "rb")) {
    std::fclose(f);
  } else {
    MessageBoxRequest r{kTxtNoDefinition, MB_OK | MB_ICONSTOP, 0};
    ShowMessageBox(r);
    return 0;
  }
  if (plat::start_process(m_app.m_strRosterPath, {m_app.m_pszDefName}, false) != 0) {
    MessageBoxRequest r{kTxtRosterFailed, MB_OK | MB_ICONSTOP, 0};
    ShowMessageBox(r);
    return 0;
  }
  return 1;
}

}  // namespace sheetwright
