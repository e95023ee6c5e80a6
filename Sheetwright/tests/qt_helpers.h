// What the widget tests share: one application object on the offscreen
// platform, the folder for pictures a person should look at, and the main
// window opened over a form as the program opens it.
#pragma once
#include <QApplication>
#include <QImage>
#include <QSize>
#include <QTimer>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Sheetwright/Positioning.h"
#include "Sheetwright/SheetwrightApp.h"
#include "Sheetwright/widgets/MainFrame.h"
#include "Sheetwright/widgets/ViewWidget.h"

namespace sheetwright::testing {

inline QApplication& qt() {
  static int argc = 1;
  static char name[] = "sheetwright_widget_tests";
  static char* argv[] = {name, nullptr};
  static QApplication* app = [] {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    return new QApplication(argc, argv);
  }();
  return *app;
}

inline std::string out_path(const std::string& name) { return std::string(SHEETWRIGHT_TEST_OUTPUT) + "/" + name; }

// The dark pixels of a grabbed image, and the rows that hold any: glyphs
// drawn from a Japanese font leave both, a label of empty boxes few rows.
inline int dark_pixels(const QImage& img) {
  int n = 0;
  for (int y = 0; y < img.height(); ++y)
    for (int x = 0; x < img.width(); ++x) n += qGray(img.pixel(x, y)) < 128;
  return n;
}
inline int ink_rows(const QImage& img) {
  int rows = 0;
  for (int y = 0; y < img.height(); ++y) {
    bool ink = false;
    for (int x = 0; x < img.width() && !ink; ++x) ink = qGray(img.pixel(x, y)) < 128;
    rows += ink;
  }
  return rows;
}

// The main window over the command line `args`, shown at `size`, with the
// form opened (through `matcher` when given) and the events handled.
inline std::unique_ptr<CMainFrame> open_frame(CSheetwrightApp& app, std::vector<std::string> args, QSize size,
                                              PositioningMatcher* matcher = nullptr) {
  app.m_CommandArgs = std::move(args);
  auto frame = std::make_unique<CMainFrame>(app);
  frame->resize(size);
  frame->show();
  if (matcher) frame->View()->View().m_pMatcher = matcher;
  frame->View()->View().OnInitialUpdate();
  QApplication::processEvents();
  return frame;
}

// Answers each modal dialog of type `Dlg` once, as it shows: `answer` gets
// the dialog and its showing's number, from 1. Runs until the returned
// timer goes.
template <class Dlg>
std::unique_ptr<QTimer> answer_modals(std::function<void(Dlg&, int)> answer) {
  auto timer = std::make_unique<QTimer>();
  auto count = std::make_shared<int>(0);
  QObject::connect(timer.get(), &QTimer::timeout, [answer = std::move(answer), count] {
    auto* dlg = dynamic_cast<Dlg*>(QApplication::activeModalWidget());
    if (!dlg || dlg->property("answered").toBool()) return;
    dlg->setProperty("answered", true);
    answer(*dlg, ++*count);
  });
  timer->start(5);
  return timer;
}

}  // namespace sheetwright::testing
