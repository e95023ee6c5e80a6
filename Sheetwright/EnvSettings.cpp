// The environment settings: the dialog's rows and the copy between the
// dialog and the application's settings.
#include "Sheetwright/EnvSettings.h"

#include <algorithm>

#include "Sheetwright/SheetwrightView.h"
#include "Sheetwright/dialogs.h"

namespace sheetwright {

namespace {

// The rows in the dialog's order. The printed Japanese, free-keyword and
// identification-code frames (flags 14, 16 and 17) have none.
constexpr EnvRow kRows[kEnvRows] = {
    {"手書きANKSﾌｨｰﾙﾄﾞ枠(&H)", 0}, {"活字ANKSﾌｨｰﾙﾄﾞ枠(&T)", 1},   {"手書き日本語ﾌｨｰﾙﾄﾞ枠(&N)", 2},
    {"ﾏｰｸﾌｨｰﾙﾄﾞ枠(&M)", 3},        {"ｲﾒｰｼﾞﾌｨｰﾙﾄﾞ枠(&I)", 4},     {"読取り領域枠(&R)", 5},
    {"選択中の枠(&S)", 6},          {"ﾌﾟﾚ印刷(&P)", 7},             {"位置決め用ﾏｰｸ(&K)", 8},
    {"基準ﾏｰｸ(&B)", 11},            {"照合無視領域(&U)", 9},        {"認識対象外領域(&O)", 10},
    {"帳票枠(&C)", 12},             {"部分指定枠(&A)", 13},         {"ﾌｨｰﾙﾄﾞ情報(&D)", 15},
};

constexpr int kRubberEntry = 14;

}  // namespace

const EnvRow& EnvRowAt(int row) { return kRows[std::clamp(row, 0, kEnvRows - 1)]; }

int EnvColourEntry(int flag) { return flag < kRubberEntry ? flag : flag + 1; }

// The fixed colours are the kinds' defaults.
RGB3 EnvFixedColour(int flag) { return FrameColourDefault(EnvColourEntry(flag)); }

const EnvTexts& EnvText() {
  static const EnvTexts t{"環境設定", "表示色の指定", "操作", "枠選択の方法 :", "枠内(&G)", "枠線(&F)",
                          "OK",       "ｷｬﾝｾﾙ",         "ﾍﾙﾌﾟ"};
  return t;
}

void CEnvDlg::TakeColour(int row, RGB3 colour) {
  const int flag = EnvRowAt(row).flag;
  m_bUse[flag] = 1;
  m_rgb[flag] = colour;
}

void LoadEnvDialog(const CSheetwrightApp& app, CEnvDlg& dlg) {
  for (int i = 0; i < kEnvKinds; ++i) {
    dlg.m_rgb[i] = app.m_rgbFrame[EnvColourEntry(i)];
    dlg.m_bUse[i] = app.m_bColorDefault[i];
  }
  dlg.m_nDrawMode = static_cast<int32_t>(app.m_nDrawMode);
}

void StoreEnvDialog(const CEnvDlg& dlg, CSheetwrightApp& app) {
  for (int i = 0; i < kEnvKinds; ++i) {
    app.m_bColorDefault[i] = dlg.m_bUse[i];
    app.m_rgbFrame[EnvColourEntry(i)] = dlg.m_bUse[i] == 1 ? dlg.m_rgb[i] : EnvFixedColour(i);
  }
  app.m_nDrawMode = static_cast<uint32_t>(dlg.m_nDrawMode);
}

void CSheetwrightView::RunEnvSettings() {
  // The dialog edits a copy; only OK writes it back, and the view is
  // painted again in the new colours.
  CEnvDlg dlg;
  LoadEnvDialog(m_app, dlg);
  if (RunDialog(IDD_ENV, dlg) != IDOK) return;
  StoreEnvDialog(dlg, m_app);
  m_host.Repaint(CRect{});
}

}  // namespace sheetwright
