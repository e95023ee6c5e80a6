// The review window: the container of one RRMan, a result list, a page
// view and a field view, as an application developer would place them.
#pragma once
#include <optional>
#include <string>
#include <vector>

#include <QByteArray>
#include <QMainWindow>
#include <QString>

#include "RCGCOMM/ctlsite.h"
#include "uiscript/uiscript.h"

class QListWidget;
class QScrollArea;

class ReviewWindow : public QMainWindow, public IControlContainer {
  Q_OBJECT
  Q_INTERFACES(IControlContainer)

 public:
  // Menu commands (also the script's command ids).
  enum Command : uint32_t {
    kZoomFirst = 200,  // 200..207: the zoom steps of kZoomSteps
    kLogicalCheck = 300,
    kNumbering = 301,
    kSave = 302,
    kNextPage = 303,
    kPreviousPage = 304,
    kSelectFirst = 1000,  // 1000 + k: select the k-th field of the list
  };

  ReviewWindow(QString result_out);
  ~ReviewWindow() override;

  // One page of a run: its image, its result text and where its corrected
  // text is saved.
  struct Page {
    QByteArray image;
    QByteArray result;
    QString out;
  };
  // The pages to review, the first of them the one Open was given; the
  // page commands move between them, each keeping its corrections, and the
  // save writes every page's text to its own file.
  void SetPages(std::vector<Page> pages);

  // Builds the form in design mode, then sets the page at run time. False
  // with `error` set when a control cannot be made or the page not set.
  bool Open(const QByteArray& image, const QByteArray& result, std::string& error);
  void Run(uint32_t command);
  void RunScript(uiscript::Script script);

  // IControlContainer
  bool AmbientUserMode() override { return user_mode_; }
  QString AmbientDisplayName(QWidget*) override { return QString(); }
  bool OnRequestEdit(QWidget*, int) override { return true; }
  void OnChanged(QWidget*, int) override {}
  // The list and the field view follow the editor that takes the focus.
  void OnFocus(QWidget* control, bool got) override;
  bool TranslateAccelerator(QWidget*, int, int) override { return false; }

 private Q_SLOTS:
  void editor_changed();

 private:
  void fill_list(const QByteArray& result);
  // The form panel: an editor for each RECOG and MARK field, labelled with
  // its name, made in design mode.
  void build_form(const QByteArray& result, QWidget* parent);
  void select_field(int row);
  // A script's typing, key, input-method commit, candidate or list click,
  // sent to the focused widget; false when it had nowhere to go.
  bool input(const uiscript::Action& a);
  void next_action();
  // The script's "rows FILE": the list's rows as UTF-8 text, one a line,
  // the selected one marked "* ".
  void write_rows(const std::string& path) const;
  bool save();
  // The result text the controls hold now; false when it cannot be had.
  bool current_text(QByteArray& text);
  // Shows page `index`, keeping the corrections of the one shown.
  bool show_page(size_t index);
  void show_title();

  bool user_mode_ = false;
  QString result_out_;
  QByteArray result_text_;
  QObject* rrman_ = nullptr;
  QWidget* page_view_ = nullptr;
  QWidget* field_view_ = nullptr;
  QWidget* popup_view_ = nullptr;
  QListWidget* list_ = nullptr;
  QScrollArea* form_ = nullptr;
  std::vector<QString> names_;
  std::vector<QWidget*> editors_;  // per field of names_, null for none
  bool following_ = false;
  std::optional<uiscript::Script> script_;
  std::vector<Page> pages_;
  size_t current_ = 0;
};
