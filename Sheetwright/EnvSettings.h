// The environment dialog "環境設定": the colours the view draws each kind of
// frame in, whether each kind uses the operator's colour or its fixed one,
// and how a pointer press picks a frame.
//
// `CEnvDlg` is the dialog's record; the view's command fills it from the
// application's settings and writes it back on OK. The Qt dialog shows one
// row per kind that has one, each with its colour button.
#pragma once
#include <cstdint>

#include "Sheetwright/SheetwrightApp.h"

namespace sheetwright {

inline constexpr uint32_t IDD_ENV = 231;
inline constexpr uint32_t kEnvHelp = 49090;
// The kinds with a "Color Default" flag, and the rows the dialog shows.
inline constexpr int kEnvKinds = kColourDefaultCount;
inline constexpr int kEnvRows = 15;

struct CEnvDlg {
  // The rows' boxes and the flags of the kinds without a row, by flag.
  uint32_t m_bUse[kEnvKinds] = {};
  // 0 a press inside a frame picks it, 1 only one on its outline; -1 until
  // filled.
  int32_t m_nDrawMode = -1;
  // The kinds' colours, by flag.
  RGB3 m_rgb[kEnvKinds] = {};

  // A colour chosen for a row's button: the row is ticked and takes it.
  void TakeColour(int row, RGB3 colour);
};

// A row of the dialog: its check box's text and the flag it shows.
struct EnvRow {
  const char* label;  // Shift-JIS
  int flag;
};
const EnvRow& EnvRowAt(int row);

// The colour entry of the application's table that a flag stands for: the
// same index, and one more from flag 14 on, as the rubber band's colour
// has no flag.
int EnvColourEntry(int flag);
// The colour a kind takes when its flag is 0.
RGB3 EnvFixedColour(int flag);

// The dialog's other texts (Shift-JIS).
struct EnvTexts {
  const char *caption, *colours, *operation, *pick, *inside, *outline, *ok, *cancel, *help;
};
const EnvTexts& EnvText();

// Fills the record from the application's settings, and writes an OK'd
// record back: the flags, the pick mode, and each kind's colour (its
// chosen one when its flag is 1, else its fixed one).
void LoadEnvDialog(const CSheetwrightApp& app, CEnvDlg& dlg);
void StoreEnvDialog(const CEnvDlg& dlg, CSheetwrightApp& app);

}  // namespace sheetwright
