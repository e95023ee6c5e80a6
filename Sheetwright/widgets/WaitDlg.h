// The wait dialog: a modeless box with one line of text, shown while a long
// operation runs on the user-interface thread.
#pragma once
#include <QDialog>

class QLabel;

namespace sheetwright {

class CWaitDlg : public QDialog {
 public:
  CWaitDlg();
  // Builds the dialog of template 175, 177 or 174 and places it: centred on
  // the screen, or on `parent`. Shows it and lets it paint once, since the
  // operation it announces keeps the thread busy.
  bool Create(int templ, QWidget* parent, bool center_screen);
  QLabel* Label() const { return m_label; }

 protected:
  void keyPressEvent(QKeyEvent* event) override;

 private:
  QWidget* m_pParent = nullptr;
  bool m_bCenterScreen = false;
  QLabel* m_label = nullptr;
};

}  // namespace sheetwright
