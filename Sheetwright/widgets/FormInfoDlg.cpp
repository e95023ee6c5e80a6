// The form information dialog.
#include "Sheetwright/widgets/FormInfoDlg.h"
#include "Sheetwright/widgets/AreaSetDlg.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "Sheetwright/msgbox.h"
#include "Sheetwright/widgets/PositioningDlg.h"
#include "Sheetwright/widgets/EnvDlg.h"
#include "Sheetwright/widgets/KnowledgeDlg.h"
#include "Sheetwright/widgets/FieldPropDlg.h"
#include "Sheetwright/widgets/DefPropDlg.h"
#include "Sheetwright/widgets/QtText.h"
#include "platform/text.h"

namespace sheetwright {

namespace {

// The Shift-JIS form of a widget's text; false when a character has none.
bool to_sjis(const QString& text, std::string& out) { return plat::utf8_to_sjis(text.toStdString(), out); }

}  // namespace

QValidator::State ByteLengthValidator::validate(QString& input, int&) const {
  std::string sjis;
  // Example with a 4-byte limit: two half-width letters plus one full-width character make 4 bytes
  // and pass; one more character is refused. Text with a character lacking a Shift-JIS form is
  // refused outright.
  return to_sjis(input, sjis) && static_cast<int>(sjis.size()) <= m_bytes ? Acceptable : Invalid;
}

CFormInfoDlg::CFormInfoDlg(FORMINFO_REC& rec, uint32_t focus, uint32_t select, QWidget* parent)
    : QDialog(parent), m_rec(rec), m_nFocusId(focus), m_nSelectId(select) {
  const FormInfoTexts& t = FormInfoText();
  setWindowTitle(qs(t.caption));
  auto* layout = new QGridLayout(this);
  m_titleLabel = new QLabel(qs(t.title), this);
  m_title = new QLineEdit(qs(rec.m_strTitle), this);
  // The validator is parented to its edit and is destroyed with it.
  m_title->setValidator(new ByteLengthValidator(kFormTitleBytes, m_title));
  m_titleLabel->setBuddy(m_title);
  layout->addWidget(m_titleLabel, 0, 0);
  layout->addWidget(m_title, 0, 1);
  auto* group = new QGroupBox(this);
  auto* boxes = new QVBoxLayout(group);
  m_dropOut = new QCheckBox(qs(t.drop_out), group);
  m_baseMark = new QCheckBox(qs(t.base_mark), group);
  m_idForm = new QCheckBox(qs(t.id_form), group);
  // The checks are set before the clicked connection below, and setChecked emits no clicked, so
  // nothing runs here.
  m_dropOut->setChecked(rec.m_bDropOut);
  m_baseMark->setChecked(rec.m_bBaseMark);
  m_idForm->setChecked(rec.m_bIdForm);
  boxes->addWidget(m_dropOut);
  boxes->addWidget(m_baseMark);
  boxes->addWidget(m_idForm);
  layout->addWidget(group, 1, 0, 1, 2);
  m_formIdLabel = new QLabel(qs(t.form_id), this);
  m_formId = new QLineEdit(qs(rec.m_strFormId), this);
  m_formId->setValidator(new ByteLengthValidator(kFormIdBytes, m_formId));
  m_formIdLabel->setBuddy(m_formId);
  layout->addWidget(m_formIdLabel, 2, 0);
  layout->addWidget(m_formId, 2, 1);
  // The sheet ID counts only on a form with a sheet-ID field.
  m_formIdLabel->setEnabled(rec.m_bIdForm);
  m_formId->setEnabled(rec.m_bIdForm);
  // clicked fires only on the operator's clicks, never from setChecked.
  connect(m_idForm, &QCheckBox::clicked, this, [this] { OnIdFormClicked(); });
  auto* buttons = new QDialogButtonBox(this);
  buttons->addButton(qs(t.ok), QDialogButtonBox::AcceptRole);
  buttons->addButton(qs(t.cancel), QDialogButtonBox::RejectRole);
  QPushButton* help = buttons->addButton(qs(t.help), QDialogButtonBox::HelpRole);
  help->setObjectName("help");
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  connect(help, &QPushButton::clicked, this, [] { ShowHelpTopic(kFormInfoHelp); });
  layout->addWidget(buttons, 3, 0, 1, 2);
}

void CFormInfoDlg::ReadBack() {
  // The validators let through only texts that have a Shift-JIS form.
  (void)to_sjis(m_title->text(), m_rec.m_strTitle);
  (void)to_sjis(m_formId->text(), m_rec.m_strFormId);
  // The check states are read every time, even those of boxes the operator did not touch.
  m_rec.m_bDropOut = m_dropOut->isChecked();
  m_rec.m_bBaseMark = m_baseMark->isChecked();
  m_rec.m_bIdForm = m_idForm->isChecked();
}

void CFormInfoDlg::done(int result) {
  // The record keeps what the user left, whichever way the dialog closes.
  ReadBack();
  QDialog::done(result);
}

void CFormInfoDlg::OnIdFormClicked() {
  // Label and box follow the check; turning it on moves the focus to the ID box, turning it off
  // leaves the focus where it is.
  const bool on = m_idForm->isChecked();
  m_formIdLabel->setEnabled(on);
  m_formId->setEnabled(on);
  if (on) m_formId->setFocus();
}

QWidget* CFormInfoDlg::Control(uint32_t id) const {
  switch (id) {
    case IDC_FORMINFO_TITLE: return m_title;
    case IDC_FORMINFO_FORMID: return m_formId;
    // The methods id maps to the first check box of the group.
    case IDC_FORMINFO_METHODS: return m_dropOut;
    default: return nullptr;
  }
}

void CFormInfoDlg::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  if (!m_nFocusId && !m_nSelectId) return;
  // The focus id comes first and the select id stands in when it is 0; an id Control does not know
  // gives null and is skipped.
  if (QWidget* w = Control(m_nFocusId ? m_nFocusId : m_nSelectId)) w->setFocus();
  if (auto* edit = qobject_cast<QLineEdit*>(Control(m_nSelectId))) edit->selectAll();
  // Cleared so the request is honoured on the first show only.
  m_nFocusId = m_nSelectId = 0;
}

void CFormInfoDlg::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_F1) {
    ShowHelpTopic(kFormInfoHelp);
    return;
  }
  QDialog::keyPressEvent(event);
}

DialogHandler QtDialogHandler(QWidget* (*parent)()) {
  // Record types are tried in order and the first match runs; `parent` is called at each request,
  // and a null function gives a dialog without parent.
  return [parent](const DialogRequest& r) {
    if (FORMINFO_REC* rec = r.Record<FORMINFO_REC>()) {
      CFormInfoDlg dlg(*rec, r.focus, r.select, parent ? parent() : nullptr);
      return dlg.exec() == QDialog::Accepted ? IDOK : IDCANCEL;
    }
    if (POSITIONING_REC* rec = r.Record<POSITIONING_REC>()) {
      CPositioningDlg dlg(*rec, parent ? parent() : nullptr);
      return dlg.exec() == QDialog::Accepted ? IDOK : IDCANCEL;
    }
    if (CFieldPropSheet* sheet = r.Record<CFieldPropSheet>()) return RunFieldPropSheet(*sheet, parent ? parent() : nullptr);
    if (CDefPropSheet* sheet = r.Record<CDefPropSheet>()) return RunDefPropSheet(*sheet, parent ? parent() : nullptr);
    if (CKnowledgeDlg* rec = r.Record<CKnowledgeDlg>()) {
      CKnowledgeDialog dlg(*rec, parent ? parent() : nullptr);
      // The knowledge dialog's result is ignored: it always answers IDCANCEL.
      dlg.exec();
      return IDCANCEL;
    }
    if (CEnvDlg* rec = r.Record<CEnvDlg>()) {
      CEnvDialog dlg(*rec, parent ? parent() : nullptr);
      return dlg.exec() == QDialog::Accepted ? IDOK : IDCANCEL;
    }
    // Only a nonzero answer from the area dialogs is returned; 0 falls through.
    if (const int answer = RunAreaDialogs(r, parent ? parent() : nullptr)) return answer;
    // A request that no dialog here takes gets IDCANCEL.
    return IDCANCEL;
  };
}

}  // namespace sheetwright
