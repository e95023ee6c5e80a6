// The form information dialog "帳票情報" over its record, and the handler
// that runs the editor's modal dialogs as Qt dialogs.
#pragma once
#include <QDialog>
#include <QValidator>

#include "Sheetwright/FormInfo.h"
#include "Sheetwright/dialogs.h"

class QCheckBox;
class QLabel;
class QLineEdit;

namespace sheetwright {

// Accepts a text whose Shift-JIS form is at most `bytes` bytes long, so a
// full-width character counts 2.
class ByteLengthValidator : public QValidator {
 public:
  ByteLengthValidator(int bytes, QObject* parent) : QValidator(parent), m_bytes(bytes) {}
  State validate(QString& input, int& pos) const override;

 private:
  int m_bytes;
};

class CFormInfoDlg : public QDialog {
 public:
  // Fills the controls from the record; `focus` and `select` name the
  // control to focus and the one whose text to select when shown.
  CFormInfoDlg(FORMINFO_REC& rec, uint32_t focus, uint32_t select, QWidget* parent = nullptr);
  // Reads the controls back into the record.
  void ReadBack();
  QLineEdit* TitleEdit() const { return m_title; }
  QLineEdit* FormIdEdit() const { return m_formId; }
  QCheckBox* IdFormBox() const { return m_idForm; }
  QLabel* FormIdLabel() const { return m_formIdLabel; }
  QLabel* TitleLabel() const { return m_titleLabel; }

 protected:
  void showEvent(QShowEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void done(int result) override;

 private:
  void OnIdFormClicked();
  QWidget* Control(uint32_t id) const;

  FORMINFO_REC& m_rec;
  uint32_t m_nFocusId, m_nSelectId;
  QLineEdit *m_title, *m_formId;
  QCheckBox *m_dropOut, *m_baseMark, *m_idForm;
  QLabel *m_titleLabel, *m_formIdLabel;
};

// Runs dialogs as Qt dialogs over the window `parent` gives.
DialogHandler QtDialogHandler(QWidget* (*parent)());

}  // namespace sheetwright
