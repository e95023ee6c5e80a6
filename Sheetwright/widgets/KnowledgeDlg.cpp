// The knowledge-processing dialog.
#include "Sheetwright/widgets/KnowledgeDlg.h"

#include <QFileDialog>
#include <QGridLayout>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "Sheetwright/msgbox.h"
#include "Sheetwright/widgets/FormInfoDlg.h"
#include "Sheetwright/widgets/QtText.h"
#include "platform/text.h"

namespace sheetwright {

namespace {

// The hook lives in a function-local static, so it exists on first use, and SetFileChoiceHook and
// ChooseDictionaryFile share the same instance through this accessor.
FileChoiceHook& hook() {
  static FileChoiceHook h;
  return h;
}

// The list ids form one unbroken range from IDC_AI_TYPE up to, but not including, IDC_AI_DICT.
// m_list is indexed by id minus IDC_AI_TYPE, so the dictionary edit and the buttons fall outside
// the range.
bool is_list(uint32_t id) { return id >= IDC_AI_TYPE && id < IDC_AI_DICT; }

}  // namespace

// The callback runs before the base popup, so whatever entries it loads are already in the list
// when it drops down. A list with no callback simply drops down.
void KnowledgeCombo::showPopup() {
  if (m_BeforePopup) m_BeforePopup();
  QComboBox::showPopup();
}

// The old hook is handed back so a caller can restore it later. Installing an empty function
// brings back the real file dialog.
FileChoiceHook SetFileChoiceHook(FileChoiceHook h) {
  FileChoiceHook old = std::move(hook());
  hook() = std::move(h);
  return old;
}

// When a hook is set, its answer and path are returned as they are and no dialog is built.
// Otherwise a modal dialog limited to existing files is run, with the model's filter, suffix and
// initial name.
int ChooseDictionaryFile(QString& path, QWidget* parent) {
  if (hook()) return hook()(path);
  const KnowledgeTexts& t = KnowledgeText();
  QFileDialog dlg(parent);
  dlg.setFileMode(QFileDialog::ExistingFile);
  dlg.setNameFilter(qs(t.filter));
  dlg.setDefaultSuffix(qs(t.extension));
  dlg.setOption(QFileDialog::ReadOnly, false);
  dlg.selectFile(qs(t.initial_name));
  // A cancel, or an accept with nothing selected, both answer IDCANCEL and leave `path` untouched.
  if (dlg.exec() != QDialog::Accepted || dlg.selectedFiles().isEmpty()) return IDCANCEL;
  path = dlg.selectedFiles().front();
  return IDOK;
}

// Creates the combo for one control id, stores it in its m_list slot, and wires its popup and
// activation to the record.
void CKnowledgeDialog::AddList(uint32_t id, QWidget* parent) {
  auto* combo = new KnowledgeCombo(parent);
  m_list[id - IDC_AI_TYPE] = combo;
  // Only the name list is editable. NoInsert keeps typed text out of the item list, so entries
  // come only from the record. The validator caps the typed text at kKnowledgeNameBytes.
  if (id == IDC_AI_NAME) {
    combo->setEditable(true);
    combo->setInsertPolicy(QComboBox::NoInsert);
    combo->lineEdit()->setValidator(new ByteLengthValidator(kKnowledgeNameBytes, combo));
  }
  combo->setMinimumContentsLength(12);
  // The type list keeps its three entries; the others are asked for.
  if (id != IDC_AI_TYPE)
    combo->m_BeforePopup = [this, id] { Request([this, id] { m_rec.OnDropDown(id); }); };
  // Activation is ignored while ShowRecord is refilling the controls. A kanji list passes its
  // 1-based slot, so IDC_AI_KNJ1 + 2 gives 3. Every other list, including the limit, yomi and zip
  // lists, reports a plain edit.
  connect(combo, &QComboBox::activated, this, [this, id] {
    if (m_bShowing) return;
    if (id == IDC_AI_NAME)
      Request([this] { m_rec.OnShow(); });
    else if (id == IDC_AI_TYPE)
      Request([this] { m_rec.OnTypeChosen(); });
    else if (id >= IDC_AI_KNJ1 && id < IDC_AI_KNJ1 + kKnjSlots)
      Request([this, id] { m_rec.OnKanjiChosen(static_cast<int>(id - IDC_AI_KNJ1) + 1); });
    else
      Request([this] { m_rec.OnEdited(); });
  });
}

// The layout puts the type and name rows on top and the kanji group below them with a limit
// column. The yomi and zip groups sit to the right, the dictionary row runs across the bottom, and
// the buttons form a column at grid column 4. The constructor ends with ShowRecord, so the
// controls start out holding the record's values.
CKnowledgeDialog::CKnowledgeDialog(CKnowledgeDlg& rec, QWidget* parent) : QDialog(parent), m_rec(rec) {
  const KnowledgeTexts& t = KnowledgeText();
  setWindowTitle(qs(t.caption));
  auto* layout = new QGridLayout(this);
  // Places the label in `column` and its buddy widget in the next column. The label takes the
  // widget's parent so that it sits inside the same group box.
  auto labelled = [&](QGridLayout* grid, int row, int column, const char* text, QWidget* w) {
    auto* label = new QLabel(qs(text), w->parentWidget());
    label->setBuddy(w);
    grid->addWidget(label, row, column);
    grid->addWidget(w, row, column + 1);
  };
  AddList(IDC_AI_TYPE, this);
  AddList(IDC_AI_NAME, this);
  labelled(layout, 0, 0, t.type, m_list[0]);
  labelled(layout, 1, 0, t.name, m_list[1]);

  auto* kanji = new QGroupBox(qs(t.kanji_group), this);
  auto* kgrid = new QGridLayout(kanji);
  // The limit heading takes row 0, column 2, so kanji slot i sits on row i + 1 with its limit list
  // beside it in column 2.
  kgrid->addWidget(new QLabel(qs(t.limit), kanji), 0, 2);
  for (int i = 0; i < kKnjSlots; ++i) {
    AddList(IDC_AI_KNJ1 + i, kanji);
    AddList(IDC_AI_LIMIT1 + i, kanji);
    labelled(kgrid, i + 1, 0, t.kanji[i], m_list[IDC_AI_KNJ1 + i - IDC_AI_TYPE]);
    kgrid->addWidget(m_list[IDC_AI_LIMIT1 + i - IDC_AI_TYPE], i + 1, 2);
  }
  // The kanji group spans rows 2 to 4 over columns 0 and 1. The yomi group (row 2) and zip group
  // (row 3) fill columns 2 and 3.
  layout->addWidget(kanji, 2, 0, 3, 2);
  auto* yomi = new QGroupBox(qs(t.yomi_group), this);
  auto* ygrid = new QGridLayout(yomi);
  for (int i = 0; i < kYomiSlots; ++i) {
    AddList(IDC_AI_YOMI1 + i, yomi);
    labelled(ygrid, i, 0, t.yomi[i], m_list[IDC_AI_YOMI1 + i - IDC_AI_TYPE]);
  }
  layout->addWidget(yomi, 2, 2, 1, 2);
  auto* zip = new QGroupBox(qs(t.zip_group), this);
  auto* zgrid = new QGridLayout(zip);
  for (int i = 0; i < kZipSlots; ++i) {
    AddList(IDC_AI_ZIP1 + i, zip);
    labelled(zgrid, i, 0, t.zip[i], m_list[IDC_AI_ZIP1 + i - IDC_AI_TYPE]);
  }
  layout->addWidget(zip, 3, 2, 1, 2);

  auto* dict_row = new QHBoxLayout;
  m_dict = new QLineEdit(this);
  m_dict->setValidator(new ByteLengthValidator(kKnowledgeDictBytes, m_dict));
  auto* dict_label = new QLabel(qs(t.dict), this);
  dict_label->setBuddy(m_dict);
  m_browse = new QPushButton(qs(t.browse), this);
  dict_row->addWidget(dict_label);
  dict_row->addWidget(m_dict);
  dict_row->addWidget(m_browse);
  layout->addLayout(dict_row, 5, 0, 1, 4);
  // textEdited fires only when the operator types, not on the setText in ShowRecord, so refreshing
  // the record does not loop back into OnEdited.
  connect(m_dict, &QLineEdit::textEdited, this, [this] { Request([this] { m_rec.OnEdited(); }); });

  auto* buttons = new QVBoxLayout;
  m_show = new QPushButton(qs(t.show), this);
  m_close = new QPushButton(qs(t.close), this);
  m_register = new QPushButton(qs(t.reg), this);
  m_delete = new QPushButton(qs(t.del), this);
  auto* help = new QPushButton(qs(t.help), this);
  for (QPushButton* b : {m_show, m_close, m_register, m_delete, help}) buttons->addWidget(b);
  buttons->addStretch();
  layout->addLayout(buttons, 0, 4, 6, 1);
  // Show and Delete go straight through Request. Register needs its focus handling afterwards and
  // Browse needs the file dialog first. Close rejects without reading the controls back.
  connect(m_show, &QPushButton::clicked, this, [this] { Request([this] { m_rec.OnShow(); }); });
  connect(m_register, &QPushButton::clicked, this, [this] { OnRegister(); });
  connect(m_delete, &QPushButton::clicked, this, [this] { Request([this] { m_rec.OnDelete(); }); });
  connect(m_browse, &QPushButton::clicked, this, [this] { OnBrowse(); });
  connect(m_close, &QPushButton::clicked, this, &QDialog::reject);
  connect(help, &QPushButton::clicked, this, [] { ShowHelpTopic(kKnowledgeHelp); });
  // No button is auto-default, so Enter presses only the default button that ShowRecord picks
  // (Register or Close), never whichever button has focus.
  for (QPushButton* b : {m_show, m_close, m_register, m_delete, help, m_browse}) b->setAutoDefault(false);
  ShowRecord();
}

// Lists are found by their offset into m_list, then the dictionary edit is checked, and any other
// id is left to Button. An unknown id gives null.
QWidget* CKnowledgeDialog::Control(uint32_t id) const {
  if (is_list(id)) return m_list[id - IDC_AI_TYPE];
  if (id == IDC_AI_DICT) return m_dict;
  return Button(id);
}

QPushButton* CKnowledgeDialog::Button(uint32_t id) const {
  switch (id) {
    case IDC_AI_SHOW: return m_show;
    case IDC_AI_CLOSE: return m_close;
    case IDC_AI_REGISTER: return m_register;
    case IDC_AI_DELETE: return m_delete;
    case IDC_AI_BROWSE: return m_browse;
    default: return nullptr;
  }
}

// Only ids for which the record's Text gives a string are read back. A text that fails to convert
// to Shift-JIS leaves the record's value as it was; the dictionary follows the same rule.
void CKnowledgeDialog::ReadBack() {
  for (uint32_t id = IDC_AI_TYPE; id < IDC_AI_DICT; ++id)
    if (std::string* text = m_rec.Text(id)) {
      // The name's validator lets through only texts with a Shift-JIS form;
      // the lists hold only texts the model gave.
      std::string sjis;
      if (plat::utf8_to_sjis(m_list[id - IDC_AI_TYPE]->currentText().toStdString(), sjis)) *text = sjis;
    }
  std::string dict;
  if (plat::utf8_to_sjis(m_dict->text().toStdString(), dict)) m_rec.m_strDict = dict;
}

// m_bShowing stays set for the whole refill, which keeps the activated handlers quiet. Each list
// is cleared and refilled from the record's Entries for its id.
void CKnowledgeDialog::ShowRecord() {
  m_bShowing = true;
  for (uint32_t id = IDC_AI_TYPE; id < IDC_AI_DICT; ++id) {
    std::string* text = m_rec.Text(id);
    if (!text) continue;
    KnowledgeCombo* combo = m_list[id - IDC_AI_TYPE];
    combo->clear();
    for (const std::string& e : m_rec.Entries(id)) combo->addItem(qs(e));
    const QString shown = qs(*text);
    // An editable list drops its selection and shows the record's text even when that text is not
    // among the entries. A fixed list shows no selection for an empty text, and findText also
    // yields -1 for a text not in the list.
    if (combo->isEditable()) {
      combo->setCurrentIndex(-1);
      combo->setEditText(shown);
    } else {
      combo->setCurrentIndex(text->empty() ? -1 : combo->findText(shown));
    }
  }
  // Each kanji slot's limit list has its own enable flag, while all zip lists share one flag.
  for (int i = 0; i < kKnjSlots; ++i) m_list[IDC_AI_LIMIT1 + i - IDC_AI_TYPE]->setEnabled(m_rec.m_bLimitEnabled[i]);
  for (int i = 0; i < kZipSlots; ++i) m_list[IDC_AI_ZIP1 + i - IDC_AI_TYPE]->setEnabled(m_rec.m_bZipEnabled);
  m_dict->setText(qs(m_rec.m_strDict));
  // Exactly one of Register and Close is the default: Register when m_nDefaultId names it, and
  // Close for any other value.
  m_register->setDefault(m_rec.m_nDefaultId == IDC_AI_REGISTER);
  m_close->setDefault(m_rec.m_nDefaultId != IDC_AI_REGISTER);
  m_bShowing = false;
}

// Reading back first lets the step see the operator's current text; without it, unsaved typing
// would be lost. Showing afterwards puts whatever the step changed back into the controls.
void CKnowledgeDialog::Request(const std::function<void()>& step) {
  ReadBack();
  step();
  ShowRecord();
}

// Focus goes to m_nSelectId if it is set, otherwise to m_nFocusId. Zero, or an id with no control,
// moves nothing. Both ids are then cleared so a stale choice cannot carry over to the next
// registration.
void CKnowledgeDialog::OnRegister() {
  Request([this] { m_rec.OnRegister(); });
  const uint32_t id = m_rec.m_nSelectId ? m_rec.m_nSelectId : m_rec.m_nFocusId;
  if (QWidget* w = id ? Control(id) : nullptr) {
    w->setFocus();
    if (auto* edit = qobject_cast<QLineEdit*>(w)) edit->selectAll();
    if (auto* combo = qobject_cast<QComboBox*>(w); combo && combo->isEditable()) combo->lineEdit()->selectAll();
  }
  m_rec.m_nFocusId = m_rec.m_nSelectId = 0;
}

// The path is stored inside the Request step, after ReadBack. Set any earlier, it would be
// overwritten by the edit's old text. ShowRecord then shows the new path in the edit.
void CKnowledgeDialog::OnBrowse() {
  QString path;
  if (ChooseDictionaryFile(path, this) != IDOK) return;
  // A path the model cannot hold as Shift-JIS is not taken.
  std::string sjis;
  if (!plat::utf8_to_sjis(path.toStdString(), sjis)) return;
  Request([this, &sjis] {
    m_rec.m_strDict = sjis;
    m_rec.OnEdited();
  });
}

// F1 opens the dialog's help topic and is consumed. Every other key goes to QDialog.
void CKnowledgeDialog::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_F1) {
    ShowHelpTopic(kKnowledgeHelp);
    return;
  }
  QDialog::keyPressEvent(event);
}

}  // namespace sheetwright
