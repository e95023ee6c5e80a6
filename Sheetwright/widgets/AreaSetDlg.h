// The region settings dialog and the two frame detail dialogs. Each fills
// its controls from the model's record and reads them back when it closes;
// the checks are the model's, run on what was typed.
#pragma once
#include <QDialog>
#include <QLineEdit>
#include <QWidget>

#include "Sheetwright/AreaSetting.h"
#include "Sheetwright/dialogs.h"

class QAbstractButton;
class QButtonGroup;
class QCheckBox;
class QLabel;
class QPushButton;
class QToolButton;

namespace sheetwright {

// An edit with a spin: its up and down buttons step the whole-number value
// of the text within the range; the text itself stays as typed.
class CSpinEdit : public QWidget {
 public:
  CSpinEdit(QWidget* parent);
  void SetRange(double low, double high);
  QLineEdit* Edit() const { return m_edit; }
  QToolButton* Up() const { return m_up; }
  QToolButton* Down() const { return m_down; }
  void Step(int by);

 private:
  QLineEdit* m_edit;
  QToolButton *m_up, *m_down;
  int m_low = 0, m_high = 0;
};

class CAreaSetDlg : public QDialog {
 public:
  CAreaSetDlg(AREASET_REC& rec, uint32_t select, QWidget* parent);
  CSpinEdit* Spin(uint32_t id) const;
  QAbstractButton* SizeButton(int mode) const;
  QAbstractButton* AutoButton(int mode) const;
  QAbstractButton* KindButton(int kind) const;
  QPushButton* PartialButton() const { return m_partial; }
  QPushButton* DetailsButton() const { return m_details; }
  QLabel* CaptionLabel() const { return m_sizeLabel; }
  void ApplyEnabling();
  void done(int result) override;

 private:
  AREASET_REC& m_rec;
  QButtonGroup *m_size, *m_auto, *m_kind;
  CSpinEdit *m_maxH, *m_minH, *m_maxW, *m_minW;
  QLabel* m_sizeLabel;
  QList<QWidget*> m_sizeControls;
  QLabel* m_entryLabel;
  QPushButton *m_partial, *m_details;
};

class CCharFrameDlg : public QDialog {
 public:
  CCharFrameDlg(CHARFRAME_REC& rec, uint32_t select, QWidget* parent);
  CSpinEdit* GapSpin() const { return m_gap; }
  CSpinEdit* WidthSpin() const { return m_width; }
  QCheckBox* JoinBox() const { return m_join; }
  QCheckBox* BlockBox() const { return m_block; }
  QPushButton* DefaultsButton() const { return m_defaults; }
  void ApplyEnabling();
  void done(int result) override;

 private:
  CHARFRAME_REC& m_rec;
  CSpinEdit *m_gap, *m_width;
  QCheckBox *m_join, *m_block;
  QButtonGroup *m_joinType, *m_blockType, *m_defaultType;
  QList<QWidget*> m_joinControls, m_blockControls;
  QPushButton* m_defaults;
};

class CMarkFrameDlg : public QDialog {
 public:
  CMarkFrameDlg(MARKFRAME_REC& rec, uint32_t select, QWidget* parent);
  CSpinEdit* GapSpin() const { return m_gap; }
  QCheckBox* JoinBox() const { return m_join; }
  QAbstractButton* DirectionButton(int direction) const;
  QPushButton* DefaultsButton() const { return m_defaults; }
  void ApplyEnabling();
  void done(int result) override;

 private:
  MARKFRAME_REC& m_rec;
  CSpinEdit* m_gap;
  QCheckBox* m_join;
  QButtonGroup* m_direction;
  QList<QWidget*> m_joinControls;
  QPushButton* m_defaults;
};

// Runs one of the three dialogs when the request is theirs: its answer, or
// 0 for another record.
int RunAreaDialogs(const DialogRequest& request, QWidget* parent);

}  // namespace sheetwright
