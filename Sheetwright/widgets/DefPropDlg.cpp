// The default-settings sheet.
#include "Sheetwright/widgets/DefPropDlg.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

#include "Sheetwright/msgbox.h"
#include "Sheetwright/widgets/FieldPropDlg.h"
#include "Sheetwright/widgets/QtText.h"
#include "platform/text.h"

namespace sheetwright {

// Shows the default-settings sheet as a tabbed dialog, one page per entry of
// CDefPropSheet::Pages(), each built from DescribeDefaultPage and held in m_pages with a map from
// control id to widget. A check box click goes to ClickDefaultBox in the model, then Refresh
// re-reads the page description to set every control's enabled and checked state. Texts and lists
// are copied back, in Shift-JIS, only by SaveTexts on OK before OnDefPageApply; Cancel leaves
// them. m_nErrPage picks the opening tab, and on show m_nFocusId and m_nSelectId pick a control to
// focus and select, then are cleared.
CDefPropDlg::CDefPropDlg(CDefPropSheet& sheet, QWidget* parent) : QDialog(parent), m_sheet(sheet) {
  setWindowTitle(qs(kTxtDefaultSheet));
  auto* layout = new QVBoxLayout(this);
  m_tabs = new QTabWidget(this);
  layout->addWidget(m_tabs);
  // The clicks keep references to their page: the list never grows later.
  const size_t count = CDefPropSheet::Pages().size();
  // Reserving the page count up front means these emplace_backs never reallocate either, so
  // references taken while building stay valid.
  m_pages.reserve(count);
  for (size_t i = 0; i < count; ++i) {
    PageWidgets& p = m_pages.emplace_back();
    p.tab = static_cast<int>(i);
    Build(p);
    m_tabs->addTab(p.widget, qs(DescribeDefaultPage(sheet, p.tab).caption));
  }
  auto* buttons = new QDialogButtonBox(this);
  QPushButton* ok = buttons->addButton(qs(SheetButtonText(0)), QDialogButtonBox::AcceptRole);
  ok->setObjectName("ok");
  buttons->addButton(qs(SheetButtonText(1)), QDialogButtonBox::RejectRole)->setObjectName("cancel");
  QPushButton* help = buttons->addButton(qs(SheetButtonText(2)), QDialogButtonBox::HelpRole);
  help->setObjectName("help");
  connect(ok, &QPushButton::clicked, this, [this] { OnOk(); });
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  connect(help, &QPushButton::clicked, this, [] { ShowHelpTopic(kDefaultSheetHelp); });
  layout->addWidget(buttons);
  const int first = m_sheet.m_nErrPage;
  // An error page outside the tabs, -1 for example, falls back to the first.
  m_tabs->setCurrentIndex(first >= 0 && first < m_tabs->count() ? first : 0);
}

void CDefPropDlg::Build(PageWidgets& page) {
  page.widget = new QWidget(this);
  auto* outer = new QVBoxLayout(page.widget);
  auto* group = new QGroupBox(qs(kTxtDefaultGroup), page.widget);
  outer->addWidget(group);
  outer->addStretch(1);
  auto* grid = new QGridLayout(group);
  PageDesc d = DescribeDefaultPage(m_sheet, page.tab);
  int row = 0;
  // The last label waits here so the next text or list becomes its buddy; a check box cancels it.
  QLabel* pending = nullptr;
  for (PageControl& c : d.controls) {
    QWidget* w = nullptr;
    switch (c.type) {
      case CtlType::kLabel: {
        pending = new QLabel(qs(c.text), group);
        grid->addWidget(pending, row, 0);
        w = pending;
        break;
      }
      case CtlType::kCheck:
      case CtlType::kTri: {
        auto* b = new QCheckBox(qs(c.text), group);
        const uint32_t id = c.id;
        // The model applies the click and answers the id to focus, 0 for none, which Control turns
        // into null.
        connect(b, &QCheckBox::clicked, this, [this, &page, id] {
          const uint32_t focus = ClickDefaultBox(m_sheet, page.tab, id);
          // Refresh re-reads the page so the controls the click turned on or off show it.
          Refresh(page);
          if (QWidget* f = Control(page.tab, focus)) f->setFocus();
        });
        // A box with a text or list beside it shares its row.
        grid->addWidget(b, row, 0);
        pending = nullptr;
        w = b;
        break;
      }
      case CtlType::kText: {
        auto* e = new QLineEdit(qs(*c.str), group);
        auto* v = new ByteLimitValidator(c.bytes, e);
        v->Loaded(e->text());
        e->setValidator(v);
        w = e;
        break;
      }
      case CtlType::kCombo: w = PageComboBox(c, group); break;
      default: break;
    }
    if (!w) continue;
    if (c.type == CtlType::kText || c.type == CtlType::kCombo) {
      grid->addWidget(w, row, 1);
      if (pending) pending->setBuddy(w);
      pending = nullptr;
      ++row;
    } else if (c.type == CtlType::kCheck || c.type == CtlType::kTri) {
      // The limit boxes lead their text or list on the same row.
      const bool leads = c.id == IDC_DEF_HAND_CATLIMIT || c.id == IDC_DEF_TYPE_CATLIMIT || c.id == IDC_DEF_JPN_CATLIMIT;
      // Other boxes move to the next row; the three limit boxes stay so their text or list fills
      // column 1 beside them.
      if (!leads) ++row;
    }
    // Labels are stored by id too, so Refresh can enable and disable them.
    page.controls[c.id] = w;
  }
  Refresh(page);
}

void CDefPropDlg::Refresh(PageWidgets& page) {
  PageDesc d = DescribeDefaultPage(m_sheet, page.tab);
  for (const PageControl& c : d.controls) {
    auto it = page.controls.find(c.id);
    if (it == page.controls.end()) continue;
    it->second->setEnabled(c.enabled);
    // Only a value of 1 checks a box, so a tri-state box at any other value shows unchecked.
    if (auto* b = qobject_cast<QCheckBox*>(it->second)) b->setChecked(*c.value == 1);
  }
}

QWidget* CDefPropDlg::Control(int tab, uint32_t id) const {
  // A tab outside the pages or id 0 answers null.
  if (tab < 0 || static_cast<size_t>(tab) >= m_pages.size() || id == 0) return nullptr;
  const auto& controls = m_pages[static_cast<size_t>(tab)].controls;
  auto it = controls.find(id);
  return it == controls.end() ? nullptr : it->second;
}

void CDefPropDlg::SaveTexts() {
  for (PageWidgets& page : m_pages) {
    PageDesc d = DescribeDefaultPage(m_sheet, page.tab);
    for (const PageControl& c : d.controls) {
      QWidget* w = page.controls[c.id];
      if (c.type == CtlType::kText) {
        // The validator lets through only texts that have a Shift-JIS form.
        (void)plat::utf8_to_sjis(static_cast<QLineEdit*>(w)->text().toStdString(), *c.str);
      } else if (c.type == CtlType::kCombo) {
        auto* box = static_cast<QComboBox*>(w);
        // A list with no choice clears the string.
        if (box->currentIndex() < 0)
          c.str->clear();
        else
          (void)plat::utf8_to_sjis(box->currentText().toStdString(), *c.str);
      }
    }
  }
}

void CDefPropDlg::OnOk() {
  // Texts and lists are saved before the sheet applies, so the apply sees the edits.
  SaveTexts();
  // The first page's request: the tab in front is shown first again.
  m_sheet.OnDefPageApply(m_tabs->currentIndex());
  accept();
}

void CDefPropDlg::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_F1) {
    ShowHelpTopic(kDefaultSheetHelp);
    return;
  }
  QDialog::keyPressEvent(event);
}

void CDefPropDlg::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  // With neither id set, showing changes no focus.
  if (!m_sheet.m_nFocusId && !m_sheet.m_nSelectId) return;
  const int tab = m_sheet.m_nErrPage;
  // An id the page in front does not carry is passed over (the printed
  // Japanese settings have no page).
  const uint32_t focus = static_cast<uint32_t>(m_sheet.m_nFocusId ? m_sheet.m_nFocusId : m_sheet.m_nSelectId);
  if (QWidget* w = Control(tab, focus)) w->setFocus();
  // Selection applies only when the select id's control is a line edit.
  if (auto* e = qobject_cast<QLineEdit*>(Control(tab, static_cast<uint32_t>(m_sheet.m_nSelectId)))) e->selectAll();
  // Cleared so a later show does not move focus again.
  m_sheet.m_nFocusId = m_sheet.m_nSelectId = 0;
}

int RunDefPropSheet(CDefPropSheet& sheet, QWidget* parent) {
  CDefPropDlg dlg(sheet, parent);
  // Accepted maps to IDOK, anything else to IDCANCEL.
  return dlg.exec() == QDialog::Accepted ? IDOK : IDCANCEL;
}

}  // namespace sheetwright
