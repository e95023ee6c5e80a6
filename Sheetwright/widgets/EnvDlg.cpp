// The environment dialog and its colour buttons.
#include "Sheetwright/widgets/EnvDlg.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QColorDialog>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QRadioButton>
#include <QStyleOptionButton>
#include <QVBoxLayout>

#include "Sheetwright/msgbox.h"
#include "Sheetwright/widgets/QtText.h"

namespace sheetwright {

namespace {

// The hook lives in a function-local static, so it is built on first use and shared by every call
// to SetColourChoiceHook and CColorTblDlg; an empty function means no hook is set.
ColourChoiceHook& hook() {
  static ColourChoiceHook h;
  return h;
}

QColor qcolour(RGB3 c) { return QColor(c.red, c.green, c.blue); }

}  // namespace

// Only paintEvent puts the colour on the face, so storing it must be followed by a repaint
// request.
void CColorButton::SetColour(RGB3 colour) {
  m_rgb = colour;
  update();
}

void CColorButton::paintEvent(QPaintEvent* event) {
  QPushButton::paintEvent(event);
  // The face inside the frame shows the colour, whatever the style draws.
  QPainter p(this);
  // The fill is the button rectangle shrunk by 3 pixels on every side: on a 48x20 button, as the
  // dialog sizes them, a 42x14 patch.
  p.fillRect(rect().adjusted(3, 3, -3, -3), qcolour(m_rgb));
}

// Hands back the hook it replaced so a caller can put it back later; installing an empty function
// returns CColorTblDlg to the QColorDialog.
ColourChoiceHook SetColourChoiceHook(ColourChoiceHook h) {
  ColourChoiceHook old = std::move(hook());
  hook() = std::move(h);
  return old;
}

int CColorTblDlg(RGB3& colour, QWidget* parent) {
  if (hook()) return hook()(colour);
  const QColor chosen = QColorDialog::getColor(qcolour(colour), parent);
  // getColor gives an invalid colour when the operator cancels, so `colour` is left untouched.
  if (!chosen.isValid()) return IDCANCEL;
  // QColor channels run 0 to 255, so narrowing each to uint8_t loses nothing.
  colour = RGB3{static_cast<uint8_t>(chosen.red()), static_cast<uint8_t>(chosen.green()),
                static_cast<uint8_t>(chosen.blue())};
  return IDOK;
}

CEnvDialog::CEnvDialog(CEnvDlg& rec, QWidget* parent) : QDialog(parent), m_rec(rec) {
  const EnvTexts& t = EnvText();
  setWindowTitle(qs(t.caption));
  auto* layout = new QVBoxLayout(this);
  auto* colours = new QGroupBox(qs(t.colours), this);
  auto* grid = new QGridLayout(colours);
  for (int row = 0; row < kEnvRows; ++row) {
    m_box[row] = new QCheckBox(qs(EnvRowAt(row).label), colours);
    m_button[row] = new CColorButton(colours);
    m_button[row]->setFixedSize(48, 20);
    // Without this, a focused colour button would take Enter and steal it from OK, the default
    // button.
    m_button[row]->setAutoDefault(false);
    // Two columns of rows.
    const int r = row % 8, c = (row / 8) * 2;
    grid->addWidget(m_box[row], r, c);
    grid->addWidget(m_button[row], r, c + 1);
    // `row` is captured by value, so each button reports its own row.
    connect(m_button[row], &QPushButton::clicked, this, [this, row] { OnColourClicked(row); });
  }
  layout->addWidget(colours);
  auto* operation = new QGroupBox(qs(t.operation), this);
  auto* pick = new QHBoxLayout(operation);
  pick->addWidget(new QLabel(qs(t.pick), operation));
  m_inside = new QRadioButton(qs(t.inside), operation);
  m_outline = new QRadioButton(qs(t.outline), operation);
  auto* group = new QButtonGroup(operation);
  group->addButton(m_inside, 0);
  group->addButton(m_outline, 1);
  pick->addWidget(m_inside);
  pick->addWidget(m_outline);
  layout->addWidget(operation);
  auto* buttons = new QDialogButtonBox(this);
  buttons->addButton(qs(t.ok), QDialogButtonBox::AcceptRole)->setDefault(true);
  buttons->addButton(qs(t.cancel), QDialogButtonBox::RejectRole);
  QPushButton* help = buttons->addButton(qs(t.help), QDialogButtonBox::HelpRole);
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  connect(help, &QPushButton::clicked, this, [] { ShowHelpTopic(kEnvHelp); });
  layout->addWidget(buttons);
  ShowRecord();
}

void CEnvDialog::ShowRecord() {
  for (int row = 0; row < kEnvRows; ++row) {
    // The row's flag, not the row number, indexes m_bUse and m_rgb, so rows and record entries
    // need not share an order.
    const int flag = EnvRowAt(row).flag;
    // Only the value 1 shows as checked; any other value shows unchecked.
    m_box[row]->setChecked(m_rec.m_bUse[flag] == 1);
    m_button[row]->SetColour(m_rec.m_rgb[flag]);
  }
  // A draw mode other than 0 or 1 leaves both radio buttons unchecked.
  m_inside->setChecked(m_rec.m_nDrawMode == 0);
  m_outline->setChecked(m_rec.m_nDrawMode == 1);
}

void CEnvDialog::ReadBack() {
  for (int row = 0; row < kEnvRows; ++row) m_rec.m_bUse[EnvRowAt(row).flag] = m_box[row]->isChecked() ? 1 : 0;
  // With neither radio button checked the record gets -1, so an unset mode stays unset.
  m_rec.m_nDrawMode = m_outline->isChecked() ? 1 : m_inside->isChecked() ? 0 : -1;
}

void CEnvDialog::OnColourClicked(int row) {
  // The boxes' state goes into the record first, so that showing it again
  // after the colour table keeps what the operator changed.
  ReadBack();
  RGB3 colour = m_button[row]->Colour();
  // On cancel the record keeps its colour; on OK the choice goes in through TakeColour for this
  // row.
  if (CColorTblDlg(colour, this) == IDOK) m_rec.TakeColour(row, colour);
  // The colour table took the focus; the dialog takes it back.
  activateWindow();
  // Repaints every row from the record, so the new colour reaches the button.
  ShowRecord();
}

// done runs for OK, Cancel and Escape alike, so the record always takes the controls' state; the
// caller tells from the result whether to keep it.
void CEnvDialog::done(int result) {
  ReadBack();
  QDialog::done(result);
}

void CEnvDialog::keyPressEvent(QKeyEvent* event) {
  // F1 opens the same topic as the Help button and is not passed on.
  if (event->key() == Qt::Key_F1) {
    ShowHelpTopic(kEnvHelp);
    return;
  }
  QDialog::keyPressEvent(event);
}

}  // namespace sheetwright
