// The region settings dialog and the two frame detail dialogs.
#include "Sheetwright/widgets/AreaSetDlg.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>
#include <functional>

#include "Sheetwright/SheetwrightView.h"
#include "Sheetwright/msgbox.h"
#include "Sheetwright/widgets/QtText.h"

namespace sheetwright {

namespace {

// Builds three modal Qt dialogs over model records held by reference: region settings, character
// frame details and mark frame details. Each constructor fills its controls from the record, wires
// check boxes and radio groups to ApplyEnabling so dependent controls grey out, and focuses and
// selects the spin named by select. The record is written back in done(), which every way of
// closing reaches; the region kind and the mark direction also reach the record at click time.
// CSpinEdit pairs a line edit with arrow buttons that step a whole number within a truncated
// range, and RunAreaDialogs picks the dialog by the request's record type.
const AreaSetTexts& T() { return AreaSetText(); }

// A group of radio buttons laid out in a row; -1 checks none.
QButtonGroup* Radios(QWidget* owner, QBoxLayout* row, std::initializer_list<const char*> texts, int checked,
                     QList<QWidget*>* controls = nullptr) {
  // The group is parented to owner, so Qt deletes it with the dialog.
  auto* group = new QButtonGroup(owner);
  int id = 0;
  for (const char* t : texts) {
    auto* b = new QRadioButton(qs(t), owner);
    // Button ids are positions in texts from 0; checkedId() later hands them back to the record
    // and gives -1 when none is checked.
    group->addButton(b, id);
    row->addWidget(b);
    // The frame dialogs pass their control list so the radios enable and disable with the rest of
    // the group.
    if (controls) controls->push_back(b);
    // The record's value picks the button by position: checked 1 checks the second text; -1 or any
    // value past the end checks none.
    b->setChecked(id == checked);
    ++id;
  }
  return group;
}

// The frame dialogs' row of buttons: close, cancel, defaults (which runs
// the record's defaults, and is off when it has none) and the dialog's help.
// Answers the defaults button.
QPushButton* FrameButtons(QDialog* dlg, QBoxLayout* layout, const std::function<void()>& defaults,
                          uint32_t help_topic) {
  auto* buttons = new QHBoxLayout;
  auto* close = new QPushButton(qs(T().close), dlg);
  auto* cancel = new QPushButton(qs(T().cancel), dlg);
  auto* reset = new QPushButton(qs(T().defaults), dlg);
  // An empty std::function disables the button.
  reset->setEnabled(static_cast<bool>(defaults));
  // defaults is captured by copy, so the slot does not rely on the reference passed in.
  QObject::connect(reset, &QPushButton::clicked, dlg, [defaults] {
    if (defaults) defaults();
  });
  auto* help = new QPushButton(qs(T().help), dlg);
  for (QPushButton* b : {close, cancel, reset, help}) buttons->addWidget(b);
  layout->addLayout(buttons);
  // Both buttons go through done(), so each dialog's done override reads its controls back;
  // RunAreaDialogs then compares the result with IDOK.
  QObject::connect(close, &QPushButton::clicked, dlg, [dlg] { dlg->done(IDOK); });
  QObject::connect(cancel, &QPushButton::clicked, dlg, [dlg] { dlg->done(IDCANCEL); });
  QObject::connect(help, &QPushButton::clicked, dlg, [help_topic] { ShowHelpTopic(help_topic); });
  return reset;
}

// A null spin leaves focus where Qt puts it; dlg is not used.
void SelectOnShow(QDialog* dlg, CSpinEdit* spin) {
  if (!spin) return;
  spin->Edit()->setFocus();
  spin->Edit()->selectAll();
  (void)dlg;
}

}  // namespace

CSpinEdit::CSpinEdit(QWidget* parent) : QWidget(parent) {
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(0, 0, 0, 0);
  m_edit = new QLineEdit(this);
  // kEditLimit caps how many characters can be typed.
  m_edit->setMaxLength(kEditLimit);
  m_up = new QToolButton(this);
  m_up->setArrowType(Qt::UpArrow);
  m_down = new QToolButton(this);
  m_down->setArrowType(Qt::DownArrow);
  row->addWidget(m_edit);
  row->addWidget(m_up);
  row->addWidget(m_down);
  // Each click moves the value by one whole unit.
  connect(m_up, &QToolButton::clicked, this, [this] { Step(1); });
  connect(m_down, &QToolButton::clicked, this, [this] { Step(-1); });
}

void CSpinEdit::SetRange(double low, double high) {
  // The spin's bounds are whole numbers.
  m_low = static_cast<int>(std::trunc(low));
  m_high = static_cast<int>(std::trunc(high));
}

void CSpinEdit::Step(int by) {
  double v = 0;
  // Unparsable text starts from the low bound; 12.7 gives 12, and a click up then shows 13.
  int whole = ParseDecimal(m_edit->text().toStdString(), v) ? static_cast<int>(std::trunc(v)) : m_low;
  // std::max keeps the upper bound at or above the lower, which std::clamp requires; with low 5
  // and high 3 every step lands on 5.
  whole = std::clamp(whole + by, m_low, std::max(m_low, m_high));
  // The rewritten text is a whole number, so any decimals typed are lost after a click.
  m_edit->setText(QString::number(whole));
}

// Region settings --------------------------------------------------------------

CAreaSetDlg::CAreaSetDlg(AREASET_REC& rec, uint32_t select, QWidget* parent) : QDialog(parent), m_rec(rec) {
  setWindowTitle(qs(T().caption));
  auto* layout = new QVBoxLayout(this);
  auto* sizes = new QGroupBox(qs(T().size_group), this);
  auto* grid = new QGridLayout(sizes);
  auto* size_row = new QHBoxLayout;
  m_sizeLabel = new QLabel(qs(T().size_label), sizes);
  size_row->addWidget(m_sizeLabel);
  // The record's mode is the index of the button to check, 0 for the first text.
  m_size = Radios(sizes, size_row, {T().size_yes, T().size_no}, rec.m_nSizeMode);
  grid->addLayout(size_row, 0, 0, 1, 6);
  // Each row of this table places one spin: minimums in columns 0 to 2, maximums in 3 to 5, widths
  // on row 1 and heights on row 2, and the width flag picks which of the record's ranges bounds
  // it.
  struct Edit {
    CSpinEdit** spin;
    const char* label;
    const std::string* text;
    int row, col;
    bool width;
  } edits[] = {{&m_minW, T().min_w, &rec.m_strMinW, 1, 0, true},
               {&m_minH, T().min_h, &rec.m_strMinH, 2, 0, false},
               {&m_maxW, T().max_w, &rec.m_strMaxW, 1, 3, true},
               {&m_maxH, T().max_h, &rec.m_strMaxH, 2, 3, false}};
  for (const Edit& e : edits) {
    auto* label = new QLabel(qs(e.label), sizes);
    auto* spin = new CSpinEdit(sizes);
    auto* mm = new QLabel(qs(T().mm), sizes);
    spin->Edit()->setText(QString::fromStdString(*e.text));
    if (e.width)
      spin->SetRange(rec.m_dWidthLow, rec.m_dWidthHigh);
    else
      spin->SetRange(rec.m_dHeightLow, rec.m_dHeightHigh);
    grid->addWidget(label, e.row, e.col);
    grid->addWidget(spin, e.row, e.col + 1);
    grid->addWidget(mm, e.row, e.col + 2);
    *e.spin = spin;
    // The spins stay enabled: only the edits and labels follow the choice.
    m_sizeControls << label << spin->Edit() << mm;
  }
  layout->addWidget(sizes);
  auto* autos = new QGroupBox(qs(T().auto_group), this);
  auto* auto_row = new QHBoxLayout(autos);
  auto_row->addWidget(new QLabel(qs(T().auto_label), autos));
  m_auto = Radios(autos, auto_row, {T().auto_yes, T().auto_no}, rec.m_nAutoMode);
  layout->addWidget(autos);
  auto* fields = new QGroupBox(qs(T().field_group), this);
  auto* field_row = new QHBoxLayout(fields);
  m_entryLabel = new QLabel(qs(T().entry_label), fields);
  field_row->addWidget(m_entryLabel);
  m_kind = Radios(fields, field_row, {T().entry_char, T().entry_mark}, rec.m_nEntryKind);
  m_details = new QPushButton(qs(T().details), fields);
  field_row->addWidget(m_details);
  layout->addWidget(fields);
  auto* buttons = new QHBoxLayout;
  auto* whole = new QPushButton(qs(T().whole), this);
  // The whole-form button answers Enter.
  whole->setDefault(true);
  m_partial = new QPushButton(qs(T().partial), this);
  auto* cancel = new QPushButton(qs(T().cancel), this);
  auto* help = new QPushButton(qs(T().help), this);
  for (QPushButton* b : {whole, m_partial, cancel, help}) buttons->addWidget(b);
  layout->addLayout(buttons);
  connect(whole, &QPushButton::clicked, this, [this] { done(IDOK); });
  // IDPARTIAL is a third answer that RunAreaDialogs passes through alongside IDOK.
  connect(m_partial, &QPushButton::clicked, this, [this] { done(IDPARTIAL); });
  connect(cancel, &QPushButton::clicked, this, [this] { done(IDCANCEL); });
  connect(help, &QPushButton::clicked, this, [] { ShowHelpTopic(kAreaSetHelp); });
  connect(m_size, &QButtonGroup::idClicked, this, [this](int) { ApplyEnabling(); });
  connect(m_auto, &QButtonGroup::idClicked, this, [this](int) { ApplyEnabling(); });
  // The kind is written into the record at once as well as at done().
  connect(m_kind, &QButtonGroup::idClicked, this, [this](int id) { m_rec.m_nEntryKind = id; });
  connect(m_details, &QPushButton::clicked, this, [this] {
    // Without a view the button does nothing.
    if (!g_pView) return;
    // Id 1 is the second kind button; anything else, -1 included, opens the character details.
    if (m_kind->checkedId() == 1)
      g_pView->OpenMarkFrameDetails();
    else
      g_pView->OpenCharFrameDetails();
  });
  // Run once here so the first state follows the record's modes before any click.
  ApplyEnabling();
  // Spin returns null for ids other than the four size spins, and then nothing is selected.
  SelectOnShow(this, Spin(select));
}

CSpinEdit* CAreaSetDlg::Spin(uint32_t id) const {
  switch (id) {
    case IDC_MAXW: return m_maxW;
    case IDC_MAXH: return m_maxH;
    case IDC_MINW: return m_minW;
    case IDC_MINH: return m_minH;
    default: return nullptr;
  }
}

QAbstractButton* CAreaSetDlg::SizeButton(int mode) const { return m_size->button(mode); }
QAbstractButton* CAreaSetDlg::AutoButton(int mode) const { return m_auto->button(mode); }
QAbstractButton* CAreaSetDlg::KindButton(int kind) const { return m_kind->button(kind); }

void CAreaSetDlg::ApplyEnabling() {
  // Only id 1, the second button, turns the controls off; -1 from no choice leaves them on.
  const bool sizes = m_size->checkedId() != 1;
  for (QWidget* w : m_sizeControls) w->setEnabled(sizes);
  // The same rule on the automatic choice governs the kind buttons, the details button and their
  // label.
  const bool kinds = m_auto->checkedId() != 1;
  for (QAbstractButton* b : m_kind->buttons()) b->setEnabled(kinds);
  m_details->setEnabled(kinds);
  m_entryLabel->setEnabled(kinds);
}

void CAreaSetDlg::done(int result) {
  // Every close, Cancel and Escape included, copies the controls into the record before the result
  // is set; a group with no choice stores -1.
  m_rec.m_nSizeMode = m_size->checkedId();
  m_rec.m_nAutoMode = m_auto->checkedId();
  m_rec.m_nEntryKind = m_kind->checkedId();
  m_rec.m_strMaxH = m_maxH->Edit()->text().toStdString();
  m_rec.m_strMinH = m_minH->Edit()->text().toStdString();
  m_rec.m_strMaxW = m_maxW->Edit()->text().toStdString();
  m_rec.m_strMinW = m_minW->Edit()->text().toStdString();
  QDialog::done(result);
}

// Character frame details ------------------------------------------------------

CCharFrameDlg::CCharFrameDlg(CHARFRAME_REC& rec, uint32_t select, QWidget* parent) : QDialog(parent), m_rec(rec) {
  setWindowTitle(qs(T().char_caption));
  auto* layout = new QVBoxLayout(this);
  auto* box = new QGroupBox(qs(T().conditions), this);
  auto* inner = new QVBoxLayout(box);
  m_join = new QCheckBox(qs(T().join_box), box);
  // The record's flags count as set when nonzero and are written back as 0 or 1.
  m_join->setChecked(rec.m_bJoin != 0);
  inner->addWidget(m_join);
  auto* gap_row = new QHBoxLayout;
  auto* gap_label = new QLabel(qs(T().char_gap), box);
  m_gap = new CSpinEdit(box);
  m_gap->Edit()->setText(QString::fromStdString(rec.m_strGap));
  m_gap->SetRange(rec.m_dGapMin, rec.m_dGapMax);
  auto* gap_mm = new QLabel(qs(T().mm), box);
  auto* gap_note = new QLabel(qs(T().gap_note), box);
  for (QWidget* w : {static_cast<QWidget*>(gap_label), static_cast<QWidget*>(m_gap), static_cast<QWidget*>(gap_mm),
                     static_cast<QWidget*>(gap_note)})
    gap_row->addWidget(w);
  inner->addLayout(gap_row);
  auto* join_row = new QHBoxLayout;
  auto* join_label = new QLabel(qs(T().entry_type), box);
  join_row->addWidget(join_label);
  // The whole spin, arrows included, joins these lists, so turning the box off greys the arrows
  // too.
  m_joinControls << gap_label << m_gap << gap_mm << gap_note << join_label;
  // Passing the list adds the radios to it, so they follow the box as well.
  m_joinType = Radios(box, join_row, {T().hand_anks_1, T().hand_jpn_2}, rec.m_nJoinType, &m_joinControls);
  inner->addLayout(join_row);
  m_block = new QCheckBox(qs(T().block_box), box);
  m_block->setChecked(rec.m_bBlock != 0);
  inner->addWidget(m_block);
  auto* width_row = new QHBoxLayout;
  auto* width_label = new QLabel(qs(T().avg_width), box);
  m_width = new CSpinEdit(box);
  m_width->Edit()->setText(QString::fromStdString(rec.m_strBlockWidth));
  m_width->SetRange(rec.m_dWidthMin, rec.m_dWidthMax);
  auto* width_mm = new QLabel(qs(T().mm), box);
  auto* width_note = new QLabel(qs(T().avg_note), box);
  for (QWidget* w : {static_cast<QWidget*>(width_label), static_cast<QWidget*>(m_width),
                     static_cast<QWidget*>(width_mm), static_cast<QWidget*>(width_note)})
    width_row->addWidget(w);
  inner->addLayout(width_row);
  auto* block_row = new QHBoxLayout;
  auto* block_label = new QLabel(qs(T().entry_type), box);
  block_row->addWidget(block_label);
  m_blockControls << width_label << m_width << width_mm << width_note << block_label;
  m_blockType = Radios(box, block_row, {T().hand_anks_3, T().type_anks_4, T().hand_jpn_5}, rec.m_nBlockType,
                       &m_blockControls);
  inner->addLayout(block_row);
  layout->addWidget(box);
  auto* defaults = new QGroupBox(qs(T().default_group), this);
  auto* default_row = new QHBoxLayout(defaults);
  default_row->addWidget(new QLabel(qs(T().entry_type), defaults));
  m_defaultType = Radios(defaults, default_row, {T().hand_anks_6, T().type_anks_7, T().hand_jpn_8},
                         rec.m_nDefaultType);
  layout->addWidget(defaults);
  // The record's defaults callback decides whether the reset button is enabled.
  m_defaults = FrameButtons(this, layout, m_rec.m_fnDefaults, kCharFrameHelp);
  connect(m_join, &QCheckBox::clicked, this, [this] { ApplyEnabling(); });
  connect(m_block, &QCheckBox::clicked, this, [this] { ApplyEnabling(); });
  ApplyEnabling();
  // Only the gap and width ids select a spin; any other id selects nothing.
  SelectOnShow(this, select == IDC_CHARGAP ? m_gap : select == IDC_AVGWIDTH ? m_width : nullptr);
}

void CCharFrameDlg::ApplyEnabling() {
  // Each box governs only its own list.
  for (QWidget* w : m_joinControls) w->setEnabled(m_join->isChecked());
  for (QWidget* w : m_blockControls) w->setEnabled(m_block->isChecked());
}

void CCharFrameDlg::done(int result) {
  m_rec.m_bJoin = m_join->isChecked() ? 1 : 0;
  m_rec.m_bBlock = m_block->isChecked() ? 1 : 0;
  m_rec.m_strGap = m_gap->Edit()->text().toStdString();
  m_rec.m_strBlockWidth = m_width->Edit()->text().toStdString();
  // checkedId() gives -1 for a group with no choice.
  m_rec.m_nJoinType = m_joinType->checkedId();
  m_rec.m_nBlockType = m_blockType->checkedId();
  m_rec.m_nDefaultType = m_defaultType->checkedId();
  QDialog::done(result);
}

// Mark frame details -----------------------------------------------------------

CMarkFrameDlg::CMarkFrameDlg(MARKFRAME_REC& rec, uint32_t select, QWidget* parent) : QDialog(parent), m_rec(rec) {
  setWindowTitle(qs(T().mark_caption));
  auto* layout = new QVBoxLayout(this);
  auto* box = new QGroupBox(qs(T().conditions), this);
  auto* inner = new QVBoxLayout(box);
  m_join = new QCheckBox(qs(T().mark_join), box);
  m_join->setChecked(rec.m_bJoin != 0);
  inner->addWidget(m_join);
  auto* dir_row = new QHBoxLayout;
  auto* dir_label = new QLabel(qs(T().direction), box);
  dir_row->addWidget(dir_label);
  m_joinControls << dir_label;
  m_direction = Radios(box, dir_row, {T().vertical, T().horizontal}, rec.m_nDirection, &m_joinControls);
  inner->addLayout(dir_row);
  auto* gap_row = new QHBoxLayout;
  auto* gap_label = new QLabel(qs(T().mark_gap), box);
  m_gap = new CSpinEdit(box);
  m_gap->Edit()->setText(QString::fromStdString(rec.m_strGap));
  // The upper bound comes from the record's GapMax(), which the direction handler below re-reads.
  m_gap->SetRange(rec.m_dGapMin, rec.GapMax());
  auto* gap_mm = new QLabel(qs(T().mm), box);
  gap_row->addWidget(gap_label);
  gap_row->addWidget(m_gap);
  gap_row->addWidget(gap_mm);
  // Only the gap edit joins the list, so its arrows stay enabled when the box is off.
  m_joinControls << gap_label << m_gap->Edit() << gap_mm;
  inner->addLayout(gap_row);
  layout->addWidget(box);
  m_defaults = FrameButtons(this, layout, m_rec.m_fnDefaults, kMarkFrameHelp);
  connect(m_join, &QCheckBox::clicked, this, [this] { ApplyEnabling(); });
  // The typed gap and the join state are pushed into the record first, because SetMarkDirection
  // works on the record alone.
  connect(m_direction, &QButtonGroup::idClicked, this, [this](int id) {
    m_rec.m_strGap = m_gap->Edit()->text().toStdString();
    m_rec.m_bJoin = m_join->isChecked() ? 1 : 0;
    // A nonzero answer keeps the range and text unchanged and puts focus in the gap with its text
    // selected.
    if (const uint32_t failed = SetMarkDirection(m_rec, id)) {
      (void)failed;
      SelectOnShow(this, m_gap);
      return;
    }
    // After a change the range and text come from the record, which SetMarkDirection may have
    // updated.
    m_gap->SetRange(m_rec.m_dGapMin, m_rec.GapMax());
    m_gap->Edit()->setText(QString::fromStdString(m_rec.m_strGap));
  });
  ApplyEnabling();
  SelectOnShow(this, select == IDC_MARKGAP ? m_gap : nullptr);
}

QAbstractButton* CMarkFrameDlg::DirectionButton(int direction) const { return m_direction->button(direction); }

void CMarkFrameDlg::ApplyEnabling() {
  // The direction radios and the gap controls all follow the join box.
  for (QWidget* w : m_joinControls) w->setEnabled(m_join->isChecked());
}

void CMarkFrameDlg::done(int result) {
  m_rec.m_bJoin = m_join->isChecked() ? 1 : 0;
  m_rec.m_nDirection = m_direction->checkedId();
  m_rec.m_strGap = m_gap->Edit()->text().toStdString();
  QDialog::done(result);
}

int RunAreaDialogs(const DialogRequest& r, QWidget* parent) {
  // Record<T>() is tried for each type in turn; the first non-null pointer picks the dialog.
  if (AREASET_REC* rec = r.Record<AREASET_REC>()) {
    CAreaSetDlg dlg(*rec, r.select, parent);
    const int answer = dlg.exec();
    // Any other result, such as 0 from Escape, is reported as IDCANCEL.
    return answer == IDOK || answer == IDPARTIAL ? answer : IDCANCEL;
  }
  if (CHARFRAME_REC* rec = r.Record<CHARFRAME_REC>()) {
    CCharFrameDlg dlg(*rec, r.select, parent);
    // The frame dialogs have no partial answer.
    return dlg.exec() == IDOK ? IDOK : IDCANCEL;
  }
  if (MARKFRAME_REC* rec = r.Record<MARKFRAME_REC>()) {
    CMarkFrameDlg dlg(*rec, r.select, parent);
    return dlg.exec() == IDOK ? IDOK : IDCANCEL;
  }
  // 0 tells the caller the request was not one of these records.
  return 0;
}

}  // namespace sheetwright
