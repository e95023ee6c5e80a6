// The positioning information dialog.
#include "Sheetwright/widgets/PositioningDlg.h"

#include <QButtonGroup>
#include <QDialogButtonBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include "Sheetwright/msgbox.h"
#include "Sheetwright/widgets/QtText.h"

namespace sheetwright {

// The first two kinds go in the anchor box and the last two in the attribute box. All four join
// one QButtonGroup, each with its kind as its id.
CPositioningDlg::CPositioningDlg(POSITIONING_REC& rec, QWidget* parent) : QDialog(parent), m_rec(rec) {
  const PositioningTexts& t = PositioningText();
  setWindowTitle(qs(t.caption));
  auto* layout = new QVBoxLayout(this);
  auto* groups = new QHBoxLayout;
  auto* anchors = new QGroupBox(qs(t.anchor_group), this);
  auto* anchor_layout = new QVBoxLayout(anchors);
  auto* attrs = new QGroupBox(qs(t.attr_group), this);
  auto* attr_layout = new QVBoxLayout(attrs);
  // One group over both boxes: the four buttons are one choice.
  m_group = new QButtonGroup(this);
  const char* texts[4] = {t.preprint, t.posmark, t.basemark, t.ignore};
  for (int kind = 0; kind < 4; ++kind) {
    auto* b = new QRadioButton(qs(texts[kind]), kind < 2 ? anchors : attrs);
    // Per-parent auto-exclusivity would allow one checked button in each box, so it is switched
    // off and the group alone keeps a single choice.
    b->setAutoExclusive(false);
    m_group->addButton(b, kind);
    (kind < 2 ? anchor_layout : attr_layout)->addWidget(b);
  }
  groups->addWidget(anchors);
  groups->addWidget(attrs);
  layout->addLayout(groups);
  auto* buttons = new QDialogButtonBox(this);
  buttons->addButton(qs(t.ok), QDialogButtonBox::AcceptRole);
  buttons->addButton(qs(t.cancel), QDialogButtonBox::RejectRole);
  QPushButton* help = buttons->addButton(qs(t.help), QDialogButtonBox::HelpRole);
  help->setObjectName("help");
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  connect(help, &QPushButton::clicked, this, [] { ShowHelpTopic(kPositioningHelp); });
  layout->addWidget(buttons);
  SetKind(rec.m_nKind);
}

void CPositioningDlg::SetKind(int kind) {
  // An exclusive group keeps one button checked once any is: it lets go
  // while the buttons change, so the mixed case can show none.
  m_group->setExclusive(false);
  // A button is checked only when its id equals `kind`, so a value such as -1 or 4 leaves all four
  // unchecked.
  for (QAbstractButton* b : m_group->buttons()) b->setChecked(m_group->id(b) == kind);
  m_group->setExclusive(true);
}

// checkedId gives -1 when no button is checked, and that -1 is what ReadBack stores.
int CPositioningDlg::Kind() const { return m_group->checkedId(); }

QRadioButton* CPositioningDlg::Button(int kind) const { return static_cast<QRadioButton*>(m_group->button(kind)); }

void CPositioningDlg::ReadBack() { m_rec.m_nKind = Kind(); }

// Accept and reject both pass through done, so the record takes the buttons' state on OK and
// Cancel alike.
void CPositioningDlg::done(int result) {
  ReadBack();
  QDialog::done(result);
}

// F1 shows the positioning help topic and is consumed. Other keys go to QDialog.
void CPositioningDlg::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_F1) {
    ShowHelpTopic(kPositioningHelp);
    return;
  }
  QDialog::keyPressEvent(event);
}

}  // namespace sheetwright
