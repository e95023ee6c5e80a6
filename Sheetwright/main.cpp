// sheetwright: the form-definition editor.
//
//   sheetwright [-new] [-scnr NAME] [-fname NAME] IMAGE DEFINITION DICTIONARY
//
// Exit status: the code of a fatal failure (255), else 1 when no save
// succeeded during the run, else 0. With QUORREL_UI_SCRIPT set, the
// program-run script answers the boxes and drives the window and its
// dialogs with commands, keys and pointer drags (uiscript/).
#include <QApplication>
#include <QDeadlineTimer>
#include <QDialog>
#include <QEvent>
#include <QLabel>
#include <QMessageBox>
#include <QPointer>
#include <QTimer>
#include <cstdio>
#include <optional>

#include "Sheetwright/SheetwrightApp.h"
#include "Sheetwright/errreport.h"
#include "Sheetwright/msgbox.h"
#include "Sheetwright/widgets/MainFrame.h"
#include "Sheetwright/widgets/FormInfoDlg.h"
#include "Sheetwright/widgets/QtMessageBox.h"
#include "Sheetwright/widgets/ViewWidget.h"
#include "platform/console.h"
#include "platform/text.h"
#include "uiscript/keys.h"
#include "uiscript/uiscript.h"

namespace {

QWidget* g_main = nullptr;
QWidget* main_window() { return g_main; }

// Dialog labels carry their access keys as "(&1)": each such label gets the
// field that follows it as its buddy, so Qt shows the key underlined and
// Alt with the key moves there, instead of showing the "&".
class LabelKeys : public QObject {
 public:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() != QEvent::Show) return false;
    auto* dialog = qobject_cast<QDialog*>(watched);
    if (dialog == nullptr || dialog->property("labelKeysBound").toBool()) return false;
    dialog->setProperty("labelKeysBound", true);
    const QList<QWidget*> widgets = dialog->findChildren<QWidget*>();
    for (qsizetype i = 0; i < widgets.size(); ++i) {
      auto* label = qobject_cast<QLabel*>(widgets[i]);
      if (label == nullptr || label->buddy() != nullptr || !label->text().contains(QLatin1Char('&'))) continue;
      for (qsizetype k = i + 1; k < widgets.size(); ++k) {
        if (qobject_cast<QLabel*>(widgets[k]) != nullptr || widgets[k]->focusPolicy() == Qt::NoFocus) continue;
        label->setBuddy(widgets[k]);
        break;
      }
    }
    return false;
  }
};

uiscript::BoxButtons buttons_of(uint32_t type) {
  using namespace sheetwright;
  switch (type & 0xF) {
    case MB_YESNOCANCEL: return {false, true, true, true};
    case MB_YESNO: return {false, false, true, true};
    default: return {true, false, false, false};
  }
}

// Every box closes the "please wait" box first: a box behind it could not
// be seen, and the wait it announces has ended with the failure. A script
// answers the boxes when one runs, else the user does. The dialogs are the
// person's, driven by the script's keys; one that opens when the script has
// nothing left to do is cancelled, since nobody would ever close it.
void install_box_handlers(sheetwright::CMainFrame& frame, std::optional<uiscript::Script>& script) {
  using namespace sheetwright;
  MessageBoxHandler show_box;
  if (script) {
    show_box = [&script](const MessageBoxRequest& r) {
      return script->AnswerBox(plat::sjis_to_utf8(r.text), buttons_of(r.type));
    };
    SetDialogHandler([&script, dialogs = QtDialogHandler(&main_window)](const DialogRequest& r) {
      return script->HasActions() ? dialogs(r) : IDCANCEL;
    });
  } else {
    show_box = QtMessageBoxHandler(&main_window);
    SetDialogHandler(QtDialogHandler(&main_window));
  }
  SetMessageBoxHandler([&frame, show_box](const MessageBoxRequest& r) {
    if (frame.View() != nullptr) frame.View()->CloseWaitDialog();
    return show_box(r);
  });
  SetCloseRequestHandler([&frame] { QMetaObject::invokeMethod(&frame, [&frame] { frame.close(); }, Qt::QueuedConnection); });
}

// Once the event loop runs: the view's start, then the title names the
// definition being edited.
void start_view(sheetwright::CMainFrame& frame, sheetwright::CSheetwrightApp& app) {
  using namespace sheetwright;
  frame.View()->View().OnInitialUpdate();
  const std::string& definition = app.m_pszDefName;
  if (definition.empty()) return;
  const std::string file = definition.substr(definition.find_last_of("/\\") + 1);
  frame.setWindowTitle(QString::fromLocal8Bit(file.c_str()) + QStringLiteral(" - ") +
                       QString::fromStdString(plat::sjis_to_utf8(AppTitle())));
}

// Keys go where a person's would: to the focused widget, the open dialog's
// while one is open, else the window's (the view, where the pointer last
// worked, when nothing in it has the focus). A dialog just opened is not
// active until the X server hands it the focus, which on a busy machine
// comes after the next line of the script: until then the application's
// focus is still the main window's, and the dialog's keys would go there.
QWidget* key_target(sheetwright::CMainFrame& frame) {
  QWidget* w = QApplication::focusWidget();
  if (QWidget* dialog = QApplication::activeModalWidget()) {
    for (QWidget* p = w; p != nullptr; p = p->parentWidget())
      if (p == dialog) return w;
    return dialog->focusWidget() ? dialog->focusWidget() : dialog;
  }
  if (w != nullptr) return w;
  return frame.focusWidget() ? frame.focusWidget() : frame.View();
}

// Qt clicks a button that a key pressed after 100 ms: the next line waits
// for the click.
constexpr int kKeySettle = 150;

// A dialog takes its keys once it is the active window: its access keys
// work only there. The X server makes a new dialog active a while after it
// opens, on a busy machine after the script's next line; the script waits
// for that, as a person waits for the dialog to appear, though not past
// kActivationWait (a window manager may keep the focus elsewhere), when its
// keys go to the dialog as they are.
constexpr int kActivationWait = 5000;

class DialogActivation {
 public:
  // True while the open dialog is not yet active and may still become so.
  bool Pending() {
    QWidget* dialog = QApplication::activeModalWidget();
    if (dialog == nullptr || dialog->isActiveWindow()) return false;
    if (dialog != waited_) {
      waited_ = dialog;
      deadline_.setRemainingTime(kActivationWait);
    }
    return !deadline_.hasExpired();
  }

 private:
  QPointer<QWidget> waited_;
  QDeadlineTimer deadline_;
};

// One action of the script: false when the script has ended. `settled`
// holds the next line back after a key.
bool run_script_action(sheetwright::CMainFrame& frame, uiscript::Script& script, QDeadlineTimer& settled) {
  using namespace sheetwright;
  std::optional<uiscript::Action> a = script.NextAction();
  if (!a) return false;
  switch (a->kind) {
    case uiscript::Action::Kind::Command:
      // Run from the event loop, not from the script's timer: a command that
      // opens a dialog runs the dialog's loop, in which the timer must go on
      // with the keys meant for the dialog.
      QTimer::singleShot(0, &frame, [&frame, id = a->command] {
        if (!frame.RunCommand(id)) std::fprintf(stderr, "command %u: not enabled\n", id);
      });
      break;
    case uiscript::Action::Kind::Grab: {
      // The window on top: an open dialog, else the main window.
      QWidget* top = QApplication::activeModalWidget();
      if (!(top ? top : static_cast<QWidget*>(&frame))->grab().save(QString::fromStdString(a->file), "PNG"))
        std::fprintf(stderr, "grab %s: cannot write\n", a->file.c_str());
      break;
    }
    case uiscript::Action::Kind::Close:
      // The window on top: an open dialog is closed (cancelled) first.
      if (QWidget* dialog = QApplication::activeModalWidget())
        dialog->close();
      else
        frame.close();
      break;
    case uiscript::Action::Kind::Type:
    case uiscript::Action::Kind::Key:
      if (!uiscript::SendKeys(*a, [&frame] { return key_target(frame); }))
        std::fprintf(stderr, "%s: not a key, or no window to take it\n", a->file.c_str());
      settled.setRemainingTime(kKeySettle);
      break;
    case uiscript::Action::Kind::Drag:
      if (!frame.View()->DragDots(CPoint{a->from_x, a->from_y}, CPoint{a->to_x, a->to_y}))
        std::fprintf(stderr, "drag %d %d %d %d: the band does not fit the view\n", a->from_x, a->from_y, a->to_x,
                     a->to_y);
      break;
    default:  // input methods and list clicks are the review window's
      std::fprintf(stderr, "script input: not taken by the editor\n");
      break;
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  using namespace sheetwright;
  QApplication qt(argc, argv);
  plat::console_attach();
  LabelKeys label_keys;
  qt.installEventFilter(&label_keys);

  std::string script_error;
  std::optional<uiscript::Script> script = uiscript::Script::FromEnvironment(script_error);
  if (!script_error.empty()) {
    std::fprintf(stderr, "sheetwright: %s\n", script_error.c_str());
    return 2;
  }

  CSheetwrightApp app;
  for (int i = 1; i < argc; ++i) app.m_CommandArgs.emplace_back(argv[i]);
  app.LoadSettings();
  {
    CMainFrame frame(app);
    g_main = &frame;
    install_box_handlers(frame, script);
    frame.ActivateFrame();
    // The script's actions, one each time the program is idle, from the end
    // of the opening on (its wait box lets events run while it works).
    QTimer actions;
    QTimer::singleShot(0, &frame, [&frame, &app, &actions, scripted = script.has_value()] {
      start_view(frame, app);
      if (scripted) actions.start(100);
    });
    QDeadlineTimer settled(0);
    DialogActivation activation;
    if (script) {
      QObject::connect(&actions, &QTimer::timeout, &frame, [&] {
        // Nothing while the editor works: its wait box lets the events run.
        if (frame.View()->View().m_bLoading || frame.View()->Waiting()) return;
        if (!settled.hasExpired() || activation.Pending()) return;
        if (!run_script_action(frame, *script, settled)) actions.stop();
      });
    }
    qt.exec();
    SetCloseRequestHandler(nullptr);
    SetMessageBoxHandler(nullptr);
    g_main = nullptr;
  }
  // The status reaches the shell as its low byte: 0xFFFFFFFF becomes 255.
  return static_cast<int>(app.GetExitCode() & 0xFF);
}
