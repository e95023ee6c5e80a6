// The environment dialog "環境設定" over its record: a row per kind of frame
// with its check box and colour button, and the pick mode.
#pragma once
#include <QDialog>
#include <QPushButton>
#include <functional>

#include "Sheetwright/EnvSettings.h"
#include "Sheetwright/msgbox.h"

class QCheckBox;
class QRadioButton;

namespace sheetwright {

// A push button whose face shows its colour.
class CColorButton : public QPushButton {
 public:
  explicit CColorButton(QWidget* parent = nullptr) : QPushButton(parent) {}
  void SetColour(RGB3 colour);
  RGB3 Colour() const { return m_rgb; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  RGB3 m_rgb{0, 0, 0};
};

// The colour-choice dialog: IDOK with `colour` set to the choice, or
// IDCANCEL with it unchanged. A hook answers in its place when set;
// otherwise a QColorDialog opens with `colour` as its initial colour.
using ColourChoiceHook = std::function<int(RGB3& colour)>;
ColourChoiceHook SetColourChoiceHook(ColourChoiceHook hook);
int CColorTblDlg(RGB3& colour, QWidget* parent);

class CEnvDialog : public QDialog {
 public:
  CEnvDialog(CEnvDlg& rec, QWidget* parent = nullptr);
  // Reads the boxes and the pick mode into the record, and shows the
  // record in the controls.
  void ReadBack();
  void ShowRecord();
  QCheckBox* RowBox(int row) const { return m_box[row]; }
  CColorButton* RowButton(int row) const { return m_button[row]; }
  QRadioButton* PickButton(int mode) const { return mode == 0 ? m_inside : m_outline; }
  // A click on a row's colour button.
  void OnColourClicked(int row);

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  void done(int result) override;

 private:
  CEnvDlg& m_rec;
  QCheckBox* m_box[kEnvRows] = {};
  CColorButton* m_button[kEnvRows] = {};
  QRadioButton *m_inside = nullptr, *m_outline = nullptr;
};

}  // namespace sheetwright
