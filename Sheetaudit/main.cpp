// sheetaudit: the definition checker.
//
//   sheetaudit DEFINITION... [-layout DICTIONARY]
//   sheetaudit -kill
//
// Loads the definitions sorted by title, checks them against each other,
// brings the layout dictionary in step and lists them; "-kill" closes the
// running checkers and ends. Exit status 0 once the window has closed (and
// after -kill). With QUORREL_UI_SCRIPT set, the script answers the dialogs
// and drives the window once the run has finished (uiscript/).
#include <QApplication>
#include <QTimer>
#include <cstdio>
#include <optional>

#include "Sheetaudit/src/SheetauditDoc.h"
#include "Sheetaudit/widgets/MainFrame.h"
#include "Sheetaudit/widgets/instances.h"
#include "common/VeskShare/basekit.h"
#include "platform/console.h"
#include "platform/files.h"
#include "platform/text.h"
#include "uiscript/uiscript.h"

int main(int argc, char** argv) {
  using namespace sheetaudit;
  // The thread's block opens the trace console when TraceConsole asks.
  (void)GetVeskTLS();
  std::vector<std::string> args(argv + 1, argv + argc);

  if (args.size() == 1 && args[0] == "-kill") {
    QCoreApplication core(argc, argv);
    CloseOtherInstances({QString::fromStdString(plat::sjis_to_utf8(kErrorTitle)),
                         QString::fromStdString(plat::sjis_to_utf8(kMainTitle))});
    plat::cprintf("Kill other instance of Sheetaudit.exe");
    return 0;
  }

  QApplication qt(argc, argv);
  std::string script_error;
  std::optional<uiscript::Script> script = uiscript::Script::FromEnvironment(script_error);
  if (!script_error.empty()) {
    std::fprintf(stderr, "sheetaudit: %s\n", script_error.c_str());
    return 2;
  }
  CloseOtherInstances({QString::fromStdString(plat::sjis_to_utf8(kErrorTitle)),
                       QString::fromStdString(plat::sjis_to_utf8(kMainTitle))});
  InstanceEndpoint endpoint;
  endpoint.Listen();

  CMainFrame frame(ParseCommandLine(args));
  if (script) {
    frame.SetErrorHandler([&script](const std::string& text) {
      script->AnswerBox(plat::sjis_to_utf8(kErrorTitle) + ": " + plat::sjis_to_utf8(DialogShownText(text)),
                        uiscript::BoxButtons{true, false, false, false});
    });
  }
  const uint32_t sw = frame.Profile().sw;
  if (sw == 3) {
    frame.showMaximized();
  } else if (sw == 2) {
    frame.showMinimized();
  } else {
    frame.show();
  }
  frame.PostRun();

  // The script's actions, one each time the program is idle after the run.
  QTimer actions;
  if (script) {
    QObject::connect(&actions, &QTimer::timeout, &frame, [&] {
      if (!frame.RunDone()) return;
      std::optional<uiscript::Action> a = script->NextAction();
      if (!a) {
        actions.stop();
        return;
      }
      switch (a->kind) {
        case uiscript::Action::Kind::Command:
          if (!frame.RunCommand(static_cast<int>(a->command))) std::fprintf(stderr, "command %u: none\n", a->command);
          break;
        case uiscript::Action::Kind::Grab:
          if (!frame.grab().save(QString::fromStdString(a->file), "PNG"))
            std::fprintf(stderr, "grab %s: cannot write\n", a->file.c_str());
          break;
        case uiscript::Action::Kind::Rows: {
          const std::string rows = frame.List().WriteRows();
          if (plat::write_file_atomic(a->file, rows.data(), rows.size()) != 0)
            std::fprintf(stderr, "rows %s: cannot write\n", a->file.c_str());
          break;
        }
        case uiscript::Action::Kind::Close:
          frame.close();
          break;
        default:
          std::fprintf(stderr, "script input: not taken by the checker\n");
          break;
      }
    });
    actions.start(100);
  }
  qt.exec();
  return 0;
}
