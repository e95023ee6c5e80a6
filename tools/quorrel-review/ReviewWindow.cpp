// The review window (ReviewWindow.h).
#include "tools/quorrel-review/ReviewWindow.h"

#include <QAction>
#include <QApplication>
#include <QContextMenuEvent>
#include <QFile>
#include <QFontMetrics>
#include <QFormLayout>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QKeySequence>
#include <QLabel>
#include <QListWidget>
#include <QStringList>
#include <QMenu>
#include <QMenuBar>
#include <QMetaObject>
#include <QMouseEvent>
#include <QScrollArea>
#include <QSplitter>
#include <QTimer>

#include <algorithm>
#include <cstdio>

#include "OCX/RRLIB/RcgResult.h"
#include "RCGCOMM/rcgcomm.h"
#include "platform/msgbox.h"
#include "tools/quorrel-review/recognise.h"
#include "uiscript/keys.h"

namespace {

// Builds and drives a window for reviewing one or more pages of recognition results. Open makes
// the page view, field view, popup view, a hidden manager control and one editor per field through
// class factories, ties them together by the identifier REVIEW, gives the manager the image and
// result text, and fills a list of field rows. The list row, names_ and editors_ share one index
// per field. Choosing a row marks its field on the page, shows it in the field view and scrolls
// its editor into sight, and an editor's change signal refreshes its row. Run carries out numbered
// commands from the menus and from scripts, and show_page and save keep each page's edited text in
// pages_.
constexpr int kZoomSteps[] = {25, 50, 75, 100, 150, 200, 400, 0};
constexpr const char* kFormId = "REVIEW";

// Makes a control through its class factory. The result is null if the class is not found or
// creation fails, and callers must check it.
QWidget* make_control(const char* clsid, QWidget* parent) {
  CInstanceClassFactory* factory = nullptr;
  if (CtlGetClassObject(clsid, &factory) != 0) return nullptr;
  QObject* made = nullptr;
  if (factory->CreateInstance(parent, nullptr, &made) != 0) return nullptr;
  return static_cast<QWidget*>(made);
}

// Calls a control method that answers through a short out-argument. The int result is discarded,
// and -1 comes back if the method cannot be invoked.
short call_short(QObject* o, const char* method) {
  int hr = 0;
  short code = -1;
  QMetaObject::invokeMethod(o, method, Qt::DirectConnection, Q_RETURN_ARG(int, hr), Q_ARG(short&, code));
  return code;
}

// The control a focused inner widget belongs to: the nearest ancestor with
// the property.
QWidget* control_of(QWidget* w, const char* property) {
  // The walk starts at the widget itself, so a control that has the property is its own answer.
  for (; w != nullptr; w = w->parentWidget()) {
    if (w->metaObject()->indexOfProperty(property) >= 0) return w;
  }
  return nullptr;
}

}  // namespace

ReviewWindow::ReviewWindow(QString result_out) : result_out_(std::move(result_out)) {
  show_title();
  auto* view_menu = menuBar()->addMenu(QStringLiteral("&View"));
  // Zoom item i runs command kZoomFirst + i, and Run takes that zoom step from kZoomSteps[i]; the
  // step value 0 is labelled Fit.
  for (int i = 0; i < 8; ++i) {
    const int z = kZoomSteps[i];
    QAction* a = view_menu->addAction(z == 0 ? QStringLiteral("&Fit") : QStringLiteral("%1 %").arg(z));
    connect(a, &QAction::triggered, this, [this, i] { Run(kZoomFirst + static_cast<uint32_t>(i)); });
  }
  auto* tools = menuBar()->addMenu(QStringLiteral("&Tools"));
  connect(tools->addAction(QStringLiteral("&Logical check")), &QAction::triggered, this, [this] { Run(kLogicalCheck); });
  connect(tools->addAction(QStringLiteral("&Numbering ID")), &QAction::triggered, this, [this] { Run(kNumbering); });
  auto* file = menuBar()->addMenu(QStringLiteral("&File"));
  connect(file->addAction(QStringLiteral("&Save result")), &QAction::triggered, this, [this] { Run(kSave); });
  QAction* next = file->addAction(QStringLiteral("&Next page"));
  next->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_PageDown));
  connect(next, &QAction::triggered, this, [this] { Run(kNextPage); });
  QAction* previous = file->addAction(QStringLiteral("&Previous page"));
  previous->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_PageUp));
  connect(previous, &QAction::triggered, this, [this] { Run(kPreviousPage); });
  connect(file->addAction(QStringLiteral("E&xit")), &QAction::triggered, this, &QWidget::close);
}

ReviewWindow::~ReviewWindow() = default;

// Builds every pane and loads the first page. On failure it puts the reason in error and returns
// false.
bool ReviewWindow::Open(const QByteArray& image, const QByteArray& result, std::string& error) {
  // Design mode while the form is built: the identifiers can be set.
  user_mode_ = false;
  // user_mode_ stays false until the identifier properties are set and the views are connected.
  auto* split = new QSplitter(this);
  list_ = new QListWidget(split);
  list_->setObjectName("results");
  page_view_ = make_control(ctl::CLSID_ImgView, split);
  field_view_ = make_control(ctl::CLSID_ImgView, split);
  rrman_ = make_control(ctl::CLSID_RRMan, this);
  if (page_view_ == nullptr || field_view_ == nullptr || rrman_ == nullptr) {
    error = "the review controls cannot be made (libresultdesk.so, libpictshow.so)";
    return false;
  }
  // The manager has no visible role: it is hidden, and only its methods and properties are used.
  static_cast<QWidget*>(rrman_)->hide();
  rrman_->setProperty("Identifier", kFormId);
  page_view_->setObjectName("pageview");
  page_view_->setProperty("RRManID", kFormId);
  // Each view gets a distinct ImageAttr (page 0, field 1, popup 2), and all of them share the
  // form's RRManID.
  page_view_->setProperty("ImageAttr", 0);
  page_view_->setProperty("PaintZoom", 0);
  field_view_->setObjectName("fieldview");
  field_view_->setProperty("RRManID", kFormId);
  field_view_->setProperty("ImageAttr", 1);
  form_ = new QScrollArea(split);
  form_->setObjectName("form");
  form_->setWidgetResizable(true);
  // Editors are made from the result text here, before the page is set. They are connected and
  // updated only after SetPage succeeds.
  build_form(result, form_);
  popup_view_ = make_control(ctl::CLSID_ImgView, this);
  if (popup_view_ != nullptr) {
    // The popup beside the editor that has the focus.
    popup_view_->setObjectName("popupview");
    popup_view_->setProperty("RRManID", kFormId);
    popup_view_->setProperty("ImageAttr", 2);
    popup_view_->hide();
  }
  // There are four panes: the list, the page, the field view and the form. These widths are
  // provisional and are replaced once the list is filled.
  split->setSizes({180, 420, 220, 380});
  setCentralWidget(split);
  resize(1100, 700);
  for (QWidget* v : {page_view_, field_view_}) qobject_cast<IRRClient*>(v)->Connect();
  if (popup_view_ != nullptr) qobject_cast<IRRClient*>(popup_view_)->Connect();
  user_mode_ = true;

  int hr = 0;
  short code = -1;
  QMetaObject::invokeMethod(rrman_, "SetPage", Qt::DirectConnection, Q_RETURN_ARG(int, hr), Q_ARG(QByteArray, image),
                            Q_ARG(QByteArray, result), Q_ARG(short, 0), Q_ARG(short&, code));
  // The call fails when hr is nonzero or when the manager's code is nonzero; the code's text goes
  // into error.
  if (hr != 0 || code != 0) {
    error = "the page cannot be set: " + ControlResultText(code, false);
    return false;
  }
  // Kept so fill_list can rebuild the rows after a logical check or a page change.
  result_text_ = result;
  for (QWidget* e : editors_) {
    if (e == nullptr) continue;
    qobject_cast<IRRClient*>(e)->Connect();
    qobject_cast<IRRClient*>(e)->Update();
  }
  fill_list(result);
  connect(list_, &QListWidget::currentRowChanged, this, [this](int row) { select_field(row); });
  // The list is as wide as its longest row (within reason), so no value is
  // cut; the window grows by what the list needs beyond its first width.
  const int list_width = std::clamp(list_->sizeHintForColumn(0) + 2 * list_->frameWidth() + 24, 180, 420);
  split->setSizes({list_width, 420, 220, 380});
  resize(1100 + list_width - 180, 700);
  // The field pane shows the first field from the start, once the window
  // is up (the views take their fields after the page is shown).
  QTimer::singleShot(0, this, [this] {
    // Runs on a later event-loop turn; a row chosen in the meantime is kept.
    if (list_->currentRow() < 0 && list_->count() > 0) list_->setCurrentRow(0);
  });
  return true;
}

// A field's status as the result text writes it.
QString status_text(short status) {
  // Statuses 0 to 2 have names. Any other status, including the -1 left when the manager gives
  // none, shows as its number.
  switch (status) {
    case 0: return QStringLiteral("OK");
    case 1: return QStringLiteral("REJECT");
    case 2: return QStringLiteral("LOGERR");
    default: return QString::number(status);
  }
}

// One row of the result list: the field's name, status and text.
QString row_text(const QString& name, short status, const QString& text) {
  // Fields are separated by two spaces, for example "AMOUNT  OK  1200".
  return QStringLiteral("%1  %2  %3").arg(name, status_text(status), text);
}

// Field names come from parsing the result text, but status and text come from the manager, so the
// rows show edits made since. Only the first page is read. Null fields are skipped just as
// build_form skips them, so row i, names_[i] and editors_[i] are the same field.
void ReviewWindow::fill_list(const QByteArray& result) {
  // The names as the result text gives them, read with the result library.
  CRcgResult parsed;
  short line = 0, column = 0;
  parsed.Analyze(result.constData(), &line, &column);
  CRRPage* page = parsed.m_pages.GetAt(0);
  list_->clear();
  names_.clear();
  for (int i = 0; page != nullptr && i <= page->m_fields.GetTail(); ++i) {
    CRRField* f = page->m_fields.GetAt(i);
    if (f == nullptr) continue;
    const QString name = ctl::ctl_qstring(static_cast<const char*>(*f->GetName()));
    int hr = 0;
    short status = -1, code = -1;
    QString text;
    QMetaObject::invokeMethod(rrman_, "GetFieldStatus", Qt::DirectConnection, Q_RETURN_ARG(int, hr),
                              Q_ARG(QString, name), Q_ARG(short&, status));
    QMetaObject::invokeMethod(rrman_, "GetFieldText", Qt::DirectConnection, Q_RETURN_ARG(int, hr),
                              Q_ARG(QString, name), Q_ARG(QString&, text), Q_ARG(short&, code));
    names_.push_back(name);
    list_->addItem(row_text(name, status, text));
  }
}

// Adds a labelled editor row for each field of the first page. Type 1 fields get a character
// editor and type 2 a mark editor. Any other type gets a null entry in editors_ and no row, which
// keeps editors_ aligned with names_.
void ReviewWindow::build_form(const QByteArray& result, QWidget* parent) {
  CRcgResult parsed;
  short line = 0, column = 0;
  parsed.Analyze(result.constData(), &line, &column);
  CRRPage* page = parsed.m_pages.GetAt(0);
  auto* panel = new QWidget(parent);
  auto* layout = new QFormLayout(panel);
  editors_.clear();
  for (int i = 0; page != nullptr && i <= page->m_fields.GetTail(); ++i) {
    CRRField* f = page->m_fields.GetAt(i);
    if (f == nullptr) continue;
    const char* clsid = f->GetType2() == 1 ? ctl::CLSID_CharEdit : f->GetType2() == 2 ? ctl::CLSID_MarkEdit : nullptr;
    QWidget* editor = clsid != nullptr ? make_control(clsid, panel) : nullptr;
    editors_.push_back(editor);
    if (editor == nullptr) continue;
    const QString name = ctl::ctl_qstring(static_cast<const char*>(*f->GetName()));
    // The object name uses the field's index in the page, which differs from its list row once a
    // null field has been skipped.
    editor->setObjectName(QStringLiteral("editor%1").arg(i));
    editor->setProperty("RRManID", kFormId);
    editor->setProperty("FieldName", name);
    // Check boxes are ticked each on its own.
    if (f->GetType2() == 2) editor->setProperty("MultiSelect", 1);
    // Character editors are at least 220 by 32 pixels and mark editors at least 160 by 120.
    editor->setMinimumSize(f->GetType2() == 1 ? 220 : 160, f->GetType2() == 1 ? 32 : 120);
    layout->addRow(new QLabel(name, panel), editor);
    // The list shows the field's text as the editor changes it.
    const size_t row = editors_.size() - 1;
    if (f->GetType2() == 1) {
      // String-based connect is used because the two editor kinds signal changes with different
      // signatures. Either way, editor_changed finds the row through the reviewRow property set
      // below.
      connect(editor, SIGNAL(Change()), this, SLOT(editor_changed()));
    } else {
      connect(editor, SIGNAL(Change(short)), this, SLOT(editor_changed()));
    }
    editor->setProperty("reviewRow", static_cast<int>(row));
  }
  static_cast<QScrollArea*>(parent)->setWidget(panel);
}

void ReviewWindow::OnFocus(QWidget* control, bool got) {
  // Only gained focus matters: the focused editor selects its own list row. following_ blocks
  // re-entry while that selection runs select_field, which scrolls the editor into view.
  if (!got || following_) return;
  for (size_t i = 0; i < editors_.size(); ++i) {
    if (editors_[i] != control) continue;
    following_ = true;
    list_->setCurrentRow(static_cast<int>(i));
    following_ = false;
    return;
  }
}

void ReviewWindow::select_field(int row) {
  // Rows outside names_ are ignored, including -1 while the list is being cleared.
  if (row < 0 || static_cast<size_t>(row) >= names_.size()) return;
  field_view_->setProperty("FieldName", names_[static_cast<size_t>(row)]);
  // The page marks the chosen field.
  int hr = 0;
  QMetaObject::invokeMethod(page_view_, "MarkField", Qt::DirectConnection, Q_RETURN_ARG(int, hr),
                            Q_ARG(QString, names_[static_cast<size_t>(row)]));
  // The editor of the field comes into sight.
  if (static_cast<size_t>(row) < editors_.size() && editors_[static_cast<size_t>(row)] != nullptr) {
    form_->ensureWidgetVisible(editors_[static_cast<size_t>(row)]);
  }
}

// Fetches the manager's current result text, edits included. Returns false when the manager's code
// is not zero.
bool ReviewWindow::current_text(QByteArray& text) {
  int hr = 0;
  short code = -1;
  int size = 0;
  // The first call gives the size, the second the text.
  QMetaObject::invokeMethod(rrman_, "GetRecogData", Qt::DirectConnection, Q_RETURN_ARG(int, hr),
                            Q_ARG(QByteArray&, text), Q_ARG(int&, size), Q_ARG(short&, code));
  QMetaObject::invokeMethod(rrman_, "GetRecogData", Qt::DirectConnection, Q_RETURN_ARG(int, hr),
                            Q_ARG(QByteArray&, text), Q_ARG(int&, size), Q_ARG(short&, code));
  // Only the second call's code is checked. A trailing NUL is dropped so that only the text itself
  // is kept.
  if (code != 0) return false;
  if (text.endsWith('\0')) text.chop(1);
  return true;
}

bool ReviewWindow::save() {
  QByteArray text;
  if (!current_text(text)) return false;
  // With no pages set, only this page's text is written, to result_out_. Otherwise the current
  // page's text is stored first and every page is rewritten from its kept result. saved comes last
  // in the chain, so a failed page does not stop the others from being written, while the answer
  // stays false.
  if (pages_.empty()) {
    QFile out(result_out_);
    return out.open(QIODevice::WriteOnly | QIODevice::Truncate) && out.write(text) == text.size();
  }
  pages_[current_].result = text;
  bool saved = true;
  for (const Page& p : pages_) {
    QFile out(p.out);
    saved = out.open(QIODevice::WriteOnly | QIODevice::Truncate) && out.write(p.result) == p.result.size() && saved;
  }
  return saved;
}

void ReviewWindow::SetPages(std::vector<Page> pages) {
  pages_ = std::move(pages);
  // Switching to a new page list resets the current page to the first.
  current_ = 0;
  show_title();
}

void ReviewWindow::show_title() {
  // The title names the output file: result_out_ when there are no pages, otherwise the current
  // page's. For example, index 1 of 3 pages adds "(page 2 of 3)".
  QString title = QStringLiteral("quorrel-review - %1").arg(pages_.empty() ? result_out_ : pages_[current_].out);
  if (pages_.size() > 1) title += QStringLiteral(" (page %1 of %2)").arg(current_ + 1).arg(pages_.size());
  setWindowTitle(title);
}

bool ReviewWindow::show_page(size_t index) {
  // An index out of range, or the page already shown, does nothing; this is how Next page stops at
  // the last page.
  if (index >= pages_.size() || index == current_) return false;
  QByteArray text;
  // The current page's edits are kept before the manager gets the other page. If they cannot be
  // read, the page keeps its earlier text.
  if (current_text(text)) pages_[current_].result = text;
  int hr = 0;
  short code = -1;
  QMetaObject::invokeMethod(rrman_, "SetPage", Qt::DirectConnection, Q_RETURN_ARG(int, hr),
                            Q_ARG(QByteArray, pages_[index].image), Q_ARG(QByteArray, pages_[index].result),
                            Q_ARG(short, 0), Q_ARG(short&, code));
  // On failure current_ is unchanged, and the edits read above are still kept.
  if (hr != 0 || code != 0) {
    const std::string why = "the page cannot be set: " + ControlResultText(code, false);
    plat::MessageBox(nullptr, why.c_str(), "quorrel-review", plat::MB_ICONSTOP);
    return false;
  }
  current_ = index;
  result_text_ = pages_[index].result;
  // Editors re-read their fields from the new page, and the list is rebuilt with the same row
  // index selected.
  for (QWidget* e : editors_)
    if (e != nullptr) qobject_cast<IRRClient*>(e)->Update();
  const int row = list_->currentRow();
  fill_list(result_text_);
  if (row >= 0) list_->setCurrentRow(row);
  show_title();
  return true;
}

void ReviewWindow::Run(uint32_t command) {
  // Command kZoomFirst + i sets zoom step kZoomSteps[i] on both the page and field views; 0 is the
  // Fit choice.
  if (command >= kZoomFirst && command < kZoomFirst + 8) {
    const int z = kZoomSteps[command - kZoomFirst];
    page_view_->setProperty("PaintZoom", z);
    field_view_->setProperty("PaintZoom", z);
  } else if (command == kLogicalCheck) {
    const short r = call_short(rrman_, "LogicalCheck");
    // The check changes statuses, so the rows are rebuilt with the selection kept.
    const int row = list_->currentRow();
    fill_list(result_text_);
    if (row >= 0) list_->setCurrentRow(row);
    // What the check found: the fields it marked LOGERR, by name.
    QStringList faults;
    for (const QString& name : names_) {
      int hr = 0;
      short status = -1;
      QMetaObject::invokeMethod(rrman_, "GetFieldStatus", Qt::DirectConnection, Q_RETURN_ARG(int, hr),
                                Q_ARG(QString, name), Q_ARG(short&, status));
      if (status == 2) faults << name;
    }
    QString message;
    // If any field is LOGERR, those fields are listed even when the check returned nonzero. The
    // return number, for example "could not be run (5)", is shown only when no field is LOGERR.
    if (r != 0 && faults.isEmpty()) {
      message = QStringLiteral("The logical check could not be run (%1).").arg(r);
    } else if (faults.isEmpty()) {
      message = QStringLiteral("The logical check found no fault: every field's check holds.");
    } else {
      message = QStringLiteral("The logical check found %1 field(s) whose check does not hold (LOGERR): %2")
                    .arg(faults.size())
                    .arg(faults.join(QStringLiteral(", ")));
    }
    std::string sjis;
    // Message boxes take Shift-JIS; text with no Shift-JIS form is passed as UTF-8 instead.
    if (!ctl::ctl_sjis(message, sjis)) sjis = message.toStdString();
    plat::MessageBox(nullptr, sjis.c_str(), "quorrel-review", plat::MB_OK);
  } else if (command == kNumbering) {
    int hr = 0;
    short code = -1;
    QString n;
    QMetaObject::invokeMethod(rrman_, "GetNumberingID", Qt::DirectConnection, Q_RETURN_ARG(int, hr),
                              Q_ARG(QString&, n), Q_ARG(short&, code));
    std::string sjis;
    // An ID with no Shift-JIS form gives an empty box.
    if (!ctl::ctl_sjis(n, sjis)) sjis.clear();
    plat::MessageBox(nullptr, sjis.c_str(), "quorrel-review", plat::MB_OK);
  } else if (command == kSave) {
    if (!save()) plat::MessageBox(nullptr, "The result cannot be saved.", "quorrel-review", plat::MB_ICONSTOP);
  } else if (command == kNextPage) {
    show_page(current_ + 1);
  } else if (command == kPreviousPage) {
    // current_ is unsigned, so the guard keeps it from wrapping below zero.
    if (current_ > 0) show_page(current_ - 1);
  } else if (command >= kSelectFirst) {
    // A script's or menu's choice of a field also gives its editor the
    // focus, so that what comes next is typed there.
    const size_t row = command - kSelectFirst;
    list_->setCurrentRow(static_cast<int>(row));
    if (row < editors_.size() && editors_[row] != nullptr) editors_[row]->setFocus(Qt::OtherFocusReason);
  }
}

// Writes the list for a script: one UTF-8 line per row, with "* " before the current row and two
// spaces before the others.
void ReviewWindow::write_rows(const std::string& path) const {
  QFile out(QString::fromStdString(path));
  if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
    std::fprintf(stderr, "rows %s: cannot write\n", path.c_str());
    return;
  }
  for (int i = 0; i < list_->count(); ++i)
    out.write(((i == list_->currentRow() ? QStringLiteral("* ") : QStringLiteral("  ")) + list_->item(i)->text() +
               QLatin1Char('\n'))
                  .toUtf8());
}

void ReviewWindow::RunScript(uiscript::Script script) {
  // script_ keeps the script so the box handler and later actions can use it. Every message box is
  // answered by the script, with only an OK button offered, and the first action waits until the
  // event loop runs.
  script_ = std::move(script);
  plat::SetMessageBoxHandler([this](const plat::MessageBoxRequest& r) {
    uiscript::BoxButtons b;
    b.ok = true;
    return script_->AnswerBox(ctl::ctl_qstring(r.text).toStdString(), b);
  });
  QTimer::singleShot(0, this, [this] { next_action(); });
}

void ReviewWindow::next_action() {
  // Runs one action, then schedules the next through the event loop, so the events each action
  // causes are handled first. Close ends the chain without scheduling another. Kinds without a
  // case here are input and go to input().
  std::optional<uiscript::Action> a = script_->NextAction();
  if (!a) return;
  switch (a->kind) {
    case uiscript::Action::Kind::Command:
      Run(a->command);
      break;
    case uiscript::Action::Kind::Grab:
      // Grab saves a picture of the whole window to the action's file.
      grab().save(QString::fromStdString(a->file));
      break;
    case uiscript::Action::Kind::Rows:
      write_rows(a->file);
      break;
    case uiscript::Action::Kind::Close:
      close();
      return;
    default:
      if (!input(*a)) std::fprintf(stderr, "quorrel-review: the script's input went nowhere\n");
      break;
  }
  QTimer::singleShot(0, this, [this] { next_action(); });
}

void ReviewWindow::editor_changed() {
  // Slot for every editor's change signal. The row comes from the sender's reviewRow property, and
  // its status and text are re-read from the manager as fill_list does.
  QObject* editor = sender();
  if (editor == nullptr || list_ == nullptr) return;
  const int row = editor->property("reviewRow").toInt();
  QListWidgetItem* item = list_->item(row);
  if (item == nullptr || static_cast<size_t>(row) >= names_.size()) return;
  int hr = 0;
  short status = -1, code = -1;
  QString text;
  const QString& name = names_[static_cast<size_t>(row)];
  QMetaObject::invokeMethod(rrman_, "GetFieldStatus", Qt::DirectConnection, Q_RETURN_ARG(int, hr),
                            Q_ARG(QString, name), Q_ARG(short&, status));
  QMetaObject::invokeMethod(rrman_, "GetFieldText", Qt::DirectConnection, Q_RETURN_ARG(int, hr),
                            Q_ARG(QString, name), Q_ARG(QString&, text), Q_ARG(short&, code));
  item->setText(row_text(name, status, text));
}

bool ReviewWindow::input(const uiscript::Action& a) {
  // Input goes where a person's would: to the widget that has the focus.
  QWidget* target = focusWidget();
  if (target == nullptr) return false;
  // The action's file field carries the text that IME input commits.
  const QString text = QString::fromUtf8(a.file.data(), static_cast<qsizetype>(a.file.size()));
  switch (a.kind) {
    case uiscript::Action::Kind::Type:
    case uiscript::Action::Kind::Key:
      // SendKeys gets a getter rather than a widget, so each key goes to whatever has the focus at
      // that moment.
      return uiscript::SendKeys(a, [this] { return focusWidget(); });
    case uiscript::Action::Kind::Ime: {
      // A commit-only input-method event inserts the text as if an input method had finished
      // composing it.
      QInputMethodEvent commit;
      commit.setCommitString(text);
      QApplication::sendEvent(target, &commit);
      return true;
    }
    case uiscript::Action::Kind::Candidate: {
      // The menu of the character at the caret, as the menu key opens it.
      const QPoint at(1, 1);
      // The menu is opened as if from the keyboard at (1,1), then looked up as the child named
      // candidates. a.command is the index of the entry to trigger, and the menu is hidden before
      // the entry is triggered.
      QContextMenuEvent open(QContextMenuEvent::Keyboard, at, target->mapToGlobal(at));
      QApplication::sendEvent(target, &open);
      auto* menu = target->findChild<QMenu*>(QStringLiteral("candidates"));
      if (menu == nullptr || !menu->isVisible()) return false;
      const QList<QAction*> items = menu->actions();
      menu->hide();
      if (a.command >= static_cast<uint32_t>(items.size())) return false;
      items[static_cast<qsizetype>(a.command)]->trigger();
      return true;
    }
    case uiscript::Action::Kind::Item: {
      // The list lays its items out in rows of the font's height plus two;
      // the click lands in the middle of the row.
      QWidget* control = control_of(target, "MultiSelect");
      if (control == nullptr) return false;
      // For example, a font height of 14 gives rows 16 high, so item 2 is clicked at y = 32 + 8 +
      // 1 = 41. An item below the widget's height is refused.
      const int h = QFontMetrics(control->property("Font").value<QFont>()).height() + 2;
      const QPoint at(8, static_cast<int>(a.command) * h + h / 2 + 1);
      if (at.y() >= target->height()) return false;
      const QPointF global = target->mapToGlobal(QPointF(at));
      // A press and a release make up the click, and both are sent straight to the focused widget.
      QMouseEvent down(QEvent::MouseButtonPress, QPointF(at), global, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
      QApplication::sendEvent(target, &down);
      QMouseEvent up(QEvent::MouseButtonRelease, QPointF(at), global, Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
      QApplication::sendEvent(target, &up);
      return true;
    }
    default:
      return false;
  }
}
