// The field property sheet "ﾌｨｰﾙﾄﾞ情報" as a Qt dialog: a tab per offered
// page, OK, Cancel and Help (while the page in front has help), and no
// Apply. Every page is built from what the model describes; clicks go to
// the model's rules and the boxes then show the record again.
#pragma once
#include <QDialog>
#include <QValidator>
#include <map>
#include <vector>

#include "Sheetwright/FieldPropSheet.h"

class QComboBox;
class QTabWidget;
class QPushButton;

namespace sheetwright {

// Accepts a text whose Shift-JIS form fits `bytes` bytes, or one shorter
// than the last accepted (a loaded text longer than its limit can still be
// shortened); refuses a character without a Shift-JIS form.
class ByteLimitValidator : public QValidator {
 public:
  ByteLimitValidator(size_t bytes, QObject* parent) : QValidator(parent), m_bytes(bytes) {}
  State validate(QString& input, int& pos) const override;
  void Loaded(const QString& text);

 private:
  size_t m_bytes;
  mutable size_t m_last = 0;
};

// A page's drop-down list with its entries, the record's text selected; a
// text the list does not hold shows no selection.
QComboBox* PageComboBox(const PageControl& c, QWidget* parent);

class CFieldPropDlg : public QDialog {
 public:
  explicit CFieldPropDlg(CFieldPropSheet& sheet, QWidget* parent = nullptr);
  QTabWidget* Tabs() const { return m_tabs; }
  QPushButton* HelpButton() const { return m_help; }
  // The control with this id on a tab; null when the page has none.
  QWidget* Control(int tab, uint32_t id) const;
  QWidget* Page(int tab) const;
  // The save exchange of a tab: the numeric check, then every text into
  // the record. False after the check's message, with the box focused.
  bool SaveTab(int tab);

 protected:
  void showEvent(QShowEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void done(int result) override;

 private:
  struct PageWidgets {
    uint32_t dialog = 0;
    QWidget* widget = nullptr;
    std::map<uint32_t, QWidget*> controls;
  };
  void Build(PageWidgets& page);
  // Enabling, visibility and the boxes' states from the record.
  void Refresh(PageWidgets& page);
  void OnTabChanged(int tab);
  void OnOk();
  void UpdateHelp();
  void ShowHelp();

  CFieldPropSheet& m_sheet;
  QTabWidget* m_tabs;
  QPushButton* m_help;
  std::vector<PageWidgets> m_pages;
  int m_current = 0;
  bool m_switching = false;
};

// Runs the sheet modally: IDOK or IDCANCEL.
int RunFieldPropSheet(CFieldPropSheet& sheet, QWidget* parent);

}  // namespace sheetwright
