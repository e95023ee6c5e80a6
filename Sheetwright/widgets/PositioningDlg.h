// The positioning information dialog "位置決め情報" over its record.
#pragma once
#include <QDialog>

#include "Sheetwright/PositioningInfo.h"

class QButtonGroup;
class QRadioButton;

namespace sheetwright {

class CPositioningDlg : public QDialog {
 public:
  // Checks the button of `rec.m_nKind`, or none for any other value.
  explicit CPositioningDlg(POSITIONING_REC& rec, QWidget* parent = nullptr);
  // Checks the button of a kind (0 to 3), or none for any other value.
  void SetKind(int kind);
  // The checked button's kind; -1 when none is checked.
  int Kind() const;
  // Reads the buttons back into the record.
  void ReadBack();
  QRadioButton* Button(int kind) const;

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  void done(int result) override;

 private:
  POSITIONING_REC& m_rec;
  QButtonGroup* m_group;
};

}  // namespace sheetwright
