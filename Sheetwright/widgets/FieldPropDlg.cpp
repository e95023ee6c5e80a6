// The field property sheet.
#include "Sheetwright/widgets/FieldPropDlg.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

#include "Sheetwright/msgbox.h"
#include "Sheetwright/widgets/QtText.h"
#include "platform/text.h"

namespace sheetwright {

namespace {

bool to_sjis(const QString& text, std::string& out) { return plat::utf8_to_sjis(text.toStdString(), out); }

// The record's 1 shows checked and 2 partly checked; any other value, 0 or negative, shows
// unchecked.
Qt::CheckState check_state(int32_t v) { return v == 1 ? Qt::Checked : v == 2 ? Qt::PartiallyChecked : Qt::Unchecked; }

// These three labels sit side by side in grid row 0 as column heads instead of heading a control.
bool is_head_label(uint32_t id) { return id == IDC_PAGE_KIND || id == IDC_PAGE_READING || id == IDC_PAGE_SEVERAL; }

}  // namespace

// Example with a 10-byte limit and a loaded text of 14 bytes: an edit leaving 13 bytes passes,
// since 13 < 14, and m_last becomes 13; one giving 15 is refused. Once the text fits, m_last is at
// most 10, so nothing over 10 passes again.
QValidator::State ByteLimitValidator::validate(QString& input, int&) const {
  std::string sjis;
  if (!to_sjis(input, sjis)) return Invalid;
  if (sjis.size() > m_bytes && sjis.size() >= m_last) return Invalid;
  // m_last is mutable because validate is const, yet it must track the last accepted size across
  // calls.
  m_last = sjis.size();
  return Acceptable;
}

// Without this call m_last stays 0, and a loaded text over the limit could not be shortened a step
// at a time, since every size over the limit would be >= 0.
void ByteLimitValidator::Loaded(const QString& text) {
  std::string sjis;
  (void)to_sjis(text, sjis);
  m_last = sjis.size();
}

QComboBox* PageComboBox(const PageControl& c, QWidget* parent) {
  auto* box = new QComboBox(parent);
  // -1 leaves nothing selected when no entry matches; with duplicate entries the last match wins,
  // since each match overwrites `selected`.
  int selected = -1;
  for (const char* e : c.entries) {
    // The test runs before addItem, so count() is the index the new entry is about to get.
    if (*c.str == e) selected = box->count();
    box->addItem(qs(e));
  }
  box->setCurrentIndex(selected);
  return box;
}

CFieldPropDlg::CFieldPropDlg(CFieldPropSheet& sheet, QWidget* parent) : QDialog(parent), m_sheet(sheet) {
  setWindowTitle(qs(kTxtFieldSheet));
  auto* layout = new QVBoxLayout(this);
  m_tabs = new QTabWidget(this);
  layout->addWidget(m_tabs);
  // The clicks keep references to their page: the list never grows later.
  m_pages.reserve(sheet.Pages().size());
  for (uint32_t dialog : sheet.Pages()) {
    PageWidgets& p = m_pages.emplace_back();
    p.dialog = dialog;
    Build(p);
    // Tabs are added in the order of m_pages, so a tab index is also an index into m_pages.
    m_tabs->addTab(p.widget, qs(DescribePageById(sheet, dialog).caption));
  }
  // No Apply: the values are written after the sheet has closed.
  auto* buttons = new QDialogButtonBox(this);
  QPushButton* ok = buttons->addButton(qs(SheetButtonText(0)), QDialogButtonBox::AcceptRole);
  ok->setObjectName("ok");
  buttons->addButton(qs(SheetButtonText(1)), QDialogButtonBox::RejectRole)->setObjectName("cancel");
  m_help = buttons->addButton(qs(SheetButtonText(2)), QDialogButtonBox::HelpRole);
  m_help->setObjectName("help");
  // OK goes to OnOk instead of the box's accepted signal, so a refused number keeps the dialog
  // open.
  connect(ok, &QPushButton::clicked, this, [this] { OnOk(); });
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  connect(m_help, &QPushButton::clicked, this, [this] { ShowHelp(); });
  layout->addWidget(buttons);
  // m_nPage 0 opens the first tab; otherwise the sheet maps the page to a tab, and a tab beyond
  // the last falls back to 0.
  m_current = m_sheet.m_nPage ? m_sheet.TabOfPage(m_sheet.m_nPage) : 0;
  if (m_current >= m_tabs->count()) m_current = 0;
  m_tabs->setCurrentIndex(m_current);
  // Connected only after the first setCurrentIndex, so that opening selection runs no save
  // exchange.
  connect(m_tabs, &QTabWidget::currentChanged, this, [this](int tab) { OnTabChanged(tab); });
  UpdateHelp();
}

void CFieldPropDlg::Build(PageWidgets& page) {
  page.widget = new QWidget(this);
  auto* grid = new QGridLayout(page.widget);
  PageDesc d = DescribePageById(m_sheet, page.dialog);
  // Row 0 is kept for head labels, so the body starts at row 1; `head` counts the head columns
  // used so far.
  int row = 1, head = 0;
  QLabel* pending = nullptr;
  for (PageControl& c : d.controls) {
    QWidget* w = nullptr;
    switch (c.type) {
      case CtlType::kLabel: {
        auto* l = new QLabel(qs(c.text), page.widget);
        w = l;
        if (is_head_label(c.id)) {
          grid->addWidget(l, 0, head++);
        } else {
          // A plain label waits in `pending` for the next field control, which goes beside it in
          // column 1 and becomes its buddy.
          pending = l;
          grid->addWidget(l, row, 0);
        }
        break;
      }
      case CtlType::kText:
      case CtlType::kNumber: {
        auto* e = new QLineEdit(page.widget);
        if (c.type == CtlType::kText) {
          e->setText(qs(*c.str));
          // A byte count of 0 means no limit and no validator.
          if (c.bytes) {
            auto* v = new ByteLimitValidator(c.bytes, e);
            v->Loaded(e->text());
            e->setValidator(v);
          }
        } else {
          e->setText(QString::number(*c.num));
          // Numbers are not checked while typed; the tooltip shows the range and SaveTab does the
          // check.
          e->setToolTip(QString("%1 - %2").arg(c.low).arg(c.high));
        }
        w = e;
        break;
      }
      case CtlType::kTri:
      case CtlType::kCheck: {
        auto* b = new QCheckBox(qs(c.text), page.widget);
        b->setTristate(c.type == CtlType::kTri);
        const uint32_t id = c.id;
        const bool tri = c.type == CtlType::kTri;
        // The model's rule changes the record and answers the id to focus; Refresh then reshows
        // the page. A focus id the page lacks focuses nothing, and the text is selected only after
        // a plain check box's click.
        connect(b, &QCheckBox::clicked, this, [this, &page, id, tri] {
          const uint32_t focus = tri ? ClickTriBox(m_sheet, page.dialog, id) : ClickCheckBox(m_sheet, page.dialog, id);
          Refresh(page);
          if (QWidget* f = page.controls.count(focus) ? page.controls[focus] : nullptr) {
            f->setFocus();
            if (auto* e = qobject_cast<QLineEdit*>(f); e && !tri) e->selectAll();
          }
        });
        grid->addWidget(b, row++, 0, 1, 2);
        w = b;
        break;
      }
      case CtlType::kCombo: w = PageComboBox(c, page.widget); break;
      case CtlType::kOption: {
        auto* t = new QPlainTextEdit(qs(*c.str), page.widget);
        t->setReadOnly(true);
        w = t;
        break;
      }
    }
    if (c.type == CtlType::kText || c.type == CtlType::kNumber || c.type == CtlType::kCombo ||
        c.type == CtlType::kOption) {
      // Example: a label at row 3 then a text box puts the label at (3,0) and the box at (3,1); a
      // box without a label goes at (row,0) across both columns.
      grid->addWidget(w, pending ? row : row, pending ? 1 : 0, 1, pending ? 1 : 2);
      if (pending) pending->setBuddy(w);
      pending = nullptr;
      ++row;
    }
    // A later control with the same id replaces the earlier one in the map.
    page.controls[c.id] = w;
  }
  // Stretching the row after the last pushes the controls to the top of the page.
  grid->setRowStretch(row, 1);
  Refresh(page);
}

void CFieldPropDlg::Refresh(PageWidgets& page) {
  // The description is fetched anew so the states follow the record as the model's click rules
  // leave it.
  PageDesc d = DescribePageById(m_sheet, page.dialog);
  for (const PageControl& c : d.controls) {
    QWidget* w = page.controls.count(c.id) ? page.controls[c.id] : nullptr;
    if (!w) continue;
    w->setEnabled(c.enabled);
    w->setVisible(c.visible);
    // Only check boxes take a value here, so typed texts survive a click on another box.
    if (auto* b = qobject_cast<QCheckBox*>(w)) b->setCheckState(check_state(*c.value));
  }
}

QWidget* CFieldPropDlg::Page(int tab) const {
  return tab >= 0 && static_cast<size_t>(tab) < m_pages.size() ? m_pages[static_cast<size_t>(tab)].widget : nullptr;
}

QWidget* CFieldPropDlg::Control(int tab, uint32_t id) const {
  if (tab < 0 || static_cast<size_t>(tab) >= m_pages.size()) return nullptr;
  const auto& controls = m_pages[static_cast<size_t>(tab)].controls;
  auto it = controls.find(id);
  return it == controls.end() ? nullptr : it->second;
}

bool CFieldPropDlg::SaveTab(int tab) {
  // A tab outside the pages counts as saved.
  if (tab < 0 || static_cast<size_t>(tab) >= m_pages.size()) return true;
  PageWidgets& page = m_pages[static_cast<size_t>(tab)];
  PageDesc d = DescribePageById(m_sheet, page.dialog);
  std::vector<std::pair<uint32_t, std::string>> numbers;
  for (const PageControl& c : d.controls)
    if (c.type == CtlType::kNumber)
      if (auto* e = qobject_cast<QLineEdit*>(page.controls[c.id])) numbers.emplace_back(c.id, e->text().toStdString());
  // The model checks all of the page's number texts at once; a nonzero answer is the id of the box
  // it refused.
  if (uint32_t bad = CheckPageNumbers(m_sheet, page.dialog, numbers)) {
    MessageBoxRequest r{kTxtNotPositive, MB_OK | MB_ICONSTOP, 0};
    ShowMessageBox(r);
    // The refused box gets focus with its text selected, ready to retype.
    if (auto* e = qobject_cast<QLineEdit*>(page.controls[bad])) {
      e->setFocus();
      e->selectAll();
    }
    return false;
  }
  for (const PageControl& c : d.controls) {
    QWidget* w = page.controls[c.id];
    if (c.type == CtlType::kText) {
      // The validators let through only texts that have a Shift-JIS form.
      (void)to_sjis(static_cast<QLineEdit*>(w)->text(), *c.str);
    } else if (c.type == CtlType::kCombo) {
      auto* box = static_cast<QComboBox*>(w);
      // No selection empties the record's text instead of keeping the old one.
      if (box->currentIndex() < 0)
        c.str->clear();
      else
        (void)to_sjis(box->currentText(), *c.str);
    }
  }
  return true;
}

void CFieldPropDlg::OnTabChanged(int tab) {
  // m_switching is set while the code itself moves the tab back, so that change runs no second
  // save.
  if (m_switching) return;
  // Leaving a page runs its save exchange; a refused number keeps it.
  if (!SaveTab(m_current)) {
    m_switching = true;
    m_tabs->setCurrentIndex(m_current);
    m_switching = false;
    return;
  }
  m_current = tab;
  UpdateHelp();
}

void CFieldPropDlg::UpdateHelp() {
  // Help shows only while the page in front offers it.
  m_help->setVisible(m_current >= 0 && static_cast<size_t>(m_current) < m_pages.size() &&
                     m_sheet.PageHasHelp(m_pages[static_cast<size_t>(m_current)].dialog));
}

void CFieldPropDlg::ShowHelp() {
  if (m_current >= 0 && static_cast<size_t>(m_current) < m_pages.size())
    ShowHelpTopic(DescribePageById(m_sheet, m_pages[static_cast<size_t>(m_current)].dialog).help);
}

void CFieldPropDlg::keyPressEvent(QKeyEvent* event) {
  // F1 only opens help while the Help button is visible; otherwise the key goes on to QDialog.
  if (event->key() == Qt::Key_F1 && m_help->isVisible()) {
    ShowHelp();
    return;
  }
  QDialog::keyPressEvent(event);
}

void CFieldPropDlg::OnOk() {
  // Only the page in front is checked here; the others were saved when they were left.
  if (!SaveTab(m_current)) return;
  // The general pages' request: the page in front is shown first again.
  m_sheet.m_nPage = m_current;
  accept();
}

void CFieldPropDlg::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  // The first show keeps the position Qt chooses and clears the flag, so later runs reuse
  // m_Placement.
  if (m_sheet.m_bFirstShow) {
    m_sheet.m_bFirstShow = 0;
  } else {
    // Where the operator left it, at the size the sheet has now.
    const WINDOWPLACEMENT& p = m_sheet.m_Placement;
    // Only the top-left corner is restored; the size stays as built.
    move(p.left, p.top);
  }
  // With neither a focus nor a select id there is nothing more to do.
  if (!m_sheet.m_nFocusId && !m_sheet.m_nSelectId) return;
  const int tab = m_sheet.TabOfPage(m_sheet.m_nPage);
  if (tab < m_tabs->count()) {
    // Guarded so the tab set here runs no save exchange for the tab left behind.
    m_switching = true;
    m_tabs->setCurrentIndex(tab);
    m_switching = false;
    m_current = tab;
    UpdateHelp();
  }
  // The focus id wins; with focus 0, the select id is focused and also selected.
  const uint32_t focus = static_cast<uint32_t>(m_sheet.m_nFocusId ? m_sheet.m_nFocusId : m_sheet.m_nSelectId);
  // An id that no control of the page carries is passed over.
  if (QWidget* w = Control(m_current, focus)) w->setFocus();
  if (auto* e = qobject_cast<QLineEdit*>(Control(m_current, static_cast<uint32_t>(m_sheet.m_nSelectId)))) e->selectAll();
  // Cleared so the requests apply to this show only.
  m_sheet.m_nFocusId = m_sheet.m_nSelectId = 0;
}

void CFieldPropDlg::done(int result) {
  WINDOWPLACEMENT& p = m_sheet.m_Placement;
  // Stored whichever way the sheet closes; right and bottom are x plus width and y plus height.
  p.left = x();
  p.top = y();
  p.right = x() + width();
  p.bottom = y() + height();
  QDialog::done(result);
}

int RunFieldPropSheet(CFieldPropSheet& sheet, QWidget* parent) {
  CFieldPropDlg dlg(sheet, parent);
  return dlg.exec() == QDialog::Accepted ? IDOK : IDCANCEL;
}

}  // namespace sheetwright
