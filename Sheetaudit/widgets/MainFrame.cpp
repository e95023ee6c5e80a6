// The main frame, the list view and the dialogs. Texts of the models are
// Shift-JIS and become QStrings here; this file's own literals are UTF-8.
#include "Sheetaudit/widgets/MainFrame.h"

#include <algorithm>

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QColorDialog>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QMenuBar>
#include <QPushButton>
#include <QDialog>
#include <QHeaderView>
#include <QLabel>
#include <QMessageBox>
#include <QPainter>
#include <QScreen>
#include <QStatusBar>
#include <QTimer>
#include <QToolBar>
#include <QVBoxLayout>

#include "platform/console.h"
#include "platform/text.h"

namespace sheetaudit {
namespace {

// Converts Shift-JIS bytes to UTF-8, then to a QString. Every model text passes through here
// before display.
QString qs(const std::string& sjis) { return QString::fromStdString(plat::sjis_to_utf8(sjis)); }

// Unpacks a 0x00BBGGRR value with red in the low byte; bgr_of packs a colour back the same way.
// For example, 0x0000FF becomes (255, 0, 0), and (255, 0, 0) becomes 0x0000FF.
QColor color_of(uint32_t bgr) { return QColor(bgr & 0xFF, (bgr >> 8) & 0xFF, (bgr >> 16) & 0xFF); }
uint32_t bgr_of(const QColor& c) {
  return static_cast<uint32_t>(c.red()) | (static_cast<uint32_t>(c.green()) << 8) |
         (static_cast<uint32_t>(c.blue()) << 16);
}

// Takes text, base, highlighted text and highlight from the application palette and passes them to
// DefaultColors. These become the colours used when the profile holds none.
ListColors system_colors() {
  const QPalette p = QApplication::palette();
  return DefaultColors(bgr_of(p.color(QPalette::Text)), bgr_of(p.color(QPalette::Base)),
                       bgr_of(p.color(QPalette::HighlightedText)), bgr_of(p.color(QPalette::Highlight)));
}

}  // namespace

// Copies the text one character at a time. When a '&' is followed by another '&', the second is
// skipped. So "&&" gives "&", "&&&&" gives "&&", and a lone or trailing '&' is kept.
std::string DialogShownText(const std::string& text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    out += text[i];
    if (text[i] == '&' && i + 1 < text.size() && text[i + 1] == '&') ++i;
  }
  return out;
}

int ListTableModel::rowCount(const QModelIndex& parent) const {
  // The table is flat: any valid parent has no children.
  return parent.isValid() ? 0 : static_cast<int>(list_.Rows().size());
}
int ListTableModel::columnCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : static_cast<int>(list_.Columns().size());
}

QVariant ListTableModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid()) return {};
  // Only the index's validity is checked. The row and column are used directly, so every row's
  // cells must match the list's columns.
  const ListCell& cell = list_.Rows()[static_cast<size_t>(index.row())].cells[static_cast<size_t>(index.column())];
  switch (role) {
    case Qt::DisplayRole: return qs(cell.text);
    case Qt::TextAlignmentRole: {
      const Align a = list_.Columns()[static_cast<size_t>(index.column())].align;
      // The horizontal alignment follows the column's Align value, and the text is always centred
      // vertically. It is returned as an int because the delegate reads it with toInt().
      const Qt::Alignment h = a == Align::Right ? Qt::AlignRight : a == Align::Center ? Qt::AlignHCenter : Qt::AlignLeft;
      return QVariant::fromValue(static_cast<int>(h | Qt::AlignVCenter));
    }
    case Qt::ToolTipRole: {
      // Definitions of one title are told apart by their files.
      const size_t definition = list_.Rows()[static_cast<size_t>(index.row())].index;
      // Gives the definition file path for the row's definition index. It is empty when there is
      // no document or the index is not below GetCount().
      return doc_ != nullptr && definition < doc_->GetCount() ? QString::fromLocal8Bit(doc_->GetPath(definition).c_str())
                                                          : QVariant();
    }
    // The fault flag picks the error colours in the delegate. The raw Shift-JIS bytes under
    // UserRole + 1 let CutText cut at whole characters.
    case Qt::UserRole: return cell.fault;
    case Qt::UserRole + 1: return QByteArray::fromStdString(cell.text);   // the Shift-JIS text
    default: return {};
  }
}

QVariant ListTableModel::headerData(int section, Qt::Orientation orientation, int role) const {
  // Only horizontal display headings have text; every other role and orientation returns an empty
  // variant.
  if (orientation != Qt::Horizontal || role != Qt::DisplayRole) return {};
  return qs(list_.Columns()[static_cast<size_t>(section)].heading);
}

// Chooses text and background colours from the selection state and the cell's fault flag. It fills
// the whole cell, then draws the text inset 2 px on each side in column 0 and 6 px elsewhere. save
// and restore keep the pen change local to this cell.
void CellDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const {
  const bool selected = (option.state & QStyle::State_Selected) != 0;
  const CellColors c = ChooseColors(*colors_, selected, index.data(Qt::UserRole).toBool());
  painter->save();
  painter->fillRect(option.rect, color_of(c.back));
  painter->setPen(color_of(c.text));
  const int inset = index.column() == 0 ? 2 : 6;
  const QRect r = option.rect.adjusted(inset, 0, -inset, 0);
  const QString text = index.data(Qt::DisplayRole).toString();
  const int align = index.data(Qt::TextAlignmentRole).toInt();
  // A text that does not fit is cut at a whole character with "..." and
  // drawn from the left.
  const QFontMetrics& fm = option.fontMetrics;
  const std::string sjis = index.data(Qt::UserRole + 1).toByteArray().toStdString();
  // CutText measures candidates by converting each back to a QString. An unchanged result means
  // the text fits, so the column's alignment is kept; a cut text is always drawn from the left.
  const std::string cut = CutText(sjis, r.width(), [&fm](const std::string& t) { return fm.horizontalAdvance(qs(t)); });
  if (cut == sjis) {
    painter->drawText(r, align, text);
  } else {
    painter->drawText(r, Qt::AlignLeft | Qt::AlignVCenter, qs(cut));
  }
  painter->restore();
}

// Makes the tree view behave as a flat list with single, whole-row selection and clickable
// headings. The last column does not stretch, so the widths set by Rebuild hold.
CListViewOD::CListViewOD(QWidget* parent) : QTreeView(parent) {
  setRootIsDecorated(false);
  setItemsExpandable(false);
  setUniformRowHeights(true);
  setSelectionBehavior(QAbstractItemView::SelectRows);
  setSelectionMode(QAbstractItemView::SingleSelection);
  header()->setSectionsClickable(true);
  header()->setStretchLastSection(false);
}

// The profile is loaded with the system palette as the colour default, and the window placement
// comes from it. The delegate holds a pointer to profile_.colors, so later assignments to that
// record change painting without a new delegate.
CMainFrame::CMainFrame(CommandLine cmd, QWidget* parent) : QMainWindow(parent), cmd_(std::move(cmd)) {
  profile_ = LoadProfile(system_colors());
  setWindowTitle(qs(kMainTitle));
  setGeometry(profile_.x, profile_.y, profile_.cx, profile_.cy);

  model_ = new ListTableModel(list_, &doc_, this);
  view_ = new CListViewOD(this);
  view_->setModel(model_);
  view_->setItemDelegate(new CellDelegate(&profile_.colors, view_));
  QFont font = view_->font();
  font.setFamily(qs(profile_.fontface));
  // The size is in tenths of a point, so 120 gives 12.0. A size of 0 keeps the view's default.
  if (profile_.fontsize != 0) font.setPointSizeF(profile_.fontsize / 10.0);
  view_->setFont(font);
  setCentralWidget(view_);
  // The status bar names the chosen row's definition file.
  connect(view_->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
          [this](const QModelIndex& current) { statusBar()->showMessage(current.data(Qt::ToolTipRole).toString()); });
  // Each click sorts the list by that column and resets the model. Repeated clicks on one column
  // are handled inside Sort, and two clicks leave the state at ~column.
  connect(view_->header(), &QHeaderView::sectionClicked, this, [this](int section) {
    list_.Sort(static_cast<size_t>(section));
    model_->Reset();
  });

  struct Command {
    int id;
    const char* text;
    bool checkable;
  };
  const Command commands[] = {
      {ID_MARKS, "基準ﾏｰｸ情報表示(&B)", true},
      {ID_EDGES, "帳票ｴｯｼﾞ情報表示(&E)", true},
      {ID_AREAS, "帳票ID読取り領域情報表示(&R)", true},
      {ID_ERRDLG, "ｴﾗｰﾀﾞｲｱﾛｸﾞ表示(&W)", true},
      {ID_COLOR, "表示色の変更(&C)...", false},
      {ID_CLOSE, "閉じる(&X)", false},
      {ID_HELP, "ﾄﾋﾟｯｸの検索(&H)", false},
      {ID_ABOUT, "ﾊﾞｰｼﾞｮﾝ情報(&A)...", false},
  };
  // Every action is stored by id, and its triggered signal calls RunCommand(id). Menus, the
  // toolbar, shortcuts and direct calls all share one path.
  for (const Command& c : commands) {
    QAction* a = new QAction(QString::fromUtf8(c.text), this);
    a->setCheckable(c.checkable);
    actions_[c.id] = a;
    const int id = c.id;
    connect(a, &QAction::triggered, this, [this, id] { RunCommand(id); });
  }
  actions_[ID_MARKS]->setShortcut(QKeySequence(QStringLiteral("Ctrl+B")));
  actions_[ID_EDGES]->setShortcut(QKeySequence(QStringLiteral("Ctrl+E")));
  actions_[ID_AREAS]->setShortcut(QKeySequence(QStringLiteral("Ctrl+R")));
  // The check marks start from the profile's column mask bits and from its errordlg value.
  actions_[ID_MARKS]->setChecked((profile_.column & kGroupMarks) != 0);
  actions_[ID_EDGES]->setChecked((profile_.column & kGroupEdges) != 0);
  actions_[ID_AREAS]->setChecked((profile_.column & kGroupAreas) != 0);
  actions_[ID_ERRDLG]->setChecked(profile_.errordlg != 0);

  QMenu* file = menuBar()->addMenu(QString::fromUtf8("ﾌｧｲﾙ(&F)"));
  file->addAction(actions_[ID_CLOSE]);
  QMenu* show = menuBar()->addMenu(QString::fromUtf8("表示(&V)"));
  for (int id : {ID_MARKS, ID_EDGES, ID_AREAS, ID_ERRDLG, ID_COLOR}) show->addAction(actions_[id]);
  QMenu* help = menuBar()->addMenu(QString::fromUtf8("ﾍﾙﾌﾟ(&H)"));
  help->addAction(actions_[ID_HELP]);
  help->addAction(actions_[ID_ABOUT]);

  QToolBar* bar = addToolBar(QString::fromUtf8("標準"));
  // The object name gives the toolbar a fixed identity within the main window.
  bar->setObjectName(QStringLiteral("standard"));
  bar->addAction(actions_[ID_MARKS]);
  bar->addAction(actions_[ID_EDGES]);
  bar->addAction(actions_[ID_AREAS]);
  statusBar()->showMessage(QString());
}

CMainFrame::~CMainFrame() = default;

// Returns nullptr for an id with no action.
QAction* CMainFrame::Action(int id) const {
  auto it = actions_.find(id);
  return it == actions_.end() ? nullptr : it->second;
}

// The run is queued so that the constructor and show() finish and the window can paint before the
// run occupies the loop.
void CMainFrame::PostRun() {
  QTimer::singleShot(0, this, [this] { RunCommand(ID_RUN); });
}

// Returns true when the id was handled. It returns false for unknown ids and for a second ID_RUN.
bool CMainFrame::RunCommand(int id) {
  switch (id) {
    case ID_RUN:
      // The run happens at most once per frame. running_ guards against re-entry while the run
      // pumps events, for example through ShowWait, and run_done_ refuses a second run.
      if (running_ || run_done_) return false;
      running_ = true;
      doc_.Run(cmd_, *this, profile_.errordlg != 0);
      running_ = false;
      run_done_ = true;
      // A close that closeEvent deferred during the run is carried out here.
      if (close_pending_) close();
      return true;
    case ID_MARKS: ToggleGroup(kGroupMarks); return true;
    case ID_EDGES: ToggleGroup(kGroupEdges); return true;
    case ID_AREAS: ToggleGroup(kGroupAreas); return true;
    case ID_ERRDLG:
      // The action has already toggled its check mark when triggered. Only the profile value
      // changes, and it is passed to the next call of Run.
      profile_.errordlg = actions_[ID_ERRDLG]->isChecked() ? 1 : 0;
      return true;
    case ID_COLOR: {
      // The dialog edits its own copy of the colours; only an accepted dialog replaces the
      // profile's colours and saves them.
      ColorDialog dialog(profile_.colors, this);
      if (dialog.exec() == QDialog::Accepted) ApplyColors(dialog.Colors());
      return true;
    }
    case ID_ABOUT:
      QMessageBox::about(this, QString::fromUtf8("ﾊﾞｰｼﾞｮﾝ情報"),
                         QString::fromUtf8("Opalith - 書式定義ﾁｪｯｸ\nV2.0L20"));
      return true;
    case ID_CLOSE: close(); return true;
    case ID_HELP:
      // No help file on this system: the request goes to the trace console.
      plat::cprintf("help: topic finder\n");
      return true;
    default: return false;
  }
}

// Updates the column-group mask from the check marks and rebuilds the list.
void CMainFrame::ToggleGroup(uint32_t bit) {
  // The action's check mark says whether the group shows; a command run by
  // id (the test aid) toggles it as a click would.
  QAction* a = bit == kGroupMarks ? actions_[ID_MARKS] : bit == kGroupEdges ? actions_[ID_EDGES] : actions_[ID_AREAS];
  // A click or shortcut toggles the checkable action itself before this runs, so the mark is
  // flipped here only when the caller is not that action.
  if (sender() != a) a->setChecked(!a->isChecked());
  // The mask is rebuilt from all three check marks instead of flipping one bit, so it always
  // matches what the actions show.
  profile_.column = (actions_[ID_MARKS]->isChecked() ? kGroupMarks : 0) |
                    (actions_[ID_EDGES]->isChecked() ? kGroupEdges : 0) |
                    (actions_[ID_AREAS]->isChecked() ? kGroupAreas : 0);
  Rebuild();
}

void CMainFrame::Rebuild() {
  // Rebuilds the rows and columns from the document for the current group mask, resets the model,
  // then sets each column's hidden state and width.
  list_.Rebuild(doc_, profile_.column);
  model_->Reset();
  const QFontMetrics fm(view_->font());
  for (size_t c = 0; c < list_.Columns().size(); ++c) {
    const int col = static_cast<int>(c);
    view_->setColumnHidden(col, list_.Hidden(c));
    // As wide as the heading or the widest cell, so no value is cut.
    view_->resizeColumnToContents(col);
    // The width is the larger of the heading's advance plus 16 and the content width plus 8. For
    // example, a 40 px heading and 30 px content give max(56, 38) = 56.
    view_->setColumnWidth(col, std::max(fm.horizontalAdvance(qs(list_.Columns()[c].heading)) + 16,
                                        view_->columnWidth(col) + 8));
  }
}

void CMainFrame::ApplyColors(const ListColors& colors) {
  // Assigning to the profile record is what the delegate paints from. Rebuild then resets the
  // model so every cell repaints.
  profile_.colors = colors;
  SaveColors(colors);
  Rebuild();
}

// Works on its own copy of the colours. It builds four rows, each with a label, a sample and two
// buttons, and each button is bound by member pointer to one text or background field.
ColorDialog::ColorDialog(const ListColors& colors, QWidget* parent) : QDialog(parent), colors_(colors) {
  setWindowTitle(QString::fromUtf8("表示色の変更"));
  auto* grid = new QGridLayout(this);
  struct Pair {
    const char* name;
    uint32_t ListColors::*text;
    uint32_t ListColors::*back;
  };
  const Pair pairs[] = {
      {"通常表示", &ListColors::normal_f, &ListColors::normal_b},
      {"選択表示", &ListColors::select_f, &ListColors::select_b},
      {"ｴﾗｰ表示", &ListColors::error_f, &ListColors::error_b},
      {"ｴﾗｰ選択表示", &ListColors::errorsel_f, &ListColors::errorsel_b},
  };
  int row = 0;
  for (const Pair& p : pairs) {
    grid->addWidget(new QLabel(QString::fromUtf8(p.name), this), row, 0);
    auto* sample = new QLabel(QStringLiteral("012345"), this);
    sample->setAlignment(Qt::AlignCenter);
    sample->setFrameStyle(QFrame::Box);
    samples_.push_back(sample);
    grid->addWidget(sample, row, 1);
    for (int k = 0; k < 2; ++k) {
      uint32_t ListColors::*field = k == 0 ? p.text : p.back;
      auto* button = new QPushButton(QString::fromUtf8(k == 0 ? "ﾃｷｽﾄ色指定" : "背景色指定"), this);
      connect(button, &QPushButton::clicked, this, [this, field] {
        // The picker starts from the field's current colour. A cancelled picker returns an invalid
        // colour, which leaves the field unchanged; the samples refresh either way.
        const QColor chosen = QColorDialog::getColor(color_of(colors_.*field), this);
        if (chosen.isValid()) colors_.*field = bgr_of(chosen);
        Refresh();
      });
      grid->addWidget(button, row, 2 + k);
    }
    ++row;
  }
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  grid->addWidget(buttons, row, 0, 1, 4);
  Refresh();
}

void ColorDialog::Refresh() {
  // The pairs follow the same order as the rows built in the constructor, because samples_[i] is
  // matched to pairs[i] by index.
  const std::pair<uint32_t, uint32_t> pairs[] = {{colors_.normal_f, colors_.normal_b},
                                                 {colors_.select_f, colors_.select_b},
                                                 {colors_.error_f, colors_.error_b},
                                                 {colors_.errorsel_f, colors_.errorsel_b}};
  for (size_t i = 0; i < samples_.size(); ++i) {
    // name() gives #rrggbb, which the style sheet accepts.
    samples_[i]->setStyleSheet(QStringLiteral("color: %1; background: %2; border: 1px solid black;")
                                   .arg(color_of(pairs[i].first).name(), color_of(pairs[i].second).name()));
  }
}

// Creates the wait dialog once and reuses it on later calls. It is sized to its text first, so
// WaitDialogLeft and WaitDialogTop can place it from the screen size and its own size.
void CMainFrame::ShowWait() {
  if (!wait_) {
    wait_ = new QDialog(this);
    wait_->setWindowTitle(qs(kWaitTitle));
    auto* layout = new QVBoxLayout(wait_);
    layout->addWidget(new QLabel(qs(kWaitText), wait_));
  }
  wait_->adjustSize();
  if (const QScreen* screen = this->screen()) {
    const QRect s = screen->geometry();
    wait_->move(WaitDialogLeft(s.width(), wait_->width()), WaitDialogTop(s.height(), wait_->height()));
  }
  wait_->show();
  // Let the dialog paint once before the work that keeps the loop busy.
  QApplication::processEvents();
}

void CMainFrame::CloseWait() {
  // The dialog is only hidden, so the next ShowWait reuses it.
  if (wait_) wait_->hide();
}

// A set handler takes the text and no box appears. Otherwise a modal warning shows the text with
// each "&&" collapsed by DialogShownText.
void CMainFrame::ShowError(const std::string& text) {
  if (error_handler_) {
    error_handler_(text);
    return;
  }
  QMessageBox box(QMessageBox::Warning, qs(kErrorTitle), qs(DialogShownText(text)), QMessageBox::Ok, this);
  box.exec();
}

void CMainFrame::Redraw() { Rebuild(); }

// While the run holds the document, the close is refused and marked pending; RunCommand closes the
// frame once the run returns. Otherwise the show state and placement are saved.
void CMainFrame::closeEvent(QCloseEvent* event) {
  if (running_) {
    // The run holds the document: close once it has returned.
    close_pending_ = true;
    event->ignore();
    return;
  }
  // The show state is saved as 3 when maximized, 2 when minimized and 1 otherwise.
  profile_.sw = isMaximized() ? 3 : isMinimized() ? 2 : 1;
  // normalGeometry is the restored rectangle, so a maximized window saves its normal size rather
  // than the screen's.
  const QRect g = normalGeometry();
  profile_.x = g.x();
  profile_.y = g.y();
  profile_.cx = g.width();
  profile_.cy = g.height();
  SaveWindow(profile_);
  event->accept();
}

}  // namespace sheetaudit
