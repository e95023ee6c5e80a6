// The about box: the program's icon, name and version, and OK.
#pragma once
#include <QDialog>

namespace sheetwright {

class CAboutDlg : public QDialog {
 public:
  explicit CAboutDlg(QWidget* parent);

 protected:
  void keyPressEvent(QKeyEvent* event) override;
};

// The about command: trace location 1568, then the box, modally.
void OnAppAbout(QWidget* parent);

}  // namespace sheetwright
