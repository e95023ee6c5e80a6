// The checker's windows over Qt 6 Widgets: the main frame with its tool
// bar and status bar, the list view over the list model, the wait dialog
// and the definition error dialog. The frame is the run's window: it
// implements SheetauditUi and keeps its commands as QActions by id.
#pragma once
#include <QAbstractTableModel>
#include <QDialog>
#include <QMainWindow>
#include <QStyledItemDelegate>
#include <QTreeView>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "Sheetaudit/src/ListModel.h"
#include "Sheetaudit/src/SheetauditDoc.h"
#include "Sheetaudit/src/profile.h"

class QAction;
class QLabel;

namespace sheetaudit {

inline constexpr int ID_RUN = 32771;
inline constexpr int ID_MARKS = 32772;
inline constexpr int ID_EDGES = 32773;
inline constexpr int ID_AREAS = 32774;
inline constexpr int ID_ERRDLG = 32777;
inline constexpr int ID_COLOR = 32778;
inline constexpr int ID_ABOUT = 57664;
inline constexpr int ID_CLOSE = 57665;
inline constexpr int ID_HELP = 57667;

// Shows the definition error dialog for a Shift-JIS text (with "&" doubled);
// the program's default shows a modal box, tests and the test aid record.
using ErrorDialogHandler = std::function<void(const std::string& sjis_text)>;

// The list model as Qt sees it: whole rows, the fault of a cell in
// Qt::UserRole.
class ListTableModel : public QAbstractTableModel {
 public:
  // `doc` gives each row's definition file, shown as the row's tool tip.
  ListTableModel(CListModel& list, const CSheetauditDoc* doc, QObject* parent = nullptr)
      : QAbstractTableModel(parent), list_(list), doc_(doc) {}
  int rowCount(const QModelIndex& parent = QModelIndex()) const override;
  int columnCount(const QModelIndex& parent = QModelIndex()) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
  void Reset() {
    beginResetModel();
    endResetModel();
  }

 private:
  CListModel& list_;
  const CSheetauditDoc* doc_;
};

// Draws each cell in the colours its selection and fault choose.
class CellDelegate : public QStyledItemDelegate {
 public:
  explicit CellDelegate(const ListColors* colors, QObject* parent = nullptr)
      : QStyledItemDelegate(parent), colors_(colors) {}
  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;

 private:
  const ListColors* colors_;
};

class CListViewOD : public QTreeView {
 public:
  explicit CListViewOD(QWidget* parent = nullptr);
};

class CMainFrame : public QMainWindow, public SheetauditUi {
 public:
  explicit CMainFrame(CommandLine cmd, QWidget* parent = nullptr);
  ~CMainFrame() override;

  // Posts the run once the window is shown.
  void PostRun();
  // Runs a command by id; false when there is none.
  bool RunCommand(int id);
  QAction* Action(int id) const;
  bool Running() const { return running_; }
  bool RunDone() const { return run_done_; }

  CSheetauditDoc& Doc() { return doc_; }
  CListModel& List() { return list_; }
  CListViewOD* View() { return view_; }
  const SheetauditProfile& Profile() const { return profile_; }
  void SetErrorHandler(ErrorDialogHandler handler) { error_handler_ = std::move(handler); }
  // Writes the colours to the profile, gives them to the view and rebuilds.
  void ApplyColors(const ListColors& colors);

  // SheetauditUi.
  void ShowWait() override;
  void CloseWait() override;
  void ShowError(const std::string& text) override;
  void Redraw() override;

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  void Rebuild();
  void ToggleGroup(uint32_t bit);

  CommandLine cmd_;
  CSheetauditDoc doc_;
  CListModel list_;
  SheetauditProfile profile_;
  ListTableModel* model_ = nullptr;
  CListViewOD* view_ = nullptr;
  QDialog* wait_ = nullptr;
  std::map<int, QAction*> actions_;
  ErrorDialogHandler error_handler_;
  bool running_ = false;
  bool run_done_ = false;
  bool close_pending_ = false;
};

// The colour dialog: eight buttons, each opening the standard colour
// dialog on its colour, and four samples of "012345" in each pair. OK
// applies the record (ApplyColors), Cancel changes nothing.
class ColorDialog : public QDialog {
 public:
  ColorDialog(const ListColors& colors, QWidget* parent = nullptr);
  const ListColors& Colors() const { return colors_; }

 private:
  void Refresh();
  ListColors colors_;
  std::vector<QLabel*> samples_;
};

// The text a Qt label shows for a Win32 dialog text: each "&&" as one "&".
std::string DialogShownText(const std::string& text);

}  // namespace sheetaudit
