// The default-settings sheet "ﾃﾞﾌｫﾙﾄ設定" as a Qt dialog: a tab per page,
// each page's boxes inside the group "ﾃﾞﾌｫﾙﾄ値", OK, Cancel and Help, and
// no Apply. The pages are built from what the model describes; clicks go
// to the model's rules and the boxes then show the record again.
#pragma once
#include <QDialog>
#include <map>
#include <vector>

#include "Sheetwright/LINK/MF_Default.h"

class QTabWidget;
class QPushButton;

namespace sheetwright {

class CDefPropDlg : public QDialog {
 public:
  explicit CDefPropDlg(CDefPropSheet& sheet, QWidget* parent = nullptr);
  QTabWidget* Tabs() const { return m_tabs; }
  // The control with this id on a tab; null when the page has none.
  QWidget* Control(int tab, uint32_t id) const;

 protected:
  void showEvent(QShowEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  struct PageWidgets {
    int tab = 0;
    QWidget* widget = nullptr;
    std::map<uint32_t, QWidget*> controls;
  };
  void Build(PageWidgets& page);
  void Refresh(PageWidgets& page);
  // The texts and list choices of every page into the record.
  void SaveTexts();
  void OnOk();

  CDefPropSheet& m_sheet;
  QTabWidget* m_tabs;
  std::vector<PageWidgets> m_pages;
};

// Runs the sheet modally: IDOK or IDCANCEL.
int RunDefPropSheet(CDefPropSheet& sheet, QWidget* parent);

}  // namespace sheetwright
